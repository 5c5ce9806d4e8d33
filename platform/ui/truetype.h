// A reader of TrueType font files for the drawing layer's text: the tables
// a renderer needs (head, hhea, maxp, cmap formats 4 and 12, loca, glyf with
// simple and composite glyphs, hmtx, OS/2 and post metrics). Every offset,
// length and count is checked when the file is opened or a glyph is read, so
// a damaged font is refused or yields an empty glyph, never a read outside
// the bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::truetype {

// Font-wide values in font units (y up from the baseline).
struct FaceMetrics {
  uint16_t unitsPerEm = 0;
  int16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;    // head's box of all glyphs
  int16_t ascender = 0, descender = 0, lineGap = 0;  // hhea
  uint16_t advanceWidthMax = 0;
  bool hasOs2 = false;
  uint16_t winAscent = 0, winDescent = 0;
  int16_t typoAscender = 0, typoDescender = 0, typoLineGap = 0;
  int16_t xAvgCharWidth = 0;
  uint16_t weightClass = 400;
  int16_t strikeoutSize = 0, strikeoutPosition = 0;
  uint16_t firstChar = 0x20, lastChar = 0xFFFF;
  int16_t underlinePosition = 0, underlineThickness = 0;  // post; 0 when absent
};

// One glyph's outline: contours of points, each closed; off-curve points are
// quadratic control points (two in a row imply an on-curve midpoint).
struct OutlinePoint {
  float x = 0;
  float y = 0;
  bool onCurve = true;
};
struct GlyphOutline {
  std::vector<OutlinePoint> points;
  std::vector<uint32_t> contourEnds;  // one past each contour's last point
};

class Face {
 public:
  // Null, with a reason in error, when the bytes are not a TrueType font
  // this reader can trust.
  [[nodiscard]] static std::shared_ptr<const Face> Parse(std::vector<uint8_t> bytes,
                                                         std::string* error = nullptr);
  // The same for a file; also null when it cannot be read or is over 64 MiB.
  [[nodiscard]] static std::shared_ptr<const Face> Load(const std::string& path,
                                                        std::string* error = nullptr);

  const FaceMetrics& Metrics() const { return metrics_; }
  uint32_t GlyphCount() const { return glyphCount_; }
  // 0 (the missing glyph) when the character map lacks the code point.
  uint32_t GlyphIndex(char32_t codePoint) const;
  uint16_t AdvanceWidth(uint32_t glyph) const;
  // The outline in font units; false (and an empty outline) when the glyph's
  // data is damaged. An empty glyph (a space) is true with no points.
  bool Outline(uint32_t glyph, GlyphOutline& out) const;

 private:
  Face() = default;
  struct Span {
    uint32_t offset = 0;
    uint32_t length = 0;
  };
  bool ReadTables(std::string& error);
  bool ReadCmap(Span cmap, std::string& error);
  uint32_t GlyphOffset(uint32_t glyph) const;
  bool AddGlyph(uint32_t glyph, const float matrix[6], int depth, uint32_t& budget,
                GlyphOutline& out) const;
  bool AddSimple(Span data, int16_t contours, const float matrix[6], GlyphOutline& out) const;
  bool AddComposite(Span data, const float matrix[6], int depth, uint32_t& budget,
                    GlyphOutline& out) const;
  uint32_t Format4(char32_t cp) const;
  uint32_t Format12(char32_t cp) const;

  std::vector<uint8_t> bytes_;
  FaceMetrics metrics_;
  uint32_t glyphCount_ = 0;
  uint32_t hMetricCount_ = 0;
  bool longLoca_ = false;
  Span loca_, glyf_, hmtx_;
  Span cmap_;  // the chosen subtable
  uint16_t cmapFormat_ = 0;
};

}  // namespace platform::truetype
