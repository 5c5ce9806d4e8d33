// The warp-mask stage: the one-pixel ramp towards the fill at the source's
// edge, the planes it changes, and when the render set-up adds it.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "dng/image/dng_simple_image.h"
#include "fk/host/fk_host.h"
#include "fk/lens/warp/fk_stage_warp_mask.h"
#include "fk/pipe/fk_image_stages.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_pipe_buffer.h"
#include "fk/pipe/fk_render_context.h"
#include "fk/settings/fk_params.h"
#include "tests/fk/analysis_test_negative.h"
#include "tests/fk/pipe_test_support.h"

namespace warp_mask_stage_test {

// Source = destination + (dv, dh).
class offset_warp : public fk_warp_transform {
 public:
  offset_warp(float dv, float dh) : fk_warp_transform(1.0), fDv(dv), fDh(dh) {}
  std::unique_ptr<fk_warp_transform> Clone() const override {
    return std::make_unique<offset_warp>(*this);
  }
  bool IsEqual(const fk_warp_transform&) const override { return false; }
  void WriteFingerprint(dng_stream&) const override {}
  void Prepare(dng_host&, const dng_rect_int32&, const dng_rect_int32&,
               const dng_rect_int32&, const dng_rect_int32&,
               const dng_rect_int32&, const dng_rect_int32&, bool) override {}
  void MapBlock(float* rows, float* cols, uint32_t n, uint32_t m, int32_t step,
                int32_t) const override {
    for (uint32_t i = 0; i < n; ++i)
      for (uint32_t j = 0; j < m; ++j) {
        rows[ptrdiff_t(i) * step + j] += fDv;
        cols[ptrdiff_t(i) * step + j] += fDh;
      }
  }
  float fDv, fDh;
};

const dng_matrix_3by3 kUnitMap(1, 0, 0, 0, 1, 0, 0, 0, 1);

}  // namespace warp_mask_stage_test

using namespace warp_mask_stage_test;

TEST(WarpMaskStage, RampAtTheSourceEdge) {
  fk_host host;
  const dng_rect_int32 bounds(0, 0, 10, 10);
  struct Case {
    float dv, dh, scale;
  } cases[] = {
      {0.0f, 0.0f, 1.0f},   // on the outermost source centre: unchanged
      {0.5f, 0.0f, 0.5f},   // half a pixel out
      {0.5f, 0.5f, 0.25f},  // half a pixel out both ways
      {0.0f, -0.5f, 1.0f},  // inwards: still covered
      {1.0f, 0.0f, 0.0f},   // a pixel out: the fill
      {3.0f, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    fk_stage_warp_mask stage(std::make_unique<offset_warp>(c.dv, c.dh), bounds,
                             kUnitMap);
    // A pipe only to hand the stage its scratch.
    dng_simple_image image(bounds, 3, kPixelType_uint16, host.Allocator());
    fk_pipe pipe;
    pipe.Append(std::make_unique<fk_stage_get_image>(image, 3));
    pipe.Append(&stage, false);
    pipe.Prepare(host, bounds);
    // Four planes; the pixel probed is the bottom-right corner.
    const dng_rect_int32 area(9, 9, 10, 10);
    const uint32_t size = fk_pipe_buffer_16::SpaceNeeded({1, 1}, 4);
    fktest::ExactBlock block(size);
    fk_pipe_buffer_16 buffer;
    buffer.Initialize(area, 4, block.Data(), size, true);
    const int16_t in[4] = {8000, -30000, 32767, 1234};
    for (uint32_t p = 0; p < 4; ++p) *buffer.Signed(9, 9, p) = in[p];
    stage.Process16(pipe, 0, buffer, area);
    for (uint32_t p = 0; p < 3; ++p) {
      const double want = -24576 + (in[p] + 24576) * double(c.scale);
      EXPECT_NEAR(*buffer.Signed(9, 9, p), want, 0.5)
          << c.dv << ", " << c.dh << " plane " << p;
    }
    EXPECT_EQ(*buffer.Signed(9, 9, 3), 1234);
  }
}

TEST(WarpMaskStage, AddedOnlyForWarpsThatUncoverEdges) {
  fk_host host;
  auto negative = fktest::AnalysisNegative(host, 0, 0, 3);
  const dng_rect_int32 area(0, 0, 40, 60);
  auto added = [&](const fk_params& settings) {
    fk_pipe pipe;
    fk_render_context context(host, pipe, *negative, settings, 0);
    AddWarpMaskStage(context, area, area, kUnitMap);
    return pipe.StageCount() == 1;
  };
  fk_params settings;
  EXPECT_FALSE(added(settings));
  // Manual aberration alone is left out of the chain.
  settings.fAdjust.SetParam(kAdjustChromaticAberrationR, 60);
  EXPECT_FALSE(added(settings));
  settings.fAdjust.SetParam(kAdjustPerspectiveVertical, 30);
  EXPECT_TRUE(added(settings));
}

TEST(WarpMaskStage, PerspectiveFillsUncoveredCorners) {
  fk_host host;
  auto negative = fktest::AnalysisNegative(host, 40, 60, 3);
  fk_params settings;
  settings.fAdjust.SetParam(kAdjustPerspectiveVertical, 60);
  // The negative's image gives the perspective its frame.
  const dng_rect_int32 area(0, 0, 40, 60);
  dng_simple_image source(area, 3, kPixelType_uint16, host.Allocator());
  dng_simple_image out(area, 3, kPixelType_uint16, host.Allocator());
  dng_pixel_buffer b;
  source.GetPixelBuffer(b);
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 60; ++x)
      for (uint32_t p = 0; p < 3; ++p) *b.DirtyPixel_uint16(y, x, p) = 50000;
  fk_pipe pipe;
  pipe.Append(std::make_unique<fk_stage_get_image>(source, 3));
  fk_render_context context(host, pipe, *negative, settings, 0);
  AddWarpMaskStage(context, area, area, kUnitMap);
  ASSERT_EQ(pipe.StageCount(), 2u);
  pipe.Append(std::make_unique<fk_stage_put_image>(out, false));
  pipe.Run(host, area);
  dng_pixel_buffer o;
  out.GetPixelBuffer(o);
  // The fill is 0xA000 unsigned; the centre keeps its value.
  int filled = 0;
  for (int32_t x = 0; x < 60; ++x)
    for (int32_t y : {0, 39}) filled += *o.ConstPixel_uint16(y, x, 0) == 0x2000;
  EXPECT_GT(filled, 0);
  EXPECT_EQ(*o.ConstPixel_uint16(20, 30, 0), 50000);
  EXPECT_EQ(*o.ConstPixel_uint16(20, 30, 2), 50000);
}
