/*
 * Builds tone curves as tables of float entries, from a gamma, a formula or 16-bit samples, and
 * gives them the shared curve operations. The base class works through LastIndex, GetEntry and
 * SetEntry, so one implementation serves both table sizes. A maker checks its arguments, allocates
 * a step and fills it through SetEntry, which limits the value and updates the copies beyond the
 * ends. Each step also describes itself in fRecord: the small table rewrites that record when its
 * type or memory changes, the large one fills it at construction. Slope enforcement and extension
 * fitting work on finished entries, so they come last.
 */
#include "chrel/icc/icc_step_1d_table.h"

#include <cmath>
#include <cstring>

#include "chrel/core/chrel_globals.h"
#include "chrel/icc/icc_1d_table_limits.h"
#include "chrel/text/chrel_ps_buffer.h"

namespace chrel {

namespace {

// Allocates a step; a failing set-up gives its memory back.
template <class Step, class Setup>
Step* MakeStep(Step* step, Setup&& setup) {
  // The step already exists when this runs, so a throw from the set-up would leak it; deleting it
  // also runs the destructor that frees its table.
  try {
    setup(step);
  } catch (...) {
    delete step;
    throw;
  }
  return step;
}

double Power(double x, double gamma) { return std::pow(x, gamma); }

// Linear interpolation of `entry` at x in 0..last, extrapolating outside.
template <class Entry>
double Interpolate(double x, uint32_t last, Entry&& entry) {
  const double t = x * last;
  double k = std::trunc(t);
  // A NaN fails the comparison and becomes index 0, which keeps the conversion to an integer
  // defined; the result is still NaN through t - k.
  if (!(k >= 0)) k = 0;  // also NaN
  // Stopping at last - 1 keeps entry i + 1 inside the table, while t - k may exceed 1. With last =
  // 2048 and x = 1.5, t is 3072 and k is 2047, so the last segment is continued by a factor of
  // 1025. Needs last >= 1.
  if (k > last - 1) k = last - 1;
  const uint32_t i = uint32_t(k);
  const double a = entry(i), b = entry(i + 1);
  return a + (b - a) * (t - k);
}

}  // namespace

// ---------------------------------------------------------------- base

ICCStep1DTable::ICCStep1DTable(ChrelGlobals* context, ICCStepKind kind,
                               uint32_t channel)
    : ICCEngineStep(context, kind), fChannel(channel) {}

bool ICCStep1DTable::SameCurve(ICCEngineStep* other) {
  // The kind check makes the cast below valid.
  if (!other || other->Kind() != Kind()) return false;
  return static_cast<ICCStep1DTable*>(other)->Equals(this);
}

// Judges by the two end entries alone, so a constant curve counts as not decreasing and bends in
// between go unnoticed.
bool ICCStep1DTable::IsDecreasing() {
  return GetEntry(0) > GetEntry(LastIndex());
}

void ICCStep1DTable::Complement() {
  const uint32_t last = LastIndex();
  // The entry range -1 .. 2 maps onto itself under 1 - x, so the limit in SetEntry does not cut a
  // complemented entry.
  for (uint32_t i = 0; i <= last; ++i) SetEntry(i, 1.0 - GetEntry(i));
}

void ICCStep1DTable::Reverse() {
  const uint32_t last = LastIndex();
  // Stops at the middle, since going on would swap the pairs back. For last = 2048 the pairs run
  // from 0 and 2048 to 1023 and 1025, and entry 1024 stays.
  for (uint32_t i = 0; i < last - i; ++i) {
    const float a = GetEntry(i), b = GetEntry(last - i);
    SetEntry(i, b);
    SetEntry(last - i, a);
  }
}

double ICCStep1DTable::EvaluateAt(double x) {
  return Interpolate(x, LastIndex(),
                     [this](uint32_t i) { return GetEntry(i); });
}

// Compares lengths and entries exactly, without tolerance; channel, type and parameters play no
// part.
bool ICCStep1DTable::Equals(ICCStep1DTable* other) {
  const uint32_t last = LastIndex();
  if (!other || other->LastIndex() != last) return false;
  for (uint32_t i = 0; i <= last; ++i)
    if (GetEntry(i) != other->GetEntry(i)) return false;
  return true;
}

void ICCStep1DTable::SetFixed(uint32_t i, int32_t v) {
  SetEntry(i, ChrelFixedToEntry(v));
}

int32_t ICCStep1DTable::GetFixed(uint32_t i) {
  return ChrelEntryToFixed(GetEntry(i));
}

void ICCStep1DTable::SetIdentityRamp() {
  const uint32_t last = LastIndex();
  for (uint32_t i = 0; i <= last; ++i) SetEntry(i, double(i) / last);
}

void ICCStep1DTable::WritePostScript(ChrelPSBuffer& out) {
  // 64 bits wide because 2 * i * last reaches 512 * last, which can overflow 32 bits for a large
  // table.
  const uint64_t last = LastIndex();
  out.PutChar('{');
  for (uint32_t i = 0; i <= 256; ++i) {
    // Nearest index, halves upwards; 8 i for the small table.
    const uint32_t index = uint32_t((2 * i * last + 256) / 512);
    int32_t v = GetFixed(index);
    // Entries may lie outside 0..1, but the printed values are kept within it.
    v = v < 0 ? 0 : (v > kChrelFixedOne ? kChrelFixedOne : v);
    out.PutReal(v * (1.0 / kChrelFixedOne), 5);
    if (i % 10 == 9)
      out.PutNewline();
    else if (i != 256)
      out.PutSpace();
  }
  out.PutLine("}");
  // The procedure finds x below the array on the stack. At x >= 1 it takes value 256 and at x <= 0
  // value 0, so the interpolating branch never reads past the array. There x = 0.3 gives 76.8,
  // hence value 76 plus 0.8 of the step to value 77.
  static const char* const kLines[] = {
      "dup 3 -1 roll 0 1 3 copy 3 -1 roll exch ge",
      "{pop pop pop pop pop 256 get}",
      "{pop 3 copy pop le {pop pop pop pop 0 get}",
      "{exch dup 4 -1 roll exch sub 3 1 roll sub div 256 mul dup",
      "floor dup 3 1 roll sub exch cvi dup 1 add 4 -1 roll exch",
      "get 4 -1 roll 3 -1 roll get dup 4 1 roll sub mul add}",
      "ifelse} ifelse",
  };
  for (const char* line : kLines) out.PutLine(line);
}

// ---------------------------------------------------------------- small

ICCStepSmall1DTable::ICCStepSmall1DTable(ChrelGlobals* context,
                                         uint32_t channel, ICCCurveType type)
    : ICCStep1DTable(context, kStepSmall1DTable, channel), fType(type) {
  LoadData();
  // SyncRecord leaves this word alone, so the last distinct index survives later changes of type
  // or memory.
  fRecord.words[3].u = kLast;
}

ICCStepSmall1DTable::~ICCStepSmall1DTable() { UnloadData(); }

void ICCStepSmall1DTable::LoadData() {
  // An existing table is kept as it is. A new one starts at zero: entries dropped by UnloadData do
  // not come back and must be set again.
  if (!fTable) {
    fTable = static_cast<float*>(fOwner->Allocate(DataSize()));
    std::memset(fTable, 0, DataSize());
  }
  SyncRecord();
}

void ICCStepSmall1DTable::UnloadData() {
  fOwner->Free(fTable);
  fTable = nullptr;
  // Clears the record's table pointer too, which would otherwise still point at the freed memory.
  SyncRecord();
}

void ICCStepSmall1DTable::SetType(ICCCurveType type) {
  fType = type;
  SyncRecord();
}

void ICCStepSmall1DTable::SyncRecord() {
  fRecord.opCode = int32_t(kOpSmallTableFirst) + int32_t(fType);
  fRecord.words[0].u = fChannel;
  // Points at entry 0, one element into the allocation, so index -1 reaches the copy of the first
  // entry. The parameter and extension pointers lead into this object, so the record is valid only
  // while the step stays at its address.
  fRecord.words[1].p = fTable ? fTable + 1 : nullptr;
  fRecord.words[2].p = fParameters;
  fRecord.words[4].p = fExtension;
}

bool ICCStepSmall1DTable::IsIdentity() {
  switch (fType) {
    // The fractions i/2048 are exact in a float, so a table from SetIdentityRamp passes with no
    // difference at all.
    case kCurveSampled:
    case kCurveSampledExtended:
      for (uint32_t i = 0; i <= kLast; ++i)
        if (std::fabs(GetEntry(i) - double(i) / kLast) > 1e-8) return false;
      return true;
    case kCurveGamma:
      return fParameters[0] == 1;
    // Parameter 4, the break point, is not tested: with these values both pieces are y = x, so it
    // does not matter where they meet.
    case kCurveSplitPower:
      return fParameters[0] == 1 && fParameters[1] == 1 &&
             fParameters[2] == 0 && fParameters[3] == 1 &&
             fParameters[5] == 0 && fParameters[6] == 0;
    default:
      return false;
  }
}

void ICCStepSmall1DTable::SetEntry(uint32_t i, double x) {
  const float v = ChrelLimitEntry(x);
  fTable[i + 1] = v;
  // The outer copies must follow the end entries, or a kernel reading one element past an end
  // would interpolate towards a stale value.
  if (i == 0) fTable[0] = v;
  if (i == kLast) fTable[kLast + 2] = v;
}

float ICCStepSmall1DTable::GetEntry(uint32_t i) { return fTable[i + 1]; }

// ---------------------------------------------------------------- large

ICCLargeTableData::ICCLargeTableData(ChrelGlobals* context, uint32_t n)
    : fContext(context), fN(n) {
  // Entries 0..n and the two outer copies take n + 3 floats; the other five are spare. The sum is
  // formed in size_t so that it cannot wrap in 32 bits.
  const size_t bytes = (size_t(n) + 8) * sizeof(float);
  fValues = static_cast<float*>(context->Allocate(bytes));
  std::memset(fValues, 0, bytes);
}

ICCLargeTableData::~ICCLargeTableData() { fContext->Free(fValues); }

void ICCLargeTableData::Set(uint32_t i, float v) {
  fValues[i + 1] = v;
  if (i == 0) fValues[0] = v;
  if (i == fN) fValues[size_t(fN) + 2] = v;
}

ICCStepLarge1DTable::ICCStepLarge1DTable(ChrelGlobals* context,
                                         uint32_t channel, uint32_t n,
                                         ICCCurveType type)
    : ICCStep1DTable(context, kStepLarge1DTable, channel),
      fN(n),
      fData(context, n),
      fType(type) {
  fRecord.opCode =
      type == kCurveSampledExtended ? kOpLargeTableType5 : kOpLargeTableType0;
  fRecord.words[0].u = channel;
  fRecord.words[1].u = n;
  fRecord.words[2].p = fData.Entries();
  // Starts at n, meaning that the whole table is distinct; LastDistinct reads this word, while
  // word 1 holds the table length.
  fRecord.words[3].u = n;
  fRecord.words[4].p = fExtension;
}

void ICCStepLarge1DTable::SetEntry(uint32_t i, double x) {
  fData.Set(i, ChrelLimitEntry(x));
}

float ICCStepLarge1DTable::GetEntry(uint32_t i) { return fData.Get(i); }

// ---------------------------------------------------------------- factories

ICCStepSmall1DTable* MakeICCStepSmall1DTable(ChrelGlobals* context,
                                             uint32_t channel,
                                             ICCCurveType type) {
  return new (context->Allocator()) ICCStepSmall1DTable(context, channel, type);
}

ICCStepSmall1DTable* MakeIdentityCurve(ChrelGlobals* context,
                                       uint32_t channel) {
  ICCStepSmall1DTable* step =
      MakeICCStepSmall1DTable(context, channel, kCurveSampled);
  step->SetIdentityRamp();
  return step;
}

ICCStepSmall1DTable* MakeGammaCurve(ChrelGlobals* context, uint32_t channel,
                                    double gamma, bool parametric,
                                    bool enforce) {
  // Written as a negation so that NaN is rejected as well as zero and negative values.
  if (!(gamma > 0)) ThrowChrelException(kChrelBadProfile);
  const ICCCurveType type =
      !parametric ? kCurveSampled
                  : (gamma == 0.5 ? kCurveSquareRoot : kCurveGamma);
  return MakeStep(MakeICCStepSmall1DTable(context, channel, type),
                  [&](ICCStepSmall1DTable* step) {
                    // The entries are filled for the parametric types too. `enforce` acts only on
                    // sampled curves, as a parametric one keeps its exact gamma.
                    for (uint32_t i = 0; i <= 2048; ++i)
                      step->SetEntry(i, Power(i / 2048.0, gamma));
                    if (parametric)
                      step->SetParameter(0, float(gamma));
                    else if (enforce)
                      step->EnforceSlope(true);
                  });
}

ICCStepSmall1DTable* MakeOffsetPowerCurve(ChrelGlobals* context,
                                          uint32_t channel, double gamma,
                                          double a, double b, double c,
                                          bool parametric, bool enforce) {
  // A zero `a` is refused because the break point -b / a divides by it.
  if (!(gamma > 0) || a == 0) ThrowChrelException(kChrelBadProfile);
  const ICCCurveType type = parametric ? kCurveOffsetPower : kCurveSampled;
  return MakeStep(
      MakeICCStepSmall1DTable(context, channel, type),
      [&](ICCStepSmall1DTable* step) {
        if (parametric) {
          // The curve's value at x = 0: the constant c if the break lies above 0, else the power
          // piece. With gamma 2, a = 1, b = 0.1 and c = 0 it is 0.01, and parameter 7 holds twice
          // that, 0.02.
          const double f0 = -b / a > 0 ? c : c + Power(std::fmax(b, 0), gamma);
          const double p[8] = {gamma, a, b, c, 0, 0, 0, 2 * f0};
          for (int k = 0; k < 8; ++k) step->SetParameter(k, float(p[k]));
          return;
        }
        for (uint32_t i = 0; i <= 2048; ++i) {
          const double x = i / 2048.0, t = a * x + b;
          // The test on t keeps the power from a negative base, which would give NaN, even if
          // rounding puts x just on the wrong side of the break.
          step->SetEntry(i, x >= -b / a && t > 0 ? c + Power(t, gamma) : c);
        }
        if (enforce) step->EnforceSlope(true);
      });
}

ICCStepSmall1DTable* MakeSplitPowerCurve(ChrelGlobals* context,
                                         uint32_t channel, double gamma,
                                         double a, double b, double c, double d,
                                         double e, double f, bool parametric,
                                         bool enforce) {
  if (!(gamma > 0)) ThrowChrelException(kChrelBadProfile);
  const ICCCurveType type = parametric ? kCurveSplitPower : kCurveSampled;
  return MakeStep(
      MakeICCStepSmall1DTable(context, channel, type),
      [&](ICCStepSmall1DTable* step) {
        if (parametric) {
          const double f0 = d > 0 ? f : e + Power(std::fmax(b, 0), gamma);
          // IsIdentity reads the parameters by these positions, so the order must match there. The
          // last one is twice the value at x = 0, where the linear piece gives f.
          const double p[8] = {gamma, a, b, c, d, e, f, 2 * f0};
          for (int k = 0; k < 8; ++k) step->SetParameter(k, float(p[k]));
          return;
        }
        for (uint32_t i = 0; i <= 2048; ++i) {
          const double x = i / 2048.0, t = a * x + b;
          step->SetEntry(
              i, x < d ? c * x + f : (t <= 0 ? e : Power(t, gamma) + e));
        }
        if (enforce) step->EnforceSlope(true);
      });
}

ICCStepSmall1DTable* MakeSRGBEncodeCurve(ChrelGlobals* context,
                                         uint32_t channel, bool parametric) {
  // The split form has no factor outside the power, so 1.055 goes inside as 1.055^2.4, and the
  // root brings it out again: 1.055 * x^(1/2.4) - 0.055, which is 1 at x = 1. The break is the
  // encoded value 0.03928 divided by the slope 12.92, about 0.00304.
  return MakeSplitPowerCurve(context, channel, 1 / 2.4, std::pow(1.055, 2.4), 0,
                             12.92, 0.03928 / 12.92, -0.055, 0, parametric,
                             false);
}

ICCStepSmall1DTable* MakeVideoEncodeCurve(ChrelGlobals* context,
                                          uint32_t channel, bool parametric) {
  // As in the sRGB curve, the factor 1.099 is moved inside the power. At the break 0.018 the
  // linear piece gives 0.081 and the power piece about 0.0812, so they nearly meet.
  return MakeSplitPowerCurve(context, channel, 0.45, std::pow(1.099, 1 / 0.45),
                             0, 4.5, 0.018, -0.099, 0, parametric, false);
}

namespace {

// The range of samples that is not a clipped run at either end: segments
// j .. hi-1 are used, and beyond them the outer segments continue.
void UnclippedRange(uint32_t n, const uint16_t* s, bool extended, uint32_t& j,
                    uint32_t& hi) {
  // Needs n >= 2, as n - 2 would wrap below that; both makers see to it. Samples 0, 0, 0, 100, ...
  // give j = 2, the last zero of the run. At least one segment is always left, even if all samples
  // are equal.
  j = 0;
  hi = n - 1;
  if (extended) return;
  auto clipped = [](uint16_t v) { return v == 0 || v == 65535; };
  while (j < n - 2 && s[j] == s[j + 1] && clipped(s[j])) ++j;
  while (hi > j + 1 && s[hi] == s[hi - 1] && clipped(s[hi])) --hi;
}

// Entries 0..last at i/last from samples spread evenly over 0..1.
template <class Step>
void FillFromSamples(Step* step, uint32_t last, uint32_t n, const uint16_t* s,
                     bool extended) {
  uint32_t j, hi;
  UnclippedRange(n, s, extended, j, hi);
  for (uint32_t i = 0; i <= last; ++i) {
    const double p = double(i) / last * (n - 1);
    double k = std::trunc(p);
    // Positions outside the used segments take the nearest one and extrapolate, so a clipped run
    // becomes a continued slope. With samples 0, 0, 0, 100, ... position 1 uses segment 2 and
    // gives -100/65535 instead of 0.
    if (k < j) k = j;
    if (k > hi - 1) k = hi - 1;
    const uint32_t ki = uint32_t(k);
    const double a = s[ki] / 65535.0, b = s[ki + 1] / 65535.0;
    step->SetEntry(i, a + (b - a) * (p - k));
  }
}

}  // namespace

ICCStepSmall1DTable* MakeSampledCurve(ChrelGlobals* context, uint32_t channel,
                                      uint32_t count, const uint16_t* samples,
                                      bool extended) {
  if (count == 0) return MakeIdentityCurve(context, channel);
  // A single sample is a gamma in 1/256 units: 512 means 2.0. A sample of 0 is refused by
  // MakeGammaCurve. Here `extended` selects the parametric form.
  if (count == 1)
    return MakeGammaCurve(context, channel, samples[0] / 256.0, extended, true);
  const ICCCurveType type = extended ? kCurveSampledExtended : kCurveSampled;
  return MakeStep(MakeICCStepSmall1DTable(context, channel, type),
                  [&](ICCStepSmall1DTable* step) {
                    FillFromSamples(step, 2048, count, samples, extended);
                    if (extended) step->FitExtension();
                  });
}

ICCStepLarge1DTable* MakeLargeSampledCurve(ChrelGlobals* context,
                                           uint32_t channel, uint32_t count,
                                           const uint16_t* samples,
                                           bool extended) {
  // Interpolation needs at least one segment, so no identity or gamma meaning is given to short
  // counts here.
  if (count < 2) ThrowChrelException(kChrelBadParameter);
  const ICCCurveType type = extended ? kCurveSampledExtended : kCurveSampled;
  return MakeStep(new (context->Allocator())
                      ICCStepLarge1DTable(context, channel, count, type),
                  [&](ICCStepLarge1DTable* step) {
                    // The table has count + 1 entries for count samples, so the samples are
                    // resampled, not copied: with 4096 samples, entry 2048 falls at position
                    // 2047.5, midway between two samples.
                    FillFromSamples(step, count, count, samples, extended);
                    if (extended) step->FitExtension();
                  });
}

}  // namespace chrel
