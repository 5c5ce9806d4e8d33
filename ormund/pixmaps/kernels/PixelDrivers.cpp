/*
 * Runs plane kernels over areas of pixmaps. Each area driver picks a kernel by depth, builds a
 * CPixOperation on its operands and gives RunWhole a step that applies the kernel to the operands'
 * current buffers. The whole-pixmap forms pass on the pixmap's bounds. The drivers return nothing,
 * so a caller is not told when an unsupported depth or a refused operand stopped the work.
 */
#include "ormund/pixmaps/kernels/PixelDrivers.h"

#include "ormund/pixmaps/kernels/PlaneKernels.h"
#include "ormund/pixmaps/process/CPixOperation.h"
#include "ormund/pixmaps/raster/CPixmap.h"

namespace Ormund::kernels {

namespace {

using Unary = void (*)(const CPixelBuffer&);
using Binary = void (*)(const CPixelBuffer&, const CPixelBuffer&);
using WithValues = void (*)(const CPixelBuffer&, const void*);

// Null marks an unsupported depth, and the drivers test for it before they build an operation.
template <class Kernel>
Kernel ByDepth(int32_t depth, Kernel k8, Kernel k16, Kernel k32) {
  switch (depth) {
    case 8:
      return k8;
    case 16:
      return k16;
    case 32:
      return k32;
    default:
      return nullptr;
  }
}

// The operation runs only with every operand it was given: a refused one
// would leave a callback reading an operand that is not there.
template <class F>
void RunWhole(CPixOperation& operation, int32_t operands, F& functor) {
  // A copy expects 2 operands, a fill or an inversion 1.
  if (operation.GetOperandCount() != operands) return;
  operation.RunFunctor(functor);
}

}  // namespace

void CopyPlanes(CPixmap& destination, CPixmap& source, const CRect& destinationArea,
                const CRect& sourceArea, int32_t destinationFirst, int32_t destinationCount,
                int32_t sourceFirst, int32_t sourceCount) {
  const Binary kernel =
      ByDepth<Binary>(destination.GetDepth(), CopyPlanes8, CopyPlanes16, CopyPlanes32);
  if (!kernel) return;
  CPixOperation operation(destination, source, destinationArea, sourceArea, destinationFirst,
                          destinationCount, sourceFirst, sourceCount);
  // Buffers are asked for inside the step because they describe the piece being worked on, which
  // can change from tile to tile. Operand 0 is the destination, the first pixmap given to the
  // operation, and the only one marked as modified.
  auto step = [kernel](CPixOperation& op) {
    CPixOperand& d = *op.GetOperand(0);
    kernel(d.GetBuffer(), op.GetOperand(1)->GetBuffer());
    d.MarkTileDirty();
    return true;
  };
  RunWhole(operation, 2, step);
}

void CopyPixmap(CPixmap& destination, CPixmap& source, int32_t destinationFirst,
                int32_t destinationCount, int32_t sourceFirst, int32_t sourceCount) {
  // Both bounds go in whole, so pixmaps of different sizes are refused, not cropped.
  CopyPlanes(destination, source, destination.GetBounds(), source.GetBounds(), destinationFirst,
             destinationCount, sourceFirst, sourceCount);
}

void FillPlanes(CPixmap& pixmap, const CRect& area, const void* values, int32_t first,
                int32_t count) {
  const WithValues kernel =
      ByDepth<WithValues>(pixmap.GetDepth(), FillPlanes8, FillPlanes16, FillPlanes32);
  if (!kernel) return;
  CPixOperation operation(pixmap, area, first, count);
  // The step holds the pointer and not a copy of the values, so they must stay in place until the
  // fill returns. Each piece starts again at the first value, which belongs to plane first.
  auto step = [kernel, values](CPixOperation& op) {
    CPixOperand& d = *op.GetOperand(0);
    kernel(d.GetBuffer(), values);
    d.MarkTileDirty();
    return true;
  };
  RunWhole(operation, 1, step);
}

void FillPixmap(CPixmap& pixmap, const void* values, int32_t first, int32_t count) {
  FillPlanes(pixmap, pixmap.GetBounds(), values, first, count);
}

void InvertPlanes(CPixmap& pixmap, const CRect& area, int32_t first, int32_t count) {
  const Unary kernel =
      ByDepth<Unary>(pixmap.GetDepth(), InvertPlanes8, InvertPlanes16, InvertPlanes32);
  if (!kernel) return;
  CPixOperation operation(pixmap, area, first, count);
  auto step = [kernel](CPixOperation& op) {
    CPixOperand& d = *op.GetOperand(0);
    kernel(d.GetBuffer());
    d.MarkTileDirty();
    return true;
  };
  RunWhole(operation, 1, step);
}

// Every plane is complemented, an alpha plane included; InvertPlanes with a shorter range can
// leave it out.
void InvertPixmap(CPixmap& pixmap) { InvertPlanes(pixmap, pixmap.GetBounds(), 0, -1); }

}  // namespace Ormund::kernels
