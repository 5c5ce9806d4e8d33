/*
 * Checks files, directories, volumes and their paths against a real file system. Each fixture test
 * works in its own temporary folder: it prepares entries with plain system calls, acts through the
 * classes under test, then looks at the disk again with system calls or helpers that do not depend
 * on those classes. Two ways of making an entry matter throughout: constructors taking a path look
 * it up and throw a system error when it is missing or of the wrong kind, while setting a path
 * buffer accepts a path that leads nowhere. Directory paths are expected to end in a slash.
 */
#include "ormund/core/CVolEntry.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "ormund/core/CException.h"
#include "ormund/core/FilePaths.h"
#include "platform/files.h"
#include "temp_folder.h"

namespace vol_entry_test {

using namespace Ormund;
using twtest::ReadBytes;
using twtest::WriteBytes;

CString S(const std::string& text) { return CString::FromUTF8(text); }

// Uses lstat, so a symbolic link counts as existing even when its target is gone. The deletion
// tests rely on this to see whether the link itself was removed.
bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

// An entry for a path that need not exist.
CVolEntry EntryAt(const std::string& path) {
  // The path is set as a buffer because the constructor taking a string throws for a missing
  // entry.
  CPathBuffer buffer;
  PathFromNative(path, buffer);
  CVolEntry entry;
  entry.SetPathBuffer(buffer);
  return entry;
}

uint32_t CodeOf(const CSystemError& e) { return e.GetCode(); }

// Runs f and returns the code of the system error it throws, or 0 if it throws nothing. Other
// exception types pass through and fail the test.
template <class F>
uint32_t SystemErrorOf(F f) {
  try {
    f();
  } catch (const CSystemError& e) {
    return CodeOf(e);
  }
  return 0;
}

// The test framework builds a new fixture object for each test, so no test sees files left by
// another. The fatal assertion in SetUp keeps a test body from running without its folder.
class Entries : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(temp.ok()); }
  CDirectory Temp() const { return CDirectory(S(temp.path())); }
  twtest::TempFolder temp;
};

TEST(EntryNames, NamesExtensionsAndTypeCodes) {
  struct Case {
    const char* path;
    const char* name;
    const char* base;
    const char* extension;
    // Up to four extension characters packed from the highest byte down, padded with zeros; 0 when
    // there is no extension or it is longer than four.
    uint32_t code;
  };
  // "DNG" packs as 44 4E 47 00 with its case kept, and the five letters of "tiffs" give 0. A 7F
  // byte becomes 00 in its place, so b, 7F, c packs as 62 00 63 00. A leading dot starts no
  // extension, only the last dot separates one, and a trailing slash is not part of the name.
  const Case cases[] = {
      {"/x/shot.DNG", "shot.DNG", "shot", "DNG", 0x444E4700},
      {"/x/a.jpeg", "a.jpeg", "a", "jpeg", 0x6A706567},
      {"/x/Neutral.dcp", "Neutral.dcp", "Neutral", "dcp", 0x64637000},
      {"/x/a.tiffs", "a.tiffs", "a", "tiffs", 0},
      {"/x/readme", "readme", "readme", "", 0},
      {"/x/.profile", ".profile", ".profile", "", 0},
      {"/x/archive.tar.gz", "archive.tar.gz", "archive.tar", "gz", 0x677A0000},
      {"/x/a.b\x7F"
       "c",
       "a.b\x7F"
       "c",
       "a",
       "b\x7F"
       "c",
       0x62006300},
      {"/x/Profiles/", "Profiles", "Profiles", "", 0},
      {"", "", "", "", 0},
  };
  for (const Case& k : cases) {
    CVolEntry e = EntryAt(k.path);
    EXPECT_EQ(e.GetName(), S(k.name)) << k.path;
    EXPECT_EQ(e.GetBaseName(), S(k.base)) << k.path;
    EXPECT_EQ(e.GetExtension(), S(k.extension)) << k.path;
    EXPECT_EQ(e.GetTypeCode(), k.code) << k.path;
  }
  EXPECT_EQ(EntryAt("/a/b/c").GetDepth(), 3u);
  // A parent is a directory, so its path comes back with the closing slash.
  EXPECT_EQ(EntryAt("/a/b/c").GetParent().GetPath(), S("/a/b/"));
  EXPECT_EQ(EntryAt("/").GetParent().GetPath(), S("/"));  // no parent: itself
  EXPECT_TRUE(IsShortcut(EntryAt("/x/Link.LNK")));
  EXPECT_FALSE(IsShortcut(EntryAt("/x/link.dcp")));
}

TEST_F(Entries, MissingEntriesThrowTheirCodes) {
  WriteBytes(temp / "file.dcp", "x");
  ASSERT_EQ(mkdir((temp / "sub").c_str(), 0700), 0);
  const CDirectory dir = Temp();

  // Code 2 reports a missing entry, or a directory where a file was asked for. Code 267 is for
  // directory lookups, whether the path is missing or names a file.
  EXPECT_EQ(SystemErrorOf([&] { CVolEntry e(S(temp / "missing")); }), 2u);
  EXPECT_EQ(SystemErrorOf([&] { CVolEntry e(dir, S("missing")); }), 2u);
  EXPECT_EQ(SystemErrorOf([&] { CFile f(dir, S("sub"), false); }), 2u);
  // Permission to create does not help: the name is already taken by a directory.
  EXPECT_EQ(SystemErrorOf([&] { CFile f(dir, S("sub"), true); }), 2u);
  EXPECT_EQ(SystemErrorOf([&] { CFile f(S(temp / "sub")); }), 2u);
  EXPECT_EQ(SystemErrorOf([&] { CDirectory d(dir, S("file.dcp"), false); }), 267u);
  EXPECT_EQ(SystemErrorOf([&] { CDirectory d(dir, S("missing"), false); }), 267u);
  EXPECT_EQ(SystemErrorOf([&] { CDirectory d(S(temp / "file.dcp")); }), 267u);

  CVolEntry found(dir, S("file.dcp"));
  EXPECT_TRUE(found.IsFile());
  EXPECT_FALSE(found.IsDirectory());
  CDirectory sub(dir, S("sub"), false);
  EXPECT_EQ(sub.GetPath(), S(temp / "sub/"));
  EXPECT_TRUE(sub.Exists());
  // The kinds answer for their kind only.
  CFile asFile;
  // Setting the buffer skips the kind check of the constructor, which is how a file object can
  // come to hold a directory's path.
  asFile.SetPathBuffer(sub.GetPathBuffer());
  EXPECT_FALSE(asFile.Exists());
  EXPECT_TRUE(CVolEntry(sub).Exists());
  // One path ends in a slash and the other does not; they still compare equal.
  EXPECT_TRUE(sub == EntryAt(temp / "sub"));
}

TEST_F(Entries, CreatingFilesAndDirectories) {
  const CDirectory dir = Temp();
  // The last argument allows creation, and the new file starts empty.
  CFile made(dir, S("new.dcpr"), true);
  EXPECT_TRUE(made.Exists());
  EXPECT_EQ(ReadBytes(temp / "new.dcpr"), "");
  WriteBytes(temp / "new.dcpr", "kept");
  // Creating over an existing file opens it as it is and must not truncate it.
  CFile again(dir, S("new.dcpr"), true);
  EXPECT_EQ(ReadBytes(temp / "new.dcpr"), "kept");

  CDirectory folder(dir, S("Looks"), true);
  EXPECT_TRUE(folder.Exists());
  EXPECT_EQ(folder.GetName(), S("Looks"));
  // A directory made from a file's entry is the folder that holds the file.
  EXPECT_EQ(CDirectory(made).GetPath(), S(temp.path() + "/"));

  // FindDirectory makes the whole chain, outermost first.
  CVolEntry chain;
  ASSERT_TRUE(FindDirectory(S(temp / "a/b/c"), chain, true));
  EXPECT_EQ(chain.GetPath(), S(temp / "a/b/c/"));
  EXPECT_TRUE(DirectoryExists(S(temp / "a/b/c")));
  // Without permission to create, the lookup fails and leaves nothing behind, not even the outer
  // folder x.
  EXPECT_FALSE(FindDirectory(S(temp / "x/y"), chain, false));
  EXPECT_FALSE(Exists(temp / "x"));

  CVolEntry file;
  // Creates the missing folders p and q as well as the file.
  ASSERT_TRUE(FindFile(S(temp / "p/q/profile.dcp"), file, true));
  EXPECT_TRUE(FileExists(S(temp / "p/q/profile.dcp")));
  EXPECT_FALSE(FileExists(S(temp / "p/q")));
  EXPECT_TRUE(PathExists(S(temp / "p/q")));
  // A file in the way of a directory makes the lookup fail, not throw.
  EXPECT_FALSE(FindDirectory(S(temp / "p/q/profile.dcp/deeper"), chain, true));
  // These return an entry instead of a success flag: an empty one when the path is missing and may
  // not be created, a filled one when the file is already there.
  EXPECT_TRUE(MakeDirectory(S(temp / "nowhere"), false).IsEmpty());
  EXPECT_FALSE(MakeFile(S(temp / "p/q/profile.dcp"), false).IsEmpty());
}

TEST_F(Entries, SplitParent) {
  ASSERT_EQ(mkdir((temp / "a").c_str(), 0700), 0);
  CDirectory folder;
  CString name;
  // The trailing slash is ignored, and b need not exist: only the parent has to.
  ASSERT_TRUE(SplitParent(S(temp / "a/b/"), folder, name, false));
  EXPECT_EQ(folder.GetPath(), S(temp / "a/"));
  EXPECT_EQ(name, S("b"));
  EXPECT_FALSE(SplitParent(S(temp / "m/n"), folder, name, false));
  // With creation allowed, the missing parent m is made and the split succeeds.
  ASSERT_TRUE(SplitParent(S(temp / "m/n"), folder, name, true));
  EXPECT_EQ(folder.GetPath(), S(temp / "m/"));
  EXPECT_FALSE(SplitParent(CString(), folder, name, false));
  // A bare name that matches nothing on disk has no folder part to return.
  EXPECT_FALSE(SplitParent(S("no-such-entry-here"), folder, name, false));
  // Just below the root, the root is the parent.
  ASSERT_TRUE(SplitParent(S("/tmp"), folder, name, false));
  EXPECT_EQ(folder.GetPath(), S("/"));
  EXPECT_EQ(name, S("tmp"));
}

TEST_F(Entries, ListingShowsHiddenEntriesButNeverDots) {
  EXPECT_TRUE(CDirectory().GetEntries().empty());
  CDirectory missing;
  // The constructor would throw for this path. Listing a folder that has gone gives no entries and
  // no error.
  missing.SetPathBuffer(EntryAt(temp / "gone/").GetPathBuffer());
  EXPECT_TRUE(missing.GetEntries().empty());

  WriteBytes(temp / ".hidden", "");
  WriteBytes(temp / "shown.dcp", "");
  ASSERT_EQ(mkdir((temp / "sub").c_str(), 0700), 0);
  std::vector<CVolEntry> entries = Temp().GetEntries();
  std::vector<std::string> names;
  for (const CVolEntry& e : entries) names.push_back(e.GetName().ToStdString());
  // The file system returns entries in no fixed order, so names are sorted before comparing.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".hidden", "shown.dcp", "sub"}));
  for (const CVolEntry& e : entries) EXPECT_TRUE(e.Exists());
}

// A name that is not UTF-8, an encoded surrogate's bytes beside the byte
// they would stand for among them, is an entry of its own that leads to its
// own file.
TEST_F(Entries, ListingKeepsTheBytesOfNamesThatAreNotUtf8) {
  // ED B2 80 is the encoded form of the surrogate DC80, which could also be used to carry a raw 80
  // byte. The last two names would collide if both were mapped to the same text.
  const std::vector<std::string> raw = {"bad\xFF.dcp", "rec\xED\xB2\x80.dcpr", "rec\x80.dcpr"};
  // Each file contains its own name, so reading it through a listed path proves that the path
  // leads to the right file.
  for (const std::string& name : raw) WriteBytes(temp / name, name);
  std::vector<std::string> named;
  for (const CVolEntry& e : Temp().GetEntries()) {
    // Goes from the entry back to the bytes the system uses; the part after the last slash must
    // equal the name on disk.
    const std::string bytes = platform::FileSystemPath(NativePath(e.GetPathBuffer()));
    named.push_back(bytes.substr(bytes.find_last_of('/') + 1));
    EXPECT_EQ(ReadBytes(bytes), named.back());
    EXPECT_TRUE(e.Exists());
  }
  std::sort(named.begin(), named.end());
  // Strings compare bytes as unsigned values, so 80 sorts before ED.
  EXPECT_EQ(named,
            (std::vector<std::string>{"bad\xFF.dcp", "rec\x80.dcpr", "rec\xED\xB2\x80.dcpr"}));
}

TEST_F(Entries, DeleteRemovesTheTreeButNeverFollowsLinks) {
  twtest::TempFolder outside;
  ASSERT_TRUE(outside.ok());
  WriteBytes(outside / "precious.dcp", "keep");

  ASSERT_EQ(mkdir((temp / "tree").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((temp / "tree/sub").c_str(), 0700), 0);
  WriteBytes(temp / "tree/sub/a.dcp", "a");
  WriteBytes(temp / "tree/b.dcp", "b");
  // Two links for the deletion to meet: one to a folder outside the tree, whose contents must
  // survive, and one to nothing, which must not stop the removal.
  ASSERT_EQ(symlink(outside.path().c_str(), (temp / "tree/sub/link").c_str()), 0);
  ASSERT_EQ(symlink((temp / "gone").c_str(), (temp / "tree/dangling").c_str()), 0);

  CDirectory tree(Temp(), S("tree"), false);
  tree.Delete();
  EXPECT_FALSE(Exists(temp / "tree"));
  EXPECT_EQ(ReadBytes(outside / "precious.dcp"), "keep");

  // A directory entry that is itself a link goes as a link.
  ASSERT_EQ(symlink(outside.path().c_str(), (temp / "alias").c_str()), 0);
  // Opening the link as a directory succeeds because its target is one, but Delete must remove the
  // link and leave the target alone.
  CDirectory alias(S(temp / "alias"));
  alias.Delete();
  EXPECT_FALSE(Exists(temp / "alias"));
  EXPECT_EQ(ReadBytes(outside / "precious.dcp"), "keep");
  ASSERT_EQ(symlink(outside.path().c_str(), (temp / "alias2").c_str()), 0);
  // The same rule for an entry made without a lookup and without a directory type.
  EntryAt(temp / "alias2").Delete();
  EXPECT_FALSE(Exists(temp / "alias2"));
  EXPECT_EQ(ReadBytes(outside / "precious.dcp"), "keep");

  WriteBytes(temp / "single.dcp", "");
  EntryAt(temp / "single.dcp").Delete();
  EXPECT_FALSE(Exists(temp / "single.dcp"));
  // Deleting what is already gone is an error, code 2, not a silent success.
  EXPECT_EQ(SystemErrorOf([&] { EntryAt(temp / "single.dcp").Delete(); }), 2u);
}

TEST_F(Entries, CopyEntry) {
  const CDirectory dir = Temp();
  WriteBytes(temp / "src.dcp", "new contents");
  CDirectory out(dir, S("out"), true);
  WriteBytes(temp / "out/src.dcp", "old");

  CVolEntry source(dir, S("src.dcp"));
  // The third argument allows replacing. Without it an existing target is kept and the result is
  // an empty entry.
  EXPECT_TRUE(CopyEntry(source, out, false, CString()).IsEmpty());
  EXPECT_EQ(ReadBytes(temp / "out/src.dcp"), "old");
  CVolEntry copied = CopyEntry(source, out, true, CString());
  EXPECT_EQ(copied.GetPath(), S(temp / "out/src.dcp"));
  EXPECT_EQ(ReadBytes(temp / "out/src.dcp"), "new contents");
  // A name in the last argument replaces the source's own name, so nothing is in the way and
  // replacing is not needed.
  CopyEntry(source, out, false, S("renamed.dcp"));
  EXPECT_EQ(ReadBytes(temp / "out/renamed.dcp"), "new contents");

  // A file copied onto itself keeps its contents.
  CVolEntry self = CopyEntry(source, dir, true, CString());
  EXPECT_EQ(self.GetPath(), S(temp / "src.dcp"));
  EXPECT_EQ(ReadBytes(temp / "src.dcp"), "new contents");

  // Directories copy with everything in them.
  ASSERT_EQ(mkdir((temp / "tree").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((temp / "tree/sub").c_str(), 0700), 0);
  WriteBytes(temp / "tree/sub/deep.dcp", "deep");
  CVolEntry tree(dir, S("tree"));
  // The copy of a directory comes back as a directory path, with its closing slash.
  CVolEntry treeCopy = CopyEntry(tree, out, false, CString());
  EXPECT_EQ(treeCopy.GetPath(), S(temp / "out/tree/"));
  EXPECT_EQ(ReadBytes(temp / "out/tree/sub/deep.dcp"), "deep");

  // ...but never into themselves.
  CDirectory inside(S(temp / "tree/sub"));
  // The target would be tree/sub/tree, inside the source, and the copy would keep finding its own
  // output. The result is empty even though replacing is allowed.
  EXPECT_TRUE(CopyEntry(tree, inside, true, CString()).IsEmpty());
  EXPECT_FALSE(Exists(temp / "tree/sub/tree"));
  CDirectory treeDir(S(temp / "tree"));
  EXPECT_TRUE(CopyEntry(tree, treeDir, true, CString()).IsEmpty());
  EXPECT_FALSE(Exists(temp / "tree/tree"));
  // Copying contents has no result to check, so the proof is on disk: the second call would
  // otherwise have made tree/sub/sub.
  CopyDirectoryContents(treeDir, treeDir);
  CopyDirectoryContents(treeDir, inside);
  EXPECT_FALSE(Exists(temp / "tree/sub/sub"));
}

TEST_F(Entries, TimesAndInfo) {
  WriteBytes(temp / "timed.dcp", "12345");
  // 2001-09-09 01:46:40 UTC, one billion seconds after 1970.
  const timespec times[2] = {{1000000000, 0}, {1000000000, 500}};
  ASSERT_EQ(utimensat(AT_FDCWD, (temp / "timed.dcp").c_str(), times, 0), 0);
  CVolEntry timed(S(temp / "timed.dcp"));
  // Counted in units of 100 nanoseconds from 1601: (11644473600 + 1000000000) * 10000000.
  const uint64_t expected = 126444736000000000ull;
  EXPECT_EQ(timed.GetAccessTime(), expected);
  EXPECT_EQ(timed.GetModificationTime(), expected + 5);
  // The creation time cannot be set by utimensat, so the test only asks that there is one.
  EXPECT_NE(timed.GetCreationTime(), 0u);
  // Starting at 1 shows that a missing entry has its times set to zero, not left untouched.
  uint64_t c = 1, m = 1, a = 1;
  EntryAt(temp / "missing").GetTimes(c, m, a);
  EXPECT_EQ(c + m + a, 0u);
  EXPECT_GT(GetCurrentFileTime(), expected);

  CFileInfo info(timed);
  EXPECT_EQ(info.size, 5u);
  EXPECT_FALSE(info.isDirectory);
  EXPECT_FALSE(info.hidden);
  EXPECT_FALSE(info.readOnly);
  EXPECT_EQ(info.modificationTime, expected + 5);
  chmod((temp / "timed.dcp").c_str(), 0444);
  // A new info object is needed because the earlier one keeps the values it read before the chmod.
  EXPECT_TRUE(CFileInfo(timed).readOnly);
  EXPECT_TRUE(CFileInfo(Temp()).isDirectory);
  WriteBytes(temp / ".h", "");
  EXPECT_TRUE(CFileInfo(EntryAt(temp / ".h")).hidden);
  // An info object with no entry behind it reports hidden, and so does one made for a missing
  // entry.
  CFileInfo none;
  EXPECT_TRUE(none.hidden);
  EXPECT_TRUE(CFileInfo(EntryAt(temp / "missing")).hidden);
  EXPECT_EQ(GetFileAttributesOf(EntryAt(temp / "missing").GetPathBuffer()), kInvalidFileAttributes);
}

TEST_F(Entries, FileURLs) {
  ASSERT_EQ(mkdir((temp / "My Files").c_str(), 0700), 0);
  WriteBytes(temp / "My Files/a b.dcp", "");
  CString url = GetFileURL(EntryAt(temp / "My Files/a b.dcp"));
  // Spaces become %20. The leading slash is cut off because the prefix already ends with one.
  std::string path = temp / "My%20Files/a%20b.dcp";
  EXPECT_EQ(url, S("file:///" + path.substr(1)));
  EXPECT_TRUE(GetFileURL(EntryAt(temp / "missing.dcp")).IsEmpty());
}

TEST_F(Entries, Locations) {
  WriteBytes(temp / "x.tar.gz", "");
  // Only the last dot separates the extension, so the base name keeps "x.tar".
  CFileLocation here(S(temp / "x.tar.gz"));
  EXPECT_TRUE(here.Exists());
  EXPECT_EQ(here.GetFullPath(), S(temp / "x.tar.gz"));
  EXPECT_TRUE(here.IsFile());
  EXPECT_FALSE(here.IsDirectory());
  EXPECT_EQ(here.GetBaseName(), S("x.tar"));
  EXPECT_EQ(here.GetExtension(), S("gz"));

  CFileLocation later(Temp(), S("later.dcp"));
  EXPECT_FALSE(later.Exists());
  // Nothing is on disk to settle the kind, so the location answers yes to both questions until
  // SetKind narrows it.
  EXPECT_TRUE(later.IsFile());
  EXPECT_TRUE(later.IsDirectory());
  later.SetKind(CFileLocation::kFileKind);
  EXPECT_FALSE(later.IsDirectory());
  EXPECT_EQ(CFileLocation(EntryAt(temp / "missing")).GetName(), CString());
  // The folder of a location made from a file's path is the directory holding the file.
  EXPECT_EQ(CFileLocation(EntryAt(temp / "x.tar.gz").GetPathBuffer()).GetFolder().GetPath(),
            S(temp.path() + "/"));
  EXPECT_EQ(CFileLocation(S(".hidden")).GetExtension(), CString());
}

TEST_F(Entries, Volumes) {
  EXPECT_EQ(CountDrives(), 1u);
  // There is one drive, so index 0 is valid and stands for the root; index 1 below throws code 15.
  CVolume first(1, 0);
  EXPECT_EQ(StringFromPath(first.GetRootPath()), S("/"));
  EXPECT_EQ(SystemErrorOf([] { CVolume v(1, 1); }), 15u);
  CVolume own(CVolEntry(S(temp.path())));
  // With a single drive, the volume found from any absolute path equals the first one.
  EXPECT_TRUE(own == first);
  EXPECT_TRUE(own.IsAvailable());
  EXPECT_GT(own.GetCapacity(), 0u);
  EXPECT_LE(own.GetFreeSpace(), own.GetCapacity());
  EXPECT_TRUE(own.GetRootDirectory().IsVolumeRoot());
  EXPECT_FALSE(Temp().IsVolumeRoot());
  // Other attribute bits may be set too, so only the directory bit is compared.
  EXPECT_EQ(own.GetRootAttributes() & kFileAttributeDirectory, kFileAttributeDirectory);

  // A relative path has no volume: nothing can be asked of it.
  CVolume none(EntryAt("relative/name"));
  // The queries answer with false, zero or empty text; none of them throws.
  EXPECT_FALSE(none.IsAvailable());
  EXPECT_EQ(none.GetCapacity(), 0u);
  EXPECT_TRUE(none.GetLabel().IsEmpty());
  EXPECT_FALSE(none.IsFloppy());
  // The temporary folder's kinds give the volume's root when it does not
  // hold the temporary folder.
  CDirectory swap(none, CDirectory::kSwapFolder);
  EXPECT_TRUE(swap.GetPathBuffer().Equals(none.GetRootPath()));
  CDirectory tempHere(first, CDirectory::kTemporaryFolder);
  EXPECT_TRUE(tempHere.Exists());
  EXPECT_EQ(tempHere, CDirectory(CDirectory::kTemporaryFolder));
}

TEST_F(Entries, OpenWithPassesThePathAsOneArgument) {
  const std::string script = temp / "tool.sh";
  // The script reports its argument count and first argument. It writes to a temporary name and
  // renames it, so the wait below cannot see a half-written report.
  WriteBytes(
      script,
      "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > \"$0.out.tmp\" && mv \"$0.out.tmp\" \"$0.out\"\n");
  ASSERT_EQ(chmod(script.c_str(), 0700), 0);
  // Quotes, a semicolon, a command substitution, spaces and a star: a shell given this name
  // unquoted would split, expand or run parts of it.
  const std::string document = temp / "my \"doc\"; $(touch pwned) *.dcp";
  WriteBytes(document, "");
  // Returns without waiting for the program, so the loop below polls for up to 500 * 10
  // milliseconds, five seconds.
  OpenWith(EntryAt(document), EntryAt(script));
  // Wait for the program to report; it runs on its own.
  for (int i = 0; i < 500 && !Exists(script + ".out"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // A count of 1 and the unchanged path show that the name was neither split nor expanded.
  EXPECT_EQ(ReadBytes(script + ".out"), "1\n" + document + "\n");
  EXPECT_FALSE(Exists(temp / "pwned"));
}

}  // namespace vol_entry_test
