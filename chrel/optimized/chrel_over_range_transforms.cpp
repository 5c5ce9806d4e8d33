/*
 * Splits float RGB pixels into runs inside and outside 0..1 and sends each run down the path that
 * can handle it. Inside runs are converted to 8 bits for the fast transform, and outside runs stay
 * in float for the slow one. The shared base class retains and locks both transforms when built
 * and gives them up in ReleaseChildren. The two EvaluatePixels loops differ in output layout and
 * in how they use scratch memory.
 */
#include "chrel/optimized/chrel_over_range_transforms.h"

#include "chrel/core/chrel_globals.h"
#include "chrel/core/chrel_status.h"
#include "chrel/kernels/layout_convert.h"
#include "chrel/optimized/chrel_grid_transforms.h"

namespace chrel {

namespace {

constexpr uint32_t kOverFloatRGB = ChrelFourCC("fRGB");
constexpr uint32_t kRGB8 = ChrelFourCC("prgb");
constexpr int32_t kOverRGB = int32_t(ChrelFourCC("RGB "));

// A block from the context, given back on every path out.
class ContextBlock {
 public:
  ContextBlock(ChrelGlobals* context, size_t size)
      : fContext(context), fData(context->Allocate(size)) {}
  ~ContextBlock() { fContext->Free(fData); }
  // A copy would free the same block a second time.
  ContextBlock(const ContextBlock&) = delete;
  ContextBlock& operator=(const ContextBlock&) = delete;
  void* Data() const { return fData; }

 private:
  ChrelGlobals* fContext;
  void* fData;
};

const float* PixelAt(const void* base, uint32_t i) {
  // The index is widened before the multiplication by the caller's offset, and a pixel is four
  // floats: pixel 3 starts at float 12, or byte 48.
  return static_cast<const float*>(base) + 4 * size_t(i);
}

// Pixels from `start` up to `limit` that are inside (or outside) 0..1.
uint32_t RunLength(const void* source, uint32_t start, uint32_t limit,
                   bool inside) {
  // Returns 0 when start equals limit or when the first pixel is of the other kind, which lets the
  // loops below ask for both kinds in turn.
  uint32_t i = start;
  while (i < limit && ChrelFloatPixelInRange(PixelAt(source, i)) == inside) ++i;
  return i - start;
}

void Convert(ChrelGlobals* context, const void* source, void* destination,
             uint32_t count, uint32_t from, uint32_t to) {
  if (!ConvertLayout(source, destination, count, from, to, 0,
                     context->fEvalContext))
    ChrelThrowUnsupportedLayout();
}

// Locks both or neither.
void LockPair(ChrelTransform& a, ChrelTransform& b) {
  a.Lock();
  try {
    b.Lock();
  } catch (...) {
    a.Unlock();
    throw;
  }
}

// Retains and locks both; on failure neither is kept.
void HoldPair(ChrelTransform& a, ChrelTransform& b) {
  // References are taken only after both locks succeed, so a lock that throws leaves none to give
  // back.
  LockPair(a, b);
  a.Retain();
  b.Retain();
}

void DropPart(ChrelTransform*& part) {
  if (!part) return;
  // The member is cleared before anything is called, so a second call finds null and does nothing.
  // Unlocking precedes the release, because the release may destroy the transform.
  ChrelTransform* p = part;
  part = nullptr;
  p->Unlock();
  p->Release();
}

}  // namespace

ChrelTwoPathTransform::ChrelTwoPathTransform(ChrelGlobals* context,
                                             ChrelTransform& slow,
                                             ChrelTransform& fast,
                                             uint32_t destinationLayout)
    : ChrelTransform(context, nullptr, kChrelNormalTransform, kOverRGB,
                     kOverRGB, false, false, true),
      fSlow(&slow),
      fFast(&fast) {
  fNativeSource[0] = kOverFloatRGB;
  fNativeSource[1] = fNativeSource[2] = kChrelNoLayout;
  fNativeDest[0] = destinationLayout;
  fNativeDest[1] = kChrelNoLayout;
  // Comes last in the constructor. If it throws, this class's destructor does not run, so parts
  // that were never held are not dropped.
  HoldPair(slow, fast);
}

// May follow an earlier ReleaseChildren, as parts already dropped are null and skipped.
ChrelTwoPathTransform::~ChrelTwoPathTransform() { ReleaseChildren(); }

void ChrelTwoPathTransform::ReleaseChildren() {
  DropPart(fSlow);
  DropPart(fFast);
}

ChrelOptimizedMatrixRGBtoRGBOverRange::ChrelOptimizedMatrixRGBtoRGBOverRange(
    ChrelGlobals* context, ChrelTransform& full, ChrelTransform& fast)
    : ChrelTwoPathTransform(context, full, fast, kOverFloatRGB) {}

void ChrelOptimizedMatrixRGBtoRGBOverRange::EvaluatePixels(const void* source,
                                                           void* destination,
                                                           uint32_t count) {
  const auto* in = static_cast<const uint8_t*>(source);
  auto* out = static_cast<uint8_t*>(destination);
  uint32_t done = 0;
  // The next pixel is either outside or inside, so each pass moves on by at least one. With five
  // pixels out, out, in, in, out, the first pass takes 2 and 2, and the second takes 1 and finds
  // no inside run.
  while (done < count) {
    const uint32_t outside = RunLength(source, done, count, false);
    if (outside != 0) {
      fSlow->EvaluateBlock(in + 16 * size_t(done), out + 16 * size_t(done),
                           outside, kOverFloatRGB, kOverFloatRGB);
      done += outside;
    }
    const uint32_t inside = RunLength(source, done, count, true);
    if (inside != 0) {
      // Both blocks are sized for the whole run at four bytes a pixel, and are given back before
      // the next run is looked for.
      ContextBlock eight(fOwner, 4 * size_t(inside));
      ContextBlock result(fOwner, 4 * size_t(inside));
      Convert(fOwner, in + 16 * size_t(done), eight.Data(), inside,
              kOverFloatRGB, kRGB8);
      fFast->EvaluateBlock(eight.Data(), result.Data(), inside, kRGB8, kRGB8);
      // The fast path yields 8-bit values, which must be widened again because this class's output
      // is float like its input.
      Convert(fOwner, result.Data(), out + 16 * size_t(done), inside, kRGB8,
              kOverFloatRGB);
      done += inside;
    }
  }
}

ChrelOptimizedRGBtoRGBOverRangeConcat::ChrelOptimizedRGBtoRGBOverRangeConcat(
    ChrelGlobals* context, ChrelTransform& slow, ChrelTransform& fast)
    : ChrelTwoPathTransform(context, slow, fast, kRGB8) {}

void ChrelOptimizedRGBtoRGBOverRangeConcat::Load() {
  // Adds a lock to the one held since construction. Once the parts have been dropped there is
  // nothing to lock.
  if (fSlow && fFast) LockPair(*fSlow, *fFast);
}

void ChrelOptimizedRGBtoRGBOverRangeConcat::Unload() {
  if (fSlow) fSlow->Unlock();
  if (fFast) fFast->Unlock();
}

void ChrelOptimizedRGBtoRGBOverRangeConcat::EvaluatePixels(const void* source,
                                                           void* destination,
                                                           uint32_t count) {
  constexpr uint32_t kBatch = 256;
  // One block of 1024 bytes serves every batch, which is why inside runs must not exceed kBatch
  // pixels.
  ContextBlock eight(fOwner, 4 * kBatch);
  const auto* in = static_cast<const uint8_t*>(source);
  auto* out = static_cast<uint8_t*>(destination);
  uint32_t done = 0;
  while (done < count) {
    const uint32_t outside = RunLength(source, done, count, false);
    if (outside != 0) {
      // The cast is there because a descriptor takes a writable pointer for either side. An
      // outside run is not cut to kBatch, since it does not go through the scratch block.
      const ChrelBufferDesc s = ChrelBufferDesc::Interleaved(
          kOverFloatRGB, const_cast<uint8_t*>(in + 16 * size_t(done)));
      const ChrelBufferDesc d =
          ChrelBufferDesc::Interleaved(kRGB8, out + 4 * size_t(done));
      fSlow->TransformBuffers(s, d, 1, outside, false, fOwner->fEvalContext);
      done += outside;
    }
    // Comparing the remainder avoids adding kBatch near the top of the 32-bit range. With 600
    // pixels and 512 done, 88 remain and the limit is 600; with none done it is 256.
    const uint32_t limit = count - done < kBatch ? count : done + kBatch;
    const uint32_t inside = RunLength(source, done, limit, true);
    if (inside != 0) {
      Convert(fOwner, in + 16 * size_t(done), eight.Data(), inside,
              kOverFloatRGB, kRGB8);
      // Writes straight to the destination, which already has the fast path's layout, so no second
      // block is needed.
      fFast->EvaluateBlock(eight.Data(), out + 4 * size_t(done), inside, kRGB8,
                           kRGB8);
      done += inside;
    }
  }
}

ChrelTransform* ChrelMakeOptimizedMatrixRGBtoRGBOverRange(
    ChrelGlobals* context, ChrelTransform& transform) {
  ChrelRef<ChrelTransform> fast(
      ChrelMakeOptimizedRGBtoRGB(context, transform, true));
  // The new object retains both transforms, so the local reference to the fast one is needed only
  // until construction is over.
  return new (context->Allocator())
      ChrelOptimizedMatrixRGBtoRGBOverRange(context, transform, *fast.Get());
}

}  // namespace chrel
