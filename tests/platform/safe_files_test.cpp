// Safe replacement of files: a private temporary renamed over its target,
// with the target's permissions when asked; opening only this user's
// regular files without following links; folders others may write into.
#include "platform/safe_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/syserror.h"
#include "tests/replacement_faults.h"
#include "tests/temp_folder.h"
#include "tests/unprivileged.h"

namespace safe_files_test {

namespace fs = std::filesystem;

fs::perms Mode(const std::string& path) { return fs::status(path).permissions(); }

size_t EntryCount(const std::string& folder) {
  return size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

ino_t InodeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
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
  const ino_t inode = InodeOf(writable);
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
  EXPECT_EQ(InodeOf(writable), inode);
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

// In place, the old bytes stay until the new ones are whole: a save
// dropped before its commit (a writer that threw), no room for the new
// length, a disk that fills midway. Only a disk that stays full once it
// filled, so that not even the old bytes go back, loses them; and says so.
TEST(ReplacementFile, InPlaceAFailedSaveKeepsTheOldBytes) {
  twtest::TempFolder folder;
  ASSERT_TRUE(folder.ok());
  const std::string target = folder / "file";
  const std::string old = "the old contents";
  const std::string fresh(5000, 'n');  // longer: the file grows first
  const struct {
    const char* name;
    twtest::ReplacementFaultPlan plan;
    bool commits, damaged;
  } cases[] = {
      {"dropped", {}, false, false},
      {"no room", {.reserveError = ENOSPC}, true, false},
      {"over the size limit", {.reserveError = EFBIG}, true, false},
      {"full midway", {.bytesBeforeFull = 3000}, true, false},
      {"full midway and after", {.bytesBeforeFull = 3000, .staysFull = true}, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    twtest::WriteBytes(target, old);
    fs::permissions(target, fs::perms(0640));
    const twtest::ReplacementFaults faults(c.plan);
    {
      platform::ReplacementFile file(target, platform::FolderRefusal::kWriteInPlace);
      ASSERT_TRUE(file.Ok());
      ASSERT_TRUE(file.InPlace());
      EXPECT_EQ(file.Handle(), platform::kNoFile);
      ASSERT_TRUE(file.Write(fresh.data(), fresh.size()));
      EXPECT_EQ(twtest::ReadBytes(target), old);
      if (c.commits) {
        EXPECT_FALSE(file.Commit(platform::ReplacementMode::kLikeTarget));
        EXPECT_EQ(platform::GetLastError(), platform::kErrorDiskFull);
      }
      EXPECT_EQ(file.Damaged(), c.damaged);
    }
    if (c.damaged) {
      EXPECT_NE(twtest::ReadBytes(target), old);
    } else {
      EXPECT_EQ(twtest::ReadBytes(target), old);
    }
    EXPECT_EQ(Mode(target), fs::perms(0640));
    EXPECT_EQ(EntryCount(folder.path()), 1u);
  }
  // With room again the same save goes through, shorter than the file.
  twtest::WriteBytes(target, fresh);
  const twtest::ReplacementFaults refusing({});
  platform::ReplacementFile file(target, platform::FolderRefusal::kWriteInPlace);
  ASSERT_TRUE(file.Ok() && file.InPlace());
  ASSERT_TRUE(file.Write(old.data(), old.size()));
  ASSERT_TRUE(file.Commit(platform::ReplacementMode::kLikeTarget));
  EXPECT_EQ(twtest::ReadBytes(target), old);
}

// For real: a folder that refuses new files, and a file size limit below
// the new length. The room cannot be reserved, and the file is as it was.
TEST(ReplacementFile, InPlaceNoRoomForTheNewLengthLeavesTheFileAlone) {
  twtest::TempFolder folder;
  ASSERT_TRUE(folder.ok());
  const std::string target = folder / "file";
  twtest::WriteBytes(target, "the old contents");
  fs::permissions(target, fs::perms(0666));
  fs::permissions(folder.path(), fs::perms(0555));
  const int failedStep = twtest::RunUnprivileged([&] {
    const struct rlimit small = {4096, 4096};
    if (setrlimit(RLIMIT_FSIZE, &small) != 0) return 1;
    platform::ReplacementFile file(target, platform::FolderRefusal::kWriteInPlace);
    if (!file.Ok() || !file.InPlace()) return 2;
    const std::string fresh(65536, 'n');
    if (!file.Write(fresh.data(), fresh.size())) return 3;
    if (file.Commit(platform::ReplacementMode::kLikeTarget)) return 4;
    if (platform::GetLastError() != platform::kErrorDiskFull) return 5;
    return file.Damaged() ? 6 : 0;
  });
  fs::permissions(folder.path(), fs::perms(0700));
  EXPECT_EQ(failedStep, 0);
  EXPECT_EQ(twtest::ReadBytes(target), "the old contents");
  EXPECT_EQ(EntryCount(folder.path()), 1u);
}

// In place only a regular file is written, and its type is known before
// anything is opened for writing: a FIFO with a reader waiting, a link to
// a file the user may write and a device are refused untouched.
TEST(ReplacementFile, InPlaceOnlyARegularFileIsOpenedForWriting) {
  twtest::TempFolder folder;
  ASSERT_TRUE(folder.ok());
  const std::string fifo = folder / "fifo", victim = folder / "victim", link = folder / "link";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  twtest::WriteBytes(victim, "keep");
  fs::create_symlink(victim, link);
  const twtest::ReplacementFaults refusing({});
  const struct {
    std::string target, watched;
  } cases[] = {{fifo, fifo}, {link, victim}, {"/dev/null", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    std::unique_ptr<twtest::WriteWatch> watch;
    if (!c.watched.empty()) {
      watch = std::make_unique<twtest::WriteWatch>(c.watched);
      ASSERT_TRUE(watch->Watching());
    }
    platform::ReplacementFile file(c.target, platform::FolderRefusal::kWriteInPlace);
    EXPECT_FALSE(file.Ok());
    EXPECT_EQ(platform::GetLastError(), platform::kErrorAccessDenied);
    if (watch) {
      EXPECT_FALSE(watch->OpenedForWriting());
    }
  }
  ::close(reader);
  EXPECT_EQ(twtest::ReadBytes(victim), "keep");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(fs::is_fifo(fifo));
}

// Two in-place saves of one file at once on a slow disk, each through an
// open file of its own as two processes have them: the second, begun while
// the first writes, waits for it and then writes its own bytes whole; both
// are told they saved.
TEST(ReplacementFile, InPlaceTwoSavesAtOnceEndAsOneWhole) {
  twtest::TempFolder folder;
  ASSERT_TRUE(folder.ok());
  const std::string target = folder / "file";
  twtest::WriteBytes(target, "the old contents");
  const std::string first(4 << 20, 'a'), second(3 << 20, 'b');
  const twtest::ReplacementFaults slow({.slowPiece = 64 << 10});
  const twtest::LockWait patient(10 * 60 * 1000);  // however loaded the machine
  platform::ReplacementFile a(target, platform::FolderRefusal::kWriteInPlace);
  platform::ReplacementFile b(target, platform::FolderRefusal::kWriteInPlace);
  ASSERT_TRUE(a.InPlace() && b.InPlace());
  ASSERT_TRUE(a.Write(first.data(), first.size()));
  ASSERT_TRUE(b.Write(second.data(), second.size()));
  bool savedA = false;
  std::atomic<bool> doneA{false};
  std::thread writer([&] {
    savedA = a.Commit(platform::ReplacementMode::kLikeTarget);
    doneA = true;
  });
  while (twtest::ReplacementFaults::SlowPiecesWritten() == 0 && !doneA) std::this_thread::yield();
  const bool savedB = b.Commit(platform::ReplacementMode::kLikeTarget);
  writer.join();
  EXPECT_TRUE(savedA);
  EXPECT_TRUE(savedB);
  EXPECT_FALSE(a.Damaged() || b.Damaged());
  const std::string now = twtest::ReadBytes(target);
  EXPECT_TRUE(now == second) << "not the second save whole: " << now.size() << " bytes";
  EXPECT_EQ(EntryCount(folder.path()), 1u);
}

// Another program that holds the file's lock and keeps it: an in-place
// save waits for it only so long, then fails with the file untouched, as
// does a FileLock on it; once the lock is free, both go ahead.
TEST(ReplacementFile, InPlaceALockHeldElsewhereFailsTheSaveInsteadOfWaiting) {
  twtest::TempFolder folder;
  ASSERT_TRUE(folder.ok());
  const std::string target = folder / "file";
  twtest::WriteBytes(target, "the old contents");
  const twtest::ReplacementFaults refusing({});
  const twtest::LockWait wait(20);
  {
    const twtest::LockHolder other(target);
    ASSERT_TRUE(other.Held());
    platform::ReplacementFile file(target, platform::FolderRefusal::kWriteInPlace);
    ASSERT_TRUE(file.Ok() && file.InPlace());
    ASSERT_TRUE(file.Write("new", 3));
    EXPECT_FALSE(file.Commit(platform::ReplacementMode::kLikeTarget));
    EXPECT_EQ(platform::GetLastError(), platform::kErrorSharingViolation);
    EXPECT_FALSE(file.Damaged());
    EXPECT_EQ(twtest::ReadBytes(target), "the old contents");

    const platform::FileLock lock(target);
    EXPECT_FALSE(lock.Locked());
    EXPECT_EQ(platform::GetLastError(), platform::kErrorSharingViolation);
  }
  platform::ReplacementFile file(target, platform::FolderRefusal::kWriteInPlace);
  ASSERT_TRUE(file.Write("new", 3));
  EXPECT_TRUE(file.Commit(platform::ReplacementMode::kLikeTarget));
  EXPECT_EQ(twtest::ReadBytes(target), "new");
  EXPECT_TRUE(platform::FileLock(target).Locked());
  EXPECT_EQ(EntryCount(folder.path()), 1u);
}

// In a folder the user may write, a replacement too replaces only a file or
// a link (the link, not what it points to): a FIFO, a socket and a device
// at the name are refused and stay, with nothing left beside them.
TEST(ReplacementFile, WhatIsNotAFileIsNotReplaced) {
  twtest::TempFolder folder;
  ASSERT_TRUE(folder.ok());
  const std::string fifo = folder / "fifo", socketPath = folder / "socket",
                    device = folder / "device";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  std::vector<std::string> targets = {fifo, socketPath};
  // Only a privileged user may make a device node; a null device then.
  if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) targets.push_back(device);
  for (const std::string& target : targets) {
    for (const auto refusal :
         {platform::FolderRefusal::kFail, platform::FolderRefusal::kWriteInPlace}) {
      SCOPED_TRACE(target);
      platform::ReplacementFile file(target, refusal);
      const bool saved =
          file.Ok() && file.Write("new", 3) && file.Commit(platform::ReplacementMode::kLikeTarget);
      EXPECT_FALSE(saved);
      EXPECT_EQ(platform::GetLastError(), platform::kErrorAccessDenied);
    }
  }
  ::close(listener);
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_socket(socketPath));
  if (targets.size() == 3) {
    EXPECT_TRUE(fs::is_character_file(device));
  }
  EXPECT_EQ(EntryCount(folder.path()), targets.size());
}

}  // namespace safe_files_test
