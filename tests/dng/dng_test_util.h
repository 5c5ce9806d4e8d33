// What the DNG layer's tests share: the error code a call throws, and the
// camera DNG of the shared test data opened and brought to a stage, so that
// a test starts from the stage it is about.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "dng/io/dng_file_stream.h"
#include "dng/io/dng_info.h"
#include "dng/negative/dng_negative.h"
#include "tests/outside_data.h"

class dng_host;
class dng_simple_image;

namespace twtest {

// The code of the dng_exception `f` throws; 0 when it throws none.
int32_t ErrorOf(const std::function<void()>& f);

// Samples that change from pixel to pixel and plane to plane, masked.
std::unique_ptr<dng_simple_image> PatternImage(dng_host& host, uint32_t rows,
                                               uint32_t cols, uint32_t planes,
                                               uint32_t pixelType,
                                               uint32_t mask = 0xFFFF);

// A small R G / G B camera negative of `model` with one profile, black 64,
// white 4095 and a 12-bit pattern as its stage-1 image.
std::unique_ptr<dng_negative> BayerNegative(dng_host& host, uint32_t rows,
                                            uint32_t cols,
                                            const char* model = "Test Camera");

// The camera DNG of the shared data: a Bayer file of 1888 x 1182.
std::string CameraDngPath();

// How far OpenCameraDng takes the file; each stage includes the ones above.
enum class CameraStage {
  kParsed,    // its structure parsed (dng_info) and found a valid DNG
  kNegative,  // a negative filled from the parse (ParseInfo)
  kMetadata,  // its EXIF, XMP and IPTC parsed (ParseMetadataBlocks)
  kStage1,    // the raw image read (ReadStage1Image)
  kStage2,    // linearised to 16 bits (ProduceStage2)
  kStage3,    // demosaiced at full size (ProduceStage3)
};

struct CameraDng {
  explicit CameraDng(const std::string& path) : stream(path.c_str()) {}
  dng_file_stream stream;
  dng_info info;
  std::unique_ptr<dng_negative> negative;  // from kNegative on
};

// The camera DNG brought to `stage` with `host` (set up as the test needs);
// null when the file is not there. Throws when it is not a valid DNG.
std::unique_ptr<CameraDng> OpenCameraDng(dng_host& host, CameraStage stage);

}  // namespace twtest

// In a test body: `name` is the camera DNG at `stage`, or the test skips
// when the shared data does not have the file (fails under CI).
#define TW_CAMERA_DNG_OR_SKIP(name, host, stage)    \
  auto name = ::twtest::OpenCameraDng(host, stage); \
  if (!name) TW_SKIP_OR_FAIL_IN_CI("no " + ::twtest::CameraDngPath())
