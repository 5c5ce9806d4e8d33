// Fonts for the drawing layer: which font file a logical font draws with
// (one face map: the framework's faces and unknown ones become DejaVu Sans,
// heavy weights its bold face, italics its oblique face or, where a face
// has none, a shear), the text metrics a DC's font reports, and for the
// text code the realised font behind a font handle with its glyph cache.
// Characters the face lacks come from a fallback face fontconfig finds.
// Font files come from TINTWELL_FONT_DIR when set, else the system's DejaVu
// folder; without them text still measures and draws, every character the
// fallbacks lack as a box.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/ui/font_engine.h"
#include "platform/ui/gdi.h"
#include "platform/ui/objects.h"

namespace platform {

// Logical font values the text code reads.
inline constexpr uint8_t kNonAntialiasedQuality = 3;
inline constexpr uint8_t kDraftQuality = 1;
inline constexpr uint8_t kOutTtPrecis = 4;
inline constexpr uint8_t kFixedPitch = 1;
inline constexpr int32_t kFwBold = 700;
// Weights from this one draw with the bold face.
inline constexpr int32_t kBoldFaceWeight = 600;

struct TextMetric {
  int32_t height = 0;  // ascent + descent
  int32_t ascent = 0;
  int32_t descent = 0;
  int32_t internalLeading = 0;  // height less the character height
  int32_t externalLeading = 0;
  int32_t aveCharWidth = 0;
  int32_t maxCharWidth = 0;
  int32_t weight = 0;
  int32_t overhang = 0;
  int32_t digitizedAspectX = 96;
  int32_t digitizedAspectY = 96;
  char16_t firstChar = 0;
  char16_t lastChar = 0;
  char16_t defaultChar = 0;
  char16_t breakChar = 0x20;
  bool italic = false;
  bool underlined = false;
  bool struckOut = false;
  uint8_t pitchAndFamily = 0;
  uint8_t charSet = 0;
};

// The metrics of the font selected into dc.
bool GetTextMetrics(DcHandle dc, TextMetric& out);

// TINTWELL_FONT_DIR when set and not empty, else the DejaVu folder.
[[nodiscard]] std::string FontDirectory();
// The file name (in FontDirectory) a logical font draws with; italics name
// the oblique face.
[[nodiscard]] std::string FontFileFor(const LogFont& font);

}  // namespace platform

namespace platform::ui_detail {

// A logical font made real: its face at one size, metrics in pixels, and
// each glyph rendered once.
struct FontInstance {
  struct Glyph {
    int32_t advance = 0;
    bool missing = false;  // drawn as a box
    uint8_t face = 0;      // 0 the font's own face, k the fallback k - 1
    uint32_t index = 0;    // the glyph in that face
    GlyphBitmap bitmap;
  };

  std::unique_ptr<SizedFace> face;  // null: no font file, boxes only
  double emPixels = 0;
  float shear = 0;  // italics without an oblique face
  bool oneBit = false;
  TextMetric metric;
  // Rows below the baseline (negative: above) where the lines start.
  int32_t underlineTop = 0, underlineSize = 1;
  int32_t strikeTop = 0, strikeSize = 1;

  // Valid until the next call: a cache grown past kGlyphCacheBytes starts
  // again, so huge fonts or many characters cannot pile up memory.
  const Glyph& GlyphOf(char32_t codePoint);
  static constexpr size_t kGlyphCacheBytes = size_t(32) << 20;
  int32_t Advance(char32_t codePoint) { return GlyphOf(codePoint).advance; }
  // The pair kerning between a glyph (its face and index; index 0: none)
  // and the glyph drawn after it; 0 across faces or next to boxes.
  int32_t PairKerning(uint8_t face, uint32_t left, const Glyph& right) const;
  // The width of a run: advances and the kerning of each pair.
  int64_t RunWidth(std::u32string_view run);

 private:
  Glyph MakeGlyph(char32_t codePoint);
  Glyph MakeBox() const;
  const SizedFace* FaceAt(uint8_t slot) const;
  std::vector<std::unique_ptr<Glyph>> latin_ = std::vector<std::unique_ptr<Glyph>>(256);
  std::unordered_map<char32_t, std::unique_ptr<Glyph>> others_;
  size_t cachedBytes_ = 0;
  // Fallback faces opened at this font's size, by where they come from.
  std::vector<std::pair<FaceSource, std::unique_ptr<SizedFace>>> fallbacks_;
};

// The realised font of a font object, made on first use.
FontInstance& InstanceOf(FontObject& font);
// The realised font selected into a DC, or null (last error 6).
FontInstance* DcFont(DcObject& dc);

}  // namespace platform::ui_detail
