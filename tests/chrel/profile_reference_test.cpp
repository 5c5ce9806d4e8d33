// Little CMS as an independent reader of the profiles the engine reads: the
// same header fields, tag signatures, ASCII descriptions and MD5 identities.
// (Without Little CMS the module's IccReference.NeedsLittleCMS skips, or
// fails under CI.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "chrel/profiles/chrel_profile.h"
#include "chrel/profiles/chrel_profile_kinds.h"
#include "chrel/text/chrel_string.h"
#include "tests/chrel/chrel_fixture.h"
#include "tests/chrel/icc_bytes.h"
#include "tests/outside_data.h"

#ifdef TW_HAVE_LCMS2
#include <lcms2.h>
#include <lcms2_plugin.h>

namespace profile_reference_test {

using namespace chrel;
using namespace chreltest;

class ProfileReferenceTest : public ChrelContextTest {
 protected:
  void SetUp() override {
    ChrelContextTest::SetUp();
    // Each test reads the shared profiles.
    TW_REQUIRE_SHARED("icc");
  }
};

// Reads one set of bytes with both libraries and compares field by field. A failed ASSERT leaves
// only this function and the caller goes on, so the trace names the profile concerned.
void Compare(ChrelProfile& ours, const Bytes& bytes, const char* what) {
  SCOPED_TRACE(what);
  cmsHPROFILE theirs =
      cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()));
  ASSERT_NE(theirs, nullptr);
  EXPECT_EQ(ours.Header().version, cmsGetEncodedICCversion(theirs));
  EXPECT_EQ(ours.DeviceClass(), uint32_t(cmsGetDeviceClass(theirs)));
  EXPECT_EQ(ours.ColorSpace(), uint32_t(cmsGetColorSpace(theirs)));
  EXPECT_EQ(ours.ConnectionSpace(), uint32_t(cmsGetPCS(theirs)));
  EXPECT_EQ(ours.Header().intent, cmsGetHeaderRenderingIntent(theirs));
  EXPECT_EQ(ours.Header().flags, cmsGetHeaderFlags(theirs));
  EXPECT_EQ(ours.Header().creator, cmsGetHeaderCreator(theirs));
  EXPECT_EQ(ours.Header().manufacturer, cmsGetHeaderManufacturer(theirs));
  EXPECT_EQ(ours.Header().model, cmsGetHeaderModel(theirs));
  tm created{};
  ASSERT_TRUE(cmsGetHeaderCreationDateTime(theirs, &created));
  // struct tm counts years from 1900 and months from 0, while the engine's header holds them as
  // written: 2026 is 126 in tm_year, and January is 0 in tm_mon.
  EXPECT_EQ(ours.Header().date.year, created.tm_year + 1900);
  EXPECT_EQ(ours.Header().date.month, created.tm_mon + 1);
  EXPECT_EQ(ours.Header().date.day, created.tm_mday);
  EXPECT_EQ(ours.Header().date.seconds, created.tm_sec);

  std::vector<uint32_t> a, b;
  for (uint32_t i = 0; i < ours.TagCount(); ++i)
    a.push_back(ours.TagAt(i).signature);
  const cmsInt32Number count = cmsGetTagCount(theirs);
  for (cmsInt32Number i = 0; i < count; ++i)
    b.push_back(uint32_t(cmsGetTagSignature(theirs, cmsUInt32Number(i))));
  // Little CMS lists the tags in file order, but the engine keeps them in ascending order of the
  // signature as a signed number. Only b is sorted, so the comparison also checks the engine's own
  // order.
  std::sort(b.begin(), b.end(),
            [](uint32_t x, uint32_t y) { return int32_t(x) < int32_t(y); });
  EXPECT_EQ(a, b);

  char text[256] = {};
  cmsGetProfileInfoASCII(theirs, cmsInfoDescription, "en", "US", text,
                         sizeof text);
  ChrelRef<ChrelString> description(ours.Description());
  EXPECT_STREQ(description->SingleByte(), text);

  // The stored identity as Little CMS reads it (the shared profiles carry
  // valid ones), and the ICC rule's MD5 by Little CMS's own digest.
  uint8_t id[16];
  ours.ProfileID(id);
  cmsUInt8Number stored[16];
  cmsGetHeaderProfileID(theirs, stored);
  // Sixteen zero bytes mean that the profile carries no identity. There is then nothing stored to
  // compare, and only the digest below decides.
  const bool hasStored =
      std::any_of(stored, stored + 16, [](uint8_t v) { return v != 0; });
  if (hasStored) {
    EXPECT_EQ(std::memcmp(id, stored, 16), 0);
  }
  // The ICC rule takes the MD5 with three header fields as zeros: the flags at 44, the rendering
  // intent at 64 and the identity itself at 84. The work is done on a copy because the caller's
  // bytes are const.
  Bytes zeroed = bytes;
  std::fill(zeroed.begin() + 44, zeroed.begin() + 48, 0);
  std::fill(zeroed.begin() + 64, zeroed.begin() + 68, 0);
  std::fill(zeroed.begin() + 84, zeroed.begin() + 100, 0);
  cmsHANDLE md5 = cmsMD5alloc(nullptr);
  ASSERT_NE(md5, nullptr);
  // The digest covers the size from the profile's header rather than the length of the buffer.
  cmsMD5add(md5, zeroed.data(), cmsUInt32Number(ours.Size()));
  cmsProfileID digest;
  // Finishing also frees the handle, so md5 must not be used or freed after this.
  cmsMD5finish(&digest, md5);
  EXPECT_EQ(std::memcmp(id, digest.ID8, 16), 0);
  cmsCloseProfile(theirs);
}

TEST_F(ProfileReferenceTest, HeadersTagsDescriptionsAndIdentitiesAgree) {
  for (const char* file :
       {"sRGB-v2-micro.icc", "sRGB-v4.icc", "ProPhoto-v4.icc", "Rec2020-v4.icc",
        "DisplayP3-v4.icc", "sGrey-v4.icc"}) {
    const Bytes bytes = ReadFileBytes(SharedIccPath(file));
    ChrelRef<ChrelProfile> p(ChrelMakeMemoryProfileCopy(
        context_, bytes.data(), uint32_t(bytes.size())));
    Compare(*p.Get(), bytes, file);
  }
  // A version 2 profile without an identifier: ours is computed.
  Bytes made = BuildProfile(MatrixTags("Made here"));
  // These are the low bytes of the flags and the intent. Nonzero values show that both readers
  // report the fields, and that the computed identity leaves them out: hashing them as they stand
  // would give another digest.
  made[47] = 1;
  made[67] = 2;
  ChrelRef<ChrelProfile> p(
      ChrelMakeMemoryProfileCopy(context_, made.data(), uint32_t(made.size())));
  Compare(*p.Get(), made, "made here");
}

}  // namespace profile_reference_test

#endif
