// Identity of bytes: the engine checksum that tells profiles apart (a CRC-32
// update from the start value 0x1BADBABE, no final inversion, 0 reported as
// 1), the MD5 digest of profile identifiers, and helpers on 16-byte
// identifiers where all zeros means none.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/md5.h"

namespace chrel {

class ChrelChecksum {
 public:
  static constexpr uint32_t kStart = 0x1BADBABE;

  ChrelChecksum() { Start(); }
  void Start() { fRegister = kStart; }
  void Add(const void* data, size_t count);
  // The register, except that 0 (which stands for no checksum) becomes 1.
  [[nodiscard]] uint32_t Result() const { return fRegister ? fRegister : 1; }
  uint32_t Register() const { return fRegister; }

 private:
  uint32_t fRegister;
};

// The checksum of one byte range.
[[nodiscard]] uint32_t ChrelCRC32(const void* data, size_t count);

// RFC 1321 over any number of byte ranges. Finish may be called again and
// gives the same digest; Add after Finish is ignored.
class ChrelMD5 {
 public:
  ChrelMD5() { Start(); }
  void Start();
  void Add(const void* data, size_t count);
  void Finish(uint8_t digest[16]);

 private:
  base::Md5Context fContext;
  bool fFinished = false;
  uint8_t fDigest[16] = {};
};

[[nodiscard]] bool ChrelIDEqual(const uint8_t a[16], const uint8_t b[16]);
[[nodiscard]] bool ChrelIDDiffer(const uint8_t a[16], const uint8_t b[16]);
void ChrelIDClear(uint8_t id[16]);
[[nodiscard]] bool ChrelIDIsZero(const uint8_t id[16]);

// Index of the first element equal to `value`, or -1.
[[nodiscard]] int32_t ChrelFindUInt16(const uint16_t* values, uint32_t count,
                                      uint16_t value);

}  // namespace chrel
