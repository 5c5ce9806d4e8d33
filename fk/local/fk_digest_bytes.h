// Numbers fed to MD5 digests of local-correction records: raw IEEE bytes
// in little-endian order, whatever the machine, so stored fingerprints
// and cache keys agree everywhere.
#pragma once

#include <cstdint>
#include <cstring>

#include "dng/base/dng_fingerprint.h"

inline void AddDigestReal64(dng_md5_printer& printer, double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, 8);
  uint8_t le[8];
  for (int i = 0; i < 8; ++i) le[i] = uint8_t(bits >> (8 * i));
  printer.AddBytes(le, 8);
}

inline void AddDigestReal32(dng_md5_printer& printer, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  const uint8_t le[4] = {uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16),
                         uint8_t(bits >> 24)};
  printer.AddBytes(le, 4);
}
