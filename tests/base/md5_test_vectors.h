// The reference MD5 test suite (message and lowercase hex digest) and the
// digest's hex form, shared by the tests of base/md5 and the layers over it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace twtest {

struct Md5Vector {
  const char* message;
  const char* digest;
};

inline constexpr Md5Vector kMd5ReferenceSuite[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"1234567890123456789012345678901234567890"
     "1234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

// A 16-byte digest as 32 lowercase hex digits, as the suite writes it.
inline std::string Md5Hex(const uint8_t digest[16]) {
  std::string text;
  char pair[3];
  for (int i = 0; i < 16; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", digest[i]);
    text += pair;
  }
  return text;
}

}  // namespace twtest
