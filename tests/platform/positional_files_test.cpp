// Positional reads and writes, nameless temporary files, the cache folder
// and private folders, and the user-input probe.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "env_guard.h"
#include "platform/cache_folder.h"
#include "platform/input_probe.h"
#include "platform/positional_files.h"
#include "platform/syserror.h"

namespace positional_files_test {

// A fresh folder for one test, removed with everything in it when the object goes out of scope.
// mkdtemp writes the unique name over the six X's in pattern, so path is taken from it only after
// the call succeeds. A constructor cannot use ASSERT, so a failure aborts.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pf_test_XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    path = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    // The error_code form reports a failure without throwing, which a destructor must not do.
    std::filesystem::remove_all(path, ec);
  }
  std::string path;
};

// Counts direct children only. A nameless file has no directory entry, so it leaves the count at
// 0.
size_t EntriesIn(const std::string& folder) {
  size_t n = 0;
  for (auto it = std::filesystem::directory_iterator(folder);
       it != std::filesystem::directory_iterator(); ++it)
    ++n;
  return n;
}

// Thread t fills the 4096 bytes at t * 4096 with t + 1, so thread 3 writes fours at 12288. Each
// call names its own offset, so the threads share one handle without a lock here, and a block that
// lands in the wrong place shows up as a wrong value.
TEST(PositionalFiles, ThreadsWriteAndReadAtTheirOwnOffsets) {
  TempFolder dir;
  const platform::FileHandle file = platform::CreateAnonymousTempFile(dir.path, "fk_sdk_");
  ASSERT_NE(file, platform::kNoFile);
  EXPECT_EQ(EntriesIn(dir.path), 0u);  // nothing to see or to open

  std::vector<std::thread> threads;
  for (uint32_t t = 0; t < 8; ++t) {
    threads.emplace_back([file, t] {
      std::vector<uint8_t> block(4096, uint8_t(t + 1));
      EXPECT_TRUE(platform::WriteFileAt(file, block.data(), 4096, t * 4096));
    });
  }
  // The writes must end before the reads check them and before the handle is closed.
  for (std::thread& t : threads) t.join();
  for (uint32_t t = 0; t < 8; ++t) {
    std::vector<uint8_t> block(4096);
    uint32_t got = 0;
    ASSERT_TRUE(platform::ReadFileAt(file, block.data(), 4096, t * 4096, got));
    EXPECT_EQ(got, 4096u);
    EXPECT_EQ(block[0], t + 1);
    EXPECT_EQ(block[4095], t + 1);
  }
  // Past the end a read is short, not an error.
  uint8_t byte = 0;
  // Starts at 7 so that the 0 expected below proves the call set it.
  uint32_t got = 7;
  EXPECT_TRUE(platform::ReadFileAt(file, &byte, 1, 8 * 4096, got));
  EXPECT_EQ(got, 0u);
  platform::CloseFileNoFlush(file);
  EXPECT_EQ(EntriesIn(dir.path), 0u);
}

TEST(PositionalFiles, ATempFileNeedsAnExistingFolder) {
  TempFolder dir;
  EXPECT_EQ(platform::CreateAnonymousTempFile(dir.path + "/missing", "x_"), platform::kNoFile);
  EXPECT_EQ(platform::GetLastError(), platform::kErrorFileNotFound);
}

TEST(CacheFolder, FollowsXdgAndFallsBackToHome) {
  {
    twtest::ScopedEnv cache("XDG_CACHE_HOME", "/var/cache/me/");
    EXPECT_EQ(platform::UserCacheFolder(), "/var/cache/me");
  }
  // A relative value is ignored, so the path is built from HOME.
  twtest::ScopedEnv cache("XDG_CACHE_HOME", "relative");
  twtest::ScopedEnv home("HOME", "/home/someone");
  EXPECT_EQ(platform::UserCacheFolder(), "/home/someone/.cache");
}

TEST(CacheFolder, PrivateFoldersAreTheOwnersOnly) {
  TempFolder dir;
  const std::string made = dir.path + "/private";
  ASSERT_TRUE(platform::CreatePrivateFolder(made));
  struct stat st {};
  ASSERT_EQ(stat(made.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(platform::CreatePrivateFolder(made));  // already there

  const std::string file = dir.path + "/file";
  std::FILE* f = std::fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_FALSE(platform::CreatePrivateFolder(file));
  EXPECT_EQ(platform::GetLastError(), platform::kErrorAlreadyExists);
  // The parent folder a is missing, and the call does not make it.
  EXPECT_FALSE(platform::CreatePrivateFolder(dir.path + "/a/b"));
}

// The probe lambda captures nothing, so it hands the id to the test through this global.
platform::ThreadId gProbed = 0;

TEST(InputProbe, DoesNothingUntilInstalled) {
  platform::ProbeUserInput(42);  // no probe: nothing happens
  platform::SetUserInputProbe([](platform::ThreadId id) { gProbed = id; });
  platform::ProbeUserInput(7);
  EXPECT_EQ(gProbed, 7u);
  platform::SetUserInputProbe(nullptr);
  platform::ProbeUserInput(9);
  EXPECT_EQ(gProbed, 7u);
}

}  // namespace positional_files_test
