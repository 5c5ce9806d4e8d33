// The algorithms that rewrite one-dimensional tables: inversion, merging
// with following steps, slope enforcement, smoothing and the fit of the
// power extension of type 5 curves.
#include "chrel/icc/icc_step_1d_table.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "chrel/core/chrel_globals.h"
#include "chrel/icc/icc_1d_table_limits.h"
#include "chrel/icc/icc_step_matrix.h"

namespace chrel {

namespace {

constexpr double kSmallestRise = 1.0 / 1048576.0;

// Inverts a non-decreasing copy m (last + 2 floats) of the entries in one
// forward scan. Flat parts become steep, so values past the curve's range
// run out to the entry limits.
template <class Step>
void InvertIncreasing(Step* step, uint32_t last, float* m) {
  m[0] = ChrelLimitEntry(step->GetEntry(0));
  for (uint32_t i = 1; i <= last; ++i)
    m[i] = ChrelLimitEntry(std::max(m[i - 1], step->GetEntry(i)));
  // When y reaches the top, s equals last; this duplicate lets m[s + 1] be read there.
  m[last + 1] = m[last];
  uint32_t s = 0;
  for (uint32_t k = 0; k <= last; ++k) {
    // s becomes the last entry not above y, or 0 when y lies below the curve, and never moves back
    // because y grows. With last = 2 and m = 0, 0.25, 1, y = 0.5 gives s = 1 and 0.5 + 0.25 /
    // (0.75 * 2) = 0.667.
    const double y = double(k) / last;
    while (s + 1 <= last && m[s + 1] <= y) ++s;
    const double rise = std::max(double(m[s + 1]) - m[s], kSmallestRise);
    step->SetEntry(k, double(s) / last + (y - m[s]) / (rise * last));
  }
}

// The extension of an inverted type 5 curve: it starts below the run of
// 1.0 at the top, and the power law is inverted.
template <class Step>
void InvertTail(Step* step, uint32_t last, ICCKernelWord& lastDistinct,
                float e[4]) {
  // With 1.0 from entry 250 up, l stops at 251, so the entry just below it is the first 1.0.
  uint32_t l = last;
  while (l > 2 && step->GetEntry(l - 1) == 1.0f &&
         step->GetEntry(l - 2) == step->GetEntry(l - 1))
    --l;
  lastDistinct.u = l;
  // Solving y = (e1 x + e2)^e0 + e3 for x and moving e1^e0 inside the power gives the same form
  // again. For 2, 2, 0, 1 the result is 0.5, 0.25, -0.25, 0, which takes 5 back to 1.
  const double e0 = e[0], e1 = e[1], e2 = e[2], e3 = e[3];
  const double scale = std::pow(e1, e0);
  e[0] = float(1 / e0);
  e[1] = float(1 / scale);
  e[2] = float(-e3 / scale);
  e[3] = float(-e2 / e1);
}

// The last entry before the flat run at the top, not below `floor`.
template <class Step>
uint32_t LastDistinctEntry(Step* step, uint32_t last, uint32_t floor) {
  // A table flat from entry 250 to the top gives 250. The floor leaves room below l for the slope
  // windows of FitPower.
  uint32_t l = last;
  while (l > floor && step->GetEntry(l) == step->GetEntry(l - 1)) --l;
  return l;
}

// Fits (E1 x + E2)^E0 + E3 to the slopes just below entry l; the second
// slope window lies `offset` entries lower.
template <class Step>
void FitPower(Step* step, uint32_t last, uint32_t l, uint32_t offset,
              float e[4]) {
  // Index -1 is the copy of entry 0 kept before the table.
  auto entry = [&](int64_t i) -> double {
    return step->GetEntry(uint32_t(std::max<int64_t>(i, 0)));
  };
  // The median of 21 neighbouring differences, so that a few uneven steps do not set the slope.
  auto medianSlope = [&](int64_t from) {
    std::array<double, 21> slopes;
    for (int64_t k = 0; k < 21; ++k)
      slopes[size_t(k)] =
          (entry(l - from - k) - entry(l - from - k - 1)) * double(last);
    std::nth_element(slopes.begin(), slopes.begin() + 10, slopes.end());
    return slopes[10];
  };
  const double m1 = medianSlope(0);
  const double m2 = medianSlope(offset);
  const double xl = double(l) / last;
  // For (E1 x)^g + E3, the second derivative times x over the first is g - 1. The two slope
  // windows lie offset / last apart, so their difference over that distance stands for the second
  // derivative; x^2 comes out as about 2.
  const double gamma =
      m1 == 0 ? 1 : (m1 - m2) * double(last) / offset * xl / m1 + 1;
  double e0, e1, e3;
  // A curve that does not rise at l continues as the constant entry(l); an exponent outside 0.1 to
  // 10 is replaced by the line y = x.
  if (m1 <= 0) {
    e0 = 1;
    e1 = 0;
    e3 = entry(l);
  } else if (gamma < 0.1 || gamma > 10) {
    e0 = 1;
    e1 = 1;
    e3 = 0;
  } else {
    e0 = gamma;
    // Solves g E1^g x^(g - 1) = m1 at xl, so the slope matches; E3 then carries the curve through
    // entry l.
    e1 = std::pow((m1 / gamma) / std::pow(xl, gamma - 1), 1 / gamma);
    e3 = entry(l) - std::pow(e1 * xl, gamma);
  }
  e[0] = float(e0);
  e[1] = float(e1);
  e[2] = 0;
  e[3] = float(e3);
}

ICCStep1DTable* AsTable(ICCEngineStep* step) {
  const ICCStepKind kind = step->Kind();
  return kind == kStepSmall1DTable || kind == kStepLarge1DTable
             ? static_cast<ICCStep1DTable*>(step)
             : nullptr;
}

bool IsSampledSmall(ICCEngineStep* step) {
  return step->Kind() == kStepSmall1DTable &&
         static_cast<ICCStepSmall1DTable*>(step)->Type() == kCurveSampled;
}

}  // namespace

// ---------------------------------------------------------------- inversion

void ICCStepSmall1DTable::Invert() {
  float* p = fParameters;
  switch (fType) {
    case kCurveOffsetPower: {
      // y = (a x + b)^g + c becomes x = (y / a^g - c / a^g)^(1 / g) - b / a. The split type adds
      // the limit at y = c, below which a linear part with slope and offset 0 applies.
      const double g = p[0], a = p[1], b = p[2], c = p[3];
      const double ag = std::pow(a, g);
      const double inverse[7] = {1 / g, 1 / ag, -c / ag, 0, c, -b / a, 0};
      const double twiceAtZero =
          c > 0 ? 0 : 2 * (std::pow(std::max(-c / ag, 0.0), 1 / g) - b / a);
      for (int k = 0; k < 7; ++k) p[k] = float(inverse[k]);
      p[7] = float(twiceAtZero);
      SetType(kCurveSplitPower);
      return;
    }
    case kCurveSplitPower: {
      const double g = p[0], a = p[1], b = p[2], c = p[3], d = p[4], e = p[5],
                   f = p[6];
      const double ag = std::pow(a, g);
      // The linear part y = c x + f becomes y / c - f / c, and the split moves to that part's
      // output at d. Slope 1 / 12.92 with d = 0.04045 and f = 0 gives slope 12.92 and a split near
      // 0.00313. A flat linear part has no inverse and gets zeros.
      const double inverse[7] = {1 / g,
                                 1 / ag,
                                 -e / ag,
                                 c == 0 ? 0 : 1 / c,
                                 c * d + f,
                                 -b / a,
                                 c == 0 ? 0 : -f / c};
      // Taken from whichever part covers input 0: the linear one when the split is above 0, else
      // the power part.
      const double twiceAtZero =
          inverse[4] > 0
              ? 2 * inverse[6]
              : 2 * (std::pow(std::max(inverse[2], 0.0), inverse[0]) +
                     inverse[5]);
      for (int k = 0; k < 7; ++k) p[k] = float(inverse[k]);
      p[7] = float(twiceAtZero);
      return;
    }
    case kCurveSquareRoot:
    case kCurveGamma:
      // Checked before the entries change, so a refused curve stays whole.
      if (!(p[0] > 0)) ThrowChrelException(kChrelBadProfile);
      break;
    default:
      break;
  }
  InvertEntries();
  if (fType == kCurveSquareRoot) {
    p[0] = 1 / p[0];
    SetType(kCurveGamma);
    return;
  }
  InvertParameters();
}

// InvertIncreasing needs a rising table, so a falling curve f is first mirrored to f(1 - x). The
// inverse of that is 1 - f^-1(y), which the complement turns into f^-1(y).
void ICCStepSmall1DTable::InvertEntries() {
  if (IsDecreasing()) {
    Reverse();
    InvertEntries();
    InvertParameters();
    Complement();
    return;
  }
  std::array<float, kLast + 2> m;
  InvertIncreasing(this, kLast, m.data());
}

void ICCStepSmall1DTable::InvertParameters() {
  if (fType == kCurveSampledExtended) {
    InvertTail(this, kLast, fRecord.words[3], fExtension);
  } else if (fType == kCurveGamma) {
    if (!(fParameters[0] > 0)) ThrowChrelException(kChrelBadProfile);
    fParameters[0] = 1 / fParameters[0];
  }
}

void ICCStepLarge1DTable::Invert() {
  auto invertParameters = [this] {
    if (fType == kCurveSampledExtended)
      InvertTail(this, fN, fRecord.words[3], fExtension);
  };
  if (IsDecreasing()) {
    Reverse();
    Invert();
    Complement();
    invertParameters();
    return;
  }
  ICCLargeTableData m(fOwner, fN);
  InvertIncreasing(this, fN, m.Entries());
  invertParameters();
}

// ---------------------------------------------------------------- merging

bool ICCStepSmall1DTable::MergeWithNext() {
  if (fType != kCurveSampled) return false;
  for (ICCEngineStep* step = Next(); step; step = step->Next()) {
    if (ICCStep1DTable* table = AsTable(step)) {
      // Curves of different channels commute.
      if (table->Channel() != fChannel) continue;
      if (step->Kind() == kStepSmall1DTable) {
        if (!IsSampledSmall(step)) return false;
        for (uint32_t i = 0; i <= kLast; ++i)
          SetEntry(i, table->EvaluateAt(GetEntry(i)));
        table->SetIdentityRamp();
        return true;
      }
      auto* large = static_cast<ICCStepLarge1DTable*>(step);
      if (large->Type() != kCurveSampled) return false;
      const uint32_t n = large->LastIndex();
      // The product goes into the large table, keeping its grid. It is collected first because
      // EvaluateAt still reads the entries being replaced.
      std::vector<double> composed(size_t(n) + 1);
      for (uint32_t q = 0; q <= n; ++q)
        composed[q] = large->EvaluateAt(EvaluateAt(large->Position(q)));
      for (uint32_t q = 0; q <= n; ++q) large->SetEntry(q, composed[q]);
      SetIdentityRamp();
      return true;
    }
    if (step->Kind() == kStep3by4Matrix) return MergeIntoMatrix(step);
    return false;
  }
  return false;
}

bool ICCStepSmall1DTable::MergeIntoMatrix(ICCEngineStep* matrixStep) {
  auto* matrix = static_cast<ICCStep3by4Matrix*>(matrixStep);
  if (matrix->FloatMode()) return false;
  const uint32_t c = fChannel;
  auto columnZero = [&] {
    for (int r = 0; r < 3; ++r)
      if (matrix->FixedCoefficient(r, int(c)) != 0) return false;
    return true;
  };
  // The matrix ignores this channel, so the curve does not matter.
  if (c >= 3 || columnZero()) {
    SetIdentityRamp();
    return true;
  }
  ICCEngineStep* after = matrix->Next();
  if (after && after->Kind() == kStep3by4Matrix) return false;
  // Row and column c must be zero off the diagonal. Output c is then scale * input c + offset and
  // the curve feeds no other output, so both can move into the curve: with 0.5 and 0.25, an entry
  // of 0.8 becomes 0.65.
  for (int k = 0; k < 3; ++k) {
    if (k == int(c)) continue;
    if (matrix->FixedCoefficient(int(c), k) != 0 ||
        matrix->FixedCoefficient(k, int(c)) != 0)
      return false;
  }
  ChrelMatrix3by4 m = matrix->Matrix();
  const double scale = m.c[c][c], offset = m.c[c][3];
  for (uint32_t i = 0; i <= kLast; ++i)
    SetEntry(i, scale * GetEntry(i) + offset);
  m.c[c][c] = 1;
  m.c[c][3] = 0;
  matrix->SetMatrix(m);
  // A row that already had scale 1 and offset 0 is not reported as a merge.
  return !(scale == 1 && offset == 0);
}

bool ICCStepLarge1DTable::MergeWithNext() {
  if (fType != kCurveSampled) return false;
  for (ICCEngineStep* step = Next(); step; step = step->Next()) {
    if (step->Kind() == kStepLarge1DTable) {
      if (static_cast<ICCStep1DTable*>(step)->Channel() == fChannel)
        return false;
      continue;
    }
    // Tested before the channel, so a small curve of another type ends the search even on another
    // channel, as does a matrix.
    if (!IsSampledSmall(step)) return false;
    auto* small = static_cast<ICCStepSmall1DTable*>(step);
    if (small->Channel() != fChannel) continue;
    for (uint32_t i = 0; i <= fN; ++i)
      SetEntry(i, small->EvaluateAt(GetEntry(i)));
    small->SetIdentityRamp();
    return true;
  }
  return false;
}

// ---------------------------------------------------------------- shaping

void ICCStepSmall1DTable::EnforceSlope(bool wholeRange) {
  if (fType != kCurveSampled && fType != kCurveSampledExtended) return;
  // A falling table is mirrored, treated over its whole range whatever the argument says, and
  // mirrored back.
  if (IsDecreasing()) {
    Reverse();
    EnforceSlope(true);
    Reverse();
    return;
  }
  if (GetFixed(0) < 0 && GetFixed(kLast) > kChrelFixedOne) return;
  uint32_t start = 0, end = kLast;
  if (!wholeRange) {
    while (start < kLast - 1 && GetFixed(start) == GetFixed(start + 1)) ++start;
    end = kLast;
    while (end > start && GetFixed(end - 1) == GetFixed(end)) --end;
    if (end <= start) end = start + 1;
  }
  const int64_t target = std::clamp<int64_t>(GetFixed(end), 0, kChrelFixedOne);
  int64_t previous = 0;
  for (uint32_t j = start; j <= end; ++j) {
    int64_t v = GetFixed(j);
    if (j > start) v = std::max(std::min(v, previous + 16384), previous + 16);
    // With `left` entries to come, v must lie 16 to 16384 units per entry below target, or the
    // rest could not reach it within the slope limits. Applied last, this wins over the limits
    // against previous. For target 100000 and left = 10 the ceiling is 99840; at the end v is the
    // target itself.
    const int64_t left = end - j;
    v = std::max(std::min(v, target - left * 16), target - left * 16384);
    v = std::clamp<int64_t>(v, 0, kChrelFixedOne);
    SetFixed(j, int32_t(v));
    previous = GetFixed(j);
  }
}

void ICCStepSmall1DTable::Smooth(int32_t radius, int32_t passes) {
  if (IsIdentity()) return;
  uint32_t start = 0;
  if (GetFixed(0) == GetFixed(1)) {
    while (start < kLast - 1 && GetFixed(start) == GetFixed(start + 1)) ++start;
    if (start >= kLast - 1) return;
  }
  uint32_t end = kLast;
  if (GetFixed(kLast - 1) == GetFixed(kLast))
    while (end > 0 && GetFixed(end - 1) == GetFixed(end)) --end;
  if (end <= start + 1) return;
  // Capped at the span so that a reflected index such as 2 * start - i stays between start and
  // end.
  const int64_t r = std::min<int64_t>(radius, end - start);
  // A window of one entry would only round the entries to 2^-20 steps.
  if (passes < 1 || r < 1) return;

  std::vector<int64_t> fixed(kLast + 1);
  for (int32_t pass = 0; pass < passes; ++pass) {
    for (uint32_t i = 0; i <= kLast; ++i) fixed[i] = GetFixed(i);
    // Beyond the ends the curve is reflected through its end points.
    auto at = [&](int64_t i) {
      if (i < start) return 2 * fixed[start] - fixed[size_t(2 * start - i)];
      if (i > end) return 2 * fixed[end] - fixed[size_t(2 * end - i)];
      return fixed[size_t(i)];
    };
    // Around start the reflected neighbours pair up to 2 * fixed[start], so the first window sum
    // needs no loop; the extra r rounds the division. With r = 1 and values 0, 30, 90 the sum
    // starts at 1, gains 90 - (-30), and the second entry becomes 121 / 3 = 40.
    int64_t sum = (2 * r + 1) * fixed[start] + r;
    for (int64_t centre = start; centre <= end; ++centre) {
      if (centre > start) sum += at(centre + r) - at(centre - r - 1);
      const int64_t v = sum / (2 * r + 1);
      fTable[centre + 1] = float(double(v) / kChrelFixedOne);
    }
    // Entry i is stored at index i + 1, and the end copies around the table must follow these
    // direct writes.
    fTable[0] = fTable[1];
    fTable[kLast + 2] = fTable[kLast + 1];
  }
}

void ICCStepSmall1DTable::FitExtension() {
  // At the floor of 30 the lower slope window, 10 entries down, reaches index 30 - 10 - 21 = -1,
  // which FitPower reads as entry 0.
  const uint32_t l = LastDistinctEntry(this, kLast, 30);
  fRecord.words[3].u = l;
  FitPower(this, kLast, l, 10, fExtension);
}

void ICCStepSmall1DTable::SetExtension(float e0, float e1, float e2, float e3) {
  // Finds L as FitExtension does, so given parameters take over at the same entry as fitted ones.
  fRecord.words[3].u = LastDistinctEntry(this, kLast, 30);
  fExtension[0] = e0;
  fExtension[1] = e1;
  fExtension[2] = e2;
  fExtension[3] = e3;
}

void ICCStepLarge1DTable::FitExtension() {
  const uint32_t offset = fN / 200;
  // The lower slope window reaches offset + 21 entries below L; it must
  // stay inside the table.
  const uint32_t l = LastDistinctEntry(this, fN, std::max(30u, offset + 20));
  fRecord.words[3].u = l;
  // Below fN = 200 the offset is 0, and FitPower divides by it.
  FitPower(this, fN, l, std::max(offset, 1u), fExtension);
}

}  // namespace chrel
