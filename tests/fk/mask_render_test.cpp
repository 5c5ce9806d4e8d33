// Mask rendering into coverage planes and the mask render context.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "dng/base/dng_memory.h"
#include "dng/image/dng_pixel_buffer.h"
#include "fk/host/fk_host.h"
#include "fk/local/masks/fk_mask.h"
#include "fk/local/masks/fk_mask_render.h"
#include "fk/local/masks/fk_mask_render_context.h"
#include "fk/settings/fk_params.h"
#include "tests/fk/analysis_test_negative.h"

namespace mask_render_test {

// A one-plane float buffer over `area`, every sample `fill`.
struct Plane {
  // The buffer points straight into this vector. Tests refill it with assign at the same size,
  // which keeps the storage in place; growing it could move the samples and leave fData pointing
  // at freed memory.
  std::vector<float> data;
  dng_pixel_buffer buffer;
  Plane(const dng_rect_int32& area, float fill = 0.0f)
      : data(size_t(area.H()) * area.W(), fill) {
    buffer.fArea = area;
    buffer.fPlanes = 1;
    // Steps count samples, not bytes. In a 40 by 40 plane at the origin, row 20, column 20 is
    // data[20 * 40 + 20], sample 820.
    buffer.fRowStep = int32_t(area.W());
    buffer.fColStep = 1;
    buffer.fPlaneStep = 1;
    buffer.fPixelType = kPixelType_real32;
    buffer.fPixelSize = 4;
    buffer.fData = data.data();
  }
  float At(int32_t r, int32_t c) const {
    return *buffer.ConstPixel_real32(r, c);
  }
  bool All(float v) const {
    // Compares exactly, with no tolerance, so it suits results such as 0, 0.25, 0.5 and 1 that a
    // float holds without rounding.
    for (float x : data)
      if (x != v) return false;
    return true;
  }
};

// Points are given vertical first, as fractions of the level's height and width. Values outside 0
// to 1 are valid and put the ramp beyond the level.
fk_mask_ref<fk_mask> Gradient(double zv, double zh, double fv, double fh,
                              double value = 1.0) {
  auto g = MakeMask<fk_mask_gradient>();
  g->SetZeroPoint(dng_point_real64(zv, zh));
  g->SetFullPoint(dng_point_real64(fv, fh));
  g->SetMaskValue(value);
  return g;
}

fk_mask_ref<fk_mask> Stroke(std::vector<fk_paint_dab> dabs,
                            double value = 1.0) {
  auto p = MakeMask<fk_mask_paint>();
  for (const auto& d : dabs) p->AppendDab(d);
  p->SetMaskValue(value);
  return p;
}

// Takes vertical before horizontal. The Dab helpers of the settings and mask tests take horizontal
// first, so calls cannot be moved between them unchanged.
fk_paint_dab Dab(double v, double h, float radius, float flow,
                 bool autoMask = false) {
  fk_paint_dab d;
  d.center = dng_point_real64(v, h);
  d.radius = radius;
  d.flow = flow;
  d.centerWeight = 0.5f;
  d.autoMask = autoMask;
  return d;
}

// Members are built in the order declared, so area is ready before the context and both planes are
// sized from the same level. The context's second argument is width over height, 1.5 for 400 rows
// by 600 columns.
struct Renderer {
  dng_rect_int32 area;
  fk_mask_render_context context;
  Plane dst, scratch;
  std::unique_ptr<fk_temp_pixel_buffer> holder;
  explicit Renderer(const dng_rect_int32& level)
      : area(level),
        context(level, double(level.W()) / level.H()),
        dst(level),
        scratch(level) {}
  // Returns what RenderMaskList reports, which is not simply whether a sample changed: a leading
  // mask of value 1 counts even when it misses the area. Tests that want to see "nothing drawn"
  // therefore use a smaller value such as 0.5.
  bool Render(const fk_mask_list& list, bool keep = false) {
    return RenderMaskList(list, area, dst.buffer, 0, scratch.buffer, 0, context,
                          nullptr, holder, DefaultMemoryAllocator(), keep);
  }
};

}  // namespace mask_render_test

using namespace mask_render_test;

TEST(MaskRenderContext, DirectFormHasNoFingerprintAndRoundDabs) {
  const fk_mask_render_context context(dng_rect_int32(0, 0, 400, 600), 1.5);
  EXPECT_TRUE(context.Fingerprint().IsNull());
  EXPECT_EQ(context.Transform(), nullptr);
  const fk_ellipse e = context.DabShape(dng_point_real64(0.5, 0.5), 0.1);
  EXPECT_DOUBLE_EQ(e.radiusV, e.radiusH);
  // Half of 400 rows is 200. The dab centre is allowed a pixel of slack, while the plain point
  // conversion below must be exact.
  EXPECT_NEAR(e.center.v, 200.0, 1.0);
  const dng_point_real64 p = context.PixelPoint(dng_point_real64(0.25, 0.5));
  // 0.25 of 400 rows is 100 and 0.5 of 600 columns is 300: each coordinate scales by its own side.
  EXPECT_DOUBLE_EQ(p.v, 100.0);
  EXPECT_DOUBLE_EQ(p.h, 300.0);
}

TEST(MaskRenderContext, SettingsWithoutWarpGiveTheRetouchDigest) {
  fk_host host;
  auto negative = fktest::AnalysisNegative(host, 40, 60);
  const fk_params settings;
  // Without settings there is nothing to identify, so the fingerprint stays null even though a
  // negative is given.
  const fk_mask_render_context plain(*negative, nullptr, nullptr, 0);
  EXPECT_TRUE(plain.Fingerprint().IsNull());
  const fk_mask_render_context context(*negative, &settings, nullptr, 0);
  EXPECT_EQ(context.Transform(), nullptr);
  EXPECT_TRUE(context.Fingerprint() == settings.fAdjust.fRetouch.Digest());
  EXPECT_EQ(context.Bounds(), negative->LevelCropArea(1.0, 1.0, 0));
}

TEST(MaskRender, FirstFullValueMaskCountsEvenWhenItDrawsNothing) {
  Renderer r(dng_rect_int32(0, 0, 40, 40));
  // A stroke far outside the level.
  EXPECT_TRUE(r.Render({Stroke({Dab(5.0, 5.0, 0.05f, 1.0f)})}));
  EXPECT_TRUE(r.dst.All(0.0f));
}

TEST(MaskRender, PartValuePaintMissingTheAreaIsZero) {
  Renderer r(dng_rect_int32(0, 0, 40, 40));
  // Filling with 7 first shows that the renderer clears the plane itself, even when it returns
  // false.
  r.dst.data.assign(r.dst.data.size(), 7.0f);
  EXPECT_FALSE(r.Render({Stroke({Dab(5.0, 5.0, 0.05f, 1.0f)}, 0.5)}));
  EXPECT_TRUE(r.dst.All(0.0f));
  // -1 is no possible result here, so a 0 afterwards must have been stored by the call.
  float value = -1.0f;
  EXPECT_TRUE(MaskListConstant(
      r.context, {Stroke({Dab(5.0, 5.0, 0.05f, 1.0f)}, 0.5)}, r.area, value));
  EXPECT_EQ(value, 0.0f);
}

TEST(MaskRender, LeadingEraserDabsActOnlyWhenForced) {
  const dng_rect_int32 area(0, 0, 40, 40);
  auto stroke =
      Stroke({Dab(0.5, 0.5, 0.2f, -1.0f), Dab(0.1, 0.1, 0.05f, 1.0f)});
  const auto& paint = static_cast<const fk_mask_paint&>(*stroke);
  const fk_mask_render_context context(area, 1.0);
  std::unique_ptr<fk_temp_pixel_buffer> holder;
  // Dab 0 erases at full flow. With nothing painted before it, it leaves the ones alone unless
  // forced, and then takes the centre to 0. An eraser does not set painted in either case.
  for (bool forced : {false, true}) {
    Plane plane(area, 1.0f);
    bool painted = false;
    RenderDabs(paint, 0, 1, area, plane.buffer, 0, context, nullptr, holder,
               DefaultMemoryAllocator(), painted, forced);
    EXPECT_FALSE(painted);
    EXPECT_EQ(plane.At(20, 20), forced ? 0.0f : 1.0f) << forced;
  }
  // After a painting dab the eraser acts.
  Plane plane(area, 0.0f);
  bool painted = false;
  // The two numbers are a first index and a count: 1, 1 renders the second dab alone. That sets
  // painted, which the caller carries into the next call.
  RenderDabs(paint, 1, 1, area, plane.buffer, 0, context, nullptr, holder,
             DefaultMemoryAllocator(), painted, false);
  EXPECT_TRUE(painted);
  // Back to ones so that erasing shows. The call below matches the unforced one in the loop except
  // that painted is now true.
  plane.data.assign(plane.data.size(), 1.0f);
  RenderDabs(paint, 0, 1, area, plane.buffer, 0, context, nullptr, holder,
             DefaultMemoryAllocator(), painted, false);
  EXPECT_EQ(plane.At(20, 20), 0.0f);
  // Ranges past the end are clipped; the bounds cover only flowing dabs.
  EXPECT_TRUE(StrokeBounds(paint, context, 5, 3).IsEmpty());
  // Starting at dab 1, a count of 9 is cut to the one dab left.
  EXPECT_EQ(StrokeBounds(paint, context, 1, 9),
            context.DabBounds(paint.Dab(1)));
}

TEST(MaskRender, GradientCornersDecide) {
  Renderer r(dng_rect_int32(0, 0, 40, 40));
  // Zero point below the level, full point further down: t < 0 everywhere.
  r.dst.data.assign(r.dst.data.size(), 0.25f);
  // Position along the ramp is t = (v - 2) / (3 - 2), so the top edge gives -2 and the bottom edge
  // -1. Since t is linear, corners below 0 put the whole level below 0.
  const auto below = Gradient(2.0, 0.5, 3.0, 0.5);
  // Rendering a single mask that draws nothing leaves the destination as it was, here 0.25.
  // Clearing is the list renderer's work.
  EXPECT_FALSE(RenderMask(*below, r.area, r.dst.buffer, 0, r.context, nullptr,
                          r.holder, DefaultMemoryAllocator()));
  EXPECT_TRUE(r.dst.All(0.25f));
  // Full point above the level: t >= 1 everywhere.
  EXPECT_TRUE(r.Render({Gradient(-2.0, 0.5, -1.0, 0.5)}));
  EXPECT_TRUE(r.dst.All(1.0f));
  float value = -1.0f;
  EXPECT_TRUE(
      MaskConstant(r.context, *Gradient(-2.0, 0.5, -1.0, 0.5), r.area, value));
  EXPECT_EQ(value, 1.0f);
  EXPECT_TRUE(MaskConstant(r.context, *below, r.area, value));
  EXPECT_EQ(value, 0.0f);
  // This ramp starts and ends inside the level, so no single value describes the area and the
  // caller has to render.
  EXPECT_FALSE(
      MaskConstant(r.context, *Gradient(0.2, 0.5, 0.8, 0.5), r.area, value));
  // Equal points draw nothing.
  EXPECT_FALSE(r.Render({Gradient(0.5, 0.5, 0.5, 0.5, 0.5)}));
  EXPECT_TRUE(r.dst.All(0.0f));
}

TEST(MaskRender, GradientRampFollowsRows) {
  Renderer r(dng_rect_int32(0, 0, 400, 600));
  EXPECT_TRUE(r.Render({Gradient(0.25, 0.5, 0.75, 0.5)}));
  for (int32_t row = 0; row < 400; row += 7) {
    // The zero point is at row 0.25 * 400 = 100 and the full point at row 300, hence the divisor
    // 200. The curve is 1 - (1 - t * t) squared: at t = 0.5 that is 1 - 0.75 * 0.75 = 0.4375, not
    // 0.5.
    const double t = std::clamp((row - 100) / 200.0, 0.0, 1.0);
    const double u = 1.0 - t * t;
    const double want = 1.0 - u * u;
    // Both points share one horizontal position, so the first, middle and last columns must agree.
    for (int32_t col : {0, 299, 599})
      EXPECT_NEAR(r.dst.At(row, col), want, 1e-6) << row << " " << col;
  }
}

TEST(MaskRender, LaterMasksPaintOverEarlierOnes) {
  Renderer r(dng_rect_int32(0, 0, 40, 40));
  // Full gradient, then a value-0 mask that covers everything: erased.
  EXPECT_TRUE(r.Render(
      {Gradient(-2.0, 0.5, -1.0, 0.5), Gradient(-2.0, 0.5, -1.0, 0.5, 0.0)}));
  EXPECT_TRUE(r.dst.All(0.0f));
  // A half-value full cover over nothing gives 0.5.
  EXPECT_TRUE(r.Render({Gradient(-2.0, 0.5, -1.0, 0.5, 0.5)}));
  EXPECT_TRUE(r.dst.All(0.5f));
  float value = 0.0f;
  // The constant form has to follow the same layering: full cover gives 1, then full cover of
  // value 0.5 replaces it with 0.5. Keeping the larger value would give 1.
  EXPECT_TRUE(MaskListConstant(
      r.context,
      {Gradient(-2.0, 0.5, -1.0, 0.5), Gradient(-2.0, 0.5, -1.0, 0.5, 0.5)},
      r.area, value));
  EXPECT_FLOAT_EQ(value, 0.5f);
}

TEST(MaskRender, AutoMaskDabWithoutSourcePaintsPlainly) {
  const dng_rect_int32 area(0, 0, 30, 30);
  Renderer plain(area), automask(area);
  EXPECT_TRUE(plain.Render({Stroke({Dab(0.5, 0.5, 0.2f, 0.8f)})}));
  EXPECT_TRUE(automask.Render({Stroke({Dab(0.5, 0.5, 0.2f, 0.8f, true)})}));
  EXPECT_EQ(plain.dst.data, automask.dst.data);
  // Two blank planes would also be equal, so this makes sure that the dab was painted.
  EXPECT_GT(plain.dst.At(15, 15), 0.5f);
}

TEST(MaskRender, EllipsesAndPolygonsDrawNothing) {
  Renderer r(dng_rect_int32(0, 0, 40, 40));
  // The triangle spans rows and columns 4 to 36 of the 40, so the false result comes from the kind
  // of mask and not from missing the area.
  auto polygon = MakeMask<fk_mask_polygon>();
  polygon->AppendPoint(dng_point_real64(0.1, 0.1));
  polygon->AppendPoint(dng_point_real64(0.9, 0.9));
  polygon->AppendPoint(dng_point_real64(0.1, 0.9));
  EXPECT_FALSE(RenderMask(*polygon, r.area, r.dst.buffer, 0, r.context, nullptr,
                          r.holder, DefaultMemoryAllocator()));
  EXPECT_TRUE(r.dst.All(0.0f));
}
