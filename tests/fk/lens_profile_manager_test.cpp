// The lens-profile managers: cached matching over a folder, refreshes,
// interpolated nodes, and per-lens default files.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "fk/lens/profiles/fk_lens_profile_db.h"
#include "fk/lens/profiles/fk_lens_profile_manager.h"
#include "fk/runtime/fk_file_system.h"
#include "fk_test_support.h"
#include "lcp_fixture.h"
#include "settings_test_support.h"

namespace lens_profile_manager_test {

using fktest::LcpFixture;
using fktest::St;
using fktest::Text;

// The digest is computed last because it is derived from the fields above it. A field changed
// afterwards needs another ComputeDigest. An empty model gives a key that the managers treat as
// invalid.
fk_lens_profile_match_key Key(const char* model, const char* lens = "") {
  fk_lens_profile_match_key key;
  key.fExifMake = Text("Canon");
  key.fExifModel = Text(model);
  key.fCameraModelName = Text(model);
  key.fLens.fLens = Text(lens);
  key.ComputeDigest();
  return key;
}

class LensProfileManager : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = GetEngineDataFolder(fk_folder_lens_profiles, true, true);
    ASSERT_TRUE(dir);
  }
  std::string Path(const std::string& name) const {
    return std::string(dir->Path().Text()) + "/" + name;
  }
  // Each manager owns a database of its own on the same file system, so a new one shares nothing
  // in memory with an earlier one and can learn only from the folder.
  std::unique_ptr<fk_lens_profile_manager> Manager() {
    return std::make_unique<fk_lens_profile_manager>(
        std::make_unique<fk_lens_profile_db>(folders.fs()));
  }

  // Declared before dir, so the folders are set up first and destroyed after the directory object
  // that refers to them.
  fktest::EngineFolders folders;
  std::unique_ptr<fk_directory> dir;
};

TEST_F(LensProfileManager, MatchesAreCachedUntilARefreshChangesTheSet) {
  fktest::WriteFile(Path("a.lcp"), LcpFixture().Text());
  auto manager = Manager();
  const auto key = Key("Canon EOS 5D", "EF 24-70mm f/2.8L USM");
  const fk_lens_profile_id id = manager->FindBestMatch(key);
  ASSERT_FALSE(id.IsEmpty());
  // The lookup has loaded the database, which leaves its index in the profile folder.
  EXPECT_TRUE(std::filesystem::exists(Path("Index.dat")));

  // The answer comes from the cache: the file is gone, the id stays.
  std::filesystem::remove(Path("a.lcp"));
  // The file is already removed, so reading the folder again would lose the match. Without a
  // Refresh the manager keeps to its earlier answer.
  EXPECT_EQ(manager->FindBestMatch(key), id);

  // A key that found nothing is asked again after a refresh finds more.
  const auto other = Key("Canon EOS 7D");
  // The miss comes before b.lcp exists. If it were kept across the refresh, the later lookup of
  // the same key would still come back empty.
  EXPECT_TRUE(manager->FindBestMatch(other).IsEmpty());
  LcpFixture seven;  // a camera-only profile
  // Replacing all the fields removes the fixture's lens entries, so the profile can match a key
  // whose lens is empty.
  seven.fFields = St("Make", "Canon") + St("Model", "Canon EOS 7D") +
                  St("UniqueCameraModel", "Canon EOS 7D") +
                  St("CameraPrettyName", "Canon EOS 7D") +
                  St("FennickProfile", "True");
  fktest::WriteFile(Path("b.lcp"), seven.Text());
  // Refresh reports true because the set differs: a.lcp has gone and b.lcp has come. That change
  // is what drops the cached matches, found and not found alike.
  EXPECT_TRUE(manager->Refresh());
  EXPECT_FALSE(manager->FindBestMatch(other).IsEmpty());
  EXPECT_TRUE(manager->FindBestMatch(key).IsEmpty());  // a.lcp is gone

  fk_lens_profile_id resolved;
  // An empty id names no profile, so it cannot be resolved.
  EXPECT_FALSE(manager->ResolveProfileID(fk_lens_profile_id(), resolved));
  EXPECT_EQ(manager->FindItemOfProfileID(id), -1);         // remembered as -1
  EXPECT_TRUE(manager->FindBestMatch(Key("")).IsEmpty());  // invalid key
}

TEST_F(LensProfileManager, InterpolatedNodesComeFromTheCache) {
  fktest::WriteFile(Path("a.lcp"), LcpFixture().Text());
  auto manager = Manager();
  const auto key = Key("Canon EOS 5D", "EF 24-70mm f/2.8L USM");
  std::unique_ptr<fk_lens_profile> profile =
      manager->GetProfileByID(manager->FindBestMatch(key));
  ASSERT_TRUE(profile);
  const fk_lens_profile_interpolator_key nodeKey(profile->GetId(), 35, -1, -1,
                                                 3);
  // This call computes the node from the profile and stores it under the key.
  auto first = manager->GetInterpolatedNode(nodeKey, *profile);
  ASSERT_TRUE(first);
  fk_lens_profile other;  // a different profile: only a cached node answers
  // The empty profile has no nodes to blend, so a non-null answer must come from the cache. The
  // lookup goes by the key, and the profile matters only on a miss.
  auto second = manager->GetInterpolatedNode(nodeKey, other);
  ASSERT_TRUE(second);
  EXPECT_TRUE(*first == *second);
  const fk_lens_profile_interpolator_key missing(profile->GetId(), 50, -1, -1,
                                                 3);
  // The counterpart of the hit above: 50 mm was never computed, and the empty profile cannot
  // supply it. Without this check, a profile that answered by itself could pass for a cache hit.
  EXPECT_EQ(manager->GetInterpolatedNode(missing, other), nullptr);
}

TEST_F(LensProfileManager, ANinthNodeInABucketEvictsTheLeastRecent) {
  fktest::WriteFile(Path("a.lcp"), LcpFixture().Text());
  auto manager = Manager();
  std::unique_ptr<fk_lens_profile> profile = manager->GetProfileByID(
      manager->FindBestMatch(Key("Canon EOS 5D", "EF 24-70mm f/2.8L USM")));
  ASSERT_TRUE(profile);
  // Nine keys of one of the node cache's 256 buckets.
  std::map<uint32_t, std::vector<fk_lens_profile_interpolator_key>> buckets;
  const std::vector<fk_lens_profile_interpolator_key>* nine = nullptr;
  // The keys differ in focal length by 0.001 each. With 256 buckets, 2049 keys are enough to force
  // nine into one (256 * 8 + 1), so the limit is never reached.
  for (int i = 0; !nine && i < 100000; ++i) {
    const fk_lens_profile_interpolator_key key(profile->GetId(), 24 + i * 0.001,
                                               -1, -1, 3);
    // The mask has to pick the same bucket as the cache does. If the cache divided its keys
    // differently, the nine would spread out and nothing would be evicted.
    auto& bucket = buckets[key.Hash32() & 0xFF];
    bucket.push_back(key);
    // A std::map does not move its elements on insertion, and the loop stops here, so the pointer
    // stays valid and the list keeps exactly nine keys.
    if (bucket.size() == 9) nine = &bucket;
  }
  ASSERT_TRUE(nine);
  fk_lens_profile other;  // only a cached node answers for it
  for (int i = 0; i < 8; ++i)
    ASSERT_TRUE(manager->GetInterpolatedNode((*nine)[i], *profile));
  // This hit makes key 0 the most recent and leaves key 1 as the oldest. Were eviction by order of
  // insertion, key 0 would be the one to go next.
  EXPECT_TRUE(manager->GetInterpolatedNode((*nine)[0], other));  // used again
  // The ninth node finds the bucket full and pushes out key 1.
  ASSERT_TRUE(manager->GetInterpolatedNode((*nine)[8], *profile));
  EXPECT_TRUE(manager->GetInterpolatedNode((*nine)[0], other));
  EXPECT_EQ(manager->GetInterpolatedNode((*nine)[1], other), nullptr);
  // After the eviction key 2 is the oldest left. Its presence also shows that the miss on key 1
  // stored nothing, as a stored miss would have pushed it out.
  EXPECT_TRUE(manager->GetInterpolatedNode((*nine)[2], other));
}

class LensDefaults : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = GetEngineDataFolder(fk_folder_lens_profile_defaults, true, true);
    ASSERT_TRUE(dir);
  }
  std::string Path(const std::string& name) const {
    return std::string(dir->Path().Text()) + "/" + name;
  }
  // The camera is fixed, so two defaults differ in key only through the lens. The tests write no
  // x.lcp: a default is stored without its profile being present. The scale of 80 gives the
  // reading back a number to check.
  static fk_lens_profile_default Default(const char* lens, const char* name) {
    fk_lens_profile_default d;
    d.fKey = Key("Canon EOS 5D", lens);
    d.fSetting.fProfile.fProfileName = Text(name);
    d.fSetting.fProfile.fFileName = Text("x.lcp");
    d.fSetting.SetScale(0, 80);
    return d;
  }

  fktest::EngineFolders folders;
  std::unique_ptr<fk_directory> dir;
};

TEST_F(LensDefaults, FilesPerKeyAndReadingThemBack) {
  fk_lens_profile_default_manager defaults;
  const auto a = Default("EF 24-70mm", "A");
  const auto b = Default("EF 50mm", "B");
  ASSERT_TRUE(defaults.SetDefault(a));
  ASSERT_TRUE(defaults.SetDefault(b));
  EXPECT_NE(LensDefaultFileName(a.fKey), LensDefaultFileName(b.fKey));
  EXPECT_TRUE(
      std::filesystem::exists(Path(LensDefaultFileName(a.fKey).Text())));
  // The name is "LensDefault_" (12 characters), 16 hexadecimal digits and ".xmp" (4), 32 in all.
  EXPECT_EQ(std::string(LensDefaultFileName(a.fKey).Text()).size(), 32u);

  fk_lens_profile_default noModel = a;
  // The digest is not computed again, so the key still carries the digest of a default that is
  // stored. The refusals must therefore come from the empty model name itself.
  noModel.fKey.fCameraModelName.Clear();
  EXPECT_FALSE(defaults.SetDefault(noModel));
  EXPECT_FALSE(defaults.HasDefault(noModel.fKey));

  // Another manager reads the files; names in any case, others skipped.
  std::filesystem::rename(Path(LensDefaultFileName(b.fKey).Text()),
                          Path("lensdefault_0123456789ABCDEF.XMP"));
  // This name has no digits after the prefix, so it is not taken for a default file, although its
  // content is a valid one.
  std::filesystem::copy_file(Path(LensDefaultFileName(a.fKey).Text()),
                             Path("LensDefault.xmp"));
  // The name has the right form but the content cannot be parsed, so the reload has to report a
  // failure and still keep the defaults from the other files.
  fktest::WriteFile(Path("LensDefault_FFFFFFFFFFFFFFFF.xmp"), "not xmp");
  fk_lens_profile_default_manager again;
  EXPECT_FALSE(again.Reload());  // the bad file, nothing thrown
  fk_lens_profile_default got;
  ASSERT_TRUE(again.GetDefault(a.fKey, got));
  EXPECT_TRUE(got == a);
  // The renamed file has digits unrelated to this key, so the key must be read from the file's
  // content and not from its name.
  ASSERT_TRUE(again.GetDefault(b.fKey, got));
  EXPECT_EQ(got.fSetting.Scale(0), 80);

  // Removing a default deletes its file as well as the entry in memory. A file left behind would
  // bring the default back at the next reload.
  EXPECT_TRUE(again.RemoveDefault(a.fKey));
  EXPECT_FALSE(again.HasDefault(a.fKey));
  EXPECT_FALSE(
      std::filesystem::exists(Path(LensDefaultFileName(a.fKey).Text())));
  // The reset deletes the renamed file under the name it has on disk. A name computed from the key
  // would miss it. The file without digits is left alone.
  EXPECT_TRUE(again.Reset(true));
  EXPECT_FALSE(
      std::filesystem::exists(Path("lensdefault_0123456789ABCDEF.XMP")));
  EXPECT_TRUE(std::filesystem::exists(Path("LensDefault.xmp")));
}

TEST_F(LensDefaults, AFailedWriteKeepsTheOldFile) {
  fk_lens_profile_default_manager defaults;
  const auto a = Default("EF 24-70mm", "A");
  ASSERT_TRUE(defaults.SetDefault(a));
  // Every write now reports failure, while the file holding "A" already exists. The changed
  // default has the same key and so belongs in that same file.
  defaults.SetWriteFunction([](int, const void*, uint32_t) { return false; });
  EXPECT_FALSE(defaults.SetDefault(Default("EF 24-70mm", "Changed")));

  // A new manager has no defaults in memory, so its answer shows what is on disk. It loads the
  // files on first use, without a call to Reload.
  fk_lens_profile_default_manager fresh;
  fk_lens_profile_default got;
  ASSERT_TRUE(fresh.GetDefault(a.fKey, got));
  EXPECT_STREQ(got.fSetting.fProfile.fProfileName.Text(), "A");
}

}  // namespace lens_profile_manager_test
