// PackBits run-length code for byte buffers. A header byte n leads each
// block: 0..127 means n + 1 literal bytes follow, 128 is skipped, 129..255
// means the next byte repeats 257 - n times.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Ormund {

// Largest output PackBitsEncode can produce for `length` input bytes.
constexpr size_t PackBitsEncodedBound(size_t length) { return length + (length + 127) / 128; }

// Encodes `length` bytes into `out`, which must hold
// PackBitsEncodedBound(length) bytes. Returns the number of bytes written.
size_t PackBitsEncode(const uint8_t* in, uint8_t* out, size_t length);

// Decodes from `in` (at most `inLength` bytes) until `outLength` bytes are
// written, never reading past the input or writing past the output: a block
// that would overrun the output is cut at its end, and input that ends early
// leaves the rest of the output untouched. Returns the number of input bytes
// read; `written` (when given) receives the number of output bytes.
size_t PackBitsDecode(const uint8_t* in, size_t inLength, uint8_t* out, size_t outLength,
                      size_t* written = nullptr);

}  // namespace Ormund
