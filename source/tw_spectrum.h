// Sampled spectra for computing chart target colours: a function of
// wavelength given by equally spaced samples, the built-in illuminants (CIE
// A, D50, D65) and the CIE 1931 2-degree observer, each shared and built on
// first use, and the chromaticity of an illuminant's white.
#pragma once

#include <cstdint>
#include <vector>

#include "dng/base/dng_utils.h"

namespace Project {

class Spectrum {
 public:
  Spectrum() = default;
  // No samples yet.
  Spectrum(uint32_t first, uint32_t last);
  Spectrum(const Spectrum&) = default;
  Spectrum& operator=(const Spectrum&) = default;
  virtual ~Spectrum();

  virtual uint32_t Count() const;
  // Linear between samples; the end sample outside the range.
  virtual double Evaluate(double wavelength) const;

  // Replaces the samples with a copy of `count` values.
  void Set(uint32_t first, uint32_t last, const double* values, uint32_t count);

  uint32_t First() const { return fFirst; }
  uint32_t Last() const { return fLast; }

 private:
  std::vector<double> fSamples;
  uint32_t fFirst = 0;
  uint32_t fLast = 0;
};

// CIE illuminant A, 380-780 nm every 5 nm.
class Spectrum_SA : public Spectrum {
 public:
  Spectrum_SA();
};

// D50 daylight, 300-830 nm every 10 nm.
class Spectrum_D50 : public Spectrum {
 public:
  Spectrum_D50();
};

// CIE illuminant D65, 380-780 nm every 5 nm.
class Spectrum_D65 : public Spectrum {
 public:
  Spectrum_D65();
};

// CIE 1931 2-degree colour-matching functions, 360-830 nm every 5 nm.
class Spectrum_Std_2deg_x : public Spectrum {
 public:
  Spectrum_Std_2deg_x();
};
class Spectrum_Std_2deg_y : public Spectrum {
 public:
  Spectrum_Std_2deg_y();
};
class Spectrum_Std_2deg_z : public Spectrum {
 public:
  Spectrum_Std_2deg_z();
};

// The shared instances, made on first request.
const Spectrum& GetSpectrumSA();
const Spectrum& GetSpectrumD50();
const Spectrum& GetSpectrumD65();
const Spectrum& GetObserverX();
const Spectrum& GetObserverY();
const Spectrum& GetObserverZ();

// The chromaticity of the illuminant's white, summed over 380-730 nm every
// 10 nm like the patches, so it is near but not at the nominal white.
dng_chroma_xy WhitePointOf(const Spectrum& illuminant);

// The wavelengths every colour sum runs over.
constexpr uint32_t kSumFirstWavelength = 380;
constexpr uint32_t kSumLastWavelength = 730;
constexpr uint32_t kSumStep = 10;

}  // namespace Project
