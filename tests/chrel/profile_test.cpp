// ICC profiles: the shared real profiles, the header and tag-table checks,
// sharing of equal profiles, the text tags, derived facts and changed
// copies.
#include "chrel/profiles/chrel_profile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "chrel/io/chrel_checksum.h"
#include "chrel/profiles/chrel_profile_kinds.h"
#include "chrel/profiles/chrel_text_tags.h"
#include "chrel/text/chrel_string.h"
#include "chrel_fixture.h"
#include "icc_bytes.h"
#include "platform/codepage.h"
#include "profile_test_util.h"
#include "temp_folder.h"
#include "tests/outside_data.h"

using namespace chrel;
using namespace chreltest;

namespace profile_test {

// The facts expected of one shared file. The identity is written as 32 lower-case hex digits, the
// form that Hex produces.
struct RealProfile {
  const char* file;
  uint32_t size;
  uint32_t majorVersion;
  uint32_t space;
  uint32_t tagCount;
  const char* description;
  const char* id;
};

const RealProfile kRealProfiles[] = {
    {"sRGB-v2-micro.icc", 456, 2, Sig("RGB "), 9, "uRGB",
     "9d91003d4080b03d40742c819ea5228e"},
    {"sRGB-v4.icc", 480, 4, Sig("RGB "), 10, "sRGB",
     "79e9bf565a3e01b68323855546f74faa"},
    {"ProPhoto-v4.icc", 480, 4, Sig("RGB "), 10, "ROMM",
     "1fd643df0430b0bcdd08621b5f3b388c"},
    {"Rec2020-v4.icc", 480, 4, Sig("RGB "), 10, "2020",
     "1c9eb39d8db6a6d2027c41786f38b6e0"},
    {"DisplayP3-v4.icc", 480, 4, Sig("RGB "), 10, "sP3",
     "c3373ace57f856cba14bd87a57ab1061"},
    {"sGrey-v4.icc", 360, 4, Sig("GRAY"), 5, "sGry",
     "bbba6208bba6b00fc97a69b767a6edc1"},
};

// The high half of each byte comes first, so the digits read in the order of the bytes.
std::string Hex(const uint8_t id[16]) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < 16; ++i) {
    s.push_back(digits[id[i] >> 4]);
    s.push_back(digits[id[i] & 15]);
  }
  return s;
}

class ProfileTest : public ChrelContextTest {
 protected:
  // The caller owns the reference that is returned; nearly all tests put it straight into a
  // ChrelRef.
  ChrelProfile* Make(const Bytes& bytes) {
    return ChrelMakeMemoryProfileCopy(context_, bytes.data(),
                                      uint32_t(bytes.size()));
  }
  // Gives 0 when the profile can be made and the error code otherwise. The ChrelRef inside the
  // lambda releases a profile that was made, so a passing case leaves nothing behind.
  uint32_t MakeCode(const Bytes& bytes) {
    return CodeOf([&] { ChrelRef<ChrelProfile> p(Make(bytes)); });
  }
  // A null single-byte text becomes an empty string, because std::string must not be built from a
  // null pointer.
  std::string DescriptionOf(const Bytes& bytes) {
    ChrelRef<ChrelProfile> p(Make(bytes));
    ChrelRef<ChrelString> d(p->Description());
    return d->SingleByte() ? d->SingleByte() : "";
  }
};

void CheckRealFacts(ChrelProfile& p, const RealProfile& r) {
  SCOPED_TRACE(r.file);
  EXPECT_EQ(p.Size(), r.size);
  EXPECT_EQ(p.MajorVersion(), r.majorVersion);
  EXPECT_EQ(p.DeviceClass(), Sig("mntr"));
  EXPECT_EQ(p.ColorSpace(), r.space);
  EXPECT_EQ(p.ConnectionSpace(), Sig("XYZ "));
  EXPECT_EQ(p.TagCount(), r.tagCount);
  // Strictly less means that the tags are sorted and that no signature occurs twice. The
  // comparison is signed, so a signature whose first byte is 0x80 or more would come first.
  for (uint32_t i = 1; i < p.TagCount(); ++i)
    EXPECT_LT(int32_t(p.TagAt(i - 1).signature), int32_t(p.TagAt(i).signature));
  ChrelRef<ChrelString> description(p.Description());
  EXPECT_STREQ(description->SingleByte(), r.description);
  ChrelRef<ChrelString> copyright(p.Copyright());
  EXPECT_STREQ(copyright->SingleByte(), "CC0");
  uint8_t id[16];
  p.ProfileID(id);
  EXPECT_EQ(Hex(id), r.id);
  EXPECT_TRUE(p.CanConvertToPCS());
  EXPECT_TRUE(p.CanConvertFromPCS());
  EXPECT_EQ(p.ChannelCount(), r.space == Sig("GRAY") ? 1u : 3u);
  EXPECT_EQ(p.IsMatrixRGB(), r.space == Sig("RGB "));
  EXPECT_EQ(p.IsMatrixGray(), r.space == Sig("GRAY"));
  EXPECT_EQ(p.WhitePointWarning(), 0u);
  EXPECT_FALSE(p.IsSceneReferredOrVideo());
}

TEST_F(ProfileTest, TheSharedProfilesReadFromMemoryAndFromFile) {
  TW_REQUIRE_SHARED("icc");
  for (const RealProfile& r : kRealProfiles) {
    const Bytes bytes = ReadFileBytes(SharedIccPath(r.file));
    // A file of another size would make the facts below meaningless, so the test stops here.
    ASSERT_EQ(bytes.size(), r.size) << r.file;
    ChrelRef<ChrelProfile> memory(Make(bytes));
    CheckRealFacts(*memory.Get(), r);
    // Opening the file gives an object of its own that knows its path, beside the one made from
    // memory. The two are equal in content but not the same object.
    ChrelRef<ChrelProfile> file(
        ChrelOpenFileProfile(context_, ChrelUTF8ToWide(SharedIccPath(r.file))));
    CheckRealFacts(*file.Get(), r);
    ChrelPath path;
    EXPECT_TRUE(file->GetFilePath(path));
    EXPECT_FALSE(memory->GetFilePath(path));
    EXPECT_TRUE(memory->Equals(*file.Get()));
    EXPECT_EQ(memory->ContentCRC(), file->ContentCRC());
    // Loading differs from opening: the bytes of the file go to a memory profile, and the sharing
    // of equal profiles then finds the one already held by `memory`.
    ChrelRef<ChrelProfile> loaded(
        ChrelLoadProfileFile(context_, ChrelUTF8ToWide(SharedIccPath(r.file))));
    EXPECT_EQ(loaded.Get(), memory.Get()) << "the same bytes: one object";
  }
}

TEST_F(ProfileTest, TheMicroProfilePacksAndSharesItsTags) {
  TW_REQUIRE_SHARED("icc");
  const Bytes bytes = ReadFileBytes(SharedIccPath("sRGB-v2-micro.icc"));
  ChrelRef<ChrelProfile> p(Make(bytes));
  EXPECT_EQ(p->FindTag(Sig("desc")), 240u);
  EXPECT_EQ(p->TagSize(Sig("desc")), 95u);
  EXPECT_TRUE(p->TagSharesData(Sig("desc")));
  EXPECT_TRUE(p->TagSharesData(Sig("rTRC")));
  EXPECT_EQ(p->FindTag(Sig("rTRC")), 360u);
  EXPECT_EQ(p->TagType(Sig("gTRC")), Sig("curv"));
  // All three curves may point at one element, so equal checksums are expected here rather than a
  // coincidence.
  EXPECT_EQ(p->TagCRC(Sig("rTRC")), p->TagCRC(Sig("bTRC")));
  EXPECT_EQ(p->TagType(Sig("desc")), Sig("desc"));
  EXPECT_EQ(p->TagType(Sig("cprt")), Sig("text"));
  // Zero can stand for "no such tag" because tag data cannot begin inside the header.
  EXPECT_EQ(p->FindTag(Sig("none")), 0u);
  EXPECT_EQ(p->TagType(Sig("none")), 0u);
  int32_t white[3];
  p->MediaWhitePoint(white);
  EXPECT_NEAR(white[0] / 65536.0, 0.95050, 1e-4);
  EXPECT_NEAR(white[1] / 65536.0, 1.0, 1e-4);
  EXPECT_NEAR(white[2] / 65536.0, 1.08900, 1e-4);
  EXPECT_EQ(p->WhitePointWarning(), 0u);
  // Version 2: the identity is computed, and it equals the stored one.
  uint8_t id[16];
  p->ProfileID(id);
  EXPECT_EQ(std::memcmp(id, bytes.data() + 84, 16), 0);
  uint8_t privateID[16];
  // Without a private identity the call returns false but still fills the buffer, with the
  // ordinary profile identity. Callers have to look at the result to tell the two apart.
  EXPECT_FALSE(p->PrivateID(privateID));
  EXPECT_EQ(std::memcmp(privateID, id, 16), 0);
  ChrelCalendarTime date;
  p->Date(date);
  EXPECT_EQ(date.year, p->Header().date.year);
}

TEST_F(ProfileTest, NegativeXYZValuesAreKept) {
  TW_REQUIRE_SHARED("icc");
  ChrelRef<ChrelProfile> p(
      Make(ReadFileBytes(SharedIccPath("Rec2020-v4.icc"))));
  int32_t xyz[3];
  ASSERT_TRUE(p->ReadXYZTag(Sig("rXYZ"), xyz));
  EXPECT_NEAR(xyz[0] / 65536.0, 0.67348, 1e-4);
  // The numbers are signed 16.16: -0.00194 is stored as about -127. Read without the sign it would
  // be close to 65536.
  EXPECT_NEAR(xyz[2] / 65536.0, -0.00194, 1e-4);
  EXPECT_FALSE(p->ReadXYZTag(Sig("none"), xyz));

  std::vector<TestTag> tags = MatrixTags("x");
  // An XYZ element needs 20 bytes, 8 of head and 3 x 4 of numbers, so 19 is the longest one that
  // is too short.
  tags[3].data.resize(19);
  // The data pointer belongs to a temporary that lives until the end of this statement, which is
  // long enough because the profile is made by copying.
  ChrelRef<ChrelProfile> shortTag(
      ChrelMakeMemoryProfileCopy(context_, BuildProfile(tags).data(),
                                 uint32_t(BuildProfile(tags).size())));
  // A missing tag gives false, as above, but a tag that is present and damaged raises an error.
  EXPECT_EQ(CodeOf([&] { (void)shortTag->ReadXYZTag(Sig("rXYZ"), xyz); }),
            kChrelBadProfile);
}

TEST_F(ProfileTest, HeaderAndTableChecks) {
  EXPECT_EQ(MakeCode(BuildProfile(MatrixTags("ok"))), 0u);
  Bytes none = BuildProfile({});
  EXPECT_EQ(MakeCode(none), kChrelBadProfile) << "no tags";

  std::vector<TestTag> many;
  // Entry 0 carries the only data (-1) and all others refer to it by index, so the profile stays
  // small while the table reaches its limit of 4096 entries.
  for (uint32_t i = 0; i < 4096; ++i)
    many.push_back({0x41000000u + i, {}, i ? 0 : -1});
  many[0].data = TextElement("x");
  EXPECT_EQ(MakeCode(BuildProfile(many)), 0u) << "4096 tags";
  many.push_back({0x42000000u, {}, 0});
  EXPECT_EQ(MakeCode(BuildProfile(many)), kChrelBadProfile) << "4097 tags";

  Bytes inside = BuildProfile(MatrixTags("x"));
  // The table starts at 132, after the 128-byte header and the count, and each entry holds
  // signature, offset and size. With nine tags it ends at 132 + 108 = 240, so an offset of 236
  // lies inside its last entry.
  Set32(inside, 132 + 4, 132 + 12 * 9 - 4);
  EXPECT_EQ(MakeCode(inside), kChrelBadProfile) << "data inside the table";

  Bytes past = BuildProfile(MatrixTags("x"));
  Set32(past, 132 + 8, 0xFFFFFFF0u);
  EXPECT_EQ(MakeCode(past), kChrelBadProfile);
  Bytes wrap = BuildProfile(MatrixTags("x"));
  // In 32 bits 300 + 0xFFFFFF00 wraps to 44, which looks as if it were inside the file. A check
  // that adds before it compares would accept this entry.
  Set32(wrap, 132 + 4, 300);
  Set32(wrap, 132 + 8, 0xFFFFFF00u);
  EXPECT_EQ(MakeCode(wrap), kChrelBadProfile) << "offset + size wraps";

  Bytes magic = BuildProfile(MatrixTags("x"));
  // Byte 36 begins the 'acsp' signature that every ICC profile must have.
  magic[36] = 'b';
  EXPECT_EQ(MakeCode(magic), kChrelBadProfile);
  Bytes small = BuildProfile(MatrixTags("x"));
  // One byte less than the header itself needs.
  Set32(small, 0, 127);
  EXPECT_EQ(MakeCode(small), kChrelBadProfile);
  Bytes large = BuildProfile(MatrixTags("x"));
  Set32(large, 0, uint32_t(large.size() + 1));
  EXPECT_EQ(MakeCode(large), kChrelBadProfile) << "size beyond the data";
  // The buffer ends before the header does, so its length has to be checked before a header field
  // is read.
  EXPECT_EQ(MakeCode(Bytes(100, 0)), kChrelBadProfile);
}

TEST_F(ProfileTest, IdenticalBytesGiveOneObject) {
  const Bytes bytes = BuildProfile(MatrixTags("shared"));
  ChrelRef<ChrelProfile> a(Make(bytes));
  ChrelRef<ChrelProfile> b(Make(bytes));
  EXPECT_EQ(a.Get(), b.Get());
  // The two holders account for the whole count, so the context's list of profiles does not hold a
  // reference of its own.
  EXPECT_EQ(a->RefCount(), 2);
  Bytes longer = bytes;
  // The header's size decides what belongs to the profile. The 40 extra bytes lie beyond it and
  // must not prevent the match.
  longer.insert(longer.end(), 40, 0xAB);
  ChrelRef<ChrelProfile> c(Make(longer));
  EXPECT_EQ(c.Get(), a.Get()) << "bytes past the size are ignored";
  ChrelRef<ChrelProfile> rom(ChrelMakeMemoryProfileROM(context_, bytes.data(),
                                                       uint32_t(bytes.size())));
  EXPECT_EQ(rom.Get(), a.Get());
}

// The bytes that, written at `at`, make the engine checksum of `b` equal
// `target` (the CRC update is invertible byte by byte).
void ForceChecksum(Bytes& b, size_t at, uint32_t target) {
  uint32_t table[256];
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t v = i;
    // This is the usual table of the reflected CRC-32: eight shifts to the right for each byte
    // value.
    for (int k = 0; k < 8; ++k) v = (v & 1) ? (v >> 1) ^ 0xEDB88320u : v >> 1;
    table[i] = v;
  }
  // Undoes one step of after = (before >> 8) ^ table[(before ^ byte) & 255]. The shift leaves the
  // top byte zero, so the top byte of `after` comes from the table alone. Each top byte occurs
  // once in the table, so the search ends and finds the index. The xor then gives the upper three
  // bytes of `before`, and index ^ byte gives the lowest.
  auto back = [&](uint32_t after, uint8_t byte) {
    uint32_t index = 0;
    while ((table[index] >> 24) != (after >> 24)) ++index;
    return ((after ^ table[index]) << 8) | (index ^ byte);
  };
  // The start value has to be the one ChrelCRC32 uses, and no final inversion follows. Otherwise
  // the forced checksum would miss, and the ASSERT in the test below would report it.
  uint32_t before = 0x1BADBABE;
  for (size_t i = 0; i < at; ++i)
    before = (before >> 8) ^ table[(before ^ b[i]) & 255];
  uint32_t wanted = target;
  for (size_t i = b.size(); i > at + 4; --i) wanted = back(wanted, b[i - 1]);
  // Steps back over the four open bytes as if they were zeros. The result is the state that would
  // be needed at `at` in that case.
  for (int i = 0; i < 4; ++i) wanted = back(wanted, 0);
  // Feeding four bytes into a state equals feeding zeros into the state xored with them, lowest
  // byte first. The difference between the actual and the needed state is therefore the four bytes
  // themselves.
  const uint32_t x = before ^ wanted;
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(x >> (8 * i));
}

TEST_F(ProfileTest, EqualChecksumsOfDifferentBytesGiveTwoProfiles) {
  const Bytes first = BuildProfile(MatrixTags("first"));
  Bytes second = BuildProfile(MatrixTags("other"));
  // With equal lengths and equal checksums, only a comparison of the bytes can tell the two apart.
  ASSERT_EQ(first.size(), second.size());
  // Four bytes inside the copyright text make the checksums equal.
  const size_t at = FindTag(second, Sig("cprt")).offset + 9;
  ForceChecksum(second, at, ChrelCRC32(first.data(), first.size()));
  ASSERT_EQ(ChrelCRC32(first.data(), first.size()),
            ChrelCRC32(second.data(), second.size()));
  ChrelRef<ChrelProfile> a(Make(first));
  ChrelRef<ChrelProfile> b(Make(second));
  EXPECT_NE(a.Get(), b.Get());
  EXPECT_EQ(DescriptionOf(second), "other");
}

TEST_F(ProfileTest, DeltaProfilesShareAndNeverStack) {
  ChrelRef<ChrelProfile> base(Make(BuildProfile(MatrixTags("base"))));
  const uint8_t intent1[4] = {0, 0, 0, 1};
  const uint8_t intent2[4] = {0, 0, 0, 2};
  // Four bytes at offset 64 are the rendering intent in the header, so the delta differs from its
  // base in that field alone.
  ChrelRef<ChrelProfile> d1(
      ChrelMakeDeltaProfile(context_, base.Get(), 64, 4, intent1));
  EXPECT_EQ(d1->Header().intent, 1u);
  EXPECT_EQ(base->Header().intent, 0u);
  ChrelRef<ChrelProfile> again(
      ChrelMakeDeltaProfile(context_, base.Get(), 64, 4, intent1));
  EXPECT_EQ(again.Get(), d1.Get());
  // A delta made from a delta refers to the original base, so a chain does not build up. Its bytes
  // replace the same range, so intent 2 is what remains.
  ChrelRef<ChrelProfile> d2(
      ChrelMakeDeltaProfile(context_, d1.Get(), 64, 4, intent2));
  ASSERT_NE(d2.Get(), d1.Get());
  EXPECT_EQ(static_cast<ChrelDeltaProfile*>(d2.Get())->Base(), base.Get());
  EXPECT_EQ(d2->Header().intent, 2u);
  // A read across the replaced range takes each part from its place.
  uint8_t bytes[12];
  // The twelve bytes run from 60 to 71: four from the base, the four replaced ones and four from
  // the base again.
  d2->ReadData(60, 12, bytes);
  uint8_t expected[12];
  base->ReadData(60, 12, expected);
  std::memcpy(expected + 4, intent2, 4);
  EXPECT_EQ(std::memcmp(bytes, expected, 12), 0);
  ChrelRef<ChrelString> description(d2->Description());
  EXPECT_STREQ(description->SingleByte(), "base");
  // The delta keeps its base alive.
  ChrelProfile* kept = base.Get();
  base.Reset();
  d1.Reset();
  again.Reset();
  EXPECT_EQ(kept->RefCount(), 1);
}

TEST_F(ProfileTest, DisposalFreesProfilesTheCallerStillHolds) {
  ChrelProfile* base = Make(BuildProfile(MatrixTags("held")));
  const uint8_t intent[4] = {0, 0, 0, 3};
  // Plain pointers are used on purpose: the reference to the delta is never given back, so that
  // the context has something left to dispose of.
  ChrelProfile* delta = ChrelMakeDeltaProfile(context_, base, 64, 4, intent);
  base->Release();  // the delta still holds it
  EXPECT_EQ(context_->fMemoryProfiles, base);
  EXPECT_EQ(context_->fDeltaProfiles, delta);
  // Both go with the context; the fixture counts every block back.
}

TEST_F(ProfileTest, FilesAreSharedByPathAndRefusedWhenShort) {
  twtest::TempFolder temp;
  const Bytes bytes = BuildProfile(MatrixTags("file"));
  const std::string path = temp / "p.icc";
  // WriteBytes takes a std::string. The iterator pair copies every byte, including the NULs that a
  // plain C string would stop at.
  twtest::WriteBytes(path, std::string(bytes.begin(), bytes.end()));
  ChrelRef<ChrelProfile> a(
      ChrelOpenFileProfile(context_, ChrelUTF8ToWide(path)));
  ChrelRef<ChrelProfile> b(
      ChrelOpenFileProfile(context_, ChrelUTF8ToWide(path)));
  EXPECT_EQ(a.Get(), b.Get());
  EXPECT_EQ(CodeOf([&] {
              ChrelRef<ChrelProfile> p(
                  ChrelOpenFileProfile(context_, ChrelUTF8ToWide(temp / "no")));
            }),
            kChrelMissingProfile);
  // A file shorter than its header's size is refused, not read as zeros.
  const std::string cut = temp / "cut.icc";
  // The header still states the full size, but the file ends eight bytes before it.
  twtest::WriteBytes(cut, std::string(bytes.begin(), bytes.end() - 8));
  EXPECT_EQ(CodeOf([&] {
              ChrelRef<ChrelProfile> p(
                  ChrelOpenFileProfile(context_, ChrelUTF8ToWide(cut)));
            }),
            kChrelBadProfile);
  // Four bytes are not even a header, so this has to fail before any field is used.
  twtest::WriteBytes(cut, "tiny");
  EXPECT_EQ(CodeOf([&] {
              ChrelRef<ChrelProfile> p(
                  ChrelOpenFileProfile(context_, ChrelUTF8ToWide(cut)));
            }),
            kChrelBadProfile);
  // The list still begins with the good profile, so neither the missing file nor the two short
  // ones left an entry in front of it.
  EXPECT_EQ(context_->fFileProfiles, a.Get()) << "failures leave no profile";
}

TEST_F(ProfileTest, AVersion4IDIsReportedAsStored) {
  TestHeader v4;
  v4.version = 0x04200000;
  Bytes bytes = BuildProfile(MatrixTags("v4"), v4);
  // The bytes 1 to 16 are no MD5 of this profile. If they come back unchanged, a version 4
  // identity is taken from the header and not computed.
  for (int i = 0; i < 16; ++i) bytes[84 + i] = uint8_t(i + 1);
  ChrelRef<ChrelProfile> p(Make(bytes));
  uint8_t id[16];
  p->ProfileID(id);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(id[i], i + 1);
  // Version 2 with a zero ID: the MD5 of the bytes with flags, intent and
  // ID as zeros.
  Bytes v2 = BuildProfile(MatrixTags("v2"));
  // Nonzero flags and intent make the rule visible: an identity computed from the bytes as they
  // stand would differ from the stamped one.
  v2[47] = 3;  // flags
  v2[67] = 1;  // intent
  ChrelRef<ChrelProfile> q(Make(v2));
  q->ProfileID(id);
  // The stamping works in place and writes 16 bytes at offset 84, so it gets a copy and the
  // profile q is left out of it.
  Bytes stamped = v2;
  ChrelStoreProfileID(stamped.data(), uint32_t(stamped.size()));
  EXPECT_EQ(std::memcmp(id, stamped.data() + 84, 16), 0);
  EXPECT_FALSE(ChrelIDIsZero(id));
}

TEST_F(ProfileTest, WidenedUnicodeFallsBackToThePlatformCodePage) {
  // The Unicode text here is no more than each single byte widened to 16 bits. Such a text says
  // nothing about the real character, so the single byte is read again in the code page of the
  // header's platform.
  const std::u16string widened = u"Caf\u00E9";
  auto profile = [&](uint32_t platform) {
    std::vector<TestTag> tags = MatrixTags("");
    tags[0].data = DescElement("Caf\xE9", widened);
    TestHeader h;
    h.platform = platform;
    return BuildProfile(tags, h);
  };
  {
    ChrelRef<ChrelProfile> p(Make(profile(Sig("APPL"))));
    ChrelRef<ChrelString> d(p->Description());
    // Byte 0xE9 is a capital E with grave accent in Mac Roman, U+00C8, and a small e with acute
    // accent in code page 1252, U+00E9.
    EXPECT_EQ(std::u16string(d->DefaultUnicode()), u"Caf\u00C8");
  }
  // The code page is a setting outside the context. It is kept here and put back below, so that
  // later tests see the one they started with.
  const uint32_t old = platform::SystemCodePage();
  platform::SetSystemCodePage(1252);
  {
    ChrelRef<ChrelProfile> p(Make(profile(Sig("MSFT"))));
    ChrelRef<ChrelString> d(p->Description());
    EXPECT_EQ(std::u16string(d->DefaultUnicode()), u"Caf\u00E9");
  }
  platform::SetSystemCodePage(old);

  // Plain ASCII beside the same Unicode: the Unicode text is kept.
  std::vector<TestTag> tags = MatrixTags("");
  // Bytes below 0x80 mean the same in these code pages, so the fallback has nothing to correct.
  tags[0].data = DescElement("ABC", u"ABC");
  ChrelRef<ChrelProfile> p(Make(BuildProfile(tags)));
  ChrelRef<ChrelString> d(p->Description());
  ASSERT_EQ(d->ItemCount(), 1u);
  EXPECT_EQ(std::u16string(d->DefaultUnicode()), u"ABC");
  EXPECT_STREQ(d->SingleByte(), "ABC");
  // Other Unicode text is kept with the ASCII form.
  tags[0].data = DescElement("Omega", u"\u03A9mega");
  ChrelRef<ChrelProfile> q(Make(BuildProfile(tags)));
  ChrelRef<ChrelString> e(q->Description());
  EXPECT_EQ(std::u16string(e->DefaultUnicode()), u"\u03A9mega");
  EXPECT_STREQ(e->SingleByte(), "Omega");
}

TEST_F(ProfileTest, DescriptionTagsChooseAndRefuse) {
  auto withDscm = [&](const std::string& desc,
                      const std::vector<MlucRecord>& dscm) {
    std::vector<TestTag> tags = MatrixTags(desc);
    tags.push_back({Sig("dscm"), MlucElement(dscm)});
    ChrelRef<ChrelProfile> p(Make(BuildProfile(tags)));
    return p->Description();
  };
  {
    // The English 'dscm' text equals the 'desc' text, so it is taken as a translated form of the
    // same description and its other languages count too.
    ChrelRef<ChrelString> d(
        withDscm("Hello", {{"en", "US", u"Hello"}, {"de", "DE", u"Hallo"}}));
    EXPECT_EQ(d->ItemCount(), 2u) << "the dscm string with its languages";
    EXPECT_EQ(std::u16string(d->Lookup(ChrelTwoLetters('d', 'e'), 0)),
              u"Hallo");
  }
  {
    // Here the two disagree, and 'desc' wins. The lookup of "en" is null because the ASCII string
    // carries no language.
    ChrelRef<ChrelString> d(withDscm("Hello", {{"en", "US", u"Other"}}));
    EXPECT_STREQ(d->SingleByte(), "Hello");
    EXPECT_EQ(d->Lookup(ChrelTwoLetters('e', 'n'), 0), nullptr)
        << "the desc string";
  }
  // Only an mluc description.
  std::vector<TestTag> tags = MatrixTags("x");
  tags[0].data = MlucElement({{"en", "US", u"Ren\u00E9"}});
  ChrelRef<ChrelProfile> p(Make(BuildProfile(tags)));
  ChrelRef<ChrelString> d(p->Description());
  // The single-byte form drops the accent, so a reader limited to ASCII still gets a whole name.
  EXPECT_STREQ(d->SingleByte(), "Rene");

  struct Bad {
    const char* what;
    Bytes element;
    uint32_t code;
  } bad[] = {
      {"empty text", DescElement(""), kChrelBadDescription},
      {"empty mluc", MlucElement({{"en", "US", u""}}), kChrelBadDescription},
      {"three bytes", Bytes{'d', 'e', 's'}, kChrelBadDescription},
      {"unknown type", SigElement(Sig("xxxx"), 0), kChrelBadDescription},
  };
  for (const Bad& b : bad) {
    std::vector<TestTag> t = MatrixTags("x");
    t[0].data = b.element;
    // The profile can be made with each of these elements: the table checks do not look into a
    // description. The error comes when Description is called.
    ChrelRef<ChrelProfile> q(Make(BuildProfile(t)));
    EXPECT_EQ(CodeOf([&] { ChrelRef<ChrelString> s(q->Description()); }),
              b.code)
        << b.what;
  }
  std::vector<TestTag> noDesc = MatrixTags("x");
  // Renaming the entry leaves a profile without 'desc'. That is reported as a bad profile, while a
  // 'desc' that cannot be read is a bad description.
  noDesc[0].signature = Sig("zzzz");
  noDesc[0].data = SigElement(Sig("sig "), 0);
  ChrelRef<ChrelProfile> q(Make(BuildProfile(noDesc)));
  EXPECT_EQ(CodeOf([&] { ChrelRef<ChrelString> s(q->Description()); }),
            kChrelBadProfile);
  EXPECT_EQ(q->TextTag(Sig("zzzz")), nullptr) << "unreadable: null";
  ChrelRef<ChrelString> cprt(q->TextTag(Sig("cprt")));
  ASSERT_TRUE(cprt);
  EXPECT_STREQ(cprt->SingleByte(), "No copyright");
}

TEST_F(ProfileTest, SceneReferredAndVideoProfiles) {
  struct Case {
    const char* what;
    std::string description;
    Bytes ciis;
    int32_t whiteY;
    bool expected;
  } cases[] = {
      {"scoe", "x", SigElement(Sig("sig "), Sig("scoe")), 0x10000, true},
      {"fpce", "x", SigElement(Sig("sig "), Sig("fpce")), 0x10000, true},
      {"rhoc", "HDTV (Rec. 709)", SigElement(Sig("sig "), Sig("rhoc")), 0x10000,
       false},
      {"HDTV", "HDTV (Rec. 709) 16-235", {}, 0x10000, true},
      {"SDTV PAL", "SDTV PAL", {}, 0x10000, true},
      {"bright white", "x", {}, 0x10001, true},
      {"plain", "HDTV", {}, 0x10000, false},
  };
  for (const Case& c : cases) {
    std::vector<TestTag> tags = MatrixTags(c.description);
    tags[2].data = XYZElement(0xF6D6, c.whiteY, 0xD32D);
    // A case with no 'ciis' bytes gets no such tag at all, so the answer must come from the
    // description or the white point.
    if (!c.ciis.empty()) tags.push_back({Sig("ciis"), c.ciis});
    ChrelRef<ChrelProfile> p(Make(BuildProfile(tags)));
    EXPECT_EQ(p->IsSceneReferredOrVideo(), c.expected) << c.what;
    EXPECT_EQ(p->WhitePointWarning(),
              c.whiteY > 0x10000 ? kChrelWhiteAboveOneWarning : 0u);
  }
}

TEST_F(ProfileTest, ColorantsFromTheTagOrByDefault) {
  Bytes clrt;
  Put32(clrt, Sig("clrt"));
  Put32(clrt, 0);
  Put32(clrt, 2);
  for (const char* name : {"Spot A", "Spot B"}) {
    // An entry is 38 bytes: a name field of 32 padded with zeros, then three 16-bit values.
    Bytes entry(32, 0);
    std::memcpy(entry.data(), name, std::strlen(name));
    clrt.insert(clrt.end(), entry.begin(), entry.end());
    // Full scale is 65535 here and 255 in the record, so a value is divided by 257: 0xFFFF gives
    // 255 and 0x8080 gives 128.
    Put16(clrt, 0xFFFF), Put16(clrt, 0x8080), Put16(clrt, 0);
  }
  std::vector<TestTag> tags = MatrixTags("x");
  tags.push_back({Sig("clrt"), clrt});
  ChrelRef<ChrelProfile> p(Make(BuildProfile(tags)));
  ChrelColorants record;
  p->Colorants(record);
  // The profile is RGB with three channels, so a tag with two colorants is passed over and the
  // default names are used. The two-channel profile below takes the very same tag.
  ASSERT_EQ(record.count, 3u) << "count 2 is not the channel count";
  EXPECT_STREQ(record.entries[0].name, "Red");
  EXPECT_STREQ(record.entries[2].name, "Blue");

  TestHeader twoColor;
  twoColor.space = Sig("2CLR");
  twoColor.pcs = Sig("Lab ");
  ChrelRef<ChrelProfile> q(Make(BuildProfile(tags, twoColor)));
  q->Colorants(record);
  ASSERT_EQ(record.count, 2u);
  EXPECT_STREQ(record.entries[1].name, "Spot B");
  EXPECT_EQ(record.entries[0].lab[0], 255);
  EXPECT_EQ(record.entries[0].lab[1], 128);
  EXPECT_EQ(record.entries[0].lab[2], 0);

  TestHeader cmyk;
  cmyk.space = Sig("CMYK");
  ChrelRef<ChrelProfile> c(Make(BuildProfile(MatrixTags("x"), cmyk)));
  // Without tables nothing converts the colorants to Lab; the names are
  // filled before the Lab values are asked for.
  EXPECT_EQ(CodeOf([&] { c->Colorants(record); }), kChrelBadProfile);
  // The record is read after the error on purpose: count and names are in place by then.
  ASSERT_EQ(record.count, 4u);
  EXPECT_STREQ(record.entries[3].name, "Black");
  EXPECT_TRUE(c->IsSubtractive());
  TestHeader six;
  six.space = Sig("6CLR");
  ChrelRef<ChrelProfile> s(Make(BuildProfile(MatrixTags("x"), six)));
  EXPECT_EQ(CodeOf([&] { s->Colorants(record); }), kChrelBadProfile);
  ASSERT_EQ(record.count, 6u);
  // This space has no customary ink names, so the colorants are numbered from 1.
  EXPECT_STREQ(record.entries[5].name, "Colorant 6");
  TestHeader link;
  link.deviceClass = Sig("link");
  ChrelRef<ChrelProfile> l(Make(BuildProfile(MatrixTags("x"), link)));
  EXPECT_EQ(CodeOf([&] { l->Colorants(record); }), kChrelBadProfile);
  TestHeader odd;
  odd.space = Sig("HSV ");
  ChrelRef<ChrelProfile> o(Make(BuildProfile(MatrixTags("x"), odd)));
  // The profile itself can be made; it is the question for the channel count that fails.
  // IsSubtractive answers false for the same space without an error.
  EXPECT_EQ(CodeOf([&] { (void)o->ChannelCount(); }), kChrelBadProfile);
  EXPECT_FALSE(o->IsSubtractive());
}

TEST_F(ProfileTest, WithTagAppendsAlignedAndWithoutTagCutsOrKeepsData) {
  // A 1001-byte profile: the last element is 1 byte past a multiple of 4.
  std::vector<TestTag> tags = MatrixTags("x");
  tags.push_back({Sig("blob"), {}});
  // The profile is built once with an empty blob to learn where its data starts. The offset
  // depends on the table and on the elements before it.
  const uint32_t blobAt = FindTag(BuildProfile(tags), Sig("blob")).offset;
  tags.back().data.assign(1001 - blobAt, 0x5A);
  Bytes bytes = BuildProfile(tags);
  // Drops any padding added after the blob, and the size in the header has to follow, since a size
  // beyond the data is refused.
  bytes.resize(1001);
  Set32(bytes, 0, 1001);
  ChrelRef<ChrelProfile> p(Make(bytes));
  ASSERT_EQ(p->Size(), 1001u);
  const uint8_t five[5] = {'t', 'e', 's', 't', '!'};
  ChrelRef<ChrelProfile> added(p->WithTag(Sig("newt"), 5, five));
  // The new table entry moves the data by 12 bytes, so the old end is at 1013. The new element
  // starts at the next multiple of four, 1016, ends at 1021, and the file is padded to 1024.
  EXPECT_EQ(added->Size(), 1024u);
  EXPECT_EQ(added->FindTag(Sig("newt")), 1016u);
  EXPECT_EQ(added->TagSize(Sig("newt")), 5u);
  EXPECT_EQ(added->TagCount(), p->TagCount() + 1);
  EXPECT_EQ(added->TagType(Sig("newt")), Sig("test"));
  // The data has moved, so the offsets in the table must have moved with it. An equal checksum
  // shows that the entry still finds the same bytes.
  EXPECT_EQ(added->TagCRC(Sig("rXYZ")), p->TagCRC(Sig("rXYZ")));

  // A shared element stays for its other users: only the entry goes.
  ChrelRef<ChrelProfile> noGreen(added->WithoutTag(Sig("gTRC")));
  // The three curves share one element, so removing the green entry saves only its 12 bytes in the
  // table. Cutting the data as well would break red and blue.
  EXPECT_EQ(noGreen->Size(), added->Size() - 12);
  EXPECT_FALSE(noGreen->HasTag(Sig("gTRC")));
  EXPECT_EQ(noGreen->TagCRC(Sig("rTRC")), added->TagCRC(Sig("rTRC")));
  // An element of its own goes with its padding.
  const uint32_t cprtSize = added->TagSize(Sig("cprt"));
  ChrelRef<ChrelProfile> noCopyright(added->WithoutTag(Sig("cprt")));
  // The padding is the size rounded up to four: an element of 21 bytes takes 24 off the file, plus
  // 12 for its entry.
  EXPECT_EQ(noCopyright->Size(), added->Size() - 12 - ((cprtSize + 3) & ~3u));
  // Elements behind the cut move forward, those before it only by the table entry. Checking each
  // remaining tag shows that both kinds of offset are right.
  for (uint32_t i = 0; i < noCopyright->TagCount(); ++i) {
    const uint32_t s = noCopyright->TagAt(i).signature;
    EXPECT_EQ(noCopyright->TagCRC(s), added->TagCRC(s));
  }
  EXPECT_EQ(
      CodeOf([&] { ChrelRef<ChrelProfile> q(added->WithoutTag(Sig("none"))); }),
      kChrelBadProfile);
}

TEST_F(ProfileTest, TextsDoNotChangeTheContentChecksum) {
  ChrelRef<ChrelProfile> p(Make(BuildProfile(MatrixTags("before"))));
  ChrelRef<ChrelProfile> without(p->WithoutTag(Sig("desc")));
  const Bytes desc = DescElement("after, and longer");
  // The new description is longer than the old one, so file size, offsets and bytes all change,
  // and still the content checksum must not.
  ChrelRef<ChrelProfile> q(
      without->WithTag(Sig("desc"), uint32_t(desc.size()), desc.data()));
  ChrelRef<ChrelString> d(q->Description());
  EXPECT_STREQ(d->SingleByte(), "after, and longer");
  EXPECT_EQ(q->ContentCRC(), p->ContentCRC());
  // Equals compares more than the checksum does, so two profiles that differ only in their texts
  // are not equal.
  EXPECT_FALSE(q->Equals(*p.Get()));
  // Here 'desc' holds an XYZ element. What is left out of the checksum depends on the type of the
  // data, not just on the signature.
  ChrelRef<ChrelProfile> r(
      without->WithTag(Sig("desc"), 20, XYZElement(1, 2, 3).data()));
  EXPECT_NE(r->ContentCRC(), p->ContentCRC()) << "an XYZ is no text";
}

TEST_F(ProfileTest, MemosRememberTheirAnswers) {
  ChrelRef<ChrelProfile> p(Make(BuildProfile(MatrixTags("x"))));
  bool answer = false;
  EXPECT_FALSE(p->RecallAnswer(1, answer));
  p->RememberAnswer(1, true);
  p->RememberAnswer(2, false);
  p->RememberAnswer(3, true);
  // This does more than check the answer: a recall makes key 1 the most recent. There is room for
  // three answers, so the next one pushes out key 2, although key 1 was stored first.
  ASSERT_TRUE(p->RecallAnswer(1, answer));
  EXPECT_TRUE(answer);
  p->RememberAnswer(4, false);  // drops the oldest, now 2
  EXPECT_FALSE(p->RecallAnswer(2, answer));
  ASSERT_TRUE(p->RecallAnswer(3, answer));
  EXPECT_TRUE(answer);
  ASSERT_TRUE(p->RecallAnswer(4, answer));
  EXPECT_FALSE(answer);

  // Being static, the counter can be used by the lambda without a capture, and a lambda without
  // captures still converts to a plain function pointer.
  static int calls = 0;
  auto compute = [](ChrelProfile&) {
    ++calls;
    return true;
  };
  EXPECT_TRUE(p->Remembered(ChrelProfileFact::kSRGB, compute));
  // The second call must answer from memory, which the count of one below proves.
  EXPECT_TRUE(p->Remembered(ChrelProfileFact::kSRGB, compute));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(p->SourceIntentValue(3, 0, 0), 0u);
  EXPECT_FALSE(p->IsInvertedGray(0, 0));
}

TEST_F(ProfileTest, TagStreamsStopAtTheTagsEnd) {
  ChrelRef<ChrelProfile> p(Make(BuildProfile(MatrixTags("x"))));
  ChrelProfileTagStream stream(*p.Get(), Sig("wtpt"));
  EXPECT_EQ(stream.GetUInt32(), Sig("XYZ "));
  // In a 20-byte XYZ element the third number, Z, starts at 16 and ends with the tag.
  stream.SetPosition(16);
  EXPECT_EQ(stream.GetUInt32(), 0xD32Du);
  // The profile has more bytes after this one, but the stream is limited to its tag and must not
  // run on into them.
  EXPECT_EQ(CodeOf([&] { (void)stream.GetUInt8(); }), kChrelBadProfile);
  ChrelProfileStream whole(*p.Get());
  uint8_t header[128];
  whole.Read(128, header);
  EXPECT_EQ(whole.Position(), 128u);
  // The first offset past the data is refused even for one byte. The next check shows that a read
  // of zero bytes is an error too.
  EXPECT_EQ(CodeOf([&] { p->ReadData(p->Size(), 1, header); }),
            kChrelBadProfile);
  EXPECT_EQ(CodeOf([&] { p->ReadData(0, 0, header); }), kChrelBadProfile);
}

TEST_F(ProfileTest, DescriptionPartsByteOrderMarksAndScriptCodes) {
  struct Case {
    const char* what;
    Bytes element;
    std::u16string unicode;
    const char* singleByte;
  };
  Bytes script = DescElement("abc");
  // With "abc" and its NUL the ASCII part ends at 16. Language code and Unicode count take eight
  // bytes, so the script code is at 24, its count at 26 and its text from 27.
  script[26] = 2;                       // ScriptCode count
  script[27] = 0x8E, script[28] = 'x';  // Mac Roman e acute
  Bytes badScript = script;
  // Byte 25 is the low half of the script code, so the script is now 7 while count and text stay
  // as they were.
  badScript[25] = 7;  // no such script: the single bytes
  // U+FFFE at the start is a byte order mark read the wrong way round, so each unit has to be
  // swapped: 0x7800 becomes 0x0078, an x. In both marked cases the mark itself is dropped.
  Bytes swapped = DescElement("ab", u"\uFFFE\u7800\u7900");
  Bytes marked = DescElement("ab", u"\uFEFFxy");
  // The length is given because the text has a NUL in the middle, where a plain literal would end.
  // Such a Unicode text is not used, and the single bytes take its place.
  Bytes innerNul = DescElement("ab", std::u16string(u"x\0y", 3));
  Bytes onlyMark = DescElement("ab", u"\uFEFF");
  Bytes text = TextElement("Copyright \xA9 me");
  Case cases[] = {
      {"script 0", script, u"\u00E9x", "abc"},
      {"unknown script", badScript, u"abc", "abc"},
      {"swapped", swapped, u"xy", "ab"},
      {"marked", marked, u"xy", "ab"},
      {"NUL inside", innerNul, u"ab", "ab"},
      {"only a mark", onlyMark, u"ab", "ab"},
      {"text, Mac Roman", text, u"Copyright \u00A9 me", "Copyright (C) me"},
  };
  for (const Case& c : cases) {
    ChrelRef<ChrelString> string(ChrelParseTextTag(context_, c.element.data(),
                                                   uint32_t(c.element.size()),
                                                   Sig("APPL"), Sig("desc")));
    ASSERT_TRUE(string->DefaultUnicode()) << c.what;
    EXPECT_EQ(std::u16string(string->DefaultUnicode()), c.unicode) << c.what;
    EXPECT_STREQ(string->SingleByte(), c.singleByte) << c.what;
  }
  // A length that disagrees with the counts reads the single bytes.
  Bytes longer = DescElement("abc", u"xyz");
  // One byte too many and the counts no longer add up to the length. The Unicode part is then
  // ignored, though the ASCII text can still be read.
  longer.push_back(0);
  ChrelRef<ChrelString> fallback(ChrelParseTextTag(
      context_, longer.data(), uint32_t(longer.size()), Sig("APPL"), 0));
  EXPECT_EQ(std::u16string(fallback->DefaultUnicode()), u"abc");
  // No NUL after the first byte: nothing to read.
  Bytes unterminated = {'d', 'e', 's', 'c', 0,   0,   0,   0,
                        0,   0,   0,   9,   'a', 'b', 'c', 'd'};
  EXPECT_EQ(CodeOf([&] {
              ChrelRef<ChrelString> u(ChrelParseTextTag(
                  context_, unterminated.data(), uint32_t(unterminated.size()),
                  Sig("APPL"), 0));
            }),
            kChrelBadProfile);
}

}  // namespace profile_test
