// Profile folders, the folder walk and scan, and the conversion of
// device-model profiles through a fake system colour library.
#include "chrel/profiles/chrel_profile_folders.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "chrel/profiles/chrel_profile.h"
#include "chrel/profiles/chrel_profile_kinds.h"
#include "chrel/text/chrel_string.h"
#include "chrel_fixture.h"
#include "env_guard.h"
#include "icc_bytes.h"
#include "platform/colorlib.h"
#include "temp_folder.h"
#include "tests/outside_data.h"

using namespace chrel;
using namespace chreltest;
namespace fs = std::filesystem;

namespace profile_folders_test {

// Builds small folder trees in a temporary folder and compares the files that the walk and the
// scan report with the expected ones. Both are given Collect, which appends each report to the
// Reported passed as user data; its two vectors grow together, so one index means one file in
// both. Names then strips the root for comparison. ProfileFoldersTest adds a context and its own
// environment variables, and DeviceModelTest builds on it by installing FakeWcs, whose static
// fields supply the converted bytes and count conversions and open handles.
struct Reported {
  std::vector<std::string> paths;
  std::vector<bool> recommended;
};

// userData must point to a Reported. Paths go into a vector, so a file reported twice stays
// visible in its size; the time and the last flag are ignored.
void Collect(void* userData, const ChrelPath& path, const ChrelCalendarTime&,
             bool recommended, bool) {
  auto* r = static_cast<Reported*>(userData);
  r->paths.push_back(ChrelWideToUTF8(path));
  r->recommended.push_back(recommended);
}

// A set, because the order in which a folder lists its files is not fixed; it also hides
// duplicates, so tests that care check paths.size() as well. With root "/t", "/t/A/x.ICC" becomes
// "/A/x.ICC", while a path outside the root is kept whole and so shows up as a mismatch.
std::set<std::string> Names(const Reported& r, const std::string& root) {
  std::set<std::string> names;
  for (const std::string& p : r.paths)
    names.insert(p.compare(0, root.size(), root) == 0 ? p.substr(root.size())
                                                      : p);
  return names;
}

ChrelPath Wide(const std::string& s) { return ChrelUTF8ToWide(s); }

// The single byte is no valid profile, so files made this way can only be picked by their names.
void Touch(const std::string& path) { twtest::WriteBytes(path, "x"); }

TEST(ProfileFileNames, ByExtensionInAnyCaseOrByType) {
  // Only the last extension counts and it must match in full: "z.icm.bak" and "x.icc2" fail, and
  // so does a dot in a folder name. A file type of 'prof' is enough without an extension.
  struct Case {
    const char16_t* path;
    uint32_t type;
    bool expected;
  } cases[] = {
      {u"/a/x.ICC", 0, true},     {u"/a/y.pf", 0, true},
      {u"/a/w.Icm", 0, true},     {u"/a/z.icm.bak", 0, false},
      {u"/a/noext", 0, false},    {u"/a/noext", Sig("prof"), true},
      {u"/a.icc/file", 0, false}, {u"/a/x.icc2", 0, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChrelIsProfileFileName(c.path, c.type), c.expected)
        << ChrelWideToUTF8(c.path);
}

TEST(ProfileWalk, LinksToOtherFoldersAreWalkedOnce) {
  twtest::TempFolder temp;
  // Resolved first, because a file reached through a link is reported under its real path, and
  // Names could not strip a root that itself contains a link.
  const std::string root = fs::canonical(temp.path()).string();
  const std::string a = root + "/A", b = root + "/B";
  fs::create_directories(a + "/sub");
  fs::create_directories(b);
  for (const char* name : {"x.ICC", "y.pf", "z.icm.bak", "sub/w.icc"})
    Touch(a + "/" + name);
  Touch(b + "/b.icc");
  // toB leads out of A, and back closes a loop to A that would never end without the visited set.
  // The two file links, one good and one dangling, must add no further path.
  fs::create_directory_symlink(b, a + "/toB");
  fs::create_directory_symlink(a, a + "/sub/back");
  fs::create_symlink(a + "/x.ICC", a + "/linked.icc");
  fs::create_symlink(a + "/gone.icc", a + "/dangling.icc");

  Reported r;
  ChrelVisitedFolders visited;
  ChrelWalkProfileFolder(Collect, &r, visited, Wide(a), true, true, false);
  EXPECT_EQ(Names(r, root),
            (std::set<std::string>{"/A/x.ICC", "/A/y.pf", "/A/sub/w.icc",
                                   "/B/b.icc"}));
  EXPECT_EQ(r.paths.size(), 4u) << "each once";
  EXPECT_TRUE(std::all_of(r.recommended.begin(), r.recommended.end(),
                          [](bool v) { return v; }));
  // A, A/sub and B; coming back to A through the loop adds nothing.
  EXPECT_EQ(visited.Count(), 3u);
  Reported again;
  // Uses the same visited set on purpose: even a starting folder is passed over once it has been
  // walked.
  ChrelWalkProfileFolder(Collect, &again, visited, Wide(b), true, false, false);
  EXPECT_TRUE(again.paths.empty()) << "B was walked through the link";

  Reported flat;
  ChrelVisitedFolders fresh;
  // Needs a new set, as A is already in the old one. With the first flag false, neither sub nor
  // the linked B is entered.
  ChrelWalkProfileFolder(Collect, &flat, fresh, Wide(a), false, false, false);
  EXPECT_EQ(Names(flat, root), (std::set<std::string>{"/A/x.ICC", "/A/y.pf"}));
}

TEST(ProfileWalk, StopsTakingFoldersAfter250) {
  twtest::TempFolder temp;
  const std::string root = fs::canonical(temp.path()).string();
  // With the root there are 261 folders, 11 more than are taken. The root uses one of the 250
  // places and has no file itself, which leaves 249 files.
  for (int i = 0; i < 260; ++i) {
    const std::string folder = root + "/f" + std::to_string(1000 + i);
    fs::create_directory(folder);
    Touch(folder + "/p.icc");
  }
  Reported r;
  ChrelVisitedFolders visited;
  ChrelWalkProfileFolder(Collect, &r, visited, Wide(root), true, false, false);
  EXPECT_EQ(visited.Count(), 250u);
  EXPECT_EQ(r.paths.size(), 249u) << "the root and 249 subfolders";
}

class ProfileFoldersTest : public ChrelContextTest {
 protected:
  void SetUp() override {
    ChrelContextTest::SetUp();
    root_ = fs::canonical(temp_.path()).string();
    fs::create_directories(root_ + "/share/color/icc");
    fs::create_directories(root_ + "/data/icc");
    fs::create_directories(root_ + "/config");
    // The first entry is never created, so a lookup has to move past it to reach share.
    shareDirs_ = root_ + "/empty:" + root_ + "/share";
  }

  twtest::TempFolder temp_;
  std::string root_;
  std::string shareDirs_;
  // These four hide the real user's folders from every test of the class. A test that needs a
  // variable sets it again with a local guard, which ends before these members do.
  twtest::ScopedEnv home_{"HOME", "/nonexistent-home"};
  twtest::ScopedEnv config_{"XDG_CONFIG_HOME", nullptr};
  twtest::ScopedEnv data_{"XDG_DATA_HOME", nullptr};
  twtest::ScopedEnv dirs_{"XDG_DATA_DIRS", nullptr};
};

TEST_F(ProfileFoldersTest, FoldersAreFoundAndMadeAsAsked) {
  const std::string config = root_ + "/config", data = root_ + "/data";
  twtest::ScopedEnv c("XDG_CONFIG_HOME", config.c_str());
  twtest::ScopedEnv d("XDG_DATA_HOME", data.c_str());
  twtest::ScopedEnv s("XDG_DATA_DIRS", shareDirs_.c_str());
  ChrelPath path;
  EXPECT_FALSE(ChrelGetMakerFolder(false, true, path));
  EXPECT_TRUE(ChrelGetFolderForCode(context_, ChrelFourCC("aCol"), true, path));
  EXPECT_EQ(ChrelWideToUTF8(path), config + "/Nelvo/Color");
  // Asked for without making it, yet found, because the 'aCol' call before it made Color together
  // with this parent. The order of the two calls matters.
  EXPECT_TRUE(
      ChrelGetFolderForCode(context_, ChrelFourCC("nlvo"), false, path));
  EXPECT_EQ(ChrelWideToUTF8(path), config + "/Nelvo");
  EXPECT_TRUE(ChrelGetUserProfilesFolder(path));
  EXPECT_EQ(ChrelWideToUTF8(path), data + "/Nelvo/Color/Profiles");
  EXPECT_TRUE(ChrelGetCachePath(path));
  // The cache list sits beside the Profiles folder under the data home, not under the
  // configuration home.
  EXPECT_EQ(ChrelWideToUTF8(path), data + "/Nelvo/Color/ChrelCache11.lst");
  EXPECT_TRUE(
      ChrelGetFolderForCode(context_, ChrelFourCC("sPro"), false, path));
  EXPECT_EQ(ChrelWideToUTF8(path), root_ + "/share/color/icc");
  EXPECT_TRUE(ChrelGetUserICCFolder(path));
  EXPECT_EQ(ChrelWideToUTF8(path), data + "/icc");
  // An unknown code raises an error, whereas a folder that can't be had is answered with false.
  EXPECT_EQ(CodeOf([&] {
              (void)ChrelGetFolderForCode(context_, ChrelFourCC("what"), false,
                                          path);
            }),
            kChrelBadParameter);
}

TEST_F(ProfileFoldersTest, TheScanWalksTheSystemAndUserFolders) {
  const std::string data = root_ + "/data";
  twtest::ScopedEnv d("XDG_DATA_HOME", data.c_str());
  twtest::ScopedEnv s("XDG_DATA_DIRS", shareDirs_.c_str());
  Touch(root_ + "/share/color/icc/system.icc");
  Touch(data + "/icc/mine.icm");
  fs::create_directories(data + "/Nelvo/Color/Profiles");
  Touch(data + "/Nelvo/Color/Profiles/converted.icc");
  Reported r;
  // The user data comes before the callback here, the other way round from ChrelWalkProfileFolder.
  ChrelScanProfileFolders(&r, Collect, context_);
  EXPECT_EQ(Names(r, root_),
            (std::set<std::string>{"/share/color/icc/system.icc",
                                   "/data/icc/mine.icm"}))
      << "no device-model profiles here: the converted folder is not walked";
}

// A colour library whose device-model conversion gives fixed ICC bytes.
struct FakeWcs {
  // Static, because the library table holds plain function pointers that have no place for an
  // object. Tests change these bytes to choose what a conversion yields.
  static inline chreltest::Bytes icc;
  static inline std::u16string directory;
  static inline int conversions = 0;
  // Goes up for opened and for created handles and down on close, so any handle left open keeps it
  // above zero.
  static inline int open = 0;

  static platform::ColorProfileHandle Open(
      const platform::ColorProfileSource* source, uint32_t, uint32_t,
      uint32_t) {
    if (source->type != 1) return nullptr;
    ++open;
    // Just a non-null token: neither Close nor Data looks at the handle it is given.
    return reinterpret_cast<platform::ColorProfileHandle>(&icc);
  }
  static int32_t Close(platform::ColorProfileHandle) {
    --open;
    return 1;
  }
  // The result counts as a handle of its own, so a conversion has to close both this one and the
  // one it was made from.
  static platform::ColorProfileHandle Create(platform::ColorProfileHandle,
                                             uint32_t options) {
    if (options != 0x10000) return nullptr;
    ++conversions;
    ++open;
    return reinterpret_cast<platform::ColorProfileHandle>(&icc);
  }
  // Works in two calls: a null buffer gets the size but still returns 0, so the caller must not
  // take that 0 for a failure. The second call copies only if the stated size is large enough.
  static int32_t Data(platform::ColorProfileHandle, uint8_t* buffer,
                      uint32_t* size) {
    if (!buffer) {
      *size = uint32_t(icc.size());
      return 0;
    }
    if (*size < icc.size()) return 0;
    std::memcpy(buffer, icc.data(), icc.size());
    return 1;
  }
  // The size is in bytes and includes the terminator: a path of 10 characters needs 2 * (10 + 1) =
  // 22.
  static int32_t Directory(const char16_t*, char16_t* buffer, uint32_t* size) {
    if (*size < 2 * (directory.size() + 1)) return 0;
    std::copy(directory.begin(), directory.end(), buffer);
    buffer[directory.size()] = 0;
    return 1;
  }
};

class DeviceModelTest : public ProfileFoldersTest {
 protected:
  void SetUp() override {
    // Must come first, since it sets the root_ that the system folder is built from.
    ProfileFoldersTest::SetUp();
    // The fake library converts to a shared profile.
    TW_REQUIRE_SHARED("icc/sRGB-v2-micro.icc");
    library_.openColorProfileW = FakeWcs::Open;
    library_.closeColorProfile = FakeWcs::Close;
    library_.wcsCreateIccProfile = FakeWcs::Create;
    library_.getColorProfileFromHandle = FakeWcs::Data;
    library_.getColorDirectoryW = FakeWcs::Directory;
    system_ = root_ + "/system";
    fs::create_directories(system_);
    FakeWcs::directory = Wide(system_);
    // Static fields outlive a test, so the count starts afresh here. The open count is left alone
    // because TearDown expects it to be zero already.
    FakeWcs::conversions = 0;
    FakeWcs::icc = ReadFileBytes(SharedIccPath("sRGB-v2-micro.icc"));
    platform::SetColorLibraryForTesting(&library_);
    platform::SetDeviceModelProfilesForTesting(true);
  }
  void TearDown() override {
    // The hooks are taken out while library_ still exists, so nothing is left pointing at a
    // destroyed member.
    platform::SetDeviceModelProfilesForTesting(false);
    platform::SetColorLibraryForTesting(nullptr);
    EXPECT_EQ(FakeWcs::open, 0) << "every handle closed";
    ProfileFoldersTest::TearDown();
  }

  platform::ColorLibrary library_;
  std::string system_;
};

TEST_F(DeviceModelTest, ConvertedProfilesFollowTheirDeviceModelFiles) {
  const std::string data = root_ + "/data";
  twtest::ScopedEnv d("XDG_DATA_HOME", data.c_str());
  const std::string converted = data + "/Nelvo/Color/Profiles";
  Touch(system_ + "/foo.cdmp");
  Touch(system_ + "/plain.icc");
  timespec times[2] = {};
  // An hour old, so the converted file, written during the scan, is clearly newer than its source.
  times[0].tv_sec = times[1].tv_sec = time(nullptr) - 3600;
  ASSERT_EQ(utimensat(AT_FDCWD, (system_ + "/foo.cdmp").c_str(), times, 0), 0);

  Reported r;
  ChrelScanProfileFolders(&r, Collect, context_);
  EXPECT_EQ(FakeWcs::conversions, 1);
  // foo.cdmp itself is not reported; its converted profile stands in for it.
  EXPECT_EQ(Names(r, root_),
            (std::set<std::string>{"/system/plain.icc",
                                   "/data/Nelvo/Color/Profiles/foo.icc"}));
  {
    // The block lets go of the profile and its strings before later scans rewrite and delete the
    // file.
    ChrelRef<ChrelProfile> p(
        ChrelOpenFileProfile(context_, Wide(converted + "/foo.icc")));
    ChrelRef<ChrelString> description(p->Description());
    // The new description is "* " and the file's name without its extension; the old one moves to
    // 'desx', which is read next.
    EXPECT_STREQ(description->SingleByte(), "* foo");
    ChrelRef<ChrelString> old(p->TextTag(Sig("desx")));
    ASSERT_TRUE(old);
    EXPECT_STREQ(old->SingleByte(), "uRGB");
    ChrelRef<ChrelString> copyright(p->Copyright());
    EXPECT_STREQ(copyright->SingleByte(), "CC0 (Modified by Tintwell)");
    EXPECT_TRUE(p->CanConvertFromPCS());
  }

  // Unchanged: not converted again.
  Reported second;
  ChrelScanProfileFolders(&second, Collect, context_);
  EXPECT_EQ(FakeWcs::conversions, 1);
  // A newer device-model file is converted again.
  times[0].tv_sec = times[1].tv_sec = time(nullptr) + 3600;
  ASSERT_EQ(utimensat(AT_FDCWD, (system_ + "/foo.cdmp").c_str(), times, 0), 0);
  Reported third;
  ChrelScanProfileFolders(&third, Collect, context_);
  EXPECT_EQ(FakeWcs::conversions, 2);

  // Once foo.cdmp is gone, foo.icc goes.
  fs::remove(system_ + "/foo.cdmp");
  Reported last;
  ChrelScanProfileFolders(&last, Collect, context_);
  // The scan itself deletes the converted file; the test only removed its source.
  EXPECT_FALSE(fs::exists(converted + "/foo.icc"));
  EXPECT_EQ(Names(last, root_), (std::set<std::string>{"/system/plain.icc"}));
}

TEST_F(DeviceModelTest, Version4ProfilesGetTextsInBothForms) {
  FakeWcs::icc = ReadFileBytes(SharedIccPath("sRGB-v4.icc"));
  // Chosen to go one over the limit: "CC0" has 3 characters, " (Modified by " 14, the name 238 and
  // ")" 1, which makes 256. Cutting the old text to "CC" gives the 255 checked below.
  ChrelSetCopyrightCompany(std::string(238, 'N').c_str());
  ChrelProfile* made = nullptr;
  // No such file is made on disk, as the fake Open never looks for one. The name's two UTF-8 bytes
  // must come out as the single character U+00E9.
  ASSERT_TRUE(ChrelConvertWCSProfile(
      context_, Wide(system_ + "/Caf\xC3\xA9.cdmp"), &made));
  ChrelSetCopyrightCompany("Tintwell");
  ChrelRef<ChrelProfile> p(made);
  // 'mluc' is the version 4 text type; a version 2 description would have the type 'desc'.
  EXPECT_EQ(p->TagType(Sig("desc")), Sig("mluc"));
  EXPECT_EQ(p->TagType(Sig("cprt")), Sig("mluc"));
  ChrelRef<ChrelString> description(p->Description());
  EXPECT_EQ(std::u16string(description->DefaultUnicode()), u"* Caf\u00E9");
  ChrelRef<ChrelString> copyright(p->Copyright());
  const std::string text = copyright->SingleByte();
  EXPECT_EQ(text.size(), 255u) << "cut to leave room for the suffix";
  EXPECT_EQ(text.substr(0, 17), "CC (Modified by N");
  EXPECT_EQ(p->MajorVersion(), 4u);
  uint8_t id[16];
  p->ProfileID(id);
  // The unconverted bytes, to compare identities with.
  ChrelRef<ChrelProfile> same(ChrelMakeMemoryProfileCopy(
      context_, FakeWcs::icc.data(), uint32_t(FakeWcs::icc.size())));
  uint8_t oldID[16];
  same->ProfileID(oldID);
  EXPECT_NE(std::memcmp(id, oldID, 16), 0) << "a new identity is stamped";
}

TEST_F(DeviceModelTest, FailuresGiveNoProfile) {
  ChrelProfile* made = nullptr;
  // Shorter than the 128-byte ICC header, so the conversion succeeds but its result can't be made
  // into a profile.
  FakeWcs::icc = Bytes(100, 0);
  EXPECT_FALSE(
      ChrelConvertWCSProfile(context_, Wide(system_ + "/a.cdmp"), &made));
  EXPECT_EQ(made, nullptr);
  // Good bytes again, so that the next failure comes from the missing function alone. The source
  // handle must still be closed, which TearDown checks.
  FakeWcs::icc = ReadFileBytes(SharedIccPath("sRGB-v2-micro.icc"));
  library_.wcsCreateIccProfile = nullptr;
  EXPECT_FALSE(
      ChrelConvertWCSProfile(context_, Wide(system_ + "/a.cdmp"), &made));
  platform::SetColorLibraryForTesting(nullptr);
  EXPECT_FALSE(
      ChrelConvertWCSProfile(context_, Wide(system_ + "/a.cdmp"), &made));
}

}  // namespace profile_folders_test
