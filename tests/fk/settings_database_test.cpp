// The per-image settings database: databases the tests write in either
// byte order, chain walks (loops and all), both record kinds, damaged
// headers and sizes, applying a record to a negative, and the guard that
// removes a half-written file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/io/dng_stream.h"
#include "dng/metadata/dng_metadata.h"
#include "fk/host/fk_content_digest.h"
#include "fk/host/fk_host.h"
#include "fk/host/fk_negative.h"
#include "fk/host/fk_read_negative.h"
#include "fk/host/fk_settings_database.h"
#include "fk/runtime/fk_file_system.h"
#include "fk/settings/fk_file_helpers.h"
#include "fk/settings/fk_xmp.h"
#include "tests/fk/engine_dng_fixture.h"
#include "tests/fk/fk_test_support.h"
#include "xmp/XMPNamespaces.h"

namespace settings_database_test {

// Bytes in a chosen byte order.
class Bytes {
 public:
  // The byte order is fixed at construction, and the calls return the object so that a record can
  // be written as one chain in file order.
  explicit Bytes(bool bigEndian) : big_(bigEndian) {}
  Bytes& U8(uint8_t v) {
    s_.push_back(char(v));
    return *this;
  }
  Bytes& U32(uint32_t v) { return Int(v, 4); }
  Bytes& U64(uint64_t v) { return Int(v, 8); }
  // Copies the bit pattern into an integer first, so that a double follows the chosen byte order
  // like the integer fields do.
  Bytes& Real64(double d) {
    uint64_t v;
    std::memcpy(&v, &d, 8);
    return Int(v, 8);
  }
  Bytes& Raw(const void* p, size_t n) {
    s_.append(static_cast<const char*>(p), n);
    return *this;
  }
  Bytes& Zeros(size_t n) {
    s_.append(n, '\0');
    return *this;
  }
  const std::string& str() const { return s_; }
  std::string& str() { return s_; }
  bool big() const { return big_; }

 private:
  // Writes the low n bytes of v. For U32(1) the big-endian shifts are 24, 16, 8, 0 and give 00 00
  // 00 01; the little-endian ones are 0, 8, 16, 24 and give 01 00 00 00.
  Bytes& Int(uint64_t v, int n) {
    for (int i = 0; i < n; ++i) {
      const int shift = big_ ? 8 * (n - 1 - i) : 8 * i;
      s_.push_back(char(v >> shift));
    }
    return *this;
  }

  bool big_;
  std::string s_;
};

// Different seeds give keys that differ in all 16 bytes. Seed 1 gives 1, 8, 15 and so on up to
// 106.
dng_md5_fingerprint Key(uint8_t seed) {
  dng_md5_fingerprint key;
  for (int i = 0; i < 16; ++i) key.data[i] = uint8_t(seed + 7 * i);
  return key;
}

struct Record {
  dng_md5_fingerprint key;
  // Stored as it stands after the record's own header, so a test can supply a payload whose inner
  // lengths are wrong.
  std::string payload;
  uint32_t tag = 0x464B7263;  // "FKrc"
};

// A database of `buckets` chains; records go into their key's chain in
// the order given. `patch` may change the finished bytes.
std::string Database(bool big, uint32_t buckets,
                     const std::vector<Record>& records, uint32_t version = 1) {
  // The header takes 16 bytes: magic, version, bucket count and one more count. Tests patch the
  // last two at offset 8.
  Bytes header(big);
  header.U32(big ? 0x464B4442 : 0x464B4442).U32(version).U32(buckets).U32(0);
  // The magic is "FKDB" read as a big-endian word; a little-endian file
  // stores it the other way round.
  std::string out = header.str();
  if (!big) {
    const char magic[4] = {'B', 'D', 'K', 'F'};
    std::memcpy(out.data(), magic, 4);
  } else {
    const char magic[4] = {'F', 'K', 'D', 'B'};
    std::memcpy(out.data(), magic, 4);
  }
  const size_t heads = out.size();
  // One 8-byte file offset per chain follows the header. An offset of 0 marks an empty chain,
  // which is unambiguous because no record can start inside the header.
  out.append(8 * size_t(buckets), '\0');

  std::vector<uint64_t> tail(buckets, 0);  // offset of each chain's last
  for (const Record& r : records) {
    const uint64_t offset = out.size();
    Bytes rec(big);
    // A record has 32 bytes before its payload: 8 for the link to the next record, 4 for the tag,
    // 16 for the key and 4 for the payload size. The link is 0 until a later record joins the
    // chain.
    rec.U64(0).U32(r.tag).Raw(r.key.data, 16).U32(uint32_t(r.payload.size()));
    rec.Raw(r.payload.data(), r.payload.size());
    out += rec.str();

    // The test for 0 keeps the modulus from dividing by zero in a database without buckets.
    const uint32_t b = buckets ? r.key.Hash32() % buckets : 0;
    Bytes link(big);
    link.U64(offset);
    // The first record of a chain is linked from the table, a later one from the record before it.
    // Both places hold a bare 8-byte offset, since the link is a record's first field, so one
    // replace serves for both.
    const size_t at = tail[b] ? size_t(tail[b]) : heads + 8 * size_t(b);
    out.replace(at, 8, link.str());
    tail[b] = offset;
  }
  return out;
}

// The leading length counts the whole payload, itself included: 4 + 4 + 8 + 4 = 20 bytes, then the
// packet. The 12 characters of "<x:xmpmeta/>" give 32. The 2 marks the payload as XMP;
// LegacyPayload writes 1 there.
std::string XmpPayload(bool big, uint64_t time, const std::string& packet) {
  Bytes p(big);
  p.U32(uint32_t(20 + packet.size()))
      .U32(2)
      .U64(time)
      .U32(uint32_t(packet.size()));
  p.Raw(packet.data(), packet.size());
  return p.str();
}

struct Legacy {
  // 224 is the full layout: 36 bytes up to the white point, 76 of values, 4 of auto marks, 20 of
  // crop, 12 for orientation, rating and unit, 8 of size, 4 of curve count and 32 each for curve
  // and name.
  uint32_t length = 224;
  uint32_t wbMode = 8;
  double x = 0.31, y = 0.33;
  int32_t values[19];
  uint8_t autos[4] = {1, 0, 1, 0};
  // Top, left, bottom, right and angle in millionths, so 100000 reads back as 0.1 and 1500000 as
  // 1.5.
  int32_t crop[5] = {100000, 200000, 900000, 800000, 1500000};
  uint32_t orientation = 5;
  int32_t rating = 3;
  uint32_t unit = 2;
  int32_t size[2] = {6000, 4000};
  uint32_t curveCount = 3;
  // Up to 16 input and output pairs, of which curveCount says how many to use. Here they are (0,
  // 0), (128, 150) and (255, 255).
  uint8_t curve[32] = {0, 0, 128, 150, 255, 255};
  char name[32] = "Custom Look";

  Legacy() {
    // Runs from -40 to 140 in steps of 10, so no two values agree and a field read from the wrong
    // place shows up.
    for (int i = 0; i < 19; ++i) values[i] = 10 * i - 40;
  }
};

// The fields must stay in this order, as the reader finds them by position alone.
std::string LegacyPayload(bool big, uint64_t time, const Legacy& l) {
  Bytes p(big);
  p.U32(l.length).U32(1).U64(time).U32(l.wbMode).Real64(l.x).Real64(l.y);
  for (int32_t v : l.values) p.U32(uint32_t(v));
  p.Raw(l.autos, 4);
  for (int32_t v : l.crop) p.U32(uint32_t(v));
  p.U32(l.orientation).U32(uint32_t(l.rating)).U32(l.unit);
  p.U32(uint32_t(l.size[0])).U32(uint32_t(l.size[1]));
  p.U32(l.curveCount).Raw(l.curve, 32).Raw(l.name, 32);
  std::string s = p.str();
  // Cuts the full layout down to the length it claims, so that a short record really ends there
  // and its length word agrees.
  s.resize(l.length);
  return s;
}

bool Find(const std::string& bytes, const dng_md5_fingerprint& key,
          fk_settings_record& record) {
  // The stream is not told which byte order the data has, so FindSettingsRecord has to work that
  // out from the file itself.
  dng_stream stream(bytes.data(), uint32_t(bytes.size()));
  return FindSettingsRecord(DefaultMemoryAllocator(), stream, key, record);
}

// Returns the code of the exception that a lookup throws, or 0 when it ends normally. Whether the
// key was found makes no difference.
int32_t FindError(const std::string& bytes) {
  fk_settings_record record;
  try {
    (void)Find(bytes, Key(1), record);
  } catch (const dng_exception& e) {
    return e.ErrorCode();
  }
  return 0;
}

// For XMP records, since it reads fPacket without asking for the kind. The length is passed along
// because a packet is bytes, not a terminated string.
std::string PacketText(const fk_settings_record& r) {
  return std::string(static_cast<const char*>(r.fPacket->Data()),
                     r.fPacket->ByteCount());
}

TEST(SettingsDatabase, ReadsEitherByteOrder) {
  for (bool big : {true, false}) {
    SCOPED_TRACE(big ? "big-endian" : "little-endian");
    // The bytes of this time all differ, so swapped bytes or swapped 32-bit halves cannot read
    // back as the same number.
    const std::string db = Database(
        big, 7, {{Key(1), XmpPayload(big, 0x0123456789ABull, "<x:xmpmeta/>")}});
    fk_settings_record record;
    ASSERT_TRUE(Find(db, Key(1), record));
    EXPECT_EQ(record.fKind, fk_settings_record::kXMP);
    EXPECT_EQ(record.fTime, 0x0123456789ABull);
    EXPECT_EQ(PacketText(record), "<x:xmpmeta/>");
    // An absent key is an ordinary false, not an exception.
    EXPECT_FALSE(Find(db, Key(2), record));
  }
}

TEST(SettingsDatabase, DamagedHeadersAreBadEngineData) {
  const std::string good =
      Database(true, 3, {{Key(1), XmpPayload(true, 1, "p")}});
  std::string badMagic = good;
  badMagic[0] = 'X';
  std::string version2 = Database(true, 3, {}, 2);
  std::string noBuckets = Database(true, 0, {});
  // 20 bytes leave the header whole but keep 4 of the table's 24 bytes.
  std::string shortFile = good.substr(0, 20);  // tables cut off
  // Counts whose table size wraps in 32 bits but not in 64.
  std::string wrapping = good;
  Bytes counts(true);
  // 0x20000000 entries of 8 bytes make exactly 2^32 bytes, which is 0 in 32 bits. A check done in
  // that width would accept a table far larger than the file.
  counts.U32(0x20000000).U32(0x20000000);
  wrapping.replace(8, 8, counts.str());

  const struct {
    const char* what;
    const std::string* bytes;
  } cases[] = {{"magic", &badMagic},
               {"version 2", &version2},
               {"no buckets", &noBuckets},
               {"short", &shortFile},
               {"wrapping counts", &wrapping}};
  for (const auto& c : cases)
    EXPECT_EQ(FindError(*c.bytes), dng_error_ignorable) << c.what;
  // The undamaged file must pass, or the errors above could come from something other than the
  // damage.
  EXPECT_EQ(FindError(good), 0);
}

TEST(SettingsDatabase, WalksAChainPastOtherKeysAndTags) {
  // One bucket: every key shares the chain.
  Record stranger{Key(9), XmpPayload(true, 5, "wrong tag")};
  stranger.tag = 0x58585858;
  stranger.key = Key(2);  // the key matches, but the tag does not
  const std::string db = Database(true, 1,
                                  {{Key(1), XmpPayload(true, 1, "first")},
                                   stranger,
                                   {Key(2), XmpPayload(true, 2, "second")}});
  fk_settings_record record;
  // The walk starts at the oldest record, so it has to step over another key and then over the
  // right key under a wrong tag before it gets here.
  ASSERT_TRUE(Find(db, Key(2), record));
  EXPECT_EQ(PacketText(record), "second");
  ASSERT_TRUE(Find(db, Key(1), record));
  EXPECT_EQ(PacketText(record), "first");
}

TEST(SettingsDatabase, ALoopingChainEnds) {
  fktest::Watchdog watchdog;
  std::string db = Database(
      true, 1,
      {{Key(1), XmpPayload(true, 1, "a")}, {Key(2), XmpPayload(true, 2, "b")}});
  // The second record links back to the first.
  const uint64_t first = 16 + 8;
  Bytes head(true);
  head.U64(first);
  // The second record begins after the first one's 32-byte header and 21-byte payload, at 24 + 53
  // = 77.
  const size_t second = first + 32 + XmpPayload(true, 1, "a").size();
  db.replace(second, 8, head.str());
  fk_settings_record record;
  // Key 3 is in neither record, so no match can stop the walk early. It has to notice the loop and
  // report the key as not found.
  EXPECT_FALSE(Find(db, Key(3), record));
  // A record that links to itself.
  db.replace(first, 8, head.str());
  EXPECT_FALSE(Find(db, Key(3), record));
}

TEST(SettingsDatabase, PacketSizesAreCheckedBeforeAllocating) {
  struct Case {
    const char* what;
    uint32_t length;
    uint32_t size;
  };
  // In the second row L covers S + 20, so the end of the file is what rules the size out. In the
  // third, 8 + 20 = 28 exceeds an L of 24.
  const Case cases[] = {
      // S + 20 wraps to 4 in 32 bits, which L of 16 would pass.
      {"wrapping size", 16, 0xFFFFFFF0u},
      {"size beyond the file", 0xFFFFFFFFu, 0x7FFFFFFFu},
      {"length below size + 20", 24, 8}};
  for (const Case& c : cases) {
    Bytes p(true);
    p.U32(c.length).U32(2).U64(1).U32(c.size).Zeros(8);
    const std::string db = Database(true, 1, {{Key(1), p.str()}});
    fk_settings_record record;
    // A bad size makes the record count as not found. Unlike a damaged header, it does not throw.
    EXPECT_FALSE(Find(db, Key(1), record)) << c.what;
  }
}

TEST(SettingsDatabase, ShortLegacyRecordHasOnlyTheValues) {
  Legacy l;
  // 36 bytes of fixed fields and 19 values of 4 bytes make 112, so the record ends right after the
  // last value.
  l.length = 112;
  const std::string db =
      Database(false, 5, {{Key(1), LegacyPayload(false, 77, l)}});
  fk_settings_record record;
  ASSERT_TRUE(Find(db, Key(1), record));
  ASSERT_EQ(record.fKind, fk_settings_record::kLegacy);
  EXPECT_EQ(record.fTime, 77u);
  const fk_image_settings& s = *record.fSettings;
  for (uint32_t i = 0; i < 19; ++i)
    EXPECT_EQ(s.fAdjust.Param(i), l.values[i]) << i;
  // The groups past byte 112 must come out as not given: no auto marks, no valid crop, orientation
  // 8 and rating -999999.
  for (uint32_t i = 0; i < 4; ++i) EXPECT_FALSE(s.fAdjust.AutoMark(i)) << i;
  EXPECT_FALSE(s.fCrop.IsValid());
  EXPECT_EQ(s.fOrientation, 8);
  EXPECT_EQ(s.fRating, -999999.0);
  EXPECT_EQ(s.fAdjust.fWhiteBalance.Mode(), fk_white_balance::kCustom);
  EXPECT_DOUBLE_EQ(s.fAdjust.fWhiteBalance.CustomWhite().x, 0.31);

  // Under 112 bytes a legacy record does not count.
  l.length = 111;
  const std::string tooShort =
      Database(false, 5, {{Key(1), LegacyPayload(false, 77, l)}});
  EXPECT_FALSE(Find(tooShort, Key(1), record));
}

TEST(SettingsDatabase, FullLegacyRecordHasEveryGroup) {
  Legacy l;
  const std::string db =
      Database(true, 5, {{Key(1), LegacyPayload(true, 9, l)}});
  fk_settings_record record;
  ASSERT_TRUE(Find(db, Key(1), record));
  const fk_image_settings& s = *record.fSettings;
  EXPECT_TRUE(s.fAdjust.AutoMark(0));
  EXPECT_FALSE(s.fAdjust.AutoMark(1));
  EXPECT_TRUE(s.fAdjust.AutoMark(2));
  // The four sides differ from one another, so a reader that took them in another order would
  // fail.
  EXPECT_DOUBLE_EQ(s.fCrop.fTop, 0.1);
  EXPECT_DOUBLE_EQ(s.fCrop.fLeft, 0.2);
  EXPECT_DOUBLE_EQ(s.fCrop.fBottom, 0.9);
  EXPECT_DOUBLE_EQ(s.fCrop.fRight, 0.8);
  EXPECT_DOUBLE_EQ(s.fCrop.fAngle, 1.5);
  EXPECT_EQ(s.fOrientation, 5);
  EXPECT_EQ(s.fRating, 3.0);
  EXPECT_EQ(s.fCrop.fUnit, 2u);
  // Under unit 2 the stored 6000 means 6.0; under unit 1, further down, the same number stays 6000
  // whole pixels.
  EXPECT_DOUBLE_EQ(s.fCrop.fWidth, 6.0);  // thousandths
  EXPECT_DOUBLE_EQ(s.fCrop.fHeight, 4.0);
  ASSERT_EQ(s.fAdjust.fToneCurve.fCount, 3);
  EXPECT_EQ(s.fAdjust.fToneCurve.fPoint[1].x, 128);
  EXPECT_EQ(s.fAdjust.fToneCurve.fPoint[1].y, 150);
  EXPECT_STREQ(s.fAdjust.fCameraProfile.fName.Text(), "Custom Look");
  // A legacy record stores a profile by name alone, so no digest can come with it.
  EXPECT_TRUE(s.fAdjust.fCameraProfile.fDigest.IsNull());

  // Whole pixels for unit 1; an orientation past 7 is "not given"; a
  // white-balance code past 8 leaves it undefined.
  l.unit = 1;
  l.orientation = 12;
  l.wbMode = 9;
  const std::string db2 =
      Database(true, 5, {{Key(1), LegacyPayload(true, 9, l)}});
  ASSERT_TRUE(Find(db2, Key(1), record));
  EXPECT_DOUBLE_EQ(record.fSettings->fCrop.fWidth, 6000.0);
  EXPECT_EQ(record.fSettings->fOrientation, 8);
  EXPECT_TRUE(record.fSettings->fAdjust.fWhiteBalance.IsUndefined());
}

TEST(SettingsDatabase, ALegacyWhiteThatIsNoChromaticityIsNotKept) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    uint32_t mode;
    double x, y;
    bool undefined;  // else the mode stays, without an effective point
  } cases[] = {
      {8, nan, nan, true},   {8, 0.31, nan, true},  {8, 1.5, 0.33, true},
      {8, 0.0, 0.33, true},  {8, -0.2, 0.33, true}, {2, nan, 0.33, false},
      {2, 0.31, 7.0, false},
  };
  for (const Case& c : cases) {
    Legacy l;
    l.wbMode = c.mode;
    l.x = c.x;
    l.y = c.y;
    fk_settings_record record;
    // The database is a temporary that is gone after this statement, so the record must own what
    // it holds for the checks below.
    ASSERT_TRUE(Find(Database(false, 3, {{Key(4), LegacyPayload(false, 1, l)}}),
                     Key(4), record));
    const fk_white_balance& wb = record.fSettings->fAdjust.fWhiteBalance;
    EXPECT_EQ(wb.IsUndefined(), c.undefined) << c.mode << " " << c.x;
    if (!c.undefined) {
      EXPECT_EQ(wb.Mode(), int32_t(c.mode));
      EXPECT_FALSE(wb.EffectiveWhite().IsValid());
    }
  }
  // A point inside the range is kept as it was stored.
  Legacy l;
  l.wbMode = 2;
  fk_settings_record record;
  ASSERT_TRUE(Find(Database(false, 3, {{Key(4), LegacyPayload(false, 1, l)}}),
                   Key(4), record));
  EXPECT_DOUBLE_EQ(record.fSettings->fAdjust.fWhiteBalance.EffectiveWhite().x,
                   0.31);
}

TEST(SettingsDatabase, BadLegacyCurveLeavesAnEmptyCurve) {
  struct Case {
    const char* what;
    uint32_t count;
    std::vector<uint8_t> points;
  };
  const Case cases[] = {{"one point", 1, {0, 0}},
                        {"inputs out of order", 3, {0, 0, 200, 100, 100, 255}},
                        // More points than the 16 stored pairs hold.
                        {"count 17", 17, {}},
                        {"count 0xFFFFFFFF", 0xFFFFFFFFu, {}}};
  for (const Case& c : cases) {
    Legacy l;
    l.curveCount = c.count;
    std::memset(l.curve, 0, 32);
    // An empty list stands for a full curve of 16 rising pairs, from 0 to 15 * 17 = 255. The
    // points themselves are then fine, and the count alone is at fault.
    if (c.points.empty())
      for (int i = 0; i < 16; ++i) {
        l.curve[2 * i] = uint8_t(i * 17);
        l.curve[2 * i + 1] = uint8_t(i * 17);
      }
    else
      std::memcpy(l.curve, c.points.data(), c.points.size());
    const std::string db =
        Database(true, 2, {{Key(1), LegacyPayload(true, 9, l)}});
    fk_settings_record record;
    // A bad curve must not cost the record its other settings: it is still found, with an empty
    // curve.
    ASSERT_TRUE(Find(db, Key(1), record)) << c.what;
    EXPECT_EQ(record.fSettings->fAdjust.fToneCurve.fCount, 0) << c.what;
  }
}

// The whole open-time step against a database in the engine's folder.
class SettingsDatabaseApply : public testing::Test {
 protected:
  void SetUp() override {
    // The result of looking for the database is remembered between calls, so a test has to forget
    // what an earlier one left behind.
    ResetSettingsDatabaseLookupForTesting();
    images_ = folders_.dir() / "images";
    std::filesystem::create_directories(images_);
    fktest::WriteFile(images_ + "/IMG.DNG", "raw bytes of an image");
    fk_base_file file(images_ + "/IMG.DNG");
    // Records are keyed by the image file's content, so this has to be computed after the file is
    // written, and again if it is rewritten.
    key_ = FileContentDigest(file);
  }
  void TearDown() override { ResetSettingsDatabaseLookupForTesting(); }

  // Writes to the place where the engine looks for its database. A test that has already caused a
  // lookup must reset it for the new file to be noticed.
  void WriteDatabase(const std::string& bytes) {
    const std::string dir = folders_.dir() / "config/Nelvo/Fennick";
    std::filesystem::create_directories(dir);
    fktest::WriteFile(dir + "/Database", bytes);
  }

  // Name and folder together lead the host to IMG.DNG on disk, whose digest selects the record.
  std::unique_ptr<fk_host> Host() {
    auto host = std::make_unique<fk_host>();
    host->SetSourceName("IMG.DNG");
    std::unique_ptr<fk_directory> dir =
        std::make_unique<fk_base_directory>(images_);
    host->AdoptSourceFolder(dir);
    return host;
  }

  // A null label writes no XMP property at all, which gives the case of an image without settings
  // of its own.
  static std::unique_ptr<fk_negative> Negative(fk_host& host,
                                               const char* label) {
    auto negative = fk_negative::Make(host);
    negative->SetColorChannels(3);
    if (label) negative->FkXMP().SetStringValue(kXMP_NS_XMP, "Label", label);
    return negative;
  }

  // Missing XMP and a missing label both give an empty string, so callers cannot tell them apart.
  static std::string Label(const fk_negative& negative) {
    dng_utf8_string text;
    const dng_xmp* xmp = negative.Metadata().GetXMP();
    if (!xmp || !xmp->GetStringValue(kXMP_NS_XMP, "Label", text)) return "";
    return text.Text();
  }

  // Serialized by fk_xmp itself, so the database holds a complete packet that can be parsed back.
  std::string Packet(const char* label) {
    fk_host host;
    fk_xmp xmp(host.Allocator());
    xmp.SetStringValue(kXMP_NS_XMP, "Label", label);
    auto block = xmp.SerializeToBlock();
    return std::string(static_cast<const char*>(block->Data()),
                       block->ByteCount());
  }

  fktest::EngineFolders folders_;
  std::string images_;
  dng_md5_fingerprint key_;
};

TEST_F(SettingsDatabaseApply, NewerXmpRecordReplacesTheImagesOwn) {
  WriteDatabase(
      Database(true, 11, {{key_, XmpPayload(true, 1000, Packet("database"))}}));
  struct Case {
    uint64_t imageTime;
    const char* own;
    const char* expected;
  };
  // The record's time is 1000 and must be strictly later than the image's: 999 gives way to it,
  // while a tie at 1000 keeps the image's own settings.
  const Case cases[] = {{999, "own", "database"},
                        {1000, "own", "own"},
                        {5000, "own", "own"},
                        // An image without XMP takes any record.
                        {5000, nullptr, "database"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.imageTime);
    auto host = Host();
    // Made afresh for each case, because applying a record changes the negative.
    auto negative = Negative(*host, c.own);
    host->ApplySettingsFromDatabase(*negative, c.imageTime);
    EXPECT_EQ(Label(*negative), c.expected);
  }
}

TEST_F(SettingsDatabaseApply, LegacyRecordIsWrittenAsSettings) {
  Legacy l;
  l.values[kAdjustExposure] = 55;
  // Legacy marks the first value, Exposure, as automatic by default. Here the stored 55 has to
  // count as a value set by hand.
  l.autos[0] = 0;
  WriteDatabase(Database(false, 3, {{key_, LegacyPayload(false, 1000, l)}}));
  auto host = Host();
  auto negative = Negative(*host, "own");
  host->ApplySettingsFromDatabase(*negative, 10);

  fk_xmp& xmp = negative->FkXMP();
  fk_adjust_set set;
  xmp.GetAdjustSet(set);
  EXPECT_EQ(set.Param(kAdjustExposure), 55);
  // Starts as true, so the false expected below must have been read from the XMP.
  bool applied = true;
  ASSERT_TRUE(
      xmp.GetBooleanValue(kXMP_NS_FennickSettings, "AlreadyApplied", applied));
  EXPECT_FALSE(applied);
  EXPECT_EQ(xmp.GetRating(), 3.0);
  // The orientation goes to the negative's metadata, not just into the XMP.
  EXPECT_EQ(negative->Metadata().BaseOrientation().Code(), 5);
  EXPECT_EQ(Label(*negative), "own");  // other metadata stays
}

TEST_F(SettingsDatabaseApply, DamagedOrMissingDatabaseKeepsOwnSettings) {
  const std::string good =
      Database(true, 3, {{key_, XmpPayload(true, 1000, Packet("database"))}});
  // Cutting at 30 bytes falls inside the table, which runs from 16 to 40 when there are 3 buckets.
  const std::string cases[] = {Database(true, 3, {}, 2), good.substr(0, 30),
                               Database(true, 0, {})};
  for (const std::string& bytes : cases) {
    // Without the reset, a case could be answered by the database remembered from the one before.
    ResetSettingsDatabaseLookupForTesting();
    WriteDatabase(bytes);
    auto host = Host();
    auto negative = Negative(*host, "own");
    // The lookup throws on such a file, but opening an image must go on, so the error has to stop
    // inside this call.
    EXPECT_NO_THROW(host->ApplySettingsFromDatabase(*negative, 1));
    EXPECT_EQ(Label(*negative), "own");
  }

  // Once the file was not found, it is not looked for again.
  ResetSettingsDatabaseLookupForTesting();
  std::filesystem::remove(folders_.dir() / "config/Nelvo/Fennick/Database");
  EXPECT_EQ(OpenSettingsDatabase(false), nullptr);
  // The file is valid and in the right place now, yet the remembered miss must still win.
  WriteDatabase(good);
  EXPECT_EQ(OpenSettingsDatabase(false), nullptr);
  auto host = Host();
  auto negative = Negative(*host, "own");
  host->ApplySettingsFromDatabase(*negative, 1);
  EXPECT_EQ(Label(*negative), "own");

  // A host told not to use the database leaves the image alone.
  ResetSettingsDatabaseLookupForTesting();
  host->SetUseSettingsDatabase(false);
  host->ApplySettingsFromDatabase(*negative, 1);
  EXPECT_EQ(Label(*negative), "own");
  // The same host and file now give the record's label, which shows that the switch alone kept it
  // out before.
  host->SetUseSettingsDatabase(true);
  host->ApplySettingsFromDatabase(*negative, 1);
  EXPECT_EQ(Label(*negative), "database");
}

TEST_F(SettingsDatabaseApply, AReadConsultsItOnlyForMetadata) {
  fk_host writer;
  auto dng = fktest::WriteTestDng(writer, 16, 24);
  std::string bytes(size_t(dng->TotalLength()), '\0');
  // The stream has just been written, so it must be wound back before its bytes are read.
  dng->SeekForReading(0);
  dng->ReadBytes(bytes.data(), uint32_t(bytes.size()));
  fktest::WriteFile(images_ + "/IMG.DNG", bytes);
  fk_base_file file(images_ + "/IMG.DNG");
  // IMG.DNG has been overwritten with a real DNG, so key_ from SetUp no longer matches and a new
  // digest is needed.
  const dng_md5_fingerprint key = FileContentDigest(file);
  // The largest 63-bit time makes the record newer than the image, whatever time the read finds
  // for it.
  WriteDatabase(Database(
      true, 11, {{key, XmpPayload(true, ~uint64_t(0) >> 1, Packet("db"))}}));

  for (bool metadata : {true, false}) {
    auto host = Host();
    host->SetNeedsMeta(metadata);
    host->SetNeedsImage(false);
    dng_stream stream(bytes.data(), uint32_t(bytes.size()));
    auto negative = ReadNegative(*host, stream);
    // Without the need for metadata the database is not applied, and the test image has no label
    // of its own.
    EXPECT_EQ(Label(*negative), metadata ? "db" : "") << metadata;
  }
}

TEST_F(SettingsDatabaseApply, OpeningWithCreateMakesTheFolders) {
  const std::string path = folders_.dir() / "config/Nelvo/Fennick/Database";
  EXPECT_EQ(OpenSettingsDatabase(false), nullptr);
  // The miss just remembered must not stop a creating open, which also has to make the missing
  // folders.
  EXPECT_NE(OpenSettingsDatabase(true), nullptr);
  EXPECT_TRUE(std::filesystem::exists(path));
  // Found now, so a plain open finds it too.
  EXPECT_NE(OpenSettingsDatabase(false), nullptr);
}

// The blocks depend on their order: the file left by one is the starting point of the next.
TEST(FileDeleteGuard, RemovesOnlyWhatItMadeOrSawChange) {
  fktest::TempDir dir;
  fk_base_directory folder(dir.path());
  dng_utf8_string name;
  name.AssignText("Index.dat");
  const std::string path = dir / "Index.dat";

  {  // made and not finished: removed
    // The guard creates the missing file when it is constructed, and its destructor removes it
    // unless Disarm was called.
    fk_file_delete_guard guard(folder, name);
    EXPECT_TRUE(std::filesystem::exists(path));
  }
  EXPECT_FALSE(std::filesystem::exists(path));

  {  // made and finished: kept
    fk_file_delete_guard guard(folder, name);
    guard.Disarm();
  }
  EXPECT_TRUE(std::filesystem::exists(path));

  {  // existing and untouched: kept
    fk_file_delete_guard guard(folder, name);
  }
  EXPECT_TRUE(std::filesystem::exists(path));

  {  // existing and rewritten but not finished: removed
    fk_file_delete_guard guard(folder, name);
    // Moving the time five seconds ahead stands for a rewrite. The content stays the same, so the
    // changed time alone must be enough, and no real write has to outrun the clock's resolution.
    std::filesystem::last_write_time(
        path, std::filesystem::last_write_time(path) + std::chrono::seconds(5));
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(SettingsDatabase, UnsupportedColorModeIsItsOwnError) {
  try {
    ThrowUnsupportedColorMode();
    // Reached if the call returns, so a function that stopped throwing could not pass unnoticed.
    FAIL();
  } catch (const dng_exception& e) {
    EXPECT_EQ(e.ErrorCode(), 200000);
  }
}

}  // namespace settings_database_test
