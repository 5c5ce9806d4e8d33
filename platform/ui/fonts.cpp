#include "platform/ui/fonts.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/syserror.h"

namespace platform {

namespace {

// The one face map. Faces the framework names and any face we do not have
// draw with DejaVu Sans.
struct FaceEntry {
  const char16_t* face;
  const char* regular;
  const char* bold;
};
constexpr FaceEntry kFaceMap[] = {
    {u"DejaVu Sans", "DejaVuSans.ttf", "DejaVuSans-Bold.ttf"},
    {u"DejaVu Sans Mono", "DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf"},
    {u"DejaVu Serif", "DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf"},
    {u"Tahoma", "DejaVuSans.ttf", "DejaVuSans-Bold.ttf"},
    {u"NSimSun-18030", "DejaVuSans.ttf", "DejaVuSans-Bold.ttf"},
    {u"System", "DejaVuSans.ttf", "DejaVuSans-Bold.ttf"},
};

bool SameFace(std::u16string_view a, const char16_t* b) {
  const std::u16string_view bv(b);
  if (a.size() != bv.size()) return false;
  auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(bv[i])) return false;
  return true;
}

// Faces stay loaded for the process: a handful of files, read once each.
// Fonts may be made on any thread, so the table is locked.
std::shared_ptr<const truetype::Face> LoadFace(const std::string& path) {
  static std::mutex lock;
  static std::map<std::string, std::shared_ptr<const truetype::Face>> faces;
  std::lock_guard<std::mutex> hold(lock);
  auto it = faces.find(path);
  if (it != faces.end()) return it->second;
  auto face = truetype::Face::Load(path);
  faces.emplace(path, face);
  return face;
}

int32_t Round(double v) { return int32_t(std::lround(v)); }

// About 12 degrees, the slant of the family's own oblique faces.
constexpr float kItalicShear = 0.2125f;
// Character heights are kept within what a screen can show.
constexpr double kMaxEmPixels = 2048;

}  // namespace

std::string FontDirectory() {
  const char* dir = std::getenv("TINTWELL_FONT_DIR");
  if (dir && *dir) return dir;
  return "/usr/share/fonts/truetype/dejavu";
}

std::string FontFileFor(const LogFont& font) {
  const FaceEntry* entry = &kFaceMap[0];
  for (const FaceEntry& e : kFaceMap)
    if (SameFace(font.faceName, e.face)) entry = &e;
  return font.weight >= kBoldFaceWeight ? entry->bold : entry->regular;
}

namespace ui_detail {

namespace {

std::unique_ptr<FontInstance> Realise(const LogFont& lf) {
  auto fi = std::make_unique<FontInstance>();
  fi->face = LoadFace(FontDirectory() + "/" + FontFileFor(lf));
  // Without a file: the proportions of the family, every glyph a box.
  truetype::FaceMetrics m;
  if (fi->face) {
    m = fi->face->Metrics();
  } else {
    m.unitsPerEm = 2048;
    m.winAscent = 1901;
    m.winDescent = 483;
    m.hasOs2 = true;
    m.xAvgCharWidth = 1038;
    m.advanceWidthMax = 2048;
    m.strikeoutSize = 102;
    m.strikeoutPosition = 530;
    m.underlinePosition = -130;
    m.underlineThickness = 90;
  }
  const double upem = m.unitsPerEm;
  const double asc = m.hasOs2 ? m.winAscent : m.ascender;
  const double desc = m.hasOs2 ? m.winDescent : -double(m.descender);
  const double cellUnits = std::max(1.0, asc + desc);
  // A negative height is the character height, a positive one the cell's;
  // 0 asks for the default, a 16-pixel cell.
  const int64_t h = lf.height;
  const int64_t cell = h > 0 ? h : (h == 0 ? 16 : 0);
  double em = cell ? double(cell) * upem / cellUnits : double(-h);
  em = std::clamp(em, 1.0, kMaxEmPixels);
  const double scale = em / upem;
  fi->scale = float(scale);
  fi->shear = lf.italic ? kItalicShear : 0;
  fi->oneBit = lf.quality == kNonAntialiasedQuality;

  TextMetric& t = fi->metric;
  if (cell && cell <= int64_t(kMaxEmPixels)) {
    t.ascent = std::min<int32_t>(int32_t(cell), Round(asc * scale));
    t.descent = int32_t(cell) - t.ascent;
  } else {
    t.ascent = Round(asc * scale);
    t.descent = Round(desc * scale);
  }
  t.height = t.ascent + t.descent;
  t.internalLeading = std::max(0, t.height - Round(em));
  const double hheaLine = double(m.ascender) - m.descender + m.lineGap;
  t.externalLeading = std::max(0, Round((hheaLine - (asc + desc)) * scale));
  t.aveCharWidth = std::max(1, Round(m.xAvgCharWidth * scale));
  t.maxCharWidth = std::max(1, Round(m.advanceWidthMax * scale));
  t.weight = lf.weight ? lf.weight : 400;
  t.italic = lf.italic;
  t.underlined = lf.underline;
  t.struckOut = lf.strikeOut;
  t.firstChar = char16_t(m.firstChar);
  t.lastChar = char16_t(m.lastChar);
  t.defaultChar = 0x1F;
  t.breakChar = 0x20;
  // Bits: variable pitch (set means not fixed), vector, TrueType; Swiss.
  const bool fixed = (lf.pitchAndFamily & 3) == kFixedPitch;
  t.pitchAndFamily = uint8_t((fixed ? 0 : 0x01) | 0x02 | 0x04 | 0x20);
  t.charSet = lf.charSet;

  // Lines: offsets below the baseline, kept inside the cell.
  fi->underlineSize = std::max(1, Round(m.underlineThickness * scale));
  fi->underlineTop = std::clamp(Round(-double(m.underlinePosition) * scale), 1,
                                std::max(1, t.descent - fi->underlineSize));
  fi->strikeSize = std::max(1, Round(m.strikeoutSize * scale));
  fi->strikeTop =
      -std::max(1, Round(double(m.strikeoutPosition ? m.strikeoutPosition : upem * 0.26) * scale));
  return fi;
}

}  // namespace

FontInstance& InstanceOf(FontObject& font) {
  if (!font.instance) font.instance = Realise(font.font);
  return *font.instance;
}

FontInstance* DcFont(DcObject& dc) {
  auto* f = Find<FontObject>(dc.state.font);
  return f ? &InstanceOf(*f) : nullptr;
}

const FontInstance::Glyph& FontInstance::GlyphOf(char32_t cp) {
  std::unique_ptr<Glyph>* slot;
  if (cp < latin_.size()) {
    slot = &latin_[cp];
  } else {
    slot = &others_[cp];
  }
  if (*slot) return **slot;
  auto glyph = std::make_unique<Glyph>(MakeGlyph(cp));
  const size_t bytes = sizeof(Glyph) + glyph->bitmap.coverage.size();
  if (cachedBytes_ + bytes > kGlyphCacheBytes) {
    for (auto& g : latin_) g.reset();
    others_.clear();
    cachedBytes_ = 0;
    slot = cp < latin_.size() ? &latin_[cp] : &others_[cp];
  }
  cachedBytes_ += bytes;
  *slot = std::move(glyph);
  return **slot;
}

FontInstance::Glyph FontInstance::MakeGlyph(char32_t cp) const {
  const uint32_t index = face ? face->GlyphIndex(cp) : 0;
  if (index == 0) return MakeBox();
  Glyph g;
  g.advance = Round(face->AdvanceWidth(index) * double(scale));
  truetype::GlyphOutline outline;
  // A glyph whose data is damaged draws nothing but keeps its advance.
  if (face->Outline(index, outline))
    g.bitmap = truetype::Rasterize(outline, truetype::RasterOptions{scale, shear, oneBit});
  return g;
}

// The missing-character box: a hollow rectangle from the baseline up to
// about the height of capitals, a pixel in from each side.
FontInstance::Glyph FontInstance::MakeBox() const {
  Glyph g;
  g.missing = true;
  g.advance = std::max(3, metric.aveCharWidth);
  const int32_t w = std::max(3, g.advance - 2);
  const int32_t h = std::max(3, Round(metric.ascent * 0.75));
  g.bitmap.left = 1;
  g.bitmap.top = -h;
  g.bitmap.width = w;
  g.bitmap.height = h;
  g.bitmap.coverage.assign(size_t(w) * size_t(h), 0);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (y == 0 || y == h - 1 || x == 0 || x == w - 1) g.bitmap.coverage[size_t(y * w + x)] = 255;
  return g;
}

}  // namespace ui_detail

bool GetTextMetrics(DcHandle dc, TextMetric& out) {
  auto* d = ui_detail::Find<ui_detail::DcObject>(dc);
  if (!d) return false;
  ui_detail::FontInstance* fi = ui_detail::DcFont(*d);
  if (!fi) return false;
  out = fi->metric;
  return true;
}

}  // namespace platform
