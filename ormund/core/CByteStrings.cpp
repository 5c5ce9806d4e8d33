/*
 * Measures and hashes byte strings, with a null pointer giving 0.
 */
#include "ormund/core/CByteStrings.h"

namespace Ormund {

uint32_t CStringLength(const char* bytes) {
  if (!bytes) return 0;
  uint32_t n = 0;
  while (bytes[n] != 0) ++n;
  return n;
}

uint32_t HashBytes(const char* bytes, uint32_t length, uint32_t modulus) {
  if (!bytes || modulus == 0) return 0;
  uint32_t h = 0;
  // Bytes 97 and 98 with modulus 100 give 97, then (97 * 256 + 98) % 100 = 30.
  for (uint32_t i = 0; i < length; ++i)
    h = ((h << 8) | static_cast<unsigned char>(bytes[i])) % modulus;
  return h;
}

}  // namespace Ormund
