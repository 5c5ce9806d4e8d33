/*
 * Builds the inputs the DNG tests start from: patterned images, a small in-memory Bayer negative,
 * and the shared camera file taken through parsing and rendering up to a chosen stage.
 * BayerNegative draws its stage-1 samples from PatternImage, and OpenCameraDng takes its file name
 * from CameraDngPath. The test supplies the dng_host and owns what it gets back.
 */
#include "dng_test_util.h"

#include <cstdio>
#include <stdexcept>
#include <utility>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/color/dng_camera_profile.h"
#include "dng/color/dng_matrix.h"
#include "dng/image/dng_pixel_buffer.h"
#include "dng/image/dng_simple_image.h"

namespace twtest {

std::unique_ptr<dng_simple_image> PatternImage(dng_host& host, uint32_t rows,
                                               uint32_t cols, uint32_t planes,
                                               uint32_t pixelType,
                                               uint32_t mask) {
  auto image = std::make_unique<dng_simple_image>(
      dng_rect_int32(0, 0, int32_t(rows), int32_t(cols)), planes, pixelType,
      host.Allocator());
  dng_pixel_buffer buffer;
  image->GetPixelBuffer(buffer);
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < cols; ++c)
      for (uint32_t p = 0; p < planes; ++p) {
        // The arithmetic is unsigned, so large sizes wrap instead of overflowing. For r=1, c=2,
        // p=0 the sum is 977 + 262 = 1239, the xor with 8 gives 1247, and a mask of 0x0FFF leaves
        // it unchanged.
        const uint32_t v =
            ((r * 977u + c * 131u + p * 7919u) ^ (r << 3)) & mask;
        // Every type other than 8-bit takes the 16-bit path, so pixelType has to be one of the two
        // unsigned integer types.
        if (pixelType == kPixelType_uint8)
          *buffer.DirtyPixel_uint8(int32_t(r), int32_t(c), p) = uint8_t(v);
        else
          *buffer.DirtyPixel_uint16(int32_t(r), int32_t(c), p) = uint16_t(v);
      }
  return image;
}

std::unique_ptr<dng_negative> BayerNegative(dng_host& host, uint32_t rows,
                                            uint32_t cols, const char* model) {
  auto negative = host.MakeNegative();
  negative->SetModelName(model);
  negative->SetColorChannels(3);
  negative->SetColorKeys(0, 1, 2, 3);  // red, green, blue (and cyan)
  negative->SetBayerMosaic(1);         // R G / G B
  negative->SetDefaultCropSize(cols, rows);
  {
    auto profile = std::make_unique<dng_camera_profile>();
    profile->SetProfileName("Camera Standard");
    profile->SetCalibrationIlluminant1(21);
    profile->SetColorMatrix1(
        dng_matrix_3by3(0.9, -0.2, -0.1, -0.3, 1.2, 0.1, -0.1, 0.2, 0.6));
    negative->AddProfile(std::move(profile));
  }
  // Matches the 0x0FFF mask of the pattern below, so no sample exceeds white. Samples under the
  // black level do occur: pixel (0, 0) is 0.
  negative->SetWhiteLevel(4095);
  negative->SetBlackLevel(64);
  negative->SetStage1Image(
      PatternImage(host, rows, cols, 1, kPixelType_uint16, 0x0FFF));
  return negative;
}

// Only dng_exception is caught; another exception type passes through to the test.
int32_t ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const dng_exception& e) {
    return e.ErrorCode();
  }
  return 0;
}

std::string CameraDngPath() {
  return std::string(TW_SHARED_DATA_DIR) + "/dng/colorchart.dng";
}

std::unique_ptr<CameraDng> OpenCameraDng(dng_host& host, CameraStage stage) {
  const std::string path = CameraDngPath();
  // Probes the file first, so that a missing one gives null while failures after this point throw.
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    std::fclose(f);
  } else {
    return nullptr;
  }
  auto camera = std::make_unique<CameraDng>(path);
  camera->info.ParseStream(host, camera->stream);
  camera->info.FinishParse(host);
  if (!camera->info.IsValidDng())
    throw std::runtime_error(path + " is not a valid DNG");
  if (stage == CameraStage::kParsed) return camera;

  dng_negative& negative = *(camera->negative = host.MakeNegative());
  negative.ParseInfo(host, camera->stream, camera->info);
  // The >= tests rely on the declaration order of CameraStage: kStage1 runs the metadata and
  // stage-1 steps and stops before ProduceStage2.
  if (stage >= CameraStage::kMetadata)
    negative.ParseMetadataBlocks(host, camera->stream, camera->info);
  if (stage >= CameraStage::kStage1)
    negative.ReadStage1Image(host, camera->stream, camera->info);
  if (stage >= CameraStage::kStage2)
    negative.ProduceStage2(host, kPixelType_uint16);
  if (stage >= CameraStage::kStage3) negative.ProduceStage3(host, 0);
  return camera;
}

}  // namespace twtest
