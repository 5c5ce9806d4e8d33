// The engine image: views that trim and rotate without copying, tile
// buffers in image coordinates, constants, shared and cloned stores.
#include "fk/pipe/fk_image.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "dng/base/dng_memory.h"
#include "fk/pipe/fk_image_stages.h"
#include "fk/pipe/fk_tile_list.h"
#include "fk/runtime/fk_scratch.h"
#include "pipe_test_stages.h"

namespace engine_image_test {

// Columns are 3 apart, so planes 0 to 2 fit between them and a mixed-up plane or column changes
// the value. The sum wraps at 16 bits from row 66 on; filling and checking both use this function,
// so they wrap alike.
uint16_t Value(int32_t r, int32_t c, uint32_t p) {
  return uint16_t(r * 1000 + c * 3 + p);
}

// A planar 16-bit buffer over a vector.
struct Samples {
  // Samples lie row by row, one whole plane after another: for a 200 by 100 area the row step is
  // 100 and the plane step 20000. The buffer points into the vector beside it, so a copy of this
  // struct would still point into the original's samples.
  Samples(const dng_rect_int32& area, uint32_t planes)
      : data(size_t(area.H()) * area.W() * planes) {
    buffer.fArea = area;
    buffer.fPlanes = planes;
    buffer.fRowStep = int32_t(area.W());
    buffer.fColStep = 1;
    buffer.fPlaneStep = int32_t(area.W() * area.H());
    buffer.fPixelType = kPixelType_uint16;
    buffer.fPixelSize = 2;
    buffer.fData = data.data();
  }
  // Coordinates are those of the area, not of the vector: with the area 4, 5, 5, 6 the pixel (4,
  // 5) in plane 0 is the first element.
  uint16_t& at(int32_t r, int32_t c, uint32_t p = 0) {
    return *static_cast<uint16_t*>(buffer.DirtyPixel(r, c, p));
  }
  // Owns the memory behind buffer.fData; resizing it after construction could leave that pointer
  // dangling.
  std::vector<uint16_t> data;
  dng_pixel_buffer buffer;
};

std::unique_ptr<fk_image> PatternImage(int32_t rows, int32_t cols,
                                       uint32_t planes = 2) {
  auto image =
      std::make_unique<fk_image>(dng_rect_int32(0, 0, rows, cols), planes,
                                 kPixelType_uint16, DefaultMemoryAllocator());
  Samples s(image->Bounds(), planes);
  for (int32_t r = 0; r < rows; ++r)
    for (uint32_t p = 0; p < planes; ++p)
      for (int32_t c = 0; c < cols; ++c) s.at(r, c, p) = Value(r, c, p);
  image->StorePixels(s.buffer);
  return image;
}

// Fetches a one-pixel area with all planes through the image, so trimming and rotation apply just
// as they do for a large read. The image must hold 16-bit samples.
uint16_t Read(const dng_image& image, int32_t r, int32_t c, uint32_t p = 0) {
  Samples s(dng_rect_int32(r, c, r + 1, c + 1), image.Planes());
  image.FetchPixels(s.buffer);
  return s.at(r, c, p);
}

TEST(EngineImage, RotatingAQuarterTurnTransposesAndTurnsBack) {
  auto image = PatternImage(100, 200);
  fk_tile_list* store = &image->Store();
  image->RotateBy(dng_image_orientation(dng_image_orientation::kRotate90CW));
  EXPECT_EQ(image->Bounds(), dng_rect_int32(0, 0, 200, 100));
  Samples all(image->Bounds(), 2);
  image->FetchPixels(all.buffer);
  // After a clockwise quarter turn the pixel (r, c) comes from row 99 - c and column r. The new
  // top left corner is therefore the old bottom left one, (99, 0).
  for (int32_t r = 0; r < 200; r += 7)
    for (int32_t c = 0; c < 100; c += 3)
      ASSERT_EQ(all.at(r, c, 1), Value(99 - c, r, 1)) << r << "," << c;
  image->RotateBy(dng_image_orientation(dng_image_orientation::kRotate90CCW));
  EXPECT_EQ(image->Orientation().Code(), dng_image_orientation::kNormal);
  EXPECT_EQ(image->Bounds(), dng_rect_int32(0, 0, 100, 200));
  // Two opposite turns would also give the right pixels through copies; the unchanged store
  // address proves that only the view moved.
  EXPECT_EQ(&image->Store(), store) << "no copy";
  EXPECT_EQ(Read(*image, 42, 17, 1), Value(42, 17, 1));
}

TEST(EngineImage, EveryOrientationRoundTripsStoreCoordinates) {
  std::mt19937 rng(3);
  for (int32_t code = 0; code < 8; ++code) {
    fk_image image(dng_rect_int32(0, 0, 60, 90), 1, kPixelType_uint16,
                   DefaultMemoryAllocator());
    image.RotateBy(dng_image_orientation(code));
    // Trimming after the turn makes the mapping combine an offset with the orientation. For code 0
    // the 60 by 90 image becomes 52 by 81.
    image.TrimTo(dng_rect_int32(5, 7, int32_t(image.Height()) - 3,
                                int32_t(image.Width()) - 2));
    const dng_rect_int32 b = image.Bounds();
    for (int i = 0; i < 20; ++i) {
      // The top is at most H - 1 and the height at least 1, and the bottom cannot pass H, so each
      // rectangle is non-empty and inside the bounds. The fixed seed repeats the same rectangles
      // on every run.
      const int32_t t = int32_t(rng() % b.H()), l = int32_t(rng() % b.W());
      const dng_rect_int32 r(t, l, t + 1 + int32_t(rng() % (b.H() - t)),
                             l + 1 + int32_t(rng() % (b.W() - l)));
      const dng_rect_int32 s = image.ToStore(r);
      // A quarter turn swaps height and width, so the product is compared and not the two sides.
      EXPECT_EQ(s.H() * s.W(), r.H() * r.W());
      EXPECT_EQ(image.FromStore(s), r) << "orientation " << code;
    }
  }
}

TEST(EngineImage, MirroredTileBuffersReadThroughNegativeSteps) {
  auto image = PatternImage(40, 50);
  image->RotateBy(dng_image_orientation(dng_image_orientation::kMirror));
  {
    // The tile buffer gets its own scope, so it is gone before the image is turned again below.
    // Column 0 of the mirrored view is column 49 of the store.
    dng_const_tile_buffer tile(*image, dng_rect_int32(0, 0, 40, 50));
    EXPECT_LT(tile.fColStep, 0);
    EXPECT_EQ(*tile.ConstPixel_uint16(3, 0, 1), Value(3, 49, 1));
    EXPECT_EQ(*tile.ConstPixel_uint16(3, 49, 0), Value(3, 0, 0));
  }
  // A mirror followed by a mirrored half turn is a half turn.
  image->RotateBy(dng_image_orientation(dng_image_orientation::kMirror180));
  EXPECT_EQ(image->Orientation().Code(), dng_image_orientation::kRotate180);
  dng_const_tile_buffer tile(*image, dng_rect_int32(0, 0, 40, 50));
  EXPECT_LT(tile.fRowStep, 0);
  EXPECT_LT(tile.fColStep, 0);
  // A half turn reads row 39 - 0 and column 49 - 5 = 44.
  EXPECT_EQ(*tile.ConstPixel_uint16(0, 5), Value(39, 44, 0));
}

TEST(EngineImage, TrimmingMovesTheCornerToTheOrigin) {
  auto image = PatternImage(100, 200);
  fk_tile_list* store = &image->Store();
  // Trimming to the full bounds must leave the offset at zero.
  image->TrimTo(dng_rect_int32(0, 0, 100, 200));
  EXPECT_EQ(image->Offset(), dng_point_int32(0, 0));
  image->TrimTo(dng_rect_int32(10, 20, 60, 120));
  EXPECT_EQ(image->Bounds(), dng_rect_int32(0, 0, 50, 100));
  EXPECT_EQ(Read(*image, 0, 0), Value(10, 20, 0));
  // The last pixel of the 50 by 100 view is (49, 99), and adding the corner (10, 20) gives (59,
  // 119) in the store.
  EXPECT_EQ(Read(*image, 49, 99, 1), Value(59, 119, 1));
  EXPECT_EQ(&image->Store(), store);
}

TEST(EngineImage, ConstantsOverWholeStoreTilesNeedNoMemory) {
  fk_image image(dng_rect_int32(0, 0, 700, 900), 3, kPixelType_uint16,
                 DefaultMemoryAllocator());
  // The fill covers the whole image, so no tile has pixels of another value to keep and each can
  // stand for the constant without a buffer.
  image.FillConstant(4321, image.Bounds());
  fk_tile_list& store = image.Store();
  for (uint32_t i = 0; i < store.TilesDown(); ++i)
    for (uint32_t j = 0; j < store.TilesAcross(); ++j)
      EXPECT_FALSE(store.TileAt(i, j)->HasBuffer());
  uint32_t value = 0;
  EXPECT_TRUE(image.GetConstantArea(image.Bounds(), value));
  EXPECT_EQ(value, 4321u);
  EXPECT_EQ(Read(image, 699, 899, 2), 4321);
}

TEST(EngineImage, AConstantOffTheGridFillsItsFourStrips) {
  auto image = PatternImage(700, 900);
  const dng_point_int32 tile = image->Store().TileSize();
  // Neither corner lies on the tile grid, so the area has whole tiles in the middle and partly
  // covered ones around them, where the pattern outside the area must survive.
  const dng_rect_int32 area(5, 9, tile.v * 2 + 11, tile.h * 2 + 13);
  image->FillConstant(77, area);
  Samples all(image->Bounds(), 2);
  image->FetchPixels(all.buffer);
  for (int32_t r = 0; r < 700; r += 3)
    for (int32_t c = 0; c < 900; c += 5) {
      const bool inside =
          r >= area.t && r < area.b && c >= area.l && c < area.r;
      ASSERT_EQ(all.at(r, c, 1), inside ? 77 : Value(r, c, 1)) << r << "," << c;
    }
  EXPECT_TRUE(image->IsConstantArea(
      dng_rect_int32(tile.v, tile.h, tile.v * 2, tile.h * 2)));
  // All the area's pixels hold 77, yet the answer is false, because its edges lie in tiles that
  // also hold pattern pixels. The query asks about tiles kept as constants and does not compare
  // pixels.
  EXPECT_FALSE(image->IsConstantArea(area));
}

TEST(EngineImage, ViewsShareWritesAndClonesDoNot) {
  auto image = PatternImage(30, 30);
  fk_image view(*image);
  auto clone = image->Clone();
  // The image and its view make two references. The clone exists by now and is not counted, since
  // it has a store of its own.
  EXPECT_EQ(image->Store().ReferenceCount(), 2u);
  Samples one(dng_rect_int32(4, 5, 5, 6), 2);
  one.at(4, 5, 0) = 9999;
  one.at(4, 5, 1) = 8888;
  view.StorePixels(one.buffer);
  EXPECT_EQ(Read(*image, 4, 5), 9999);
  EXPECT_EQ(Read(*clone, 4, 5), Value(4, 5, 0));
  clone->StorePixels(one.buffer);
  EXPECT_EQ(Read(*clone, 4, 5, 1), 8888);
}

TEST(EngineImage, RepeatingTileStartsAtOrBeforeTheBounds) {
  fk_image image(dng_rect_int32(0, 0, 700, 900), 1, kPixelType_uint16,
                 DefaultMemoryAllocator());
  const dng_point_int32 tile = image.Store().TileSize();
  EXPECT_EQ(image.RepeatTileArea(), dng_rect_int32(0, 0, tile.v, tile.h));
  // The view's origin is now store pixel (tile.v + 3, 10), so a store position becomes an image
  // position by taking off those two numbers.
  image.TrimTo(dng_rect_int32(tile.v + 3, 10, 700, 900));
  const dng_rect_int32 rep = image.RepeatTileArea();
  // The store's first tile, already above and left of the bounds.
  EXPECT_EQ(rep, dng_rect_int32(-3 - tile.v, -10, -3, tile.h - 10));
  EXPECT_EQ(image.RoundToRepeatingGrid(dng_rect_int32(0, 0, 1, 1)),
            dng_rect_int32(-3, -10, tile.v - 3, tile.h - 10));
  // This pixel is store row tile.v - 1 and column -1. Column -1 belongs to the tile left of the
  // store, so rounding must go down; division that cuts toward zero would put it in tile 0.
  EXPECT_EQ(image.RoundToRepeatingGrid(dng_rect_int32(-4, -11, -3, -10)),
            dng_rect_int32(-3 - tile.v, -10 - tile.h, -3, -10));
}

}  // namespace engine_image_test

namespace engine_image_test {

TEST(EngineImage, ARotatedImageRunsThroughAPipeIntoAnother) {
  auto src = PatternImage(120, 90, 3);
  src->RotateBy(dng_image_orientation(dng_image_orientation::kMirror90CW));
  // The bounds are read after the turn, so the target has 90 rows and 120 columns. It is not
  // rotated itself, and the comparison at the end sets its plain pixels against the rotated view.
  fk_image dst(src->Bounds(), 3, kPixelType_uint16, DefaultMemoryAllocator());
  fktest::ThreadedHost host;
  fktest::TestPipe pipe(2);
  pipe.Append(new fk_stage_get_image(*src), true);
  pipe.Append(new fk_stage_put_image(dst, false), true);
  // Much smaller than the image, so the pixels pass through the pipe in several pieces, each of
  // which has to be turned correctly.
  pipe.fTileSize = 32;
  pipe.Run(host, src->Bounds());
  EXPECT_TRUE(dst.AreasEqual(*src, src->Bounds(), 0, 3));
}

}  // namespace engine_image_test
