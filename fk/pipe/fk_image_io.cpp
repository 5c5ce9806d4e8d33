/*
 * Moves samples between an image and a pipe buffer, choosing the conversion by the image's pixel
 * type. On the way in, the image fills a narrow view laid over the buffer's own memory and a
 * kernel from gFkKernels then widens it; on the way out the kernel runs first and the narrow view
 * is stored. Source and destination overlap, so the byte offset of each view decides whether
 * samples survive until they are read. The 16-bit functions also reconcile signed and unsigned
 * forms, and the float functions leave remaining types to the image.
 */
#include "fk/pipe/fk_image_io.h"

#include <cstdint>

#include "dng/base/dng_exceptions.h"
#include "dng/image/dng_image.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_pipe_buffer.h"

namespace {

bool Is16Bit(uint32_t pixelType) {
  return pixelType == kPixelType_uint16 || pixelType == kPixelType_int16;
}

// A view of the buffer's memory as narrower samples: the first sample
// `byteOffset` bytes from the buffer's, steps scaled to the new size.
dng_pixel_buffer NarrowView(const dng_pixel_buffer& b, intptr_t byteOffset,
                            uint32_t pixelType, uint32_t imagePlane) {
  dng_pixel_buffer v(b);
  // Steps count samples, so a row step of 512 floats becomes 2048 bytes and rows keep their
  // spacing in memory. The column step is not scaled, so neighbouring narrow samples are packed by
  // their own size.
  const int32_t ratio = int32_t(b.fPixelSize / PixelTypeByteSize(pixelType));
  v.fPixelType = pixelType;
  v.fPixelSize = PixelTypeByteSize(pixelType);
  v.fRowStep = b.fRowStep * ratio;
  v.fPlaneStep = b.fPlaneStep * ratio;
  v.fData = static_cast<uint8_t*>(b.fData) + byteOffset;
  v.fPlane = imagePlane;
  return v;
}

// The same view read from image plane `imagePlane` on.
dng_pixel_buffer PlaneView(const dng_pixel_buffer& b, uint32_t imagePlane) {
  // Only fPlane changes: it picks the image planes to read, while the samples still land at the
  // buffer's own address.
  dng_pixel_buffer v(b);
  v.fPlane = imagePlane;
  return v;
}

// Where a narrowed row starts so that its first sample keeps its index in
// its 16-byte group: the group boundary plus that index, in bytes.
intptr_t InPlaceNarrowOffset(const dng_pixel_buffer& b) {
  // For 2-byte samples at an address 8 past a 16-byte boundary the index is 4 and the result -8 +
  // 4 = -4. The offset is never positive, so a left-to-right narrowing does not overtake its
  // source. It can reach back before the first sample, so the buffer must own the memory from the
  // boundary on.
  const uintptr_t addr = reinterpret_cast<uintptr_t>(b.fData);
  const uintptr_t index = (addr & 15) / b.fPixelSize;
  return -intptr_t(addr & 15) + intptr_t(index);
}

}  // namespace

bool ImageSupports16(const dng_image& image) {
  const uint32_t m = image.MaxSampleValue();
  return m == 255 || m == 65535;
}

void GetImage16(const dng_image& image, fk_pipe_buffer_16& buffer,
                uint32_t repeatV, uint32_t repeatH, uint32_t imagePlane) {
  dng_pixel_buffer& b = buffer.Buffer();
  const dng_rect_int32 a = b.fArea;
  const uint32_t type = image.PixelType();
  if (type == kPixelType_uint8) {
    // A 16-bit row takes 2W bytes and the bytes fill its upper half. With W = 4 they sit at 4 to
    // 7; widening from the left, sample 3 writes bytes 6 and 7, after the others have been read.
    dng_pixel_buffer v = NarrowView(b, a.W(), kPixelType_uint8, imagePlane);
    image.FetchPixels(v, dng_image::edge_repeat, repeatV, repeatH);
    if (buffer.IsSigned())
      gFkKernels.Convert8To16Signed(static_cast<const uint8_t*>(v.fData),
                                    static_cast<int16_t*>(b.fData), a.H(),
                                    a.W(), b.fPlanes, v.fRowStep, b.fRowStep,
                                    v.fPlaneStep, b.fPlaneStep);
    else
      gFkKernels.Convert8To16Unsigned(static_cast<const uint8_t*>(v.fData),
                                      static_cast<uint16_t*>(b.fData), a.H(),
                                      a.W(), b.fPlanes, v.fRowStep, b.fRowStep,
                                      v.fPlaneStep, b.fPlaneStep);
  } else if (Is16Bit(type)) {
    const bool wantSigned = buffer.IsSigned();
    dng_pixel_buffer v = PlaneView(b, imagePlane);
    // Asking for the image's own type keeps the fetch from converting; the sign is settled
    // afterwards on the same memory.
    v.fPixelType = type;
    image.FetchPixels(v, dng_image::edge_repeat, repeatV, repeatH);
    // The two forms differ by an offset of 32768, so unsigned 0 corresponds to signed -32768. The
    // flip is needed only when image and buffer disagree.
    if ((type == kPixelType_int16) != wantSigned)
      gFkKernels.FlipSign16(static_cast<uint16_t*>(b.fData), a.H(), a.W(),
                            b.fPlanes, b.fRowStep, b.fPlaneStep);
  } else {
    ThrowProgramError("image type has no 16-bit form");
  }
}

void GetImageFloat(const dng_image& image, fk_pipe_buffer_32& buffer,
                   uint32_t repeatV, uint32_t repeatH, uint32_t imagePlane) {
  dng_pixel_buffer& b = buffer.Buffer();
  const dng_rect_int32 a = b.fArea;
  const uint32_t type = image.PixelType();
  float* d = static_cast<float*>(b.fData);
  if (type == kPixelType_uint8) {
    // A float row takes 4W bytes, so 8-bit samples go into the last quarter: bytes 12 to 15 for W
    // = 4. Widening from the left then stays behind the samples still to be read.
    dng_pixel_buffer v =
        NarrowView(b, intptr_t(3) * a.W(), kPixelType_uint8, imagePlane);
    image.FetchPixels(v, dng_image::edge_repeat, repeatV, repeatH);
    gFkKernels.Convert8ToFloat(static_cast<const uint8_t*>(v.fData), d, a.H(),
                               a.W(), b.fPlanes, v.fRowStep, b.fRowStep,
                               v.fPlaneStep, b.fPlaneStep, 255);
  } else if (Is16Bit(type)) {
    // Two-byte samples need the last half instead, bytes 8 to 15 for W = 4. The image's signedness
    // is kept here and the matching kernel deals with it.
    dng_pixel_buffer v = NarrowView(b, intptr_t(2) * a.W(), type, imagePlane);
    image.FetchPixels(v, dng_image::edge_repeat, repeatV, repeatH);
    if (type == kPixelType_int16)
      gFkKernels.Convert16SignedToFloat(
          static_cast<const int16_t*>(v.fData), d, a.H(), a.W(), b.fPlanes,
          v.fRowStep, b.fRowStep, v.fPlaneStep, b.fPlaneStep, 65535);
    else
      gFkKernels.Convert16UnsignedToFloat(
          static_cast<const uint16_t*>(v.fData), d, a.H(), a.W(), b.fPlanes,
          v.fRowStep, b.fRowStep, v.fPlaneStep, b.fPlaneStep, 65535);
  } else {
    // The DNG layer converts other types itself.
    dng_pixel_buffer v = PlaneView(b, imagePlane);
    // The view keeps the buffer's own pixel type, so the samples arrive ready to use and no kernel
    // follows.
    image.FetchPixels(v, dng_image::edge_repeat, repeatV, repeatH);
  }
}

void PutImage16(dng_image& image, fk_pipe_buffer_16& buffer, bool dither) {
  dng_pixel_buffer& b = buffer.Buffer();
  const dng_rect_int32 a = b.fArea;
  const uint32_t type = image.PixelType();
  if (type == kPixelType_uint8) {
    // The narrow samples overwrite the wide ones, so the buffer's contents are no longer usable
    // after the call. Plane 0 makes the view start at the image's first plane.
    dng_pixel_buffer v =
        NarrowView(b, InPlaceNarrowOffset(b), kPixelType_uint8, 0);
    uint8_t* d = static_cast<uint8_t*>(v.fData);
    const fk_kernel_suite& k = gFkKernels;
    // The area's top and left go to the dither kernels so that the pattern follows image position
    // and not the tile's corner.
    if (dither && buffer.IsSigned())
      k.Convert16SignedTo8Dither(
          static_cast<const int16_t*>(b.fData), DitherTable128(), d, a.H(),
          a.W(), b.fPlanes, b.fRowStep, v.fRowStep, b.fPlaneStep, v.fPlaneStep,
          kDitherTableSize, a.t, a.l, kDitherTableMask);
    else if (dither)
      k.Convert16UnsignedTo8Dither(
          static_cast<const uint16_t*>(b.fData), DitherTable128(), d, a.H(),
          a.W(), b.fPlanes, b.fRowStep, v.fRowStep, b.fPlaneStep, v.fPlaneStep,
          kDitherTableSize, a.t, a.l, kDitherTableMask);
    else if (buffer.IsSigned())
      k.Convert16SignedTo8(static_cast<const int16_t*>(b.fData), d, a.H(),
                           a.W(), b.fPlanes, b.fRowStep, v.fRowStep,
                           b.fPlaneStep, v.fPlaneStep);
    else
      k.Convert16UnsignedTo8(static_cast<const uint16_t*>(b.fData), d, a.H(),
                             a.W(), b.fPlanes, b.fRowStep, v.fRowStep,
                             b.fPlaneStep, v.fPlaneStep);
    image.StorePixels(v);
  } else if (Is16Bit(type)) {
    // GetImage16 brings the data to the buffer's form; here the buffer itself is turned to the
    // image's form and stays that way after the call.
    if ((type == kPixelType_int16) != buffer.IsSigned()) buffer.FlipSign();
    image.StorePixels(b);
  } else {
    ThrowProgramError("image type has no 16-bit form");
  }
}

void PutImageFloat(dng_image& image, fk_pipe_buffer_32& buffer, bool dither) {
  dng_pixel_buffer& b = buffer.Buffer();
  const dng_rect_int32 a = b.fArea;
  const uint32_t type = image.PixelType();
  const float* s = static_cast<const float*>(b.fData);
  if (type == kPixelType_uint8) {
    // With 4-byte samples at an address 8 past the boundary the index is 2, so the bytes start at
    // -8 + 2 = -6 from the first float.
    dng_pixel_buffer v =
        NarrowView(b, InPlaceNarrowOffset(b), kPixelType_uint8, 0);
    uint8_t* d = static_cast<uint8_t*>(v.fData);
    if (dither)
      gFkKernels.ConvertFloatTo8Dither(
          s, DitherTable128(), d, a.H(), a.W(), b.fPlanes, b.fRowStep,
          v.fRowStep, b.fPlaneStep, v.fPlaneStep, 255, kDitherTableSize, a.t,
          a.l, kDitherTableMask);
    else
      gFkKernels.ConvertFloatTo8(s, d, a.H(), a.W(), b.fPlanes, b.fRowStep,
                                 v.fRowStep, b.fPlaneStep, v.fPlaneStep, 255);
    image.StorePixels(v);
  } else if (Is16Bit(type)) {
    // Offset 0 is enough here: narrow sample i ends at byte 2i + 1, never beyond the float at 4i
    // that it came from.
    dng_pixel_buffer v = NarrowView(b, 0, type, 0);
    if (type == kPixelType_int16)
      gFkKernels.ConvertFloatTo16Signed(
          s, static_cast<int16_t*>(v.fData), a.H(), a.W(), b.fPlanes,
          b.fRowStep, v.fRowStep, b.fPlaneStep, v.fPlaneStep, 65535);
    else
      gFkKernels.ConvertFloatTo16Unsigned(
          s, static_cast<uint16_t*>(v.fData), a.H(), a.W(), b.fPlanes,
          b.fRowStep, v.fRowStep, b.fPlaneStep, v.fPlaneStep, 65535);
    image.StorePixels(v);
  } else {
    image.StorePixels(b);
  }
}
