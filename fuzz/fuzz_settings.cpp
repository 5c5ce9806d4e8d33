// A whole settings record read from an XMP packet (the adjustments with
// their white balance, curve, lists, lens set-up and crop), written to a
// fresh packet, serialised and parsed again, and read back: the two reads
// must be equal.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/base/dng_memory.h"
#include "dng/metadata/dng_xmp.h"
#include "fk/settings/fk_adjust_set.h"
#include "fk/settings/fk_crop_params.h"
#include "fk/settings/fk_xmp_settings_io.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_engine.h"
#include "xmp/XMPNamespaces.h"

namespace {

constexpr const char* kNS = kXMP_NS_FennickSettings;

struct Record {
  fk_adjust_set adjust{kAdjustDefaultsStandard};
  fk_crop_params crop;
  bool hasCrop = false;

  void Read(const dng_xmp& xmp) {
    const fk_xmp_params_reader reader(xmp, kNS);
    adjust.Read(reader, true);
    hasCrop = fk_crop_params::ReadCrop(reader, crop);
  }
  void Write(dng_xmp& xmp) const {
    fk_xmp_params_writer writer(xmp, kNS);
    WriteSettingsVersion(writer);
    adjust.Write(writer, false, false, true);
    if (hasCrop) crop.WriteCrop(writer);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::StartEngine();
  if (size > (1u << 20)) return 0;
  dng_host host;
  dng_xmp packet(DefaultMemoryAllocator());
  try {
    packet.ParseBuffer(host, data, uint32_t(size));
  } catch (const dng_exception& e) {
    fuzz::ExpectInputError(e);
    return 0;
  }
  Record first;
  first.Read(packet);

  dng_xmp written(DefaultMemoryAllocator());
  first.Write(written);
  std::unique_ptr<dng_memory_block> block = written.SerializeToBlock();
  dng_xmp reparsed(DefaultMemoryAllocator());
  try {
    reparsed.ParseBuffer(host, block->Data(), block->ByteCount());
  } catch (const dng_exception&) {
    fuzz::Require(false, "a written record parses");
  }
  Record second;
  second.Read(reparsed);
  fuzz::Require(first.adjust == second.adjust,
                "the adjustments read back equal");
  fuzz::Require(first.hasCrop == second.hasCrop &&
                    (!first.hasCrop || first.crop == second.crop),
                "the crop reads back equal");
  return 0;
}
