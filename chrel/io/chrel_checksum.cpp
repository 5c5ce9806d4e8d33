/*
 * Computes running CRC and MD5 digests and handles 16-byte identifiers. The CRC table is built at
 * compile time, and the register carries over between calls to Add, so splitting data into several
 * ranges gives the same result as one range. The MD5 state stays closed after Finish until Start
 * is called.
 */
#include "chrel/io/chrel_checksum.h"

#include <array>
#include <cstring>

namespace chrel {

namespace {

// The table of the reflected CRC-32 polynomial.
constexpr std::array<uint32_t, 256> MakeTable() {
  std::array<uint32_t, 256> table{};
  // Each entry is the effect of shifting one byte value through the register bit by bit, which
  // lets Add handle a whole byte with one lookup.
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t v = i;
    for (int round = 0; round < 8; ++round)
      v = (v & 1) ? (v >> 1) ^ 0xEDB88320u : v >> 1;
    table[i] = v;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

}  // namespace

void ChrelChecksum::Add(const void* data, size_t count) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  uint32_t r = fRegister;
  for (size_t i = 0; i < count; ++i)
    r = (r >> 8) ^ kTable[(r ^ bytes[i]) & 255];
  fRegister = r;
}

uint32_t ChrelCRC32(const void* data, size_t count) {
  ChrelChecksum checksum;
  checksum.Add(data, count);
  return checksum.Result();
}

void ChrelMD5::Start() {
  base::Md5Init(&fContext);
  fFinished = false;
}

void ChrelMD5::Add(const void* data, size_t count) {
  if (!fFinished && count) base::Md5Update(&fContext, data, count);
}

void ChrelMD5::Finish(uint8_t digest[16]) {
  // Finalising happens once; later calls copy the stored digest.
  if (!fFinished) {
    base::Md5Final(fDigest, &fContext);
    fFinished = true;
  }
  std::memcpy(digest, fDigest, 16);
}

bool ChrelIDEqual(const uint8_t a[16], const uint8_t b[16]) {
  return std::memcmp(a, b, 16) == 0;
}

bool ChrelIDDiffer(const uint8_t a[16], const uint8_t b[16]) {
  return !ChrelIDEqual(a, b);
}

void ChrelIDClear(uint8_t id[16]) { std::memset(id, 0, 16); }

bool ChrelIDIsZero(const uint8_t id[16]) {
  for (int i = 0; i < 16; ++i)
    if (id[i]) return false;
  return true;
}

int32_t ChrelFindUInt16(const uint16_t* values, uint32_t count,
                        uint16_t value) {
  for (uint32_t i = 0; i < count; ++i)
    if (values[i] == value) return int32_t(i);
  return -1;
}

}  // namespace chrel
