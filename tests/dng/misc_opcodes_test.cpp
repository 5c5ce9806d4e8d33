/*
 * Checks the DNG opcodes that map, offset, scale or trim samples. Opcodes are either built in
 * memory or parsed from a hand-written byte stream, then applied to small images whose samples are
 * compared with worked values. A stream starts with three 32-bit words, the third giving the byte
 * count of the parameters after it. Refusals have two forms: bad stream data reports
 * dng_error_malformed, while bad constructor arguments report dng_error_program. The stage set on
 * an opcode and the pixel type asked for decide whether coefficients and deltas count in raw or
 * normalised units.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "dng/opcodes/dng_misc_opcodes.h"
#include "opcode_test_util.h"

using namespace optest;

namespace misc_opcodes_test {

// Copies the values into a block allocated by the host and passes ownership to the caller, which
// hands it on to an opcode. The size is in bytes, four per float; an empty vector asks for zero
// bytes and writes nothing.
std::unique_ptr<dng_memory_block> FloatTable(dng_host& host,
                                             const std::vector<float>& v) {
  auto block = host.AllocateBlock(uint32_t(4 * v.size()));
  for (size_t i = 0; i < v.size(); ++i)
    static_cast<float*>(block->Data())[i] = v[i];
  return block;
}

// Inputs 2 and 65535 lie past the two entries, so both give 200. The 44 bytes written back are a
// 4-byte size word, a 32-byte area, a 4-byte count and two 2-byte entries.
TEST(DngMapTable, ShortTableRepeatsItsLastEntry) {
  Fixture f;
  const uint16_t entries[2] = {100, 200};
  dng_opcode_MapTable opcode(f.host, dng_opcode_area(), entries, 2);
  EXPECT_EQ(opcode.Table()[0], 100);
  EXPECT_EQ(opcode.Table()[1], 200);
  EXPECT_EQ(opcode.Table()[65535], 200);

  auto image = f.Image(2, 2);
  Set16(*image, 0, 0, 0);
  Set16(*image, 0, 1, 1);
  Set16(*image, 1, 0, 2);
  Set16(*image, 1, 1, 65535);
  opcode.Apply(f.host, *f.negative, image);
  EXPECT_EQ(Get16(*image, 0, 0), 100);
  EXPECT_EQ(Get16(*image, 0, 1), 200);
  EXPECT_EQ(Get16(*image, 1, 0), 200);
  EXPECT_EQ(Get16(*image, 1, 1), 200);

  // Writes only the entries it was given.
  EXPECT_EQ(ParametersOf(opcode).size(), 4u + 36u + 4u);
}

// A stream may carry 1 to 65536 entries, one for each possible 16-bit sample at most. Both ends of
// the range and the counts just outside them are tried.
TEST(DngMapTable, EntryCountsWhenRead) {
  struct Case {
    uint32_t count;
    int32_t error;
  };
  for (const Case& c : {Case{0, dng_error_malformed}, Case{1, 0},
                        Case{65536, 0}, Case{65537, dng_error_malformed}}) {
    Fixture f;
    Bytes b;
    // The size word agrees with the count in each case, 32 bytes of area plus 4 of count plus the
    // entries, so a refusal can come only from the count itself.
    b.U32(0).U32(0).U32(36 + 2 * c.count).Area(0, 0, 0, 0).U32(c.count);
    // Entries run down from 65535, which makes the last one 65536 - count. With one entry the
    // repeated value is 65535; with 65536 entries the last slot holds 0.
    for (uint32_t i = 0; i < c.count; ++i) b.U16(uint16_t(65535 - i));
    OpcodeStream s(b);
    std::unique_ptr<dng_opcode_MapTable> opcode;
    EXPECT_EQ(ErrorOf([&] {
                opcode =
                    std::make_unique<dng_opcode_MapTable>(f.host, *s.stream);
              }),
              c.error)
        << c.count;
    // When the constructor throws, the assignment never happens and the pointer stays null, so the
    // table is checked just for the accepted counts.
    if (opcode) {
      EXPECT_EQ(opcode->Table()[65535], uint16_t(65536 - c.count));
    }
  }
  Fixture f;
  // The same empty table passed in memory is a caller's mistake, not bad file data, hence the
  // other error code.
  EXPECT_EQ(ErrorOf([&] {
              dng_opcode_MapTable(f.host, dng_opcode_area(), nullptr, 0);
            }),
            dng_error_program);
}

TEST(DngMapTable, PlanesAndPitchesSelectSamples) {
  Fixture f;
  const uint16_t entries[1] = {9};
  // Plane 1 of 3, every second row and third column from (1, 1).
  dng_opcode_MapTable opcode(
      f.host, dng_opcode_area(dng_rect_int32(1, 1, 6, 8), 1, 1, 2, 3), entries,
      1);
  // The half-open area covers rows 1 to 5 and columns 1 to 7, so the pitches pick rows 1, 3, 5 and
  // columns 1, 4, 7. The fill value 1 is past the single entry and therefore maps to 9.
  auto image = f.Image(7, 9, 3);
  image->FillConstant(1, image->Bounds());
  opcode.Apply(f.host, *f.negative, image);
  for (int32_t r = 0; r < 7; ++r)
    for (int32_t c = 0; c < 9; ++c)
      for (uint32_t p = 0; p < 3; ++p) {
        // Restates the selection from the coordinates alone, so that samples skipped by a pitch, a
        // plane or the area edge are checked for staying at 1.
        const bool selected = p == 1 && r >= 1 && r < 6 && (r - 1) % 2 == 0 &&
                              c >= 1 && c < 8 && (c - 1) % 3 == 0;
        EXPECT_EQ(Get16(*image, r, c, p), selected ? 9 : 1)
            << r << "," << c << "," << p;
      }
}

TEST(DngMapPolynomial, DegreeRules) {
  const double c[3] = {0.0, 1.0, 0.0};
  // Read: trailing zeros stay.
  Bytes b;
  // The parameters take 32 bytes of area, 4 of degree and 8 for each of degree + 1 coefficients.
  // That is 44 + 8 * degree, here 60, and writing adds the 4-byte size word.
  b.U32(0)
      .U32(0)
      .U32(44 + 16)
      .Area(0, 0, 0, 0)
      .U32(2)
      .F64(c[0])
      .F64(c[1])
      .F64(c[2]);
  OpcodeStream s(b);
  dng_opcode_MapPolynomial read(*s.stream);
  EXPECT_EQ(read.Degree(), 2u);
  EXPECT_EQ(ParametersOf(read).size(), 4u + 60u);
  // Built in memory: lowered.
  dng_opcode_MapPolynomial built(dng_opcode_area(), 2, c);
  // The coefficient of x squared is zero, so the degree drops from 2 to 1. The stream constructor
  // keeps it, which lets a parsed opcode be written back at its original size.
  EXPECT_EQ(built.Degree(), 1u);

  for (uint32_t degree : {9u}) {
    Bytes bad;
    // Size word and coefficient count are right for degree 9, which leaves the degree, above the
    // highest accepted value of 8, as the reason for refusal.
    bad.U32(0).U32(0).U32(44 + 8 * degree).Area(0, 0, 0, 0).U32(degree);
    for (uint32_t j = 0; j <= degree; ++j) bad.F64(0.0);
    OpcodeStream bs(bad);
    EXPECT_EQ(ErrorOf([&] { dng_opcode_MapPolynomial x(*bs.stream); }),
              dng_error_malformed);
  }
  Bytes wrongSize;
  // Degree 0 needs 44 bytes, but the size word claims 52. The mismatch alone must cause the
  // refusal.
  wrongSize.U32(0).U32(0).U32(44 + 8).Area(0, 0, 0, 0).U32(0).F64(0.5);
  OpcodeStream ws(wrongSize);
  EXPECT_EQ(ErrorOf([&] { dng_opcode_MapPolynomial x(*ws.stream); }),
            dng_error_malformed);
}

TEST(DngMapPolynomial, StageOneWorksOnRawValues) {
  Fixture f;
  // Identity at stage 1 on a 16-bit image.
  {
    const double c[2] = {0.0, 1.0};
    dng_opcode_MapPolynomial opcode(dng_opcode_area(), 1, c);
    opcode.SetStage(1);
    auto image = f.Image(1, 3);
    Set16(*image, 0, 0, 0);
    Set16(*image, 0, 1, 1234);
    Set16(*image, 0, 2, 65535);
    opcode.Apply(f.host, *f.negative, image);
    EXPECT_EQ(Get16(*image, 0, 0), 0);
    EXPECT_EQ(Get16(*image, 0, 1), 1234);
    EXPECT_EQ(Get16(*image, 0, 2), 65535);
  }
  // An offset of 655.35 raw units is 0.01 of the normalised range.
  {
    const double c[2] = {655.35, 1.0};
    dng_opcode_MapPolynomial opcode(dng_opcode_area(), 1, c);
    opcode.SetStage(1);
    // The pixel type sets the range by which stage 1 coefficients are rescaled, so this call comes
    // before the working coefficients are read. Coefficient j is multiplied by 65535 to the power
    // j - 1: 655.35 becomes 0.01 and the linear term stays 1.
    EXPECT_EQ(opcode.BufferPixelTypeFor(kPixelType_uint16), kPixelType_real32);
    EXPECT_FLOAT_EQ(opcode.WorkingCoefficient(0), 0.01f);
    EXPECT_FLOAT_EQ(opcode.WorkingCoefficient(1), 1.0f);
    auto image = f.Image(1, 2);
    Set16(*image, 0, 0, 1000);
    Set16(*image, 0, 1, 65500);
    opcode.Apply(f.host, *f.negative, image);
    // 1000 + 655.35 is 1655.35, and the tolerance of 1 allows for rounding. 65500 + 655.35 passes
    // the top of the range and is pinned to 65535.
    EXPECT_NEAR(Get16(*image, 0, 0), 1655, 1);
    EXPECT_EQ(Get16(*image, 0, 1), 65535);
  }
  // Higher terms scale by powers of the range.
  {
    const double c[3] = {0.0, 0.0, 1.0 / 65535.0};
    dng_opcode_MapPolynomial opcode(dng_opcode_area(), 2, c);
    opcode.SetStage(1);
    // The returned type is not needed here; the call prepares the working coefficients for 16-bit
    // data. The squared term is multiplied by 65535 once, giving 1.
    opcode.BufferPixelTypeFor(kPixelType_uint16);
    EXPECT_FLOAT_EQ(opcode.WorkingCoefficient(2), 1.0f);
  }
}

TEST(DngMapPolynomial, EightBitImagesOnlyAfterStageOne) {
  const double c[2] = {0.0, 1.0};
  dng_opcode_MapPolynomial opcode(dng_opcode_area(), 1, c);
  opcode.SetStage(1);
  EXPECT_EQ(ErrorOf([&] { opcode.BufferPixelTypeFor(kPixelType_uint8); }),
            dng_error_malformed);
  // The same opcode accepts the same pixel type once its stage changes, so the answer depends on
  // the stage at the time of the call.
  opcode.SetStage(2);
  EXPECT_EQ(opcode.BufferPixelTypeFor(kPixelType_uint8), kPixelType_real32);
}

TEST(DngMapPolynomial, EveryDegreeMatchesThePlainPolynomial) {
  Fixture f;
  const double c[9] = {0.05, 0.5,   0.25, -0.125, 0.0625,
                       0.03, -0.02, 0.01, 0.005};
  // None of the nine coefficients is zero, so no degree is lowered and each of the degrees 0 to 8
  // is really evaluated.
  for (uint32_t degree = 0; degree <= 8; ++degree) {
    dng_opcode_MapPolynomial opcode(dng_opcode_area(), degree, c);
    opcode.SetStage(3);
    auto image = f.Image(1, 4, 1, kPixelType_real32);
    const float x[4] = {0.0f, 0.3f, 0.7f, 1.0f};
    for (int32_t i = 0; i < 4; ++i) SetF(*image, 0, i, x[i]);
    opcode.Apply(f.host, *f.negative, image);
    for (int32_t i = 0; i < 4; ++i) {
      double y = 0.0;
      // Horner's rule in double precision, from the highest coefficient down, serves as the
      // reference. The results stay inside 0 to 1, peaking at 0.8 for degree 2 at x = 1, so the
      // pins are left to the cases below.
      for (int32_t j = int32_t(degree); j >= 0; --j) y = y * x[i] + c[j];
      y = std::min(std::max(y, 0.0), 1.0);
      EXPECT_NEAR(GetF(*image, 0, i), y, 1e-6) << "degree " << degree;
    }
  }
  // Degree 1 without a constant: no lower pin needed, or all zero.
  const double up[2] = {0.0, 3.0};
  const double down[2] = {0.0, -1.0};
  dng_opcode_MapPolynomial rise(dng_opcode_area(), 1, up);
  dng_opcode_MapPolynomial fall(dng_opcode_area(), 1, down);
  auto image = f.Image(1, 2, 1, kPixelType_real32);
  SetF(*image, 0, 0, 0.25f);
  SetF(*image, 0, 1, 0.5f);
  // 0.25 * 3 is 0.75, while 0.5 * 3 is 1.5 and gets pinned to 1. The falling opcode then works on
  // these results, so its first sample is -0.75 before the lower pin makes it 0.
  rise.Apply(f.host, *f.negative, image);
  EXPECT_FLOAT_EQ(GetF(*image, 0, 0), 0.75f);
  EXPECT_FLOAT_EQ(GetF(*image, 0, 1), 1.0f);
  fall.Apply(f.host, *f.negative, image);
  EXPECT_FLOAT_EQ(GetF(*image, 0, 0), 0.0f);
}

TEST(DngDeltaPerRow, TableMustFitTheArea) {
  // Area (0, 0, 10, 5) with row pitch 2 has five selected rows.
  for (uint32_t count : {4u, 5u, 6u}) {
    Fixture f;
    Bytes b;
    // The size word follows the count, so the tables of 4 and 6 entries are well formed on their
    // own and fail only against the five rows 0, 2, 4, 6 and 8.
    b.U32(0)
        .U32(0)
        .U32(36 + 4 * count)
        .Area(0, 0, 10, 5, 0, 1, 2, 1)
        .U32(count);
    for (uint32_t i = 0; i < count; ++i) b.F32(float(i));
    OpcodeStream s(b);
    EXPECT_EQ(ErrorOf([&] { dng_opcode_DeltaPerRow x(f.host, *s.stream); }),
              count == 5 ? 0 : dng_error_malformed)
        << count;
  }
}

TEST(DngDeltaPerRow, EmptyAreasAreRefused) {
  // A table of no entries would be asked for every row of the image.
  for (uint32_t id : {10u, 11u, 12u, 13u}) {
    Fixture f;
    Bytes b;
    b.U32(0).U32(0).U32(36).Area(0, 0, 0, 0).U32(0);
    OpcodeStream s(b);
    // Building by id through the host covers the four per-row and per-column opcodes in one loop,
    // since they share the same parameter layout.
    EXPECT_EQ(ErrorOf([&] { f.host.MakeOpcode(id, *s.stream); }),
              dng_error_malformed)
        << id;
  }
  Fixture f;
  EXPECT_EQ(ErrorOf([&] {
              dng_opcode_ScalePerRow(dng_opcode_area(), FloatTable(f.host, {}));
            }),
            dng_error_program);
}

TEST(DngDeltaPerRow, EachSelectedRowTakesItsOwnDelta) {
  Fixture f;
  dng_opcode_DeltaPerRow opcode(
      dng_opcode_area(dng_rect_int32(0, 0, 10, 5), 0, 1, 2, 1),
      FloatTable(f.host, {100, 200, 300, 400, -2000}));
  auto image = f.Image(10, 6);
  image->FillConstant(1000, image->Bounds());
  opcode.Apply(f.host, *f.negative, image);
  for (int32_t r = 0; r < 10; ++r) {
    for (int32_t c = 0; c < 6; ++c) {
      int32_t want = 1000;
      // Row r uses table entry r / 2, so row 0 becomes 1100 and row 6 becomes 1400. Row 8 would be
      // 1000 - 2000 and is pinned at 0. Odd rows and column 5 are outside the selection.
      if (r % 2 == 0 && c < 5) want = r == 8 ? 0 : 1000 + 100 * (r / 2 + 1);
      EXPECT_EQ(Get16(*image, r, c), want) << r << "," << c;
    }
  }
  // The delta is in raw units of the image type.
  EXPECT_EQ(opcode.BufferPixelTypeFor(kPixelType_uint16), kPixelType_real32);
  EXPECT_EQ(ErrorOf([&] { opcode.BufferPixelTypeFor(kPixelType_uint8); }),
            dng_error_malformed);
}

TEST(DngDeltaPerRow, DeltasAreInRawUnits) {
  // Half a raw unit of a 16-bit image, in the normalised float buffer.
  Fixture f;
  dng_opcode_DeltaPerRow opcode(
      dng_opcode_area(dng_rect_int32(0, 0, 1, 1), 0, 1, 1, 1),
      FloatTable(f.host, {0.5f}));
  // Must come before ProcessArea: it tells the opcode that the float buffer stands for 16-bit
  // data, and so that deltas are divided by 65535.
  ASSERT_EQ(opcode.BufferPixelTypeFor(kPixelType_uint16), kPixelType_real32);
  float sample = 0.25f;
  dng_pixel_buffer buffer;
  buffer.fArea = dng_rect_int32(0, 0, 1, 1);
  buffer.fPixelType = kPixelType_real32;
  buffer.fPixelSize = 4;
  // The buffer points at a local variable and describes a single sample at the origin, so a change
  // smaller than one 16-bit step can be seen without rounding.
  buffer.fData = &sample;
  opcode.ProcessArea(*f.negative, 0, buffer, buffer.fArea, buffer.fArea);
  EXPECT_FLOAT_EQ(sample, 0.25f + float(0.5 / 65535.0));
}

TEST(DngDeltaPerColumn, FloatImagesTakeDeltasAsTheyAre) {
  Fixture f;
  dng_opcode_DeltaPerColumn opcode(
      dng_opcode_area(dng_rect_int32(0, 1, 2, 4), 0, 1, 1, 1),
      FloatTable(f.host, {0.5f, 0.9f, -0.5f}));
  auto image = f.Image(2, 4, 1, kPixelType_real32);
  FillWith<float>(*image, [](int32_t, int32_t, uint32_t) { return 0.25f; });
  // Deltas are counted from the left edge of the area, so column 1 takes the first. 0.25 + 0.9 is
  // pinned to 1 and 0.25 - 0.5 to 0; column 0 lies outside and keeps 0.25.
  opcode.Apply(f.host, *f.negative, image);
  for (int32_t r = 0; r < 2; ++r) {
    EXPECT_FLOAT_EQ(GetF(*image, r, 0), 0.25f);
    EXPECT_FLOAT_EQ(GetF(*image, r, 1), 0.75f);
    EXPECT_FLOAT_EQ(GetF(*image, r, 2), 1.0f);
    EXPECT_FLOAT_EQ(GetF(*image, r, 3), 0.0f);
  }
}

TEST(DngScalePerColumn, FactorsAreCappedAtOne) {
  Fixture f;
  dng_opcode_ScalePerColumn columns(
      dng_opcode_area(dng_rect_int32(0, 0, 1, 3), 0, 1, 1, 1),
      FloatTable(f.host, {2.0f, 0.5f, -1.0f}));
  dng_opcode_ScalePerRow rows(
      dng_opcode_area(dng_rect_int32(1, 0, 2, 3), 0, 1, 1, 1),
      FloatTable(f.host, {0.5f}));
  auto image = f.Image(2, 3, 1, kPixelType_real32);
  FillWith<float>(*image, [](int32_t, int32_t, uint32_t) { return 0.75f; });
  // The two areas cover different rows, so neither opcode sees the other's result. In row 0, 0.75
  // * 2 is capped at 1 and 0.75 * 0.5 gives 0.375; row 1 is scaled by 0.5 throughout.
  columns.Apply(f.host, *f.negative, image);
  rows.Apply(f.host, *f.negative, image);
  EXPECT_FLOAT_EQ(GetF(*image, 0, 0), 1.0f);
  EXPECT_FLOAT_EQ(GetF(*image, 0, 1), 0.375f);
  // No lower bound.
  EXPECT_FLOAT_EQ(GetF(*image, 0, 2), -0.75f);
  EXPECT_FLOAT_EQ(GetF(*image, 1, 1), 0.375f);
}

TEST(DngTrimBounds, MustStayInsideTheImage) {
  Fixture f;
  dng_opcode_TrimBounds same(dng_rect_int32(0, 0, 4, 5));
  auto image = f.Image(4, 5);
  Set16(*image, 3, 4, 77);
  same.Apply(f.host, *f.negative, image);
  EXPECT_EQ(image->Bounds(), dng_rect_int32(0, 0, 4, 5));
  EXPECT_EQ(Get16(*image, 3, 4), 77);

  // One column wider than the image is enough to be refused. The bounds are fine by themselves, so
  // the check has to wait until Apply knows the image.
  dng_opcode_TrimBounds outside(dng_rect_int32(0, 0, 4, 6));
  EXPECT_EQ(ErrorOf([&] { outside.Apply(f.host, *f.negative, image); }),
            dng_error_malformed);

  Bytes empty;
  // Top and bottom are both 3, so the rectangle has no rows although it is six columns wide.
  empty.U32(0).U32(0).U32(16).U32(3).U32(3).U32(3).U32(9);
  OpcodeStream es(empty);
  EXPECT_EQ(ErrorOf([&] { dng_opcode_TrimBounds x(*es.stream); }),
            dng_error_malformed);
  Bytes size;
  // The rectangle itself is valid, but the size word says 20 bytes where four 32-bit bounds take
  // 16.
  size.U32(0).U32(0).U32(20).U32(0).U32(0).U32(3).U32(9).U32(0);
  OpcodeStream ss(size);
  EXPECT_EQ(ErrorOf([&] { dng_opcode_TrimBounds x(*ss.stream); }),
            dng_error_malformed);
}

}  // namespace misc_opcodes_test
