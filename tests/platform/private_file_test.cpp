/*
 * Checks that a private file is made new, as a regular file that only its owner may read and
 * write, and that creation fails when the name is already taken by a file or a link. Both tests
 * work in the fixture's folder and judge the outcome by what is on disk afterwards.
 */
#include "platform/private_file.h"

#include "platform/syserror.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace private_file_test {

namespace fs = std::filesystem;

// The process id in the name keeps test processes that run at once out of each other's folder.
// TearDown runs even after a failed ASSERT, so the folder goes then too.
class PrivateFile : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("tw_private_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  fs::path folder_;
};

TEST_F(PrivateFile, CreatesANewOwnerOnlyFile) {
  const fs::path path = folder_ / "swap.tmp";
  const platform::FileHandle file = platform::CreatePrivateFile(path.string());
  ASSERT_NE(file, platform::kNoFile);
  EXPECT_TRUE(platform::WriteFile(file, "abc", 3));
  platform::CloseFile(file);
  struct stat st {};
  // lstat does not follow a link, so a link in the file's place would fail the S_ISREG check.
  ASSERT_EQ(::lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 3);
}

TEST_F(PrivateFile, NeverOpensWhatIsAlreadyThere) {
  const fs::path existing = folder_ / "existing";
  std::ofstream(existing) << "data";
  EXPECT_EQ(platform::CreatePrivateFile(existing.string()), platform::kNoFile);
  EXPECT_NE(platform::GetLastError(), 0u);
  // Links, to a file or to nothing, are not followed.
  const fs::path link = folder_ / "link";
  fs::create_symlink(existing, link);
  EXPECT_EQ(platform::CreatePrivateFile(link.string()), platform::kNoFile);
  const fs::path dangling = folder_ / "dangling";
  fs::create_symlink(folder_ / "missing", dangling);
  EXPECT_EQ(platform::CreatePrivateFile(dangling.string()), platform::kNoFile);
  // Creating through the dangling link would have made its target.
  EXPECT_FALSE(fs::exists(folder_ / "missing"));
  std::ifstream in(existing);
  std::string text;
  in >> text;
  EXPECT_EQ(text, "data");
}

}  // namespace private_file_test
