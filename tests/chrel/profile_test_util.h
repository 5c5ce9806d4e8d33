// Helpers for the tests of written profiles: a tag or a writer as bytes,
// and big-endian reads of those bytes.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "chrel/icc/chrel_display_parameters.h"
#include "chrel/io/chrel_stream.h"
#include "chrel/profiles/chrel_profile.h"
#include "chrel/profiles/chrel_profile_tags.h"

namespace chreltest {

// The bytes a tag writes; the stream would throw 'eof ' if it wrote more
// than its size, and the test checks it wrote no fewer.
inline std::vector<uint8_t> TagBytes(const chrel::CProfileTag& tag) {
  std::vector<uint8_t> bytes(tag.GetSize());
  chrel::ChrelPtrStream stream(bytes.data(), uint32_t(bytes.size()),
                               chrel::kChrelWritable);
  tag.Write(stream);
  EXPECT_EQ(stream.Position(), bytes.size()) << "wrote fewer than its size";
  return bytes;
}

inline uint32_t Big32(const std::vector<uint8_t>& b, size_t at) {
  return (uint32_t(b.at(at)) << 24) | (uint32_t(b.at(at + 1)) << 16) |
         (uint32_t(b.at(at + 2)) << 8) | b.at(at + 3);
}

inline uint16_t Big16(const std::vector<uint8_t>& b, size_t at) {
  return uint16_t((b.at(at) << 8) | b.at(at + 1));
}

}  // namespace chreltest

namespace chreltest {

struct TagPlace {
  uint32_t offset = 0;
  uint32_t size = 0;
  bool found = false;
};

// The element of a tag in the bytes of a profile.
inline TagPlace FindTag(const std::vector<uint8_t>& profile,
                        uint32_t signature) {
  uint32_t count = Big32(profile, 128);
  for (uint32_t i = 0; i < count; ++i) {
    if (Big32(profile, 132 + 12 * i) == signature) {
      return {Big32(profile, 136 + 12 * i), Big32(profile, 140 + 12 * i), true};
    }
  }
  return {};
}

inline std::vector<uint8_t> TagElement(const std::vector<uint8_t>& profile,
                                       uint32_t signature) {
  TagPlace place = FindTag(profile, signature);
  if (!place.found) return {};
  return std::vector<uint8_t>(profile.begin() + place.offset,
                              profile.begin() + place.offset + place.size);
}

}  // namespace chreltest

namespace chreltest {

// The sRGB primaries and D65 white with gamma 2.2.
inline chrel::ChrelRGBPrimaries SRGBPrimaries() {
  chrel::ChrelRGBPrimaries p;
  p.gamma = 2.2;
  p.red[0] = 0.64, p.red[1] = 0.33;
  p.green[0] = 0.30, p.green[1] = 0.60;
  p.blue[0] = 0.15, p.blue[1] = 0.06;
  p.white[0] = 0.3127, p.white[1] = 0.3290;
  return p;
}

// The whole of a profile as bytes.
inline std::vector<uint8_t> BytesOf(chrel::ChrelProfile& p) {
  std::vector<uint8_t> b(p.Size());
  p.ReadData(0, p.Size(), b.data());
  return b;
}

// The bytes of a profile of the shared data folder (empty when missing).
inline std::vector<uint8_t> SharedICCBytes(const std::string& name) {
  std::ifstream file(std::string(TW_SHARED_DATA_DIR) + "/icc/" + name,
                     std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

}  // namespace chreltest
