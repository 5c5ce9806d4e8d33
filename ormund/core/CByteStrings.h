// Helpers over zero-terminated byte strings, used by the name tables.
#pragma once

#include <cstdint>

namespace Ormund {

// Number of bytes before the terminating zero; 0 for a null pointer.
uint32_t CStringLength(const char* bytes);

// The name-table hash: h = ((h << 8) | byte) % modulus over the bytes, in
// unsigned 32-bit arithmetic; 0 for a null pointer or a modulus of 0.
uint32_t HashBytes(const char* bytes, uint32_t length, uint32_t modulus);

}  // namespace Ormund
