// Safe replacement of files: a private temporary renamed over its target,
// with the target's permissions when asked; opening only this user's
// regular files without following links; folders others may write into.
#include "platform/safe_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/temp_folder.h"
#include "tests/unprivileged.h"

namespace safe_files_test {

namespace fs = std::filesystem;

fs::perms Mode(const std::string& path) { return fs::status(path).permissions(); }

size_t EntryCount(const std::string& folder) {
  return size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(ReplacementFile, PutsTheNewBytesInPlaceWithTheChosenPermissions) {
  twtest::TempFolder folder;
  ASSERT_TRUE(folder.ok());
  const std::string target = folder / "file";
  const struct {
    fs::perms before;
    platform::ReplacementMode mode;
    fs::perms after;
  } cases[] = {
      {fs::perms(0600), platform::ReplacementMode::kLikeTarget, fs::perms(0600)},
      {fs::perms(0640), platform::ReplacementMode::kLikeTarget, fs::perms(0640)},
      {fs::perms(0644), platform::ReplacementMode::kLikeTarget, fs::perms(0644)},
      {fs::perms(0644), platform::ReplacementMode::kPrivate, fs::perms(0600)},
  };
  for (const auto& c : cases) {
    twtest::WriteBytes(target, "old");
    fs::permissions(target, c.before);
    platform::ReplacementFile fresh(target);
    ASSERT_TRUE(fresh.Ok());
    // Private from the start, whatever the target's permissions.
    EXPECT_EQ(Mode(fresh.TemporaryPath()), fs::perms(0600));
    ASSERT_TRUE(fresh.Write("new bytes", 9));
    EXPECT_EQ(twtest::ReadBytes(target), "old");
    ASSERT_TRUE(fresh.Commit(c.mode));
    EXPECT_EQ(twtest::ReadBytes(target), "new bytes");
    EXPECT_EQ(Mode(target), c.after);
    EXPECT_EQ(EntryCount(folder.path()), 1u);
  }
}

TEST(ReplacementFile, ALinkAtTheTargetIsReplacedAndItsFileLeftAlone) {
  twtest::TempFolder folder;
  ASSERT_TRUE(folder.ok());
  const std::string victim = folder / "victim", link = folder / "link";
  twtest::WriteBytes(victim, "keep");
  fs::permissions(victim, fs::perms(0640));
  fs::create_symlink(victim, link);
  {
    platform::ReplacementFile fresh(link);
    ASSERT_TRUE(fresh.Ok());
    ASSERT_TRUE(fresh.Write("mine", 4));
    ASSERT_TRUE(fresh.Commit(platform::ReplacementMode::kPrivate));
  }
  EXPECT_FALSE(fs::is_symlink(link));
  EXPECT_EQ(twtest::ReadBytes(link), "mine");
  EXPECT_EQ(twtest::ReadBytes(victim), "keep");
  EXPECT_EQ(Mode(victim), fs::perms(0640));
}

TEST(ReplacementFile, WithoutACommitNothingChangesAndNothingIsLeft) {
  twtest::TempFolder folder;
  ASSERT_TRUE(folder.ok());
  const std::string target = folder / "file";
  twtest::WriteBytes(target, "old");
  {
    platform::ReplacementFile fresh(target);
    ASSERT_TRUE(fresh.Ok());
    ASSERT_TRUE(fresh.Write("half", 4));
  }
  EXPECT_EQ(twtest::ReadBytes(target), "old");
  EXPECT_EQ(EntryCount(folder.path()), 1u);
  // Two at once never share a temporary.
  platform::ReplacementFile a(target), b(target);
  ASSERT_TRUE(a.Ok() && b.Ok());
  EXPECT_NE(a.TemporaryPath(), b.TemporaryPath());
}

TEST(OpenOwnFile, OnlyThisUsersRegularFilesOpen) {
  twtest::TempFolder folder;
  ASSERT_TRUE(folder.ok());
  const std::string file = folder / "file", link = folder / "link";
  twtest::WriteBytes(file, "data");
  fs::create_symlink(file, link);
  fs::create_directory(folder / "sub");
  const platform::FileHandle own = platform::OpenOwnFile(file, false);
  EXPECT_NE(own, platform::kNoFile);
  platform::CloseFile(own);
  for (const std::string& path : {link, folder / "sub"}) {
    EXPECT_EQ(platform::OpenOwnFile(path, false), platform::kNoFile) << path;
    EXPECT_EQ(platform::GetLastError(), platform::kErrorAccessDenied) << path;
  }
  EXPECT_EQ(platform::OpenOwnFile(folder / "missing", false), platform::kNoFile);
  EXPECT_EQ(platform::GetLastError(), platform::kErrorFileNotFound);
}

TEST(FolderOpenToOthers, GroupOrWorldWritableFoldersAre) {
  twtest::TempFolder folder;
  ASSERT_TRUE(folder.ok());
  const struct {
    fs::perms mode;
    bool open;
  } cases[] = {{fs::perms(0700), false},
               {fs::perms(0755), false},
               {fs::perms(0775), true},
               {fs::perms(0777), true},
               {fs::perms(01777), true}};
  for (const auto& c : cases) {
    fs::permissions(folder.path(), c.mode);
    EXPECT_EQ(platform::FolderOpenToOthers(folder.path()), c.open) << int(c.mode);
  }
  fs::permissions(folder.path(), fs::perms(0700));
}

// A folder that refuses new files, with a file in it the user may write:
// saving over it writes it in place when asked to; nothing else changes.
TEST(ReplacementFile, WritesInPlaceWhereTheFolderRefusesTheTemporary) {
  twtest::TempFolder folder;
  ASSERT_TRUE(folder.ok());
  const std::string writable = folder / "writable", locked = folder / "locked";
  twtest::WriteBytes(writable, "the old contents, longer than the new");
  twtest::WriteBytes(locked, "keep");
  fs::permissions(writable, fs::perms(0666));
  fs::permissions(locked, fs::perms(0444));
  fs::permissions(folder.path(), fs::perms(0555));
  const int failedStep = twtest::RunUnprivileged([&] {
    using platform::FolderRefusal;
    platform::ReplacementFile strict(writable);
    if (strict.Ok()) return 1;  // the folder does refuse
    platform::ReplacementFile fresh(writable, FolderRefusal::kWriteInPlace);
    if (!fresh.Ok() || !fresh.InPlace()) return 2;
    if (!fresh.Write("new", 3) || !fresh.Commit(platform::ReplacementMode::kLikeTarget)) return 3;
    if (platform::ReplacementFile(locked, FolderRefusal::kWriteInPlace).Ok()) return 4;
    if (platform::ReplacementFile(folder / "missing", FolderRefusal::kWriteInPlace).Ok()) return 5;
    return 0;
  });
  fs::permissions(folder.path(), fs::perms(0700));
  EXPECT_EQ(failedStep, 0);
  EXPECT_EQ(twtest::ReadBytes(writable), "new");
  EXPECT_EQ(Mode(writable), fs::perms(0666));
  EXPECT_EQ(twtest::ReadBytes(locked), "keep");
  EXPECT_EQ(EntryCount(folder.path()), 2u);
}

// Where the temporary can be made, a replacement is never written in place.
TEST(ReplacementFile, AWritableFolderStillGetsTheReplacement) {
  twtest::TempFolder folder;
  ASSERT_TRUE(folder.ok());
  const std::string target = folder / "file";
  twtest::WriteBytes(target, "old");
  platform::ReplacementFile fresh(target, platform::FolderRefusal::kWriteInPlace);
  ASSERT_TRUE(fresh.Ok());
  EXPECT_FALSE(fresh.InPlace());
  ASSERT_TRUE(fresh.Write("new", 3));
  EXPECT_EQ(twtest::ReadBytes(target), "old");
  ASSERT_TRUE(fresh.Commit(platform::ReplacementMode::kLikeTarget));
  EXPECT_EQ(twtest::ReadBytes(target), "new");
}

}  // namespace safe_files_test
