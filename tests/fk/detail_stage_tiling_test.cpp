// The detail stages on an odd-sized image away from the origin: every
// tiling, thread count and kernel form must give the same image (within
// the stated SSE2 differences), with per-pixel local amounts that change
// across tile borders. Run under the sanitizers, this also checks that no
// stage reads or writes outside what it reserved.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "fk/detail/fk_capture_sharpen.h"
#include "fk/detail/fk_defringe.h"
#include "fk/detail/fk_legacy_sharpen.h"
#include "fk/detail/fk_local_contrast.h"
#include "fk/detail/fk_output_sharpen.h"
#include "fk/pipe/fk_image.h"
#include "sharpen_test_support.h"

namespace detail_stage_tiling_test {

using fktest::At;
using fktest::KernelForm;

// Top 3, left 5, bottom 40, right 58, so 37 rows by 53 columns. With neither corner at zero, code
// that mixes up absolute and buffer-relative positions gives a visibly different image.
const dng_rect_int32 kBounds(3, 5, 40, 58);

std::unique_ptr<dng_simple_image> Scene() {
  // Positions are absolute, so the disc and its ring (rows 11 to 29, columns 21 to 39) lie wholly
  // inside kBounds.
  return fktest::MakeImage(kBounds, 3, [](int32_t r, int32_t c, uint32_t p) {
    // A bright disc with a colour fringe, on a pattern.
    const double d = std::hypot(r - 20.0, c - 30.0);
    if (d < 7.0) return uint16_t(65535 - 40 * p);
    // Reached only for distances from 7 up to 9. Pixel (20, 38) is 8 from the centre and gets
    // 9000, 9000, 60000: a strong blue edge that gives the defringe stages something to change.
    if (d < 9.0) return uint16_t(p == 2 ? 60000 : 9000);
    return uint16_t(fktest::Pattern(r / 2, c / 3, p) / 2 + 8000);
  });
}

// A local amount that runs from -1.5 to 1 across the image.
float Ramp(int32_t r, int32_t c) {
  // Counts down the columns, 37 being the image height, so each pixel has its own amount. The top
  // left gives -1.5; the bottom right gives -1.5 + 2.5 * 1960 / 1998, about 0.95, just short of 1.
  return -1.5f + 2.5f * float((c - kBounds.l) * 37 + (r - kBounds.t)) /
                     float(kBounds.W() * 37 + kBounds.H());
}

// Replaces a stage's mask lookup with the ramp while inheriting its constructors and processing.
// The amount depends on absolute position alone, so a pixel covered by two overlapping tile
// requests gets the same value in both.
template <class Base>
class RampMasks : public Base {
 public:
  using Base::Base;
  bool MaskAmountInArea(uint32_t, const dng_rect_int32&,
                        float& amount) const override {
    // The answer is the same for every area, so it cannot vary with the tiling.
    amount = 0.0f;
    return false;
  }
  bool RenderMaskArea(uint32_t n, const dng_rect_int32& area,
                      dng_pixel_buffer& buffer, void*) const override {
    // Writes floats to plane 0 only; the buffer must hold floats and cover the whole area. Clarity
    // gets the ramp negated, from 1.5 down to about -0.95, so it never moves in step with the
    // other local amounts.
    for (int32_t r = area.t; r < area.b; ++r)
      for (int32_t c = area.l; c < area.r; ++c)
        *static_cast<float*>(buffer.DirtyPixel(r, c, 0)) =
            n == fk_local_clarity ? -Ramp(r, c) : Ramp(r, c);
    return true;
  }
};

// A 9 by 13 signed 16-bit image for the stages that take a separate small luminance image. Each
// call builds a new one, since the caller receives ownership.
std::unique_ptr<dng_image> SmallLuminance() {
  auto small =
      std::make_unique<fk_image>(dng_rect_int32(0, 0, 9, 13), 1,
                                 kPixelType_int16, DefaultMemoryAllocator());
  dng_pixel_buffer b;
  b.fArea = small->Bounds();
  b.fPlanes = 1;
  b.fRowStep = 13;
  b.fColStep = 1;
  b.fPlaneStep = 1;
  b.fPixelType = kPixelType_int16;
  b.fPixelSize = 2;
  int16_t data[9 * 13];
  // Runs from -30000 to 116 * 509 - 30000 = 29044, which covers most of the int16 range without
  // overflowing. A larger step or image could wrap.
  for (int32_t i = 0; i < 9 * 13; ++i) data[i] = int16_t(i * 509 - 30000);
  // The buffer only borrows this stack array, so the pixels have to be written before the function
  // returns.
  b.fData = data;
  small->WritePixels(b);
  return small;
}

struct Case {
  const char* name;
  // Codes the two kernel forms may differ by.
  int32_t sse2Tolerance;
  // Called once per run, so no stage object carries state from one tiling or kernel form to the
  // next.
  std::function<std::unique_ptr<fk_pipe_stage>(dng_host&)> make;
};

// Shared settings for the capture cases. Those passing true wrap the stage in RampMasks, which
// supplies the varying amounts.
fk_sharpen_3_inputs Capture(bool local) {
  fk_sharpen_3_inputs in;
  in.sharpness = 90;
  in.radius = 13;
  in.detail = 40;
  in.edge = 15;
  in.usesLocalSharpness = local;
  return in;
}

// A tolerance of 0 demands identical results from both kernel forms. The tolerances never excuse a
// difference between tilings of the scalar form.
const Case kCases[] = {
    {"capture", 64,
     [](dng_host& h) {
       return std::make_unique<fk_stage_sharpen_3>(
           h.Allocator(), fk_local_corrections(), fk_mask_set(kBounds, 1.0),
           Capture(false));
     }},
    {"capture local", 64,
     [](dng_host& h) {
       return std::make_unique<RampMasks<fk_stage_sharpen_3>>(
           h.Allocator(), fk_local_corrections(), fk_mask_set(kBounds, 1.0),
           Capture(true));
     }},
    {"legacy", 700,
     [](dng_host&) {
       return std::make_unique<fk_stage_sharpen_2>(
           3, 1.2, 0.4, 1.0, 0.5, 1.0, 1, 0.0, 2.0, 1, 1, 2.5, 0.7, 0.4, 0);
     }},
    {"capture wide, mask preview", 64,
     [](dng_host& h) {
       fk_sharpen_3_inputs in = Capture(false);
       in.radius = 30;
       in.previewMode = 4;
       return std::make_unique<fk_stage_sharpen_3>(
           h.Allocator(), fk_local_corrections(), fk_mask_set(kBounds, 1.0),
           in);
     }},
    {"capture radius preview, level 1", 64,
     [](dng_host& h) {
       fk_sharpen_3_inputs in = Capture(true);
       in.previewMode = 1;
       in.level = 1;
       return std::make_unique<RampMasks<fk_stage_sharpen_3>>(
           h.Allocator(), fk_local_corrections(), fk_mask_set(kBounds, 1.0),
           in);
     }},
    {"legacy previews", 700,
     [](dng_host&) {
       return std::make_unique<fk_stage_sharpen_2>(
           3, 1.0, 0.3, 1.2, 0.5, 2.5, 1, 0.0, 3.0, 1, 1, 3.0, 0.8, 0.0, 4);
     }},
    {"legacy radius preview", 700,
     [](dng_host&) {
       return std::make_unique<fk_stage_sharpen_2>(
           3, 1.0, 0.3, 1.2, 0.5, 1.0, 1, 1.0, 1.0, 1, 1, 1.0, 0.8, 1.0, 1);
     }},
    {"output", 2,
     [](dng_host& h) {
       // The array ends with this lambda, so the pointer is good only while the constructor runs.
       const uint8_t window[8] = {0, 10, 240, 250, 0, 10, 240, 250};
       return std::make_unique<fk_stage_output_sharpen>(h, 0.6, 1.5, 4 / 255.0,
                                                        0.5, 1.6, 0.5, window);
     }},
    {"clarity", 8,
     [](dng_host& h) {
       return std::make_unique<fk_stage_local_contrast>(
           h, 0.8, SmallLuminance(), kBounds);
     }},
    {"localized", 0,
     [](dng_host& h) {
       return std::make_unique<RampMasks<fk_stage_localized_detail>>(
           h, fk_local_corrections(), fk_mask_set(kBounds, 1.0), 0, true, -0.4,
           SmallLuminance(), kBounds);
     }},
    {"localized, level 2", 0,
     [](dng_host& h) {
       return std::make_unique<RampMasks<fk_stage_localized_detail>>(
           h, fk_local_corrections(), fk_mask_set(kBounds, 1.0), 2, false, 0.3,
           SmallLuminance(), kBounds);
     }},
    {"defringe highlights", 0,
     [](dng_host&) {
       return std::make_unique<fk_stage_defringe_highlights>();
     }},
    {"defringe edges", 0,
     [](dng_host&) { return std::make_unique<fk_stage_defringe_edges>(); }},
};

// Each case runs six times: three tilings with the scalar kernels, then three with SSE2. The first
// run is the reference for the other five.
TEST(DetailStageTiling, OddImagesAnyTilingAndBothKernelForms) {
  dng_host host;
  const auto scene = Scene();
  for (const Case& k : kCases) {
    std::unique_ptr<dng_simple_image> reference;
    // False must come first: the reference has to be a scalar result, because scalar runs are
    // compared with tolerance 0.
    for (bool sse2 : {false, true}) {
      KernelForm form(sse2);
      // A tile of 64 exceeds both image sides, while 7 and 13 divide neither 37 nor 53, so some
      // tiles are cut short at the border.
      for (const auto& [threads, tile] :
           {std::pair{1u, 64}, std::pair{3u, 7}, std::pair{2u, 13}}) {
        auto stage = k.make(host);
        auto out = fktest::RunStage(*scene, *stage, threads, tile);
        if (!reference) {
          reference = std::move(out);
          continue;
        }
        const int32_t tolerance = sse2 ? k.sse2Tolerance : 0;
        // Holds the largest difference over all pixels and planes, so a failure reports one number
        // per run. The samples are widened to int32_t before subtracting to keep the sign.
        int32_t worst = 0;
        for (int32_t r = kBounds.t; r < kBounds.b; ++r)
          for (int32_t c = kBounds.l; c < kBounds.r; ++c)
            for (uint32_t p = 0; p < 3; ++p)
              worst =
                  std::max(worst, std::abs(int32_t(At(*out, r, c, p)) -
                                           int32_t(At(*reference, r, c, p))));
        EXPECT_LE(worst, tolerance)
            << k.name << " sse2 " << sse2 << " tile " << tile;
      }
    }
    // The stage did something to the scene.
    bool changed = false;
    // Without this, a stage that merely copied its input would pass every comparison above. One
    // differing sample is enough, and the reference is always set by the first run.
    for (int32_t r = kBounds.t; r < kBounds.b && !changed; ++r)
      for (int32_t c = kBounds.l; c < kBounds.r && !changed; ++c)
        for (uint32_t p = 0; p < 3; ++p)
          changed = changed || At(*reference, r, c, p) != At(*scene, r, c, p);
    EXPECT_TRUE(changed) << k.name;
  }
}

}  // namespace detail_stage_tiling_test
