// Crop geometry: corners, aspect, fitting into the image, pixel corners
// and the render transform.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "fk/settings/fk_crop_params.h"

namespace crop_geometry_test {

// Checks how a crop, held as fractions of the image plus an angle, is turned into corners, pixel
// positions and a transform, and how it is changed to fit. Crops are built with this helper, which
// switches warp constraining off, so a test has to ask for it. BarrelWarp and the Image class
// supply a lens warp and an image for the constraining tests. Normalize comes last since it joins
// the steps: it rejects invalid crops, applies a size, fits the crop and constrains it when asked.
fk_crop_params Crop(double t, double l, double b, double r, double angle = 0) {
  fk_crop_params crop;
  crop.fTop = t;
  crop.fLeft = l;
  crop.fBottom = b;
  crop.fRight = r;
  crop.fAngle = angle;
  crop.fConstrainToWarp = 0;
  return crop;
}

// Every corner (pixel aspect 1) lies in the image, up to rounding.
void ExpectCornersInImage(const fk_crop_params& crop) {
  const fk_crop_params::corners c = crop.Corners(1.0);
  for (const dng_point_real64& p : c.c) {
    EXPECT_GE(p.v, -1e-12);
    EXPECT_LE(p.v, 1 + 1e-12);
    EXPECT_GE(p.h, -1e-12);
    EXPECT_LE(p.h, 1 + 1e-12);
  }
}

TEST(CropGeometry, AnUnrotatedCropHasItsRectanglesCorners) {
  const fk_crop_params crop = Crop(0.1, 0.2, 0.7, 0.9);
  const fk_crop_params::corners c = crop.Corners(2.0);
  // Corners are listed as (v, h), clockwise from the top left. The pixel aspect of 2 must not show
  // here, as it cancels out when nothing is rotated.
  const double expected[4][2] = {
      {0.1, 0.2}, {0.1, 0.9}, {0.7, 0.9}, {0.7, 0.2}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(c.c[i].v, expected[i][0], 1e-12) << i;
    EXPECT_NEAR(c.c[i].h, expected[i][1], 1e-12) << i;
  }
  double first = 0;
  double second = 0;
  crop.SideLengths(2.0, first, second);
  // The first side is the width scaled by the pixel aspect, 0.7 * 2 = 1.4; the second is the
  // height, 0.6.
  EXPECT_NEAR(first, 0.7 * 2.0, 1e-12);
  EXPECT_NEAR(second, 0.6, 1e-12);
  EXPECT_NEAR(crop.LengthRatio(2.0), 1.4 / 0.6, 1e-12);
  // The default crop must give a ratio of 0, not the not-a-number of a 0 / 0 division.
  EXPECT_EQ(fk_crop_params().LengthRatio(1.0), 0.0);
}

TEST(CropGeometry, SetAspectKeepsTheCentreAndOrientation) {
  fk_crop_params portrait = Crop(0, 0.25, 1, 0.75);
  portrait.SetAspect(1.5, 1.0);  // portrait: 2/3 is used
  // The crop is 0.5 wide and 1 high, so 1.5 is turned into 2/3. The width stays, the height
  // becomes 0.5 / (2/3) = 0.75, and the centre stays at 0.5.
  EXPECT_NEAR(portrait.fTop, 0.125, 1e-12);
  EXPECT_NEAR(portrait.fLeft, 0.25, 1e-12);
  EXPECT_NEAR(portrait.fBottom, 0.875, 1e-12);
  EXPECT_NEAR(portrait.fRight, 0.75, 1e-12);

  fk_crop_params landscape = Crop(0.2, 0, 0.8, 1);
  landscape.SetAspect(1.0, 1.0);
  EXPECT_NEAR(landscape.LengthRatio(1.0), 1.0, 1e-12);
  EXPECT_NEAR((landscape.fLeft + landscape.fRight) / 2, 0.5, 1e-12);

  fk_crop_params unchanged = landscape;
  // An aspect of 0 means that none is given and must leave the crop exactly as it was.
  unchanged.SetAspect(0.0, 1.0);
  EXPECT_EQ(unchanged, landscape);

  fk_crop_params rotated = Crop(0.2, 0.2, 0.8, 0.8, 10);
  rotated.SetAspect(2.0, 1.0);
  EXPECT_NEAR(rotated.LengthRatio(1.0), 2.0, 1e-9);
}

TEST(CropGeometry, ACropBeyondTheImageIsShrunkThenMovedIn) {
  fk_crop_params crop = Crop(-0.3, -0.1, 1.1, 1.2, 10);
  double before1 = 0;
  double before2 = 0;
  crop.SideLengths(1.0, before1, before2);
  // Shrinking has to come before moving: a crop longer than the image cannot be brought in by a
  // shift alone.
  crop.FitInImage(1.0);
  ExpectCornersInImage(crop);
  double after1 = 0;
  double after2 = 0;
  crop.SideLengths(1.0, after1, after2);
  EXPECT_NEAR(after1 / after2, before1 / before2, 1e-9);  // one factor
  EXPECT_LT(after1, before1);
  EXPECT_EQ(crop.fAngle, 10);
  // The box touches the image on its longer extent.
  const fk_crop_params::corners c = crop.Corners(1.0);
  const double minV = std::min({c.c[0].v, c.c[1].v, c.c[2].v, c.c[3].v});
  const double maxV = std::max({c.c[0].v, c.c[1].v, c.c[2].v, c.c[3].v});
  const double minH = std::min({c.c[0].h, c.c[1].h, c.c[2].h, c.c[3].h});
  const double maxH = std::max({c.c[0].h, c.c[1].h, c.c[2].h, c.c[3].h});
  EXPECT_NEAR(std::max(maxV - minV, maxH - minH), 1.0, 1e-9);

  // A crop that already fits must come back bit for bit, so this comparison has no tolerance.
  fk_crop_params inside = Crop(0.1, 0.1, 0.5, 0.5);
  const fk_crop_params copy = inside;
  inside.FitInImage(1.0);
  EXPECT_EQ(inside, copy);
}

TEST(CropGeometry, PixelCornersStayInTheImage) {
  dng_point_int32 p[4];
  Crop(0.1, 0.2, 0.7, 0.9).PixelRectangles(1000, 500, 2.0, p);
  // Points are (v, h) while the size is passed as width, then height: 0.1 * 500 = 50 and 0.2 *
  // 1000 = 200.
  EXPECT_EQ(p[0], dng_point_int32(50, 200));
  EXPECT_EQ(p[1], dng_point_int32(50, 900));
  EXPECT_EQ(p[2], dng_point_int32(350, 900));
  EXPECT_EQ(p[3], dng_point_int32(350, 200));

  // A full crop turned by 5 degrees has corners outside the image, so they must be limited. The
  // width and height themselves are allowed, since corners mark edges, not pixel indices.
  Crop(0.0, 0.0, 1.0, 1.0, 5).PixelRectangles(400, 300, 400.0 / 300, p);
  for (const dng_point_int32& q : p) {
    EXPECT_GE(q.h, 0);
    EXPECT_LE(q.h, 400);
    EXPECT_GE(q.v, 0);
    EXPECT_LE(q.v, 300);
  }
}

TEST(CropGeometry, TheFullCropAtImageSizeIsTheIdentity) {
  fk_crop_params full;
  full.SetFull();
  // Image, crop and output have the same size here, so no scale, shift or turn is left for the
  // matrix.
  const dng_matrix_3by3 m = full.MakeTransform(
      1.5, dng_rect_int32(0, 0, 400, 600), 600, 400, dng_point_int32(400, 600));
  for (uint32_t r = 0; r < 3; ++r)
    for (uint32_t c = 0; c < 3; ++c)
      EXPECT_NEAR(m[r][c], r == c ? 1.0 : 0.0, 1e-9) << r << "," << c;

  // A half-size crop of the right half maps its own corner to the origin.
  const fk_crop_params half = Crop(0.0, 0.5, 1.0, 1.0);
  const dng_matrix_3by3 t = half.MakeTransform(
      1.0, dng_rect_int32(0, 0, 100, 200), 100, 100, dng_point_int32(100, 200));
  // The matrix takes the horizontal coordinate first, unlike the (v, h) points. The crop starts at
  // h = 0.5 * 200 = 100, which must map to 0, and the right edge at 200 must map to 100.
  const double x = t[0][0] * 100 + t[0][1] * 0 + t[0][2];
  const double y = t[1][0] * 100 + t[1][1] * 0 + t[1][2];
  EXPECT_NEAR(x, 0.0, 1e-9);
  EXPECT_NEAR(y, 0.0, 1e-9);
  EXPECT_NEAR(t[0][0] * 200 + t[0][2], 100.0, 1e-9);
}

TEST(CropGeometry, AxisAlignedCropsSnapToWholePixels) {
  fk_crop_params::corners c = Crop(0.1001, 0.2004, 0.7, 0.9).Corners(1.0);
  fk_crop_params::SnapToPixels(c, dng_point_int32(10, 10));
  // On a 10 by 10 image 0.1001 is 1.001 pixels, which rounds to 1 and gives 0.1 again.
  EXPECT_DOUBLE_EQ(c.c[0].v, 0.1);
  EXPECT_DOUBLE_EQ(c.c[0].h, 0.2);
  fk_crop_params::corners rotated = Crop(0.1001, 0.2, 0.7, 0.9, 3).Corners(1.0);
  const fk_crop_params::corners before = rotated;
  // A rotated crop has no edges along the pixel grid, so snapping must leave its corners exactly
  // as they are.
  fk_crop_params::SnapToPixels(rotated, dng_point_int32(10, 10));
  EXPECT_EQ(rotated.c[0], before.c[0]);
}

// Pulls the image in towards its centre: output corners come from outside.
class BarrelWarp : public fk_crop_warp {
 public:
  dng_point_real64 Map(const dng_point_real64& p) const override {
    const double dv = p.v - 0.5;
    const double dh = p.h - 0.5;
    // The factor grows with the squared distance from the centre. At corner (0, 0) it is 1 + 0.5 *
    // 0.5 = 1.25, so the corner maps to 0.5 - 0.625 = -0.125, outside the image.
    const double f = 1.0 + 0.5 * (dv * dv + dh * dh);
    return dng_point_real64(0.5 + dv * f, 0.5 + dh * f);
  }
};

bool InUnit(const dng_point_real64& p) {
  return p.v >= 0 && p.v <= 1 && p.h >= 0 && p.h <= 1;
}

TEST(CropGeometry, ConstrainingToABarrelWarpKeepsAngleAndAspect) {
  const BarrelWarp warp;
  struct Case {
    const char* name;
    fk_crop_params crop;
  } cases[] = {{"full", Crop(0, 0, 1, 1)},
               {"rotated", Crop(0.05, 0.1, 0.95, 0.9, 10)},
               {"off centre", Crop(0.0, 0.4, 0.6, 1.0)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fk_crop_params crop = c.crop;
    // Taken before the call, because ConstrainToWarp changes the crop in place and the aspect has
    // to survive it.
    const double ratio = crop.LengthRatio(1.0);
    crop.ConstrainToWarp(1.0, warp);
    EXPECT_TRUE(crop.IsValid());
    EXPECT_EQ(crop.fAngle, c.crop.fAngle);
    EXPECT_NEAR(crop.LengthRatio(1.0), ratio, 1e-9);
    // Corners alone would not be enough, since a warp bends straight edges; points along the whole
    // perimeter have to lie in the image both before and after mapping.
    dng_point_real64 samples[128];
    crop.PerimeterSamples(1.0, samples);
    for (const dng_point_real64& p : samples) {
      EXPECT_TRUE(InUnit(p)) << p.v << "," << p.h;
      EXPECT_TRUE(InUnit(warp.Map(p))) << p.v << "," << p.h;
    }
    // About as large as the area allows: 1% more would leave it.
    fk_crop_params larger = crop;
    // Grows the crop about its own centre. For a centred square of half side s, a corner reaches
    // the limit at s * (1 + s * s) = 0.5, so s is about 0.424 and 1% more goes past it.
    const double mv = (crop.fTop + crop.fBottom) / 2;
    const double mh = (crop.fLeft + crop.fRight) / 2;
    larger.fTop = mv + (crop.fTop - mv) * 1.01;
    larger.fBottom = mv + (crop.fBottom - mv) * 1.01;
    larger.fLeft = mh + (crop.fLeft - mh) * 1.01;
    larger.fRight = mh + (crop.fRight - mh) * 1.01;
    larger.PerimeterSamples(1.0, samples);
    bool leaves = false;
    for (const dng_point_real64& p : samples)
      leaves = leaves || !InUnit(p) || !InUnit(warp.Map(p));
    EXPECT_TRUE(leaves);
  }

  // A crop already inside is left alone.
  fk_crop_params small = Crop(0.3, 0.3, 0.7, 0.7);
  const fk_crop_params before = small;
  small.ConstrainToWarp(1.0, warp);
  EXPECT_NEAR(small.fTop, before.fTop, 1e-9);
  EXPECT_NEAR(small.fRight, before.fRight, 1e-9);

  // The barrel pulls the image's own corners from outside it; a
  // magnifying region keeps them in.
  EXPECT_FALSE(fk_crop_params::ImageInsideRegion(100, 200, warp));
  // The opposite of the barrel: distances shrink to 0.9, so corner 0 maps to 0.05 and stays in the
  // image.
  class Zoom : public fk_crop_warp {
   public:
    dng_point_real64 Map(const dng_point_real64& p) const override {
      return dng_point_real64(0.5 + (p.v - 0.5) * 0.9, 0.5 + (p.h - 0.5) * 0.9);
    }
  } zoom;
  EXPECT_TRUE(fk_crop_params::ImageInsideRegion(100, 200, zoom));

  // FitInImage constrains only when asked.
  fk_crop_params full = Crop(0, 0, 1, 1);
  // The warp is passed but the flag is still 0, so the full crop has to stay full.
  full.FitInImage(1.0, &warp);
  EXPECT_TRUE(full.IsFull());
  full.fConstrainToWarp = 1;
  full.FitInImage(1.0, &warp);
  EXPECT_FALSE(full.IsFull());
}

// An image for Normalize: its aspect, and the barrel warp when asked.
class Image : public fk_crop_image {
 public:
  Image(double aspect, bool warped) : fAspect(aspect), fWarped(warped) {}
  double PixelAspect() const override { return fAspect; }
  std::unique_ptr<fk_crop_warp> MakeWarp() const override {
    // Counted before the choice below, so requests that return null count too. The tests use this
    // to see whether Normalize asked for a warp at all.
    ++fWarpsMade;
    if (!fWarped) return nullptr;
    return std::make_unique<BarrelWarp>();
  }
  // Mutable because MakeWarp is const in the interface yet has to count its calls.
  mutable int fWarpsMade = 0;

 private:
  double fAspect;
  bool fWarped;
};

TEST(CropGeometry, NormalizeEmptiesFitsConstrainsAndAppliesTheSize) {
  {
    SCOPED_TRACE("invalid crops become the empty crop");
    fk_crop_params crop = Crop(0.2, 0.2, 0.1, 0.1, 60);  // angle too large
    // The size and unit are set as well, to show that an invalid crop is replaced as a whole and
    // not merely given an empty rectangle.
    crop.fWidth = 3;
    crop.fUnit = fk_crop_params::kUnitA;
    Image image(1.0, true);
    crop.Normalize(image);
    fk_crop_params empty;
    EXPECT_EQ(crop, empty);
    // An invalid crop must be turned away before the warp is requested.
    EXPECT_EQ(image.fWarpsMade, 0);
    crop.Normalize(image);  // stays empty
    EXPECT_EQ(crop, empty);
  }
  {
    SCOPED_TRACE("a rotated crop past the image is brought in, unwarped");
    fk_crop_params crop = Crop(0.0, 0.3, 1.0, 1.0, 10);
    Image image(1.0, true);
    crop.Normalize(image);
    // The image has a warp, but the crop does not ask to be constrained, so it is fitted to the
    // plain image only.
    EXPECT_EQ(image.fWarpsMade, 0);
    EXPECT_EQ(crop.fAngle, 10.0);
    ExpectCornersInImage(crop);
  }
  {
    SCOPED_TRACE("constrained: kept inside the warp");
    fk_crop_params crop = Crop(0, 0, 1, 1);
    crop.fConstrainToWarp = 1;
    Image image(1.0, true);
    crop.Normalize(image);
    // One warp per call is enough; making it again for each step would raise this count.
    EXPECT_EQ(image.fWarpsMade, 1);
    EXPECT_TRUE(crop.IsValid());
    // The top edge has to move in from 0, because even its middle maps outside: (0, 0.5) goes to
    // 0.5 - 0.5 * 1.125 = -0.0625.
    EXPECT_GT(crop.fTop, 0.0);
    dng_point_real64 samples[128];
    crop.PerimeterSamples(1.0, samples);
    const BarrelWarp warp;
    for (const dng_point_real64& p : samples) EXPECT_TRUE(InUnit(warp.Map(p)));
  }
  {
    SCOPED_TRACE("a size gives the aspect; a size of 0 is dropped");
    fk_crop_params crop = Crop(0, 0, 1, 1);
    crop.fUnit = fk_crop_params::kPixels;
    crop.fWidth = 300;
    crop.fHeight = 200;
    Image image(1.0, false);
    crop.Normalize(image);
    // 300 by 200 pixels sets the shape, 1.5, and the square image's full crop has to give up
    // height to match it.
    EXPECT_NEAR(crop.LengthRatio(1.0), 1.5, 1e-12);
    EXPECT_EQ(crop.fUnit, fk_crop_params::kPixels);

    // A unit without a size is no valid crop.
    fk_crop_params unsized = Crop(0, 0, 1, 1);
    unsized.fUnit = fk_crop_params::kUnitA;
    unsized.fHeight = 2;
    unsized.Normalize(image);
    // A height alone does not make a size, so the result is the default crop, not the full crop
    // with its unit removed.
    EXPECT_EQ(unsized, fk_crop_params());
  }
}

}  // namespace crop_geometry_test
