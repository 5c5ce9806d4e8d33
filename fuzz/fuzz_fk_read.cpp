// The raw engine's whole read of a file, as the program opens one: parse,
// metadata, settings, profiles, stage images and levels. The same bytes are
// then read for a preview (the stored previews, no raw-image digest check)
// and digested the way the caches key a file.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fk/host/fk_content_digest.h"
#include "fk/host/fk_negative.h"
#include "fk/host/fk_read_negative.h"
#include "fuzz/fk_fuzz_support.h"
#include "fuzz/fuzz_engine.h"

namespace {

void Read(const uint8_t* data, size_t size, bool forPreview) {
  fk_host host;
  host.SetSourceName("fuzz.dng");
  host.SetForPreview(forPreview);
  dng_stream stream(data, uint32_t(size));
  try {
    std::unique_ptr<fk_negative> negative = ReadNegative(host, stream);
  } catch (const dng_exception& e) {
    fuzz::ExpectInputError(e);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::StartEngine();
  if (size > (1u << 22) || !fuzz::SmallFile(data, size)) return 0;
  Read(data, size, false);
  Read(data, size, true);
  dng_stream stream(data, uint32_t(size));
  try {
    (void)StreamDigest(stream, true);
  } catch (const dng_exception& e) {
    fuzz::ExpectInputError(e);
  }
  return 0;
}
