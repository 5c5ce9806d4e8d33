#include "platform/cpu.h"

#include <atomic>

namespace platform {

namespace {

std::atomic<int> gForced{-1};

bool DetectSSE2() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("sse2");
#else
  return false;
#endif
}

}  // namespace

bool ProcessorHasSSE2() {
  const int forced = gForced.load(std::memory_order_relaxed);
  if (forced >= 0) return forced != 0;
  static const bool kHas = DetectSSE2();
  return kHas;
}

void SetProcessorHasSSE2ForTesting(int answer) {
  gForced.store(answer < 0 ? -1 : (answer != 0 ? 1 : 0), std::memory_order_relaxed);
}

namespace {

#if defined(__x86_64__) || defined(__i386__)
constexpr bool kHasX87 = true;
uint16_t ReadX87() {
  uint16_t word;
  __asm__ __volatile__("fnstcw %0" : "=m"(word));
  return word;
}
void WriteX87(uint16_t word) { __asm__ __volatile__("fldcw %0" : : "m"(word)); }
uint32_t ReadSse() {
  uint32_t word;
  __asm__ __volatile__("stmxcsr %0" : "=m"(word));
  return word;
}
void WriteSse(uint32_t word) {
  __asm__ __volatile__("ldmxcsr %0" : : "m"(word));
}
bool HasSse() {
#if defined(__x86_64__)
  return true;
#else
  __builtin_cpu_init();
  return __builtin_cpu_supports("sse");
#endif
}
#else
constexpr bool kHasX87 = false;
uint16_t ReadX87() { return 0; }
void WriteX87(uint16_t) {}
uint32_t ReadSse() { return 0; }
void WriteSse(uint32_t) {}
bool HasSse() { return false; }
#endif

// x87: precision control in bits 8-9 (0 single, 2 double), rounding in
// bits 10-11 (0 nearest, 1 down). SSE: rounding in bits 13-14, flush to
// zero in bit 15.
constexpr uint16_t kX87PrecisionMask = 0x0300;
constexpr uint16_t kX87RoundingMask = 0x0C00;
constexpr uint32_t kSseRoundingMask = 0x6000;
constexpr uint32_t kSseFlushToZero = 0x8000;

}  // namespace

FloatModeGuard::FloatModeGuard(int precisionMode, bool roundDown, bool sse) {
  if (kHasX87) {
    oldX87_ = ReadX87();
    uint16_t word = uint16_t(oldX87_ & ~(kX87PrecisionMask | kX87RoundingMask));
    word |= precisionMode == 4 ? 0x0000 : 0x0200;
    if (roundDown) word |= 0x0400;
    if (word != oldX87_) {
      WriteX87(word);
      restoreX87_ = true;
    }
  }
  if (sse && HasSse()) {
    oldSse_ = ReadSse();
    uint32_t word = (oldSse_ & ~kSseRoundingMask) | kSseFlushToZero;
    if (roundDown) word |= 0x2000;
    if (word != oldSse_) {
      WriteSse(word);
      restoreSse_ = true;
    }
  }
}

FloatModeGuard::~FloatModeGuard() {
  if (restoreSse_) WriteSse(oldSse_);
  if (restoreX87_) WriteX87(oldX87_);
}

uint16_t CurrentX87ControlWord() { return ReadX87(); }
uint32_t CurrentSseControlWord() { return ReadSse(); }

}  // namespace platform
