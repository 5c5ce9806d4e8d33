// Red-eye correction: work records, the two passes and the stage.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/base/dng_memory.h"
#include "dng/base/dng_string.h"
#include "dng/image/dng_image.h"
#include "dng/image/dng_pixel_buffer.h"
#include "dng/io/dng_parse_utils.h"
#include "fk/host/fk_host.h"
#include "fk/host/fk_negative.h"
#include "fk/local/fk_redeye_info.h"
#include "fk/local/redeye/fk_redeye_stage.h"
#include "fk/pipe/fk_image_stages.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/settings/fk_params.h"
#include "tests/fk/analysis_test_negative.h"
#include "tests/fk/pipe_test_stages.h"

namespace redeye_stage_test {

// Position and size are fractions of the image area. Width and height are measured from the centre
// to the rim, so they are half of the full extent. Fields not named here keep their defaults.
fk_redeye_spot Spot(double x, double y, double w, double h, double alpha = 0.0,
                    double pupil = 0.4, double darken = 0.5) {
  fk_redeye_spot s;
  s.fEllipse = {x, y, w, h, alpha};
  s.fPupilSize = pupil;
  s.fPupilDarkenAmount = darken;
  return s;
}

class FailingAllocator : public dng_memory_allocator {
 public:
  // Needs no return, since the call always throws. It stands for a machine without memory for even
  // the smallest block.
  std::unique_ptr<dng_memory_block> NewBlock(uint32_t) override {
    ThrowOutOfMemory();
  }
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(RedEyeWork, PlacesSpotsInTheAreaAndSkipsOnesThatCannotBe) {
  // The order is top, left, bottom, right, so the area is 200 wide and 100 high. The centre lands
  // at x = 20 + 0.5 x 200 = 120 and y = 10 + 0.25 x 100 = 35, the radii at 0.02 x 200 = 4 and 0.03
  // x 100 = 3.
  const dng_rect_int32 area(10, 20, 110, 220);
  fk_redeye_work w;
  ASSERT_TRUE(MakeRedEyeWork(Spot(0.5, 0.25, 0.02, 0.03), nullptr, area, w));
  EXPECT_DOUBLE_EQ(w.spot.fEllipse.x, 120.0);
  EXPECT_DOUBLE_EQ(w.spot.fEllipse.y, 35.0);
  EXPECT_DOUBLE_EQ(w.spot.fEllipse.width, 4.0);
  EXPECT_DOUBLE_EQ(w.spot.fEllipse.height, 3.0);
  // The work record holds one minus the darken amount. At 0.5 both are equal; the weights test
  // below uses an amount of 1.0 and gets 0.
  EXPECT_DOUBLE_EQ(w.darken, 0.5);
  // Box 116..124 x 32..38 grown by 2.5 x its size (20 and 15), clipped.
  EXPECT_EQ(w.bounds, dng_rect_int32(17, 96, 53, 144));

  // Values that are not finite, radii of zero or less, and a tilt of 1 or more in size, where the
  // factor sqrt(1 - alpha x alpha) is no longer positive. The 1e300 entries are finite, but their
  // boxes would not fit 32 bit coordinates.
  const fk_redeye_spot bad[] = {
      Spot(kNaN, 0.5, 0.1, 0.1),     Spot(0.5, kInf, 0.1, 0.1),
      Spot(0.5, 0.5, 0.0, 0.1),      Spot(0.5, 0.5, 0.1, -0.1),
      Spot(0.5, 0.5, 0.1, 0.1, 1.0), Spot(0.5, 0.5, 0.1, 0.1, -1.5),
      Spot(1e300, 0.5, 0.1, 0.1),    Spot(0.5, 0.5, 0.1, 0.1, 0, kNaN),
      Spot(0.5, 0.5, 1e300, 0.1),
  };
  for (const fk_redeye_spot& s : bad)
    EXPECT_FALSE(MakeRedEyeWork(s, nullptr, area, w)) << s.fEllipse.x;
  // An empty area leaves no radius.
  EXPECT_FALSE(
      MakeRedEyeWork(Spot(0.5, 0.5, 0.1, 0.1), nullptr, dng_rect_int32(), w));
  // The stage keeps the spots it can place.
  fk_redeye_info list;
  // The first spot has no valid position. The stage drops it without throwing and still takes the
  // second.
  list.Add(bad[0]);
  list.Add(Spot(0.5, 0.5, 0.1, 0.1));
  EXPECT_EQ(fk_stage_redeye(list, nullptr, area).Work().size(), 1u);
}

TEST(RedEyeWork, TextsWithoutTenFiniteValuesAreSkipped) {
  // The first text lacks the tenth value, the second has a nan and the third an infinite width.
  // The complete one comes last, so it is found only if the reader goes on after a bad entry.
  const char* texts[] = {
      "x = 0.5, y = 0.5, width = 0.1, height = 0.1, alpha = 0, density = 0, "
      "strength = 0, redBias = 0, pupilSize = 0.5",
      "x = nan, y = 0.5, width = 0.1, height = 0.1, alpha = 0, density = 0, "
      "strength = 0, redBias = 0, pupilSize = 0.5, pupilDarkenAmount = 0.5",
      "x = 0.5, y = 0.5, width = inf, height = 0.1, alpha = 0, density = 0, "
      "strength = 0, redBias = 0, pupilSize = 0.5, pupilDarkenAmount = 0.5",
      "x = 0.5, y = 0.5, width = 0.1, height = 0.1, alpha = 0, density = 0, "
      "strength = 0, redBias = 0, pupilSize = 0.5, pupilDarkenAmount = 0.5",
  };
  dng_utf8_string_list list;
  for (const char* t : texts) {
    dng_utf8_string s;
    s.AssignText(t);
    list.Append(s);
  }
  fk_redeye_info info;
  info.FromTextList(list);
  ASSERT_EQ(info.Count(), 1u);
  EXPECT_DOUBLE_EQ(info.Spot(0).fPupilDarkenAmount, 0.5);
}

TEST(RedEyeWork, ChangedAreasIgnorePupilValues) {
  const dng_rect_int32 area(0, 0, 100, 100);
  fk_redeye_info a, b;
  a.Add(Spot(0.3, 0.3, 0.05, 0.05, 0.0, 0.4));
  a.Add(Spot(0.7, 0.7, 0.05, 0.05));
  // Same ellipse as in the other list, but with another pupil size and darken amount. The box is
  // built from the ellipse alone, so no area counts as changed.
  b.Add(Spot(0.3, 0.3, 0.05, 0.05, 0.0, 0.9, 0.1));
  b.Add(Spot(0.7, 0.7, 0.05, 0.05));
  std::vector<dng_rect_int32> rects;
  a.ChangedAreas(b, nullptr, area, rects);
  EXPECT_TRUE(rects.empty());

  // A moved spot: its old and new boxes.
  b.Erase(1);
  // Add appends, so after the erase the moved spot has index 1 again, like its old version in the
  // other list.
  b.Add(Spot(0.6, 0.7, 0.05, 0.05));
  a.ChangedAreas(b, nullptr, area, rects);
  // The two boxes overlap, with columns from about 40 to 100 and from about 30 to 90, yet they are
  // reported separately and not as one union.
  ASSERT_EQ(rects.size(), 2u);
  fk_redeye_work old, moved;
  ASSERT_TRUE(MakeRedEyeWork(a.Spot(1), nullptr, area, old));
  ASSERT_TRUE(MakeRedEyeWork(b.Spot(1), nullptr, area, moved));
  // Either order is accepted, so callers should not rely on which box comes first.
  EXPECT_TRUE((rects[0] == old.bounds && rects[1] == moved.bounds) ||
              (rects[1] == old.bounds && rects[0] == moved.bounds));
}

TEST(RedEyeCorrection, PupilWeightsAndTargets) {
  fk_redeye_work w;
  // Pupil size 0.4: the pupil is the spot's own ellipse.
  ASSERT_TRUE(MakeRedEyeWork(Spot(0.5, 0.5, 0.1, 0.2, 0.3, 0.4, 1.0), nullptr,
                             dng_rect_int32(0, 0, 100, 100), w));
  double w1 = 0, w2 = 0;
  RedEyeWeights(w, 50, 50, w1, w2);
  // The weight is the logistic function of 4 x (1 - d), where d is the squared distance relative
  // to the radius. At the centre d is 0, which gives 1 / (1 + exp(-4)) = 0.9820138 for the pupil
  // and the eye alike.
  EXPECT_NEAR(w1, 0.9820138, 1e-7);
  EXPECT_NEAR(w2, 0.9820138, 1e-7);
  // On the tilted rim along either axis; the eye is three times as wide.
  const double k = std::sqrt(1.0 - 0.3 * 0.3);
  // Because of the tilt the rim crosses the x axis at 10 x 0.954 = 9.54 instead of 10. There d is
  // 1 for the pupil and the weight is one half. The eye has three times the radius, so its d is
  // 1/9.
  RedEyeWeights(w, 50 + 10 * k, 50, w1, w2);
  EXPECT_NEAR(w1, 0.5, 1e-12);
  EXPECT_NEAR(w2, 1.0 / (1.0 + std::exp(-4.0 * (1.0 - 1.0 / 9.0))), 1e-12);
  RedEyeWeights(w, 50, 50 + 20 * k, w1, w2);
  EXPECT_NEAR(w1, 0.5, 1e-12);

  // Darkening fully pulls towards half the darkest channel, none towards
  // one and a half times it.
  const double u[3] = {40000, 30000, 20000};
  double t[3];
  EXPECT_DOUBLE_EQ(w.darken, 0.0);
  // With 1.0 as the second argument the three channels meet at one value, so the pupil loses its
  // colour as well as its brightness.
  RedEyeFirstPassTarget(u, 1.0, w.darken, t);
  for (double v : t) EXPECT_DOUBLE_EQ(v, 10000.0);
  RedEyeFirstPassTarget(u, 1.0, 1.0, t);
  for (double v : t) EXPECT_DOUBLE_EQ(v, 30000.0);
  // Pure red keeps at most 1.5 x green = 0.
  const double red[3] = {60000, 0, 0};
  RedEyeFirstPassTarget(red, 0.5, 0.5, t);
  EXPECT_EQ(t[0], 0.0);
  // Doubles next to 1 lie about 1e-16 apart, so this bound asks for exactly 1. A NaN from an
  // overflowing exponential would fail it too.
  EXPECT_LT(std::fabs(RedEyeLogistic(1000.0) - 1.0), 1e-40);
}

TEST(RedEyeCorrection, ASpotWithoutScratchStaysUncorrected) {
  const dng_rect_int32 area(0, 0, 12, 12);
  std::vector<int16_t> rgb(12 * 12 * 3);
  // Samples are interleaved, so every third one is red. Red lies far above green and blue, which
  // gives the correction something to change.
  for (size_t i = 0; i < rgb.size(); ++i)
    rgb[i] = i % 3 == 0 ? int16_t(20000) : int16_t(-25000);
  const std::vector<int16_t> before = rgb;
  fk_redeye_work w;
  ASSERT_TRUE(MakeRedEyeWork(Spot(0.5, 0.5, 0.2, 0.2), nullptr, area, w));
  FailingAllocator failing;
  // The failed allocation is reported as false and does not escape as an exception. The untouched
  // pixels show that scratch memory has to be obtained before the first write.
  EXPECT_FALSE(CorrectRedEye(rgb.data(), area, w, failing));
  EXPECT_EQ(rgb, before);
  // The same call with a working allocator does change the pixels, so the equality above is not
  // due to a spot without effect.
  EXPECT_TRUE(CorrectRedEye(rgb.data(), area, w, DefaultMemoryAllocator()));
  EXPECT_NE(rgb, before);
}

TEST(RedEyeStage, EmptyListAddsNoStage) {
  fk_host host;
  auto negative = fktest::AnalysisNegative(host, 40, 60);
  fk_params settings;
  fk_pipe pipe;
  AppendRedEyeStage(pipe, *negative, settings, dng_rect_int32(0, 0, 40, 60));
  EXPECT_EQ(pipe.StageCount(), 0u);
  // The same pipe is used again; it was still empty, so the count of one belongs to this spot.
  settings.fAdjust.fRedEye.Add(Spot(0.5, 0.5, 0.05, 0.05));
  AppendRedEyeStage(pipe, *negative, settings, dng_rect_int32(0, 0, 40, 60));
  EXPECT_EQ(pipe.StageCount(), 1u);
}

TEST(RedEyeStage, RedPupilOnSkinTurnsDarkAndNothingOutsideTheBoxChanges) {
  fktest::ThreadedHost host;
  const dng_rect_int32 r(0, 0, 96, 120);
  const double cx = 70.0, cy = 40.0, radius = 6.0;
  auto in = host.MakeImage(r, 3, kPixelType_uint16);
  std::vector<uint16_t> pixels(size_t(r.H()) * r.W() * 3);
  dng_pixel_buffer b;
  b.fArea = r;
  b.fPlanes = 3;
  b.fRowStep = r.W();
  // Planes lie one after another, with a column step of 1 and a full image between planes, unlike
  // the interleaved samples of the test above.
  b.fPlaneStep = r.W() * r.H();
  b.fColStep = 1;
  b.fPixelType = kPixelType_uint16;
  b.fPixelSize = 2;
  b.fData = pixels.data();
  for (int32_t y = 0; y < r.b; ++y)
    for (int32_t x = 0; x < r.r; ++x) {
      const bool disc = std::hypot(x - cx, y - cy) <= radius;
      // Red is 0.8 everywhere, so the disc differs from the skin in green and blue alone.
      const double rgb[3] = {0.8, disc ? 0.1 : 0.6, disc ? 0.1 : 0.5};
      for (uint32_t p = 0; p < 3; ++p)
        *b.DirtyPixel_uint16(y, x, p) = uint16_t(std::lround(rgb[p] * 65535));
    }
  in->StorePixels(b);
  fk_redeye_info list;
  // Dividing by the image size turns pixels into fractions, which the stage multiplies back. The
  // ellipse then matches the disc of radius 6 around column 70 and row 40.
  list.Add(Spot(cx / r.W(), cy / r.H(), radius / r.W(), radius / r.H(), 0.0,
                0.4, 0.5));
  for (uint32_t threads : {1u, 4u}) {
    auto out = host.MakeImage(r, 3, kPixelType_uint16);
    fktest::TestPipe pipe(threads);
    pipe.fTileSize = 32;  // spots cross tiles
    // The pipe is given pointers to these local stages and must not delete them, so they have to
    // outlive the run. They work in the order of appending: fetch the input, correct it, store the
    // result.
    fk_stage_get_image get(*in);
    fk_stage_redeye stage(list, nullptr, r);
    fk_stage_put_image put(*out, false);
    pipe.Append(&get, false);
    pipe.Append(&stage, false);
    pipe.Append(&put, false);
    pipe.Run(host, r);
    std::vector<uint16_t> result(pixels.size());
    // Copies the layout but points to its own memory, so the input stays intact for the
    // comparison.
    dng_pixel_buffer o = b;
    o.fData = result.data();
    out->FetchPixels(o);
    // The disc spans 12 pixels and the box grows by 2.5 x 12 = 30 on each side, to about columns
    // 34 to 106 and rows 4 to 76. That leaves a border on all four sides where samples must be
    // identical.
    const dng_rect_int32 box = stage.Work()[0].bounds;
    int changed = 0;
    for (int32_t y = 0; y < r.b; ++y)
      for (int32_t x = 0; x < r.r; ++x) {
        const bool inside = y >= box.t && y < box.b && x >= box.l && x < box.r;
        for (uint32_t p = 0; p < 3; ++p) {
          const uint16_t a = *b.ConstPixel_uint16(y, x, p);
          const uint16_t c = *o.ConstPixel_uint16(y, x, p);
          if (!inside) {
            ASSERT_EQ(a, c) << y << ", " << x;
          }
          // Counts samples, not pixels, so one pixel can add up to three. The disc alone has about
          // 113 pixels.
          changed += a != c;
        }
        // Leaves out the outermost pixel of the disc, where the weight falls towards one half.
        // Further in, red starts at 8 times green and has to end below 1.5 times.
        if (std::hypot(x - cx, y - cy) <= radius - 1.0) {
          const double red = *o.ConstPixel_uint16(y, x, 0);
          const double green = *o.ConstPixel_uint16(y, x, 1);
          ASSERT_LT(red, 1.5 * green) << y << ", " << x;
        }
      }
    EXPECT_GT(changed, 100);
  }
}

}  // namespace redeye_stage_test
