// The engine's file layer: handles, path text, queries and folder listing.
#include "chrel/io/chrel_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "chrel/text/chrel_string.h"
#include "chrel_fixture.h"
#include "platform/clock.h"
#include "temp_folder.h"

using namespace chrel;
using chreltest::CodeOf;

namespace files_test {

// Joining puts one '/' between the parts whether both, one or neither bring it. An empty path gets
// no leading separator, so u"B" stays relative, while an empty component still leaves "/a/" with
// its closing one.
TEST(ChrelPathText, JoinsKeepOneSeparator) {
  struct Case {
    const char16_t* path;
    const char16_t* component;
    const char16_t* joined;
  } cases[] = {
      {u"", u"B", u"B"},       {u"/a/", u"/b", u"/a/b"}, {u"/a", u"b", u"/a/b"},
      {u"/a/", u"b", u"/a/b"}, {u"/a", u"/b", u"/a/b"},  {u"/a", u"", u"/a/"},
  };
  for (const Case& c : cases) {
    ChrelPath path = c.path;
    ChrelJoinPath(path, ChrelPath(c.component));
    EXPECT_EQ(path, ChrelPath(c.joined));
  }
  ChrelPath path = u"/x";
  // The narrow overload reads its component as UTF-8, so the two bytes C3 A9 arrive as the single
  // unit U+00E9.
  ChrelJoinPath(path, "caf\xC3\xA9");
  EXPECT_EQ(path, ChrelPath(u"/x/caf\u00E9"));
}

TEST(ChrelPathText, PartsStemsAndExtensions) {
  // No such folder exists, so the split has to come from the text alone. The stem is cut at the
  // last dot and keeps "Name.v2".
  const ChrelPath file = u"/no/such/folder/Name.v2.Icc";
  EXPECT_EQ(ChrelDirectoryPart(file), ChrelPath(u"/no/such/folder/"));
  EXPECT_EQ(ChrelFileNamePart(file), ChrelPath(u"Name.v2.Icc"));
  EXPECT_EQ(ChrelFileStem(file), ChrelPath(u"Name.v2"));
  // The comparison ignores case but needs the whole extension: "IC" does not match "Icc".
  EXPECT_TRUE(ChrelHasExtension(file, "ICC"));
  EXPECT_FALSE(ChrelHasExtension(file, "IC"));
  EXPECT_FALSE(ChrelHasExtension(u"/no/dot", "ICC"));
  EXPECT_TRUE(ChrelHasExtension(u"x.pf", "PF"));
  EXPECT_EQ(ChrelDirectoryPart(u"plain"), ChrelPath());
  EXPECT_EQ(ChrelFileNamePart(u"plain"), ChrelPath(u"plain"));
  // A name without a dot has an empty stem, not the whole name, so a caller cannot use the stem as
  // a display name unchecked.
  EXPECT_EQ(ChrelFileStem(u"plain"), ChrelPath());
  // An existing folder is its own directory part and has no name.
  EXPECT_EQ(ChrelDirectoryPart(u"/"), ChrelPath(u"/"));
  EXPECT_EQ(ChrelFileNamePart(u"/"), ChrelPath());
}

// One malformed sequence empties the whole result. The good 'a' in front is dropped too, so an
// empty result for non-empty input means refusal.
TEST(ChrelPathText, ConversionsRefuseMalformedText) {
  EXPECT_EQ(ChrelUTF8ToWide("a\xF0\x9F\x98\x80"), ChrelPath(u"a\U0001F600"));
  EXPECT_EQ(ChrelWideToUTF8(u"a\U0001F600"), "a\xF0\x9F\x98\x80");
  // C0 80 is an overlong form of NUL, which strict UTF-8 forbids.
  EXPECT_EQ(ChrelUTF8ToWide("a\xC0\x80"), ChrelPath());
  // 0xD800 is the first half of a surrogate pair, and the terminator follows where the second half
  // belongs.
  const char16_t lone[] = {u'a', char16_t(0xD800), 0};
  EXPECT_EQ(ChrelWideToUTF8(lone), "");
  // A byte of a file name that is not UTF-8, as the file layer's path form
  // carries it, passes as its unit both ways.
  EXPECT_EQ(ChrelUTF8ToWide("a\xED\xB3\xBF"), ChrelPath(u"a\xDCFF"));
  // The unit is 0xDC00 plus the byte, here 0xFF. Encoded in three bytes, DCFF splits into the bit
  // groups 1101, 110011 and 111111, which gives ED B3 BF. A low surrogate of this kind passes
  // although the lone D800 above is refused.
  EXPECT_EQ(ChrelWideToUTF8(u"a\xDCFF"), "a\xED\xB3\xBF");
  // No limit inside the engine.
  const std::string longText(5000, 'x');
  EXPECT_EQ(ChrelUTF8ToWide(longText).size(), 5000u);
}

TEST(ChrelPathText, TheClientBufferHolds259Bytes) {
  char buffer[kChrelPathBufferSize];
  // The fill makes sure that the terminator and the emptied first byte checked below were written
  // by the call.
  std::memset(buffer, 'z', sizeof buffer);
  EXPECT_TRUE(ChrelPathToBuffer(ChrelPath(259, u'a'), buffer, false));
  EXPECT_EQ(std::strlen(buffer), 259u);
  EXPECT_FALSE(ChrelPathToBuffer(ChrelPath(260, u'a'), buffer, false));
  EXPECT_EQ(buffer[0], 0) << "does not fit: empty";
  // Two bytes per character in UTF-8: 130 of them no longer fit.
  EXPECT_FALSE(ChrelPathToBuffer(ChrelPath(130, u'\u00E9'), buffer, false));
  EXPECT_EQ(buffer[0], 0);
  // An empty path fits and gives true. The buffer then reads the same as after an overflow, so the
  // return value has to tell the two apart.
  EXPECT_TRUE(ChrelPathToBuffer(ChrelPath(), buffer, false));
}

// Gives each test a context and a temporary folder. Tests build paths as byte strings and pass
// them through Wide() where the file layer wants its own path form.
class ChrelFilesTest : public chreltest::ChrelContextTest {
 protected:
  twtest::TempFolder temp_;

  ChrelPath Wide(const std::string& p) { return ChrelUTF8ToWide(p); }
  void WriteBytes(const std::string& path, const std::string& bytes) {
    twtest::WriteBytes(path, bytes);
  }
};

TEST_F(ChrelFilesTest, AShortReadFillsZerosAndGivesEndOfData) {
  const std::string path = temp_.path() + "/four";
  WriteBytes(path, "ABCD");
  ChrelFileHandle file;
  file.OpenForReading(Wide(path));
  uint8_t buffer[10];
  // With 0xEE everywhere beforehand, the zeros at 4 to 9 can come from nothing but the read.
  std::memset(buffer, 0xEE, sizeof buffer);
  EXPECT_EQ(CodeOf([&] { file.Read(buffer, 10); }), kChrelEndOfData);
  EXPECT_EQ(std::memcmp(buffer, "ABCD", 4), 0);
  for (int i = 4; i < 10; ++i) EXPECT_EQ(buffer[i], 0) << i;
  // The failed read leaves the handle usable once the position is set again. From offset 2 the
  // bytes 'C' and 'D', 0x43 and 0x44, read big-endian as 0x4344.
  file.SetPosition(2);
  EXPECT_EQ(file.Position(), 2);
  EXPECT_EQ(file.ReadUInt16(), 0x4344);
  // A negative position is reported with the same code as reading past the end.
  EXPECT_EQ(CodeOf([&] { file.SetPosition(-1); }), kChrelEndOfData);
}

TEST_F(ChrelFilesTest, BigEndianWritesReadBack) {
  const ChrelPath path = Wide(temp_.path() + "/numbers");
  {
    // The inner scope ends the writing handle's life before the same file is opened for reading.
    ChrelFileHandle file;
    file.CreateForWriting(path);
    file.WriteUInt16(0x0102);
    file.WriteUInt32(0x03040506);
    file.WriteUInt64(0x0708090A0B0C0D0Eull);
    std::vector<uint16_t> many(700);
    for (size_t i = 0; i < many.size(); ++i) many[i] = uint16_t(i * 3);
    file.WriteUInt16Array(many.data(), uint32_t(many.size()));
  }
  ChrelFileHandle file;
  file.OpenForReading(path);
  // Reading the first number as raw bytes proves the order in the file. A matching pair of
  // little-endian calls would pass a plain round trip as well.
  uint8_t first[2];
  file.Read(first, 2);
  EXPECT_EQ(first[0], 1);
  EXPECT_EQ(first[1], 2);
  EXPECT_EQ(file.ReadUInt32(), 0x03040506u);
  EXPECT_EQ(file.ReadUInt64(), 0x0708090A0B0C0D0Eull);
  std::vector<uint16_t> many(700);
  file.ReadUInt16Array(many.data(), 700);
  for (size_t i = 0; i < many.size(); ++i) ASSERT_EQ(many[i], i * 3);
  // The reads above took 2 + 4 + 8 + 1400 bytes, which is all that was written, so one more number
  // has to hit the end.
  EXPECT_EQ(CodeOf([&] { (void)file.ReadUInt16(); }), kChrelEndOfData);
}

TEST_F(ChrelFilesTest, OpeningAndCreatingFailWithTheirCodes) {
  ChrelFileHandle file;
  EXPECT_EQ(CodeOf([&] { file.OpenForReading(Wide(temp_.path() + "/none")); }),
            kChrelFileNotFound);
  EXPECT_EQ(CodeOf([&] { file.OpenForReading(Wide(temp_.path())); }),
            kChrelFileNotFound)
      << "a folder is no file";
  // Creating a file does not create its parent folder, and the failure is an I/O failure rather
  // than a missing file.
  EXPECT_EQ(
      CodeOf([&] { file.CreateForWriting(Wide(temp_.path() + "/no/file")); }),
      kChrelIOFailure);
  // Creating replaces an existing file.
  const std::string path = temp_.path() + "/old";
  WriteBytes(path, "0123456789");
  file.CreateForWriting(Wide(path));
  file.WriteUInt16(7);
  // Closing comes before the size query, so the size is that of the finished file: 2 bytes, with
  // nothing left of the ten old ones.
  file.Close();
  uint64_t time = 0, size = 0;
  ASSERT_TRUE(ChrelFileTimeAndSize(Wide(path), time, size));
  EXPECT_EQ(size, 2u);
  EXPECT_GT(time, 0u);
}

TEST_F(ChrelFilesTest, DatesAreUTCFieldsOfTheLastWrite) {
  const std::string path = temp_.path() + "/dated";
  WriteBytes(path, "x");
  // 2021-03-04 05:06:07 UTC.
  platform::CalendarTime utc;
  utc.year = 2021, utc.month = 3, utc.day = 4;
  utc.hour = 5, utc.minute = 6, utc.second = 7;
  timespec times[2] = {};
  // Both the access and the write time are set, with zero nanoseconds, so the date below does not
  // depend on when the test runs.
  times[0].tv_sec = times[1].tv_sec = platform::UnixTimeFromUtc(utc);
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  ChrelCalendarTime date;
  ASSERT_TRUE(ChrelFileDate(Wide(path), date));
  EXPECT_EQ(date.year, 2021);
  EXPECT_EQ(date.month, 3);
  EXPECT_EQ(date.day, 4);
  EXPECT_EQ(date.hours, 5);
  EXPECT_EQ(date.minutes, 6);
  EXPECT_EQ(date.seconds, 7);
  // A missing file returns false and also clears the date, which still held the 2021 values from
  // the call before.
  EXPECT_FALSE(ChrelFileDate(Wide(path + "x"), date));
  EXPECT_EQ(date.year, 0);
  EXPECT_EQ(date.seconds, 0);

  ChrelCalendarTime later = {2021, 3, 4, 5, 6, 8};
  // Every field after the year is larger than in the later date, so the comparison must let the
  // year decide first.
  ChrelCalendarTime earlier = {2020, 12, 31, 23, 59, 59};
  ChrelCalendarTime same = {2021, 3, 4, 5, 6, 7};
  EXPECT_LT(ChrelCompareDates(earlier, later), 0);
  EXPECT_GT(ChrelCompareDates(later, same), 0);
  EXPECT_EQ(ChrelCompareDates(same, date = same), 0);
}

TEST_F(ChrelFilesTest, ReplacingMovesOrDeletesTheSourceAndThrowsLocked) {
  const std::string target = temp_.path() + "/target";
  const std::string source = temp_.path() + "/source";
  WriteBytes(target, "old");
  WriteBytes(source, "new!");
  ChrelReplaceFile(Wide(target), Wide(source));
  uint64_t time = 0, size = 0;
  ASSERT_TRUE(ChrelFileTimeAndSize(Wide(target), time, size));
  // Four bytes is the length of "new!", so the target now holds the source's content.
  EXPECT_EQ(size, 4u);
  EXPECT_FALSE(ChrelFileTimeAndSize(Wide(source), time, size));

  // A move that cannot happen (the target is a folder that is not empty).
  WriteBytes(source, "again");
  const std::string folder = temp_.path() + "/folder";
  std::filesystem::create_directory(folder);
  // The file inside keeps the folder from being replaced by a rename.
  WriteBytes(folder + "/inside", "x");
  EXPECT_EQ(CodeOf([&] { ChrelReplaceFile(Wide(folder), Wide(source)); }),
            kChrelFileLocked);
  EXPECT_FALSE(ChrelFileTimeAndSize(Wide(source), time, size))
      << "the source is deleted";
}

TEST_F(ChrelFilesTest, JoinAndCreateKeepsThePathOnlyForAFolder) {
  ChrelPath path = Wide(temp_.path());
  const ChrelPath before = path;
  // The flag says whether a missing folder may be created. On failure the path must come back
  // untouched, since callers go on using it.
  EXPECT_FALSE(ChrelJoinAndCreate(path, "Sub", false));
  EXPECT_EQ(path, before);
  EXPECT_TRUE(ChrelJoinAndCreate(path, "Sub", true));
  EXPECT_EQ(path, before + u"/Sub");
  EXPECT_TRUE(ChrelIsDirectory(path));
  ChrelPath again = before;
  // The folder exists by now, so the call succeeds without permission to create.
  EXPECT_TRUE(ChrelJoinAndCreate(again, "Sub", false));
  WriteBytes(temp_.path() + "/plainfile", "x");
  ChrelPath file = before;
  // A plain file already has the name. Permission to create does not help, and the path stays as
  // it was.
  EXPECT_FALSE(ChrelJoinAndCreate(file, "plainfile", true));
  EXPECT_EQ(file, before);
}

TEST_F(ChrelFilesTest, PathStringsCarryBothForms) {
  // With the last argument true, a path that is an existing folder gets a closing separator.
  ChrelRef<ChrelString> s(
      ChrelPathToString(context_, Wide(temp_.path()), true));
  const std::string expected = temp_.path() + "/";
  EXPECT_STREQ(s->SingleByte(), expected.c_str());
  EXPECT_EQ(ChrelPathFromString(*s.Get()), Wide(expected));
  ChrelRef<ChrelString> file(
      ChrelPathToString(context_, u"/no/such/x\u00E9", true));
  EXPECT_STREQ(file->SingleByte(), "/no/such/x\xC3\xA9") << "no separator";
  // This string starts from UTF-8 text, so turning it into a path has to go through the
  // conversion.
  ChrelRef<ChrelString> narrow(
      ChrelMakeStringFromTexts(context_, "/a/\xC3\xA9", nullptr));
  EXPECT_EQ(ChrelPathFromString(*narrow.Get()), ChrelPath(u"/a/\u00E9"));
}

TEST_F(ChrelFilesTest, TheIteratorResolvesLinksAndSkipsDanglingOnes) {
  const std::string root = temp_.path();
  WriteBytes(root + "/b.icc", "x");
  std::filesystem::create_directory(root + "/folder");
  std::filesystem::create_symlink(root + "/folder", root + "/link-to-folder");
  std::filesystem::create_symlink(root + "/missing", root + "/dangling");
  std::filesystem::create_symlink(root + "/b.icc", root + "/link-to-file");

  ChrelDirIterator it;
  it.Start(Wide(root));
  std::vector<ChrelDirEntry> entries;
  for (ChrelDirEntry e; it.Next(e);) entries.push_back(e);
  // Asking again after the end must give false once more instead of starting over.
  ChrelDirEntry extra;
  EXPECT_FALSE(it.Next(extra)) << "stays at the end";
  it.End();
  // Five names were created and the dangling link is left out. The index checks below rely on name
  // order, in which "link-to-file" comes before "link-to-folder".
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].path, Wide(root + "/b.icc"));
  EXPECT_FALSE(entries[0].isDirectory);
  EXPECT_TRUE(entries[0].hasDate);
  EXPECT_EQ(entries[1].path, Wide(root + "/folder"));
  EXPECT_TRUE(entries[1].isDirectory);
  EXPECT_FALSE(entries[1].hasDate);
  EXPECT_EQ(entries[2].path, Wide(root + "/link-to-file"));
  EXPECT_TRUE(entries[2].isShortcut);
  EXPECT_FALSE(entries[2].isDirectory);
  EXPECT_EQ(entries[3].path, Wide(root + "/link-to-folder"));
  EXPECT_TRUE(entries[3].isShortcut);
  EXPECT_TRUE(entries[3].isDirectory);
  // The target is the fully resolved path, so the expected value is made canonical too, in case
  // the temporary folder itself lies behind a link.
  std::string resolved = std::filesystem::canonical(root + "/folder");
  EXPECT_EQ(entries[3].target, Wide(resolved));
  for (const ChrelDirEntry& e : entries) EXPECT_EQ(e.typeCode, 0u);

  ChrelDirIterator none;
  // Starting on a missing folder does not fail; the listing is simply empty.
  none.Start(Wide(root + "/absent"));
  ChrelDirEntry e;
  EXPECT_FALSE(none.Next(e));
}

// Names that are not UTF-8, an encoded surrogate's bytes beside the byte
// they would stand for among them, are each an entry of their own that
// opens its own file.
TEST_F(ChrelFilesTest, TheIteratorKeepsTheBytesOfNamesThatAreNotUtf8) {
  const std::string root = temp_.path();
  // ED B2 80 encodes U+DC80, the very unit that stands for a raw byte 80. The second and third
  // names would collapse into one path if the iterator did not keep them apart.
  const std::vector<std::string> names = {"bad\xFF.icc", "rec\xED\xB2\x80.icc",
                                          "rec\x80.icc"};
  // Each file contains its own name, so reading it back shows which file was really opened.
  for (const std::string& name : names) WriteBytes(root + "/" + name, name);
  ChrelDirIterator it;
  it.Start(Wide(root));
  std::vector<std::string> listed;
  for (ChrelDirEntry e; it.Next(e);) {
    EXPECT_FALSE(e.isDirectory);
    // The path goes back to UTF-8 and then to the bytes the file system knows, which are the ones
    // compared with the names.
    const std::string bytes = platform::FileSystemPath(ChrelWideToUTF8(e.path));
    listed.push_back(bytes.substr(root.size() + 1));
    ChrelFileHandle file;
    file.OpenForReading(e.path);
    std::string got(listed.back().size(), '\0');
    file.Read(got.data(), uint32_t(got.size()));
    EXPECT_EQ(got, listed.back());
  }
  // This test does not rely on the listing order, so both lists are sorted before they are
  // compared.
  std::sort(listed.begin(), listed.end());
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(listed, sorted);
}

}  // namespace files_test
