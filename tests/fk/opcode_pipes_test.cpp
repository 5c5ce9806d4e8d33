// Opcode lists run as batches of stages in render pipes, checked against
// the DNG layer's one-opcode-at-a-time path.
#include "fk/host/fk_opcode_pipes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "dng/dng_test_util.h"
#include "dng/opcodes/dng_bad_pixels.h"
#include "dng/opcodes/dng_misc_opcodes.h"
#include "dng/opcodes/dng_opcode_list.h"
#include "opcode_test_opcodes.h"

namespace opcode_pipes_test {

using fktest::AddOpcode;
using fktest::Copy;
using fktest::Fixture;
using fktest::RandomImage;
using fktest::SameSamples;
using fktest::SmearOpcode;
using optest::Get16;
using optest::Set16;

// The largest difference of two 16-bit images' samples, 65535 and 0 being
// one code apart.
int LargestWrappedDifference(const dng_image& a, const dng_image& b,
                             const dng_rect_int32& area) {
  const dng_pixel_buffer va = optest::ViewOf(a), vb = optest::ViewOf(b);
  int largest = 0;
  for (uint32_t p = 0; p < a.Planes(); ++p)
    for (int32_t r = area.t; r < area.b; ++r)
      for (int32_t c = area.l; c < area.r; ++c) {
        const int d = std::abs(int(*va.ConstPixel_uint16(r, c, p)) -
                               int(*vb.ConstPixel_uint16(r, c, p)));
        largest = std::max(largest, std::min(d, 65536 - d));
      }
  return largest;
}

TEST(RunOpcodeListInPipes, AnEmptyListDoesNothing) {
  Fixture f;
  dng_opcode_sequence list(3);
  auto image = RandomImage(f.host, dng_rect_int32(0, 0, 8, 8), 1, 1);
  const dng_image* before = image.get();
  f.host.fImagesMade = 0;
  RunOpcodeListInPipes(f.host, list, *f.negative, image);
  EXPECT_EQ(image.get(), before);
  EXPECT_EQ(f.host.fTasks, "");
}

TEST(RunOpcodeListInPipes, HalfImageOpcodesLeaveTheOtherHalfAlone) {
  Fixture f;
  const dng_rect_int32 bounds(0, 0, 301, 517);
  const dng_rect_int32 top(0, 0, 150, 517), bottom(150, 0, 301, 517);
  auto original = RandomImage(f.host, bounds, 2, 2);

  // An in-place float opcode, a 16-bit filter and both together.
  for (int which = 0; which < 3; ++which) {
    dng_opcode_sequence list(3);
    dng_opcode_sequence reference(3);
    for (dng_opcode_sequence* l : {&list, &reference}) {
      if (which != 1) {
        const double c[2] = {0.1, 0.75};
        l->Add(std::make_unique<dng_opcode_MapPolynomial>(
            dng_opcode_area(top, 0, 2, 1, 1), 1, c));
      }
      if (which != 0)
        l->Add(std::make_unique<SmearOpcode>(top, dng_point_int32(2, 2)));
    }
    auto image = Copy(*original);
    RunOpcodeListInPipes(f.host, list, *f.negative, image);
    auto expected = Copy(*original);
    reference.ApplyAll(f.plainHost, *f.negative, expected);

    EXPECT_TRUE(SameSamples(*image, *original, bottom)) << which;
    EXPECT_FALSE(SameSamples(*image, *original, top)) << which;
    // The pipe's float conversions round in double precision, the DNG
    // layer's in single: float opcodes may land one code apart (two after
    // the filter, which adds two samples).
    // The smear's 16-bit sums wrap, so codes are compared round the circle.
    const int tolerance[3] = {1, 0, 2};
    EXPECT_LE(LargestWrappedDifference(*image, *expected, bounds),
              tolerance[which])
        << which;
  }
}

TEST(RunOpcodeListInPipes, InPlaceOpcodesShareOnePipeIntoTheSameImage) {
  Fixture f;
  const dng_rect_int32 bounds(0, 0, 97, 130);
  auto original = RandomImage(f.host, bounds, 1, 3);
  dng_opcode_sequence list(2);
  dng_opcode_sequence reference(2);
  for (dng_opcode_sequence* l : {&list, &reference}) {
    l->Add(std::make_unique<AddOpcode>(5));
    l->Add(std::make_unique<AddOpcode>(-7, kPixelType_int16,
                                       dng_rect_int32(10, 10, 60, 90)));
    const double c[3] = {0.05, 0.5, 0.25};
    l->Add(std::make_unique<dng_opcode_MapPolynomial>(
        dng_opcode_area(dng_rect_int32(), 0, 1, 1, 1), 2, c));
  }
  auto image = Copy(*original);
  const dng_image* before = image.get();
  f.host.fImagesMade = 0;
  RunOpcodeListInPipes(f.host, list, *f.negative, image);
  EXPECT_EQ(image.get(), before);
  EXPECT_EQ(f.host.fTasks, "P");
  EXPECT_EQ(f.host.fStageCounts, std::vector<uint32_t>{5});
  EXPECT_EQ(f.host.fAreas[0], bounds);
  EXPECT_EQ(f.host.fImagesMade, 0);
  for (uint32_t i = 0; i < 2; ++i)
    EXPECT_EQ(static_cast<AddOpcode&>(list.OpcodeAt(i)).fWrongType.load(), 0);

  // The pipe keeps floats between float opcodes where the one-by-one path
  // stores 16-bit samples: at most one code apart.
  auto expected = Copy(*original);
  reference.ApplyAll(f.plainHost, *f.negative, expected);
  dng_pixel_buffer a = optest::ViewOf(*image), b = optest::ViewOf(*expected);
  EXPECT_LE(a.LargestDifference(b, bounds, 0, 1), 1.0);
}

TEST(RunOpcodeListInPipes, AFilterOpcodeSendsTheBatchToANewImageOrACopy) {
  for (bool whole : {true, false}) {
    Fixture f;
    const dng_rect_int32 bounds(0, 0, 64, 80);
    const dng_rect_int32 part(8, 8, 40, 50);
    auto original = RandomImage(f.host, bounds, 1, 4);
    dng_opcode_sequence list(2), reference(2);
    for (dng_opcode_sequence* l : {&list, &reference}) {
      l->Add(std::make_unique<AddOpcode>(3, kPixelType_uint16, part));
      l->Add(std::make_unique<SmearOpcode>(whole ? dng_rect_int32() : part,
                                           dng_point_int32(1, 1)));
      l->Add(std::make_unique<AddOpcode>(11, kPixelType_uint16, part));
    }
    auto image = Copy(*original);
    const dng_image* before = image.get();
    f.host.fImagesMade = 0;
    RunOpcodeListInPipes(f.host, list, *f.negative, image);
    EXPECT_NE(image.get(), before) << whole;
    EXPECT_EQ(f.host.fTasks, "P") << whole;
    EXPECT_EQ(f.host.fAreas[0], whole ? bounds : part) << whole;
    EXPECT_EQ(f.host.fImagesMade, whole ? 1 : 0) << whole;

    auto expected = Copy(*original);
    reference.ApplyAll(f.plainHost, *f.negative, expected);
    EXPECT_TRUE(SameSamples(*image, *expected, bounds)) << whole;
  }
}

TEST(RunOpcodeListInPipes, FilterOpcodesMatchTheOneByOnePathAtEveryEdge) {
  // Filters reading past every edge, with repeat cells, in 16-bit and
  // float, on an image not at the origin, several tiles wide.
  Fixture f;
  const dng_rect_int32 bounds(3, -5, 700, 611);
  for (uint32_t type : {kPixelType_uint16, kPixelType_real32})
    for (const dng_point_int32 repeat :
         {dng_point_int32(1, 1), dng_point_int32(2, 2),
          dng_point_int32(2, 3)}) {
      auto original = RandomImage(f.host, bounds, 1, 5);
      dng_opcode_sequence list(3), reference(3);
      for (dng_opcode_sequence* l : {&list, &reference}) {
        l->Add(std::make_unique<SmearOpcode>(dng_rect_int32(), repeat, type));
        l->Add(std::make_unique<dng_opcode_FixBadPixelsConstant>(0, 1));
        l->Add(std::make_unique<SmearOpcode>(dng_rect_int32(3, -5, 40, 611),
                                             repeat, type));
      }
      // Some bad pixels for the constant opcode, by an edge and inside.
      Set16(*original, 3, -5, 0);
      Set16(*original, 4, 100, 0);
      Set16(*original, 699, 610, 0);
      auto image = Copy(*original);
      f.host.fTasks.clear();
      RunOpcodeListInPipes(f.host, list, *f.negative, image);
      EXPECT_EQ(f.host.fTasks, "P");
      auto expected = Copy(*original);
      reference.ApplyAll(f.plainHost, *f.negative, expected);
      dng_pixel_buffer a = optest::ViewOf(*image);
      dng_pixel_buffer b = optest::ViewOf(*expected);
      // Float filters round once at the end instead of after each opcode.
      EXPECT_LE(a.LargestDifference(b, bounds, 0, 1),
                type == kPixelType_real32 ? 1.0 : 0.0)
          << type << " repeat " << repeat.v << "," << repeat.h;
    }
}

TEST(RunOpcodeListInPipes, OtherWorkBuffersApplyDirectlyAfterAFlush) {
  // 8-bit samples widen to 16 bits and back exactly, so the pipes around
  // the 8-bit opcode (adding nothing) leave only its change.
  Fixture f;
  const dng_rect_int32 bounds(0, 0, 40, 40);
  auto original = RandomImage(f.host, bounds, 1, 6, kPixelType_uint8);
  dng_opcode_sequence list(3);
  list.Add(std::make_unique<AddOpcode>(0));
  list.Add(std::make_unique<AddOpcode>(0, kPixelType_real32));
  list.Add(std::make_unique<AddOpcode>(2, kPixelType_uint8));
  list.Add(std::make_unique<AddOpcode>(0));
  auto image = Copy(*original);
  RunOpcodeListInPipes(f.host, list, *f.negative, image);
  EXPECT_EQ(f.host.fTasks, "PDP");
  EXPECT_EQ(f.host.fStageCounts, (std::vector<uint32_t>{4, 3}));
  const dng_pixel_buffer a = optest::ViewOf(*image);
  const dng_pixel_buffer b = optest::ViewOf(*original);
  for (int32_t r = 0; r < 40; ++r)
    for (int32_t c = 0; c < 40; ++c)
      ASSERT_EQ(*a.ConstPixel_uint8(r, c),
                uint8_t(*b.ConstPixel_uint8(r, c) + 2))
          << r << "," << c;
}

TEST(RunOpcodeListInPipes, APipeHoldsAtMostNinetyEightOpcodes) {
  for (uint32_t count : {97u, 98u, 99u, 197u}) {
    Fixture f;
    const dng_rect_int32 bounds(0, 0, 9, 13);
    auto image = RandomImage(f.host, bounds, 1, 7);
    const uint16_t first = Get16(*image, 4, 5);
    dng_opcode_sequence list(1);
    for (uint32_t i = 0; i < count; ++i)
      list.Add(std::make_unique<AddOpcode>(1));
    RunOpcodeListInPipes(f.host, list, *f.negative, image);
    std::vector<uint32_t> stages;
    for (uint32_t left = count; left > 0; left -= std::min(left, 98u))
      stages.push_back(std::min(left, 98u) + 2);
    EXPECT_EQ(f.host.fStageCounts, stages) << count;
    EXPECT_EQ(Get16(*image, 4, 5), uint16_t(first + count)) << count;
  }
}

TEST(RunOpcodeListInPipes, ADeclinedOpcodeLeavesThePipeOpen) {
  Fixture f;
  f.host.SetForPreview(true);
  f.plainHost.SetForPreview(true);
  auto image = RandomImage(f.host, dng_rect_int32(0, 0, 16, 16), 1, 8);
  const uint16_t first = Get16(*image, 3, 3);
  dng_opcode_sequence list(3);
  list.Add(std::make_unique<AddOpcode>(1));
  list.Add(std::make_unique<AddOpcode>(100, kPixelType_uint8, dng_rect_int32(),
                                       dng_opcode::kFlag_SkipIfPreview));
  list.Add(std::make_unique<AddOpcode>(2));
  RunOpcodeListInPipes(f.host, list, *f.negative, image);
  EXPECT_EQ(f.host.fTasks, "P");
  EXPECT_EQ(f.host.fStageCounts, std::vector<uint32_t>{4});
  EXPECT_EQ(Get16(*image, 3, 3), uint16_t(first + 3));
  EXPECT_TRUE(f.negative->IsPreview());
}

TEST(RunOpcodeListInPipes, OpcodesTouchingNothingRunNoPipe) {
  Fixture f;
  auto image = RandomImage(f.host, dng_rect_int32(0, 0, 16, 16), 1, 9);
  const dng_image* before = image.get();
  dng_opcode_sequence list(3);
  list.Add(std::make_unique<SmearOpcode>(dng_rect_int32(50, 50, 60, 60),
                                         dng_point_int32(1, 1)));
  RunOpcodeListInPipes(f.host, list, *f.negative, image);
  EXPECT_EQ(f.host.fTasks, "");
  EXPECT_EQ(image.get(), before);
}

TEST(RunOpcodeListInPipes, OpcodesChangingTheBoundsSplitTheBatches) {
  // A trim is applied directly; the opcodes after it see the new bounds.
  Fixture f;
  auto original = RandomImage(f.host, dng_rect_int32(0, 0, 30, 30), 1, 10);
  dng_opcode_sequence list(1), reference(1);
  for (dng_opcode_sequence* l : {&list, &reference}) {
    l->Add(
        std::make_unique<SmearOpcode>(dng_rect_int32(), dng_point_int32(2, 2)));
    l->Add(
        std::make_unique<dng_opcode_TrimBounds>(dng_rect_int32(2, 3, 20, 25)));
    l->Add(
        std::make_unique<SmearOpcode>(dng_rect_int32(), dng_point_int32(2, 2)));
  }
  auto image = Copy(*original);
  RunOpcodeListInPipes(f.host, list, *f.negative, image);
  EXPECT_EQ(f.host.fTasks, "PP");
  auto expected = Copy(*original);
  reference.ApplyAll(f.plainHost, *f.negative, expected);
  EXPECT_EQ(image->Bounds(), expected->Bounds());
  EXPECT_EQ(image->Height(), 18u);
  EXPECT_EQ(image->Width(), 22u);
  EXPECT_TRUE(SameSamples(*image, *expected, image->Bounds()));
}

// A stage-1 list of the DNG layer's own opcodes, in file form: per-column
// deltas, a gain map, bad pixels, a table and a polynomial.
optest::Bytes StageOneList() {
  optest::Bytes list;
  list.U32(5);
  list.Header(dngOpcode_DeltaPerColumn)
      .U32(36 + 4 * 4)
      .Area(0, 0, 1182, 1888, 0, 1, 1, 472);
  list.U32(4).F32(12.0f).F32(-30.0f).F32(7.5f).F32(0.0f);
  list.Header(dngOpcode_GainMap)
      .U32(76 + 4 * 2 * 2)
      .Area(26, 152, 1182, 1886)
      .U32(2)
      .U32(2)
      .F64(1.0)
      .F64(1.0)
      .F64(0.0)
      .F64(0.0)
      .U32(1)
      .F32(1.0f)
      .F32(1.25f)
      .F32(0.9f)
      .F32(1.1f);
  list.Header(dngOpcode_FixBadPixelsConstant).U32(8).U32(0).U32(1);
  list.Header(dngOpcode_MapTable)
      .U32(36 + 2 * 4)
      .Area(100, 200, 400, 900, 0, 1, 2, 2)
      .U32(4);
  list.U16(40).U16(900).U16(3000).U16(16000);
  list.Header(dngOpcode_MapPolynomial)
      .U32(44 + 8 * 2)
      .Area(0, 0, 0, 0)
      .U32(2)
      .F64(64.0)
      .F64(1.5)
      .F64(-0.00002);
  return list;
}

TEST(RunOpcodeListInPipes, ARealMosaicMatchesTheOneByOnePath) {
  Fixture f;
  TW_CAMERA_DNG_OR_SKIP(camera, f.plainHost, twtest::CameraStage::kStage1);
  const dng_image& mosaic = *camera->negative->Stage1Image();
  ASSERT_EQ(mosaic.Planes(), 1u);
  const optest::Bytes bytes = StageOneList();
  dng_opcode_sequence list(1), reference(1);
  for (dng_opcode_sequence* l : {&list, &reference}) {
    dng_stream stream(bytes.fData.data(), uint32_t(bytes.fData.size()));
    ASSERT_EQ(twtest::ErrorOf([&] {
                l->ReadFromStream(f.plainHost, stream,
                                  uint32_t(bytes.fData.size()), 0);
              }),
              0);
    ASSERT_EQ(l->Count(), 5u);
  }
  // Bad pixels for the constant opcode, at an edge and inside.
  std::unique_ptr<dng_image> original = Copy(mosaic);
  Set16(*original, 0, 0, 0);
  Set16(*original, 500, 701, 0);

  auto image = Copy(*original);
  ASSERT_EQ(twtest::ErrorOf([&] {
              RunOpcodeListInPipes(f.host, list, *f.negative, image);
            }),
            0);
  // Two float opcodes, the filter, then the table and the polynomial.
  EXPECT_EQ(f.host.fTasks, "P");
  EXPECT_EQ(f.host.fStageCounts, std::vector<uint32_t>{7});
  auto expected = Copy(*original);
  ASSERT_EQ(twtest::ErrorOf([&] {
              reference.ApplyAll(f.plainHost, *f.negative, expected);
            }),
            0);
  ASSERT_EQ(image->Bounds(), expected->Bounds());
  EXPECT_NE(Get16(*image, 500, 701), 0);
  EXPECT_FALSE(SameSamples(*image, *original, image->Bounds()));
  // The conversions to and from float round in double precision in the
  // pipe and in single in the DNG layer; the polynomial's slope of up to
  // 1.5 can turn one code into two.
  dng_pixel_buffer a = optest::ViewOf(*image), b = optest::ViewOf(*expected);
  EXPECT_LE(a.LargestDifference(b, image->Bounds(), 0, 1), 2.0);
}

}  // namespace opcode_pipes_test
