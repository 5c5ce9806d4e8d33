/*
 * Checks the conversion of pixel buffers between layouts named by four-character codes. Plain
 * tests pin the layout queries, the per-sample arithmetic and the dither generator; the
 * parameterised ones run ConvertLayout, which may chain steps, and ConvertLayoutPair, which takes
 * a single direct pair, under the kernel table chosen by the parameter. The large test near the
 * end compares one hand-worked pixel per direct pair with the kernel's output, then compares the
 * pairs it covered with the kernel's own list. The dither state in the context carries over from
 * call to call within a test, so tests that count or compare random numbers start it from 1.
 */
#include "chrel/kernels/layout_convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ios>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "chrel/core/chrel_layouts.h"
#include "chrel/core/chrel_status.h"
#include "chrel/core/chrel_work_buffers.h"
#include "chrel/kernels/chrel_kernel_suite.h"
#include "chrel/kernels/sample_rules.h"
#include "tests/chrel/kernel_table_param.h"

namespace layout_convert_test {

using namespace chrel;

// The array reference of length 5 admits only literals of four characters plus the terminator, so
// a mistyped code of another length does not compile. Blanks count: the code for rgb needs its
// trailing space.
constexpr uint32_t C(const char (&text)[5]) { return ChrelFourCC(text); }

// GoogleTest builds a new fixture for each test, so the context, and with it the dither state of
// 1, starts fresh each time. The kernel table is not part of the fixture object, which is why
// SetUp and TearDown have to pair up around each test.
class LayoutTest : public ::testing::Test, public chreltest::KernelTableParam {
 protected:
  void SetUp() override { SetKernelTable(); }
  void TearDown() override { RestoreKernelTable(); }
  ChrelEvalContext context;

  // Converts into a new vector and returns just the elements that belong to the pixels. The fill
  // value stays visible wherever the conversion writes nothing, which is how the tests see
  // untouched padding; for bytes it is cut to 0x5A. The target must be a known layout, because a
  // size of -1 would wrap when cast to size_t.
  template <class Out, class In>
  std::vector<Out> Convert(const std::vector<In>& in, uint32_t pixels,
                           uint32_t from, uint32_t to, int dither = 0,
                           Out fill = Out(0x5A5A)) {
    // One spare element is allocated and dropped again before returning. One "PRGB" pixel takes 8
    // bytes, so 8 / 2 + 1 = 5 words are made and 4 are returned.
    std::vector<Out> out(
        pixels * size_t(ChrelLayoutPixelSize(to)) / sizeof(Out) + 1, fill);
    // An EXPECT is needed here, as the ASSERT macros return without a value and so cannot be used
    // in a function that returns a vector.
    EXPECT_TRUE(ConvertLayout(in.data(), out.data(), pixels, from, to, dither,
                              context));
    out.pop_back();
    return out;
  }
};

// Unknown codes give size -1 and are their own working layout, while "null" is known and has size
// 0. Case matters: "rgb " is a layout but "RGB " is not.
TEST(ChrelLayouts, PixelSizesAndBases) {
  struct Case {
    uint32_t code;
    int32_t size;
    uint32_t base;
  } cases[] = {
      {C("null"), 0, C("null")},  {C("g8w0"), 1, C("g8k0")},
      {C("G15K"), 2, C("G15K")},  {C("rgb "), 3, C("prgb")},
      {C("XRGB"), 8, C("PRGB")},  {C("fRGB"), 16, C("fRGB")},
      {C("3clr"), 3, C("pabc")},  {C("3CLR"), 6, C("3CLR")},
      {C("cmyw"), 4, C("cmyk")},  {C("2clr"), 2, C("2clr")},
      {C("FCLR"), 30, C("FCLR")}, {C("CS05"), 8, C("PLAB")},
      {C("CS0C"), 8, C("8clr")},  {C("CS0D"), 16, C("9clr")},
      {C("CS13"), 16, C("Fclr")}, {C("CS14"), -1, C("CS14")},
      {C("1clr"), -1, C("1clr")}, {C("Gclr"), -1, C("Gclr")},
      {C("RGB "), -1, C("RGB ")}, {0, -1, 0},
  };
  for (const Case& c : cases) {
    // The code is printed in hex so that a failure shows the four characters as byte pairs.
    EXPECT_EQ(ChrelLayoutPixelSize(c.code), c.size) << std::hex << c.code;
    EXPECT_EQ(ChrelWorkingLayout(c.code), c.base) << std::hex << c.code;
  }
  // Seventy codes in all: count what the four-character space holds.
  int known = 0;
  // The listed codes number 25, the loops add 28 and 19, and "3clr" and "3CLR" occur twice. The
  // set merges those two, which leaves 25 + 28 + 19 - 2 = 70 candidates.
  std::set<uint32_t> codes = {
      C("null"), C("g8k0"), C("g8w0"), C("gfk0"), C("G15K"),
      C("rgb "), C("prgb"), C("PRGB"), C("XRGB"), C("fRGB"),
      C("abc "), C("3clr"), C("pabc"), C("pABC"), C("3CLR"),
      C("lab "), C("plab"), C("PLAB"), C("PXYZ"), C("fXYZ"),
      C("cmyk"), C("cmyw"), C("CMYK"), C("abcd"), C("ABCD")};
  for (const char* d = "23456789ABCDEF"; *d; ++d) {
    // The first character sits in the top byte, so replacing that byte walks through the n-channel
    // family.
    codes.insert((uint32_t(*d) << 24) | (C("0clr") & 0xFFFFFF));
    codes.insert((uint32_t(*d) << 24) | (C("0CLR") & 0xFFFFFF));
  }
  // The two characters after "CS" are a hexadecimal number: 10 gives "CS0A" and 19 gives "CS13".
  for (int i = 1; i <= 19; ++i) {
    const int lo = i % 16;
    codes.insert((C("CS00") & 0xFFFF0000) | (uint32_t('0' + i / 16) << 8) |
                 uint32_t(lo < 10 ? '0' + lo : 'A' + lo - 10));
  }
  // The test is for zero or more, not for more than zero, so that "null" counts as known. Each
  // true comparison adds 1.
  for (uint32_t code : codes) known += ChrelLayoutPixelSize(code) >= 0;
  EXPECT_EQ(known, 70);
}

TEST(ChrelLayouts, AlignmentAndSpaceForms) {
  // The forced alignment makes the offsets below mean what they say; otherwise the outcome would
  // depend on where the array landed on the stack.
  alignas(16) uint8_t block[32] = {};
  EXPECT_TRUE(ChrelLayoutAligned(C("G15K"), block + 2));
  EXPECT_FALSE(ChrelLayoutAligned(C("3CLR"), block + 1));
  // Four bytes are not enough for "PRGB", while "CS0D", with 16 bytes to a pixel, is accepted at
  // the same offset. Alignment therefore does not simply follow pixel size.
  EXPECT_FALSE(ChrelLayoutAligned(C("PRGB"), block + 4));
  EXPECT_TRUE(ChrelLayoutAligned(C("fRGB"), block + 16));
  EXPECT_TRUE(ChrelLayoutAligned(C("CS0D"), block + 4));
  EXPECT_FALSE(ChrelLayoutAligned(C("CS01"), block + 2));
  EXPECT_TRUE(ChrelLayoutAligned(C("rgb "), block + 1));
  const ChrelSpaceForms rgb = ChrelSpaceLayoutForms(C("RGB "));
  EXPECT_EQ(rgb.form16, C("PRGB"));
  EXPECT_EQ(rgb.form8, C("prgb"));
  EXPECT_EQ(rgb.formFloat, C("fRGB"));
  // A form of 0 means the space has no layout of that depth; an unknown space yields 0 as well.
  EXPECT_EQ(ChrelSpaceLayoutForms(C("XYZ ")).form8, 0u);
  EXPECT_EQ(ChrelSpaceLayoutForms(C("7CLR")).form8, C("7clr"));
  EXPECT_EQ(ChrelSpaceLayoutForms(C("4CLR")).form8, C("abcd"));
  EXPECT_EQ(ChrelSpaceLayoutForms(C("YCbr")).form16, C("pABC"));
  EXPECT_EQ(ChrelSpaceLayoutForms(C("junk")).form16, 0u);
}

// Full scale in the 15-bit form is 32768, not 32767, so words above it can occur and have to
// saturate. Widening a byte and rounding it back must return the same byte for all 256 values.
TEST(ChrelSampleRules, RoundingWideningAndScaling) {
  for (uint32_t v = 0; v < 256; ++v) EXPECT_EQ(Round15To8(Widen8To15(v)), v);
  EXPECT_EQ(Widen8To15(255), 32768u);
  for (uint32_t v : {32767u, 32768u, 65535u}) EXPECT_EQ(Round15To8(v), 255u);
  // 64 * 255 / 32768 is 0.498, the last value that rounds to 0; 65 gives 0.506 and rounds to 1.
  EXPECT_EQ(Round15To8(64), 0u);
  // Near both ends the random number must have no influence, so black stays black and white stays
  // white under dithering. Between those bands only the upper limit is checked, since the result
  // depends on the number drawn.
  for (uint32_t r : {0u, 1u, 12345u, 32767u}) {
    for (uint32_t v = 0; v <= 64; ++v) EXPECT_EQ(Dither15To8(v, r), 0u);
    for (uint32_t v = 32704; v <= 65535; v += 97)
      EXPECT_EQ(Dither15To8(v, r), 255u);
    for (uint32_t v = 65; v < 32704; v += 13)
      EXPECT_LE(Dither15To8(v, r), 255u);
  }
  EXPECT_EQ(Scale16To15(65535), 32768u);
  // The Scale rules truncate: 1 * 32768 / 65535 is just over 0.5 and still gives 0. Likewise 16384
  // scales up to 32767.5 and gives 32767.
  EXPECT_EQ(Scale16To15(1), 0u);
  EXPECT_EQ(Scale15To16(32768), 65535u);
  EXPECT_EQ(Scale15To16(16384), 32767u);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // NaN must land on 0 like the negatives; it fails ordinary comparisons, so a clamp written with
  // the tests the other way round could let it through.
  for (float x : {nan, -0.0f, -1.0f, -1e30f}) EXPECT_EQ(RoundFloatTo8(x), 0u);
  for (float x : {1.0001f, 2.0f, 1e30f, std::numeric_limits<float>::infinity()})
    EXPECT_EQ(RoundFloatTo8(x), 255u);
  // In this form 1.0 is stored as 32768, so the largest value a word can hold is 65535 / 32768,
  // just under 2. 2.5 would need 81920 and saturates.
  EXPECT_EQ(RoundXYZFloatTo15(2.5f), 65535u);
  EXPECT_EQ(RoundXYZFloatTo15(1.0f), 32768u);
  EXPECT_EQ(RoundXYZFloatTo15(nan), 0u);
  EXPECT_EQ(Round16To15(65535), 32768u);
  EXPECT_EQ(Round15To16(32768), 65535u);
}

// Each step multiplies the state by 16807 modulo 2147483647, and the number handed out is the low
// 15 bits of the new state: 282475249 & 32767 is 15089. The values 127772 and 127773 in the last
// loop lie on either side of the quotient 2147483647 / 16807, where Schrage's method splits its
// input.
TEST(ChrelSampleRules, MinimalStandardGenerator) {
  uint32_t state = 1;
  const uint32_t states[] = {16807u, 282475249u, 1622650073u};
  const uint32_t numbers[] = {16807u & 32767u, 15089u, 11481u};
  {
    // The surrounding braces end the lifetime of this object before the final check, because
    // leaving the scope is what updates the caller's variable.
    DitherSource g(&state);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(g.Next(), numbers[i]);
    EXPECT_EQ(state, 1u);  // stored back only at the end
  }
  EXPECT_EQ(state, states[2]);
  uint32_t s = 1;
  for (uint32_t expected : states) EXPECT_EQ(s = NextDitherState(s), expected);
  // Schrage's method matches the plain 64-bit product.
  for (uint32_t v : {1u, 127772u, 127773u, 2147483646u, 16807u})
    EXPECT_EQ(NextDitherState(v), uint32_t(uint64_t(v) * 16807 % 2147483647));
}

// The first word of each pixel is padding and must not be written: into a new buffer the fill
// survives, and in place the original 0xBEEF does. The round trip is not exact because both
// directions truncate: 32767 becomes 16383 and then 32765, and 100 becomes 50 and then 99.
TEST_P(LayoutTest, XRGBToPRGBAndBackInPlaceAndNot) {
  const std::vector<uint16_t> xrgb = {0xBEEF, 65535, 32767, 100};
  const auto prgb = Convert<uint16_t>(xrgb, 1, C("XRGB"), C("PRGB"));
  EXPECT_EQ(prgb, (std::vector<uint16_t>{0x5A5A, 32768, 16383, 50}));
  const auto back = Convert<uint16_t>(prgb, 1, C("PRGB"), C("XRGB"));
  EXPECT_EQ(back, (std::vector<uint16_t>{0x5A5A, 65535, 32765, 99}));
  std::vector<uint16_t> inPlace = xrgb;
  ASSERT_TRUE(ConvertLayout(inPlace.data(), inPlace.data(), 1, C("XRGB"),
                            C("PRGB"), 0, context));
  EXPECT_EQ(inPlace, (std::vector<uint16_t>{0xBEEF, 32768, 16383, 50}));
  // Dithering is requested here on purpose, so that the check of the state below has something to
  // prove.
  ASSERT_TRUE(ConvertLayout(inPlace.data(), inPlace.data(), 1, C("PRGB"),
                            C("XRGB"), 1, context));
  EXPECT_EQ(inPlace, (std::vector<uint16_t>{0xBEEF, 65535, 32765, 99}));
  EXPECT_EQ(context.ditherState, 1u);  // no dithering form: state untouched
}

// Routes have a direction: "2CLR" narrows to "2clr" but there is no way back. Colour spaces are
// not crossed either, so "PRGB" to "PLAB" fails, and a space code such as "RGB " is no layout to
// start from.
TEST_P(LayoutTest, RoutesThatExistAndThatDoNot) {
  std::vector<uint8_t> bytes(64, 7), out(256, 0);
  struct Case {
    uint32_t from, to;
    bool works;
  } cases[] = {
      {C("2clr"), C("2CLR"), false}, {C("2CLR"), C("2clr"), true},
      {C("4clr"), C("ABCD"), false}, {C("ABCD"), C("4clr"), true},
      {C("PRGB"), C("PLAB"), false}, {C("rgb "), C("PLAB"), false},
      {C("cmyk"), C("prgb"), false}, {C("RGB "), C("PRGB"), false},
      {C("rgb "), C("PRGB"), true},  {C("G15K"), C("g8w0"), true},
      {C("fRGB"), C("rgb "), true},  {C("CS02"), C("prgb"), true},
      {C("XRGB"), C("fRGB"), true},  {C("lab "), C("PLAB"), true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(
        ConvertLayout(bytes.data(), out.data(), 2, c.from, c.to, 0, context),
        c.works)
        << std::hex << c.from << " " << c.to;
  // Equal codes: a copy, except an empty one.
  EXPECT_TRUE(ConvertLayout(bytes.data(), out.data(), 3, C("rgb "), C("rgb "),
                            0, context));
  // Three "rgb " pixels of three bytes make the 9 bytes compared.
  EXPECT_EQ(std::memcmp(bytes.data(), out.data(), 9), 0);
  // With two different buffers, a copy of zero bytes reports false, whether the pixel count is
  // zero or, as with "null", the pixel size is. When source and destination are the same pointer
  // the result is true even for zero pixels.
  EXPECT_FALSE(ConvertLayout(bytes.data(), out.data(), 0, C("rgb "), C("rgb "),
                             0, context));
  EXPECT_FALSE(ConvertLayout(bytes.data(), out.data(), 5, C("null"), C("null"),
                             0, context));
  EXPECT_TRUE(ConvertLayout(bytes.data(), bytes.data(), 0, C("rgb "), C("rgb "),
                            0, context));
}

// The loop sets up the suite itself for both variants, so a call through the slot is tried with
// and without SSE2 whatever the parameter chose.
TEST_P(LayoutTest, ReachedThroughTheKernelTable) {
  for (bool sse2 : {false, true}) {
    ChrelInitKernelSuite(sse2);
    for (int slot = 104; slot <= 144; ++slot)
      EXPECT_NE(ChrelKernelAt(slot), nullptr) << slot;
    const std::vector<uint16_t> xrgb = {0, 65535, 0, 1};
    std::vector<uint16_t> prgb(4, 7);
    // The first word keeps its 7 because padding is left alone, and the last sample, 1, truncates
    // to 0.
    EXPECT_TRUE(ChrelKernel<ChrelConvertLayoutKernel>(kSlotConvertLayout)(
        xrgb.data(), prgb.data(), 1, C("XRGB"), C("PRGB"), 0, context));
    EXPECT_EQ(prgb, (std::vector<uint16_t>{7, 32768, 0, 0}));
  }
}

// 128 * 255 / 32768 is 0.996, so truncation would give 0 where rounding gives 1. 65535 lies above
// full scale and is held at 255.
TEST_P(LayoutTest, ABCDTo4clrRounds) {
  const std::vector<uint16_t> abcd = {0, 128, 32768, 65535};
  EXPECT_EQ(Convert<uint8_t>(abcd, 1, C("ABCD"), C("4clr")),
            (std::vector<uint8_t>{0, 1, 255, 255}));
}

// 16384 is exactly half of full scale and maps to 127.5, so dithering may pick 127 or 128. All
// three channels of a pixel share one random number; with separate numbers a grey could pick up a
// tint.
TEST_P(LayoutTest, DitheredMidGreyGivesThreeEqualBytes) {
  const std::vector<uint16_t> grey = {0, 16384, 16384, 16384};
  for (int i = 0; i < 20; ++i) {
    const auto out = Convert<uint8_t>(grey, 1, C("PRGB"), C("prgb"), 1);
    EXPECT_EQ(out[0], 0);
    EXPECT_TRUE(out[1] == 127 || out[1] == 128) << int(out[1]);
    EXPECT_EQ(out[1], out[2]);
    EXPECT_EQ(out[1], out[3]);
  }
  // One number per pixel: 20 pixels advance the state 20 times.
  uint32_t s = 1;
  for (int i = 0; i < 20; ++i) s = NextDitherState(s);
  EXPECT_EQ(context.ditherState, s);
  // "PRGB" to "fRGB" has no dithering form and ignores the flag.
  const auto f = Convert<float>(grey, 1, C("PRGB"), C("fRGB"), 1);
  // 16384 / 32768 is exactly 0.5 in binary, so exact equality is fine. Element 0 is not checked,
  // as it is padding that the SSE2 form writes and the plain form does not.
  EXPECT_EQ(f[1], 0.5f);
  EXPECT_EQ(context.ditherState, s);
}

// This channel has 128 steps per byte value, so 32704 is 255.5 and rounds to 256: (32704 + 64) /
// 128. Without a clamp that would wrap to 0 in a byte and turn the strongest value into the
// weakest.
TEST_P(LayoutTest, LabAAbove32703GivesWhiteWithAndWithoutDither) {
  for (uint16_t a : {uint16_t(32704), uint16_t(32768), uint16_t(65535)}) {
    const std::vector<uint16_t> lab = {0, 16384, a, 16384};
    for (int dither : {0, 1}) {
      const auto out = Convert<uint8_t>(lab, 1, C("PLAB"), C("plab"), dither);
      EXPECT_EQ(out[2], 255);
      EXPECT_EQ(out[0], 0);
    }
  }
  // Three numbers per pixel.
  context.ditherState = 1;
  // Eight words are two pixels of four words each.
  const std::vector<uint16_t> lab(8, 16384);
  (void)Convert<uint8_t>(lab, 2, C("PLAB"), C("plab"), 1);
  uint32_t s = 1;
  // Two pixels with three numbers each make six steps, unlike "PRGB" to "prgb", which draws one
  // number per pixel.
  for (int i = 0; i < 6; ++i) s = NextDitherState(s);
  EXPECT_EQ(context.ditherState, s);
}

// Compares a routed conversion with the same steps called one by one. Any difference in step
// order, in rounding or at a seam between two passes shows up as unequal buffers.
TEST_P(LayoutTest, RoutesEqualTheirStepsByHand) {
  // "rgb " -> "PRGB" through the scratch buffer: more pixels than one pass.
  const uint32_t n = 3000;
  std::vector<uint8_t> rgb(n * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 7 + i / 3);
  std::vector<uint8_t> prgb(n * 4);
  // Both buffers start with the same fill, so padding words that neither path writes compare
  // equal.
  std::vector<uint16_t> byHand(n * 4, 0x5A5A), routed(n * 4, 0x5A5A);
  ASSERT_TRUE(ConvertLayout(rgb.data(), prgb.data(), n, C("rgb "), C("prgb"), 0,
                            context));
  ASSERT_TRUE(ConvertLayout(prgb.data(), byHand.data(), n, C("prgb"), C("PRGB"),
                            0, context));
  ASSERT_TRUE(ConvertLayout(rgb.data(), routed.data(), n, C("rgb "), C("PRGB"),
                            0, context));
  EXPECT_EQ(routed, byHand);

  std::vector<uint16_t> gray(n);
  // The product passes 65535 from i = 2850 on, where 65550 wraps to 14. The ramp thus also
  // contains words above the full scale of 32768.
  for (uint32_t i = 0; i < n; ++i) gray[i] = uint16_t(i * 23);
  std::vector<uint8_t> k(n), w(n), w2(n);
  ASSERT_TRUE(ConvertLayout(gray.data(), k.data(), n, C("G15K"), C("g8k0"), 0,
                            context));
  ASSERT_TRUE(
      ConvertLayout(k.data(), w.data(), n, C("g8k0"), C("g8w0"), 0, context));
  ASSERT_TRUE(ConvertLayout(gray.data(), w2.data(), n, C("G15K"), C("g8w0"), 0,
                            context));
  EXPECT_EQ(w2, w);
  // The first grey is 0, and the "w" layout stores 255 minus the value, so this guards against
  // both paths being equal but not inverted.
  EXPECT_EQ(w[0], 255);

  std::vector<float> f(n * 4);
  // The values run from -0.05 to about 1.03, so clamping at both ends is exercised along with the
  // range between.
  for (size_t i = 0; i < f.size(); ++i) f[i] = float(i % 301) / 277.0f - 0.05f;
  std::vector<uint8_t> p(n * 4), r(n * 3), r2(n * 3);
  for (int dither : {0, 1}) {
    context.ditherState = 1;
    ASSERT_TRUE(ConvertLayout(f.data(), p.data(), n, C("fRGB"), C("prgb"),
                              dither, context));
    ASSERT_TRUE(ConvertLayout(p.data(), r.data(), n, C("prgb"), C("rgb "),
                              dither, context));
    // The routed run has to start from the same state as the run by hand; otherwise a dithering
    // step would draw other numbers and the bytes could differ.
    context.ditherState = 1;
    ASSERT_TRUE(ConvertLayout(f.data(), r2.data(), n, C("fRGB"), C("rgb "),
                              dither, context));
    EXPECT_EQ(r2, r);
  }
}

// A conversion that needs a scratch buffer must report lack of stack by throwing before it goes
// on, while a direct pair must still work with the same tight context.
TEST_P(LayoutTest, ScratchRouteChecksTheStack) {
  ChrelEvalContext tight;
  tight.stackCheck = true;
  // The base is taken in this frame, so the 100 bytes allowed are counted from here and do not
  // depend on how deep the test runner is.
  tight.stackBase = ChrelStackPosition();
  tight.stackSize = 100;  // far less than the default need
  std::vector<uint8_t> rgb(30), prgb(80);
  // Stays 0 if nothing is thrown, so the comparison after the handler also catches a conversion
  // that went ahead.
  uint32_t code = 0;
  try {
    (void)ConvertLayout(rgb.data(), prgb.data(), 10, C("rgb "), C("PRGB"), 0,
                        tight);
  } catch (const ChrelException& e) {
    code = e.Code();
  }
  EXPECT_EQ(code, kChrelStackExhausted);
  // A direct pair needs no stack buffer.
  EXPECT_TRUE(ConvertLayout(rgb.data(), prgb.data(), 10, C("rgb "), C("prgb"),
                            0, tight));
}

// One conversion per direct pair, checked against the sample rules.
// The SSE2 forms of slots 140 and 141 round every float, the padding one
// included, to the nearest (ties to even); that of slot 143 converts the
// padding word too.
void SSE2Padding(uint32_t from, uint32_t to, const uint8_t* in, uint8_t* want) {
  // nearbyint follows the current rounding mode, by default ties to even: 0.5 goes to 0, where the
  // plain rule rounds it up to 1. A padding float of 9 is clamped to 1 and becomes 255.
  auto rounded = [in](int k, float scale) {
    return uint32_t(std::nearbyint(Clamp01(LoadFloat(in, k)) * scale));
  };
  // All four entries are recomputed, not just the padding, because the colour samples can differ
  // from the plain rule on ties.
  if (from == C("fRGB") && (to == C("prgb") || to == C("pabc")))
    for (int k = 0; k < 4; ++k) want[k] = uint8_t(rounded(k, 255.0f));
  if (from == C("fRGB") && (to == C("PRGB") || to == C("pABC")))
    for (int k = 0; k < 4; ++k) Store16(want, k, rounded(k, 32768.0f));
  // Only the first float needs replacing, as the three colour floats are the same in both forms.
  if (from == C("PRGB") && to == C("fRGB"))
    StoreFloat(want, 0, Widen15ToFloat(Load16(in, 0)));
}

// Pixels are kept as raw bytes whatever their sample type, so one loop can run and compare bytes,
// words and floats alike.
struct PairCase {
  uint32_t from, to;
  std::vector<uint8_t> in;   // one pixel
  std::vector<uint8_t> out;  // expected bytes; 0xA5 marks unwritten
  bool dithered = false;
};

// Stores each value's low 16 bits with the low byte first, the order in which a little-endian
// machine holds them: 40000 is 0x9C40 and becomes 0x40, 0x9C.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> w) {
  std::vector<uint8_t> b;
  for (uint32_t v : w) {
    const uint16_t x = uint16_t(v);
    b.push_back(uint8_t(x & 0xFF));
    b.push_back(uint8_t(x >> 8));
  }
  return b;
}
// Copies the floats as they lie in memory, so no conversion can alter their bits.
std::vector<uint8_t> Floats(std::initializer_list<float> f) {
  std::vector<uint8_t> b(f.size() * 4);
  std::memcpy(b.data(), std::data(f), b.size());
  return b;
}
// The first argument is taken by value and extended, so callers may assign the result back to it.
// The float cases use it to put two unwritten words, the size of one padding float, before three
// expected floats.
std::vector<uint8_t> Cat(std::vector<uint8_t> a,
                         const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
constexpr uint32_t U = 0xA5A5;  // an unwritten word

// The table must match the kernel's pair list in both directions: a row without a direct pair
// fails, and so does a pair without a row. A new direct pair therefore needs a case here as well
// as a new total.
TEST_P(LayoutTest, EveryDirectPairFollowsItsRule) {
  const uint8_t u = 0xA5;
  // Expected values follow the plain rules; SSE2 differences are patched in later. Samples sit
  // where the rules part: 64 narrows to 0 and 65 to 1. Widening to "CS02" rounds, so 1 becomes 2,
  // whereas "XRGB" truncates, so 50 becomes 99. Padding comes first in "PRGB" but last in "CS02".
  // From "PLAB" to "CS05" the last two channels double, 16384 to 32768, and 32768 stops at 65535;
  // to "CS04" 16384 becomes 128 * 257 = 32896.
  std::vector<PairCase> cases = {
      {C("rgb "), C("prgb"), {1, 2, 3}, {0, 1, 2, 3}},
      {C("lab "), C("plab"), {1, 2, 3}, {0, 1, 2, 3}},
      {C("pabc"), C("3clr"), {9, 1, 2, 3}, {1, 2, 3}},
      {C("abc "), C("pabc"), {1, 2, 3}, {0, 1, 2, 3}},
      {C("3clr"), C("pabc"), {1, 2, 3}, {0, 1, 2, 3}},
      {C("prgb"), C("rgb "), {9, 1, 2, 3}, {1, 2, 3}},
      {C("pabc"), C("abc "), {9, 1, 2, 3}, {1, 2, 3}},
      {C("plab"), C("lab "), {9, 1, 2, 3}, {1, 2, 3}},
      {C("3CLR"), C("pABC"), Words({1, 2, 3}), Words({0, 1, 2, 3})},
      {C("cmyw"), C("cmyk"), {0, 1, 254, 255}, {255, 254, 1, 0}},
      {C("g8k0"), C("g8w0"), {3}, {252}},
      {C("ABCD"), C("4CLR"), Words({1, 2, 3, 40000}), Words({1, 2, 3, 40000})},
      {C("4CLR"), C("ABCD"), Words({1, 2, 3, 40000}), Words({1, 2, 3, 40000})},
      {C("PRGB"), C("prgb"), Words({9, 64, 16384, 32767}), {0, 0, 128, 255}},
      {C("ABCD"), C("abcd"), Words({0, 128, 32768, 65535}), {0, 1, 255, 255}},
      {C("ABCD"), C("4clr"), Words({0, 128, 32768, 65535}), {0, 1, 255, 255}},
      {C("XRGB"), C("PRGB"), Words({9, 65535, 32767, 100}),
       Words({U, 32768, 16383, 50})},
      {C("PRGB"), C("XRGB"), Words({9, 32768, 16383, 50}),
       Words({U, 65535, 32765, 99})},
      {C("pABC"), C("CS07"), Words({9, 1, 32767, 40000}),
       Words({2, 65533, 65535, U})},
      {C("CS02"), C("PRGB"), Words({2, 65533, 65535, 9}),
       Words({U, 1, 32767, 32768})},
      {C("pabc"), C("pABC"), {9, 0, 128, 255}, Words({U, 0, 16448, 32768})},
      {C("abcd"), C("ABCD"), {0, 1, 128, 255}, Words({0, 129, 16448, 32768})},
      {C("fRGB"),
       C("prgb"),
       Floats({9, 0.5f / 255.0f, 0.5f, 1.5f}),
       {0, 1, 128, 255}},
      {C("fRGB"), C("pABC"), Floats({9, 1.0f, 0.5f, -2.0f}),
       Words({U, 32768, 16384, 0})},
      {C("pABC"), C("3CLR"), Words({9, 1, 2, 3}), Words({1, 2, 3})},
      {C("3CLR"), C("PRGB"), Words({1, 2, 3}), Words({0, 1, 2, 3})},
      {C("cmyk"), C("cmyw"), {0, 1, 254, 255}, {255, 254, 1, 0}},
      {C("g8w0"), C("g8k0"), {3}, {252}},
      {C("4CLR"), C("CMYK"), Words({1, 2, 3, 4}), Words({1, 2, 3, 4})},
      {C("PXYZ"), C("CS06"), Words({9, 1, 2, 3}), Words({1, 2, 3, U})},
      {C("CS06"), C("PXYZ"), Words({1, 2, 3, 4}), Words({U, 1, 2, 3})},
      {C("7clr"), C("CS0B"), {1, 2, 3, 4, 5, 6, 7}, {1, 2, 3, 4, 5, 6, 7, u}},
      {C("CS0D"),
       C("9clr"),
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
       {1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {C("G15K"), C("g8k0"), Words({16384}), {128}},
      {C("G15K"), C("prgb"), Words({32768}), {0, 255, 255, 255}},
      {C("2CLR"), C("2clr"), Words({128, 40000}), {1, 255}},
      {C("5CLR"),
       C("5clr"),
       Words({0, 64, 65, 16384, 32767}),
       {0, 0, 1, 128, 255}},
      {C("pABC"), C("pabc"), Words({9, 0, 16384, 32768}), {0, 0, 128, 255}},
      {C("CMYK"), C("cmyk"), Words({0, 1, 32704, 32768}), {0, 0, 255, 255}},
      {C("PLAB"),
       C("plab"),
       Words({9, 32768, 16384, 32703}),
       {0, 255, 128, 255}},
      {C("PLAB"), C("plab"), Words({9, 0, 63, 64}), {0, 0, 0, 1}},
      {C("g8k0"), C("G15K"), {255}, Words({32768})},
      {C("g8k0"), C("PRGB"), {1}, Words({U, 129, 129, 129})},
      {C("g8k0"), C("prgb"), {7}, {0, 7, 7, 7}},
      {C("G15K"), C("PRGB"), Words({40000}), Words({U, 40000, 40000, 40000})},
      {C("Fclr"),
       C("FCLR"),
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 255},
       Words({0, 129, 257, 386, 514, 643, 771, 900, 1028, 1157, 1285, 1414,
              1542, 1671, 32768})},
      {C("prgb"), C("PRGB"), {9, 0, 128, 255}, Words({U, 0, 16448, 32768})},
      {C("cmyk"), C("CMYK"), {0, 1, 128, 255}, Words({0, 129, 16448, 32768})},
      {C("plab"),
       C("PLAB"),
       {9, 255, 128, 255},
       Words({U, 32768, 16384, 32640})},
      {C("XRGB"), C("pABC"), Words({9, 65535, 2, 32768}),
       Words({U, 32768, 1, 16384})},
      {C("G15K"), C("CS01"), Words({16384}), Words({32768, U, U, U})},
      {C("CS01"), C("G15K"), Words({32768, 1, 2, 3}), Words({16384})},
      {C("PRGB"), C("CS02"), Words({9, 1, 32767, 40000}),
       Words({2, 65533, 65535, U})},
      {C("CS07"), C("pABC"), Words({2, 65533, 65535, 9}),
       Words({U, 1, 32767, 32768})},
      {C("ABCD"), C("CS08"), Words({0, 1, 16384, 32768}),
       Words({0, 2, 32768, 65535})},
      {C("CS08"), C("ABCD"), Words({0, 2, 32768, 65535}),
       Words({0, 1, 16384, 32768})},
      {C("CMYK"), C("CS03"), Words({0, 16384, 32768, 50000}),
       Words({65535, 32768, 0, 0})},
      {C("CS03"), C("CMYK"), Words({65535, 32768, 0, 1}),
       Words({0, 16384, 32768, 32767})},
      {C("PLAB"), C("CS04"), Words({9, 32768, 16384, 32641}),
       Words({65535, 32896, 65535, U})},
      {C("CS04"), C("PLAB"), Words({65535, 32896, 0, 9}),
       Words({U, 32768, 16384, 0})},
      {C("PLAB"), C("CS05"), Words({9, 32768, 16384, 32768}),
       Words({65280, 32768, 65535, U})},
      {C("CS05"), C("PLAB"), Words({65280, 32768, 65535, 9}),
       Words({U, 32768, 16384, 32767})},
      {C("gfk0"), C("g8k0"), Floats({0.5f}), {128}},
      {C("gfk0"), C("G15K"), Floats({0.25f}), Words({8192})},
      {C("fRGB"), C("pabc"), Floats({9, -1.0f, 0.5f, 2.0f}), {0, 0, 128, 255}},
      {C("fRGB"), C("PRGB"), Floats({9, 1.0f, 0.5f, -2.0f}),
       Words({U, 32768, 16384, 0})},
      {C("g8k0"), C("gfk0"), {51}, Floats({0.2f})},
      {C("G15K"), C("gfk0"), Words({50000}), Floats({1.0f})},
      {C("prgb"),
       C("fRGB"),
       {9, 0, 51, 255},
       Cat(Words({U, U}), Floats({0.0f, 0.2f, 1.0f}))},
      {C("PRGB"), C("fRGB"), Words({9, 0, 16384, 65535}),
       Cat(Words({U, U}), Floats({0.0f, 0.5f, 1.0f}))},
      {C("fXYZ"), C("PXYZ"), Floats({9, 2.5f, 1.0f, -1.0f}),
       Words({U, 65535, 32768, 0})},
      {C("PXYZ"), C("fXYZ"), Words({9, 65535, 32768, 0}),
       Cat(Words({U, U}), Floats({65535.0f / 32768.0f, 1.0f, 0.0f}))},
  };
  // Every listed pair exists directly.
  std::set<std::pair<uint32_t, uint32_t>> pairs;
  for (int i = 0; i < ChrelLayoutPairCount(); ++i) {
    const ChrelLayoutPair p = ChrelLayoutPairAt(i);
    // A failed insert means the list names the same pair twice.
    EXPECT_TRUE(pairs.insert({p.source, p.destination}).second);
    EXPECT_EQ(
        ChrelWorkingLayout(p.source) == ChrelWorkingLayout(p.destination) ||
            ChrelLayoutPixelSize(p.source) > 0,
        true);
  }
  EXPECT_EQ(pairs.size(), 111u);
  // The n-channel families: 15-to-8 rounding, 8-to-15 widening, and the
  // 8-bit colour records "CS09" to "CS13".
  for (int n = 2; n <= 15; ++n) {
    // The three- and four-channel codes have their own rows above, since they pair with other
    // layouts, such as "3CLR" with "pABC". The loop adds one case for n = 2 and four for each n
    // from 5 to 15, 45 in all.
    if (n == 3 || n == 4) continue;
    const uint32_t digit = uint32_t(n < 10 ? '0' + n : 'A' + n - 10);
    const uint32_t narrow = (digit << 24) | (C("0clr") & 0xFFFFFF);
    const uint32_t wide = (digit << 24) | (C("0CLR") & 0xFFFFFF);
    std::vector<uint8_t> bytes, words;
    for (int k = 0; k < n; ++k) {
      // The largest sample is 14 * 18 = 252, so it still fits a byte. Because widening and
      // rounding back is exact, the same two buffers serve for both directions.
      bytes.push_back(uint8_t(k * 18));
      words = Cat(words, Words({Widen8To15(uint32_t(k * 18))}));
    }
    cases.push_back({wide, narrow, words, bytes});
    // Two channels only narrow; they have neither a widening pair nor a "CS" record in this
    // family.
    if (n == 2) continue;
    cases.push_back({narrow, wide, bytes, words});
    // Five channels give 9, hence "CS09", and fifteen give 19, which is 13 in hexadecimal, hence
    // "CS13".
    const int index = n + 4;
    const uint32_t record =
        (C("CS00") & 0xFFFF0000) | (uint32_t('0' + index / 16) << 8) |
        uint32_t(index % 16 < 10 ? '0' + index % 16 : 'A' + index % 16 - 10);
    std::vector<uint8_t> padded = bytes;
    // Records hold 8 bytes for up to eight channels and 16 beyond that. The tail carries the
    // unwritten mark, so the narrowing to a record must leave it alone, and the way back must
    // ignore it.
    padded.resize(n <= 8 ? 8 : 16, 0xA5);
    cases.push_back({narrow, record, bytes, padded});
    cases.push_back({record, narrow, padded, bytes});
  }
  std::set<std::pair<uint32_t, uint32_t>> covered;
  for (const PairCase& c : cases) {
    covered.insert({c.from, c.to});
    SCOPED_TRACE(testing::Message() << std::hex << c.from << " -> " << c.to);
    EXPECT_TRUE(pairs.count({c.from, c.to}));
    // These are ASSERTs because the kernel reads and writes by the layout's size; going on with a
    // shorter buffer would run past its end.
    ASSERT_EQ(c.in.size(), size_t(ChrelLayoutPixelSize(c.from)));
    ASSERT_EQ(c.out.size(), size_t(ChrelLayoutPixelSize(c.to)));
    // Filled with the same byte that marks unwritten places in the expected pixel, so a stray
    // write to padding shows as a difference.
    std::vector<uint8_t> out(c.out.size(), 0xA5);
    // Calls the single-pair entry so that a chained route cannot stand in for a missing direct
    // pair.
    ASSERT_TRUE(ConvertLayoutPair(c.in.data(), out.data(), 1, c.from, c.to, 0,
                                  context));
    std::vector<uint8_t> want = c.out;
    // Only the expectation is adapted to the active table; the input and the kernel's output stay
    // as they are.
    if (SSE2Table()) SSE2Padding(c.from, c.to, c.in.data(), want.data());
    EXPECT_EQ(out, want);
  }
  EXPECT_EQ(covered, pairs);
  // Every pair runs on a few pixels, plain and dithered, within its sizes.
  for (int i = 0; i < ChrelLayoutPairCount(); ++i) {
    const ChrelLayoutPair p = ChrelLayoutPairAt(i);
    const size_t inSize = size_t(ChrelLayoutPixelSize(p.source));
    const size_t outSize = size_t(ChrelLayoutPixelSize(p.destination));
    // 0x40 in each byte reads as the word 16448, about half of full scale, and as a float slightly
    // above 3, which has to be clamped on the way to a narrower form.
    std::vector<uint8_t> in(inSize * 3, 0x40), out(outSize * 3);
    const uint32_t before = context.ditherState;
    EXPECT_TRUE(ConvertLayoutPair(in.data(), out.data(), 3, p.source,
                                  p.destination, 1, context));
    // The state carries on from pair to pair, so it is compared with its value just before the
    // call. It must move exactly for the pairs listed as dithering; the generator's long period
    // rules out a return to the same state after a few draws.
    EXPECT_EQ(context.ditherState != before, p.dithers);
  }
}

// TEST_P bodies run only for the parameters of an instantiation, unlike the plain TEST cases
// above.
TW_KERNEL_TABLE_STATES(LayoutTest);

}  // namespace layout_convert_test
