/*
 * Packs bytes into PackBits blocks and unpacks them again. The encoder scans the input once,
 * counting the current run. From three equal bytes on, a run gets a block of its own, while
 * shorter runs join a pending stretch of literals that is remembered only by position and length.
 * The decoder walks the blocks with separate read and write positions, each bounded by its own
 * buffer.
 */
#include "ormund/core/CPackBits.h"

#include <cstring>

namespace Ormund {

namespace {

class Encoder {
 public:
  explicit Encoder(uint8_t* out) : out_(out) {}

  // Pending literals, written as literal blocks, except that exactly two
  // equal bytes become a run block.
  void WriteLiterals(const uint8_t* bytes, size_t count) {
    // A pair takes two bytes as a run but three as a literal block.
    if (count == 2 && bytes[0] == bytes[1]) {
      WriteRun(bytes[0], 2);
      return;
    }
    if (count == 0) return;
    *out_++ = static_cast<uint8_t>(count - 1);
    std::memcpy(out_, bytes, count);
    out_ += count;
  }

  // Lengths 2 to 128 give headers 255 to 129; a length of 1 would wrap to 0, which is a literal
  // header.
  void WriteRun(uint8_t byte, size_t length) {
    *out_++ = static_cast<uint8_t>(257 - length);
    *out_++ = byte;
  }

  uint8_t* Position() const { return out_; }

 private:
  uint8_t* out_;
};

}  // namespace

size_t PackBitsEncode(const uint8_t* in, uint8_t* out, size_t length) {
  if (!in || !out || length == 0) return 0;
  Encoder enc(out);
  uint8_t runByte = in[0];
  size_t runLength = 0;
  size_t literalStart = 0;  // pending literals are in[literalStart, +pending)
  size_t pending = 0;

  for (size_t i = 0; i < length; ++i) {
    const uint8_t b = in[i];
    if (b == runByte) {
      ++runLength;
      if (runLength == 3) {
        // From here on the run is sure to become a run block, so the literals before it must go
        // out first to keep the input order.
        enc.WriteLiterals(in + literalStart, pending);
        pending = 0;
      }
      if (runLength == 128) {
        enc.WriteRun(runByte, 128);
        runLength = 0;
      }
      continue;
    }
    if (runLength >= 3) {
      enc.WriteRun(runByte, runLength);
    } else if (runLength > 0) {
      if (pending == 0) literalStart = i - runLength;
      pending += runLength;
      // At most 127 + 2 = 129 bytes can be pending here, so one full block goes out and at most
      // one byte stays behind.
      if (pending >= 128) {
        enc.WriteLiterals(in + literalStart, 128);
        literalStart += 128;
        pending -= 128;
      }
    }
    runByte = b;
    runLength = 1;
  }

  if (runLength >= 3) {
    enc.WriteRun(runByte, runLength);
  } else if (runLength > 0) {
    if (pending == 0) literalStart = length - runLength;
    pending += runLength;
  }
  if (pending >= 128) {
    enc.WriteLiterals(in + literalStart, 128);
    literalStart += 128;
    pending -= 128;
  }
  enc.WriteLiterals(in + literalStart, pending);
  return static_cast<size_t>(enc.Position() - out);
}

size_t PackBitsDecode(const uint8_t* in, size_t inLength, uint8_t* out, size_t outLength,
                      size_t* written) {
  size_t r = 0;
  size_t w = 0;
  if (in && out) {
    while (w < outLength && r < inLength) {
      const uint8_t n = in[r++];
      if (n < 128) {
        size_t count = static_cast<size_t>(n) + 1;
        if (count > inLength - r) count = inLength - r;
        if (count > outLength - w) count = outLength - w;
        std::memcpy(out + w, in + r, count);
        // Literal bytes beyond the output are still part of the block.
        r += count;
        w += count;
        if (w == outLength) {
          // With header 4 and room for three bytes, three are copied and the other two skipped, so
          // the returned count covers the whole block if the input holds it.
          const size_t rest = static_cast<size_t>(n) + 1 - count;
          r += rest < inLength - r ? rest : inLength - r;
        }
      } else if (n > 128) {
        if (r >= inLength) break;
        const uint8_t byte = in[r++];
        size_t count = 257 - static_cast<size_t>(n);
        if (count > outLength - w) count = outLength - w;
        std::memset(out + w, byte, count);
        w += count;
      }
    }
  }
  if (written) *written = w;
  return r;
}

}  // namespace Ormund
