// The HSL tuner, the luminance tuner and local colour toning: the band
// tables and their hue limits, the hue-range round trip, the table step on
// neutral and coloured pixels, vibrance, the local tone curve, constant
// masks as one row, the installers' choices and the stages in a pipe.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

#include "dng/base/dng_host.h"
#include "fk/color/fk_color_adjust_kernels.h"
#include "fk/color/fk_hsl_tuner.h"
#include "fk/color/fk_tone_curves.h"
#include "fk/color/fk_tone_setup.h"
#include "fk/host/fk_host.h"
#include "fk/host/fk_negative.h"
#include "fk/local/fk_local_corrections.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_local_kernels.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_render_context.h"
#include "fk/render/fk_kernel_assembly.h"
#include "fk/settings/fk_adjust_params.h"
#include "fk/settings/fk_params.h"
#include "tests/fk/color_test_support.h"
#include "tests/fk/pipe_test_stages.h"

namespace color_hsl_tuner_test {

using fktest::Planes;

// Tests that must hold for both forms loop over this table. Tests that compare the two forms with
// each other call the suites by name instead.
const fk_kernel_suite* const kSuites[] = {&PortableKernelSuite(),
                                          &SSE2KernelSuite()};

// Eight bands at their centres with the given values (-1..1).
fk_hue_bands Bands(std::initializer_list<std::pair<uint32_t, double>> set) {
  // Every band gets its centre hue even when it isn't listed, so an empty list means eight bands
  // of value 0, not eight bands at hue 0.
  fk_hue_bands b;
  for (uint32_t i = 0; i < kHueBandCount; ++i) b.band[i].hue = HueBandCentre(i);
  for (const auto& [band, value] : set) b.band[band].value = value;
  return b;
}

// Only the first of the three band sets (hue, saturation, luminance) carries values, so whatever
// the table does to hue comes from it alone.
fk_hue_tables HueOnly(std::initializer_list<std::pair<uint32_t, double>> set) {
  return BuildHueTables(Bands(set), Bands({}), Bands({}));
}

// Largest hue move of a table, in degrees.
double LargestShift(const fk_hue_tables& t) {
  // Hues count sixths of a turn: red is 0, green 2, blue 4 and a full turn 6. Entry i stands for
  // hue i / 12, which is 5 degrees a step, and the factor 60 turns the difference into degrees. A
  // table stored one turn up would read about 360 too much here, so this suits only bands that
  // don't push red below 0.
  double most = 0.0;
  for (uint32_t i = 0; i < kHueTableSteps; ++i)
    most = std::max(most, std::fabs(double(t.hue[i]) - i / 12.0) * 60.0);
  return most;
}

TEST(HueTables, NoBandsGiveTheIdentity) {
  const fk_hue_tables t = HueOnly({});
  // The two entries past the 72 steps are checked as well. They carry on past the full turn, 72 at
  // hue 6 and 73 at 6.083, instead of starting again at 0, so a step between neighbouring entries
  // has no jump at red.
  for (uint32_t i = 0; i < kHueTableSteps + 2; ++i) {
    EXPECT_NEAR(t.hue[i], i / 12.0, 1e-6) << i;
    EXPECT_EQ(t.sat[i], 0.0f);
    EXPECT_EQ(t.lum[i], 0.0f);
  }
}

struct ShiftCase {
  uint32_t band;
  double value;
  uint32_t entry;  // the band centre's table entry
  double degrees;  // the move there
};

// The limit on a move is the larger of 0.9 times the gap to the next band and 30 degrees, scaled
// by the band's value. Orange to yellow is 25 degrees, which gives 22.5 and is lifted to 30; aqua
// to blue is 70, which gives 63.
TEST(HueTables, ShiftsAreLimitedByTheGapToTheNeighbour) {
  const ShiftCase cases[] = {
      {2, 1.0, 11, 36.0},     // Yellow: 40 degrees to green, 0.9 of it
      {1, 1.0, 6, 30.0},      // Orange: 25 to yellow, at least 30
      {2, -1.0, 11, -30.0},   // Yellow back: 25 to orange, at least 30
      {4, 1.0, 32, 63.0},     // Aqua: 70 to blue
      {4, -0.5, 32, -29.25},  // Aqua back: 65 to green, half of 58.5
      {7, 1.0, 66, 30.0},     // Magenta over 360: 30 to red
  };
  for (const ShiftCase& c : cases) {
    // One band is set at a time, so its neighbours stay at 0 and the move at its centre is its
    // own. For yellow at 1 the entry is 11, its plain hue 0.9167 and the stored hue 1.5167; the
    // difference of 0.6 is 36 degrees.
    const fk_hue_tables t = HueOnly({{c.band, c.value}});
    EXPECT_NEAR((t.hue[c.entry] - c.entry / 12.0) * 60.0, c.degrees, 1e-4)
        << c.band << " " << c.value;
    // The largest move of the whole table must be the one at the band's centre, so the blend
    // towards the neighbours may not overshoot it.
    EXPECT_NEAR(LargestShift(t), std::fabs(c.degrees), 1e-4) << c.band;
  }
}

TEST(HueTables, NegativeRedMovesTheWholeTableUpATurn) {
  const fk_hue_tables t = HueOnly({{0, -1.0}});
  // Red (0) moves 30 degrees back, to 330, stored one turn up.
  EXPECT_NEAR(t.hue[0], 5.5f, 1e-6);
  // The turn is added to every entry, not just to those below 0. Entry 72 therefore holds 6 - 0.5
  // + 6 = 11.5, and neighbouring entries stay close enough to interpolate between.
  for (uint32_t i = 0; i < kHueTableSteps + 2; ++i) EXPECT_GE(t.hue[i], 5.5f);
  EXPECT_NEAR(t.hue[72], 11.5f, 1e-5);
  // The kernel reduces the table's hues into 0..6: pure red becomes a
  // red with blue at half.
  for (const fk_kernel_suite* suite : kSuites) {
    // Pure red in hue-range form: minimum 0, maximum 1, hue 0, chroma 1. The lookup yields 5.5 or
    // more by construction, so the value read back shows whether the kernel brought it into 0..6.
    float mn = 0, mx = 1, hue = 0, chroma = 1;
    suite->ApplyHueTables32(&mn, &mx, &hue, &chroma, 1, 1, 0, t.hue, t.lum,
                            t.sat, kHueTableSteps);
    EXPECT_NEAR(hue, 5.5f, 1e-6);
    float r, g, b;
    // Hue 5.5 lies halfway from magenta (5) to red (6): red holds the maximum, green the minimum,
    // and blue is halfway down between them, which gives 1, 0 and 0.5.
    suite->HueRangeToRGB32(&mn, &mx, &hue, &r, &g, &b, 1, 1, 0, 0);
    EXPECT_NEAR(r, 1.0f, 1e-6);
    EXPECT_NEAR(g, 0.0f, 1e-6);
    EXPECT_NEAR(b, 0.5f, 1e-6);
  }
}

TEST(HueRange, HuesOfAFullTurnOrTwoComeBack) {
  // Two groups of three, each one hue plus no, one and two turns of 6. Tables stored a turn up
  // reach 11.5 and beyond, so the conversion back can't assume hues below 6.
  const float hues[] = {0.5f, 6.5f, 12.5f, 3.25f, 9.25f, 15.25f};
  float r[6], g[6], b[6];
  const float mn[6] = {0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f};
  const float mx[6] = {0.9f, 0.9f, 0.9f, 0.9f, 0.9f, 0.9f};
  for (const fk_kernel_suite* suite : kSuites) {
    suite->HueRangeToRGB32(mn, mx, hues, r, g, b, 1, 6, 0, 0);
    // Entries 1 and 2 are held against entry 0, and entries 4 and 5 against entry 3, so the check
    // is on agreement within a group and not on any particular colour.
    for (int i : {1, 2}) {
      EXPECT_FLOAT_EQ(r[i], r[0]);
      EXPECT_FLOAT_EQ(g[i], g[0]);
      EXPECT_FLOAT_EQ(b[i], b[0]);
      EXPECT_FLOAT_EQ(r[3 + i], r[3]);
      EXPECT_FLOAT_EQ(g[3 + i], g[3]);
      EXPECT_FLOAT_EQ(b[3 + i], b[3]);
    }
  }
}

TEST(HueRange, RGBThroughHueRangeAndBackWithinRounding) {
  // 37 columns are nine groups of four and one more, so a form that works on four pixels at a time
  // also has to handle a remainder.
  const uint32_t rows = 5, cols = 37;
  Planes<float> rgb(3, rows, cols), range(4, rows, cols), back(3, rows, cols);
  fktest::Noise noise(7);
  for (uint32_t k = 0; k < 3; ++k)
    for (uint32_t r = 0; r < rows; ++r)
      for (uint32_t c = 0; c < cols; ++c) rgb.At(k, r, c) = noise.Unit();
  // Ties, neutrals, a primary and a secondary of each kind.
  const float special[][3] = {
      {0.5f, 0.5f, 0.5f}, {0, 0, 0},          {1, 0, 0},         {1, 1, 0},
      {0, 1, 0},          {0, 1, 1},          {0, 0, 1},         {1, 0, 1},
      {0.7f, 0.7f, 0.2f}, {0.2f, 0.7f, 0.7f}, {0.7f, 0.2f, 0.7f}};
  // The special colours overwrite the start of row 0, one per column. Columns 2 to 7 hold red,
  // yellow, green, cyan, blue and magenta in that order, which the hue check below relies on.
  for (uint32_t i = 0; i < std::size(special); ++i)
    for (uint32_t k = 0; k < 3; ++k) rgb.At(k, 0, i) = special[i][k];
  for (const fk_kernel_suite* suite : kSuites) {
    // The range planes are minimum, maximum, hue and chroma, in that order. The way back takes
    // only the first three, so chroma may go stale between the two calls without harm to the
    // colour.
    suite->RGBToHueRange32(rgb.Plane(0), rgb.Plane(1), rgb.Plane(2),
                           range.Plane(0), range.Plane(1), range.Plane(2),
                           range.Plane(3), rows, cols, rgb.RowStep(),
                           range.RowStep());
    suite->HueRangeToRGB32(range.Plane(0), range.Plane(1), range.Plane(2),
                           back.Plane(0), back.Plane(1), back.Plane(2), rows,
                           cols, range.RowStep(), back.RowStep());
    for (uint32_t k = 0; k < 3; ++k)
      for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < cols; ++c)
          ASSERT_NEAR(back.At(k, r, c), rgb.At(k, r, c), 1e-6)
              << k << " " << r << " " << c;
    // Hue of the primaries and secondaries, and chroma.
    const float hueOf[] = {0, 0, 0, 1, 2, 3, 4, 5};
    // These compare exactly, since for a full primary or secondary the hue is a whole number.
    // Magenta must read 5 and not -1: a hue that falls below 0 is brought up by a turn.
    for (uint32_t i = 2; i < 8; ++i) {
      EXPECT_EQ(range.At(2, 0, i), hueOf[i]) << i;
      EXPECT_EQ(range.At(3, 0, i), 1.0f) << i;
    }
    // A gray has no hue, and dividing by its zero chroma would give no number. The kernel has to
    // answer hue 0 and chroma 0 instead.
    EXPECT_EQ(range.At(2, 0, 0), 0.0f);
    EXPECT_EQ(range.At(3, 0, 0), 0.0f);
  }
}

TEST(HueTablesKernel, NeutralPixelsPassWhateverTheBands) {
  // The red band is set in all three tables on purpose. A gray carries hue 0, the same as red, so
  // a kernel that looked only at the hue would shift, saturate and brighten it.
  const fk_hue_tables t =
      BuildHueTables(Bands({{0, -1}, {3, 0.7}, {5, 1}}),
                     Bands({{0, 1}, {2, -1}}), Bands({{0, 0.8}, {4, -0.6}}));
  for (const fk_kernel_suite* suite : kSuites)
    for (float v : {0.0f, 0.2f, 0.9f}) {
      float mn = v, mx = v, hue = 0, chroma = 0;
      suite->ApplyHueTables32(&mn, &mx, &hue, &chroma, 1, 1, 0, t.hue, t.lum,
                              t.sat, kHueTableSteps);
      // Exact equality is wanted here: a gray may not drift even by a rounding step, and its hue
      // must stay 0 although the table holds a moved hue at that entry.
      EXPECT_EQ(mn, v);
      EXPECT_EQ(mx, v);
      EXPECT_EQ(hue, 0.0f);
    }
}

TEST(HueTablesKernel, SaturationAndLuminanceMoveTheRange) {
  struct Case {
    fk_hue_bands sat, lum;
    float mn, mx;
  };
  // Hue 0.25 is 15 degrees, halfway between red at 0 and orange at 30. Both bands get the same
  // value so that the blend between them is that value too, and the expected ends can be worked
  // out by hand.
  const Case cases[] = {
      // Saturation -1 pulls both ends to their mean.
      {Bands({{0, -1}, {1, -1}}), Bands({}), 0.4f, 0.4f},
      // Saturation -0.5: halfway to the mean 0.4.
      {Bands({{0, -0.5}, {1, -0.5}}), Bands({}), 0.3f, 0.5f},
  };
  for (const Case& c : cases) {
    const fk_hue_tables t = BuildHueTables(Bands({}), c.sat, c.lum);
    // The mean of 0.2 and 0.6 is 0.4. At saturation -0.5 each end covers half its distance of 0.2
    // to that mean, which gives 0.3 and 0.5; at -1 both land on 0.4.
    float mn = 0.2f, mx = 0.6f, hue = 0.25f, chroma = 0.4f;
    PortableKernelSuite().ApplyHueTables32(&mn, &mx, &hue, &chroma, 1, 1, 0,
                                           t.hue, t.lum, t.sat, kHueTableSteps);
    EXPECT_NEAR(mn, c.mn, 1e-6);
    EXPECT_NEAR(mx, c.mx, 1e-6);
    EXPECT_NEAR(hue, 0.25f, 1e-6);
    EXPECT_EQ(chroma, 0.4f);  // never rewritten
  }
  // Positive saturation lowers the minimum only; luminance raises both
  // ends and keeps 0 and 1.
  const fk_hue_tables more =
      BuildHueTables(Bands({}), Bands({{0, 1}}), Bands({}));
  // Hue 0 sits exactly on the red band's centre, so the full value of 1 applies with no blend. The
  // maximum must come back unchanged to the bit, and the minimum may not fall below 0.
  float mn = 0.2f, mx = 0.6f, hue = 0.0f, chroma = 0.4f;
  PortableKernelSuite().ApplyHueTables32(&mn, &mx, &hue, &chroma, 1, 1, 0,
                                         more.hue, more.lum, more.sat, 72);
  EXPECT_LT(mn, 0.2f);
  EXPECT_GE(mn, 0.0f);
  EXPECT_EQ(mx, 0.6f);
  const fk_hue_tables up =
      BuildHueTables(Bands({}), Bands({}), Bands({{0, 1}}));
  // The first pixel is an ordinary colour that has room to rise at both ends. The second already
  // spans 0 to 1, so the curve that lifts luminance must leave both of its ends exactly where they
  // are.
  float lo[3] = {0.2f, 0.0f, 0.0f}, hi[3] = {0.6f, 1.0f, 0.5f};
  const float c3[3] = {0.4f, 1.0f, 0.5f};
  float hue3[3] = {0, 0, 0};
  PortableKernelSuite().ApplyHueTables32(lo, hi, hue3, c3, 1, 3, 0, up.hue,
                                         up.lum, up.sat, 72);
  EXPECT_GT(lo[0], 0.2f);
  EXPECT_GT(hi[0], 0.6f);
  EXPECT_EQ(lo[1], 0.0f);
  EXPECT_EQ(hi[1], 1.0f);
}

TEST(Vibrance, EqualEndsAreLeftAlone) {
  for (const fk_kernel_suite* suite : kSuites)
    for (float v : {-1.0f, -0.3f, 0.4f, 1.0f}) {
      // Black, mid-gray and white. Black matters most: saturation as (max - min) / max would be 0
      // / 0 there, and a result that is no number would fail the equality.
      float mn[3] = {0.0f, 0.5f, 1.0f}, mx[3] = {0.0f, 0.5f, 1.0f};
      const float hue[3] = {0.0f, 2.0f, 5.5f};
      // The sign of the amount picks the kernel, and the reducing one takes no hue plane, because
      // only the boost treats hues differently.
      if (v > 0)
        suite->VibranceBoost32(mn, mx, hue, 1, 3, 0, v);
      else
        suite->VibranceReduce32(mn, mx, 1, 3, 0, v);
      EXPECT_EQ(mn[0], 0.0f);
      EXPECT_EQ(mx[1], 0.5f);
      EXPECT_EQ(mn[2], 1.0f);
    }
}

TEST(Vibrance, BoostSaturatesAndReduceDesaturates) {
  // A blue (away from the skin hues) of saturation 0.5.
  float mn = 0.3f, mx = 0.6f;
  const float hue = 4.0f;
  // The pixel starts at (0.6 - 0.3) / 0.6 = 0.5, so comparing the same quotient afterwards shows
  // the direction of the change without fixing its size.
  PortableKernelSuite().VibranceBoost32(&mn, &mx, &hue, 1, 1, 0, 1.0f);
  EXPECT_GT((mx - mn) / mx, 0.5f);
  // The kernels work in place, so the pixel is set back before the second one runs; otherwise the
  // reduction would start from the boosted colour.
  mn = 0.3f, mx = 0.6f;
  PortableKernelSuite().VibranceReduce32(&mn, &mx, 1, 1, 0, -1.0f);
  EXPECT_LT((mx - mn) / mx, 0.5f);
  // Full reduction leaves little colour: 1 - e is 0 there.
  EXPECT_LT((mx - mn) / mx, 0.3f);
}

TEST(Vibrance, SSE2MatchesPortableWithinFloatRounding) {
  const fk_kernel_suite& sse2 = SSE2KernelSuite();
  // When the SSE2 suite holds the very same function as the portable one, the comparison would be
  // of a function with itself, so the test is skipped rather than passed.
  if (sse2.VibranceBoost32 == PortableKernelSuite().VibranceBoost32)
    GTEST_SKIP() << "no SSE2 forms in this build";
  // The widths cover a remainder alone (1), one full group of four (4), a group plus two (6) and
  // eight groups plus three (35).
  for (uint32_t cols : {1u, 4u, 6u, 35u})
    for (float v : {-1.0f, -0.45f, 0.3f, 1.0f}) {
      const uint32_t rows = 3;
      Planes<float> a(3, rows, cols), b(3, rows, cols);
      fktest::Noise noise(cols * 7 + 1);
      for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < cols; ++c) {
          // The smaller draw becomes the minimum and the larger the maximum, because the kernels
          // expect plane 0 never to exceed plane 1. Both sets of planes get identical values.
          const float x = noise.Unit(), y = noise.Unit();
          a.At(0, r, c) = b.At(0, r, c) = std::min(x, y);
          a.At(1, r, c) = b.At(1, r, c) = std::max(x, y);
          a.At(2, r, c) = b.At(2, r, c) = noise.Unit() * 6.0f;
        }
      // One gray pixel is placed among coloured ones, so a form that handles four pixels together
      // must leave that one alone while it changes its neighbours.
      a.At(0, 0, 0) = a.At(1, 0, 0) = b.At(0, 0, 0) = b.At(1, 0, 0) = 0.4f;
      if (v > 0) {
        PortableKernelSuite().VibranceBoost32(
            a.Plane(0), a.Plane(1), a.Plane(2), rows, cols, a.RowStep(), v);
        sse2.VibranceBoost32(b.Plane(0), b.Plane(1), b.Plane(2), rows, cols,
                             b.RowStep(), v);
      } else {
        PortableKernelSuite().VibranceReduce32(a.Plane(0), a.Plane(1), rows,
                                               cols, a.RowStep(), v);
        sse2.VibranceReduce32(b.Plane(0), b.Plane(1), rows, cols, b.RowStep(),
                              v);
      }
      for (uint32_t k = 0; k < 2; ++k)
        for (uint32_t r = 0; r < rows; ++r)
          for (uint32_t c = 0; c < cols; ++c)
            ASSERT_NEAR(a.At(k, r, c), b.At(k, r, c), 2e-6f)
                << v << " " << cols << " " << k << " " << r << " " << c;
    }
}

TEST(LocalToneCurve, BendAndCurveFixedPoints) {
  EXPECT_EQ(LocalToneBend(0.0f), 0.0f);
  EXPECT_EQ(LocalToneBend(0.25f), -0.125f);
  EXPECT_EQ(LocalToneBend(0.5f), 0.0f);
  EXPECT_EQ(LocalToneBend(0.75f), 0.125f);
  EXPECT_EQ(LocalToneBend(1.0f), 0.0f);
  const float x = 0.18f;
  // The two constants are the odds of mid-gray, turned over and as they are: 0.82 / 0.18 is about
  // 4.556 and 0.18 / 0.82 about 0.2195. Callers of the curve work them out once and pass them in.
  const float r0 = (1 - x) / x, r1 = x / (1 - x);
  for (float b : {-1.0f, 0.0f, 0.6f})
    for (float c : {-1.0f, -0.3f, 0.0f, 0.2f, 1.0f}) {
      // Black and white must stay put for every mix of the two amounts. The ends are where odds y
      // / (1 - y) become 0 or unbounded, so they are the inputs most likely to go wrong.
      EXPECT_NEAR(LocalToneCurve(0.0f, b, c, r0, r1), 0.0f, 1e-7) << b << c;
      EXPECT_NEAR(LocalToneCurve(1.0f, b, c, r0, r1), 1.0f, 1e-6) << b << c;
    }
  // Neither brightness nor contrast: the identity.
  for (float y : {0.05f, 0.18f, 0.7f})
    EXPECT_NEAR(LocalToneCurve(y, 0, 0, r0, r1), y, 1e-7);
  // Contrast alone keeps mid-gray and spreads the values around it.
  for (float c : {-1.0f, -0.2f, 0.3f, 1.0f}) {
    EXPECT_NEAR(LocalToneCurve(x, 0, c, r0, r1), x, 1e-6) << c;
    const float below = LocalToneCurve(0.05f, 0, c, r0, r1);
    const float above = LocalToneCurve(0.6f, 0, c, r0, r1);
    // Each comparison is itself compared with the sign of the contrast, so one line covers both
    // directions: positive contrast pushes 0.05 down and 0.6 up, negative contrast pulls both
    // towards 0.18.
    EXPECT_EQ(below<0.05f, c> 0) << c;
    EXPECT_EQ(above > 0.6f, c > 0) << c;
  }
  // Brightness alone: one stop of odds per quarter.
  EXPECT_NEAR(LocalToneCurve(0.5f, 0.25f, 0, r0, r1), 2.0f / 3.0f, 1e-6);
  EXPECT_LT(LocalToneCurve(0.5f, -0.25f, 0, r0, r1), 0.5f);
}

void FillMask(Planes<float>& p, float value) {
  for (uint32_t r = 0; r < p.Rows(); ++r)
    for (uint32_t c = 0; c < p.Cols(); ++c) p.At(0, r, c) = value;
}

// A mask row step of 0 makes the kernel read the same row again for each image row. That lets one
// constant row stand for a whole mask, and the result must match a filled plane bit for bit.
TEST(LocalToneKernels, OneConstantRowEqualsTheFullPlane) {
  const uint32_t rows = 4, cols = 19;
  const fk_hue_tables t =
      BuildHueTables(Bands({{2, 0.5}}), Bands({{0, -0.3}}), Bands({{3, 0.4}}));
  // The first three sets use one mask each, so a mask read in the wrong place shows up by itself.
  // The last two mix signs and use all three together.
  const float amounts[][3] = {{0.5f, 0.0f, 0.0f},
                              {0.0f, -0.7f, 0.0f},
                              {0.0f, 0.0f, 0.8f},
                              {-0.4f, 0.6f, -0.5f},
                              {0.3f, 0.3f, 0.4f}};
  for (const auto& amount : amounts) {
    Planes<float> full[3] = {{1, rows, cols}, {1, rows, cols}, {1, rows, cols}};
    for (int m = 0; m < 3; ++m) FillMask(full[m], amount[m]);
    // Hue-range data of random colours, twice.
    Planes<float> a(4, rows, cols), b(4, rows, cols);
    Planes<float> g1(1, rows, cols), g2(1, rows, cols);
    fktest::Noise noise(3);
    for (uint32_t r = 0; r < rows; ++r)
      for (uint32_t c = 0; c < cols; ++c) {
        const float x = noise.Unit(), y = noise.Unit();
        const float lo = std::min(x, y), hi = std::max(x, y);
        const float h = noise.Unit() * 6.0f;
        // Both copies get the same pixels because the kernel changes its planes in place; each
        // call needs its own untouched input.
        for (Planes<float>* p : {&a, &b}) {
          p->At(0, r, c) = lo;
          p->At(1, r, c) = hi;
          p->At(2, r, c) = h;
          p->At(3, r, c) = hi - lo;
        }
        g1.At(0, r, c) = g2.At(0, r, c) = x;
      }
    const fk_kernel_suite& k = PortableKernelSuite();
    k.ApplyHueTablesLocal32(a.Plane(0), a.Plane(1), a.Plane(2), a.Plane(3),
                            rows, cols, a.RowStep(), t.hue, t.lum, t.sat,
                            kHueTableSteps, full[0].Plane(0), full[0].RowStep(),
                            full[1].Plane(0), full[1].RowStep(),
                            full[2].Plane(0), full[2].RowStep(), 0.18f);
    k.ApplyHueTablesLocal32(b.Plane(0), b.Plane(1), b.Plane(2), b.Plane(3),
                            rows, cols, b.RowStep(), t.hue, t.lum, t.sat,
                            kHueTableSteps, full[0].Plane(0), 0,
                            full[1].Plane(0), 0, full[2].Plane(0), 0, 0.18f);
    // The luminance kernel takes a single gray plane and only the first two masks. It runs under
    // the same two step choices as above.
    k.ApplyLocalLuminance32(g1.Plane(0), rows, cols, g1.RowStep(),
                            full[0].Plane(0), full[0].RowStep(),
                            full[1].Plane(0), full[1].RowStep(), 0.18f);
    k.ApplyLocalLuminance32(g2.Plane(0), rows, cols, g2.RowStep(),
                            full[0].Plane(0), 0, full[1].Plane(0), 0, 0.18f);
    // Only minimum, maximum and hue are compared, since chroma is an input that the kernel doesn't
    // write.
    for (uint32_t p = 0; p < 3; ++p)
      for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < cols; ++c) {
          ASSERT_EQ(a.At(p, r, c), b.At(p, r, c)) << p << " " << r << " " << c;
          ASSERT_FALSE(std::isnan(a.At(p, r, c)));
        }
    for (uint32_t r = 0; r < rows; ++r)
      for (uint32_t c = 0; c < cols; ++c)
        ASSERT_EQ(g1.At(0, r, c), g2.At(0, r, c));
  }
}

TEST(LocalToneKernels, LocalStepWithoutAmountsIsTheTableStep) {
  const fk_hue_tables t =
      BuildHueTables(Bands({{2, 0.5}, {6, -0.4}}),
                     Bands({{0, -0.3}, {4, -0.6}}), Bands({{3, 0.4}}));
  // One sample with a row step of 0 is enough for a mask here, because each call handles a single
  // pixel.
  const float zero[1] = {0.0f};
  fktest::Noise noise(11);
  for (int i = 0; i < 200; ++i) {
    const float x = noise.Unit(), y = noise.Unit();
    // Slot 0 goes through the plain table step and slot 1 through the local one. Chroma is taken
    // before either call changes the ends, so both see the same value.
    float mn[2] = {std::min(x, y), std::min(x, y)};
    float mx[2] = {std::max(x, y), std::max(x, y)};
    float hue[2] = {noise.Unit() * 6.0f, 0};
    hue[1] = hue[0];
    const float chroma = mx[0] - mn[0];
    const fk_kernel_suite& k = PortableKernelSuite();
    k.ApplyHueTables32(&mn[0], &mx[0], &hue[0], &chroma, 1, 1, 0, t.hue, t.lum,
                       t.sat, kHueTableSteps);
    k.ApplyHueTablesLocal32(&mn[1], &mx[1], &hue[1], &chroma, 1, 1, 0, t.hue,
                            t.lum, t.sat, kHueTableSteps, zero, 0, zero, 0,
                            zero, 0, 0.18f);
    // The bands only lower saturation: the same pull in both.
    EXPECT_EQ(hue[0], hue[1]);
    EXPECT_EQ(mx[0], mx[1]);
    EXPECT_EQ(mn[0], mn[1]);
  }
}

// --- Stages -----------------------------------------------------------------

fk_adjust_set NeutralSet() {
  // The loop runs through one unbroken stretch of parameter numbers, from the first hue band to
  // the eighth luminance band. It covers all three groups only as long as they are numbered in
  // that order.
  fk_adjust_set set;
  for (uint32_t i = kAdjustHueFirst; i < kAdjustLuminanceFirst + 8; ++i)
    set.SetParam(i, 0);
  set.SetParam(kAdjustVibrance, 0);
  return set;
}

// Each pair becomes a correction of its own, so this can't build one that needs two parameters
// together, such as a toning hue with its saturation.
fk_local_corrections Corrections(
    std::initializer_list<std::pair<uint32_t, float>> values) {
  fk_local_corrections c;
  for (const auto& [n, v] : values) {
    fk_local_correction correction;
    correction.SetParameter(n, v);
    c.List(fk_local_corrections::kPaintBased).Append(correction);
  }
  return c;
}

// A stage whose masks are constant amounts per parameter, or rendered as
// that amount over every pixel when `render` is set.
template <class Stage>
class FixedMasks : public Stage {
 public:
  // The remaining arguments go to the stage's own constructor, which finishes before the flag and
  // the amounts exist. A virtual call made from that constructor would reach the stage's own
  // version and not the overrides below.
  template <class... Args>
  explicit FixedMasks(bool render, std::map<uint32_t, float> amounts,
                      Args&&... args)
      : Stage(std::forward<Args>(args)...),
        fRender(render),
        fAmounts(std::move(amounts)) {}
  // True means that the one amount holds for the entire area. In render mode the answer is false,
  // which sends the stage to RenderMaskArea for the same value pixel by pixel.
  bool MaskAmountInArea(uint32_t n, const dng_rect_int32&,
                        float& amount) const override {
    amount = Amount(n);
    return !fRender;
  }
  // Writes plane 0 only and treats each sample as a float, so the buffer handed in must be of that
  // type and cover the whole area.
  bool RenderMaskArea(uint32_t n, const dng_rect_int32& area,
                      dng_pixel_buffer& buffer, void*) const override {
    for (int32_t r = area.t; r < area.b; ++r)
      for (int32_t c = area.l; c < area.r; ++c)
        *static_cast<float*>(buffer.DirtyPixel(r, c, 0)) = Amount(n);
    return true;
  }

 private:
  // A parameter that isn't listed has amount 0, so an empty map makes a stage whose masks do
  // nothing.
  float Amount(uint32_t n) const {
    auto it = fAmounts.find(n);
    return it == fAmounts.end() ? 0.0f : it->second;
  }
  bool fRender;
  std::map<uint32_t, float> fAmounts;
};

std::map<uint64_t, uint16_t> RunFloatPipe(fk_pipe_stage& stage) {
  fktest::ThreadedHost host;
  fktest::TestPipe pipe(2);
  fktest::RecordingSink sink(3, false, true);
  pipe.Append(std::make_unique<fktest::PatternSource>(3, false, true));
  // The stage and the sink belong to the caller and to this function, so they are appended without
  // ownership; the pattern source is handed over. The size of 45 by 70 isn't a multiple of 32
  // either way, which leaves partial tiles at the edges.
  pipe.Append(&stage, false);
  pipe.Append(&sink, false);
  pipe.fTileSize = 32;
  pipe.Run(host, dng_rect_int32(0, 0, 45, 70));
  return sink.fSamples;
}

// The kernels run by hand over one pattern pixel.
uint16_t Code(float v) {
  // Limiting comes before the conversion, so the cast never sees a value outside the 16-bit range.
  // Adding 0.5 rounds to nearest: 0.5 becomes 32767.5, then 32768.
  return uint16_t(v <= 0 ? 0 : v >= 1 ? 65535 : int(v * 65535.0f + 0.5f));
}

TEST(HSLTunerStage, PipeMatchesTheKernelsInBands) {
  dng_host host;
  fk_adjust_set set = NeutralSet();
  set.SetParam(kAdjustHueFirst + 3, 40);
  set.SetParam(kAdjustSaturationFirst + 0, -50);
  set.SetParam(kAdjustLuminanceFirst + 5, 30);
  set.SetParam(kAdjustVibrance, 25);
  fk_stage_HSLTuner stage(host.Allocator(), fk_local_corrections(),
                          fk_mask_set(dng_rect_int32(0, 0, 45, 70), 1.0), set,
                          0.18);
  EXPECT_TRUE(stage.HasBands());
  // Settings run to 100, the kernels take fractions: 25 arrives as 0.25.
  EXPECT_FLOAT_EQ(stage.Vibrance(), 0.25f);
  const std::map<uint64_t, uint16_t> got = RunFloatPipe(stage);
  // 45 x 70 x 3 is 9450 samples, so no pixel is missing from the pipe's output before the values
  // are looked at.
  ASSERT_EQ(got.size(), size_t(45 * 70 * 3));
  // The tables come from the stage itself. This test is therefore about the order of the kernels
  // and the tiling, while the tables' contents are covered by the tests above.
  const fk_hue_tables& t = stage.Tables();
  const fk_kernel_suite& k = gFkKernels;
  for (int32_t r = 0; r < 45; ++r)
    for (int32_t c = 0; c < 70; ++c) {
      float rgb[3], mn, mx, hue, chroma;
      for (uint32_t p = 0; p < 3; ++p)
        rgb[p] = float(fktest::Pattern(r, c, p)) / 65535.0f;
      k.RGBToHueRange32(&rgb[0], &rgb[1], &rgb[2], &mn, &mx, &hue, &chroma, 1,
                        1, 0, 0);
      // Vibrance runs before the tables, so it sees the pixel's own hue and not the shifted one.
      // The chroma handed to the table step is still the one measured before vibrance.
      k.VibranceBoost32(&mn, &mx, &hue, 1, 1, 0, 0.25f);
      k.ApplyHueTables32(&mn, &mx, &hue, &chroma, 1, 1, 0, t.hue, t.lum, t.sat,
                         kHueTableSteps);
      k.HueRangeToRGB32(&mn, &mx, &hue, &rgb[0], &rgb[1], &rgb[2], 1, 1, 0, 0);
      for (uint32_t p = 0; p < 3; ++p)
        ASSERT_EQ(got.at(fktest::RecordingSink::Key(r, c, p)), Code(rgb[p]))
            << r << " " << c << " " << p;
    }
}

TEST(HSLTunerStage, ConstantAndRenderedMasksAgree) {
  dng_host host;
  const fk_adjust_set set = NeutralSet();
  // The corrections only switch the local steps on when the stage is built. The amounts that reach
  // the pixels come from the map, so the two lists are kept alike.
  const fk_local_corrections used = Corrections({{fk_local_brightness, 0.3f},
                                                 {fk_local_contrast, -0.4f},
                                                 {fk_local_saturation, 0.5f}});
  const std::map<uint32_t, float> amounts = {{fk_local_brightness, 0.3f},
                                             {fk_local_contrast, -0.4f},
                                             {fk_local_saturation, 0.5f}};
  const fk_mask_set masks(dng_rect_int32(0, 0, 45, 70), 1.0);
  FixedMasks<fk_stage_HSLTuner> constant(false, amounts, host.Allocator(), used,
                                         masks, set, 0.18);
  FixedMasks<fk_stage_HSLTuner> rendered(true, amounts, host.Allocator(), used,
                                         masks, set, 0.18);
  EXPECT_TRUE(constant.LocalLuminance());
  EXPECT_TRUE(constant.LocalContrast());
  EXPECT_TRUE(constant.LocalSaturation());
  EXPECT_FALSE(constant.HasBands());
  const std::map<uint64_t, uint16_t> a = RunFloatPipe(constant);
  const std::map<uint64_t, uint16_t> b = RunFloatPipe(rendered);
  EXPECT_EQ(a, b);
  // And they changed the image.
  FixedMasks<fk_stage_HSLTuner> none(false, {}, host.Allocator(), used, masks,
                                     set, 0.18);
  EXPECT_NE(RunFloatPipe(none), a);
}

TEST(LuminanceTunerStage, CopiesTheTunedFirstPlaneOrLeavesTheTile) {
  dng_host host;
  const fk_local_corrections used =
      Corrections({{fk_local_brightness, 0.3f}, {fk_local_contrast, 0.2f}});
  const fk_mask_set masks(dng_rect_int32(0, 0, 45, 70), 1.0);
  FixedMasks<fk_stage_LuminanceTuner> zero(false, {}, host.Allocator(), used,
                                           masks, 0.18);
  const std::map<uint64_t, uint16_t> untouched = RunFloatPipe(zero);
  // The key packs the row from bit 34 up, the column in the 30 bits below and the plane in the low
  // four. Row 1, column 2, plane 1 is 2^34 + 32 + 1.
  for (const auto& [key, value] : untouched)
    ASSERT_EQ(value, fktest::Pattern(int32_t(key >> 34),
                                     int32_t((key >> 4) & 0x3FFFFFFF),
                                     uint32_t(key & 15)));
  FixedMasks<fk_stage_LuminanceTuner> tuned(
      false, {{fk_local_brightness, 0.3f}, {fk_local_contrast, 0.2f}},
      host.Allocator(), used, masks, 0.18);
  const std::map<uint64_t, uint16_t> got = RunFloatPipe(tuned);
  const float r0 = (1 - 0.18f) / 0.18f, r1 = 0.18f / (1 - 0.18f);
  for (int32_t r = 0; r < 45; r += 4)
    for (int32_t c = 0; c < 70; c += 3) {
      // Only plane 0 of the pattern feeds the curve, and all three output planes must hold that
      // one result.
      const float y = float(fktest::Pattern(r, c, 0)) / 65535.0f;
      const uint16_t want = Code(LocalToneCurve(y, 0.3f, 0.2f, r0, r1));
      for (uint32_t p = 0; p < 3; ++p)
        ASSERT_EQ(got.at(fktest::RecordingSink::Key(r, c, p)), want)
            << r << " " << c << " " << p;
    }
}

TEST(LocalColorToningStage, AppliesTheTwoAmountsOrLeavesTheTile) {
  dng_host host;
  fk_local_corrections used;
  {
    // Hue and saturation go into the same correction, since together they describe one tint; that
    // is why the helper above isn't used.
    fk_local_correction toning;
    toning.SetParameter(fk_local_toning_hue, 0.3f);
    toning.SetParameter(fk_local_toning_saturation, 0.8f);
    used.List(fk_local_corrections::kPaintBased).Append(toning);
  }
  const fk_mask_set masks(dng_rect_int32(0, 0, 45, 70), 1.0);
  FixedMasks<fk_stage_LocalColorToning> zero(false, {}, host.Allocator(), used,
                                             masks);
  // The stage works with two opponent axes instead of hue and saturation. A tint may fall on just
  // one of them, so either flag will do.
  EXPECT_TRUE(zero.UsesBlueYellow() || zero.UsesMagentaGreen());
  const std::map<uint64_t, uint16_t> untouched = RunFloatPipe(zero);
  for (const auto& [key, value] : untouched)
    ASSERT_EQ(value, fktest::Pattern(int32_t(key >> 34),
                                     int32_t((key >> 4) & 0x3FFFFFFF),
                                     uint32_t(key & 15)));
  // These amounts are chosen freely and don't follow from the hue and saturation above; the stage
  // asks its masks for the two axis parameters and gets these.
  const float by = 0.4f, mg = -0.25f;
  FixedMasks<fk_stage_LocalColorToning> toned(
      false,
      {{fk_local_toning_blue_yellow, by}, {fk_local_toning_magenta_green, mg}},
      host.Allocator(), used, masks);
  const std::map<uint64_t, uint16_t> got = RunFloatPipe(toned);
  for (int32_t r = 0; r < 45; r += 5)
    for (int32_t c = 0; c < 70; c += 4) {
      float rgb[3];
      for (uint32_t p = 0; p < 3; ++p)
        rgb[p] = float(fktest::Pattern(r, c, p)) / 65535.0f;
      gFkKernels.LocalColorToning32(&rgb[0], &rgb[1], &rgb[2], 0, &by, 0, &mg,
                                    0, 1, 1);
      for (uint32_t p = 0; p < 3; ++p)
        ASSERT_EQ(got.at(fktest::RecordingSink::Key(r, c, p)), Code(rgb[p]));
    }
}

TEST(ColorAdjustStages, ForwardTheirParametersChangeLists) {
  dng_host host;
  fk_local_change_lists changes;
  // Each parameter's list gets one area whose top is the parameter's own number, so the top of a
  // forwarded area tells which list it came from.
  for (uint32_t n = 0; n < kLocalParameterCount; ++n)
    changes.fLists[n].push_back(dng_rect_int32(int32_t(n), 0, 10, 10));
  const fk_mask_set masks(dng_rect_int32(0, 0, 4, 4), 1.0);
  fk_stage_HSLTuner hsl(host.Allocator(), fk_local_corrections(), masks,
                        NeutralSet(), 0.18);
  fk_stage_LuminanceTuner lum(host.Allocator(), fk_local_corrections(), masks,
                              0.18);
  fk_stage_LocalColorToning toning(host.Allocator(), fk_local_corrections(),
                                   masks);
  // The expected numbers are in the order of forwarding, and the order is part of the check. No
  // corrections are set, so forwarding doesn't depend on them.
  const std::pair<fk_pipe_stage*, std::vector<int32_t>> cases[] = {
      {&hsl, {5, 2, 1}}, {&lum, {5, 2}}, {&toning, {6, 7}}};
  for (const auto& [stage, order] : cases) {
    fk_area_list list;
    stage->ForwardAreaList(list, changes);
    ASSERT_EQ(list.size(), order.size());
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(list[i].t, order[i]);
  }
}

class ColorAdjustInstallers : public testing::Test {
 protected:
  void SetUp() override {
    negative_ = fk_negative::Make(host_);
    params_.fAdjust = NeutralSet();
    setup_.Init(0.0, 0.0);
  }
  // Every call builds a new pipe and context from the current params_, so a test can change a
  // setting and count again without stages left from before.
  uint32_t Count(void (*append)(fk_render_context&, const fk_tone_setup&)) {
    fk_pipe pipe;
    fk_render_context context(host_, pipe, *negative_, params_, 0);
    append(context, setup_);
    return pipe.StageCount();
  }
  // The toning installer takes no tone setup, so its signature doesn't fit Count.
  uint32_t CountToning() {
    fk_pipe pipe;
    fk_render_context context(host_, pipe, *negative_, params_, 0);
    AppendLocalColorToningStage(context);
    return pipe.StageCount();
  }

  // The host is declared before the negative made from it, so it is destroyed after it.
  fk_host host_;
  std::unique_ptr<fk_negative> negative_;
  fk_params params_;
  fk_tone_setup setup_;
};

TEST_F(ColorAdjustInstallers, AppendOnlyWhenSomethingIsSet) {
  EXPECT_EQ(Count(AppendHSLTunerStage), 0u);
  EXPECT_EQ(Count(AppendLuminanceTunerStage), 0u);
  EXPECT_EQ(CountToning(), 0u);
  params_.fAdjust.SetParam(kAdjustVibrance, -10);
  EXPECT_EQ(Count(AppendHSLTunerStage), 1u);
  // Vibrance goes back to 0 first, so the stage counted next is owed to the one luminance band
  // alone.
  params_.fAdjust.SetParam(kAdjustVibrance, 0);
  params_.fAdjust.SetParam(kAdjustLuminanceFirst + 7, 5);
  EXPECT_EQ(Count(AppendHSLTunerStage), 1u);
  EXPECT_EQ(Count(AppendLuminanceTunerStage), 0u);
}

TEST_F(ColorAdjustInstallers, LocalCorrectionsChooseTheirStages) {
  struct Case {
    uint32_t parameter;
    uint32_t hsl, luminance, toning;
  };
  // Brightness and contrast bring in both tuners, because each installer decides without regard to
  // the other. Saturation needs colour and so concerns only the HSL tuner, and exposure concerns
  // none of the three.
  const Case cases[] = {
      {fk_local_brightness, 1, 1, 0}, {fk_local_contrast, 1, 1, 0},
      {fk_local_saturation, 1, 0, 0}, {fk_local_exposure, 0, 0, 0},
      {fk_local_toning_hue, 0, 0, 1},
  };
  for (const Case& c : cases) {
    // The parameters outlive one round of the loop, so the previous correction is removed before
    // the next is added.
    params_.fAdjust.fLocalCorrections.ClearLists();
    fk_local_correction correction;
    correction.SetParameter(c.parameter, 0.5f);
    if (c.parameter == fk_local_toning_hue)
      correction.SetParameter(fk_local_toning_saturation, 0.5f);
    params_.fAdjust.fLocalCorrections.List(fk_local_corrections::kPaintBased)
        .Append(correction);
    EXPECT_EQ(Count(AppendHSLTunerStage), c.hsl) << c.parameter;
    EXPECT_EQ(Count(AppendLuminanceTunerStage), c.luminance) << c.parameter;
    EXPECT_EQ(CountToning(), c.toning) << c.parameter;
  }
}

TEST_F(ColorAdjustInstallers, TheTunerTakesTheRendersMidGray) {
  params_.fAdjust.SetParam(kAdjustVibrance, 20);
  fk_pipe pipe;
  fk_render_context context(host_, pipe, *negative_, params_, 0);
  AppendHSLTunerStage(context, setup_);
  ASSERT_EQ(pipe.StageCount(), 1u);
  // The pipe hands back a general stage, and the cast gives null for any other type. The assertion
  // below stops the test before the pointer is used.
  const auto* stage = dynamic_cast<const fk_stage_HSLTuner*>(pipe.Stage(0));
  ASSERT_NE(stage, nullptr);
  // The expected value is worked out from the same setup and negative, so a stage built with a
  // fixed mid-gray would fail wherever the two differ.
  EXPECT_NEAR(stage->MidGray(), FindMidGrayInput(setup_, *negative_), 1e-7);
  EXPECT_EQ(stage->fDstPlanes, 3u);
  EXPECT_TRUE(stage->fSupports32);
  EXPECT_FALSE(stage->fSupports16);
}

}  // namespace color_hsl_tuner_test
