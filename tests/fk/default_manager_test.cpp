// Per-camera defaults and engine preferences kept as XMP files in the
// defaults folder, with an injected clock and temporary roots.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "defaults_source_stub.h"
#include "dng/base/dng_memory.h"
#include "fk/settings/fk_default_manager.h"
#include "fk_test_support.h"

namespace default_manager_test {

// Drives a manager that keeps preferences, per-camera defaults and previous settings as XMP files,
// and checks both what it returns and what lands on disk. The helpers read and edit the files
// directly, behind the manager's back, while the fixture's clock moves only when a test moves it.
// A second manager is used where a value has to come from the file and not from memory. Tests that
// edit the preferences file call GetPreferences first, since that call creates it.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Member order matters: the temporary folders are built before the manager and destroyed after it,
// and the clock value exists before the lambda that reads it.
class DefaultManager : public ::testing::Test {
 protected:
  // Must match the folder the manager itself uses, because the tests open its files by this path.
  std::string Folder() const {
    return folders.dir() / "config/Nelvo/Fennick/Defaults";
  }
  std::string PathOf(const char* name) const { return Folder() + "/" + name; }
  // Rewrites the preferences file with one property changed.
  void RewritePreferences(const std::string& from, const std::string& to) {
    std::string text = ReadAll(PathOf("Preferences.xmp"));
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    const std::string path = PathOf("Preferences.xmp");
    // Taken before the write, so the final stamp is two seconds past the one the manager last saw.
    const auto before = std::filesystem::last_write_time(path);
    fktest::WriteFile(path, text);
    // Newer whatever the file system's time grain.
    std::filesystem::last_write_time(path, before + std::chrono::seconds(2));
  }

  fktest::EngineFolders folders;
  double now = 100.0;
  // The lambda reads the member on each call, so changing it in a test moves the manager's clock
  // at once.
  fk_default_manager manager{[this] { return now; }};
  fktest::StubDefaultsSource camera;
};

TEST(DefaultsKey, KeyTextAndFileName) {
  fktest::StubDefaultsSource camera;
  fk_engine_preferences prefs;
  EXPECT_STREQ(DefaultsKeyText(camera, prefs).Text(), "Canon EOS 5D");
  camera.iso = 400;
  EXPECT_STREQ(DefaultsKeyText(camera, prefs).Text(), "Canon EOS 5D");
  // The speed joins the key when the preference is on and the speed is not 0; the steps before and
  // after this one show each condition failing alone.
  prefs.fDefaultsSpecificToISO = true;
  EXPECT_STREQ(DefaultsKeyText(camera, prefs).Text(), "Canon EOS 5D ISO 400");
  camera.iso = 0;
  EXPECT_STREQ(DefaultsKeyText(camera, prefs).Text(), "Canon EOS 5D");
  camera.serial = "1234";
  prefs.fDefaultsSpecificToSerial = true;
  EXPECT_STREQ(DefaultsKeyText(camera, prefs).Text(),
               "Canon EOS 5D Serial 1234");

  // Without an Exif model the key is built from the model name and the make.
  fktest::StubDefaultsSource jpeg;
  jpeg.model = "jpeg";
  jpeg.exifModel = "";
  EXPECT_STREQ(DefaultsKeyText(jpeg, fk_engine_preferences()).Text(),
               "jpeg Make Canon");

  dng_utf8_string key;
  key.AssignText("Canon EOS 5D");
  // The name is derived from the key text, so any change to that text would look for a different
  // file. Later tests expect this same name for the stub camera.
  EXPECT_STREQ(DefaultsFileName(key).Text(), "Default_5F0862A9E21C18B8.xmp");
}

TEST(DefaultsKey, Handlings) {
  struct Case {
    const char* name;
    uint32_t code;
  };
  // Letter case does not matter. Empty text gives 1, the code stored under the name
  // OpenIfHasSettings.
  for (const Case& c : {Case{"openifsupported", 2}, Case{"Always", 1},
                        Case{"DISABLE", 0}, Case{"", 1}}) {
    dng_utf8_string s;
    s.AssignText(c.name);
    EXPECT_EQ(HandlingFromName(s), c.code) << c.name;
  }
  EXPECT_STREQ(HandlingName(2), "OpenIfSupported");
}

TEST_F(DefaultManager, MissingPreferencesAreWritten) {
  fk_engine_preferences prefs;
  // With no file present, the call returns the built-in preferences and also writes them out.
  manager.GetPreferences(prefs);
  EXPECT_EQ(prefs, fk_engine_preferences());
  const std::string text = ReadAll(PathOf("Preferences.xmp"));
  for (const char* want :
       {"DefaultAutoTone>False<", "DefaultAutoGray>True<",
        "NegativeCacheMaximumSize>1.0<", "NegativeCacheLargePreviewSize>1024<",
        "JPEGHandling>OpenIfHasSettings<", "TIFFHandling>OpenIfHasSettings<"})
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
  EXPECT_EQ(text.find("<?xpacket"), std::string::npos);
}

TEST_F(DefaultManager, PreferencesReadAtMostOnceASecond) {
  fk_engine_preferences prefs;
  manager.GetPreferences(prefs);
  RewritePreferences("JPEGHandling>OpenIfHasSettings<",
                     "JPEGHandling>openifsupported<");
  // The clock goes from 100.0 to 100.5, within a second of the first read, so the edited file is
  // not picked up. The next step takes it to 101.1, past the limit.
  now += 0.5;
  manager.GetPreferences(prefs);
  EXPECT_EQ(prefs.fJPEGHandling, 1u);  // not looked at again yet
  now += 0.6;
  // Picking up the edited file raises the count by exactly one.
  const uint64_t changes = manager.ChangeCount();
  manager.GetPreferences(prefs);
  EXPECT_EQ(prefs.fJPEGHandling, 2u);
  EXPECT_EQ(manager.ChangeCount(), changes + 1);

  RewritePreferences("JPEGHandling>openifsupported<", "JPEGHandling>Always<");
  // The clock has not moved since the last read, so without this call the old value would still be
  // returned.
  manager.RefreshPreferences();
  manager.GetPreferences(prefs);
  EXPECT_EQ(prefs.fJPEGHandling, 1u);
}

TEST_F(DefaultManager, SetPreferencesKeepsOtherProperties) {
  fk_engine_preferences prefs;
  manager.GetPreferences(prefs);
  // Adds a property the manager does not know. It survives the save only if SetPreferences merges
  // into the file as it now stands, not as it was first read.
  RewritePreferences("</fks:DefaultAutoTone>",
                     "</fks:DefaultAutoTone><fks:Extra>kept</fks:Extra>");
  prefs.fDNGIgnoreSidecars = true;
  manager.SetPreferences(prefs);
  // This function takes no manager, so the saved preference has to reach it through shared state.
  EXPECT_TRUE(GetDNGIgnoreSidecars());
  const std::string text = ReadAll(PathOf("Preferences.xmp"));
  EXPECT_NE(text.find("DNGIgnoreSidecars>True<"), std::string::npos) << text;
  EXPECT_NE(text.find("kept"), std::string::npos) << text;
}

TEST_F(DefaultManager, DefaultsStoredPerCamera) {
  fk_adjust_set set;
  // No file exists for this camera yet, so these are the built-in defaults.
  manager.GetDefaults(set, camera, false);
  EXPECT_EQ(set.fProcessVersion.Word(), 0x05070000u);
  EXPECT_TRUE(set.fRedEye.IsEmpty());
  EXPECT_TRUE(set.fRetouch.IsEmpty());
  for (uint32_t i = 0; i < kAdjustFlagCount; ++i)
    if (IsEnableFlag(i)) {
      EXPECT_EQ(set.Flag(i), kFlagTrue) << i;
    }

  fk_adjust_set mine;
  mine.SetParam(kAdjustContrast, 60);
  mine.SetFlag(kFlagAutoTone, kFlagTrue);
  manager.SetDefaults(mine, camera);
  const std::string file = PathOf("Default_5F0862A9E21C18B8.xmp");
  ASSERT_TRUE(std::filesystem::exists(file));
  // The file name does not show which camera it belongs to, but the file's content does.
  EXPECT_NE(ReadAll(file).find("Canon EOS 5D"), std::string::npos);

  // A second manager reads the file: auto tone resolved to values.
  fk_default_manager other([] { return 5.0; });
  fk_adjust_set read;
  other.GetDefaults(read, camera, false);
  EXPECT_EQ(read.Flag(kFlagAutoTone), kFlagFalse);
  // The stored contrast of 60 does not come back. The set was saved with auto tone on while the
  // preference is off, so the flag reads as false and contrast as the standard 25.
  EXPECT_EQ(read.Param(kAdjustContrast), 25);
  EXPECT_EQ(read.Param(kAdjustExposure), 0);

  fk_engine_preferences prefs;
  other.GetPreferences(prefs);
  prefs.fDefaultAutoTone = true;
  other.SetPreferences(prefs);
  other.GetDefaults(read, camera, true);
  EXPECT_EQ(read.Flag(kFlagAutoTone), kFlagTrue);
}

TEST_F(DefaultManager, UnreadableDefaultsFileGivesBuiltInDefaults) {
  // Differs from the stub's usual 0, so a result of 21 shows that the camera's own defaults were
  // used.
  camera.clarity = 21;
  fk_adjust_set set;
  manager.GetDefaults(set, camera, false);
  EXPECT_EQ(set.Param(kAdjustClarity), 21);
  std::filesystem::create_directories(Folder());
  fktest::WriteFile(PathOf("Default_5F0862A9E21C18B8.xmp"), "<x:not-xmp");
  // Taken once the camera is known. The new file is noticed although the clock stands still.
  const uint64_t changes = manager.ChangeCount();
  manager.GetDefaults(set, camera, false);
  EXPECT_EQ(set.Param(kAdjustClarity), 21);
  EXPECT_EQ(set.Param(kAdjustContrast), 25);
  // A newer file for a known camera counts as a change.
  EXPECT_GT(manager.ChangeCount(), changes);
}

TEST_F(DefaultManager, PreviousSettings) {
  fk_adjust_set set;
  set.SetParam(kAdjustClarity, 45);
  manager.SetPreviousSettings(set, camera);
  ASSERT_TRUE(std::filesystem::exists(PathOf("Previous.xmp")));
  fk_default_manager other([] { return 5.0; });
  fk_adjust_set read;
  other.GetPreviousSettings(read, camera);
  EXPECT_EQ(read.Param(kAdjustClarity), 45);
}

TEST_F(DefaultManager, ResetAllDeletesOnlyItsXMPFiles) {
  fk_engine_preferences prefs;
  manager.GetPreferences(prefs);
  manager.SetDefaults(fk_adjust_set(), camera);
  // A file of another type in the same folder, which the reset has to leave alone.
  fktest::WriteFile(PathOf("notes.txt"), "keep");
  const uint64_t changes = manager.ChangeCount();
  manager.ResetAllDefaults();
  EXPECT_GT(manager.ChangeCount(), changes);
  EXPECT_FALSE(std::filesystem::exists(PathOf("Preferences.xmp")));
  EXPECT_FALSE(std::filesystem::exists(PathOf("Default_5F0862A9E21C18B8.xmp")));
  EXPECT_TRUE(std::filesystem::exists(PathOf("notes.txt")));
  // The file comes back without the clock moving, so the reset also drops the preferences held in
  // memory.
  manager.GetPreferences(prefs);
  EXPECT_TRUE(std::filesystem::exists(PathOf("Preferences.xmp")));
}

TEST_F(DefaultManager, FailedWriteKeepsTheOldFile) {
  fk_engine_preferences prefs;
  manager.GetPreferences(prefs);
  const std::string before = ReadAll(PathOf("Preferences.xmp"));
  ASSERT_FALSE(before.empty());
  // Half the bytes go out, then the disk is full.
  manager.SetWriteFunction([](int handle, const void* data, uint32_t count) {
    return write(handle, data, count / 2) >= 0 && false;
  });
  prefs.fDefaultAutoTone = true;
  manager.SetPreferences(prefs);
  EXPECT_EQ(ReadAll(PathOf("Preferences.xmp")), before);
  for (const auto& e : std::filesystem::directory_iterator(Folder()))
    EXPECT_EQ(e.path().filename().string().find("~"), std::string::npos)
        << e.path();
  // The refused change must not linger in memory either: the manager still returns the old value.
  fk_engine_preferences still;
  manager.GetPreferences(still);
  EXPECT_FALSE(still.fDefaultAutoTone);

  // A null function restores normal writing, and the same save then succeeds.
  manager.SetWriteFunction(nullptr);
  manager.SetPreferences(prefs);
  manager.GetPreferences(still);
  EXPECT_TRUE(still.fDefaultAutoTone);
}

// Two instances save their preferences at the same time, each pausing
// half-way through every write: each lands whole files of its own, and the
// file left is one of the two, complete.
TEST_F(DefaultManager, TwoInstancesSavingAtOnceLeaveOneCompleteFile) {
  // Records what each child's file looks like when complete, for comparison with the one left at
  // the end.
  std::string texts[2];
  for (int i = 0; i < 2; ++i) {
    fk_engine_preferences prefs;
    prefs.fDefaultAutoTone = i == 1;
    manager.SetPreferences(prefs);
    texts[i] = ReadAll(PathOf("Preferences.xmp"));
  }
  // If both texts were equal, the final check could not tell one instance's file from the other's.
  ASSERT_NE(texts[0], texts[1]);
  pid_t children[2];
  for (int i = 0; i < 2; ++i) {
    children[i] = fork();
    ASSERT_GE(children[i], 0);
    if (children[i] == 0) {
      fk_default_manager mine([] { return 0.0; });
      mine.SetWriteFunction([](int handle, const void* data, uint32_t count) {
        const uint32_t half = count / 2;
        const bool first = write(handle, data, half) == ssize_t(half);
        // The pause between the halves gives the other process time to write in the middle of this
        // save.
        usleep(200);
        return first && write(handle, static_cast<const char*>(data) + half,
                              count - half) == ssize_t(count - half);
      });
      fk_engine_preferences prefs;
      prefs.fDefaultAutoTone = i == 1;
      for (int n = 0; n < 100; ++n) mine.SetPreferences(prefs);
      // Leaves without running the destructors of the fixture copied by fork, which belong to the
      // parent, or the rest of the test run.
      _exit(0);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::string left = ReadAll(PathOf("Preferences.xmp"));
  EXPECT_TRUE(left == texts[0] || left == texts[1]) << left;
  // No temporary of either is left behind.
  for (const auto& e : std::filesystem::directory_iterator(Folder()))
    EXPECT_EQ(e.path().filename().string(), "Preferences.xmp");
}

TEST_F(DefaultManager, OversizedFileIsNotRead) {
  fk_engine_preferences prefs;
  // Called for its side effect: it creates the folder in which the next lines open a file.
  manager.GetPreferences(prefs);
  const std::string big = PathOf("Big.xmp");
  const int fd = open(big.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, off_t(17) << 20), 0);  // sparse
  close(fd);
  EXPECT_EQ(manager.ReadFileBytes("Big.xmp"), nullptr);
  // Cut to 100 bytes, the same file is read, so its size of 17 MiB was the reason for the refusal.
  // A missing file gives null as well, so a caller cannot tell the two apart.
  ASSERT_EQ(truncate(big.c_str(), 100), 0);
  auto block = manager.ReadFileBytes("Big.xmp");
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->ByteCount(), 100u);
  EXPECT_EQ(manager.ReadFileBytes("Missing.xmp"), nullptr);
}

TEST(DefaultManagerGlobal, RegistrationAndFallback) {
  // Needs a moment when no manager is registered. The sidecar setting is then off, and defaults
  // come straight from the camera.
  EXPECT_EQ(GetDefaultManager(), nullptr);
  EXPECT_FALSE(GetDNGIgnoreSidecars());
  fktest::StubDefaultsSource camera;
  camera.clarity = 12;
  fk_adjust_set set;
  GetDefaultsFor(set, camera, false);
  EXPECT_EQ(set.Param(kAdjustClarity), 12);
}

}  // namespace default_manager_test
