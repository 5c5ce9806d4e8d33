// The text layer's font service: font files opened with FreeType at one
// pixel size, glyphs rendered with light hinting (grey) or to the
// monochrome target (no antialiasing, no dropouts), pair kerning, and for
// characters a face lacks, a fallback face found through fontconfig. No
// FreeType or fontconfig type shows here; the text code sees pixels and
// integer advances only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::ui_detail {

// Font-wide values in font units (y up from the baseline), from the
// face's head, hhea, OS/2 and post tables.
struct FaceMetrics {
  uint16_t unitsPerEm = 0;
  int16_t ascender = 0, descender = 0, lineGap = 0;  // hhea
  uint16_t advanceWidthMax = 0;
  bool hasOs2 = false;
  uint16_t winAscent = 0, winDescent = 0;
  int16_t xAvgCharWidth = 0;
  int16_t strikeoutSize = 0, strikeoutPosition = 0;
  uint16_t firstChar = 0x20, lastChar = 0xFFFF;
  int16_t underlinePosition = 0, underlineThickness = 0;  // post; 0 when absent
};

// Coverage 0..255 per pixel, rows top-down. left/top place the bitmap's
// top-left pixel relative to the pen on the baseline (y grows downward).
struct GlyphBitmap {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> coverage;
};

// A glyph bigger than this many pixels renders empty (keeps its advance).
inline constexpr int64_t kMaxGlyphPixels = int64_t(1) << 22;

struct FaceSource {
  std::string path;
  int32_t index = 0;  // the face within a collection
  friend bool operator==(const FaceSource&, const FaceSource&) = default;
};

// One face at one size. Used by one thread at a time.
class SizedFace {
 public:
  // Null when the file cannot be read or is no font FreeType takes. shear
  // slants the outlines (x moves right by shear × height).
  [[nodiscard]] static std::unique_ptr<SizedFace> Open(const FaceSource& source, double emPixels,
                                                       float shear, bool oneBit);
  ~SizedFace();
  SizedFace(const SizedFace&) = delete;
  SizedFace& operator=(const SizedFace&) = delete;

  [[nodiscard]] const FaceMetrics& Metrics() const { return metrics_; }
  [[nodiscard]] const std::string& Family() const { return family_; }
  // 0 when the face lacks the character.
  [[nodiscard]] uint32_t GlyphIndex(char32_t codePoint) const;
  // The glyph's hinted advance in whole pixels and its pixels; false when
  // the glyph cannot be loaded (it then draws nothing).
  bool Render(uint32_t glyph, int32_t& advance, GlyphBitmap& out) const;
  // The pair kerning in whole pixels; 0 when the face has none.
  [[nodiscard]] int32_t Kerning(uint32_t left, uint32_t right) const;

 private:
  struct Impl;
  explicit SizedFace(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  FaceMetrics metrics_;
  std::string family_;
};

// A face that has the character, best first for the family, through
// fontconfig; false when no installed face has it.
[[nodiscard]] bool FindFallbackFace(const std::string& family, char32_t codePoint, FaceSource& out);
// The installed face fontconfig picks for a family name; false when it
// knows no face of that family.
[[nodiscard]] bool FindFamilyFace(const std::string& family, FaceSource& out);

}  // namespace platform::ui_detail
