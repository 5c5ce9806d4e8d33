/*
 * Shifts each printable character round a ring of 96 codes by an amount chosen from its position,
 * in either direction. At position 0, 'A' (65) becomes 33 + 29 + 32 = 94, and reverse adds 96 - 29
 * = 67 to get back to 65.
 */
#include "fk/settings/fk_model_scramble.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// Added to a character's code (within 32..127) by its position modulo 8.
constexpr uint8_t kScrambleAmounts[8] = {29, 71, 13, 58, 90, 4, 45, 82};

}  // namespace

char* UnscrambleModelName(const char* text, char* buffer, bool reverse) {
  const size_t length = std::strlen(text);
  // memmove allows text and buffer to be the same memory, and length + 1 brings the terminator
  // along.
  std::memmove(buffer, text, length + 1);
  for (size_t i = 0; i < length; ++i) {
    const uint8_t c = uint8_t(buffer[i]);
    if (c < 32 || c > 127) continue;
    const uint32_t amount = kScrambleAmounts[i % 8];
    const uint32_t shift = reverse ? 96 - amount : amount;
    buffer[i] = char(((c - 32 + shift) % 96) + 32);
  }
  return buffer;
}
