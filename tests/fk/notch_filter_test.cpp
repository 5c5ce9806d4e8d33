// The period-7 column filter: which columns it measures and corrects, when
// it declines to run, in-place use and how much of a pattern it removes.
#include "fk/pipe/fk_notch_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "dng/image/dng_pixel_buffer.h"
#include "fk/pipe/fk_image.h"
#include "pipe_test_stages.h"

namespace notch_filter_test {

using fktest::ThreadedHost;
using SampleFn = std::function<uint32_t(int32_t, int32_t)>;

constexpr double kPi = 3.14159265358979323846;

// The buffer points into `data` and owns nothing, so the vector must outlive it and must not be
// resized while it is in use. Rows are packed: the row step is the width, so for bounds starting
// at 0,0 sample (r, c) lies at `data[r * W + c]`.
dng_pixel_buffer RowBuffer(const dng_rect_int32& b,
                           std::vector<uint16_t>& data) {
  data.resize(size_t(b.H()) * b.W());
  dng_pixel_buffer buffer;
  buffer.fArea = b;
  buffer.fPlanes = 1;
  buffer.fColStep = 1;
  buffer.fRowStep = int32_t(b.W());
  buffer.fPlaneStep = 1;
  buffer.fPixelType = kPixelType_uint16;
  buffer.fPixelSize = 2;
  buffer.fData = data.data();
  return buffer;
}

// Values from `f` are cut to 16 bits, so a negative or larger result would wrap rather than clip.
std::unique_ptr<fk_image> MakeRaw(int32_t rows, int32_t cols,
                                  const SampleFn& f) {
  auto image =
      std::make_unique<fk_image>(dng_rect_int32(0, 0, rows, cols), 1,
                                 kPixelType_uint16, DefaultMemoryAllocator());
  std::vector<uint16_t> data;
  dng_pixel_buffer b = RowBuffer(image->Bounds(), data);
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < cols; ++c)
      *b.DirtyPixel_uint16(r, c) = uint16_t(f(r, c));
  // Until this call the samples exist only in the local vector; the image receives them here.
  image->StorePixels(b);
  return image;
}

// Returns the samples row by row without padding, which is why the tests can index the result as
// `r * cols + c`.
std::vector<uint16_t> ReadAll(const dng_image& image) {
  std::vector<uint16_t> data;
  dng_pixel_buffer b = RowBuffer(image.Bounds(), data);
  image.FetchPixels(b);
  return data;
}

// A period-7 sinusoid of amplitude `amp` whose phase drifts by row.
double Pattern(int32_t r, int32_t c, double amp) {
  // Adding 7 to `c` adds a full turn, so columns 7 apart get the same value within a row. The
  // phase moves 0.3 radians per row, so one fixed offset per column could not cancel the pattern
  // over the whole image.
  return amp * std::cos(2 * kPi * c / 7.0 + 0.3 * r);
}

// The amplitude of a row's period-7 component.
double RowAmplitude(const uint16_t* row, int32_t cols) {
  double re = 0, im = 0;
  // Only whole periods are summed, so the row's constant level cancels out; 20 columns would use
  // 14. At least 7 columns are needed, or the division by `n` below is by zero.
  const int32_t n = cols / 7 * 7;
  for (int32_t c = 0; c < n; ++c) {
    re += row[c] * std::cos(2 * kPi * c / 7.0);
    im += row[c] * std::sin(2 * kPi * c / 7.0);
  }
  // The squared cosine sums to n / 2 over whole periods, so the factor 2 / n gives back the
  // amplitude itself.
  return 2 * std::sqrt(re * re + im * im) / n;
}

TEST(NotchFilterA2, RemovesAPeriodSevenPattern) {
  ThreadedHost host;
  const int32_t rows = 70, cols = 140;
  const double amp = 100;
  auto src = MakeRaw(rows, cols, [&](int32_t r, int32_t c) {
    return uint32_t(std::lround(2000 + Pattern(r, c, amp)));
  });
  fk_image dst(src->Bounds(), 1, kPixelType_uint16, DefaultMemoryAllocator());
  ASSERT_TRUE(NotchFilterA2(host, *src, dst, 4095));
  const std::vector<uint16_t> out = ReadAll(dst);
  // The output is stretched so that white, 4095, becomes 65535. An amplitude of 100 would thus
  // come out as about 1600 if nothing were removed, and the 1% limit below allows about 16 codes.
  const double scaled = amp * 65535.0 / 4095.0;
  double mean = 0;
  for (int32_t r = 0; r < rows; ++r) {
    EXPECT_LT(RowAmplitude(&out[size_t(r) * cols], cols), 0.01 * scaled) << r;
    for (int32_t c = 0; c < cols; ++c) mean += out[size_t(r) * cols + c];
  }
  // The cosine sums to zero over 140 columns, or 20 periods, so removing it must leave the mean at
  // the scaled 2000, about 32007.
  EXPECT_NEAR(mean / (rows * cols), 2000 * 65535.0 / 4095.0, 2.0);
}

TEST(NotchFilterA2, MeasuresFourteenColumnsAndCorrectsAll) {
  ThreadedHost host;
  // Six columns lie beyond the 14 measured ones, and they repeat pattern indices 0 to 5.
  const int32_t rows = 30, cols = 20;
  // Two images alike in columns 0..13 and different beyond.
  auto run = [&](uint32_t tail) {
    auto src = MakeRaw(rows, cols, [&](int32_t r, int32_t c) {
      if (c >= 14) return tail + uint32_t(c);
      return uint32_t(std::lround(1500 + Pattern(r, c, 40)));
    });
    fk_image dst(src->Bounds(), 1, kPixelType_uint16, DefaultMemoryAllocator());
    // `EXPECT_TRUE` is used because the fatal `ASSERT` macros cannot appear in a lambda that
    // returns a value.
    EXPECT_TRUE(NotchFilterA2(host, *src, dst, 4000));
    return std::make_pair(ReadAll(*src), ReadAll(dst));
  };
  const auto [in1, out1] = run(1000);
  const auto [in2, out2] = run(3000);
  // The scale to 16 bits as a fixed-point number with 11 fraction bits: 65535 / 4000 * 2048 rounds
  // to 33554.
  const int64_t gain = int64_t(65535.0 / 4000 * 2048 + 0.5);
  auto correction = [&](const std::vector<uint16_t>& in,
                        const std::vector<uint16_t>& out, size_t i) {
    // What the filter took off a sample after scaling. An input of 1500 scales to (1500 * 33554 +
    // 1024) >> 11 = 24576, and the correction is that minus the output. Repeating the rounding
    // exactly lets the corrections be compared for equality.
    return ((int64_t(in[i]) * gain + 1024) >> 11) - int64_t(out[i]);
  };
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < cols; ++c) {
      const size_t i = size_t(r) * cols + c;
      // The first column of the same row with the same pattern index; column 17 is compared with
      // column 3.
      const size_t base = size_t(r) * cols + c % 7;
      // The same correction for every column of one pattern index ...
      EXPECT_EQ(correction(in1, out1, i), correction(in1, out1, base))
          << r << "," << c;
      // ... taken from the first 14 columns only.
      EXPECT_EQ(correction(in1, out1, i), correction(in2, out2, i))
          << r << "," << c;
    }
}

TEST(NotchFilterA2, DeclinesWithoutTouchingTheDestination) {
  ThreadedHost host;
  struct Case {
    const char* name;
    int32_t rows, cols;
    bool flat;
  };
  // Each case has one reason to decline: one row more than the 2456 accepted below, one column
  // fewer than the 14 that are measured, or a source of zeros.
  const Case cases[] = {{"2457 rows", 2457, 14, false},
                        {"13 columns", 40, 13, false},
                        {"black", 40, 28, true}};
  for (const Case& c : cases) {
    auto src = MakeRaw(c.rows, c.cols, [&](int32_t r, int32_t col) {
      return c.flat ? 0u : uint32_t(std::lround(1500 + Pattern(r, col, 40)));
    });
    fk_image dst(src->Bounds(), 1, kPixelType_uint16, DefaultMemoryAllocator());
    // The 7 is a marker: scaled output would be 0 for the black case and far above 7 for the
    // others, so a partial write would show.
    dst.FillConstant(7, dst.Bounds());
    EXPECT_FALSE(NotchFilterA2(host, *src, dst, 4095)) << c.name;
    for (uint16_t v : ReadAll(dst)) ASSERT_EQ(v, 7) << c.name;
  }
  // A white level of 0 or a source of three planes is not filtered.
  auto patterned = MakeRaw(40, 28, [](int32_t r, int32_t c) {
    return uint32_t(std::lround(1500 + Pattern(r, c, 40)));
  });
  fk_image untouched(patterned->Bounds(), 1, kPixelType_uint16,
                     DefaultMemoryAllocator());
  untouched.FillConstant(7, untouched.Bounds());
  EXPECT_FALSE(NotchFilterA2(host, *patterned, untouched, 0));
  fk_image rgb(patterned->Bounds(), 3, kPixelType_uint16,
               DefaultMemoryAllocator());
  rgb.FillConstant(1000, rgb.Bounds());
  // Both declined calls share one destination, so the loop below checks them together.
  EXPECT_FALSE(NotchFilterA2(host, rgb, untouched, 4095));
  for (uint16_t v : ReadAll(untouched)) ASSERT_EQ(v, 7);
  // 2456 rows is still filtered.
  auto tall = MakeRaw(2456, 14, [](int32_t r, int32_t c) {
    return uint32_t(std::lround(1500 + Pattern(r, c, 40)));
  });
  fk_image dst(tall->Bounds(), 1, kPixelType_uint16, DefaultMemoryAllocator());
  EXPECT_TRUE(NotchFilterA2(host, *tall, dst, 4095));
}

TEST(NotchFilterA2, DestinationMayBeTheSource) {
  ThreadedHost host;
  // Each call builds an identical image, so the in-place run starts from the same samples as the
  // reference run. The remainder by 11 adds detail that does not repeat every 7 columns.
  auto make = [] {
    return MakeRaw(100, 50, [](int32_t r, int32_t c) {
      return uint32_t(std::lround(3000 + Pattern(r, c, 60) + (r * 7 + c) % 11));
    });
  };
  auto src = make();
  fk_image dst(src->Bounds(), 1, kPixelType_uint16, DefaultMemoryAllocator());
  ASSERT_TRUE(NotchFilterA2(host, *src, dst, 3500));
  auto same = make();
  ASSERT_TRUE(NotchFilterA2(host, *same, *same, 3500));
  EXPECT_EQ(ReadAll(*same), ReadAll(dst));
}

}  // namespace notch_filter_test
