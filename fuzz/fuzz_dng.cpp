// A whole DNG read the way the program opens one: parse, stage 1 with its
// opcode lists, stages 2 and 3, and a small render.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/image/dng_image.h"
#include "dng/image/dng_pixel_buffer.h"
#include "dng/io/dng_ifd.h"
#include "dng/io/dng_info.h"
#include "dng/io/dng_stream.h"
#include "dng/negative/dng_negative.h"
#include "dng/negative/dng_render.h"

namespace {

// A real image of this size is fine, but each run must stay fast enough
// for the fuzzer to try many: larger images are left alone.
constexpr uint64_t kMaxSamples = uint64_t(1) << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFFFFu) return 0;
  try {
    dng_host host;
    dng_stream stream(data, uint32_t(size));
    dng_info info;
    info.ParseStream(host, stream);
    info.FinishParse(host);
    if (!info.IsValidDng()) return 0;
    const dng_ifd* main = info.MainIFD();
    if (!main || uint64_t(main->fImageWidth) * main->fImageLength *
                         main->fSamplesPerPixel >
                     kMaxSamples)
      return 0;

    std::unique_ptr<dng_negative> negative = host.MakeNegative();
    negative->ParseInfo(host, stream, info);
    negative->ParseMetadataBlocks(host, stream, info);
    negative->ReadStage1Image(host, stream, info);
    negative->ProduceStage2(host, kPixelType_uint16);
    negative->ProduceStage3(host, 0);

    dng_render render(host, *negative);
    render.SetMaximumSize(64);
    render.Render();
  } catch (const dng_exception&) {
  }
  return 0;
}
