/*
 * Carries a job from the caller's buffers to a transform's own pixel code. Apply takes the lock
 * and starts the run; TransformBuffers turns channel-described sides into interleaved ones;
 * EvaluateLayouts then removes one obstacle at a time, bad alignment or a foreign layout, by
 * working through chunk buffers and calling itself again. It ends at an identity or at native
 * layouts, where EvaluateBuffers leads by default to EvaluateBlock and EvaluatePixels, which
 * subclasses override. Mixers read their destination, so a chunk standing in for it is loaded with
 * the old pixels first.
 */
#include "chrel/transforms/chrel_transform.h"

#include <cstring>

#include "chrel/core/chrel_globals.h"
#include "chrel/core/chrel_status.h"
#include "chrel/kernels/channel_gather.h"
#include "chrel/kernels/chrel_kernel_suite.h"
#include "chrel/kernels/layout_convert.h"
#include "chrel/threads/chrel_mp_state.h"
#include "chrel/transforms/chrel_transform_hooks.h"

namespace chrel {

namespace {

constexpr uint32_t kNull = ChrelFourCC("null");

[[noreturn]] void Unsupported() {
  ThrowChrelException(kChrelUnsupportedLayout);
}

uint32_t SizeOf(uint32_t layout) {
  const int32_t size = ChrelLayoutPixelSize(layout);
  if (size <= 0) Unsupported();
  return uint32_t(size);
}

void Convert(const void* source, void* destination, uint64_t count,
             uint32_t from, uint32_t to, bool dither, ChrelEvalContext& ctx) {
  // The kernels count in 32 bits; larger runs go in pieces.
  const uint32_t inSize = SizeOf(from), outSize = SizeOf(to);
  const uint8_t* s = static_cast<const uint8_t*>(source);
  uint8_t* d = static_cast<uint8_t*>(destination);
  while (count > 0) {
    // At most 2^30 pixels per piece, so 2^31 + 5 pixels take three calls, the last of 5. The
    // pointers advance in size_t because a piece can exceed 4 GB.
    const uint32_t n = uint32_t(count < 0x40000000u ? count : 0x40000000u);
    if (!ConvertLayout(s, d, n, from, to, dither ? 1 : 0, ctx)) Unsupported();
    s += size_t(n) * inSize;
    d += size_t(n) * outSize;
    count -= n;
  }
}

void Copy(const void* source, void* destination, uint32_t count,
          uint32_t layout) {
  // The byte count is a 32-bit product, so this is for single chunks, not whole images.
  CopyBytes(source, destination, count * SizeOf(layout));
}

// The in-gamut value of an identity gamut check.
void FillInGamut(void* destination, uint64_t count, uint32_t layout) {
  // In gamut is 0x8000 in 'G15K', 255 in 'g8k0' and 0 in 'g8w0'; any other destination layout is
  // refused.
  switch (layout) {
    case ChrelFourCC("G15K"): {
      uint8_t* d = static_cast<uint8_t*>(destination);
      const uint16_t full = 0x8000;
      for (uint64_t i = 0; i < count; ++i) std::memcpy(d + 2 * i, &full, 2);
      return;
    }
    case ChrelFourCC("g8k0"):
    case ChrelFourCC("g8w0"): {
      const uint8_t value = layout == ChrelFourCC("g8k0") ? 255 : 0;
      uint8_t* d = static_cast<uint8_t*>(destination);
      while (count > 0) {
        const uint32_t n = uint32_t(count < 0x40000000u ? count : 0x40000000u);
        FillBytes(d, n, value);
        d += n;
        count -= n;
      }
      return;
    }
    default:
      Unsupported();
  }
}

}  // namespace

void ChrelThrowUnsupportedLayout() {
  ThrowChrelException(kChrelUnsupportedLayout);
}

// Space 0 has nothing to read and gives 'null'; XYZ is 'PXYZ' whatever the depth flag says. A
// missing form becomes kChrelNoLayout, since a layout of 0 marks a channel-described buffer in
// TransformBuffers.
uint32_t ChrelNativeLayoutOf(int32_t space, bool eightBit) {
  if (space == 0) return kNull;
  if (uint32_t(space) == ChrelFourCC("XYZ ")) return ChrelFourCC("PXYZ");
  const ChrelSpaceForms forms = ChrelSpaceLayoutForms(uint32_t(space));
  const uint32_t layout = eightBit ? forms.form8 : forms.form16;
  return layout != 0 ? layout : kChrelNoLayout;
}

// Derives the first native layout of each side; the other slots start empty, and a subclass
// constructor may fill them. A gamut check gets 'g8k0' whatever its destination space.
ChrelTransform::ChrelTransform(ChrelGlobals* context, ChrelPooled** poolList,
                               uint32_t kind, int32_t sourceSpace,
                               int32_t destinationSpace, bool sourceFlatXYZ,
                               bool destinationFlatXYZ, bool eightBit)
    : ChrelPooled(context, poolList),
      fKind(kind),
      fSourceSpace(sourceSpace),
      fDestinationSpace(destinationSpace),
      fSourceFlatXYZ(sourceFlatXYZ),
      fDestinationFlatXYZ(destinationFlatXYZ),
      fEightBit(eightBit),
      fNativeSource{ChrelNativeLayoutOf(sourceSpace, eightBit), kChrelNoLayout,
                    kChrelNoLayout},
      fNativeDest{kind == kChrelGamutCheck ? ChrelFourCC("g8k0")
                  : destinationSpace == 0
                      ? kChrelNoLayout
                      : ChrelNativeLayoutOf(destinationSpace, eightBit),
                  kChrelNoLayout} {}

uint32_t ChrelTransform::InputChannels() {
  return uint32_t(ChrelSpaceChannelCount(fSourceSpace));
}

// An identity gamut check writes one constant value, so it still counts as continuous. A subclass
// with stepped output has to override this, as the table transform does.
bool ChrelTransform::IsContinuous() {
  return !(fKind == kChrelGamutCheck && !IsIdentity());
}

ChrelTransform* ChrelTransform::MakeOptimized(uint32_t mode) {
  if (CanOptimize()) return ChrelOptimizedFactoryMake(*this, mode);
  // Returning itself adds a reference, so the caller has one to release here too.
  Retain();
  return this;
}

bool ChrelTransform::IsNativeSource(uint32_t layout) const {
  return layout == fNativeSource[0] || layout == fNativeSource[1] ||
         layout == fNativeSource[2];
}

bool ChrelTransform::IsNativeDest(uint32_t layout) const {
  return layout == fNativeDest[0] || layout == fNativeDest[1];
}

uint32_t ChrelTransform::OutputChannels() const {
  return uint32_t(ChrelSpaceChannelCount(fDestinationSpace));
}

// The default drops the layouts. A subclass whose native layouts need different code must override
// this method, because EvaluatePixels cannot tell which one it was given.
void ChrelTransform::EvaluateBlock(const void* source, void* destination,
                                   uint32_t count, uint32_t /*sourceLayout*/,
                                   uint32_t /*destinationLayout*/) {
  EvaluatePixels(source, destination, count);
}

void ChrelTransform::EvaluateBuffers(const ChrelBufferDesc& source,
                                     const ChrelBufferDesc& destination,
                                     uint32_t rows, uint32_t columns) {
  // Multiplied in 64 bits: 70000 by 70000 is 4900000000, which would wrap in 32. The block goes on
  // as one run, so its rows must follow each other without gaps.
  if (uint64_t(rows) * columns <= UINT32_MAX) {
    EvaluateBlock(source.Data(), destination.Data(), rows * columns,
                  source.layout, destination.layout);
    return;
  }
  // Counts are 32-bit: a larger block goes row by row.
  for (uint32_t row = 0; row < rows; ++row) {
    ChrelBufferDesc s, d;
    ChrelBufferDesc::Offset(s, source, int32_t(row), 0, int32_t(columns));
    ChrelBufferDesc::Offset(d, destination, int32_t(row), 0, int32_t(columns));
    EvaluateBlock(s.Data(), d.Data(), columns, source.layout,
                  destination.layout);
  }
}

void ChrelTransform::Apply(const ChrelBufferDesc& source,
                           const ChrelBufferDesc& destination, uint32_t rows,
                           uint32_t columns, bool dither) {
  if (rows == 0 || columns == 0) return;
  // Held until the run ends, because evaluation may need loaded data such as the pointer of a
  // table transform. An empty job has already returned without locking.
  ChrelLockGuard lock(this);
  // Native 8-bit layouts leave nothing to dither.
  ChrelRunTransform(*this, source, destination, rows, columns,
                    dither && !fEightBit);
}

void ChrelTransform::ApplyToBuffers(const void* source, void* destination,
                                    uint32_t count, uint32_t sourceLayout,
                                    uint32_t destinationLayout, bool dither) {
  if (count == 0) return;
  const ChrelBufferDesc s =
      ChrelBufferDesc::Interleaved(sourceLayout, const_cast<void*>(source));
  const ChrelBufferDesc d =
      ChrelBufferDesc::Interleaved(destinationLayout, destination);
  Apply(s, d, 1, count, dither);
}

// A layout of 0 marks a side described by channels. When both sides are, the source branch at the
// end runs first and calls back in with an interleaved source, which then takes the destination
// branch.
void ChrelTransform::TransformBuffers(const ChrelBufferDesc& source,
                                      const ChrelBufferDesc& destination,
                                      uint32_t rows, uint32_t columns,
                                      bool dither, ChrelEvalContext& ctx) {
  if (source.layout != 0 && destination.layout != 0) {
    EvaluateLayouts(source, destination, rows, columns, dither, ctx);
    return;
  }
  if (source.layout != 0) {
    // Channel-described destination: evaluate into an interleaved chunk,
    // then scatter it.
    const uint32_t middle = ChrelBufferDesc::Layout(destination);
    ChrelWalkChunks(
        source, destination, rows, columns, middle, ctx,
        [&](const ChrelBufferDesc& s, const ChrelBufferDesc& d, uint32_t r,
            uint32_t c, void* buffer) {
          // The chunk keeps the image origin of the piece it stands for, so a pattern tied to
          // position, such as the checkerboard, does not restart in every chunk.
          const ChrelBufferDesc m = ChrelBufferDesc::Interleaved(
              middle, buffer, d.originRow, d.originColumn);
          // Without this a mixer would blend with whatever the chunk buffer held before. Other
          // transforms overwrite the chunk, so they skip the gathering.
          if (fKind == kChrelMixer && !GatherChannels(d, buffer, middle, r, c))
            Unsupported();
          EvaluateLayouts(s, m, r, c, dither, ctx);
          if (!ScatterChannels(buffer, middle, d, r, c)) Unsupported();
        });
    return;
  }
  const uint32_t middle = ChrelBufferDesc::Layout(source);
  if (middle == kNull) {
    // Nothing to read: the evaluation sees a source of no pixels.
    const ChrelBufferDesc none = ChrelBufferDesc::Interleaved(
        kNull, nullptr, source.originRow, source.originColumn);
    // 'null' is itself a nonzero layout, so this call takes one of the first two branches and does
    // not come back here.
    TransformBuffers(none, destination, rows, columns, dither, ctx);
    return;
  }
  ChrelWalkChunks(source, destination, rows, columns, middle, ctx,
                  [&](const ChrelBufferDesc& s, const ChrelBufferDesc& d,
                      uint32_t r, uint32_t c, void* buffer) {
                    if (!GatherChannels(s, buffer, middle, r, c)) Unsupported();
                    const ChrelBufferDesc m = ChrelBufferDesc::Interleaved(
                        middle, buffer, s.originRow, s.originColumn);
                    TransformBuffers(m, d, r, c, dither, ctx);
                  });
}

// The order is source alignment, destination alignment, identity, source layout, destination
// layout. A chunked branch must leave its own condition settled for the next call, or the
// recursion would not end.
void ChrelTransform::EvaluateLayouts(const ChrelBufferDesc& source,
                                     const ChrelBufferDesc& destination,
                                     uint32_t rows, uint32_t columns,
                                     bool dither, ChrelEvalContext& ctx) {
  const uint32_t from = source.layout, to = destination.layout;
  if (ChrelLayoutPixelSize(from) < 0 || ChrelLayoutPixelSize(to) < 0)
    Unsupported();
  const bool mixer = fKind == kChrelMixer;

  // The pixels move unchanged into a chunk buffer, which must itself meet the alignment, so that
  // later steps can read whole words.
  if (!ChrelLayoutAligned(from, source.Data())) {
    ChrelWalkChunks(source, destination, rows, columns, from, ctx,
                    [&](const ChrelBufferDesc& s, const ChrelBufferDesc& d,
                        uint32_t r, uint32_t c, void* buffer) {
                      Copy(s.Data(), buffer, r * c, from);
                      const ChrelBufferDesc m = ChrelBufferDesc::Interleaved(
                          from, buffer, s.originRow, s.originColumn);
                      EvaluateLayouts(m, d, r, c, dither, ctx);
                    });
    return;
  }
  if (!ChrelLayoutAligned(to, destination.Data())) {
    ChrelWalkChunks(source, destination, rows, columns, to, ctx,
                    [&](const ChrelBufferDesc& s, const ChrelBufferDesc& d,
                        uint32_t r, uint32_t c, void* buffer) {
                      if (mixer) Copy(d.Data(), buffer, r * c, to);
                      const ChrelBufferDesc m = ChrelBufferDesc::Interleaved(
                          to, buffer, d.originRow, d.originColumn);
                      EvaluateLayouts(s, m, r, c, dither, ctx);
                      Copy(buffer, d.Data(), r * c, to);
                    });
    return;
  }
  // Placed before the native-layout branches so that an identity converts straight from one layout
  // to the other, without a detour through a middle layout.
  if (IsIdentity()) {
    const uint64_t n = uint64_t(rows) * columns;
    if (fKind == kChrelGamutCheck)
      FillInGamut(destination.Data(), n, to);
    else if (fKind == kChrelNormalTransform)
      Convert(source.Data(), destination.Data(), n, from, to, dither, ctx);
    return;  // an identity mixer leaves the destination as it is
  }
  if (!IsNativeSource(from)) {
    const uint32_t working = ChrelWorkingLayout(from);
    // Takes the working layout of the caller's format if the transform accepts it; a 256-entry
    // table, for example, accepts both 'g8k0' and 'G15K'. Otherwise the first native source layout
    // serves.
    const uint32_t middle =
        IsNativeSource(working) ? working : fNativeSource[0];
    ChrelWalkChunks(source, destination, rows, columns, middle, ctx,
                    [&](const ChrelBufferDesc& s, const ChrelBufferDesc& d,
                        uint32_t r, uint32_t c, void* buffer) {
                      Convert(s.Data(), buffer, uint64_t(r) * c, from, middle,
                              dither, ctx);
                      const ChrelBufferDesc m = ChrelBufferDesc::Interleaved(
                          middle, buffer, s.originRow, s.originColumn);
                      EvaluateLayouts(m, d, r, c, dither, ctx);
                    });
    return;
  }
  if (IsNativeDest(to)) {
    ChrelCheckStack(ctx, kChrelDirectStackNeed);
    EvaluateBuffers(source, destination, rows, columns);
    return;
  }
  // Only the destination layout is still foreign here. With native slot 0 as the middle, the
  // recursive call ends in the branch above.
  const uint32_t middle = fNativeDest[0];
  ChrelWalkChunks(
      source, destination, rows, columns, middle, ctx,
      [&](const ChrelBufferDesc& s, const ChrelBufferDesc& d, uint32_t r,
          uint32_t c, void* buffer) {
        // Brings the old pixels into the native layout for blending. The whole chunk is converted
        // back afterwards, including pixels the mixer left alone.
        if (mixer)
          Convert(d.Data(), buffer, uint64_t(r) * c, to, middle, dither, ctx);
        const ChrelBufferDesc m = ChrelBufferDesc::Interleaved(
            middle, buffer, d.originRow, d.originColumn);
        EvaluateLayouts(s, m, r, c, dither, ctx);
        Convert(buffer, d.Data(), uint64_t(r) * c, middle, to, dither, ctx);
      });
}

}  // namespace chrel
