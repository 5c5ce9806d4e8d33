// What the processor offers, read once at start-up by the code that picks
// faster kernels, and a scoped setting of its floating-point modes.
#pragma once

#include <cstdint>

namespace platform {

// The processor's instruction-set extensions, read once per process. The
// four reserved flags are always false; `architecture` uses the system's
// numbering (0 x86, 9 x86-64, 0xFFFF unknown). SSE3 stays false: the
// feature query this record mirrors has no entry for it.
struct ProcessorFeatureSet {
  bool mmx = false;
  bool sse = false;
  bool sse2 = false;
  bool sse3 = false;
  bool threeDNow = false;
  bool reserved[4] = {false, false, false, false};
  uint16_t architecture = 0xFFFF;
};

const ProcessorFeatureSet& ProcessorFeatures();

// True when the processor executes SSE2 instructions.
bool ProcessorHasSSE2();

// The bits of the SSE control register the processor lets software set,
// from its FXSAVE image; computed once (thread-safe). 0xFFBF without SSE2.
uint32_t GetMXCSRMask();

// The mask as read from an FXSAVE image: 0 means the processor predates the
// field, whose fixed value is 0xFFBF (no denormals-are-zero).
uint32_t MXCSRMaskFromSaveArea(uint32_t savedMask);

// True when the processor executes AVX2 instructions and the system saves
// their registers.
bool ProcessorHasAVX2();

// True when the processor executes the AVX-512 foundation, byte-and-word
// and second byte-manipulation instructions (with BMI1, BMI2 and MOVBE,
// which every such processor has) and the system saves their registers.
bool ProcessorHasAVX512();

// True when the processor executes the BMI1 and BMI2 bit-manipulation
// instructions (every processor with AVX2 known has them; a virtual machine
// may still hide them).
bool ProcessorHasBMI();

// Tests force the answer (0 false, 1 true) or return to the real one (-1),
// so that every kernel path can be checked on one machine.
void SetProcessorHasSSE2ForTesting(int answer);
void SetProcessorHasAVX2ForTesting(int answer);
void SetProcessorHasAVX512ForTesting(int answer);

// The number of processors the system has online, at least 1.
uint32_t ProcessorCount();

// Whether logical processors that share a core are in use: the vendor's
// cpuid rule, asked on each processor the calling thread may run on (its
// affinity is changed for the test and restored after). False when the
// calling thread may not run on every processor, and off x86.
bool HyperThreadingActive();

// Tests pretend to run on another machine (count 0 and answer -1 return to
// the real one).
void SetProcessorCountForTesting(uint32_t count);
void SetHyperThreadingForTesting(int answer);

// The cpuid half of the test: the mask of the package part of an initial
// APIC identifier when leaf 0 names the vendor, leaf 1 reports hyper-
// threading and at least 2 logical processors per package; 0 otherwise.
struct CpuidLeaves {
  uint32_t leaf0Ebx = 0, leaf0Edx = 0, leaf0Ecx = 0;
  uint32_t leaf1Eax = 0, leaf1Ebx = 0, leaf1Edx = 0;
};
uint32_t HyperThreadingPackageMask(const CpuidLeaves& leaves);

// Sets the floating-point modes for a scope and restores on destruction
// exactly the control words it changed. Precision mode 4 asks for single
// precision (24-bit mantissa) of the x87 unit, any other value for double
// (53-bit); `roundDown` selects rounding toward minus infinity instead of to
// nearest. With `sse` set and an SSE unit present, the SSE control word gets
// flush-to-zero and the same rounding. A word is written only when its value
// changes. On processors without these units the guard does nothing.
class FloatModeGuard {
 public:
  FloatModeGuard(int precisionMode, bool roundDown, bool sse);
  ~FloatModeGuard();
  FloatModeGuard(const FloatModeGuard&) = delete;
  FloatModeGuard& operator=(const FloatModeGuard&) = delete;

 private:
  uint16_t oldX87_ = 0;
  uint32_t oldSse_ = 0;
  bool restoreX87_ = false;
  bool restoreSse_ = false;
};

// The current control words (0 where the unit is absent), for tests.
uint16_t CurrentX87ControlWord();
uint32_t CurrentSseControlWord();

}  // namespace platform
