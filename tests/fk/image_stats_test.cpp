// Largest sample, table mapping, mean, histogram and clip level.
#include "fk/pipe/fk_image_stats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "dng/base/dng_host.h"
#include "dng/base/dng_memory.h"
#include "dng/dng_test_util.h"
#include "dng/image/dng_simple_image.h"
#include "fk/pipe/fk_image.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/render/fk_kernel_assembly.h"
#include "pipe_test_stages.h"

namespace image_stats_test {

using fktest::ThreadedHost;

// Fills plane `plane` of a 16-bit or 8-bit image through a callback.
template <class T, class F>
void Fill(dng_image& image, F f) {
  // The buffer covers the whole image, with samples interleaved and unpadded: 400 columns of 3
  // planes give a column step of 3 and a row step of 1200, counted in samples. T has to match the
  // image's pixel type, because the type is taken from the image but the size from T.
  const dng_rect_int32 b = image.Bounds();
  std::vector<T> data(size_t(b.H()) * b.W() * image.Planes());
  dng_pixel_buffer buffer;
  buffer.fArea = b;
  buffer.fPlanes = image.Planes();
  buffer.fColStep = int32_t(image.Planes());
  buffer.fPlaneStep = 1;
  buffer.fRowStep = int32_t(b.W() * image.Planes());
  buffer.fPixelType = image.PixelType();
  buffer.fPixelSize = sizeof(T);
  buffer.fData = data.data();
  for (int32_t r = b.t; r < b.b; ++r)
    for (int32_t c = b.l; c < b.r; ++c)
      for (uint32_t p = 0; p < image.Planes(); ++p)
        *static_cast<T*>(buffer.DirtyPixel(r, c, p)) = T(f(r, c, p));
  image.StorePixels(buffer);
}

// An all-zero image must give 0, and an 8-bit image must reach its own limit of 255. The product r
// * c gets there at row 1, column 255.
TEST(MaxImageValue, ZeroImagesAndEightBitLimits) {
  ThreadedHost host;
  fk_image zero(dng_rect_int32(0, 0, 300, 400), 3, kPixelType_uint16,
                DefaultMemoryAllocator());
  zero.FillConstant(0, zero.Bounds());
  EXPECT_EQ(MaxImageValue(host, zero, zero.Bounds(), 0, 3), 0u);
  fk_image eight(dng_rect_int32(0, 0, 300, 400), 2, kPixelType_uint8,
                 DefaultMemoryAllocator());
  Fill<uint8_t>(eight,
                [](int32_t r, int32_t c, uint32_t) { return (r * c) & 255; });
  EXPECT_EQ(MaxImageValue(host, eight, eight.Bounds(), 0, 2), 255u);
}

TEST(MaxImageValue, SameOnOneAndTwoThreadsAndBothKernelForms) {
  // The kernel table is global, so it is saved here and put back at the end. The checks in between
  // are EXPECTs, which let the test run on to the restore after a failure.
  const fk_kernel_suite saved = gFkKernels;
  fk_image image(dng_rect_int32(0, 0, 500, 700), 3, kPixelType_uint16,
                 DefaultMemoryAllocator());
  // One sample holds 61234. The others reach at most 499 + 699 + 2 = 1200, so missing that single
  // sample changes the result clearly.
  Fill<uint16_t>(image, [](int32_t r, int32_t c, uint32_t p) {
    return r == 333 && c == 611 && p == 2 ? 61234 : (r + c + p) % 40000;
  });
  for (const fk_kernel_suite* k :
       {&PortableKernelSuite(), &SSE2KernelSuite()}) {
    gFkKernels = *k;
    dng_host single;
    ThreadedHost threaded;
    EXPECT_EQ(MaxImageValue(single, image, image.Bounds(), 0, 3), 61234u);
    EXPECT_EQ(MaxImageValue(threaded, image, image.Bounds(), 0, 3), 61234u);
    // The last two arguments are the first plane and the plane count. Planes 0 and 1 leave out the
    // large sample in plane 2, so the answer drops to 1199.
    EXPECT_EQ(MaxImageValue(threaded, image, image.Bounds(), 0, 2),
              499u + 699 + 1);
    // Rows 0 to 299 and columns 0 to 599 stop short of row 333 and column 611, so plane 2 alone
    // gives 900.
    EXPECT_EQ(MaxImageValue(threaded, image, {0, 0, 300, 600}, 2, 1),
              299u + 599 + 2);
  }
  gFkKernels = saved;
}

TEST(MaxValueKernels, VectorRunsEqualPortable) {
  std::mt19937 rng(8);
  // The lengths lie on both sides of 64 and include odd tails.
  for (uint32_t n : {1u, 63u, 64u, 65u, 100u, 257u}) {
    // The furthest sample read is off + n, at most n + 7, which the 9 spare elements cover.
    std::vector<uint16_t> v(n + 9);
    for (uint16_t& x : v) x = uint16_t(rng() % 60000);
    for (uint32_t off = 0; off < 8; ++off) {
      // The planted value tops the random ones, which stay below 60000, and those planted at
      // smaller offsets. With a row step of n / 2 it is both the last sample of the first row and
      // the first of the second.
      v[off + n / 2] = uint16_t(60000 + off);
      EXPECT_EQ(SSE2KernelSuite().MaxValue16(v.data() + off, 2, 1, n / 2 + 1,
                                             int32_t(n / 2), 0, 1),
                PortableKernelSuite().MaxValue16(
                    v.data() + off, 2, 1, n / 2 + 1, int32_t(n / 2), 0, 1))
          << n << " " << off;
    }
  }
}

TEST(MapImageArea, IdentityLeavesTheImageAndATableMaps) {
  ThreadedHost host;
  fk_image image(dng_rect_int32(0, 0, 200, 300), 2, kPixelType_uint16,
                 DefaultMemoryAllocator());
  // The largest value is 199 * 300 + 299 + 1 = 60000, so nothing wraps in 16 bits.
  Fill<uint16_t>(
      image, [](int32_t r, int32_t c, uint32_t p) { return r * 300 + c + p; });
  auto before = image.Clone();
  std::vector<uint16_t> table(65536);
  std::iota(table.begin(), table.end(), 0);
  MapImageArea16(host, image, image.Bounds(), table.data(), 0, 2);
  EXPECT_TRUE(image.AreasEqual(*before, image.Bounds(), 0, 2));
  // The reversed table changes every value, since i = 65535 - i has no whole solution.
  for (int i = 0; i < 65536; ++i) table[i] = uint16_t(65535 - i);
  // Only plane 1 of a 10 by 10 area is mapped. Plane 0 of that area and the rows from 20 down must
  // then still equal the copy.
  MapImageArea16(host, image, {10, 10, 20, 20}, table.data(), 1, 1);
  EXPECT_FALSE(image.AreasEqual(*before, {10, 10, 20, 20}, 1, 1));
  EXPECT_TRUE(image.AreasEqual(*before, {10, 10, 20, 20}, 0, 1));
  EXPECT_TRUE(image.AreasEqual(*before, {20, 0, 200, 300}, 0, 2));
}

TEST(PlaneStatistics, MeanHistogramAndClipLevel) {
  dng_simple_image image(dng_rect_int32(0, 0, 10, 10), 1, kPixelType_uint16,
                         DefaultMemoryAllocator());
  // Values 0..99, one each.
  Fill<uint16_t>(image,
                 [](int32_t r, int32_t c, uint32_t) { return r * 10 + c; });
  // The sum 4950 over 100 pixels gives 49.5; the empty area below must give 0.
  EXPECT_DOUBLE_EQ(MeanImagePlane16(image, image.Bounds(), 0), 49.5);
  EXPECT_DOUBLE_EQ(MeanImagePlane16(image, {0, 0, 0, 0}, 0), 0.0);
  // The top value 50 is counted too, so 51 bins are needed. They start at 7 to show that old
  // contents are discarded: adding to them would give a sum of 408.
  std::vector<uint32_t> h(51, 7);
  ImageHistogram16(image, image.Bounds(), h.data(), 50, 0);
  EXPECT_EQ(std::accumulate(h.begin(), h.end(), 0u), 51u)
      << "above top not counted";
  // Values above the top must not be folded into the last bin, which would then hold 50.
  EXPECT_EQ(h[50], 1u);
  // The numbers passed below are floor, top value, fraction and span. With fraction 0.5 the walk
  // down from 99 would need more than 50 pixels and go on to 49, but a span of 3 ends it at 96.
  auto& a = DefaultMemoryAllocator();
  // Fraction 0: the highest used value when it lies above the floor.
  EXPECT_EQ(
      ClipLevelFromHistogram(a, image, image.Bounds(), 10, 200, 0.0, 1000),
      99u);
  EXPECT_EQ(
      ClipLevelFromHistogram(a, image, image.Bounds(), 99, 200, 0.0, 1000),
      99u);
  // More than 5 of the 100 pixels lie at or above 94.
  EXPECT_EQ(
      ClipLevelFromHistogram(a, image, image.Bounds(), 0, 200, 0.05, 1000),
      94u);
  // The span stops the walk 3 below the highest value.
  EXPECT_EQ(ClipLevelFromHistogram(a, image, image.Bounds(), 0, 200, 0.5, 3),
            96u);
  // All samples are 500, above the top value of 200, so the histogram stays empty.
  dng_simple_image empty(dng_rect_int32(0, 0, 4, 4), 1, kPixelType_uint16,
                         DefaultMemoryAllocator());
  Fill<uint16_t>(empty, [](int32_t, int32_t, uint32_t) { return 500; });
  EXPECT_EQ(ClipLevelFromHistogram(a, empty, empty.Bounds(), 30, 200, 0.0, 5),
            30u)
      << "nothing counted: the floor";
}

TEST(MaxImageValue, TheCameraDngStageTwoImage) {
  dng_host host;
  TW_CAMERA_DNG_OR_SKIP(camera, host, twtest::CameraStage::kStage2);
  const dng_image& image = *camera->negative->Stage2Image();
  uint32_t largest = 0;
  const dng_rect_int32 b = image.Bounds();
  // One row of storage is reused for each fetch; only the buffer's area moves down the image.
  std::vector<uint16_t> row(size_t(b.W()) * image.Planes());
  for (int32_t r = b.t; r < b.b; ++r) {
    dng_pixel_buffer buffer;
    buffer.fArea = dng_rect_int32(r, b.l, r + 1, b.r);
    buffer.fPlanes = image.Planes();
    buffer.fColStep = int32_t(image.Planes());
    buffer.fPlaneStep = 1;
    buffer.fRowStep = int32_t(row.size());
    buffer.fPixelType = kPixelType_uint16;
    buffer.fPixelSize = 2;
    buffer.fData = row.data();
    image.FetchPixels(buffer);
    for (uint16_t v : row) largest = std::max<uint32_t>(largest, v);
  }
  ThreadedHost threaded;
  EXPECT_EQ(MaxImageValue(threaded, image, b, 0, image.Planes()), largest);
  // An all-zero image would let the comparison above pass without showing much.
  EXPECT_GT(largest, 0u);
}

}  // namespace image_stats_test
