/*
 * Checks how a CFA pattern is sorted into a kind with its phase, orientation and plane map, how
 * the noise scale follows from a ratio and an ISO value, and how image views shift coordinates or
 * reroute planes. The classification tests set plane colours and pattern, and for staggered ones
 * also source size and layout, before ClassifyPattern, then read the results from the same object.
 * The view tests pass a hand-built pixel buffer through a view of a small 16-bit image and compare
 * single samples.
 */
#include "fk/demosaic/fk_mosaic_info.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "dng/base/dng_memory.h"
#include "dng/image/dng_pixel_buffer.h"
#include "dng/image/dng_simple_image.h"

namespace mosaic_info_test {

// Plane colours R, G, B as the CFA tags number them.
void SetThreePlanes(fk_mosaic_info& info) {
  info.fColorPlanes = 3;
  info.fCFAPlaneColor[0] = 0;
  info.fCFAPlaneColor[1] = 1;
  info.fCFAPlaneColor[2] = 2;
}

// Cells are given row by row, so cell (r, c) is cells[r * cols + c]; in a 4 x 2 pattern, row 2,
// column 1 is cells[5].
void SetPattern(fk_mosaic_info& info, int32_t rows, int32_t cols,
                const uint8_t* cells) {
  info.fCFAPatternSize = dng_point_int32(rows, cols);
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < cols; ++c)
      info.fCFAPattern[r][c] = cells[r * cols + c];
}

TEST(MosaicInfo, BayerPhases) {
  struct Case {
    const char* name;
    uint8_t cells[4];
    int32_t row, col;
  };
  // The expected phase is the position of the colour 0 cell: in GBRG it is cells[2], which is row
  // 1, column 0.
  const Case cases[] = {{"RGGB", {0, 1, 1, 2}, 0, 0},
                        {"GRBG", {1, 0, 2, 1}, 0, 1},
                        {"GBRG", {1, 2, 0, 1}, 1, 0},
                        {"BGGR", {2, 1, 1, 0}, 1, 1}};
  for (const Case& c : cases) {
    fk_mosaic_info info;
    SetThreePlanes(info);
    SetPattern(info, 2, 2, c.cells);
    info.ClassifyPattern();
    EXPECT_EQ(info.fPatternKind, fk_mosaic_info::kBayer) << c.name;
    EXPECT_EQ(info.fRowPhase, c.row) << c.name;
    EXPECT_EQ(info.fColPhase, c.col) << c.name;
    EXPECT_EQ(info.fOrientation.Code(), 0) << c.name;
  }
}

TEST(MosaicInfo, NonBayerThreeColourStaysUnclassified) {
  fk_mosaic_info info;
  SetThreePlanes(info);
  const uint8_t cells[4] = {0, 1, 0, 2};  // two c0 cells
  SetPattern(info, 2, 2, cells);
  // Stale results are planted first, so that a classification that merely leaves the fields alone
  // fails the checks below.
  info.fPatternKind = fk_mosaic_info::kBayer;  // reset by classification
  info.fRowPhase = 1;
  info.ClassifyPattern();
  EXPECT_EQ(info.fPatternKind, fk_mosaic_info::kNotClassified);
  EXPECT_EQ(info.fRowPhase, 0);
  // Downscale decisions are then the base's alone.
  const dng_point_int32 two(2, 2);
  // The qualified name calls the base class version directly, for comparison with the derived one.
  EXPECT_EQ(info.DownScaleKeepsColors(two),
            info.dng_mosaic_info::DownScaleKeepsColors(two));
}

TEST(MosaicInfo, FourColourPlaneMap) {
  fk_mosaic_info info;
  info.fColorPlanes = 4;
  // Planes: cyan, magenta, yellow, green.
  const uint8_t planeColors[4] = {3, 4, 5, 1};
  // The plane map goes from cell to plane: cell 0 has colour 1, which is planeColors[3], so
  // fPlaneMap[0] is 3. Plane order and cell order differ on purpose, so an identity map would
  // fail.
  for (int i = 0; i < 4; ++i) info.fCFAPlaneColor[i] = planeColors[i];
  const uint8_t cells[4] = {1, 4, 3, 5};  // G M / C Y
  SetPattern(info, 2, 2, cells);
  info.ClassifyPattern();
  EXPECT_EQ(info.fPatternKind, fk_mosaic_info::kFourColor);
  EXPECT_EQ(info.fPlaneMap[0], 3u);
  EXPECT_EQ(info.fPlaneMap[1], 1u);
  EXPECT_EQ(info.fPlaneMap[2], 0u);
  EXPECT_EQ(info.fPlaneMap[3], 2u);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(planeColors[info.fPlaneMap[i]], cells[i]) << i;
}

TEST(MosaicInfo, StaggeredTallMatchesOnlyWhenAxesSwap) {
  fk_mosaic_info info;
  SetThreePlanes(info);
  info.fSrcSize = dng_point_int32(16, 12);
  // The canonical 2 x 4 staggered pattern, transposed.
  const uint8_t cells[8] = {0, 2, 1, 1, 2, 0, 1, 1};
  // Read down its columns, this pattern gives 0 1 2 1 and 2 1 0 1, the two rows of the wide test
  // below.
  SetPattern(info, 4, 2, cells);
  info.fCFALayout = 4;
  info.ClassifyPattern();
  ASSERT_EQ(info.fPatternKind, fk_mosaic_info::kStaggered);
  EXPECT_TRUE(info.fOrientation.SwapsAxes());
  // With the axes swapped the factor that keeps colours is two rows by one column, where the wide
  // pattern accepts one row by two columns.
  EXPECT_TRUE(info.DownScaleKeepsColors(dng_point_int32(2, 1)));
  EXPECT_FALSE(info.DownScaleKeepsColors(dng_point_int32(1, 2)));

  // The same pattern in a wide layout cannot match.
  info.fCFALayout = 2;
  // The object is classified a second time, so the staggered result of the first call must be
  // cleared when nothing matches.
  info.ClassifyPattern();
  EXPECT_EQ(info.fPatternKind, fk_mosaic_info::kNotClassified);
}

TEST(MosaicInfo, StaggeredWideCanonical) {
  fk_mosaic_info info;
  SetThreePlanes(info);
  info.fSrcSize = dng_point_int32(16, 12);
  const uint8_t cells[8] = {0, 1, 2, 1, 2, 1, 0, 1};
  SetPattern(info, 2, 4, cells);
  info.fCFALayout = 2;
  info.ClassifyPattern();
  ASSERT_EQ(info.fPatternKind, fk_mosaic_info::kStaggered);
  EXPECT_EQ(info.fOrientation.Code(), 0);
  EXPECT_EQ(info.fRowPhase, 0);
  EXPECT_EQ(info.fColPhase, 0);
  EXPECT_TRUE(info.DownScaleKeepsColors(dng_point_int32(1, 2)));
}

// Four times the ISO doubles the scale, from 0.8 to 1.6, and ISO 0 gives the same as ISO 100. The
// ratio 0/0 yields 1.0 at every ISO tried, which is also the value a new object starts with.
TEST(MosaicInfo, NoiseScale) {
  EXPECT_DOUBLE_EQ(fk_mosaic_info::ComputeNoiseScale(dng_ratio_u32(8, 10), 400),
                   1.6);
  EXPECT_DOUBLE_EQ(fk_mosaic_info::ComputeNoiseScale(dng_ratio_u32(8, 10), 100),
                   0.8);
  EXPECT_DOUBLE_EQ(fk_mosaic_info::ComputeNoiseScale(dng_ratio_u32(8, 10), 0),
                   0.8);
  for (uint32_t iso : {0u, 100u, 400u, 6400u})
    EXPECT_DOUBLE_EQ(
        fk_mosaic_info::ComputeNoiseScale(dng_ratio_u32(0, 0), iso), 1.0);
  fk_mosaic_info info;
  EXPECT_DOUBLE_EQ(info.fNoiseScale, 1.0);
  EXPECT_EQ(info.fCameraWhite.Count(), 0u);
}

uint16_t At(const dng_simple_image& image, int32_t r, int32_t c, uint32_t p) {
  dng_pixel_buffer b;
  image.GetPixelBuffer(b);
  return *static_cast<const uint16_t*>(b.ConstPixel(r, c, p));
}

TEST(ImageViews, SourceOffsetRepeatsAtPeriod) {
  dng_simple_image image(dng_rect_int32(0, 0, 4, 4), 1, kPixelType_uint16,
                         DefaultMemoryAllocator());
  dng_pixel_buffer all;
  // The buffer refers to the image's own storage, so samples written through DirtyPixel need no
  // store afterwards. Each value is row * 10 + column, which names its position.
  image.GetPixelBuffer(all);
  for (int32_t r = 0; r < 4; ++r)
    for (int32_t c = 0; c < 4; ++c)
      *static_cast<uint16_t*>(all.DirtyPixel(r, c, 0)) = uint16_t(r * 10 + c);

  // An offset of one row and column makes the view 5 x 5. View (0, 0) would be image (-1, -1);
  // adding the period of 2 gives (1, 1), which holds 11.
  fk_image_src_offset view(image, dng_point_int32(1, 1), dng_point_int32(2, 2));
  EXPECT_EQ(view.Bounds(), dng_rect_int32(0, 0, 5, 5));
  uint16_t data[5 * 5] = {};
  dng_pixel_buffer buf;
  buf.fArea = dng_rect_int32(0, 0, 5, 5);
  buf.fRowStep = 5;
  buf.fPixelType = kPixelType_uint16;
  buf.fPixelSize = 2;
  buf.fData = data;
  view.FetchPixels(buf);
  // View (1, 1) is image (0, 0); row and column 0 copy one period in.
  EXPECT_EQ(data[1 * 5 + 1], 0);
  EXPECT_EQ(data[4 * 5 + 4], 33);
  EXPECT_EQ(data[0 * 5 + 1], 10);  // image (1, 0)
  EXPECT_EQ(data[1 * 5 + 0], 1);   // image (0, 1)
  EXPECT_EQ(data[0], 11);
}

TEST(ImageViews, DestinationOffsetClipsAndPlaneMapRoutes) {
  dng_simple_image image(dng_rect_int32(0, 0, 3, 3), 3, kPixelType_uint16,
                         DefaultMemoryAllocator());
  image.FillConstant(0, image.Bounds());
  // Buffer (r, c) goes to image (r - 1, c - 2), so row 0 and columns 0 and 1 of the 4 x 5 buffer
  // fall outside the image and must be dropped.
  fk_image_dst_offset dst(image, dng_point_int32(1, 2));
  uint16_t data[3 * 4 * 5];
  for (int p = 0; p < 3; ++p)
    for (int i = 0; i < 20; ++i) data[p * 20 + i] = uint16_t(100 * (p + 1) + i);
  dng_pixel_buffer buf;
  buf.fArea = dng_rect_int32(0, 0, 4, 5);
  buf.fPlanes = 3;
  buf.fRowStep = 5;
  buf.fPlaneStep = 20;
  buf.fPixelType = kPixelType_uint16;
  buf.fPixelSize = 2;
  buf.fData = data;
  dst.StorePixels(buf);
  // Buffer (1, 2) lands on image (0, 0); buffer (3, 4) on image (2, 2).
  EXPECT_EQ(At(image, 0, 0, 0), 100 + 1 * 5 + 2);
  EXPECT_EQ(At(image, 2, 2, 2), 300 + 3 * 5 + 4);

  const uint32_t map[4] = {2, 0, 1, 3};
  // Entry p names the image plane that buffer plane p is written to, so plane 0 goes to image
  // plane 2. Three planes leave the fourth entry unused.
  fk_image_map_planes mapped(image, map);
  // The same array is repacked as three 3 x 3 planes, so both steps have to shrink with the area;
  // the centre sample is then index 4 of each plane.
  buf.fArea = dng_rect_int32(0, 0, 3, 3);
  buf.fRowStep = 3;
  buf.fPlaneStep = 9;
  for (int p = 0; p < 3; ++p)
    for (int i = 0; i < 9; ++i) data[p * 9 + i] = uint16_t(1000 * p + i);
  mapped.StorePixels(buf);
  EXPECT_EQ(At(image, 1, 1, 2), 4);     // written plane 0
  EXPECT_EQ(At(image, 1, 1, 0), 1004);  // written plane 1
  EXPECT_EQ(At(image, 1, 1, 1), 2004);  // written plane 2
}

}  // namespace mosaic_info_test
