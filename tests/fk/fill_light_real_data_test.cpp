// The fill-light gray image of the shared colour-chart DNG at the current
// process version: both 0.01 % tails reach the ends of the range, and the
// chart's white patch is brighter than its black one.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "dng/image/dng_image.h"
#include "dng/io/dng_file_stream.h"
#include "fk/host/fk_host.h"
#include "fk/host/fk_negative.h"
#include "fk/host/fk_read_negative.h"
#include "fk/pipe/fk_image_stats.h"
#include "fk/render/fk_fill_light.h"
#include "fk/settings/fk_params.h"
#include "tests/dng/dng_test_util.h"
#include "tests/outside_data.h"

namespace fill_light_real_data_test {

TEST(FillLightRealData, ColorChartGrayImageSpansTheRange) {
  const std::string path = twtest::CameraDngPath();
  TW_REQUIRE_FILE(path);
  fk_host host;
  dng_file_stream stream(path.c_str());
  std::unique_ptr<fk_negative> negative = ReadNegative(host, stream);
  ASSERT_NE(negative->Stage3Image(), nullptr);
  fk_params params;
  params.fAdjust.fProcessVersion.SetWord(0x05070000);
  std::unique_ptr<dng_image> gray =
      MakeFillLightGrayImage(host, *negative, params);
  ASSERT_EQ(gray->Planes(), 1u);
  EXPECT_EQ(gray->Bounds(), negative->Stage3Image()->Bounds());
  std::vector<uint32_t> histogram(65536);
  ImageHistogram16(*gray, gray->Bounds(), histogram.data(), 65535, 0);
  EXPECT_GT(histogram[0], 0u);
  EXPECT_GT(histogram[65535], 0u);
  uint64_t total = 0;
  for (uint32_t c : histogram) total += c;
  EXPECT_EQ(total, uint64_t(gray->Bounds().H()) * gray->Bounds().W());

  // The chart's bottom row runs from white (column 710) to black (column
  // 1252); 41 x 41 windows in the active area's frame.
  ASSERT_EQ(gray->Bounds(), dng_rect_int32(0, 0, 1156, 1734));
  const auto windowMean = [&](int32_t row, int32_t col) {
    std::vector<uint32_t> h(65536);
    ImageHistogram16(*gray,
                     dng_rect_int32(row - 20, col - 20, row + 21, col + 21),
                     h.data(), 65535, 0);
    double sum = 0.0;
    for (uint32_t v = 0; v < 65536; ++v) sum += double(v) * h[v];
    return sum / (41.0 * 41.0);
  };
  EXPECT_GT(windowMean(927, 710), windowMean(927, 1252) + 10000.0);
}

}  // namespace fill_light_real_data_test
