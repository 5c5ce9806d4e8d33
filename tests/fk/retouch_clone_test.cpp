// Retouch spots on a render: placement in pixels, the list's digest, the
// text reader's refusal of numbers that are not finite, cloning, the
// statistics writers and the automatic source search with its fallback.
#include "fk/local/retouch/fk_clone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/color/dng_camera_profile.h"
#include "dng/color/dng_matrix.h"
#include "dng/image/dng_simple_image.h"
#include "dng/io/dng_memory_stream.h"
#include "dng/writer/dng_image_writer.h"
#include "fk/host/fk_host.h"
#include "fk/host/fk_negative.h"
#include "fk/host/fk_read_negative.h"
#include "fk/local/fk_retouch_info.h"
#include "fk/local/retouch/fk_shape.h"
#include "fk/pipe/fk_image_stages.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/render/fk_render_negative.h"
#include "fk/settings/fk_params.h"

namespace retouch_clone_test {

using pattern = std::function<uint16_t(int32_t r, int32_t c, uint32_t p)>;

// Samples are laid out plane after plane and go in with one WritePixels call. `f` receives the
// image's own row and column, while the array index is taken relative to the top-left corner, so
// bounds that do not start at 0 work too.
void Fill(dng_image& image, const pattern& f) {
  const dng_rect_int32 a = image.Bounds();
  const uint32_t planes = image.Planes();
  std::vector<uint16_t> data(size_t(a.W()) * a.H() * planes);
  for (uint32_t p = 0; p < planes; ++p)
    for (int32_t r = a.t; r < a.b; ++r)
      for (int32_t c = a.l; c < a.r; ++c)
        data[(size_t(p) * a.H() + (r - a.t)) * a.W() + (c - a.l)] = f(r, c, p);
  dng_pixel_buffer b;
  b.fArea = a;
  b.fPlanes = planes;
  b.fRowStep = int32_t(a.W());
  b.fPlaneStep = int32_t(a.W() * a.H());
  b.fPixelType = kPixelType_uint16;
  b.fPixelSize = 2;
  b.fData = data.data();
  image.WritePixels(b);
}

uint16_t At(const dng_image& image, int32_t r, int32_t c, uint32_t p = 0) {
  uint16_t value = 0;
  dng_pixel_buffer b;
  b.fArea = dng_rect_int32(r, c, r + 1, c + 1);
  b.fPlane = p;
  b.fPixelType = kPixelType_uint16;
  b.fPixelSize = 2;
  b.fData = &value;
  image.ReadPixels(b);
  return value;
}

// A three-channel negative with a plain profile whose stage-3 image
// follows `f`.
std::unique_ptr<fk_negative> Negative(fk_host& host, uint32_t rows,
                                      uint32_t cols, const pattern& f) {
  // The level images are built last, from a negative whose profile and stage-3 image are already
  // set. The pixels are handed over directly, with no file written or read on the way.
  auto negative = fk_negative::Make(host);
  negative->SetColorChannels(3);
  auto profile = std::make_unique<dng_camera_profile>();
  profile->SetProfileName("Plain");
  profile->SetCalibrationIlluminant1(21);
  profile->SetColorMatrix1(dng_matrix_3by3(1, 0, 0, 0, 1, 0, 0, 0, 1));
  negative->AddProfile(std::move(profile));
  auto image = std::make_unique<dng_simple_image>(
      dng_rect_int32(0, 0, int32_t(rows), int32_t(cols)), 3, kPixelType_uint16,
      host.Allocator());
  Fill(*image, f);
  // The crop size takes the width first, whereas rectangles and points here take the vertical
  // value first.
  negative->SetDefaultCropSize(cols, rows);
  negative->SetStage3Image(std::move(image));
  negative->BuildLevelImages(host);
  return negative;
}

TEST(RetouchSpotPlacement, ShapesBoundsAndReadAreas) {
  const dng_rect_int32 area(0, 0, 2000, 3000);
  fk_retouch_spot clone(dng_point_real64(0.5, 0.5), 0.01,
                        fk_retouch_spot::kClone);
  // A radius of 0.01 of the 3000-pixel long side is 30 pixels; the expected 33 is a tenth more
  // than that.
  EXPECT_DOUBLE_EQ(clone.Shape(area, 1.5).radiusH, 33.0);
  EXPECT_EQ(clone.ReadArea(area, 1.5), clone.Bounds(area, 1.5));
  fk_retouch_spot heal = clone;
  heal.fSpotType = fk_retouch_spot::kHeal;
  const dng_rect_int32 b = heal.Bounds(area, 1.5);
  // A clone reads no more than it writes, but a heal also needs its surroundings, hence 32 pixels
  // more on every side.
  EXPECT_EQ(heal.ReadArea(area, 1.5),
            dng_rect_int32(b.t - 32, b.l - 32, b.b + 32, b.r + 32));
  heal.fSource = dng_point_real64(0.25, 0.75);
  heal.fSourceState = fk_retouch_spot::kSourceSetExplicitly;
  // The offset runs from the spot's centre to its source in whole pixels, vertical first: (0.25 -
  // 0.5) * 2000 = -500 and (0.75 - 0.5) * 3000 = 750.
  EXPECT_EQ(heal.SourceOffset(area), dng_point_int32(-500, 750));
  EXPECT_EQ(heal.SourceBounds(area, 1.5),
            OffsetRectBy(b, dng_point_int32(-500, 750)));
}

TEST(RetouchSpotPlacement, DigestFollowsOpacityNotAnAbsentSource) {
  fk_retouch_spot spot(dng_point_real64(0.5, 0.5), 0.02,
                       fk_retouch_spot::kHeal);
  fk_retouch_info a;
  a.Add(spot);
  spot.fSource = dng_point_real64(0.1, 0.1);  // no source state: ignored
  fk_retouch_info b;
  b.Add(spot);
  EXPECT_EQ(a.Digest(), b.Digest());
  // `c` also carries the altered fSource, but the check above has shown that it does not count, so
  // the difference from `a` can come only from the opacity.
  spot.fOpacity = 0.5;
  fk_retouch_info c;
  c.Add(spot);
  EXPECT_NE(a.Digest(), c.Digest());
}

TEST(RetouchSpotPlacement, TextWithANumberThatIsNotFiniteIsRefused) {
  // Each text has exactly one bad number, in a different field and spelling, so a reader that
  // misses one field fails on that text alone. The last one sets its source explicitly, so its
  // coordinates matter.
  const char* texts[] = {
      "centerX = nan, centerY = 0.5, radius = 0.02, sourceState = "
      "sourceInvalid, sourceX = 0, sourceY = 0, spotType = heal",
      "centerX = 0.5, centerY = 0.5, radius = inf, sourceState = "
      "sourceInvalid, sourceX = 0, sourceY = 0, spotType = clone",
      "centerX = 0.5, centerY = 0.5, radius = 0.02, sourceState = "
      "sourceSetExplicitly, sourceX = -inf, sourceY = 0, spotType = heal"};
  for (const char* text : texts) {
    // A fresh spot for each text keeps a refused one from influencing the next.
    fk_retouch_spot spot;
    EXPECT_FALSE(spot.FromText(text)) << text;
  }
}

TEST(CloneSpot, AnOverlappingSourceIsReadAsItWas) {
  dng_host host;
  const dng_rect_int32 bounds(0, 0, 60, 80);
  auto make = [&] {
    auto image = std::make_unique<dng_simple_image>(
        bounds, 3, kPixelType_uint16, host.Allocator());
    // Moving by (3, 5) changes a sample by 3 * 977 + 5 * 131 = 3586 modulo 65536, so a source
    // pixel never equals the pixel it replaces and the clone cannot go unnoticed.
    Fill(*image, [](int32_t r, int32_t c, uint32_t p) {
      return uint16_t((r * 977 + c * 131 + p * 7919) % 65536);
    });
    return image;
  };
  fk_ellipse shape;
  shape.center = dng_point_real64(30, 40);
  shape.radiusV = shape.radiusH = 12;
  const dng_point_int32 offset(3, 5);  // overlaps the spot
  auto image = make();
  CloneSpot(host, *image, bounds, shape, offset, 1.0);
  // The same clone reading an untouched copy as its source.
  auto untouched = make();
  auto expected = make();
  {
    // The destination is read into the pipe, the clone stage blends in pixels from the separate
    // copy, and the result is written back. Since nothing writes to `untouched`, this result
    // cannot contain pixels that were already cloned, which is what the in-place call has to
    // match.
    fk_pipe pipe;
    pipe.Append(std::make_unique<fk_stage_get_image>(*expected));
    pipe.Append(
        std::make_unique<fk_stage_clone>(*untouched, shape, offset, 1.0));
    pipe.Append(std::make_unique<fk_stage_put_image>(*expected, false));
    pipe.Run(host, shape.IntegerBounds());
  }
  EXPECT_TRUE(image->AreasEqual(*expected, bounds, 0, 3));
  // Without this check the test would also pass if both ways of cloning did nothing.
  EXPECT_FALSE(image->AreasEqual(*untouched, bounds, 0, 3));
  // The pipe has written into `expected`, so it is built anew to stand for the unchanged image.
  expected = make();
  // Opacity 0, and a source wholly outside the area, change nothing.
  auto still = make();
  CloneSpot(host, *still, bounds, shape, offset, 0.0);
  // The spot covers columns 28 to 52 or so; 200 further right is far past the image's 80 columns.
  // Both calls work on the same image, so a change made by either one fails the check below.
  CloneSpot(host, *still, bounds, shape, dng_point_int32(0, 200), 1.0);
  EXPECT_TRUE(still->AreasEqual(*expected, bounds, 0, 3));
}

TEST(MeanStdDevStats, FinalizeGivesMeansAndDeviations) {
  fk_mean_stddev_stats stats;
  // With a count of 0 there is no mean to give, so Finalize throws. The second call below is there
  // to look at the error code, which EXPECT_THROW does not hand out.
  EXPECT_THROW(stats.Finalize(), dng_exception);
  try {
    stats.Finalize();
  } catch (const dng_exception& e) {
    EXPECT_EQ(e.ErrorCode(), 100000);
  }
  // One sample of 300, with its square. The deviation must come out as 0, although a divisor of
  // count - 1 would be 0 here.
  stats.sum[0] = 300;
  stats.sumSquares[0] = 90000;
  stats.count = 1;
  stats.Finalize();
  EXPECT_EQ(stats.sum[0], 300);
  EXPECT_EQ(stats.sumSquares[0], 0);
  // Finalize replaces the totals with the mean and the deviation in the same fields, so they have
  // to be cleared before new samples are added.
  stats.Clear();
  for (double v : {1.0, 2.0, 3.0, 4.0}) {
    stats.sum[1] += v;
    stats.sumSquares[1] += v * v;
    ++stats.count;
  }
  // The sum is 10 and the sum of squares 30, so the mean is 2.5 and the variance (30 - 10 * 10 /
  // 4) / 3 = 5/3. The divisor is count - 1, not count.
  stats.Finalize();
  EXPECT_DOUBLE_EQ(stats.sum[1], 2.5);
  EXPECT_NEAR(stats.sumSquares[1], std::sqrt(5.0 / 3.0), 1e-12);
}

// Neutral grey with a small checker.
uint16_t Grey(int32_t r, int32_t c) {
  // Squares of 2 x 2 pixels alternate between 20000 and 23000: (0, 0) and (1, 1) give 20000, (0,
  // 2) gives 23000. Callers use the same value in all planes, which makes it neutral.
  return uint16_t(20000 + ((r / 2 + c / 2) % 2) * 3000);
}

// A linear three-channel file from our writer, read back by the engine.
std::unique_ptr<fk_negative> WrittenNegative(fk_host& host, uint32_t rows,
                                             uint32_t cols, const pattern& f) {
  auto negative = host.MakeNegative();
  negative->SetModelName("Retouch Camera");
  negative->SetColorChannels(3);
  negative->SetDefaultCropSize(cols, rows);
  auto profile = std::make_unique<dng_camera_profile>();
  profile->SetProfileName("Plain");
  profile->SetCalibrationIlluminant1(21);
  profile->SetColorMatrix1(dng_matrix_3by3(1, 0, 0, 0, 1, 0, 0, 0, 1));
  negative->AddProfile(std::move(profile));
  // The samples use the full 16-bit range, so white is put at its top.
  negative->SetWhiteLevel(65535);
  auto image = std::make_unique<dng_simple_image>(
      dng_rect_int32(0, 0, int32_t(rows), int32_t(cols)), 3, kPixelType_uint16,
      host.Allocator());
  Fill(*image, f);
  // The pixels enter as the stage-1 image here, and the later stages are left to the reader,
  // unlike in Negative, which sets stage 3 itself.
  negative->SetStage1Image(std::move(image));
  dng_memory_stream file(host.Allocator());
  dng_image_writer writer;
  writer.WriteDng(host, file, *negative, nullptr, 1, nullptr);
  // Writing has moved the stream's position, so it goes back to the start before the file is read.
  file.SeekForReading(0);
  return ReadNegative(host, file);
}

TEST(FindRetouchSource, TheOnlyMatchingPatchIsChosen) {
  fk_host host;
  fk_params params;
  // A spot at (100, 150) of 9 pixels; its ring and one candidate patch (a
  // step down and right) share a reddish texture, the rest is grey.
  fk_ellipse shape;
  shape.SetFromNormalized(dng_point_real64(0.5, 0.5), 0.03,
                          dng_rect_int32(0, 0, 200, 300), 1.5);
  const dng_rect_int32 b = shape.IntegerBounds();
  // The ring reaches 5 pixels beyond the spot, while the target starts one pixel past the spot's
  // box, so their corners overlap. That does no harm: the texture depends only on r + c and the
  // plane, so both regions agree there.
  const dng_rect_int32 ring(b.t - 5, b.l - 5, b.b + 5, b.r + 5);
  const dng_rect_int32 target =
      OffsetRectBy(b, dng_point_int32(int32_t(b.H()) + 1, int32_t(b.W()) + 1));
  auto inside = [](const dng_rect_int32& a, int32_t r, int32_t c) {
    return r >= a.t && r < a.b && c >= a.l && c < a.r;
  };
  auto negative =
      WrittenNegative(host, 200, 300, [&](int32_t r, int32_t c, uint32_t p) {
        if (inside(ring, r, c) || inside(target, r, c))
          return uint16_t((p == 0 ? 40000 : 12000) + ((r + c) % 2) * 4000);
        return Grey(r, c);
      });
  ASSERT_TRUE(negative->Stage3Image());
  // The expected position below is in the pattern's own pixels, which holds only if the crop is
  // the whole 200 x 300 image.
  ASSERT_EQ(negative->LevelCropArea(1, 1, 0), dng_rect_int32(0, 0, 200, 300));
  dng_point_int32 found;
  ASSERT_TRUE(FindRetouchSource(host, *negative, params.fAdjust, params.fCrop,
                                shape, found));
  // The result is the centre of the patch found, not an offset from the spot. Half a size is
  // rounded up: a height of 18 gives 9, one of 19 gives 10.
  EXPECT_EQ(found, dng_point_int32(target.t + int32_t(target.H() + 1) / 2,
                                   target.l + int32_t(target.W() + 1) / 2));
}

TEST(FindRetouchSource, CornersAndLargeSpots) {
  fk_host host;
  fk_params params;
  auto negative = Negative(host, 200, 300, [](int32_t r, int32_t c, uint32_t) {
    return Grey(r, c);
  });
  // In the top-left corner only patches right of or below the spot fit.
  fk_ellipse corner;
  // The centre lies at row 10, column 12 with a radius of 6, so about 4 rows remain above the spot
  // and 6 columns to its left, too few for a patch some 12 pixels across.
  corner.SetFromNormalized(dng_point_real64(0.05, 0.04), 0.02,
                           dng_rect_int32(0, 0, 200, 300), 1.5);
  dng_point_int32 found;
  ASSERT_TRUE(FindRetouchSource(host, *negative, params.fAdjust, params.fCrop,
                                corner, found));
  EXPECT_GE(found.v, int32_t(corner.center.v));
  EXPECT_GE(found.h, int32_t(corner.center.h));
  // Not lying above or left of the centre is not enough: the source's centre must also be past the
  // spot's box in at least one direction.
  EXPECT_TRUE(found.v > corner.IntegerBounds().b ||
              found.h > corner.IntegerBounds().r);
  // A box wider than a quarter of the shorter side gets no search.
  fk_ellipse large;
  // A radius of 0.09 * 300 = 27 makes a box of about 54 pixels, more than the limit of 200 / 4 =
  // 50.
  large.SetFromNormalized(dng_point_real64(0.5, 0.5), 0.09,
                          dng_rect_int32(0, 0, 200, 300), 1.5);
  EXPECT_FALSE(FindRetouchSource(host, *negative, params.fAdjust, params.fCrop,
                                 large, found));
}

TEST(FindRetouchSource, WithoutAFindTheSourceMovesTowardTheMiddle) {
  fk_host host;
  fk_params params;
  // Eight rows: no spot fits a quarter of them, so the search gives up.
  auto negative = Negative(
      host, 8, 300, [](int32_t r, int32_t c, uint32_t) { return Grey(r, c); });
  fk_retouch_spot spot(dng_point_real64(0.2, 0.7), 0.05,
                       fk_retouch_spot::kHeal);
  spot.AutoComputeSource(host, *negative, params.fAdjust, params.fCrop);
  EXPECT_EQ(spot.fSourceState, fk_retouch_spot::kSourceAutoComputed);
  // Each coordinate moves by 2.25 times the radius, 2.25 * 0.05 = 0.1125, towards 0.5: 0.7 falls
  // to 0.5875 and 0.2 rises to 0.3125. The state says auto-computed even though the search found
  // nothing.
  EXPECT_NEAR(spot.fSource.h, 0.5875, 1e-12);
  EXPECT_NEAR(spot.fSource.v, 0.3125, 1e-12);
}

TEST(RetouchedLevels, FollowTheSettingsSpots) {
  fk_host host;
  auto negative =
      Negative(host, 200, 300, [](int32_t r, int32_t c, uint32_t p) {
        // The largest value, 1000 + 199 * 150 + 299 * 40 + 2 * 500 = 43810, fits in 16 bits. The
        // source 90 columns to the right is 90 * 40 = 3600 brighter, so the clone shows.
        return uint16_t(1000 + r * 150 + c * 40 + p * 500);
      });
  fk_params params;
  fk_retouch_spot spot(dng_point_real64(0.5, 0.5), 0.02,
                       fk_retouch_spot::kClone);
  spot.fSourceState = fk_retouch_spot::kSourceSetExplicitly;
  spot.fSource = dng_point_real64(0.5, 0.8);
  params.fAdjust.fRetouch.Add(spot);
  const dng_image& own = *negative->LevelImage(0);
  const dng_rect_int32 bounds = spot.Bounds(own.Bounds(), 1.5);

  auto level0 = negative->RetouchedLevelImage(host, params, 0);
  EXPECT_FALSE(level0->AreasEqual(own, bounds, 0, 3));
  EXPECT_TRUE(
      level0->AreasEqual(own, dng_rect_int32(0, 0, 200, bounds.l), 0, 3));
  // The spot's rectangle is in level 0 pixels, so the smaller level is compared as a whole.
  EXPECT_FALSE(negative->RetouchedLevelImage(host, params, 1)
                   ->AreasEqual(*negative->LevelImage(1),
                                negative->LevelImage(1)->Bounds(), 0, 3));
  // Colour levels are made from the retouched levels.
  fk_params plain;
  auto colorSpot = negative->ColorLevelImage(host, params, 0);
  auto colorPlain = negative->ColorLevelImage(host, plain, 0);
  EXPECT_FALSE(colorSpot->AreasEqual(*colorPlain, bounds, 0, 3));
  EXPECT_TRUE(colorSpot->AreasEqual(*colorPlain,
                                    dng_rect_int32(0, 0, 200, bounds.l), 0, 3));
  // Renders read the retouched level.
  const dng_point_int32 size(200, 300);
  // The size equals the image's own 200 x 300, so the spot's rectangle can be used on the render
  // unchanged. The comparison to its left stops 8 columns earlier than for the levels, which
  // leaves room for the render to spread the change a little.
  auto rendered = fk_render_negative::RenderNegativeAtSize(host, *negative,
                                                           params, size, 0);
  auto renderedPlain =
      fk_render_negative::RenderNegativeAtSize(host, *negative, plain, size, 0);
  EXPECT_FALSE(rendered->AreasEqual(*renderedPlain, bounds, 0, 3));
  EXPECT_TRUE(rendered->AreasEqual(
      *renderedPlain, dng_rect_int32(0, 0, 200, bounds.l - 8), 0, 3));
  // Opacity 0 renders the spot to nothing: the levels come back plain.
  params.fAdjust.fRetouch.Clear();
  // The list is cleared first, or the spot at full opacity would still be in it.
  spot.fOpacity = 0.0;
  params.fAdjust.fRetouch.Add(spot);
  EXPECT_TRUE(negative->RetouchedLevelImage(host, params, 0)
                  ->AreasEqual(own, own.Bounds(), 0, 3));
  params.fAdjust.fRetouch.Clear();
  EXPECT_TRUE(negative->RetouchedLevelImage(host, params, 0)
                  ->AreasEqual(own, own.Bounds(), 0, 3));
}

}  // namespace retouch_clone_test
