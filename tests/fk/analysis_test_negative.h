// Negatives for the tests of the automatic analyses: a small synthetic one
// with its image levels, the shared chart file read with its levels, and a
// scope that makes the worker pool eight threads wide on any machine.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dng/color/dng_camera_profile.h"
#include "dng/color/dng_matrix.h"
#include "dng/image/dng_pixel_buffer.h"
#include "dng/image/dng_simple_image.h"
#include "dng/io/dng_file_stream.h"
#include "fk/host/fk_host.h"
#include "fk/host/fk_negative.h"
#include "fk/host/fk_read_negative.h"
#include "platform/topology.h"
#include "tests/dng/dng_test_util.h"
#include "tests/outside_data.h"

namespace fktest {

// A negative of `planes` colour channels (a plain identity profile for
// colour) and, when `rows` is not 0, a stage-3 ramp across the columns with
// its levels built.
inline std::unique_ptr<fk_negative> AnalysisNegative(fk_host& host,
                                                     uint32_t rows = 0,
                                                     uint32_t cols = 0,
                                                     uint32_t planes = 3) {
  auto negative = fk_negative::Make(host);
  negative->SetColorChannels(planes);
  if (planes > 1) {
    auto profile = std::make_unique<dng_camera_profile>();
    profile->SetProfileName("Plain");
    profile->SetCalibrationIlluminant1(21);
    profile->SetColorMatrix1(dng_matrix_3by3(1, 0, 0, 0, 1, 0, 0, 0, 1));
    negative->AddProfile(std::move(profile));
  }
  if (rows == 0) return negative;
  auto image = std::make_unique<dng_simple_image>(
      dng_rect_int32(0, 0, int32_t(rows), int32_t(cols)), planes,
      kPixelType_uint16, host.Allocator());
  std::vector<uint16_t> data(size_t(rows) * cols * planes);
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < cols; ++c)
      for (uint32_t p = 0; p < planes; ++p)
        data[(size_t(r) * cols + c) * planes + p] =
            uint16_t(2000 + (60000ull * c) / (cols - 1) - 300 * p);
  dng_pixel_buffer buffer;
  buffer.fArea = image->Bounds();
  buffer.fPlanes = planes;
  buffer.fColStep = int32_t(planes);
  buffer.fPlaneStep = 1;
  buffer.fRowStep = int32_t(cols * planes);
  buffer.fPixelType = kPixelType_uint16;
  buffer.fPixelSize = 2;
  buffer.fData = data.data();
  image->StorePixels(buffer);
  negative->SetDefaultCropSize(cols, rows);
  negative->SetStage3Image(std::move(image));
  negative->BuildLevelImages(host);
  return negative;
}

// The shared chart file read as the engine reads it, levels included; null
// when the file is not there.
inline std::unique_ptr<fk_negative> ChartNegative(fk_host& host) {
  const std::string path = twtest::CameraDngPath();
  if (!std::filesystem::exists(path)) return nullptr;
  dng_file_stream stream(path.c_str());
  std::unique_ptr<fk_negative> negative = ReadNegative(host, stream);
  if (negative->Stage3Image() && !negative->HasLevel(1))
    negative->BuildLevelImages(host);
  return negative;
}

// Skips a test without the chart file, except under CI, where the shared
// data must be there.
#define TW_SKIP_WITHOUT_CHART(negative)                                        \
  do {                                                                         \
    if (!(negative)) TW_SKIP_OR_FAIL_IN_CI("no " + ::twtest::CameraDngPath()); \
  } while (false)

// Pipes made in this scope run on `cores` worker threads.
class ScopedWorkerThreads {
 public:
  explicit ScopedWorkerThreads(uint32_t cores) {
    platform::SetProcessorCountsForTesting(cores * 2, cores);
  }
  ~ScopedWorkerThreads() { platform::SetProcessorCountsForTesting(0, 0); }
  ScopedWorkerThreads(const ScopedWorkerThreads&) = delete;
  ScopedWorkerThreads& operator=(const ScopedWorkerThreads&) = delete;
};

}  // namespace fktest
