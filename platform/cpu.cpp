/*
 * Answers questions about the processor from CPUID and the system's processor counts, and switches
 * the floating-point control words for a scope. Queries that tests can override load the forced
 * value first and measure only when none is set. Instruction-set answers and the MXCSR mask are
 * kept after the first measurement, while the processor count and the hyper-threading test run
 * again at each call. FloatModeGuard saves a control word, writes the changed one and puts the
 * saved word back when the scope ends.
 */
#include "platform/cpu.h"

#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/sysinfo.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace platform {

namespace {

// A value of -1 leaves the real answer in force, 0 and 1 replace it. This one steers
// ProcessorHasSSE2 alone: ProcessorFeatures, and with it GetMXCSRMask and the guard's SSE test,
// still report the hardware.
std::atomic<int> gForced{-1};
std::atomic<int> gForcedAVX2{-1};
std::atomic<int> gForcedAVX512{-1};

ProcessorFeatureSet DetectFeatures() {
  ProcessorFeatureSet f;
  f.architecture = uint16_t(GetSystemInfo().processorArchitecture);
#if defined(__x86_64__) || defined(__i386__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  // __get_cpuid returns 0 when the processor lacks the leaf, and the flags then keep their false
  // defaults.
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

bool ProcessorHasAVX2() {
  const int forced = gForcedAVX2.load(std::memory_order_relaxed);
  if (forced >= 0) return forced != 0;
#if defined(__x86_64__) || defined(__i386__)
  // The compiler's check also asks whether the system enabled the wide
  // registers.
  static const bool kHas = __builtin_cpu_supports("avx2");
  return kHas;
#else
  return false;
#endif
}

bool ProcessorHasBMI() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool kHas = [] {
    unsigned a = 0, b = 0, c = 0, d = 0;
    // Leaf 7, subleaf 0 reports BMI1 in EBX bit 3 and BMI2 in bit 8; both must be present.
    return __get_cpuid_count(7, 0, &a, &b, &c, &d) && ((b >> 3) & 1) && ((b >> 8) & 1);
  }();
  return kHas;
#else
  return false;
#endif
}

bool ProcessorHasAVX512() {
  const int forced = gForcedAVX512.load(std::memory_order_relaxed);
  if (forced >= 0) return forced != 0;
#if defined(__x86_64__) || defined(__i386__)
  // BMI1, BMI2 and MOVBE straight from CPUID: not every compiler's
  // feature check knows their names.
  static const bool kHas = [] {
    unsigned a = 0, b = 0, c = 0, d = 0;
    // MOVBE is taken out of ECX here because the leaf 7 query on the next line overwrites the same
    // variables.
    const bool movbe = __get_cpuid(1, &a, &b, &c, &d) && ((c >> 22) & 1);
    const bool bmi = __get_cpuid_count(7, 0, &a, &b, &c, &d) && ((b >> 3) & 1) && ((b >> 8) & 1);
    return movbe && bmi && __builtin_cpu_supports("avx512f") &&
           __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi2");
  }();
  return kHas;
#else
  return false;
#endif
}

uint32_t MXCSRMaskFromSaveArea(uint32_t savedMask) { return savedMask == 0 ? 0xFFBFu : savedMask; }

namespace {

uint32_t ReadMXCSRMask() {
  const ProcessorFeatureSet& f = ProcessorFeatures();
  if (!f.sse2 && !f.sse3) return 0xFFBFu;
#if defined(__x86_64__) || defined(__i386__)
  // FXSAVE stores a 512-byte image and faults on an address that is not 16-byte aligned.
  alignas(16) unsigned char area[512] = {};
  __asm__ __volatile__("fxsave %0" : "=m"(area));
  uint32_t mask;
  // The MXCSR mask sits at byte 28 of the image; memcpy reads it without an aliasing violation.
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
  // Folds any integer into the three stored states: -7 becomes -1, 5 becomes 1.
  gForced.store(answer < 0 ? -1 : (answer != 0 ? 1 : 0), std::memory_order_relaxed);
}

void SetProcessorHasAVX2ForTesting(int answer) {
  gForcedAVX2.store(answer < 0 ? -1 : (answer != 0 ? 1 : 0), std::memory_order_relaxed);
}

void SetProcessorHasAVX512ForTesting(int answer) {
  gForcedAVX512.store(answer < 0 ? -1 : (answer != 0 ? 1 : 0), std::memory_order_relaxed);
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
// These stand-alone versions are still needed off x86, since the guard tests kHasX87 with a plain
// if and both branches must compile.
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
    // Clears both fields before setting them, which leaves the exception masks alone. From 0x037F
    // this gives 0x007F; mode 4 keeps that, another mode makes it 0x027F, and rounding down then
    // makes it 0x067F.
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
    // From the usual 0x1F80 this gives 0x9F80, or 0xBF80 when rounding down.
    uint32_t word = (oldSse_ & ~kSseRoundingMask) | kSseFlushToZero;
    if (roundDown) word |= 0x2000;
    if (word != oldSse_) {
      WriteSse(word);
      restoreSse_ = true;
    }
  }
}

// Control words belong to a thread, so the guard must end on the thread that made it, and nested
// guards must end in reverse order. The whole SSE word is put back, including its exception flags,
// so flags raised inside the scope are lost when that word was changed.
FloatModeGuard::~FloatModeGuard() {
  if (restoreSse_) WriteSse(oldSse_);
  if (restoreX87_) WriteX87(oldX87_);
}

uint16_t CurrentX87ControlWord() { return ReadX87(); }
uint32_t CurrentSseControlWord() { return ReadSse(); }

}  // namespace platform

namespace platform {

namespace {

std::atomic<uint32_t> gForcedCount{0};
std::atomic<int> gForcedHyperThreading{-1};

#if defined(__x86_64__) || defined(__i386__)
void Cpuid(uint32_t leaf, uint32_t& eax, uint32_t& ebx, uint32_t& ecx, uint32_t& edx) {
  __cpuid(leaf, eax, ebx, ecx, edx);
}

bool MeasureHyperThreading() {
  uint32_t eax, ebx, ecx, edx;
  if (__get_cpuid_max(0, nullptr) < 1) return false;
  CpuidLeaves leaves;
  Cpuid(0, eax, leaves.leaf0Ebx, leaves.leaf0Ecx, leaves.leaf0Edx);
  Cpuid(1, leaves.leaf1Eax, leaves.leaf1Ebx, ecx, leaves.leaf1Edx);
  const uint32_t mask = HyperThreadingPackageMask(leaves);
  if (mask == 0) return false;

  cpu_set_t mine;
  CPU_ZERO(&mine);
  // Saves the thread's own processor set, which the loop below replaces and the last step puts
  // back.
  if (sched_getaffinity(0, sizeof mine, &mine) != 0) return false;
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  if (online <= 0 || CPU_COUNT(&mine) != online) return false;

  bool active = false;
  for (int cpu = 0; cpu < CPU_SETSIZE && !active; ++cpu) {
    if (!CPU_ISSET(cpu, &mine)) continue;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    // CPUID describes the processor it runs on, so the thread is pinned before asking; a processor
    // that refuses the pin is skipped.
    if (sched_setaffinity(0, sizeof one, &one) != 0) continue;
    sched_yield();
    Cpuid(1, eax, ebx, ecx, edx);
    const uint32_t apicId = ebx >> 24;
    // Bits below the package mask number the logical processors within a package. With mask 0xFE,
    // identifier 2 gives 0 and identifier 3 gives 1, which ends the loop.
    active = (apicId & ~mask & 0xFF) != 0;
  }
  sched_setaffinity(0, sizeof mine, &mine);
  return active;
}
#else
bool MeasureHyperThreading() { return false; }
#endif

}  // namespace

uint32_t HyperThreadingPackageMask(const CpuidLeaves& l) {
  const bool vendor = l.leaf0Ebx == 0x756E6547u      // "Genu"
                      && l.leaf0Edx == 0x49656E69u   // "ineI"
                      && l.leaf0Ecx == 0x6C65746Eu;  // "ntel"
  if (!vendor) return 0;
  // Accepts base family 15 or a nonzero low half of the extended family field; other processors
  // yield 0 before the logical count is looked at.
  const bool family15 = ((l.leaf1Eax >> 8) & 0xF) == 0xF;
  const bool extendedFamily = ((l.leaf1Eax >> 20) & 0xF) != 0;
  if (!family15 && !extendedFamily) return 0;
  if (!(l.leaf1Edx & (1u << 28))) return 0;
  const uint32_t logical = (l.leaf1Ebx >> 16) & 0xFF;
  if (logical < 2) return 0;
  uint32_t mask = 0xFF;
  // One shift per doubling rounds the count up to a power of two: 2 logical processors give 0xFE,
  // 6 take three shifts and give 0xF8.
  for (uint32_t n = 1; n < logical; n *= 2) mask = (mask << 1) & 0xFF;
  return mask;
}

uint32_t ProcessorCount() {
  const uint32_t forced = gForcedCount.load(std::memory_order_relaxed);
  if (forced != 0) return forced;
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf returns -1 on failure, which becomes 1 so that callers can divide by the count.
  return online > 0 ? uint32_t(online) : 1;
}

bool HyperThreadingActive() {
  const int forced = gForcedHyperThreading.load(std::memory_order_relaxed);
  if (forced >= 0) return forced != 0;
  return MeasureHyperThreading();
}

void SetProcessorCountForTesting(uint32_t count) {
  gForcedCount.store(count, std::memory_order_relaxed);
}

void SetHyperThreadingForTesting(int answer) {
  gForcedHyperThreading.store(answer < 0 ? -1 : (answer != 0 ? 1 : 0), std::memory_order_relaxed);
}

}  // namespace platform
