/*
 * Expands a 32-bit key into 127 starting words, then XORs data with words that each combine the
 * ones 63 and 127 places back. Init must run before Apply, and successive Apply calls continue the
 * same stream.
 */
#include "fk/read/fk_raw_keystream.h"

namespace {

uint32_t SwapBytes32(uint32_t x) {
  return (x >> 24) | ((x >> 8) & 0xFF00u) | ((x << 8) & 0xFF0000u) | (x << 24);
}

}  // namespace

void fk_raw_keystream::Init(uint32_t key) {
  for (uint32_t i = 0; i < 4; ++i) {
    key = key * 48828125u + 1u;
    fWord[i] = key;
  }
  fWord[3] = (fWord[3] << 1) | ((fWord[0] ^ fWord[2]) >> 31);
  for (uint32_t i = 4; i < 127; ++i) {
    fWord[i] = ((fWord[i - 4] ^ fWord[i - 2]) << 1) |
               ((fWord[i - 3] ^ fWord[i - 1]) >> 31);
  }
  for (uint32_t i = 0; i < 127; ++i) fWord[i] = SwapBytes32(fWord[i]);
  fPosition = 127;
}

void fk_raw_keystream::Apply(uint8_t* data, uint32_t count) {
  for (uint32_t n = 0; n < count; ++n, data += 4) {
    const uint32_t p = fPosition;
    // For the first word p is 127, so this reads slots 64 and 0.
    const uint32_t k = fWord[(p - 63) & 127] ^ fWord[(p + 1) & 127];
    fWord[p & 127] = k;
    fPosition = p + 1;
    data[0] ^= uint8_t(k);
    data[1] ^= uint8_t(k >> 8);
    data[2] ^= uint8_t(k >> 16);
    data[3] ^= uint8_t(k >> 24);
  }
}
