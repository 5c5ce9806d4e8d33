// The built-in camera-profile table and what a negative receives from it.
#include "fk/camera/fk_builtin_camera_profiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dng/base/dng_host.h"
#include "dng/negative/dng_negative.h"
#include "fk/camera/fk_camera_profile.h"
#include "fk/settings/fk_folder_lists.h"
#include "fk_test_support.h"

namespace builtin_camera_profiles_test {

dng_utf8_string Text(const char* text) {
  dng_utf8_string s;
  s.AssignText(text);
  return s;
}

using fktest::MakeNegative;

// Keeps the negative's index order, so comparing the list checks the order of the profiles as well
// as their names.
std::vector<std::string> Names(const dng_negative& negative) {
  std::vector<std::string> names;
  for (uint32_t i = 0; i < negative.ProfileCount(); ++i)
    names.push_back(negative.ProfileByIndex(i).ProfileName().Text());
  return names;
}

// The lists are engine-wide state. Clearing them before and after each test keeps these
// expectations independent of other tests, and other tests independent of these.
class BuiltInCameraProfiles : public ::testing::Test {
 protected:
  // No external lists from earlier tests.
  void SetUp() override { DestroyEngineLists(); }
  void TearDown() override { DestroyEngineLists(); }
  dng_host host;
};

TEST_F(BuiltInCameraProfiles, TableHasEveryKey) {
  EXPECT_EQ(BuiltInCameraProfileKeyCount(), 305u);
}

TEST_F(BuiltInCameraProfiles, RowsMatchByModelIgnoringCaseExceptLeaf) {
  // matrices tells whether the first colour matrix is filled in. A model that matches no row still
  // yields a profile, named FNK 2.4 and without a matrix, which is how "LEAF" and "Unknown Camera"
  // show that they missed. A matching row may also lack matrices, as the two Leica rows do.
  struct Case {
    const char* model;
    const char* name;
    bool matrices;
  } cases[] = {
      {"canon eos 7d", "Matrix", true},
      {"Leaf", "Beta", false},
      {"LEAF", "FNK 2.4", false},  // "Leaf" is compared with case
      {"Unknown Camera", "FNK 2.4", false},
      {"Nikon D40", "FNK 3.7", false},
      {"Leica D-LUX 5", "Matrix", false},  // a scrambled key
      {"Leica V-LUX 2", "Matrix", false},
      {"PENTAX K2000", "Pentax 1.0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    fk_camera_profile main, second;
    MakeBuiltInCameraProfileForModel(Text(c.model), main, second);
    EXPECT_STREQ(main.ProfileName().Text(), c.name);
    EXPECT_EQ(main.ColorMatrix1().HasEntries(), c.matrices);
  }
}

TEST_F(BuiltInCameraProfiles, SevenDStoresItsForwardMatrices) {
  fk_camera_profile main, second;
  MakeBuiltInCameraProfileForModel(Text("Canon EOS 7D"), main, second);
  EXPECT_EQ(main.CalibrationIlluminant1(), 17u);
  EXPECT_EQ(main.CalibrationIlluminant2(), 21u);
  // Exact equality is intended: the values must arrive as the literals in the table, not as the
  // result of a calculation.
  EXPECT_EQ(main.ForwardMatrix1()[0][0], 0.5445);
  EXPECT_EQ(main.ForwardMatrix2()[2][2], 1.0207);
  EXPECT_STREQ(main.ProfileCalibrationSignature().Text(), "org.tintw");
  EXPECT_STREQ(main.Copyright().Text(), kBuiltInProfileLaterCopyright);
  // This model fills only the main profile, so the second one keeps its empty matrix.
  EXPECT_TRUE(second.ColorMatrix1().IsEmpty());
}

TEST_F(BuiltInCameraProfiles, NegativesReceiveProfilesInOrder) {
  // names is the complete expected list in index order, so an extra, missing or reordered profile
  // fails the case. Unlike the lookup by model, which falls back to FNK 2.4, adding profiles for
  // an unknown model adds nothing.
  struct Case {
    const char* model;
    uint32_t channels;
    std::vector<std::string> names;
  } cases[] = {
      {"Canon EOS-1D", 3, {"FNK 4.4", "FNK 3.0", "FNK 2.4"}},
      {"Pentax K10D", 3, {"FNK 4.4", "FNK 3.7", "Pentax 1.00"}},
      {"Kodak DCS315C", 3, {"FNK 4.4", "FNK 2.4"}},
      {"Samsung GX10", 3, {"FNK 4.4"}},
      {"Kodak NC2000", 3, {"FNK 4.4", "FNK 4.3"}},
      {"Phase One H20", 3, {"FNK 4.4", "FNK 4.1"}},
      // Four-colour matrices fit only a four-channel negative.
      {"Canon PowerShot G1", 3, {}},
      {"Canon PowerShot G1", 4, {"FNK 4.4", "FNK 2.4"}},
      {"Canon EOS-1D", 1, {}},
      {"Unknown Camera", 3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + std::to_string(c.channels));
    auto negative = MakeNegative(host, c.model, c.channels);
    AddBuiltInCameraProfiles(host, *negative);
    EXPECT_EQ(Names(*negative), c.names);
  }

  // Model and channel count equal the first case above, which receives three profiles, so the last
  // argument alone accounts for the empty result.
  auto outputReferred = MakeNegative(host, "Canon EOS-1D", 3, 1);
  AddBuiltInCameraProfiles(host, *outputReferred);
  EXPECT_EQ(outputReferred->ProfileCount(), 0u);
}

TEST_F(BuiltInCameraProfiles, LegacyCopiesCarryDerivedForwardMatrices) {
  auto negative = MakeNegative(host, "Canon EOS-1D");
  AddBuiltInCameraProfiles(host, *negative);
  ASSERT_EQ(negative->ProfileCount(), 3u);
  // By the order tested above, index 0 is FNK 4.4, index 1 is FNK 3.0 and index 2 is FNK 2.4. The
  // first shares its colour matrix with the second but has forward matrices, which the second
  // lacks. The references point into the negative and are valid only while it lives.
  const dng_camera_profile& modern = negative->ProfileByIndex(0);
  const dng_camera_profile& tuned = negative->ProfileByIndex(1);
  const dng_camera_profile& untuned = negative->ProfileByIndex(2);
  EXPECT_TRUE(IsValidForwardMatrix(modern.ForwardMatrix1()));
  EXPECT_TRUE(IsValidForwardMatrix(modern.ForwardMatrix2()));
  EXPECT_EQ(modern.ColorMatrix1(), tuned.ColorMatrix1());
  EXPECT_TRUE(tuned.ForwardMatrix1().IsEmpty());
  EXPECT_NE(tuned.ColorMatrix1(), untuned.ColorMatrix1());

  auto pentax = MakeNegative(host, "Pentax K10D");
  AddBuiltInCameraProfiles(host, *pentax);
  ASSERT_EQ(pentax->ProfileCount(), 3u);
  EXPECT_TRUE(
      pentax->ProfileByIndex(0).ProfileCalibrationSignature().IsEmpty());
  EXPECT_TRUE(pentax->ProfileByIndex(0).Copyright().IsEmpty());
  EXPECT_STREQ(pentax->ProfileByIndex(2).ProfileCalibrationSignature().Text(),
               "org.tintw");

  // One colour matrix of illuminant 0: the copy derives with D50.
  auto kodak = MakeNegative(host, "Kodak DCS315C");
  AddBuiltInCameraProfiles(host, *kodak);
  const dng_camera_profile& k = kodak->ProfileByIndex(0);
  // The empty second matrix says there is just one calibration. The result is rounded to four
  // decimals, so 0.54447 would become 0.5445; without the same rounding here the exact comparison
  // below would fail.
  dng_matrix expected =
      ForwardMatrixFromColorMatrix(k.ColorMatrix1(), dng_matrix(), 0);
  expected.Round(10000);
  EXPECT_EQ(k.ForwardMatrix1(), expected);
}

// The matrix profile is added only when the negative would otherwise have none. The embedded
// profile below has a name and no matrices, yet its presence is enough to keep the built-in one
// out. The last model shows that a negative may also end up with no profile.
TEST_F(BuiltInCameraProfiles, MatrixProfileIsOnlyAFallback) {
  auto bare = MakeNegative(host, "Canon EOS 7D");
  AddBuiltInCameraProfiles(host, *bare);
  ASSERT_EQ(Names(*bare), (std::vector<std::string>{"Matrix"}));
  EXPECT_TRUE(bare->ProfileByIndex(0).WasBuiltinMatrix());

  auto withFileProfile = MakeNegative(host, "Canon EOS 7D");
  auto embedded = std::make_unique<dng_camera_profile>();
  embedded->SetProfileName("Embedded");
  withFileProfile->AddProfile(std::move(embedded));
  AddBuiltInCameraProfiles(host, *withFileProfile);
  EXPECT_EQ(Names(*withFileProfile), (std::vector<std::string>{"Embedded"}));

  auto beta = MakeNegative(host, "Phase One P65+");
  AddBuiltInCameraProfiles(host, *beta);
  EXPECT_EQ(beta->ProfileCount(), 0u);
}

TEST_F(BuiltInCameraProfiles, LegacyNames) {
  // The comparison ignores case. Among the FNK names the cases put the boundary between 4.3, which
  // is legacy, and 4.4, which is not. An empty name is not legacy.
  struct Case {
    const char* name;
    bool legacy;
  } cases[] = {{"Embedded", true}, {"embedded", true}, {"FNK 2.4", true},
               {"fnk 4.3", true},  {"FNK 4.4", false}, {"FNK 4.6", false},
               {"Matrix", false},  {"Beta", false},    {"Pentax 1.00", false},
               {"", false}};
  for (const Case& c : cases)
    EXPECT_EQ(IsLegacyProfileName(Text(c.name)), c.legacy) << c.name;
}

}  // namespace builtin_camera_profiles_test
