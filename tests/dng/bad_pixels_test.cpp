#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dng/opcodes/dng_bad_pixels.h"
#include "opcode_test_util.h"

using namespace optest;

namespace bad_pixels_test {

// Records which repair each defect went to.
class RecordingList : public dng_opcode_FixBadPixelsList {
 public:
  using dng_opcode_FixBadPixelsList::dng_opcode_FixBadPixelsList;
  std::vector<std::string> calls;

 protected:
  void RepairIsolatedPoint(dng_pixel_buffer& buffer,
                           const dng_point_int32& point) override {
    calls.push_back("isolated");
    dng_opcode_FixBadPixelsList::RepairIsolatedPoint(buffer, point);
  }
  void RepairCrowdedPoint(dng_pixel_buffer& buffer, uint32_t index,
                          const dng_rect_int32& bounds) override {
    calls.push_back("crowded");
    dng_opcode_FixBadPixelsList::RepairCrowdedPoint(buffer, index, bounds);
  }
  void RepairColumnStrip(dng_pixel_buffer& buffer,
                         const dng_rect_int32& rect) override {
    calls.push_back("column");
    dng_opcode_FixBadPixelsList::RepairColumnStrip(buffer, rect);
  }
  void RepairRowStrip(dng_pixel_buffer& buffer,
                      const dng_rect_int32& rect) override {
    calls.push_back("row");
    dng_opcode_FixBadPixelsList::RepairRowStrip(buffer, rect);
  }
  void RepairRectangle(dng_pixel_buffer& buffer, const dng_rect_int32& rect,
                       const dng_rect_int32& bounds) override {
    calls.push_back("rectangle");
    dng_opcode_FixBadPixelsList::RepairRectangle(buffer, rect, bounds);
  }
};

std::unique_ptr<RecordingList> MakeList(
    const std::vector<dng_point_int32>& points,
    const std::vector<dng_rect_int32>& rects, uint32_t phase = 0) {
  auto set = std::make_unique<dng_bad_pixel_set>();
  for (const auto& p : points) set->AddPoint(p);
  for (const auto& r : rects) set->AddRect(r);
  return std::make_unique<RecordingList>(std::move(set), phase);
}

// Distinct calls, in order of first use.
std::vector<std::string> Kinds(const std::vector<std::string>& calls) {
  std::vector<std::string> out;
  for (const auto& c : calls)
    if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
  return out;
}

TEST(DngBadPixels, GreenFollowsThePhase) {
  // Phase 0 and 3 put green where row + col is even, 1 and 2 where odd.
  EXPECT_TRUE(IsGreenSample(0, 0, 0));
  EXPECT_FALSE(IsGreenSample(0, 1, 0));
  EXPECT_FALSE(IsGreenSample(0, 0, 1));
  EXPECT_FALSE(IsGreenSample(0, 0, 2));
  EXPECT_TRUE(IsGreenSample(0, 0, 3));
  EXPECT_TRUE(IsGreenSample(-3, 1, 0));
}

TEST(DngBadPixelsConstant, ReplacesMarkedSamples) {
  Fixture f;
  dng_opcode_FixBadPixelsConstant opcode(0, 0);
  auto image = f.Image(9, 9);
  image->FillConstant(1000, image->Bounds());
  // A lone marked green sample.
  Set16(*image, 2, 2, 0);
  // A marked green sample with two diagonal neighbours also marked.
  Set16(*image, 6, 6, 0);
  Set16(*image, 5, 5, 0);
  Set16(*image, 5, 7, 0);
  Set16(*image, 7, 5, 400);
  Set16(*image, 7, 7, 601);
  opcode.Apply(f.host, *f.negative, image);
  EXPECT_EQ(Get16(*image, 2, 2), 1000);
  EXPECT_EQ(Get16(*image, 6, 6), (400 + 601 + 1) / 2);
  // Decisions read the unrepaired image, so the marked neighbours were
  // repaired from their own neighbours.
  EXPECT_NE(Get16(*image, 5, 5), 0);
}

TEST(DngBadPixelsConstant, EveryNeighbourMarkedKeepsTheMarker) {
  Fixture f;
  dng_opcode_FixBadPixelsConstant opcode(7, 1);
  auto image = f.Image(6, 6);
  image->FillConstant(7, image->Bounds());
  opcode.Apply(f.host, *f.negative, image);
  EXPECT_EQ(Get16(*image, 3, 3), 7);
  // The marker compares by its low 16 bits.
  dng_opcode_FixBadPixelsConstant wide(0x10007, 1);
  image->FillConstant(100, image->Bounds());
  Set16(*image, 3, 3, 7);
  wide.Apply(f.host, *f.negative, image);
  EXPECT_EQ(Get16(*image, 3, 3), 100);
}

TEST(DngBadPixels, OnlySinglePlaneSixteenBitImages) {
  Fixture f;
  dng_opcode_FixBadPixelsConstant constant(0, 0);
  auto twoPlanes = f.Image(4, 4, 2);
  EXPECT_EQ(ErrorOf([&] { constant.Apply(f.host, *f.negative, twoPlanes); }),
            dng_error_malformed);
  auto floats = f.Image(4, 4, 1, kPixelType_real32);
  auto list = MakeList({{1, 1}}, {});
  EXPECT_EQ(ErrorOf([&] { list->Apply(f.host, *f.negative, floats); }),
            dng_error_malformed);
}

TEST(DngBadPixelsList, ParameterSizeMustMatchTheCounts) {
  for (uint32_t size : {35u, 36u, 37u}) {
    Bytes b;
    b.U32(0).U32(0).U32(size).U32(1).U32(1).U32(1);
    b.U32(4).U32(4).U32(1).U32(1).U32(3).U32(3);
    OpcodeStream s(b);
    EXPECT_EQ(ErrorOf([&] { dng_opcode_FixBadPixelsList x(*s.stream); }),
              size == 36 ? 0 : dng_error_malformed)
        << size;
  }
  // Counts whose product overflows 32 bits, and counts beyond the data.
  Bytes wrap;
  wrap.U32(0).U32(0).U32(12).U32(0).U32(0x20000000).U32(0x10000000);
  OpcodeStream ws(wrap);
  EXPECT_EQ(ErrorOf([&] { dng_opcode_FixBadPixelsList x(*ws.stream); }),
            dng_error_malformed);
  Bytes many;
  many.U32(0).U32(0).U32(12 + 8 * 1000000).U32(0).U32(1000000).U32(0);
  OpcodeStream ms(many);
  EXPECT_EQ(ErrorOf([&] { dng_opcode_FixBadPixelsList x(*ms.stream); }),
            dng_error_malformed);
}

TEST(DngBadPixelsList, StandingAlone) {
  dng_bad_pixel_set set;
  set.AddPoint({10, 10});
  set.AddPoint({10, 12});
  set.AddPoint({30, 30});
  set.AddPoint({20, 20});
  set.AddRect({40, 40, 42, 41});
  set.AddRect({40, 44, 41, 50});
  set.AddRect({0, 0, 1, 1});
  set.Sort();
  EXPECT_EQ(set.PointAt(2), dng_point_int32(20, 20));
  EXPECT_FALSE(set.PointStandsAlone(0, 2));
  EXPECT_FALSE(set.PointStandsAlone(1, 2));
  EXPECT_TRUE(set.PointStandsAlone(1, 1));
  EXPECT_TRUE(set.PointStandsAlone(2, 2));
  EXPECT_TRUE(set.PointStandsAlone(3, 2));
  // Rectangles sort by top, then left: (0,0,1,1), (40,40,..), (40,44,..).
  EXPECT_EQ(set.RectAt(1), dng_rect_int32(40, 40, 42, 41));
  EXPECT_TRUE(set.RectStandsAlone(0, 4));
  // Three free columns lie between the two rectangles at 40.
  EXPECT_FALSE(set.RectStandsAlone(1, 4));
  EXPECT_TRUE(set.RectStandsAlone(1, 3));

  // A rectangle near a point spoils the point's isolation.
  set.AddRect({21, 22, 22, 23});
  set.Sort();
  EXPECT_FALSE(set.PointStandsAlone(2, 2));

  const dng_rect_int32 bounds(0, 0, 50, 50);
  EXPECT_FALSE(set.IsUsableNeighbour({-1, 5}, bounds));
  EXPECT_FALSE(set.IsUsableNeighbour({41, 40}, bounds));
  EXPECT_TRUE(set.IsUsableNeighbour({10, 12}, bounds));
  EXPECT_FALSE(set.IsUsableNeighbour({10, 12}, bounds, 0));
  EXPECT_TRUE(set.IsUsableNeighbour({10, 11}, bounds, 0));
}

TEST(DngBadPixelsList, IsolatedPointFollowsTheFlattestDirection) {
  Fixture f;
  // Flat: every direction counts and the point becomes the flat value.
  {
    auto opcode = MakeList({{5, 5}}, {});
    auto image = f.Image(11, 11);
    image->FillConstant(500, image->Bounds());
    Set16(*image, 5, 5, 60000);
    opcode->Apply(f.host, *f.negative, image);
    EXPECT_EQ(Get16(*image, 5, 5), 500);
    EXPECT_EQ(opcode->calls, std::vector<std::string>{"isolated"});
  }
  // Vertical stripes: only the vertical direction is flat, so a red or
  // blue point takes its own column's value.
  {
    auto opcode = MakeList({{5, 4}}, {});
    auto image = f.Image(11, 11);
    FillWith<uint16_t>(
        *image, [](int32_t, int32_t c, uint32_t) { return 1000 + 300 * c; });
    Set16(*image, 5, 4, 0);
    opcode->Apply(f.host, *f.negative, image);
    EXPECT_EQ(Get16(*image, 5, 4), 1000 + 300 * 4);
  }
}

TEST(DngBadPixelsList, CrowdedPointsAvoidEachOtherAndTheEdge) {
  Fixture f;
  // Two red points two samples apart: neither stands alone, and neither
  // serves as the other's neighbour.
  {
    auto opcode = MakeList({{4, 5}, {4, 7}}, {});
    auto image = f.Image(9, 12);
    image->FillConstant(100, image->Bounds());
    Set16(*image, 4, 5, 9000);
    Set16(*image, 4, 7, 9000);
    opcode->Apply(f.host, *f.negative, image);
    EXPECT_EQ(opcode->calls, (std::vector<std::string>{"crowded", "crowded"}));
    EXPECT_EQ(Get16(*image, 4, 5), 100);
    EXPECT_EQ(Get16(*image, 4, 7), 100);
  }
  // A point on row 1 uses neighbours inside the image only.
  {
    auto opcode = MakeList({{1, 4}}, {});
    auto image = f.Image(8, 8);
    image->FillConstant(100, image->Bounds());
    // Row 3 is what a repeated border would copy above the image.
    for (int32_t c = 0; c < 8; ++c) Set16(*image, 3, c, 900);
    Set16(*image, 1, 4, 0);
    opcode->Apply(f.host, *f.negative, image);
    EXPECT_EQ(opcode->calls, std::vector<std::string>{"crowded"});
    // Red or blue (1 + 4 is odd): group 2 is (3, 4), (1, 2) and (1, 6);
    // (-1, 4) lies outside.
    EXPECT_EQ(Get16(*image, 1, 4), (900 + 100 + 100 + 1) / 3);
  }
}

TEST(DngBadPixelsList, OneColumnRectanglesNearTheEdge) {
  struct Case {
    int32_t column;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {1, {"rectangle"}},
      {2, {"column"}},
      {12, {"column"}},
      {13, {"rectangle"}},
  };
  for (const Case& c : cases) {
    Fixture f;
    auto opcode = MakeList({}, {{3, c.column, 9, c.column + 1}});
    auto image = f.Image(12, 15);
    image->FillConstant(2000, image->Bounds());
    for (int32_t r = 3; r < 9; ++r) Set16(*image, r, c.column, 0);
    opcode->Apply(f.host, *f.negative, image);
    EXPECT_EQ(Kinds(opcode->calls), c.want) << c.column;
    for (int32_t r = 0; r < 12; ++r)
      EXPECT_EQ(Get16(*image, r, c.column), 2000) << c.column << " row " << r;
  }
}

TEST(DngBadPixelsList, RowStripChangesOnlyItsRow) {
  Fixture f;
  auto opcode = MakeList({}, {{6, 2, 7, 30}});
  auto image = f.Image(14, 40);
  FillWith<uint16_t>(*image, [](int32_t r, int32_t c, uint32_t) {
    return 3000 + 7 * c + (r == 6 ? 20000 : 0);
  });
  auto before = f.Image(14, 40);
  before->CopyAreaFrom(*image, image->Bounds(), 0, 0, 1);
  opcode->Apply(f.host, *f.negative, image);
  // The row strip is the column strip on a transposed view.
  EXPECT_EQ(Kinds(opcode->calls), (std::vector<std::string>{"row", "column"}));
  for (int32_t r = 0; r < 14; ++r)
    for (int32_t c = 0; c < 40; ++c) {
      if (r == 6 && c >= 2 && c < 30) {
        // Horizontal ramps survive the repair.
        EXPECT_EQ(Get16(*image, r, c), 3000 + 7 * c) << c;
      } else {
        EXPECT_EQ(Get16(*image, r, c), Get16(*before, r, c)) << r << "," << c;
      }
    }
}

TEST(DngBadPixelsList, RectanglesUseRepairedPoints) {
  Fixture f;
  // A block of bad samples next to a bad point.
  auto opcode = MakeList({{5, 9}}, {{4, 4, 7, 8}}, 1);
  auto image = f.Image(12, 14);
  image->FillConstant(800, image->Bounds());
  for (int32_t r = 4; r < 7; ++r)
    for (int32_t c = 4; c < 8; ++c) Set16(*image, r, c, 0);
  Set16(*image, 5, 9, 65535);
  opcode->Apply(f.host, *f.negative, image);
  EXPECT_EQ(Kinds(opcode->calls),
            (std::vector<std::string>{"crowded", "rectangle"}));
  for (int32_t r = 0; r < 12; ++r)
    for (int32_t c = 0; c < 14; ++c)
      EXPECT_EQ(Get16(*image, r, c), 800) << r << "," << c;
}

}  // namespace bad_pixels_test
