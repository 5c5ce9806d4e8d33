#include "base/md5.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string Hex(const uint8_t digest[16]) {
  std::string text;
  char pair[3];
  for (int i = 0; i < 16; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", digest[i]);
    text += pair;
  }
  return text;
}

std::string Digest(const std::string& message, size_t piece) {
  base::Md5Context context;
  base::Md5Init(&context);
  for (size_t i = 0; i < message.size(); i += piece)
    base::Md5Update(&context, message.data() + i,
                    std::min(piece, message.size() - i));
  uint8_t digest[16];
  base::Md5Final(digest, &context);
  return Hex(digest);
}

TEST(Md5, MatchesTheReferenceSuiteWholeAndInStraddlingPieces) {
  struct Case {
    const char* message;
    const char* digest;
  };
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901"
       "23456"
       "7890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Case& c : cases)
    for (size_t piece :
         {size_t(1), size_t(7), size_t(63), size_t(64), size_t(1000)})
      EXPECT_EQ(Digest(c.message, piece), c.digest)
          << '"' << c.message << "\" in pieces of " << piece;
}

}  // namespace
