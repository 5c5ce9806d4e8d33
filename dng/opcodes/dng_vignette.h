// Radial vignette correction: every sample is multiplied by a gain that is
// a polynomial in the squared normalised distance from an optical centre.
// The gain is sampled once into a fixed-point table; each tile gets a
// 16-bit gain mask that is applied to all its planes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dng/base/dng_point.h"
#include "dng/color/dng_1d_function.h"
#include "dng/opcodes/dng_opcodes.h"

class dng_memory_block;
class dng_stream;

class dng_radial_vignette_terms {
 public:
  static constexpr uint32_t kTermCount = 5;

  std::vector<double> fTerms;
  dng_point_real64 fCentre{0.5, 0.5};

  // Five zero terms, centred.
  dng_radial_vignette_terms();
  dng_radial_vignette_terms(const std::vector<double>& terms,
                            const dng_point_real64& centre);

  // Exactly five finite terms and a centre inside the unit square.
  bool IsValid() const;
  bool AllTermsZero() const;

  bool operator==(const dng_radial_vignette_terms& o) const {
    return fTerms == o.fTerms && fCentre == o.fCentre;
  }
};

// g(x) = 1 + k0 x + k1 x^2 + k2 x^3 + k3 x^4 + k4 x^5.
class dng_vignette_radial_function : public dng_1d_function {
 public:
  explicit dng_vignette_radial_function(const dng_radial_vignette_terms& terms);

  double Evaluate(double x) const override;

 private:
  dng_radial_vignette_terms fTerms;
};

class dng_opcode_FixVignetteRadial : public dng_inplace_opcode {
 public:
  dng_opcode_FixVignetteRadial(const dng_radial_vignette_terms& terms,
                               uint32_t flags);
  explicit dng_opcode_FixVignetteRadial(dng_stream& stream);
  ~dng_opcode_FixVignetteRadial() override;

  bool HasNoEffect() const override;
  bool AcceptsNegative(const dng_negative& negative) const override;
  void WriteParameters(dng_stream& stream) const override;

  // Offset 16-bit buffers whatever the image type.
  uint32_t BufferPixelTypeFor(uint32_t imagePixelType) override;
  dng_rect_int32 AffectedBounds(const dng_rect_int32& imageBounds) override;
  void PrepareBuffers(dng_negative& negative, uint32_t threadCount,
                      const dng_point_int32& tileSize,
                      const dng_rect_int32& imageBounds, uint32_t imagePlanes,
                      uint32_t bufferPixelType,
                      dng_memory_allocator& allocator) override;
  void ProcessArea(dng_negative& negative, uint32_t threadIndex,
                   dng_pixel_buffer& buffer, const dng_rect_int32& tile,
                   const dng_rect_int32& imageBounds) override;

  const dng_radial_vignette_terms& Terms() const { return fTerms; }

  // Set by PrepareBuffers.
  uint32_t TableOutputBits() const { return fTableOutputBits; }
  // 65537 entries, or null before PrepareBuffers.
  const uint16_t* GainTable() const;
  int64_t OriginH() const { return fOriginH; }
  int64_t OriginV() const { return fOriginV; }
  int64_t StepH() const { return fStepH; }
  int64_t StepV() const { return fStepV; }

 private:
  dng_radial_vignette_terms fTerms;
  uint32_t fImagePlanes = 1;
  int64_t fOriginH = 0;
  int64_t fOriginV = 0;
  int64_t fStepH = 0;
  int64_t fStepV = 0;
  uint32_t fTableInputBits = 16;
  uint32_t fTableOutputBits = 15;
  std::unique_ptr<dng_memory_block> fGainTable;
  std::unique_ptr<dng_memory_block> fMaskBuffers[kMaxDngThreads];
};
