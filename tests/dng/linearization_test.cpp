/*
 * Checks how a negative's raw stage 1 samples become stage 2 samples: an optional lookup table,
 * subtraction of a black built from a repeating pattern plus row and column deltas, scaling to the
 * white level, and clamping. The scaling tests share one path: RowImage builds the raw image, the
 * negative takes levels and image, Linearize finishes the parse and builds stage 2, and Sample16
 * or SampleFloat reads it back. Refusal tests call the library steps themselves, to pin down which
 * one throws. Further tests examine dng_linearization_info directly: its rounding of blacks and
 * its parsing of tables from a stream.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/base/dng_memory.h"
#include "dng/image/dng_image.h"
#include "dng/image/dng_simple_image.h"
#include "dng/io/dng_ifd.h"
#include "dng/io/dng_info.h"
#include "dng/io/dng_stream.h"
#include "dng/io/dng_tag_types.h"
#include "dng/negative/dng_linearization_info.h"
#include "dng/negative/dng_negative.h"

namespace linearization_test {

// A one-row raw image with the given samples, stored as `pixelType`.
std::unique_ptr<dng_image> RowImage(dng_host& host,
                                    const std::vector<uint32_t>& samples,
                                    uint32_t pixelType, uint32_t rows = 1) {
  // The width follows from the sample list; when there are several rows, they repeat the same
  // list.
  const int32_t width = int32_t(samples.size());
  auto image =
      host.MakeImage(dng_rect_int32(0, 0, int32_t(rows), width), 1, pixelType);
  dng_pixel_buffer buffer;
  // The cast is unchecked, so the helpers rely on the host making a dng_simple_image. The buffer
  // points into the image's own memory, which is why writing through it fills the image.
  static_cast<dng_simple_image&>(*image).GetPixelBuffer(buffer);
  for (uint32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < width; ++c) {
      const uint32_t v = samples[size_t(c)];
      if (pixelType == kPixelType_uint8)
        *buffer.DirtyPixel_uint8(int32_t(r), c) = uint8_t(v);
      else if (pixelType == kPixelType_uint16)
        *buffer.DirtyPixel_uint16(int32_t(r), c) = uint16_t(v);
      else
        *buffer.DirtyPixel_uint32(int32_t(r), c) = v;
    }
  }
  return image;
}

// Linearises the negative's stage 1 into a new image of `pixelType`.
std::unique_ptr<dng_image> Linearize(dng_host& host, dng_negative& negative,
                                     uint32_t pixelType = kPixelType_uint16) {
  // Callers put levels, deltas, table and raw image into the negative first, because both this
  // step and the build work from it.
  negative.GetLinearizationInfo()->FinishParse(host, negative);
  negative.BuildStage2Image(host, pixelType);
  // Moving out of the holder gives the caller ownership and leaves the negative without a stage 2
  // image.
  return std::move(negative.Stage2ImageHolder());
}

// Reads one sample through a 16-bit pointer. The pixel type is not checked, so the image must have
// been built as kPixelType_uint16.
uint32_t Sample16(const dng_image& image, int32_t row, int32_t col,
                  uint32_t plane = 0) {
  dng_pixel_buffer buffer;
  static_cast<const dng_simple_image&>(image).GetPixelBuffer(buffer);
  return *buffer.ConstPixel_uint16(row, col, plane);
}

// The counterpart of Sample16 for images built as kPixelType_real32.
float SampleFloat(const dng_image& image, int32_t row, int32_t col) {
  dng_pixel_buffer buffer;
  static_cast<const dng_simple_image&>(image).GetPixelBuffer(buffer);
  return *buffer.ConstPixel_real32(row, col);
}

// With black 0 and white 4095 the factor is 65535 / 4095, about 16.004, so 1 becomes 16. Inputs
// above the white, such as 5000, clamp to 65535 instead of wrapping.
TEST(Linearization, WhiteAndBlackScaleTo16Bits) {
  struct Case {
    uint32_t in;
    uint32_t out;
  };
  // 2048 x 65535 / 4095 = 32775.50, plus 0.5 and truncated.
  const Case cases[] = {{0, 0},        {1, 16},       {2048, 32776},
                        {4095, 65535}, {5000, 65535}, {65535, 65535}};
  std::vector<uint32_t> samples;
  for (const Case& c : cases) samples.push_back(c.in);

  for (uint32_t pixelType : {kPixelType_uint16, kPixelType_uint8}) {
    dng_host host;
    auto negative = host.MakeNegative();
    negative->SetWhiteLevel(4095);
    negative->SetBlackLevel(0);
    std::vector<uint32_t> in = samples;
    if (pixelType == kPixelType_uint8) {
      // 8-bit data takes the black-table path; only values up to 255 exist.
      in = {0, 1, 255};
    }
    negative->SetStage1Image(RowImage(host, in, pixelType));
    auto stage2 = Linearize(host, *negative);
    ASSERT_EQ(stage2->Bounds(), dng_rect_int32(0, 0, 1, int32_t(in.size())));
    for (size_t j = 0; j < in.size(); ++j) {
      // The 8-bit inputs do not line up with the case table, so their results come from the
      // formula: 255 x 16.0037 + 0.5 truncates to 4081. The table stays in use for 16-bit data, so
      // that path is checked against literal numbers.
      const uint32_t expected =
          uint32_t(std::floor(in[j] * 65535.0 / 4095.0 + 0.5));
      EXPECT_EQ(Sample16(*stage2, 0, int32_t(j)),
                pixelType == kPixelType_uint16 ? cases[j].out : expected)
          << "type " << pixelType << " value " << in[j];
    }
  }
}

TEST(Linearization, BlacksClampAtZeroOnEveryPath) {
  // 1 x 1 black (lookup only), 2 x 2 blacks (2-D table), 8-bit (1-D table)
  // and float output: samples under the black give 0, over the white 1.
  struct Case {
    uint32_t srcType;
    uint32_t dstType;
    bool quad;
  };
  const Case cases[] = {{kPixelType_uint16, kPixelType_uint16, false},
                        {kPixelType_uint16, kPixelType_uint16, true},
                        {kPixelType_uint8, kPixelType_uint16, false},
                        {kPixelType_uint16, kPixelType_real32, true},
                        {kPixelType_uint32, kPixelType_uint16, false}};
  for (const Case& c : cases) {
    dng_host host;
    auto negative = host.MakeNegative();
    // A range of 128: the scale is exact in float.
    negative->SetWhiteLevel(178);
    // Four equal quad blacks mean the same as a single black of 50, but they force the patterned
    // path, so one expected list serves both.
    if (c.quad)
      negative->SetQuadBlacks(50, 50, 50, 50);
    else
      negative->SetBlackLevel(50);
    // Two rows, so that both rows of the quad pattern are exercised.
    negative->SetStage1Image(
        RowImage(host, {0, 40, 50, 114, 178, 255}, c.srcType, 2));
    auto stage2 = Linearize(host, *negative, c.dstType);
    // Fractions of the full range: 114 is (114 - 50) / 128 = 0.5, 178 is the white itself, and 255
    // lies above it. In 16 bits, 0.5 becomes 0.5 x 65535 + 0.5 = 32768.
    const double expected[] = {0, 0, 0, 0.5, 1, 1};
    for (int32_t j = 0; j < 6; ++j) {
      for (int32_t row = 0; row < 2; ++row) {
        if (c.dstType == kPixelType_real32)
          EXPECT_FLOAT_EQ(SampleFloat(*stage2, row, j), float(expected[j]));
        else
          EXPECT_EQ(Sample16(*stage2, row, j),
                    uint32_t(expected[j] * 65535.0 + 0.5))
              << c.srcType << " " << c.quad << " " << j;
      }
    }
  }
}

// The four blacks are given row by row, so sample (0, 0) uses 100 and (1, 1) uses 400. A constant
// input of 600 makes the black the sole cause of differences: 500 / 700 gives about 46810.7 and
// 200 / 700 about 18724.3. The tolerance of 0.51 is half a step of rounding plus a little for
// inexact arithmetic.
TEST(Linearization, QuadBlacksFollowThePattern) {
  dng_host host;
  auto negative = host.MakeNegative();
  negative->SetWhiteLevel(1100);
  negative->SetQuadBlacks(100, 200, 300, 400);
  negative->SetStage1Image(
      RowImage(host, {600, 600, 600, 600}, kPixelType_uint16, 2));
  auto stage2 = Linearize(host, *negative);
  // The largest black (400) sets the range: 1100 - 400 = 700.
  const double black[2][2] = {{100, 200}, {300, 400}};
  for (int32_t r = 0; r < 2; ++r)
    for (int32_t c = 0; c < 4; ++c)
      EXPECT_NEAR(double(Sample16(*stage2, r, c)),
                  (600 - black[r][c % 2]) / 700.0 * 65535.0, 0.51)
          << r << "," << c;
}

TEST(Linearization, RowAndColumnDeltasAddToTheBlack) {
  dng_host host;
  auto negative = host.MakeNegative();
  // The area is top, left, bottom, right: rows 1 to 2 and columns 2 to 5 of a 4 x 7 raw image. The
  // zeros in the raw rows lie outside it, so a wrong column origin would show up in the result.
  negative->SetActiveArea(dng_rect_int32(1, 2, 3, 6));
  negative->SetWhiteLevel(1000);
  negative->SetBlackLevel(100);
  // The deltas are multiples of 1/256, so rounding the blacks leaves them unchanged. They are
  // counted from the corner of the active area, not of the raw image.
  const double rows[] = {10.0, -20.0};
  const double cols[] = {0.0, 5.5, -7.25, 30.0};
  negative->SetRowBlackDeltas(rows, 2);
  negative->SetColumnBlackDeltas(cols, 4);
  negative->SetStage1Image(
      RowImage(host, {0, 0, 500, 500, 500, 500, 0}, kPixelType_uint16, 4));
  auto stage2 = Linearize(host, *negative);
  // Stage 2 starts at (0, 0) whatever the position of the active area.
  ASSERT_EQ(stage2->Bounds(), dng_rect_int32(0, 0, 2, 4));

  // Range: white minus the largest black (100 + 30 + 10).
  const double range = 1000.0 - 140.0;
  // Sample (0, 3) has the largest black, 100 + 10 + 30, and gives 360 / 860 x 65535, about
  // 27433.3.
  for (int32_t r = 0; r < 2; ++r)
    for (int32_t c = 0; c < 4; ++c)
      EXPECT_NEAR(double(Sample16(*stage2, r, c)),
                  (500 - 100 - rows[r] - cols[c]) / range * 65535.0, 0.51)
          << r << "," << c;
}

TEST(Linearization, TableIndicesPastTheEndUseTheLastEntry) {
  dng_host host;
  auto negative = host.MakeNegative();
  auto table = host.AllocateBlock(100 * 2);
  uint16_t* entries = static_cast<uint16_t*>(table->Data());
  // Entry j holds j x 100, so the last of the 100 entries is 9900.
  for (uint32_t j = 0; j < 100; ++j) entries[j] = uint16_t(j * 100);
  negative->SetLinearizationTable(std::move(table));
  // Black 0 and white 65535 make the scaling an identity, so the output is the table entry itself.
  negative->SetWhiteLevel(65535);
  negative->SetBlackLevel(0);
  negative->SetStage1Image(
      RowImage(host, {5, 98, 99, 100, 5000, 65535}, kPixelType_uint16));
  auto stage2 = Linearize(host, *negative);
  const uint32_t expected[] = {500, 9800, 9900, 9900, 9900, 9900};
  for (int32_t j = 0; j < 6; ++j)
    EXPECT_EQ(Sample16(*stage2, 0, j), expected[j]) << j;
}

// The range is only 0.5, so 101 is already twice the range above the black and has to saturate at
// 65535, while 100 and below give 0.
TEST(Linearization, TinyRangesSaturateInsteadOfOverflowing) {
  // White a fraction above a patterned black: 24.8 entries of
  // scale x value x 65535 x 256 lie far outside 32 bits.
  dng_host host;
  auto negative = host.MakeNegative();
  negative->SetQuadBlacks(100, 100, 100, 100);
  negative->SetWhiteLevel(100.5);
  negative->SetStage1Image(
      RowImage(host, {0, 99, 100, 101, 200, 65535}, kPixelType_uint16, 2));
  auto stage2 = Linearize(host, *negative);
  const uint32_t expected[] = {0, 0, 0, 65535, 65535, 65535};
  for (int32_t r = 0; r < 2; ++r)
    for (int32_t j = 0; j < 6; ++j)
      EXPECT_EQ(Sample16(*stage2, r, j), expected[j]) << j;
}

TEST(Linearization, WhiteNotAboveBlackIsRefusedBeforeWriting) {
  dng_host host;
  auto negative = host.MakeNegative();
  negative->SetWhiteLevel(100);
  // White equal to black leaves a range of zero, which cannot be divided by.
  negative->SetBlackLevel(100);
  negative->SetStage1Image(RowImage(host, {1, 2, 3}, kPixelType_uint16));
  negative->GetLinearizationInfo()->FinishParse(host, *negative);
  auto stage2 =
      host.MakeImage(dng_rect_int32(0, 0, 1, 3), 1, kPixelType_uint16);
  // The fill value marks the destination, so the check after the error can tell whether the
  // samples were touched.
  stage2->FillConstant(777, stage2->Bounds());
  try {
    // Called directly, not through the helper above, so that the test still holds the destination
    // after the exception.
    negative->GetLinearizationInfo()->Linearize(host, *negative->Stage1Image(),
                                                *stage2);
    ADD_FAILURE() << "no error";
  } catch (const dng_exception& e) {
    EXPECT_EQ(e.ErrorCode(), dng_error_malformed);
  }
  EXPECT_EQ(Sample16(*stage2, 0, 1), 777u);
}

// The raw image and levels are valid here; the 8-bit destination is the reason for refusal. That
// is a mistake of the calling code and not of the file, hence dng_error_program and not
// dng_error_malformed.
TEST(Linearization, UnsupportedPixelTypesAreProgramErrors) {
  dng_host host;
  auto negative = host.MakeNegative();
  negative->SetWhiteLevel(1000);
  negative->SetStage1Image(RowImage(host, {1, 2}, kPixelType_uint16));
  negative->GetLinearizationInfo()->FinishParse(host, *negative);
  auto stage2 = host.MakeImage(dng_rect_int32(0, 0, 1, 2), 1, kPixelType_uint8);
  try {
    negative->GetLinearizationInfo()->Linearize(host, *negative->Stage1Image(),
                                                *stage2);
    ADD_FAILURE() << "no error";
  } catch (const dng_exception& e) {
    EXPECT_EQ(e.ErrorCode(), dng_error_program);
  }
}

TEST(Linearization, ActiveAreaOutsideTheRawImageIsRefused) {
  dng_host host;
  auto negative = host.MakeNegative();
  // The area claims 2 x 10 pixels, but the raw image has 1 x 3.
  negative->SetActiveArea(dng_rect_int32(0, 0, 2, 10));
  negative->SetWhiteLevel(1000);
  negative->SetStage1Image(RowImage(host, {1, 2, 3}, kPixelType_uint16));
  try {
    negative->BuildStage2Image(host, kPixelType_uint16);
    ADD_FAILURE() << "no error";
  } catch (const dng_exception& e) {
    EXPECT_EQ(e.ErrorCode(), dng_error_malformed);
  }
}

TEST(Linearization, TooFewDeltasAreRefused) {
  dng_host host;
  auto negative = host.MakeNegative();
  negative->SetWhiteLevel(1000);
  const double cols[] = {1.0, 2.0};
  // Two deltas for an image three columns wide, so the last column would have none.
  negative->SetColumnBlackDeltas(cols, 2);
  negative->SetStage1Image(RowImage(host, {1, 2, 3}, kPixelType_uint16));
  // Outside the try block on purpose: an exception here would fail the test, so the refusal has to
  // come from building stage 2.
  negative->GetLinearizationInfo()->FinishParse(host, *negative);
  try {
    negative->BuildStage2Image(host, kPixelType_uint16);
    ADD_FAILURE() << "no error";
  } catch (const dng_exception& e) {
    EXPECT_EQ(e.ErrorCode(), dng_error_malformed);
  }
}

// The denominator starts at 256 and halves while black x denominator is not below 30000 x 65536 =
// 1966080000. For 20000000, 128 gives 2560000000, still too large, and 64 gives 1280000000, which
// fits. Halving stops at 1, even for 1e12.
TEST(Linearization, RoundBlacksChoosesTheDenominator) {
  struct Case {
    double black;
    int32_t denominator;
  };
  // 30000 x 65536 / 256 = 7680000.
  const Case cases[] = {{4000.3, 256},
                        {7679999.0, 256},
                        {7680000.0, 128},
                        {20000000.0, 64},
                        {1e12, 1}};
  for (const Case& c : cases) {
    dng_linearization_info info;
    // The black sits in plane 2, so looking at the first plane alone would miss it.
    info.fBlackLevel[0][0][2] = c.black;
    info.RoundBlacks();
    EXPECT_EQ(info.fBlackDenom, c.denominator) << c.black;
  }

  // Negative pattern blacks become 0; deltas keep their sign.
  dng_host host;
  auto negative = host.MakeNegative();
  const double deltas[] = {-3.3, 2.0};
  // No FinishParse follows, so these checks need the setters themselves to leave rounded values
  // behind.
  negative->SetRowBlackDeltas(deltas, 2);
  negative->SetBlackLevel(-5.0);
  const dng_linearization_info& info = *negative->GetLinearizationInfo();
  EXPECT_EQ(info.fBlackLevel[0][0][0], 0.0);
  EXPECT_EQ(info.RowBlacks()[0], -845.0 / 256.0);  // -3.3 rounded to 1/256
  // Deltas can be negative and come back as signed ratios, while pattern blacks come back as
  // unsigned ones. Both keep the common denominator: 0 is 0/256, not reduced.
  EXPECT_EQ(info.RowBlackRatio(0), dng_ratio_s32(-845, 256));
  EXPECT_EQ(info.BlackLevelRatio(0, 0, 0), dng_ratio_u32(0, 256));
}

TEST(Linearization, MaxBlackLevelTakesEachPhaseLargestDelta) {
  dng_linearization_info info;
  // With a repeat of two columns, even columns belong to phase 0 and odd ones to phase 1. The sums
  // are 10 + 7 = 17 and 20 - 2 = 18. Adding the largest delta to the largest black would give 27,
  // a black that no pixel has.
  info.fBlackLevelRepeatRows = 1;
  info.fBlackLevelRepeatCols = 2;
  info.fBlackLevel[0][0][0] = 10;
  info.fBlackLevel[0][1][0] = 20;
  // Columns of phase 0: -1, 7; phase 1: -5, -2.
  dng_host host;
  info.fBlackDeltaH = host.AllocateBlock(4 * sizeof(double));
  const double cols[] = {-1, -5, 7, -2};
  std::memcpy(info.fBlackDeltaH->Data(), cols, sizeof(cols));
  // Phase 0 adds 7 to 10, phase 1 adds -2 to 20.
  EXPECT_EQ(info.MaxBlackLevel(0), 18.0);
  // Plane 1 has no pattern blacks set, so they count as 0 and the larger of 0 + 7 and 0 - 2
  // remains.
  EXPECT_EQ(info.MaxBlackLevel(1), 7.0);
}

// Levels round to the nearest integer: 4095.4 gives 4095 and 4095.5 gives 4096. With a plane
// argument the setter changes that plane alone; without one the level reaches plane 3 too.
TEST(Linearization, WhiteLevelOfTheNegative) {
  dng_host host;
  auto negative = host.MakeNegative();
  EXPECT_EQ(negative->WhiteLevel(0), 65535u);
  negative->SetWhiteLevel(4095.4, 1);
  EXPECT_EQ(negative->WhiteLevel(0), 65535u);
  EXPECT_EQ(negative->WhiteLevel(1), 4095u);
  negative->SetWhiteLevel(4095.5);
  EXPECT_EQ(negative->WhiteLevel(3), 4096u);
}

// A parsed file whose main directory is `ifd`.
void MainDirectory(dng_info& info, std::unique_ptr<dng_ifd> ifd) {
  info.fIFD[0] = std::move(ifd);
  info.fIFDCount = 1;
  info.fMainIndex = 0;
}

TEST(Linearization, ParsesTablesFromTheStream) {
  // Big-endian bytes: a 3-entry table at 0, two SHORT column deltas at 6,
  // two RATIONAL row deltas at 10.
  const uint8_t bytes[] = {0x00, 0x01, 0x01, 0x00, 0xFF, 0xFF,  // 1, 256, 65535
                           0x00, 0x02, 0x00, 0x05,              // 2, 5
                           0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02,
                           0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x01, 0x00};
  dng_stream stream(bytes, sizeof(bytes));
  // The order has to be set before parsing. Read the other way round, the first entry would be 256
  // and the second 1.
  stream.SetBigEndian(true);

  auto ifd = std::make_unique<dng_ifd>();
  ifd->fActiveArea = dng_rect_int32(1, 2, 3, 4);
  ifd->fLinearizationTableCount = 3;
  ifd->fLinearizationTableOffset = 0;
  ifd->fBlackLevelDeltaHType = ttShort;
  ifd->fBlackLevelDeltaHCount = 2;
  ifd->fBlackLevelDeltaHOffset = 6;
  ifd->fBlackLevelDeltaVType = ttRational;
  ifd->fBlackLevelDeltaVCount = 2;
  ifd->fBlackLevelDeltaVOffset = 10;
  ifd->fBlackLevel[0][0][0] = 12.3;
  ifd->fWhiteLevel[0] = 4000.0;
  dng_info info;
  MainDirectory(info, std::move(ifd));

  dng_host host;
  dng_linearization_info lin;
  lin.ParseFromInfo(host, stream, info);
  EXPECT_EQ(lin.fActiveArea, dng_rect_int32(1, 2, 3, 4));
  ASSERT_TRUE(lin.fLinearizationTable);
  // Three entries of two bytes. The values below are compared in the machine's own byte order, so
  // parsing must have swapped where needed.
  ASSERT_EQ(lin.fLinearizationTable->ByteCount(), 6u);
  const uint16_t* table =
      static_cast<const uint16_t*>(lin.fLinearizationTable->Data());
  EXPECT_EQ(table[0], 1);
  EXPECT_EQ(table[1], 256);
  EXPECT_EQ(table[2], 65535);
  ASSERT_EQ(lin.ColumnBlackCount(), 2u);
  EXPECT_EQ(lin.ColumnBlacks()[1], 5.0);
  ASSERT_EQ(lin.RowBlackCount(), 2u);
  // The rationals are numerator then denominator: 3 / 2 and 1 / 256. Both survive rounding to
  // 1/256 exactly.
  EXPECT_EQ(lin.RowBlacks()[0], 1.5);
  EXPECT_EQ(lin.RowBlacks()[1], 1.0 / 256.0);
  // Blacks are rounded after the parse.
  EXPECT_EQ(lin.fBlackLevel[0][0][0], 3149.0 / 256.0);
  EXPECT_EQ(lin.fWhiteLevel[0], 4000.0);
}

TEST(Linearization, TablesBeyondTheStreamAreRefusedBeforeAllocating) {
  const uint8_t bytes[16] = {};
  struct Case {
    const char* what;
    // Lambdas without captures convert to this plain function pointer, so a case changes just the
    // fields it is about in an otherwise default directory.
    void (*edit)(dng_ifd&);
    int32_t error;
  };
  const Case cases[] = {
      {"table past the end",
       [](dng_ifd& i) {
         // Nine entries need 18 bytes, two more than the stream has.
         i.fLinearizationTableCount = 9;
         i.fLinearizationTableOffset = 0;
       },
       dng_error_past_end},
      {"table offset past the end",
       [](dng_ifd& i) {
         i.fLinearizationTableCount = 2;
         i.fLinearizationTableOffset = 1u << 30;
       },
       dng_error_past_end},
      {"table too long", [](dng_ifd& i) { i.fLinearizationTableCount = 65537; },
       dng_error_malformed},
      {"huge delta count",
       [](dng_ifd& i) {
         i.fBlackLevelDeltaHType = ttDouble;
         // At 8 bytes per double this asks for 34359738360 bytes, a size that does not fit in 32
         // bits.
         i.fBlackLevelDeltaHCount = 0xFFFFFFFFu;
         i.fBlackLevelDeltaHOffset = 0;
       },
       dng_error_past_end},
      {"delta of an unknown type",
       [](dng_ifd& i) {
         // Without a known type the size of an element is unknown, so the count cannot be checked
         // against the stream.
         i.fBlackLevelDeltaVType = 99;
         i.fBlackLevelDeltaVCount = 1;
       },
       dng_error_malformed},
  };
  for (const Case& c : cases) {
    dng_stream stream(bytes, sizeof(bytes));
    auto ifd = std::make_unique<dng_ifd>();
    c.edit(*ifd);
    dng_info info;
    MainDirectory(info, std::move(ifd));
    dng_host host;
    dng_linearization_info lin;
    try {
      lin.ParseFromInfo(host, stream, info);
      ADD_FAILURE() << c.what << " accepted";
    } catch (const dng_exception& e) {
      EXPECT_EQ(e.ErrorCode(), c.error) << c.what;
    }
  }
}

}  // namespace linearization_test
