/*
 * Formats PostScript tokens and passes them all through Append, which counts bytes and, given a
 * buffer, stores them. Because the formatting does not depend on whether a buffer exists, a sizing
 * pass and a writing pass over the same calls reach the same length.
 */
#include "chrel/text/chrel_ps_buffer.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "chrel/core/chrel_status.h"
#include "platform/cpu.h"

namespace chrel {

ChrelPSBuffer::ChrelPSBuffer(uint8_t* data, uint32_t capacity)
    : fData(data), fCapacity(data ? capacity : 0) {}

void ChrelPSBuffer::Append(uint32_t count, const void* bytes) {
  // The length moves on before the check, so after an overflow Length() includes the piece that
  // was not stored.
  const uint32_t start = fLength;
  fLength += count;
  if (!fData) return;
  // Added in 64 bits, since a 32-bit sum could wrap and seem to fit.
  if (uint64_t(start) + count > fCapacity)
    ThrowChrelException(kChrelTextOverflow);
  if (count) std::memcpy(fData + start, bytes, count);
}

void ChrelPSBuffer::PutChar(char c) { Append(1, &c); }

void ChrelPSBuffer::PutText(const char* text) {
  Append(uint32_t(std::strlen(text)), text);
}

void ChrelPSBuffer::PutLine(const char* text) {
  PutText(text);
  PutNewline();
}

void ChrelPSBuffer::PutInteger(int32_t n) {
  char text[256];
  std::snprintf(text, sizeof text, "%0d", int(n));
  PutText(text);
}

void ChrelPSBuffer::PutReal(double x, int decimals) {
  // Double precision, so the digits do not depend on the caller's mode.
  platform::FloatModeGuard mode(0, false, false);
  // Counting the digits of an infinity never ends, and NaN has none.
  if (!std::isfinite(x)) {
    PutChar('0');
    return;
  }
  const bool negative = x < 0;
  double y = std::fabs(x);
  for (int k = 0; k < decimals; ++k) y *= 10;
  // A bias just above one half, so a fraction of 0.4999 rounds up.
  y += 0.5001;
  // Tested before the sign is written, so -0.2 with no decimals gives 0 and not -0.
  if (y < 1) {
    PutChar('0');
    return;
  }
  // Scales f below 1 while counting digits, so the loop below can take them from the left. For
  // 12.5 with two decimals y is 1250.5001, which has four digits.
  int digits = 0;
  double f = y;
  while (f >= 1) {
    f /= 10;
    ++digits;
  }
  if (negative) PutChar('-');
  bool pointPending = false;
  int zerosPending = 0;
  // The value is below 1. With three decimals 0.05 becomes 50, two digits, so one zero is owed
  // after the point.
  if (decimals >= digits) {
    PutChar('0');
    pointPending = true;
    zerosPending = decimals - digits;
  }
  for (int j = 0; j < digits; ++j) {
    f *= 10;
    const int digit = int(f);
    f -= digit;
    const int fromRight = digits - j;
    if (fromRight > decimals) {
      PutChar(char('0' + digit));
      if (fromRight - 1 == decimals) pointPending = true;
    } else if (digit != 0) {
      if (pointPending) PutChar('.');
      pointPending = false;
      for (; zerosPending > 0; --zerosPending) PutChar('0');
      PutChar(char('0' + digit));
    } else {
      // Held back until a nonzero digit follows, so trailing zeros are dropped: digits 1250 with
      // two decimals print as 12.5.
      ++zerosPending;
    }
  }
}

void ChrelPSBuffer::PutString(const uint8_t* bytes, uint32_t count) {
  int64_t depth = 0;
  bool balanced = true;
  for (uint32_t k = 0; k < count && balanced; ++k) {
    if (bytes[k] == '(') {
      ++depth;
    } else if (bytes[k] == ')') {
      // A closing parenthesis with none open makes the text unbalanced even if the totals agree,
      // as in ")(".
      if (depth == 0) balanced = false;
      --depth;
    }
  }
  balanced = balanced && depth == 0;
  PutChar('(');
  for (uint32_t k = 0; k < count; ++k) {
    const uint8_t b = bytes[k];
    if (b == '(' || b == ')') {
      if (!balanced) PutChar('\\');
      PutChar(char(b));
    } else if (b == '\\') {
      PutText("\\\\");
    } else if (b < 32 || b > 126) {
      // Three octal digits, so a digit that follows cannot join the escape. Byte 233 becomes \351.
      const char escape[4] = {'\\', char('0' + (b >> 6)),
                              char('0' + ((b >> 3) & 7)), char('0' + (b & 7))};
      Append(4, escape);
    } else {
      PutChar(char(b));
    }
  }
  PutChar(')');
}

void ChrelPSBuffer::PutCString(const char* text) {
  PutString(reinterpret_cast<const uint8_t*>(text),
            uint32_t(std::strlen(text)));
}

void ChrelPSBuffer::PutSignature(uint32_t code) {
  // High byte first, so the code reads in its usual order.
  const uint8_t bytes[4] = {uint8_t(code >> 24), uint8_t(code >> 16),
                            uint8_t(code >> 8), uint8_t(code)};
  PutString(bytes, 4);
}

void ChrelPSBuffer::PutHexByte(uint8_t b) {
  static const char kDigits[] = "0123456789ABCDEF";
  const char text[2] = {kDigits[b >> 4], kDigits[b & 15]};
  Append(2, text);
}

}  // namespace chrel
