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
// draw with DejaVu Sans. The interface face ("Tahoma") draws with DejaVu
// Sans Condensed: the layouts were made for its narrow widths, which the
// condensed cut matches and the regular one exceeds by about a tenth. A
// face with an installed family of its own (the Chinese interface's) draws
// with that family when fontconfig finds it.
struct FaceEntry {
  const char16_t* face;
  const char* regular;
  const char* bold;
  const char* italic;
  const char* boldItalic;
  const char* family = nullptr;
};
constexpr FaceEntry kFaceMap[] = {
    {u"DejaVu Sans", "DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf",
     "DejaVuSans-BoldOblique.ttf"},
    {u"DejaVu Sans Mono", "DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf",
     "DejaVuSansMono-Oblique.ttf", "DejaVuSansMono-BoldOblique.ttf"},
    {u"DejaVu Serif", "DejaVuSerif.ttf", "DejaVuSerif-Bold.ttf", "DejaVuSerif-Italic.ttf",
     "DejaVuSerif-BoldItalic.ttf"},
    {u"Tahoma", "DejaVuSansCondensed.ttf", "DejaVuSansCondensed-Bold.ttf",
     "DejaVuSansCondensed-Oblique.ttf", "DejaVuSansCondensed-BoldOblique.ttf"},
    {u"NSimSun-18030", "DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf",
     "DejaVuSans-BoldOblique.ttf", "WenQuanYi Micro Hei"},
    {u"System", "DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf",
     "DejaVuSans-BoldOblique.ttf"},
};

bool SameFace(std::u16string_view a, const char16_t* b) {
  const std::u16string_view bv(b);
  if (a.size() != bv.size()) return false;
  auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(bv[i])) return false;
  return true;
}

const FaceEntry& EntryFor(const LogFont& font) {
  const FaceEntry* entry = &kFaceMap[0];
  for (const FaceEntry& e : kFaceMap)
    if (SameFace(font.faceName, e.face)) entry = &e;
  return *entry;
}

int32_t Round(double v) { return int32_t(std::lround(v)); }

// About 12 degrees, the slant of the family's own oblique faces.
constexpr float kItalicShear = 0.2125f;
// Character heights are kept within what a screen can show.
constexpr double kMaxEmPixels = 2048;

// The face a logical font draws with at em pixels: its family's own face,
// the file of the map, or for italics without an oblique file the upright
// one slanted. Null when there is no file at all.
std::unique_ptr<ui_detail::SizedFace> OpenFace(const LogFont& lf, double em, bool oneBit,
                                               float& shear) {
  const FaceEntry& e = EntryFor(lf);
  const bool bold = lf.weight >= kBoldFaceWeight;
  shear = 0;
  if (e.family) {
    ui_detail::FaceSource source;
    if (ui_detail::FindFamilyFace(e.family, source)) {
      shear = lf.italic ? kItalicShear : 0;
      if (auto face = ui_detail::SizedFace::Open(source, em, shear, oneBit)) return face;
    }
  }
  const std::string dir = FontDirectory() + "/";
  // Without the mapped files (the condensed cut missing) the first
  // family's files draw.
  for (const FaceEntry* f : {&e, &kFaceMap[0]}) {
    shear = 0;
    if (lf.italic)
      if (auto face = ui_detail::SizedFace::Open({dir + (bold ? f->boldItalic : f->italic), 0}, em,
                                                 0, oneBit))
        return face;
    shear = lf.italic ? kItalicShear : 0;
    if (auto face =
            ui_detail::SizedFace::Open({dir + (bold ? f->bold : f->regular), 0}, em, shear, oneBit))
      return face;
  }
  return nullptr;
}

}  // namespace

std::string FontDirectory() {
  const char* dir = std::getenv("TINTWELL_FONT_DIR");
  if (dir && *dir) return dir;
  return "/usr/share/fonts/truetype/dejavu";
}

std::string FontFileFor(const LogFont& font) {
  const FaceEntry& e = EntryFor(font);
  const bool bold = font.weight >= kBoldFaceWeight;
  if (font.italic) return bold ? e.boldItalic : e.italic;
  return bold ? e.bold : e.regular;
}

namespace ui_detail {

namespace {

// Without a file: the proportions of the family, every glyph a box.
FaceMetrics BoxMetrics() {
  FaceMetrics m;
  m.unitsPerEm = 2048;
  m.ascender = 1901;
  m.descender = -483;
  m.winAscent = 1901;
  m.winDescent = 483;
  m.hasOs2 = true;
  m.xAvgCharWidth = 1038;
  m.advanceWidthMax = 2048;
  m.strikeoutSize = 102;
  m.strikeoutPosition = 530;
  m.underlinePosition = -130;
  m.underlineThickness = 90;
  return m;
}

// The em in pixels a logical height asks for, given the face's cell.
double EmPixels(const LogFont& lf, const FaceMetrics& m) {
  const double asc = m.hasOs2 ? m.winAscent : m.ascender;
  const double desc = m.hasOs2 ? m.winDescent : -double(m.descender);
  const double cellUnits = std::max(1.0, asc + desc);
  // A negative height is the character height, a positive one the cell's;
  // 0 asks for the default, a 16-pixel cell.
  const int64_t h = lf.height;
  const int64_t cell = h > 0 ? h : (h == 0 ? 16 : 0);
  const double em = cell ? double(cell) * m.unitsPerEm / cellUnits : double(-h);
  return std::clamp(em, 1.0, kMaxEmPixels);
}

std::unique_ptr<FontInstance> Realise(const LogFont& lf) {
  auto fi = std::make_unique<FontInstance>();
  fi->oneBit = lf.quality == kNonAntialiasedQuality;
  // The face's proportions decide the size; a first opening at the em
  // size reads them (every face of the map has a cell, so one guess of
  // the em is enough to learn them).
  float shear = 0;
  FaceMetrics m = BoxMetrics();
  double em = EmPixels(lf, m);
  if (auto probe = OpenFace(lf, em, fi->oneBit, shear)) {
    m = probe->Metrics();
    const double want = EmPixels(lf, m);
    if (std::abs(want - em) < 1.0 / 128)
      fi->face = std::move(probe);
    else
      fi->face = OpenFace(lf, want, fi->oneBit, shear);
    em = want;
    if (!fi->face) m = BoxMetrics();
  }
  fi->emPixels = em;
  fi->shear = shear;
  const double upem = m.unitsPerEm;
  const double asc = m.hasOs2 ? m.winAscent : m.ascender;
  const double desc = m.hasOs2 ? m.winDescent : -double(m.descender);
  const int64_t h = lf.height;
  const int64_t cell = h > 0 ? h : (h == 0 ? 16 : 0);
  const double scale = em / upem;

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

const SizedFace* FontInstance::FaceAt(uint8_t slot) const {
  if (slot == 0) return face.get();
  return slot <= fallbacks_.size() ? fallbacks_[slot - 1].second.get() : nullptr;
}

int32_t FontInstance::PairKerning(uint8_t face, uint32_t left, const Glyph& right) const {
  if (right.missing || right.face != face || left == 0) return 0;
  const SizedFace* f = FaceAt(face);
  return f ? f->Kerning(left, right.index) : 0;
}

int64_t FontInstance::RunWidth(std::u32string_view run) {
  int64_t w = 0;
  uint8_t face = 0;
  uint32_t previous = 0;  // 0: no glyph to kern with
  for (char32_t c : run) {
    const Glyph& g = GlyphOf(c);
    w += PairKerning(face, previous, g) + g.advance;
    face = g.face;
    previous = g.missing ? 0 : g.index;
  }
  return w;
}

FontInstance::Glyph FontInstance::MakeGlyph(char32_t cp) {
  Glyph g;
  const SizedFace* from = nullptr;
  if (face) {
    g.index = face->GlyphIndex(cp);
    if (g.index) from = face.get();
  }
  // Controls and the replacement of undecodable text are never looked for
  // elsewhere: they stay boxes.
  if (!from && cp >= 0x20 && cp != 0xFFFD && fallbacks_.size() < 255) {
    FaceSource source;
    if (FindFallbackFace(face ? face->Family() : std::string("DejaVu Sans"), cp, source)) {
      size_t k = 0;
      while (k < fallbacks_.size() && !(fallbacks_[k].first == source)) ++k;
      if (k == fallbacks_.size())
        fallbacks_.emplace_back(source, SizedFace::Open(source, emPixels, shear, oneBit));
      if (const SizedFace* f = fallbacks_[k].second.get()) {
        g.index = f->GlyphIndex(cp);
        if (g.index) {
          from = f;
          g.face = uint8_t(k + 1);
        }
      }
    }
  }
  if (!from) return MakeBox();
  // A glyph that cannot be loaded draws nothing but keeps its advance.
  int32_t advance = 0;
  if (!from->Render(g.index, advance, g.bitmap)) g.bitmap = GlyphBitmap{};
  g.advance = advance;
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
