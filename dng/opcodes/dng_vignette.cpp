/*
 * Multiplies an image by a gain that depends on the squared distance from an optical centre,
 * working in fixed point. The opcode takes its terms from a caller or from a stream, and both ways
 * end in a validity check that throws. PrepareBuffers has to run before ProcessArea: it turns the
 * image geometry into origins and steps scaled by 2^32, samples the polynomial into a gain table
 * and allocates one mask per thread. ProcessArea then fills the mask for one tile and applies it,
 * reading the shared table and geometry and writing to the mask of its own thread.
 */
#include "dng/opcodes/dng_vignette.h"

#include <algorithm>
#include <cmath>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_memory.h"
#include "dng/color/dng_1d_table.h"
#include "dng/image/dng_pixel_buffer.h"
#include "dng/image/dng_reference.h"
#include "dng/io/dng_stream.h"
#include "dng/negative/dng_negative.h"

namespace {

// Indices run from 0 to 65536 inclusive, so x = 1.0, the farthest corner of the image, has an
// entry of its own.
constexpr uint32_t kGainTableEntries = 65537;

// x * 2^32 rounded half away from zero. Limited while still a double so
// that the conversion and the later half-step additions stay defined.
int64_t FractionToFixed64(double x) {
  const double limit = 4611686018427387904.0;  // 2^62
  double y = x * 4294967296.0;
  // std::clamp passes a NaN through, and converting one to an integer is undefined. An empty image
  // can give 0 / 0 here.
  if (std::isnan(y)) return 0;
  y = std::clamp(y, -limit, limit);
  return int64_t(y < 0.0 ? y - 0.5 : y + 0.5);
}

// max(0, v + 0.5) truncated, in float; gains beyond 16 bits saturate.
uint16_t RoundGainEntry(float v) {
  const float r = v + 0.5f;
  // Written as a negated comparison so that a NaN also ends up as 0.
  if (!(r > 0.0f)) return 0;
  if (r >= 65535.0f) return 65535;
  return uint16_t(r);
}

}  // namespace

// ---------------------------------------------------------------- terms

dng_radial_vignette_terms::dng_radial_vignette_terms()
    : fTerms(kTermCount, 0.0) {}

dng_radial_vignette_terms::dng_radial_vignette_terms(
    const std::vector<double>& terms, const dng_point_real64& centre)
    : fTerms(terms), fCentre(centre) {}

bool dng_radial_vignette_terms::IsValid() const {
  if (fTerms.size() != kTermCount) return false;
  for (double k : fTerms)
    if (!std::isfinite(k)) return false;
  // A NaN centre fails these comparisons and is refused with the rest.
  return fCentre.v >= 0.0 && fCentre.v <= 1.0 && fCentre.h >= 0.0 &&
         fCentre.h <= 1.0;
}

// With zero terms the gain is 1 at every distance, so the centre does not matter.
bool dng_radial_vignette_terms::AllTermsZero() const {
  for (double k : fTerms)
    if (k != 0.0) return false;
  return true;
}

// ------------------------------------------------------------- function

dng_vignette_radial_function::dng_vignette_radial_function(
    const dng_radial_vignette_terms& terms)
    : fTerms(terms) {}

// Horner's scheme from k4 down to k0, with the constant 1 added last. For terms {0.5, 0, 0, 0, 0}
// and x = 0.5, y ends as 0.5 and the gain is 1.25.
double dng_vignette_radial_function::Evaluate(double x) const {
  const std::vector<double>& k = fTerms.fTerms;
  if (k.size() != dng_radial_vignette_terms::kTermCount)
    ThrowProgramError("Bad number of vignette opcode coefficients.");
  double y = k[4];
  for (int i = 3; i >= 0; --i) y = y * x + k[size_t(i)];
  return 1.0 + y * x;
}

// --------------------------------------------------------------- opcode

dng_opcode_FixVignetteRadial::dng_opcode_FixVignetteRadial(
    const dng_radial_vignette_terms& terms, uint32_t flags)
    : dng_inplace_opcode(dngOpcode_FixVignetteRadial, dngVersion_1_3_0_0,
                         flags),
      fTerms(terms) {
  if (!fTerms.IsValid()) ThrowBadFormat("Bad vignette terms");
}

dng_opcode_FixVignetteRadial::dng_opcode_FixVignetteRadial(dng_stream& stream)
    : dng_inplace_opcode(dngOpcode_FixVignetteRadial, stream,
                         "FixVignetteRadial") {
  // Five terms and two centre coordinates of 8 bytes make 56. The base constructor has already
  // consumed the version and flags that come before this count.
  if (stream.ReadU32() != 56) ThrowBadFormat("FixVignetteRadial size");
  for (double& k : fTerms.fTerms) k = stream.ReadReal64();
  // The horizontal coordinate is stored first, and WriteParameters has to keep the same order.
  fTerms.fCentre.h = stream.ReadReal64();
  fTerms.fCentre.v = stream.ReadReal64();
  if (!fTerms.IsValid()) ThrowBadFormat("Bad vignette terms");
}

dng_opcode_FixVignetteRadial::~dng_opcode_FixVignetteRadial() = default;

bool dng_opcode_FixVignetteRadial::HasNoEffect() const {
  return fTerms.AllTermsZero();
}

bool dng_opcode_FixVignetteRadial::AcceptsNegative(const dng_negative&) const {
  return fTerms.IsValid();
}

void dng_opcode_FixVignetteRadial::WriteParameters(dng_stream& stream) const {
  if (fTerms.fTerms.size() != dng_radial_vignette_terms::kTermCount)
    ThrowProgramError("Bad number of vignette opcode coefficients.");
  stream.WriteU32(56);
  for (double k : fTerms.fTerms) stream.WriteReal64(k);
  stream.WriteReal64(fTerms.fCentre.h);
  stream.WriteReal64(fTerms.fCentre.v);
}

uint32_t dng_opcode_FixVignetteRadial::BufferPixelTypeFor(uint32_t) {
  return kPixelType_int16;
}

dng_rect_int32 dng_opcode_FixVignetteRadial::AffectedBounds(
    const dng_rect_int32& imageBounds) {
  return imageBounds;
}

const uint16_t* dng_opcode_FixVignetteRadial::GainTable() const {
  return fGainTable ? static_cast<const uint16_t*>(fGainTable->Data())
                    : nullptr;
}

void dng_opcode_FixVignetteRadial::PrepareBuffers(
    dng_negative& negative, uint32_t threadCount,
    const dng_point_int32& tileSize, const dng_rect_int32& imageBounds,
    uint32_t imagePlanes, uint32_t bufferPixelType,
    dng_memory_allocator& allocator) {
  if (bufferPixelType != kPixelType_int16)
    ThrowBadFormat("Vignette needs offset 16-bit buffers");
  if (imagePlanes < 1 || imagePlanes > 4)
    ThrowProgramError("Vignette image plane count");
  fImagePlanes = imagePlanes;

  // Optical centre in pixels, and the distance to the farthest edge.
  const double top = imageBounds.t;
  const double left = imageBounds.l;
  const double bottom = imageBounds.b;
  const double right = imageBounds.r;
  const double centreV = top + (bottom - top) * fTerms.fCentre.v;
  const double centreH = left + (right - left) * fTerms.fCentre.h;
  // Vertical distances are scaled by this so that both axes are measured in the same unit when
  // pixels are not square.
  const double pixelScaleV = 1.0 / negative.PixelAspectRatio();
  const double dv =
      std::max(std::abs(centreV - top), std::abs(centreV - bottom));
  const double dh =
      std::max(std::abs(centreH - left), std::abs(centreH - right));
  // The larger distance on each axis together reach the farthest corner, so the normalised
  // distance is at most 1 inside the image. A 4000 by 3000 image with square pixels and a central
  // optical centre gives hypot(1500, 2000) = 2500.
  const double normRadius = std::hypot(dv * pixelScaleV, dh);

  // The origins are the normalised positions of coordinate 0, not of the image's own edge;
  // ProcessArea adds the tile position times the step. With a radius of 2500, fStepH is 2^32 /
  // 2500, rounded to 1717987.
  fOriginH = FractionToFixed64(-centreH / normRadius);
  fOriginV = FractionToFixed64(-centreV * pixelScaleV / normRadius);
  fStepH = FractionToFixed64(1.0 / normRadius);
  fStepV = FractionToFixed64(pixelScaleV / normRadius);
  // Pixel centres.
  fOriginH += fStepH >> 1;
  fOriginV += fStepV >> 1;

  const dng_vignette_radial_function function(fTerms);
  dng_1d_table table;
  table.BuildFromFunction(allocator, function);

  fTableInputBits = 16;
  fTableOutputBits = 15;
  // Fraction bits are given up until the larger of the two end gains fits 16 bits. A gain of 1.5
  // keeps 15 bits (49152), while 2.5 would need 81920 and drops to 14 bits (40960). RoundGainEntry
  // saturates entries that still exceed the range.
  const float gmax =
      std::max(table.InterpolateAt(0.0f), table.InterpolateAt(1.0f));
  while (fTableOutputBits > 0 &&
         gmax * float(1u << fTableOutputBits) > 65535.0f)
    --fTableOutputBits;

  fGainTable = allocator.NewBlock(kGainTableEntries * sizeof(uint16_t));
  uint16_t* gains = static_cast<uint16_t*>(fGainTable->Data());
  const float scale = float(1u << fTableOutputBits);
  for (uint32_t i = 0; i < kGainTableEntries; ++i) {
    // These multiples of 1/65536 are exact in float, and the last one is exactly 1.0.
    const float x = float(i) * (1.0f / 65536.0f);
    gains[i] = RoundGainEntry(table.InterpolateAt(x) * scale);
  }

  const uint32_t height = tileSize.v > 0 ? uint32_t(tileSize.v) : 0;
  const uint32_t width = tileSize.h > 0 ? uint32_t(tileSize.h) : 0;
  const uint32_t bytes = ComputeBlockByteCount(RoundUpForPixelSize(width, 2),
                                               height, imagePlanes, 2);
  // Clearing every slot first means that a thread index beyond the new count meets a null mask in
  // ProcessArea, not one left from an earlier run with another tile size.
  for (auto& block : fMaskBuffers) block.reset();
  const uint32_t threads = std::min(threadCount, kMaxDngThreads);
  for (uint32_t t = 0; t < threads; ++t)
    fMaskBuffers[t] = allocator.NewBlock(bytes);
}

void dng_opcode_FixVignetteRadial::ProcessArea(dng_negative&,
                                               uint32_t threadIndex,
                                               dng_pixel_buffer& buffer,
                                               const dng_rect_int32& tile,
                                               const dng_rect_int32&) {
  // Catches a call without PrepareBuffers, or with a thread index it allocated no mask for.
  if (threadIndex >= kMaxDngThreads || !fMaskBuffers[threadIndex] ||
      !fGainTable)
    ThrowProgramError("Vignette buffers not prepared");
  if (tile.IsEmpty()) return;

  const uint32_t rows = tile.H();
  const uint32_t cols = tile.W();
  // Must round the width in the same way as PrepareBuffers, or a full-sized tile could fail the
  // size check below.
  const uint32_t planeStep = RoundUpForPixelSize(cols, 2);
  const uint64_t maskRowStep = uint64_t(planeStep) * fImagePlanes;
  dng_memory_block& block = *fMaskBuffers[threadIndex];
  // fRowStep is a signed 32-bit field, hence the first limit, which also keeps the product in the
  // second test within 64 bits. The factor 2 turns samples into bytes.
  if (maskRowStep > uint64_t(INT32_MAX) ||
      maskRowStep * rows * 2 > block.ByteCount())
    ThrowProgramError("Vignette tile larger than its mask");

  dng_pixel_buffer mask;
  mask.fArea = tile;
  mask.fPlane = 0;
  mask.fPlanes = fImagePlanes;
  mask.fRowStep = int32_t(maskRowStep);
  mask.fColStep = 1;
  mask.fPlaneStep = int32_t(planeStep);
  mask.fPixelType = kPixelType_uint16;
  mask.fPixelSize = 2;
  mask.fData = block.Data();

  // Wrapping products: the sums are pixel positions relative to the
  // centre, small even when the tile position times the step is not.
  const int64_t startH = int64_t(uint64_t(fOriginH) +
                                 uint64_t(int64_t(tile.l)) * uint64_t(fStepH));
  const int64_t startV = int64_t(uint64_t(fOriginV) +
                                 uint64_t(int64_t(tile.t)) * uint64_t(fStepV));

  uint16_t* maskPtr = mask.DirtyPixel_uint16(tile.t, tile.l, 0);
  gDngKernels.VignetteMask16(maskPtr, rows, cols, mask.fRowStep, startH, startV,
                             fStepH, fStepV, fTableInputBits, GainTable());
  // The shift must be the fTableOutputBits the table was scaled with; a different value would
  // change the gain by a power of two.
  gDngKernels.VignetteApply16(buffer.DirtyPixel_int16(tile.t, tile.l, 0),
                              maskPtr, rows, cols, fImagePlanes,
                              buffer.fRowStep, buffer.fPlaneStep, mask.fRowStep,
                              fTableOutputBits);
}
