// The engine's file layer: files, folders, streams and their error codes,
// special folders and the per-user data folders.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "dng/base/dng_exceptions.h"
#include "dng/io/dng_parse_utils.h"
#include "fk/runtime/fk_file_system.h"
#include "fk_test_support.h"

namespace file_system_test {

using fktest::EngineFolders;
using fktest::WriteFile;

// Drives the file layer against real files in a temporary tree and checks three things: what lands
// on disk, which code a misuse raises and how paths are resolved. ErrorOf turns a thrown
// dng_exception into its code and gives 0 when nothing is thrown, so failing calls can sit in a
// table beside the expected code; exceptions of other types pass through. The fixture owns the
// folders and the file system over them, and its constructor lays down one file and one folder
// that the tests start from. Tests outside the fixture cover what needs no file system.
int32_t ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const dng_exception& e) {
    return e.ErrorCode();
  }
  return 0;
}

std::string ReadAll(dng_stream& stream) {
  std::string bytes(size_t(stream.TotalLength()), '\0');
  // Rewinding makes the result independent of earlier reads or writes; afterwards the position is
  // at the end.
  stream.SeekForReading(0);
  // An empty file is not read at all, so a zero-length request never reaches the stream.
  if (!bytes.empty()) stream.ReadBytes(bytes.data(), uint32_t(bytes.size()));
  return bytes;
}

class FileSystemTest : public ::testing::Test {
 protected:
  FileSystemTest() {
    // Seven bytes long, a length the tests rely on when they seek to 7 or read 7 bytes.
    WriteFile(folders_.dir() / "data.bin", "content");
    std::filesystem::create_directories(folders_.dir() / "sub");
  }
  fk_base_file_system& fs() { return folders_.fs(); }
  std::string at(const std::string& name) { return folders_.dir() / name; }
  // Makes a new directory object per call, owned by the caller.
  std::unique_ptr<fk_directory> root() {
    return fs().DirectoryAt(folders_.dir().path().c_str());
  }

  // As a member it outlives the files and streams a test body holds in local variables.
  EngineFolders folders_;
};

TEST_F(FileSystemTest, ErrorsAreTheLayersCodes) {
  struct Case {
    const char* name;
    // Wrapped in a function so that the throw happens inside ErrorOf and not while the table is
    // being built.
    std::function<void()> action;
    int32_t expected;
  };
  // Some actions capture this by reference, so it has to stay alive until the loop below is done.
  const std::string missing = at("missing.bin");
  const Case cases[] = {
      {"File on a missing name", [&] { root()->File("missing.bin", false); },
       fk_error_file_not_found},
      {"File on a folder", [&] { root()->File("sub", false); },
       fk_error_not_a_file},
      {"File on a folder even with create", [&] { root()->File("sub", true); },
       fk_error_not_a_file},
      {"Directory(create) on a file",
       [&] { root()->Directory("data.bin", true); },
       fk_error_directory_not_found},
      {"Directory(create) of two levels",
       [&] { root()->Directory("new/inner", true); },
       fk_error_create_directory_failed},
      {"Directory without create", [&] { root()->Directory("absent", false); },
       fk_error_directory_not_found},
      {"DirectoryAt a missing path",
       [&] { fs().DirectoryAt(at("absent").c_str()); },
       fk_error_directory_not_found},
      {"DirectoryAt a file", [&] { fs().DirectoryAt(at("data.bin").c_str()); },
       fk_error_not_a_directory},
      {"FileAt ending in a separator",
       [&] { fs().FileAt((at("sub") + "/").c_str(), true); },
       fk_error_not_a_file},
      {"FileAt in a missing folder",
       [&] { fs().FileAt(at("absent/x.bin").c_str(), true); },
       fk_error_directory_not_found},
      {"FileAt too long",
       [&] { fs().FileAt(("/" + std::string(5000, 'a')).c_str(), false); },
       fk_error_file_not_found},
      {"read past the end",
       [&] {
         // The file shrinks under an open stream that knows its length.
         auto stream =
             fs().FileAt(at("data.bin").c_str(), false)->OpenStream(0, 4);
         (void)stream->TotalLength();
         // The stream learned a length of seven; with one byte left in the file, a read of seven
         // passes the length known to the stream and then runs out of data.
         WriteFile(at("data.bin"), "c");
         char buffer[7];
         stream->ReadBytes(buffer, 7);
       },
       dng_error_read_failed},
      {"stream mode 4",
       [&] { fs().FileAt(at("data.bin").c_str(), false)->OpenStream(4); },
       dng_error_program},
      {"SpecialDirectory kind 5", [&] { fs().SpecialDirectory(5, true); },
       dng_error_program},
      {"Delete a file that is gone", [&] { fk_base_file(missing).Delete(); },
       fk_error_delete_file_failed},
      {"Parent of a relative path",
       [&] { fk_base_file("relative/name").Parent(); }, dng_error_program},
      {"Name of a path with ..",
       [&] { fk_base_file(at("sub/../data.bin")).Name(); }, dng_error_program},
      {"stream on a missing file", [&] { fk_base_file(missing).OpenStream(0); },
       fk_error_file_not_found},
      {"writing stream in a missing folder",
       [&] { fk_base_file(at("absent/x.bin")).OpenStream(2); },
       fk_error_file_not_found},
      {"foreign file object",
       [&] {
         class Foreign : public fk_base_file {
          public:
           Foreign() : fk_base_file("/x") {}
         };
         // Implements fk_file directly instead of deriving from fk_base_file, so a base file has
         // nothing it can compare with and SameAs throws. The other methods are stubs that make
         // the class concrete.
         struct Other : fk_file {
           std::unique_ptr<dng_stream> OpenStream(uint32_t,
                                                  uint32_t) const override {
             return nullptr;
           }
           std::unique_ptr<fk_directory> Parent() const override {
             return nullptr;
           }
           dng_utf8_string Name() const override { return {}; }
           void Delete() const override {}
           dng_utf8_string Path() const override { return {}; }
           uint64_t CreationTime() const override { return 0; }
           uint64_t ModificationTime() const override { return 0; }
           // Not the method under test: the comparison is asked of Foreign, with this object as
           // the argument.
           bool SameAs(const fk_file&) const override { return false; }
         } other;
         (void)Foreign().SameAs(other);
       },
       dng_error_program},
  };
  // The cases share one folder and run in order. The read past the end leaves data.bin one byte
  // long, which the later cases tolerate because none of them reads its contents.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ErrorOf(c.action), c.expected);
  }
  // The inner folder must not appear. A leftover outer folder alone would still pass, as both have
  // to exist for the check to fail.
  EXPECT_FALSE(std::filesystem::exists(at("new")) &&
               std::filesystem::exists(at("new/inner")));
}

TEST_F(FileSystemTest, FileWithCreateLeavesAnEmptyFile) {
  // The file is on disk as soon as File returns, without a stream being opened.
  auto file = root()->File("made.bin", true);
  EXPECT_TRUE(std::filesystem::is_regular_file(at("made.bin")));
  EXPECT_EQ(std::filesystem::file_size(at("made.bin")), 0u);
  EXPECT_EQ(std::string(file->Name().Text()), "made.bin");
  // Folder paths end in a separator and file paths do not, which is why the slash is added here.
  EXPECT_EQ(std::string(file->Parent()->Path().Text()),
            folders_.dir().path() + "/");
  EXPECT_EQ(std::string(file->Path().Text()), at("made.bin"));
}

TEST_F(FileSystemTest, StreamModesTruncateOrKeep) {
  auto file = fs().FileAt(at("data.bin").c_str(), false);
  {
    // Mode 2 allows both reading and writing and keeps the old contents.
    auto stream = file->OpenStream(2);
    EXPECT_EQ(ReadAll(*stream), "content");
    // 7 is the length of "content", so the byte written next is appended and overwrites nothing.
    stream->Seek(7);
    stream->WriteBytes("!", 1);
  }  // closing writes out what is buffered
  EXPECT_EQ(ReadAll(*file->OpenStream(0)), "content!");
  {
    auto stream = file->OpenStream(3);
    // Mode 3 has emptied the file on opening, before anything is written.
    EXPECT_EQ(stream->TotalLength(), 0u);
  }
  EXPECT_EQ(std::filesystem::file_size(at("data.bin")), 0u);
  // Writing modes make a missing file.
  auto made = fk_base_file(at("fresh.bin")).OpenStream(3);
  EXPECT_TRUE(std::filesystem::exists(at("fresh.bin")));
}

TEST_F(FileSystemTest, AnExclusiveReaderIsRefusedBesideAWriter) {
  auto file = fs().FileAt(at("data.bin").c_str(), false);
  auto writer = file->OpenStream(2);
  // Mode 1 demands that nobody is writing; mode 0, used next, reads beside the open writer.
  EXPECT_EQ(ErrorOf([&] { file->OpenStream(1); }), dng_error_open_failed);
  auto reader = file->OpenStream(0);
  EXPECT_EQ(ReadAll(*reader), "content");
  // The writer has to be gone before mode 1 can succeed. The mode 0 reader stays open and does not
  // stand in its way.
  writer.reset();
  EXPECT_NE(file->OpenStream(1), nullptr);
}

TEST_F(FileSystemTest, LookupsListingAndIdentity) {
  WriteFile(at("sub/a.txt"), "a");
  std::filesystem::create_directories(at("sub/inner"));
  auto sub = root()->Directory("sub", false);

  dng_utf8_string_list files;
  dng_utf8_string_list folders;
  // Files and folders go to separate lists, as bare names without the path.
  sub->List(files, &folders);
  ASSERT_EQ(files.Count(), 1u);
  EXPECT_STREQ(files[0].Text(), "a.txt");
  ASSERT_EQ(folders.Count(), 1u);
  EXPECT_STREQ(folders[0].Text(), "inner");

  dng_utf8_string_list onlyFiles;
  // Null for the folder list means folders are left out; "inner" does not slip in among the files.
  sub->List(onlyFiles, nullptr);
  EXPECT_EQ(onlyFiles.Count(), 1u);

  std::unique_ptr<fk_file> found;
  EXPECT_TRUE(sub->FindFile("a.txt", found));
  // Lookups go by kind as well as name, so a folder is not found as a file. The failed lookups
  // leave found untouched: the checks below still use the a.txt object from the first one.
  EXPECT_FALSE(sub->FindFile("inner", found));
  EXPECT_FALSE(sub->FindFile("none", found));
  std::unique_ptr<fk_directory> dir;
  EXPECT_TRUE(sub->FindDirectory("inner", dir));
  EXPECT_FALSE(sub->FindDirectory("a.txt", dir));

  // Sameness is about the place on disk, not the object, so a clone counts as the same folder.
  EXPECT_TRUE(sub->SameAs(*sub->Clone()));
  EXPECT_FALSE(sub->SameAs(*root()));
  EXPECT_TRUE(found->SameAs(*fs().FileAt(at("sub/a.txt").c_str(), false)));
  EXPECT_NE(found->ModificationTime(), 0u);
  EXPECT_NE(found->CreationTime(), 0u);
  // A missing file reports time 0 and does not throw, so 0 can be told from the time of a real
  // file.
  EXPECT_EQ(fk_base_file(at("gone")).ModificationTime(), 0u);
  // Halving leaves wide slack, so the check is that both times share a scale, not which of two
  // close moments came first.
  EXPECT_GT(fs().CurrentTime(), found->ModificationTime() / 2);

  // FileAt resolves dots and relative paths by their text.
  auto dotted = fs().FileAt(at("sub/inner/../a.txt").c_str(), false);
  EXPECT_STREQ(dotted->Path().Text(), at("sub/a.txt").c_str());
  // Deletes by path while the object lives on; the disk is then asked directly.
  found->Delete();
  EXPECT_FALSE(std::filesystem::exists(at("sub/a.txt")));
}

TEST_F(FileSystemTest, SpecialFoldersAndTheEngineCache) {
  EXPECT_STREQ(
      fs().SpecialDirectory(fk_special_user_data, false)->Path().Text(),
      (folders_.dir() / "config/").c_str());
  EXPECT_STREQ(
      fs().SpecialDirectory(fk_special_temporary, false)->Path().Text(),
      (folders_.dir() / "tmp/").c_str());
  EXPECT_STREQ(fs().SpecialDirectory(fk_special_home, false)->Path().Text(),
               (folders_.dir() / "home/").c_str());
  // Has to run before the creating call below, as that one leaves the folder in place.
  EXPECT_EQ(
      ErrorOf([&] { fs().SpecialDirectory(fk_special_engine_cache, false); }),
      fk_error_directory_not_found);
  auto cache = fs().SpecialDirectory(fk_special_engine_cache, true);
  const std::string cachePath = folders_.dir() / "cache/Nelvo/Fennick/Cache/";
  EXPECT_STREQ(cache->Path().Text(), cachePath.c_str());
  // Creation made three nested levels, and the permissions are checked on each of them, not just
  // on the innermost.
  for (const char* level :
       {"cache/Nelvo", "cache/Nelvo/Fennick", "cache/Nelvo/Fennick/Cache"}) {
    struct stat st {};
    ASSERT_EQ(stat((folders_.dir() / level).c_str(), &st), 0);
    // The mask drops the file-type bits of st_mode; 0700 lets the owner alone read, write and
    // enter.
    EXPECT_EQ(st.st_mode & 0777, 0700u) << level;
  }
}

TEST_F(FileSystemTest, MissingPerUserRootsAreMadeAndAMissingHomeRefused) {
  fktest::TempDir dir;
  fk_special_roots roots;
  // The parent "fresh" is missing too, so the constructor has to make two levels, which Directory
  // refuses to do.
  roots.userData = dir / "fresh/config";
  roots.cacheRoot = dir / "fresh/cache";
  roots.home = dir.path();
  {
    fk_base_file_system fresh(roots);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "fresh/config"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "fresh/cache"));
    // No all-users folder: asking for it fails, starting does not.
    EXPECT_EQ(ErrorOf([&] { fresh.SpecialDirectory(1, false); }),
              fk_error_directory_not_found);
  }
  // Unlike the settings and cache roots, a missing home folder is not made but ends the start with
  // an error.
  roots.home = dir / "no-home";
  EXPECT_EQ(ErrorOf([&] { fk_base_file_system broken(roots); }),
            fk_error_directory_not_found);
}

// What a start that cannot make its file system names: the nearest entry on
// a root's way that is wrong, a file there or the first missing folder.
TEST_F(FileSystemTest, AnUnusableRootIsNamedByTheEntryInItsWay) {
  fktest::TempDir dir;
  WriteFile(dir / "afile", "x");
  std::filesystem::create_directories(dir / "config");
  std::filesystem::create_directories(dir / "cache");
  struct Case {
    const char* name;
    std::string userData, cacheRoot, home;
    bool unusable;
    // The entry to be named, which may lie above the root itself: for afile/.config it is afile, a
    // file in the way, and for gone/home it is gone, the first missing folder.
    std::string path;
    bool notAFolder;
  };
  // The last case has two bad roots and expects the settings one, which fixes the order in which
  // roots are looked at.
  const Case cases[] = {
      {"all folders", dir / "config", dir / "cache", dir.path(), false, "",
       false},
      {"cache is a file", dir / "config", dir / "afile", dir.path(), true,
       dir / "afile", true},
      {"settings below a file", dir / "afile/.config", dir / "cache",
       dir.path(), true, dir / "afile", true},
      {"home missing", dir / "config", dir / "cache", dir / "gone/home", true,
       dir / "gone", false},
      {"settings before cache", dir / "none", dir / "afile", dir.path(), true,
       dir / "none", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fk_special_roots roots;
    roots.userData = c.userData;
    roots.cacheRoot = c.cacheRoot;
    roots.home = c.home;
    std::string path = "unchanged";
    // Starts as the opposite of the expected value, so the check passes only if FindUnusable
    // really sets it.
    bool notAFolder = !c.notAFolder;
    ASSERT_EQ(roots.FindUnusable(path, notAFolder), c.unusable);
    // With usable roots there is nothing to name, so the outputs are not looked at.
    if (!c.unusable) continue;
    EXPECT_EQ(path, c.path);
    EXPECT_EQ(notAFolder, c.notAFolder);
    // Roots reported as unusable must also be refused by the constructor, so the two have to
    // agree.
    EXPECT_EQ(ErrorOf([&] { fk_base_file_system broken(roots); }),
              fk_error_directory_not_found);
  }
}

TEST_F(FileSystemTest, EngineDataFoldersAreFoundOrMade) {
  // The second argument asks for creation. Without it a missing folder gives null, not an
  // exception, and nothing is made on the way.
  EXPECT_EQ(GetEngineDataFolder(fk_folder_camera_profiles, false, true),
            nullptr);
  EXPECT_FALSE(std::filesystem::exists(folders_.dir() / "config/Nelvo"));
  // With creation allowed, the missing levels above the folder are made as well.
  auto made = GetEngineDataFolder(fk_folder_camera_profiles, true, true);
  ASSERT_NE(made, nullptr);
  const std::string expected =
      folders_.dir() / "config/Nelvo/Fennick/CameraProfiles/";
  EXPECT_STREQ(made->Path().Text(), expected.c_str());
  EXPECT_NE(GetEngineDataFolder(fk_folder_camera_profiles, false, true),
            nullptr);

  struct Case {
    uint32_t kind;
    const char* name;
  } names[] = {{0, "Settings"},       {1, "Curves"},
               {2, "CameraProfiles"}, {3, "LocalCorrections"},
               {4, "LensProfiles"},   {5, "LensProfileDefaults"}};
  for (const Case& c : names) {
    // False as the last argument chooses the shared tree in place of the user's own config folder.
    auto dir = GetEngineDataFolder(c.kind, true, false);
    ASSERT_NE(dir, nullptr) << c.name;
    EXPECT_STREQ(
        dir->Path().Text(),
        (folders_.dir() / "shared/Nelvo/Fennick/" + c.name + "/").c_str());
  }
  // Kinds run from 0 to 5; 6 gives null even though creation is allowed.
  EXPECT_EQ(GetEngineDataFolder(6, true, true), nullptr);
}

TEST(EngineDataFolder, NothingWithoutAFileSystem) {
  // Outside the fixture no file system should be registered. One left behind by another test would
  // make the check below meaningless, so the test stops here.
  ASSERT_EQ(fk_file_system::Get(), nullptr);
  EXPECT_EQ(GetEngineDataFolder(fk_folder_settings, true, true), nullptr);
}

TEST(FullPath, ResolvesByTextAlone) {
  struct Case {
    const char* path;
    const char* full;
    // Index of the first character after the last separator. "/a/b/c.txt" gives 5, and "/a/b/",
    // which has no file name, gives 5 as well, its full length.
    size_t filePart;
  } cases[] = {
      {"/a/b/c.txt", "/a/b/c.txt", 5},
      {"/a//b/./c.txt", "/a/b/c.txt", 5},
      {"/a/b/../c.txt", "/a/c.txt", 3},
      {"/../x", "/x", 1},
      {"/a/b/", "/a/b/", 5},
      {"/", "/", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string full;
    size_t filePart = 0;
    // None of these paths has to exist. A ".." at the root has nothing to remove, so "/../x"
    // becomes "/x" with its name at 1.
    ASSERT_TRUE(MakeFullPath(c.path, full, filePart));
    EXPECT_EQ(full, c.full);
    EXPECT_EQ(filePart, c.filePart);
  }
}

}  // namespace file_system_test
