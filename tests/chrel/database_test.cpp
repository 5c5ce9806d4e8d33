// The profile database: building from the folders, the cache file and its
// reuse, duplicate hiding, the selectors and the lookups by description and
// identity. Every test runs on colour folders of its own.
#include "chrel/database/chrel_database.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "chrel/api/chrel_database_api.h"
#include "chrel/api/chrel_profile_api.h"
#include "chrel/core/chrel_options.h"
#include "chrel/core/chrel_work_buffers.h"
#include "chrel/database/chrel_cache_file.h"
#include "chrel/database/chrel_profile_list.h"
#include "chrel/profiles/chrel_builtin_profiles.h"
#include "chrel/profiles/chrel_profile.h"
#include "chrel/profiles/chrel_profile_kinds.h"
#include "chrel/text/chrel_string.h"
#include "chrel_fixture.h"
#include "icc_bytes.h"
#include "isolated_folders.h"
#include "platform/colorlib.h"
#include "tests/outside_data.h"

using namespace chrel;
using namespace chreltest;
namespace fs = std::filesystem;

namespace database_test {

struct ProfileSpec {
  std::string description;
  uint32_t version = 0x02100000;
  uint16_t year = 2021;     // profile date
  uint32_t technology = 0;  // 'tech' tag when not 0
  size_t padding = 0;       // bytes of an extra private tag
  bool headerID = false;    // stamp the MD5 identifier
  uint32_t dscmBytes = 0;   // an 'mluc' 'dscm' of about this size
  uint32_t space = Sig("RGB ");
};

// Builds the profile in memory from the matrix tags plus whichever optional tags the spec asks
// for, then patches the finished bytes. Nothing is written to disk, so a test can use the same
// bytes for a file and for a memory profile.
Bytes MakeProfile(const ProfileSpec& spec) {
  std::vector<TestTag> tags = MatrixTags(spec.description);
  if (spec.technology)
    tags.push_back({Sig("tech"), SigElement(Sig("sig "), spec.technology)});
  if (spec.padding) tags.push_back({Sig("zzzz"), Bytes(spec.padding, 0x5A)});
  if (spec.dscmBytes)
    tags.push_back({Sig("dscm"),
                    MlucElement({{"en", "US",
                                  std::u16string(spec.dscmBytes / 2, u'x')}})});
  TestHeader h;
  h.version = spec.version;
  h.space = spec.space;
  Bytes b = BuildProfile(tags, h);
  // The header keeps the year as a big-endian 16-bit number at bytes 24 and 25, so 2021 (0x07E5)
  // is stored as 07 E5.
  b[24] = uint8_t(spec.year >> 8);
  b[25] = uint8_t(spec.year);
  // This has to come last: the MD5 covers the date and the tags, so a later change to either would
  // leave a stale identifier in the header.
  if (spec.headerID) ChrelStoreProfileID(b.data(), uint32_t(b.size()));
  return b;
}

// Creates the parent folders first, so a test can name a file in a folder that does not exist yet.
// An existing file is replaced, and the stream closes on return, before the next scan looks at the
// file.
void WriteFile(const std::string& path, const Bytes& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            std::streamsize(bytes.size()));
}

// Sets access and modification time to the same whole second, so a test decides the file date
// instead of the clock. A failing ASSERT leaves only this helper, not the calling test.
void SetTime(const std::string& path, time_t when) {
  timespec times[2] = {};
  times[0].tv_sec = times[1].tv_sec = when;
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Takes the single-byte text if there is one, otherwise cuts each UTF-16 unit down to one char.
// That is faithful for ASCII only, so descriptions compared through it should stay ASCII.
std::string Text(const ChrelString* s) {
  if (s->SingleByte()) return s->SingleByte();
  std::string out;
  for (const char16_t* p = s->DefaultUnicode(); p && *p; ++p)
    out.push_back(char(*p));
  return out;
}

// Common ground of the tests: helpers that build the database through the public calls and turn
// its results into plain strings and byte arrays. A reference from Database() or Remade() must not
// be used once the database has been discarded or replaced.
class DatabaseTest : public ChrelHoldingTest {
 protected:
  ChrelDatabase& Database() {
    EXPECT_EQ(ChrelRebuildDatabase(context_, nullptr, nullptr), 0u);
    return *context_->Database();
  }
  // Discards and makes the database anew (the cache decides what is read).
  ChrelDatabase& Remade() {
    // Without this, a rebuild over unchanged files would keep the database already in memory, and
    // the cache file would not be put to the test.
    context_->DiscardDatabase();
    return Database();
  }

  // The descriptions of a selector's list, in list order.
  std::vector<std::string> List(uint32_t selector) {
    // The names are copied out before the list is released, so the result does not depend on the
    // list or the database. If the call fails, the test is marked as failed and an empty vector
    // comes back.
    ChrelProfileList* list = nullptr;
    EXPECT_EQ(ChrelGetProfileList(context_, &list, selector), 0u);
    std::vector<std::string> names;
    if (!list) return names;
    for (uint32_t i = 0; i < list->Count(); ++i)
      names.push_back(Text(list->At(i).description));
    list->Release();
    return names;
  }
  // Asks for the list anew on each call, so an option changed between two checks shows up in the
  // second one.
  bool Listed(uint32_t selector, const std::string& name) {
    for (const std::string& n : List(selector))
      if (n == name) return true;
    return false;
  }

  // Searches with a single-byte text and no Unicode text. No match is an accepted outcome and
  // gives nullptr, so tests can check for absence; any other error status fails the test.
  ChrelProfile* Find(const std::string& description) {
    ChrelRef<ChrelString> query(
        ChrelMakeStringFromTexts(context_, description.c_str(), nullptr));
    ChrelProfile* found = nullptr;
    const uint32_t status =
        ChrelFindProfileInDatabase(context_, &found, query.Get());
    EXPECT_TRUE(status == 0 || status == kChrelMissingProfile) << status;
    return Hold(found);
  }

  // Gives an empty string for a null profile and for one without a file path, so a failed search
  // shows up as a path mismatch instead of a crash.
  std::string PathOf(ChrelProfile* profile) {
    ChrelPath path;
    return profile && profile->GetFilePath(path) ? ChrelWideToUTF8(path)
                                                 : std::string();
  }

  Bytes Cache() { return ReadFileBytes(folders_.CachePath()); }

  // The test framework makes a new fixture object for each test, so files and cache written by one
  // test are not seen by the next.
  IsolatedFolders folders_;
};

// Reads through at(), so a cache shorter than expected throws instead of reading past its end. The
// bytes are widened before shifting, which keeps the shift by 24 out of the sign bit of an int.
uint32_t Little32(const Bytes& b, size_t at) {
  return uint32_t(b.at(at)) | (uint32_t(b.at(at + 1)) << 8) |
         (uint32_t(b.at(at + 2)) << 16) | (uint32_t(b.at(at + 3)) << 24);
}

TEST_F(DatabaseTest, WithoutFoldersItHoldsTheBuiltinsAndAnEmptyCache) {
  ChrelDatabase& db = Database();
  EXPECT_EQ(db.EntryCount(), kChrelBuiltinEntryCount);
  EXPECT_EQ(db.FileCount(), 0u);
  std::set<uint32_t> codes;
  // A set drops repeats, so 17 members means 17 different codes, and the missing 0 means that no
  // entry came from a file. Later tests count on this: their totals are 17 plus the files taken.
  for (uint32_t i = 0; i < db.EntryCount(); ++i)
    codes.insert(db.Entry(i).fBuiltinCode);
  EXPECT_EQ(codes.size(), 17u);
  EXPECT_EQ(codes.count(0), 0u);
  const Bytes cache = Cache();
  // Without files the cache is just its header: the tag, the version at offset 4, the fingerprint
  // at 16 and the end at 20, where the first record would begin.
  ASSERT_EQ(cache.size(), 20u);
  EXPECT_EQ(std::string(cache.begin(), cache.begin() + 4), "CPLN");
  EXPECT_EQ(Little32(cache, 4), 4u);
  EXPECT_EQ(Little32(cache, 8), 0u);
  EXPECT_EQ(Little32(cache, 12), 0u);
  EXPECT_EQ(Little32(cache, 16), db.FingerprintCRC());
  EXPECT_TRUE(db.AllIDsPresent()) << "built-ins are always hashed";
}

TEST_F(DatabaseTest, TheCacheServesAnUntouchedSetAndATouchRebuildsIt) {
  const std::string a = folders_.SystemFolder() + "/a.icc",
                    b = folders_.SystemFolder() + "/b.icm";
  WriteFile(a, MakeProfile({"Alpha"}));
  WriteFile(b, MakeProfile({"Beta"}));
  // The dates are fixed before the first scan because they enter the fingerprint. With the time of
  // writing instead, the date change further down would not be under the test's control.
  SetTime(a, 1600000000);
  SetTime(b, 1600000000);
  ChrelDatabase& first = Database();
  EXPECT_EQ(first.ProfilesOpened(), 2u);
  EXPECT_EQ(first.EntryCount(), 19u);
  // Kept by value, since the next step discards the database that first refers to.
  const uint32_t crc = first.FingerprintCRC();

  // The same files: read from the cache without opening a profile.
  ChrelDatabase& second = Remade();
  EXPECT_EQ(second.ProfilesOpened(), 0u);
  EXPECT_EQ(second.EntryCount(), 19u);
  EXPECT_EQ(second.FingerprintCRC(), crc);
  EXPECT_EQ(PathOf(Find("Alpha")), a);
  // A refresh with nothing changed keeps the database as it is.
  EXPECT_EQ(ChrelRebuildDatabase(context_, nullptr, nullptr), 0u);
  EXPECT_EQ(context_->Database()->ProfilesOpened(), 0u);

  // A new date changes the fingerprint: everything is scanned again.
  SetTime(b, 1700000000);
  // The database is not discarded this time, so the rebuild has to notice the new date by itself.
  // Both profiles are opened again although only one of them changed.
  EXPECT_EQ(ChrelRebuildDatabase(context_, nullptr, nullptr), 0u);
  ChrelDatabase& third = *context_->Database();
  EXPECT_NE(third.FingerprintCRC(), crc);
  EXPECT_EQ(third.ProfilesOpened(), 2u);
  EXPECT_EQ(Little32(Cache(), 16), third.FingerprintCRC());
  EXPECT_EQ(Remade().ProfilesOpened(), 0u);
}

TEST_F(DatabaseTest, AStaleOrDamagedCacheIsReplacedWhole) {
  WriteFile(folders_.SystemFolder() + "/a.icc", MakeProfile({"Alpha"}));
  WriteFile(folders_.SystemFolder() + "/b.icc", MakeProfile({"Beta"}));
  (void)Database();
  const Bytes good = Cache();
  // 28 bytes are the 20-byte header plus the tag and length of the first record, the furthest
  // fields that the cases below overwrite. The tag reads backwards because it is stored least
  // significant byte first.
  ASSERT_GT(good.size(), 28u);
  ASSERT_EQ(std::string(good.begin() + 20, good.begin() + 24), "doog");

  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
  } cases[] = {
      {"a header of version 3", 4, 3},
      {"a record shorter than its fields", 24, 50},
      {"an unknown record tag", 20, 0x41424344},
      {"another fingerprint", 16, 12345},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes damaged = good;
    // Writes the value in the cache's byte order, so 12345 (0x3039) becomes 39 30 00 00. Each case
    // starts from the good bytes, so just one field is wrong at a time.
    for (int i = 0; i < 4; ++i) damaged[c.at + i] = uint8_t(c.value >> (8 * i));
    WriteFile(folders_.CachePath(), damaged);
    ChrelDatabase& db = Remade();
    EXPECT_EQ(db.ProfilesOpened(), 2u) << "scanned again";
    EXPECT_EQ(db.EntryCount(), 19u);
    // The comparison is byte for byte, so the cache may hold nothing that differs between two
    // scans of the same files, such as the time at which it was written.
    EXPECT_EQ(Cache(), good) << "rewritten whole";
  }
  // Nothing of a temporary file is left beside it.
  size_t files = 0;
  for (const auto& e :
       fs::directory_iterator(fs::path(folders_.CachePath()).parent_path()))
    files += e.is_regular_file();
  EXPECT_EQ(files, 1u);
}

TEST_F(DatabaseTest, NoDamagedByteOfTheCacheBreaksTheBuild) {
  WriteFile(folders_.SystemFolder() + "/a.icc", MakeProfile({"Alpha"}));
  WriteFile(folders_.SystemFolder() + "/b.icc", MakeProfile({"Beta"}));
  (void)Database();
  const Bytes good = Cache();
  // Every fifth byte, so each field is hit somewhere (a rebuild writes the
  // cache through to the disk, which takes its time).
  for (size_t at = 0; at < good.size(); at += 5) {
    Bytes damaged = good;
    // Flipping all eight bits guarantees that the byte differs from the good one, whatever its
    // value.
    damaged[at] ^= 0xFF;
    WriteFile(folders_.CachePath(), damaged);
    context_->DiscardDatabase();
    // Calls the rebuild directly rather than through Remade(), so that a failure stops the loop
    // and names the byte that caused it.
    ASSERT_EQ(ChrelRebuildDatabase(context_, nullptr, nullptr), 0u)
        << "byte " << at;
    const uint32_t entries = context_->Database()->EntryCount();
    // A damaged text may cost its entry, never the build.
    EXPECT_GE(entries, 17u) << "byte " << at;
    EXPECT_LE(entries, 19u) << "byte " << at;
  }
  // Cut short anywhere.
  for (size_t size = 0; size < good.size(); size += 23) {
    WriteFile(folders_.CachePath(),
              Bytes(good.begin(), good.begin() + long(size)));
    // Sizes start at 0, an empty file, and stay below the full length, so each cache is
    // incomplete. Unlike a flipped byte, a cut may not cost an entry: all 19 have to come back.
    EXPECT_EQ(Remade().EntryCount(), 19u) << "cut at " << size;
  }
}

TEST_F(DatabaseTest, ARecordShorterThanItsFieldsReadsAsIOFailure) {
  WriteFile(folders_.SystemFolder() + "/a.icc", MakeProfile({"Alpha"}));
  (void)Database();
  Bytes cache = Cache();
  cache[24] = 10;  // the record length, least significant byte
  cache[25] = cache[26] = cache[27] = 0;
  WriteFile(folders_.CachePath(), cache);
  // Uses the reader directly, because a rebuild would hide the failure by scanning the folders
  // again. The header is untouched and still announces one file, so the error has to come from
  // reading the record.
  ChrelCacheReader reader(ChrelUTF8ToWide(folders_.CachePath()));
  ChrelCacheHeader header;
  reader.ReadHeader(header);
  EXPECT_EQ(header.fileCount, 1u);
  auto record = std::make_unique<ChrelScanRecord>();
  bool usable = false;
  EXPECT_EQ(CodeOf([&] { (void)reader.ReadRecord(*record, usable); }),
            kChrelIOFailure);
}

TEST_F(DatabaseTest, TextsOverTheLimitKeepAFileOut) {
  // 'desc' and 'dscm' of 24576 bytes together are taken, one byte more not.
  const uint32_t desc = uint32_t(DescElement("Fits").size());
  // An 'mluc' element with one record has 16 bytes of fixed fields and a 12-byte record before its
  // text. The text is UTF-16, so its size is rounded down to an even number, which keeps the sum
  // within the limit.
  const uint32_t mlucOverhead = 28;
  WriteFile(folders_.SystemFolder() + "/fits.icc",
            MakeProfile({.description = "Fits",
                         .dscmBytes = (24576 - desc - mlucOverhead) & ~1u}));
  WriteFile(folders_.SystemFolder() + "/big.icc",
            MakeProfile({.description = "Too big", .dscmBytes = 24576}));
  ChrelDatabase& db = Database();
  // Both files are counted, but only one becomes an entry: 17 built-ins and "Fits". A file count
  // is therefore no measure of the number of entries.
  EXPECT_EQ(db.FileCount(), 2u);
  EXPECT_EQ(db.EntryCount(), 18u);
  EXPECT_NE(Find("Fits"), nullptr);
  EXPECT_EQ(Find("Too big"), nullptr);
  // The cache keeps a 'null' record in its place.
  EXPECT_EQ(Remade().EntryCount(), 18u);
  EXPECT_NE(Find("Fits"), nullptr);
}

TEST_F(DatabaseTest, OfTwoEqualDescriptionsTheLaterProfileDateStaysVisible) {
  const std::string older = folders_.SystemFolder() + "/older.icc",
                    newer = folders_.SystemFolder() + "/newer.icc";
  const Bytes olderBytes = MakeProfile({.description = "Twin", .year = 2015});
  WriteFile(older, olderBytes);
  WriteFile(newer, MakeProfile({.description = "Twin", .year = 2022}));
  ChrelDatabase& db = Database();
  int visible = 0, hidden = 0;
  // Both twins stay in the database and only the flag tells them apart, so the loop checks by path
  // that the flag is on the right one.
  for (uint32_t i = 0; i < db.EntryCount(); ++i) {
    const ChrelDatabaseEntry& e = db.Entry(i);
    if (Text(e.fDescription) != "Twin") continue;
    (e.fHidden ? hidden : visible) += 1;
    EXPECT_EQ(ChrelWideToUTF8(e.fPath), e.fHidden ? older : newer);
  }
  EXPECT_EQ(visible, 1);
  EXPECT_EQ(hidden, 1);
  EXPECT_EQ(PathOf(Find("Twin")), newer);
  const std::vector<std::string> names = List(ChrelFourCC("rOut"));
  EXPECT_EQ(std::count(names.begin(), names.end(), "Twin"), 1);

  // The hidden one is still found by its identity (pass 2).
  ChrelRef<ChrelProfile> copy(ChrelMakeMemoryProfileCopy(
      context_, olderBytes.data(), uint32_t(olderBytes.size())));
  uint8_t id[16];
  // The file was made without a stored identifier, so the identity is worked out from the same
  // bytes in memory and then used as the search key.
  copy->ProfileID(id);
  ChrelProfile* found = nullptr;
  ASSERT_EQ(ChrelFindProfileByID(context_, &found, id), 0u);
  EXPECT_EQ(PathOf(Hold(found)), older);
}

TEST_F(DatabaseTest, LargeVersion2IdentitiesAreHashedOnlyWhenAskedFor) {
  const std::string older = folders_.SystemFolder() + "/older.icc";
  const Bytes big =
      MakeProfile({.description = "Large", .year = 2010, .padding = 9000});
  WriteFile(older, big);
  WriteFile(
      folders_.SystemFolder() + "/newer.icc",
      MakeProfile({.description = "Large", .year = 2020, .padding = 9000}));
  ChrelDatabase& db = Database();
  // The 9000 bytes of padding make these version 2 profiles large enough for the scan to leave
  // their identities out.
  EXPECT_FALSE(db.AllIDsPresent()) << "not hashed by a normal scan";
  EXPECT_EQ(db.ProfilesOpened(), 2u);

  ChrelRef<ChrelProfile> copy(
      ChrelMakeMemoryProfileCopy(context_, big.data(), uint32_t(big.size())));
  uint8_t id[16];
  copy->ProfileID(id);
  ChrelProfile* found = nullptr;
  // This search cannot be answered from the entries at hand. It marks identities as required and
  // has the database built again with them, so db must not be used from here on and the checks
  // below fetch the database anew.
  ASSERT_EQ(ChrelFindProfileByID(context_, &found, id), 0u);
  EXPECT_EQ(PathOf(Hold(found)), older) << "hidden, unusable identity: pass 4";
  EXPECT_TRUE(context_->fIdentitiesRequired);
  EXPECT_TRUE(context_->Database()->AllIDsPresent());
  EXPECT_EQ(context_->Database()->ProfilesOpened(), 2u)
      << "the cached records without identities were refused";

  const uint8_t zero[16] = {};
  EXPECT_EQ(ChrelFindProfileByID(context_, &found, zero), kChrelBadParameter);
  EXPECT_EQ(ChrelFindProfileByID(context_, &found, nullptr),
            kChrelBadParameter);
  uint8_t unknown[16];
  std::memset(unknown, 0x77, 16);
  EXPECT_EQ(ChrelFindProfileByID(context_, &found, unknown),
            kChrelMissingProfile);
  // found still pointed to the earlier profile before the failing calls, so nullptr here shows
  // that the output is cleared on failure.
  EXPECT_EQ(found, nullptr);
}

TEST_F(DatabaseTest, ABuiltinBeatsAFileOfTheSameDescription) {
  ChrelRef<ChrelProfile> builtin(
      ChrelGetBuiltinProfile(context_, ChrelFourCC("sRGB")));
  ChrelRef<ChrelString> description(builtin->Description());
  const std::string name = Text(description.Get());
  WriteFile(folders_.SystemFolder() + "/copy.icc",
            MakeProfile({.description = name, .year = 2030}));
  // No database has been asked for yet, so the search has to build it. The year 2030 would win
  // between two files; here the result must be the very object that the built-in call returned.
  ChrelProfile* found = Find(name);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found, builtin.Get());
  ChrelDatabase& db = *context_->Database();
  for (uint32_t i = 0; i < db.EntryCount(); ++i) {
    if (!db.Entry(i).IsBuiltin()) {
      EXPECT_TRUE(db.Entry(i).fHidden);
    }
  }
}

TEST_F(DatabaseTest, RecommendedAndMPFoldersShapeTheLists) {
  WriteFile(folders_.RecommendedFolder() + "/rec.icc",
            MakeProfile({"Recommended RGB"}));
  WriteFile(folders_.ProfilesFolder() + "/plain.icc",
            MakeProfile({"Plain RGB"}));
  WriteFile(
      folders_.MPFolder() + "/mp.icc",
      MakeProfile({.description = "Motion RGB", .technology = Sig("dmpc")}));
  (void)Database();
  EXPECT_TRUE(Listed(ChrelFourCC("rStd"), "Recommended RGB"));
  EXPECT_FALSE(Listed(ChrelFourCC("rOut"), "Recommended RGB"));
  EXPECT_TRUE(Listed(ChrelFourCC("rOut"), "Plain RGB"));
  EXPECT_FALSE(Listed(ChrelFourCC("rStd"), "Plain RGB"));

  EXPECT_FALSE(Listed(ChrelFourCC("rInp"), "Motion RGB"));
  EXPECT_TRUE(Listed(ChrelFourCC("mpci"), "Motion RGB"));
  // Before this, the motion profile is left out of the general input list but shown under its own
  // selector. The option changes only the first of these.
  ASSERT_EQ(ChrelSetOption(context_, kChrelOptionIncludeMPProfiles, 1), 0u);
  EXPECT_TRUE(Listed(ChrelFourCC("rInp"), "Motion RGB"));
  EXPECT_TRUE(Listed(ChrelFourCC("mpci"), "Motion RGB"));
  EXPECT_FALSE(Listed(ChrelFourCC("mpci"), "Plain RGB"))
      << "technology decides";

  // The folder flags survive the cache.
  ASSERT_EQ(ChrelSetOption(context_, kChrelOptionIncludeMPProfiles, 0), 0u);
  // No profile is opened here, so the folder a file came from has to be known from its cache
  // record for the lists below to come out the same.
  EXPECT_EQ(Remade().ProfilesOpened(), 0u);
  EXPECT_TRUE(Listed(ChrelFourCC("rStd"), "Recommended RGB"));
  EXPECT_FALSE(Listed(ChrelFourCC("rInp"), "Motion RGB"));
  EXPECT_TRUE(Listed(ChrelFourCC("mpci"), "Motion RGB"));
}

TEST_F(DatabaseTest, SelectorsOutsideTheTableFail) {
  (void)Database();
  ChrelProfileList* list = nullptr;
  // "rout" differs from a valid code in case only, so selectors are matched exactly. The cast
  // restores the array type of the literals, which ChrelFourCC takes and a plain const char* has
  // lost.
  for (const char* code : {"rout", "9Out", "1Out", "xxxx"}) {
    EXPECT_EQ(ChrelGetProfileList(
                  context_, &list,
                  ChrelFourCC(*reinterpret_cast<const char(*)[5]>(code))),
              kChrelGeneralFailure)
        << code;
    EXPECT_EQ(list, nullptr);
  }
  EXPECT_EQ(ChrelGetProfileList(context_, nullptr, ChrelFourCC("rOut")),
            kChrelBadParameter);
  // '3Out' is a table code, with nothing in it here.
  EXPECT_TRUE(List(ChrelFourCC("3Out")).empty());
}

TEST_F(DatabaseTest, AQueryWithUnicodeTextFindsExactMatchesOnly) {
  WriteFile(folders_.SystemFolder() + "/plain.icc", MakeProfile({"Plain"}));
  (void)Database();
  EXPECT_NE(Find("Plain"), nullptr);
  // The single-byte text matches the profile but the Unicode text does not, and one mismatch is
  // enough to reject it. The second query, with both texts equal to the description, succeeds.
  ChrelRef<ChrelString> mixed(
      ChrelMakeStringFromTexts(context_, "Plain", u"Other"));
  ChrelProfile* found = nullptr;
  EXPECT_EQ(ChrelFindProfileInDatabase(context_, &found, mixed.Get()),
            kChrelMissingProfile);
  ChrelRef<ChrelString> exact(
      ChrelMakeStringFromTexts(context_, "Plain", u"Plain"));
  EXPECT_EQ(ChrelFindProfileInDatabase(context_, &found, exact.Get()), 0u);
  Hold(found);
}

TEST_F(DatabaseTest, VersionBoundsLeaveProfilesOut) {
  WriteFile(
      folders_.SystemFolder() + "/v4.icc",
      MakeProfile(
          {.description = "Four", .version = 0x04200000, .headerID = true}));
  WriteFile(folders_.SystemFolder() + "/v3.icc",
            MakeProfile({.description = "Three", .version = 0x03000000}));
  EXPECT_EQ(Database().EntryCount(), 18u) << "version 3 is never taken";
  EXPECT_NE(Find("Four"), nullptr);
  ASSERT_EQ(ChrelSetOption(context_, kChrelOptionMaxVersion, 2), 0u);
  // Setting the bound drops the database, because its entries were chosen under the old one. The
  // next build has 17 entries, so the version 4 profile must not return from the earlier cache
  // either.
  EXPECT_EQ(context_->Database(), nullptr) << "discarded";
  EXPECT_EQ(Database().EntryCount(), 17u);
  EXPECT_EQ(Find("Four"), nullptr);
}

// Progress callback that returns 1 to go on and 0 to stop. It records the index before deciding,
// so the stopping call is in the list too; the total counts the three files without the built-ins.
int32_t StopAtSecond(uint32_t index, uint32_t total, void* userData) {
  auto* calls = static_cast<std::vector<uint32_t>*>(userData);
  calls->push_back(index);
  EXPECT_EQ(total, 3u);
  return index < 1 ? 1 : 0;
}

TEST_F(DatabaseTest, AStoppedBuildLeavesNeitherDatabaseNorCache) {
  for (const char* name : {"a", "b", "c"})
    WriteFile(folders_.SystemFolder() + "/" + name + ".icc",
              MakeProfile({name}));
  std::vector<uint32_t> calls;
  EXPECT_EQ(ChrelRebuildDatabase(context_, StopAtSecond, &calls),
            kChrelAborted);
  EXPECT_EQ(calls, (std::vector<uint32_t>{0, 1}));
  EXPECT_EQ(context_->Database(), nullptr);
  EXPECT_FALSE(fs::exists(folders_.CachePath()));
  // An empty folder rules out a leftover temporary file as well as a cache. The full build after
  // it, 17 plus 3 entries, shows that the stop has no lasting effect.
  EXPECT_TRUE(fs::is_empty(fs::path(folders_.CachePath()).parent_path()));
  EXPECT_EQ(Database().EntryCount(), 20u);
}

TEST_F(DatabaseTest, TooLittleStackRefusesTheBuild) {
  context_->fEvalContext.stackCheck = true;
  // The real stack is not small: the context is only told that 16384 bytes are available from the
  // present position, and the build compares its needs with that figure.
  context_->fEvalContext.stackBase = ChrelStackPosition();
  context_->fEvalContext.stackSize = 16384;
  EXPECT_EQ(ChrelRebuildDatabase(context_, nullptr, nullptr),
            kChrelStackExhausted);
  EXPECT_EQ(context_->Database(), nullptr);
  // Switched off again so that later work on this context, including its teardown, is not measured
  // against the pretended limit.
  context_->fEvalContext.stackCheck = false;
}

TEST_F(DatabaseTest, TheSharedProfilesAreListedAndFoundByTheirIDs) {
  TW_REQUIRE_SHARED("icc");
  struct Shared {
    const char* file;
    const char* description;
    const char* id;
  } shared[] = {
      {"sRGB-v2-micro.icc", "uRGB", "9d91003d4080b03d40742c819ea5228e"},
      {"sRGB-v4.icc", "sRGB", "79e9bf565a3e01b68323855546f74faa"},
      {"ProPhoto-v4.icc", "ROMM", "1fd643df0430b0bcdd08621b5f3b388c"},
      {"Rec2020-v4.icc", "2020", "1c9eb39d8db6a6d2027c41786f38b6e0"},
      {"DisplayP3-v4.icc", "sP3", "c3373ace57f856cba14bd87a57ab1061"},
      {"sGrey-v4.icc", "sGry", "bbba6208bba6b00fc97a69b767a6edc1"},
  };
  // Copying a file does not create its target folder, so the folder has to exist first.
  fs::create_directories(folders_.SystemFolder());
  for (const Shared& s : shared)
    fs::copy_file(SharedIccPath(s.file),
                  folders_.SystemFolder() + "/" + s.file);
  EXPECT_EQ(Database().EntryCount(), 23u);
  for (const char* name : {"2020", "ROMM", "sP3", "sRGB", "uRGB"})
    EXPECT_TRUE(Listed(ChrelFourCC("rOut"), name)) << name;
  EXPECT_TRUE(Listed(ChrelFourCC("gOut"), "sGry"));
  EXPECT_FALSE(Listed(ChrelFourCC("rOut"), "sGry"));
  for (const Shared& s : shared) {
    uint8_t id[16];
    // Each byte is two hex digits of the text, so "9d" at the start becomes 157.
    for (int i = 0; i < 16; ++i)
      id[i] = uint8_t(std::stoul(std::string(s.id + 2 * i, 2), nullptr, 16));
    ChrelProfile* found = nullptr;
    ASSERT_EQ(ChrelFindProfileByID(context_, &found, id), 0u) << s.file;
    EXPECT_EQ(PathOf(Hold(found)), folders_.SystemFolder() + "/" + s.file);
  }
  EXPECT_FALSE(context_->fIdentitiesRequired) << "every identity was there";
}

// ---- Lists -----------------------------------------------------------------

TEST_F(DatabaseTest, ListsKeepTheirDescriptionsAfterTheDatabaseGoes) {
  WriteFile(folders_.SystemFolder() + "/b.icc", MakeProfile({"Bravo"}));
  WriteFile(folders_.SystemFolder() + "/a.icc", MakeProfile({"alpha"}));
  (void)Database();
  ChrelProfileList* list = nullptr;
  ASSERT_EQ(ChrelGetProfileList(context_, &list, ChrelFourCC("rOut")), 0u);
  Hold(list);
  // From here on the list has to live on its own references, as the database that supplied its
  // descriptions is gone.
  context_->DiscardDatabase();
  uint32_t count = 0;
  ASSERT_EQ(ChrelGetListCount(context_, list, &count), 0u);
  // The two files among the RGB built-ins that are not recommended.
  std::vector<std::string> names;
  for (uint32_t i = 0; i < count; ++i) {
    ChrelString* d = nullptr;
    ASSERT_EQ(ChrelGetListDescription(context_, list, i, &d), 0u);
    uint32_t code = 1;
    ASSERT_EQ(ChrelGetListBuiltinCode(context_, list, i, &code), 0u);
    if (code == 0) names.push_back(Text(d));
    d->Release();
  }
  // Plain byte order would put "Bravo" first, since 'B' is 0x42 and 'a' is 0x61, so this order
  // shows a comparison that does not go by character code.
  EXPECT_EQ(names, (std::vector<std::string>{"alpha", "Bravo"}))
      << "locale order";
  // A non-null start value, never dereferenced, makes the nullptr check meaningful: the failing
  // call has to clear it. The 7 below does the same for the code.
  ChrelString* d = reinterpret_cast<ChrelString*>(1);
  EXPECT_EQ(ChrelGetListDescription(context_, list, count, &d),
            kChrelBadParameter);
  EXPECT_EQ(d, nullptr);
  uint32_t code = 7;
  EXPECT_EQ(ChrelGetListBuiltinCode(context_, list, count, &code),
            kChrelBadParameter);
  EXPECT_EQ(code, 0u);

  // The recommended built-ins carry their codes.
  ASSERT_EQ(ChrelGetProfileList(context_, &list, ChrelFourCC("rStd")), 0u);
  Hold(list);
  std::set<uint32_t> codes;
  for (uint32_t i = 0; i < list->Count(); ++i)
    codes.insert(list->At(i).builtinCode);
  EXPECT_TRUE(codes.count(ChrelFourCC("sRGB")));
  EXPECT_TRUE(codes.count(ChrelFourCC("aRGB")));
  EXPECT_FALSE(codes.count(0));
}

// Stands in for the system call and follows its two-step pattern: a missing or short buffer gets
// the needed size and a 0, a large enough one gets the names and a 1. The names are static because
// a plain function pointer carries no state.
struct FakePrinterLibrary {
  static inline std::u16string names;
  static int32_t Enumerate(const char16_t*,
                           const platform::ColorProfileQuery* query,
                           uint8_t* buffer, uint32_t* size, uint32_t* count) {
    EXPECT_EQ(query->deviceClass, Sig("prtr"));
    EXPECT_STREQ(query->deviceName, "Office");
    const uint32_t bytes = uint32_t(2 * (names.size() + 1));
    *count = 2;
    if (!buffer || *size < bytes) {
      *size = bytes;
      return 0;
    }
    // Writes each UTF-16 unit as two bytes, low byte first, so the byte buffer needs no particular
    // alignment. For the names set below that is 16 units and a closing zero, 34 bytes.
    for (size_t i = 0; i < names.size(); ++i) {
      buffer[2 * i] = uint8_t(names[i]);
      buffer[2 * i + 1] = uint8_t(names[i] >> 8);
    }
    buffer[2 * names.size()] = buffer[2 * names.size() + 1] = 0;
    return 1;
  }
};

TEST_F(DatabaseTest, PrinterListsComeFromTheSystemLibrary) {
  WriteFile(folders_.SystemFolder() + "/zeta.icc", MakeProfile({"Zeta"}));
  WriteFile(folders_.SystemFolder() + "/eta.icc", MakeProfile({"Eta"}));
  ChrelRef<ChrelString> device(
      ChrelMakeStringFromTexts(context_, "Office", nullptr));
  ChrelProfileList* list = nullptr;
  int32_t index = 5;
  ASSERT_EQ(ChrelGetPrinterProfileList(context_, &list, &index, device.Get()),
            0u);
  EXPECT_EQ(Hold(list)->Count(), 0u) << "no system colour library here";
  EXPECT_EQ(index, -1);
  EXPECT_EQ(ChrelGetPrinterProfileList(context_, &list, nullptr, device.Get()),
            kChrelBadParameter);

  platform::ColorLibrary library;
  library.enumColorProfilesW = FakePrinterLibrary::Enumerate;
  // Joined from pieces because a string built from one literal would end at the embedded zero that
  // separates the two names.
  FakePrinterLibrary::names = std::u16string(u"zeta.icc") + u'\0' + u"eta.icc";
  platform::SetColorLibraryForTesting(&library);
  index = 5;
  const uint32_t status =
      ChrelGetPrinterProfileList(context_, &list, &index, device.Get());
  // The library is a local object, so its pointer is taken back before the status is checked. An
  // ASSERT that failed earlier would leave the test with the pointer still set.
  platform::SetColorLibraryForTesting(nullptr);
  ASSERT_EQ(status, 0u);
  Hold(list);
  ASSERT_EQ(list->Count(), 2u);
  // The library names zeta.icc first, so finding Eta at the top shows that the list is sorted by
  // description and not kept in the order received.
  EXPECT_EQ(Text(list->At(0).description), "Eta") << "sorted";
  EXPECT_EQ(Text(list->At(1).description), "Zeta");
  EXPECT_EQ(index, -1) << "no printer device context on this host";
}

}  // namespace database_test
