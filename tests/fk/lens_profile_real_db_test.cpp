// The lens-profile database and managers on real folders: the shared camera
// DNG finds its fixture profile, the settings choose through the installed
// managers, and a file layer that counts opens shows what the caches spare.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "analysis_test_negative.h"
#include "dng/io/dng_file_stream.h"
#include "dng/io/dng_parse_utils.h"
#include "fk/host/fk_host.h"
#include "fk/host/fk_negative.h"
#include "fk/host/fk_read_negative.h"
#include "fk/lens/fk_lens_profile_setup.h"
#include "fk/lens/profiles/fk_lens_profile_db.h"
#include "fk/lens/profiles/fk_lens_profile_manager.h"
#include "fk/lens/profiles/fk_lens_profile_match_key.h"
#include "fk/lens/profiles/fk_lens_sensor_geometry.h"
#include "fk/runtime/fk_file_system.h"
#include "fk_test_support.h"
#include "lcp_fixture.h"
#include "tests/dng/dng_test_util.h"

namespace lens_profile_real_db_test {

using fktest::CameraOnlyLcp;

// ---- a file layer that counts stream opens per file name

struct OpenCounts {
  // The key is the bare file name without its folder, so files of the same name in different
  // folders are counted together.
  std::map<std::string, int> byName;
  int Of(const std::string& name) const {
    // The lookup uses find because operator[] would insert an entry and is not available in a
    // const method. A name that was never opened counts 0.
    auto it = byName.find(name);
    return it == byName.end() ? 0 : it->second;
  }
  int Total() const {
    int n = 0;
    for (const auto& [name, count] : byName) n += count;
    return n;
  }
};

// Wraps another file and passes everything on to it, adding to the count at each OpenStream. It
// owns the inner file but only refers to the counts, which must outlive it.
class CountingFile : public fk_file {
 public:
  CountingFile(std::unique_ptr<fk_file> inner, OpenCounts& counts)
      : fInner(std::move(inner)), fCounts(counts) {}
  std::unique_ptr<dng_stream> OpenStream(uint32_t mode,
                                         uint32_t bufferSize) const override {
    // Counted before the inner call, so an open that then fails is counted too. The const method
    // may change the counts because it holds them by reference.
    ++fCounts.byName[fInner->Name().Text()];
    return fInner->OpenStream(mode, bufferSize);
  }
  std::unique_ptr<fk_directory> Parent() const override;
  dng_utf8_string Name() const override { return fInner->Name(); }
  void Delete() const override { fInner->Delete(); }
  dng_utf8_string Path() const override { return fInner->Path(); }
  uint64_t CreationTime() const override { return fInner->CreationTime(); }
  uint64_t ModificationTime() const override {
    return fInner->ModificationTime();
  }
  // The other file is usually a wrapper as well. It is unwrapped first, so the inner file is
  // compared with one of its own kind; a file that is not wrapped is passed on as it is.
  bool SameAs(const fk_file& other) const override {
    const auto* o = dynamic_cast<const CountingFile*>(&other);
    return fInner->SameAs(o ? *o->fInner : other);
  }

 private:
  std::unique_ptr<fk_file> fInner;
  OpenCounts& fCounts;
};

// Hands out only wrapped files and directories, so whatever is reached from a counting directory
// goes on being counted, through clones, subfolders and parents too.
class CountingDirectory : public fk_directory {
 public:
  CountingDirectory(std::unique_ptr<fk_directory> inner, OpenCounts& counts)
      : fInner(std::move(inner)), fCounts(counts) {}
  std::unique_ptr<fk_directory> Clone() const override {
    return Wrap(fInner->Clone());
  }
  std::unique_ptr<fk_file> File(const char* name, bool create,
                                bool silent) const override {
    return Wrap(fInner->File(name, create, silent));
  }
  bool FindFile(const char* name,
                std::unique_ptr<fk_file>& file) const override {
    // The result goes into a local pointer first, so when nothing is found the caller's pointer
    // keeps what it held.
    std::unique_ptr<fk_file> found;
    if (!fInner->FindFile(name, found)) return false;
    file = Wrap(std::move(found));
    return true;
  }
  std::unique_ptr<fk_directory> Directory(const char* name, bool create,
                                          bool silent) const override {
    return Wrap(fInner->Directory(name, create, silent));
  }
  bool FindDirectory(const char* name,
                     std::unique_ptr<fk_directory>& dir) const override {
    std::unique_ptr<fk_directory> found;
    if (!fInner->FindDirectory(name, found)) return false;
    dir = Wrap(std::move(found));
    return true;
  }
  dng_utf8_string Path() const override { return fInner->Path(); }
  void List(dng_utf8_string_list& files,
            dng_utf8_string_list* folders) const override {
    // Listing returns names and opens no stream through the wrapper, so it does not add to the
    // counts.
    fInner->List(files, folders);
  }
  bool SameAs(const fk_directory& other) const override {
    const auto* o = dynamic_cast<const CountingDirectory*>(&other);
    return fInner->SameAs(o ? *o->fInner : other);
  }

  // Takes over the inner object and passes on the same counts, so all wrappers of one file system
  // add to one tally.
  std::unique_ptr<fk_file> Wrap(std::unique_ptr<fk_file> f) const {
    return std::make_unique<CountingFile>(std::move(f), fCounts);
  }
  std::unique_ptr<fk_directory> Wrap(std::unique_ptr<fk_directory> d) const {
    return std::make_unique<CountingDirectory>(std::move(d), fCounts);
  }

 private:
  std::unique_ptr<fk_directory> fInner;
  OpenCounts& fCounts;
};

// Defined outside the class because it creates a CountingDirectory, which is not yet complete
// where CountingFile is declared.
std::unique_ptr<fk_directory> CountingFile::Parent() const {
  return std::make_unique<CountingDirectory>(fInner->Parent(), fCounts);
}

// Made after the folders' own file system, so it is the current one.
class CountingFileSystem : public fk_file_system {
 public:
  // Only refers to the inner file system, which therefore has to outlive it.
  explicit CountingFileSystem(fk_file_system& inner) : fInner(inner) {}
  std::unique_ptr<fk_directory> DirectoryAt(const char* path,
                                            bool silent) const override {
    return Wrap(fInner.DirectoryAt(path, silent));
  }
  std::unique_ptr<fk_directory> SpecialDirectory(uint32_t kind, bool create,
                                                 bool silent) const override {
    return Wrap(fInner.SpecialDirectory(kind, create, silent));
  }
  std::unique_ptr<fk_file> FileAt(const char* path, bool create,
                                  bool silent) const override {
    return std::make_unique<CountingFile>(fInner.FileAt(path, create, silent),
                                          counts);
  }
  uint64_t CurrentTime() const override { return fInner.CurrentTime(); }

  // Mutable because the const methods hand out references through which it is changed. Assigning
  // {} to it resets the tally in place, so wrappers made earlier go on counting into the same
  // object. They must not outlive this file system.
  mutable OpenCounts counts;

 private:
  std::unique_ptr<fk_directory> Wrap(std::unique_ptr<fk_directory> d) const {
    return std::make_unique<CountingDirectory>(std::move(d), counts);
  }
  fk_file_system& fInner;
};

// ---- the shared camera DNG

// The file read as the application reads an image's metadata; null when
// the data folder is missing.
std::unique_ptr<fk_negative> ReadColorChart() {
  const std::string path = twtest::CameraDngPath();
  // A missing file is not an error here: the tests pass the null result to the skip macro.
  if (!std::filesystem::exists(path)) return nullptr;
  fk_host host;
  host.SetForPreview(true);
  // The tests need the metadata alone, so the host is told that the image data is not wanted.
  host.SetNeedsImage(false);
  host.SetSourceName(path.c_str());
  dng_file_stream stream(path.c_str());
  return ReadNegative(host, stream);
}

class LensRealDb : public ::testing::Test {
 protected:
  void SetUp() override {
    auto dir = GetEngineDataFolder(fk_folder_lens_profiles, true, true);
    ASSERT_TRUE(dir);
    root = dir->Path().Text();
  }
  // The installed managers are global to the process and would carry over into the next test. They
  // are ended here, while the folders still exist, and TearDown also runs after a failed ASSERT.
  // Each is checked first because some tests install neither.
  void TearDown() override {
    if (fk_lens_profile_manager::IsInitialized())
      fk_lens_profile_manager::Terminate();
    if (fk_lens_profile_default_manager::IsInitialized())
      fk_lens_profile_default_manager::Terminate();
  }
  void Write(const std::string& name, const fktest::LcpFixture& f) {
    fktest::WriteFile(root + "/" + name, f.Text());
  }

  fktest::EngineFolders folders;
  std::string root;
};

TEST_F(LensRealDb, TheCameraDngFindsItsCameraProfile) {
  const auto negative = ReadColorChart();
  TW_SKIP_WITHOUT_CHART(negative);

  EXPECT_FALSE(MakeSensorScale(*negative).has_value());  // not a table row
  fk_lens_profile_match_key key;
  key.FromNegative(*negative);
  EXPECT_STREQ(key.fExifMake.Text(), "Canon");
  EXPECT_STREQ(key.fExifModel.Text(), "Canon EOS Kiss X4");
  EXPECT_STREQ(key.fCameraModelName.Text(), "Canon EOS Kiss X4");
  // The image names no lens and gives no lens range, so the camera fields and the raw flag must
  // decide the match.
  EXPECT_TRUE(key.fLens.fLensID.IsEmpty());
  EXPECT_TRUE(key.fLens.fLens.IsEmpty());
  EXPECT_FALSE(key.fLens.HasLensInfo());
  EXPECT_TRUE(key.fIsRaw);
  EXPECT_EQ(key.fSensorFormatFactor, 0.0);

  // One profile fits; each of the others is wrong in a single respect, the second in its model and
  // the third in being for non-raw images. A wrong match therefore shows which rule failed.
  Write("a.lcp", CameraOnlyLcp("Canon EOS Kiss X4", "True", "Kiss"));
  Write("b.lcp", CameraOnlyLcp("Canon EOS 7D", "True", "Seven"));
  Write("c.lcp", CameraOnlyLcp("Canon EOS Kiss X4", "False", "Kiss jpeg"));
  fk_lens_profile_db db(folders.fs());
  (void)db.Refresh();
  fk_lens_profile_entry kiss;
  ASSERT_TRUE(db.GetEntryRecord(0, kiss));  // "a": the first name
  // ScoreMatch needs no database object, so this rates one entry by itself, apart from the search
  // over all entries below.
  EXPECT_EQ(fk_lens_profile_db::ScoreMatch(key, kiss.fInfo, false, false, false,
                                           false, false, true),
            6);
  EXPECT_STREQ(db.FindBestMatch(key).fProfileName.Text(), "Kiss");

  // Without the raw camera profile, neither the other model nor the
  // non-raw one is taken.
  std::filesystem::remove(root + "/a.lcp");
  (void)db.Refresh();
  // With the fitting profile gone the answer is an empty id. The search does not settle for the
  // nearest remaining entry.
  EXPECT_TRUE(db.FindBestMatch(key).IsEmpty());
}

TEST_F(LensRealDb, SettingsChooseThroughTheManagers) {
  const auto negative = ReadColorChart();
  TW_SKIP_WITHOUT_CHART(negative);
  Write("a.lcp", CameraOnlyLcp("Canon EOS Kiss X4", "True", "Kiss"));
  // Both profiles fit the camera equally well, so the order of the files decides, and "Kiss" from
  // a.lcp comes first.
  Write("b.lcp", CameraOnlyLcp("Canon EOS Kiss X4", "True", "Kiss B"));
  // The setups find both managers through their global instances, so these must be installed
  // before the first setup is asked to choose.
  fk_lens_profile_manager::Initialize();
  fk_lens_profile_default_manager::Initialize();
  fk_lens_profile_match_key key;
  key.FromNegative(*negative);

  fk_lens_profile_setup automatic;
  ASSERT_TRUE(automatic.SetAuto(key));
  EXPECT_STREQ(automatic.Current().fProfile.fProfileName.Text(), "Kiss");

  // Nothing changed: syncing keeps the automatic choice.
  fk_lens_profile_setup defaults;
  // No default is stored for this lens yet. The call still succeeds and falls back to the
  // automatic match, "Kiss".
  ASSERT_TRUE(defaults.ApplyLensDefaults(key, true));
  defaults.SyncWithNegative(negative.get(), true);
  EXPECT_EQ(defaults.Mode(), fk_lens_profile_setup::kLensDefaults);

  // A new default for the lens differs: the earlier choice stays, custom.
  fk_lens_profile_default stored;
  stored.fKey = key;
  // Index 1 is b.lcp, as entries follow the order of the file names. The name is asserted below so
  // that a change of order fails there and not in a later check.
  auto kissB = fk_lens_profile_manager::Get().GetProfile(1);
  ASSERT_TRUE(kissB);
  stored.fSetting.fProfile = kissB->GetId();
  ASSERT_STREQ(stored.fSetting.fProfile.fProfileName.Text(), "Kiss B");
  ASSERT_TRUE(fk_lens_profile_default_manager::Get().SetDefault(stored));
  fk_lens_profile_setup unsynced = defaults;
  // With the flag false, syncing leaves the setup untouched although the stored default now
  // differs from it.
  unsynced.SyncWithNegative(negative.get(), false);  // not enabled
  EXPECT_EQ(unsynced, defaults);
  defaults.SyncWithNegative(negative.get(), true);
  // Turning to custom keeps the picture as it was: the setup holds on to "Kiss" and no longer
  // follows the lens defaults, which now name "Kiss B".
  EXPECT_EQ(defaults.Mode(), fk_lens_profile_setup::kCustom);
  EXPECT_STREQ(defaults.Current().fProfile.fProfileName.Text(), "Kiss");

  // A custom choice stays when its profile is gone.
  std::filesystem::remove(root + "/a.lcp");
  EXPECT_TRUE(fk_lens_profile_manager::Get().Refresh());
  // The chosen profile can no longer be found, yet neither the update nor the sync replaces it, so
  // the choice works again if the file returns.
  EXPECT_FALSE(defaults.IsCurrentResolvable());
  EXPECT_FALSE(defaults.UpdateForNegative(key));
  defaults.SyncWithNegative(negative.get(), true);
  EXPECT_EQ(defaults.Mode(), fk_lens_profile_setup::kCustom);
  EXPECT_STREQ(defaults.Current().fProfile.fProfileName.Text(), "Kiss");
  // The automatic one chooses again.
  EXPECT_TRUE(automatic.UpdateForNegative(key));
  // In automatic mode the match is made anew, and b.lcp is the one fitting profile left.
  EXPECT_STREQ(automatic.Current().fProfile.fProfileName.Text(), "Kiss B");
}

TEST_F(LensRealDb, CountedOpens) {
  Write("a.lcp", CameraOnlyLcp("Canon EOS Kiss X4", "True", "Kiss"));
  Write("b.lcp", CameraOnlyLcp("Canon EOS 7D", "True", "Seven"));
  // Declared before the managers, so the counts outlive the database objects that refer to them.
  CountingFileSystem fs(folders.fs());
  fk_lens_profile_match_key key;
  key.fExifMake.AssignText("Canon");
  key.fExifModel.AssignText("Canon EOS Kiss X4");
  key.fCameraModelName = key.fExifModel;
  // Computed once all the fields are set, as the digest is derived from them.
  key.ComputeDigest();

  fk_lens_profile_id id;
  {
    // The inner block ends this manager before the restart below, so what is known later has to
    // come from the folder.
    fk_lens_profile_manager manager(std::make_unique<fk_lens_profile_db>(fs));
    EXPECT_EQ(fs.counts.Total(), 0);  // lazy: nothing read yet
    id = manager.FindBestMatch(key);
    EXPECT_STREQ(id.fProfileName.Text(), "Kiss");
    EXPECT_EQ(fs.counts.Of("Index.dat"), 2);  // read, then written
    EXPECT_EQ(fs.counts.Of("a.lcp"), 1);
    // Building the index opens each profile once, including the one for the other camera.
    EXPECT_EQ(fs.counts.Of("b.lcp"), 1);

    fs.counts = {};
    EXPECT_EQ(manager.FindBestMatch(key), id);
    // The repeated lookup is answered from the match cache, without a look at the index or the
    // profiles.
    EXPECT_EQ(fs.counts.Total(), 0);
  }

  // A restart with unchanged folders reads the index and no profile.
  fs.counts = {};
  fk_lens_profile_manager restarted(std::make_unique<fk_lens_profile_db>(fs));
  EXPECT_EQ(restarted.FindBestMatch(key), id);
  // The index is opened to be read and not written again, since nothing changed. The total of 1
  // shows that neither profile was opened.
  EXPECT_EQ(fs.counts.Of("Index.dat"), 1);
  EXPECT_EQ(fs.counts.Total(), 1);

  // Loading the profile opens its file once; the database keeps it.
  fs.counts = {};
  ASSERT_TRUE(restarted.GetProfileByID(id));
  ASSERT_TRUE(restarted.GetProfileByID(id));
  EXPECT_EQ(fs.counts.Of("a.lcp"), 1);
  // The id leads straight to a.lcp, so b.lcp stays closed, and the second request is served
  // without another open.
  EXPECT_EQ(fs.counts.Total(), 1);
}

}  // namespace lens_profile_real_db_test
