// The raw engine's read of a file's metadata only: the directories, EXIF
// and the maker-note parsers, without the image. Fast, so the fuzzer spends
// its time in the parsers.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fk/host/fk_negative.h"
#include "fk/host/fk_read_negative.h"
#include "fuzz/fk_fuzz_support.h"
#include "fuzz/fuzz_engine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::StartEngine();
  if (size > (1u << 22)) return 0;
  fk_host host;
  host.SetSourceName("fuzz.dng");
  host.SetNeedsImage(false);
  dng_stream stream(data, uint32_t(size));
  try {
    std::unique_ptr<fk_negative> negative = ReadNegative(host, stream);
  } catch (const dng_exception& e) {
    fuzz::ExpectInputError(e);
  }
  return 0;
}
