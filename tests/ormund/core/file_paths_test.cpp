/*
 * Checks how paths are split, climbed, compared, normalized and converted, mostly on literal texts
 * and at the end on real folders. P builds a buffer with a closing 0 and U returns each unit of a
 * buffer, so the expectations fix the place of the terminators as well as the text. Many functions
 * take a path syntax, which lets drive and slash rules both be tested on one host. The conversion
 * and folder tests change process-wide state, the code page and environment variables, for their
 * own duration.
 */
#include "ormund/core/FilePaths.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "env_guard.h"
#include "ormund/core/CException.h"
#include "platform/codepage.h"
#include "platform/shell.h"
#include "temp_folder.h"

namespace file_paths_test {

using namespace Ormund;
using platform::kDrivePathSyntax;
using platform::kSlashPathSyntax;

// A path buffer of the text and its terminator.
CPathBuffer P(std::u16string_view text) {
  // The count is set first to make room, and a unit takes two bytes. An empty text skips the copy
  // but still gets its terminator, so P(u"") holds one 0 unit and P(u"C:") three.
  CPathBuffer b;
  b.SetUnitCount(uint32_t(text.size()));
  if (!text.empty()) std::memcpy(b.Units(), text.data(), text.size() * 2);
  AddTerminator(b);
  return b;
}

// Every unit of the block, terminators included.
std::u16string U(const CPathBuffer& b) { return std::u16string(b.Units(), b.UnitCount()); }

// The expected pieces have no terminators, and joined in order they give the path again.
struct SplitCase {
  std::u16string path;
  std::u16string root, directory, name, extension;
};

// Passes false so that no output gets a terminator, even though the input from P has one. The
// label copies unit by unit into char, which suits the ASCII paths used here.
void ExpectSplit(const SplitCase& k, const PathSyntax& syntax) {
  CPathBuffer root, directory, name, extension;
  SplitPath(P(k.path), &root, &directory, &name, &extension, false, syntax);
  std::string label(k.path.begin(), k.path.end());
  EXPECT_EQ(U(root), k.root) << label;
  EXPECT_EQ(U(directory), k.directory) << label;
  EXPECT_EQ(U(name), k.name) << label;
  EXPECT_EQ(U(extension), k.extension) << label;
}

TEST(FilePaths, SplitPathDriveSyntax) {
  // The root is a drive with its separator, if there is one, or a server with its share; a single
  // leading backslash belongs to the directory. The extension starts at the last dot of the name,
  // so archive.tar.gz splits into archive.tar and .gz. A dot that begins the name, as in .profile,
  // starts no extension, and dots in folders don't count.
  const SplitCase cases[] = {
      {u"C:\\Profiles\\Neutral.dcp", u"C:\\", u"Profiles\\", u"Neutral", u".dcp"},
      {u"C:", u"C:", u"", u"", u""},
      {u"C:\\", u"C:\\", u"", u"", u""},
      {u"C:a.txt", u"C:", u"", u"a", u".txt"},
      {u"\\\\server\\share\\", u"\\\\server\\share\\", u"", u"", u""},
      {u"\\\\server\\share\\dir\\a.txt", u"\\\\server\\share\\", u"dir\\", u"a", u".txt"},
      {u"\\a\\b.txt", u"", u"\\a\\", u"b", u".txt"},
      {u"C:\\old.files\\readme", u"C:\\", u"old.files\\", u"readme", u""},
      {u"C:\\a\\.profile", u"C:\\", u"a\\", u".profile", u""},
      {u".hidden", u"", u"", u".hidden", u""},
      {u"archive.tar.gz", u"", u"", u"archive.tar", u".gz"},
      {u"a\\b", u"", u"a\\", u"b", u""},
      {u"", u"", u"", u"", u""},
  };
  for (const SplitCase& k : cases) ExpectSplit(k, kDrivePathSyntax);
}

TEST(FilePaths, SplitPathSlashSyntax) {
  const SplitCase cases[] = {
      {u"/Profiles/Neutral.dcp", u"/", u"Profiles/", u"Neutral", u".dcp"},
      {u"/", u"/", u"", u"", u""},
      {u"/home/user/", u"/", u"home/user/", u"", u""},
      {u"rel/a.b/c", u"", u"rel/a.b/", u"c", u""},
      // No drives and no backslash separators in this syntax.
      {u"C:\\a.txt", u"", u"", u"C:\\a", u".txt"},
  };
  for (const SplitCase& k : cases) ExpectSplit(k, kSlashPathSyntax);
  // The host's own syntax is the slash syntax.
  ExpectSplit(cases[0], platform::kNativePathSyntax);
}

TEST(FilePaths, SplitPathPartialOutputsAndTermination) {
  CPathBuffer directory;
  SplitPath(P(u"C:\\a\\b.txt"), nullptr, &directory, nullptr, nullptr, false, kDrivePathSyntax);
  EXPECT_EQ(U(directory), u"C:\\a\\");  // the root joins the directory

  CPathBuffer name;
  SplitPath(P(u"C:\\a\\b.txt"), nullptr, nullptr, &name, nullptr, false, kDrivePathSyntax);
  EXPECT_EQ(U(name), u"b.txt");  // and the extension the name

  CPathBuffer root, dir, base, ext;
  SplitPath(P(u"C:\\name"), &root, &dir, &base, &ext, true, kDrivePathSyntax);
  EXPECT_EQ(U(root), std::u16string(u"C:\\\0", 4));
  EXPECT_EQ(U(dir), std::u16string(1, u'\0'));
  EXPECT_EQ(U(base), std::u16string(u"name\0", 5));
  EXPECT_EQ(U(ext), std::u16string(1, u'\0'));

  // The outputs may be the input itself.
  CPathBuffer same = P(u"C:\\a\\b.txt");
  SplitPath(same, nullptr, nullptr, &same, nullptr, true, kDrivePathSyntax);
  // The name starts at unit 5 of the very block it is written to, so the split must not overwrite
  // units it has yet to read.
  EXPECT_EQ(U(same), std::u16string(u"b.txt\0", 6));
}

TEST(FilePaths, ParentsAndAncestors) {
  struct Case {
    std::u16string path;
    bool has;
    std::u16string parent;  // without the terminator
  };
  const Case cases[] = {
      {u"C:\\a\\b\\", true, u"C:\\a\\"},
      {u"C:\\a\\b", true, u"C:\\a\\"},
      {u"C:\\a\\", true, u"C:\\"},
      {u"C:\\", false, u""},
      {u"\\\\srv\\share\\", false, u""},
      {u"", false, u""},
      {u"name", true, u""},
  };
  for (const Case& k : cases) {
    // The marker text shows that a false result leaves the output as it was: 9 units and the
    // terminator make 10.
    CPathBuffer parent = P(u"untouched");
    EXPECT_EQ(GetParentPath(P(k.path), &parent, kDrivePathSyntax), k.has)
        << std::string(k.path.begin(), k.path.end());
    std::u16string expected = k.has ? k.parent + u'\0' : std::u16string(u"untouched\0", 10);
    EXPECT_EQ(U(parent), expected) << std::string(k.path.begin(), k.path.end());
  }

  CPathBuffer top;
  EXPECT_EQ(GetAncestorPath(P(u"C:\\a\\b\\c\\"), 10, &top, kDrivePathSyntax), 3u);
  EXPECT_EQ(U(top), std::u16string(u"C:\\\0", 4));
  EXPECT_EQ(GetAncestorPath(P(u"C:\\a\\b\\c\\"), 1, &top, kDrivePathSyntax), 1u);
  EXPECT_EQ(U(top), std::u16string(u"C:\\a\\b\\\0", 8));
  EXPECT_EQ(GetAncestorPath(P(u"C:\\a\\"), 0, &top, kDrivePathSyntax), 0u);
  EXPECT_EQ(U(top), std::u16string(u"C:\\a\\\0", 6));

  CPathBuffer parent;
  EXPECT_TRUE(GetParentPath(P(u"/home/user/"), &parent, kSlashPathSyntax));
  EXPECT_EQ(U(parent), std::u16string(u"/home/\0", 7));
  EXPECT_TRUE(GetParentPath(P(u"/home"), &parent, kSlashPathSyntax));
  EXPECT_EQ(U(parent), std::u16string(u"/\0", 2));
  EXPECT_FALSE(GetParentPath(P(u"/"), &parent, kSlashPathSyntax));
  // The output may be null when only the number of levels is wanted: /a/b/, /a/ and / make 3.
  EXPECT_EQ(GetAncestorPath(P(u"/a/b/c"), 100, nullptr, kSlashPathSyntax), 3u);
}

TEST(FilePaths, SeparatorsAndSameness) {
  CPathBuffer root = P(u"C:\\");
  RemoveTrailingSeparator(root, kDrivePathSyntax);
  EXPECT_EQ(U(root), std::u16string(u"C:\0", 3));
  EXPECT_TRUE(SamePath(P(u"C:\\"), P(u"C:"), kDrivePathSyntax));
  EXPECT_TRUE(SamePath(P(u"C:\\a\\"), P(u"C:\\a"), kDrivePathSyntax));
  // Letter case counts even in the drive syntax.
  EXPECT_FALSE(SamePath(P(u"C:\\a"), P(u"C:\\A"), kDrivePathSyntax));
  EXPECT_FALSE(SamePath(P(u"C:\\a\\\\"), P(u"C:\\a"), kDrivePathSyntax));  // only one goes

  // The slash root never becomes the empty (relative) path.
  CPathBuffer slash = P(u"/");
  RemoveTrailingSeparator(slash, kSlashPathSyntax);
  EXPECT_EQ(U(slash), std::u16string(u"/\0", 2));
  EXPECT_FALSE(SamePath(P(u"/"), P(u""), kSlashPathSyntax));
  EXPECT_TRUE(SamePath(P(u"/tmp/"), P(u"/tmp"), kSlashPathSyntax));

  CPathBuffer empty = P(u"");
  // An empty path stays empty; a separator would turn it into one that starts at a root.
  AddTrailingSeparator(empty, kDrivePathSyntax);
  EXPECT_EQ(U(empty), std::u16string(1, u'\0'));
  CPathBuffer drive = P(u"C:");
  AddTrailingSeparator(drive, kDrivePathSyntax);
  AddTrailingSeparator(drive, kDrivePathSyntax);
  EXPECT_EQ(U(drive), std::u16string(u"C:\\\0", 4));
  // A block without a terminator gets the separator at its end.
  CPathBuffer bare;
  bare.AppendUnit(u'a');
  AddTrailingSeparator(bare, kDrivePathSyntax);
  EXPECT_EQ(U(bare), u"a\\");
  AddTerminator(bare);
  AddTerminator(bare);
  EXPECT_EQ(U(bare), std::u16string(u"a\\\0", 3));
  CPathBuffer none;
  AddTerminator(none);
  EXPECT_EQ(U(none), std::u16string(1, u'\0'));

  CPathBuffer mixed = P(u"C:/a/b\\c");
  NormalizeSeparators(mixed, kDrivePathSyntax);
  EXPECT_EQ(U(mixed), std::u16string(u"C:\\a\\b\\c\0", 9));
  // A backslash is an ordinary character in the slash syntax, so it must stay as it is.
  CPathBuffer kept = P(u"/a\\b");
  NormalizeSeparators(kept, kSlashPathSyntax);
  EXPECT_EQ(U(kept), std::u16string(u"/a\\b\0", 5));
}

TEST(FilePaths, AnsiConversionKeepsDoubleByteCharactersWhole) {
  // The code page is shared by the whole process, so the old one is put back once the Shift-JIS
  // checks are done.
  const uint32_t saved = platform::SystemCodePage();
  platform::SetSystemCodePage(platform::kCodePageShiftJis);
  // 0x83 0x5C is one katakana character whose second byte is a backslash.
  const char bytes[] = {'a', '\\', char(0x83), '\\', 'b', 0, 'z'};
  CMemoryBlock block(bytes, 0, sizeof bytes);
  CPathBuffer wide;
  WidePathFromAnsi(block, wide, kDrivePathSyntax);
  EXPECT_EQ(U(wide), std::u16string(u"a\\\u30BDb\0", 5));

  CTypedBlock8 back;
  AnsiPathFromWide(wide, back, kDrivePathSyntax);
  EXPECT_EQ(std::string(static_cast<const char*>(back.GetData()), back.ByteCount()),
            std::string(bytes, 6));
  platform::SetSystemCodePage(saved);

  CMemoryBlock none;
  WidePathFromAnsi(none, wide);
  EXPECT_EQ(U(wide), std::u16string(1, u'\0'));
  CTypedBlock8 nothing;
  AnsiPathFromWide(CPathBuffer(), nothing);
  EXPECT_EQ(nothing.ByteCount(), 1u);
}

TEST(FilePaths, StringsAndNativePaths) {
  CPathBuffer path;
  PathFromString(CString("$$$/Tintwell/Test/NoSuchPath=/tmp/a b"), path);
  EXPECT_EQ(U(path), std::u16string(u"/tmp/a b\0", 9));
  EXPECT_EQ(StringFromPath(path), CString("/tmp/a b"));
  EXPECT_TRUE(StringFromPath(P(u"")).IsEmpty());

  PathFromNative("/tmp/Caf\xC3\xA9", path);
  // The bytes 0xC3 0xA9 are one character in UTF-8 and become one unit, so there are 9 units of
  // text and the terminator.
  EXPECT_EQ(U(path), std::u16string(u"/tmp/Caf\u00E9\0", 10));
  EXPECT_EQ(NativePath(path), "/tmp/Caf\xC3\xA9");
  // The host sees the text up to its first 0, as the system functions do.
  EXPECT_EQ(NativePath(P(std::u16string(u"/a\0b", 4))), "/a");

  CPathBuffer joined = P(u"/tmp");
  AppendName(joined, CString("x.dcp"));
  // The separator and the name go in before the terminator, not after it: 4 + 1 + 5 units and one
  // 0 make 11.
  EXPECT_EQ(U(joined), std::u16string(u"/tmp/x.dcp\0", 11));
}

bool EndsWithSlash(const CPathBuffer& path) {
  // The length leaves out the terminator, so n - 1 is the last unit of text. Testing n > 0 first
  // keeps the unsigned index from wrapping on an empty path.
  uint32_t n = PathTextLength(path);
  return n > 0 && path.Units()[n - 1] == u'/';
}

TEST(FilePaths, FolderLookupsGiveDirectoryPaths) {
  twtest::TempFolder temp;
  ASSERT_TRUE(temp.ok());
  twtest::ScopedEnv tmpdir("TMPDIR", temp.path().c_str());
  twtest::ScopedEnv home("HOME", temp.path().c_str());
  twtest::ScopedEnv config("XDG_CONFIG_HOME", (temp / "config").c_str());
  // Without this variable the local data folder falls back to .local/share under HOME, which is
  // expected below.
  twtest::ScopedEnv data("XDG_DATA_HOME", nullptr);

  CPathBuffer path;
  GetTempDirectoryPath(path);
  EXPECT_EQ(NativePath(path), temp.path() + "/");
  GetCurrentDirectoryPath(path);
  EXPECT_TRUE(EndsWithSlash(path));
  GetSystemDirectoryPath(path);
  EXPECT_TRUE(EndsWithSlash(path));
  GetSystemRootDirectoryPath(path);
  EXPECT_TRUE(EndsWithSlash(path));

  // Application data is the configuration folder, made when missing.
  GetSpecialFolderPath(path, platform::kFolderApplicationData, true);
  EXPECT_EQ(NativePath(path), temp / "config/");
  struct stat st {};
  // Shows that the lookup made the folder on disk. The user-dirs.dirs file written further down
  // needs it to exist.
  EXPECT_EQ(stat((temp / "config").c_str(), &st), 0);
  GetSpecialFolderPath(path, platform::kFolderLocalApplicationData, true);
  EXPECT_EQ(NativePath(path), temp / ".local/share/");

  // User folders come from user-dirs.dirs, read as text.
  twtest::WriteBytes(
      temp / "config/user-dirs.dirs",
      "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/My Docs\"\nXDG_DESKTOP_DIR=\"$(rm -rf /)\"\n");
  GetSpecialFolderPath(path, platform::kFolderDocuments, true);
  EXPECT_EQ(NativePath(path), temp / "My Docs/");
  // $HOME is replaced in the documents entry, but the command in the desktop entry is neither run
  // nor used as a path. The lookup falls back to Desktop under HOME.
  GetSpecialFolderPath(path, platform::kFolderDesktop, true);
  EXPECT_EQ(NativePath(path), temp / "Desktop/");

  try {
    GetSpecialFolderPath(path, 0x7777, true);
    FAIL() << "no throw";
  } catch (const CSystemError& e) {
    EXPECT_EQ(e.GetCode(), 3u);
  }
  // The failed lookup empties the buffer, which held the desktop path before: no units are left,
  // not even a terminator.
  EXPECT_EQ(path.UnitCount(), 0u);
}

}  // namespace file_paths_test
