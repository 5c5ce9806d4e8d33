// Colour charts with built-in reflectance data: the 24-patch chart (two
// measured data sets) and the 140-patch SG chart, and the tristimulus
// values of a patch under an illuminant, relative to the illuminant's own
// white. Patches are numbered row by row.
#pragma once

#include <cstdint>
#include <vector>

#include "dng/color/dng_matrix.h"
#include "source/tw_spectrum.h"

namespace Project {

class ColorChart {
 public:
  virtual ~ColorChart();

  virtual uint32_t Rows() const = 0;
  virtual uint32_t Columns() const = 0;
  // XYZ with Y = 1 for a perfect reflector.
  virtual void PatchXYZ(dng_vector_3& xyz, uint32_t index,
                        const Spectrum& illuminant) const = 0;

  // column + row * Columns(); outside the chart: "bad row or col".
  uint32_t PatchIndex(int32_t row, int32_t column) const;
  void PatchXYZAt(dng_vector_3& xyz, int32_t row, int32_t column,
                  const Spectrum& illuminant) const;
};

// A chart given by one reflectance spectrum per patch.
class ColorChartReflectance : public ColorChart {
 public:
  // That many empty spectra.
  ColorChartReflectance(uint32_t rows, uint32_t columns);

  uint32_t Rows() const override { return fRows; }
  uint32_t Columns() const override { return fColumns; }
  void PatchXYZ(dng_vector_3& xyz, uint32_t index,
                const Spectrum& illuminant) const override;

  const Spectrum& Reflectance(uint32_t index) const {
    return fReflectances.at(index);
  }

 protected:
  std::vector<Spectrum> fReflectances;  // in patch-index order
  uint32_t fRows;
  uint32_t fColumns;
};

class ColorChecker24 : public ColorChartReflectance {
 public:
  ColorChecker24() : ColorChartReflectance(4, 6) {}
};

// The average of 30 charts, 380-730 nm every 10 nm.
class ColorChecker24_Babel : public ColorChecker24 {
 public:
  ColorChecker24_Babel();
};

// One measured chart, 380-780 nm every 5 nm.
class ColorChecker24_RIT : public ColorChecker24 {
 public:
  ColorChecker24_RIT();
};

class ColorCheckerSG : public ColorChartReflectance {
 public:
  ColorCheckerSG() : ColorChartReflectance(10, 14) {}
};

// 380-730 nm every 10 nm.
class ColorCheckerSG_Kestrin : public ColorCheckerSG {
 public:
  ColorCheckerSG_Kestrin();
};

// The shared charts, made on first request. GetColorChecker24 is the
// averaged data set.
const ColorChecker24_Babel& GetColorChecker24();
const ColorChecker24_RIT& GetColorChecker24RIT();
const ColorCheckerSG_Kestrin& GetColorCheckerSG();

}  // namespace Project
