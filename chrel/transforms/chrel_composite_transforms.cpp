/*
 * Builds one transform out of two others, and adds a small one that inverts gray. A concatenation
 * sends pixels through its first part into a middle buffer and from there through its second. A
 * merge runs its main part and then a mixer over the same destination. Both hold a reference to
 * each part, lock and unlock the parts as a pair, and answer questions about themselves by asking
 * them. ChrelConcat and ChrelMerge check that the parts fit before building, and MakeOptimized
 * comes back through them when no single replacement can be had.
 */
#include "chrel/transforms/chrel_composite_transforms.h"

#include <algorithm>
#include <cstring>

#include "chrel/core/chrel_globals.h"
#include "chrel/core/chrel_status.h"
#include "chrel/transforms/chrel_special_transforms.h"
#include "chrel/transforms/chrel_transform_hooks.h"

namespace chrel {

namespace {

constexpr int32_t kCompRGB = int32_t(ChrelFourCC("RGB "));
constexpr int32_t kCompGray = int32_t(ChrelFourCC("GRAY"));

// Clearing the pointer lets ReleaseChildren run again, as it does from the destructor, without a
// second release.
void ReleaseCompositePart(ChrelTransform*& part) {
  if (part) part->Release();
  part = nullptr;
}

// Locks two parts together: when the second fails the first is unlocked.
void LockBoth(ChrelTransform& a, ChrelTransform& b) {
  a.Lock();
  try {
    b.Lock();
  } catch (...) {
    a.Unlock();
    throw;
  }
}

// c = a x b for 3 x 3 matrices of `fracA` and `fracB` fractional bits,
// rounded to `fracA + fracB - shift` bits; false when a coefficient leaves
// the 16-bit range.
template <class A, class B>
bool Combine(const A* a, const B* b, int shift, int16_t* c) {
  // Sums in 64 bits and adds half a unit before the shift. With shift 13, a lone product 8192 x
  // 8192 comes out as 8192 again. The result must not overlap an input, because it is written
  // while both are still being read.
  for (int r = 0; r < 3; ++r)
    for (int col = 0; col < 3; ++col) {
      int64_t sum = 0;
      for (int k = 0; k < 3; ++k) sum += int64_t(a[3 * r + k]) * b[3 * k + col];
      const int64_t v = (sum + (int64_t(1) << (shift - 1))) >> shift;
      // Entries before this one are already written when it gives up, so callers combine into a
      // local array and copy it only on success.
      if (v < -32767 || v > 32767) return false;
      c[3 * r + col] = int16_t(v);
    }
  return true;
}

}  // namespace

// --------------------------------------------------------- concatenation

ChrelConcatTransform::ChrelConcatTransform(ChrelGlobals* context,
                                           ChrelTransform& first,
                                           ChrelTransform& second)
    : ChrelTransform(context, nullptr, second.Kind(), first.SourceSpace(),
                     second.DestinationSpace(), first.SourceFlatXYZ(),
                     second.DestinationFlatXYZ(),
                     first.EightBit() || second.EightBit()),
      fFirst(&first),
      fSecond(&second) {
  // These references are given back in ReleaseChildren; the caller keeps its own.
  first.Retain();
  second.Retain();
  // Seen from outside, the pair reads what the first part reads and writes what the second writes.
  // The layout between them shows up only in TransformBuffers.
  for (int i = 0; i < 3; ++i) fNativeSource[i] = first.NativeSource(i);
  for (int i = 0; i < 2; ++i) fNativeDest[i] = second.NativeDest(i);
}

ChrelConcatTransform::~ChrelConcatTransform() { ReleaseChildren(); }

void ChrelConcatTransform::CheckOwner() {
  ChrelCheckObject(fFirst, fOwner);
  ChrelCheckObject(fSecond, fOwner);
}

void ChrelConcatTransform::ReleaseChildren() {
  ReleaseCompositePart(fFirst);
  ReleaseCompositePart(fSecond);
}

void ChrelConcatTransform::Load() { LockBoth(*fFirst, *fSecond); }

void ChrelConcatTransform::Unload() {
  fFirst->Unlock();
  fSecond->Unlock();
}

uint32_t ChrelConcatTransform::InputChannels() {
  return fFirst->InputChannels();
}

void ChrelConcatTransform::TransformBuffers(const ChrelBufferDesc& source,
                                            const ChrelBufferDesc& destination,
                                            uint32_t rows, uint32_t columns,
                                            bool dither,
                                            ChrelEvalContext& ctx) {
  // Parts may be concatenations themselves and recurse through here, so the stack is checked at
  // each level.
  ChrelCheckStack(ctx);
  // The first part's preferred output layout becomes the middle format; without a positive pixel
  // size no buffer can be laid out for it.
  const uint32_t middle = fFirst->NativeDest(0);
  const int32_t size = ChrelLayoutPixelSize(middle);
  if (size <= 0) ThrowChrelException(kChrelUnsupportedLayout);
  // With equal pixel sizes a middle pixel fills exactly the slot of its final pixel, and no extra
  // buffer is needed. A mixer is left out because it runs over a destination that already holds
  // the main result, as in ChrelMergedTransform, and the middle pixels would overwrite that.
  if (destination.layout != 0 &&
      ChrelLayoutPixelSize(destination.layout) == size &&
      fSecond->Kind() != kChrelMixer) {
    // The destination's own memory holds the middle result.
    ChrelBufferDesc m = destination;
    m.layout = middle;
    fFirst->TransformBuffers(source, m, rows, columns, dither, ctx);
    fSecond->TransformBuffers(m, destination, rows, columns, dither, ctx);
    return;
  }
  ChrelWalkChunks(source, destination, rows, columns, middle, ctx,
                  [&](const ChrelBufferDesc& s, const ChrelBufferDesc& d,
                      uint32_t r, uint32_t c, void* buffer) {
                    // The middle buffer takes the chunk's destination origin, so both parts work
                    // with the same pixel position.
                    const ChrelBufferDesc m = ChrelBufferDesc::Interleaved(
                        middle, buffer, d.originRow, d.originColumn);
                    fFirst->TransformBuffers(s, m, r, c, dither, ctx);
                    fSecond->TransformBuffers(m, d, r, c, dither, ctx);
                  });
}

bool ChrelConcatTransform::IsContinuous() {
  return fFirst->IsContinuous() && fSecond->IsContinuous();
}

bool ChrelConcatTransform::IsOverRange() {
  return fFirst->IsOverRange() || fSecond->IsOverRange();
}

bool ChrelConcatTransform::CanOptimize() {
  // The pair can be replaced as a whole only when its first part is continuous. Failing that, one
  // part that can be optimized is enough, since MakeOptimized rebuilds the pair from its parts.
  if (fFirst->IsContinuous() && ChrelOptimizedFactoryAccepts(*this))
    return true;
  return fFirst->CanOptimize() || fSecond->CanOptimize();
}

ChrelTransform* ChrelConcatTransform::MakeOptimized(uint32_t mode) {
  if (!CanOptimize()) {
    // The extra reference lets the caller release the result in the same way whether or not it is
    // a new object.
    Retain();
    return this;
  }
  const bool firstOver = fFirst->IsOverRange();
  const bool secondOver = fSecond->IsOverRange();
  // CanOptimize may have said yes because of one part alone, and it does not look at over-range,
  // so the conditions for a single replacement are tested in full here.
  if (fFirst->IsContinuous() && ChrelOptimizedFactoryAccepts(*this) &&
      !firstOver && !secondOver)
    return ChrelOptimizedFactoryMake(*this, mode);
  const auto rgbToRgb = [](ChrelTransform& t) {
    return t.SourceSpace() == kCompRGB && t.DestinationSpace() == kCompRGB;
  };
  // An over-range first part rules out the factory above, but an RGB to RGB pair has a path of its
  // own. It may return null, and then the parts are optimized one by one.
  if (firstOver && !secondOver && rgbToRgb(*fFirst) && rgbToRgb(*fSecond))
    if (ChrelTransform* fast =
            ChrelConcatOverRange(fOwner, *fFirst, *fSecond, mode))
      return fast;
  ChrelRef<ChrelTransform> a(fFirst->MakeOptimized(mode));
  ChrelRef<ChrelTransform> b(fSecond->MakeOptimized(mode));
  // ChrelConcat takes the references it needs before a and b drop theirs. It also simplifies
  // again, so if one optimized part turns out to be an identity the result can be the other part
  // alone.
  return ChrelConcat(*a.Get(), *b.Get());
}

bool ChrelConcatTransform::GetXYZToRGBMatrix(ChrelXYZToRGBForm& form) {
  ChrelXYZMatrix first;
  // The second part fills the form directly, so it may already hold values when this returns
  // false; callers must use it only on true.
  if (!fSecond->GetXYZToRGBMatrix(form) || !fFirst->GetXYZMatrix(first))
    return false;
  int16_t combined[9];
  // The first part acts on the pixel first, so its matrix stands on the right of the product. A
  // shift of 16 keeps the scale of form.matrix when the XYZ matrix has 16 fractional bits.
  if (!Combine(form.matrix, first.matrix, 16, combined)) return false;
  std::copy(combined, combined + 9, form.matrix);
  return true;
}

bool ChrelConcatTransform::GetRGBToXYZMatrix(ChrelRGBToXYZForm& form) {
  ChrelXYZMatrix second;
  if (!fFirst->GetRGBToXYZMatrix(form) || !fSecond->GetXYZMatrix(second))
    return false;
  int16_t combined[9];
  // The mirror case: the extra XYZ matrix comes after the form's own and so stands on the left.
  // The input side of the form stays as the first part filled it.
  if (!Combine(second.matrix, form.matrix, 16, combined)) return false;
  std::copy(combined, combined + 9, form.matrix);
  return true;
}

bool ChrelConcatTransform::GetRGBToRGBMatrix(ChrelRGBToRGBForm& form) {
  ChrelRGBToXYZForm in;
  ChrelXYZToRGBForm out;
  // Both halves go into local forms, so the caller's form is untouched unless the whole
  // combination succeeds. XYZ drops out: the product leads straight from the first part's linear
  // RGB to the second part's.
  if (!fFirst->GetRGBToXYZMatrix(in) || !fSecond->GetXYZToRGBMatrix(out))
    return false;
  int16_t combined[9];
  if (!Combine(out.matrix, in.matrix, 13, combined)) return false;
  // The fast form reads only the input tables, the matrix and the 8-bit
  // output tables.
  std::memcpy(form.input, in.input, sizeof form.input);
  std::copy(combined, combined + 9, form.matrix);
  std::memcpy(form.output8, out.output, sizeof form.output8);
  return true;
}

bool ChrelConcatTransform::HasPurgeableData() {
  return fFirst->HasPurgeableData() || fSecond->HasPurgeableData();
}

bool ChrelConcatTransform::CanRunInParallel() {
  // Each stripe runs through both parts on the same worker, so one part that cannot be shared
  // between threads rules out the pair.
  return fFirst->CanRunInParallel() && fSecond->CanRunInParallel();
}

ChrelTransform* ChrelConcat(ChrelTransform& first, ChrelTransform& second) {
  // The flat XYZ flags must agree as well as the spaces, as the second part reads the first part's
  // output unconverted. A mixer cannot come first.
  if (first.Kind() == kChrelMixer ||
      first.DestinationSpace() != second.SourceSpace() ||
      first.DestinationFlatXYZ() != second.SourceFlatXYZ())
    ThrowChrelException(kChrelCannotConcat);
  // Nothing is left of an identity, so the second part alone is the answer, with a reference added
  // for the caller. A gamut check is kept even when it reports itself as an identity.
  if (first.IsIdentity() && first.Kind() != kChrelGamutCheck) {
    second.Retain();
    return &second;
  }
  ChrelGlobals* context = first.Owner();
  if (!second.IsIdentity())
    return new (context->Allocator())
        ChrelConcatTransform(context, first, second);
  // The second part is an identity here. A normal one is dropped and the first returned; one of
  // another kind must still be recognizable by its kind, so a no-op of that kind, in the first
  // part's source space, takes the place of the pair.
  if (second.Kind() != kChrelNormalTransform)
    return ChrelNOPTransform::Make(context, second.Kind(), first.SourceSpace(),
                                   first.SourceFlatXYZ());
  first.Retain();
  return &first;
}

// ---------------------------------------------------------------- merging

ChrelMergedTransform::ChrelMergedTransform(ChrelGlobals* context,
                                           ChrelTransform& main,
                                           ChrelTransform& mixer,
                                           bool sameInput)
    : ChrelTransform(context, nullptr, main.Kind(), main.SourceSpace(),
                     main.DestinationSpace(), main.SourceFlatXYZ(),
                     main.DestinationFlatXYZ(),
                     main.EightBit() || mixer.EightBit()),
      fMain(&main),
      fMixer(&mixer),
      fSameInput(sameInput) {
  // Kind, spaces and native layouts all come from the main part; the mixer adds only a reference
  // and, with a separate mask, one input channel.
  main.Retain();
  mixer.Retain();
  for (int i = 0; i < 3; ++i) fNativeSource[i] = main.NativeSource(i);
  for (int i = 0; i < 2; ++i) fNativeDest[i] = main.NativeDest(i);
}

ChrelMergedTransform::~ChrelMergedTransform() { ReleaseChildren(); }

void ChrelMergedTransform::CheckOwner() {
  ChrelCheckObject(fMain, fOwner);
  ChrelCheckObject(fMixer, fOwner);
}

void ChrelMergedTransform::ReleaseChildren() {
  ReleaseCompositePart(fMain);
  ReleaseCompositePart(fMixer);
}

void ChrelMergedTransform::Load() { LockBoth(*fMain, *fMixer); }

void ChrelMergedTransform::Unload() {
  fMain->Unlock();
  fMixer->Unlock();
}

uint32_t ChrelMergedTransform::InputChannels() {
  return fMain->InputChannels() + (fSameInput ? 0 : 1);
}

void ChrelMergedTransform::TransformBuffers(const ChrelBufferDesc& source,
                                            const ChrelBufferDesc& destination,
                                            uint32_t rows, uint32_t columns,
                                            bool dither,
                                            ChrelEvalContext& ctx) {
  if (fSameInput) {
    // The main part must run first, since the mixer works on the destination it leaves behind.
    fMain->TransformBuffers(source, destination, rows, columns, dither, ctx);
    fMixer->TransformBuffers(source, destination, rows, columns, dither, ctx);
    return;
  }
  // The mixer reads the last channel; the main part the others.
  if (source.layout != 0 || source.channelCount < 1 ||
      source.channelCount > kChrelMaxBufferChannels)
    ThrowChrelException(kChrelUnsupportedLayout);
  ChrelBufferDesc main = source;
  // Of five channels the main part sees 0 to 3 and the mask takes channel 4. The copy still holds
  // the last pointer, but the lower count hides it.
  main.channelCount = source.channelCount - 1;
  ChrelBufferDesc mask;
  mask.space = kCompGray;
  mask.channelCount = 1;
  mask.bytesPerChannel = source.bytesPerChannel;
  mask.flags = source.flags & 0x9;  // full range and byte order only
  mask.originRow = source.originRow;
  mask.originColumn = source.originColumn;
  mask.channels[0] = source.channels[source.channelCount - 1];
  fMain->TransformBuffers(main, destination, rows, columns, dither, ctx);
  fMixer->TransformBuffers(mask, destination, rows, columns, dither, ctx);
}

bool ChrelMergedTransform::IsContinuous() {
  return fMain->IsContinuous() && fMixer->IsContinuous();
}

bool ChrelMergedTransform::CanOptimize() {
  // Only the same-input form is offered to the factory as a whole; with a separate mask the parts
  // are optimized one at a time.
  if (fSameInput && IsContinuous() && ChrelOptimizedFactoryAccepts(*this))
    return true;
  return fMain->CanOptimize() || fMixer->CanOptimize();
}

ChrelTransform* ChrelMergedTransform::MakeOptimized(uint32_t mode) {
  if (!CanOptimize()) {
    Retain();
    return this;
  }
  if (fSameInput && IsContinuous() && ChrelOptimizedFactoryAccepts(*this))
    return ChrelOptimizedFactoryMake(*this, mode);
  ChrelRef<ChrelTransform> a(fMain->MakeOptimized(mode));
  ChrelRef<ChrelTransform> b(fMixer->MakeOptimized(mode));
  // ChrelMerge checks the fit again, so an optimized part must keep its kind and spaces, or this
  // throws.
  return ChrelMerge(*a.Get(), *b.Get(), fSameInput);
}

bool ChrelMergedTransform::HasPurgeableData() {
  return fMain->HasPurgeableData() || fMixer->HasPurgeableData();
}

bool ChrelMergedTransform::CanRunInParallel() {
  return fMain->CanRunInParallel() && fMixer->CanRunInParallel();
}

ChrelTransform* ChrelMerge(ChrelTransform& main, ChrelTransform& mixer,
                           bool sameInput) {
  // With a shared source both parts must agree on the input too. A separate mask has to be gray,
  // which matches the single channel that InputChannels adds and TransformBuffers splits off.
  bool fits = mixer.Kind() == kChrelMixer &&
              main.DestinationSpace() == mixer.DestinationSpace() &&
              main.DestinationFlatXYZ() == mixer.DestinationFlatXYZ();
  if (sameInput)
    fits = fits && main.SourceSpace() == mixer.SourceSpace() &&
           main.SourceFlatXYZ() == mixer.SourceFlatXYZ();
  else
    fits = fits && mixer.SourceSpace() == kCompGray;
  if (!fits) ThrowChrelException(kChrelCannotMerge);
  ChrelGlobals* context = main.Owner();
  return new (context->Allocator())
      ChrelMergedTransform(context, main, mixer, sameInput);
}

// ----------------------------------------------------------- invert gray

ChrelInvertGrayTransform::ChrelInvertGrayTransform(ChrelGlobals* context)
    : ChrelTransform(context, nullptr, kChrelNormalTransform, kCompGray,
                     kCompGray, false, false, false) {}

void ChrelInvertGrayTransform::EvaluatePixels(const void* source,
                                              void* destination,
                                              uint32_t count) {
  const uint8_t* s = static_cast<const uint8_t*>(source);
  uint8_t* d = static_cast<uint8_t*>(destination);
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t v;
    // Copying by bytes allows unaligned buffers, and each value is read before its slot is
    // written, so source and destination may be the same.
    std::memcpy(&v, s + 2 * size_t(i), 2);
    // Full scale is 0x8000, not 0xFFFF: 0 becomes 0x8000 and 0x2000 becomes 0x6000. Larger values
    // are capped first, so 0x9000 gives 0 instead of wrapping around.
    v = uint16_t(0x8000 - std::min<uint16_t>(v, 0x8000));
    std::memcpy(d + 2 * size_t(i), &v, 2);
  }
}

ChrelTransform* ChrelMakeInvertGray(ChrelGlobals* context) {
  return new (context->Allocator()) ChrelInvertGrayTransform(context);
}

}  // namespace chrel
