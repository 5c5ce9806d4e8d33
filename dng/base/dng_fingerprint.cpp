/*
 * Compares, folds and prints 16-byte digests, reads them back from hex, and wraps the MD5 routines
 * that make them. A printer runs from Reset through any number of AddBytes calls to DigestResult,
 * and needs another Reset before the next message.
 */
#include "dng/base/dng_fingerprint.h"

#include <cstring>

bool dng_md5_fingerprint::IsNull() const {
  for (uint8_t b : data)
    if (b != 0) return false;
  return true;
}

void dng_md5_fingerprint::Clear() { std::memset(data, 0, sizeof(data)); }

bool dng_md5_fingerprint::operator==(const dng_md5_fingerprint& other) const {
  return std::memcmp(data, other.data, sizeof(data)) == 0;
}

// Built with shifts, so the result does not depend on the host's byte order. Equal words cancel
// out: four identical ones give 0.
uint32_t dng_md5_fingerprint::Hash32() const {
  uint32_t hash = 0;
  for (int w = 0; w < 4; w++) {
    const uint8_t* p = data + 4 * w;
    hash ^= (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) |
            (uint32_t(p[2]) << 8) | uint32_t(p[3]);
  }
  return hash;
}

std::string dng_md5_fingerprint::ToHexText() const {
  // FromHexText turns the empty text back into a null fingerprint, so the round trip holds.
  if (IsNull()) return std::string();
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(32);
  for (uint8_t b : data) {
    text.push_back(kDigits[b >> 4]);
    text.push_back(kDigits[b & 15]);
  }
  return text;
}

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

dng_md5_fingerprint dng_md5_fingerprint::FromHexText(const char* text) {
  dng_md5_fingerprint result;
  if (!text || std::strlen(text) != 32) return result;
  for (int i = 0; i < 16; i++) {
    // "4F" gives 79, "4G" gives 4 and "G4" gives 0.
    const int hi = HexDigit(text[2 * i]);
    const int lo = HexDigit(text[2 * i + 1]);
    // "%02X" read of a pair: a leading hex digit alone still reads.
    if (hi < 0)
      result.data[i] = 0;
    else if (lo < 0)
      result.data[i] = uint8_t(hi);
    else
      result.data[i] = uint8_t(hi * 16 + lo);
  }
  return result;
}

dng_md5_printer::dng_md5_printer() { Reset(); }

void dng_md5_printer::Reset() {
  base::Md5Init(&fContext);
  fFinished = false;
  fDigest.Clear();
}

void dng_md5_printer::AddBytes(const void* data, uint32_t count) {
  base::Md5Update(&fContext, data, count);
}

const dng_md5_fingerprint& dng_md5_printer::DigestResult() {
  // The flag keeps Md5Final from running again on a finished context.
  if (!fFinished) {
    base::Md5Final(fDigest.data, &fContext);
    fFinished = true;
  }
  return fDigest;
}
