// The per-user settings database ("Database" in the engine's user folder)
// looked up as an opened image does. The input is the image's key (16
// bytes), then the file. The record is looked up through the engine's file
// layer and again on a stream over the same bytes: both must agree. A
// found record must be whole (a packet within the file, or settings whose
// orientation and curve are usable); an XMP record's packet is then read
// as settings, as the open does.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_fingerprint.h"
#include "dng/base/dng_host.h"
#include "dng/base/dng_memory.h"
#include "dng/io/dng_stream.h"
#include "dng/metadata/dng_xmp.h"
#include "fk/host/fk_settings_database.h"
#include "fk/settings/fk_adjust_set.h"
#include "fk/settings/fk_xmp_settings_io.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_engine.h"
#include "fuzz/fuzz_memory_folders.h"
#include "xmp/XMPNamespaces.h"

namespace {

constexpr const char* kDatabasePath = "/special0/Nelvo/Fennick/Database";

fuzz::MemoryFileSystem& FileSystem() {
  static fuzz::MemoryFileSystem fileSystem;
  return fileSystem;
}

// The lookup's outcome: found or not, or the error it threw.
struct Outcome {
  bool found = false;
  int32_t error = 0;
  fk_settings_record record;
};

template <typename Lookup>
Outcome Run(Lookup lookup) {
  Outcome o;
  try {
    o.found = lookup(o.record);
  } catch (const dng_exception& e) {
    fuzz::ExpectInputError(e);
    o.error = e.ErrorCode();
  }
  return o;
}

bool SameRecord(const fk_settings_record& a, const fk_settings_record& b) {
  if (a.fKind != b.fKind || a.fTime != b.fTime) return false;
  if (bool(a.fPacket) != bool(b.fPacket) ||
      bool(a.fSettings) != bool(b.fSettings))
    return false;
  if (a.fPacket && (a.fPacket->ByteCount() != b.fPacket->ByteCount() ||
                    std::memcmp(a.fPacket->Data(), b.fPacket->Data(),
                                a.fPacket->ByteCount()) != 0))
    return false;
  return !a.fSettings ||
         (a.fSettings->fAdjust == b.fSettings->fAdjust &&
          a.fSettings->fOrientation == b.fSettings->fOrientation);
}

void CheckRecord(const fk_settings_record& r, size_t fileSize) {
  if (r.fKind == fk_settings_record::kXMP) {
    fuzz::Require(r.fPacket && !r.fSettings, "an XMP record holds a packet");
    fuzz::Require(r.fPacket->ByteCount() <= fileSize,
                  "the packet lies within the file");
    dng_host host;
    dng_xmp packet(DefaultMemoryAllocator());
    try {
      packet.ParseBuffer(host, r.fPacket->Data(), r.fPacket->ByteCount());
    } catch (const dng_exception& e) {
      fuzz::ExpectInputError(e);
      return;
    }
    fk_adjust_set adjust(kAdjustDefaultsStandard);
    adjust.Read(fk_xmp_params_reader(packet, kXMP_NS_FennickSettings), true);
    return;
  }
  fuzz::Require(
      r.fKind == fk_settings_record::kLegacy && r.fSettings && !r.fPacket,
      "a legacy record holds settings");
  const fk_image_settings& s = *r.fSettings;
  fuzz::Require(s.fOrientation >= 0 &&
                    s.fOrientation <= fk_image_settings::kNoOrientation,
                "a legacy orientation is one of the eight or none");
  fuzz::Require(
      s.fAdjust.fToneCurve.fCount == 0 || s.fAdjust.fToneCurve.IsValid(),
      "a legacy curve is usable or empty");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::StartEngine();
  if (size < 16 || size > (1u << 20)) return 0;
  dng_md5_fingerprint key;
  std::memcpy(key.data, data, 16);
  const uint8_t* file = data + 16;
  const size_t fileSize = size - 16;

  auto stored = std::make_shared<fuzz::MemoryFile>();
  stored->bytes.assign(file, file + fileSize);
  FileSystem().files[kDatabasePath] = stored;

  const Outcome viaFolder = Run([&](fk_settings_record& r) {
    return FindSettingsRecord(DefaultMemoryAllocator(), key, r);
  });
  const Outcome viaStream = Run([&](fk_settings_record& r) {
    dng_stream stream(file, uint32_t(fileSize));
    return FindSettingsRecord(DefaultMemoryAllocator(), stream, key, r);
  });
  fuzz::Require(
      viaFolder.found == viaStream.found && viaFolder.error == viaStream.error,
      "the file and a stream over its bytes find the same");
  if (!viaFolder.found) return 0;
  fuzz::Require(SameRecord(viaFolder.record, viaStream.record),
                "the file and a stream over its bytes read the same record");
  CheckRecord(viaFolder.record, fileSize);
  return 0;
}
