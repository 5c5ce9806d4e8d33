// A lossless JPEG stream decoded as a DNG tile would be. The first byte
// picks the 16-bit quirk; the decode is capped like a tile of at most
// 4096 x 4096 samples.
#include <cstddef>
#include <cstdint>

#include "dng/base/dng_exceptions.h"
#include "dng/io/dng_lossless_jpeg.h"
#include "dng/io/dng_stream.h"

namespace {

class DiscardingSpooler : public dng_spooler {
 public:
  void Spool(const void*, uint32_t) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 0xFFFFFFFFu) return 0;
  const bool bug16 = (data[0] & 1) != 0;
  dng_stream stream(data + 1, uint32_t(size - 1));
  DiscardingSpooler spooler;
  try {
    DecodeLosslessJpegStream(stream, spooler, 0, uint64_t(4096) * 4096 * 2,
                             bug16);
  } catch (const dng_exception&) {
  }
  return 0;
}
