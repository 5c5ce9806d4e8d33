/*
 * Packs float channels into fixed-size pixels, with one template covering the plain integer
 * layouts. Registration picks the channel count, pixel width, first word and converter for each
 * kind at compile time. At run time a packer steps through the data by stride floats and through
 * the destination by whole pixels, passing each channel to its converter and storing the word. The
 * float kinds store values directly, with no converter.
 */
#include "chrel/kernels/output_kernels.h"

#include "chrel/kernels/sample_rules.h"
#include "platform/cpu.h"

namespace chrel {

namespace {

uint32_t Q15(float x) { return uint32_t(Clamp01(x) * 32768.0f + 0.5f); }
uint32_t Q16(float x) { return uint32_t(Clamp01(x) * 65535.0f + 0.5f); }
// Q15 gives at most 32768, so the unsigned subtraction cannot wrap; 0.25 gives 32768 - 8192 =
// 24576.
uint32_t Q15Colorant(float x) { return 32768 - Q15(x); }
// Lab a and b of the full-range form: 0x8080 is neutral.
uint32_t Q16LabAB(float x) {
  // 65792 is twice 0x8080, so 0.5 gives 32896, the neutral word. Inputs near 1 pass 65535 and need
  // the cap: 1.0 would otherwise be stored as 65792 - 65536 = 256.
  const uint32_t v = uint32_t(Clamp01(x) * 65792.0f + 0.5f);
  return v < 65535 ? v : 65535;
}

// N words from channels 0..N-1 into words kFirst.., the pixel kPixel words
// wide; words outside are written as 0.
template <int N, int kPixel, int kFirst, uint32_t (*F)(float)>
void PackWords(void* destination, const float* data, uint32_t count,
               uint32_t stride) {
  platform::FloatModeGuard mode(4, false, false);
  uint8_t* d = static_cast<uint8_t*>(destination);
  for (uint32_t p = 0; p < count; ++p, d += 2 * kPixel, data += stride) {
    // kFirst + N must not exceed kPixel, or words would land in the next pixel. Kind 67 uses N =
    // 3, kPixel = 4 and kFirst = 1: a zero word, then channels 0 to 2.
    for (int k = 0; k < kFirst; ++k) Store16(d, k, 0);
    for (int c = 0; c < N; ++c) Store16(d, kFirst + c, F(data[c]));
    for (int k = kFirst + N; k < kPixel; ++k) Store16(d, k, 0);
  }
}

// Kind 88: L full range, a and b in the 0x8080-neutral form, a zero word.
void PackLab16(void* destination, const float* data, uint32_t count,
               uint32_t stride) {
  platform::FloatModeGuard mode(4, false, false);
  uint8_t* d = static_cast<uint8_t*>(destination);
  for (uint32_t p = 0; p < count; ++p, d += 8, data += stride) {
    Store16(d, 0, Q16(data[0]));
    Store16(d, 1, Q16LabAB(data[1]));
    Store16(d, 2, Q16LabAB(data[2]));
    Store16(d, 3, 0);
  }
}

void PackGrayFloat(void* destination, const float* data, uint32_t count,
                   uint32_t stride) {
  uint8_t* d = static_cast<uint8_t*>(destination);
  for (uint32_t p = 0; p < count; ++p, d += 4, data += stride)
    StoreFloat(d, 0, data[0]);
}

// Pad float 0, then three channels times `kScale`, unclamped.
template <bool kScale>
void PackPaddedFloats(void* destination, const float* data, uint32_t count,
                      uint32_t stride) {
  uint8_t* d = static_cast<uint8_t*>(destination);
  const float scale = 1.9999695f;  // XYZ working 1.0 is 65535/32768
  for (uint32_t p = 0; p < count; ++p, d += 16, data += stride) {
    StoreFloat(d, 0, 0.0f);
    for (int c = 0; c < 3; ++c)
      StoreFloat(d, c + 1, kScale ? data[c] * scale : data[c]);
  }
}

template <class Kernel>
ChrelKernelEntry OutputEntry(Kernel kernel) {
  // The cast erases the signature, so the entry has to be cast back to the kernel's own type
  // before it is called.
  return reinterpret_cast<ChrelKernelEntry>(kernel);
}

template <int N>
void AddNChannelKinds(ChrelKernelEntry* list) {
  list[ChrelOutputSlot(64 + N)] =
      OutputEntry<ChrelPackKernel>(&PackWords<N, N, 0, &Q15>);
  // Started at 5, the recursion fills kinds 69 to 79; the constexpr test ends the instantiation at
  // 15 channels, before kind 80.
  if constexpr (N < 15) AddNChannelKinds<N + 1>(list);
}

}  // namespace

void ChrelAddOutputKernels(ChrelKernelEntry* list) {
  auto set = [list](int kind, ChrelPackKernel kernel) {
    list[ChrelOutputSlot(kind)] = OutputEntry(kernel);
  };
  set(65, &PackWords<1, 1, 0, &Q15>);
  set(66, &PackWords<2, 2, 0, &Q15>);
  set(67, &PackWords<3, 4, 1, &Q15>);
  set(68, &PackWords<4, 4, 0, &Q15>);
  AddNChannelKinds<5>(list);
  set(80, &PackWords<4, 4, 0, &Q15Colorant>);
  set(81, &PackWords<3, 4, 1, &Q16>);
  set(82, &PackGrayFloat);
  set(83, &PackPaddedFloats<false>);
  set(84, &PackPaddedFloats<true>);
  set(85, &PackWords<1, 4, 0, &Q16>);
  set(86, &PackWords<3, 4, 0, &Q16>);
  set(87, &PackWords<4, 4, 0, &Q16>);
  set(88, &PackLab16);
}

}  // namespace chrel
