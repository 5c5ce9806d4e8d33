/*
 * Computes MD5 digests of data that arrives in pieces of any size. Md5Init sets the starting
 * state, Md5Update collects bytes into 64-byte blocks and runs each full one through Transform,
 * and Md5Final pads the message, writes the digest and wipes the context. All progress lives in
 * the caller's context: the chaining state, the bit count and the bytes of a block not yet full. A
 * context must pass through Md5Init before its first update, and again after Md5Final.
 */
#include "base/md5.h"

#include <cstring>

namespace base {
namespace {

// n must be 1 to 31, since n = 0 would shift by 32, which is undefined. The steps here use 4 to
// 23.
inline uint32_t RotateLeft(uint32_t x, int n) {
  return (x << n) | (x >> (32 - n));
}

// Takes the bit of y where x has a one and the bit of z where x has a zero.
inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) {
  return (x & y) | (~x & z);
}
// The same choice as F with z as the selector: x where z is one, y where it is zero.
inline uint32_t G(uint32_t x, uint32_t y, uint32_t z) {
  return (x & z) | (y & ~z);
}
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
inline uint32_t I(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }

// Only a changes; b, c and d are read. The sums wrap modulo 2^32, which the digest relies on.
template <uint32_t (*Fn)(uint32_t, uint32_t, uint32_t)>
inline void Step(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x,
                 int s, uint32_t t) {
  a = b + RotateLeft(a + Fn(b, c, d) + x + t, s);
}

// Sine-derived constants of the four rounds.
constexpr uint32_t kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a,
    0xa8304613, 0xfd469501, 0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be,
    0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821, 0xf61e2562, 0xc040b340,
    0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8,
    0x676f02d9, 0x8d2a4c8a, 0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c,
    0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70, 0x289b7ec6, 0xeaa127fa,
    0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92,
    0xffeff47d, 0x85845dd1, 0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1,
    0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

void Transform(uint32_t state[4], const uint8_t block[64]) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) {
    const uint8_t* p = block + 4 * i;
    // Words are built low byte first by shifts, so the result does not depend on the host's byte
    // order or on the block's alignment: bytes 01 02 03 04 give 0x04030201.
    x[i] = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
           (uint32_t(p[3]) << 24);
  }

  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

  static constexpr int kS1[4] = {7, 12, 17, 22};
  static constexpr int kS2[4] = {5, 9, 14, 20};
  static constexpr int kS3[4] = {4, 11, 16, 23};
  static constexpr int kS4[4] = {6, 10, 15, 21};

  // Each round rotates the roles of a, b, c and d by one place per step.
  for (int i = 0; i < 16; i += 4) {
    Step<F>(a, b, c, d, x[i], kS1[0], kT[i]);
    Step<F>(d, a, b, c, x[i + 1], kS1[1], kT[i + 1]);
    Step<F>(c, d, a, b, x[i + 2], kS1[2], kT[i + 2]);
    Step<F>(b, c, d, a, x[i + 3], kS1[3], kT[i + 3]);
  }
  for (int i = 0; i < 16; i += 4) {
    // The words are taken in the order 1, 6, 11, 0, 5 and so on: step 3 gives 5 * 3 + 1 = 16,
    // which wraps to 0.
    Step<G>(a, b, c, d, x[(5 * i + 1) % 16], kS2[0], kT[16 + i]);
    Step<G>(d, a, b, c, x[(5 * (i + 1) + 1) % 16], kS2[1], kT[17 + i]);
    Step<G>(c, d, a, b, x[(5 * (i + 2) + 1) % 16], kS2[2], kT[18 + i]);
    Step<G>(b, c, d, a, x[(5 * (i + 3) + 1) % 16], kS2[3], kT[19 + i]);
  }
  for (int i = 0; i < 16; i += 4) {
    // Word order 5, 8, 11, 14, 1 and so on.
    Step<H>(a, b, c, d, x[(3 * i + 5) % 16], kS3[0], kT[32 + i]);
    Step<H>(d, a, b, c, x[(3 * (i + 1) + 5) % 16], kS3[1], kT[33 + i]);
    Step<H>(c, d, a, b, x[(3 * (i + 2) + 5) % 16], kS3[2], kT[34 + i]);
    Step<H>(b, c, d, a, x[(3 * (i + 3) + 5) % 16], kS3[3], kT[35 + i]);
  }
  for (int i = 0; i < 16; i += 4) {
    // Word order 0, 7, 14, 5, 12 and so on.
    Step<I>(a, b, c, d, x[(7 * i) % 16], kS4[0], kT[48 + i]);
    Step<I>(d, a, b, c, x[(7 * (i + 1)) % 16], kS4[1], kT[49 + i]);
    Step<I>(c, d, a, b, x[(7 * (i + 2)) % 16], kS4[2], kT[50 + i]);
    Step<I>(b, c, d, a, x[(7 * (i + 3)) % 16], kS4[3], kT[51 + i]);
  }

  // The result is added to the old state, not stored over it, which chains each block to those
  // before it.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

}  // namespace

void Md5Init(Md5Context* context) {
  std::memset(context, 0, sizeof *context);
  context->state[0] = 0x67452301;
  context->state[1] = 0xefcdab89;
  context->state[2] = 0x98badcfe;
  context->state[3] = 0x10325476;
}

void Md5Update(Md5Context* context, const void* data, size_t length) {
  const auto* input = static_cast<const uint8_t*>(data);
  // Bytes already waiting in the buffer, read before the count moves on. After 70 bytes the count
  // is 560 bits; 560 >> 3 is 70, and 70 & 0x3F is 6.
  size_t index = (context->count[0] >> 3) & 0x3F;

  // The bit count is kept modulo 2^64, as the digest defines it.
  const uint64_t bits =
      ((uint64_t(context->count[1]) << 32) | context->count[0]) +
      (uint64_t(length) << 3);
  context->count[0] = uint32_t(bits);
  context->count[1] = uint32_t(bits >> 32);

  const size_t partLength = 64 - index;
  size_t i = 0;
  // partLength is 1 to 64, so a block is transformed as soon as it fills and fewer than 64 bytes
  // stay waiting between calls.
  if (length >= partLength) {
    std::memcpy(context->buffer + index, input, partLength);
    Transform(context->state, context->buffer);
    // Whole blocks go straight from the input without passing through the buffer.
    for (i = partLength; i + 63 < length; i += 64)
      Transform(context->state, input + i);
    index = 0;
  }
  // With length 0 neither copy runs, so data is not read.
  if (i < length) std::memcpy(context->buffer + index, input + i, length - i);
}

void Md5Final(uint8_t digest[16], Md5Context* context) {
  // The length must be saved before padding, because Md5Update counts the padding bytes too.
  uint8_t bits[8];
  for (int i = 0; i < 4; ++i) {
    bits[i] = uint8_t(context->count[0] >> (8 * i));
    bits[4 + i] = uint8_t(context->count[1] >> (8 * i));
  }

  static const uint8_t kPadding[64] = {0x80};
  const size_t index = (context->count[0] >> 3) & 0x3F;
  // Pads to 56 bytes modulo 64, leaving room for the 8 length bytes. There is always at least the
  // 0x80 byte: index 55 takes 1 byte, index 56 takes 64, the whole of kPadding.
  const size_t padLength = index < 56 ? 56 - index : 120 - index;
  Md5Update(context, kPadding, padLength);
  // These 8 bytes complete the last block, so the state is final when this call returns.
  Md5Update(context, bits, 8);

  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      digest[4 * i + j] = uint8_t(context->state[i] >> (8 * j));

  std::memset(context, 0, sizeof *context);
}

}  // namespace base
