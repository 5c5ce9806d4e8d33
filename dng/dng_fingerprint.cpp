/*
 * Computes MD5 digests incrementally and converts them to and from hex text. AddBytes gathers
 * input into 64-byte blocks and passes each full one to Transform, which folds it into the four
 * state words. DigestResult pads the message, appends its length and stores the state as the
 * digest. The printer must be Reset before it is used for another message.
 */
#include "dng/dng_fingerprint.h"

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

uint32_t dng_md5_fingerprint::Hash32() const {
  uint32_t hash = 0;
  for (int w = 0; w < 4; w++) {
    const uint8_t* p = data + 4 * w;
    // Folds the digest by XOR of its four big-endian words, so the value does not depend on the
    // machine's byte order.
    hash ^= (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) |
            (uint32_t(p[2]) << 8) | uint32_t(p[3]);
  }
  return hash;
}

std::string dng_md5_fingerprint::ToHexText() const {
  // A null fingerprint becomes empty text, not 32 zeros.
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
  // Null text or a length other than 32 yields a default-constructed fingerprint and no error. Bad
  // digits do not reject the text: the pair "7G" reads as 7 and "G7" as 0.
  if (!text || std::strlen(text) != 32) return result;
  for (int i = 0; i < 16; i++) {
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
  // The bit count also tells how much of fBuffer is in use, so zeroing it discards pending bytes
  // without clearing the buffer.
  fCount[0] = fCount[1] = 0;
  fFinished = false;
  fDigest.Clear();
  fState[0] = 0x67452301u;
  fState[1] = 0xefcdab89u;
  fState[2] = 0x98badcfeu;
  fState[3] = 0x10325476u;
}

void dng_md5_printer::AddBytes(const void* data, uint32_t count) {
  const uint8_t* input = static_cast<const uint8_t*>(data);
  // Bytes already waiting in the buffer, taken from the old bit count, so this must come before
  // the count is updated.
  uint32_t index = (fCount[0] >> 3) & 0x3F;

  const uint32_t low = fCount[0] + (count << 3);
  // A sum smaller than the old value means the low word wrapped, so one is carried into the high
  // word. The three bits lost by count << 3 are added separately below.
  if (low < fCount[0]) fCount[1]++;
  fCount[0] = low;
  fCount[1] += count >> 29;

  const uint32_t partLen = 64 - index;
  uint32_t i = 0;
  // Completes the waiting block first, then transforms whole blocks straight from the input. With
  // 10 bytes waiting and 100 added, 54 fill the buffer and the last 46 are kept for later.
  if (count >= partLen) {
    std::memcpy(fBuffer + index, input, partLen);
    Transform(fBuffer);
    for (i = partLen; i + 63 < count; i += 64) Transform(input + i);
    index = 0;
  }
  if (count > i) std::memcpy(fBuffer + index, input + i, count - i);
}

const dng_md5_fingerprint& dng_md5_printer::DigestResult() {
  // Padding changes the state, so it runs once and later calls return the stored digest.
  if (!fFinished) {
    uint8_t bits[8];
    // The length is saved before padding because AddBytes counts the padding as well.
    for (int i = 0; i < 4; i++) {
      bits[i] = uint8_t(fCount[0] >> (8 * i));
      bits[4 + i] = uint8_t(fCount[1] >> (8 * i));
    }
    static const uint8_t kPadding[64] = {0x80};
    const uint32_t index = (fCount[0] >> 3) & 0x3F;
    // Pads to 56 bytes modulo 64, leaving room for the 8 length bytes. An index of 3 needs 53
    // bytes and an index of 60 needs 60; at least one byte is added each time, and at most 64.
    const uint32_t padLen = index < 56 ? 56 - index : 120 - index;
    AddBytes(kPadding, padLen);
    // Fills the block exactly, so the last Transform runs here and fState is final afterwards.
    AddBytes(bits, 8);
    for (int w = 0; w < 4; w++)
      for (int b = 0; b < 4; b++)
        fDigest.data[4 * w + b] = uint8_t(fState[w] >> (8 * b));
    fFinished = true;
  }
  return fDigest;
}

namespace {

inline uint32_t RotateLeft(uint32_t x, int n) {
  // n must be from 1 to 31, since a shift by 32 is undefined; the rounds use 4 to 23.
  return (x << n) | (x >> (32 - n));
}

// Picks bits of y where x is 1 and of z where it is 0. G does the same with z as the selector
// between x and y.
inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); }
inline uint32_t G(uint32_t x, uint32_t y, uint32_t z) { return (x & z) | (y & ~z); }
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
inline uint32_t I(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }

// The mixing function is a template argument, so each round's call can be inlined. Only a is
// changed; sums wrap modulo 2^32 as the algorithm requires.
template <uint32_t (*Fn)(uint32_t, uint32_t, uint32_t)>
inline void Step(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x,
                 int s, uint32_t ac) {
  a += Fn(b, c, d) + x + ac;
  a = RotateLeft(a, s) + b;
}

}  // namespace

void dng_md5_printer::Transform(const uint8_t block[64]) {
  // Message words are little-endian whatever the block's alignment, so the
  // bytes are assembled one by one; no aligned copy is needed.
  uint32_t x[16];
  for (int i = 0; i < 16; i++) {
    const uint8_t* p = block + 4 * i;
    x[i] = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
           (uint32_t(p[3]) << 24);
  }

  // Works on copies, because the old state is needed again at the end.
  uint32_t a = fState[0], b = fState[1], c = fState[2], d = fState[3];

  // The arguments rotate by one place per step, so four steps update each variable once. Here the
  // words are taken in order. The sequence, shifts and constants are fixed by MD5, and any change
  // alters every digest.
  Step<F>(a, b, c, d, x[0], 7, 0xd76aa478u);
  Step<F>(d, a, b, c, x[1], 12, 0xe8c7b756u);
  Step<F>(c, d, a, b, x[2], 17, 0x242070dbu);
  Step<F>(b, c, d, a, x[3], 22, 0xc1bdceeeu);
  Step<F>(a, b, c, d, x[4], 7, 0xf57c0fafu);
  Step<F>(d, a, b, c, x[5], 12, 0x4787c62au);
  Step<F>(c, d, a, b, x[6], 17, 0xa8304613u);
  Step<F>(b, c, d, a, x[7], 22, 0xfd469501u);
  Step<F>(a, b, c, d, x[8], 7, 0x698098d8u);
  Step<F>(d, a, b, c, x[9], 12, 0x8b44f7afu);
  Step<F>(c, d, a, b, x[10], 17, 0xffff5bb1u);
  Step<F>(b, c, d, a, x[11], 22, 0x895cd7beu);
  Step<F>(a, b, c, d, x[12], 7, 0x6b901122u);
  Step<F>(d, a, b, c, x[13], 12, 0xfd987193u);
  Step<F>(c, d, a, b, x[14], 17, 0xa679438eu);
  Step<F>(b, c, d, a, x[15], 22, 0x49b40821u);

  // Word index starts at 1 and advances by 5 modulo 16: 1, 6, 11, 0.
  Step<G>(a, b, c, d, x[1], 5, 0xf61e2562u);
  Step<G>(d, a, b, c, x[6], 9, 0xc040b340u);
  Step<G>(c, d, a, b, x[11], 14, 0x265e5a51u);
  Step<G>(b, c, d, a, x[0], 20, 0xe9b6c7aau);
  Step<G>(a, b, c, d, x[5], 5, 0xd62f105du);
  Step<G>(d, a, b, c, x[10], 9, 0x02441453u);
  Step<G>(c, d, a, b, x[15], 14, 0xd8a1e681u);
  Step<G>(b, c, d, a, x[4], 20, 0xe7d3fbc8u);
  Step<G>(a, b, c, d, x[9], 5, 0x21e1cde6u);
  Step<G>(d, a, b, c, x[14], 9, 0xc33707d6u);
  Step<G>(c, d, a, b, x[3], 14, 0xf4d50d87u);
  Step<G>(b, c, d, a, x[8], 20, 0x455a14edu);
  Step<G>(a, b, c, d, x[13], 5, 0xa9e3e905u);
  Step<G>(d, a, b, c, x[2], 9, 0xfcefa3f8u);
  Step<G>(c, d, a, b, x[7], 14, 0x676f02d9u);
  Step<G>(b, c, d, a, x[12], 20, 0x8d2a4c8au);

  // Word index starts at 5 and advances by 3 modulo 16.
  Step<H>(a, b, c, d, x[5], 4, 0xfffa3942u);
  Step<H>(d, a, b, c, x[8], 11, 0x8771f681u);
  Step<H>(c, d, a, b, x[11], 16, 0x6d9d6122u);
  Step<H>(b, c, d, a, x[14], 23, 0xfde5380cu);
  Step<H>(a, b, c, d, x[1], 4, 0xa4beea44u);
  Step<H>(d, a, b, c, x[4], 11, 0x4bdecfa9u);
  Step<H>(c, d, a, b, x[7], 16, 0xf6bb4b60u);
  Step<H>(b, c, d, a, x[10], 23, 0xbebfbc70u);
  Step<H>(a, b, c, d, x[13], 4, 0x289b7ec6u);
  Step<H>(d, a, b, c, x[0], 11, 0xeaa127fau);
  Step<H>(c, d, a, b, x[3], 16, 0xd4ef3085u);
  Step<H>(b, c, d, a, x[6], 23, 0x04881d05u);
  Step<H>(a, b, c, d, x[9], 4, 0xd9d4d039u);
  Step<H>(d, a, b, c, x[12], 11, 0xe6db99e5u);
  Step<H>(c, d, a, b, x[15], 16, 0x1fa27cf8u);
  Step<H>(b, c, d, a, x[2], 23, 0xc4ac5665u);

  // Word index starts at 0 and advances by 7 modulo 16.
  Step<I>(a, b, c, d, x[0], 6, 0xf4292244u);
  Step<I>(d, a, b, c, x[7], 10, 0x432aff97u);
  Step<I>(c, d, a, b, x[14], 15, 0xab9423a7u);
  Step<I>(b, c, d, a, x[5], 21, 0xfc93a039u);
  Step<I>(a, b, c, d, x[12], 6, 0x655b59c3u);
  Step<I>(d, a, b, c, x[3], 10, 0x8f0ccc92u);
  Step<I>(c, d, a, b, x[10], 15, 0xffeff47du);
  Step<I>(b, c, d, a, x[1], 21, 0x85845dd1u);
  Step<I>(a, b, c, d, x[8], 6, 0x6fa87e4fu);
  Step<I>(d, a, b, c, x[15], 10, 0xfe2ce6e0u);
  Step<I>(c, d, a, b, x[6], 15, 0xa3014314u);
  Step<I>(b, c, d, a, x[13], 21, 0x4e0811a1u);
  Step<I>(a, b, c, d, x[4], 6, 0xf7537e82u);
  Step<I>(d, a, b, c, x[11], 10, 0xbd3af235u);
  Step<I>(c, d, a, b, x[2], 15, 0x2ad7d2bbu);
  Step<I>(b, c, d, a, x[9], 21, 0xeb86d391u);

  // Adding to the previous state, not replacing it, chains this block to those before it.
  fState[0] += a;
  fState[1] += b;
  fState[2] += c;
  fState[3] += d;
}
