/*
 * Checks that an MD5 digest does not depend on how the message is split between updates, by
 * hashing each reference message in several piece sizes.
 */
#include "base/md5.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "md5_test_vectors.h"

namespace md5_test {

std::string Digest(const std::string& message, size_t piece) {
  base::Md5Context context;
  base::Md5Init(&context);
  // An empty message makes no update call at all. The piece must not be 0, or the loop would never
  // advance.
  for (size_t i = 0; i < message.size(); i += piece)
    base::Md5Update(&context, message.data() + i,
                    std::min(piece, message.size() - i));
  uint8_t digest[16];
  base::Md5Final(digest, &context);
  return twtest::Md5Hex(digest);
}

// MD5 works in 64-byte blocks, so 63 and 64 fall just short of and exactly on a block, while 1000
// passes each message whole.
TEST(Md5, MatchesTheReferenceSuiteWholeAndInStraddlingPieces) {
  for (const twtest::Md5Vector& c : twtest::kMd5ReferenceSuite)
    for (size_t piece :
         {size_t(1), size_t(7), size_t(63), size_t(64), size_t(1000)})
      EXPECT_EQ(Digest(c.message, piece), c.digest)
          << '"' << c.message << "\" in pieces of " << piece;
}

}  // namespace md5_test
