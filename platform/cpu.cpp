#include "platform/cpu.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/sysinfo.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace platform {

namespace {

std::atomic<int> gForced{-1};

ProcessorFeatureSet DetectFeatures() {
  ProcessorFeatureSet f;
  f.architecture = uint16_t(GetSystemInfo().processorArchitecture);
#if defined(__x86_64__) || defined(__i386__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d)) {
    f.mmx = (d >> 23) & 1;
    f.sse = (d >> 25) & 1;
    f.sse2 = (d >> 26) & 1;
  }
  if (__get_cpuid(0x80000001u, &a, &b, &c, &d)) f.threeDNow = (d >> 31) & 1;
#endif
  return f;
}

}  // namespace

const ProcessorFeatureSet& ProcessorFeatures() {
  static const ProcessorFeatureSet kFeatures = DetectFeatures();
  return kFeatures;
}

bool ProcessorHasSSE2() {
  const int forced = gForced.load(std::memory_order_relaxed);
  if (forced >= 0) return forced != 0;
  return ProcessorFeatures().sse2;
}

uint32_t MXCSRMaskFromSaveArea(uint32_t savedMask) { return savedMask == 0 ? 0xFFBFu : savedMask; }

namespace {

uint32_t ReadMXCSRMask() {
  const ProcessorFeatureSet& f = ProcessorFeatures();
  if (!f.sse2 && !f.sse3) return 0xFFBFu;
#if defined(__x86_64__) || defined(__i386__)
  alignas(16) unsigned char area[512] = {};
  __asm__ __volatile__("fxsave %0" : "=m"(area));
  uint32_t mask;
  std::memcpy(&mask, area + 28, sizeof mask);
  return MXCSRMaskFromSaveArea(mask);
#else
  return 0xFFBFu;
#endif
}

}  // namespace

uint32_t GetMXCSRMask() {
  // Computed once under call_once: a racy first-use cache would be a data
  // race even if every thread wrote the same value.
  static std::once_flag once;
  static uint32_t mask = 0;
  std::call_once(once, [] { mask = ReadMXCSRMask(); });
  return mask;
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
void WriteSse(uint32_t word) { __asm__ __volatile__("ldmxcsr %0" : : "m"(word)); }
bool HasSse() {
  const ProcessorFeatureSet& f = ProcessorFeatures();
  return f.sse || f.sse2 || f.sse3;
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
