/*
 * Checks the path from sampled spectra to colour values. A Spectrum interpolates between evenly
 * spaced samples; the built-in illuminants and observer curves are such spectra, and so are the
 * reflectances of the chart patches. PatchXYZ combines a patch, an illuminant and the observer
 * into XYZ, scaled so that Y is 1 for a patch that reflects everything. The later tests lean on
 * the earlier ones, since a fault in Evaluate would show up in the chart sums as well.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recipe_test_util.h"
#include "source/data/tw_spectral_data.h"
#include "source/tw_color_chart.h"
#include "source/tw_spectrum.h"

namespace spectrum_test {

using Project::Spectrum;
using twtest::FailedAssertion;

TEST(Spectrum, EvaluatesLinearlyAndHoldsTheEndSamplesOutside) {
  Spectrum s;
  const double values[] = {1.0, 3.0, 7.0};
  // Only the two end wavelengths are given, and the samples are spread evenly between them: three
  // over 400 to 420 stand 10 nm apart. So 412.5 is a quarter of the way from 3 to 7, which gives
  // 4.
  s.Set(400, 420, values, 3);
  ASSERT_EQ(s.Count(), 3u);
  struct Case {
    double wavelength, expected;
  };
  const Case cases[] = {
      {400, 1.0}, {420, 7.0},    // first and last wavelength
      {405, 2.0}, {415, 5.0},    // halfway: the mean
      {410, 3.0}, {412.5, 4.0},  // on a sample, a quarter of the way
      {399, 1.0}, {0, 1.0},      // below: the first sample
      {421, 7.0}, {2000, 7.0},   // above: the last sample
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(s.Evaluate(c.wavelength), c.expected) << c.wavelength;

  Spectrum copy(s);
  EXPECT_EQ(copy.Count(), 3u);
  EXPECT_EQ(copy.First(), 400u);
  EXPECT_EQ(copy.Last(), 420u);
  EXPECT_DOUBLE_EQ(copy.Evaluate(405), 2.0);
  Spectrum assigned;
  assigned = s;
  EXPECT_DOUBLE_EQ(assigned.Evaluate(415), 5.0);
}

TEST(Spectrum, EmptyAndDegenerateSpectraReadSafely) {
  Spectrum empty;
  EXPECT_EQ(empty.Count(), 0u);
  EXPECT_EQ(empty.First(), 0u);
  EXPECT_EQ(empty.Last(), 0u);
  EXPECT_EQ(empty.Evaluate(500), 0.0);

  Spectrum ranged(380, 730);
  EXPECT_EQ(ranged.Count(), 0u);
  EXPECT_EQ(ranged.First(), 380u);
  EXPECT_EQ(ranged.Evaluate(500), 0.0);

  const double one[] = {0.5, 0.9};
  Spectrum point;
  // Two samples over a range of zero width have a spacing of zero, so a position between them
  // cannot be worked out; the first sample is the answer.
  point.Set(500, 500, one, 2);
  EXPECT_EQ(point.Evaluate(500), 0.5);
  // The count wins over the range: a single sample leaves nothing to interpolate towards, so it
  // holds over the whole 100 nm.
  point.Set(500, 600, one, 1);
  EXPECT_EQ(point.Evaluate(550), 0.5);
}

TEST(BuiltInSpectra, HoldTheTabulatedValues) {
  struct Case {
    const char* name;
    const Spectrum& spectrum;
    uint32_t first, last, count;
    double wavelength, expected;
  };
  // First, last and count together fix the spacing: 81 samples over 380 to 780 are 5 nm apart, 54
  // over 300 to 830 are 10 nm apart, and 95 over 360 to 830 are 5 nm apart. A wrong count would
  // shift the samples between the ends.
  const Case cases[] = {
      {"A", Project::GetSpectrumSA(), 380, 780, 81, 380, 9.7951},
      {"A", Project::GetSpectrumSA(), 380, 780, 81, 560, 100.0},
      {"A", Project::GetSpectrumSA(), 380, 780, 81, 780, 241.675},
      {"D65", Project::GetSpectrumD65(), 380, 780, 81, 380, 49.9755},
      {"D65", Project::GetSpectrumD65(), 380, 780, 81, 560, 100.0},
      {"D65", Project::GetSpectrumD65(), 380, 780, 81, 780, 63.3828},
      {"D50", Project::GetSpectrumD50(), 300, 830, 54, 300, 0.0191985254},
      {"D50", Project::GetSpectrumD50(), 300, 830, 54, 380, 24.0904850802},
      {"D50", Project::GetSpectrumD50(), 300, 830, 54, 400, 49.2574719352},
      {"D50", Project::GetSpectrumD50(), 300, 830, 54, 550, 102.3138613417},
      {"D50", Project::GetSpectrumD50(), 300, 830, 54, 560, 100.0},
      {"D50", Project::GetSpectrumD50(), 300, 830, 54, 700, 91.6529347761},
      {"D50", Project::GetSpectrumD50(), 300, 830, 54, 730, 86.5514856529},
      {"D50", Project::GetSpectrumD50(), 300, 830, 54, 780, 78.3100676627},
      {"D50", Project::GetSpectrumD50(), 300, 830, 54, 830, 74.4760248565},
      {"x", Project::GetObserverX(), 360, 830, 95, 360, 0.0001299},
      {"x", Project::GetObserverX(), 360, 830, 95, 830, 1.251141e-06},
      {"y", Project::GetObserverY(), 360, 830, 95, 360, 3.917e-06},
      {"y", Project::GetObserverY(), 360, 830, 95, 555, 1.0},
      {"y", Project::GetObserverY(), 360, 830, 95, 830, 4.5181e-07},
      {"z", Project::GetObserverZ(), 360, 830, 95, 360, 0.0006061},
      {"z", Project::GetObserverZ(), 360, 830, 95, 700, 0.0},
      {"z", Project::GetObserverZ(), 360, 830, 95, 830, 0.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.spectrum.First(), c.first) << c.name;
    EXPECT_EQ(c.spectrum.Last(), c.last) << c.name;
    EXPECT_EQ(c.spectrum.Count(), c.count) << c.name;
    EXPECT_NEAR(c.spectrum.Evaluate(c.wavelength), c.expected, 1e-9)
        << c.name << " at " << c.wavelength;
  }
  // One shared instance each.
  EXPECT_EQ(&Project::GetSpectrumD50(), &Project::GetSpectrumD50());
  EXPECT_EQ(&Project::GetObserverY(), &Project::GetObserverY());
}

TEST(WhitePointOf, IsNearTheNominalWhiteOfEachIlluminant) {
  struct Case {
    const char* name;
    const Spectrum& spectrum;
    double x, y;
  };
  const Case cases[] = {
      {"A", Project::GetSpectrumSA(), 0.44756, 0.40756},
      {"D50", Project::GetSpectrumD50(), 0.34573, 0.35868},
      {"D65", Project::GetSpectrumD65(), 0.31272, 0.32913},
  };
  for (const Case& c : cases) {
    const dng_chroma_xy white = Project::WhitePointOf(c.spectrum);
    EXPECT_NEAR(white.x, c.x, 5e-5) << c.name;
    EXPECT_NEAR(white.y, c.y, 5e-5) << c.name;
  }
  const double zeros[] = {0.0, 0.0};
  Spectrum dark;
  // A spectrum without power makes the sum of X, Y and Z zero. The result is then (0, 0) and not
  // the NaN that dividing by that sum would give.
  dark.Set(300, 800, zeros, 2);
  const dng_chroma_xy none = Project::WhitePointOf(dark);
  EXPECT_EQ(none.x, 0.0);
  EXPECT_EQ(none.y, 0.0);
}

TEST(ColorChart, NumbersPatchesRowByRowAndRefusesOutsideRowsAndColumns) {
  const Project::ColorChart& c24 = Project::GetColorChecker24();
  const Project::ColorChart& sg = Project::GetColorCheckerSG();
  EXPECT_EQ(c24.Rows(), 4u);
  EXPECT_EQ(c24.Columns(), 6u);
  EXPECT_EQ(sg.Rows(), 10u);
  EXPECT_EQ(sg.Columns(), 14u);
  EXPECT_EQ(c24.PatchIndex(3, 5), 23u);
  // The index is row times columns plus column: 1 * 6 + 2 = 8.
  EXPECT_EQ(c24.PatchIndex(1, 2), 8u);
  EXPECT_EQ(sg.PatchIndex(9, 13), 139u);
  EXPECT_EQ(sg.PatchIndex(1, 0), 14u);

  struct Case {
    const Project::ColorChart& chart;
    int32_t row, column;
  };
  // Row and column must be checked separately. Row 0, column 6 of the 24-patch chart would come to
  // index 6, which is a real patch, the first one of the next row.
  const Case bad[] = {{c24, 4, 0},  {c24, 0, 6}, {c24, -1, 0},
                      {c24, 0, -1}, {sg, 10, 0}, {sg, 0, 14}};
  for (const Case& c : bad) {
    EXPECT_EQ(
        FailedAssertion([&] { (void)c.chart.PatchIndex(c.row, c.column); }),
        "bad row or col")
        << c.row << "," << c.column;
    dng_vector_3 xyz;
    EXPECT_EQ(FailedAssertion([&] {
                // PatchXYZAt goes through the same row and column check, so it must fail with the
                // same text before any sum is made.
                c.chart.PatchXYZAt(xyz, c.row, c.column,
                                   Project::GetSpectrumD65());
              }),
              "bad row or col");
  }
}

TEST(ColorChart, HoldsTheTellingRowsOfEachDataSet) {
  struct Case {
    const char* name;
    const Project::ColorChartReflectance& chart;
    uint32_t patch;
    std::vector<std::pair<double, double>> samples;
  };
  // This average differs from other published copies in the third
  // decimal at a few samples; the RIT set matches them.
  const Case cases[] = {
      {"avg",
       Project::GetColorChecker24(),
       0,
       {{380, 0.055}, {550, 0.084}, {730, 0.209}}},
      {"avg",
       Project::GetColorChecker24(),
       18,
       {{380, 0.189}, {550, 0.914}, {730, 0.933}}},
      {"avg",
       Project::GetColorChecker24(),
       23,
       {{380, 0.031}, {550, 0.032}, {730, 0.033}}},
      {"RIT",
       Project::GetColorChecker24RIT(),
       0,
       {{380, 0.048}, {550, 0.079}, {730, 0.372}, {780, 0.421}}},
      {"RIT",
       Project::GetColorChecker24RIT(),
       18,
       {{380, 0.153}, {550, 0.886}, {730, 0.885}, {780, 0.879}}},
      {"RIT",
       Project::GetColorChecker24RIT(),
       23,
       {{380, 0.032}, {550, 0.034}, {730, 0.032}, {780, 0.032}}},
      // A1, the white corner.
      {"SG", Project::GetColorCheckerSG(), 0, {{380, 0.108066667}}},
  };
  // Evaluate repeats the last sample beyond the end of a spectrum, so a reading at 780 shows that
  // the data goes past 730 only where the two values differ, as 0.372 and 0.421 do for RIT patch
  // 0.
  for (const Case& c : cases)
    for (const auto& [wavelength, value] : c.samples)
      EXPECT_DOUBLE_EQ(c.chart.Reflectance(c.patch).Evaluate(wavelength), value)
          << c.name << " patch " << c.patch << " at " << wavelength;
}

TEST(ColorChart, TheSGTableIsListedColumnByColumn) {
  const Project::ColorCheckerSG_Kestrin& sg = Project::GetColorCheckerSG();
  // The 11th listed spectrum is row 0, column 1.
  for (uint32_t k = 0; k < 140; ++k) {
    // The table runs down the 10 rows of a column before it moves on, while patches are numbered
    // along the 14 columns of a row. So k % 10 is the row and k / 10 the column: k = 137 is row 7,
    // column 13, patch 14 * 7 + 13 = 111.
    const uint32_t patch = 14 * (k % 10) + k / 10;
    const Spectrum& s = sg.Reflectance(patch);
    ASSERT_EQ(s.Count(), 36u);
    for (uint32_t i = 0; i < 36; ++i)
      ASSERT_NEAR(s.Evaluate(380 + 10 * i),
                  Project::SpectralData::kCheckerSG[k][i], 1e-12)
          << "k " << k;
  }
  // Patch 1 is table entry 10, and 500 nm is sample (500 - 380) / 10 = 12. Fixed numbers here
  // guard against a mistake in the loop's own formula.
  EXPECT_NEAR(sg.Reflectance(1).Evaluate(500),
              Project::SpectralData::kCheckerSG[10][12], 1e-12);
}

// Published sums: XYZ x 100 over 380-730 nm every 10 nm.
TEST(ColorChart, PatchXYZMatchesPublishedSums) {
  struct Case {
    const char* name;
    const Project::ColorChart& chart;
    uint32_t patch;
    const Spectrum& illuminant;
    double X, Y, Z;
  };
  // In the SG names the letter is the column and the number the row, both counted from one. A2 is
  // therefore row 1, column 0, patch 14, and M7 is row 6, column 12, patch 6 * 14 + 12 = 96.
  const Case cases[] = {
      {"dark skin D65", Project::GetColorChecker24(), 0,
       Project::GetSpectrumD65(), 11.142, 10.072, 6.800},
      {"dark skin A", Project::GetColorChecker24(), 0, Project::GetSpectrumSA(),
       14.718, 11.219, 2.241},
      {"red D65", Project::GetColorChecker24(), 14, Project::GetSpectrumD65(),
       19.562, 11.698, 5.025},
      {"SG A1 D65", Project::GetColorCheckerSG(), 0, Project::GetSpectrumD65(),
       83.907, 88.868, 94.303},
      {"SG A2 D65", Project::GetColorCheckerSG(), 14, Project::GetSpectrumD65(),
       0.725, 0.765, 0.829},
      {"SG M7 D65", Project::GetColorCheckerSG(), 96, Project::GetSpectrumD65(),
       54.798, 57.221, 4.805},
  };
  for (const Case& c : cases) {
    dng_vector_3 xyz;
    c.chart.PatchXYZ(xyz, c.patch, c.illuminant);
    EXPECT_NEAR(100 * xyz[0], c.X, 0.002) << c.name;
    EXPECT_NEAR(100 * xyz[1], c.Y, 0.002) << c.name;
    EXPECT_NEAR(100 * xyz[2], c.Z, 0.002) << c.name;
  }
}

TEST(ColorChart, TheWhitePatchFollowsTheIlluminantsWhite) {
  struct Case {
    const char* name;
    const Spectrum& illuminant;
    double X, Y, Z;
  };
  const Case cases[] = {
      {"A", Project::GetSpectrumSA(), 1.0044, 0.9140, 0.3139},
      {"D50", Project::GetSpectrumD50(), 0.8773, 0.9128, 0.7244},
      {"D65", Project::GetSpectrumD65(), 0.8620, 0.9124, 0.9535},
  };
  for (const Case& c : cases) {
    dng_vector_3 xyz;
    // Row 3, column 0 is patch 18. It reflects almost evenly, so Y stays near 0.91 under all three
    // lights while X and Z move with the light: Z is 0.3139 under A and 0.9535 under D65.
    Project::GetColorChecker24().PatchXYZAt(xyz, 3, 0, c.illuminant);
    EXPECT_NEAR(xyz[0], c.X, 5e-4) << c.name;
    EXPECT_NEAR(xyz[1], c.Y, 5e-4) << c.name;
    EXPECT_NEAR(xyz[2], c.Z, 5e-4) << c.name;
  }
}

// Lets a test break a chart's own storage.
class BrokenChart : public Project::ColorChartReflectance {
 public:
  // The chart is declared as one row of two patches, but only the first gets samples. The second
  // keeps its empty spectrum, which the range check has to catch.
  BrokenChart() : ColorChartReflectance(1, 2) {
    const double flat[] = {0.5, 0.5};
    fReflectances[0].Set(380, 730, flat, 2);
  }
  // Shortens the storage but leaves the declared size at two, so index 1 passes the check against
  // the size and must be stopped by the one against the storage.
  void DropSecond() { fReflectances.pop_back(); }
};

TEST(ColorChart, PatchXYZRefusesBadIndexesAndShortSpectra) {
  dng_vector_3 xyz;
  const double flat[] = {1.0, 1.0};
  // Each of these illuminants misses one end of the 380 to 730 nm that the sums cover, one by 10
  // nm at the start, the other by 10 nm at the end.
  Spectrum narrow;
  narrow.Set(390, 730, flat, 2);
  Spectrum shortRed;
  shortRed.Set(380, 720, flat, 2);

  BrokenChart chart;
  const Spectrum& d65 = Project::GetSpectrumD65();
  EXPECT_EQ(FailedAssertion([&] { chart.PatchXYZ(xyz, 0, d65); }), "");
  // A flat reflectance of 0.5 gives Y = 0.5 whatever the illuminant, because the same weighted sum
  // stands above and below the division.
  EXPECT_NEAR(xyz[1], 0.5, 1e-12);
  EXPECT_EQ(FailedAssertion([&] { chart.PatchXYZ(xyz, 2, d65); }),
            "bad patch index");
  // The second patch has an empty spectrum.
  EXPECT_EQ(FailedAssertion([&] { chart.PatchXYZ(xyz, 1, d65); }),
            "out of range");
  EXPECT_EQ(FailedAssertion([&] { chart.PatchXYZ(xyz, 0, narrow); }),
            "out of range");
  EXPECT_EQ(FailedAssertion([&] { chart.PatchXYZ(xyz, 0, shortRed); }),
            "out of range");
  // This has to come last, as the empty-spectrum case above still needs the second patch in place.
  chart.DropSecond();
  EXPECT_EQ(FailedAssertion([&] { chart.PatchXYZ(xyz, 1, d65); }),
            "out of range patch index");
}

TEST(ColorChart, ADarkIlluminantLeavesTheSumsUnnormalised) {
  const double zeros[] = {0.0, 0.0};
  Spectrum dark;
  dark.Set(300, 800, zeros, 2);
  // Starting from nines shows that the result is written and not left alone. The dark spectrum
  // covers the full range, so it passes the range check, and a division by its zero Y sum would
  // give NaN and fail the comparison.
  dng_vector_3 xyz(9, 9, 9);
  Project::GetColorChecker24().PatchXYZ(xyz, 0, dark);
  EXPECT_EQ(xyz, dng_vector_3(0, 0, 0));
}

}  // namespace spectrum_test
