#include "chrel/kernels/input_kernels.h"

#include <cstring>

#include "chrel/kernels/sample_rules.h"
#include "platform/cpu.h"

namespace chrel {

namespace {

// Single-precision factors; 65535/32768 is exact.
const float kInputK = 1.0f / 65535.0f;
const float kK2 = 1.0f / 65792.0f;
const float kXYZScale = 32768.0f / 65535.0f;

// Clears what the kind does not write: the whole chunk for wider strides
// and for kinds of five or more channels; with a stride of 4 the channels
// above a one- or three-channel kind. Two-channel kinds leave 2 and 3.
void ClearUnwritten(float* data, uint32_t count, uint32_t stride,
                    int channels) {
  if (stride != 4 || channels >= 5) {
    std::memset(data, 0, size_t(count) * stride * sizeof(float));
    return;
  }
  if (channels == 1)
    for (uint32_t p = 0; p < count; ++p)
      data[p * 4 + 1] = data[p * 4 + 2] = data[p * 4 + 3] = 0.0f;
  else if (channels == 3)
    for (uint32_t p = 0; p < count; ++p) data[p * 4 + 3] = 0.0f;
}

// 8-bit samples through the record's tables; kind 25 skips the pad byte.
template <int N, int kPixel, int kFirst>
void UnpackLookup8(const void* source, float* data, uint32_t count,
                   uint32_t stride, const void* inputRecord) {
  const auto& record = *static_cast<const ChrelLookupInputRecord*>(inputRecord);
  // The tables in locals: the stores below cannot change them.
  const float* tables[N];
  for (int c = 0; c < N; ++c) tables[c] = record.tables[c];
  const uint8_t* s = static_cast<const uint8_t*>(source);
  if (N == 3 && stride == 4) {
    // The common RGB chunk, channel 3 cleared in the same pass.
    for (uint32_t p = 0; p < count; ++p, s += kPixel, data += 4) {
      for (int c = 0; c < N; ++c)
        std::memcpy(&data[c], &tables[c][s[kFirst + c]], sizeof(float));
      data[3] = 0.0f;
    }
    return;
  }
  ClearUnwritten(data, count, stride, N);
  for (uint32_t p = 0; p < count; ++p, s += kPixel, data += stride)
    for (int c = 0; c < N; ++c)
      std::memcpy(&data[c], &tables[c][s[kFirst + c]], sizeof(float));
}

// Samples of type `Sample` (uint16_t or float), converted one by one by `F`
// (which also learns the channel); kFirst is the first sample used.
template <class Sample, int N, int kPixel, int kFirst, float (*F)(Sample, int)>
void UnpackSamples(const void* source, float* data, uint32_t count,
                   uint32_t stride) {
  platform::FloatModeGuard mode(4, false, false);
  ClearUnwritten(data, count, stride, N);
  const uint8_t* s = static_cast<const uint8_t*>(source);
  for (uint32_t p = 0; p < count;
       ++p, s += sizeof(Sample) * kPixel, data += stride)
    for (int c = 0; c < N; ++c) {
      Sample v;
      std::memcpy(&v, s + sizeof(Sample) * (kFirst + c), sizeof v);
      data[c] = F(v, c);
    }
}

// Functions, not variable templates: some compilers never emit the
// instantiation a variable template's initialiser names.
template <int N, int kPixel, int kFirst, float (*F)(uint16_t, int)>
constexpr auto Unpack16Bit() {
  return &UnpackSamples<uint16_t, N, kPixel, kFirst, F>;
}
template <int N, int kPixel, int kFirst, float (*F)(float, int)>
constexpr auto UnpackFloats() {
  return &UnpackSamples<float, N, kPixel, kFirst, F>;
}

float From15(uint16_t v, int) { return float(Limit15(v)) * (1.0f / 32768.0f); }
float From15Inverted(uint16_t v, int) {
  return float(32768 - Limit15(v)) * (1.0f / 32768.0f);
}
float From16(uint16_t v, int) { return float(v) * kInputK; }
float FromLab16(uint16_t v, int c) {
  return float(v) * (c == 0 ? kInputK : kK2);
}

// Kinds 56, 57, 59 and 60 skip the pad float.
float Clipped(float v, int) { return Clamp01(v); }
float Unchanged(float v, int) { return v; }
float XYZLimited(float v, int) {
  const float limited = v > 0.0f ? (v > kXYZ15Max ? kXYZ15Max : v) : 0.0f;
  return limited * kXYZScale;
}
float XYZUnlimited(float v, int) { return v * kXYZScale; }

template <class Kernel>
ChrelKernelEntry InputEntry(Kernel kernel) {
  return reinterpret_cast<ChrelKernelEntry>(kernel);
}

template <int N>
void AddLookupKinds(ChrelKernelEntry* list) {
  constexpr int kKind = 22 + N;
  if constexpr (N == 3)
    list[ChrelInputSlot(kKind)] =
        InputEntry<ChrelUnpackKernel>(&UnpackLookup8<3, 4, 1>);
  else
    list[ChrelInputSlot(kKind)] =
        InputEntry<ChrelUnpackKernel>(&UnpackLookup8<N, N, 0>);
  if constexpr (N < 15) AddLookupKinds<N + 1>(list);
}

template <int N>
void Add15Kinds(ChrelKernelEntry* list) {
  constexpr int kKind = 37 + N;
  if constexpr (N == 3)
    list[ChrelInputSlot(kKind)] =
        InputEntry<ChrelUnpackKernel4>(Unpack16Bit<3, 4, 1, &From15>());
  else
    list[ChrelInputSlot(kKind)] =
        InputEntry<ChrelUnpackKernel4>(Unpack16Bit<N, N, 0, &From15>());
  if constexpr (N < 15) Add15Kinds<N + 1>(list);
}

}  // namespace

void ChrelAddInputKernels(ChrelKernelEntry* list) {
  AddLookupKinds<1>(list);
  Add15Kinds<1>(list);
  auto set = [list](int kind, ChrelUnpackKernel4 kernel) {
    list[ChrelInputSlot(kind)] = InputEntry(kernel);
  };
  set(53, Unpack16Bit<4, 4, 0, &From15Inverted>());
  set(54, Unpack16Bit<3, 4, 1, &From16>());
  set(55, UnpackFloats<1, 1, 0, &Clipped>());
  set(56, UnpackFloats<3, 4, 1, &Clipped>());
  set(57, UnpackFloats<3, 4, 1, &XYZLimited>());
  set(58, UnpackFloats<1, 1, 0, &Unchanged>());
  set(59, UnpackFloats<3, 4, 1, &Unchanged>());
  set(60, UnpackFloats<3, 4, 1, &XYZUnlimited>());
  set(61, Unpack16Bit<1, 4, 0, &From16>());
  set(62, Unpack16Bit<3, 4, 0, &From16>());
  set(63, Unpack16Bit<4, 4, 0, &From16>());
  set(64, Unpack16Bit<3, 4, 0, &FromLab16>());
}

}  // namespace chrel
