/*
 * Turns font files into sized faces, glyph pixels and kerning through FreeType, and finds the
 * files by family or character through fontconfig. The two lookup functions yield a FaceSource,
 * which SizedFace::Open turns into a face over file bytes shared by the sizes made from it; Render
 * and Kerning then read that face. Two separate locks guard the shared state: one covers the
 * FreeType library, the file cache and the opening and closing of faces, the other fontconfig and
 * the remembered fallback answers. Rendering takes neither, because it writes into the face's own
 * glyph slot, so a face must not be used by two threads at once.
 */
#include "platform/ui/font_engine.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <utility>

namespace platform::ui_detail {

namespace {

// One library for the process. Opening and closing faces go through it and
// are locked; a face itself is used by one thread at a time.
std::mutex& LibraryLock() {
  static std::mutex lock;
  return lock;
}

FT_Library Library() {
  static FT_Library library = [] {
    FT_Library l = nullptr;
    // A failed start is remembered as null for the process, and Open then returns null each time.
    if (FT_Init_FreeType(&l) != 0) return FT_Library(nullptr);
    return l;
  }();
  return library;
}

// Font files stay in memory for the process: a handful of files, read once
// each, shared by every size made from them.
constexpr std::streamoff kMaxFontFileBytes = std::streamoff(64) << 20;

// The map has no lock of its own: call this with LibraryLock held, as Open does.
std::shared_ptr<const std::vector<uint8_t>> FileBytes(const std::string& path) {
  static std::map<std::string, std::shared_ptr<const std::vector<uint8_t>>> files;
  auto it = files.find(path);
  if (it != files.end()) return it->second;
  std::shared_ptr<const std::vector<uint8_t>> bytes;
  // Opened at the end so that tellg gives the size; the seek back to 0 before reading is therefore
  // needed.
  std::ifstream f(path, std::ios::binary | std::ios::ate);
  if (f) {
    const std::streamoff size = f.tellg();
    if (size > 0 && size <= kMaxFontFileBytes) {
      auto data = std::make_shared<std::vector<uint8_t>>(size_t(size));
      f.seekg(0);
      if (f.read(reinterpret_cast<char*>(data->data()), size)) bytes = std::move(data);
    }
  }
  // Failures are stored as null too, so a file that could not be read is not tried again in this
  // process.
  files.emplace(path, bytes);
  return bytes;
}

// Rounds 26.6 fixed point to whole pixels by adding half of 64: 96 (1.5 pixels) gives 128 >> 6 =
// 2, and 95 gives 1.
int32_t Whole(FT_Pos v26_6) { return int32_t((v26_6 + 32) >> 6); }

}  // namespace

struct SizedFace::Impl {
  // FreeType reads a memory face straight from this buffer without copying it, so the bytes must
  // outlive the face. The destructor's body closes the face before the members are released.
  std::shared_ptr<const std::vector<uint8_t>> bytes;
  FT_Face face = nullptr;
  FT_Int32 loadFlags = 0;
  FT_Render_Mode renderMode = FT_RENDER_MODE_NORMAL;
  bool oneBit = false;
  ~Impl() {
    if (face) {
      std::lock_guard<std::mutex> hold(LibraryLock());
      FT_Done_Face(face);
    }
  }
};

SizedFace::SizedFace(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
SizedFace::~SizedFace() = default;

std::unique_ptr<SizedFace> SizedFace::Open(const FaceSource& source, double emPixels, float shear,
                                           bool oneBit) {
  auto impl = std::make_unique<Impl>();
  {
    // The block ends before the checks below: their early returns destroy impl, whose destructor
    // takes this same non-recursive lock.
    std::lock_guard<std::mutex> hold(LibraryLock());
    if (!Library()) return nullptr;
    impl->bytes = FileBytes(source.path);
    if (!impl->bytes) return nullptr;
    if (FT_New_Memory_Face(Library(), impl->bytes->data(), FT_Long(impl->bytes->size()),
                           FT_Long(source.index), &impl->face) != 0) {
      impl->face = nullptr;
      return nullptr;
    }
  }
  FT_Face face = impl->face;
  // Bitmap-only fonts are refused, and so is a zero em, since callers divide by unitsPerEm.
  if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) return nullptr;
  // Sizes are in 26.6 points, and at 72 dpi a point is a pixel: 13.5 pixels become 864. The floor
  // of 64 is one pixel.
  const FT_F26Dot6 size = std::max<FT_F26Dot6>(64, FT_F26Dot6(std::lround(emPixels * 64)));
  if (FT_Set_Char_Size(face, 0, size, 72, 72) != 0) return nullptr;
  if (shear != 0) {
    FT_Matrix m;
    m.xx = 0x10000;
    // 16.16 fixed point: a shear of 0.2125 becomes 13926, which moves a point 40 pixels above the
    // baseline 8.5 to the right.
    m.xy = FT_Fixed(std::lround(double(shear) * 0x10000));
    m.yx = 0;
    m.yy = 0x10000;
    FT_Set_Transform(face, &m, nullptr);
  }
  impl->oneBit = oneBit;
  impl->loadFlags = oneBit ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_LIGHT;
  impl->renderMode = oneBit ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL;

  auto sized = std::unique_ptr<SizedFace>(new SizedFace(std::move(impl)));
  FaceMetrics& m = sized->metrics_;
  m.unitsPerEm = face->units_per_EM;
  if (const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA))) {
    m.ascender = hhea->Ascender;
    m.descender = hhea->Descender;
    m.lineGap = hhea->Line_Gap;
    m.advanceWidthMax = hhea->advance_Width_Max;
  } else {
    m.ascender = int16_t(face->ascender);
    m.descender = int16_t(face->descender);
    // The descender is negative, so adding it subtracts the depth: height 2400, ascender 1900 and
    // descender -480 leave a gap of 20.
    m.lineGap = int16_t(std::max<int>(0, face->height - face->ascender + face->descender));
    m.advanceWidthMax = uint16_t(std::max<int>(0, face->max_advance_width));
  }
  // FreeType marks a missing OS/2 table with version 0xFFFF.
  if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
      os2 && os2->version != 0xFFFF) {
    m.hasOs2 = true;
    m.winAscent = os2->usWinAscent;
    m.winDescent = os2->usWinDescent;
    m.xAvgCharWidth = os2->xAvgCharWidth;
    m.strikeoutSize = os2->yStrikeoutSize;
    m.strikeoutPosition = os2->yStrikeoutPosition;
    m.firstChar = os2->usFirstCharIndex;
    m.lastChar = os2->usLastCharIndex;
  }
  // Half the widest advance stands in for a missing or unusable average, kept at 1 or more.
  if (!m.hasOs2 || m.xAvgCharWidth <= 0)
    m.xAvgCharWidth = int16_t(std::clamp<int>(m.advanceWidthMax / 2, 1, INT16_MAX));
  m.underlinePosition = face->underline_position;
  m.underlineThickness = face->underline_thickness;
  sized->family_ = face->family_name ? face->family_name : "";
  return sized;
}

uint32_t SizedFace::GlyphIndex(char32_t cp) const {
  return FT_Get_Char_Index(impl_->face, FT_ULong(cp));
}

bool SizedFace::Render(uint32_t glyph, int32_t& advance, GlyphBitmap& out) const {
  out = GlyphBitmap{};
  advance = 0;
  FT_Face face = impl_->face;
  if (FT_Load_Glyph(face, glyph, FT_LOAD_DEFAULT | impl_->loadFlags) != 0) return false;
  FT_GlyphSlot slot = face->glyph;
  // Set before the size and format checks, so a glyph they turn into an empty bitmap still moves
  // the pen.
  advance = Whole(slot->advance.x);
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    // Refuse before rendering what would be too big to keep.
    FT_BBox box;
    FT_Outline_Get_CBox(&slot->outline, &box);
    // The box is in 1/64 pixels; the 2 allows for a partly covered pixel at either side. 64-bit
    // arithmetic keeps the product from overflowing.
    const int64_t w = (int64_t(box.xMax) - box.xMin) / 64 + 2;
    const int64_t h = (int64_t(box.yMax) - box.yMin) / 64 + 2;
    if (w * h > kMaxGlyphPixels) return true;
  }
  if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, impl_->renderMode) != 0)
    return false;
  const FT_Bitmap& b = slot->bitmap;
  // A blank glyph such as a space ends here: success, an advance and no pixels.
  if (b.width == 0 || b.rows == 0) return true;
  if (int64_t(b.width) * b.rows > kMaxGlyphPixels) return true;
  if (b.pixel_mode != FT_PIXEL_MODE_MONO && b.pixel_mode != FT_PIXEL_MODE_GRAY) return true;
  out.left = slot->bitmap_left;
  // FreeType counts the top upward from the baseline, GlyphBitmap downward: 12 becomes -12.
  out.top = -slot->bitmap_top;
  out.width = int32_t(b.width);
  out.height = int32_t(b.rows);
  out.coverage.assign(size_t(out.width) * size_t(out.height), 0);
  const int32_t pitch = b.pitch;
  // A negative pitch stores the rows bottom-up.
  const uint8_t* first = pitch >= 0 ? b.buffer : b.buffer + size_t(b.rows - 1) * size_t(-pitch);
  for (int32_t y = 0; y < out.height; ++y) {
    // The signed pitch serves both row orders. Three rows with pitch -4 start at byte 8 of the
    // buffer, then go to 4 and 0.
    const uint8_t* row = first + ptrdiff_t(y) * pitch;
    uint8_t* dst = out.coverage.data() + size_t(y) * size_t(out.width);
    if (b.pixel_mode == FT_PIXEL_MODE_MONO) {
      // Eight pixels to a byte, leftmost in the high bit: x = 10 tests row[1] with 0x20.
      for (int32_t x = 0; x < out.width; ++x) dst[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
    } else if (b.num_grays == 256) {
      std::copy(row, row + out.width, dst);
    } else {
      // Scales fewer grey levels up to 0..255: with 17 levels top is 16, and a value of 8 becomes
      // 127. The max keeps the divisor from being 0 with a single level.
      const uint32_t top = std::max<uint32_t>(1, b.num_grays - 1);
      for (int32_t x = 0; x < out.width; ++x)
        dst[x] = uint8_t(std::min<uint32_t>(255, row[x] * 255u / top));
    }
  }
  return true;
}

// Both indices must come from this face's GlyphIndex; glyph numbers mean nothing across faces.
int32_t SizedFace::Kerning(uint32_t left, uint32_t right) const {
  if (!FT_HAS_KERNING(impl_->face)) return 0;
  FT_Vector k{0, 0};
  if (FT_Get_Kerning(impl_->face, left, right, FT_KERNING_DEFAULT, &k) != 0) return 0;
  return Whole(k.x);
}

// ---- fontconfig ----

namespace {

std::mutex& ConfigLock() {
  static std::mutex lock;
  return lock;
}

bool ConfigReady() {
  static const bool ready = [] {
    if (FcInit() != FcTrue) return false;
    // Hands the library's tables back at exit, so leak checks see none.
    std::atexit(FcFini);
    return true;
  }();
  return ready;
}

bool SourceOf(FcPattern* font, FaceSource& out) {
  FcChar8* file = nullptr;
  if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file) return false;
  int index = 0;
  if (FcPatternGetInteger(font, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
  // The string belongs to the pattern, so it is copied before the caller destroys the pattern or
  // its font set.
  out.path = reinterpret_cast<const char*>(file);
  out.index = index;
  return true;
}

FcPattern* FamilyPattern(const std::string& family) {
  FcPattern* p = FcPatternCreate();
  if (!p) return nullptr;
  if (!family.empty())
    FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddBool(p, FC_SCALABLE, FcTrue);
  return p;
}

}  // namespace

bool FindFallbackFace(const std::string& family, char32_t cp, FaceSource& out) {
  // Sorting the installed fonts is slow: answers are remembered, within a
  // bound so stray characters cannot pile memory up.
  static std::map<std::pair<std::string, char32_t>, std::pair<bool, FaceSource>> known;
  constexpr size_t kMaxKnown = 65536;
  std::lock_guard<std::mutex> hold(ConfigLock());
  const auto key = std::make_pair(family, cp);
  // Misses are remembered as well, so a character no font has costs one sort, not one per lookup.
  if (auto it = known.find(key); it != known.end()) {
    out = it->second.second;
    return it->second.first;
  }
  bool found = false;
  FaceSource source;
  if (ConfigReady()) {
    if (FcPattern* p = FamilyPattern(family)) {
      FcCharSet* want = FcCharSetCreate();
      FcCharSetAddChar(want, FcChar32(cp));
      FcPatternAddCharSet(p, FC_CHARSET, want);
      // fontconfig needs both substitutions done before a sort or match; they apply the configured
      // aliases and fill in unset properties.
      FcConfigSubstitute(nullptr, p, FcMatchPattern);
      FcDefaultSubstitute(p);
      FcResult result;
      // FcFalse turns trimming off, so fonts adding no new characters stay in the list, which runs
      // from best match to worst.
      if (FcFontSet* set = FcFontSort(nullptr, p, FcFalse, nullptr, &result)) {
        for (int i = 0; i < set->nfont && !found; ++i) {
          FcCharSet* has = nullptr;
          if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &has) != FcResultMatch) continue;
          // The character set in the request only influences the order, so each candidate's real
          // coverage is tested. The search goes on if a font has the character but no file name.
          if (FcCharSetHasChar(has, FcChar32(cp))) found = SourceOf(set->fonts[i], source);
        }
        FcFontSetDestroy(set);
      }
      FcCharSetDestroy(want);
      FcPatternDestroy(p);
    }
  }
  // Emptied whole at the limit; dropped answers are simply looked up again.
  if (known.size() >= kMaxKnown) known.clear();
  known.emplace(key, std::make_pair(found, source));
  out = source;
  return found;
}

// Answers are not remembered here, so each call runs a match. On failure `out` keeps what it held,
// unlike in FindFallbackFace, which clears it.
bool FindFamilyFace(const std::string& family, FaceSource& out) {
  std::lock_guard<std::mutex> hold(ConfigLock());
  if (!ConfigReady()) return false;
  FcPattern* p = FamilyPattern(family);
  if (!p) return false;
  FcConfigSubstitute(nullptr, p, FcMatchPattern);
  FcDefaultSubstitute(p);
  FcResult result;
  bool found = false;
  if (FcPattern* match = FcFontMatch(nullptr, p, &result)) {
    // fontconfig answers some face for any name: only the family asked for.
    FcChar8* got = nullptr;
    if (FcPatternGetString(match, FC_FAMILY, 0, &got) == FcResultMatch && got &&
        FcStrCmpIgnoreCase(got, reinterpret_cast<const FcChar8*>(family.c_str())) == 0)
      found = SourceOf(match, out);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(p);
  return found;
}

}  // namespace platform::ui_detail
