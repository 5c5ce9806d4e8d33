/*
 * Implements pipe stages that fill a buffer from images, write it back, relabel its coordinates,
 * apply a matrix or total its samples. Each constructor settles which sample formats the stage can
 * run in, and the matching process call then works on the buffer it is handed, mostly by passing
 * it to the image transfer functions or to a kernel in gFkKernels. Images are held by reference,
 * so they must outlive the stage unless it was given ownership. Only the sampling stage changes
 * its own members while processing, and it does so under a mutex.
 */
#include "fk/pipe/fk_image_stages.h"

#include <cmath>
#include <utility>

#include "dng/base/dng_exceptions.h"
#include "dng/color/dng_matrix.h"
#include "dng/image/dng_image.h"
#include "fk/pipe/fk_image_io.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_pipe_buffer.h"

namespace {

// The pipe never has graphics memory to offer.
constexpr bool kGPUAvailable = false;

// A view of `buffer` starting at plane `first`, `planes` planes deep.
template <class Buffer>
void ViewFromPlane(Buffer& buffer, uint32_t first, uint32_t planes) {
  // Edits the descriptor it is given, so callers pass a copy. The offset is in bytes, hence the
  // factor of the pixel size: plane 3 with a plane step of 1024 and 2-byte samples starts 6144
  // bytes on.
  dng_pixel_buffer& b = buffer.Buffer();
  b.fData = static_cast<uint8_t*>(b.fData) +
            ptrdiff_t(first) * b.fPlaneStep * ptrdiff_t(b.fPixelSize);
  b.fPlanes = planes;
}

}  // namespace

fk_stage_get_image::fk_stage_get_image(const dng_image& image, uint32_t planes)
    : fImage(image) {
  fSupports16 = ImageSupports16(image);
  fSupports32 = true;
  fSupportsGPU = true;
  fAcceptsSigned16 = true;
  fDstPlanes = planes ? planes : image.Planes();
}

// The delegated constructor binds fImage to the object before the pointer is moved. Moving a
// unique_ptr leaves the object where it is, so the reference stays valid; the pointer must not be
// null, since it is dereferenced first.
fk_stage_get_image::fk_stage_get_image(std::unique_ptr<dng_image> image,
                                       uint32_t planes)
    : fk_stage_get_image(*image, planes) {
  fOwnedImage = std::move(image);
}

// Defined here because the header only forward-declares dng_image, and destroying the unique_ptr
// needs the complete type.
fk_stage_get_image::~fk_stage_get_image() = default;

void fk_stage_get_image::Process16(fk_pipe&, uint32_t, fk_pipe_buffer_16& b,
                                   const dng_rect_int32&) {
  // The 1, 1 stands where the mosaic stage passes its repeat periods. The area argument is
  // ignored; the buffer itself says what to fill.
  GetImage16(fImage, b, 1, 1);
}

void fk_stage_get_image::Process32(fk_pipe&, uint32_t, fk_pipe_buffer_32& b,
                                   const dng_rect_int32&) {
  GetImageFloat(fImage, b, 1, 1);
}

fk_stage_cfa_get_image::fk_stage_cfa_get_image(const dng_image& image,
                                               uint32_t imagePlane,
                                               uint32_t repeatV,
                                               uint32_t repeatH)
    : fImage(image),
      fImagePlane(imagePlane),
      fRepeatV(repeatV),
      fRepeatH(repeatH) {
  // This stage has no float form, so the 16-bit one is declared whatever the image's pixel type.
  fSupports16 = true;
  fDstPlanes = 1;
}

void fk_stage_cfa_get_image::Process16(fk_pipe&, uint32_t, fk_pipe_buffer_16& b,
                                       const dng_rect_int32&) {
  GetImage16(fImage, b, fRepeatV, fRepeatH, fImagePlane);
}

fk_stage_get_two_images::fk_stage_get_two_images(const dng_image& first,
                                                 const dng_image& second)
    : fFirst(first), fSecond(second) {
  // Both images share one buffer, so a single image without 16-bit support rules that format out
  // for the pair.
  fSupports16 = ImageSupports16(first) && ImageSupports16(second);
  fSupports32 = true;
  fAcceptsSigned16 = true;
  fDstPlanes = first.Planes() + second.Planes();
}

void fk_stage_get_two_images::Process16(fk_pipe&, uint32_t,
                                        fk_pipe_buffer_16& b,
                                        const dng_rect_int32&) {
  // Two copies of the descriptor are narrowed to separate plane ranges over the same samples,
  // while b stays as it was. With three planes in the first image and one in the second, the first
  // fills planes 0 to 2 and the second plane 3.
  fk_pipe_buffer_16 first;
  first.Buffer() = b.Buffer();
  ViewFromPlane(first, 0, fFirst.Planes());
  GetImage16(fFirst, first, 1, 1);
  fk_pipe_buffer_16 second;
  second.Buffer() = b.Buffer();
  ViewFromPlane(second, fFirst.Planes(), fSecond.Planes());
  GetImage16(fSecond, second, 1, 1);
}

void fk_stage_get_two_images::Process32(fk_pipe&, uint32_t,
                                        fk_pipe_buffer_32& b,
                                        const dng_rect_int32&) {
  fk_pipe_buffer_32 first;
  first.Buffer() = b.Buffer();
  ViewFromPlane(first, 0, fFirst.Planes());
  GetImageFloat(fFirst, first, 1, 1);
  fk_pipe_buffer_32 second;
  second.Buffer() = b.Buffer();
  ViewFromPlane(second, fFirst.Planes(), fSecond.Planes());
  GetImageFloat(fSecond, second, 1, 1);
}

fk_stage_put_image::fk_stage_put_image(dng_image& image, bool dither)
    : fImage(image), fDither(dither && image.PixelType() == kPixelType_uint8) {
  fSupports16 = ImageSupports16(image);
  fSupports32 = true;
  fSupportsGPU = true;
  fAcceptsSigned16 = true;
}

void fk_stage_put_image::Process16(fk_pipe&, uint32_t, fk_pipe_buffer_16& b,
                                   const dng_rect_int32&) {
  PutImage16(fImage, b, fDither);
}

void fk_stage_put_image::Process32(fk_pipe&, uint32_t, fk_pipe_buffer_32& b,
                                   const dng_rect_int32&) {
  PutImageFloat(fImage, b, fDither);
}

fk_stage_offset::fk_stage_offset(const dng_point_int32& offset, uint32_t planes)
    : fOffset(offset) {
  fSupports16 = true;
  fSupports32 = true;
  fSupportsGPU = true;
  fAcceptsSigned16 = true;
  fDstPlanes = planes;
}

// With an offset of (10, 20), destination rows 0..100 come from source rows -10..90. MapArea is
// the inverse, and the process calls shift the buffer the same way as MapArea.
dng_rect_int32 fk_stage_offset::SrcArea(const dng_rect_int32& dstArea) const {
  return OffsetRectByNegative(dstArea, fOffset);
}

dng_rect_int32 fk_stage_offset::MapArea(const dng_rect_int32& srcArea) const {
  return OffsetRectBy(srcArea, fOffset);
}

void fk_stage_offset::ForwardAreaList(fk_area_list& list,
                                      fk_local_change_lists& changes) {
  MapAreaList(list, changes);
}

void fk_stage_offset::Process16(fk_pipe&, uint32_t, fk_pipe_buffer_16& b,
                                const dng_rect_int32&) {
  b.ShiftArea(fOffset);
}

void fk_stage_offset::Process32(fk_pipe&, uint32_t, fk_pipe_buffer_32& b,
                                const dng_rect_int32&) {
  b.ShiftArea(fOffset);
}

bool MakeIntegerMatrix(const double matrix[9], uint32_t& shift,
                       int32_t intMatrix[9]) {
  // 30000 keeps every coefficient a 16-bit multiplier and every sum
  // within 32 bits.
  constexpr double kLimit = 30000.0;
  // The largest shift that fits wins, as it keeps the most fraction bits. A coefficient of 2.0
  // scales to 32768 at shift 14 and is refused, then to 16384 at shift 13 and is taken. At shift 8
  // the limit is about 117.
  for (uint32_t s = 14; s >= 8; --s) {
    const double scale = double(1u << s);
    int32_t m[9];
    bool fits = true;
    for (int r = 0; r < 3 && fits; ++r) {
      double positive = 0.0;
      double negative = 0.0;
      for (int c = 0; c < 3; ++c) {
        const double v = matrix[3 * r + c] * scale;
        // Written as a negated comparison so that a NaN coefficient fails at each shift and the
        // function returns false.
        if (!(std::fabs(v) <= kLimit)) {
          fits = false;
          break;
        }
        // Halves away from zero.
        const double rounded =
            v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
        m[3 * r + c] = int32_t(rounded);
        (rounded > 0 ? positive : negative) += rounded;
      }
      // Positive and negative parts are bounded apart because inputs of opposite sign make them
      // add up. The worst case is 60000 * 32768 = 1966080000, still under the 32-bit maximum of
      // 2147483647.
      if (positive > kLimit || -negative > kLimit) fits = false;
    }
    // The outputs are written only on success; after false the caller's shift and matrix are
    // untouched.
    if (fits) {
      shift = s;
      for (int i = 0; i < 9; ++i) intMatrix[i] = m[i];
      return true;
    }
  }
  return false;
}

fk_stage_matrix3by3::fk_stage_matrix3by3(const dng_matrix_3by3& matrix) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) fMatrix[3 * r + c] = matrix[r][c];
  // When no integer form fits, fShift and fIntMatrix keep their zeros and the 16-bit path is
  // switched off, so Process16 must not be run then.
  fSupports16 = MakeIntegerMatrix(fMatrix, fShift, fIntMatrix);
  fSupports32 = true;
  fSupportsGPU = kGPUAvailable;
  fAcceptsSigned16 = true;
  // Process16 reads the planes as signed samples and its kernel mode assumes the 32768 bias, so
  // unsigned buffers are refused.
  fAcceptsUnsigned16 = false;
  fDstPlanes = 3;
}

void fk_stage_matrix3by3::Process16(fk_pipe&, uint32_t, fk_pipe_buffer_16& b,
                                    const dng_rect_int32& a) {
  // The three planes are both input and output. The final 0 is the mode in which all three inputs
  // and outputs carry the bias.
  gFkKernels.Matrix3x3Int16(b.Signed(a.t, a.l, 0), b.Signed(a.t, a.l, 1),
                            b.Signed(a.t, a.l, 2), a.H(), a.W(), b.RowStep(),
                            fIntMatrix, fShift, 0);
}

void fk_stage_matrix3by3::Process32(fk_pipe&, uint32_t, fk_pipe_buffer_32& b,
                                    const dng_rect_int32& a) {
  float m[9];
  for (int i = 0; i < 9; ++i) m[i] = float(fMatrix[i]);
  gFkKernels.Matrix3x3Float(b.Pixel(a.t, a.l, 0), b.Pixel(a.t, a.l, 1),
                            b.Pixel(a.t, a.l, 2), a.H(), a.W(), b.RowStep(), m);
}

fk_stage_sample::fk_stage_sample() : fMutex("fk_stage_sample") {
  fSupports16 = true;
  fAcceptsSigned16 = true;
  fAcceptsUnsigned16 = false;
}

void fk_stage_sample::Process16(fk_pipe&, uint32_t, fk_pipe_buffer_16& b,
                                const dng_rect_int32& a) {
  const uint64_t n = uint64_t(a.H()) * a.W();
  uint64_t sums[3] = {};
  // A buffer with fewer than three planes leaves the remaining sums at 0.
  const uint32_t planes = b.Planes() < 3 ? b.Planes() : 3;
  for (uint32_t p = 0; p < planes; ++p) {
    // Starting at n * 32768 makes the sum that of the unsigned values.
    int64_t sum = int64_t(n) * 32768;
    // Two samples of unsigned value 0 and 65535 are stored as -32768 and 32767; starting from
    // 65536 the sum ends at 65535.
    for (int32_t r = a.t; r < a.b; ++r) {
      const int16_t* row = b.Signed(r, a.l, p);
      for (uint32_t c = 0; c < a.W(); ++c) sum += row[c];
    }
    sums[p] = uint64_t(sum);
  }
  // The tile is summed before the lock is taken, so threads wait for one another only during these
  // few additions. PixelCount and Sum read without the lock and are meant for after the tiles are
  // done.
  dng_mutex_guard lock(fMutex);
  fCount += uint32_t(n);
  for (int p = 0; p < 3; ++p) fSum[p] += sums[p];
}

// Totals carry over from one run to the next until this is called.
void fk_stage_sample::Reset() {
  dng_mutex_guard lock(fMutex);
  fCount = 0;
  for (uint64_t& s : fSum) s = 0;
}
