/*
 * Converts single code points to and from UTF-8 and UTF-16 without keeping any state. The strict
 * decoders return a status and leave length at 0 on failure, so the caller must decide how far to
 * skip; the strict encoders return 0 and write nothing for a value they refuse. The last three
 * functions are the permissive UTF-8 set, where Utf8LeadLength gives the length that CombineUtf8
 * then needs.
 */
#include "base/utf.h"

namespace base {

UtfDecoded DecodeUtf8(const uint8_t* in, size_t avail) {
  UtfDecoded r;
  const unsigned lead = in[0];
  if (lead < 0x80) {
    r.codePoint = lead;
    r.length = 1;
    return r;
  }
  size_t count = 0;  // continuation bytes: the one-bits after the top bit
  for (unsigned mask = 0x40; (lead & mask) != 0 && count < 7; mask >>= 1)
    ++count;
  // 80-BF give a count of 0 and F8-FF a count of 4 or more.
  if (count < 1 || count > 3) {
    r.status = UtfStatus::kBadLead;
    return r;
  }
  // Checked before any continuation byte is read, so a short sequence reports truncation even if
  // the bytes present are wrong.
  if (avail < count + 1) {
    r.status = UtfStatus::kTruncated;
    return r;
  }
  // Keeps the payload bits of the lead: with two continuation bytes the mask is 0x7F >> 3 = 0x0F,
  // so E2 leaves 2.
  char32_t value = lead & (0x7Fu >> (count + 1));
  for (size_t i = 1; i <= count; ++i) {
    const unsigned b = in[i];
    if ((b & 0xC0) != 0x80) {
      r.status = UtfStatus::kBadContinuation;
      return r;
    }
    value = (value << 6) | (b & 0x3F);
  }
  // Smallest value that needs each count of continuation bytes. C0 80 decodes to 0, which is below
  // 0x80 and so over-long.
  static constexpr char32_t kShortest[4] = {0, 0x80, 0x800, 0x10000};
  if (IsSurrogate(value))
    r.status = UtfStatus::kSurrogate;
  else if (value > 0x10FFFF)
    r.status = UtfStatus::kOutOfRange;
  else if (value < kShortest[count])
    r.status = UtfStatus::kOverLong;
  else {
    r.codePoint = value;
    r.length = count + 1;
  }
  return r;
}

size_t EncodeUtf8(char32_t cp, uint8_t out[4]) {
  if (cp < 0x80) {
    out[0] = uint8_t(cp);
    return 1;
  }
  if (!IsScalarValue(cp)) return 0;
  if (cp < 0x800) {
    out[0] = uint8_t(0xC0 | (cp >> 6));
    out[1] = uint8_t(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    // U+20AC becomes E2 82 AC.
    out[0] = uint8_t(0xE0 | (cp >> 12));
    out[1] = uint8_t(0x80 | ((cp >> 6) & 0x3F));
    out[2] = uint8_t(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = uint8_t(0xF0 | (cp >> 18));
  out[1] = uint8_t(0x80 | ((cp >> 12) & 0x3F));
  out[2] = uint8_t(0x80 | ((cp >> 6) & 0x3F));
  out[3] = uint8_t(0x80 | (cp & 0x3F));
  return 4;
}

UtfDecoded DecodeUtf16(const char16_t* in, size_t avail) {
  UtfDecoded r;
  const char32_t high = in[0];
  if (!IsSurrogate(high)) {
    r.codePoint = high;
    r.length = 1;
    return r;
  }
  if (high >= 0xDC00) {
    r.status = UtfStatus::kLoneLowSurrogate;
    return r;
  }
  if (avail < 2) {
    r.status = UtfStatus::kTruncated;
    return r;
  }
  const char32_t low = in[1];
  if (low < 0xDC00 || low > 0xDFFF) {
    r.status = UtfStatus::kMissingLowSurrogate;
    return r;
  }
  // Each half carries ten bits of the value less 0x10000: D83D DE00 gives 0xF400 | 0x200 = 0xF600,
  // then 0x1F600.
  r.codePoint = (((high & 0x3FF) << 10) | (low & 0x3FF)) + 0x10000;
  r.length = 2;
  return r;
}

size_t EncodeUtf16(char32_t cp, char16_t out[2]) {
  if (!IsScalarValue(cp)) return 0;
  if (cp < 0x10000) {
    out[0] = char16_t(cp);
    return 1;
  }
  // At most 0xFFFFF, so v >> 10 fits the ten free bits of the high surrogate.
  const char32_t v = cp - 0x10000;
  out[0] = char16_t(0xD800 | (v >> 10));
  out[1] = char16_t(0xDC00 | (v & 0x3FF));
  return 2;
}

size_t Utf8LeadLength(uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xC0) return 0;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  if (lead < 0xF8) return 4;
  if (lead < 0xFC) return 5;
  return 6;
}

uint32_t CombineUtf8(const uint8_t* in, size_t length) {
  // The sum of the marker bits after shifting, indexed by length: for two bytes (0xC0 << 6) + 0x80
  // = 0x3080. C3 A9 sums to 0x3169, and taking off 0x3080 leaves 0xE9. A length above 6 would read
  // past the table.
  static constexpr uint32_t kMarkers[7] = {
      0, 0, 0x3080u, 0xE2080u, 0x3C82080u, 0xFA082080u, 0x82082080u};
  uint32_t value = 0;
  for (size_t i = 0; i < length; ++i) value = (value << 6) + in[i];
  return value - kMarkers[length];
}

size_t EncodeUtf8Extended(uint32_t value, uint8_t out[6]) {
  if (value < 0x80) {
    out[0] = uint8_t(value);
    return 1;
  }
  static constexpr uint8_t kLead[7] = {0, 0, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
  const size_t n = value < 0x800        ? 2
                   : value <= 0xFFFF    ? 3
                   : value <= 0x1FFFFF  ? 4
                   : value <= 0x3FFFFFF ? 5
                                        : 6;
  // Fills from the last byte forward; what is left of value after the shifts is the lead's
  // payload, at most 3 in the six-byte form.
  for (size_t i = n - 1; i > 0; --i) {
    out[i] = uint8_t(0x80 | (value & 0x3F));
    value >>= 6;
  }
  out[0] = uint8_t(kLead[n] | value);
  return n;
}

}  // namespace base
