// Damaged profiles: truncated and bit-flipped copies of the shared
// profiles, and tags whose counts overflow 32 bits, must only ever raise
// ChrelException (the sanitizers catch any read they should not make).
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "chrel/profiles/chrel_profile.h"
#include "chrel/profiles/chrel_profile_kinds.h"
#include "chrel/profiles/chrel_text_tags.h"
#include "chrel/text/chrel_string.h"
#include "chrel_fixture.h"
#include "icc_bytes.h"
#include "tests/outside_data.h"

using namespace chrel;
using namespace chreltest;

namespace profile_fuzz_test {

class ProfileFuzzTest : public ChrelContextTest {
 protected:
  // Every query of one damaged copy; only engine failures may come out.
  void Exercise(const Bytes& bytes) {
    ChrelRef<ChrelProfile> p;
    try {
      p.Set(ChrelMakeMemoryProfileCopy(context_, bytes.data(),
                                       uint32_t(bytes.size())));
    } catch (const ChrelException&) {
      ++refused_;
      return;
    }
    ++made_;
    auto quietly = [&](auto&& f) {
      try {
        f();
      } catch (const ChrelException&) {
      }
    };
    quietly([&] { ChrelRef<ChrelString> s(p->Description()); });
    quietly([&] { ChrelRef<ChrelString> s(p->Copyright()); });
    quietly([&] {
      ChrelColorants record;
      p->Colorants(record);
      for (uint32_t i = 0; i < record.count; ++i)
        EXPECT_LT(std::strlen(record.entries[i].name), 32u);
    });
    quietly([&] {
      uint8_t id[16];
      p->ProfileID(id);
    });
    quietly([&] { (void)p->ContentCRC(); });
    quietly([&] { (void)p->CanConvertFromPCS(); });
    quietly([&] { (void)p->IsSceneReferredOrVideo(); });
    quietly([&] {
      ChrelCalendarTime date;
      p->Date(date);
    });
    for (uint32_t i = 0; i < p->TagCount(); ++i) {
      const uint32_t signature = p->TagAt(i).signature;
      quietly([&] { ChrelRef<ChrelString> s(p->TextTag(signature)); });
      quietly([&] { ChrelRef<ChrelProfile> q(p->WithoutTag(signature)); });
    }
  }

  int made_ = 0;
  int refused_ = 0;
};

const char* const kFiles[] = {"sRGB-v2-micro.icc", "sRGB-v4.icc",
                              "ProPhoto-v4.icc",   "Rec2020-v4.icc",
                              "DisplayP3-v4.icc",  "sGrey-v4.icc"};

TEST_F(ProfileFuzzTest, TruncatedAndBitFlippedCopiesOnlyRaiseEngineErrors) {
  TW_REQUIRE_SHARED("icc");
  std::mt19937 random(20261216);
  for (const char* file : kFiles) {
    SCOPED_TRACE(file);
    const Bytes original = ReadFileBytes(SharedIccPath(file));
    ASSERT_GE(original.size(), 128u);
    // Cut copies, with the size field saying the cut length, so the damage
    // reaches the table and the tags.
    for (size_t length = 120; length < original.size(); length += 9) {
      Bytes cut(original.begin(), original.begin() + long(length));
      if (length >= 4) Set32(cut, 0, uint32_t(length));
      Exercise(cut);
    }
    for (int round = 0; round < 100; ++round) {
      Bytes flipped = original;
      const int flips = 1 + int(random() % 6);
      for (int k = 0; k < flips; ++k) {
        // Mostly the table and tags; the header's checks are few.
        const size_t at = 128 + random() % (flipped.size() - 128);
        flipped[at] ^= uint8_t(1u << (random() % 8));
      }
      Exercise(flipped);
    }
  }
  EXPECT_GT(made_, 100) << "damage deep enough to reach the queries";
  EXPECT_GT(refused_, 10);
}

// Counts chosen so that 32-bit sums wrap to small values.
TEST_F(ProfileFuzzTest, TagCountsThatWrapAreRefused) {
  Bytes mluc;
  Put32(mluc, Sig("mluc"));
  Put32(mluc, 0);
  Put32(mluc, 0x10000000u);  // records x 16 + 16 wraps to 16
  Put32(mluc, 16);
  mluc.resize(40, 0);
  EXPECT_EQ(CodeOf([&] {
              ChrelRef<ChrelString> s(ChrelParseTextTag(
                  context_, mluc.data(), uint32_t(mluc.size()), Sig("APPL"),
                  Sig("mluc")));
            }),
            kChrelBadProfile);
  Bytes record = MlucElement({{"en", "US", u"abc"}});
  Set32(record, 16 + 8, 0xFFFFFFFEu);  // offset + length wraps
  EXPECT_EQ(
      CodeOf([&] {
        ChrelRef<ChrelString> s(ChrelParseTextTag(
            context_, record.data(), uint32_t(record.size()), Sig("APPL"), 0));
      }),
      kChrelBadProfile);

  // An ASCII count near 2^32: no byte is read by it; the fallback finds
  // the text's own NUL.
  Bytes desc = DescElement("Fine");
  Set32(desc, 8, 0xFFFFFFF8u);
  ChrelRef<ChrelString> s(ChrelParseTextTag(
      context_, desc.data(), uint32_t(desc.size()), Sig("APPL"), 0));
  EXPECT_STREQ(s->SingleByte(), "Fine");
  // A Unicode count that makes n + 2m + 90 wrap to the length.
  Bytes wide = DescElement("ab", u"xy");
  const uint32_t n = 3;
  const uint64_t m = (uint64_t(1) << 31) + 2;  // 2m wraps to 4
  Set32(wide, 16 + n, uint32_t(m));
  ChrelRef<ChrelString> t(ChrelParseTextTag(
      context_, wide.data(), uint32_t(wide.size()), Sig("APPL"), 0));
  EXPECT_STREQ(t->SingleByte(), "ab") << "the single-byte fallback";
  EXPECT_EQ(std::u16string(t->DefaultUnicode()), u"ab");

  Bytes shortText = {'t', 'e', 'x', 't', 0, 0, 0, 0};
  EXPECT_EQ(CodeOf([&] {
              ChrelRef<ChrelString> u(ChrelParseTextTag(
                  context_, shortText.data(), 8, Sig("APPL"), 0));
            }),
            kChrelBadProfile);
  EXPECT_EQ(CodeOf([&] {
              ChrelRef<ChrelString> u(ChrelParseTextTag(
                  context_, shortText.data(), 3, Sig("APPL"), Sig("text")));
            }),
            kChrelBadProfile);
}

}  // namespace profile_fuzz_test
