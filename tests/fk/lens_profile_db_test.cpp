// The lens-profile database over a folder of fixture profiles: matching,
// finding a stored id again, the lists, and a damaged index.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "dng/base/dng_exceptions.h"
#include "fk/lens/profiles/fk_lens_profile_db.h"
#include "fk/lens/profiles/fk_lens_profile_match_key.h"
#include "fk/runtime/fk_file_system.h"
#include "fk_test_support.h"
#include "lcp_fixture.h"
#include "settings_test_support.h"

namespace lens_profile_db_test {

using fktest::LcpFixture;
using fktest::St;
using fktest::Text;

// The digest is computed last, from the fields as they stand. Tests that alter a key and then call
// FindBestMatch compute it again first.
fk_lens_profile_match_key CameraKey(const char* model) {
  fk_lens_profile_match_key key;
  key.fExifMake = Text("Canon");
  key.fExifModel = Text(model);
  key.fCameraModelName = Text(model);
  key.ComputeDigest();
  return key;
}

class LensProfileDb : public ::testing::Test {
 protected:
  // A failed assertion here makes gtest skip the test body, so no test writes its profiles to an
  // empty root.
  void SetUp() override {
    auto dir = GetEngineDataFolder(fk_folder_lens_profiles, true, true);
    ASSERT_TRUE(dir);
    root = dir->Path().Text();
  }
  void Write(const std::string& name, const LcpFixture& f) {
    fktest::WriteFile(root + "/" + name, f.Text());
  }
  // Each call builds a new database and scans the folder afresh. Files have to be written, renamed
  // or re-dated before it for the change to be seen.
  std::unique_ptr<fk_lens_profile_db> Db() {
    auto db = std::make_unique<fk_lens_profile_db>(folders.fs());
    (void)db->Refresh();  // changed or not, the items are what we read
    return db;
  }

  // As a member it is constructed before SetUp asks for the data folder, and it stays until the
  // test is over.
  fktest::EngineFolders folders;
  std::string root;
};

TEST_F(LensProfileDb, CameraOnlyKeyFindsItsProfile) {
  // The first and third profiles share a camera and differ in the raw flag, while the second has
  // the flag but another camera. Each key thus has one right answer.
  Write("a.lcp", fktest::CameraOnlyLcp("Canon EOS Kiss X4", "True", "Kiss"));
  Write("b.lcp", fktest::CameraOnlyLcp("Canon EOS 7D", "True", "Seven"));
  Write("c.lcp",
        fktest::CameraOnlyLcp("Canon EOS Kiss X4", "False", "Kiss jpeg"));
  auto db = Db();
  ASSERT_EQ(db->ItemCount(), 3u);

  const fk_lens_profile_match_key key = CameraKey("Canon EOS Kiss X4");
  fk_lens_profile_entry e;
  ASSERT_TRUE(db->GetEntryRecord(0, e));
  EXPECT_EQ(fk_lens_profile_db::ScoreMatch(key, e.fInfo, false, false, false,
                                           false, false, true),
            6);  // make, make, model, unique model; +2 for no image size
  EXPECT_STREQ(db->FindBestMatch(key).fProfileName.Text(), "Kiss");

  fk_lens_profile_match_key jpeg = key;
  // Turning off the raw flag must move the match from the profile marked True to the one marked
  // False for the same camera.
  jpeg.fIsRaw = false;
  jpeg.ComputeDigest();
  EXPECT_STREQ(db->FindBestMatch(jpeg).fProfileName.Text(), "Kiss jpeg");
  // A camera without a profile yields an empty id and not the nearest model.
  EXPECT_TRUE(db->FindBestMatch(CameraKey("Canon EOS 60D")).IsEmpty());

  std::unique_ptr<fk_lens_profile> loaded = db->GetProfile(0);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->GetId(), db->GetProfileID(0));  // index digest = file's
}

// A file the quick scan refuses (its version past the first 4096 bytes) is
// indexed from the whole read, with the same fields and the file's digest.
TEST_F(LensProfileDb, AFileTheScanRefusesIsIndexedWhole) {
  LcpFixture late;
  // The 4200 spaces push the version beyond the 4096 bytes the scan looks at, without changing any
  // field.
  late.fPad = std::string(4200, ' ');
  Write("late.lcp", late);
  Write("early.lcp", LcpFixture());
  auto db = Db();
  ASSERT_EQ(db->ItemCount(), 2u);
  fk_lens_profile_info early, padded;
  // Items come in file-name order, so early.lcp is item 0 although it was written second.
  ASSERT_TRUE(db->GetProfileInfo(0, early));
  ASSERT_TRUE(db->GetProfileInfo(1, padded));
  EXPECT_EQ(padded.fLensPrettyName, early.fLensPrettyName);
  EXPECT_EQ(padded.fImageWidth, early.fImageWidth);
  for (uint32_t item = 0; item < 2; ++item) {
    std::unique_ptr<fk_lens_profile> loaded = db->GetProfile(item);
    ASSERT_TRUE(loaded) << item;
    EXPECT_EQ(loaded->GetId(), db->GetProfileID(item)) << item;
  }
  // The padding alters the bytes and so the digest, even though the descriptive fields agree.
  EXPECT_NE(db->GetProfileID(0).fDigest, db->GetProfileID(1).fDigest);
}

TEST_F(LensProfileDb, ScoresAndTies) {
  // Two equal profiles: the earlier name wins.
  Write("b.lcp", LcpFixture());
  // The name that has to win is written second, so winning by order of writing would fail the
  // test.
  Write("a.lcp", LcpFixture());
  auto db = Db();
  fk_lens_profile_match_key key = CameraKey("Canon EOS 5D");
  key.fLens.fLens = Text("EF 24-70mm f/2.8L USM");
  key.ComputeDigest();
  EXPECT_STREQ(db->FindBestMatch(key).fFileName.Text(), "a.lcp");

  fk_lens_profile_info info;
  // The entry is copied into a local, so changing its format factor leaves the database as it was.
  ASSERT_TRUE(db->GetProfileInfo(0, info));
  info.fSensorFormatFactor = 1.6;
  struct Case {
    double keyFactor;
    int32_t bonus;
  };
  // A factor of 0 means unknown and earns no bonus, which makes this score the baseline for the
  // two cases.
  key.fSensorFormatFactor = 0;
  const int32_t base = fk_lens_profile_db::ScoreMatch(key, info, false, true,
                                                      true, false, true, false);
  ASSERT_GT(base, 100);
  // The same factor, 1.6, adds one point. A different one, 1.5, adds nothing but does not reject
  // the profile either.
  for (const Case& c : {Case{1.6, 1}, Case{1.5, 0}}) {
    key.fSensorFormatFactor = c.keyFactor;
    EXPECT_EQ(fk_lens_profile_db::ScoreMatch(key, info, false, true, true,
                                             false, true, false),
              base + c.bonus)
        << c.keyFactor;
  }
  // A generic lens name does not reject another name, but then the camera
  // must agree.
  fk_lens_profile_match_key generic = CameraKey("Canon EOS 5D");
  generic.fLens.fLens = Text("24-70mm f/2.8");
  // The four rationals give the range 24 to 70 and the aperture 28/10 at both ends, in agreement
  // with the generic name.
  generic.fLens.fLensInfo[0] = dng_ratio_u32(24, 1);
  generic.fLens.fLensInfo[1] = dng_ratio_u32(70, 1);
  generic.fLens.fLensInfo[2] = dng_ratio_u32(28, 10);
  generic.fLens.fLensInfo[3] = dng_ratio_u32(28, 10);
  EXPECT_GE(fk_lens_profile_db::ScoreMatch(generic, info, false, true, false,
                                           true, true, false),
            10);
  // Both model names have to change, as either could still tie the key to the camera. The make
  // stays Canon and is not enough, so the score becomes -1, a rejection.
  generic.fCameraModelName = Text("Other");
  generic.fExifModel = Text("Other");
  EXPECT_EQ(fk_lens_profile_db::ScoreMatch(generic, info, false, true, false,
                                           true, true, false),
            -1);
}

TEST_F(LensProfileDb, StoredIdsAreFoundAgain) {
  Write("old.lcp", LcpFixture());
  auto db = Db();
  fk_lens_profile_id id = db->GetProfileID(0);
  ASSERT_FALSE(id.IsEmpty());

  // Renamed: found by profile name; with two such, by digest.
  std::filesystem::rename(root + "/old.lcp", root + "/new.lcp");
  LcpFixture other;
  // Dropping items changes the bytes and the digest but keeps the profile name, which makes the
  // name alone ambiguous.
  other.fItems.resize(1);
  Write("other.lcp", other);  // same profile name, other bytes
  db = Db();
  ASSERT_EQ(db->ItemCount(), 2u);
  // The stored file name old.lcp is gone and two profiles share the profile name, so the digest
  // has to decide.
  const int32_t item = db->FindItemOfProfileID(id);
  ASSERT_GE(item, 0);
  EXPECT_STREQ(db->GetProfileID(uint32_t(item)).fFileName.Text(), "new.lcp");

  // Without a digest the newer file wins.
  fk_lens_profile_id named = id;
  // With the digest emptied and a file name that does not exist, the profile name is all that is
  // left, and it fits both files.
  named.fDigest = dng_md5_fingerprint();
  named.fFileName = Text("gone.lcp");
  // Setting new.lcp back by an hour makes other.lcp clearly newer, even on file systems with
  // coarse time stamps.
  std::filesystem::last_write_time(
      root + "/new.lcp",
      std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  db = Db();
  EXPECT_STREQ(db->GetProfileID(uint32_t(db->FindItemOfProfileID(named)))
                   .fFileName.Text(),
               "other.lcp");
  // An empty id is answered with -1, whereas an empty list of candidates throws, since no index
  // could be returned for it.
  EXPECT_EQ(db->FindItemOfProfileID(fk_lens_profile_id()), -1);
  EXPECT_THROW((void)db->GetIndexWithHighestModTime({}), dng_exception);
}

TEST_F(LensProfileDb, Lists) {
  // The Make field says Canon while the lens name starts with Sigma. The list below must show
  // Sigma, so the lens name takes precedence over Make.
  LcpFixture sigma;
  sigma.fFields = St("Make", "Canon") + St("CameraPrettyName", "Canon EOS 5D") +
                  St("LensPrettyName", "Sigma 12-24mm") +
                  St("FennickProfile", "True");
  Write("s.lcp", sigma);
  Write("e.lcp", LcpFixture());
  // This lens name holds no maker, so the Make field supplies Acme.
  LcpFixture acme = sigma;
  acme.fFields = St("Make", "Acme") + St("CameraPrettyName", "Cam") +
                 St("LensPrettyName", "Lens") + St("FennickProfile", "True");
  Write("x.lcp", acme);
  auto db = Db();
  const fk_lens_profile_match_key key = CameraKey("Canon EOS 5D");
  std::vector<dng_utf8_string> makes;
  // The files were written in another order, so the makes must come back sorted. Acme is listed
  // even though the key names a Canon camera.
  ASSERT_TRUE(db->ListLensMakes(key, makes));
  ASSERT_EQ(makes.size(), 3u);
  EXPECT_STREQ(makes[0].Text(), "Acme");
  EXPECT_STREQ(makes[1].Text(), "Canon");
  EXPECT_STREQ(makes[2].Text(), "Sigma");
  std::vector<dng_utf8_string> names;
  ASSERT_TRUE(db->ListProfileNames(Text("Canon"), Text("EF 24-70mm f/2.8L USM"),
                                   key, names));
  ASSERT_EQ(names.size(), 1u);
  std::vector<fk_lens_profile_id> ids;
  ASSERT_TRUE(
      db->ListProfileIDs(Text("Sigma"), Text("Sigma 12-24mm"), key, ids));
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_STREQ(ids[0].fFileName.Text(), "s.lcp");
}

// A damaged index claims billions of alternate ids.
class damaged_db : public fk_lens_profile_db {
 public:
  using fk_lens_profile_db::fk_lens_profile_db;

 protected:
  // The base class parses first and the damage is written over its result, so the rest of the
  // record stays valid and the entry is still indexed.
  void ParseFields(const fk_file& file, fk_index_fields& fields) override {
    fk_lens_profile_db::ParseFields(file, fields);
    // The number is below 4294967296 and so fits 32 bits; it is not turned away for being out of
    // range and has to be capped by other means.
    fields[Text("alt_lens_id_count")] = Text("4000000000");
    fields[Text("alt_lens_id1")] = Text("9");
  }
};

TEST_F(LensProfileDb, AlternateIdCountIsCappedByTheFields) {
  Write("a.lcp", LcpFixture());
  damaged_db db(folders.fs());
  (void)db.Refresh();
  fk_lens_profile_entry e;
  ASSERT_TRUE(db.GetEntryRecord(0, e));
  EXPECT_LE(e.fInfo.fLens.fAlternateIDs.size(), 20u);
  // The entry named alt_lens_id1 lands at index 1, so these fields are numbered from zero.
  ASSERT_GE(e.fInfo.fLens.fAlternateIDs.size(), 2u);
  EXPECT_STREQ(e.fInfo.fLens.fAlternateIDs[1].Text(), "9");
}

}  // namespace lens_profile_db_test
