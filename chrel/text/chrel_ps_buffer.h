// The text writer behind the engine's PostScript: appends to a caller's
// buffer, or only counts when there is none, so a caller can ask for the
// length first and the text after. Numbers and string literals go through
// it so that their form is fixed in one place.
#pragma once

#include <cstdint>

namespace chrel {

class ChrelPSBuffer {
 public:
  // A null `data` makes a sizing pass; `capacity` is then ignored.
  ChrelPSBuffer(uint8_t* data, uint32_t capacity);

  // Counts `count` bytes and copies them when there is a buffer; 'strO'
  // when they do not fit, with the bytes before them left in place.
  void Append(uint32_t count, const void* bytes);
  void PutChar(char c);
  void PutNewline() { PutChar('\n'); }
  void PutSpace() { PutChar(' '); }
  void PutText(const char* text);
  void PutLine(const char* text);
  void PutInteger(int32_t n);
  // At most `decimals` decimals, no trailing zeros or bare point; a value
  // that rounds to zero (or is not finite) is "0".
  void PutReal(double x, int decimals);
  void PutNumber(double x) { PutReal(x, 10); }
  // A string literal, parentheses escaped unless they balance.
  void PutString(const uint8_t* bytes, uint32_t count);
  void PutCString(const char* text);
  // A four-character code as a four-byte string literal.
  void PutSignature(uint32_t code);
  void PutHexByte(uint8_t b);

  uint32_t Length() const { return fLength; }
  const uint8_t* Data() const { return fData; }

 private:
  uint8_t* fData;
  uint32_t fCapacity;
  uint32_t fLength = 0;
};

}  // namespace chrel
