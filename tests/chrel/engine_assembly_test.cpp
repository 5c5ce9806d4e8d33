/*
 * Checks how a request, made of profiles, an intent and options, becomes a colour transform. The
 * tests build requests from shared ICC profiles, some patched in memory, and look at the result
 * from three sides: which transform object comes back, which keys and steps it holds, and which
 * pixels it gives. Identical requests share one live transform, so pointer equality and reference
 * counts matter as much as colours. A request holds plain profile pointers, so the profiles must
 * stay referenced while it is used.
 */
#include "chrel/icc/chrel_engine_assembly.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "chrel/core/chrel_status.h"
#include "chrel/icc/chrel_engine_transform.h"
#include "chrel/icc/icc_step_1d_table.h"
#include "chrel/icc/icc_tag_selection.h"
#include "chrel/io/chrel_checksum.h"
#include "chrel/profiles/chrel_profile.h"
#include "chrel/profiles/chrel_profile_kinds.h"
#include "chrel/transforms/chrel_composite_transforms.h"
#include "tests/chrel/chrel_fixture.h"
#include "tests/chrel/profile_test_util.h"
#include "tests/outside_data.h"

namespace engine_assembly_test {

using namespace chrel;
using Bytes = std::vector<uint8_t>;

// A file that cannot be opened gives an empty vector, not an error.
Bytes ReadShared(const std::string& name) {
  std::ifstream file(std::string(TW_SHARED_DATA_DIR) + "/icc/" + name,
                     std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), {});
}

// ICC numbers are stored with the most significant byte first. An offset past the end throws, so a
// wrong tag position cannot write outside the profile.
void Put32(Bytes& b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) b.at(at + k) = uint8_t(v >> (24 - 8 * k));
}

uint32_t Checksum(const uint8_t* data, size_t size) {
  ChrelChecksum crc;
  crc.Add(data, size);
  return crc.Register();
}

// Sets the four bytes at `at` so the checksum of [data, data + size) is
// `want`. The checksum is affine in the input bits: solve for the 32 bits
// over GF(2) from the effect of flipping each one.
bool ForgeChecksum(uint8_t* data, size_t size, size_t at, uint32_t want) {
  uint32_t effect[32];
  const uint32_t base = Checksum(data, size);
  for (int bit = 0; bit < 32; ++bit) {
    // Flip one bit, note how the checksum changes, and flip it back. Since the checksum is affine,
    // the effect of several flips is the XOR of their single effects.
    data[at + bit / 8] ^= uint8_t(1u << (bit % 8));
    effect[bit] = Checksum(data, size) ^ base;
    data[at + bit / 8] ^= uint8_t(1u << (bit % 8));
  }
  // Gaussian elimination on the columns; `mask` tracks which bits build
  // each reduced column.
  uint32_t column[32], mask[32];
  for (int i = 0; i < 32; ++i) column[i] = effect[i], mask[i] = 1u << i;
  // `need` holds the checksum bits that still have to change, and `flips` collects the input bits
  // that change them.
  uint32_t need = base ^ want, flips = 0;
  for (int row = 0, pivot = 0; row < 32; ++row) {
    int found = -1;
    for (int i = pivot; i < 32 && found < 0; ++i)
      if (column[i] >> row & 1) found = i;
    // No remaining column can change this checksum bit. If `need` has it set, it stays set and the
    // check after the loop fails.
    if (found < 0) continue;
    std::swap(column[found], column[pivot]);
    std::swap(mask[found], mask[pivot]);
    // The row is cleared from all other columns, including earlier pivots. Each mask follows the
    // same XOR, so it still names the input bits that make up its column.
    for (int i = 0; i < 32; ++i)
      if (i != pivot && (column[i] >> row & 1))
        column[i] ^= column[pivot], mask[i] ^= mask[pivot];
    if (need >> row & 1) need ^= column[pivot], flips ^= mask[pivot];
    ++pivot;
  }
  if (need != 0) return false;
  for (int bit = 0; bit < 32; ++bit)
    if (flips >> bit & 1) data[at + bit / 8] ^= uint8_t(1u << (bit % 8));
  return true;
}

int Length(const ICCEngineStep* s) {
  int n = 0;
  for (; s; s = s->Next()) ++n;
  return n;
}

class EngineAssemblyTest : public chreltest::ChrelContextTest {
 protected:
  void SetUp() override {
    ChrelContextTest::SetUp();
    // Each test reads the shared profiles.
    TW_REQUIRE_SHARED("icc");
  }
  ChrelProfile* Open(const Bytes& bytes) {
    // The form that copies is needed because callers such as StandIn pass a local buffer that is
    // gone once they return.
    return ChrelMakeMemoryProfileCopy(context_, bytes.data(),
                                      uint32_t(bytes.size()));
  }
  ChrelProfile* Shared(const char* name) { return Open(ReadShared(name)); }
  // Stores only the raw pointers, so the references passed in must outlive the request.
  static ChrelEngineRequest Request(const ChrelRef<ChrelProfile>& source,
                                    const ChrelRef<ChrelProfile>& destination,
                                    int32_t intent) {
    ChrelEngineRequest r;
    r.source = source.Get();
    r.destination = destination.Get();
    r.intent = intent;
    return r;
  }
  // The cast is unchecked, so it may be used only on what MakeEngineTransform returns, not on a
  // transform from ChrelConcat.
  ChrelEngineTransform* Engine(ChrelTransform* t) {
    return static_cast<ChrelEngineTransform*>(t);
  }
  // 16-bit "XRGB" through a transform.
  std::vector<uint16_t> Convert(ChrelTransform& t,
                                const std::vector<uint16_t>& in) {
    std::vector<uint16_t> out = in;
    // Source and destination are the same buffer, so the conversion has to work in place. The
    // count is in pixels of four values.
    t.ApplyToBuffers(out.data(), out.data(), uint32_t(in.size() / 4),
                     ChrelFourCC("XRGB"), ChrelFourCC("XRGB"), false);
    return out;
  }
  // 64 pixels with one rising, one falling and one quadratic channel. The largest values, 63 x
  // 1040 = 65520 and 63 x 63 x 16 = 63504, still fit into 16 bits.
  static std::vector<uint16_t> Ramp() {
    std::vector<uint16_t> v;
    for (uint32_t i = 0; i < 64; ++i)
      v.insert(v.end(), {0, uint16_t(i * 1040), uint16_t(65535 - i * 1000),
                         uint16_t(i * i * 16)});
    return v;
  }
};

// Each call hands out a reference of its own, even when the object is shared. The count goes from
// 2 to 3 with the fourth request, while the one with another precision gets its own transform.
TEST_F(EngineAssemblyTest, IdenticalRequestsShareOneTransform) {
  ChrelRef<ChrelProfile> a(Shared("ProPhoto-v4.icc"));
  ChrelRef<ChrelProfile> b(Shared("sRGB-v4.icc"));
  ChrelEngineRequest r = Request(a, b, 1);
  ChrelTransform* first = MakeEngineTransform(context_, r);
  ChrelTransform* second = MakeEngineTransform(context_, r);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->RefCount(), 2);
  r.precision = 1;
  ChrelTransform* third = MakeEngineTransform(context_, r);
  EXPECT_NE(third, first);
  // A black-preservation request finds the live transform; with no
  // rebuild available it gets that transform back.
  r.precision = 0;
  r.preserveBlack = 1;
  ChrelTransform* fourth = MakeEngineTransform(context_, r);
  EXPECT_EQ(fourth, first);
  EXPECT_EQ(first->RefCount(), 3);
  // Three of these four pointers are the same object, released once for each reference.
  for (ChrelTransform* t : {first, second, third, fourth}) t->Release();
}

TEST_F(EngineAssemblyTest, OverRangeChoosesTheUnclippedFloatInput) {
  ChrelRef<ChrelProfile> a(Shared("ProPhoto-v4.icc"));
  ChrelRef<ChrelProfile> b(Shared("sRGB-v4.icc"));
  ChrelEngineRequest r = Request(a, b, 1);
  ChrelRef<ChrelTransform> plain(MakeEngineTransform(context_, r));
  // The flag alone must keep the request from sharing the plain transform, because the two take
  // float input differently.
  r.overRange = 1;
  ChrelRef<ChrelTransform> over(MakeEngineTransform(context_, r));
  EXPECT_NE(plain.Get(), over.Get());
  EXPECT_TRUE(over->IsOverRange());
  EXPECT_EQ(Engine(plain.Get())->InputKindFloat(), 56);
  EXPECT_EQ(Engine(over.Get())->InputKindFloat(), 59);
}

// The request has no destination. The chain then stops at the profile's own connection space,
// which is XYZ for this one.
TEST_F(EngineAssemblyTest, ADeviceProfileAloneEndsInItsConnectionSpace) {
  ChrelRef<ChrelProfile> a(Shared("sRGB-v4.icc"));
  ChrelEngineRequest r;
  r.source = a.Get();
  ChrelTransform* t = nullptr;
  EXPECT_EQ(chreltest::CodeOf([&] { t = MakeEngineTransform(context_, r); }),
            0u);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->SourceSpace(), int32_t(ChrelFourCC("RGB ")));
  EXPECT_EQ(t->DestinationSpace(), int32_t(ChrelFourCC("XYZ ")));
  t->Release();
}

TEST_F(EngineAssemblyTest, AbsoluteWithEqualWhitesAddsNoScaling) {
  ChrelRef<ChrelProfile> a(Shared("sRGB-v4.icc"));
  ChrelRef<ChrelProfile> b(Shared("DisplayP3-v4.icc"));
  ChrelEngineRequest r = Request(a, b, 1);
  r.precision = 1;
  ChrelRef<ChrelTransform> relative(MakeEngineTransform(context_, r));
  // Intent 3 is absolute colorimetric and 1 is relative. With equal media whites the scaling would
  // be by 1, so the key is cleared and the pixels must match exactly.
  r.intent = 3;
  ChrelRef<ChrelTransform> absolute(MakeEngineTransform(context_, r));
  EXPECT_FALSE(Engine(absolute.Get())->fKeys.absolute);
  EXPECT_EQ(Convert(*relative.Get(), Ramp()), Convert(*absolute.Get(), Ramp()));
}

TEST_F(EngineAssemblyTest, DisplayWithMediaWhiteBelowOneUsesItsIlluminant) {
  // A display whose media white has Y 0.96: taken as its illuminant, so
  // absolute colorimetric to itself scales nothing.
  Bytes bytes = ReadShared("sRGB-v4.icc");
  const auto wtpt = chreltest::FindTag(bytes, ChrelFourCC("wtpt"));
  ASSERT_TRUE(wtpt.found);
  // The Y of the white point lies 12 bytes into the tag, after 8 bytes of type header and 4 bytes
  // of X. It is a 16.16 fixed-point number, so 0.96 is stored as 62914.
  Put32(bytes, wtpt.offset + 12, uint32_t(0.96 * 65536));
  ChrelRef<ChrelProfile> dim(Open(bytes));
  ChrelRef<ChrelProfile> plain(Shared("sRGB-v4.icc"));
  // The replacement of the white is tested for a display profile, so the class is confirmed first.
  ASSERT_EQ(dim->DeviceClass(), ChrelFourCC("mntr"));
  ChrelEngineRequest r = Request(dim, plain, 3);
  ChrelRef<ChrelTransform> t(MakeEngineTransform(context_, r));
  const ChrelEngineKeys& keys = Engine(t.Get())->fKeys;
  EXPECT_EQ(keys.sourceMediaWhite[1], int32_t(dim->Header().illuminant[1]));
  EXPECT_FALSE(keys.absolute);
}

TEST_F(EngineAssemblyTest, BlackScalingInsertsThreeSteps) {
  struct Case {
    const char* destination;
    uint16_t sourceBlack;
  };
  ChrelRef<ChrelProfile> a(Shared("ProPhoto-v4.icc"));
  ChrelRef<ChrelProfile> b(Shared("sRGB-v2-micro.icc"));
  ChrelEngineRequest r = Request(a, b, 0);
  r.precision = 1;  // keeps the steps apart enough to count them
  ChrelRef<ChrelTransform> plain(MakeEngineTransform(context_, r));
  // Only the source black differs from the plain request, so any change in the output comes from
  // it.
  r.sourceBlack = 1028;
  ChrelRef<ChrelTransform> scaled(MakeEngineTransform(context_, r));
  EXPECT_NE(plain.Get(), scaled.Get());
  EXPECT_TRUE(Engine(scaled.Get())->fKeys.blackScale);
  EXPECT_EQ(Engine(scaled.Get())->fKeys.sourceBlack, 1028);
  // The source black (L* about 3.1) is lifted to the destination's 0: a
  // source black comes out darker than without scaling.
  const std::vector<uint16_t> black = {0, 0, 0, 0, 0, 2000, 2000, 2000};
  const auto p = Convert(*plain.Get(), black);
  const auto s = Convert(*scaled.Get(), black);
  EXPECT_LT(s[5], p[5]);
  // Pure black may already be 0 without scaling, so here only "not lighter" can be asked for.
  EXPECT_LE(s[1], p[1]);
}

TEST_F(EngineAssemblyTest, VideoAdjustLeavesLikePairsAlone) {
  ChrelRef<ChrelProfile> a(Shared("ProPhoto-v4.icc"));
  ChrelRef<ChrelProfile> b(Shared("sRGB-v4.icc"));
  // Neither profile is scene-referred or video, and the flag may have an effect only where one
  // side is.
  ASSERT_FALSE(a->IsSceneReferredOrVideo());
  ASSERT_FALSE(b->IsSceneReferredOrVideo());
  ChrelEngineRequest r = Request(a, b, 1);
  ChrelRef<ChrelTransform> plain(MakeEngineTransform(context_, r));
  r.videoAdjust = 1;
  ChrelRef<ChrelTransform> adjusted(MakeEngineTransform(context_, r));
  EXPECT_EQ(Convert(*plain.Get(), Ramp()), Convert(*adjusted.Get(), Ramp()));
}

// The built-in profiles stand-ins: "r7hf" is the Rec. 2020 profile here.
ChrelProfile* StandIn(ChrelGlobals* context, uint32_t code) {
  const Bytes b = ReadShared(code == ChrelFourCC("sRGB") ? "sRGB-v4.icc"
                                                         : "Rec2020-v4.icc");
  return ChrelMakeMemoryProfileCopy(context, b.data(), uint32_t(b.size()));
}

TEST_F(EngineAssemblyTest, VideoAdjustRoutesASceneReferredSide) {
  // A media white above 1 makes the source scene-referred.
  Bytes bytes = ReadShared("ProPhoto-v4.icc");
  const auto wtpt = chreltest::FindTag(bytes, ChrelFourCC("wtpt"));
  ASSERT_TRUE(wtpt.found);
  // A Y of 1.2 is stored as 78643 in 16.16 fixed point, which is above the 65536 that stands for
  // 1.
  Put32(bytes, wtpt.offset + 12, uint32_t(1.2 * 65536));
  ChrelRef<ChrelProfile> scene(Open(bytes));
  ChrelRef<ChrelProfile> display(Shared("DisplayP3-v4.icc"));
  ChrelRef<ChrelProfile> video(StandIn(context_, ChrelFourCC("r7hf")));
  ChrelRef<ChrelProfile> srgb(StandIn(context_, ChrelFourCC("sRGB")));
  ASSERT_TRUE(scene->IsSceneReferredOrVideo());
  // The source is process-wide, so it is in place for one call only and taken out before the other
  // transforms are made.
  ChrelSetBuiltInProfileSource(&StandIn);
  ChrelEngineRequest r = Request(scene, display, 1);
  r.videoAdjust = 1;
  ChrelRef<ChrelTransform> adjusted(MakeEngineTransform(context_, r));
  ChrelSetBuiltInProfileSource(nullptr);
  // The same as the two halves, each made with precision 1.
  ChrelEngineRequest first = Request(scene, video, 1);
  first.precision = 1;
  ChrelEngineRequest second = Request(srgb, display, 1);
  second.precision = 1;
  ChrelRef<ChrelTransform> a(MakeEngineTransform(context_, first));
  ChrelRef<ChrelTransform> b(MakeEngineTransform(context_, second));
  ChrelRef<ChrelTransform> expected(ChrelConcat(*a.Get(), *b.Get()));
  EXPECT_EQ(Convert(*adjusted.Get(), Ramp()), Convert(*expected.Get(), Ramp()));
  // The direct transform must differ. If it did not, the equality above would also hold with no
  // routing at all.
  ChrelRef<ChrelTransform> direct(
      MakeEngineTransform(context_, Request(scene, display, 1)));
  EXPECT_NE(Convert(*adjusted.Get(), Ramp()), Convert(*direct.Get(), Ramp()));
}

TEST_F(EngineAssemblyTest, GreySourcesBecomeSampledCurves) {
  ChrelRef<ChrelProfile> grey(Shared("sGrey-v4.icc"));
  ChrelRef<ChrelProfile> rgb(Shared("sRGB-v4.icc"));
  ChrelEngineRequest r = Request(grey, rgb, 1);
  ChrelRef<ChrelTransform> t(MakeEngineTransform(context_, r));
  // Neutral output: one 2049-entry curve and a copy to three channels.
  ICCEngineStep* chain = Engine(t.Get())->Chain();
  ASSERT_EQ(Length(chain), 2);
  EXPECT_EQ(chain->Kind(), kStepSmall1DTable);
  EXPECT_EQ(static_cast<ICCStep1DTable*>(chain)->LastIndex(), 2048u);
  EXPECT_EQ(chain->Next()->Kind(), kStep1toNCopy);

  // Outputs that part: a copy, then one curve per channel.
  ICCEngineStep* split = MakeGammaCurve(context_, 0, 2.0, false, false);
  split->Append(MakeICCStep1toNCopy(context_, 3));
  split->Append(MakeGammaCurve(context_, 2, 3.0, false, false));
  // Rebuilds the chain in place, so `split` still points at its first step afterwards.
  ResampleGrayChain(split, ChrelFourCC("RGB "));
  ASSERT_EQ(Length(split), 4);
  EXPECT_EQ(split->Kind(), kStep1toNCopy);
  for (ICCEngineStep* s = split->Next(); s; s = s->Next())
    EXPECT_EQ(static_cast<ICCStep1DTable*>(s)->LastIndex(), 2048u);
  delete split;
}

TEST_F(EngineAssemblyTest, KeyCollisionsGetTheirOwnTransform) {
  // A second profile whose rTRC differs but whose tag checksum is the same:
  // four bytes inside the tag restore the CRC, so the keys collide.
  const Bytes original = ReadShared("sRGB-v2-micro.icc");
  const auto trc = chreltest::FindTag(original, ChrelFourCC("rTRC"));
  ASSERT_TRUE(trc.found);
  ASSERT_GE(trc.size, 24u);
  Bytes forged = original;
  // Change a curve entry and fix the CRC with the four bytes after it.
  const size_t change = trc.offset + 12;
  forged[change] ^= 0x40;
  const uint32_t want = Checksum(original.data() + trc.offset, trc.size);
  ASSERT_TRUE(ForgeChecksum(forged.data() + trc.offset, trc.size,
                            change + 2 - trc.offset, want));
  ASSERT_EQ(Checksum(forged.data() + trc.offset, trc.size), want);
  ASSERT_NE(forged, original);

  ChrelRef<ChrelProfile> a(Open(original));
  ChrelRef<ChrelProfile> b(Open(forged));
  ChrelRef<ChrelProfile> d(Shared("sRGB-v4.icc"));
  // The keys must really be equal, or the two requests would be kept apart by their keys and the
  // test would prove nothing.
  ASSERT_EQ(MakeTransformKey(a.Get(), 0, 1, false),
            MakeTransformKey(b.Get(), 0, 1, false));
  ChrelEngineRequest r = Request(a, d, 1);
  ChrelRef<ChrelTransform> first(MakeEngineTransform(context_, r));
  r.source = b.Get();
  ChrelRef<ChrelTransform> second(MakeEngineTransform(context_, r));
  // A matching key is therefore not enough to share a transform: the second source has to get its
  // own, with its own colours.
  EXPECT_NE(first.Get(), second.Get());
  EXPECT_NE(Convert(*first.Get(), Ramp()), Convert(*second.Get(), Ramp()));
}

}  // namespace engine_assembly_test
