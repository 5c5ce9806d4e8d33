// A camera-profile file: a profile that reads must write, and what it
// writes must read back to the same profile, again and again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_memory.h"
#include "dng/color/dng_camera_profile.h"
#include "dng/io/dng_camera_profile_file.h"
#include "dng/io/dng_memory_stream.h"
#include "dng/io/dng_stream.h"
#include "fuzz/fuzz_check.h"

namespace {

// Serialises the profile in the asked byte order and hands back the whole stream as bytes, ready
// for Read to parse again.
std::vector<uint8_t> Written(const dng_camera_profile& profile,
                             bool bigEndian) {
  dng_memory_stream stream(DefaultMemoryAllocator());
  stream.SetBigEndian(bigEndian);
  tiff_dng_extended_color_profile(profile).Put(stream, true);
  // Pending writes must reach the stream before its length sizes the vector and the position goes
  // back to the start.
  stream.FlushWriteBuffer();
  std::vector<uint8_t> bytes(size_t(stream.TotalLength()));
  stream.SeekForReading(0);
  stream.ReadBytes(bytes.data(), uint32_t(bytes.size()));
  return bytes;
}

// The parts of the colour data that differ, for the report of a failure.
std::string Differences(const dng_camera_profile& a,
                        const dng_camera_profile& b) {
  std::string out;
  auto note = [&](bool same, const char* what) {
    if (!same) out += std::string(" ") + what;
  };
  note(a.CalibrationIlluminant1() == b.CalibrationIlluminant1(), "light1");
  note(a.CalibrationIlluminant2() == b.CalibrationIlluminant2(), "light2");
  note(a.ColorMatrix1() == b.ColorMatrix1(), "cm1");
  note(a.ColorMatrix2() == b.ColorMatrix2(), "cm2");
  note(a.ForwardMatrix1() == b.ForwardMatrix1(), "fm1");
  note(a.ForwardMatrix2() == b.ForwardMatrix2(), "fm2");
  note(a.ReductionMatrix1() == b.ReductionMatrix1(), "rm1");
  note(a.ReductionMatrix2() == b.ReductionMatrix2(), "rm2");
  note(a.HueSatDeltas1() == b.HueSatDeltas1(), "map1");
  note(a.HueSatDeltas2() == b.HueSatDeltas2(), "map2");
  note(a.LookTable() == b.LookTable(), "look");
  note(a.ToneCurve() == b.ToneCurve(), "curve");
  note(a.ExtraTags() == b.ExtraTags(), "extra");
  note(a.ProfileCalibrationSignature() == b.ProfileCalibrationSignature(),
       "signature");
  return out;
}

// EqualsData decides and Differences only explains. An empty list in the message means the
// profiles differ in something that Differences does not compare.
void RequireSame(const dng_camera_profile& a, const dng_camera_profile& b,
                 const char* what) {
  if (a.EqualsData(b)) return;
  std::fprintf(stderr, "differs in:%s\n", Differences(a, b).c_str());
  fuzz::Require(false, what);
}

// The stream lives only within this call, so the bytes may be a temporary, such as the result of
// Written.
bool Read(const std::vector<uint8_t>& bytes, dng_camera_profile& profile) {
  dng_stream stream(bytes.data(), uint32_t(bytes.size()));
  return profile.ReadFromStream(stream);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The stream takes a 32-bit length; a size of 0x100000000 would be cast to 0.
  if (size > 0xFFFFFFFFu) return 0;
  dng_camera_profile first;
  {
    dng_stream stream(data, uint32_t(size));
    if (!first.ReadFromStream(stream)) return 0;
  }
  // 0x4D is the M that opens a big-endian TIFF header. The first rewrite keeps the input's order
  // and the second takes the other, so an input starting with M is written big-endian, then
  // little-endian, and both writers are exercised.
  const bool bigEndian = size > 0 && data[0] == 0x4D;

  dng_camera_profile second;
  fuzz::Require(Read(Written(first, bigEndian), second),
                "a profile that was read writes a readable file");
  dng_camera_profile third;
  fuzz::Require(Read(Written(second, !bigEndian), third),
                "the rewritten profile writes a readable file");
  // Both profiles here come from written files, so a difference points to the writer or to byte
  // order handling.
  RequireSame(second, third,
              "read-write-read equals read-write-read-write-read");
  // Catches data that the reader accepts from the input but that is lost or changed on writing.
  RequireSame(first, second, "reading keeps only what writing writes");
  fuzz::Require(second.GetFingerprint() == third.GetFingerprint(),
                "the fingerprint survives a round trip");
  return 0;
}
