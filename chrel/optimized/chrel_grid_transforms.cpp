/*
 * Runs pixels through sampled three-channel grids by passing each call to a kernel picked by slot,
 * and makes the objects that own those grids. A maker samples its source before it returns; Load
 * must then make the planes addressable before EvaluatePixels runs, since the kernels read them
 * through the record's fields. Transforms with an XYZ side keep their grid in Lab, so their makers
 * first join the source to a built-in pair between Lab and flat XYZ and sample the joined
 * transform. The standard Lab-to-XYZ transform has a kernel but no grid.
 */
#include "chrel/optimized/chrel_grid_transforms.h"

#include "chrel/core/chrel_globals.h"
#include "chrel/icc/chrel_pair_transform.h"
#include "chrel/profiles/chrel_builtin_profiles.h"
#include "chrel/profiles/chrel_profile.h"
#include "chrel/transforms/chrel_composite_transforms.h"

namespace chrel {

namespace {

constexpr int32_t kGridRGB = int32_t(ChrelFourCC("RGB "));
constexpr int32_t kGridLab = int32_t(ChrelFourCC("Lab "));
constexpr int32_t kGridXYZ = int32_t(ChrelFourCC("XYZ "));

// A relative transform between two built-ins, for the XYZ sides.
ChrelTransform* BuiltinPair(ChrelGlobals* context, bool labToFlat) {
  // ChrelRef holds both profiles, so they are released on return and also if making the pair
  // throws. labToFlat changes the direction alone; intent and flags are the same both ways.
  ChrelRef<ChrelProfile> lab(ChrelLabD50Profile(context, false));
  ChrelRef<ChrelProfile> flat(ChrelBuiltinFlatXYZProfile(context));
  ChrelPairRequest r;
  r.source = labToFlat ? lab.Get() : flat.Get();
  r.destination = labToFlat ? flat.Get() : lab.Get();
  r.intent = 0;
  r.flags = ChrelPairFlags::Internal();
  return ChrelMakeProfilePairTransform(r);
}

}  // namespace

// Pixels go from Lab to flat XYZ and then through `transform`, so the result takes Lab where
// `transform` takes XYZ. The local reference to the pair is dropped on return, leaving the caller
// one object to release.
ChrelTransform* ChrelConcatFromLab(ChrelTransform& transform) {
  ChrelRef<ChrelTransform> t1(BuiltinPair(transform.Owner(), true));
  return ChrelConcat(*t1.Get(), transform);
}

// The mirror case: the pair comes second and turns the flat XYZ that `transform` produces into
// Lab.
ChrelTransform* ChrelConcatToLab(ChrelTransform& transform) {
  ChrelRef<ChrelTransform> t2(BuiltinPair(transform.Owner(), false));
  return ChrelConcat(transform, *t2.Get());
}

ChrelOptimizedLabToRGB::ChrelOptimizedLabToRGB(ChrelGlobals* context)
    : ChrelGridTransform(context, kGridLab, kGridRGB, false, false) {}

void ChrelOptimizedLabToRGB::EvaluatePixels(const void* source,
                                            void* destination, uint32_t count) {
  // Both kernels read the same grid, so the flag can change without a rebuild. It decides how a
  // colour between nodes is blended: from the 8 corners of its cell, or from the 4 corners of a
  // tetrahedron inside it.
  ChrelRunGridKernel(fHighQuality ? kSlotLabToRGBTetrahedral : kSlotLabToRGB,
                     source, destination, count, fGrid.fFields);
}

// Announces XYZ as its source space although the record is a Lab-to-RGB grid; the XYZ kernels
// convert each pixel to Lab before the lookup.
ChrelOptimizedXYZtoRGB::ChrelOptimizedXYZtoRGB(ChrelGlobals* context,
                                               bool sourceIsFlatXYZ)
    : ChrelGridTransform(context, kGridXYZ, kGridRGB, sourceIsFlatXYZ, false) {}

void ChrelOptimizedXYZtoRGB::EvaluatePixels(const void* source,
                                            void* destination, uint32_t count) {
  ChrelRunGridKernel(fHighQuality ? kSlotXYZtoRGBTetrahedral : kSlotXYZtoRGB,
                     source, destination, count, fGrid.fFields);
}

ChrelOptimizedRGBtoLab::ChrelOptimizedRGBtoLab(ChrelGlobals* context)
    : ChrelGridTransform(context, kGridRGB, kGridLab, false, false) {}

void ChrelOptimizedRGBtoLab::EvaluatePixels(const void* source,
                                            void* destination, uint32_t count) {
  // There is one slot here, so setting fHighQuality has no effect.
  ChrelRunGridKernel(kSlotRGBtoLab, source, destination, count, fGrid.fFields);
}

// Shares its record type with the RGB-to-Lab transform; the step from interpolated Lab to XYZ
// belongs to the kernel.
ChrelOptimizedRGBtoXYZ::ChrelOptimizedRGBtoXYZ(ChrelGlobals* context,
                                               bool destinationIsFlatXYZ)
    : ChrelGridTransform(context, kGridRGB, kGridXYZ, false,
                         destinationIsFlatXYZ) {}

void ChrelOptimizedRGBtoXYZ::EvaluatePixels(const void* source,
                                            void* destination, uint32_t count) {
  ChrelRunGridKernel(fHighQuality ? kSlotRGBtoXYZTetrahedral : kSlotRGBtoXYZ,
                     source, destination, count, fGrid.fFields);
}

ChrelOptimizedRGBtoRGB::ChrelOptimizedRGBtoRGB(ChrelGlobals* context)
    : ChrelGridTransform(context, kGridRGB, kGridRGB, false, false) {}

void ChrelOptimizedRGBtoRGB::EvaluatePixels(const void* source,
                                            void* destination, uint32_t count) {
  ChrelRunGridKernel(fHighQuality ? kSlotRGBtoRGBTetrahedral : kSlotRGBtoRGB,
                     source, destination, count, fGrid.fFields);
}

ChrelOptimizedRGBtoRGBOverRange::ChrelOptimizedRGBtoRGBOverRange(
    ChrelGlobals* context)
    : ChrelGridTransform(context, kGridRGB, kGridRGB, false, false) {
  // Replaces the layouts set by the base class. The over-range kernels work on floats, so fRGB is
  // the one layout offered on either side and the other entries are marked as empty.
  fNativeSource[0] = ChrelFourCC("fRGB");
  fNativeSource[1] = fNativeSource[2] = kChrelNoLayout;
  fNativeDest[0] = ChrelFourCC("fRGB");
  fNativeDest[1] = kChrelNoLayout;
}

void ChrelOptimizedRGBtoRGBOverRange::EvaluatePixels(const void* source,
                                                     void* destination,
                                                     uint32_t count) {
  ChrelRunGridKernel(
      fHighQuality ? kSlotOverRangeRGBTetrahedral : kSlotOverRangeRGB, source,
      destination, count, fGrid.fFields);
}

ChrelOptimizedLabToLab::ChrelOptimizedLabToLab(ChrelGlobals* context)
    : ChrelGridTransform(context, kGridLab, kGridLab, false, false) {}

void ChrelOptimizedLabToLab::EvaluatePixels(const void* source,
                                            void* destination, uint32_t count) {
  ChrelRunGridKernel(kSlotLabToLab, source, destination, count, fGrid.fFields);
}

ChrelOptimizedLabToXYZ::ChrelOptimizedLabToXYZ(ChrelGlobals* context,
                                               bool destinationIsFlatXYZ)
    : ChrelGridTransform(context, kGridLab, kGridXYZ, false,
                         destinationIsFlatXYZ) {}

void ChrelOptimizedLabToXYZ::EvaluatePixels(const void* source,
                                            void* destination, uint32_t count) {
  // Looks up a Lab-to-Lab grid and converts the result to XYZ; as with the other trilinear-only
  // classes, fHighQuality is not consulted.
  ChrelRunGridKernel(kSlotLabToXYZ, source, destination, count, fGrid.fFields);
}

// Derives from ChrelTransform directly, so there is no record to build and no planes to load
// before use.
ChrelStandardLabToXYZ::ChrelStandardLabToXYZ(ChrelGlobals* context,
                                             bool destinationIsFlatXYZ)
    : ChrelTransform(context, nullptr, kChrelNormalTransform, kGridLab,
                     kGridXYZ, false, destinationIsFlatXYZ, true) {}

void ChrelStandardLabToXYZ::EvaluatePixels(const void* source,
                                           void* destination, uint32_t count) {
  using Kernel = decltype(&ChrelKernelStandardLabToXYZ);
  // The last argument is where grid kernels receive their record's fields; this one has none to
  // pass.
  ChrelKernel<Kernel>(kSlotStandardLabToXYZ)(source, destination, count,
                                             nullptr);
}

ChrelTransform* ChrelMakeOptimizedLabToRGB(ChrelGlobals* context,
                                           ChrelTransform& transform,
                                           bool highQuality) {
  // `context` owns the new object, but Build takes the scratch store and sampling buffer from the
  // owner of `transform`.
  return ChrelMakeGridTransform<ChrelOptimizedLabToRGB>(context, transform,
                                                        highQuality);
}

ChrelTransform* ChrelMakeOptimizedRGBtoLab(ChrelGlobals* context,
                                           ChrelTransform& transform) {
  return ChrelMakeGridTransform<ChrelOptimizedRGBtoLab>(context, transform,
                                                        false);
}

ChrelTransform* ChrelMakeOptimizedRGBtoRGB(ChrelGlobals* context,
                                           ChrelTransform& transform,
                                           bool highQuality) {
  return ChrelMakeGridTransform<ChrelOptimizedRGBtoRGB>(context, transform,
                                                        highQuality);
}

ChrelTransform* ChrelMakeOptimizedRGBtoRGBOverRange(ChrelGlobals* context,
                                                    ChrelTransform& transform,
                                                    bool highQuality) {
  // The flag is set before the build here; the grid does not depend on it.
  ChrelRef<ChrelOptimizedRGBtoRGBOverRange> object(
      new (context->Allocator()) ChrelOptimizedRGBtoRGBOverRange(context));
  // If Build throws, `object` still holds the sole reference and destroys the transform; Take
  // hands that reference to the caller once the grid is complete.
  object->SetHighQuality(highQuality);
  object->Record().Build(transform);
  return object.Take();
}

ChrelTransform* ChrelMakeOptimizedLabToLab(ChrelGlobals* context,
                                           ChrelTransform& transform) {
  return ChrelMakeGridTransform<ChrelOptimizedLabToLab>(context, transform,
                                                        false);
}

ChrelTransform* ChrelMakeOptimizedXYZtoRGB(ChrelGlobals* context,
                                           ChrelTransform& transform,
                                           bool highQuality) {
  // The join comes first, so a source side it rejects fails before the grid object is allocated.
  // `sampled` is needed just while the grid is built and is released on return.
  ChrelRef<ChrelTransform> sampled(ChrelConcatFromLab(transform));
  return ChrelMakeGridTransform<ChrelOptimizedXYZtoRGB>(
      context, *sampled.Get(), highQuality, transform.SourceFlatXYZ());
}

ChrelTransform* ChrelMakeOptimizedRGBtoXYZ(ChrelGlobals* context,
                                           ChrelTransform& transform,
                                           bool highQuality) {
  // Sampling the joined transform gives Lab nodes, which is what the RGB-to-Lab record stores. The
  // flat-XYZ flag is still read from `transform`, because the joined one ends in Lab.
  ChrelRef<ChrelTransform> sampled(ChrelConcatToLab(transform));
  return ChrelMakeGridTransform<ChrelOptimizedRGBtoXYZ>(
      context, *sampled.Get(), highQuality, transform.DestinationFlatXYZ());
}

ChrelTransform* ChrelMakeOptimizedLabToXYZ(ChrelGlobals* context,
                                           ChrelTransform& transform) {
  // The grid is sampled from Lab through flat XYZ and back to Lab, so it records what `transform`
  // does to a colour and leaves the final XYZ conversion to the kernel.
  ChrelRef<ChrelTransform> sampled(ChrelConcatToLab(transform));
  return ChrelMakeGridTransform<ChrelOptimizedLabToXYZ>(
      context, *sampled.Get(), false, transform.DestinationFlatXYZ());
}

ChrelTransform* ChrelMakeStandardLabToXYZ(ChrelGlobals* context,
                                          bool destinationIsFlatXYZ) {
  // No ChrelRef is needed, as nothing after construction can throw.
  return new (context->Allocator())
      ChrelStandardLabToXYZ(context, destinationIsFlatXYZ);
}

}  // namespace chrel
