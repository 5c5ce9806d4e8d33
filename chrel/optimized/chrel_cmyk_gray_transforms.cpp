/*
 * Builds and runs table-driven replacements for colour transforms with a CMYK or gray side. The
 * grid classes only choose a kernel slot and pass it the fields of the grid their base holds,
 * which ChrelMakeGridTransform has to fill first. The gray classes index a 256-entry table
 * instead, which MakeGray fills from the source transform before the object is handed out. The
 * grid builders with an XYZ side put a Lab conversion around the source before sampling it, but
 * still take the flat-XYZ flag from the original transform.
 */
#include "chrel/optimized/chrel_cmyk_gray_transforms.h"

#include <cstring>

#include "chrel/core/chrel_globals.h"
#include "chrel/core/chrel_status.h"

namespace chrel {

namespace {

// Signed because the transform constructors take colour spaces as int32_t; LayoutOf casts back to
// unsigned to match its case labels.
constexpr int32_t kInkRGB = int32_t(ChrelFourCC("RGB "));
constexpr int32_t kInkLab = int32_t(ChrelFourCC("Lab "));
constexpr int32_t kInkXYZ = int32_t(ChrelFourCC("XYZ "));
constexpr int32_t kInkCMYK = int32_t(ChrelFourCC("CMYK"));
constexpr int32_t kInkGray = int32_t(ChrelFourCC("GRAY"));
constexpr uint32_t kInkGray8 = ChrelFourCC("g8k0");

// The 256 gray values through `transform` into `table`, in `layout`.
void FillGrayTable(ChrelTransform& transform, uint32_t layout, void* table) {
  // Ramp element i is gray i, so the converted pixel lands in table entry i. The pixel size of
  // `layout` must equal the size of one table entry: 1, 4 or 8 bytes for the three gray classes.
  uint8_t ramp[256];
  for (int i = 0; i < 256; ++i) ramp[i] = uint8_t(i);
  transform.ApplyToBuffers(ramp, table, 256, kInkGray8, layout, false);
}

// Allocates and constructs T, then fills its table; a failing fill
// destroys the half-built object.
template <class T, class... Args>
ChrelTransform* MakeGray(ChrelGlobals* context, ChrelTransform& transform,
                         uint32_t layout, Args... args) {
  ChrelRef<T> object(new (context->Allocator()) T(context, args...));
  // Table() has a different pointer type in each gray class and turns into void* here, so the
  // compiler cannot check it against `layout`; the caller has to pair T with the right layout.
  FillGrayTable(transform, layout, object->Table());
  return object.Take();
}

}  // namespace

// The two trailing flags tell whether the source and the destination are flat XYZ, in that order,
// so among the grid classes only the two with an XYZ side can pass true.
ChrelOptimizedCMYKtoLab::ChrelOptimizedCMYKtoLab(ChrelGlobals* context)
    : ChrelGridTransform(context, kInkCMYK, kInkLab, false, false) {}

void ChrelOptimizedCMYKtoLab::EvaluatePixels(const void* source,
                                             void* destination,
                                             uint32_t count) {
  ChrelRunGridKernel(kSlotCMYKtoLab, source, destination, count, fGrid.fFields);
}

// The destination is declared as XYZ, yet the grid type is the same CMYK to Lab grid as above: the
// nodes hold Lab and the kernel goes on from there to XYZ.
ChrelOptimizedCMYKtoXYZ::ChrelOptimizedCMYKtoXYZ(ChrelGlobals* context,
                                                 bool destinationIsFlatXYZ)
    : ChrelGridTransform(context, kInkCMYK, kInkXYZ, false,
                         destinationIsFlatXYZ) {}

void ChrelOptimizedCMYKtoXYZ::EvaluatePixels(const void* source,
                                             void* destination,
                                             uint32_t count) {
  // Both slots take the same grid fields and differ only in the kernel that reads them.
  ChrelRunGridKernel(fHighQuality ? kSlotCMYKtoXYZSimplex : kSlotCMYKtoXYZ,
                     source, destination, count, fGrid.fFields);
}

ChrelOptimizedCMYKtoRGB::ChrelOptimizedCMYKtoRGB(ChrelGlobals* context)
    : ChrelGridTransform(context, kInkCMYK, kInkRGB, false, false) {}

void ChrelOptimizedCMYKtoRGB::EvaluatePixels(const void* source,
                                             void* destination,
                                             uint32_t count) {
  ChrelRunGridKernel(fHighQuality ? kSlotCMYKtoRGBSimplex : kSlotCMYKtoRGB,
                     source, destination, count, fGrid.fFields);
}

ChrelOptimizedRGBtoCMYK::ChrelOptimizedRGBtoCMYK(ChrelGlobals* context)
    : ChrelGridTransform(context, kInkRGB, kInkCMYK, false, false) {}

void ChrelOptimizedRGBtoCMYK::EvaluatePixels(const void* source,
                                             void* destination,
                                             uint32_t count) {
  ChrelRunGridKernel(kSlotRGBtoCMYK, source, destination, count, fGrid.fFields);
}

// The grid is indexed by Lab although the declared source is XYZ, which is why the builder samples
// a source that starts from Lab.
ChrelOptimizedXYZtoCMYK::ChrelOptimizedXYZtoCMYK(ChrelGlobals* context,
                                                 bool sourceIsFlatXYZ)
    : ChrelGridTransform(context, kInkXYZ, kInkCMYK, sourceIsFlatXYZ, false) {}

void ChrelOptimizedXYZtoCMYK::EvaluatePixels(const void* source,
                                             void* destination,
                                             uint32_t count) {
  ChrelRunGridKernel(kSlotXYZtoCMYK, source, destination, count, fGrid.fFields);
}

ChrelOptimizedCMYKtoCMYK::ChrelOptimizedCMYKtoCMYK(ChrelGlobals* context)
    : ChrelGridTransform(context, kInkCMYK, kInkCMYK, false, false) {}

void ChrelOptimizedCMYKtoCMYK::EvaluatePixels(const void* source,
                                              void* destination,
                                              uint32_t count) {
  ChrelRunGridKernel(kSlotCMYKtoCMYK, source, destination, count,
                     fGrid.fFields);
}

ChrelOptimizedGrayToGray::ChrelOptimizedGrayToGray(ChrelGlobals* context)
    : ChrelTransform(context, nullptr, kChrelNormalTransform, kInkGray,
                     kInkGray, false, false, true) {}

// The 8-bit index cannot leave the 256 entries, so no range check is needed. Input and output
// pixels are both one byte, so a forward loop also works in place: byte i is read before it is
// replaced.
void ChrelOptimizedGrayToGray::EvaluatePixels(const void* source,
                                              void* destination,
                                              uint32_t count) {
  const auto* s = static_cast<const uint8_t*>(source);
  auto* d = static_cast<uint8_t*>(destination);
  for (uint32_t i = 0; i < count; ++i) d[i] = fTable[s[i]];
}

// Both the builder and the constructor ask this function, so the layout the table is filled in and
// the one the object announces agree. Spaces such as XYZ and GRAY end in the default case.
uint32_t ChrelOptimizedGrayTo32::LayoutOf(int32_t space) {
  switch (uint32_t(space)) {
    case ChrelFourCC("3CLR"):
    case ChrelFourCC("YCbr"):
      return ChrelFourCC("pabc");
    case ChrelFourCC("4CLR"):
      return ChrelFourCC("abcd");
    case ChrelFourCC("CMYK"):
      return ChrelFourCC("cmyk");
    case ChrelFourCC("Lab "):
      return ChrelFourCC("plab");
    case ChrelFourCC("RGB "):
      return ChrelFourCC("prgb");
    default:
      return kChrelNoLayout;
  }
}

ChrelOptimizedGrayTo32::ChrelOptimizedGrayTo32(ChrelGlobals* context,
                                               int32_t destinationSpace)
    : ChrelTransform(context, nullptr, kChrelNormalTransform, kInkGray,
                     destinationSpace, false, false, true) {
  // The one layout the table is stored in, followed by kChrelNoLayout to close the list.
  fNativeDest[0] = LayoutOf(destinationSpace);
  fNativeDest[1] = kChrelNoLayout;
}

// Runs from the last pixel to the first because the output is four times as wide as the input. In
// place, pixel 0 fills bytes 0 to 3, so a forward loop would destroy grays 1 to 3 before reading
// them. A count of zero fails the loop test at once. Copying with memcpy keeps the bytes in the
// order the source transform wrote them and asks no alignment of the destination.
void ChrelOptimizedGrayTo32::EvaluatePixels(const void* source,
                                            void* destination, uint32_t count) {
  const auto* s = static_cast<const uint8_t*>(source);
  auto* d = static_cast<uint8_t*>(destination);
  // The source is read before its pixel is written: in place works.
  for (uint32_t i = count; i-- > 0;)
    std::memcpy(d + 4 * size_t(i), &fTable[s[i]], 4);
}

ChrelOptimizedGrayToXYZ::ChrelOptimizedGrayToXYZ(ChrelGlobals* context,
                                                 bool destinationIsFlatXYZ)
    : ChrelTransform(context, nullptr, kChrelNormalTransform, kInkGray, kInkXYZ,
                     false, destinationIsFlatXYZ, true) {}

// Backward for the same reason as in ChrelOptimizedGrayTo32, here with eight bytes per pixel:
// pixel 1 writes bytes 8 to 15 while its gray sits in byte 1. Widening i to size_t before the
// multiplication keeps large offsets from wrapping at 32 bits where size_t is wider.
void ChrelOptimizedGrayToXYZ::EvaluatePixels(const void* source,
                                             void* destination,
                                             uint32_t count) {
  const auto* s = static_cast<const uint8_t*>(source);
  auto* d = static_cast<uint8_t*>(destination);
  for (uint32_t i = count; i-- > 0;)
    std::memcpy(d + 8 * size_t(i), fTable[s[i]], 8);
}

ChrelTransform* ChrelMakeOptimizedCMYKtoLab(ChrelGlobals* context,
                                            ChrelTransform& transform) {
  // The fixed false is the high-quality choice, since this class has a single kernel.
  return ChrelMakeGridTransform<ChrelOptimizedCMYKtoLab>(context, transform,
                                                         false);
}

ChrelTransform* ChrelMakeOptimizedCMYKtoXYZ(ChrelGlobals* context,
                                            ChrelTransform& transform,
                                            bool highQuality) {
  // `sampled` ends in Lab and is what fills the grid; the reference holds it until the build is
  // done or has thrown. The flat-XYZ flag must come from `transform`, whose destination is the
  // real one.
  ChrelRef<ChrelTransform> sampled(ChrelConcatToLab(transform));
  return ChrelMakeGridTransform<ChrelOptimizedCMYKtoXYZ>(
      context, *sampled.Get(), highQuality, transform.DestinationFlatXYZ());
}

ChrelTransform* ChrelMakeOptimizedCMYKtoRGB(ChrelGlobals* context,
                                            ChrelTransform& transform,
                                            bool highQuality) {
  return ChrelMakeGridTransform<ChrelOptimizedCMYKtoRGB>(context, transform,
                                                         highQuality);
}

ChrelTransform* ChrelMakeOptimizedRGBtoCMYK(ChrelGlobals* context,
                                            ChrelTransform& transform) {
  return ChrelMakeGridTransform<ChrelOptimizedRGBtoCMYK>(context, transform,
                                                         false);
}

ChrelTransform* ChrelMakeOptimizedXYZtoCMYK(ChrelGlobals* context,
                                            ChrelTransform& transform) {
  // Mirror image of the CMYK to XYZ builder: the source side is replaced by Lab for sampling, and
  // the flag is read from the original source side.
  ChrelRef<ChrelTransform> sampled(ChrelConcatFromLab(transform));
  return ChrelMakeGridTransform<ChrelOptimizedXYZtoCMYK>(
      context, *sampled.Get(), false, transform.SourceFlatXYZ());
}

ChrelTransform* ChrelMakeOptimizedCMYKtoCMYK(ChrelGlobals* context,
                                             ChrelTransform& transform) {
  return ChrelMakeGridTransform<ChrelOptimizedCMYKtoCMYK>(context, transform,
                                                          false);
}

ChrelTransform* ChrelMakeOptimizedGrayToGray(ChrelGlobals* context,
                                             ChrelTransform& transform) {
  return MakeGray<ChrelOptimizedGrayToGray>(context, transform, kInkGray8);
}

ChrelTransform* ChrelMakeOptimizedGrayTo32(ChrelGlobals* context,
                                           ChrelTransform& transform) {
  // The layout is checked before anything is allocated. It then steers the fill, while the space
  // goes to the constructor, which derives the same layout from it again.
  const int32_t space = transform.DestinationSpace();
  const uint32_t layout = ChrelOptimizedGrayTo32::LayoutOf(space);
  if (layout == kChrelNoLayout) ThrowChrelException(kChrelBadParameter);
  return MakeGray<ChrelOptimizedGrayTo32>(context, transform, layout, space);
}

ChrelTransform* ChrelMakeOptimizedGrayToXYZ(ChrelGlobals* context,
                                            ChrelTransform& transform) {
  // Needs no detour through Lab: each gray has its own entry, so nothing is interpolated and XYZ
  // can be stored directly, as four 16-bit samples per entry.
  return MakeGray<ChrelOptimizedGrayToXYZ>(
      context, transform, ChrelFourCC("PXYZ"), transform.DestinationFlatXYZ());
}

}  // namespace chrel
