// On-stack work areas of pixel evaluation: the evaluation context with its
// dither state and stack check, the 8 KB stack buffer and the pixel chunk of
// 32-bit working values that the kernels read and write.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace chrel {

// Stack needed by an on-stack evaluation when the caller names no figure.
inline constexpr size_t kChrelDefaultStackNeed = 13396;

// Per-thread evaluation state. The calling thread's lives in the context
// with the stack check off; worker threads turn it on.
struct ChrelEvalContext {
  uint32_t ditherState = 1;
  bool stackCheck = false;
  uintptr_t stackBase = 0;  // highest address of the thread's stack
  size_t stackSize = 0;
};

// 'stkF' when the check is on and less than `need` bytes (0: the default)
// remain below the current stack position.
void ChrelCheckStack(const ChrelEvalContext& context, size_t need = 0);

// The current stack position of the caller, for setting up stackBase.
uintptr_t ChrelStackPosition();

// An 8192-byte, 16-byte-aligned on-stack buffer; the stack is checked first.
class ChrelStackBuffer {
 public:
  static constexpr size_t kBytes = 8192;
  explicit ChrelStackBuffer(const ChrelEvalContext& context) {
    ChrelCheckStack(context);
  }
  void* Data() { return fArea; }
  size_t Size() const { return kBytes; }

 private:
  alignas(16) unsigned char fArea[kBytes];
};

// A matrix of floats (row = pixel, column = channel) that bounds its stack
// use at 4 KB for up to four channels and 16 KB for more, and runs whole
// multiples of 32 pixels per pass.
class ChrelPixelChunk {
 public:
  // Chooses the channel stride and pixels per pass for `channels` channels
  // and at most `pixels` pixels.
  void Setup(uint32_t channels, uint32_t pixels) {
    fStride = std::max<uint32_t>(4, (channels + 3) & ~3u);
    const uint32_t bytes = channels <= 4 ? 4096 : 16384;
    const uint32_t fit = bytes / (4 * fStride) / 32 * 32;
    fPixelsPerPass = std::min(pixels, fit);
  }

  float* Data() { return fData; }
  uint32_t Stride() const { return fStride; }
  uint32_t PixelsPerPass() const { return fPixelsPerPass; }

  float& At(uint32_t row, uint32_t column) {
    return fData[row * fStride + column];
  }

  // Stores and loads in the engine's sample encodings; loads truncate
  // toward zero after adding one half and clamp nothing.
  void SetReal(uint32_t r, uint32_t c, float v) { At(r, c) = v; }
  float GetReal(uint32_t r, uint32_t c) { return At(r, c); }
  void Set8(uint32_t r, uint32_t c, uint32_t v) {
    At(r, c) = float(v & 255) / 255.0f;
  }
  int32_t Get8(uint32_t r, uint32_t c) {
    return int32_t(At(r, c) * 255.0f + 0.5f);
  }
  void Set15(uint32_t r, uint32_t c, uint16_t v) {
    At(r, c) = float(v) * (1.0f / 32768.0f);
  }
  int32_t Get15(uint32_t r, uint32_t c) {
    return int32_t(At(r, c) * 32768.0f + 0.5f);
  }
  void Set16(uint32_t r, uint32_t c, uint16_t v) {
    At(r, c) = float(v) / 65535.0f;
  }
  int32_t Get16(uint32_t r, uint32_t c) {
    return int32_t(At(r, c) * 65535.0f + 0.5f);
  }
  void SetFixed(uint32_t r, uint32_t c, int32_t v) {
    At(r, c) = float(v) * (1.0f / 1048576.0f);
  }
  int32_t GetFixed(uint32_t r, uint32_t c) {
    return int32_t(At(r, c) * 1048576.0f + 0.5f);
  }

 private:
  alignas(32) float fData[16384 / sizeof(float)];
  uint32_t fPixelsPerPass = 0;
  uint32_t fStride = 4;
};

}  // namespace chrel
