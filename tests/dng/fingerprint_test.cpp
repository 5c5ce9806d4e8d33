/*
 * Checks MD5 digesting and the 16-byte fingerprint value that holds a digest. Md5Hex feeds a
 * message to a fresh printer in pieces and returns upper-case hex, which Lower converts where the
 * reference digest is in lower case. The tests cover known digests, splitting of the input,
 * padding lengths, reuse of a printer, and conversion to and from hex text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "base/md5_test_vectors.h"
#include "dng/base/dng_fingerprint.h"

namespace fingerprint_test {

// A piece of 0 means the whole message in one call. An empty message gets a piece of 1, so the
// step is never 0, and the loop body is skipped. With 1000 bytes and a piece of 127 there are
// seven full calls and a last one of 111 bytes.
std::string Md5Hex(const std::string& message, size_t piece) {
  dng_md5_printer printer;
  if (piece == 0) piece = message.size() ? message.size() : 1;
  for (size_t i = 0; i < message.size(); i += piece) {
    const size_t n = std::min(piece, message.size() - i);
    printer.AddBytes(message.data() + i, uint32_t(n));
  }
  return printer.DigestResult().ToHexText();
}

std::string Lower(std::string s) {
  // tolower is undefined for negative values other than EOF, and a plain char can be negative,
  // hence the cast.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

TEST(DngMd5, Rfc1321Vectors) {
  for (const twtest::Md5Vector& c : twtest::kMd5ReferenceSuite)
    EXPECT_EQ(Lower(Md5Hex(c.message, 0)), c.digest) << c.message;
}

TEST(DngMd5, PiecesGiveTheSameDigest) {
  EXPECT_EQ(Lower(Md5Hex("abc", 1)), "900150983cd24fb0d6963f7d28e17f72");

  std::string message;
  for (int i = 0; i < 1000; i++) message.push_back(char(i * 7 + 3));
  const std::string whole = Md5Hex(message, 0);
  // The sizes sit around MD5's 64-byte block: 64 stays aligned, while 63, 65, 127 and 200 leave a
  // partial block to be carried into the next call.
  for (size_t piece : {1, 63, 64, 65, 127, 200})
    EXPECT_EQ(Md5Hex(message, piece), whole) << "piece " << piece;

  // A piece that does not start on a 4-byte boundary of the caller's data.
  std::vector<char> shifted(message.size() + 1);
  std::memcpy(shifted.data() + 1, message.data(), message.size());
  dng_md5_printer printer;
  printer.AddBytes(shifted.data() + 1, uint32_t(message.size()));
  EXPECT_EQ(printer.DigestResult().ToHexText(), whole);
}

// MD5 appends one marker byte and an 8-byte length: 55 + 1 + 8 = 64 fills a block exactly, so 56
// is the first size that spills over.
TEST(DngMd5, PaddingAroundTheLengthField) {
  // 55, 56 and 64 bytes: the count fits, needs one more block, or follows a
  // full block.
  EXPECT_EQ(Lower(Md5Hex(std::string(55, 'a'), 0)),
            "ef1772b6dff9a122358552954ad0df65");
  EXPECT_EQ(Lower(Md5Hex(std::string(56, 'a'), 0)),
            "3b0c8ac703f828b04c6c197006d17218");
  EXPECT_EQ(Lower(Md5Hex(std::string(64, 'a'), 0)),
            "014842d480b571495a4a0363793f7367");
}

TEST(DngMd5, DigestIsTakenOnce) {
  dng_md5_printer printer;
  printer.AddBytes("abc", 3);
  const dng_md5_fingerprint first = printer.DigestResult();
  // Asking again must not run the padding a second time, as that would change the digest.
  EXPECT_EQ(printer.DigestResult(), first);

  // Reset starts a new message: the digest expected below is that of "a" alone, not of "abca".
  printer.Reset();
  printer.AddBytes("a", 1);
  EXPECT_EQ(Lower(printer.DigestResult().ToHexText()),
            "0cc175b9c0f1b6a831c399e269772661");
}

TEST(DngFingerprint, NullEqualityAndHash) {
  dng_md5_fingerprint a;
  EXPECT_TRUE(a.IsNull());
  EXPECT_EQ(a.ToHexText(), "");
  EXPECT_EQ(a.Hash32(), 0u);

  a.data[0] = 0x12;
  a.data[1] = 0x34;
  a.data[2] = 0x56;
  a.data[3] = 0x78;
  EXPECT_FALSE(a.IsNull());
  // The first byte is the most significant one. The other twelve bytes are zero and add nothing.
  EXPECT_EQ(a.Hash32(), 0x12345678u);

  dng_md5_fingerprint b;
  for (int i = 0; i < 16; i++) b.data[i] = uint8_t(i);
  // All sixteen bytes take part: XOR of the four big-endian words cancels here, for example 00 ^
  // 04 ^ 08 ^ 0C = 0 in the top byte. A hash of 0 thus does not imply a null fingerprint.
  EXPECT_EQ(b.Hash32(), 0u);
  EXPECT_NE(a, b);
  EXPECT_EQ(b.ToHexText(), "000102030405060708090A0B0C0D0E0F");

  b.Clear();
  EXPECT_TRUE(b.IsNull());
}

TEST(DngFingerprint, HexTextRoundTrip) {
  dng_md5_printer printer;
  printer.AddBytes("abc", 3);
  const dng_md5_fingerprint f = printer.DigestResult();
  EXPECT_EQ(f.ToHexText(), "900150983CD24FB0D6963F7D28E17F72");
  EXPECT_EQ(
      dng_md5_fingerprint::FromHexText("900150983CD24FB0D6963F7D28E17F72"), f);
  EXPECT_EQ(
      dng_md5_fingerprint::FromHexText("900150983cd24fb0d6963f7d28e17f72"), f);

  // Text of 31 or 33 digits, or a null pointer, gives the null fingerprint instead of an error.
  EXPECT_TRUE(
      dng_md5_fingerprint::FromHexText("900150983CD24FB0D6963F7D28E17F7")
          .IsNull());
  EXPECT_TRUE(
      dng_md5_fingerprint::FromHexText("900150983CD24FB0D6963F7D28E17F722")
          .IsNull());
  EXPECT_TRUE(dng_md5_fingerprint::FromHexText(nullptr).IsNull());

  // With the right length, bad digits do not reject the text: the pair "ZZ" becomes 0 and the next
  // pair, "01", is still parsed.
  const dng_md5_fingerprint bad =
      dng_md5_fingerprint::FromHexText("ZZ0150983CD24FB0D6963F7D28E17F72");
  EXPECT_EQ(bad.data[0], 0);
  EXPECT_EQ(bad.data[1], 0x01);
}

}  // namespace fingerprint_test
