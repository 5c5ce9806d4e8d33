// Pixmap scaling measured against the drawing layer's halftone stretch: two
// independent area averages of the same samples agree within one step.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "ormund/pixmaps/raster/CMemoryPixmap.h"
#include "ormund/pixmaps/scaling/CPixScaler.h"
#include "platform/ui/blit.h"
#include "platform/ui/gdi.h"
#include "platform/ui/ui_test_support.h"

namespace pixmap_scaling_halftone_test {

using Ormund::CMemoryPixmap;

// Scales random grey samples with ScalePlanes and with the platform's halftone stretch, then
// compares the two results pixel by pixel. Both sources are filled in one loop, so they hold the
// same samples.
class PixmapScalingHalftone : public twtest::UiTest {};

TEST_F(PixmapScalingHalftone, AreaAveragesAgreeWithinOne) {
  // The first case shrinks by about 1.43 both ways; the second by exactly 3 down and slightly more
  // across, so target pixels also cover fractions of source pixels.
  struct Case {
    int32_t sw, sh, dw, dh;
  } cases[] = {{1000, 1000, 701, 701}, {640, 480, 213, 160}};
  std::mt19937 rng(11);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << "->" << c.dw << "x" << c.dh);
    CMemoryPixmap src(8, c.sw, c.sh, 1, 4, 0);
    twtest::DibDC source(c.sw, c.sh);
    for (int32_t y = 0; y < c.sh; ++y) {
      uint8_t* row = src.GetBaseAddress() + int64_t{y} * src.GetRowBytes();
      for (int32_t x = 0; x < c.sw; ++x) {
        row[x] = uint8_t(rng());
        // Multiplying by 0x010101 repeats the sample in all three channels, which is why reading
        // the lowest byte is enough later.
        source.SetPixel(x, y, row[x] * 0x010101u);
      }
    }
    CMemoryPixmap dst(8, c.dw, c.dh, 1, 4, 0);
    Ormund::ScalePlanes(dst, src, dst.GetBounds(), src.GetBounds(), Ormund::kScaleDepth8, 0, -1, 0,
                        -1);

    twtest::DibDC dest(c.dw, c.dh);
    (void)platform::SetStretchBltMode(dest.dc(), platform::StretchMode::kHalftone);
    ASSERT_TRUE(platform::StretchBlt(dest.dc(), 0, 0, c.dw, c.dh, source.dc(), 0, 0, c.sw, c.sh,
                                     platform::RasterOp::kSrcCopy));
    int32_t worst = 0;
    for (int32_t y = 0; y < c.dh; ++y) {
      const uint8_t* row = dst.GetBaseAddress() + int64_t{y} * dst.GetRowBytes();
      for (int32_t x = 0; x < c.dw; ++x)
        worst = std::max(worst, std::abs(int32_t(row[x]) - int32_t(dest.Pixel(x, y) & 0xFF)));
    }
    // The two averages may round differently, so a difference of one step is accepted.
    EXPECT_LE(worst, 1);
  }
}

}  // namespace pixmap_scaling_halftone_test
