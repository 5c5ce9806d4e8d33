// TIFF field types and their value sizes.
#pragma once

#include <cstdint>

enum : uint32_t {
  ttByte = 1,
  ttAscii = 2,
  ttShort = 3,
  ttLong = 4,
  ttRational = 5,
  ttSByte = 6,
  ttUndefined = 7,
  ttSShort = 8,
  ttSLong = 9,
  ttSRational = 10,
  ttFloat = 11,
  ttDouble = 12,
  ttIFD = 13,
  ttUnicode = 14,  // 16-bit units
  ttComplex = 15   // pairs of 32-bit values
};

// Bytes per value; 0 for a type outside 1..15.
uint32_t TagTypeByteSize(uint32_t tagType);
