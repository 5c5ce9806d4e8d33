#include "platform/files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <thread>

#include "platform/folders.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "platform/syserror.h"

namespace files_test {

using namespace platform;

TEST(PlatformFiles, FileTimes) {
  EXPECT_EQ(FileTimeFromUnix(0, 0), 116444736000000000ull);
  EXPECT_EQ(FileTimeFromUnix(1, 999), 116444736010000009ull);
  EXPECT_EQ(FileTimeFromUnix(-11644473601LL, 0), 0u);  // before 1601
  EXPECT_GT(CurrentFileTime(), FileTimeFromUnix(1600000000, 0));
}

TEST(PlatformFiles, LeadBytes) {
  EXPECT_TRUE(IsLeadByte(932, 0x83));
  EXPECT_TRUE(IsLeadByte(932, 0xE0));
  EXPECT_FALSE(IsLeadByte(932, 0x5C));
  EXPECT_FALSE(IsLeadByte(932, 0xA0));
  EXPECT_TRUE(IsLeadByte(20932, 0xA4));
  EXPECT_FALSE(IsLeadByte(1252, 0x83));
  EXPECT_FALSE(IsLeadByte(65001, 0xE3));
}

TEST(PlatformFiles, FullDiskWritesFail) {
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
  std::string base = TempFolder() + "/tintwell-fifo-XXXXXX";
  ASSERT_NE(mkdtemp(base.data()), nullptr);
  const std::string fifo = base + "/pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A named pipe with no writer must not hang the open.
  EXPECT_EQ(OpenFile(fifo, kOpenReadShareAll), kNoFile);
  EXPECT_EQ(GetLastError(), kErrorAccessDenied);
  EXPECT_EQ(OpenFile(base, kOpenReadShareAll), kNoFile);
  EXPECT_EQ(GetLastError(), kErrorAccessDenied);
  EXPECT_EQ(OpenFile(base + "/missing", kOpenReadShareAll), kNoFile);
  EXPECT_EQ(GetLastError(), kErrorFileNotFound);
  std::error_code ignored;
  std::filesystem::remove_all(base, ignored);
}

TEST(PlatformFiles, NewFilesAndReplacement) {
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
  if (stat(dir.c_str(), &here) == 0 && stat("/dev/shm", &there) == 0 &&
      here.st_dev != there.st_dev && access("/dev/shm", W_OK) == 0) {
    const std::string far = "/dev/shm/tw_move_" + std::to_string(getpid());
    ASSERT_TRUE(MoveFileReplacing(b, far));
    EXPECT_FALSE(GetFileStatus(b, status));
    ASSERT_TRUE(GetFileStatus(far, status));
    EXPECT_EQ(status.size, 5u);
    ASSERT_TRUE(CreateNewFile(b));
    ASSERT_TRUE(MoveFileReplacing(far, b)) << "and back, replacing";
    ASSERT_TRUE(GetFileStatus(b, status));
    EXPECT_EQ(status.size, 5u);
    EXPECT_FALSE(GetFileStatus(far, status));
    std::vector<std::string> names;
    ASSERT_TRUE(ListFolder(dir.string(), names));
    EXPECT_EQ(names.size(), 1u) << "no staging file left behind";
  }
  std::filesystem::remove_all(dir);
}

// A name that is not UTF-8 survives text: each stray byte is a unit of its
// own, and the UTF-8 form of that text names the same file.
TEST(PlatformFiles, NamesThatAreNotUtf8SurviveAsText) {
  const struct {
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {"plain.dng", u"plain.dng"},
      {"bad\xFF.dng", u"bad\xDCFF.dng"},
      {"\xC3\xA9t\xC3", u"\u00E9t\xDCC3"},      // é, then a cut sequence
      {"\xED\xB3\xBF", u"\xDCED\xDCB3\xDCBF"},  // a surrogate's bytes: three strays
      {"\xEF\xBF\xBD", u"\uFFFD"},              // a real U+FFFD stays one
      {"\xF0\x9F\x93\xB7", u"\U0001F4F7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(FileNameText(c.bytes), c.text);
    EXPECT_EQ(FileNameBytes(c.text), c.bytes);
  }
  EXPECT_EQ(FileNameBytes(u"a\xD800"
                          u"b\xDC10"),
            "a?b?")
      << "other lone surrogates";

  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("tw_names_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string raw = dir.string() + "/bad\xFF.dng";
  ASSERT_TRUE(CreateNewFile(raw));
  // The text's UTF-8 form, as a string of the framework holds it.
  const std::string carried = dir.string() + "/bad\xED\xB3\xBF.dng";
  EXPECT_EQ(FileSystemPath(carried), raw);
  FileStatus status;
  EXPECT_TRUE(GetFileStatus(carried, status));
  const FileHandle f = OpenFile(carried, kOpenReadWrite);
  ASSERT_NE(f, kNoFile);
  ASSERT_TRUE(WriteFile(f, "x", 1));
  CloseFile(f);
  ASSERT_TRUE(GetFileStatus(raw, status));
  EXPECT_EQ(status.size, 1u);
  std::vector<std::string> names;
  ASSERT_TRUE(ListFolder(dir.string(), names));
  EXPECT_EQ(names, std::vector<std::string>{"bad\xFF.dng"}) << "no other file made";
  EXPECT_TRUE(RemoveFile(carried));
  std::filesystem::remove_all(dir);
}

TEST(PlatformShell, ProgramsGetEachArgumentWhole) {
  int pid = StartProgram(
      "/bin/sh", {"-c", "[ $# -eq 1 ] && [ \"$1\" = 'a b;$(c)' ] && exit 7", "sh", "a b;$(c)"});
  ASSERT_GT(pid, 0);
  EXPECT_EQ(WaitForProgram(pid), 7);
  SetLastError(0);
  EXPECT_EQ(StartProgram("/nonexistent/program", {}), -1);
  EXPECT_NE(GetLastError(), 0u);
}

}  // namespace files_test
