// The profile-making entry points: version 2 copies of profiles, the
// reading and making wrappers, their argument checks and the lock.
#include "chrel/postscript/chrel_profile_entry_points.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "chrel/core/chrel_status.h"
#include "chrel/profiles/chrel_modified_profiles.h"
#include "chrel/profiles/chrel_profile.h"
#include "chrel/profiles/chrel_profile_kinds.h"
#include "chrel/text/chrel_string.h"
#include "tests/chrel/chrel_fixture.h"
#include "tests/chrel/profile_test_util.h"
#include "tests/outside_data.h"

#ifdef TW_HAVE_LCMS2
#include <lcms2.h>
#endif

namespace profile_entry_points_test {

using namespace chrel;
using chreltest::Big32;
using chreltest::BytesOf;
using Bytes = std::vector<uint8_t>;

// Drives the entry points as an outside caller would: a context, some input and out-parameters go
// in, then the returned status is checked together with what the out-parameters hold. Input
// profiles travel from a shared ICC file through ReadShared, which gives an empty vector when the
// file can't be opened, to the fixture's Shared, which makes a profile of the bytes. Profiles that
// come back go to Hold, so no test releases one itself. Tests that need the files start with
// TW_REQUIRE_SHARED, and LockIsFree looks at the context's lock from outside the calling thread.
Bytes ReadShared(const std::string& name) {
  std::ifstream file(std::string(TW_SHARED_DATA_DIR) + "/icc/" + name,
                     std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), {});
}

// Two lower-case digits a byte with leading zeros kept, so 0x0a gives "0a" and a 16-byte
// identifier gives 32 characters. The buffer's third char is for the NUL that snprintf writes.
std::string Hex(const uint8_t* bytes, size_t n) {
  std::string s;
  char two[3];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(two, sizeof two, "%02x", bytes[i]);
    s += two;
  }
  return s;
}

// Tries the lock from a second thread, because trying it on a thread that already holds it would
// not tell: a recursive mutex would succeed, a plain one has no defined result. The probe unlocks
// on the thread that locked, and the join comes before free is read, so a plain bool is enough.
bool LockIsFree(ChrelGlobals* context) {
  bool free = false;
  std::thread other([&] {
    free = context->Lock().try_lock();
    if (free) context->Lock().unlock();
  });
  other.join();
  return free;
}

class EntryPointTest : public chreltest::ChrelHoldingTest {
 protected:
  ChrelProfile* Shared(const char* name) {
    // This vector is gone when Shared returns, while the tests go on using the profile, so the
    // profile must have its own copy of the bytes.
    const Bytes bytes = ReadShared(name);
    return Hold(ChrelMakeMemoryProfileCopy(context_, bytes.data(),
                                           uint32_t(bytes.size())));
  }
};

TEST_F(EntryPointTest, Version2CopyOfSRGB) {
  TW_REQUIRE_SHARED("icc");
  ChrelProfile* source = Shared("sRGB-v4.icc");
  ChrelProfile* copy = nullptr;
  // Neither 0 nor 1, so the check further down proves that the call wrote the flag.
  uint8_t flag = 9;
  ASSERT_EQ(
      ChrelGetVersion2InputProfile(context_, source, &copy, &flag, nullptr),
      0u);
  Hold(copy);
  EXPECT_EQ(flag, 0);
  // Version 2.4.0: the top byte is the major version and the next four bits the minor one.
  EXPECT_EQ(copy->Header().version, 0x02400000u);
  const Bytes bytes = BytesOf(*copy);
  // Bytes 84 to 99 of an ICC header hold the profile ID in version 4 and are reserved in version
  // 2, so they must be zero here.
  for (int i = 84; i < 100; ++i) EXPECT_EQ(bytes[i], 0) << i;
  const Bytes id = chreltest::TagElement(bytes, ChrelFourCC("NL01"));
  // 8 bytes of type signature and reserved space, then the 16 identifier bytes read at offset 8.
  ASSERT_EQ(id.size(), 24u);
  EXPECT_EQ(Hex(id.data() + 8, 16), "79e9bf565a3e01b68323855546f74faa");
  ChrelRef<ChrelString> desc(copy->Description());
  EXPECT_STREQ(desc->SingleByte(), "Modified sRGB");
  ChrelRef<ChrelString> notice(copy->Copyright());
  ASSERT_TRUE(notice.Get());
  EXPECT_STREQ(notice->SingleByte(), "CC0 - Modified by Chrel");

  // A copy of the copy keeps the first identifier and adds nothing twice.
  const ChrelProfileBytes again =
      ChrelMakeModifiedInputProfile(context_, *copy);
  const Bytes id2 = chreltest::TagElement(again, ChrelFourCC("NL01"));
  EXPECT_EQ(id2, id);
  ChrelProfile* second = Hold(ChrelMakeMemoryProfileCopy(
      context_, again.data(), uint32_t(again.size())));
  ChrelRef<ChrelString> desc2(second->Description());
  EXPECT_STREQ(desc2->SingleByte(), "Modified sRGB");
  ChrelRef<ChrelString> notice2(second->Copyright());
  EXPECT_STREQ(notice2->SingleByte(), "CC0 - Modified by Chrel");

  // A plain version 2 input profile is handed back itself.
  ChrelProfile* same = nullptr;
  ASSERT_EQ(
      ChrelGetVersion2InputProfile(context_, second, &same, &flag, nullptr),
      0u);
  // Held although second is the same pointer and held already: callers treat the result alike,
  // whether it is new or the source itself.
  Hold(same);
  // The flag tells the two outcomes apart: 1 when the source came back, 0 when a copy was made.
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(same, second);
}

TEST_F(EntryPointTest, Version2OutputCopies) {
  TW_REQUIRE_SHARED("icc");
  ChrelProfile* grey = Shared("sGrey-v4.icc");
  ChrelProfile* copy = nullptr;
  uint8_t flag = 9;
  ASSERT_EQ(
      ChrelGetVersion2OutputProfile(context_, grey, &copy, &flag, nullptr), 0u);
  Hold(copy);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(copy->Header().version, 0x02400000u);
  // A display source stays a display profile and one of another class becomes an output profile,
  // so the expected value is worked out from the source.
  EXPECT_EQ(copy->DeviceClass(), grey->DeviceClass() == ChrelFourCC("mntr")
                                     ? ChrelFourCC("mntr")
                                     : ChrelFourCC("prtr"));
  // The gray copy keeps a tone curve, unlike the RGB source below, which is turned into tables.
  EXPECT_TRUE(copy->HasTag(ChrelFourCC("kTRC")));
  // A version 2 profile is its own version 2 form.
  ChrelProfile* same = nullptr;
  ASSERT_EQ(
      ChrelGetVersion2OutputProfile(context_, copy, &same, &flag, nullptr), 0u);
  Hold(same);
  EXPECT_EQ(same, copy);
  EXPECT_EQ(flag, 1);
  // An RGB source gets the lut form, both ways, with a gamut tag.
  ChrelProfile* rgb = nullptr;
  ASSERT_EQ(ChrelGetVersion2OutputProfile(context_, Shared("sRGB-v4.icc"), &rgb,
                                          &flag, nullptr),
            0u);
  Hold(rgb);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(rgb->DeviceClass(), ChrelFourCC("prtr"));
  // The digits 0, 1 and 2 stand for the perceptual, colorimetric and saturation intents, each
  // needed in both directions.
  for (const char* tag :
       {"A2B0", "A2B1", "A2B2", "B2A0", "B2A1", "B2A2", "gamt", "NL01"}) {
    // Rebuilt as a five-char array, the type that a literal such as "kTRC" has, since the loop
    // only has a pointer.
    const char code[5] = {tag[0], tag[1], tag[2], tag[3], 0};
    EXPECT_TRUE(rgb->HasTag(ChrelFourCC(code))) << tag;
  }
}

// The files mix versions 2 and 4 and narrow and wide gamuts, so the answer must not hang on the
// version or on sRGB's own primaries.
TEST_F(EntryPointTest, DisplayLikeRGB) {
  TW_REQUIRE_SHARED("icc");
  for (const char* file :
       {"sRGB-v4.icc", "sRGB-v2-micro.icc", "ProPhoto-v4.icc",
        "DisplayP3-v4.icc", "Rec2020-v4.icc"})
    EXPECT_TRUE(IsDisplayLikeRGB(*Shared(file))) << file;
}

TEST_F(EntryPointTest, ReadingWrappers) {
  TW_REQUIRE_SHARED("icc");
  ChrelProfile* srgb = Shared("sRGB-v4.icc");
  ChrelRGBPrimaries primaries;
  uint8_t flag = 9;
  ASSERT_EQ(ChrelGetRGBPrimaries(context_, srgb, &primaries, &flag), 0u);
  EXPECT_NEAR(primaries.red[0], 0.64, 0.001);
  EXPECT_EQ(flag, 0);
  double gamma = 0;
  EXPECT_EQ(ChrelGetProfileGamma(context_, srgb, &gamma, false), 0u);
  // The sRGB curve is a linear toe joined to a 2.4 power, so the single figure returned is an
  // approximation close to 2.2.
  EXPECT_NEAR(gamma, 2.2, 0.01);
  EXPECT_EQ(ChrelGetRGBPrimaries(context_, srgb, nullptr, &flag),
            kChrelBadParameter);

  ChrelProfile* grey = Shared("sGrey-v4.icc");
  ChrelRGBDisplayParameters rgb;
  // The arguments are fine but the profile is of the wrong kind, hence the profile error and not
  // the parameter error.
  EXPECT_EQ(ChrelGetRGBDisplayParameters(context_, grey, &rgb, nullptr),
            kChrelBadProfile);
  ChrelGrayDisplayParameters gray;
  EXPECT_EQ(ChrelGetGrayDisplayParameters(context_, grey, &gray, nullptr), 0u);
  EXPECT_NEAR(gray.gamma, 2.2, 0.01);

  // Large enough for the biggest row, 4098 entries of 2 bytes, even though that row is to be
  // refused.
  uint16_t entries[4098] = {};
  // The rows pin the limits from both sides: 4097 entries pass and 4098 fail, 3 pass and 2 fail,
  // entries of 1 or 2 bytes pass and 4 fail. The row with data false passes a null table.
  const struct {
    int32_t bytes;
    uint32_t count;
    bool data;
    uint32_t code;
  } tables[] = {
      {2, 4098, true, kChrelBadParameter},
      {2, 2, true, kChrelBadParameter},
      {4, 16, true, kChrelBadParameter},
      {2, 16, false, kChrelBadParameter},
      {2, 4097, true, 0},
      {1, 3, true, 0},
  };
  for (const auto& t : tables) {
    ChrelCurveTable table{t.bytes, t.count, t.data ? entries : nullptr};
    EXPECT_EQ(ChrelGetGrayToneTable(context_, grey, &table, nullptr), t.code)
        << t.bytes << " " << t.count;
  }
}

TEST_F(EntryPointTest, MakingWrapperChecksAndLock) {
  // A null result: 'parm' before the lock is looked at.
  context_->Lock().lock();
  bool ran = false;
  // The lock stays held during this call and the parameter error is expected all the same; ran
  // would turn true if the body were entered.
  EXPECT_EQ(ChrelMakingEntry(context_, nullptr,
                             [&] {
                               ran = true;
                               return ChrelProfileBytes{};
                             }),
            kChrelBadParameter);
  context_->Lock().unlock();
  EXPECT_FALSE(ran);
  // A foreign exception: 'gen ', result null, lock free.
  ChrelProfile* result = reinterpret_cast<ChrelProfile*>(this);
  // The return type is spelled out because a lambda that only throws would otherwise be deduced as
  // void.
  EXPECT_EQ(ChrelMakingEntry(context_, &result,
                             []() -> ChrelProfileBytes {
                               throw std::runtime_error("foreign");
                             }),
            kChrelGeneralFailure);
  EXPECT_EQ(result, nullptr);
  // The exception must not leave the lock taken, or the calls that follow on this context could
  // not get it.
  EXPECT_TRUE(LockIsFree(context_));
  EXPECT_EQ(
      ChrelCreateRGBDisplayProfile(context_, nullptr, nullptr, 1, nullptr),
      kChrelBadParameter);
  EXPECT_EQ(
      ChrelCreateRGBDisplayProfile(context_, &result, nullptr, 1, nullptr),
      kChrelBadParameter);
  EXPECT_EQ(ChrelCreateJPXLabProfile(context_, &result, nullptr, nullptr),
            kChrelBadParameter);
  EXPECT_EQ(ChrelCreateLUTProfile(context_, &result, nullptr, 0, nullptr, 0),
            kChrelBadParameter);
  ChrelCMYKModel model;
  EXPECT_EQ(
      ChrelCreateCMYKModelProfile(context_, &result, &model, 1, nullptr, 1),
      kChrelBadParameter);
  EXPECT_EQ(ChrelCreateCMYKProfile(context_, &result, nullptr, 1, nullptr),
            kChrelBadParameter);
  EXPECT_EQ(
      ChrelCreateBlackOutputProfile(context_, &result, nullptr, 1, nullptr),
      kChrelBadParameter);
  const uint8_t bits[3] = {8, 8, 8};
  // The same call was refused above with null in place of bits, so that argument alone made the
  // difference.
  ASSERT_EQ(ChrelCreateJPXLabProfile(context_, &result, bits, nullptr), 0u);
  Hold(result);
  // The profile declares the generic three-component space, not 'Lab '.
  EXPECT_EQ(result->ColorSpace(), ChrelFourCC("3CLR"));
}

TEST_F(EntryPointTest, LinearRGBProfile) {
  TW_REQUIRE_SHARED("icc");
  ChrelProfile* result = nullptr;
  ASSERT_EQ(ChrelCreateLinearRGBProfile(context_, &result,
                                        Shared("sRGB-v4.icc"), nullptr),
            0u);
  Hold(result);
  ChrelRef<ChrelString> desc(result->Description());
  EXPECT_STREQ(desc->SingleByte(), "sRGB (linear)");
  ChrelRGBDisplayParameters p;
  ASSERT_EQ(ChrelGetRGBDisplayParameters(context_, result, &p, nullptr), 0u);
  // ReadingWrappers measures about 2.2 on the same source, so the curves really were replaced and
  // not just the description.
  EXPECT_NEAR(p.gamma[1], 1.0, 0.01);
  EXPECT_EQ(ChrelCreateLinearRGBProfile(context_, &result,
                                        Shared("sGrey-v4.icc"), nullptr),
            kChrelUnsupportedProfile);
}

TEST_F(EntryPointTest, PostScriptCSAOfSRGB) {
  TW_REQUIRE_SHARED("icc");
  ChrelProfile* srgb = Shared("sRGB-v4.icc");
  uint32_t length = 0;
  // A zero size with a null buffer only asks for the length; the second call, given exactly that
  // much room, must fill it all.
  ASSERT_EQ(ChrelWritePostScriptCSA(context_, srgb, 1, 0, &length, nullptr),
            0u);
  ASSERT_GT(length, 100u);
  std::string text(length, '\0');
  uint32_t written = 0;
  ASSERT_EQ(ChrelWritePostScriptCSA(context_, srgb, 1, length, &written,
                                    reinterpret_cast<uint8_t*>(text.data())),
            0u);
  EXPECT_EQ(written, length);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. It
  // stops before the date, which is not compared.
  EXPECT_EQ(text.rfind("[/CIEBasedABC 20 dict\ndup /CreationDate (", 0), 0u);
  EXPECT_NE(text.find("dup /RenderingIntent (RelativeColorimetric) put\n"),
            std::string::npos);
  EXPECT_NE(text.find("dup /ColorSpace (RGB ) put\n"), std::string::npos);
  EXPECT_NE(text.find("dup /DecodeABC ["), std::string::npos);
  EXPECT_NE(text.find("dup /MatrixABC [\n"), std::string::npos);
  // 1.9999694824 is 65535/32768, the largest value an unsigned 16-bit number with 15 fraction bits
  // can hold.
  EXPECT_NE(text.find("dup /MatrixLMN [1.9999694824 0 0 0 1.9999694824 0 0 0 "
                      "1.9999694824] put\n"),
            std::string::npos);
  // The D50 white point after rounding to 16 fraction bits: 63190/65536 and 54061/65536.
  const std::string tail =
      "dup /WhitePoint [0.9642028809 1 0.8249053955] put]\n";
  // Without this stop a shorter text would make the unsigned subtraction below wrap.
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  // One byte too few must be reported as an overflow, not answered with a cut text.
  std::string shorter(length - 1, '\0');
  EXPECT_EQ(ChrelWritePostScriptCSA(context_, srgb, 1, length - 1, &written,
                                    reinterpret_cast<uint8_t*>(shorter.data())),
            kChrelTextOverflow);
  // ICC rendering intents run from 0 to 3, so 7 is refused, and with the profile error.
  EXPECT_EQ(ChrelWritePostScriptCSA(context_, srgb, 7, 0, &written, nullptr),
            kChrelBadProfile);
}

#ifdef TW_HAVE_LCMS2
TEST_F(EntryPointTest, CopyConvertsLikeItsSource) {
  TW_REQUIRE_SHARED("icc");
  ChrelProfile* source = Shared("sRGB-v4.icc");
  ChrelProfile* copy = nullptr;
  ASSERT_EQ(
      ChrelGetVersion2InputProfile(context_, source, &copy, nullptr, nullptr),
      0u);
  Hold(copy);
  const Bytes a = BytesOf(*source), b = BytesOf(*copy);
  cmsHPROFILE pa = cmsOpenProfileFromMem(a.data(), cmsUInt32Number(a.size()));
  cmsHPROFILE pb = cmsOpenProfileFromMem(b.data(), cmsUInt32Number(b.size()));
  ASSERT_TRUE(pa && pb);
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  // Both transforms share the Lab destination and the intent, so a difference in the results can
  // only come from the two profiles.
  cmsHTRANSFORM ta = cmsCreateTransform(pa, TYPE_RGB_8, lab, TYPE_Lab_DBL,
                                        INTENT_RELATIVE_COLORIMETRIC, 0);
  cmsHTRANSFORM tb = cmsCreateTransform(pb, TYPE_RGB_8, lab, TYPE_Lab_DBL,
                                        INTENT_RELATIVE_COLORIMETRIC, 0);
  ASSERT_TRUE(ta && tb);
  // Steps of 51 give the six levels 0, 51, 102, 153, 204 and 255, so 216 colours with black, white
  // and the pure primaries among them.
  for (int r = 0; r < 256; r += 51)
    for (int g = 0; g < 256; g += 51)
      for (int bl = 0; bl < 256; bl += 51) {
        const uint8_t rgb[3] = {uint8_t(r), uint8_t(g), uint8_t(bl)};
        cmsCIELab x, y;
        cmsDoTransform(ta, rgb, &x, 1);
        cmsDoTransform(tb, rgb, &y, 1);
        EXPECT_LT(cmsDeltaE(&x, &y), 0.5) << r << " " << g << " " << bl;
      }
  cmsDeleteTransform(ta);
  cmsDeleteTransform(tb);
  cmsCloseProfile(lab);
  cmsCloseProfile(pa);
  cmsCloseProfile(pb);
}
#endif

}  // namespace profile_entry_points_test
