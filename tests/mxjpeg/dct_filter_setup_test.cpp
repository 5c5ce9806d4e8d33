// The DCT encode filter's set-up: styles, tables, Huffman choices, marker
// segments and the failures of open and close.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "dct_filter_util.h"
#include "mxjpeg/zigzag.h"

namespace mxtest {
namespace dct_filter_setup_test {

using MXJPEG::DCTEncodeFilter;
using MXJPEG::DCTEncodeParams;
namespace tables = MXJPEG::dct_encode;

// The quantiser entry of zigzag position j from the definition.
int Quant(int base, int j, double qFactor, int ceiling) {
  // The factor becomes 16.16 fixed point by truncation, so 1.0 is 65536 and 1.01 is 66191. The
  // product below stays in 64 bits because q16 is int64_t.
  const int64_t q16 = int64_t(qFactor * 65536.0);
  // Adding 32768 before the shift rounds to the nearest whole step: base 16 at factor 3.0 gives
  // 48.
  int64_t quant = (base * q16 + 32768) >> 16;
  // Above factor 1.0 the DC step grows by only half the excess, again rounded: base 16 at 3.0 adds
  // (131072 * 16 + 65536) >> 17 = 16 and becomes 32. At exactly 1.0 both formulas return the base.
  if (j == 0 && q16 > 65536)
    quant = base + (((q16 - 65536) * base + 65536) >> 17);
  // The lower bound of 1 keeps a tiny or zero factor from producing a quantiser of 0.
  return int(std::clamp<int64_t>(quant, 1, ceiling));
}

// Checks all three arrays the filter derives for table t. fDQT and fDivisor use the quantiser
// after the per-position cap, while fThreshold uses the one before it, so a capped position has a
// threshold larger than its divisor. The ceiling is taken from the filter itself, so a test that
// cares about its value has to check fCeiling separately.
void ExpectTable(const DCTEncodeFilter& f, int t, int baseIndex,
                 const tables::QuantTable& cap, double qFactor) {
  const tables::QuantTable& base = tables::BaseTable(baseIndex);
  for (int j = 0; j < 64; ++j) {
    SCOPED_TRACE("table " + std::to_string(t) + " position " +
                 std::to_string(j));
    const int quant = Quant(base[j], j, qFactor, f.fCeiling);
    const int dqt = std::min<int>(quant, cap[j]);
    // Base tables and caps are indexed by zigzag position, but OutputScale takes row * 8 + column,
    // so j has to go through kZigZag first.
    const int scale = tables::OutputScale(MXJPEG::kZigZag[j]);
    EXPECT_EQ(f.fDQT[t][j], dqt);
    EXPECT_EQ(f.fDivisor[t][j], dqt * scale);
    EXPECT_EQ(f.fThreshold[t][j], quant * scale);
  }
}

TEST(DCTFilterSetup, BuiltInTablesStartAsWritten) {
  EXPECT_EQ(tables::BaseTable(6)[0], 16);  // E
  EXPECT_EQ(tables::BaseTable(6)[4], 12);
  EXPECT_EQ(tables::BaseTable(7)[7], 16);  // F
  EXPECT_EQ(tables::BaseTable(0)[63], 103);
  // Comparing addresses shows that the two indices share one table object, not merely equal
  // values.
  EXPECT_EQ(&tables::BaseTable(1), &tables::BaseTable(2));  // both B
  EXPECT_EQ(&tables::BaseTable(0), &tables::BaseTable(5));  // both A
  EXPECT_EQ(tables::LuminanceCap()[0], 255);
  EXPECT_EQ(tables::LuminanceCap()[1], 120);
  EXPECT_EQ(tables::ChrominanceCap()[1], 59);
  EXPECT_EQ(tables::ChrominanceCap()[63], 12);
}

// The scale table is symmetric in row and column except for one pair, where (6,5) is 111467 and
// (5,6) is 111468. The pair is pinned by value and left out of the symmetry loop; making the two
// equal would fail here.
TEST(DCTFilterSetup, OutputScalesHaveTheOneExceptionAtRowSixColumnFive) {
  EXPECT_EQ(tables::OutputScale(0), 262144);
  EXPECT_EQ(tables::OutputScale(6 * 8 + 5), 111467);
  EXPECT_EQ(tables::OutputScale(5 * 8 + 6), 111468);
  for (int r = 0; r < 8; ++r) {
    for (int c = 0; c < 8; ++c) {
      if ((r == 6 && c == 5) || (r == 5 && c == 6)) continue;
      EXPECT_EQ(tables::OutputScale(r * 8 + c), tables::OutputScale(c * 8 + r));
    }
  }
}

// One row of the style test: the first four fields are inputs, the rest are expectations. base0
// and base1 are the BaseTable indices for the luminance and chrominance tables.
struct StyleCase {
  double qFactor;
  int columns, rows;
  bool subsample;
  int style, base0, base1, ceiling;
};

TEST(DCTFilterSetup, QualityFactorAndSizeChooseStyleBasesAndCeiling) {
  const StyleCase cases[] = {
      {1.0, 100, 100, false, 0, 6, 0, 85},    // E and A
      {1.0, 100, 100, true, 0, 6, 3, 85},     // E and C
      {1.5, 100, 100, false, 18, 7, 1, 93},   // F and B
      {1.5, 100, 100, true, 18, 7, 4, 93},    // F and D
      {0.025, 1300, 8, false, 18, 7, 1, 85},  // wide: style 18 anyway
      {1.0, 1300, 8, true, 18, 7, 4, 85},
      {1.0, 8, 1300, true, 18, 7, 4, 85},  // tall likewise
      {1.01, 64, 64, false, 0, 6, 0, 85},
      {1.02, 64, 64, false, 0, 6, 0, 90},
      {1.31, 64, 64, false, 0, 6, 0, 90},
      {1.32, 64, 64, false, 18, 7, 1, 93},
      {3.0, 64, 64, true, 18, 7, 4, 93},
  };
  for (const StyleCase& c : cases) {
    SCOPED_TRACE("QFactor " + std::to_string(c.qFactor) + " " +
                 std::to_string(c.columns) + "x" + std::to_string(c.rows));
    OpenFilter filter(Params(c.columns, c.rows, 3, c.qFactor, c.subsample));
    // ASSERT leaves the whole test, so F() is not reached without an open filter, and the
    // remaining cases are skipped too.
    ASSERT_NE(filter.input, nullptr) << filter.failure;
    const DCTEncodeFilter& f = filter.F();
    EXPECT_EQ(f.fQuantStyle, c.style);
    EXPECT_EQ(f.fCeiling, c.ceiling);
    EXPECT_EQ(f.fTableCount, 2);
    ExpectTable(f, 0, c.base0, tables::LuminanceCap(), c.qFactor);
    ExpectTable(f, 1, c.base1, tables::ChrominanceCap(), c.qFactor);
  }
}

// At factor 1.0 the scaling returns each base entry unchanged, so only the ceiling of 85 and the
// luminance cap can lower it. This states the expectation without going through Quant.
TEST(DCTFilterSetup, LuminanceAtUnitFactorIsTheBaseUnderBothCeilings) {
  OpenFilter filter(Params(200, 120, 3, 1.0));
  ASSERT_NE(filter.input, nullptr);
  for (int j = 0; j < 64; ++j)
    EXPECT_EQ(filter.F().fDQT[0][j],
              std::min({int(tables::BaseTable(6)[j]), 85,
                        int(tables::LuminanceCap()[j])}));
}

TEST(DCTFilterSetup, CoarseFactorRaisesDCByHalfTheStepOfAC) {
  // Base F holds 16 at DC and at zigzag position 7.
  OpenFilter filter(Params(64, 64, 3, 3.0));
  ASSERT_NE(filter.input, nullptr);
  // DC: 16 plus half of the 32 that a full scaling by 3 would add.
  EXPECT_EQ(filter.F().fDQT[0][0], 32);
  // AC: the full 16 * 3, still below both the ceiling of 93 and the cap.
  EXPECT_EQ(filter.F().fDQT[0][7], 48);
  EXPECT_EQ(filter.F().fThreshold[0][7],
            48 * tables::OutputScale(MXJPEG::kZigZag[7]));
}

TEST(DCTFilterSetup, QualityFactorChoosesTheHuffmanCodeSets) {
  struct Case {
    double qFactor;
    int dc, ac;
  } cases[] = {{0.025, 6, 8},  {0.031, 6, 8},  {0.0313, 6, 6}, {0.1, 6, 6},
               {0.125, 4, 4},  {0.7499, 4, 4}, {0.75, 2, 2},   {1.45, 2, 2},
               {1.4532, 0, 0}, {3.0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("QFactor " + std::to_string(c.qFactor));
    OpenFilter filter(Params(32, 32, 3, c.qFactor));
    ASSERT_NE(filter.input, nullptr);
    const DCTEncodeFilter& f = filter.F();
    EXPECT_EQ(f.fDCSpec[0], c.dc);
    EXPECT_EQ(f.fDCSpec[1], c.dc + 1);
    EXPECT_EQ(f.fACSpec[0], c.ac);
    EXPECT_EQ(f.fACSpec[1], c.ac + 1);
  }
}

// A single component has nothing to subsample against, so the flag must not turn it into 2x2
// sampling. It still reaches the APP14 flags, because Params copies subsample into blend.
TEST(DCTFilterSetup, GreyWithTheSubsampleFlagIsOneFullSizeComponent) {
  OpenFilter filter(Params(37, 20, 1, 1.0, true, 2));
  ASSERT_NE(filter.input, nullptr);
  const DCTEncodeFilter& f = filter.F();
  EXPECT_EQ(f.fComponents[0].h, 1);
  EXPECT_EQ(f.fComponents[0].v, 1);
  EXPECT_EQ(f.fColorTransform, 0);
  EXPECT_EQ(f.fTableCount, 1);
  // The restart interval is one row of MCUs. With 1x1 sampling an MCU is 8 pixels wide, so 37
  // columns give 44 / 8 = 5.
  EXPECT_EQ(f.fRestartInterval, (37 + 7) / 8);
  EXPECT_EQ(f.fApp14Flags, 0x80000000u);  // blend is still recorded
}

TEST(DCTFilterSetup, ColourModesSetSubsamplingAndTransform) {
  // Here transform is the value requested in the parameters and colorTransform the one the filter
  // settles on; the other fields on that line are expected results as well.
  struct Case {
    int16_t colors, mode;
    uint8_t subsample, transform;
    int h0, colorTransform, tables, interval;
  } cases[] = {
      {3, 0, 1, 0, 2, 1, 2, 5},  // mode 0 turns the transform on
      {3, 1, 1, 0, 2, 0, 1, 5},  // unchanged
      {3, 1, 0, 1, 1, 1, 2, 9}, {3, 2, 1, 1, 1, 0, 1, 9},  // plain: neither
      {3, 3, 1, 1, 2, 0, 1, 5},  // subsampled, untransformed
      {4, 0, 1, 0, 2, 2, 2, 5},  // four colours: transform 2
      {2, 0, 0, 0, 1, 0, 1, 9},  // two colours: none
      {3, 7, 0, 0, 1, 1, 2, 9},  // an unknown mode counts as 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("colours " + std::to_string(c.colors) + " mode " +
                 std::to_string(c.mode));
    // The width of 65 makes the interval reveal the MCU size: (65 + 15) / 16 = 5 when subsampled,
    // (65 + 7) / 8 = 9 otherwise.
    DCTEncodeParams p = Params(65, 16, c.colors, 1.0, c.subsample, c.mode);
    // Params always asks for transform 1, so the case's own request has to be written over it.
    p.colorTransform = c.transform;
    OpenFilter filter(p);
    ASSERT_NE(filter.input, nullptr) << filter.failure;
    const DCTEncodeFilter& f = filter.F();
    EXPECT_EQ(f.fComponents[0].h, c.h0);
    // With four colours the last component is sampled like the first; with two or three it is a
    // 1x1 component.
    EXPECT_EQ(f.fComponents[c.colors - 1].h, c.colors == 4 ? c.h0 : 1);
    EXPECT_EQ(f.fColorTransform, c.colorTransform);
    EXPECT_EQ(f.fTableCount, c.tables);
    EXPECT_EQ(f.fRestartInterval, c.interval);
  }
}

TEST(DCTFilterSetup, HighPrecisionNeedsAFineFactorAndTheTransform) {
  struct Case {
    double qFactor;
    int16_t colors;
    bool subsample, precise;
  } cases[] = {{0.39, 3, false, true},
               {0.39, 3, true, true},
               {0.4, 3, false, false},
               {0.1, 1, false, false},
               {0.1, 4, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.qFactor) + " colours " +
                 std::to_string(c.colors));
    OpenFilter filter(Params(16, 16, c.colors, c.qFactor, c.subsample,
                             c.colors == 3 ? 0 : 2));
    ASSERT_NE(filter.input, nullptr);
    EXPECT_EQ(filter.F().fHighPrecision, c.precise);
    // The precision choice is also recorded in the stream, as bit 30 of the APP14 flags; bit 31 is
    // blend, which Params sets together with subsample.
    EXPECT_EQ((filter.F().fApp14Flags & 0x40000000u) != 0, c.precise);
    EXPECT_EQ((filter.F().fApp14Flags & 0x80000000u) != 0, c.subsample);
  }
}

// Open reports failure by returning null and filling the caller's string, since no filter exists
// yet to hold an error text. The size cases cover 0, a negative value and 65536, the first value
// too large for a 16-bit frame dimension.
TEST(DCTFilterSetup, BadParametersFailOpenWithTheirTexts) {
  struct Case {
    DCTEncodeParams params;
    const char* text;
  };
  // Colour mode 1 leaves the requested transform as it is. Mode 0 would replace it, and the bad
  // value would not reach the check.
  DCTEncodeParams transform2 = Params(8, 8, 3, 1.0, false, 1);
  transform2.colorTransform = 2;
  DCTEncodeParams transform9 = Params(8, 8, 1, 1.0, false, 1);
  transform9.colorTransform = 9;
  const Case cases[] = {
      {Params(8, 8, 0, 1.0), "Wrong number of colors!"},
      {Params(8, 8, 5, 1.0), "Wrong number of colors!"},
      {transform2, "Unusable ColorTransform=2"},
      {transform9, "Unusable ColorTransform=9"},
      {Params(0, 8, 3, 1.0), "Image size not [1..65535]"},
      {Params(65536, 8, 3, 1.0), "Image size not [1..65535]"},
      {Params(8, 0, 3, 1.0), "Image size not [1..65535]"},
      {Params(8, -3, 3, 1.0), "Image size not [1..65535]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    OpenFilter filter(c.params);
    EXPECT_EQ(filter.input, nullptr);
    EXPECT_EQ(filter.failure, c.text);
  }
}

// Converting NaN to an integer is undefined in C++, so it needs handling ahead of the fixed-point
// step. Both inputs are expected to end as factor 0, and the lower clamp then lifts the quantisers
// from 0 to 1.
TEST(DCTFilterSetup, NegativeAndNaNFactorsCountAsZero) {
  for (double q : {-1.0, std::nan("")}) {
    OpenFilter filter(Params(8, 8, 3, q));
    ASSERT_NE(filter.input, nullptr);
    EXPECT_EQ(filter.F().fQFactor16, 0);
    EXPECT_EQ(filter.F().fDQT[0][0], 1);
  }
}

// 1e12 times 65536 is far beyond 32 bits, so the sign check on fQFactor16 catches a wrapped
// conversion. Thresholds are compared because they are taken before the per-position cap: each
// must sit at the ceiling of 93, whereas fDQT may be lower, as with the chrominance cap of 12 at
// position 63.
TEST(DCTFilterSetup, HugeFactorsSaturateEveryTable) {
  OpenFilter filter(Params(8, 8, 3, 1e12));
  ASSERT_NE(filter.input, nullptr);
  const DCTEncodeFilter& f = filter.F();
  EXPECT_GT(f.fQFactor16, 0);
  for (int t = 0; t < 2; ++t)
    for (int j = 0; j < 64; ++j)
      EXPECT_EQ(f.fThreshold[t][j],
                93 * tables::OutputScale(MXJPEG::kZigZag[j]));
}

TEST(DCTFilterSetup, ClosingBeforeTheLastRowFails) {
  const Image image = PatternImage(16, 16, 3);
  OpenFilter filter(ParamsFor(image, 1.0, true, 0));
  ASSERT_NE(filter.input, nullptr);
  // Writes count elements in the manner of fwrite: 80 elements of 3 bytes are five of the sixteen
  // rows, all accepted. The shortage shows only at close.
  EXPECT_EQ(
      MXJPEG::DCTEncodeWrite(image.pixels.data(), 3, 16 * 5, filter.input),
      size_t(16 * 5));
  // Close leaves the filter object in place, so its text and state can still be read below.
  EXPECT_EQ(MXJPEG::DCTEncodeClose(filter.input), -1);
  EXPECT_EQ(MXJPEG::DCTEncodeErrorText(filter.input),
            "Premature close before EOI");
  // A failed filter takes nothing more.
  EXPECT_EQ(filter.input->fError, 1);
  // With no free room and the error set, the one-row write that follows must report 0 elements
  // taken.
  EXPECT_EQ(filter.input->fFree, 0);
  EXPECT_EQ(MXJPEG::DCTEncodeWrite(image.pixels.data(), 1, 48, filter.input),
            0u);
}

// The filter is told 8 rows and given 9 rows and one byte, 73 bytes in all. The image has 10 rows,
// so the source read stays inside its 80 bytes. Only a short count is required, not the exact
// place where the write stopped.
TEST(DCTFilterSetup, RowsBeyondTheAnnouncedOnesFail) {
  const Image image = PatternImage(8, 10, 1);
  OpenFilter filter(Params(8, 8, 1, 1.0, false, 2));
  ASSERT_NE(filter.input, nullptr);
  EXPECT_LT(
      MXJPEG::DCTEncodeWrite(image.pixels.data(), 1, 8 * 9 + 1, filter.input),
      size_t(8 * 9 + 1));
  EXPECT_EQ(MXJPEG::DCTEncodeErrorText(filter.input), "Assert failed");
}

TEST(DCTFilterSetup, EveryBuiltInCodeSetBuildsAPrefixCode) {
  // dc serves as a flag, first 1 for the DC sets and then 0 for the AC sets, and is passed to the
  // builder as such.
  for (int dc = 1; dc >= 0; --dc) {
    const int count = dc ? tables::kDCSpecCount : tables::kACSpecCount;
    for (int i = 0; i < count; ++i) {
      SCOPED_TRACE((dc ? "DC " : "AC ") + std::to_string(i));
      const tables::HuffmanSpec& spec =
          dc ? tables::DCSpec(i) : tables::ACSpec(i);
      MXJPEG::DCTHuffmanCodes codes;
      ASSERT_NO_THROW(MXJPEG::DCTEncodeBuildHuffman(spec, dc, codes));
      int total = 0;
      // bits[k] holds the number of codes of length k + 1, so their sum must equal the number of
      // symbols.
      for (uint8_t n : spec.bits) total += n;
      EXPECT_EQ(total, spec.count);
      // No code is a prefix of another, and none is all ones.
      for (int a = 0; a < spec.count; ++a) {
        const uint8_t sa = spec.symbols[a];
        const int la = codes.length[sa];
        ASSERT_GT(la, 0);
        // JPEG reserves the code made only of one bits, for example 111 at length 3.
        EXPECT_NE(codes.code[sa], (1u << la) - 1);
        for (int b = 0; b < spec.count; ++b) {
          const uint8_t sb = spec.symbols[b];
          const int lb = codes.length[sb];
          // Shorter codes are skipped because the same pair comes up again with a and b exchanged.
          // Equal lengths are kept: the shift is then 0 and the check demands distinct codes.
          if (a == b || lb < la) continue;
          // Dropping the extra low bits of the longer code leaves its first la bits. With a = 10
          // and b = 1011, the shift by 2 gives 10, which would make a prefix of b.
          EXPECT_NE(codes.code[sb] >> (lb - la), codes.code[sa]);
        }
      }
    }
  }
}

// An AC symbol holds the zero run in its high four bits and the coefficient size in its low four,
// so symbols 7 and 8 are sizes 7 and 8 with no run. Sets 0 and 1 stop at size 6, sets 2 and 3 at
// size 7. A length of 0 marks a symbol without a code, so these sets cannot encode larger
// coefficients.
TEST(DCTFilterSetup, LowACCodeSetsLackTheLargeSizes) {
  for (int i = 0; i < 4; ++i) {
    MXJPEG::DCTHuffmanCodes codes;
    MXJPEG::DCTEncodeBuildHuffman(tables::ACSpec(i), false, codes);
    const int missing = i < 2 ? 7 : 8;
    EXPECT_EQ(codes.length[missing], 0) << i;
    EXPECT_GT(codes.length[missing - 1], 0) << i;
  }
}

TEST(DCTFilterSetup, BadHuffmanCodeSetsFailWithTheirTexts) {
  const uint8_t symbols[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
  const uint8_t dc12[] = {12};
  const uint8_t ac11[] = {0x0B};
  const uint8_t acRun[] = {0x10};
  const uint8_t acZRL[] = {0x00, 0xF0};
  // A null text marks a specification that must build without throwing.
  struct Case {
    tables::HuffmanSpec spec;
    bool dc;
    const char* text;
  } cases[] = {
      {{{0, 4}, symbols, 4}, true, "Over-committed Huffman spec."},
      {{{2}, symbols, 2}, true, "Over-committed Huffman spec."},
      {{{0, 0, 0, 0, 13}, symbols, 13}, true, "Code table over 12 entries"},
      {{{1}, dc12, 1},
       true,
       "Unusable DC codeword mag. cat. >= 12 in HuffTables"},
      {{{1}, ac11, 1}, false, "Unusable AC codeword 11 in HuffTables"},
      {{{1}, acRun, 1}, false, "Unusable AC codeword 16 in HuffTables"},
      {{{0, 2}, acZRL, 2}, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "fine");
    MXJPEG::DCTHuffmanCodes codes;
    try {
      MXJPEG::DCTEncodeBuildHuffman(c.spec, c.dc, codes);
      // Reached only when nothing was thrown, so a case that expects a text fails here.
      EXPECT_EQ(c.text, nullptr);
    } catch (const MXJPEG::DCTEncodeFailure& failure) {
      ASSERT_NE(c.text, nullptr) << failure.Text();
      EXPECT_EQ(failure.Text(), c.text);
    }
  }
}

TEST(DCTFilterSetup, MarkerSegmentsFollowSOIInOrder) {
  const Image image = PatternImage(40, 24, 3);
  DCTEncodeParams p = ParamsFor(image, 1.0, true, 0);
  // A complete segment, marker included. Its length of 6 counts the two length bytes and the four
  // bytes after them. The filter copies it unchanged to just behind SOI.
  const Bytes app1 = {0xFF, 0xE1, 0x00, 0x06, 'T', 'w', 0x01, 0x02};
  p.markerData = app1.data();
  p.markerLength = int32_t(app1.size());
  const FilterRun run = RunFilter(image, p);
  ASSERT_TRUE(run.opened);
  ASSERT_EQ(run.closeResult, 0) << run.error;
  const Bytes& jpeg = run.jpeg;
  ASSERT_GT(jpeg.size(), 10u);
  EXPECT_EQ(Bytes(jpeg.begin(), jpeg.begin() + 10),
            (Bytes{0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x06, 'T', 'w', 0x01, 0x02}));

  const StreamLayout layout = ReadLayout(jpeg);
  // In order: SOI, the caller's APP1, APP14, DQT, SOF0, DRI, DHT and SOS.
  EXPECT_EQ(
      std::vector<uint8_t>(layout.order.begin(), layout.order.begin() + 8),
      (std::vector<uint8_t>{0xD8, 0xE1, 0xEE, 0xDB, 0xC0, 0xDD, 0xC4, 0xDA}));
  EXPECT_TRUE(layout.endsWithEOI);
  // The four bytes from 0x80 on are the APP14 flags with only the blend bit set, and the last byte
  // is the colour transform.
  EXPECT_EQ(layout.segments.at(0xEE),
            (Bytes{'N', 'e', 'l', 'v', 'o', 0x00, 0x64, 0x80, 0, 0, 0, 1}));
  const Bytes& dqt = layout.segments.at(0xDB);
  // Both tables share one segment, each with an identifier byte followed by 64 one-byte entries;
  // byte 65 is therefore the second identifier.
  ASSERT_EQ(dqt.size(), 2u * 65);
  EXPECT_EQ(dqt[0], 0);
  EXPECT_EQ(dqt[65], 1);
  // 8-bit samples, 24 rows, 40 columns, three components. The first is sampled 2x2 with quantiser
  // table 0, the other two 1x1 with table 1.
  EXPECT_EQ(layout.segments.at(0xC0),
            (Bytes{8, 0, 24, 0, 40, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1}));
  EXPECT_EQ(layout.segments.at(0xDD), (Bytes{0, 3}));  // (40 + 15) / 16
  // Component 1 uses Huffman tables 0 and the others tables 1, for DC and AC alike. The closing
  // 0x00, 0x3F, 0x00 is the full spectral range of a baseline scan.
  EXPECT_EQ(layout.segments.at(0xDA),
            (Bytes{3, 1, 0x00, 2, 0x11, 3, 0x11, 0x00, 0x3F, 0x00}));
  // DC tables, then AC tables, each with its code set.
  const Bytes& dht = layout.segments.at(0xC4);
  // Factor 1.0 selects code sets 2 and 3.
  const tables::HuffmanSpec* specs[] = {&tables::DCSpec(2), &tables::DCSpec(3),
                                        &tables::ACSpec(2), &tables::ACSpec(3)};
  // The high four bits are the class, 0 for DC and 1 for AC, and the low four the table number.
  const uint8_t ids[] = {0x00, 0x01, 0x10, 0x11};
  size_t at = 0;
  for (int i = 0; i < 4; ++i) {
    // The identifier and the 16 length counts must be present before they are read.
    ASSERT_LT(at + 17, dht.size());
    EXPECT_EQ(dht[at], ids[i]);
    EXPECT_EQ(Bytes(dht.begin() + long(at) + 1, dht.begin() + long(at) + 17),
              Bytes(specs[i]->bits.begin(), specs[i]->bits.end()));
    EXPECT_EQ(Bytes(dht.begin() + long(at) + 17,
                    dht.begin() + long(at) + 17 + specs[i]->count),
              Bytes(specs[i]->symbols, specs[i]->symbols + specs[i]->count));
    at += 17 + size_t(specs[i]->count);
  }
  // Nothing may follow the fourth table in the segment.
  EXPECT_EQ(at, dht.size());
}

// The subsample flag is set here too, yet the frame header shows 0x11 sampling and the restart
// interval is (20 + 7) / 8 = 3. Factor 0.5 selects code set 4.
TEST(DCTFilterSetup, GreyStreamHasOneTableOfEachKind) {
  const Image image = PatternImage(20, 10, 1);
  const FilterRun run = RunFilter(image, ParamsFor(image, 0.5, true, 2));
  ASSERT_EQ(run.closeResult, 0) << run.error;
  const StreamLayout layout = ReadLayout(run.jpeg);
  EXPECT_EQ(layout.segments.at(0xDB).size(), 65u);
  EXPECT_EQ(layout.segments.at(0xC0), (Bytes{8, 0, 10, 0, 20, 1, 1, 0x11, 0}));
  EXPECT_EQ(layout.segments.at(0xDD), (Bytes{0, 3}));
  const Bytes& dht = layout.segments.at(0xC4);
  EXPECT_EQ(dht[0], 0x00);
  // The AC table starts behind the DC table's identifier, 16 counts and symbols.
  EXPECT_EQ(dht[17 + tables::DCSpec(4).count], 0x10);
  EXPECT_EQ(layout.segments.at(0xEE).back(), 0);  // no transform
}

}  // namespace dct_filter_setup_test
}  // namespace mxtest
