// Strict UTF-8 and UTF-16 coding of single code points, shared by the
// modules' own text layers (each keeps its own interface and its own answer
// to bad input: an error, a repair or a substitute).
#pragma once

#include <cstddef>
#include <cstdint>

namespace base {

enum class UtfStatus {
  kOk,
  kTruncated,         // the text ends inside a sequence
  kBadLead,           // UTF-8 lead byte that starts no sequence (80-BF, F8-FF)
  kBadContinuation,   // UTF-8 byte after the lead that is not 10xxxxxx
  kSurrogate,         // UTF-8 form of D800-DFFF
  kOutOfRange,        // above 10FFFF
  kOverLong,          // UTF-8 longer than the shortest form
  kLoneLowSurrogate,  // UTF-16 DC00-DFFF first
  kMissingLowSurrogate  // UTF-16 D800-DBFF not followed by DC00-DFFF
};

struct UtfDecoded {
  char32_t codePoint = 0;
  size_t length = 0;  // units used; 0 unless kOk
  UtfStatus status = UtfStatus::kOk;
};

constexpr bool IsSurrogate(char32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; }
constexpr bool IsScalarValue(char32_t cp) {
  return cp <= 0x10FFFF && !IsSurrogate(cp);
}

// One code point from the front of in[0, avail); avail must be at least 1.
// Problems are reported in this order: lead, truncation, continuation,
// surrogate, range, over-long form.
UtfDecoded DecodeUtf8(const uint8_t* in, size_t avail);

// Bytes written (1 to 4), or 0 for a value that is not a scalar value.
size_t EncodeUtf8(char32_t cp, uint8_t out[4]);

// One code point from the front of in[0, avail) of native-order units;
// avail must be at least 1.
UtfDecoded DecodeUtf16(const char16_t* in, size_t avail);

// Units written (1 or 2), or 0 for a value that is not a scalar value.
size_t EncodeUtf16(char32_t cp, char16_t out[2]);

// The permissive UTF-8 of older text layers, which the DNG string keeps as
// its answer to malformed text: the lead byte alone gives the length, the
// bytes after it are not checked and over-long forms are taken as they
// come (the Ormund string checks that the continuation bytes are there).
// On well-formed text it agrees with DecodeUtf8.

// 1 to 6 by the lead byte; 0 for a continuation byte (80-BF).
size_t Utf8LeadLength(uint8_t lead);

// The value of a sequence of `length` bytes (its lead length, 1 to 6): the
// bytes shifted in by six bits each, less that length's marker bits, modulo
// 2^32.
uint32_t CombineUtf8(const uint8_t* in, size_t length);

// Any 32-bit value in 1 to 6 bytes (surrogates and values above 10FFFF
// too); for a scalar value the bytes EncodeUtf8 writes.
size_t EncodeUtf8Extended(uint32_t value, uint8_t out[6]);

}  // namespace base
