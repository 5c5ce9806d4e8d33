/*
 * Measures the mean colour and its spread around a point, and renders images into Lab through a
 * pipe of stages. fk_color_mask_data keeps a list of level images and a parallel list of mask sets
 * that convert a point and radius into each level's pixels. Sample looks in a mutex-guarded cache
 * first and calls ComputeSample on a miss. That takes the mean from level 0 but the spread from a
 * level chosen by the size of the circle. RenderColorMaskImage works apart from this cache and
 * picks its colour stages by the source's plane count.
 */
#include "fk/pipe/fk_color_mask.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/image/dng_image.h"
#include "dng/image/dng_pixel_buffer.h"
#include "fk/color/fk_camera_to_rgb.h"
#include "fk/color/fk_color_space_stages.h"
#include "fk/color/fk_lab_stages.h"
#include "fk/color/fk_stage_ramp.h"
#include "fk/color/fk_tone_setup.h"
#include "fk/host/fk_negative.h"
#include "fk/pipe/fk_image_stages.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/settings/fk_params.h"

namespace {

constexpr uint32_t kMaxLevels = 6;
// Sizes the stack block in ComputeSample, which rejects a level 0 with more planes before reading
// into it.
constexpr uint32_t kMaxSamplePlanes = 3;

// Reads `area` of an image's first `planes` planes as floats in 0..1,
// edges repeated, `rowStep` floats per plane row.
void ReadFloats(const dng_image& image, const dng_rect_int32& area,
                uint32_t planes, int32_t rowStep, float* out) {
  // Pixels are fetched tightly packed as 16-bit values, then spread out to the caller's row step.
  // Output planes lie rowStep * rows floats apart, and the padding after each row is left
  // untouched.
  const uint32_t rows = uint32_t(area.H()), cols = uint32_t(area.W());
  std::vector<uint16_t> tmp(size_t(rows) * cols * planes);
  dng_pixel_buffer buffer;
  buffer.fArea = area;
  buffer.fPlane = 0;
  buffer.fPlanes = planes;
  buffer.fColStep = 1;
  buffer.fRowStep = int32_t(cols);
  buffer.fPlaneStep = int32_t(rows * cols);
  buffer.fPixelType = kPixelType_uint16;
  buffer.fPixelSize = 2;
  buffer.fData = tmp.data();
  image.FetchPixels(buffer, dng_image::edge_repeat);
  const ptrdiff_t planeStep = ptrdiff_t(rowStep) * rows;
  for (uint32_t p = 0; p < planes; ++p)
    for (uint32_t r = 0; r < rows; ++r)
      for (uint32_t c = 0; c < cols; ++c)
        out[p * planeStep + ptrdiff_t(r) * rowStep + c] =
            float(tmp[(size_t(p) * rows + r) * cols + c]) * (1.0f / 65535.0f);
}

}  // namespace

// Values come in pairs, one per channel: even slots hold the mean and odd slots the spread.
// ComputeSample starts from these and overwrites what it can measure.
fk_color_mask_sample DefaultColorMaskSample() {
  return fk_color_mask_sample{{0.5f, 8.0f, 0.5f, 16.0f, 0.5f, 16.0f}};
}

// Compares exactly, without tolerance, so a cached sample is reused only for an equal point and
// radius.
bool ColorMaskKeyLess::operator()(const fk_color_mask_key& a,
                                  const fk_color_mask_key& b) const {
  if (a.point.h != b.point.h) return a.point.h < b.point.h;
  if (a.point.v != b.point.v) return a.point.v < b.point.v;
  return a.radius < b.radius;
}

fk_color_mask_data::fk_color_mask_data(dng_host& host,
                                       const fk_negative& negative,
                                       const fk_params& settings) {
  // The negative keeps the levels in Lab between renders.
  for (uint32_t level = 0; level < kMaxLevels && negative.HasLevel(level);
       ++level) {
    // Both lists grow together, so one index addresses a level's image and its mask set. Loading
    // stops at the first missing level, which leaves no gaps.
    fLevels.push_back(negative.ColorLevelImage(host, settings, level));
    fMaskSets.emplace_back(negative, &settings, nullptr, level);
  }
}

fk_color_mask_data::fk_color_mask_data(
    std::vector<std::unique_ptr<dng_image>> levels,
    std::vector<fk_mask_set> maskSets)
    : fLevels(std::move(levels)), fMaskSets(std::move(maskSets)) {
  if (fLevels.size() != fMaskSets.size() || fLevels.size() > kMaxLevels)
    ThrowProgramError("colour-mask levels");
}

fk_color_mask_data::~fk_color_mask_data() = default;

void fk_color_mask_data::Release() {
  // fetch_sub returns the count before the decrement, so 1 means this was the last reference. The
  // acquire-release order makes other threads' earlier work on the object visible before it is
  // deleted.
  if (fRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

size_t fk_color_mask_data::CacheSize() const {
  dng_mutex_guard lock(fMutex);
  return fCache.size();
}

void fk_color_mask_data::Sample(fk_color_mask_sample& out,
                                const dng_point_real64& point, double radius) {
  const fk_color_mask_key key{point, radius};
  {
    dng_mutex_guard lock(fMutex);
    auto it = fCache.find(key);
    if (it != fCache.end()) {
      out = it->second;
      return;
    }
  }
  // Computed without the lock so that a slow measurement does not hold up other lookups. Two
  // threads may therefore measure the same key; emplace keeps the first entry, and each caller
  // still gets its own result.
  fk_color_mask_sample sample;
  ComputeSample(sample, point, radius);
  dng_mutex_guard lock(fMutex);
  fCache.emplace(key, sample);
  out = sample;
}

// Each early return leaves a usable sample: full defaults if nothing could be measured, or
// measured means with default spreads if only the second half was skipped.
void fk_color_mask_data::ComputeSample(fk_color_mask_sample& out,
                                       const dng_point_real64& point,
                                       double radius) const {
  out = DefaultColorMaskSample();
  if (fLevels.empty()) return;
  const dng_image& level0 = *fLevels[0];
  if (level0.Planes() > kMaxSamplePlanes)
    ThrowProgramError("Sample buffer too small");
  const uint32_t n = std::min(kMaxSamplePlanes, level0.Planes());

  // Mean over the 7 by 7 block around the point.
  const dng_point_real64 p = fMaskSets[0].PixelPoint(point);
  const double fy = std::floor(p.v), fx = std::floor(p.h);
  // Guards the conversion to int32_t and leaves room for the block's offsets of 3 and 4 around the
  // point.
  if (!std::isfinite(fy) || !std::isfinite(fx) || std::fabs(fy) > 1e9 ||
      std::fabs(fx) > 1e9)
    return;
  const int32_t y = int32_t(fy), x = int32_t(fx);
  float block[kMaxSamplePlanes * 7 * 8] = {};
  // The area is half-open, so y = 10 reads rows 7 to 13. Edge repetition fills in samples beyond
  // the image border. Rows are 8 floats apart, which puts the planes 56 floats apart.
  ReadFloats(level0, dng_rect_int32(y - 3, x - 3, y + 4, x + 4),
             level0.Planes(), 8, block);
  float means[3] = {0.5f, 0.5f, 0.5f};
  for (uint32_t k = 0; k < n; ++k) {
    // Summed in double so a uniform block gives back its value exactly.
    double sum = 0.0;
    for (uint32_t r = 0; r < 7; ++r)
      for (uint32_t c = 0; c < 7; ++c) sum += block[k * 56 + r * 8 + c];
    means[k] = float(sum * 0.020408163);
    out.v[2 * k] = means[k];
  }

  // The smallest level on which the circle still covers enough pixels.
  uint32_t L = 0;
  // The test uses the product of the radii. If level 1 gives radii of 100 by 100 and level 2 gives
  // 50 by 50, the products are 10000 and 2500, so level 1 is used. Level 0 is the fallback and is
  // never tested itself.
  for (uint32_t l = 1; l < fLevels.size(); ++l) {
    const fk_ellipse e = fMaskSets[l].DabShape(point, radius);
    if (e.radiusV * e.radiusH < 4000.0) break;
    L = l;
  }

  const fk_ellipse e = fMaskSets[L].DabShape(point, radius);
  const dng_rect_real64 eb = e.Bounds();
  const dng_image& image = *fLevels[L];
  const dng_rect_int32& bounds = image.Bounds();
  // Clamp in double first: a far-off ellipse must not overflow the ints.
  auto clampD = [](double v, int32_t lo, int32_t hi) {
    return int32_t(std::min<double>(std::max<double>(v, lo), hi));
  };
  dng_rect_int32 rect(clampD(std::floor(eb.t), bounds.t, bounds.b),
                      clampD(std::floor(eb.l), bounds.l, bounds.r),
                      clampD(std::ceil(eb.b) + 1, bounds.t, bounds.b),
                      clampD(std::ceil(eb.r) + 1, bounds.l, bounds.r));
  // Writing the radius tests as negated comparisons also rejects NaN. The means already stored in
  // the even slots are kept.
  if (rect.IsEmpty() || !(e.radiusV > 0.0) || !(e.radiusH > 0.0)) return;
  if (image.Planes() < 3) return;

  const uint32_t rows = uint32_t(rect.H()), cols = uint32_t(rect.W());
  // Rounds the row up to a multiple of eight and adds eight more, so 13 columns give a step of 24
  // and every row has at least eight spare floats behind it.
  const int32_t rowStep = int32_t(((cols + 7) & ~7u) + 8);
  std::vector<float> data(size_t(rowStep) * rows * 3 + 8);
  ReadFloats(image, rect, 3, rowStep, data.data());
  // Passed in holding the default spreads and copied back to the odd slots after the call.
  float sel[3] = {out.v[1], out.v[3], out.v[5]};
  // The last offsets place the window's first row and column relative to the ellipse centre. The
  // means come from level 0 even when the samples come from another level.
  gFkKernels.ColorSpreadInWindow32(
      data.data(), rows, cols, rowStep, rowStep * int32_t(rows), e.radiusV,
      e.radiusH, rect.t - e.center.v, rect.l - e.center.h, means, sel);
  out.v[1] = sel[0];
  out.v[3] = sel[1];
  out.v[5] = sel[2];
}

std::unique_ptr<dng_image> MakeColorMaskLevelImage(dng_host& host,
                                                   const fk_negative& negative,
                                                   const dng_image& source,
                                                   const dng_chroma_xy& white) {
  std::unique_ptr<dng_image> dst =
      host.MakeImage(source.Bounds(), 3, kPixelType_uint16);
  RenderColorMaskImage(host, negative, source, *dst, white, source.Bounds());
  return dst;
}

// Stages are appended in the order the pixels pass through them: read, convert to RGB, optionally
// scale, convert to Lab, write. Nothing is rendered until Run, and then only for the given area.
void RenderColorMaskImage(dng_host& host, const fk_negative& negative,
                          const dng_image& source, dng_image& destination,
                          const dng_chroma_xy& white,
                          const dng_rect_int32& area) {
  fk_params params(kAdjustDefaultsStandard);
  params.fAdjust.SetCustomWhiteBalance(white);
  fk_tone_setup setup;
  setup.Init(0.0, 0.0);
  // The negative's exposure scale is 1 until the host supplies another.
  setup.fBaselineStops =
      ProfileBaselineExposure(negative, params.fAdjust) - std::log2(1.0);

  fk_pipe pipe;
  pipe.Append(std::make_unique<fk_stage_get_image>(source));
  const uint32_t planes = source.Planes();
  if (planes == 1) {
    AppendGrayToRGBStage(host, pipe);
    setup.ApplyHeadroom(0.0);
  } else if (planes == 3) {
    AppendABCToRGBStage(host, pipe, negative, params, setup, false, false);
  } else if (planes == 4) {
    AppendABCDToRGBStage(host, pipe, negative, params, setup, false, false);
  } else {
    ThrowProgramError("colour-mask source planes");
  }
  // Comes after the branches because they are handed the setup that holds the exposure. The scale
  // is 2 to the power of minus the exposure, so an exposure of 1 halves each RGB channel before
  // the Lab conversion; zero or less adds no stage.
  if (setup.fExposure > 0.0) {
    const double offsets[3] = {0.0, 0.0, 0.0};
    const double s = std::pow(2.0, -setup.fExposure);
    const double scales[3] = {s, s, s};
    AppendRampStage(host, pipe, offsets, scales);
  }
  AppendLabStages(host, pipe);
  // This stage lives on the stack and is passed by pointer, so it must stay in scope until Run has
  // returned.
  fk_stage_put_image put(destination, false);
  pipe.Append(&put, false);
  pipe.Run(host, area);
}
