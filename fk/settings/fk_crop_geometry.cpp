// The crop's geometry: corners of the rotated rectangle, side lengths,
// aspect, fitting into the image, pixel corners and the render transform.
#include <algorithm>
#include <cmath>
#include <utility>

#include "fk/settings/fk_crop_params.h"

namespace {

// In fractions of the image: on a side of 10000 pixels it is a thousandth of a pixel.
constexpr double kAxisTolerance = 1e-7;

double Radians(double degrees) { return degrees * M_PI / 180.0; }

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
int32_t RoundCrop(double x) { return int32_t(std::round(x)); }

}  // namespace

// Gives the step from the stored top-left corner to the next corner, by projecting the diagonal
// onto the side that runs at fAngle. Multiplying by `a` brings horizontal fractions to the
// vertical unit, so `a` must not be 0. With height 0.6, width 0.2, 45 degrees and `a` 1, t is 1, d
// is 2, and both offsets are 0.4; at angle 0 they are 0 and the width.
void fk_crop_params::CornerOffsets(double a, double& dv, double& dh) const {
  const double t = std::tan(Radians(fAngle));
  const double k = t * t;
  const double d = 1.0 + k;
  dv = ((fBottom - fTop) * k + (fRight - fLeft) * a * t) / d;
  dh = ((fBottom - fTop) * t / a + (fRight - fLeft)) / d;
}

// The stored corners are one diagonal; the other two follow from the offsets, mirrored about the
// middle. The four run round the perimeter, so neighbours in the array share a side, which
// SideLengths and PerimeterSamples rely on.
fk_crop_params::corners fk_crop_params::Corners(double a) const {
  double dv = 0.0;
  double dh = 0.0;
  CornerOffsets(a, dv, dh);
  corners r;
  r.c[0] = dng_point_real64(fTop, fLeft);
  r.c[1] = dng_point_real64(fTop + dv, fLeft + dh);
  r.c[2] = dng_point_real64(fBottom, fRight);
  r.c[3] = dng_point_real64(fBottom - dv, fRight - dh);
  if (dh < 0.0) {
    // A negative dh puts the second corner left of the first. Swapping both pairs keeps c[0] and
    // c[3] on the left, as FitInImage's extents expect, but c[0] and c[2] are then no longer the
    // stored corners.
    std::swap(r.c[0], r.c[1]);
    std::swap(r.c[2], r.c[3]);
  }
  return r;
}

void fk_crop_params::SideLengths(double a, double& first,
                                 double& second) const {
  const corners r = Corners(a);
  // Horizontal distances are scaled by `a` so both sides share a unit: a full, unrotated crop with
  // `a` 1.5 has sides 1.5 and 1.
  first = std::hypot((r.c[0].h - r.c[1].h) * a, r.c[0].v - r.c[1].v);
  second = std::hypot((r.c[1].h - r.c[2].h) * a, r.c[1].v - r.c[2].v);
}

double fk_crop_params::LengthRatio(double a) const {
  if (!IsValid()) return 0.0;
  double first = 0.0;
  double second = 0.0;
  SideLengths(a, first, second);
  // 0 stands for no ratio, both for an invalid crop and for one whose second side has no length.
  return second > 0.0 ? first / second : 0.0;
}

// Keeps the middle and the angle and only ever shortens one side, so the result stays within the
// old rectangle. Sides 1.0 and 1.2 with ratio 1.5 are portrait: the ratio becomes 0.667, and as
// 0.833 is larger, the first side shrinks to 0.8.
void fk_crop_params::SetAspect(double ratio, double a) {
  if (ratio == 0.0) return;
  const corners r = Corners(a);
  const double cv = (r.c[0].v + r.c[2].v) / 2.0;
  const double ch = (r.c[0].h + r.c[2].h) / 2.0;
  double l1 = 0.0;
  double l2 = 0.0;
  SideLengths(a, l1, l2);
  // Written negated so that a NaN length also leaves the crop unchanged.
  if (!(l2 > 0.0)) return;
  // The crop keeps its orientation: a portrait crop takes the ratio's
  // portrait form.
  if ((ratio >= 1.0) != (l1 / l2 >= 1.0)) ratio = 1.0 / ratio;
  if (l1 / l2 < ratio)
    l2 = l1 / ratio;
  else
    l1 = ratio * l2;
  // Rebuilds half the diagonal from half of each side, the reverse of CornerOffsets. Dividing by
  // `a` turns the horizontal part back into a fraction of the width.
  const double theta = Radians(fAngle);
  const double dh = (std::cos(theta) * l1 - std::sin(theta) * l2) / 2.0 / a;
  const double dv = (std::sin(theta) * l1 + std::cos(theta) * l2) / 2.0;
  fTop = cv - dv;
  fLeft = ch - dh;
  fBottom = cv + dv;
  fRight = ch + dh;
}

void fk_crop_params::FitInImage(double a, const fk_crop_warp* warp) {
  corners r = Corners(a);
  double minH = std::min(r.c[0].h, r.c[3].h);
  double maxH = std::max(r.c[1].h, r.c[2].h);
  double minV = std::min(r.c[0].v, r.c[1].v);
  double maxV = std::max(r.c[3].v, r.c[2].v);

  // One factor for both axes keeps the shape. With an extent of 1.25 every corner moves to 0.8 of
  // its distance from the middle, leaving an extent of 1.
  const double s = std::max(maxH - minH, maxV - minV);
  if (s > 1.0) {
    const double cv = (r.c[0].v + r.c[2].v) / 2.0;
    const double ch = (r.c[0].h + r.c[2].h) / 2.0;
    auto scale = [&](double& v, double& h) {
      v = cv + (v - cv) / s;
      h = ch + (h - ch) / s;
    };
    for (dng_point_real64& p : r.c) scale(p.v, p.h);
    scale(minV, minH);
    scale(maxV, maxH);
  }
  double shiftV = 0.0;
  double shiftH = 0.0;
  // The extents are at most 1 after the scaling, up to rounding, so a shift that brings one edge
  // in does not push the opposite one out. Extents of -0.1 and 0.7 give a shift of 0.1.
  if (minH < 0.0) shiftH = -minH;
  if (minV < 0.0) shiftV = -minV;
  if (maxH + shiftH > 1.0) shiftH -= maxH + shiftH - 1.0;
  if (maxV + shiftV > 1.0) shiftV -= maxV + shiftV - 1.0;
  // If Corners swapped the pairs, this stores the other diagonal, which with the same angle
  // describes the same rectangle.
  fTop = r.c[0].v + shiftV;
  fLeft = r.c[0].h + shiftH;
  fBottom = r.c[2].v + shiftV;
  fRight = r.c[2].h + shiftH;
  if (fConstrainToWarp && warp) ConstrainToWarp(a, *warp);
}

void fk_crop_params::Normalize(const fk_crop_image& image) {
  if (!IsValid()) {
    SetEmpty();
    return;
  }
  std::unique_ptr<fk_crop_warp> warp;
  if (fConstrainToWarp) warp = image.MakeWarp();
  const double a = image.PixelAspect();
  // Fitting comes before the aspect because SetAspect only trims and so cannot push the crop back
  // over the image's edge.
  FitInImage(a, warp.get());
  // A size needs both numbers positive to give a ratio; otherwise it is cleared and the fitted
  // shape stays.
  if (fUnit != kNoSize) {
    if (fWidth > 0.0 && fHeight > 0.0)
      SetAspect(fWidth / fHeight, a);
    else
      ClearSize();
  }
}

// ---- constraining to a warp
// --------------------------------------------------

namespace {

// Must stay four times kPerSide and match the array size in PerimeterSamples, as a sample's index
// divided by kPerSide selects its side.
constexpr int kSamples = 128;
constexpr int kPerSide = 32;
constexpr double kCropMargin = 1e-6;

bool InUnit(const dng_point_real64& p, double eps) {
  return p.v >= -eps && p.v <= 1.0 + eps && p.h >= -eps && p.h <= 1.0 + eps;
}

// The point and its mapped position must both lie in the unit square, so a warp cannot let the
// crop leave the image itself.
bool Inside(const fk_crop_warp& warp, const dng_point_real64& p, double eps) {
  return InUnit(p, eps) && InUnit(warp.Map(p), eps);
}

dng_point_real64 Lerp(const dng_point_real64& p, const dng_point_real64& q,
                      double t) {
  return dng_point_real64(p.v + (q.v - p.v) * t, p.h + (q.h - p.h) * t);
}

// The last inside fraction (margin `eps`) from inside `p` towards outside
// `q`.
double Boundary(const fk_crop_warp& warp, const dng_point_real64& p,
                const dng_point_real64& q, double eps = 0.0) {
  // Bisects until the bracket spans at most 1e-8 of the image, so a longer path takes more
  // halvings. The tiny floor avoids a division by zero; paths of 1e-8 or shorter skip the loop and
  // return 0. The search assumes `p` is inside and finds one crossing.
  const double length = std::max(std::hypot(q.v - p.v, q.h - p.h), 1e-300);
  double lo = 0.0;
  double hi = 1.0;
  while (hi - lo > 1e-8 / length) {
    const double mid = (lo + hi) / 2.0;
    if (Inside(warp, Lerp(p, q, mid), eps))
      lo = mid;
    else
      hi = mid;
  }
  // The low end is returned because it was tested inside, or is the start itself; the high end may
  // be outside.
  return lo;
}

dng_point_real64 ScaledAbout(const dng_point_real64& m,
                             const dng_point_real64& p, double f) {
  return dng_point_real64(m.v + (p.v - m.v) * f, m.h + (p.h - m.h) * f);
}

}  // namespace

void fk_crop_params::PerimeterSamples(double a, dng_point_real64 s[128]) const {
  const corners r = Corners(a);
  for (int i = 0; i < kSamples; ++i) {
    const int side = i / kPerSide;
    // The fraction stops at 31/32, so no corner is sampled twice: samples 0, 32, 64 and 96 are the
    // corners, and sample 40 lies a quarter along the second side.
    const double f = double(i % kPerSide) / kPerSide;
    s[i] = Lerp(r.c[side], r.c[(side + 1) % 4], f);
  }
}

bool fk_crop_params::ImageInsideRegion(uint32_t rows, uint32_t columns,
                                       const fk_crop_warp& region) {
  fk_crop_params image;
  image.SetFull();
  // Pulls the border in by one pixel. With two columns or fewer that would leave no width, so the
  // full extent is kept.
  if (columns > 2) {
    image.fLeft = 1.0 / columns;
    image.fRight = 1.0 - 1.0 / columns;
  }
  if (rows > 2) {
    image.fTop = 1.0 / rows;
    image.fBottom = 1.0 - 1.0 / rows;
  }
  dng_point_real64 samples[kSamples];
  image.PerimeterSamples(1.0, samples);
  // Tests points on the border only, and only where they map to; one outside decides the answer.
  for (const dng_point_real64& p : samples)
    if (!InUnit(region.Map(p), kCropMargin)) return false;
  return true;
}

// The crop's own frame (its rotation with the pixel aspect) is affine in
// the image's fractions, so moving and scaling the stored corners about
// the middle moves and scales the frame's rectangle alike; the image's
// orientation is the warp's business (see fk_crop_warp).
void fk_crop_params::ConstrainToWarp(double a, const fk_crop_warp& warp) {
  // Four passes edit the stored corners in place: shift, shrink, grow back, re-centre. The order
  // matters, since the later passes search with Boundary from samples that should already be
  // inside. The angle never changes, and uniform scaling keeps the shape.
  if (!IsValid()) return;
  auto middle = [&] {
    return dng_point_real64((fTop + fBottom) / 2.0, (fLeft + fRight) / 2.0);
  };
  auto move = [&](double dv, double dh) {
    fTop += dv;
    fBottom += dv;
    fLeft += dh;
    fRight += dh;
  };
  auto scale = [&](double f) {
    const dng_point_real64 m = middle();
    fTop = m.v + (fTop - m.v) * f;
    fBottom = m.v + (fBottom - m.v) * f;
    fLeft = m.h + (fLeft - m.h) * f;
    fRight = m.h + (fRight - m.h) * f;
  };
  auto width = [&] {
    double first = 0.0;
    double second = 0.0;
    SideLengths(a, first, second);
    // One side is enough to compare sizes, because `scale` changes both sides by the same factor.
    return second;
  };
  dng_point_real64 s[kSamples];
  // Taken before any move, as the last pass works back toward it.
  const dng_point_real64 oldCentre = middle();

  // The centre of what the warp keeps.
  dng_point_real64 target(0.0, 0.0);
  for (const dng_point_real64& corner :
       {dng_point_real64(0, 0), dng_point_real64(0, 1), dng_point_real64(1, 1),
        dng_point_real64(1, 0)}) {
    const dng_point_real64 m = warp.Map(corner);
    target.v += m.v / 4.0;
    target.h += m.h / 4.0;
  }
  target.v = std::clamp(target.v, 0.0, 1.0);
  target.h = std::clamp(target.h, 0.0, 1.0);

  // Shift: an outside sample moves toward the target as far as it comes
  // in; when even the whole offset leaves it out, the crop moves all the
  // way and the pass ends.
  for (int i = 0; i < kSamples; ++i) {
    // Recomputed each time, because a move for an earlier sample has shifted all of them.
    PerimeterSamples(a, s);
    if (Inside(warp, s[i], kCropMargin)) continue;
    const dng_point_real64 m = middle();
    const double dv = target.v - m.v;
    const double dh = target.h - m.h;
    const dng_point_real64 moved(s[i].v + dv, s[i].h + dh);
    if (Inside(warp, moved, 0.0)) {
      // Searches back from the moved position, which is inside. If 0.75 of the way back is still
      // inside, only a quarter of the offset is needed.
      const double t = Boundary(warp, moved, s[i]);
      move((1.0 - t) * dv, (1.0 - t) * dh);
    } else {
      move(dv, dh);
      break;
    }
  }
  // Recorded before the shrink: this is the size the growing pass tries to regain.
  const double shiftedWidth = width();

  // Shrink: each sample still outside pulls the crop in about its middle.
  if (Inside(warp, middle(), 0.0)) {
    for (int i = 0; i < kSamples; ++i) {
      PerimeterSamples(a, s);
      if (Inside(warp, s[i], 0.0)) continue;
      // Boundary starts from the middle, hence the test before the loop. A sample that is inside
      // up to 0.9 of its distance scales the whole crop by 0.9.
      scale(Boundary(warp, middle(), s[i]));
    }
  }

  // Grow back toward the shifted size while every scaled sample stays in.
  for (int round = 0; round < 4; ++round) {
    const double current = width();
    if (!(current > 0.0)) break;
    double f = shiftedWidth / current;
    if (f <= 1.0) break;
    PerimeterSamples(a, s);
    const dng_point_real64 m = middle();
    for (int i = 0; i < kSamples; ++i) {
      if (i == round * kPerSide) continue;
      const dng_point_real64 scaled = ScaledAbout(m, s[i], f);
      if (Inside(warp, scaled, kCropMargin)) continue;
      const double t = Boundary(warp, s[i], scaled);
      // Turns the fraction of the path into a scale: with f 1.2 and half the path inside, the crop
      // may grow by 1.1. Later samples are then tested against this smaller f.
      f = std::min(f, 1.0 + t * (f - 1.0));
    }
    if (!(f > 1.0)) break;
    scale(f);
  }

  // Re-centre toward the old centre. A direction's largest fraction is
  // the least of the samples' boundary fractions along it; `blocker` is
  // the sample that set it.
  auto largestFraction = [&](double dv, double dh, int* blocker) {
    PerimeterSamples(a, s);
    double f = 1.0;
    for (int i = 0; i < kSamples; ++i) {
      const dng_point_real64 q(s[i].v + dv, s[i].h + dh);
      if (Inside(warp, q, 0.0)) continue;
      const double t = Boundary(warp, s[i], q, 0.0);
      if (t < f) {
        f = t;
        // Written only when a sample limits the move, so the caller's -1 survives an unhindered
        // one.
        if (blocker) *blocker = i;
      }
    }
    return f;
  };
  dng_point_real64 left(oldCentre.v - middle().v, oldCentre.h - middle().h);
  auto apply = [&](double dv, double dh, double f) {
    move(dv * f, dh * f);
    // `left` has to follow every move, since each later attempt aims at what remains of the
    // offset.
    left.v -= dv * f;
    left.h -= dh * f;
  };
  // Stops when the remaining offset is negligible, when a round moves nothing, or after 20 rounds.
  for (int step = 0; step < 20; ++step) {
    if (std::fabs(left.v) < 1e-8 && std::fabs(left.h) < 1e-8) break;
    const dng_point_real64 before = middle();

    // The whole offset.
    int blocker = -1;
    const dng_point_real64 whole = left;
    const double f = largestFraction(whole.v, whole.h, &blocker);
    PerimeterSamples(a, s);
    // Copied before the move, because later calls to largestFraction overwrite `s`.
    const dng_point_real64 blocked = blocker >= 0 ? s[blocker] : s[0];
    apply(whole.v, whole.h, f);

    // Along the boundary where it was blocked: two boundary points of the
    // blocking sample, for offsets 0.0001 apart, give its direction.
    const double length = std::hypot(whole.v, whole.h);
    if (blocker >= 0 && length > 0.0) {
      // A small step at right angles to the offset. Searching toward both end points gives two
      // nearby boundary points, and their difference approximates the boundary's direction.
      const double nv = -whole.h / length * 1e-4;
      const double nh = whole.v / length * 1e-4;
      const dng_point_real64 q1(blocked.v + whole.v, blocked.h + whole.h);
      const dng_point_real64 q2(q1.v + nv, q1.h + nh);
      const dng_point_real64 b1 =
          Lerp(blocked, q1, Boundary(warp, blocked, q1, 0.0));
      const dng_point_real64 b2 =
          Lerp(blocked, q2, Boundary(warp, blocked, q2, 0.0));
      const double uv = b2.v - b1.v;
      const double uh = b2.h - b1.h;
      const double ul = std::hypot(uv, uh);
      if (ul > 0.0) {
        // Projects the remaining offset onto that direction. A direction of (0, 0.0001) and a
        // remainder of (0.02, 0.05) give 500, so the slide is (0, 0.05) and the blocked part is
        // dropped.
        const double along = (left.v * uv + left.h * uh) / (ul * ul);
        const double tv = uv * along;
        const double th = uh * along;
        if (tv != 0.0 || th != 0.0)
          apply(tv, th, largestFraction(tv, th, nullptr));
      }
    }

    // Each component alone: the second (columns), then the first.
    if (left.h != 0.0)
      apply(0.0, left.h, largestFraction(0.0, left.h, nullptr));
    // Measured afresh, since the column move has changed both the samples and what is left.
    if (left.v != 0.0)
      apply(left.v, 0.0, largestFraction(left.v, 0.0, nullptr));

    const dng_point_real64 after = middle();
    // Exact equality is meant: with no movement at all the next round would repeat this one.
    if (after.v == before.v && after.h == before.h) break;  // blocked
  }
}

void fk_crop_params::PixelRectangles(uint32_t width, uint32_t height, double a,
                                     dng_point_int32 pixels[4]) const {
  // Rounds one corner, the size and the skews instead of all four corners, so opposite sides stay
  // exactly equal in whole pixels.
  const corners r = Corners(a);
  const int32_t W = int32_t(width);
  const int32_t H = int32_t(height);
  const int32_t w =
      std::clamp(RoundCrop((r.c[1].h - r.c[0].h) * W), 1, std::max(W, 1));
  const int32_t h =
      std::clamp(RoundCrop((r.c[3].v - r.c[0].v) * H), 1, std::max(H, 1));
  // The skew is limited to the room the size leaves, so the whole figure is never taller than the
  // image: with H 100 and h 90 it stays within -10 to 10.
  const int32_t rowSkew = std::clamp(RoundCrop((r.c[1].v - r.c[0].v) * H),
                                     -std::max(H - h, 0), std::max(H - h, 0));
  const int32_t colSkew = std::clamp(RoundCrop((r.c[3].h - r.c[0].h) * W),
                                     -std::max(W - w, 0), std::max(W - w, 0));
  dng_point_int32 p[4];
  p[0] = dng_point_int32(RoundCrop(r.c[0].v * H), RoundCrop(r.c[0].h * W));
  p[1] = dng_point_int32(p[0].v + rowSkew, p[0].h + w);
  p[3] = dng_point_int32(p[0].v + h, p[0].h + colSkew);
  p[2] = dng_point_int32(p[3].v + rowSkew, p[3].h + w);

  auto shift = [&](int32_t dv, int32_t dh) {
    for (dng_point_int32& q : p) {
      q.v += dv;
      q.h += dh;
    }
  };
  auto minOf = [&](auto field) {
    return std::min({p[0].*field, p[1].*field, p[2].*field, p[3].*field});
  };
  auto maxOf = [&](auto field) {
    return std::max({p[0].*field, p[1].*field, p[2].*field, p[3].*field});
  };
  // One pixel at a time, as far as the image allows.
  for (int32_t guard = 0; minOf(&dng_point_int32::h) < 0 && guard <= W; ++guard)
    shift(0, 1);
  // The guard bounds each loop by the image's size, so it ends even if the figure cannot fit.
  // Corners may equal W or H but not exceed them.
  for (int32_t guard = 0; maxOf(&dng_point_int32::h) > W && guard <= W; ++guard)
    shift(0, -1);
  for (int32_t guard = 0; minOf(&dng_point_int32::v) < 0 && guard <= H; ++guard)
    shift(1, 0);
  for (int32_t guard = 0; maxOf(&dng_point_int32::v) > H && guard <= H; ++guard)
    shift(-1, 0);
  for (int i = 0; i < 4; ++i) pixels[i] = p[i];
}

void fk_crop_params::SnapToPixels(corners& c,
                                  const dng_point_int32& imageSize) {
  if (imageSize.v <= 0 || imageSize.h <= 0) return;
  const double top = c.c[0].v;
  const double left = c.c[0].h;
  const double bottom = c.c[2].v;
  const double right = c.c[2].h;
  // A full crop is already on the image's edges and returns unchanged.
  if (top == 0.0 && left == 0.0 && bottom == 1.0 && right == 1.0) return;
  auto near = [](double x, double y) {
    return std::fabs(x - y) <= kAxisTolerance;
  };
  // Only an unrotated crop is snapped; rounding the corners of a rotated one would bend its right
  // angles.
  const bool aligned = near(c.c[1].v, top) && near(c.c[1].h, right) &&
                       near(c.c[3].v, bottom) && near(c.c[3].h, left);
  if (!aligned) return;
  const double H = imageSize.v;
  const double W = imageSize.h;
  // Rounds to a whole pixel and back to a fraction: a left edge of 0.1234 on 1000 columns becomes
  // 0.123.
  const double t = std::round(top * H) / H;
  const double l = std::round(left * W) / W;
  const double b = std::round(bottom * H) / H;
  const double r = std::round(right * W) / W;
  c.c[0] = dng_point_real64(t, l);
  c.c[1] = dng_point_real64(t, r);
  c.c[2] = dng_point_real64(b, r);
  c.c[3] = dng_point_real64(b, l);
}

dng_matrix_3by3 fk_crop_params::MakeTransform(
    double a, const dng_rect_int32& area, double outWidth, double outHeight,
    const dng_point_int32& imageSize) const {
  corners r = Corners(a);
  SnapToPixels(r, imageSize);
  // At least 1, so an empty area does not divide by zero.
  const double areaW = std::max(1.0, double(area.W()));
  const double areaH = std::max(1.0, double(area.H()));
  const dng_matrix_3by3 n(1.0 / areaW, 0.0, -double(area.l) / areaW,  //
                          0.0, 1.0 / areaH, -double(area.t) / areaH,  //
                          0.0, 0.0, 1.0);
  // The crop's own frame: c0 at the origin, c1 and c3 one unit along its
  // first and second sides.
  const dng_point_real64& c0 = r.c[0];
  const dng_point_real64& c1 = r.c[1];
  const dng_point_real64& c3 = r.c[3];
  const dng_matrix_3by3 frame(c1.h - c0.h, c3.h - c0.h, c0.h,  //
                              c1.v - c0.v, c3.v - c0.v, c0.v,  //
                              0.0, 0.0, 1.0);
  // The frame takes the unit square to the crop, so its inverse takes image fractions to crop
  // fractions. A crop with a zero side has no inverse, so callers need a valid one.
  const dng_matrix_3by3 b(MatrixInvert(frame));
  const dng_matrix_3by3 s(outWidth, outHeight, 1.0);
  // Applied right to left, horizontal coordinate first: area pixels to fractions, to crop
  // fractions, to output pixels. For an unrotated crop from 0.25 to 0.75 of a 1000 wide area
  // starting at 0, and output 500 wide, column 500 becomes 0.5, then 0.5, then 250.
  return dng_matrix_3by3(s * b * n);
}
