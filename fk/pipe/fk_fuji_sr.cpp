/*
 * Merges two images of one scene, S and the much less sensitive R, into a single three-plane image
 * on R's scale. MergeFujiSR first measures how much of S is dark; if that is nearly all of it, or
 * there is no R, it only scales S down. Otherwise it prepares R, fits S against R, maps S through
 * the inverse of that fit and blends R in where S nears its limit. The order matters because S is
 * rewritten in place and each step relies on the scale the last one left. The model functions
 * differ only in their parameters.
 */
#include "fk/pipe/fk_fuji_sr.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/base/dng_memory.h"
#include "dng/base/dng_string.h"
#include "dng/image/dng_image.h"
#include "dng/image/dng_pixel_buffer.h"
#include "fk/pipe/fk_image_stages.h"
#include "fk/pipe/fk_image_stats.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_pipe_buffer.h"
#include "fk/pipe/fk_stage_median.h"

namespace {

// One slot for each 16-bit value: the histogram and the curve are indexed by raw samples without a
// range check.
constexpr uint32_t kLevels = 65536;

double Pin(double x, double lo, double hi) {
  return std::max(lo, std::min(x, hi));
}

void RunPipe(fk_pipe& pipe, dng_host& host, const dng_rect_int32& area) {
  pipe.Run(host, area, kPipeBufferKind16, 0);
}

}  // namespace

// Stages

fk_stage_fuji_fraction_below::fk_stage_fuji_fraction_below(double level)
    : fLevel(level) {
  fSupports16 = true;
  fDstPlanes = 3;
}

void fk_stage_fuji_fraction_below::Process16(fk_pipe&, uint32_t t,
                                             fk_pipe_buffer_16& b,
                                             const dng_rect_int32& a) {
  // A level of 0.6 becomes 39321. A pixel counts only when all three planes are under it, so one
  // bright plane is enough to leave it out.
  const uint32_t level = uint32_t(fLevel * 65535.0 + 0.5);
  uint32_t count = 0;
  for (int32_t r = a.t; r < a.b; ++r) {
    const uint16_t* p0 = b.Unsigned(r, a.l, 0);
    const uint16_t* p1 = b.Unsigned(r, a.l, 1);
    const uint16_t* p2 = b.Unsigned(r, a.l, 2);
    for (uint32_t c = 0; c < a.W(); ++c)
      count += (p0[c] < level && p1[c] < level && p2[c] < level) ? 1 : 0;
  }
  // Each thread adds to its own slot, so no lock is needed; Fraction adds the slots up and may
  // only be called once the pipe has finished.
  fCount[t] += count;
  fTotal[t] += a.H() * a.W();
}

double fk_stage_fuji_fraction_below::Fraction() const {
  uint32_t count = 0, total = 0;
  for (uint32_t t = 0; t < kMaxDngThreads; ++t) {
    count += fCount[t];
    total += fTotal[t];
  }
  return total ? double(count) / double(total) : 0.0;
}

fk_stage_fuji_scale::fk_stage_fuji_scale(double factor) : fFactor(factor) {
  fSupports16 = true;
  fDstPlanes = 3;
}

void fk_stage_fuji_scale::Process16(fk_pipe&, uint32_t, fk_pipe_buffer_16& b,
                                    const dng_rect_int32& a) {
  // The factor is held in 1/256 steps: 1/12 becomes 21, which turns 65535 into 5376. Factors must
  // not exceed 1, since the product is cut to 16 bits without being pinned.
  const uint32_t k = uint32_t(256.0 * fFactor + 0.5);
  for (uint32_t p = 0; p < 3; ++p)
    for (int32_t r = a.t; r < a.b; ++r) {
      uint16_t* row = b.Unsigned(r, a.l, p);
      for (uint32_t c = 0; c < a.W(); ++c)
        row[c] = uint16_t((k * row[c] + 128) >> 8);
    }
}

fk_stage_fuji_smooth_r::fk_stage_fuji_smooth_r() {
  fSupports16 = true;
  fAcceptsSigned16 = true;
  fAcceptsUnsigned16 = false;
  // The filter reads all eight neighbours, which must still be unsmoothed, so its output needs a
  // buffer of its own.
  fInPlace = false;
  fDstPlanes = 3;
}

dng_rect_int32 fk_stage_fuji_smooth_r::SrcArea(const dng_rect_int32& a) const {
  return dng_rect_int32(a.t - 1, a.l - 1, a.b + 1, a.r + 1);
}

dng_rect_int32 fk_stage_fuji_smooth_r::MapArea(const dng_rect_int32& a) const {
  // The 3 by 3 kernel is symmetric, so a changed source sample reaches as far in the output as an
  // output sample reaches in the source: one sample each way.
  return SrcArea(a);
}

void fk_stage_fuji_smooth_r::ForwardAreaList(fk_area_list& list,
                                             fk_local_change_lists& changes) {
  MapAreaList(list, changes);
}

void fk_stage_fuji_smooth_r::Process16Into(fk_pipe&, uint32_t,
                                           fk_pipe_buffer_16& src,
                                           fk_pipe_buffer_16& dst) {
  const dng_rect_int32 a = dst.Area();
  for (uint32_t p = 0; p < 3; ++p)
    for (int32_t r = a.t; r < a.b; ++r) {
      const int16_t* up = src.Signed(r - 1, a.l, p);
      const int16_t* mid = src.Signed(r, a.l, p);
      const int16_t* down = src.Signed(r + 1, a.l, p);
      int16_t* out = dst.Signed(r, a.l, p);
      for (int32_t c = 0; c < int32_t(a.W()); ++c) {
        const int32_t e = mid[c];
        const int32_t corners =
            up[c - 1] + up[c + 1] + down[c - 1] + down[c + 1];
        const int32_t edges = up[c] + down[c] + mid[c - 1] + mid[c + 1];
        // A rounded mean with weights 1, 2 and 4 for corners, edges and centre. Samples are
        // signed, so -32768 is black and -24576 stands for 8192. Below that the sample moves
        // towards u by (-24576 - u) / 8192 of the distance: all the way at black, not at all at
        // the threshold. With e = -30000 and u = -28672 the share is one half, and the result is
        // -29336.
        const int32_t u = (corners + 2 * edges + 4 * e + 8) >> 4;
        // Only dark samples move, the more the darker their neighbourhood.
        out[c] = u < -24576
                     ? int16_t(e + ((4096 - (u - e) * (u + 24576)) >> 13))
                     : int16_t(e);
      }
    }
}

fk_stage_fuji_plot_sr::fk_stage_fuji_plot_sr(uint32_t* counts, uint64_t* sums)
    : fCounts(counts), fSums(sums) {
  fSupports16 = true;
  fDstPlanes = 0;
}

void fk_stage_fuji_plot_sr::Process16(fk_pipe&, uint32_t, fk_pipe_buffer_16& b,
                                      const dng_rect_int32& a) {
  // All threads add to the same two arrays, so the lock is held for the whole tile.
  dng_mutex_guard lock(fMutex);
  for (int32_t r = a.t; r < a.b; ++r)
    for (uint32_t j = 0; j < 3; ++j) {
      const uint16_t* s = b.Unsigned(r, a.l, j);
      const uint16_t* rr = b.Unsigned(r, a.l, j + 3);
      for (uint32_t c = 0; c < a.W(); ++c) {
        // Planes 0 to 2 are S and 3 to 5 are R. The three colours share one histogram, indexed by
        // the R value, so sum divided by count is the mean S seen at that R level.
        fCounts[rr[c]] += 1;
        fSums[rr[c]] += s[c];
      }
    }
}

fk_stage_fuji_curve::fk_stage_fuji_curve(const uint16_t* curve)
    : fCurve(curve) {
  fSupports16 = true;
  fDstPlanes = 3;
}

void fk_stage_fuji_curve::Process16(fk_pipe&, uint32_t, fk_pipe_buffer_16& b,
                                    const dng_rect_int32& a) {
  for (uint32_t p = 0; p < 3; ++p)
    for (int32_t r = a.t; r < a.b; ++r) {
      uint16_t* row = b.Unsigned(r, a.l, p);
      // The table is not owned: it needs all 65536 entries and must outlive the pipe's run.
      gFkKernels.Map16Row(row, row, a.W(), fCurve);
    }
}

fk_stage_fuji_merge_sr::fk_stage_fuji_merge_sr(double rLimit)
    : fRLimit(rLimit) {
  fSupports16 = true;
  fDstPlanes = 3;
}

// Blends one sample pair. S arrives stretched so that full scale means the R limit; k, 256 times
// that limit, brings it back to R's scale as a. R takes part only when S is above three quarters
// of full scale and R is brighter than a, so it never darkens the result.
uint16_t FujiMergeSample(uint32_t s, uint32_t r, uint32_t k, uint32_t e) {
  constexpr uint32_t c = 49151;
  constexpr uint32_t d = 512;
  const uint32_t big = (k * c) >> 8;
  const uint32_t a = (k * s + 128) >> 8;
  if (s > c && r > a) {
    // The weight, where 32768 means all R, grows with both samples' distance above the knee; S at
    // 65535 reaches 32768 by itself. Since s > c makes a at least big, and r > a, the unsigned
    // difference cannot wrap. With k = 16, e = 2048, s = 57343 and r = 4095, a is 3584, w is 24576
    // and the result is 3967.
    const uint32_t w = ((r - big) * e + (s - c) * d) >> 8;
    // Leaving here caps the weight and keeps the product below within 32 bits.
    if (w >= 32768) return uint16_t(r);
    return uint16_t(a + ((w * (r - a) + 16384) >> 15));
  }
  return uint16_t(a);
}

void fk_stage_fuji_merge_sr::Process16(fk_pipe&, uint32_t, fk_pipe_buffer_16& b,
                                       const dng_rect_int32& a) {
  const uint32_t k = uint32_t(256.0 * fRLimit + 0.5);
  // The limit must be above 0, as it is divided by here.
  const uint32_t e = uint32_t(128.0 / fRLimit + 0.5);
  for (int32_t r = a.t; r < a.b; ++r)
    for (uint32_t j = 0; j < 3; ++j) {
      uint16_t* s = b.Unsigned(r, a.l, j);
      const uint16_t* rr = b.Unsigned(r, a.l, j + 3);
      for (uint32_t c = 0; c < a.W(); ++c)
        s[c] = FujiMergeSample(s[c], rr[c], k, e);
    }
}

// Pipes

double FujiFractionBelow(double level, const dng_image& s, dng_host& host) {
  fk_stage_get_image get(s);
  fk_stage_fuji_fraction_below below(level);
  fk_pipe pipe;
  pipe.Append(&get, false);
  pipe.Append(&below, false);
  RunPipe(pipe, host, s.Bounds());
  return below.Fraction();
}

void RunFujiScale(double factor, dng_image& s, dng_host& host) {
  fk_stage_get_image get(s);
  fk_stage_fuji_scale scale(factor);
  // Source and target can be the same image because the scale stage looks at no neighbours.
  fk_stage_put_image put(s, false);
  fk_pipe pipe;
  pipe.Append(&get, false);
  pipe.Append(&scale, false);
  pipe.Append(&put, false);
  RunPipe(pipe, host, s.Bounds());
}

void PrepareFujiR(dng_host& host, const FujiSRParams& params,
                  std::unique_ptr<dng_image>& r) {
  if (!r) ThrowProgramError("no R image");
  const double m = MaxImageValue(host, *r, r->Bounds(), 0, 1);
  // Dividing by the peak stretches R towards full scale, but never by more than 1 / fMinRScale:
  // with 0.75, a peak of 0.9 gives a gain of 1.11 and a peak of 0.6 stops at 1.33.
  const double h = std::max(params.fMinRScale, m / double(r->MaxSampleValue()));

  fk_stage_get_image get(*r);
  fk_pipe pipe;
  pipe.Append(&get, false);
  bool newTarget = false;
  // Smoothing comes before the matrix, while the planes are still unmixed.
  if (params.fSmoothR) {
    const int32_t radii[3] = {2, 2, 2};
    const double amounts[3] = {0.006103515625, 0.006103515625, 0.006103515625};
    AppendMedianStage(host, pipe, 3, radii, amounts);
    pipe.Append(std::make_unique<fk_stage_fuji_smooth_r>());
    newTarget = true;
  }
  dng_matrix_3by3 m3 = params.fRMatrix;
  m3.Scale(1.0 / h);
  fk_stage_matrix3by3 matrix(m3);
  pipe.Append(&matrix, false);
  if (params.fROffset.v != 0 || params.fROffset.h != 0) {
    pipe.Append(std::make_unique<fk_stage_offset>(params.fROffset, 3));
    newTarget = true;
  }
  // Stages that read around a sample need a target apart from their source.
  std::unique_ptr<dng_image> target;
  if (newTarget)
    target = host.MakeImage(r->Bounds(), r->Planes(), r->PixelType());
  fk_stage_put_image put(target ? *target : *r, true);
  pipe.Append(&put, false);
  RunPipe(pipe, host, r->Bounds());
  // The old image is the pipe's source, so it can be replaced only after the run; an error before
  // this leaves the caller's R in place.
  if (target) r = std::move(target);
}

FujiCurveFit FitFujiHistogram(const FujiSRParams& params,
                              const uint32_t* counts, const uint64_t* sums) {
  FujiCurveFit fit;
  // First fit: a slope through the origin over the low S levels.
  fit.k1 = params.fDefaultRatio;
  {
    double P = 0.0, Q = 0.0;
    // With the smallest allowed slope, no R level above this could still have S within the fit
    // limit.
    const double v1 =
        std::min(65535.0, params.fFitLimit / params.fMinRatio * 65535.0 + 0.5);
    const uint32_t V1 = v1 > 0 ? uint32_t(v1) : 0;
    for (uint32_t v = 0; v <= V1; ++v) {
      if (counts[v] == 0) continue;
      const double r = v / 65535.0;
      const double s = double(sums[v]) / counts[v] / 65535.0;
      if (s <= params.fFitLimit) {
        // The square root lets well-filled levels count for more without letting them swamp the
        // rest.
        const double g = std::sqrt(double(counts[v]));
        P += g * s * s;
        Q += g * s * r;
      }
    }
    // P / Q is the least-squares slope when R is predicted from S; a single level with s = 0.24
    // and r = 0.02 gives 12. With no usable level Q stays 0 and the default ratio stands.
    if (Q > 0.0) fit.k1 = Pin(P / Q, params.fMinRatio, params.fMaxRatio);
  }

  // Second fit: s = a r + b r^2 up to the curve limit.
  double S2 = 0, S3 = 0, S4 = 0, T1 = 0, T2 = 0;
  // The R level where the first slope reaches the curve limit: 0.75 / 12 = 0.0625, or level 4096.
  const double v2 =
      std::min(65535.0, params.fCurveLimit / fit.k1 * 65535.0 + 0.5);
  const uint32_t V2 = v2 > 0 ? uint32_t(v2) : 0;
  for (uint32_t v = 1; v <= V2; ++v) {
    if (counts[v] == 0) continue;
    const double g = std::sqrt(double(counts[v]));
    const double r = v / 65535.0;
    const double s = double(sums[v]) / counts[v] / 65535.0;
    S2 += g * r * r;
    S3 += g * r * r * r;
    S4 += g * r * r * r * r;
    T1 += g * r * s;
    T2 += g * r * r * s;
  }
  bool curved = false;
  // Solves the two normal equations a S2 + b S3 = T1 and a S3 + b S4 = T2. The determinant is 0
  // when no level was filled.
  const double det = S4 * S2 - S3 * S3;
  if (det != 0.0) {
    const double b = (S2 * T2 - S3 * T1) / det;
    const double a = (S4 * T1 - S3 * T2) / det;
    // Only a curve that flattens as R rises is accepted, with a plausible starting slope; anything
    // else falls back to a straight line through the origin.
    if (b < 0.0 && a >= params.fMinRatio && a <= params.fMaxRatio) {
      fit.a = a;
      fit.b = b;
      curved = true;
    }
  }
  if (!curved) {
    fit.b = 0.0;
    fit.a = Pin(S2 != 0.0 ? T1 / S2 : params.fDefaultRatio, params.fMinRatio,
                params.fMaxRatio);
  }

  // Where the curve stops: the curve limit, or where a curved fit has lost
  // too much of its slope.
  double rL = params.fCurveLimit / fit.k1;
  // The slope is a + 2 b r, so this is where it has dropped to fSlopeFraction of a: for a fraction
  // of 0.5, a = 12 and b = -48 it is r = 0.0625. Stopping before the peak keeps the curve
  // invertible.
  if (fit.b != 0.0)
    rL = std::min(rL, (params.fSlopeFraction - 1.0) * fit.a / (2.0 * fit.b));
  double sL = fit.b * rL * rL + fit.a * rL;
  // The quadratic can rise above the first slope's line, so the end is moved back to where it
  // meets the limit. The root is real because the curve has already passed that height, and with b
  // negative this is the smaller one.
  if (params.fCurveLimit < sL) {
    sL = params.fCurveLimit;
    rL = fit.b == 0.0 ? sL / fit.a
                      : (std::sqrt(4.0 * fit.b * sL + fit.a * fit.a) - fit.a) /
                            (2.0 * fit.b);
  }
  fit.rL = rL;
  fit.sL = sL;
  return fit;
}

// Tabulates the fit's inverse, from S to R, stretched so that rL lands on 65535. With a = 12, b =
// 0, rL = 0.0625 and sL = 0.75, entry 16384 becomes 21845, and everything from sL up is full
// scale.
void MakeFujiCurve(const FujiCurveFit& fit, uint16_t* curve) {
  for (uint32_t i = 0; i < kLevels; ++i) {
    const double L = i / 65535.0;
    double y;
    if (L >= fit.sL)
      y = fit.rL;
    else if (fit.b == 0.0)
      y = L / fit.a;
    else
      y = (std::sqrt(4.0 * fit.b * L + fit.a * fit.a) - fit.a) / (2.0 * fit.b);
    const double v = std::max(0.0, y / fit.rL * 65535.0 + 0.5);
    curve[i] = uint16_t(std::min(v, 65535.0));
  }
}

// Returns the R limit, which RunFujiMerge needs to undo the curve's stretch. R must already be
// prepared, and S must still be unmapped when it is plotted.
double FitFujiCurve(const FujiSRParams& params, dng_host& host, dng_image& s,
                    const dng_image& r) {
  FujiCurveFit fit;
  {
    std::unique_ptr<dng_memory_block> countBlock =
        host.AllocateBlock(kLevels * sizeof(uint32_t));
    std::unique_ptr<dng_memory_block> sumBlock =
        host.AllocateBlock(kLevels * sizeof(uint64_t));
    auto* counts = static_cast<uint32_t*>(countBlock->Data());
    auto* sums = static_cast<uint64_t*>(sumBlock->Data());
    // The plot stage only adds, so both arrays must start at zero.
    std::memset(counts, 0, kLevels * sizeof(uint32_t));
    std::memset(sums, 0, kLevels * sizeof(uint64_t));

    fk_stage_get_two_images get(s, r);
    fk_stage_fuji_plot_sr plot(counts, sums);
    fk_pipe pipe;
    pipe.Append(&get, false);
    pipe.Append(&plot, false);
    RunPipe(pipe, host, s.Bounds());
    fit = FitFujiHistogram(params, counts, sums);
  }

  std::unique_ptr<dng_memory_block> curveBlock =
      host.AllocateBlock(kLevels * sizeof(uint16_t));
  auto* curve = static_cast<uint16_t*>(curveBlock->Data());
  MakeFujiCurve(fit, curve);
  fk_stage_get_image get(s);
  fk_stage_fuji_curve map(curve);
  fk_stage_put_image put(s, false);
  fk_pipe pipe;
  pipe.Append(&get, false);
  pipe.Append(&map, false);
  pipe.Append(&put, false);
  RunPipe(pipe, host, s.Bounds());
  return fit.rL;
}

// Expects S as FitFujiCurve left it and the limit from that same fit; any other limit would put S
// and R on different scales.
void RunFujiMerge(dng_image& s, const dng_image& r, double rLimit,
                  dng_host& host) {
  fk_stage_get_two_images get(s, r);
  fk_stage_fuji_merge_sr merge(rLimit);
  fk_stage_put_image put(s, false);
  fk_pipe pipe;
  pipe.Append(&get, false);
  pipe.Append(&merge, false);
  pipe.Append(&put, false);
  RunPipe(pipe, host, s.Bounds());
}

// Takes over both images: S is changed in place and moved out, leaving the caller's pointer null,
// and R is freed on either route.
std::unique_ptr<dng_image> MergeFujiSR(dng_host& host,
                                       std::unique_ptr<dng_image>& s,
                                       std::unique_ptr<dng_image>& r,
                                       const FujiSRParams& params) {
  if (!s) ThrowProgramError("no S image");
  const double f = FujiFractionBelow(params.fFractionLevel, *s, host);
  if (f > params.fMaxFraction || !r) {
    // Nearly all of S is far from clipping: R adds nothing.
    r.reset();
    // Without a fit the ratio between S and R is not measured, so the default one is used.
    RunFujiScale(1.0 / params.fDefaultRatio, *s, host);
  } else {
    PrepareFujiR(host, params, r);
    const double x = FitFujiCurve(params, host, *s, *r);
    RunFujiMerge(*s, *r, x, host);
    r.reset();
  }
  return std::move(s);
}

FujiSRParams FujiSRParams_F700(bool reduced) {
  FujiSRParams p;
  p.fFractionLevel = 0.6;
  p.fMinRScale = 0.75;
  // Reduced images skip the smoothing, and with no offset set here either.
  p.fSmoothR = !reduced;
  p.fRMatrix = dng_matrix_3by3(1.4936, -0.0379, -0.0437, 0.151, 1.2289, -0.2176,
                               -0.0059, 0.1256, 0.8803);
  p.fDefaultRatio = 12.0;
  p.fFitLimit = 0.25;
  p.fCurveLimit = 0.75;
  return p;
}

FujiSRParams FujiSRParams_S3Pro(bool reduced) {
  FujiSRParams p;
  p.fRMatrix = dng_matrix_3by3(1.2139, -0.0258, 0.0003, 0.0054, 1.1473, -0.0289,
                               -0.0047, 0.002, 1.0028);
  // R is shifted by one column at full size only; one whole sample would be a larger shift on a
  // reduced image.
  p.fROffset = reduced ? dng_point_int32(0, 0) : dng_point_int32(0, 1);
  p.fDefaultRatio = 14.0;
  return p;
}

FujiSRParams FujiSRParams_S5Pro(bool reduced) {
  FujiSRParams p;
  p.fRMatrix = dng_matrix_3by3(1.1101, -0.0026, -0.0009, -0.0064, 1.0368,
                               -0.0304, -0.0076, 0.0006, 1.1602);
  p.fROffset = reduced ? dng_point_int32(0, 0) : dng_point_int32(0, 1);
  p.fDefaultRatio = 14.0;
  return p;
}

std::unique_ptr<dng_image> MergeFujiSR_F700(dng_host& host,
                                            std::unique_ptr<dng_image>& s,
                                            std::unique_ptr<dng_image>& r,
                                            bool reduced) {
  return MergeFujiSR(host, s, r, FujiSRParams_F700(reduced));
}

std::unique_ptr<dng_image> MergeFujiSR_S3Pro(dng_host& host,
                                             std::unique_ptr<dng_image>& s,
                                             std::unique_ptr<dng_image>& r,
                                             bool reduced) {
  return MergeFujiSR(host, s, r, FujiSRParams_S3Pro(reduced));
}

std::unique_ptr<dng_image> MergeFujiSR_S5Pro(dng_host& host,
                                             std::unique_ptr<dng_image>& s,
                                             std::unique_ptr<dng_image>& r,
                                             bool reduced) {
  return MergeFujiSR(host, s, r, FujiSRParams_S5Pro(reduced));
}

// Null for a null or unlisted name, so the caller must test the result before calling through it.
FujiSRMerge FujiSRMergeForModel(const char* model) {
  if (!model) return nullptr;
  for (const char* m : {"Fujifilm FinePix F700", "Fujifilm FinePix F710",
                        "Fujifilm FinePix S20Pro"})
    if (MatchText(model, m)) return &MergeFujiSR_F700;
  if (MatchText(model, "Fujifilm FinePix S3Pro")) return &MergeFujiSR_S3Pro;
  for (const char* m : {"Fujifilm FinePix S5Pro", "Fujifilm IS Pro"})
    if (MatchText(model, m)) return &MergeFujiSR_S5Pro;
  return nullptr;
}
