/*
 * Holds sampled curves over wavelength and reduces an illuminant to the chromaticity of its white.
 * Each built-in curve copies a constant table into its base class once, when its getter is first
 * called, and is then shared read-only. The white point reads the illuminant and the three
 * observer curves at the same wavelengths, through the interpolating lookup, so tables with
 * different ranges and spacings can be combined.
 */
#include "source/tw_spectrum.h"

#include <algorithm>
#include <cstddef>

#include "source/data/tw_spectral_data.h"

namespace Project {

Spectrum::Spectrum(uint32_t first, uint32_t last)
    : fFirst(first), fLast(last) {}

Spectrum::~Spectrum() = default;

uint32_t Spectrum::Count() const {
  return static_cast<uint32_t>(fSamples.size());
}

double Spectrum::Evaluate(double wavelength) const {
  const size_t n = fSamples.size();
  // An empty spectrum has nothing to read; a single sample or a zero-width
  // range would otherwise divide by zero.
  if (n == 0) return 0.0;
  if (wavelength < fFirst) return fSamples[0];
  if (wavelength > fLast) return fSamples[n - 1];
  if (n == 1 || fLast == fFirst) return fSamples[0];
  // Position in sample units: with 81 samples over 380-780, wavelength 382 gives 2 / 400 x 80 =
  // 0.4, two fifths of the way from sample 0 to sample 1.
  const double t =
      std::clamp((wavelength - fFirst) / (double(fLast) - fFirst), 0.0, 1.0) *
      double(n - 1);
  const size_t i = static_cast<size_t>(t);
  // At the last wavelength t is n - 1, and there is no next sample to blend with.
  if (i + 1 == n) return fSamples[n - 1];
  return fSamples[i] + (fSamples[i + 1] - fSamples[i]) * (t - double(i));
}

// The spacing is not stored: it follows from the range and the count, so the two must describe the
// same table.
void Spectrum::Set(uint32_t first, uint32_t last, const double* values,
                   uint32_t count) {
  fFirst = first;
  fLast = last;
  fSamples.assign(values, values + count);
}

namespace {

// N comes from the array's type, so the count cannot disagree with the table; the range is still
// given by hand.
template <size_t N>
void Fill(Spectrum& s, uint32_t first, uint32_t last, const double (&v)[N]) {
  s.Set(first, last, v, static_cast<uint32_t>(N));
}

}  // namespace

Spectrum_SA::Spectrum_SA() {
  Fill(*this, 380, 780, SpectralData::kIlluminantA);
}
Spectrum_D50::Spectrum_D50() {
  Fill(*this, 300, 830, SpectralData::kIlluminantD50);
}
Spectrum_D65::Spectrum_D65() {
  Fill(*this, 380, 780, SpectralData::kIlluminantD65);
}
Spectrum_Std_2deg_x::Spectrum_Std_2deg_x() {
  Fill(*this, 360, 830, SpectralData::kObserverX);
}
Spectrum_Std_2deg_y::Spectrum_Std_2deg_y() {
  Fill(*this, 360, 830, SpectralData::kObserverY);
}
Spectrum_Std_2deg_z::Spectrum_Std_2deg_z() {
  Fill(*this, 360, 830, SpectralData::kObserverZ);
}

// A function-local static is initialised once, even with concurrent first calls, and the reference
// stays valid until program exit.
const Spectrum& GetSpectrumSA() {
  static const Spectrum_SA instance;
  return instance;
}
const Spectrum& GetSpectrumD50() {
  static const Spectrum_D50 instance;
  return instance;
}
const Spectrum& GetSpectrumD65() {
  static const Spectrum_D65 instance;
  return instance;
}
const Spectrum& GetObserverX() {
  static const Spectrum_Std_2deg_x instance;
  return instance;
}
const Spectrum& GetObserverY() {
  static const Spectrum_Std_2deg_y instance;
  return instance;
}
const Spectrum& GetObserverZ() {
  static const Spectrum_Std_2deg_z instance;
  return instance;
}

dng_chroma_xy WhitePointOf(const Spectrum& illuminant) {
  const Spectrum& xBar = GetObserverX();
  const Spectrum& yBar = GetObserverY();
  const Spectrum& zBar = GetObserverZ();
  double X = 0.0, Y = 0.0, Z = 0.0;
  // Both ends are included, 36 wavelengths in all. The step width is left out of the sums because
  // it cancels in the ratios below.
  for (uint32_t w = kSumFirstWavelength; w <= kSumLastWavelength;
       w += kSumStep) {
    const double s = illuminant.Evaluate(w);
    X += s * xBar.Evaluate(w);
    Y += s * yBar.Evaluate(w);
    Z += s * zBar.Evaluate(w);
  }
  // Reached, for example, with an empty spectrum, which evaluates to 0 everywhere.
  if (Y == 0.0) return dng_chroma_xy(0.0, 0.0);
  const double wx = X / Y;
  const double wz = Z / Y;
  const double sum = wx + 1.0 + wz;
  // Written as a negation so that a NaN sum takes this branch too.
  if (!(sum > 0.0)) return dng_chroma_xy(0.3457, 0.3585);
  // Y is scaled to 1: ratios of 0.95 and 1.05 give a sum of 3, so x is about 0.317 and y 0.333.
  return dng_chroma_xy(wx / sum, 1.0 / sum);
}

}  // namespace Project
