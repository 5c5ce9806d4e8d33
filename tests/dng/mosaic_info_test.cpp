/*
 * Checks how a colour filter mosaic becomes a three-plane image. The small tests fill a
 * dng_mosaic_info by hand and look at kernels, output sizes and bin factors alone. The larger ones
 * build a negative with a stage 2 mosaic, complete its mosaic info, then run Interpolate or
 * BuildStage3Image and compare pixels with values worked out from the input pattern. Kernel
 * weights are integers out of 256, and that fixed sum is what lets flat areas come through
 * unchanged.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/image/dng_image.h"
#include "dng/image/dng_simple_image.h"
#include "dng/negative/dng_mosaic_info.h"
#include "dng/negative/dng_negative.h"

namespace mosaic_info_test {

// The numbers matter, as some tests write 0, 1 and 2 directly into patterns and plane tables.
constexpr uint8_t kRed = 0;
constexpr uint8_t kGreen = 1;
constexpr uint8_t kBlue = 2;

// R G / G B with plane colours R, G, B.
void SetRGGB(dng_mosaic_info& info) {
  // The pattern holds a colour code for each site, while fCFAPlaneColor says which colour each
  // output plane receives. Source size, cropped size and layout are left for the test to set.
  info.fCFAPatternSize = dng_point_int32(2, 2);
  info.fCFAPattern[0][0] = kRed;
  info.fCFAPattern[0][1] = kGreen;
  info.fCFAPattern[1][0] = kGreen;
  info.fCFAPattern[1][1] = kBlue;
  info.fColorPlanes = 3;
  info.fCFAPlaneColor[0] = kRed;
  info.fCFAPlaneColor[1] = kGreen;
  info.fCFAPlaneColor[2] = kBlue;
}

// One expected kernel entry: row and column distance from the site being computed, and a weight in
// 256ths.
struct Tap {
  int32_t v;
  int32_t h;
  int32_t weight;
};

// Order counts, as entries are compared by index. The count is asserted first so that taps is not
// read past its end; a failure there leaves just this helper, and the calling test goes on. The
// float weights are compared exactly, since division by 256 loses nothing.
void ExpectKernel(const dng_mosaic_kernel& kernel,
                  const std::vector<Tap>& taps) {
  ASSERT_EQ(kernel.fCount, taps.size());
  for (uint32_t j = 0; j < kernel.fCount; ++j) {
    EXPECT_EQ(kernel.fDelta[j], dng_point_int32(taps[j].v, taps[j].h)) << j;
    EXPECT_EQ(kernel.fWeight16[j], taps[j].weight) << j;
    EXPECT_EQ(kernel.fWeight32[j], float(taps[j].weight) / 256.0f) << j;
  }
}

// The cast relies on the host making dng_simple_image objects. The buffer refers to the image's
// own pixels, so it can be used to fill the image and must not outlive it.
dng_pixel_buffer BufferOf(const dng_image& image) {
  dng_pixel_buffer buffer;
  static_cast<const dng_simple_image&>(image).GetPixelBuffer(buffer);
  return buffer;
}

// A negative with an RGGB stage-2 image filled by `value(row, col)`.
template <typename F>
std::unique_ptr<dng_negative> MosaicNegative(dng_host& host, int32_t rows,
                                             int32_t cols, uint32_t pixelType,
                                             F value) {
  auto negative = host.MakeNegative();
  negative->SetColorChannels(3);
  negative->SetColorKeys(kRed, kGreen, kBlue, 3);
  negative->SetBayerMosaic(1);
  // Width comes before height here, the reverse of the row-first order used by points and
  // rectangles.
  negative->SetDefaultCropSize(uint32_t(cols), uint32_t(rows));
  auto stage2 = host.MakeImage(dng_rect_int32(0, 0, rows, cols), 1, pixelType);
  dng_pixel_buffer buffer = BufferOf(*stage2);
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < cols; ++c) {
      // Float images get the same value divided by 65535, so one value function serves both pixel
      // types.
      if (pixelType == kPixelType_uint16)
        *buffer.DirtyPixel_uint16(r, c) = uint16_t(value(r, c));
      else
        *buffer.DirtyPixel_real32(r, c) = float(value(r, c)) / 65535.0f;
    }
  negative->SetStage2Image(std::move(stage2));
  // Comes last because the mosaic info takes its pattern and sizes from the negative, which must
  // already have its colours, crop size and stage 2 image.
  negative->GetMosaicInfo()->CompleteFromNegative(host, *negative);
  return negative;
}

TEST(MosaicInfo, BayerKernels) {
  dng_mosaic_info info;
  SetRGGB(info);
  dng_mosaic_kernel_set red;
  // The arguments after the plane are the row and column steps of the source buffer. Kernels are
  // then indexed by row and column within the pattern.
  red.Build(info, 0, 100, 1);
  dng_mosaic_kernel_set green;
  green.Build(info, 1, 100, 1);

  // Red at a blue site: the four diagonals.
  ExpectKernel(red.fKernel[1][1],
               {{-1, -1, 64}, {-1, 1, 64}, {1, -1, 64}, {1, 1, 64}});
  // Red at a green site of a red row: left and right.
  ExpectKernel(red.fKernel[0][1], {{0, -1, 128}, {0, 1, 128}});
  // Red at a green site of a blue row: above and below.
  ExpectKernel(red.fKernel[1][0], {{-1, 0, 128}, {1, 0, 128}});
  // Red at red: itself.
  ExpectKernel(red.fKernel[0][0], {{0, 0, 256}});
  // Green at a red site: the four direct neighbours.
  ExpectKernel(green.fKernel[0][0],
               {{-1, 0, 64}, {0, -1, 64}, {0, 1, 64}, {1, 0, 64}});

  // Offsets use the steps given to Build.
  EXPECT_EQ(red.fKernel[1][1].fOffset[0], -101);
  // One row down and one column right is 1 * 100 + 1 = 101 samples away.
  EXPECT_EQ(red.fKernel[1][1].fOffset[3], 101);
  EXPECT_EQ(red.fCounts[1][1], 4u);
  // Compares addresses: the flat table points into the kernel's own offsets, so it is valid only
  // as long as the kernel set stays in place.
  EXPECT_EQ(red.fOffsets[1][1], red.fKernel[1][1].fOffset);
}

TEST(MosaicInfo, IntegerWeightsAddUpTo256) {
  dng_mosaic_kernel kernel;
  // A third of 256 is 85.33, so three rounded weights of 85 add up to 255. ExpectKernel also
  // demands float weights of 86/256 and 85/256, so they have to follow the corrected integers, not
  // the original thirds.
  const float third = 1.0f / 3.0f;
  kernel.Add(dng_point_int32(0, 1), third);
  kernel.Add(dng_point_int32(-1, 0), third);
  kernel.Add(dng_point_int32(0, -1), third);
  kernel.Add(dng_point_int32(0, 0), 0.0f);  // ignored
  // Finish sorts the entries, turns weights into integers and computes offsets, so it follows the
  // last Add. With a row step of 10, the entry one row up gets offset -10.
  kernel.Finish(dng_point_int32(1, 1), 0, 0, 10, 1);
  // Sorted by (row, column); the first of the largest takes the missing 1.
  ExpectKernel(kernel, {{-1, 0, 86}, {0, -1, 85}, {0, 1, 85}});
  EXPECT_EQ(kernel.fOffset[0], -10);

  // Adding a delta twice adds the weights.
  dng_mosaic_kernel twice;
  // 0.25 and 0.75 are exact in binary, so the merged entry has the full weight of 256 with no
  // correction.
  twice.Add(dng_point_int32(1, 1), 0.25f);
  twice.Add(dng_point_int32(1, 1), 0.75f);
  twice.Finish(dng_point_int32(1, 1), 0, 0, 10, 1);
  ExpectKernel(twice, {{1, 1, 256}});
}

TEST(MosaicInfo, StaggeredKernelsWeighTheirNeighbours) {
  // Every layout builds kernels whose integer weights sum to 256 at every
  // position of the scaled pattern.
  for (uint32_t layout = 1; layout <= 9; ++layout) {
    dng_mosaic_info info;
    SetRGGB(info);
    info.fCFALayout = layout;
    for (uint32_t plane = 0; plane < 3; ++plane) {
      dng_mosaic_kernel_set set;
      set.Build(info, plane, 64, 1);
      ASSERT_GE(set.fPatRows, 1u);
      // The pattern size is read from the set, not assumed to be 2 by 2, because staggered layouts
      // can repeat over a larger scaled pattern.
      for (uint32_t r = 0; r < set.fPatRows; ++r)
        for (uint32_t c = 0; c < set.fPatCols; ++c) {
          int32_t total = 0;
          for (uint32_t j = 0; j < set.fCounts[r][c]; ++j)
            total += set.fWeights16[r][c][j];
          EXPECT_EQ(total, 256)
              << layout << " " << plane << " " << r << "," << c;
        }
    }
  }

  dng_mosaic_info info;
  SetRGGB(info);
  info.fCFALayout = 10;
  dng_mosaic_kernel_set set;
  try {
    // An unknown layout must throw. The line after it runs only if Build returns, and records the
    // failure.
    set.Build(info, 0, 64, 1);
    ADD_FAILURE() << "layout 10 accepted";
  } catch (const dng_exception& e) {
    EXPECT_EQ(e.ErrorCode(), dng_error_program);
  }
}

TEST(MosaicInfo, MakeFourColorBayer) {
  dng_mosaic_info info;
  info.fCFAPatternSize = dng_point_int32(2, 2);
  info.fCFAPattern[0][0] = 1;
  info.fCFAPattern[0][1] = 0;
  info.fCFAPattern[1][0] = 2;
  info.fCFAPattern[1][1] = 1;
  info.fColorPlanes = 3;
  info.fCFAPlaneColor[0] = 0;
  info.fCFAPlaneColor[1] = 1;
  info.fCFAPlaneColor[2] = 2;
  // The pattern is G R / B G. The green sharing a row with blue, at (1, 1), becomes colour 3 with
  // a plane of its own, while the green at (0, 0) keeps code 1.
  ASSERT_TRUE(info.MakeFourColorBayer());
  EXPECT_EQ(info.fColorPlanes, 4u);
  EXPECT_EQ(info.fCFAPlaneColor[3], 3);
  EXPECT_EQ(info.fCFAPattern[1][1], 3);
  EXPECT_EQ(info.fCFAPattern[0][0], 1);

  dng_mosaic_info rggb;
  SetRGGB(rggb);
  ASSERT_TRUE(rggb.MakeFourColorBayer());
  EXPECT_EQ(rggb.fCFAPattern[1][0], 3);  // the green of the blue row

  dng_mosaic_info three;
  SetRGGB(three);
  three.fCFAPatternSize = dng_point_int32(3, 3);
  EXPECT_FALSE(three.MakeFourColorBayer());

  dng_mosaic_info noGreenDiagonal;
  SetRGGB(noGreenDiagonal);
  // Leaves R G / B B with a single green, so there is no diagonal pair to split into two colours.
  noGreenDiagonal.fCFAPattern[1][0] = kBlue;
  EXPECT_FALSE(noGreenDiagonal.MakeFourColorBayer());
}

TEST(MosaicInfo, OutputSizes) {
  dng_mosaic_info info;
  SetRGGB(info);
  info.fSrcSize = dng_point_int32(100, 200);

  struct Case {
    uint32_t layout;
    dng_point_int32 downScale;
    dng_point_int32 size;
  };
  // Sizes are rounded to nearest: 100 / 3 gives 33 and 200 / 3 gives 67. Layouts 2 and 3 double
  // the rows and layout 4 the columns. A factor of 64 still works, but 65 gives an empty size
  // although 100 / 65 would round to 2, as does a factor that leaves less than half a pixel.
  const Case cases[] = {
      {1, {1, 1}, {100, 200}}, {2, {1, 1}, {200, 200}}, {3, {1, 1}, {200, 200}},
      {4, {1, 1}, {100, 400}}, {6, {1, 1}, {100, 200}}, {1, {3, 3}, {33, 67}},
      {1, {65, 1}, {0, 0}},    {1, {2, 64}, {50, 3}},   {1, {200, 300}, {0, 0}},
  };
  for (const Case& c : cases) {
    info.fCFALayout = c.layout;
    EXPECT_EQ(info.OutputSize(c.downScale), c.size)
        << c.layout << " " << c.downScale.v << "x" << c.downScale.h;
  }
  info.fCFALayout = 2;
  EXPECT_EQ(info.InterpolationScale(), dng_point_int32(2, 1));
}

TEST(MosaicInfo, DownScaleKeepsColors) {
  dng_mosaic_info info;
  SetRGGB(info);
  EXPECT_FALSE(info.DownScaleKeepsColors(dng_point_int32(1, 1)));
  // A bin of one row and two columns holds just two of the three colours, red and green or green
  // and blue. A 2 by 2 bin is the smallest that holds them all.
  EXPECT_FALSE(info.DownScaleKeepsColors(dng_point_int32(1, 2)));
  EXPECT_TRUE(info.DownScaleKeepsColors(dng_point_int32(2, 2)));
  EXPECT_TRUE(info.DownScaleKeepsColors(dng_point_int32(3, 5)));

  // Columns of R G B: one row, three columns.
  dng_mosaic_info stripes;
  stripes.fCFAPatternSize = dng_point_int32(1, 3);
  stripes.fCFAPattern[0][0] = kRed;
  stripes.fCFAPattern[0][1] = kGreen;
  stripes.fCFAPattern[0][2] = kBlue;
  stripes.fColorPlanes = 3;
  stripes.fCFAPlaneColor[1] = kGreen;
  stripes.fCFAPlaneColor[2] = kBlue;
  // Four rows of two columns still miss one stripe, however tall the bin is, whereas a single row
  // of three columns has each colour once.
  EXPECT_FALSE(stripes.DownScaleKeepsColors(dng_point_int32(4, 2)));
  EXPECT_TRUE(stripes.DownScaleKeepsColors(dng_point_int32(1, 3)));
}

TEST(MosaicInfo, ChooseDownScale) {
  dng_mosaic_info info;
  SetRGGB(info);
  // Sizes are measured along the longer side, 4000. A preferred size of 0 asks for no reduction.
  // With a minimum of 3000, the smallest bin that keeps colours, 2 by 2, would leave 2000, so the
  // image is not reduced.
  info.fCroppedSize = dng_point_int32(3000, 4000);

  EXPECT_EQ(info.ChooseDownScale(500, 0, 1.0), dng_point_int32(1, 1));
  // 4000 / 4 = 1000 is the preferred size exactly.
  EXPECT_EQ(info.ChooseDownScale(500, 1000, 1.0), dng_point_int32(4, 4));
  // A crop factor of 2 halves the sizes asked for.
  EXPECT_EQ(info.ChooseDownScale(250, 1000, 0.5), dng_point_int32(2, 2));
  // A minimum that the first colour-keeping factor misses keeps full size.
  EXPECT_EQ(info.ChooseDownScale(3000, 3000, 1.0), dng_point_int32(1, 1));
  // Without a pattern there is nothing to bin.
  dng_mosaic_info none;
  EXPECT_EQ(none.ChooseDownScale(100, 1000, 1.0), dng_point_int32(1, 1));
}

TEST(MosaicInfo, BinningAveragesEachColour) {
  dng_host host;
  const uint32_t block[2][2] = {{10, 20}, {30, 40}};
  auto negative =
      MosaicNegative(host, 4, 6, kPixelType_uint16,
                     [&](int32_t r, int32_t c) { return block[r % 2][c % 2]; });
  dng_mosaic_info& info = *negative->GetMosaicInfo();
  // The same factor has to go to OutputSize and Interpolate, as the output image is allocated from
  // the first and filled by the second. 4 by 6 samples give 2 by 3 pixels.
  const dng_point_int32 size = info.OutputSize(dng_point_int32(2, 2));
  ASSERT_EQ(size, dng_point_int32(2, 3));
  auto stage3 = host.MakeImage(dng_rect_int32(0, 0, size.v, size.h), 3,
                               kPixelType_uint16);
  info.Interpolate(host, *negative, *negative->Stage2Image(), *stage3,
                   dng_point_int32(2, 2), 0);
  // Each bin holds one red of 10, one blue of 40 and two greens of 20 and 30, which average to 25.
  const dng_pixel_buffer out = BufferOf(*stage3);
  for (int32_t r = 0; r < 2; ++r)
    for (int32_t c = 0; c < 3; ++c) {
      EXPECT_EQ(*out.ConstPixel_uint16(r, c, 0), 10u);
      EXPECT_EQ(*out.ConstPixel_uint16(r, c, 1), 25u);
      EXPECT_EQ(*out.ConstPixel_uint16(r, c, 2), 40u);
    }
}

TEST(MosaicInfo, FullInterpolationAveragesNeighbours) {
  for (uint32_t pixelType : {kPixelType_uint16, kPixelType_real32}) {
    dng_host host;
    // Each sample tells its position, so every output is checkable.
    auto value = [](int32_t r, int32_t c) {
      return uint32_t(1000 + 100 * r + 7 * c);
    };
    // The largest sample, 1000 + 100 * 149 + 7 * 139 = 16873, fits in 16 bits, so nothing is
    // clipped and the ramp stays linear.
    const int32_t rows = 150;
    const int32_t cols = 140;
    auto negative = MosaicNegative(host, rows, cols, pixelType, value);
    negative->BuildStage3Image(host, 0);
    const dng_image& stage3 = *negative->Stage3Image();
    ASSERT_EQ(stage3.Bounds(), dng_rect_int32(0, 0, rows, cols));
    ASSERT_EQ(stage3.Planes(), 3u);
    EXPECT_EQ(negative->RawToFullScaleH(), 1.0);

    const dng_pixel_buffer out = BufferOf(stage3);
    // Brings both pixel types back to the 16-bit scale so that one set of expected values fits.
    auto at = [&](int32_t r, int32_t c, uint32_t p) -> double {
      if (pixelType == kPixelType_uint16)
        return *out.ConstPixel_uint16(r, c, p);
      return double(*out.ConstPixel_real32(r, c, p)) * 65535.0;
    };
    // Neighbours lie evenly around each site, so their mean is the ramp value itself. Red at (3,
    // 3) averages 1214, 1228, 1414 and 1428 to 1321. Integer images therefore match exactly;
    // floats get a small tolerance. Stepping rows by 3 still visits even and odd rows.
    const double tol = pixelType == kPixelType_uint16 ? 0.0 : 0.05;
    // A linear ramp is reproduced exactly by bilinear kernels away from the
    // edges, at every plane and site, across piece boundaries.
    for (int32_t r = 2; r < rows - 2; r += 3)
      for (int32_t c = 2; c < cols - 2; c += 1)
        for (uint32_t p = 0; p < 3; ++p)
          ASSERT_NEAR(at(r, c, p), value(r, c), tol)
              << r << "," << c << " " << p;
    // Sites of their own colour are copied.
    EXPECT_NEAR(at(0, 0, 0), value(0, 0), tol);
    // Row 149 and column 139 are both odd, so the last corner is a blue site and plane 2 is copied
    // from it even at the edge.
    EXPECT_NEAR(at(rows - 1, cols - 1, 2), value(rows - 1, cols - 1), tol);
  }
}

TEST(MosaicInfo, InconsistentPatternsAreRefused) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*edit)(dng_mosaic_info&);
  };
  // With green at (1, 1) no site supplies the blue plane. Colour 7 belongs to no plane, and nine
  // rows are more than a pattern may have.
  const Case cases[] = {
      {"plane colour missing",
       [](dng_mosaic_info& i) { i.fCFAPattern[1][1] = kGreen; }},
      {"unknown pattern colour",
       [](dng_mosaic_info& i) { i.fCFAPattern[0][1] = 7; }},
      {"no planes", [](dng_mosaic_info& i) { i.fColorPlanes = 0; }},
      {"pattern too large",
       [](dng_mosaic_info& i) { i.fCFAPatternSize = dng_point_int32(9, 2); }},
  };
  for (const Case& c : cases) {
    // Full interpolation and binning both have to reject the pattern, so each edit is tried with a
    // factor of 1 and of 2.
    for (const dng_point_int32 downScale :
         {dng_point_int32(1, 1), dng_point_int32(2, 2)}) {
      dng_host host;
      auto negative = MosaicNegative(host, 8, 8, kPixelType_uint16,
                                     [](int32_t, int32_t) { return 5u; });
      dng_mosaic_info& info = *negative->GetMosaicInfo();
      // The edit follows CompleteFromNegative, so the damaged pattern is first met by Interpolate,
      // which has to check it itself.
      c.edit(info);
      auto stage3 =
          host.MakeImage(dng_rect_int32(0, 0, 8, 8), 3, kPixelType_uint16);
      try {
        info.Interpolate(host, *negative, *negative->Stage2Image(), *stage3,
                         downScale, 0);
        ADD_FAILURE() << c.what << " accepted";
      } catch (const dng_exception& e) {
        EXPECT_EQ(e.ErrorCode(), dng_error_malformed) << c.what;
      }
    }
  }
}

TEST(MosaicInfo, StageThreeAtReducedSizeIsAPreview) {
  dng_host host;
  // The limits are set on the host before BuildStage3Image, which picks the bin factor from them.
  // The result has 16 rows, below the minimum of 20, so the minimum applies to the longer side of
  // 32.
  host.SetMinimumSize(20);
  host.SetPreferredSize(32);
  auto negative =
      MosaicNegative(host, 64, 128, kPixelType_uint16,
                     [](int32_t r, int32_t c) { return uint32_t(r + c); });
  negative->BuildStage3Image(host, 0);
  EXPECT_TRUE(negative->IsPreview());
  // 128 / 4 = 32 columns.
  EXPECT_EQ(negative->Stage3Image()->Bounds(), dng_rect_int32(0, 0, 16, 32));
  EXPECT_EQ(negative->RawToFullScaleH(), 0.25);
  EXPECT_EQ(negative->RawToFullScaleV(), 0.25);
}

TEST(MosaicInfo, EveryLayoutInterpolatesAFlatFieldFlat) {
  for (uint32_t layout = 1; layout <= 9; ++layout) {
    dng_host host;
    // The odd width of 141 cuts the last pattern column in half, so the right edge is tested with
    // an incomplete pattern too.
    auto negative = MosaicNegative(host, 150, 141, kPixelType_uint16,
                                   [](int32_t, int32_t) { return 4321u; });
    dng_mosaic_info& info = *negative->GetMosaicInfo();
    // The layout is changed after the negative was completed but before stage 3 is built, so the
    // kernels and the output size both follow it.
    info.fCFALayout = layout;
    negative->BuildStage3Image(host, 0);
    const dng_image& stage3 = *negative->Stage3Image();
    const dng_point_int32 scale = info.InterpolationScale();
    // Staggered layouts enlarge the output, and the raw to full scale factors must report that
    // same enlargement for rows and columns.
    ASSERT_EQ(stage3.Size(), dng_point_int32(150 * scale.v, 141 * scale.h))
        << layout;
    EXPECT_EQ(negative->RawToFullScaleV(), double(scale.v));
    EXPECT_EQ(negative->RawToFullScaleH(), double(scale.h));
    const dng_pixel_buffer out = BufferOf(stage3);
    for (int32_t r = 0; r < int32_t(stage3.Height()); ++r)
      for (int32_t c = 0; c < int32_t(stage3.Width()); ++c)
        for (uint32_t p = 0; p < 3; ++p)
          ASSERT_EQ(*out.ConstPixel_uint16(r, c, p), 4321u)
              << layout << " " << r << "," << c << " " << p;
  }
}

}  // namespace mosaic_info_test
