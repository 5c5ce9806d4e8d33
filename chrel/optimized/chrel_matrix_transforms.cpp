/*
 * Converts pixels by passing the source, the destination and a stored form record to a kernel
 * looked up by its slot. Construction copies the record and names one native pixel layout for each
 * side. EvaluatePixels then only fetches the kernel and calls it with the address of that copy.
 * The factory functions at the end build the objects in memory from the context's allocator.
 */
#include "chrel/optimized/chrel_matrix_transforms.h"

#include "chrel/core/chrel_globals.h"
#include "chrel/kernels/optimized_matrix_kernels.h"

namespace chrel {

namespace {

// Signed because these are passed as the base class's space codes; ChrelCanOptimize casts such
// codes back to uint32_t before comparing them.
constexpr int32_t kRGBSpace = int32_t(ChrelFourCC("RGB "));
constexpr int32_t kXYZSpace = int32_t(ChrelFourCC("XYZ "));

// One native layout each way.
void SetLayouts(uint32_t* source, uint32_t* destination, uint32_t from,
                uint32_t to) {
  // The source list has three entries and the destination list two. Unused entries must hold
  // kChrelNoLayout, so that the list does not end in unset values.
  source[0] = from;
  source[1] = source[2] = kChrelNoLayout;
  destination[0] = to;
  destination[1] = kChrelNoLayout;
}

}  // namespace

ChrelOptimizedMatrixRGBtoXYZ::ChrelOptimizedMatrixRGBtoXYZ(
    ChrelGlobals* context, bool destinationIsFlatXYZ,
    const ChrelRGBToXYZForm& record)
    : ChrelTransform(context, nullptr, kChrelNormalTransform, kRGBSpace,
                     kXYZSpace, false, destinationIsFlatXYZ, true),
      fRecord(record) {
  // A "prgb" pixel is four bytes and a "PXYZ" pixel four 16-bit values, so the output takes twice
  // the room of the input.
  SetLayouts(fNativeSource, fNativeDest, ChrelFourCC("prgb"),
             ChrelFourCC("PXYZ"));
}

void ChrelOptimizedMatrixRGBtoXYZ::EvaluatePixels(const void* source,
                                                  void* destination,
                                                  uint32_t count) {
  using Kernel = decltype(&ChrelKernelMatrixRGBtoXYZ);
  // The decltype alias supplies only the signature for the call, and the slot picks the function.
  // The two must be changed together, or the kernel is called with the wrong record type.
  ChrelKernel<Kernel>(kSlotMatrixRGBtoXYZ)(source, destination, count,
                                           &fRecord);
}

ChrelOptimizedXYZtoMatrixRGB::ChrelOptimizedXYZtoMatrixRGB(
    ChrelGlobals* context, bool sourceIsFlatXYZ,
    const ChrelXYZToRGBForm& record)
    : ChrelTransform(context, nullptr, kChrelNormalTransform, kXYZSpace,
                     kRGBSpace, sourceIsFlatXYZ, false, true),
      fRecord(record) {
  SetLayouts(fNativeSource, fNativeDest, ChrelFourCC("PXYZ"),
             ChrelFourCC("prgb"));
}

void ChrelOptimizedXYZtoMatrixRGB::EvaluatePixels(const void* source,
                                                  void* destination,
                                                  uint32_t count) {
  using Kernel = decltype(&ChrelKernelXYZtoMatrixRGB);
  ChrelKernel<Kernel>(kSlotXYZtoMatrixRGB)(source, destination, count,
                                           &fRecord);
}

ChrelOptimizedMatrixRGBtoRGB::ChrelOptimizedMatrixRGBtoRGB(
    ChrelGlobals* context, const ChrelRGBToRGBForm& record)
    : ChrelTransform(context, nullptr, kChrelNormalTransform, kRGBSpace,
                     kRGBSpace, false, false, true),
      fRecord(record) {
  SetLayouts(fNativeSource, fNativeDest, ChrelFourCC("prgb"),
             ChrelFourCC("prgb"));
}

void ChrelOptimizedMatrixRGBtoRGB::EvaluatePixels(const void* source,
                                                  void* destination,
                                                  uint32_t count) {
  using Kernel = decltype(&ChrelKernelMatrixRGBtoRGB);
  ChrelKernel<Kernel>(kSlotMatrixRGBtoRGB)(source, destination, count,
                                           &fRecord);
}

ChrelTransform* ChrelMakeOptimizedMatrixRGBtoXYZ(
    ChrelGlobals* context, bool destinationIsFlatXYZ,
    const ChrelRGBToXYZForm& record) {
  // The record is copied during construction, so the caller may free its own as soon as this
  // returns, as ChrelMakeOptimized does.
  return new (context->Allocator())
      ChrelOptimizedMatrixRGBtoXYZ(context, destinationIsFlatXYZ, record);
}

ChrelTransform* ChrelMakeOptimizedXYZtoMatrixRGB(
    ChrelGlobals* context, bool sourceIsFlatXYZ,
    const ChrelXYZToRGBForm& record) {
  return new (context->Allocator())
      ChrelOptimizedXYZtoMatrixRGB(context, sourceIsFlatXYZ, record);
}

ChrelTransform* ChrelMakeOptimizedMatrixRGBtoRGB(
    ChrelGlobals* context, const ChrelRGBToRGBForm& record) {
  return new (context->Allocator())
      ChrelOptimizedMatrixRGBtoRGB(context, record);
}

}  // namespace chrel
