/*
 * Compiles a chain of engine steps into linked kernel records and runs pixels through them.
 * Compile folds the leading curves into 256-entry tables for 8-bit input, picks input and output
 * kinds by colour space and notes where each input depth enters the chain; EvaluateBlock picks the
 * matching entry and calls the chain evaluator. StoreTables copies step data to a scratch store,
 * and Unload and Load then drop and restore it. The matrix getters describe short chains of curves
 * around one matrix and refuse other shapes. After SetChain, Compile must run before pixels are
 * evaluated, because the links point into the steps.
 */
#include "chrel/icc/chrel_engine_transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "chrel/core/chrel_globals.h"
#include "chrel/core/chrel_layouts.h"
#include "chrel/core/chrel_scratch.h"
#include "chrel/core/chrel_status.h"
#include "chrel/icc/icc_step_1d_table.h"
#include "chrel/icc/icc_step_matrix.h"
#include "chrel/kernels/chain_evaluation.h"
#include "chrel/kernels/chrel_kernel_suite.h"
#include "chrel/optimized/chrel_optimize.h"

namespace chrel {

namespace {

constexpr uint32_t FourCC(const char (&text)[5]) { return ChrelFourCC(text); }

// The kinds and extra source layouts of one source space.
struct SourceForms {
  // The numbers run on by channel count: 8-bit kinds from 23 for one channel to 37 for fifteen,
  // 16-bit kinds from 38 to 52. An unknown space leaves the kinds at 0 and the layouts unset.
  int32_t kind8 = 0;
  int32_t kind16 = 0;
  int32_t kindFloat = 0;  // 0: no float input
  uint32_t second = kChrelNoLayout;
  uint32_t third = kChrelNoLayout;
};

// 5 to 15 for "5CLR" to "FCLR", else 0.
int32_t WideChannels(uint32_t space) {
  // The mask drops the first character, so only the CLR suffix is compared. The top byte is then
  // read like a hex digit: 'B' gives 11.
  if ((space & 0xFFFFFF) != (FourCC("xCLR") & 0xFFFFFF)) return 0;
  const char c = char(space >> 24);
  if (c >= '5' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

// Valid for 5 to 15 only. The digit stays upper case while the suffix is lower case, so 12 gives
// "Cclr".
uint32_t WideLayout8(int32_t n) {
  const char c = n < 10 ? char('0' + n) : char('A' + n - 10);
  return (uint32_t(uint8_t(c)) << 24) | (FourCC("xclr") & 0xFFFFFF);
}

SourceForms SourceFormsOf(uint32_t space, bool overRange) {
  // Over-range input changes the float kind alone, moving 55, 56 or 57 up to 58, 59 or 60.
  const int32_t f = overRange ? 3 : 0;
  switch (space) {
    case FourCC("GRAY"):
      return {23, 38, 55 + f, FourCC("g8k0"), FourCC("gfk0")};
    case FourCC("2CLR"):
      return {24, 39, 0, FourCC("2clr"), kChrelNoLayout};
    case FourCC("3CLR"):
    case FourCC("YCbr"):
      return {25, 40, 56 + f, FourCC("pabc"), kChrelNoLayout};
    case FourCC("Lab "):
      return {25, 40, 56 + f, FourCC("plab"), kChrelNoLayout};
    case FourCC("RGB "):
      return {25, 40, 56 + f, FourCC("prgb"), FourCC("fRGB")};
    case FourCC("4CLR"):
      return {26, 41, 0, FourCC("4clr"), kChrelNoLayout};
    case FourCC("CMYK"):
      return {26, 53, 0, FourCC("cmyk"), kChrelNoLayout};
    case FourCC("XYZ "):
      return {0, 54, 57 + f, FourCC("fXYZ"), kChrelNoLayout};
    default:
      break;
  }
  // Five channels give 27 and 42, the numbers after those of 4CLR.
  if (const int32_t n = WideChannels(space))
    return {n + 22, n + 37, 0, WideLayout8(n), kChrelNoLayout};
  return {};
}

int32_t OutputKindOf(uint32_t space) {
  switch (space) {
    case FourCC("GRAY"):
      return 65;
    case FourCC("2CLR"):
      return 66;
    case FourCC("3CLR"):
    case FourCC("Lab "):
    case FourCC("RGB "):
    case FourCC("YCbr"):
      return 67;
    case FourCC("4CLR"):
      return 68;
    case FourCC("CMYK"):
      return 80;
    case FourCC("XYZ "):
      return 81;
    default:
      break;
  }
  // Fills the gap between 68 and 80: five channels give 69 and fifteen give 79.
  if (const int32_t n = WideChannels(space)) return 64 + n;
  return 0;
}

int32_t FloatOutputKindOf(uint32_t space) {
  switch (space) {
    case FourCC("GRAY"):
      return 82;
    case FourCC("RGB "):
      return 83;
    case FourCC("XYZ "):
      return 84;
    default:
      return 0;
  }
}

uint32_t FloatLayoutOf(uint32_t space) {
  switch (space) {
    case FourCC("GRAY"):
      return FourCC("gfk0");
    case FourCC("RGB "):
      return FourCC("fRGB");
    case FourCC("XYZ "):
      return FourCC("fXYZ");
    default:
      return kChrelNoLayout;
  }
}

bool IsEightBitLayout(uint32_t layout) {
  switch (layout) {
    case FourCC("abcd"):
    case FourCC("cmyk"):
    case FourCC("g8k0"):
    case FourCC("pabc"):
    case FourCC("plab"):
    case FourCC("prgb"):
    case FourCC("2clr"):
    case FourCC("4clr"):
      return true;
    default:
      break;
  }
  const char c = char(layout >> 24);
  return (layout & 0xFFFFFF) == (FourCC("xclr") & 0xFFFFFF) &&
         ((c >= '5' && c <= '9') || (c >= 'A' && c <= 'F'));
}

bool IsFloatLayout(uint32_t layout) {
  return layout == FourCC("fRGB") || layout == FourCC("fXYZ") ||
         layout == FourCC("gfk0");
}

// Keeps each step's data on an 8-byte boundary in the store; 13 bytes take up 16.
uint32_t RoundUp8(uint32_t size) { return (size + 7u) & ~7u; }

// Runs steps [first, end) over `count` pixels of a stride-4 chunk.
void RunSteps(ICCEngineStep* first, ICCEngineStep* end, float* data,
              uint32_t count) {
  for (ICCEngineStep* s = first; s != end; s = s->Next())
    s->Evaluate(data, count, 4);
}

// The curves [first, end) sampled at c/4096 as bytes, channel by channel.
void SampleOutputBytes(ICCEngineStep* first, uint8_t (*out)[4097]) {
  float chunk[256 * 4];
  for (uint32_t start = 0; start < 4097; start += 256) {
    // 4097 entries are sixteen blocks of 256 plus one, so the last pass runs a single pixel at
    // input 1.0.
    const uint32_t n = std::min<uint32_t>(256, 4097 - start);
    // All channels carry the same input. That samples each curve on its own only because the
    // callers have checked that no step but small tables follows.
    for (uint32_t i = 0; i < n; ++i)
      for (int c = 0; c < 4; ++c) chunk[4 * i + c] = float(start + i) / 4096.0f;
    RunSteps(first, nullptr, chunk, n);
    for (uint32_t i = 0; i < n; ++i)
      for (int c = 0; c < 3; ++c) {
        // Clamped before the cast, since converting an out-of-range float to an integer is
        // undefined. A curve value of 0.5 becomes 128.
        const float v = chunk[4 * i + c] * 255.0f + 0.5f;
        out[c][start + i] = uint8_t(std::clamp(v, 0.0f, 255.0f));
      }
  }
}

// The curves [first, end) at i/255, in 15-bit units halved.
void SampleInputWords(ICCEngineStep* first, ICCEngineStep* end,
                      uint16_t (*out)[256]) {
  float chunk[256 * 4];
  for (uint32_t i = 0; i < 256; ++i)
    for (int c = 0; c < 4; ++c) chunk[4 * i + c] = float(i) / 255.0f;
  RunSteps(first, end, chunk, 256);
  for (uint32_t i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) {
      // 1.0 becomes 32768 and is stored as 16384. The upper limit lets a curve rise to almost 2.0
      // while the halved word stays within 32767.
      const float v =
          std::clamp(chunk[4 * i + c] * 32768.0f + 0.5f, 0.0f, 65535.0f);
      out[c][i] = uint16_t(uint32_t(v) / 2);
    }
}

// The matrix in fewer fraction bits, row by row with the rounding error
// carried to the next coefficient; false when a value leaves 16 bits.
bool ReduceMatrix(const ICCStep3by4Matrix& m, int shift, int16_t out[9]) {
  const int64_t half = int64_t(1) << (shift - 1);
  for (int r = 0; r < 3; ++r) {
    // With shift 12, a value of 6000 gives 1 and leaves 1904 for the next coefficient. Only the
    // last remainder is lost, so the sum of a row is off by at most half a unit.
    int64_t carry = 0;
    for (int c = 0; c < 3; ++c) {
      const int64_t v = m.FixedCoefficient(r, c) + carry;
      const int64_t q = (v + half) >> shift;
      // Coefficients already written stay in `out` on failure, so callers must ignore the form
      // when a getter returns false.
      if (q < -32767 || q > 32767) return false;
      out[3 * r + c] = int16_t(q);
      carry = v - (q << shift);
    }
  }
  return true;
}

// A plain matrix step: 24 fraction bits and no offsets.
ICCStep3by4Matrix* PlainMatrix(ICCEngineStep* step) {
  // Accepts null so that an empty chain, or one made of curves alone, needs no check in the
  // getters.
  if (!step || step->Kind() != kStep3by4Matrix) return nullptr;
  auto* m = static_cast<ICCStep3by4Matrix*>(step);
  // ReduceMatrix's shifts are counted from 24 fraction bits, and the nine-coefficient forms have
  // no place for an offset.
  if (m->Shift() != 24) return nullptr;
  for (int r = 0; r < 3; ++r)
    if (m->FixedOffset(r) != 0) return nullptr;
  return m;
}

// An empty range counts as true, so a matrix with no curves after it still qualifies.
bool OnlySmallTables(ICCEngineStep* first, ICCEngineStep* end) {
  for (ICCEngineStep* s = first; s != end; s = s->Next())
    if (s->Kind() != kStepSmall1DTable) return false;
  return true;
}

// Returns null when the chain is empty or holds nothing but small tables.
ICCEngineStep* SkipSmallTables(ICCEngineStep* s) {
  while (s && s->Kind() == kStepSmall1DTable) s = s->Next();
  return s;
}

// Twice a parametric curve's value at 0, the reflection point of its
// negative half.
float TwiceValueAtZero(ICCCurveType type, const float* p) {
  double at0 = 0;
  if (type == kCurveOffsetPower) {
    // A negative base with a fractional exponent would give NaN, so the power term is dropped
    // there. With p[0] = 2, p[2] = 0.1 and p[3] = 0.05 the value at 0 is 0.06 and the result 0.12.
    at0 = p[2] >= 0 ? std::pow(double(p[2]), double(p[0])) + p[3] : p[3];
  } else if (type == kCurveSplitPower) {
    // With a breakpoint above 0, input 0 lies in the lower piece, whose value there is p[6].
    if (0 < p[4])
      at0 = p[6];
    else
      at0 = p[2] >= 0 ? std::pow(double(p[2]), double(p[0])) + p[5] : p[5];
  }
  return float(2 * at0);
}

// One side's curves, from the small tables in [first, end): false when a
// channel has two or a step is anything else.
bool DescribeCurves(ICCEngineStep* first, ICCEngineStep* end,
                    ChrelOverRangeCurves& curves) {
  std::memset(&curves, 0, sizeof curves);
  bool seen[3] = {};
  // A channel without a table keeps this gamma of 1, which is the identity.
  for (int c = 0; c < 3; ++c) {
    curves.types[c] = kCurveGamma;
    curves.parameters[c][0] = 1;
  }
  for (ICCEngineStep* s = first; s != end; s = s->Next()) {
    if (s->Kind() != kStepSmall1DTable) return false;
    auto* curve = static_cast<ICCStepSmall1DTable*>(s);
    const uint32_t c = curve->Channel();
    // The form has room for one curve per channel, so a second one cannot be expressed.
    if (c >= 3 || seen[c]) return false;
    seen[c] = true;
    const ICCCurveType type = curve->Type();
    curves.types[c] = type;
    // A plain sampled curve is reported by type alone; its parameters keep the defaults and its
    // samples stay zero.
    if (type == kCurveSampled) continue;
    std::copy(curve->Parameters(), curve->Parameters() + 8,
              curves.parameters[c]);
    // Must follow the copy, which fills all eight slots; this replaces the last one.
    if (type == kCurveOffsetPower || type == kCurveSplitPower)
      curves.parameters[c][7] = TwiceValueAtZero(type, curve->Parameters());
    if (type == kCurveSampledExtended)
      for (uint32_t b = 0; b < 2048; ++b)
        curves.samples[c][b] = float(curve->EvaluateAt(b / 2047.0));
  }
  return true;
}

}  // namespace

ChrelEngineTransform::ChrelEngineTransform(
    ChrelGlobals* context, int32_t sourceSpace, int32_t destinationSpace,
    bool sourceReferenceXYZ, bool destinationReferenceXYZ, bool precision)
    : ChrelTransform(context, &context->fEngineTransforms,
                     kChrelNormalTransform, sourceSpace, destinationSpace,
                     sourceReferenceXYZ, destinationReferenceXYZ, false) {
  // Only the layouts are used here, and over-range does not affect them. The kinds are looked up
  // again in Compile, once the option is known.
  const SourceForms forms = SourceFormsOf(uint32_t(sourceSpace), false);
  fNativeSource[1] = forms.second;
  fNativeSource[2] = forms.third;
  const uint32_t floatLayout = FloatLayoutOf(uint32_t(destinationSpace));
  // With precision the float layout takes the first destination slot; otherwise it is added as the
  // second.
  if (floatLayout != kChrelNoLayout) {
    if (precision)
      fNativeDest[0] = floatLayout;
    else
      fNativeDest[1] = floatLayout;
  }
  // Four floats per pixel no longer suffice; a stride of 16 holds up to fifteen channels.
  if (ChrelSpaceChannelCount(sourceSpace) >= 5 ||
      ChrelSpaceChannelCount(destinationSpace) >= 5)
    fChunkChannels = 16;
}

ChrelEngineTransform::~ChrelEngineTransform() {
  delete fChain;
  delete fStore;
}

void ChrelEngineTransform::SetChain(ICCEngineStep* first) {
  // Setting the current chain again must not delete it.
  if (first == fChain) return;
  delete fChain;
  fChain = first;
}

void ChrelEngineTransform::Compile() {
  const uint32_t space = uint32_t(fSourceSpace);
  const uint32_t stride = fChunkChannels;
  // One pixel per 8-bit value, in the 15-bit encoding the 16-bit path uses.
  float chunk[256 * 16];
  for (uint32_t k = 0; k < 256; ++k) {
    // Chosen so the ends are exact: 0 gives 0 and 255 gives 32768/32768 = 1.0.
    float v = float((257 * k + 1) / 2) / 32768.0f;
    // CMYK bytes run the other way: 0 gives 1.0 and 255 gives 0.
    if (space == FourCC("CMYK")) v = float((65536 - 257 * k) / 2) / 32768.0f;
    for (uint32_t c = 0; c < stride; ++c) chunk[k * stride + c] = v;
    // The a and b channels place byte 128 at exactly 0.5, the neutral point, and 255 at about
    // 0.996. The general formula would put 128 slightly above it.
    if (space == FourCC("Lab ")) {
      chunk[k * stride + 1] = float(128 * k) / 32768.0f;
      chunk[k * stride + 2] = float(128 * k) / 32768.0f;
    }
  }
  ICCEngineStep* first8 = fChain;
  // Each leading curve is applied to the table in place. The loop stops at the first other step,
  // which is where 8-bit pixels enter the chain.
  while (first8 && first8->Kind() == kStepSmall1DTable) {
    first8->Evaluate(chunk, 256, stride);
    first8 = first8->Next();
  }
  // The stride can be 16, but there are only fifteen tables.
  const uint32_t tables = std::min<uint32_t>(stride, 15);
  for (uint32_t c = 0; c < tables; ++c)
    for (uint32_t k = 0; k < 256; ++k) fTables[c][k] = chunk[k * stride + c];

  // Reads fOverRange, so SetOverRange has to be called before Compile to have an effect on float
  // input.
  const SourceForms forms = SourceFormsOf(space, fOverRange);
  fInput8.kind = forms.kind8;
  // These pointers lead into this object's own fTables, so a bytewise copy of the object would
  // still read the original's tables.
  for (uint32_t c = 0; c < 15; ++c) fInput8.tables[c] = fTables[c];
  fInput16.kind = forms.kind16;
  fInputFloat.kind = forms.kindFloat;

  for (ICCEngineStep* s = fChain; s; s = s->Next()) {
    // The evaluator follows these plain links instead of the step objects, so changing the chain's
    // order requires another Compile.
    s->fLink.record = &s->Record();
    s->fLink.next = s->Next() ? &s->Next()->fLink : nullptr;
  }
  fFirstFloat = fFirst16 = fChain ? &fChain->fLink : nullptr;
  // Null when the chain is all curves: 8-bit pixels then go from the tables straight to the
  // output.
  fFirst8 = first8 ? &first8->fLink : nullptr;

  fOutput.kind = OutputKindOf(uint32_t(fDestinationSpace));
  fOutputFloat.kind = FloatOutputKindOf(uint32_t(fDestinationSpace));
}

void ChrelEngineTransform::StoreTables() {
  ChrelLockGuard lock(this);
  uint32_t total = 0;
  for (ICCEngineStep* s = fChain; s; s = s->Next()) {
    const uint32_t size = s->DataSize();
    if (size > UINT32_MAX - total - 8)
      ThrowChrelException(kChrelGeneralFailure);
    total += RoundUp8(size);
  }
  if (total == 0) return;
  ChrelScratch* store = ChrelMakeScratch(fOwner, total, 0, false);
  // Without a store the steps simply keep their data; Load and Unload do nothing.
  if (!store) return;
  uint32_t offset = 0;
  try {
    for (ICCEngineStep* s = fChain; s; s = s->Next()) {
      const uint32_t size = s->DataSize();
      if (size != 0 && s->Data()) store->Write(offset, size, s->Data());
      // The offset advances even when a step has no data to write, so Load finds every block at
      // the same place.
      offset += RoundUp8(size);
    }
  } catch (...) {
    delete store;
    throw;
  }
  // The earlier store is replaced only after the whole copy succeeded.
  delete fStore;
  fStore = store;
}

uint32_t ChrelEngineTransform::PurgeableSize() {
  return fStore ? fStore->Size() : 0;
}

void ChrelEngineTransform::Load() {
  if (!fStore) return;
  uint32_t offset = 0;
  for (ICCEngineStep* s = fChain; s; s = s->Next()) {
    const uint32_t size = s->DataSize();
    if (size != 0) {
      // Data is asked for only after LoadData, because Unload may have dropped the buffer. Sizes
      // and order must match those StoreTables saw.
      s->LoadData();
      if (void* data = s->Data()) fStore->Read(offset, size, data);
    }
    offset += RoundUp8(size);
  }
}

void ChrelEngineTransform::Unload() {
  // Data that was never parked could not be restored, so it is kept.
  if (!fStore) return;
  for (ICCEngineStep* s = fChain; s; s = s->Next()) s->UnloadData();
}

void ChrelEngineTransform::EvaluateBlock(const void* source, void* destination,
                                         uint32_t count, uint32_t sourceLayout,
                                         uint32_t destinationLayout) {
  const void* input;
  const ICCStepLink* steps;
  if (IsEightBitLayout(sourceLayout)) {
    input = &fInput8;
    // The 8-bit tables already contain the leading curves; starting at fFirst16 would apply them
    // twice.
    steps = fFirst8;
  } else if (IsFloatLayout(sourceLayout)) {
    input = &fInputFloat;
    steps = fFirstFloat;
  } else {
    // Any layout that is neither 8-bit nor float is read as 16-bit.
    input = &fInput16;
    steps = fFirst16;
  }
  const void* output =
      IsFloatLayout(destinationLayout) ? &fOutputFloat : &fOutput;
  const int32_t sourceSize = ChrelLayoutPixelSize(sourceLayout);
  const int32_t destinationSize = ChrelLayoutPixelSize(destinationLayout);
  // Has to come before the sizes are cast to unsigned, where a negative one would turn into a huge
  // stride.
  if (sourceSize <= 0 || destinationSize <= 0) ChrelThrowUnsupportedLayout();
  auto evaluate = ChrelKernel<ChrelEvaluateChainKernel>(kSlotEvaluateChain);
  // Falls back to the general evaluator when the kernel table has no entry.
  if (!evaluate) evaluate = &EvaluateChain;
  // Pixel sizes are passed in bits: a 4-byte pixel is 32.
  evaluate(source, destination, count, fChunkChannels, uint32_t(sourceSize) * 8,
           uint32_t(destinationSize) * 8, input, steps, output,
           fRunCompression);
}

bool ChrelEngineTransform::GetXYZToRGBMatrix(ChrelXYZToRGBForm& form) {
  if (fSourceSpace != int32_t(FourCC("XYZ ")) ||
      fDestinationSpace != int32_t(FourCC("RGB ")))
    return false;
  ICCStep3by4Matrix* m = PlainMatrix(fChain);
  if (!m || !OnlySmallTables(m->Next(), nullptr)) return false;
  ChrelLockGuard lock(this);
  // Leaves 12 fraction bits: 1.0 becomes 4096, and coefficients must stay below about 8 in size.
  if (!ReduceMatrix(*m, 12, form.matrix)) return false;
  SampleOutputBytes(m->Next(), form.output);
  return true;
}

bool ChrelEngineTransform::GetRGBToXYZMatrix(ChrelRGBToXYZForm& form) {
  if (fSourceSpace != int32_t(FourCC("RGB ")) ||
      fDestinationSpace != int32_t(FourCC("XYZ ")))
    return false;
  ICCStep3by4Matrix* m = PlainMatrix(SkipSmallTables(fChain));
  // This form has no output curves, so the matrix must be the last step.
  if (!m || m->Next()) return false;
  ChrelLockGuard lock(this);
  // Leaves 15 fraction bits. 1.0 would be 32768 and is refused, so every coefficient must be
  // smaller than 1 in size.
  if (!ReduceMatrix(*m, 9, form.matrix)) return false;
  SampleInputWords(fChain, m, form.input);
  return true;
}

bool ChrelEngineTransform::GetRGBToRGBMatrix(ChrelRGBToRGBForm& form) {
  if (fSourceSpace != int32_t(FourCC("RGB ")) ||
      fDestinationSpace != int32_t(FourCC("RGB ")))
    return false;
  ICCStep3by4Matrix* m = PlainMatrix(SkipSmallTables(fChain));
  if (!m || !OnlySmallTables(m->Next(), nullptr)) return false;
  ChrelLockGuard lock(this);
  // Leaves 14 fraction bits, the same scale as the input words, with 1.0 as 16384 and a limit just
  // under 2.
  if (!ReduceMatrix(*m, 10, form.matrix)) return false;
  SampleInputWords(fChain, m, form.input);
  SampleOutputBytes(m->Next(), form.output8);
  form.pad = 0;
  // Only the 8-bit output table is sampled; the 16-bit one is handed over as zeros.
  std::memset(form.output16, 0, sizeof form.output16);
  return true;
}

bool ChrelEngineTransform::CanOptimize() { return ChrelCanOptimize(*this); }

ChrelTransform* ChrelEngineTransform::MakeOptimized(uint32_t mode) {
  // The builders would take some pairs CanOptimize refuses (a CMYK source
  // whose inks leave Lab); the answer of CanOptimize decides.
  if (!CanOptimize()) {
    // The caller receives a reference of its own, even though no new object was made.
    Retain();
    return this;
  }
  return ChrelMakeOptimized(*this, mode != 0);
}

bool ChrelEngineTransform::GetRGBToRGBOverRange(ChrelRGBOverRangeForm& form) {
  if (!fOverRange || fSourceSpace != int32_t(FourCC("RGB ")) ||
      fDestinationSpace != int32_t(FourCC("RGB ")))
    return false;
  // A chain of curves alone is accepted: all of them go to the input side, the matrix becomes the
  // identity and the output curves stay at gamma 1.
  ICCEngineStep* matrix = SkipSmallTables(fChain);
  if (matrix && matrix->Kind() != kStep3by4Matrix) return false;
  ICCEngineStep* after = matrix ? matrix->Next() : nullptr;
  ChrelLockGuard lock(this);
  if (!DescribeCurves(fChain, matrix, form.input) ||
      !DescribeCurves(after, nullptr, form.output))
    return false;
  // Unlike the fixed-point forms, this one carries the offsets, in the fourth column.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c)
      form.matrix[4 * r + c] =
          matrix
              ? float(static_cast<ICCStep3by4Matrix*>(matrix)->Matrix().c[r][c])
              : (r == c ? 1.0f : 0.0f);
  return true;
}

}  // namespace chrel
