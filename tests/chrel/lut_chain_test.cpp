// Chains of small hand-made lut and multi-process tags: the legacy Lab
// corrections, the version 4 Lab scaling, the CLUT readers' black plane
// and the refusals of malformed multi-process elements.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ios>
#include <utility>
#include <vector>

#include "chrel/icc/icc_profile_chain.h"
#include "chrel/icc/icc_step_1d_table.h"
#include "chrel/icc/icc_step_md_table.h"
#include "chrel/kernels/chrel_kernel_suite.h"
#include "chrel/profiles/chrel_profile_kinds.h"
#include "tests/chrel/chain_test_util.h"

namespace lut_chain_test {

using namespace chrel;
using chreltest::CodeOf;

using chreltest::Bytes;
using chreltest::Put16;
using chreltest::Put32;
using chreltest::PutFloat;

// A one-tag profile; the tag's data starts at byte 144.
Bytes OneTagProfile(const char (&cls)[5], const char (&space)[5],
                    const char (&pcs)[5], const char (&tag)[5],
                    const Bytes& data) {
  // The data starts at 144 because the 128-byte header is followed by a 4-byte tag count and one
  // 12-byte tag entry.
  Bytes b(144, 0);
  b[8] = 4;
  Put32(b, 12, ChrelFourCC(cls));
  Put32(b, 16, ChrelFourCC(space));
  Put32(b, 20, ChrelFourCC(pcs));
  Put32(b, 36, ChrelFourCC("acsp"));
  // The illuminant, D50, in 16.16 fixed point: 0xF6D6 / 65536 = 0.9642, then 1.0, then 0xD32D /
  // 65536 = 0.8249.
  Put32(b, 68, 0xF6D6);
  Put32(b, 72, 0x10000);
  Put32(b, 76, 0xD32D);
  Put32(b, 128, 1);
  Put32(b, 132, ChrelFourCC(tag));
  Put32(b, 136, 144);
  // The tag entry records the size before padding, while the header's total at byte 0 is written
  // last, so that it counts the padding too.
  Put32(b, 140, uint32_t(data.size()));
  chreltest::AppendBytes(b, data);
  while (b.size() % 4) b.push_back(0);
  Put32(b, 0, uint32_t(b.size()));
  return b;
}

// A legacy lut of three inputs and outputs on a grid of `g` points whose
// input curves are `curve`; the table and output curves are identities.
Bytes Lut16(uint32_t g, const std::vector<uint16_t>& curve) {
  Bytes b;
  Put32(b, 0, ChrelFourCC("mft2"));
  b.resize(52, 0);
  b[8] = 3, b[9] = 3, b[10] = uint8_t(g);
  // The matrix holds nine 4-byte entries from byte 12, so its diagonal lies 16 bytes apart, at 12,
  // 28 and 44.
  for (int k = 0; k < 3; ++k) Put32(b, 12 + 16 * k, 0x10000);  // unit matrix
  Put16(b, 48, uint32_t(curve.size()));
  Put16(b, 50, 2);
  for (int k = 0; k < 3; ++k)
    for (uint16_t v : curve) {
      Bytes e;
      Put16(e, 0, v);
      chreltest::AppendBytes(b, e);
    }
  // The first input varies slowest. Each node stores its own coordinates: with g = 3 the levels
  // are 0, 32767 and 65535. `g` must be at least 2, or the division below is by zero.
  for (uint32_t i = 0; i < g; ++i)
    for (uint32_t j = 0; j < g; ++j)
      for (uint32_t k = 0; k < g; ++k)
        for (uint32_t c : {i, j, k}) {
          Bytes e;
          Put16(e, 0, c * 65535 / (g - 1));
          chreltest::AppendBytes(b, e);
        }
  for (int k = 0; k < 3; ++k) {
    Bytes e;
    Put16(e, 0, 0);
    Put16(e, 2, 65535);
    chreltest::AppendBytes(b, e);
  }
  return b;
}

// An 8-bit lut has no table-length fields, so its header ends at byte 48 and its curves have 256
// entries each. The curves are identities, but every grid value is 255, which lets a test
// recognise the grid by any entry.
Bytes Lut8(uint32_t g) {
  Bytes b;
  Put32(b, 0, ChrelFourCC("mft1"));
  b.resize(48, 0);
  b[8] = 3, b[9] = 3, b[10] = uint8_t(g);
  for (int k = 0; k < 3; ++k) Put32(b, 12 + 16 * k, 0x10000);
  for (int k = 0; k < 3; ++k)
    for (int v = 0; v < 256; ++v) b.push_back(uint8_t(v));
  for (uint32_t p = 0; p < g * g * g * 3; ++p) b.push_back(255);
  for (int k = 0; k < 3; ++k)
    for (int v = 0; v < 256; ++v) b.push_back(uint8_t(v));
  return b;
}

// Curves with an entry count of zero, which ICC defines as the identity. Each takes 12 bytes, a
// multiple of four, so they can be laid end to end without padding.
Bytes EmptyCurves(int count) {
  Bytes b;
  for (int k = 0; k < count; ++k) {
    Bytes c;
    Put32(c, 0, ChrelFourCC("curv"));
    Put32(c, 8, 0);
    chreltest::AppendBytes(b, c);
  }
  return b;
}

// "mBA " of three channels: B curves and A curves, no CLUT.
Bytes LutBtoA() {
  Bytes b;
  Put32(b, 0, ChrelFourCC("mBA "));
  b.resize(32, 0);
  b[8] = 3, b[9] = 3;
  // The B curves follow the 32-byte header and the A curves follow those, 3 * 12 = 36 bytes later.
  // The offsets left at zero mark the matrix, M curves and CLUT as absent.
  Put32(b, 12, 32);
  Put32(b, 28, 32 + 36);
  chreltest::AppendBytes(b, EmptyCurves(3));
  chreltest::AppendBytes(b, EmptyCurves(3));
  return b;
}

// A formula segment: the function type, then its parameters as floats. Type 0 is (a x + b)^gamma +
// c with the parameters in the order gamma, a, b, c, so {1, 1, 0, 0} is the identity.
Bytes Parf(uint16_t type, std::vector<float> p) {
  Bytes b;
  Put32(b, 0, ChrelFourCC("parf"));
  Put16(b, 8, type);
  Put16(b, 10, 0);
  for (size_t k = 0; k < p.size(); ++k) PutFloat(b, 12 + 4 * k, p[k]);
  return b;
}
// A sampled segment. `count` is what the element claims and `stored` is how many samples of 0.5 it
// really holds, so a test can make the two disagree.
Bytes Samf(uint32_t count, uint32_t stored) {
  Bytes b;
  Put32(b, 0, ChrelFourCC("samf"));
  Put32(b, 8, count);
  for (uint32_t k = 0; k < stored; ++k) PutFloat(b, 12 + 4 * k, 0.5f);
  b.resize(12 + 4 * stored);
  return b;
}
// A segmented curve: n segments are separated by n - 1 break points, which come before them.
// Nothing here enforces that relation or ties `count` to the segments given.
Bytes Curf(std::vector<float> breaks, std::vector<Bytes> segments,
           uint16_t count) {
  Bytes b;
  Put32(b, 0, ChrelFourCC("curf"));
  Put16(b, 8, count);
  Put16(b, 10, 0);
  for (size_t k = 0; k < breaks.size(); ++k) PutFloat(b, 12 + 4 * k, breaks[k]);
  b.resize(12 + 4 * breaks.size());
  for (const Bytes& s : segments) chreltest::AppendBytes(b, s);
  return b;
}
Bytes Curf(std::vector<float> breaks, std::vector<Bytes> segments) {
  // The count is read before the call because the order in which arguments are evaluated is
  // unspecified, and `segments` may already be moved from.
  const uint16_t n = uint16_t(segments.size());
  return Curf(std::move(breaks), std::move(segments), n);
}

// Three channels that share one curve: each position entry names offset 36, just past the 12-byte
// header and three 8-byte entries.
Bytes CurveSet(const Bytes& curf) {
  Bytes b;
  Put32(b, 0, ChrelFourCC("cvst"));
  Put16(b, 8, 3);
  Put16(b, 10, 3);
  for (int k = 0; k < 3; ++k) {
    Put32(b, 12 + 8 * k, 36);
    Put32(b, 16 + 8 * k, uint32_t(curf.size()));
  }
  chreltest::AppendBytes(b, curf);
  return b;
}

// A matrix element of `p` inputs and `q` outputs: q rows of p factors, then q offsets. Ones at
// every (p + 1)th float fall on the diagonal, at 0, 4 and 8 for 3 x 3, and the offsets at 9 to 11
// stay zero.
Bytes Matf(uint16_t p, uint16_t q) {
  Bytes b;
  Put32(b, 0, ChrelFourCC("matf"));
  Put16(b, 8, p);
  Put16(b, 10, q);
  for (uint32_t k = 0; k < uint32_t(p + 1) * q; ++k)
    PutFloat(b, 12 + 4 * k, k % (p + 1) == 0 ? 1.0f : 0.0f);
  return b;
}

// Wraps elements in a tag that declares three channels in and out. The position table takes 8
// bytes per element after the 16-byte header, so the first of two elements starts at 32. An empty
// list gives a tag with a count of zero.
Bytes Mpet(const std::vector<Bytes>& elements) {
  Bytes b;
  Put32(b, 0, ChrelFourCC("mpet"));
  Put16(b, 8, 3);
  Put16(b, 10, 3);
  Put32(b, 12, uint32_t(elements.size()));
  uint32_t at = 16 + 8 * uint32_t(elements.size());
  b.resize(at, 0);
  for (size_t i = 0; i < elements.size(); ++i) {
    Put32(b, 16 + 8 * i, at);
    Put32(b, 20 + 8 * i, uint32_t(elements[i].size()));
    chreltest::AppendBytes(b, elements[i]);
    at = uint32_t(b.size());
  }
  return b;
}

class LutChainTest : public chreltest::ProfileContextTest {
 protected:
  // Builds a chain only for its status: zero when it builds, in which case the chain is deleted at
  // once, or else the code of the refusal.
  uint32_t BuildCode(const Bytes& bytes, int32_t direction,
                     bool preferFloat = false) {
    ChrelProfile* p = Load(bytes);
    return CodeOf([&] {
      uint32_t pcs;
      int32_t white[3];
      delete BuildProfileChain(*p, direction, 1, pcs, white, false, false,
                               preferFloat, 0);
    });
  }
  // The caller owns the returned chain; the tests hand it to an ICCStepChain.
  ICCEngineStep* Build(const Bytes& bytes, int32_t direction,
                       bool preferFloat = false) {
    ChrelProfile* p = Load(bytes);
    uint32_t pcs;
    int32_t white[3];
    return BuildProfileChain(*p, direction, 1, pcs, white, false, false,
                             preferFloat, 0);
  }
  // The first step alone on (1, 1, 1).
  static void First(ICCEngineStep* chain, float out[16]) {
    // Evaluate works in place and runs a single step, so tests that want later steps follow Next()
    // themselves.
    for (int k = 0; k < 16; ++k) out[k] = k < 3 ? 1.0f : 0.0f;
    chain->Evaluate(out, 1, 16);
  }
};

// Whether the correction is added depends on where the input curves reach 65535. Full lightness
// through the first step tells the cases apart: 1.0 without it, 65280 / 65535 = 0.99611 with it.
TEST_F(LutChainTest, Lut16LabInputLightnessCorrection) {
  // Input curves that reach the top only at 65535: no correction.
  ICCStepChain plain(Build(
      OneTagProfile("prtr", "RGB ", "Lab ", "B2A0", Lut16(3, {0, 65535})), 1));
  float px[16];
  First(plain.Get(), px);
  EXPECT_NEAR(px[0], 1.0f, 1e-4);
  // Curves that reach the top at 65280: L x 65280/65535 goes first.
  std::vector<uint16_t> early(256);
  // Entry k stands for input k * 257. Entry 254 (65278) comes to 65533, and entry 255 would pass
  // 65535 and is clamped, so the curve is full from about 65280 on.
  for (uint32_t k = 0; k < 256; ++k)
    early[k] =
        uint16_t(std::min(65535.0, std::round(k * 257.0 * 65535 / 65280)));
  ICCStepChain corrected(
      Build(OneTagProfile("prtr", "RGB ", "Lab ", "B2A0", Lut16(3, early)), 1));
  First(corrected.Get(), px);
  EXPECT_NEAR(px[0], 0.9961089494163424, 1e-4);
  EXPECT_EQ(corrected.Get()->Kind(), kStepSmall1DTable);
}

// The factor moves 0.5 to 128/255 = 0.50196, the code for neutral a and b in 8-bit Lab. Lightness
// must pass through unchanged.
TEST_F(LutChainTest, Lut8AndLutBtoALabInputScaleAB) {
  for (const Bytes& tag : {Lut8(2), LutBtoA()}) {
    ICCStepChain chain(
        Build(OneTagProfile("prtr", "RGB ", "Lab ", "B2A0", tag), 1));
    ASSERT_NE(chain.Get(), nullptr);
    // The first two steps scale a and b by 256/255.
    float px[16] = {0.5f, 0.5f, 0.5f};
    // Both steps run before anything is checked, so the test does not depend on which of them
    // handles a and which b.
    chain.Get()->Evaluate(px, 1, 16);
    chain.Get()->Next()->Evaluate(px, 1, 16);
    EXPECT_NEAR(px[0], 0.5f, 1e-6);
    EXPECT_NEAR(px[1], 0.5f * 256 / 255, 1e-4);
    EXPECT_NEAR(px[2], 0.5f * 256 / 255, 1e-4);
  }
}

// A byte of 255 must become 65535 (255 * 257), not 65280 (255 * 256), or full scale would fall
// short of 1.0.
TEST_F(LutChainTest, Lut8ValuesWidenTo16Bits) {
  ICCStepChain chain(
      Build(OneTagProfile("scnr", "RGB ", "XYZ ", "A2B0", Lut8(2)), 0));
  ICCEngineStep* s = chain.Get();
  while (s && s->Kind() != kStepMDTable) s = s->Next();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(static_cast<ICCStepMDTable*>(s)->Grid16()[0], 65535);
}

TEST_F(LutChainTest, BlackPlaneOfCMYKTable) {
  // 2 points per input, 3 outputs; K = 1 darker than K = 0.
  Bytes data(16 * 3 * 2, 0);
  // K is the last input and varies fastest, so odd nodes have K = 1. Each node takes 6 bytes; only
  // the first output is set, and the other two stay 0.
  for (uint32_t p = 0; p < 16; ++p) Put16(data, 6 * p, (p & 1) ? 1000 : 50000);
  Bytes bytes = OneTagProfile("prtr", "CMYK", "Lab ", "data", data);
  ChrelProfile* profile = Load(bytes);
  const uint32_t sizes[4] = {2, 2, 2, 2};
  ICCStepChain table(MakeLUTFromTagData(
      *profile, 144, uint32_t(data.size()), 2, sizes, 4, 3, ChrelFourCC("CMYK"),
      ChrelFourCC("Lab "), true, false, 16384));
  const uint16_t* g = static_cast<ICCStepMDTable*>(table.Get())->Grid16();
  // 16384 / 32768 is one half, so the expected lightness is 0.99 * 0.5 * 65535, rounded to 32440.
  // It replaces the stored 1000 at the K = 1 nodes, and a goes from 0 to the neutral 32768.
  const uint16_t black = uint16_t(std::lround(16384 * 0.99 * 65535 / 32768));
  for (uint32_t p = 1; p < 16; p += 2) {
    EXPECT_EQ(g[3 * p], black);
    EXPECT_EQ(g[3 * p + 1], 32768);
  }
  EXPECT_EQ(g[0], 50000);
  // Short data is refused.
  EXPECT_EQ(CodeOf([&] {
              delete MakeLUTFromTagData(*profile, 144, 90, 2, sizes, 4, 3, 0, 0,
                                        false, false, 0);
            }),
            kChrelBadProfile);
  // One input: a copy and a curve per output.
  const uint32_t one[1] = {16};
  ICCStepChain curves(MakeTableStep(*profile, 144, uint32_t(data.size()), 2,
                                    one, 1, 3, ChrelFourCC("GRAY"), 0, false,
                                    false, 0));
  EXPECT_EQ(curves.Get()->Kind(), kStep1toNCopy);
}

TEST_F(LutChainTest, MpetElementChannelsMustChain) {
  auto profile = [](const Bytes& mpet) {
    return OneTagProfile("mntr", "RGB ", "XYZ ", "D2B1", mpet);
  };
  // Three outputs feed three inputs here; in the next case the second matrix wants four inputs and
  // gets three.
  EXPECT_EQ(BuildCode(profile(Mpet({Matf(3, 3), Matf(3, 3)})), 0, true), 0u);
  EXPECT_EQ(BuildCode(profile(Mpet({Matf(3, 3), Matf(4, 3)})), 0, true),
            kChrelBadProfile);
  EXPECT_EQ(BuildCode(profile(Mpet({})), 0, true), kChrelBadProfile);
  // Without preferFloat the float tag is never chosen.
  EXPECT_EQ(BuildCode(profile(Mpet({Matf(3, 3)})), 0, false), kChrelBadProfile);
}

TEST_F(LutChainTest, SegmentRules) {
  const Bytes identity = Parf(0, {1, 1, 0, 0});
  // (x - 0.5)^2.2 has a negative base below 0.5. It is accepted after a break at 0.5 but refused
  // as the first segment, which reaches down without limit.
  const Bytes rootAtHalf = Parf(0, {2.2f, 1, -0.5f, 0});
  struct Case {
    Bytes curf;
    uint32_t code;
  };
  // A sampled segment needs a break on both sides, so it is refused as the first or last one. The
  // count 0x40000000 matters because four bytes per sample make exactly 2^32, which wraps to 0 in
  // 32-bit arithmetic.
  const Case cases[] = {
      {Curf({0.5f}, {identity, rootAtHalf}), 0},
      {Curf({0.5f}, {rootAtHalf, identity}), kChrelBadProfile},
      {Curf({}, {identity}), 0},
      {Curf({0.0f, 1.0f}, {identity, Samf(2, 2), identity}), 0},
      {Curf({0.0f}, {Samf(2, 2), identity}), kChrelBadProfile},
      {Curf({0.0f}, {identity, Samf(2, 2)}), kChrelBadProfile},
      // A sample count the element cannot hold.
      {Curf({0.0f, 1.0f}, {identity, Samf(0x40000000, 2), identity}),
       kChrelBadProfile},
      {Curf({}, {}, 0), kChrelBadProfile},
      {Curf({0.5f, 0.5f}, {identity, identity, identity}), kChrelBadProfile},
      {Curf({}, {Parf(3, {1, 1, 1, 1, 1})}), kChrelBadProfile},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    Bytes tag = Mpet({CurveSet(cases[i].curf)});
    EXPECT_EQ(
        BuildCode(OneTagProfile("mntr", "RGB ", "XYZ ", "D2B1", tag), 0, true),
        cases[i].code);
  }
}

TEST_F(LutChainTest, SampledSegmentStartsAtTheCurveValue) {
  // Identity, then samples 0.5 0.5 between 0 and 1: at 0 the curve is 0, so
  // the segment runs 0, 0.5, 0.5.
  const Bytes identity = Parf(0, {1, 1, 0, 0});
  ICCStepChain chain(Build(
      OneTagProfile("mntr", "RGB ", "XYZ ", "D2B1",
                    Mpet({CurveSet(Curf({0.0f, 1.0f},
                                        {identity, Samf(2, 2), identity}))})),
      0, true));
  // The samples sit at 0.5 and 1, so 0.25 lies halfway between 0 and 0.5 and gives 0.25; had the
  // first sample been placed at 0, it would give 0.5. At 0.75 the curve is flat at 0.5.
  float px[16] = {0.25f, 0.75f, 2.0f};
  chain.Get()->Evaluate(px, 1, 16);
  EXPECT_NEAR(px[0], 0.25f, 1e-6);
  // Each channel's curve is a step of its own, so the second channel is read only after the second
  // step.
  ICCEngineStep* second = chain.Get()->Next();
  second->Evaluate(px, 1, 16);
  EXPECT_NEAR(px[1], 0.5f, 1e-6);
}

// Damages valid tags and demands that each one either builds a chain that can be evaluated or is
// refused with one of two profile codes.
TEST_F(LutChainTest, DamagedTagsFailCleanly) {
  const Bytes identity = Parf(0, {1, 1, 0, 0});
  struct Source {
    const char* tag;
    int32_t direction;
    Bytes data;
  };
  const Source sources[] = {
      {"B2A0", 1, Lut16(3, {0, 65535})},
      {"B2A0", 1, Lut8(2)},
      {"B2A0", 1, LutBtoA()},
      {"D2B1", 0,
       Mpet({CurveSet(Curf({0.0f, 1.0f}, {identity, Samf(2, 2), identity})),
             Matf(3, 3)})},
  };
  // A fixed seed repeats the same damage on every run. The shift drops the generator's low bits,
  // which repeat with short periods.
  uint32_t seed = 777;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  int built = 0, refused = 0;
  for (const Source& source : sources) {
    for (int trial = 0; trial < 300; ++trial) {
      Bytes tag = source.data;
      // Every third trial cuts the tag to a strictly shorter length, possibly zero; the others
      // flip one to six randomly chosen bits.
      if (trial % 3 == 0) {
        tag.resize(next() % tag.size());
      } else {
        for (int f = 1 + int(next() % 6); f > 0; --f)
          tag[next() % tag.size()] ^= uint8_t(1u << (next() % 8));
      }
      // OneTagProfile takes an array of five chars, a size that the pointer in `Source` has lost.
      // The cast is valid only for names of four characters plus the terminator.
      const char(&tagName)[5] = *reinterpret_cast<const char(*)[5]>(source.tag);
      ChrelProfile* p = Load(
          OneTagProfile(source.direction == 1 ? "prtr" : "mntr", "RGB ",
                        source.direction == 1 ? "Lab " : "XYZ ", tagName, tag));
      const uint32_t code = CodeOf([&] {
        uint32_t pcs;
        int32_t white[3];
        ICCStepChain chain(BuildProfileChain(*p, source.direction, 1, pcs,
                                             white, false, trial % 2 == 0, true,
                                             0));
        // A chain that builds is also run, so a table accepted with bad sizes would be read here
        // and not just constructed.
        float px[16] = {0.5f, 0.25f, 0.75f};
        for (ICCEngineStep* s = chain.Get(); s; s = s->Next())
          s->Evaluate(px, 1, 16);
      });
      if (code == 0) {
        ++built;
      } else {
        ++refused;
        EXPECT_TRUE(code == kChrelBadProfile ||
                    code == kChrelUnsupportedProfile)
            << std::hex << code;
      }
    }
  }
  // Both outcomes must occur, or the damage was too heavy or too light to exercise both paths.
  EXPECT_GT(built, 0);
  EXPECT_GT(refused, 0);
}

TEST_F(LutChainTest, LabRealCurvesAndScaledRamps) {
  // 255 x - 128 on both sides of the neutral value, and back.
  for (float x : {0.25f, 0.5f, 0.9f}) {
    float px[16] = {x, x, x};
    // Each curve converts one channel, so three are applied in turn. For x = 0.25 the results are
    // 25 for L and -64.25 for a and b.
    for (uint32_t ch = 0; ch < 3; ++ch) {
      ICCStepChain to(MakeLabToRealCurve(context_, ch, true));
      to.Get()->Evaluate(px, 1, 16);
    }
    EXPECT_NEAR(px[0], 100 * x, 1e-4);
    EXPECT_NEAR(px[1], 255 * x - 128, 1e-3);
    for (uint32_t ch = 0; ch < 3; ++ch) {
      ICCStepChain back(MakeRealToLabCurve(context_, ch, true));
      back.Get()->Evaluate(px, 1, 16);
    }
    EXPECT_NEAR(px[0], x, 1e-5);
    EXPECT_NEAR(px[2], x, 1e-5);
  }
  // A scaled ramp keeps its slope past 1 and below 0 with the flag.
  ICCStepChain ramp(MakeScaledRamp(context_, 0, 1.999969482421875, true));
  float px[16] = {-0.5f};
  ramp.Get()->Evaluate(px, 1, 16);
  EXPECT_NEAR(px[0], -0.99998474f, 1e-5);
  ICCStepChain inverted(MakeInvertedRamp(context_, 0, false));
  float q[16] = {0.25f};
  inverted.Get()->Evaluate(q, 1, 16);
  EXPECT_NEAR(q[0], 0.75f, 1e-6);
}

}  // namespace lut_chain_test
