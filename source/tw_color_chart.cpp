/*
 * Turns tabulated reflectance spectra into the tristimulus values of chart patches. The chart
 * constructors fill the spectra in patch-index order from built-in tables, and PatchXYZ sums one
 * of them against an illuminant and the observer curves. PatchXYZAt reaches the same sum from a
 * row and column by way of PatchIndex. The shared charts are const statics, built on the first
 * call of their getter.
 */
#include "source/tw_color_chart.h"

#include <cstddef>

#include "source/data/tw_spectral_data.h"
#include "source/tw_assert.h"

namespace Project {

ColorChart::~ColorChart() = default;

uint32_t ColorChart::PatchIndex(int32_t row, int32_t column) const {
  TW_ASSERT(row >= 0 && uint32_t(row) < Rows() && column >= 0 &&
                uint32_t(column) < Columns(),
            "bad row or col");
  // With 6 columns, row 1 and column 2 give 2 + 1 * 6 = 8.
  return uint32_t(column) + uint32_t(row) * Columns();
}

void ColorChart::PatchXYZAt(dng_vector_3& xyz, int32_t row, int32_t column,
                            const Spectrum& illuminant) const {
  PatchXYZ(xyz, PatchIndex(row, column), illuminant);
}

ColorChartReflectance::ColorChartReflectance(uint32_t rows, uint32_t columns)
    : fReflectances(size_t(rows) * columns), fRows(rows), fColumns(columns) {}

namespace {

// The sum runs over this whole range, so a spectrum that stops short of either end is refused.
bool Covers(const Spectrum& s) {
  return s.First() <= kSumFirstWavelength && s.Last() >= kSumLastWavelength;
}

}  // namespace

void ColorChartReflectance::PatchXYZ(dng_vector_3& xyz, uint32_t index,
                                     const Spectrum& illuminant) const {
  TW_ASSERT(index < fRows * fColumns, "bad patch index");
  TW_ASSERT(index < fReflectances.size(), "out of range patch index");
  const Spectrum& reflectance = fReflectances[index];
  const Spectrum& xBar = GetObserverX();
  const Spectrum& yBar = GetObserverY();
  const Spectrum& zBar = GetObserverZ();
  TW_ASSERT(Covers(reflectance), "out of range");
  TW_ASSERT(Covers(illuminant), "out of range");
  TW_ASSERT(Covers(xBar), "out of range");
  TW_ASSERT(Covers(yBar), "out of range");
  TW_ASSERT(Covers(zBar), "out of range");

  double X = 0.0, Y = 0.0, Z = 0.0, N = 0.0;
  for (uint32_t w = kSumFirstWavelength; w <= kSumLastWavelength;
       w += kSumStep) {
    const double r = reflectance.Evaluate(w);
    const double s = illuminant.Evaluate(w);
    const double y = yBar.Evaluate(w);
    X += r * s * xBar.Evaluate(w);
    Y += r * s * y;
    Z += r * s * zBar.Evaluate(w);
    // N is the Y a reflectance of 1 would give, so dividing by it makes the result independent of
    // the illuminant's strength.
    N += s * y;
  }
  // An illuminant without any luminance leaves N at 0; the raw sums are then returned undivided.
  if (N > 0.0)
    xyz = dng_vector_3(X / N, Y / N, Z / N);
  else
    xyz = dng_vector_3(X, Y, Z);
}

// The sample count includes both ends: 350 nm in steps of 10 makes 35 intervals and 36 samples.
ColorChecker24_Babel::ColorChecker24_Babel() {
  for (uint32_t i = 0; i < 24; ++i)
    fReflectances[i].Set(380, 730, SpectralData::kChecker24Babel[i], 36);
}

ColorChecker24_RIT::ColorChecker24_RIT() {
  for (uint32_t i = 0; i < 24; ++i)
    fReflectances[i].Set(380, 780, SpectralData::kChecker24RIT[i], 81);
}

// Entry k belongs to row k % 10 and column k / 10, so k = 23 lands at index 14 * 3 + 2 = 44.
ColorCheckerSG_Kestrin::ColorCheckerSG_Kestrin() {
  TW_ASSERT(Rows() * Columns() == 140, "SG Kestrin chart broken");
  // The table lists the chart column by column.
  for (uint32_t k = 0; k < 140; ++k)
    fReflectances[14 * (k % 10) + k / 10].Set(380, 730,
                                              SpectralData::kCheckerSG[k], 36);
}

const ColorChecker24_Babel& GetColorChecker24() {
  static const ColorChecker24_Babel instance;
  return instance;
}
const ColorChecker24_RIT& GetColorChecker24RIT() {
  static const ColorChecker24_RIT instance;
  return instance;
}
const ColorCheckerSG_Kestrin& GetColorCheckerSG() {
  static const ColorCheckerSG_Kestrin instance;
  return instance;
}

}  // namespace Project
