// The pipe stages that run DNG opcodes tile by tile: the buffer forms
// they offer and the source areas and tiles they ask for.
#include "fk/lens/fk_opcode_stages.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "fk/pipe/fk_pipe.h"
#include "opcode_test_opcodes.h"
#include "pipe_test_support.h"

namespace opcode_stages_test {

using fktest::AddOpcode;
using fktest::Fixture;
using fktest::SmearOpcode;
using twtest::ErrorOf;

// Each buffer type must switch on just its own form in both kinds of stage: a signed opcode must
// not be offered unsigned samples, nor a float opcode 16-bit ones.
TEST(OpcodeStages, OfferOnlyTheOpcodesBufferForm) {
  Fixture f;
  const dng_rect_int32 bounds(0, 0, 10, 10);
  struct Case {
    uint32_t type;
    bool s16, s32, signedOk, unsignedOk;
  };
  const Case cases[] = {
      {kPixelType_uint16, true, false, false, true},
      {kPixelType_int16, true, false, true, false},
      {kPixelType_real32, false, true, false, true},
  };
  for (const Case& c : cases) {
    AddOpcode add(1, c.type);
    fk_inplace_opcode_stage inplace(add, *f.negative, c.type, bounds, 3);
    SmearOpcode smear(dng_rect_int32(), dng_point_int32(1, 1), c.type);
    fk_filter_opcode_stage filter(smear, *f.negative, c.type, bounds, 2);
    // The casts give both pointers one type, which the braced list needs for the loop to compile.
    for (const fk_pipe_stage* s :
         {static_cast<const fk_pipe_stage*>(&inplace),
          static_cast<const fk_pipe_stage*>(&filter)}) {
      EXPECT_EQ(s->fSupports16, c.s16) << c.type;
      EXPECT_EQ(s->fSupports32, c.s32) << c.type;
      // The signedness flags matter for 16-bit buffers alone, so the last two values of the float
      // row are not compared.
      if (c.s16) {
        EXPECT_EQ(s->fAcceptsSigned16, c.signedOk) << c.type;
        EXPECT_EQ(s->fAcceptsUnsigned16, c.unsignedOk) << c.type;
      }
    }
    EXPECT_TRUE(inplace.fInPlace);
    EXPECT_FALSE(filter.fInPlace);
    // The stages were built with different plane counts, 3 and 2, so each must report its own
    // constructor argument.
    EXPECT_EQ(inplace.fDstPlanes, 3u);
    EXPECT_EQ(filter.fDstPlanes, 2u);
  }
}

// An opcode working on 8-bit samples has no pipe form, so a caller must test the type first and
// apply such an opcode directly. Constructing a stage for it anyway is a program error.
TEST(OpcodeStages, EightBitWorkBuffersAreNotWrapped) {
  Fixture f;
  const dng_rect_int32 bounds(0, 0, 4, 4);
  AddOpcode add(1, kPixelType_uint8);
  EXPECT_FALSE(IsPipeOpcodeBufferType(kPixelType_uint8));
  EXPECT_FALSE(IsPipeOpcodeBufferType(kPixelType_uint32));
  EXPECT_EQ(ErrorOf([&] {
              fk_inplace_opcode_stage s(add, *f.negative, kPixelType_uint8,
                                        bounds, 1);
            }),
            dng_error_program);
}

TEST(FilterOpcodeStage, SourceAreaReachesAWholeRepeatCellIntoTheImage) {
  Fixture f;
  const dng_rect_int32 bounds(0, 0, 50, 60);
  // A one-pixel tile in the top-left corner reads one row above and two
  // columns left; with repeat {2, 2} it must also read two real rows and
  // columns to repeat from.
  SmearOpcode smear(dng_rect_int32(), dng_point_int32(2, 2));
  fk_filter_opcode_stage stage(smear, *f.negative, kPixelType_uint16, bounds,
                               1);
  // Rectangles are top, left, bottom, right. The opcode's own area is (-1, -2, 2, 1): it already
  // holds real rows 0 and 1 but only column 0, so the right edge moves from 1 to 2.
  EXPECT_EQ(stage.SrcArea(dng_rect_int32(0, 0, 1, 1)),
            dng_rect_int32(-1, -2, 2, 2));
  // The bottom-right corner: reads one row below, widened upwards.
  EXPECT_EQ(stage.SrcArea(dng_rect_int32(49, 59, 50, 60)),
            dng_rect_int32(48, 57, 51, 60));
  // Inside the image the opcode's own area stands.
  EXPECT_EQ(stage.SrcArea(dng_rect_int32(10, 10, 20, 20)),
            dng_rect_int32(9, 8, 21, 20));
  // A destination reaching outside is first cut to the image.
  EXPECT_EQ(stage.SrcArea(dng_rect_int32(10, 55, 20, 70)),
            dng_rect_int32(9, 53, 21, 60));
  // Rows 60 to 70 miss the 50-row image altogether, so cutting the tile to the image leaves
  // nothing to read for, and the stage throws.
  EXPECT_EQ(ErrorOf([&] { stage.SrcArea(dng_rect_int32(60, 0, 70, 10)); }),
            dng_error_program);
  // For a tile inside the image `MapArea` must agree with `SrcArea`.
  EXPECT_EQ(stage.MapArea(dng_rect_int32(10, 10, 20, 20)),
            dng_rect_int32(9, 8, 21, 20));
}

TEST(FilterOpcodeStage, RepeatLargerThanTheImageIsLimitedToIt) {
  Fixture f;
  SmearOpcode smear(dng_rect_int32(), dng_point_int32(8, 9));
  fk_filter_opcode_stage stage(smear, *f.negative, kPixelType_uint16,
                               dng_rect_int32(0, 0, 3, 5), 1);
  // Each axis is limited on its own: 8 rows become 3 and 9 columns become 5. A larger cell could
  // never be filled with real pixels.
  EXPECT_EQ(stage.SourceRepeat(), dng_point_int32(3, 5));
}

// The result must cover the destination as well as what the filter reads, since pixels outside the
// affected area come through unchanged. For the last tile, (30, 30, 50, 50), the overlap is (30,
// 30, 40, 40), for which the opcode reads (29, 28, 41, 40); joined with the tile that gives (29,
// 28, 50, 50).
TEST(FilterOpcodeStage, APartlyAffectedImageReadsOnlyWhatTheOpcodeNeeds) {
  Fixture f;
  const dng_rect_int32 bounds(0, 0, 100, 100);
  SmearOpcode smear(dng_rect_int32(20, 20, 40, 40), dng_point_int32(1, 1));
  fk_filter_opcode_stage stage(smear, *f.negative, kPixelType_uint16, bounds,
                               1);
  EXPECT_EQ(stage.AffectedBounds(), dng_rect_int32(20, 20, 40, 40));
  // Outside the affected area the source is the destination itself.
  EXPECT_EQ(stage.SrcArea(dng_rect_int32(60, 60, 70, 70)),
            dng_rect_int32(60, 60, 70, 70));
  // Overlapping it, the opcode's source area for the overlap joins.
  EXPECT_EQ(stage.SrcArea(dng_rect_int32(30, 30, 50, 50)),
            dng_rect_int32(29, 28, 50, 50));
}

TEST(FilterOpcodeStage, SourceTilesHoldEverySourceArea) {
  // The pipe sizes its buffers from SrcTileSize; no tile's source area may
  // be larger, wherever the tile lies.
  Fixture f;
  // Neither side is a multiple of the larger tile sizes, so tiles cut short at the right and
  // bottom edges are covered too.
  const dng_rect_int32 bounds(0, 0, 37, 45);
  for (const dng_point_int32 repeat :
       {dng_point_int32(1, 1), dng_point_int32(2, 2), dng_point_int32(4, 3)})
    for (const dng_rect_int32 affected :
         {dng_rect_int32(), dng_rect_int32(5, 6, 20, 30),
          dng_rect_int32(0, 0, 2, 45)}) {
      // An empty affected rectangle stands for the whole image; the other two leave an inner block
      // and a strip along the top edge.
      SmearOpcode smear(affected, repeat);
      fk_filter_opcode_stage stage(smear, *f.negative, kPixelType_uint16,
                                   bounds, 1);
      for (int32_t th : {1, 3, 8, 16, 64}) {
        // Tiles are one wider than high, so mixing up the two axes can show. The largest, 64 by
        // 65, exceeds the image.
        const dng_point_int32 tile(th, th + 1);
        // One size is asked for the whole image and must then hold for each tile position tried
        // below, including positions off the regular tile grid.
        const dng_point_int32 need = stage.SrcTileSize(tile, bounds);
        for (int32_t t = 0; t < 37; t += 1)
          for (int32_t l = 0; l < 45; l += 2) {
            // Tiles are cut to the image, so those near the bottom and right edges are smaller
            // than `tile`.
            const dng_rect_int32 dst(t, l, std::min(t + tile.v, 37),
                                     std::min(l + tile.h, 45));
            const dng_point_int32 got = stage.SrcArea(dst).Size();
            ASSERT_LE(got.v, need.v) << t << "," << l << " tile " << th;
            ASSERT_LE(got.h, need.h) << t << "," << l << " tile " << th;
          }
      }
    }
}

// A tile wholly outside the image has no real pixels, so its source grows just far enough to
// include the nearest image row or column. The bounds start at (10, 20), so code that assumed an
// origin of 0,0 would fail here.
TEST(InplaceOpcodeStage, AreasOutsideTheImageAreStretchedToReachIt) {
  Fixture f;
  const dng_rect_int32 bounds(10, 20, 30, 40);
  AddOpcode add(1);
  fk_inplace_opcode_stage stage(add, *f.negative, kPixelType_uint16, bounds, 1);
  struct Case {
    dng_rect_int32 dst, src;
  };
  // In the second case the tile ends at column 5 while the image starts at 20, so the right edge
  // moves to 21 to take in column 20. Below the image the top moves up to 29, the last row.
  const Case cases[] = {
      {{12, 22, 18, 28}, {12, 22, 18, 28}},  // inside: itself
      {{12, 0, 18, 5}, {12, 0, 18, 21}},     // left of the image
      {{0, 22, 4, 28}, {0, 22, 11, 28}},     // above
      {{35, 22, 38, 28}, {29, 22, 38, 28}},  // below
      {{12, 45, 18, 50}, {12, 39, 18, 50}},  // right
  };
  for (const Case& c : cases) EXPECT_EQ(stage.SrcArea(c.dst), c.src);
  // The tile size depends on the area being rendered: 4 columns starting at column 0 must stretch
  // to column 21, giving a width of 21, while the area inside the image below keeps 4 by 4.
  EXPECT_EQ(
      stage.SrcTileSize(dng_point_int32(4, 4), dng_rect_int32(12, 0, 16, 4)),
      dng_point_int32(4, 21));
  EXPECT_EQ(
      stage.SrcTileSize(dng_point_int32(4, 4), dng_rect_int32(12, 22, 16, 26)),
      dng_point_int32(4, 4));
}

TEST(FilterOpcodeStage, PreparesTheOpcodeForTilesOfItsAffectedArea) {
  Fixture f;
  const dng_rect_int32 bounds(0, 0, 300, 400);
  SmearOpcode smear(dng_rect_int32(8, 8, 20, 30), dng_point_int32(1, 1));
  fk_filter_opcode_stage stage(smear, *f.negative, kPixelType_uint16, bounds,
                               1);
  fktest::ExactAllocator allocator;
  fk_pipe pipe;
  // Three threads and 256 by 256 tiles are requested for the full image, although the opcode
  // changes only a small block of it.
  stage.Prepare(pipe, 3, 1, dng_point_int32(256, 256), bounds, allocator,
                nullptr);
  EXPECT_EQ(smear.fPreparedThreads, 3u);
  // The affected area is 12 rows by 22 columns, smaller than the tile on both axes, so the opcode
  // is prepared for 12 by 22 and not for 256 by 256.
  EXPECT_EQ(smear.fPreparedTile, dng_point_int32(12, 22));
  EXPECT_EQ(smear.fPreparedType, uint32_t(kPixelType_uint16));
}

}  // namespace opcode_stages_test
