/*
 * Builds, fills and rewrites lookup tables on a regular grid. A table is made in a fixed order:
 * SetShape checks the counts and sizes and stores them in the record, AllocateGrid makes a zeroed
 * block sized from that record, and then the values are written from tag data, an array, a
 * computed ramp or another table. Points are stored with the last input varying fastest and the
 * outputs of one point side by side, and the index arithmetic throughout depends on this. The
 * factories hold the unfinished step in a StepHolder, so an exception on the way frees it.
 */
#include "chrel/icc/icc_step_md_table.h"

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "chrel/core/chrel_globals.h"
#include "chrel/core/chrel_status.h"
#include "chrel/icc/icc_step_1d_table.h"
#include "chrel/icc/icc_tag_selection.h"
#include "chrel/io/chrel_stream.h"
#include "chrel/kernels/chrel_kernel_suite.h"
#include "chrel/kernels/grid_kernels.h"
#include "chrel/profiles/chrel_profile.h"
#include "chrel/text/chrel_ps_buffer.h"

namespace chrel {

namespace {

// Extra bytes past the grid that wide kernels may read.
constexpr uint32_t kGridSlack = 32;

// Maps 0..1 to 0..65535 with rounding, so 0.5 gives 32768. The first test is written as a negation
// because a comparison with NaN is false, which sends NaN to 0.
uint16_t ToSample(float v) {
  // Out-of-range and NaN values are limited before the conversion.
  if (!(v > 0.0f)) return 0;
  if (v >= 1.0f) return 65535;
  return uint16_t(std::lround(double(v) * 65535.0));
}

// Frees a step under construction when a later part fails.
template <class Step>
struct StepHolder {
  Step* step;
  ~StepHolder() { delete step; }
  // Hands the step to the caller and leaves null behind, so that the destructor has nothing to
  // delete.
  Step* Release() {
    Step* s = step;
    step = nullptr;
    return s;
  }
};

}  // namespace

uint64_t ChrelGridBytes(const uint32_t* sizes, uint32_t inputs,
                        uint32_t outputs, uint32_t bytesPerValue) {
  if (inputs < 1 || inputs > kMDTableMaxInputs || outputs < 1 ||
      outputs > kMDTableMaxOutputs)
    return 0;
  // 15 sizes of 255 overflow 64 bits too: stop once past any real tag.
  constexpr uint64_t kCap = uint64_t(1) << 40;
  // Three inputs of 33 points with 3 outputs of 2 bytes give 6 * 35937 = 215622.
  uint64_t total = uint64_t(outputs) * bytesPerValue;
  for (uint32_t k = 0; k < inputs; ++k) {
    if (sizes[k] < 2) return 0;
    total *= sizes[k];
    // The cap does not fit in 32 bits, so the callers, which compare the result with a 32-bit
    // length or limit, refuse such a table.
    if (total > kCap) return kCap;
  }
  return total;
}

ICCStepMDTable::ICCStepMDTable(ChrelGlobals* context, bool floatGrid)
    : ICCEngineStep(context, kStepMDTable), fFloatGrid(floatGrid) {}

ICCStepMDTable::~ICCStepMDTable() {
  // Both grids can exist at once, after AllocateFloatGrid on a 16-bit table, so both are released.
  fOwner->Free(fGrid16);
  fOwner->Free(fGridFloat);
}

void ICCStepMDTable::SetShape(int32_t op, uint32_t inputSpace,
                              uint32_t outputSpace, uint32_t inputs,
                              uint32_t outputs, const uint32_t* sizes) {
  const uint64_t bytes =
      ChrelGridBytes(sizes, inputs, outputs, fFloatGrid ? 4 : 2);
  // Leaving room for the slack here lets GridPointCount and DataSize multiply and add in 32 bits
  // later without wrapping.
  if (bytes == 0 || bytes > 0xFFFFFFFFull - kGridSlack)
    ThrowChrelException(kChrelBadProfile);
  fRecord.opCode = op;
  fRecord.words[kGridInputSpace].u = inputSpace;
  fRecord.words[kGridOutputSpace].u = outputSpace;
  fRecord.words[kGridInputCount].u = inputs;
  fRecord.words[kGridOutputCount].u = outputs;
  // Reads just the first `inputs` sizes, since a caller's array may be no longer than that, and
  // clears the other slots.
  for (uint32_t k = 0; k < kMDTableMaxInputs; ++k)
    fRecord.words[kGridSizes + k].u = k < inputs ? sizes[k] : 0;
  SyncRecord();
}

// Has to run after each change of a grid pointer: the record holds copies, and one left over from
// an earlier block would point at freed memory.
void ICCStepMDTable::SyncRecord() {
  fRecord.words[kGrid16].p = fFloatGrid ? nullptr : fGrid16;
  fRecord.words[kGridFloat].p = fGridFloat;
}

uint32_t ICCStepMDTable::GridPointCount() const {
  uint32_t points = 1;
  for (uint32_t k = 0; k < InputCount(); ++k) points *= GridSize(k);
  return points;
}

uint32_t ICCStepMDTable::LargestGridSize() const {
  uint32_t largest = 0;
  for (uint32_t k = 0; k < InputCount(); ++k)
    if (GridSize(k) > largest) largest = GridSize(k);
  return largest;
}

// Counts the bytes of the table's own kind of grid and the slack: a 16-bit table of 33 x 33 x 33
// points with 3 outputs needs 215622 + 32 = 215654. It reads the record, so SetShape must come
// first.
uint32_t ICCStepMDTable::DataSize() {
  return GridPointCount() * (fFloatGrid ? 4 : 2) * OutputCount() + kGridSlack;
}

void* ICCStepMDTable::Data() {
  return fFloatGrid ? static_cast<void*>(fGridFloat)
                    : static_cast<void*>(fGrid16);
}

void ICCStepMDTable::LoadData() {
  // An existing grid is kept. A new block is not filled here; AllocateGrid adds the zeroes.
  if (Data()) return;
  void* block = fOwner->Allocate(DataSize());
  if (fFloatGrid)
    fGridFloat = static_cast<float*>(block);
  else
    fGrid16 = static_cast<uint16_t*>(block);
  SyncRecord();
}

void ICCStepMDTable::UnloadData() {
  // Drops just the grid of the table's own kind. A float grid that was added to a 16-bit table
  // survives, and the record then offers that one alone.
  if (fFloatGrid) {
    fOwner->Free(fGridFloat);
    fGridFloat = nullptr;
  } else {
    fOwner->Free(fGrid16);
    fGrid16 = nullptr;
  }
  SyncRecord();
}

void ICCStepMDTable::AllocateGrid() {
  // A grid that is already there keeps its values and is not zeroed.
  if (Data()) return;
  LoadData();
  FillBytes(Data(), DataSize(), 0);
}

void ICCStepMDTable::AllocateFloatGrid() {
  if (fGridFloat) return;
  // DataSize counts two bytes per value for a 16-bit table, so the float grid's size is worked out
  // here.
  const uint32_t bytes = EntryCount() * 4 + kGridSlack;
  fGridFloat = static_cast<float*>(fOwner->Allocate(bytes));
  FillBytes(fGridFloat, bytes, 0);
  SyncRecord();
}

bool ICCStepMDTable::IsIdentity() {
  // Recognises just the smallest form, two points along each of three inputs. A finer identity,
  // such as MakeIdentityLUT makes for 33 points, gives false, and so does a table created with a
  // float grid.
  if (fFloatGrid || InputCount() != 3 || OutputCount() != 3) return false;
  for (uint32_t k = 0; k < 3; ++k)
    if (GridSize(k) != 2) return false;
  if (!fGridFloat && !fGrid16) return false;
  for (uint32_t p = 0; p < 8; ++p) {
    // The bits of p are the corner's coordinates, first input highest: p = 6 is 110, so the point
    // must hold 65535, 65535, 0. A float grid, if present, is tested instead and must hold 1, 1,
    // 0.
    const uint32_t corner[3] = {p >> 2, (p >> 1) & 1, p & 1};
    for (uint32_t c = 0; c < 3; ++c) {
      if (fGridFloat) {
        if (fGridFloat[3 * p + c] != float(corner[c])) return false;
      } else if (fGrid16[3 * p + c] != 65535 * corner[c]) {
        return false;
      }
    }
  }
  return true;
}

void ICCStepMDTable::ApplySteps(ICCEngineStep* const* steps, uint32_t count) {
  if (!fGrid16) return;
  const uint32_t n = OutputCount();
  const uint32_t points = GridPointCount();
  for (uint32_t p = 0; p < points; ++p) {
    // Wide enough for the 15 outputs a table can have. It is cleared for each point, so what a
    // step leaves in the spare channels does not reach the next point.
    float pixel[16] = {};
    uint16_t* point = fGrid16 + size_t(p) * n;
    for (uint32_t c = 0; c < n; ++c) pixel[c] = float(point[c]) / 65535.0f;
    // The steps run in array order on the outputs of the point. For a step that is not linear the
    // result is exact just at the grid points, because values between them are interpolated from
    // the results.
    for (uint32_t s = 0; s < count; ++s)
      if (steps[s]) steps[s]->Evaluate(pixel, 1, 16);
    for (uint32_t c = 0; c < n; ++c) point[c] = ToSample(pixel[c]);
  }
}

void ICCStepMDTable::ComplementOutput(uint32_t output) {
  if (!fGrid16 || output >= OutputCount()) return;
  const uint32_t n = OutputCount();
  const uint32_t points = GridPointCount();
  for (uint32_t p = 0; p < points; ++p) {
    uint16_t& v = fGrid16[size_t(p) * n + output];
    v = uint16_t(65535 - v);
  }
}

void ICCStepMDTable::MirrorInput(uint32_t input) {
  const uint32_t d = InputCount();
  // Requests it cannot serve are ignored without an error. From here on the grid is handled as
  // bytes, so that the same swap serves 16-bit and float values.
  if (input >= d || d > 4 || !Data()) return;
  const uint32_t n = OutputCount();
  const uint32_t g = GridSize(input);
  uint32_t after = 1;  // points per step along `input`
  for (uint32_t k = input + 1; k < d; ++k) after *= GridSize(k);
  const uint32_t points = GridPointCount();
  const size_t width = fFloatGrid ? 4 : 2;
  uint8_t* grid = static_cast<uint8_t*>(Data());
  for (uint32_t p = 0; p < points; ++p) {
    // The point's position along `input`. For 3 x 3 x 3 points and input 1, `after` is 3: p = 1
    // has position 0, its mirror is 2, and its partner is q = 1 + 2 * 3 = 7.
    const uint32_t c = (p / after) % g;
    const uint32_t mirror = g - 1 - c;
    // Swaps each pair once, from its lower side; a second swap would undo the first. The middle of
    // an odd size is its own mirror and stays.
    if (c >= mirror) continue;
    const uint32_t q = p + (mirror - c) * after;
    for (size_t b = 0; b < n * width; ++b)
      std::swap(grid[p * n * width + b], grid[q * n * width + b]);
  }
}

void ICCStepMDTable::WritePostScript(ChrelPSBuffer& out) {
  const uint32_t d = InputCount();
  if ((d != 3 && d != 4) || !fGrid16) ThrowChrelException(kChrelBadParameter);
  for (uint32_t k = 0; k < d; ++k) {
    if (k) out.PutSpace();
    out.PutInteger(int32_t(GridSize(k)));
  }
  out.PutText(" [");
  out.PutNewline();
  const uint32_t n = OutputCount();
  // A string holds the points of the last two axes.
  const uint32_t perString = GridSize(d - 2) * GridSize(d - 1);
  // One string per point of the leading axes: 9 points on each of four inputs give 6561 / 81 = 81
  // strings, each of 81 points.
  const uint32_t strings = GridPointCount() / perString;
  const uint16_t* v = fGrid16;
  for (uint32_t s = 0; s < strings; ++s) {
    // With four inputs the strings are grouped in an inner array for each position of the first
    // input, opened here and closed after the last position of the second.
    if (d == 4 && s % GridSize(1) == 0) out.PutChar('[');
    out.PutChar('<');
    const uint32_t bytes = perString * n;
    for (uint32_t b = 0; b < bytes; ++b, ++v) {
      // Breaks the line after 36 bytes, which is 72 digits; PostScript ignores white space inside
      // a hex string.
      if (b > 0 && b % 36 == 0) out.PutNewline();
      // Rounds to the nearest 8-bit value and undoes the scaling by 257: 65535 gives 255, 128
      // gives 0 and 129 gives 1.
      out.PutHexByte(uint8_t((uint32_t(*v) + 128) / 257));
    }
    out.PutChar('>');
    out.PutNewline();
    if (d == 4 && s % GridSize(1) == GridSize(1) - 1) out.PutChar(']');
  }
  out.PutChar(']');
}

ICCStepMDTable* MakeIdentityLUT(ChrelGlobals* context, uint32_t a,
                                uint32_t inputSpace, uint32_t outputSpace) {
  StepHolder<ICCStepMDTable> table{new (context->Allocator())
                                       ICCStepMDTable(context, false)};
  const uint32_t sizes[3] = {a, a, a};
  table.step->SetShape(kOpGridTable, inputSpace, outputSpace, 3, 3, sizes);
  table.step->AllocateGrid();
  uint16_t* g = table.step->Grid16();
  std::vector<uint16_t> v(a);
  // An evenly spaced ramp, rounded to nearest, that hits both ends exactly: for a = 3 it is 0,
  // 32768, 65535. SetShape has already refused an `a` below 2, so the divisor is at least 1.
  for (uint32_t i = 0; i < a; ++i)
    v[i] = uint16_t((uint64_t(i) * 65535 + (a - 1) / 2) / (a - 1));
  for (uint32_t i = 0; i < a; ++i)
    for (uint32_t j = 0; j < a; ++j)
      for (uint32_t k = 0; k < a; ++k, g += 3) {
        g[0] = v[i];
        g[1] = v[j];
        g[2] = v[k];
      }
  return table.Release();
}

ICCStepMDTable* ResampleToLUT(ChrelGlobals* context, ICCStepMDTable* source,
                              uint32_t a) {
  if (source->OutputCount() != 3) ThrowChrelException(kChrelBadParameter);
  const uint32_t d = source->InputCount() == 3 ? 3 : 4;
  StepHolder<ICCStepMDTable> table{new (context->Allocator())
                                       ICCStepMDTable(context, false)};
  const uint32_t sizes[4] = {a, a, a, a};
  table.step->SetShape(kOpGridTable, source->InputSpace(),
                       source->OutputSpace(), d, 3, sizes);
  table.step->AllocateGrid();
  uint16_t* g = table.step->Grid16();
  const uint32_t points = table.step->GridPointCount();
  for (uint32_t p = 0; p < points; ++p, g += 3) {
    float pixel[16] = {};
    uint32_t rest = p;
    // Splits p into digits of base a, last input first, to match the storage order: for a = 3 and
    // three inputs, p = 5 has the digits 0, 1, 2 and gives the inputs 0, 0.5, 1.
    for (int k = int(d) - 1; k >= 0; --k) {
      pixel[k] = float(rest % a) / float(a - 1);
      rest /= a;
    }
    // Works in place: the inputs in `pixel` are replaced by the table's outputs.
    source->Evaluate(pixel, 1, 16);
    for (uint32_t c = 0; c < 3; ++c) g[c] = ToSample(pixel[c]);
  }
  return table.Release();
}

ICCStepMDTable* MakeLUTFromTagData(ChrelProfile& profile, uint32_t offset,
                                   uint32_t length, uint32_t bytesPerValue,
                                   const uint32_t* gridSizes, uint32_t inputs,
                                   uint32_t outputs, uint32_t inputSpace,
                                   uint32_t outputSpace, bool blackPlane,
                                   bool clip, uint16_t blackLightness) {
  ChrelGlobals* context = profile.Owner();
  // Sizes and counts are checked in 64 bits before anything is allocated.
  const uint64_t bytes =
      ChrelGridBytes(gridSizes, inputs, outputs, bytesPerValue);
  if (bytes == 0 || bytes > length) ThrowChrelException(kChrelBadProfile);
  StepHolder<ICCStepMDTable> table{new (context->Allocator())
                                       ICCStepMDTable(context, false)};
  table.step->SetShape(clip ? kOpGridTableClipped : kOpGridTable, inputSpace,
                       outputSpace, inputs, outputs, gridSizes);
  table.step->AllocateGrid();
  uint16_t* g = table.step->Grid16();
  const uint32_t entries = table.step->EntryCount();
  ChrelProfileTagStream stream(profile, offset, length);
  if (bytesPerValue == 1) {
    std::vector<uint8_t> raw(entries);
    stream.Read(entries, raw.data());
    // Multiplying by 257 spreads a byte over the full 16-bit range: 255 becomes 65535 and 128
    // becomes 32896.
    for (uint32_t e = 0; e < entries; ++e) g[e] = uint16_t(raw[e] * 257);
  } else {
    stream.GetUInt16Array(entries, g);
  }
  if (blackPlane && inputSpace == ChrelFourCC("CMYK") && inputs == 4 &&
      outputs >= 3) {
    const uint32_t gk = gridSizes[3];
    // Index of the first output where the last input is at its maximum and the others are 0. The
    // plane is rewritten just if that value is lower than the one at g[0], where all inputs are 0.
    const uint32_t lastK = (gk - 1) * outputs;
    if (g[lastK] < g[0]) {
      // Rescales from 32768 as full scale to 65535 and takes off one percent: 3200 becomes 6336.
      const uint16_t l = uint16_t(
          std::lround(double(blackLightness) * 0.99 * 65535.0 / 32768.0));
      // The last input varies fastest, so its maximum comes up once in gk points: for gk = 5 these
      // are points 4, 9, 14 and so on. Each gets the same first three outputs; further outputs
      // keep their values.
      for (uint32_t p = gk - 1; p < table.step->GridPointCount(); p += gk) {
        uint16_t* point = g + size_t(p) * outputs;
        point[0] = l;
        point[1] = 32768;
        point[2] = 32768;
      }
    }
  }
  return table.Release();
}

ICCStepMDTable* MakeLUTFromData(ChrelGlobals* context, const uint16_t* data,
                                uint32_t gridSize, uint32_t inputSpace,
                                uint32_t outputSpace) {
  const uint32_t inputs = ChrelSpaceChannelCountOrFail(inputSpace);
  const uint32_t outputs = ChrelSpaceChannelCountOrFail(outputSpace);
  uint32_t sizes[kMDTableMaxInputs];
  // Filled for the largest possible count; SetShape takes as many as the input space has channels.
  for (uint32_t& s : sizes) s = gridSize;
  StepHolder<ICCStepMDTable> table{new (context->Allocator())
                                       ICCStepMDTable(context, false)};
  table.step->SetShape(kOpGridTable, inputSpace, outputSpace, inputs, outputs,
                       sizes);
  table.step->AllocateGrid();
  std::memcpy(table.step->Grid16(), data, size_t(table.step->EntryCount()) * 2);
  return table.Release();
}

ICCStepMDTable* MakeFloatLUTFromElement(ChrelGlobals* context,
                                        ChrelStream& stream, uint32_t inputs,
                                        uint32_t outputs,
                                        uint32_t elementSize) {
  if (inputs > 4 || outputs > 4) ThrowChrelException(kChrelUnsupportedProfile);
  if (inputs == 0 || outputs == 0) ThrowChrelException(kChrelBadProfile);
  uint32_t sizes[kMDTableMaxInputs] = {};
  for (uint32_t k = 0; k < inputs; ++k) sizes[k] = stream.GetUInt8();
  // Sizes of 0 and 1 give 0 here and are refused with the wrong sizes.
  const uint64_t bytes = ChrelGridBytes(sizes, inputs, outputs, 4);
  // 28 bytes precede the values: 12 before the grid sizes and 16 for the sizes themselves. A 2 x 2
  // x 2 grid with 3 outputs needs 96 + 28 = 124, and any other element size is refused.
  if (bytes == 0 || bytes + 28 != elementSize)
    ThrowChrelException(kChrelBadProfile);
  uint8_t skip[16];
  // The size field has 16 bytes whatever the input count, so the unused ones are read past to
  // bring the stream to the first value.
  stream.Read(16 - inputs, skip);
  StepHolder<ICCStepMDTable> table{new (context->Allocator())
                                       ICCStepMDTable(context, true)};
  table.step->SetShape(kOpGridTable, 0, 0, inputs, outputs, sizes);
  table.step->AllocateGrid();
  float* g = table.step->GridFloat();
  const uint32_t entries = table.step->EntryCount();
  for (uint32_t e = 0; e < entries; ++e) g[e] = stream.GetFloat();
  return table.Release();
}

ICCEngineStep* MakeOneInputTable(ChrelProfile& profile, uint32_t offset,
                                 uint32_t length, uint32_t bytesPerValue,
                                 uint32_t entries, uint32_t outputs) {
  // These limits also keep the 32-bit product below small: at most 256 * 15 values.
  if (entries < 2 || entries > 256 || outputs < 1 ||
      outputs > kMDTableMaxOutputs)
    ThrowChrelException(kChrelBadProfile);
  const uint32_t bytes = entries * outputs * bytesPerValue;
  if (bytes > length) ThrowChrelException(kChrelBadProfile);
  std::vector<uint16_t> values(size_t(entries) * outputs);
  ChrelProfileTagStream stream(profile, offset, length);
  if (bytesPerValue == 1) {
    std::vector<uint8_t> raw(values.size());
    stream.Read(uint32_t(raw.size()), raw.data());
    for (size_t k = 0; k < raw.size(); ++k) values[k] = uint16_t(raw[k] * 257);
  } else {
    stream.GetUInt16Array(uint32_t(values.size()), values.data());
  }
  ChrelGlobals* context = profile.Owner();
  // The copy has to come first: it spreads the single input over the output channels, and curve i
  // then works on channel i.
  ICCStepChain chain(MakeICCStep1toNCopy(context, outputs));
  std::vector<uint16_t> curve(entries);
  for (uint32_t i = 0; i < outputs; ++i) {
    for (uint32_t k = 0; k < entries; ++k)
      curve[k] = values[size_t(k) * outputs + i];
    chain.Append(MakeSampledCurve(context, i, entries, curve.data(), false));
  }
  return chain.Release();
}

ICCEngineStep* MakeTableStep(ChrelProfile& profile, uint32_t offset,
                             uint32_t length, uint32_t bytesPerValue,
                             const uint32_t* gridSizes, uint32_t inputs,
                             uint32_t outputs, uint32_t inputSpace,
                             uint32_t outputSpace, bool blackPlane, bool clip,
                             uint16_t blackLightness) {
  // A single input takes the route of copy and curves, where the spaces, the black plane settings
  // and the clip flag play no part and the grid size may not exceed 256.
  if (inputs == 1)
    return MakeOneInputTable(profile, offset, length, bytesPerValue,
                             gridSizes[0], outputs);
  return MakeLUTFromTagData(profile, offset, length, bytesPerValue, gridSizes,
                            inputs, outputs, inputSpace, outputSpace,
                            blackPlane, clip, blackLightness);
}

}  // namespace chrel
