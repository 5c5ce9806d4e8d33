/*
 * Builds a lut tag in two phases: the setters record sizes and a source for the values, then Write
 * computes each curve entry and grid sample as it streams them. Tables, models and samples are
 * held by pointer, so they must outlive the last Write. Precision has to be set before tables, and
 * input channels before grid points, because the later setters depend on the earlier values.
 * GetSize works from the same counts as Write, and the two must stay in step. Ready-made samples
 * take precedence over any source that EvaluateGridPoint would compute from.
 */
#include "chrel/profiles/chrel_transform_tag.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "chrel/core/chrel_globals.h"
#include "chrel/core/chrel_status.h"
#include "chrel/icc/icc_step_matrix.h"
#include "chrel/io/chrel_stream.h"
#include "chrel/profiles/chrel_profile_writer.h"

namespace chrel {

namespace {

constexpr uint32_t kMaxChannels = 4;

// Bit 0 C, 1 M, 2 Y, 3 K for each corner.
constexpr uint8_t kCornerInks[16] = {0, 8,  1,  2, 4,  3,  5,  9,
                                     6, 10, 12, 7, 11, 13, 14, 15};

// Both widths are brought to 0..1, so callers need not know how a table is stored.
double Entry(const ChrelCurveTable& t, uint32_t i) {
  return t.bytesPerEntry == 1
             ? static_cast<const uint8_t*>(t.data)[i] / 255.0
             : static_cast<const uint16_t*>(t.data)[i] / 65535.0;
}

bool TagSameTable(const ChrelCurveTable& a, const ChrelCurveTable& b) {
  // Two tables without data are equal whatever their counts say; this test also keeps null out of
  // memcmp.
  if (a.data == nullptr || b.data == nullptr) {
    return a.data == nullptr && b.data == nullptr;
  }
  if (a.bytesPerEntry != b.bytesPerEntry || a.count != b.count) return false;
  return std::memcmp(a.data, b.data,
                     size_t(a.count) * (a.bytesPerEntry == 1 ? 1 : 2)) == 0;
}

}  // namespace

double ChrelEvaluateCurveTable(const ChrelCurveTable* table, double x) {
  if (table == nullptr || table->count < 2 || table->data == nullptr) return x;
  double c = double(table->count - 1) * x;
  double limit = double(table->count - 2);
  // Stopping at count - 2 keeps entry i + 1 inside the table. With 256 entries, x = 0.5 gives c =
  // 127.5, halfway between entries 127 and 128; x = 1 gives segment 254 with fraction 1, the last
  // entry. Outside 0..1 the end segment is extended.
  double whole = std::clamp(std::floor(c), 0.0, limit);
  // NaN passes through clamp, and converting it to an integer would be undefined.
  if (std::isnan(c)) whole = 0;
  uint32_t i = uint32_t(whole);
  double e0 = Entry(*table, i), e1 = Entry(*table, i + 1);
  return e0 + (c - whole) * (e1 - e0);
}

// ChrelLutDescription

ChrelLutDescription::ChrelLutDescription(ChrelGlobals* owner)
    : context(owner) {}

ChrelLutDescription::~ChrelLutDescription() {
  for (ChrelCurveTable* tables : {inputTables, outputTables}) {
    for (uint32_t i = 0; i < 4; ++i) {
      context->Free(const_cast<void*>(tables[i].data));
    }
  }
  context->Free(samples);
}

bool ChrelLutDescription::Equals(const ChrelLutDescription& other) const {
  for (int i = 0; i < 9; ++i) {
    // The comparison is exact: matrices that differ only by rounding count as different.
    if (matrix[i] != other.matrix[i]) return false;
  }
  for (uint32_t i = 0; i < 4; ++i) {
    if (!TagSameTable(inputTables[i], other.inputTables[i]) ||
        !TagSameTable(outputTables[i], other.outputTables[i])) {
      return false;
    }
  }
  if (gridPoints != other.gridPoints || precision != other.precision) {
    return false;
  }
  if (samples == nullptr) return true;
  if (other.samples == nullptr) return false;
  uint64_t count = outputs;
  for (uint32_t i = 0; i < inputs; ++i) count *= gridPoints;
  return std::memcmp(samples, other.samples,
                     size_t(count) * (precision == 1 ? 1 : 2)) == 0;
}

// CTransformTag

CTransformTag::CTransformTag(uint32_t first, uint32_t second, uint32_t third)
    : CProfileTag(first, second, third) {
  fAdaptation.SetIdentity();
}

void CTransformTag::SetPrecision(int32_t precision) {
  fPrecision = precision;
  // The one-byte form carries no entry counts, so both are fixed at 256. Going back to precision 2
  // leaves them there.
  if (precision == 1) fInputEntries = fOutputEntries = 256;
}

void CTransformTag::SetInputChannels(uint32_t count) {
  fInputs = count;
  // Unused dimensions get one point, so GridCount can multiply all four. Raising the count does
  // not restore them; SetGridPoints must follow.
  for (uint32_t i = count; i < kMaxChannels; ++i) fGridPoints[i] = 1;
}

void CTransformTag::SetGridPoints(uint32_t points) {
  for (uint32_t i = 0; i < fInputs && i < kMaxChannels; ++i) {
    fGridPoints[i] = points;
  }
}

void CTransformTag::SetInputRange(uint32_t index, double min, double max) {
  if (index < kMaxChannels) fInputRanges[index] = {min, max};
}

void CTransformTag::SetInputScale(uint32_t index, double scale) {
  if (index < kMaxChannels) fInputScales[index] = scale;
}

void CTransformTag::SetInputTable(uint32_t index,
                                  const ChrelCurveTable* table) {
  if (index >= kMaxChannels) return;
  fInputTables[index] = table;
  // The count grows to the longest table and never shrinks here. Given tables of 256 and 1024
  // entries, all inputs are written with 1024, the shorter one being interpolated by InputCurve.
  if (fPrecision == 2 && table && table->count > fInputEntries) {
    fInputEntries = table->count;
  }
}

void CTransformTag::SetOutputTable(uint32_t index,
                                   const ChrelCurveTable* table) {
  if (index >= kMaxChannels) return;
  fOutputTables[index] = table;
  if (fPrecision == 2 && table && table->count > fOutputEntries) {
    fOutputEntries = table->count;
  }
}

void CTransformTag::SetMatrix(const double matrix[9]) {
  std::copy(matrix, matrix + 9, fMatrix);
}

void CTransformTag::SetSpaces(uint32_t input, uint32_t output) {
  fInputSpace = input;
  fOutputSpace = output;
}

void CTransformTag::SetCMYKModel(const ChrelCMYKModel* model) {
  fCMYK = model;
  SetInputChannels(4);
  for (uint32_t i = 0; i < 4; ++i) SetInputTable(i, &model->inputTables[i]);
  SetGridPoints(6);
  // A gamma other than 1 makes OutputCurve bend, which two entries could not represent.
  if (model->gamma != 1) fOutputEntries = 256;
}

void CTransformTag::SetDeviceToLab(ChrelDeviceToLabProc function) {
  SetInputChannels(4);
  fDeviceToLab = function;
}

void CTransformTag::SetLabToDevice(ChrelLabToDeviceProc function, bool gamut) {
  fLabToDevice = function;
  fGamut = gamut;
  if (gamut) {
    // A gamut tag has one output that is either 0 or 1, so one byte per sample is enough.
    SetPrecision(1);
    fOutputs = 1;
  } else {
    fOutputs = 4;
  }
}

void CTransformTag::SetDeviceModel(const ChrelDeviceModel* model,
                                   uint32_t space) {
  fModel = model;
  fInputSpace = space;
  if (model->kind == kChrelModelGrid4) SetInputChannels(4);
  if (model->precision != 2) SetPrecision(1);
  uint32_t points = model->gridPoints;
  // The default depends on the channel count, so that must be settled first: 11 points give 14641
  // nodes for four inputs, 33 give 35937 for three.
  if (points < 3 || points > 64) points = fInputs == 4 ? 11 : 33;
  SetGridPoints(points);
  if (!MakeBradfordAdaptation(fAdaptation, model->white, kChrelD50White)) {
    ThrowChrelException(kChrelBadParameter);
  }
}

void CTransformTag::SetFromLutDescription(const ChrelLutDescription& d) {
  SetSpaces(d.inputSpace, d.outputSpace);
  SetInputChannels(d.inputs);
  fOutputs = d.outputs;
  SetPrecision(d.precision);
  SetGridPoints(d.gridPoints);
  SetMatrix(d.matrix);
  for (uint32_t i = 0; i < 4; ++i) {
    // Slots without data are skipped, leaving an earlier table in place or, on a fresh tag, a
    // straight line.
    if (d.inputTables[i].data) SetInputTable(i, &d.inputTables[i]);
  }
  if (d.samples) fSamples = d.samples;
  for (uint32_t i = 0; i < 4; ++i) {
    if (d.outputTables[i].data) SetOutputTable(i, &d.outputTables[i]);
  }
}

uint32_t CTransformTag::GridCount() const {
  return fGridPoints[0] * fGridPoints[1] * fGridPoints[2] * fGridPoints[3];
}

uint32_t CTransformTag::GetSize() const {
  // The fixed part is 48 bytes, plus two 16-bit entry counts for lut16. A fresh tag has 8 nodes
  // and 2-entry tables for 3 inputs and 3 outputs: ((8 + 2) * 3 + 2 * 3) * 2 + 52 = 124.
  uint64_t size = (uint64_t(GridCount() + fOutputEntries) * fOutputs +
                   uint64_t(fInputEntries) * fInputs) *
                      uint32_t(fPrecision) +
                  (fPrecision == 1 ? 48 : 52);
  return uint32_t(size);
}

double CTransformTag::InputCurve(uint32_t index, double x) const {
  double v =
      ChrelEvaluateCurveTable(fInputTables[index], x) * fInputScales[index];
  // The upper bound is raised to at least the lower one, since clamp is undefined for a reversed
  // range.
  return std::clamp(v, fInputRanges[index].min,
                    std::max(fInputRanges[index].min, fInputRanges[index].max));
}

double CTransformTag::OutputCurve(uint32_t index, double x) const {
  double a = ChrelEvaluateCurveTable(
      index < kMaxChannels ? fOutputTables[index] : nullptr, x);
  // The sample is decoded to XYZ, divided by the no-ink corner, raised to gamma and encoded again,
  // so the paper white maps to itself. With a white of 1 and gamma 2, an XYZ value of 0.5 becomes
  // 0.25.
  if (fCMYK != nullptr && fCMYK->gamma != 1 && index < 3) {
    double w = fCMYK->corners[0][index];
    if (w > 0) {
      a = w * std::pow(std::max(a * 65535.0 / 32768.0 / w, 0.0), fCMYK->gamma) *
          32768.0 / 65535.0;
    }
  }
  // Interpolation between grid nodes yields fractions; the threshold turns them back into a yes or
  // no.
  if (fGamut) a = a >= 0.5 ? 1 : 0;
  return a;
}

void CTransformTag::EvaluateGridPoint(double v[4]) const {
  if (fCMYK != nullptr) {
    double out[3] = {0, 0, 0};
    for (uint32_t corner = 0; corner < 16; ++corner) {
      double weight = 1;
      for (uint32_t ink = 0; ink < 4; ++ink) {
        // Each ink contributes its amount where the corner has it, else the remainder, so the
        // sixteen weights sum to 1. For C = 1, M = 0.5 and no Y or K, the corners C and CM get 0.5
        // each.
        weight *= (kCornerInks[corner] >> ink & 1) ? v[ink] : 1 - v[ink];
      }
      for (uint32_t r = 0; r < 3; ++r) {
        out[r] += fCMYK->corners[corner][r] * weight;
      }
    }
    // XYZ 1.0 is encoded as 32768 of 65535; OutputCurve undoes the same factor.
    for (uint32_t r = 0; r < 3; ++r) v[r] = out[r] * 32768.0 / 65535.0;
  } else if (fDeviceToLab != nullptr) {
    double device[4] = {v[0], v[1], v[2], v[3]}, lab[3] = {0, 0, 0};
    fDeviceToLab(device, lab);
    v[0] = lab[0] * 0.009961089494163425;
    v[1] = (lab[1] + 128) * 0.003906309605554284;
    v[2] = (lab[2] + 128) * 0.003906309605554284;
  } else if (fLabToDevice != nullptr) {
    double lab[3] = {v[0] * 100, v[1] * 256 - 128, v[2] * 256 - 128};
    double device[4] = {0, 0, 0, 0};
    // The flag starts at 1, so a conversion that leaves it alone reports the color as in gamut,
    // which is written as 0.
    uint8_t inGamut = 1;
    fLabToDevice(lab, device, &inGamut);
    if (fGamut) {
      v[0] = inGamut ? 0 : 1;
    } else {
      std::copy(device, device + 4, v);
    }
  } else if (fModel != nullptr) {
    double xyz[3];
    if (fInputSpace == ChrelFourCC("Lab ")) {
      ChrelEvaluateDeviceModel(xyz, v[0] * 100, v[1] * 255 - 128,
                               v[2] * 255 - 128, v[3], false, *fModel);
    } else {
      ChrelEvaluateDeviceModel(xyz, v[0], v[1], v[2], v[3], true, *fModel);
    }
    // The model's XYZ is relative to its own white and must be adapted before the Lab step, which
    // measures against D50.
    fAdaptation.Apply(xyz);
    double lab[3];
    ChrelXYZToLab(lab, kChrelD50White, xyz);
    // The two widths encode Lab differently: L = 100 becomes 255 in one byte but 65280 in two, and
    // a = 0 becomes 128 or 32768.
    if (fPrecision == 1) {
      v[0] = lab[0] * 0.01;
      v[1] = (lab[1] + 128) / 255;
      v[2] = (lab[2] + 128) / 255;
    } else {
      v[0] = lab[0] * 0.009961089494163423;
      v[1] = (lab[1] + 128) * 256 / 65535;
      v[2] = (lab[2] + 128) * 256 / 65535;
    }
  }
}

void CTransformTag::PutSample(ChrelStream& stream, double v) const {
  // Without the clamp the narrowing casts would wrap: 1.2 * 255 = 306 would be stored as 50.
  v = std::clamp(v, 0.0, 1.0);
  if (fPrecision == 1) {
    stream.PutUInt8(uint8_t(ChrelRoundToInt32(v * 255)));
  } else {
    stream.PutUInt16(uint16_t(ChrelRoundToInt32(v * 65535)));
  }
}

void CTransformTag::Write(ChrelStream& stream) const {
  stream.PutUInt32(ChrelFourCC(fPrecision == 1 ? "mft1" : "mft2"));
  stream.PutUInt32(0);
  stream.PutUInt8(uint8_t(fInputs));
  stream.PutUInt8(uint8_t(fOutputs));
  // One byte serves all inputs, which is why SetGridPoints gives each used input the same count.
  stream.PutUInt8(uint8_t(fGridPoints[0]));
  stream.PutUInt8(0);
  for (double m : fMatrix)
    stream.PutUInt32(uint32_t(ChrelRoundToInt32(m * 65536)));
  if (fPrecision != 1) {
    stream.PutUInt16(fInputEntries);
    stream.PutUInt16(fOutputEntries);
  }
  for (uint32_t i = 0; i < fInputs; ++i) {
    for (uint32_t j = 0; j < fInputEntries; ++j) {
      double x = fInputEntries > 1 ? double(j) / (fInputEntries - 1) : 0;
      PutSample(stream, InputCurve(std::min(i, kMaxChannels - 1), x));
    }
  }
  uint32_t count = GridCount();
  if (fSamples != nullptr) {
    uint32_t samples = count * fOutputs;
    if (fPrecision == 1) {
      stream.Write(samples, fSamples);
    } else {
      const auto* words = static_cast<const uint16_t*>(fSamples);
      for (uint32_t i = 0; i < samples; ++i) stream.PutUInt16(words[i]);
    }
  } else {
    // First input outermost, the fourth innermost.
    uint32_t index[4] = {0, 0, 0, 0};
    for (uint32_t n = 0; n < count; ++n) {
      uint32_t rest = n;
      // The node number is split like a mixed-base number. On a 2 x 2 x 2 x 1 grid, n = 5 gives
      // the indices 1, 0, 1, 0.
      for (int d = 3; d >= 0; --d) {
        index[d] = rest % fGridPoints[d];
        rest /= fGridPoints[d];
      }
      double v[4];
      for (uint32_t d = 0; d < 4; ++d) {
        // A dimension with a single point would divide by zero; with 1 as divisor its coordinate
        // is simply 0.
        double divisor = fGridPoints[d] > 2 ? fGridPoints[d] - 1 : 1;
        v[d] = index[d] / divisor;
      }
      EvaluateGridPoint(v);
      for (uint32_t o = 0; o < fOutputs; ++o) {
        PutSample(stream, o < 4 ? v[o] : 0);
      }
    }
  }
  for (uint32_t i = 0; i < fOutputs; ++i) {
    for (uint32_t j = 0; j < fOutputEntries; ++j) {
      double x = fOutputEntries > 1 ? double(j) / (fOutputEntries - 1) : 0;
      PutSample(stream, OutputCurve(i, x));
    }
  }
}

}  // namespace chrel
