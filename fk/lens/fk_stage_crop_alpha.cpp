/*
 * Copies the colour planes and adds an alpha plane that is opaque inside a transformed rectangle.
 * The constructor maps the four corners and joins them into a left and a right chain of three
 * vertices, with a slope for each segment. Processing then finds where both chains cross each row
 * centre and writes black, a rising ramp, full alpha, a falling ramp and black again. It only
 * reads the members set at construction, so the result for a row does not depend on how the image
 * is tiled.
 */
#include "fk/lens/fk_stage_crop_alpha.h"

#include <algorithm>
#include <cmath>

#include "dng/base/dng_exceptions.h"
#include "dng/color/dng_matrix.h"
#include "dng/image/dng_reference.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_pipe_buffer.h"

namespace {

constexpr uint16_t kBlack = 0x8000;  // -32768 offset-signed: 0

// Points are (row, column). There is no perspective divide, so only affine matrices map correctly.
dng_point_real64 Map(const dng_matrix& m, double v, double h) {
  return dng_point_real64(m[0][0] * v + m[0][1] * h + m[0][2],
                          m[1][0] * v + m[1][1] * h + m[1][2]);
}

// Columns moved per row. A flat segment gets 0 instead of a division by zero, and EdgeAt never
// selects one, because no row centre falls within it.
double Slope(const dng_point_real64& a, const dng_point_real64& b) {
  return b.v > a.v ? (b.h - a.h) / (b.v - a.v) : 0.0;
}

// Where a chain crosses row centre y, and the band width there; `x` and
// `w` keep their defaults when the row misses the chain.
void EdgeAt(const dng_point_real64* chain, const double* slope, double y,
            double& x, double& w) {
  if (y < chain[1].v) {
    if (y > chain[0].v) {
      x = (y - chain[0].v) * slope[0] + chain[0].h;
      // An edge moving 2 columns per row gets a band of 3: the columns it crosses within the row
      // plus one pixel.
      w = std::fabs(slope[0]) + 1.0;
    }
  } else if (y < chain[2].v) {
    x = (y - chain[1].v) * slope[1] + chain[1].h;
    w = std::fabs(slope[1]) + 1.0;
  }
}

int32_t RoundPin(double x, int32_t low, int32_t high) {
  const double r = std::round(x);
  // Comparing before converting keeps values beyond int32_t out of the cast.
  if (!(r >= low)) return low;  // NaN pins low too
  if (r > high) return high;
  return int32_t(r);
}

uint16_t AlphaSample(double a) {
  a = std::clamp(a, 0.0, 1.0);
  // Alpha 0 gives -32768, 0.5 gives 0 and 1 gives 32767.
  return uint16_t(int32_t(a * 65535.0 + 0.5) - 32768);
}

}  // namespace

fk_stage_crop_alpha::fk_stage_crop_alpha(const dng_matrix& matrix,
                                         const dng_rect_int32& crop,
                                         uint32_t planes)
    : fPlanes(planes) {
  if (matrix.Rows() < 2 || matrix.Cols() < 3)
    ThrowProgramError("Bad crop alpha matrix");
  const dng_point_real64 p1 = Map(matrix, crop.t, crop.l);
  const dng_point_real64 p2 = Map(matrix, crop.t, crop.r);
  const dng_point_real64 p3 = Map(matrix, crop.b, crop.l);
  const dng_point_real64 p4 = Map(matrix, crop.b, crop.r);
  // The higher of the two mapped top corners starts both chains. For an upright crop p1 starts
  // them: the right chain's first segment, p1 to p2, is flat, and p2 to p4 carries the whole side.
  if (p2.v < p1.v) {
    fLeft[0] = p2, fLeft[1] = p1, fLeft[2] = p3;
    fRight[0] = p2, fRight[1] = p4, fRight[2] = p3;
  } else {
    fLeft[0] = p1, fLeft[1] = p3, fLeft[2] = p4;
    fRight[0] = p1, fRight[1] = p2, fRight[2] = p4;
  }
  for (int i = 0; i < 2; ++i) {
    fLeftSlope[i] = Slope(fLeft[i], fLeft[i + 1]);
    fRightSlope[i] = Slope(fRight[i], fRight[i + 1]);
  }
  fSupports16 = true;
  fAcceptsSigned16 = true;
  fAcceptsUnsigned16 = false;
  fInPlace = false;
  fDstPlanes = planes + 1;
}

void fk_stage_crop_alpha::Process16Into(fk_pipe&, uint32_t,
                                        fk_pipe_buffer_16& src,
                                        fk_pipe_buffer_16& dst) {
  const dng_rect_int32 area = dst.Area();
  if (area.b <= area.t || area.r <= area.l) return;
  const uint32_t colourPlanes = std::min(fPlanes, src.Planes());
  if (!src.Area().IsEmpty() && colourPlanes > 0)
    dst.Buffer().CopyAreaFrom(src.Buffer(), area, 0, 0, colourPlanes);
  const uint32_t alpha = fPlanes;
  const int32_t rowStep = dst.RowStep();
  const int32_t planeStep = dst.PlaneStep();
  // Every plane of columns [c0, c1) in row `row` becomes black.
  auto blacken = [&](int32_t row, int32_t c0, int32_t c1) {
    if (c1 > c0)
      gDngKernels.SetArea16(dst.Unsigned(row, c0, 0), kBlack, fDstPlanes,
                            uint32_t(c1 - c0), 1, planeStep, 1, rowStep);
  };
  for (int32_t row = area.t; row < area.b; ++row) {
    const double y = row + 0.5;
    // The defaults are crossed on purpose: a row that misses both chains keeps xL > xR and goes
    // black.
    double xL = area.r, wL = 1.0, xR = area.l, wR = 1.0;
    EdgeAt(fLeft, fLeftSlope, y, xL, wL);
    EdgeAt(fRight, fRightSlope, y, xR, wR);
    if (xL > xR) {
      blacken(row, area.l, area.r);
      continue;
    }
    const double hL = wL / 2, hR = wR / 2;
    // Each boundary is pinned to be no less than the one it follows, so the runs below never go
    // backwards. With xL = 10.3 and wL = 1, a is 10 and b is 11, and column 10 gets alpha 0.7.
    const int32_t a = RoundPin(xL - hL, area.l, area.r);
    const int32_t b = RoundPin(xL + hL, a, area.r);
    const int32_t c = RoundPin(xR - hR, a, area.r);
    const int32_t d = RoundPin(xR + hR, c, area.r);
    auto alphaL = [&](double x) {
      return std::clamp(1.0 - ((xL + hL) - x) / wL, 0.0, 1.0);
    };
    auto alphaR = [&](double x) {
      return std::clamp(1.0 - (x - (xR - hR)) / wR, 0.0, 1.0);
    };
    // Ramps write alpha only; colour under them stays as copied, not multiplied by alpha.
    uint16_t* out = dst.Unsigned(row, area.l, alpha);
    const int32_t l = area.l;
    blacken(row, area.l, a);
    // The bands overlap where the shape is narrow, as near a vertex, so both edges cut the same
    // pixel and their alphas multiply.
    if (c < b) {
      for (int32_t col = a; col < d; ++col)
        out[col - l] = AlphaSample(alphaL(col + 0.5) * alphaR(col + 0.5));
    } else {
      for (int32_t col = a; col < b; ++col)
        out[col - l] = AlphaSample(alphaL(col + 0.5));
      if (c > b)
        gDngKernels.SetArea16(out + (b - l), 0x7FFF, 1, uint32_t(c - b), 1, 0,
                              1, 0);
      for (int32_t col = c; col < d; ++col)
        out[col - l] = AlphaSample(alphaR(col + 0.5));
    }
    blacken(row, d, area.r);
  }
}

void AppendCropAlphaStage(dng_host&, fk_pipe& pipe, const dng_matrix& matrix,
                          const dng_rect_int32& crop, uint32_t planes) {
  pipe.Append(new fk_stage_crop_alpha(matrix, crop, planes), true);
}
