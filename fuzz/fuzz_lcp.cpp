// A lens-profile file (.lcp) as the lens-profile database reads one: the
// quick scan of its descriptive fields, the whole read, a node interpolated
// for shooting conditions at and between the profile's nodes, and the
// profile written and read back: the second write must equal the first,
// byte for byte.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_memory.h"
#include "dng/base/dng_string.h"
#include "dng/io/dng_memory_stream.h"
#include "dng/io/dng_stream.h"
#include "fk/lens/profiles/fk_lens_profile.h"
#include "fk/lens/profiles/fk_lens_profile_interpolator.h"
#include "fk/lens/profiles/fk_lens_profile_scan.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_engine.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Written(const fk_lens_profile& profile) {
  dng_memory_stream stream(DefaultMemoryAllocator());
  profile.WriteXMP(stream);
  stream.SeekForReading(0);
  Bytes bytes(size_t(stream.TotalLength()));
  if (!bytes.empty()) stream.ReadBytes(bytes.data(), uint32_t(bytes.size()));
  return bytes;
}

bool Read(const uint8_t* data, size_t size, fk_lens_profile& profile) {
  dng_stream stream(data, uint32_t(size));
  dng_utf8_string source;
  source.AssignText("fuzz.lcp");
  return profile.ReadFromStream(stream, source);
}

// Conditions at each of the first nodes and half-way to the next, plus
// none at all (the interpolator's defaults).
void Interpolate(fk_lens_profile& profile) {
  const fk_lens_profile_id id = profile.GetId();
  const bool requested = LensProfileUsesRequestedAperture(profile.Info());
  const std::vector<fk_lens_profile_node>& nodes = profile.Nodes();
  const size_t count = std::min<size_t>(nodes.size(), 4);
  std::vector<fk_lens_profile_interpolator_key> keys;
  keys.emplace_back(id, -1, -1, -1, 1);
  for (size_t i = 0; i < count; ++i) {
    const fk_lens_profile_node& a = nodes[i];
    const fk_lens_profile_node& b = nodes[(i + 1) % nodes.size()];
    keys.emplace_back(id, a.fFocalLength, a.fFocusDistance, a.fApertureValue,
                      3);
    keys.emplace_back(id, (a.fFocalLength + b.fFocalLength) / 2,
                      (a.fFocusDistance + b.fFocusDistance) / 2,
                      (a.fApertureValue + b.fApertureValue) / 2,
                      uint32_t(1 + i % 4));
  }
  for (const fk_lens_profile_interpolator_key& key : keys)
    for (const bool aperture : {requested, !requested})
      (void)profile.Interpolate(key, aperture);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::StartEngine();
  if (size > (1u << 20)) return 0;
  {
    dng_stream stream(data, uint32_t(size));
    fk_lens_profile_info info;
    if (ScanLensProfileInfo(stream, info))
      fuzz::Require(info.IsValid(), "a scanned record is valid");
  }
  {
    dng_stream stream(data, uint32_t(size));
    fk_lens_profile_info info;
    if (info.ReadFromStream(stream))
      fuzz::Require(info.IsValid(), "a read record is valid");
  }

  fk_lens_profile profile;
  if (!Read(data, size, profile)) return 0;
  fuzz::Require(profile.IsValid(), "a read profile is valid");
  try {
    Interpolate(profile);
  } catch (const dng_exception& e) {
    // Memory is the only failure the interpolator lets out.
    fuzz::ExpectInputError(e);
    fuzz::Require(e.ErrorCode() == dng_error_memory_full,
                  "interpolation fails only for memory");
  }

  const Bytes first = Written(profile);
  fk_lens_profile again;
  fuzz::Require(Read(first.data(), first.size(), again),
                "a written profile reads again");
  fuzz::Require(again.Nodes().size() == profile.Nodes().size(),
                "the nodes read back");
  fuzz::Require(Written(again) == first,
                "read, write, read, write gives the same file");
  return 0;
}
