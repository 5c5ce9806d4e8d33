/*
 * Turns gamut checks into grids of 8-bit scores, one plane for each node of the first colour
 * channel, which a kernel reads at evaluation. SampleGamut gets the scores by running an existing
 * check over the nodes; ChrelMakeLabGamutFromLoop computes them from how far a Lab round trip
 * moves each node. Both create the planes first, then keep the source transform locked while they
 * fill them through scratch ranges. The context's two-level flag is held off while a check is
 * sampled and is consulted again on each evaluation.
 */
#include "chrel/optimized/chrel_gamut_tables.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "chrel/core/chrel_globals.h"
#include "chrel/core/chrel_scratch.h"
#include "chrel/core/chrel_status.h"
#include "chrel/icc/icc_step_matrix.h"
#include "chrel/io/chrel_temp_buffer.h"
#include "chrel/kernels/cmyk_grid_kernels.h"

namespace chrel {

namespace {

constexpr uint32_t kGamutGray8 = ChrelFourCC("g8k0");
constexpr uint32_t kGamutPLAB = ChrelFourCC("PLAB");

// Clears the context's two-level flag and puts the old value back.
class TwoLevelOff {
 public:
  explicit TwoLevelOff(ChrelGlobals* context)
      : fContext(context), fSaved(context->fGamutCheckFlag) {
    fContext->fGamutCheckFlag = false;
  }
  // Runs on an exception too, so a failing sample run does not leave the context's flag cleared.
  ~TwoLevelOff() { fContext->fGamutCheckFlag = fSaved; }
  TwoLevelOff(const TwoLevelOff&) = delete;
  TwoLevelOff& operator=(const TwoLevelOff&) = delete;

 private:
  ChrelGlobals* fContext;
  bool fSaved;
};

// Holds a lock of a transform for a scope.
class LockScope {
 public:
  // If Lock throws, the constructor has not finished and the destructor does not run, so Unlock is
  // never called without a lock.
  explicit LockScope(ChrelTransform& t) : fTransform(t) { t.Lock(); }
  ~LockScope() { fTransform.Unlock(); }
  LockScope(const LockScope&) = delete;
  LockScope& operator=(const LockScope&) = delete;

 private:
  ChrelTransform& fTransform;
};

// The node values of a channel: 16-bit values on the sampling layout.
uint16_t LabNode(uint32_t k) { return uint16_t(k * 1024); }
// Rounds to nearest and ends exactly on 32768: with n = 16, node 1 is 32775 / 15 = 2185. LabNode
// needs no rounding, as its 33 nodes lie 1024 apart and node 32 is 32768.
uint16_t UniformNode(uint32_t k, uint32_t n) {
  return uint16_t((k * 32768 + (n - 1) / 2) / (n - 1));
}

// Samples `check` over every node of `object` into its planes. Pixels of
// the sampling layout are four 16-bit samples; three-channel layouts put a
// pad first.
template <class T>
ChrelTransform* SampleGamut(ChrelTransform& check, uint32_t layout,
                            int channels, uint16_t (*node)(uint32_t)) {
  ChrelGlobals* context = check.Owner();
  ChrelCheckStack(context->fEvalContext, kChrelDefaultStackNeed);
  ChrelRef<T> object(new (context->Allocator()) T(context));
  ChrelGridPlanes& store = object->Store();
  store.Create(context);
  const uint32_t n = store.Planes();
  const uint32_t size = store.PlaneSize();
  LockScope lock(check);
  // The grid has to hold graded scores. The two-level choice is left to the kernel, which is given
  // the flag at evaluation.
  TwoLevelOff flag(context);
  std::vector<uint16_t> row(size_t(n) * 4);
  for (uint32_t i = 0; i < n; ++i) {
    // The range lives for one turn of the loop, so just one plane is held at a time. Plane i
    // starts at byte i * size, with one byte per node.
    ChrelScratchRange range(*store.Store(), i * size, size, true);
    auto* plane = static_cast<uint8_t*>(range.Data());
    // 32 or 33 rows for three channels, but 256 for CMYK, where one row index covers both middle
    // channels.
    const uint32_t rows = size / n;
    for (uint32_t r = 0; r < rows; ++r) {
      // The first channel fixed, the middle ones by the row, the last along
      // the row.
      for (uint32_t k = 0; k < n; ++k) {
        uint16_t* p = &row[size_t(k) * 4];
        if (channels == 4) {
          // With n = 16, row 37 splits into node 2 of the second channel and node 5 of the third.
          p[0] = node(i);
          p[1] = node(r / n);
          p[2] = node(r % n);
          p[3] = node(k);
        } else {
          p[0] = 0;
          p[1] = node(i);
          p[2] = node(r);
          p[3] = node(k);
        }
      }
      // The score of node k in row r lands at byte r * n + k, so the last channel varies fastest.
      // The kernels rely on this order.
      check.ApplyToBuffers(row.data(), plane + r * n, n, layout, kGamutGray8,
                           false);
    }
  }
  return object.Take();
}

// These wrappers fix n, since SampleGamut takes a node function of one argument. The count must
// match the number of planes of the class being filled.
uint16_t RGBNode(uint32_t k) { return UniformNode(k, 32); }
uint16_t CMYKNode(uint32_t k) { return UniformNode(k, 16); }

}  // namespace

// Element 0 is the pad and is skipped. L is scaled so that 32768 is 100, while a and b have 128
// steps per unit; their zero offset cancels in the difference. An L difference of 16384 counts as
// 50, an a difference of 256 as 2.
double ChrelDeltaE16(const uint16_t* p, const uint16_t* q) {
  const double dl = (double(p[1]) - double(q[1])) * 100.0 / 32768.0;
  const double da = (double(p[2]) - double(q[2])) / 128.0;
  const double db = (double(p[3]) - double(q[3])) / 128.0;
  return std::sqrt(dl * dl + da * da + db * db);
}

// planeSize counts bytes, one per node: the product of the node counts of all channels but the
// first.
ChrelOptimizedGamut::ChrelOptimizedGamut(ChrelGlobals* context,
                                         int32_t sourceSpace, uint32_t planes,
                                         uint32_t planeSize, int slot)
    : ChrelTransform(context, nullptr, kChrelGamutCheck, sourceSpace,
                     int32_t(ChrelFourCC("GRAY")), false, false, true),
      fStore(planes, planeSize),
      fSlot(slot) {}

void ChrelOptimizedGamut::EvaluatePixels(const void* source, void* destination,
                                         uint32_t count) {
  // The flag is read from the owner at each call, so changing it takes effect without rebuilding
  // the grid.
  ChrelKernel<ChrelGamutKernel>(fSlot)(source, destination, count, fPlanes,
                                       fOwner->fGamutCheckFlag);
}

ChrelOptimizedLabGamut::ChrelOptimizedLabGamut(ChrelGlobals* context)
    : ChrelOptimizedGamut(context, int32_t(ChrelFourCC("Lab ")), 33, 33 * 33,
                          kSlotLabGamut) {}

ChrelOptimizedRGBGamut::ChrelOptimizedRGBGamut(ChrelGlobals* context)
    : ChrelOptimizedGamut(context, int32_t(ChrelFourCC("RGB ")), 32, 32 * 32,
                          kSlotRGBGamut) {}

ChrelOptimizedCMYKGamut::ChrelOptimizedCMYKGamut(ChrelGlobals* context)
    : ChrelOptimizedGamut(context, int32_t(ChrelFourCC("CMYK")), 16,
                          16 * 16 * 16, kSlotCMYKGamut) {}

ChrelTransform* ChrelMakeOptimizedLabGamut(ChrelTransform& gamutCheck) {
  return SampleGamut<ChrelOptimizedLabGamut>(gamutCheck, kGamutPLAB, 3,
                                             LabNode);
}

ChrelTransform* ChrelMakeOptimizedRGBGamut(ChrelTransform& gamutCheck) {
  return SampleGamut<ChrelOptimizedRGBGamut>(gamutCheck, ChrelFourCC("PRGB"), 3,
                                             RGBNode);
}

ChrelTransform* ChrelMakeOptimizedCMYKGamut(ChrelTransform& gamutCheck) {
  return SampleGamut<ChrelOptimizedCMYKGamut>(gamutCheck, ChrelFourCC("CMYK"),
                                              4, CMYKNode);
}

// Scores each node by its loop error, measured against the error that remains once a colour has
// already been through the loop twice.
ChrelTransform* ChrelMakeLabGamutFromLoop(ChrelTransform& labLoop) {
  ChrelGlobals* context = labLoop.Owner();
  ChrelCheckStack(context->fEvalContext, kChrelDefaultStackNeed);
  ChrelRef<ChrelOptimizedLabGamut> object(new (context->Allocator())
                                              ChrelOptimizedLabGamut(context));
  ChrelGridPlanes& store = object->Store();
  store.Create(context);
  constexpr uint32_t n = 33, perPlane = n * n;
  LockScope lock(labLoop);

  // One plane of nodes at a time: x0, then x1 = loop(x0), x2 = loop(x1),
  // x3 = loop(x2). The loop error of every node, h = dE(x1, x0), is kept
  // for the second pass, which needs the threshold of the whole grid.
  std::vector<uint16_t> x0(perPlane * 4), x1(perPlane * 4), x2(perPlane * 4),
      x3(perPlane * 4);
  std::vector<double> h(size_t(n) * perPlane);
  double m = 0.0;
  for (uint32_t i = 0; i < n; ++i) {
    // Same node order as in SampleGamut, so p is also the byte index of the node within its plane.
    for (uint32_t p = 0; p < perPlane; ++p) {
      uint16_t* px = &x0[size_t(p) * 4];
      px[0] = 0;
      px[1] = LabNode(i);
      px[2] = LabNode(p / n);
      px[3] = LabNode(p % n);
    }
    labLoop.ApplyToBuffers(x0.data(), x1.data(), perPlane, kGamutPLAB,
                           kGamutPLAB, false);
    labLoop.ApplyToBuffers(x1.data(), x2.data(), perPlane, kGamutPLAB,
                           kGamutPLAB, false);
    labLoop.ApplyToBuffers(x2.data(), x3.data(), perPlane, kGamutPLAB,
                           kGamutPLAB, false);
    for (uint32_t p = 0; p < perPlane; ++p) {
      // By the third pass a colour in reach should have settled, so the change from x2 to x3 shows
      // the loop's own noise. m is its maximum over the whole grid, not per plane.
      m = std::max(m, ChrelDeltaE16(&x3[size_t(p) * 4], &x2[size_t(p) * 4]));
      h[size_t(i) * perPlane + p] =
          ChrelDeltaE16(&x1[size_t(p) * 4], &x0[size_t(p) * 4]);
    }
  }
  // The noise plus a margin of 2 is the error that scores exactly 128.
  const double t = m + 2.0;
  for (uint32_t i = 0; i < n; ++i) {
    ChrelScratchRange range(*store.Store(), i * perPlane, perPlane, true);
    auto* plane = static_cast<uint8_t*>(range.Data());
    for (uint32_t p = 0; p < perPlane; ++p) {
      // Each unit of error moves the score by 32. With m = 1 and t = 3, an error of 1 gives 192,
      // and an error of 7 or more gives 0.
      const double score = (t - h[size_t(i) * perPlane + p]) * 32.0 + 128.0;
      // The clamp must come before the narrowing cast: a score of 300 would otherwise wrap to 44
      // and turn a small error into a bad score.
      plane[p] = uint8_t(std::clamp(ChrelRoundToInt32(score), 0, 255));
    }
  }
  return object.Take();
}

}  // namespace chrel
