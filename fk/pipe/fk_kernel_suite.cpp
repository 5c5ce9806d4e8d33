/*
 * Holds the global kernel table and the area copies that choose a faster route when the memory
 * layout allows it. The table starts out with a throwing function in each slot, built at compile
 * time from the slot types, and stays that way until the engine's start fills it in. The copies
 * try whole runs of bytes first, then a conversion between interleaved and planar three-plane data
 * through the table's kernels, and last the DNG reference copy, which takes any steps. Small lane
 * masks for vector code complete it.
 */
#include "fk/pipe/fk_kernel_suite.h"

#include <cmath>
#include <cstddef>
#include <utility>

#include "dng/image/dng_reference.h"
#include "fk/runtime/fk_engine_not_started.h"

namespace {

// The three-plane fast path: one dimension of three planes, one of columns
// and one of rows, found wherever the DNG layer's loop order put them.
struct ThreePlaneWalk {
  int planeDim = -1;
  int colDim = -1;
  int rowDim = -1;
};

// Finds planes with steps (sPlane, dPlane) where `interleavedStep` is 1 on
// the interleaved side and the planar plane step is a positive multiple of
// `planeMultiple`; columns step 3 on the interleaved side and 1 on the
// planar side.
bool FindThreePlaneWalk(const uint32_t count[3], const int32_t iStep[3],
                        const int32_t pStep[3], uint32_t minColumns,
                        int32_t planeMultiple, ThreePlaneWalk& walk) {
  // Both layouts are described by the same three dimensions, so a match must hold on the two sides
  // at once. The positive test comes first because a step of 0 or a negative multiple would pass
  // the remainder test. walk is written only on success.
  for (int p = 0; p < 3; ++p) {
    if (count[p] != 3 || iStep[p] != 1 || pStep[p] <= 0 ||
        pStep[p] % planeMultiple != 0)
      continue;
    for (int c = 0; c < 3; ++c) {
      if (c == p || iStep[c] != 3 || pStep[c] != 1 || count[c] < minColumns)
        continue;
      walk.planeDim = p;
      walk.colDim = c;
      // The indices 0, 1 and 2 add up to 3, so the one left over is the row: planes at 2 and
      // columns at 1 give 0.
      walk.rowDim = 3 - p - c;
      return true;
    }
  }
  return false;
}

template <class T, class RefCopy, class Deint, class Inter>
void CopyAreaFastT(const T* sPtr, T* dPtr, uint32_t count0, uint32_t count1,
                   uint32_t count2, int32_t sStep0, int32_t sStep1,
                   int32_t sStep2, int32_t dStep0, int32_t dStep1,
                   int32_t dStep2, RefCopy ref, Deint deinterleave,
                   Inter interleave, uint32_t minColumns,
                   int32_t planeMultiple) {
  // Needs the innermost dimension contiguous on both sides. The threshold counts samples, so for
  // 32-bit data the shortest run is 256 bytes.
  if (sStep2 == 1 && dStep2 == 1 && count2 >= 64) {
    for (uint32_t i = 0; i < count0; ++i)
      for (uint32_t j = 0; j < count1; ++j)
        gDngKernels.CopyBytes(
            sPtr + ptrdiff_t(i) * sStep0 + ptrdiff_t(j) * sStep1,
            dPtr + ptrdiff_t(i) * dStep0 + ptrdiff_t(j) * dStep1,
            uint32_t(count2 * sizeof(T)));
    return;
  }
  // Tests one kernel for both directions, so callers pass either two kernels or two nulls.
  if (deinterleave) {
    const uint32_t count[3] = {count0, count1, count2};
    const int32_t sStep[3] = {sStep0, sStep1, sStep2};
    const int32_t dStep[3] = {dStep0, dStep1, dStep2};
    ThreePlaneWalk w;
    // Interleaved source to planar destination. For 16-bit data with counts (100, 640, 3), source
    // steps (1920, 3, 1) and destination steps (1920, 1, 640), the walk makes 100 calls of 640
    // columns each.
    if (FindThreePlaneWalk(count, sStep, dStep, minColumns, planeMultiple, w)) {
      const ptrdiff_t plane = dStep[w.planeDim];
      for (uint32_t r = 0; r < count[w.rowDim]; ++r) {
        const T* s = sPtr + ptrdiff_t(r) * sStep[w.rowDim];
        T* d = dPtr + ptrdiff_t(r) * dStep[w.rowDim];
        deinterleave(s, d, d + plane, d + 2 * plane, count[w.colDim]);
      }
      return;
    }
    // The same search with the sides exchanged finds a planar source and an interleaved
    // destination.
    if (FindThreePlaneWalk(count, dStep, sStep, minColumns, planeMultiple, w)) {
      const ptrdiff_t plane = sStep[w.planeDim];
      for (uint32_t r = 0; r < count[w.rowDim]; ++r) {
        const T* s = sPtr + ptrdiff_t(r) * sStep[w.rowDim];
        T* d = dPtr + ptrdiff_t(r) * dStep[w.rowDim];
        interleave(s, s + plane, s + 2 * plane, d, count[w.colDim]);
      }
      return;
    }
  }
  ref(sPtr, dPtr, count0, count1, count2, sStep0, sStep1, sStep2, dStep0,
      dStep1, dStep2);
}

// Every slot before the engine's start: the engine's not-started error in
// place of a null call. A slot's form is made from its own type, so the
// table needs no list of its slots here.
template <class F>
struct NotStartedKernel;
// Matching on the function type gives Call exactly the slot's signature, so it can be called
// through the slot's pointer. With a non-void R there is no return statement, which works because
// the call throws.
template <class R, class... A>
struct NotStartedKernel<R(A...)> {
  static R Call(A...) { ThrowEngineNotStarted(); }
};

// Converts to whatever function pointer type it initialises; the compiler deduces F from the slot.
struct NotStartedSlot {
  template <class F>
  constexpr operator F*() const {
    return &NotStartedKernel<F>::Call;
  }
};

using AnyKernel = void (*)();
constexpr size_t kKernelSlots = sizeof(fk_kernel_suite) / sizeof(AnyKernel);
// The slot count comes from the size: 1600 bytes with 8-byte pointers are 200 slots. A table whose
// size is not a whole number of pointers stops the build here.
static_assert(sizeof(fk_kernel_suite) == kKernelSlots * sizeof(AnyKernel),
              "the kernel table holds function pointers only");

template <size_t... I>
constexpr fk_kernel_suite MakeNotStartedSuite(std::index_sequence<I...>) {
  // Expands to one NotStartedSlot per index, the index itself being discarded. A shorter list
  // would leave the last slots null.
  return fk_kernel_suite{((void)I, NotStartedSlot{})...};
}

constexpr fk_kernel_suite kNotStartedSuite =
    MakeNotStartedSuite(std::make_index_sequence<kKernelSlots>{});

}  // namespace

// Constant-initialised: nothing runs at load time, and the start
// (InitKernelSuite) writes the forms in.
constinit fk_kernel_suite gFkKernels = kNotStartedSuite;

// Returns the constant table, which keeps its throwing entries after gFkKernels has been filled
// in.
const fk_kernel_suite& NotStartedKernelSuite() { return kNotStartedSuite; }

void CopyArea8Fast(const uint8_t* sPtr, uint8_t* dPtr, uint32_t count0,
                   uint32_t count1, uint32_t count2, int32_t sStep0,
                   int32_t sStep1, int32_t sStep2, int32_t dStep0,
                   int32_t dStep1, int32_t dStep2) {
  const fk_kernel_suite& k = gFkKernels;
  // The fallback comes from the reference kernels and not from gDngKernels, so it cannot lead back
  // here if this function is installed there. Both limits are 16 samples, or 16 bytes, which keeps
  // the three planes at the same offset within a 16-byte group.
  CopyAreaFastT(sPtr, dPtr, count0, count1, count2, sStep0, sStep1, sStep2,
                dStep0, dStep1, dStep2, DngReferenceKernels().CopyArea8,
                k.Deinterleave3x8, k.Interleave3x8, 16, 16);
}

void CopyArea16Fast(const uint16_t* sPtr, uint16_t* dPtr, uint32_t count0,
                    uint32_t count1, uint32_t count2, int32_t sStep0,
                    int32_t sStep1, int32_t sStep2, int32_t dStep0,
                    int32_t dStep1, int32_t dStep2) {
  const fk_kernel_suite& k = gFkKernels;
  // 8 samples of 2 bytes again make 16 bytes.
  CopyAreaFastT(sPtr, dPtr, count0, count1, count2, sStep0, sStep1, sStep2,
                dStep0, dStep1, dStep2, DngReferenceKernels().CopyArea16,
                k.Deinterleave3x16, k.Interleave3x16, 8, 8);
}

void CopyArea32Fast(const uint32_t* sPtr, uint32_t* dPtr, uint32_t count0,
                    uint32_t count1, uint32_t count2, int32_t sStep0,
                    int32_t sStep1, int32_t sStep2, int32_t dStep0,
                    int32_t dStep1, int32_t dStep2) {
  using NoDeinterleave =
      void (*)(const uint32_t*, uint32_t*, uint32_t*, uint32_t*, uint32_t);
  using NoInterleave = void (*)(const uint32_t*, const uint32_t*,
                                const uint32_t*, uint32_t*, uint32_t);
  // There are no 32-bit three-plane kernels. The nulls are typed because the template must still
  // compile calls through them; the last two arguments are then unused.
  CopyAreaFastT(sPtr, dPtr, count0, count1, count2, sStep0, sStep1, sStep2,
                dStep0, dStep1, dStep2, DngReferenceKernels().CopyArea32,
                NoDeinterleave(nullptr), NoInterleave(nullptr), 0, 1);
}

// Gives the overloaded std::ceil a single float signature.
float CeilFloat(float x) { return std::ceil(x); }

// Row n clears the last n lanes, so row 0 keeps all four and row 3 keeps one. Each row is 16 bytes
// and thus aligned for an aligned load.
alignas(16) const uint32_t kKeepFirstLanes[4][4] = {
    {~0u, ~0u, ~0u, ~0u}, {~0u, ~0u, ~0u, 0}, {~0u, ~0u, 0, 0}, {~0u, 0, 0, 0}};
// Row n keeps the first n lanes, so here row 0 keeps none, unlike the table above.
alignas(16) const uint32_t kKeepLeadingLanes[4][4] = {
    {0, 0, 0, 0}, {~0u, 0, 0, 0}, {~0u, ~0u, 0, 0}, {~0u, ~0u, ~0u, 0}};
