// The MD5 message digest (RFC 1321), shared by every module that signs or
// identifies bytes: DNG fingerprints, XMP packets and UUIDs, ICC profile
// identifiers. Each module wraps it in its own interface.
#pragma once

#include <cstddef>
#include <cstdint>

namespace base {

struct Md5Context {
  uint32_t state[4];
  uint32_t count[2];  // message length in bits, low word first
  uint8_t buffer[64];
};

void Md5Init(Md5Context* context);
void Md5Update(Md5Context* context, const void* data, size_t length);
// Writes the 16-byte digest and clears the whole context.
void Md5Final(uint8_t digest[16], Md5Context* context);

}  // namespace base
