// Every directory's image read directly through the engine's strip and
// tile reader (LZW, Deflate, PackBits, the predictors, both byte orders,
// JPEG tiles), whether or not the file is a DNG: a valid DNG reaches only
// some of these decoders.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "dng/image/dng_image.h"
#include "dng/image/dng_pixel_buffer.h"
#include "dng/io/dng_tag_values.h"
#include "fk/read/fk_ifd.h"
#include "fuzz/fk_fuzz_support.h"
#include "fuzz/fuzz_engine.h"

namespace {

uint32_t PixelTypeOf(const dng_ifd& ifd) {
  if (ifd.fSampleFormat[0] == sfFloatingPoint) return kPixelType_real32;
  if (ifd.fBitsPerSample[0] <= 8) return kPixelType_uint8;
  if (ifd.fBitsPerSample[0] <= 16) return kPixelType_uint16;
  return kPixelType_uint32;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::StartEngine();
  if (size > (1u << 22)) return 0;
  fk_host host;
  dng_stream stream(data, uint32_t(size));
  fk_info info;
  try {
    info.ParseStream(host, stream);
    info.FinishParse(host);
  } catch (const dng_exception& e) {
    fuzz::ExpectInputError(e);
    return 0;
  }
  for (uint32_t i = 0; i < info.fIFDCount; ++i) {
    const auto* ifd = dynamic_cast<const fk_ifd*>(info.fIFD[i].get());
    if (!ifd || !fuzz::SmallDirectory(*ifd) || ifd->fImageWidth == 0 ||
        ifd->fImageLength == 0 || ifd->fSamplesPerPixel == 0)
      continue;
    try {
      if (!ifd->ImageReadable()) continue;
      std::unique_ptr<dng_image> image =
          host.MakeImage(dng_rect_int32(0, 0, int32_t(ifd->fImageLength),
                                        int32_t(ifd->fImageWidth)),
                         ifd->fSamplesPerPixel, PixelTypeOf(*ifd));
      ifd->ReadImageInto(host, stream, *image);
    } catch (const dng_exception& e) {
      fuzz::ExpectInputError(e);
    }
  }
  return 0;
}
