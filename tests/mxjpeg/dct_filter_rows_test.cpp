// The DCT encode filter's row pipeline: conversion, edge and bottom fill,
// restart markers, the forward DCT and the dead-zone coder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "dct_filter_util.h"
#include "mxjpeg/zigzag.h"

namespace mxtest {
namespace dct_filter_rows_test {

using MXJPEG::DCTEncodeFilter;
namespace tables = MXJPEG::dct_encode;

// Where a block's missing samples come from, by valid count n.
constexpr int kFill[8][8] = {{},
                             {0, 0, 0, 0, 0, 0, 0, 0},
                             {0, 1, 1, 0, 0, 1, 1, 0},
                             {0, 1, 2, 0, 0, 2, 1, 0},
                             {0, 1, 2, 3, 3, 2, 1, 0},
                             {0, 1, 2, 3, 4, 2, 1, 0},
                             {0, 1, 2, 3, 4, 5, 1, 0},
                             {0, 1, 2, 3, 4, 5, 6, 0}};

// Converts image rows [0, count) into the strips as the pipeline would,
// without coding.
void ConvertRows(DCTEncodeFilter& f, const Image& image, int count) {
  // Image rows are packed without padding, so this is both the copy length and the distance
  // between rows.
  const size_t rowBytes = size_t(image.width) * image.planes;
  for (int y = 0; y < count; ++y) {
    std::memcpy(f.fRowBuffer.get(), image.pixels.data() + y * rowBytes,
                rowBytes);
    // The precise form stores samples with 8 fraction bits, the other stores plain 8-bit values;
    // the filter's flag decides which one fits its strips.
    if (f.fHighPrecision)
      MXJPEG::DCTEncodeConvertRowPrecise(f);
    else
      MXJPEG::DCTEncodeConvertRow(f);
    // The conversion leaves the counters to its caller. Without this step every row would land on
    // the same strip row. The counter is not wrapped here, so count must stay within one MCU row.
    ++f.fRowInMCU;
    ++f.fRowsDone;
  }
}

// Converts every row of `image`, then completes the last MCU row.
void ConvertAndFinish(OpenFilter& filter, const Image& image) {
  ASSERT_NE(filter.input, nullptr);
  ConvertRows(filter.F(), image, image.height);
  // Relies on the row counters left by ConvertRows to know how many rows of the MCU row are
  // missing.
  MXJPEG::DCTEncodeFinishRows(filter.F());
}

TEST(DCTFilterRows, PartialBlocksAreFilledByTheMirrorTable) {
  for (int n = 1; n <= 7; ++n) {
    SCOPED_TRACE("valid " + std::to_string(n));
    // The first block is full and the second holds n real samples, so one image row is enough to
    // test a whole row of the table.
    const Image image = PatternImage(8 + n, 1, 1, uint32_t(n));
    OpenFilter filter(ParamsFor(image, 1.0, false, 2));
    ASSERT_NE(filter.input, nullptr);
    ConvertRows(filter.F(), image, 1);
    const uint16_t* row = filter.F().StripRow(0, 0);
    for (int x = 0; x < 8 + n; ++x) EXPECT_EQ(row[x], image.At(x, 0, 0));
    // The table counts within the block, hence the 8 added on both sides. For n = 3, k = 5 it
    // gives 2, so sample 13 must equal sample 10.
    for (int k = n; k < 8; ++k)
      EXPECT_EQ(row[8 + k], image.At(8 + kFill[n][k], 0, 0)) << k;
  }
}

TEST(DCTFilterRows, NineWideRowsRepeatTheirLastSampleInEveryComponent) {
  const Image image = PatternImage(9, 1, 3, 3);
  OpenFilter filter(ParamsFor(image, 1.0, false, 0));
  ASSERT_NE(filter.input, nullptr);
  ConvertRows(filter.F(), image, 1);
  for (int c = 0; c < 3; ++c) {
    const uint16_t* row = filter.F().StripRow(c, 0);
    // Nine columns leave one valid sample in the second block, and the table's row for 1 is all
    // zeros, so samples 9 to 15 copy sample 8.
    for (int k = 1; k < 8; ++k) EXPECT_EQ(row[8 + k], row[8]) << c;
  }
}

TEST(DCTFilterRows, ABlockColumnWithoutImageRepeatsTheLastFilledOne) {
  // 17 columns at 2x2: luma covers 18 (the last pixel twice), its fourth
  // block column holds no image column.
  const Image image = PatternImage(17, 2, 3, 5);
  OpenFilter filter(ParamsFor(image, 1.0, true, 0));
  ASSERT_NE(filter.input, nullptr);
  DCTEncodeFilter& f = filter.F();
  // An MCU is 16 luma samples wide at 2x2, so 17 columns need two of them.
  ASSERT_EQ(f.fComponents[0].stripWidth, 32);
  ConvertRows(f, image, 2);
  for (int r = 0; r < 2; ++r) {
    const uint16_t* y = f.StripRow(0, r);
    EXPECT_EQ(y[17], y[16]);  // the repeated last pixel
    // Samples 16 and 17 are the valid pair of the third block; sample 18, for example, takes the
    // value of 17.
    for (int k = 2; k < 8; ++k) EXPECT_EQ(y[16 + k], y[16 + kFill[2][k]]);
    // The fourth block has no valid sample to mirror, so it copies the third, fill included.
    for (int k = 0; k < 8; ++k) EXPECT_EQ(y[24 + k], y[16 + k]);
  }
  // Chroma: 9 pairs in 16 samples.
  const uint16_t* cb = f.StripRow(1, 0);
  for (int k = 1; k < 8; ++k) EXPECT_EQ(cb[8 + k], cb[8]);
}

TEST(DCTFilterRows, ShortLastMCURowFillsItsBlockRowAndZeroesTheRest) {
  // Three rows at 2x2: the last row is repeated to complete its pair, then
  // luma rows 4..7 mirror rows 3..0 and block row 1 is zero; chroma has
  // two rows.
  const Image image = PatternImage(16, 3, 3, 9);
  OpenFilter filter(ParamsFor(image, 1.0, true, 0));
  ConvertAndFinish(filter, image);
  DCTEncodeFilter& f = filter.F();
  // Three image rows plus the repeated one: finishing completes the row pair and advances the
  // counter.
  EXPECT_EQ(f.fRowInMCU, 4);
  const int width = f.fComponents[0].stripWidth;
  // Copies one strip row at its component's own width, since chroma strips are narrower than luma
  // at 2x2.
  auto rowOf = [&](int c, int r) {
    const uint16_t* p = f.StripRow(c, r);
    return std::vector<uint16_t>(p, p + f.fComponents[c].stripWidth);
  };
  EXPECT_EQ(rowOf(0, 3), rowOf(0, 2));
  for (int k = 4; k < 8; ++k) EXPECT_EQ(rowOf(0, k), rowOf(0, kFill[4][k]));
  for (int r = 8; r < 16; ++r)
    EXPECT_EQ(rowOf(0, r), std::vector<uint16_t>(size_t(width), 0)) << r;
  for (int c = 1; c < 3; ++c)
    for (int k = 2; k < 8; ++k)
      EXPECT_EQ(rowOf(c, k), rowOf(c, kFill[2][k])) << c << " " << k;
}

TEST(DCTFilterRows, GreyLastBlockRowMirrorsItsOwnRows) {
  const Image image = PatternImage(8, 5, 1, 2);
  OpenFilter filter(ParamsFor(image, 1.0, false, 2));
  ConvertAndFinish(filter, image);
  DCTEncodeFilter& f = filter.F();
  // Rows 5, 6 and 7 mirror rows 2, 1 and 0. The 16 bytes are the 8 two-byte samples of one row.
  for (int k = 5; k < 8; ++k)
    EXPECT_EQ(std::memcmp(f.StripRow(0, k), f.StripRow(0, kFill[5][k]), 16), 0);
}

TEST(DCTFilterRows, PureRedConvertsToTheTableValues) {
  struct Case {
    double qFactor;
    bool subsample;
    // Luma is 0.299 * 255 = 76.2, or 19519 when scaled by 256. Cr is 128 + 127.5 = 255.5, which
    // the 8-bit form has to hold as 255, while the precise form keeps it in full: 255.5 * 256 =
    // 65408.
    uint16_t y, cb, cr;
  } cases[] = {
      {1.0, false, 76, 85, 255},          // per pixel
      {1.0, true, 76, 85, 255},           // pair tables, then row pairs
      {0.1, false, 19519, 21753, 65408},  // 8 fraction bits
      {0.1, true, 19519, 21753, 65408},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.qFactor) + (c.subsample ? " 2x2" : ""));
    Image red = MakeImage(4, 2, 3);
    for (int i = 0; i < 8; ++i) red.pixels[size_t(i) * 3] = 255;
    OpenFilter filter(ParamsFor(red, c.qFactor, c.subsample, 0));
    ASSERT_NE(filter.input, nullptr);
    ConvertRows(filter.F(), red, 2);
    EXPECT_EQ(filter.F().StripRow(0, 0)[0], c.y);
    EXPECT_EQ(filter.F().StripRow(0, 1)[3], c.y);
    // Column 1 of row 0 exists in both samplings: at 2x2 the 4x2 image has just two chroma
    // samples, and this is the last.
    EXPECT_EQ(filter.F().StripRow(1, 0)[1], c.cb);
    EXPECT_EQ(filter.F().StripRow(2, 0)[1], c.cr);
  }
}

TEST(DCTFilterRows, SubsampledChromaIsTheAverageOfEachSquare) {
  // Without the transform the 1x1 components take the rounded mean of
  // each pair of columns, then of each pair of rows.
  Image image = MakeImage(2, 2, 3);
  // The second component's values, row by row: 10 and 21 above 30 and 41.
  const uint8_t second[4] = {10, 21, 30, 41};
  for (int i = 0; i < 4; ++i) {
    image.pixels[size_t(i) * 3] = uint8_t(i);
    image.pixels[size_t(i) * 3 + 1] = second[i];
    image.pixels[size_t(i) * 3 + 2] = 200;
  }
  OpenFilter filter(ParamsFor(image, 1.0, true, 3));
  ASSERT_NE(filter.input, nullptr);
  ASSERT_EQ(filter.F().fConvertMode, MXJPEG::kDCTConvertSubsample);
  ConvertRows(filter.F(), image, 2);
  // The first component keeps full resolution, so the lower right pixel still holds its own value,
  // 3.
  EXPECT_EQ(filter.F().StripRow(0, 1)[1], 3);
  // (10 + 21 + 1) / 2 = 16, (30 + 41 + 1) / 2 = 36, (16 + 36 + 1) / 2 = 26.
  EXPECT_EQ(filter.F().StripRow(1, 0)[0], 26);
  EXPECT_EQ(filter.F().StripRow(2, 0)[0], 200);
}

TEST(DCTFilterRows, RestartMarkersFollowEveryMCURowButTheLast) {
  struct Case {
    int width, height, planes;
    // Restart markers number from 0 to 7 and start over. 80 rows make ten MCU rows and so nine
    // markers, the ninth being 0xD0 again; a single MCU row has none.
    std::vector<uint8_t> markers;
  } cases[] = {
      {24, 24, 3, {0xD0, 0xD1}},  // interval 3 on 3 MCU columns
      {8, 80, 1, {0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD0}},
      {24, 8, 3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const Image image = PatternImage(c.width, c.height, c.planes);
    const FilterRun run =
        RunFilter(image, ParamsFor(image, 1.0, false, c.planes == 3 ? 0 : 2));
    ASSERT_EQ(run.closeResult, 0) << run.error;
    EXPECT_EQ(ReadLayout(run.jpeg).scanMarkers, c.markers);
    // The independent decoder must also accept the marker positions without a warning.
    EXPECT_EQ(ReferenceDecodeStored(run.jpeg).warnings, 0);
  }
}

TEST(DCTFilterRows, UntransformedLayoutsDecodeToTheirSamples) {
  // Without the colour transform the stored components are the samples
  // themselves, whatever the count and sampling.
  struct Case {
    int planes;
    bool subsample;
    int16_t mode;
  } cases[] = {{1, true, 1}, {2, false, 0}, {3, true, 3},
               {4, true, 0}, {4, false, 2}, {3, false, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.planes) + " colours, mode " +
                 std::to_string(c.mode));
    // Neither 37 nor 21 is a multiple of 8, so partial blocks occur on both edges in each layout.
    const Image image = PatternImage(37, 21, c.planes, 4);
    const FilterRun run =
        RunFilter(image, ParamsFor(image, 0.3, c.subsample, c.mode));
    ASSERT_EQ(run.closeResult, 0) << run.error;
    ASSERT_NO_THROW((void)ReferenceDecode(run.jpeg));
    const StoredDecode stored = ReferenceDecodeStored(run.jpeg);
    EXPECT_EQ(stored.warnings, 0);
    ASSERT_EQ(stored.image.planes, c.planes);
    // Averaged components lose detail before any quantisation, so the subsampled cases get a lower
    // limit.
    EXPECT_GE(PSNR(stored.image, image), c.subsample ? 30.0 : 35.0);
  }
}

// The textbook DCT with the output's scale: F(k) × 2 × OutputScale(k).
double ScaledDCT(const double* x, int k) {
  const double pi = std::acos(-1.0);
  // k counts in natural order, row times 8 plus column, not in zigzag order.
  const int u = k / 8, v = k % 8;
  double sum = 0;
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c)
      sum += (x[r * 8 + c] - 128.0) * std::cos((2 * r + 1) * u * pi / 16) *
             std::cos((2 * c + 1) * v * pi / 16);
  // The zero frequency in each direction carries a factor of 1/sqrt(2), as the orthonormal
  // transform requires.
  const double cu = u ? 1 : std::sqrt(0.5), cv = v ? 1 : std::sqrt(0.5);
  return 0.25 * cu * cv * sum * 2.0 * tables::OutputScale(k);
}

TEST(DCTFilterRows, ForwardDCTMatchesTheDefinitionInBothPrecisions) {
  uint32_t state = 12345;
  for (int trial = 0; trial < 40; ++trial) {
    uint16_t eight[64], precise[64];
    double value[64];
    for (int i = 0; i < 64; ++i) {
      // A linear congruential generator: the test takes its top byte below because the low bits
      // repeat after short periods.
      state = state * 1664525u + 1013904223u;
      // Trials 0 and 1 are flat blocks at the two ends of the range, 2 and 3 are checkerboards of
      // opposite phase, and the rest are random.
      const int v = trial < 2   ? (trial == 0 ? 0 : 255)
                    : trial < 4 ? (((i / 8 + i % 8 + trial) & 1) ? 255 : 0)
                                : int(state >> 24);
      eight[i] = uint16_t(v);
      // Adds a random fraction byte below the sample, except at 255, so that the largest value
      // stays 255 * 256 = 65280.
      precise[i] = uint16_t(v * 256 + (state >> 8 & 0xFF) * (v < 255));
      value[i] = v;
    }
    int32_t out8[64], outP[64];
    MXJPEG::DCTEncodeFDCT(eight, 8, false, out8);
    MXJPEG::DCTEncodeFDCT(precise, 8, true, outP);
    for (int k = 0; k < 64; ++k) {
      // The output amount that stands for one quantiser step of 1; dividing by it gives every
      // frequency the same tolerance despite their different scales.
      const double unit = 2.0 * tables::OutputScale(k);
      // Within a third of a quantiser step of 1.
      EXPECT_NEAR(out8[k] / unit, ScaledDCT(value, k) / unit, 0.35)
          << trial << " " << k;
      double fine[64];
      for (int i = 0; i < 64; ++i) fine[i] = precise[i] / 256.0;
      EXPECT_NEAR(outP[k] / unit, ScaledDCT(fine, k) / unit, 0.35)
          << trial << " " << k;
    }
  }
}

TEST(DCTFilterRows, FlatBlockHasOnlyItsLevelShiftedDC) {
  uint16_t flat[64];
  for (uint16_t& s : flat) s = 255;
  int32_t out[64];
  MXJPEG::DCTEncodeFDCT(flat, 8, false, out);
  // The level shift is taken off the DC term after summing: 2^29 is 64 * 128 * 65536, which leaves
  // 64 * 127 * 65536.
  EXPECT_EQ(out[0], 64 * 255 * 65536 - (1 << 29));
  for (int k = 1; k < 64; ++k) EXPECT_EQ(out[k], 0) << k;
}

// The bits one block should code to, from the filter's own code tables.
class ExpectedBits {
 public:
  explicit ExpectedBits(const DCTEncodeFilter& f) : f_(f) {}
  void Symbol(bool dc, int symbol) {
    const MXJPEG::DCTHuffmanCodes& codes =
        dc ? *f_.fDCCodes[0] : *f_.fACCodes[0];
    // A length of 0 marks a symbol that the table has no code for.
    ASSERT_GT(codes.length[symbol], 0);
    bits_.Put(codes.code[symbol], codes.length[symbol]);
  }
  void Value(int value, int category) {
    // Category 0 has no extra bits. Negative values are sent as the low bits of value - 1: -11 in
    // category 4 gives -12 & 15 = 4, or 0100, while 5 in category 3 is simply 101.
    if (category)
      bits_.Put(
          uint32_t(value < 0 ? value - 1 : value) & ((1u << category) - 1),
          category);
  }
  Bytes Finish() { return bits_.Finish(); }

 private:
  // Reads the code tables of the live filter, so the filter must outlive this object.
  const DCTEncodeFilter& f_;
  BitWriter bits_;
};

TEST(DCTFilterRows, CoefficientsInsideTheDeadZoneCodeAsDCAndEOB) {
  OpenFilter filter(Params(8, 8, 1, 1.0, false, 2));
  ASSERT_NE(filter.input, nullptr);
  DCTEncodeFilter& f = filter.F();
  const auto& divisor = f.fDivisor[0];
  const auto& threshold = f.fThreshold[0];
  // With a dead zone wider than half a step, plain rounding would keep some coefficients that the
  // coder has to drop, so the test can tell the two rules apart.
  ASSERT_GT(threshold[63], divisor[63]);  // capped: the dead zone is wider

  int32_t block[64] = {};
  block[0] = 5 * 2 * divisor[0] + 3;  // quantises to 5
  // Divisors and thresholds are indexed in coding order, the block in natural order, hence the
  // zigzag lookup. These are the largest magnitudes that vanish: the zone stops short of
  // +threshold but includes -threshold.
  for (int j = 1; j < 64; ++j)
    block[MXJPEG::kZigZag[j]] = (j & 1) ? threshold[j] - 1 : -threshold[j];
  MXJPEG::DCTEncodeCodeBlocks(f, 0, block);
  // Pushes the last partial byte out, without which the sink would lack the end of the block.
  f.FlushBits();
  ExpectedBits expected(f);
  // The predictor starts at 0, so the difference is 5, which needs 3 bits.
  expected.Symbol(true, 3);
  expected.Value(5, 3);
  expected.Symbol(false, 0x00);
  EXPECT_EQ(filter.sink.Take(), expected.Finish());
  // The predictor must hold the quantised DC, ready for the next block's difference.
  EXPECT_EQ(f.fComponents[0].predictor, 5);
}

TEST(DCTFilterRows, CoefficientsAtTheThresholdAreCodedWithTheirRuns) {
  OpenFilter filter(Params(8, 8, 1, 1.0, false, 2));
  ASSERT_NE(filter.input, nullptr);
  DCTEncodeFilter& f = filter.F();
  // A predictor other than zero shows that the difference is coded: -4 - 7 = -11.
  f.fComponents[0].predictor = 7;
  const auto& d = f.fDivisor[0];
  const auto& t = f.fThreshold[0];
  int32_t block[64] = {};
  block[0] = -(4 * 2 * d[0]);  // -4, difference -11
  block[MXJPEG::kZigZag[3]] = t[3];
  // One beyond -threshold, because -threshold itself still falls in the dead zone.
  block[MXJPEG::kZigZag[21]] = -t[21] - 1;
  block[MXJPEG::kZigZag[63]] = t[63] + 7 * 2 * d[63];
  MXJPEG::DCTEncodeCodeBlocks(f, 0, block);
  f.FlushBits();

  auto q = [&](int j, int64_t x) {
    // The divisor is half a step, so adding it before dividing by the whole step rounds to
    // nearest. With a divisor of 10, 29 gives 39 / 20 = 1 and 30 gives 2. Negative values go
    // through the same rounding as magnitudes, which keeps both signs symmetric.
    return int(x >= 0 ? (x + d[j]) / (2 * d[j]) : -((d[j] - x) / (2 * d[j])));
  };
  auto category = [](int v) {
    int n = 0;
    // Counts the bits of the magnitude: 11 is 1011 in binary, so category 4.
    for (v = std::abs(v); v; v >>= 1) ++n;
    return n;
  };
  ExpectedBits expected(f);
  expected.Symbol(true, 4);
  expected.Value(-11, 4);
  const int q3 = q(3, t[3]), q21 = q(21, -int64_t(t[21]) - 1);
  const int q63 = q(63, t[63] + 7 * 2 * int64_t(d[63]));
  // The high half of the symbol is the run of zeros, here positions 1 and 2, and the low half is
  // the category.
  expected.Symbol(false, (2 << 4) | category(q3));
  expected.Value(q3, category(q3));
  expected.Symbol(false, (15 << 4) | 0);  // 17 zeros before 21: ZRL ...
  expected.Symbol(false, (1 << 4) | category(q21));
  expected.Value(q21, category(q21));
  expected.Symbol(false, 0xF0);  // 41 zeros before 63
  expected.Symbol(false, 0xF0);
  // The 41 zeros are 16 + 16 + 9: the two symbols before this one cover 32 of them and this one
  // carries the remaining 9.
  expected.Symbol(false, (9 << 4) | category(q63));
  expected.Value(q63, category(q63));
  EXPECT_EQ(filter.sink.Take(), expected.Finish());  // no EOB at 63
}

TEST(DCTFilterRows, ALargeCoefficientWithoutASymbolFails) {
  // A pixel checkerboard at QFactor 3.0: AC code set 0 holds no size
  // 7, which its highest frequency needs.
  Image board = MakeImage(8, 8, 1);
  // Alternating single pixels put the most energy into the highest frequency in both directions.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) board.At(x, y, 0) = ((x + y) & 1) ? 255 : 0;
  const FilterRun run = RunFilter(board, ParamsFor(board, 3.0, false, 2));
  // Through the whole filter the failure shows as a close result of -1 with a text, not as an
  // exception.
  EXPECT_EQ(run.closeResult, -1);
  EXPECT_EQ(run.error, "Event with no Huffcode in the table");
  // A finer factor has the symbol.
  const FilterRun fine = RunFilter(board, ParamsFor(board, 0.5, false, 2));
  EXPECT_EQ(fine.closeResult, 0) << fine.error;
}

TEST(DCTFilterRows, ACoefficientBeyondSizeTenHasNoSymbol) {
  // Size 11 would otherwise alias the symbol of the next run length.
  OpenFilter filter(Params(8, 8, 1, 0.025, false, 2));
  ASSERT_NE(filter.input, nullptr);
  DCTEncodeFilter& f = filter.F();
  int32_t block[64] = {};
  // Quantises to 1100, which lies between 1024 and 2047 and so needs 11 bits.
  block[MXJPEG::kZigZag[1]] = 1100 * 2 * f.fDivisor[0][1];
  // DCTEncodeCodeBlocks is called directly here, so its exception arrives unconverted and has to
  // be caught by the test.
  try {
    MXJPEG::DCTEncodeCodeBlocks(f, 0, block);
    ADD_FAILURE() << "coded";
  } catch (const MXJPEG::DCTEncodeFailure& failure) {
    EXPECT_EQ(failure.Text(), "Event with no Huffcode in the table");
  }
}

TEST(DCTFilterRows, SinkFailuresStopTheFilterWithTheirTexts) {
  struct Case {
    MemorySink::AtLimit atLimit;
    const char* text;
  } cases[] = {{MemorySink::AtLimit::kFail, "Target error prevents output"},
               {MemorySink::AtLimit::kEnd, "Target EOF prevents output"}};
  const Image image = PatternImage(64, 64, 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The sink stops at 700 bytes, less than this image produces at such a fine factor, so the
    // failure falls in the middle of the write.
    OpenFilter filter(ParamsFor(image, 0.1, false, 0), 700, c.atLimit);
    ASSERT_NE(filter.input, nullptr);
    // Takes an item size and a count in the manner of fwrite. With items of one byte the result is
    // the number of bytes taken, and a short count signals the failure.
    const size_t taken = MXJPEG::DCTEncodeWrite(
        image.pixels.data(), 1, image.pixels.size(), filter.input);
    EXPECT_LT(taken, image.pixels.size());
    // The text is read while the filter is still open, before the close below ends its use.
    EXPECT_EQ(MXJPEG::DCTEncodeErrorText(filter.input), c.text);
    EXPECT_EQ(MXJPEG::DCTEncodeClose(filter.input), -1);
  }
}

}  // namespace dct_filter_rows_test
}  // namespace mxtest
