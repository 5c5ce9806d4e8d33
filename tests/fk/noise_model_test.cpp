// The noise model: flattening curves, noise tables, the built-in tables
// and the noise curve noise reduction works with.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/dng_test_util.h"
#include "dng/metadata/dng_exif.h"
#include "dng/metadata/dng_metadata.h"
#include "dng/negative/dng_negative.h"
#include "fk/camera/fk_builtin_camera_profiles.h"
#include "fk/host/fk_host.h"
#include "fk/host/fk_negative.h"
#include "fk/noise/fk_builtin_noise_profiles.h"
#include "fk/noise/fk_flatten_noise_curve.h"
#include "fk/noise/fk_noise_model.h"
#include "fk_test_support.h"

namespace noise_model_test {

// Table rows count noise in 16-bit sample units, profile functions in units of full scale; this
// factor converts between them.
constexpr double k16 = 65535.0;

dng_utf8_string Text(const char* text) {
  dng_utf8_string s;
  s.AssignText(text);
  return s;
}

// A table row's A and B back from a profile function.
double A(const dng_noise_profile& p, uint32_t plane = 0) {
  // A function gives the variance as Scale * x + Offset, with x from 0 to 1. In 16-bit units the
  // variance grows by k16 squared and the signal by k16, so Scale keeps one factor of k16 and
  // Offset, in B below, keeps two.
  return p.NoiseFunction(plane).Scale() * k16;
}
double B(const dng_noise_profile& p, uint32_t plane = 0) {
  return p.NoiseFunction(plane).Offset() * k16 * k16;
}

TEST(FlattenNoiseCurve, GenericShapes) {
  // With a second argument of 0 the curve is the identity for either first argument; a first
  // argument of 0 leaves a pure square root.
  const fk_flatten_noise_curve identity(0, 0), constant(0.5, 0), root(0, 2);
  for (double x : {0.0, 0.1, 0.37, 0.8, 1.0}) {
    EXPECT_NEAR(identity.Evaluate(x), x, 1e-12);
    EXPECT_NEAR(constant.Evaluate(x), x, 1e-12);
    EXPECT_NEAR(root.Evaluate(x), std::sqrt(x), 1e-12);
  }
  const fk_flatten_noise_curve wavelet(0.1, 1.0);
  EXPECT_NEAR(wavelet.Evaluate(0), 0, 1e-12);
  EXPECT_NEAR(wavelet.Evaluate(1), 1, 1e-12);
  // The huge start value lets the first step pass. After that each step must be smaller than the
  // one before, so the curve is concave as well as rising.
  double last = 0, lastStep = 1e9;
  for (int i = 1; i <= 100; ++i) {
    const double v = wavelet.Evaluate(i / 100.0);
    EXPECT_GT(v, last);
    EXPECT_LT(v - last, lastStep);  // steepest at 0
    lastStep = v - last;
    last = v;
  }
}

TEST(FlattenNoiseCurve, RawNoiseCurve) {
  const fk_flatten_raw_noise_curve shot(dng_noise_function(0.01, 0));
  // Flattening integrates 1 / sqrt(0.01 * x), which is 2 * sqrt(x) / sqrt(0.01). At 1 that is 20,
  // and the normaliser is its reciprocal, 0.05, which brings the curve's end back to 1.
  EXPECT_NEAR(shot.Normaliser(), std::sqrt(0.01) / 2, 1e-15);
  for (double x : {0.0, 0.2, 0.5, 1.0})
    EXPECT_NEAR(shot.Evaluate(x), std::sqrt(x), 1e-12);

  const fk_flatten_raw_noise_curve raw(dng_noise_function(3e-5, 2e-7));
  for (double x = 0; x <= 1.0; x += 0.05)
    EXPECT_NEAR(raw.EvaluateInverse(raw.Evaluate(x)), x, 1e-12);
  EXPECT_NEAR(raw.Evaluate(1.0), 1.0, 1e-12);

  // Without shot noise the noise is constant: identity, level sqrt(offset).
  const fk_flatten_raw_noise_curve flat(dng_noise_function(0, 4e-6));
  EXPECT_NEAR(flat.Normaliser(), 2e-3, 1e-15);
  // Compared exactly, since the identity has to hand the value back without rounding.
  EXPECT_EQ(flat.Evaluate(0.3), 0.3);
  EXPECT_EQ(flat.EvaluateInverse(0.3), 0.3);
}

TEST(NoiseTable, InterpolatesReadNoiseDeviation) {
  static const fk_noise_row1 rows[] = {{100, 2, 400}, {200, 4, 1600}};
  fk_noise_table table;
  BuildNoiseTable(table, rows, 2);
  // 150 lies halfway between the rows. A is the mean of 2 and 4; the read-noise deviations are 20
  // and 40, so B is 30 squared, 900, where blending the variances would give 1000.
  const dng_noise_profile p = MakeNoiseProfileFromTable(table, 150);
  EXPECT_NEAR(A(p), 3, 1e-9);
  EXPECT_NEAR(B(p), 900, 1e-6);
  // Equal to a row: that row.
  EXPECT_NEAR(B(MakeNoiseProfileFromTable(table, 200)), 1600, 1e-6);
  // Beyond the ends: shot noise grows with ISO, read-noise variance with
  // its square.
  EXPECT_NEAR(A(MakeNoiseProfileFromTable(table, 400)), 8, 1e-9);
  EXPECT_NEAR(B(MakeNoiseProfileFromTable(table, 50)), 100, 1e-6);
  // ISO 0 takes the first row as it stands, as scaling by 0 would describe an image without noise.
  EXPECT_NEAR(B(MakeNoiseProfileFromTable(table, 0)), 400, 1e-6);
}

TEST(NoiseTable, ScalesTheFirstRowBelowTheTable) {
  // The first rows of a real table and its last.
  static const fk_noise_row1 rows[] = {{50, 0.8344, 895.33},
                                       {100, 0.8434, 803.9},
                                       {125, 1.1082, 1060.2},
                                       {3200, 26.5996, 36750.11}};
  fk_noise_table table;
  BuildNoiseTable(table, rows, 4);
  // ISO 25 is half the first row's 50, so A is 0.8344 / 2 and B is 895.33 / 4. Only the first row
  // counts: its B is larger than the second's, and a line through the two would rise toward low
  // ISO.
  const dng_noise_profile p25 = MakeNoiseProfileFromTable(table, 25);
  EXPECT_NEAR(A(p25), 0.4172, 1e-9);
  EXPECT_NEAR(B(p25), 223.8325, 1e-6);
  EXPECT_NEAR(A(MakeNoiseProfileFromTable(table, 0)), 0.8344, 1e-9);
  EXPECT_NEAR(A(MakeNoiseProfileFromTable(table, 3200)), 26.5996, 1e-9);

  static const fk_noise_row3 planes[] = {
      {200, 2.1778, 1421.89, 2.0894, 1395.97, 2.3093, 1147.28}};
  fk_noise_table three;
  BuildNoiseTable3(three, planes, 1);
  const dng_noise_profile p3 = MakeNoiseProfileFromTable(three, 400);
  ASSERT_EQ(p3.FunctionCount(), 3u);
  EXPECT_NEAR(A(p3, 2), 2 * 2.3093, 1e-9);
}

TEST(NoiseTable, BadTablesAreProgramErrors) {
  static const fk_noise_row1 unsorted[] = {
      {100, 1, 1}, {100, 2, 2}, {300, 3, 3}};
  static const fk_noise_row1 zeroIso[] = {{0, 1, 1}, {100, 2, 2}};
  fk_noise_table empty, bad, zero;
  // Building does not reject a bad table; the error comes when a profile is made from it. A
  // repeated ISO is bad, as is a row at ISO 0 or a table without rows.
  BuildNoiseTable(bad, unsorted, 3);
  BuildNoiseTable(zero, zeroIso, 2);
  for (auto f : std::initializer_list<std::function<void()>>{
           [&] { MakeNoiseProfileFromTable(empty, 100); },
           [&] { MakeNoiseProfileFromTable(bad, 200); },
           [&] { MakeNoiseProfileFromTable(zero, 1); },
       })
    EXPECT_EQ(twtest::ErrorOf(f), dng_error_program);
}

TEST(NoiseTable, DefaultProfile) {
  const dng_noise_profile p = MakeDefaultNoiseProfile();
  ASSERT_EQ(p.FunctionCount(), 1u);
  EXPECT_DOUBLE_EQ(p.NoiseFunction(0).Scale(), 2.0 / k16);
  EXPECT_DOUBLE_EQ(p.NoiseFunction(0).Offset(), 1000.0 / (k16 * k16));
}

TEST(BuiltInNoise, KeysMatchIgnoringCaseOnly) {
  EXPECT_EQ(BuiltInNoiseKeyCount(), 106u);
  const int32_t d3s = FindBuiltInNoiseKey(Text("Nikon D3S"));
  ASSERT_GE(d3s, 0);
  EXPECT_EQ(FindBuiltInNoiseKey(Text("nikon d3s")), d3s);
  EXPECT_EQ(FindBuiltInNoiseKey(Text("Nikon D3S ")), -1);
  // The count is the same as before the lookups, so a key that is not found is not added.
  EXPECT_EQ(BuiltInNoiseKeyCount(), 106u);
  const int32_t lx5 = FindBuiltInNoiseKey(Text("Panasonic DMC-LX5"));
  // Each Leica key directly follows the Panasonic key tested with it; a key inserted between such
  // a pair breaks these indices.
  EXPECT_EQ(FindBuiltInNoiseKey(Text("Leica D-LUX 5")), lx5 + 1);
  const int32_t fz100 = FindBuiltInNoiseKey(Text("Panasonic DMC-FZ100"));
  EXPECT_EQ(FindBuiltInNoiseKey(Text("LEICA V-LUX 2")), fz100 + 1);
  EXPECT_EQ(
      MakeBuiltInNoiseProfile(Text("Nikon D3S "), {}, 100).FunctionCount(), 0u);
}

TEST(BuiltInNoise, CasioTable) {
  const dng_utf8_string casio = Text("CASIO EX-FH100");
  const dng_noise_profile p = MakeBuiltInNoiseProfile(casio, {}, 150);
  ASSERT_EQ(p.FunctionCount(), 1u);
  EXPECT_NEAR(A(p), 14.8647, 1e-9);
  EXPECT_NEAR(B(p), 1284.1196, 1e-4);

  fk_noise_adjust down;
  // The shift counts in stops: -1 halves 800 to 400 before the table is read, so A can be compared
  // exactly with that of ISO 400.
  down.isoShift = -1;
  const dng_noise_profile shifted = MakeBuiltInNoiseProfile(casio, down, 800);
  const dng_noise_profile at400 = MakeBuiltInNoiseProfile(casio, {}, 400);
  EXPECT_EQ(A(shifted), A(at400));
  EXPECT_NEAR(A(at400), 2 * 19.8689, 1e-9);

  fk_noise_adjust louder;
  // The scale applies to the deviation, so the variance term A grows by its square, 4.
  louder.noiseScale = 2;
  const dng_noise_profile scaled =
      MakeAdjustedBuiltInNoiseProfile(casio, louder, 150);
  EXPECT_NEAR(A(scaled), 4 * 14.8647, 1e-9);
  // This model has a key, yet the adjusted form yields no functions, so a found key alone does not
  // promise a profile.
  EXPECT_EQ(MakeAdjustedBuiltInNoiseProfile(Text("Nikon D3S"), louder, 100)
                .FunctionCount(),
            0u);
}

TEST(BuiltInNoise, VariantsOutOfRangeAreErrorsForFourVariantModels) {
  fk_noise_adjust v4;
  // Variants count from 0, so 4 is the first value out of range for a model with four. The A200 is
  // not such a model and accepts it.
  v4.variant = 4;
  EXPECT_EQ(twtest::ErrorOf([&] {
              MakeBuiltInNoiseProfile(Text("Sony DSLR-A700"), v4, 100);
            }),
            dng_error_program);
  EXPECT_EQ(twtest::ErrorOf([&] {
              MakeBuiltInNoiseProfile(Text("sony dslr-a900"), v4, 100);
            }),
            dng_error_program);
  EXPECT_EQ(twtest::ErrorOf([&] {
              MakeBuiltInNoiseProfile(Text("Sony DSLR-A200"), v4, 100);
            }),
            0);
}

TEST(BuiltInNoise, ReferenceCameraFollowsThePhotonTransferModel) {
  const dng_utf8_string model = Text("Canon EOS 5D Mark II");
  struct Case {
    uint32_t iso;
    double readNoise;
  } cases[] = {{100, 23},   {200, 13},   {400, 7.5},  {800, 4.3},
               {1600, 2.8}, {3200, 2.5}, {25600, 2.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.iso);
    const dng_noise_profile p = MakeBuiltInNoiseProfile(model, {}, c.iso);
    // At ISO 100 this is 1.024, and B is (1.024 * 23) squared, about 555. Read noise stays at 2.5
    // from ISO 3200 on, so from there B grows with the square of ISO.
    const double a = 65535.0 * c.iso / (100.0 * 64000.0);
    EXPECT_NEAR(A(p), a, 1e-9);
    EXPECT_NEAR(B(p), (a * c.readNoise) * (a * c.readNoise), 1e-6);
  }
}

class NoiseNegative : public ::testing::Test {
 protected:
  // A reference of 0 makes a scene-referred negative and 1 an output-referred one. The speed goes
  // into the first EXIF rating, where the stated ISO is read from.
  std::unique_ptr<dng_negative> Make(const char* model, uint32_t iso,
                                     uint32_t reference = 0) {
    auto negative = fktest::MakeNegative(host, model, 3, reference);
    negative->Metadata().GetExif()->fISOSpeedRatings[0] = iso;
    return negative;
  }
  // The withheld flag is global, and a failed ASSERT leaves a test before its own reset, so it is
  // cleared here for the tests that follow.
  void TearDown() override { SetBuiltInNoiseTablesWithheld(false); }
  dng_host host;
};

TEST_F(NoiseNegative, StatedAndRelativeISO) {
  auto negative = Make("X", 200);
  // The relative ISO is the stated one times baseline noise over reference noise: 200 * 1.6 / 0.8
  // = 400. Without a stated ISO the result is 200, which is 100 * 1.6 / 0.8, so 100 stands in. A
  // reference noise of 0 is an error, as it cannot be divided by.
  negative->SetBaselineNoise(1.6);
  EXPECT_EQ(NegativeStatedISO(*negative), 200u);
  EXPECT_EQ(fk_noise_utils::GetRelativeStatedISO(*negative, 0.8), 400u);
  negative->Metadata().GetExif()->fISOSpeedRatings[0] = 0;
  EXPECT_EQ(fk_noise_utils::GetRelativeStatedISO(*negative, 0.8), 200u);
  EXPECT_EQ(twtest::ErrorOf(
                [&] { fk_noise_utils::GetRelativeStatedISO(*negative, 0); }),
            dng_error_program);
}

TEST_F(NoiseNegative, AssignsBuiltInProfilesToSceneReferredNegatives) {
  auto casio = Make("CASIO EX-FH100", 150);
  EXPECT_TRUE(AssignBuiltInNoiseProfile(*casio, {}));
  EXPECT_NEAR(A(casio->NoiseProfile()), 14.8647, 1e-9);

  auto output = Make("CASIO EX-FH100", 150, 1);
  // Model and ISO match a table, so the reference alone rules this negative out.
  EXPECT_FALSE(AssignBuiltInNoiseProfile(*output, {}));
  EXPECT_EQ(output->NoiseProfile().FunctionCount(), 0u);

  auto unknown = Make("Unknown", 150);
  EXPECT_FALSE(AssignBuiltInNoiseProfile(*unknown, {}));
}

TEST_F(NoiseNegative, RawNoiseCurveChoosesItsProfile) {
  dng_noise_profile profile;
  dng_noise_function function;
  // Both start as true, so the false expected of substituted below shows that the call writes it.
  bool substituted = true, rawModel = true;

  // Its own profile, the noisiest plane chosen.
  auto own = Make("X", 100);
  own->SetNoiseProfile(dng_noise_profile({dng_noise_function(1e-5, 1e-7),
                                          dng_noise_function(4e-5, 1e-7),
                                          dng_noise_function(2e-5, 1e-7)}));
  auto curve = fk_noise_utils::GetRawNoiseCurve(
      *own, {}, true, profile, function, substituted, rawModel);
  ASSERT_TRUE(curve);
  EXPECT_TRUE(rawModel);
  EXPECT_FALSE(substituted);
  EXPECT_EQ(function.Scale(), 4e-5);
  EXPECT_EQ(profile.FunctionCount(), 3u);

  // None of its own: the reference camera at the relative ISO.
  auto bare = Make("X", 100);
  curve = fk_noise_utils::GetRawNoiseCurve(*bare, {}, true, profile, function,
                                           substituted, rawModel);
  EXPECT_TRUE(substituted);
  EXPECT_TRUE(rawModel);
  // The negative states ISO 100 but the table is read at 125, which is 100 / 0.8. That makes A
  // about 1.28.
  EXPECT_NEAR(function.Scale() * k16, 65535.0 * 125 / 6400000.0, 1e-9);

  // Without the reference table the default stands in.
  SetBuiltInNoiseTablesWithheld(true);
  curve = fk_noise_utils::GetRawNoiseCurve(*bare, {}, true, profile, function,
                                           substituted, rawModel);
  ASSERT_TRUE(curve);
  // The flag is true for the reference camera's profile but false for the default.
  EXPECT_FALSE(substituted);
  EXPECT_DOUBLE_EQ(function.Scale(), 2.0 / k16);
  SetBuiltInNoiseTablesWithheld(false);

  // Output-referred, or not parsed from raw data: the default.
  for (bool outputReferred : {true, false}) {
    // The loop value also feeds the third argument, so each pass breaks one condition: first an
    // output-referred negative with the argument true, then a scene-referred one with it false.
    // Either is enough for the default.
    auto output = Make("X", 100, outputReferred ? 1 : 0);
    curve = fk_noise_utils::GetRawNoiseCurve(
        *output, {}, outputReferred, profile, function, substituted, rawModel);
    EXPECT_FALSE(substituted);
    EXPECT_FALSE(rawModel);
    EXPECT_DOUBLE_EQ(function.Offset(), 1000.0 / (k16 * k16));
  }
}

TEST(NoiseCameraFile, CameraFileWithoutNoiseProfileUsesTheReference) {
  fk_host host;
  TW_CAMERA_DNG_OR_SKIP(file, host, twtest::CameraStage::kMetadata);
  auto* negative = dynamic_cast<fk_negative*>(file->negative.get());
  ASSERT_TRUE(negative);
  EXPECT_STREQ(negative->ModelName().Text(), "Canon EOS Kiss X4");
  EXPECT_EQ(negative->NoiseProfile().FunctionCount(), 0u);
  EXPECT_EQ(NegativeStatedISO(*negative), 100u);
  EXPECT_TRUE(HasRawNoiseModel(*negative));
  // No table for this model: no built-in profile, nor camera profile.
  EXPECT_FALSE(AssignBuiltInNoiseProfile(*negative));
  EXPECT_EQ(negative->NoiseProfile().FunctionCount(), 0u);
  // Counted beforehand, since the file may bring profiles of its own.
  const uint32_t profiles = negative->ProfileCount();
  AddBuiltInCameraProfiles(host, *negative);
  EXPECT_EQ(negative->ProfileCount(), profiles);

  dng_noise_profile profile;
  dng_noise_function function;
  bool substituted = false, rawModel = false;
  // This overload leaves out the adjustment and the raw flag; its results match an empty
  // adjustment on a raw negative.
  auto curve = fk_noise_utils::GetRawNoiseCurve(*negative, profile, function,
                                                substituted, rawModel);
  ASSERT_TRUE(curve);
  EXPECT_TRUE(substituted);
  EXPECT_TRUE(rawModel);
  const dng_noise_profile expected =
      MakeBuiltInNoiseProfile(Text("Canon EOS 5D Mark II"), {}, 125);
  EXPECT_EQ(function.Scale(), expected.NoiseFunction(0).Scale());
  EXPECT_EQ(function.Offset(), expected.NoiseFunction(0).Offset());
  EXPECT_EQ(curve->Normaliser(),
            fk_flatten_raw_noise_curve(expected.NoiseFunction(0)).Normaliser());
}

}  // namespace noise_model_test
