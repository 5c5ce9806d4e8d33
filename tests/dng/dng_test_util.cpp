#include "dng_test_util.h"

#include <cstdio>
#include <stdexcept>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/image/dng_pixel_buffer.h"

namespace twtest {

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
