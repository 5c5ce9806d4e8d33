// Small DNG files for the engine host and negative tests, made by the DNG
// writer: a Bayer main image with previews of the test's choosing, parsed
// back through the engine's records.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dng/base/dng_host.h"
#include "dng/color/dng_camera_profile.h"
#include "dng/color/dng_matrix.h"
#include "dng/image/dng_pixel_buffer.h"
#include "dng/image/dng_simple_image.h"
#include "dng/io/dng_image_writer.h"
#include "dng/io/dng_memory_stream.h"
#include "dng/io/dng_preview.h"
#include "dng/negative/dng_negative.h"
#include "fk/host/fk_host.h"
#include "fk/read/fk_info.h"

namespace fktest {

// Samples that change from pixel to pixel and plane to plane.
inline std::unique_ptr<dng_simple_image> RampImage(dng_host& host,
                                                   uint32_t rows, uint32_t cols,
                                                   uint32_t planes,
                                                   uint32_t pixelType,
                                                   uint32_t mask = 0xFFFF) {
  auto image = std::make_unique<dng_simple_image>(
      dng_rect_int32(0, 0, int32_t(rows), int32_t(cols)), planes, pixelType,
      host.Allocator());
  dng_pixel_buffer buffer;
  image->GetPixelBuffer(buffer);
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < cols; ++c)
      for (uint32_t p = 0; p < planes; ++p) {
        const uint32_t v =
            ((r * 977u + c * 131u + p * 7919u) ^ (r << 3)) & mask;
        if (pixelType == kPixelType_uint8)
          *buffer.DirtyPixel_uint8(int32_t(r), int32_t(c), p) = uint8_t(v);
        else
          *buffer.DirtyPixel_uint16(int32_t(r), int32_t(c), p) = uint16_t(v);
      }
  return image;
}

// An uncompressed preview: NewSubFileType 1 when primary, else 65537 with
// the digest.
inline std::unique_ptr<dng_preview> ImagePreview(
    dng_host& host, uint32_t rows, uint32_t cols, uint32_t planes, bool primary,
    const dng_md5_fingerprint& digest = dng_md5_fingerprint()) {
  auto preview = std::make_unique<dng_image_preview>();
  preview->fImage = RampImage(host, rows, cols, planes, kPixelType_uint8, 0xFF);
  preview->fInfo.fIsPrimary = primary;
  preview->fInfo.fSettingsDigest = digest;
  return preview;
}

// A small Bayer camera file written into memory.
inline std::unique_ptr<dng_memory_stream> WriteTestDng(
    dng_host& host, uint32_t rows, uint32_t cols,
    const dng_preview_list* previews = nullptr,
    const char* model = "Test Camera") {
  auto negative = dng_negative::Make(host);
  negative->SetModelName(model);
  negative->SetColorChannels(3);
  negative->SetColorKeys(0, 1, 2, 3);
  negative->SetBayerMosaic(1);
  negative->SetDefaultCropSize(cols, rows);
  auto profile = std::make_unique<dng_camera_profile>();
  profile->SetProfileName("Camera Standard");
  profile->SetCalibrationIlluminant1(21);
  profile->SetColorMatrix1(
      dng_matrix_3by3(0.9, -0.2, -0.1, -0.3, 1.2, 0.1, -0.1, 0.2, 0.6));
  negative->AddProfile(std::move(profile));
  negative->SetWhiteLevel(4095);
  negative->SetBlackLevel(64);
  negative->SetStage1Image(
      RampImage(host, rows, cols, 1, kPixelType_uint16, 0x0FFF));

  auto stream = std::make_unique<dng_memory_stream>(host.Allocator());
  dng_image_writer writer;
  writer.WriteDng(host, *stream, *negative, nullptr, 1, previews);
  return stream;
}

inline void ParseTestDng(fk_host& host, dng_stream& stream, fk_info& info) {
  stream.SeekForReading(0);
  info.ParseStream(host, stream);
  info.FinishParse(host);
}

}  // namespace fktest
