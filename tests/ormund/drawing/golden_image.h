// Comparing an off-screen image with a golden picture committed beside the
// tests: every channel within 2, at most a given share of the pixels
// beyond. A failing run writes what it drew beside the build; setting
// TW_UPDATE_GOLDEN=1 writes the golden picture anew (and skips the test).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ormund/core/CString.h"
#include "ormund/drawing/ports/CImagePort.h"
#include "ormund/pixmaps/pictures/CPicture.h"
#include "ormund/pixmaps/raster/CMemoryPixmap.h"
#include "platform/ui/testing/desk.h"

namespace twtest {

inline uint32_t ImagePixel(const Ormund::CDisplayPixmap& pixmap, int32_t x, int32_t y) {
  const uint8_t* p = pixmap.GetBaseAddress() + int64_t{y} * pixmap.GetRowBytes() + x * 4;
  return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

inline bool WriteImage(const Ormund::CImage& image, const std::string& path) {
  const auto surface = platform::GetBitmapSurface(image.GetImagePixmap().GetBitmap());
  return surface && platform::testing::WritePng(*surface, path);
}

// name is the PNG's file name in the golden folder; at most
// beyondPerMille thousandths of the pixels may differ by more than 2.
inline void ExpectMatchesGolden(const Ormund::CImage& image, int32_t width, int32_t height,
                                const std::string& name, int32_t beyondPerMille) {
  const std::string golden = std::string(TW_DRAWING_GOLDEN_DIR) + "/" + name;
  const char* update = std::getenv("TW_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    ASSERT_TRUE(WriteImage(image, golden)) << golden;
    GTEST_SKIP() << "wrote " << golden;
  }
  const std::string actual =
      std::string(TW_DRAWING_ACTUAL_DIR) + "/" + name.substr(0, name.rfind('.')) + "_actual.png";
  const Ormund::CPicture expected{Ormund::CString(golden.c_str())};
  ASSERT_FALSE(expected.IsEmpty()) << "no golden picture at " << golden;
  const Ormund::CMemoryPixmap& want = *expected.GetPixmap();
  ASSERT_EQ(want.GetWidth(), width);
  ASSERT_EQ(want.GetHeight(), height);
  ASSERT_GE(want.GetPlaneCount(), 3);

  const Ormund::CDisplayPixmap& got = image.GetImagePixmap();
  int32_t beyond = 0;
  int32_t worst = 0;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t pixel = ImagePixel(got, x, y);
      int32_t difference = 0;
      for (int32_t c = 0; c < 3; ++c) {
        const uint8_t w = want.GetBaseAddress()[c * want.GetPlaneStrideBytes() +
                                                int64_t{y} * want.GetRowBytes() + x];
        const int32_t channel = int32_t((pixel >> (16 - 8 * c)) & 0xFF);
        difference = std::max(difference, std::abs(channel - int32_t(w)));
      }
      worst = std::max(worst, difference);
      beyond += difference > 2;
    }
  const bool matches = int64_t{beyond} * 1000 <= int64_t{width} * height * beyondPerMille;
  if (!matches) {
    EXPECT_TRUE(WriteImage(image, actual)) << actual;
  }
  EXPECT_TRUE(matches) << beyond << " pixels differ by more than 2 (worst " << worst
                       << "); the picture drawn is at " << actual;
}

}  // namespace twtest
