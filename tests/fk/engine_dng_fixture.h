// Small DNG files for the engine host and negative tests, made by the DNG
// writer: a Bayer main image with previews of the test's choosing, parsed
// back through the engine's records.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dng/base/dng_host.h"
#include "dng/image/dng_simple_image.h"
#include "dng/io/dng_memory_stream.h"
#include "dng/writer/dng_image_writer.h"
#include "dng/writer/dng_preview.h"
#include "fk/host/fk_host.h"
#include "fk/read/fk_info.h"
#include "tests/dng/dng_test_util.h"

namespace fktest {

using twtest::PatternImage;

// An uncompressed preview: NewSubFileType 1 when primary, else 65537 with
// the digest.
inline std::unique_ptr<dng_preview> ImagePreview(
    dng_host& host, uint32_t rows, uint32_t cols, uint32_t planes, bool primary,
    const dng_md5_fingerprint& digest = dng_md5_fingerprint()) {
  auto preview = std::make_unique<dng_image_preview>();
  preview->fImage =
      PatternImage(host, rows, cols, planes, kPixelType_uint8, 0xFF);
  preview->fInfo.fIsPrimary = primary;
  preview->fInfo.fSettingsDigest = digest;
  return preview;
}

// A small Bayer camera file written into memory.
inline std::unique_ptr<dng_memory_stream> WriteTestDng(
    dng_host& host, uint32_t rows, uint32_t cols,
    const dng_preview_list* previews = nullptr,
    const char* model = "Test Camera") {
  auto negative = twtest::BayerNegative(host, rows, cols, model);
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
