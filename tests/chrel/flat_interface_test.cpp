// The flat interface: the checks every entry point makes before and inside
// its lock, and the edge cases of the profile, transform, database and
// folder entry points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "chrel/api/chrel_api.h"
#include "chrel/api/chrel_database_api.h"
#include "chrel/api/chrel_display_api.h"
#include "chrel/api/chrel_profile_api.h"
#include "chrel/api/chrel_transform_api.h"
#include "chrel/core/chrel_layouts.h"
#include "chrel/core/chrel_options.h"
#include "chrel/core/chrel_work_buffers.h"
#include "chrel/profiles/chrel_profile.h"
#include "chrel/profiles/chrel_profile_kinds.h"
#include "chrel/text/chrel_string.h"
#include "chrel/transforms/chrel_mixer_transforms.h"
#include "chrel/transforms/chrel_special_transforms.h"
#include "chrel/transforms/chrel_transform.h"
#include "chrel_fixture.h"
#include "icc_bytes.h"
#include "isolated_folders.h"
#include "tests/outside_data.h"

using namespace chrel;
using namespace chreltest;
namespace fs = std::filesystem;

namespace flat_interface_test {

// Taking an array of five lets the compiler accept a literal of exactly four characters and its
// NUL, so a code of the wrong length does not build.
uint32_t Code(const char (&text)[5]) { return ChrelFourCC(text); }

// Loads profiles from the shared test data and makes transforms in the fixture's context. What
// these helpers return has gone through Hold(), so tests do not release it themselves.
class FlatInterfaceTest : public ChrelHoldingTest {
 protected:
  ChrelProfile* Shared(const char* name) {
    const Bytes b = ReadFileBytes(SharedIccPath(name));
    ChrelProfile* p = nullptr;
    EXPECT_EQ(
        ChrelMakeProfileFromData(context_, &p, b.data(), uint32_t(b.size())),
        0u);
    return Hold(p);
  }
  // Expects success and is meant for requests that should work. Tests of refused requests call
  // ChrelMakeTransform directly to see its code and its out pointer.
  ChrelTransform* Transform(ChrelProfile* s, ChrelProfile* d,
                            const ChrelOptionList* list = nullptr) {
    ChrelTransform* t = nullptr;
    EXPECT_EQ(ChrelMakeTransform(context_, &t, s, d, 0, list), 0u);
    return Hold(t);
  }

  IsolatedFolders folders_;
};

TEST_F(FlatInterfaceTest, CreationRefusesNullOutPointersAndOtherVersions) {
  EXPECT_EQ(ChrelCreateGlobals(nullptr, nullptr), kChrelBadParameter);
  ChrelClientInfo info;
  info.version = 3;
  // The value 8 is no object. It is there to be non-null, so that the null seen after the call
  // proves that a failing call clears its out pointer. Other tests use the same marker.
  ChrelGlobals* made = reinterpret_cast<ChrelGlobals*>(8);
  EXPECT_EQ(ChrelCreateGlobals(&made, &info), kChrelBadVersion);
  EXPECT_EQ(made, nullptr);
}

// Two kinds of refusal are kept apart: a null argument is a bad parameter, while a non-null handle
// of the wrong kind or the wrong context is a general failure.
TEST_F(FlatInterfaceTest, HandlesOfAnotherKindOrContextAreRefused) {
  TW_REQUIRE_SHARED("icc");
  ChrelProfile* srgb = Shared("sRGB-v4.icc");
  ChrelGlobals* other = nullptr;
  ASSERT_EQ(ChrelCreateGlobals(&other, nullptr), 0u);
  // A starting value other than 0 shows that the refused call writes the failure value.
  uint32_t size = 7;
  EXPECT_EQ(ChrelGetProfileSize(other, srgb, &size), kChrelGeneralFailure);
  EXPECT_EQ(size, 0u);
  ChrelTransform* t = nullptr;
  EXPECT_EQ(ChrelMakeTransform(other, &t, srgb, nullptr, 0, nullptr),
            kChrelGeneralFailure);
  EXPECT_EQ(t, nullptr);
  // A refused release must not drop a reference. The profile is used again below and still reports
  // its size.
  EXPECT_EQ(ChrelReleaseProfile(other, srgb), kChrelGeneralFailure);
  // The second context has to go before the next part. Its own disposal succeeds, although calls
  // on it have just failed.
  EXPECT_EQ(ChrelDisposeGlobals(other), 0u);

  // A profile where the context belongs.
  auto* fake = reinterpret_cast<ChrelGlobals*>(srgb);
  // The pointer leads to a live engine object, so telling that it is no context takes a check of
  // its kind and not just of null.
  EXPECT_EQ(ChrelGetProfileSize(fake, srgb, &size), kChrelGeneralFailure);
  EXPECT_EQ(ChrelValidateGlobals(srgb), kChrelGeneralFailure);
  EXPECT_EQ(ChrelDisposeGlobals(fake), kChrelGeneralFailure);
  EXPECT_EQ(ChrelGetProfileSize(nullptr, srgb, &size), kChrelBadParameter);
  EXPECT_EQ(ChrelGetProfileSize(context_, nullptr, &size), kChrelBadParameter);
  EXPECT_EQ(ChrelGetProfileSize(context_, srgb, nullptr), kChrelBadParameter);
  // After all the refusals the right pair of handles still works, and the size is the file's 480
  // bytes.
  ASSERT_EQ(ChrelGetProfileSize(context_, srgb, &size), 0u);
  EXPECT_EQ(size, 480u);
}

TEST_F(FlatInterfaceTest, ProfilesFromDataCheckTheirSizesFirst) {
  TW_REQUIRE_SHARED("icc");
  Bytes b = ReadFileBytes(SharedIccPath("sRGB-v4.icc"));
  ChrelProfile* p = reinterpret_cast<ChrelProfile*>(8);
  // Refused before the context is even looked at.
  auto* notAContext = reinterpret_cast<ChrelGlobals*>(b.data());
  // An ICC header has 128 bytes, so 127 cannot hold a profile. The bad size wins over the bad
  // context, which fixes the order of the two checks.
  EXPECT_EQ(ChrelMakeProfileFromData(notAContext, &p, b.data(), 127),
            kChrelBadProfile);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(ChrelMakeProfileFromData(context_, &p, nullptr, 480),
            kChrelBadParameter);
  EXPECT_EQ(ChrelMakeProfileFromData(context_, nullptr, b.data(), 480),
            kChrelBadParameter);

  Bytes head(b.begin(), b.begin() + 128);
  // The header's first four bytes state the profile's size. Here they claim 200 while 128 are
  // given, and believing them would mean reading 72 bytes too many.
  Set32(head, 0, 200);
  EXPECT_EQ(ChrelMakeProfileFromData(context_, &p, head.data(), 128),
            kChrelBadProfile);
  EXPECT_EQ(p, nullptr);
  // Without a length the size field is all there is: below a header it is
  // refused.
  Set32(head, 0, 100);
  EXPECT_EQ(ChrelMakeProfileFromDataNoSize(context_, &p, head.data()),
            kChrelBadProfile);

  // With no length passed, the size comes from the header field, so the caller must own at least
  // that many bytes.
  ASSERT_EQ(ChrelMakeProfileFromDataNoSize(context_, &p, b.data()), 0u);
  Hold(p);
  ChrelProfile* rom = nullptr;
  ASSERT_EQ(ChrelMakeProfileFromROM(context_, &rom, b.data()), 0u);
  EXPECT_EQ(Hold(rom), p) << "the same bytes are one live profile";
  // The data call takes no buffer size. The caller has to provide the size that
  // ChrelGetProfileSize reports, 480 here.
  std::vector<uint8_t> copy(480);
  ASSERT_EQ(ChrelGetProfileData(context_, p, copy.data()), 0u);
  EXPECT_EQ(copy, b);
  EXPECT_EQ(ChrelGetProfileData(context_, p, nullptr), kChrelBadParameter);
}

TEST_F(FlatInterfaceTest, ALargeProfileEqualToADatabaseProfileIsThatOne) {
  std::vector<TestTag> tags = MatrixTags("Large shared");
  // The 9000 bytes of an extra tag make the profile large, and their value 1 matters further down,
  // where the last byte is changed.
  tags.push_back({Sig("zzzz"), Bytes(9000, 1)});
  const Bytes big = BuildProfile(tags);
  const std::string path = folders_.SystemFolder() + "/large.icc";
  fs::create_directories(folders_.SystemFolder());
  // The file must be in the system folder before the profile is made, or the database would have
  // nothing equal to find.
  twtest::WriteBytes(path, std::string(big.begin(), big.end()));

  ChrelProfile* p = nullptr;
  ASSERT_EQ(
      ChrelMakeProfileFromData(context_, &p, big.data(), uint32_t(big.size())),
      0u);
  Hold(p);
  ChrelPath file;
  // The profile was requested from memory, yet it has a path: the call handed out the database's
  // object instead of a new one.
  ASSERT_TRUE(p->GetFilePath(file)) << "the database's file profile";
  EXPECT_EQ(ChrelWideToUTF8(file), path);
  ChrelString* s = nullptr;
  ASSERT_EQ(ChrelGetProfilePath(context_, p, &s), 0u);
  EXPECT_STREQ(s->SingleByte(), path.c_str());
  // The string comes with a reference for the caller, who must release it. It is not given to
  // Hold().
  s->Release();

  // A database that cannot be made leaves the fresh profile, and success.
  context_->DiscardDatabase();
  // Switches the stack check on with a budget of 20000 bytes from the present position. That is
  // too little to make the database, so the next call has to do without it.
  context_->fEvalContext.stackCheck = true;
  context_->fEvalContext.stackBase = ChrelStackPosition();
  context_->fEvalContext.stackSize = 20000;
  Bytes other = big;
  // The last byte belongs to the 9000 filler bytes, so the profile stays well formed. Equal bytes
  // would find the profile that is still held and prove nothing.
  other[other.size() - 1] = 2;  // not the file's bytes
  ChrelProfile* fresh = nullptr;
  EXPECT_EQ(ChrelMakeProfileFromData(context_, &fresh, other.data(),
                                     uint32_t(other.size())),
            0u);
  // The small budget would also apply to later calls in this context, so the check goes off as
  // soon as the call is done.
  context_->fEvalContext.stackCheck = false;
  ASSERT_NE(Hold(fresh), nullptr);
  EXPECT_FALSE(fresh->GetFilePath(file));
  // Null shows that the database really was not made, and that the success above did not come from
  // a working one.
  EXPECT_EQ(context_->Database(), nullptr);
}

TEST_F(FlatInterfaceTest, ProfileFactsAndTheirFailureValues) {
  TW_REQUIRE_SHARED("icc");
  ChrelProfile* srgb = Shared("sRGB-v4.icc");
  ChrelProfile* grey = Shared("sGrey-v4.icc");
  // Starts at 9, which none of the queries below should return, so a call that leaves it alone is
  // noticed.
  uint32_t v = 9;
  ASSERT_EQ(ChrelProfileIsInputCapable(context_, srgb, &v), 0u);
  EXPECT_EQ(v, 1u);
  ASSERT_EQ(ChrelProfileIsOutputCapable(context_, grey, &v), 0u);
  EXPECT_EQ(v, 1u);
  ASSERT_EQ(ChrelGetProfileWarning(context_, srgb, &v), 0u);
  EXPECT_EQ(v, 0u);
  ASSERT_EQ(ChrelGetProfileSpace(context_, grey, &v), 0u);
  EXPECT_EQ(v, Code("GRAY"));
  ASSERT_EQ(ChrelGetProfileIntent(context_, srgb, &v), 0u);
  EXPECT_EQ(v, 0u);
  // On failure the intent reads 1, not 0, because 0 is a real answer, as the query just above
  // shows. A caller must look at the returned code and not at the value.
  EXPECT_EQ(ChrelGetProfileIntent(context_, nullptr, &v), kChrelBadParameter);
  EXPECT_EQ(v, 1u) << "the failure value";

  ChrelProfile* same = nullptr;
  // Asking for the intent the profile already has gives back the same object with another
  // reference. A different intent, as in the next request, makes a new profile.
  ASSERT_EQ(ChrelMakeProfileWithIntent(context_, &same, srgb, 0), 0u);
  EXPECT_EQ(Hold(same), srgb);
  ChrelProfile* changed = nullptr;
  ASSERT_EQ(ChrelMakeProfileWithIntent(context_, &changed, srgb, 2), 0u);
  Hold(changed);
  ASSERT_EQ(ChrelGetProfileIntent(context_, changed, &v), 0u);
  EXPECT_EQ(v, 2u);
  uint32_t equal = 7;
  // The changed intent alone makes the two profiles unequal; their other content has the same
  // origin.
  ASSERT_EQ(ChrelProfilesEqual(context_, srgb, changed, &equal), 0u);
  EXPECT_EQ(equal, 0u);
  ASSERT_EQ(ChrelProfilesEqual(context_, srgb, srgb, &equal), 0u);
  EXPECT_EQ(equal, 1u);

  ChrelString* text = nullptr;
  ASSERT_EQ(ChrelGetProfileDescription(context_, srgb, &text), 0u);
  EXPECT_EQ(std::u16string(text->DefaultUnicode()), u"sRGB");
  text->Release();
  ASSERT_EQ(ChrelGetProfileCopyright(context_, srgb, &text), 0u);
  text->Release();
  text = reinterpret_cast<ChrelString*>(8);
  // This profile came from memory, so it has no path. That is reported as a missing file, and the
  // out pointer is cleared.
  EXPECT_EQ(ChrelGetProfilePath(context_, srgb, &text), kChrelFileNotFound);
  EXPECT_EQ(text, nullptr);

  uint8_t id[16];
  ASSERT_EQ(ChrelGetProfileID(context_, srgb, id), 0u);
  EXPECT_EQ(id[0], 0x79);
  EXPECT_EQ(id[15], 0xAA);
  // Filled with 0xFF so that the zeros below must come from the refused call. The buffer is also
  // passed as the profile: its address is no object of the context, and the call clears the ID all
  // the same.
  std::memset(id, 0xFF, 16);
  EXPECT_EQ(
      ChrelGetProfileID(context_, reinterpret_cast<ChrelProfile*>(id), id),
      kChrelGeneralFailure);
  EXPECT_EQ(id[0], 0);
  EXPECT_EQ(id[15], 0);

  ChrelColorants colorants;
  ASSERT_EQ(ChrelGetProfileColorants(context_, srgb, &colorants), 0u);
  EXPECT_EQ(colorants.count, 3u);
  // The null out pointer is refused even though the profile itself is fine.
  EXPECT_EQ(ChrelGetProfileColorants(context_, srgb, nullptr),
            kChrelBadParameter);
}

TEST_F(FlatInterfaceTest, OptionListsSkipUnknownCodesAndStopOnBadValues) {
  TW_REQUIRE_SHARED("icc");
  ChrelProfile* s = Shared("ProPhoto-v4.icc");
  ChrelProfile* d = Shared("sRGB-v4.icc");
  // A list with codes that mean nothing to the engine still gives a transform, so callers may pass
  // options that this engine does not know.
  const ChrelOptionPair unknown[] = {{Code("zzzz"), 5}, {Code("kptc"), 1}};
  const ChrelOptionList unknownList{2, unknown};
  EXPECT_NE(Transform(s, d, &unknownList), nullptr);

  // The code is a known one but 50 is not among its values, so the whole request fails instead of
  // falling back to a default.
  const ChrelOptionPair bad[] = {{Code("optL"), 50}};
  const ChrelOptionList badList{1, bad};
  ChrelTransform* t = reinterpret_cast<ChrelTransform*>(8);
  EXPECT_EQ(ChrelMakeTransform(context_, &t, s, d, 0, &badList),
            kChrelBadParameter);
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(ChrelMakeTransform(context_, nullptr, s, d, 0, nullptr),
            kChrelBadParameter);
  EXPECT_EQ(ChrelMakeTransform(context_, &t, nullptr, d, 0, nullptr),
            kChrelBadParameter);
  // The gamut check needs its destination profile, just as an ordinary transform needs its source.
  EXPECT_EQ(ChrelMakeGamutCheckTransform(context_, &t, s, nullptr, 0, nullptr),
            kChrelBadParameter);
  uint16_t pixel[4] = {};
  ChrelTransform* good = Transform(s, d);
  // Options are checked when a transform is applied as well as when it is made, so a good
  // transform does not excuse a bad list.
  EXPECT_EQ(ChrelApplyTransform(context_, good, pixel, pixel, 1, Code("XRGB"),
                                Code("XRGB"), &badList),
            kChrelBadParameter);
}

TEST_F(FlatInterfaceTest, WrapperRegistryGivesOneTransformPerRequest) {
  TW_REQUIRE_SHARED("icc");
  ChrelProfile* s = Shared("ProPhoto-v4.icc");
  ChrelProfile* d = Shared("sRGB-v4.icc");
  // 'SetE' with the value 1 asks for the registered wrapper, which equal requests share.
  const ChrelOptionPair registry[] = {{Code("SetE"), 1}};
  const ChrelOptionList list{1, registry};
  ChrelTransform* a = Transform(s, d, &list);
  ChrelTransform* b = Transform(s, d, &list);
  // The pointers are equal, but each call has given its own reference, so both are held and each
  // is released once.
  EXPECT_EQ(a, b);
  EXPECT_NE(Transform(s, d), a) << "without 'SetE' every call makes its own";
  // The identity is never wrapped.
  ChrelTransform* same = Transform(d, d, &list);
  // Source and destination are the same profile. A wrapper does not report itself as the identity,
  // as the optimising test below shows, so true here means the bare transform came back.
  EXPECT_TRUE(same->IsIdentity());
}

TEST_F(FlatInterfaceTest, ApplyChecksItsBuffersAndLayouts) {
  ChrelTransform* white = nullptr;
  ASSERT_EQ(ChrelMakeNullWhiteXYZ(context_, &white), 0u);
  Hold(white);
  uint16_t out[8] = {};
  // This transform needs no source pixels. The 'null' layout says so, and with it a null source
  // pointer is allowed.
  EXPECT_EQ(ChrelApplyTransform(context_, white, nullptr, out, 2, Code("null"),
                                Code("PXYZ"), nullptr),
            0u);
  // A 'PXYZ' pixel takes four 16-bit units with the padding first, so Y of the first pixel is at
  // index 2.
  EXPECT_EQ(out[2], 0x8000) << "Y of the white";
  // The same null pointer is refused once the layout promises real pixels.
  EXPECT_EQ(ChrelApplyTransform(context_, white, nullptr, out, 2, Code("PXYZ"),
                                Code("PXYZ"), nullptr),
            kChrelBadParameter);
  EXPECT_EQ(ChrelApplyTransform(context_, white, out, nullptr, 2, Code("PXYZ"),
                                Code("PXYZ"), nullptr),
            kChrelBadParameter);
  // A count of zero is a success and not a bad parameter.
  EXPECT_EQ(ChrelApplyTransform(context_, white, nullptr, out, 0, Code("null"),
                                Code("PXYZ"), nullptr),
            0u);

  EXPECT_EQ(ChrelApplyTransformPlanar(context_, white, nullptr, nullptr, 1, 1,
                                      nullptr),
            kChrelBadParameter);
  // Descriptors carry layout and pointer together for the planar call, which takes two extents
  // instead of one count.
  ChrelBufferDesc d = ChrelBufferDesc::Interleaved(Code("PXYZ"), out);
  ChrelBufferDesc s = ChrelBufferDesc::Interleaved(Code("null"), nullptr);
  uint16_t before[8];
  std::memset(out, 0, sizeof out);
  // Keeps the cleared state, so that the comparison after the empty call shows a single stray
  // write.
  std::memcpy(before, out, sizeof out);
  EXPECT_EQ(ChrelApplyTransformPlanar(context_, white, &s, &d, 0, 2, nullptr),
            0u);
  EXPECT_EQ(std::memcmp(before, out, sizeof out), 0)
      << "an empty extent does nothing";
  // An extent of 1 by 2 covers two pixels of four units. Y of the second is at 4 + 2 = 6, the
  // index checked below.
  EXPECT_EQ(ChrelApplyTransformPlanar(context_, white, &s, &d, 1, 2, nullptr),
            0u);
  EXPECT_EQ(out[6], 0x8000);
}

TEST_F(FlatInterfaceTest, LockingAndQueries) {
  TW_REQUIRE_SHARED("icc");
  ChrelTransform* t =
      Transform(Shared("ProPhoto-v4.icc"), Shared("sRGB-v4.icc"));
  // Unlocking a transform that was never locked is an error, so each unlock needs a lock before
  // it. The pair after this line succeeds.
  EXPECT_EQ(ChrelUnlockTransform(context_, t), kChrelGeneralFailure);
  EXPECT_EQ(ChrelLockTransform(context_, t), 0u);
  EXPECT_EQ(ChrelUnlockTransform(context_, t), 0u);
  uint32_t value = 5;
  // An unknown query fails and sets the value to 0, replacing the 5.
  EXPECT_EQ(ChrelQueryTransform(context_, t, Code("what"), &value),
            kChrelUnknownQuery);
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(ChrelQueryTransform(context_, t, Code("ldam"), &value), 0u);
  // The answer is a yes or no that depends on the transform, so the test accepts both and checks
  // the range alone.
  EXPECT_LE(value, 1u);
  EXPECT_EQ(ChrelQueryTransform(context_, t, Code("ldam"), nullptr),
            kChrelBadParameter);

  uint32_t in = 0, out = 0;
  ASSERT_EQ(ChrelGetTransformSpaces(context_, t, &in, &out), 0u);
  EXPECT_EQ(in, Code("RGB "));
  EXPECT_EQ(out, Code("RGB "));
  // One of the two out pointers may be null when the caller does not need it. With both null there
  // is nothing to answer, and the call is refused.
  ASSERT_EQ(ChrelGetTransformSpaces(context_, t, nullptr, &out), 0u);
  EXPECT_EQ(ChrelGetTransformSpaces(context_, t, nullptr, nullptr),
            kChrelBadParameter);
  ASSERT_EQ(ChrelGetTransformChannels(context_, t, &in, &out), 0u);
  EXPECT_EQ(in, 3u);
  EXPECT_EQ(out, 3u);
  EXPECT_EQ(ChrelGetTransformChannels(context_, t, nullptr, nullptr),
            kChrelBadParameter);

  // The extra reference is taken and given back, so the one that Hold() looks after remains and
  // the transform can still be used.
  EXPECT_EQ(ChrelRetainTransform(context_, t), 0u);
  EXPECT_EQ(ChrelReleaseTransform(context_, t), 0u);
  ChrelTransform* optimized = nullptr;
  ASSERT_EQ(ChrelOptimizeTransform(context_, &optimized, t, nullptr), 0u);
  EXPECT_NE(Hold(optimized), nullptr);
}

// A transform with a fast form: a new NOP transform per request, and the
// mode it was asked for.
class Optimisable : public ChrelTransform {
 public:
  explicit Optimisable(ChrelGlobals* context)
      : ChrelTransform(context, nullptr, kChrelNormalTransform, Code("RGB "),
                       Code("RGB "), false, false, false) {}
  bool CanOptimize() override { return true; }
  // Makes a new transform on every call and notes the mode, so a test can count the calls and see
  // how an option list was translated.
  ChrelTransform* MakeOptimized(uint32_t mode) override {
    modes.push_back(mode);
    return ChrelNOPTransform::Make(fOwner, kChrelNormalTransform, Code("RGB "),
                                   false);
  }
  // Modes in the order in which they were requested.
  std::vector<uint32_t> modes;
};

TEST_F(FlatInterfaceTest, OptimisingGoesThroughTheTransformsFastForm) {
  TW_REQUIRE_SHARED("icc");
  // Engine objects are created through the context's allocator, and a test class derived from one
  // has to follow suit.
  auto* slow = Hold(new (context_->Allocator()) Optimisable(context_));
  ChrelTransform* fast = nullptr;
  // With no list the mode is 0. The result is the NOP transform itself, which is why it reports
  // the identity.
  ASSERT_EQ(ChrelOptimizeTransform(context_, &fast, slow, nullptr), 0u);
  EXPECT_NE(Hold(fast), slow);
  EXPECT_TRUE(fast->IsIdentity());

  // The value 100 for 'optL' turns into mode 1, and 'SetE' asks for a shared wrapper around the
  // result.
  const ChrelOptionPair high[] = {{Code("optL"), 100}, {Code("SetE"), 1}};
  const ChrelOptionList list{2, high};
  ChrelTransform* first = nullptr;
  ChrelTransform* second = nullptr;
  ASSERT_EQ(ChrelOptimizeTransform(context_, &first, slow, &list), 0u);
  ASSERT_EQ(ChrelOptimizeTransform(context_, &second, slow, &list), 0u);
  EXPECT_EQ(Hold(first), Hold(second)) << "one registered wrapper";
  EXPECT_FALSE(first->IsIdentity()) << "the wrapper stands for the fast form";
  // The first call gave mode 0 and the two with the list gave mode 1 each. The second of these
  // asked for a fast form again although the wrapper it returned was already registered.
  EXPECT_EQ(slow->modes, (std::vector<uint32_t>{0, 1, 1}));

  // Without a fast form the transform itself comes back.
  ChrelTransform* plain =
      Transform(Shared("ProPhoto-v4.icc"), Shared("sRGB-v4.icc"));
  ChrelTransform* same = nullptr;
  ASSERT_EQ(ChrelOptimizeTransform(context_, &same, plain, &list), 0u);
  // Whether this real transform has a fast form depends on the engine, so the identity of the
  // result is checked just when it has none. Otherwise the new object is merely held.
  if (!plain->CanOptimize()) {
    EXPECT_EQ(Hold(same), plain);
  } else {
    Hold(same);
  }
}

TEST_F(FlatInterfaceTest, MakersCheckTheirArguments) {
  ChrelTransform* t = reinterpret_cast<ChrelTransform*>(8);
  const ChrelXYZPixel colour;
  // The tint makers take a bare pointer without a length, so the table is declared with its full
  // 256 entries.
  ChrelXYZPixel table[256];
  const uint16_t ramp[2] = {0, 0xFFFF};
  // Each row is one call with its expected code, where 0 means success. Refused values stand
  // beside accepted ones: subset mask 14 passes while 15 and 0 fail, and channel 8 passes while 3,
  // with two bits set, fails.
  struct Case {
    const char* what;
    uint32_t expected;
    std::function<uint32_t()> call;
  } cases[] = {
      {"extract from RGB", kChrelUnsupportedSpace,
       [&] { return ChrelMakeExtractCMYK(context_, &t, Code("RGB "), 1); }},
      {"extract channel 3", kChrelBadParameter,
       [&] { return ChrelMakeExtractCMYK(context_, &t, Code("CMYK"), 3); }},
      {"extract channel 8", 0,
       [&] { return ChrelMakeExtractCMYK(context_, &t, Code("CMYK"), 8); }},
      {"subset of RGB", kChrelUnsupportedSpace,
       [&] { return ChrelMakeSubsetCMYK(context_, &t, Code("RGB "), 3); }},
      {"subset mask 15", kChrelBadParameter,
       [&] { return ChrelMakeSubsetCMYK(context_, &t, Code("CMYK"), 15); }},
      {"subset mask 0", kChrelBadParameter,
       [&] { return ChrelMakeSubsetCMYK(context_, &t, Code("CMYK"), 0); }},
      {"subset mask 14", 0,
       [&] { return ChrelMakeSubsetCMYK(context_, &t, Code("CMYK"), 14); }},
      {"NOP of HSV", kChrelUnsupportedSpace,
       [&] { return ChrelMakeNOPTransform(context_, &t, Code("HSV ")); }},
      {"NOP of YCbr", 0,
       [&] { return ChrelMakeNOPTransform(context_, &t, Code("YCbr")); }},
      {"checker size 3", kChrelBadParameter,
       [&] {
         // A size of 3 is refused although both colours are valid. Sizes 4 and 32 show that the
         // size was the reason.
         return ChrelMakeCheckerMixerXYZ(context_, &t, 3, &colour, &colour);
       }},
      {"checker null colour", kChrelBadParameter,
       [&] {
         return ChrelMakeCheckerMixerXYZ(context_, &t, 4, &colour, nullptr);
       }},
      {"checker size 32", 0,
       [&] {
         return ChrelMakeCheckerMixerXYZ(context_, &t, 32, &colour, &colour);
       }},
      {"alpha above 1", kChrelBadParameter,
       [&] { return ChrelMakeAlphaMixerXYZ(context_, &t, &colour, 1.5); }},
      {"alpha 0.5", 0,
       [&] { return ChrelMakeAlphaMixerXYZ(context_, &t, &colour, 0.5); }},
      {"tint null table", kChrelBadParameter,
       [&] { return ChrelMakeTintMixerXYZ(context_, &t, nullptr, 0.5); }},
      {"tint below 0", kChrelBadParameter,
       [&] { return ChrelMakeTintMixerXYZ(context_, &t, table, -0.1); }},
      {"tint 1", 0,
       [&] { return ChrelMakeTintMixerXYZ(context_, &t, table, 1.0); }},
      {"spot null profile", kChrelBadParameter,
       [&] {
         return ChrelMakeSpotMixerXYZ(context_, &t, &colour, 0.5, nullptr);
       }},
      {"table of no entries", kChrelBadParameter,
       [&] {
         // The space, the layout and the ramp are usable here, so the refusal comes from the entry
         // count of 0.
         return ChrelMakeTableTransform(context_, &t, Code("GRAY"), 0,
                                        Code("G15K"), ramp, 1);
       }},
      {"table into HSV", kChrelUnsupportedSpace,
       [&] {
         // The table is a proper one with two entries this time, which leaves the output space as
         // the cause.
         return ChrelMakeTableTransform(context_, &t, Code("HSV "), 2,
                                        Code("G15K"), ramp, 1);
       }},
      {"compress", 0, [&] { return ChrelMakeCompressXYZ(context_, &t, 0.5); }},
  };
  for (const Case& c : cases) {
    // The calls all write to the same variable, so it is reset for every row. Otherwise a null
    // left by one failure would hide that the next did not clear it.
    t = reinterpret_cast<ChrelTransform*>(8);
    EXPECT_EQ(c.call(), c.expected) << c.what;
    if (c.expected) {
      EXPECT_EQ(t, nullptr) << c.what;
    } else {
      // Holding at once matters, because the next row overwrites the pointer and the reference
      // would be lost.
      EXPECT_NE(Hold(t), nullptr) << c.what;
    }
  }
  EXPECT_EQ(ChrelMakeNullWhiteXYZ(context_, nullptr), kChrelBadParameter);
}

TEST_F(FlatInterfaceTest, ConcatAndMergeCheckBothParts) {
  TW_REQUIRE_SHARED("icc");
  ChrelProfile* s = Shared("ProPhoto-v4.icc");
  ChrelProfile* d = Shared("sRGB-v4.icc");
  // The two run in opposite directions, so what the first gives out is what the second takes in.
  ChrelTransform* a = Transform(s, d);
  ChrelTransform* b = Transform(d, s);
  ChrelTransform* both = nullptr;
  ASSERT_EQ(ChrelConcatTransforms(context_, &both, a, b), 0u);
  Hold(both);
  // The variable is used again, and the failing call sets it to null. The first result is not
  // lost, since it was held before.
  EXPECT_EQ(ChrelConcatTransforms(context_, &both, a, nullptr),
            kChrelBadParameter);
  EXPECT_EQ(both, nullptr);
  ChrelTransform* white = nullptr;
  ASSERT_EQ(ChrelMakeNullWhiteXYZ(context_, &white), 0u);
  Hold(white);
  // Both handles are valid here. The pair itself is refused, with its own code, because the null
  // white does not take the colours that the first transform gives.
  EXPECT_EQ(ChrelConcatTransforms(context_, &both, a, white),
            kChrelCannotConcat);
  ChrelTransform* merged = nullptr;
  // The same two transforms that could be concatenated cannot be merged, so the one result says
  // nothing about the other.
  EXPECT_EQ(ChrelMergeTransforms(context_, &merged, a, b, 0),
            kChrelCannotMerge);
  EXPECT_EQ(merged, nullptr);
}

TEST_F(FlatInterfaceTest, StandardProfilesByCode) {
  // Refusals come in two kinds: some codes are a bad parameter, others are answered with the
  // absence of a standard profile. The last two rows give a profile.
  struct Case {
    const char* code;
    uint32_t expected;
  } cases[] = {{"wRGB", kChrelBadParameter},
               {"wGry", kChrelBadParameter},
               {"wCMY", kChrelBadParameter},
               {"sysC", kChrelNoStandardProfile},
               {"sysR", kChrelNoStandardProfile},
               {"none", kChrelNoStandardProfile},
               {"sRGB", 0},
               {"mRGB", 0}};
  for (const Case& c : cases) {
    ChrelProfile* p = reinterpret_cast<ChrelProfile*>(8);
    // Code() wants an array of five, but the table stores plain pointers. The cast is valid as
    // long as every code in the table is a literal of exactly four characters.
    EXPECT_EQ(
        ChrelGetStandardProfile(
            context_, &p, Code(*reinterpret_cast<const char(*)[5]>(c.code))),
        c.expected)
        << c.code;
    if (c.expected) {
      EXPECT_EQ(p, nullptr);
    } else {
      EXPECT_NE(Hold(p), nullptr);
    }
  }
}

// ---- Folders ---------------------------------------------------------------

class FolderPathTest : public ChrelContextTest {
 protected:
  // An XDG_CONFIG_HOME whose 'aCol' folder path, with its separator and
  // NUL, takes `bytes` bytes.
  std::string ConfigForLength(size_t bytes) {
    const std::string tail = "/Nelvo/Color/";
    std::string base = root_;
    // Takes off the NUL and the 13 bytes of the tail. For 260 bytes the base must have 246, and
    // 246 + 13 makes a path of 259.
    const size_t want = bytes - 1 - tail.size();
    while (want - base.size() > 101) base += "/" + std::string(99, 'd');
    // The loop adds 100 bytes at a time while more than 101 are missing, so 2 to 101 remain here:
    // a separator and a name of 1 to 100 letters. With 102 missing it runs once more and leaves 2.
    // The root must start at least two bytes below the wanted length.
    base += "/" + std::string(want - base.size() - 1, 'e');
    EXPECT_EQ(base.size(), want);
    // The folders exist down to the base, so what is missing is just the tail, which the engine is
    // to add.
    fs::create_directories(base);
    return base;
  }

  twtest::TempFolder temp_;
  // Must be declared after temp_, because members are initialised in that order and this one reads
  // its path. It is canonical, so that the lengths are counted on a path without links.
  std::string root_ = fs::canonical(temp_.path()).string();
};

TEST_F(FolderPathTest, APathMustFitTheBufferWithItsTerminator) {
  char buffer[kChrelPathBufferSize];
  {
    const std::string config = ConfigForLength(260);
    // The variable is set for this block alone, so the second block can use a base one byte
    // longer.
    twtest::ScopedEnv env("XDG_CONFIG_HOME", config.c_str());
    std::memset(buffer, 'x', sizeof buffer);
    ASSERT_EQ(ChrelGetFolderPath(context_, buffer, Code("aCol"), 1), 0u);
    EXPECT_EQ(std::strlen(buffer), 259u);
    EXPECT_EQ(std::string(buffer), config + "/Nelvo/Color/");
    ChrelString* s = nullptr;
    // The flag is 0, since the call above, with 1, has already had the folder created.
    ASSERT_EQ(ChrelGetFolderString(context_, &s, Code("aCol"), 0), 0u);
    EXPECT_EQ(std::string(s->SingleByte()), config + "/Nelvo/Color/");
    s->Release();
  }
  {
    const std::string config = ConfigForLength(261);
    twtest::ScopedEnv env("XDG_CONFIG_HOME", config.c_str());
    // The whole buffer is filled, because on overflow every byte has to be zero and not just the
    // first.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(ChrelGetFolderPath(context_, buffer, Code("aCol"), 1),
              kChrelTextOverflow);
    EXPECT_EQ(std::string(buffer, sizeof buffer),
              std::string(sizeof buffer, '\0'));
    // The string form has no limit.
    ChrelString* s = nullptr;
    ASSERT_EQ(ChrelGetFolderString(context_, &s, Code("aCol"), 0), 0u);
    // One byte more than the buffer can take: 260 characters, or 261 with the terminator.
    EXPECT_EQ(std::strlen(s->SingleByte()), 260u);
    s->Release();
  }
}

TEST_F(FolderPathTest, CodesAndMissingFolders) {
  // The config folder named here does not exist yet, and the order of the calls below depends on
  // that.
  twtest::ScopedEnv env("XDG_CONFIG_HOME", (root_ + "/config").c_str());
  char buffer[kChrelPathBufferSize];
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(ChrelGetFolderPath(context_, buffer, Code("what"), 1),
            kChrelBadParameter);
  EXPECT_EQ(buffer[0], 0);
  // Flag 0 does not create anything, so a known code still fails while its folder is missing. This
  // has to run before the call with flag 1.
  EXPECT_EQ(ChrelGetFolderPath(context_, buffer, Code("nlvo"), 0),
            kChrelFileNotFound);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(ChrelGetFolderPath(context_, nullptr, Code("nlvo"), 0),
            kChrelBadParameter);
  // Flag 1 creates the missing folders, including the config folder above, and the path comes back
  // with its closing separator.
  ASSERT_EQ(ChrelGetFolderPath(context_, buffer, Code("nlvo"), 1), 0u);
  EXPECT_EQ(std::string(buffer), root_ + "/config/Nelvo/");
  ChrelString* s = reinterpret_cast<ChrelString*>(8);
  // The string form refuses an unknown code like the buffer form, and clears its pointer where the
  // other empties its buffer.
  EXPECT_EQ(ChrelGetFolderString(context_, &s, Code("what"), 0),
            kChrelBadParameter);
  EXPECT_EQ(s, nullptr);
}

}  // namespace flat_interface_test
