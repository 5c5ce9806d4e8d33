// Helpers for the maker-note tests: one tag handed to the engine's shared
// record the way the DNG parser hands it on (stream at the value, order
// already set), and byte builders for tag values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dng/io/dng_stream.h"
#include "dng/io/dng_tag_types.h"
#include "fk/read/fk_exif.h"
#include "fk/read/fk_shared.h"
#include "tests/dng/tiff_test_util.h"

namespace fktest {

using Bytes = std::vector<uint8_t>;

inline Bytes Words(const std::vector<uint32_t>& v, bool big = false) {
  twtest::ByteSink b(big);
  for (uint32_t x : v) b.U16(x);
  return b.Bytes();
}

inline Bytes Longs(const std::vector<uint32_t>& v, bool big = false) {
  twtest::ByteSink b(big);
  for (uint32_t x : v) b.U32(x);
  return b.Bytes();
}

inline Bytes Floats(const std::vector<float>& v, bool big = false) {
  twtest::ByteSink b(big);
  for (float x : v) b.F32(x);
  return b.Bytes();
}

inline Bytes Ascii(const std::string& s) {
  Bytes b(s.begin(), s.end());
  b.push_back(0);
  return b;
}

// Writes a 16-bit word at word index `index` of `bytes` (grown as needed).
inline void PutWord(Bytes& bytes, size_t index, uint32_t x, bool big = false) {
  if (bytes.size() < 2 * index + 2) bytes.resize(2 * index + 2);
  bytes[2 * index + (big ? 1 : 0)] = uint8_t(x);
  bytes[2 * index + (big ? 0 : 1)] = uint8_t(x >> 8);
}

inline void PutLong(Bytes& bytes, size_t at, uint32_t x, bool big = false) {
  if (bytes.size() < at + 4) bytes.resize(at + 4);
  for (int i = 0; i < 4; ++i) {
    const int shift = big ? 24 - 8 * i : 8 * i;
    bytes[at + i] = uint8_t(x >> shift);
  }
}

// A shared and an EXIF record that tags are fed into.
struct MakerRecords {
  fk_shared shared;
  fk_exif exif;
  bool bigEndian = false;
  uint64_t valueAt = 0;  // where the value lies in the stream

  // Hands one tag on; true when some parser consumed it. The stream holds
  // `valueAt` zero bytes, then the value.
  bool Feed(uint32_t parent, uint32_t tag, uint32_t type, uint32_t count,
            const Bytes& value, int64_t offsetDelta = 0) {
    // With nothing before the value the stream reads the value itself: a
    // copy of it would cost more than the parse in the loops that feed
    // hundreds of thousands of tags.
    Bytes bytes;
    if (valueAt != 0) {
      bytes.assign(valueAt, 0);
      bytes.insert(bytes.end(), value.begin(), value.end());
    }
    const Bytes& data = valueAt != 0 ? bytes : value;
    dng_stream stream(data.data(), uint32_t(data.size()));
    stream.SetBigEndian(bigEndian);
    stream.SeekForReading(valueAt);
    return shared.ParseTag(stream, &exif, parent, false, tag, type, count,
                           valueAt, offsetDelta);
  }

  // The neutral as a list (empty when none).
  std::vector<double> Neutral() const {
    std::vector<double> v;
    for (uint32_t i = 0; i < shared.fCameraNeutral.Count(); ++i)
      v.push_back(shared.fCameraNeutral[i]);
    return v;
  }
};

}  // namespace fktest
