// Profiles found by name: a profile file by path or by its name in the
// colour folders, and the film-emulation profiles of the database with the
// built-in printing-density fallback.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "chrel/core/chrel_status.h"
#include "chrel/postscript/chrel_profile_entry_points.h"
#include "chrel/profiles/chrel_generic_profiles.h"
#include "chrel/profiles/chrel_profile.h"
#include "chrel/profiles/chrel_video_profiles.h"
#include "chrel/text/chrel_string.h"
#include "tests/chrel/chrel_fixture.h"
#include "tests/chrel/isolated_folders.h"
#include "tests/chrel/profile_test_util.h"
#include "tests/outside_data.h"

namespace named_profiles_test {

using namespace chrel;

// Fixture for lookups by name. Profiles are made in memory, written below folders_.SystemFolder()
// and then opened through the library, so each test sets up just the files that its lookups should
// find.
class NamedProfilesTest : public chreltest::ChrelHoldingTest {
 protected:
  void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    // An ofstream does not create missing folders and would simply fail to open, so the parent
    // folders are made first. Folders that already exist do no harm.
    std::filesystem::create_directories(
        std::filesystem::path(path).parent_path());
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               std::streamsize(bytes.size()));
  }
  // A grey profile with the given description.
  std::vector<uint8_t> Described(const char* description) {
    // The reference keeps the text alive until the profile has been made; the profile bytes are
    // then copied into a plain vector for WriteFile.
    ChrelRef<ChrelString> text(
        ChrelMakeStringFromTexts(context_, description, nullptr));
    ChrelGrayDisplayParameters gray;
    gray.gamma = 2.2;
    gray.white[0] = 0.9642, gray.white[1] = 1, gray.white[2] = 0.8249;
    const ChrelProfileBytes b =
        ChrelMakeGrayDisplayProfile(context_, gray, 1, text.Get(), nullptr);
    return {b.begin(), b.end()};
  }
  std::string DescriptionOf(ChrelProfile* p) {
    ChrelRef<ChrelString> d(p->Description());
    // A missing description, or one without a single-byte form, becomes an empty string. Both are
    // tested because building a std::string from a null pointer is undefined.
    return d.Get() && d->SingleByte() ? d->SingleByte() : "";
  }

  chreltest::IsolatedFolders folders_;
};

TEST_F(NamedProfilesTest, OpensByPathOrByNameInTheColourFolder) {
  TW_REQUIRE_SHARED("icc");
  // A non-null starting value that is never dereferenced: the null check below then proves that
  // the failing call cleared the result and did not just leave it alone.
  ChrelProfile* result = reinterpret_cast<ChrelProfile*>(this);
  // No result or no name: bad arguments; the name is never read.
  EXPECT_EQ(ChrelOpenNamedProfile(context_, nullptr, "sRGB.icc"),
            kChrelBadParameter);
  EXPECT_EQ(ChrelOpenNamedProfile(context_, &result, nullptr),
            kChrelBadParameter);
  EXPECT_EQ(result, nullptr);

  const std::string shared = std::string(TW_SHARED_DATA_DIR) + "/icc/";
  ASSERT_EQ(ChrelOpenNamedProfile(context_, &result,
                                  (shared + "sRGB-v4.icc").c_str()),
            0u);
  // Handed over before result is reused, as the next call overwrites the pointer.
  Hold(result);
  EXPECT_EQ(result->ColorSpace(), ChrelFourCC("RGB "));

  // The call below gives this name without a folder, so the lookup has to search the colour
  // folders to reach the file.
  WriteFile(folders_.SystemFolder() + "/Grey Own.icc", Described("Grey Own"));
  ASSERT_EQ(ChrelOpenNamedProfile(context_, &result, "Grey Own.icc"), 0u);
  Hold(result);
  EXPECT_EQ(DescriptionOf(result), "Grey Own");

  const struct {
    std::string name;
  } missing[] = {
      {"Nowhere.icc"}, {""}, {shared + "missing.icc"}, {shared},  // a folder
  };
  for (const auto& m : missing) {
    // Set again for each name, since the previous failure left null behind and a call that forgot
    // to clear it would go unnoticed.
    result = reinterpret_cast<ChrelProfile*>(this);
    EXPECT_EQ(ChrelOpenNamedProfile(context_, &result, m.name.c_str()),
              kChrelUnsupportedProfile)
        << m.name;
    EXPECT_EQ(result, nullptr);
  }
}

TEST_F(NamedProfilesTest, FilmEmulationProfiles) {
  ChrelProfile* result = nullptr;
  EXPECT_EQ(
      ChrelFindFilmEmulationProfile(context_, nullptr, ChrelFourCC("ginp")),
      kChrelBadParameter);
  // An unknown tag is a bad parameter, whereas gtht below is a known tag without a profile and
  // gives kChrelMissingProfile.
  EXPECT_EQ(
      ChrelFindFilmEmulationProfile(context_, &result, ChrelFourCC("gtxx")),
      kChrelBadParameter);
  // An empty database: no theater preview, the built-in printing density.
  EXPECT_EQ(
      ChrelFindFilmEmulationProfile(context_, &result, ChrelFourCC("gtht")),
      kChrelMissingProfile);
  EXPECT_EQ(result, nullptr);
  ASSERT_EQ(
      ChrelFindFilmEmulationProfile(context_, &result, ChrelFourCC("ginp")),
      0u);
  Hold(result);
  EXPECT_EQ(DescriptionOf(result), kChrelPrintingDensityDescription);
  EXPECT_EQ(result->ColorSpace(), ChrelFourCC("RGB "));
}

TEST_F(NamedProfilesTest, FilmEmulationProfilesFromTheDatabase) {
  // The two profiles differ only in their descriptions and their file names do not contain the
  // tags, so each lookup has to go by the description.
  WriteFile(folders_.SystemFolder() + "/preview.icc",
            Described("Kodak 2383 Theater Preview (by Nelvo)"));
  WriteFile(folders_.SystemFolder() + "/density.icc",
            Described(kChrelPrintingDensityDescription));
  ChrelProfile* result = nullptr;
  ASSERT_EQ(
      ChrelFindFilmEmulationProfile(context_, &result, ChrelFourCC("gtht")),
      0u);
  Hold(result);
  EXPECT_EQ(DescriptionOf(result), "Kodak 2383 Theater Preview (by Nelvo)");
  // The database's printing density comes before the built-in one.
  ASSERT_EQ(
      ChrelFindFilmEmulationProfile(context_, &result, ChrelFourCC("ginp")),
      0u);
  Hold(result);
  // Both candidates carry the same description, so the colour space tells them apart: Described
  // makes grey profiles, while the built-in one is RGB, as the previous test shows.
  EXPECT_EQ(result->ColorSpace(), ChrelFourCC("GRAY"));
}

}  // namespace named_profiles_test
