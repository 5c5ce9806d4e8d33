// Shared pieces of the font and text tests: the DejaVu files (skipped when
// absent outside CI, a failure in CI) and a builder of tiny TrueType fonts
// whose bytes the damage tests bend.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "env_guard.h"
#include "platform/ui/fonts.h"
#include "platform/ui/text.h"
#include "tests/outside_data.h"
#include "ui_test_support.h"

namespace twtest {

// Empty when the DejaVu files are there (the interface face's condensed
// cut among them), else a missing path.
inline std::string MissingDejaVu() {
  for (const char* file : {"/DejaVuSans.ttf", "/DejaVuSansCondensed.ttf"}) {
    const std::string path = platform::FontDirectory() + file;
    if (!std::filesystem::exists(path)) return path;
  }
  return std::string();
}
// Skips the calling test without the fonts outside CI; fails it in CI.
#define TW_REQUIRE_DEJAVU()                                                             \
  do {                                                                                  \
    const std::string missing_ = ::twtest::MissingDejaVu();                             \
    if (!missing_.empty()) TW_SKIP_OR_FAIL_IN_CI("no " + missing_ + " (fonts-dejavu)"); \
  } while (0)

// A memory DC over a 32-bit DIB with a font selected; frees both.
class FontDC {
 public:
  explicit FontDC(const platform::LogFont& lf, int32_t w = 64, int32_t h = 32)
      : dib_(w, h), width_(w), height_(h) {
    font_ = platform::CreateFontIndirect(lf);
    old_ = platform::SelectObject(dib_.dc(), font_);
  }
  ~FontDC() {
    platform::SelectObject(dib_.dc(), old_);
    platform::DeleteObject(font_);
  }
  FontDC(const FontDC&) = delete;
  FontDC& operator=(const FontDC&) = delete;

  platform::DcHandle dc() const { return dib_.dc(); }
  DibDC& dib() { return dib_; }
  const DibDC& dib() const { return dib_; }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  int32_t Extent(std::u16string_view s) const {
    platform::Size size;
    EXPECT_TRUE(platform::GetTextExtentPoint32(dc(), s, &size));
    return size.cx;
  }
  platform::TextMetric Metrics() const {
    platform::TextMetric tm;
    EXPECT_TRUE(platform::GetTextMetrics(dc(), tm));
    return tm;
  }

 private:
  DibDC dib_;
  int32_t width_, height_;
  platform::FontHandle font_, old_;
};

// A minimal TrueType font: glyph 0 empty, glyph 1 a square (100..900 on a
// 1000-unit em) mapped from 'A', glyph 2 a composite of glyph 1 moved right
// by 1000 mapped from 'B'. Tables: head, hhea, maxp, cmap (format 4),
// hmtx, loca (long), glyf. offsets receives each table's offset by tag.
struct TinyFont {
  std::vector<uint8_t> bytes;
  struct Table {
    std::string tag;
    uint32_t offset, length;
  };
  std::vector<Table> tables;
  uint32_t Offset(const std::string& tag) const {
    for (const Table& t : tables)
      if (t.tag == tag) return t.offset;
    return 0;
  }
  uint32_t DirectoryEntry(const std::string& tag) const {
    for (size_t i = 0; i < tables.size(); ++i)
      if (tables[i].tag == tag) return uint32_t(12 + i * 16);
    return 0;
  }
};

inline void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(uint8_t(v >> 8));
  b.push_back(uint8_t(v));
}
inline void Put32(std::vector<uint8_t>& b, uint32_t v) {
  Put16(b, v >> 16);
  Put16(b, v & 0xFFFF);
}
inline void Set16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v >> 8);
  b[at + 1] = uint8_t(v);
}
inline void Set32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  Set16(b, at, v >> 16);
  Set16(b, at + 2, v & 0xFFFF);
}

inline TinyFont MakeTinyFont() {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> t;
  std::vector<uint8_t> head(54, 0);
  Set32(head, 0, 0x00010000);
  Set32(head, 12, 0x5F0F3CF5);
  Set16(head, 18, 1000);
  Set16(head, 36, 100), Set16(head, 38, 0), Set16(head, 40, 1900), Set16(head, 42, 800);
  Set16(head, 50, 1);  // long loca
  t.push_back({"head", head});
  std::vector<uint8_t> hhea(36, 0);
  Set32(hhea, 0, 0x00010000);
  Set16(hhea, 4, 800), Set16(hhea, 6, uint16_t(-200)), Set16(hhea, 10, 2000);
  Set16(hhea, 34, 3);
  t.push_back({"hhea", hhea});
  std::vector<uint8_t> maxp(6, 0);
  Set32(maxp, 0, 0x00005000);
  Set16(maxp, 4, 3);
  t.push_back({"maxp", maxp});
  // cmap: one format 4 subtable, segments 'A'..'B' (delta -64) and 0xFFFF.
  std::vector<uint8_t> cmap;
  Put16(cmap, 0), Put16(cmap, 1);
  Put16(cmap, 3), Put16(cmap, 1), Put32(cmap, 12);
  std::vector<uint8_t> sub;
  Put16(sub, 4), Put16(sub, 32), Put16(sub, 0);
  Put16(sub, 4), Put16(sub, 4), Put16(sub, 1), Put16(sub, 0);
  Put16(sub, 'B'), Put16(sub, 0xFFFF);  // ends
  Put16(sub, 0);                        // pad
  Put16(sub, 'A'), Put16(sub, 0xFFFF);  // starts
  Put16(sub, uint16_t(-64)), Put16(sub, 1);
  Put16(sub, 0), Put16(sub, 0);
  cmap.insert(cmap.end(), sub.begin(), sub.end());
  t.push_back({"cmap", cmap});
  std::vector<uint8_t> hmtx;
  Put16(hmtx, 500), Put16(hmtx, 0);
  Put16(hmtx, 1000), Put16(hmtx, 100);
  Put16(hmtx, 2000), Put16(hmtx, 100);
  t.push_back({"hmtx", hmtx});
  // glyf: glyph 1 a simple square, glyph 2 a composite.
  std::vector<uint8_t> square;
  Put16(square, 1), Put16(square, 100), Put16(square, 0), Put16(square, 900), Put16(square, 800);
  Put16(square, 3);                                            // end point of contour 0
  Put16(square, 0);                                            // no instructions
  for (int i = 0; i < 4; ++i) square.push_back(0x01);          // on curve, word coordinates
  for (int v : {100, 0, 800, 0}) Put16(square, uint16_t(v));   // x deltas
  for (int v : {0, 800, 0, -800}) Put16(square, uint16_t(v));  // y deltas
  while (square.size() % 4) square.push_back(0);
  std::vector<uint8_t> composite;
  Put16(composite, uint16_t(-1)), Put16(composite, 100), Put16(composite, 0),
      Put16(composite, 1900), Put16(composite, 800);
  Put16(composite, 0x0001 | 0x0002), Put16(composite, 1), Put16(composite, 1000),
      Put16(composite, 0);
  std::vector<uint8_t> glyf = square;
  glyf.insert(glyf.end(), composite.begin(), composite.end());
  t.push_back({"glyf", glyf});
  std::vector<uint8_t> loca;
  Put32(loca, 0), Put32(loca, 0), Put32(loca, uint32_t(square.size())),
      Put32(loca, uint32_t(glyf.size()));
  t.push_back({"loca", loca});

  TinyFont font;
  std::vector<uint8_t>& b = font.bytes;
  Put32(b, 0x00010000);
  Put16(b, uint16_t(t.size())), Put16(b, 0), Put16(b, 0), Put16(b, 0);
  uint32_t offset = uint32_t(12 + 16 * t.size());
  for (auto& [tag, data] : t) {
    for (char c : tag) b.push_back(uint8_t(c));
    Put32(b, 0);
    Put32(b, offset);
    Put32(b, uint32_t(data.size()));
    font.tables.push_back({tag, offset, uint32_t(data.size())});
    offset += uint32_t((data.size() + 3) & ~size_t(3));
  }
  for (auto& [tag, data] : t) {
    b.insert(b.end(), data.begin(), data.end());
    while (b.size() % 4) b.push_back(0);
  }
  return font;
}

}  // namespace twtest
