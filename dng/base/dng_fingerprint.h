// 16-byte MD5 digests that identify profiles, raw images, raw data and
// settings (all zero means none), and the MD5 printer that computes them
// (RFC 1321, unkeyed).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "base/md5.h"

class dng_md5_fingerprint {
 public:
  uint8_t data[16] = {};

  dng_md5_fingerprint() = default;

  bool IsNull() const;
  bool IsValid() const { return !IsNull(); }
  void Clear();

  bool operator==(const dng_md5_fingerprint& other) const;
  bool operator!=(const dng_md5_fingerprint& other) const {
    return !(*this == other);
  }

  // XOR of the four big-endian 32-bit words.
  uint32_t Hash32() const;

  // 32 upper-case hex digits; empty for a null fingerprint.
  std::string ToHexText() const;

  // Null unless the text has exactly 32 characters; a pair that is not
  // hexadecimal gives a zero byte.
  static dng_md5_fingerprint FromHexText(const char* text);
};

class dng_md5_printer {
 public:
  dng_md5_printer();
  virtual ~dng_md5_printer() = default;

  dng_md5_printer(const dng_md5_printer&) = delete;
  dng_md5_printer& operator=(const dng_md5_printer&) = delete;

  void Reset();
  void AddBytes(const void* data, uint32_t count);

  // Finishes the message on the first call; later calls return the same
  // digest. No data may be added after this.
  const dng_md5_fingerprint& DigestResult();

 private:
  base::Md5Context fContext;
  bool fFinished = false;
  dng_md5_fingerprint fDigest;
};
