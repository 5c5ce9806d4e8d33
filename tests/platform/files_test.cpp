/*
 * Exercises the file layer on real files in temporary folders, then the starting of programs. A
 * file name has three forms here: the bytes on disk, UTF-16 text, and the path form, which is that
 * text encoded as UTF-8 with surrogates allowed. PathFromFileSystem goes from bytes to path form
 * and FileSystemPath goes back; the platform calls take and return path forms, while the
 * std::filesystem checks use the bytes. Failing calls leave their reason in GetLastError, which
 * some tests clear first so that an older error cannot pass for the new one.
 */
#include "platform/files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <thread>

#include "platform/cache_folder.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "platform/safe_files.h"
#include "platform/shell.h"
#include "platform/syserror.h"
#include "tests/env_guard.h"
#include "tests/temp_folder.h"

namespace files_test {

using namespace platform;

TEST(PlatformFiles, FileTimes) {
  // File times count units of 100 ns from 1601. The 11644473600 seconds up to 1970, times 10^7,
  // give this value.
  EXPECT_EQ(FileTimeFromUnix(0, 0), 116444736000000000ull);
  // One second adds 10000000 units, and 999 ns is cut down to 9.
  EXPECT_EQ(FileTimeFromUnix(1, 999), 116444736010000009ull);
  // One second before 1601 gives 0 and does not wrap to a huge unsigned value.
  EXPECT_EQ(FileTimeFromUnix(-11644473601LL, 0), 0u);  // before 1601
  EXPECT_GT(CurrentFileTime(), FileTimeFromUnix(1600000000, 0));
}

TEST(PlatformFiles, LeadBytes) {
  EXPECT_TRUE(IsLeadByte(932, 0x83));
  EXPECT_TRUE(IsLeadByte(932, 0xE0));
  // In Shift-JIS 0x5C can be a second byte but does not begin a pair, and 0xA0 lies between the
  // two lead ranges.
  EXPECT_FALSE(IsLeadByte(932, 0x5C));
  EXPECT_FALSE(IsLeadByte(932, 0xA0));
  EXPECT_TRUE(IsLeadByte(20932, 0xA4));
  EXPECT_FALSE(IsLeadByte(1252, 0x83));
  // UTF-8 has no lead bytes in this double-byte sense, though 0xE3 begins a three-byte sequence.
  EXPECT_FALSE(IsLeadByte(65001, 0xE3));
}

TEST(PlatformFiles, FullDiskWritesFail) {
  // Every write to /dev/full fails with "no space left", so the error path runs without filling a
  // disk.
  int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (fd < 0) GTEST_SKIP() << "no /dev/full";
  SetLastError(0);
  EXPECT_FALSE(WriteFile(fd, "abc", 3));
  EXPECT_EQ(GetLastError(), kErrorDiskFull);
  close(fd);
}

TEST(PlatformFiles, ReadsLoopOverShortPieces) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The reader asks for 8 bytes and just 6 come, so it returns only when the writer closes its
  // end. The pause between the writes makes it likely that a single read would see "abc" alone.
  std::thread writer([w = fds[1]] {
    ASSERT_EQ(write(w, "abc", 3), 3);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(write(w, "def", 3), 3);
    close(w);
  });
  char buffer[8] = {};
  uint32_t got = 0;
  EXPECT_TRUE(ReadFile(fds[0], buffer, 8, got));
  writer.join();
  EXPECT_EQ(got, 6u);  // all that came before the end
  EXPECT_EQ(std::string(buffer, 6), "abcdef");
  close(fds[0]);
}

TEST(PlatformFiles, OnlyRegularFilesOpen) {
  // mkdtemp replaces the X's in place, so `base` then holds the real folder name.
  std::string base = TempFolder() + "/tintwell-fifo-XXXXXX";
  ASSERT_NE(mkdtemp(base.data()), nullptr);
  const std::string fifo = base + "/pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A named pipe with no writer must not hang the open.
  EXPECT_EQ(OpenFile(fifo, kOpenReadShareAll), kNoFile);
  EXPECT_EQ(GetLastError(), kErrorAccessDenied);
  // A folder is refused with the same error as the pipe, while a missing name below has an error
  // of its own.
  EXPECT_EQ(OpenFile(base, kOpenReadShareAll), kNoFile);
  EXPECT_EQ(GetLastError(), kErrorAccessDenied);
  EXPECT_EQ(OpenFile(base + "/missing", kOpenReadShareAll), kNoFile);
  EXPECT_EQ(GetLastError(), kErrorFileNotFound);
  std::error_code ignored;
  std::filesystem::remove_all(base, ignored);
}

TEST(PlatformFiles, NewFilesAndReplacement) {
  // The process id in the name keeps runs at the same time apart.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("tw_replace_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string a = (dir / "a").string();
  const std::string b = (dir / "b").string();
  ASSERT_TRUE(CreateNewFile(a));
  SetLastError(0);
  EXPECT_FALSE(CreateNewFile(a));
  EXPECT_EQ(GetLastError(), kErrorAlreadyExists);
  FileHandle f = OpenFile(a, kOpenReadWrite);
  ASSERT_NE(f, kNoFile);
  ASSERT_TRUE(WriteFile(f, "new", 3));
  CloseFile(f);
  ASSERT_TRUE(CreateEmptyFile(b));
  ASSERT_TRUE(ReplaceFile(a, b));
  FileStatus status;
  EXPECT_FALSE(GetFileStatus(a, status));
  ASSERT_TRUE(GetFileStatus(b, status));
  EXPECT_EQ(status.size, 3u);
  EXPECT_FALSE(ReplaceFile(a, b));  // nothing left to move

  // The replacement keeps the replaced file's permission bits.
  for (const mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0604)}) {
    ASSERT_EQ(::chmod(b.c_str(), mode), 0);
    ASSERT_TRUE(CreateNewFile(a));
    // 0666 differs from all three modes tried, so the mode found afterwards can only have come
    // from the replaced file `b`. chmod is not subject to the umask, so the bits are exact.
    ASSERT_EQ(::chmod(a.c_str(), 0666), 0);
    ASSERT_TRUE(ReplaceFile(a, b));
    struct stat st {};
    ASSERT_EQ(::stat(b.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
  }
  std::filesystem::remove_all(dir);
}

TEST(PlatformFiles, MovingReplacesAcrossVolumesToo) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("tw_move_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string a = (dir / "a").string();
  const std::string b = (dir / "b").string();
  ASSERT_TRUE(CreateNewFile(a));
  ASSERT_TRUE(CreateNewFile(b));
  FileHandle f = OpenFile(a, kOpenReadWrite);
  ASSERT_TRUE(WriteFile(f, "moved", 5));
  CloseFile(f);
  ASSERT_TRUE(MoveFileReplacing(a, b));
  FileStatus status;
  EXPECT_FALSE(GetFileStatus(a, status));
  ASSERT_TRUE(GetFileStatus(b, status));
  EXPECT_EQ(status.size, 5u);
  EXPECT_FALSE(MoveFileReplacing(a, b));

  // /dev/shm is usually another volume than the temporary folder: there the
  // data is copied and the source goes.
  struct stat here {
  }, there{};
  // Differing device numbers mean that a plain rename cannot do the move. The branch is passed
  // over where both folders share a volume or /dev/shm cannot be written.
  if (stat(dir.c_str(), &here) == 0 && stat("/dev/shm", &there) == 0 &&
      here.st_dev != there.st_dev && access("/dev/shm", W_OK) == 0) {
    const std::string far = "/dev/shm/tw_move_" + std::to_string(getpid());
    ASSERT_TRUE(MoveFileReplacing(b, far));
    EXPECT_FALSE(GetFileStatus(b, status));
    ASSERT_TRUE(GetFileStatus(far, status));
    EXPECT_EQ(status.size, 5u);
    // An empty `b` is made again so that the move back has to replace a file as well as copy
    // across volumes.
    ASSERT_TRUE(CreateNewFile(b));
    ASSERT_TRUE(MoveFileReplacing(far, b)) << "and back, replacing";
    ASSERT_TRUE(GetFileStatus(b, status));
    EXPECT_EQ(status.size, 5u);
    EXPECT_FALSE(GetFileStatus(far, status));
    std::vector<std::string> names;
    ASSERT_TRUE(ListFolder(dir.string(), names));
    // `a` was moved away earlier and `far` lies elsewhere, so `b` is the one name the folder
    // should hold.
    EXPECT_EQ(names.size(), 1u) << "no staging file left behind";
  }
  std::filesystem::remove_all(dir);
}

// A name that is not UTF-8 survives text: each byte of a sequence that is
// not UTF-8 is a unit of its own, and the path form (that text's UTF-8)
// gives the same bytes back.
TEST(PlatformFiles, NamesThatAreNotUtf8SurviveAsText) {
  const struct {
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {"plain.dng", u"plain.dng"},
      {"bad\xFF.dng", u"bad\xDCFF.dng"},
      {"d\xFE", u"d\xDCFE"},
      {"rec\x80", u"rec\xDC80"},
      {"\xC3\xA9t\xC3", u"\u00E9t\xDCC3"},      // é, then a cut sequence
      {"caf\xE9.dng", u"caf\xDCE9.dng"},        // a lead byte the next does not continue
      {"\xED\xB3\xBF", u"\xDCED\xDCB3\xDCBF"},  // a surrogate's bytes: three strays
      {"rec\xED\xB2\x80", u"rec\xDCED\xDCB2\xDC80"},
      {"\xEF\xBF\xBD", u"\uFFFD"},  // a real U+FFFD stays one
      {"\xF0\x9F\x93\xB7", u"\U0001F4F7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    // Each row is checked in both directions and through the path form, so no step may lose a
    // byte.
    EXPECT_EQ(FileNameText(c.bytes), c.text);
    EXPECT_EQ(FileNameBytes(c.text), c.bytes);
    const std::string path = PathFromFileSystem(c.bytes);
    EXPECT_EQ(FileSystemPath(path), c.bytes);
    EXPECT_EQ(PathText(path), c.text);
    EXPECT_EQ(TextPath(c.text), path);
  }
  // Byte 0xFF becomes the unit 0xDC00 + 0xFF = U+DCFF, which is encoded as ED B3 BF. A file whose
  // real name holds those three bytes becomes three units instead, so the two names stay apart.
  EXPECT_EQ(PathFromFileSystem("bad\xFF"), "bad\xED\xB3\xBF");
  // Only U+DC80 to U+DCFF stand for bytes, so each of these two becomes "?". The literal is split
  // to keep the "b" out of the hex escape.
  EXPECT_EQ(FileNameBytes(u"a\xD800"
                          u"b\xDC10"),
            "a?b?")
      << "other lone surrogates";
}

// Every name reaches its own file through the file layer, the bytes of an
// encoded surrogate beside the one byte they would stand for included:
// listed, then stated, opened, saved over, renamed and resolved by the name
// the listing gave, each touches its own file and leaves the others as
// they were.
TEST(PlatformFiles, EveryNameReachesItsOwnFile) {
  twtest::TempFolder folder;
  ASSERT_TRUE(folder.ok());
  // The path form of the second name has the same bytes as the first name on disk. A call that
  // handed a path form to the system unconverted would reach the wrong one of the two files.
  const std::vector<std::string> names = {"rec\xED\xB2\x80.dcpr", "rec\x80.dcpr", "bad\xFF",
                                          "d\xFE", "caf\xC3\xA9"};
  std::vector<std::string> contents;
  for (size_t i = 0; i < names.size(); ++i) {
    contents.push_back(std::string(1, char('a' + i)));
    twtest::WriteBytes(folder / names[i], contents[i]);
  }
  // Compares every file but the changed one with what it should hold, so a write that lands in a
  // neighbour is noticed.
  const auto othersKept = [&](size_t changed) {
    for (size_t j = 0; j < names.size(); ++j)
      EXPECT_TRUE(j == changed || twtest::ReadBytes(folder / names[j]) == contents[j]) << j;
  };
  const std::string dir = PathFromFileSystem(folder.path());
  std::vector<std::string> listed;
  ASSERT_TRUE(ListFolder(dir, listed));
  std::vector<std::string> listedBytes;
  for (const std::string& name : listed) listedBytes.push_back(FileSystemPath(name));
  // A folder listing has no promised order, so both sides are sorted before they are compared.
  std::sort(listedBytes.begin(), listedBytes.end());
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  ASSERT_EQ(listedBytes, sorted);

  for (const std::string& name : listed) {
    // The listing's order differs from that of `names`, so the index is found by the bytes. The
    // comparison above ensures that the search succeeds.
    const size_t i =
        size_t(std::find(names.begin(), names.end(), FileSystemPath(name)) - names.begin());
    SCOPED_TRACE(i);
    const std::string path = dir + "/" + name;
    FileStatus status;
    ASSERT_TRUE(GetFileStatus(path, status));
    EXPECT_EQ(status.size, 1u);
    const FileHandle f = OpenFile(path, kOpenReadOnly);
    ASSERT_NE(f, kNoFile);
    char got = 0;
    uint32_t count = 0;
    EXPECT_TRUE(ReadFile(f, &got, 1, count));
    CloseFile(f);
    EXPECT_EQ(std::string(1, got), contents[i]);
    std::string resolved;
    ASSERT_TRUE(ResolvePath(path, resolved));
    // canonical also resolves any symbolic link above the folder, as ResolvePath is expected to
    // do.
    EXPECT_EQ(FileSystemPath(resolved), std::filesystem::canonical(folder / names[i]).string());

    ReplacementFile save(path);
    ASSERT_TRUE(save.Ok());
    // The expected content changes along with the file, because later turns of the loop check this
    // file through othersKept.
    contents[i] = "saved " + contents[i];
    ASSERT_TRUE(save.Write(contents[i].data(), contents[i].size()));
    ASSERT_TRUE(save.Commit(ReplacementMode::kLikeTarget));
    EXPECT_EQ(twtest::ReadBytes(folder / names[i]), contents[i]);
    othersKept(i);

    // The file moves away and back under its own name, so the content and the number of names must
    // come out unchanged.
    ASSERT_TRUE(MoveFileReplacing(path, path + ".moved"));
    ASSERT_TRUE(ReplaceFile(path + ".moved", path));
    EXPECT_EQ(twtest::ReadBytes(folder / names[i]), contents[i]);
    othersKept(i);
  }
  std::vector<std::string> after;
  ASSERT_TRUE(ListFolder(dir, after));
  EXPECT_EQ(after.size(), names.size()) << "nothing made or left beside them";

  // Made by their path forms, folders are the ones named.
  ASSERT_TRUE(CreateFolder(dir + "/" + PathFromFileSystem("in\xED\xB2\x80")));
  ASSERT_TRUE(CreatePrivateFolder(dir + "/" + PathFromFileSystem("private\xED\xB2\x80")));
  EXPECT_TRUE(std::filesystem::is_directory(folder / "in\xED\xB2\x80"));
  EXPECT_TRUE(std::filesystem::is_directory(folder / "private\xED\xB2\x80"));
  // The one-byte names must not exist: they would show that the path form had been decoded once
  // too often.
  EXPECT_FALSE(std::filesystem::exists(folder / "in\x80"));
  EXPECT_FALSE(std::filesystem::exists(folder / "private\x80"));
}

// The working folder comes in the path form too: listed, it is itself and
// not the folder its bytes would be read as.
TEST(PlatformFiles, TheWorkingFolderKeepsItsOwnBytes) {
  twtest::TempFolder folder;
  ASSERT_TRUE(folder.ok());
  for (const char* name : {"cwd\xED\xB2\x80", "cwd\x80"})
    ASSERT_TRUE(std::filesystem::create_directory(folder / name));
  twtest::WriteBytes(folder / "cwd\xED\xB2\x80/mine", "");
  twtest::WriteBytes(folder / "cwd\x80/other", "");
  const std::filesystem::path before = std::filesystem::current_path();
  // The working folder belongs to the whole process. A failing ASSERT returns at once, so the
  // results are kept in `got` and `listed` and asserted only after the old folder is back.
  ASSERT_EQ(chdir((folder / "cwd\xED\xB2\x80").c_str()), 0);
  std::string cwd;
  const bool got = GetCurrentFolder(cwd);
  std::vector<std::string> names;
  const bool listed = got && ListFolder(cwd, names);
  std::filesystem::current_path(before);
  ASSERT_TRUE(listed);
  EXPECT_EQ(FileSystemPath(cwd), std::filesystem::canonical(folder / "cwd\xED\xB2\x80").string());
  // Finding "other" here would mean that the listing had gone to the folder named with the single
  // byte 0x80.
  EXPECT_EQ(names, std::vector<std::string>{"mine"});
}

TEST(PlatformShell, ProgramsGetEachArgumentWhole) {
  // "sh" fills $0, so $# counts just the last argument. The script exits with 7 only if that
  // argument arrives as one piece, with its space, semicolon and $(c) left alone.
  int pid = StartProgram(
      "/bin/sh", {"-c", "[ $# -eq 1 ] && [ \"$1\" = 'a b;$(c)' ] && exit 7", "sh", "a b;$(c)"});
  ASSERT_GT(pid, 0);
  EXPECT_EQ(WaitForProgram(pid), 7);
  SetLastError(0);
  // A program that cannot be run is reported by the start itself, not later as the exit code of a
  // child.
  EXPECT_EQ(StartProgram("/nonexistent/program", {}), -1);
  EXPECT_NE(GetLastError(), 0u);
}

// The program the desktop registers gets the name's own bytes.
TEST(PlatformShell, ARegisteredProgramGetsTheNamesBytes) {
  twtest::TempFolder folder;
  ASSERT_TRUE(folder.ok());
  const std::string opener = folder / "xdg-open";
  twtest::WriteBytes(opener,
                     "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.part\" && mv \"$0.part\" \"$0.got\"\n");
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  const char* path = std::getenv("PATH");
  // The stub's folder comes first so that it is found before a real xdg-open. The rest of PATH
  // stays because the script needs mv.
  twtest::ScopedEnv onPath("PATH", (folder.path() + ":" + (path ? path : "/usr/bin:/bin")).c_str());
  const std::string name = folder / "bad\xFF\xED\xB2\x80.dng";
  OpenWithRegisteredProgram(PathFromFileSystem(name));
  // The opener runs as a process of its own, so its result is polled for. If none comes within 30
  // seconds, the comparison at the end fails and the test does not hang.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!std::filesystem::exists(opener + ".got") && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(twtest::ReadBytes(opener + ".got"), name);
}

}  // namespace files_test
