// A camera-profile file: a profile that reads must write, and what it
// writes must read back to the same profile, again and again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_memory.h"
#include "dng/color/dng_camera_profile.h"
#include "dng/io/dng_camera_profile_file.h"
#include "dng/io/dng_memory_stream.h"
#include "dng/io/dng_stream.h"
#include "fuzz/fuzz_check.h"

namespace {

std::vector<uint8_t> Written(const dng_camera_profile& profile,
                             bool bigEndian) {
  dng_memory_stream stream(DefaultMemoryAllocator());
  stream.SetBigEndian(bigEndian);
  tiff_dng_extended_color_profile(profile).Put(stream, true);
  stream.FlushWriteBuffer();
  std::vector<uint8_t> bytes(size_t(stream.TotalLength()));
  stream.SeekForReading(0);
  stream.ReadBytes(bytes.data(), uint32_t(bytes.size()));
  return bytes;
}

bool Read(const std::vector<uint8_t>& bytes, dng_camera_profile& profile) {
  dng_stream stream(bytes.data(), uint32_t(bytes.size()));
  return profile.ReadFromStream(stream);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFFFFu) return 0;
  dng_camera_profile first;
  {
    dng_stream stream(data, uint32_t(size));
    if (!first.ReadFromStream(stream)) return 0;
  }
  const bool bigEndian = size > 0 && data[0] == 0x4D;

  dng_camera_profile second;
  fuzz::Require(Read(Written(first, bigEndian), second),
                "a profile that was read writes a readable file");
  dng_camera_profile third;
  fuzz::Require(Read(Written(second, !bigEndian), third),
                "the rewritten profile writes a readable file");
  fuzz::Require(second.EqualsData(third),
                "read-write-read equals read-write-read-write-read");
  fuzz::Require(first.EqualsData(second),
                "reading keeps only what writing writes");
  fuzz::Require(second.GetFingerprint() == third.GetFingerprint(),
                "the fingerprint survives a round trip");
  return 0;
}
