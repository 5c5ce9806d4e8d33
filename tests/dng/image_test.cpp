/*
 * Exercises in-memory images: construction limits, reads and writes through pixel buffers, the
 * filling of samples beyond the edges, trimming, rotation, copying and comparison. Test images
 * store in each sample a number built from its row, column and plane, so a misplaced pixel shows
 * up as a wrong value. Pixels travel between an image and a Buffer, whose view describes memory
 * that the Buffer owns. Reads and writes differ at the borders: StorePixels clips to the image,
 * whereas ReadPixels refuses an area or plane outside it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_memory.h"
#include "dng/image/dng_image.h"
#include "dng/image/dng_simple_image.h"
#include "dng_test_util.h"

namespace image_test {

using twtest::ErrorOf;

// A uint16 image whose sample (r, c, p) is p * 10000 + r * 100 + c.
std::unique_ptr<dng_simple_image> MakeImage(const dng_rect_int32& bounds,
                                            uint32_t planes) {
  auto image = std::make_unique<dng_simple_image>(
      bounds, planes, kPixelType_uint16, DefaultMemoryAllocator());
  dng_pixel_buffer all;
  // The view refers to the image's own memory, so writing through it fills the image without a
  // separate store.
  image->GetPixelBuffer(all);
  for (uint32_t p = 0; p < planes; ++p)
    for (int32_t r = bounds.t; r < bounds.b; ++r)
      for (int32_t c = bounds.l; c < bounds.r; ++c)
        *all.DirtyPixel_uint16(r, c, p) = uint16_t(p * 10000 + r * 100 + c);
  return image;
}

// Must use the same formula as MakeImage. Sample (2, 3, 1) is 10203. Rows and columns have to stay
// below 100, since (0, 100) and (1, 0) would both give 100.
uint16_t Value(int32_t r, int32_t c, uint32_t p = 0) {
  return uint16_t(p * 10000 + r * 100 + c);
}

// An owned interleaved buffer over an area.
struct Buffer {
  Buffer(const dng_rect_int32& area, uint32_t planes, uint32_t plane = 0,
         uint32_t pixelType = kPixelType_uint16)
      : data(size_t(area.H()) * area.W() * planes * 2, 0xEEEE) {
    // Steps count samples, not bytes: with 3 planes and 4 columns the next plane is 1 away, the
    // next column 3 and the next row 12. The fill value 0xEEEE makes samples that were not written
    // stand out.
    view.fArea = area;
    view.fPlane = plane;
    view.fPlanes = planes;
    view.fRowStep = int32_t(area.W() * planes);
    view.fColStep = int32_t(planes);
    view.fPlaneStep = 1;
    view.fPixelType = pixelType;
    view.fPixelSize = PixelTypeByteSize(pixelType);
    // The view points into data, so a Buffer must not be copied and data must not be resized while
    // the view is in use.
    view.fData = data.data();
  }
  uint16_t At(int32_t r, int32_t c, uint32_t p) const {
    return *view.ConstPixel_uint16(r, c, p);
  }
  std::vector<uint16_t> data;
  dng_pixel_buffer view;
};

TEST(DngImage, ConstructionChecksGeometry) {
  dng_memory_allocator& a = DefaultMemoryAllocator();
  // These three calls are wrong in one argument each: no rows, no planes, and pixel type 0.
  EXPECT_EQ(
      ErrorOf([&] { dng_simple_image(dng_rect_int32(0, 0, 0, 5), 1, 3, a); }),
      dng_error_malformed);
  EXPECT_EQ(
      ErrorOf([&] { dng_simple_image(dng_rect_int32(0, 0, 5, 5), 0, 3, a); }),
      dng_error_malformed);
  EXPECT_EQ(
      ErrorOf([&] { dng_simple_image(dng_rect_int32(0, 0, 5, 5), 1, 0, a); }),
      dng_error_malformed);
  // Too large for one block.
  EXPECT_EQ(ErrorOf([&] {
              dng_simple_image(dng_rect_int32(0, 0, 70000, 70000), 1, 3, a);
            }),
            dng_error_memory_full);
}

TEST(DngImage, FetchWithRepeatedEdges) {
  auto image = MakeImage(dng_rect_int32(0, 0, 10, 10), 1);
  Buffer b(dng_rect_int32(-2, -2, 4, 5), 1);
  // A 1 x 1 pattern repeats the nearest edge pixel. The buffer does not reach the far edges, so
  // clamping at 0 is enough for the expected value.
  image->FetchPixels(b.view, dng_image::edge_repeat, 1, 1);
  for (int32_t r = -2; r < 4; ++r)
    for (int32_t c = -2; c < 5; ++c)
      EXPECT_EQ(b.At(r, c, 0), Value(std::max(r, 0), std::max(c, 0)))
          << r << "," << c;
  EXPECT_EQ(b.At(-2, -2, 0), Value(0, 0));

  // Zero edges: 0x8000 in offset 16-bit samples.
  auto offsetImage = std::make_unique<dng_simple_image>(
      dng_rect_int32(0, 0, 10, 10), 1, kPixelType_int16,
      DefaultMemoryAllocator());
  offsetImage->FillConstant(0x1234, offsetImage->Bounds());
  Buffer z(dng_rect_int32(-2, -2, 1, 1), 1, 0, kPixelType_int16);
  offsetImage->FetchPixels(z.view, dng_image::edge_zero);
  EXPECT_EQ(z.At(-2, -2, 0), 0x8000);
  // Row 0 is inside the image but column -1 is not, and one coordinate outside is enough.
  EXPECT_EQ(z.At(0, -1, 0), 0x8000);
  EXPECT_EQ(z.At(0, 0, 0), 0x1234);
}

// The pattern is read from the image when the buffer does not hold it;
// destination columns keep the tiling of the pattern from its own corner.
TEST(DngImage, RepeatedEdgesOutsideTheBufferKeepTheirPhase) {
  auto image = MakeImage(dng_rect_int32(0, 0, 10, 10), 1);
  Buffer left(dng_rect_int32(0, -5, 3, -1), 1);
  // The pattern is columns 0 to 2, tiled leftwards: -3 maps to 0, so -4 maps to 2 and -5 to 1. No
  // column of the buffer lies inside the image.
  image->FetchPixels(left.view, dng_image::edge_repeat, 1, 3);
  for (int32_t r = 0; r < 3; ++r) {
    EXPECT_EQ(left.At(r, -5, 0), Value(r, 1));
    EXPECT_EQ(left.At(r, -4, 0), Value(r, 2));
    EXPECT_EQ(left.At(r, -3, 0), Value(r, 0));
    EXPECT_EQ(left.At(r, -2, 0), Value(r, 1));
  }

  // Below and to the right, with a 2 x 3 pattern in both directions.
  Buffer corner(dng_rect_int32(11, 12, 16, 17), 1);
  image->FetchPixels(corner.view, dng_image::edge_repeat, 2, 3);
  for (int32_t r = 11; r < 16; ++r)
    for (int32_t c = 12; c < 17; ++c) {
      // For the bottom right the pattern is the last two rows and last three columns. Pixel (11,
      // 12) gives row 8 + 3 % 2 = 9 and column 7 + 5 % 3 = 9, so 909.
      const int32_t pr = 8 + (r - 8) % 2;  // pattern rows 8, 9
      const int32_t pc = 7 + (c - 7) % 3;  // pattern columns 7, 8, 9
      EXPECT_EQ(corner.At(r, c, 0), Value(pr, pc)) << r << "," << c;
    }
}

TEST(DngImage, FetchRepeatWithLastPlaneZeroed) {
  auto image = MakeImage(dng_rect_int32(0, 0, 4, 4), 3);
  Buffer b(dng_rect_int32(-1, 0, 2, 4), 3);
  image->FetchPixels(b.view, dng_image::edge_repeat_zero_last, 1, 1);
  EXPECT_EQ(b.At(-1, 2, 0), Value(0, 2, 0));
  EXPECT_EQ(b.At(-1, 2, 1), Value(0, 2, 1));
  // Row -1 is outside the image, and plane 2 is the last one, so it gets 0 where planes 0 and 1
  // repeat the edge.
  EXPECT_EQ(b.At(-1, 2, 2), 0);
  EXPECT_EQ(b.At(1, 2, 2), Value(1, 2, 2));  // inside: untouched by the rule
  EXPECT_EQ(ErrorOf([&] { image->FetchPixels(b.view, 4, 1, 1); }),
            dng_error_program);
}

TEST(DngImage, StorePixelsClipsAreaAndPlanes) {
  auto image = MakeImage(dng_rect_int32(0, 0, 4, 4), 3);
  // The buffer overlaps the 4 x 4 image in rows and columns 2 to 3 and in plane 2 alone. The
  // checks below look inside that overlap, then at a plane and a row just outside it.
  Buffer b(dng_rect_int32(2, 2, 6, 6), 3, 2);  // planes 2..4
  std::fill(b.data.begin(), b.data.end(), 7);
  image->StorePixels(b.view);
  dng_pixel_buffer all;
  image->GetPixelBuffer(all);
  EXPECT_EQ(*all.ConstPixel_uint16(3, 3, 2), 7);
  EXPECT_EQ(*all.ConstPixel_uint16(3, 3, 1), Value(3, 3, 1));
  EXPECT_EQ(*all.ConstPixel_uint16(1, 3, 2), Value(1, 3, 2));

  Buffer beyond(dng_rect_int32(0, 0, 2, 2), 1, 3);
  image->StorePixels(beyond.view);  // plane 3 does not exist: ignored
}

TEST(DngImage, TrimAndRotateMoveOnlyTheView) {
  auto image = MakeImage(dng_rect_int32(0, 0, 20, 30), 1);
  image->TrimTo(dng_rect_int32(5, 5, 15, 25));
  // After trimming, coordinates start again at 0, so (0, 0) now reads the former (5, 5), which
  // holds 505.
  EXPECT_EQ(image->Bounds(), dng_rect_int32(0, 0, 10, 20));
  Buffer b(dng_rect_int32(0, 0, 1, 1), 1);
  image->ReadPixels(b.view);
  EXPECT_EQ(b.At(0, 0, 0), Value(5, 5));
  // Trimming is checked against the current 10 rows, not the 20 the image was built with.
  EXPECT_EQ(ErrorOf([&] { image->TrimTo(dng_rect_int32(0, 0, 11, 5)); }),
            dng_error_program);

  // Rotations: new (r, c) against the old pixel of a 2 x 3 image.
  struct Case {
    int32_t code;
    int32_t height;
    int32_t width;
    std::function<std::pair<int, int>(int, int)> old;
  };
  // The functions map a new position back to its old one. Code 1 is a quarter turn clockwise: the
  // new top left comes from the old bottom left. Code 2 is a half turn, 3 a quarter turn the other
  // way, and 4 a left-right mirror. The uneven 2 x 3 size exposes swapped rows and columns.
  const Case cases[] = {
      {1, 3, 2, [](int r, int c) { return std::make_pair(1 - c, r); }},
      {2, 2, 3, [](int r, int c) { return std::make_pair(1 - r, 2 - c); }},
      {3, 3, 2, [](int r, int c) { return std::make_pair(c, 2 - r); }},
      {4, 2, 3, [](int r, int c) { return std::make_pair(r, 2 - c); }},
  };
  for (const Case& k : cases) {
    auto small = MakeImage(dng_rect_int32(0, 0, 2, 3), 1);
    small->RotateBy(dng_image_orientation(k.code));
    ASSERT_EQ(small->Bounds(), dng_rect_int32(0, 0, k.height, k.width));
    Buffer all(small->Bounds(), 1);
    small->ReadPixels(all.view);
    for (int r = 0; r < k.height; ++r)
      for (int c = 0; c < k.width; ++c) {
        const auto [orow, ocol] = k.old(r, c);
        EXPECT_EQ(all.At(r, c, 0), Value(orow, ocol)) << k.code;
      }
  }
}

TEST(DngImage, BaseOperationsRefuseWhatTheyCannotDo) {
  class Bare : public dng_image {
   public:
    // Overrides nothing, so the calls below reach the base class versions.
    Bare() : dng_image(dng_rect_int32(0, 0, 2, 2), 1, kPixelType_uint16) {}
  } bare;
  EXPECT_EQ(ErrorOf([&] { bare.Clone(); }), dng_error_program);
  // Trimming to the full bounds changes nothing and succeeds even here, as does rotation by code 0
  // below.
  EXPECT_EQ(ErrorOf([&] { bare.TrimTo(dng_rect_int32(0, 0, 2, 2)); }), 0);
  EXPECT_EQ(ErrorOf([&] { bare.TrimTo(dng_rect_int32(0, 0, 1, 2)); }),
            dng_error_program);
  EXPECT_EQ(ErrorOf([&] { bare.RotateBy(dng_image_orientation(0)); }), 0);
  EXPECT_EQ(ErrorOf([&] { bare.RotateBy(dng_image_orientation(1)); }),
            dng_error_program);
  Buffer b(dng_rect_int32(0, 0, 1, 1), 1);
  EXPECT_EQ(ErrorOf([&] { bare.ReadPixels(b.view); }), dng_error_program);

  // The pixel type may change as long as the sample size stays the same: int16 also has 2 bytes,
  // while real32 has 4 and is refused.
  EXPECT_EQ(ErrorOf([&] { bare.SetPixelType(kPixelType_int16); }), 0);
  EXPECT_EQ(bare.PixelType(), kPixelType_int16);
  EXPECT_EQ(ErrorOf([&] { bare.SetPixelType(kPixelType_real32); }),
            dng_error_program);
  EXPECT_EQ(bare.MaxSampleValue(), 65535u);
  EXPECT_EQ(bare.SampleByteSize(), 2u);
}

TEST(DngImage, ReadsOutsideTheImageAreRefused) {
  auto image = MakeImage(dng_rect_int32(0, 0, 4, 4), 2);
  Buffer outside(dng_rect_int32(2, 2, 6, 6), 1);
  EXPECT_EQ(ErrorOf([&] { image->ReadPixels(outside.view); }),
            dng_error_program);
  // The area is fine, but plane 2 does not exist, and one bad plane refuses the whole read.
  Buffer planes(dng_rect_int32(0, 0, 2, 2), 2, 1);  // planes 1..2 of 2
  EXPECT_EQ(ErrorOf([&] { image->ReadPixels(planes.view); }),
            dng_error_program);
}

TEST(DngImage, CopyCompareCloneAndFill) {
  auto a = MakeImage(dng_rect_int32(0, 0, 6, 7), 2);
  auto b = std::make_unique<dng_simple_image>(dng_rect_int32(0, 0, 6, 7), 2,
                                              kPixelType_uint16,
                                              DefaultMemoryAllocator());
  // Gives the second image known contents, so the 0 found later in plane 1 shows that the copy
  // left that plane alone.
  b->FillConstant(0, b->Bounds());
  EXPECT_FALSE(a->AreasEqual(*b, a->Bounds(), 0, 2));
  // Copies one plane, from source plane 1 to destination plane 0. Pixel (2, 3) therefore reads
  // 10203 in plane 0.
  b->CopyAreaFrom(*a, dng_rect_int32(1, 1, 5, 6), 1, 0, 1);
  Buffer px(dng_rect_int32(2, 3, 3, 4), 2);
  b->ReadPixels(px.view);
  EXPECT_EQ(px.At(2, 3, 0), Value(2, 3, 1));
  EXPECT_EQ(px.At(2, 3, 1), 0);

  // Copying an image onto itself changes nothing.
  a->CopyAreaFrom(*a, a->Bounds(), 1, 0, 1);
  EXPECT_TRUE(a->AreasEqual(*a, a->Bounds(), 0, 2));

  std::unique_ptr<dng_image> clone = a->Clone();
  EXPECT_TRUE(clone->AreasEqual(*a, a->Bounds(), 0, 2));
  // The original holds 0 at this pixel, so writing 5 makes the two differ if the clone has pixels
  // of its own. From row 1 down they still match, which shows that the fill kept to its area.
  clone->FillConstant(5, dng_rect_int32(0, 0, 1, 1));
  EXPECT_FALSE(clone->AreasEqual(*a, a->Bounds(), 0, 2));
  EXPECT_TRUE(clone->AreasEqual(*a, dng_rect_int32(1, 0, 6, 7), 0, 2));
}

}  // namespace image_test
