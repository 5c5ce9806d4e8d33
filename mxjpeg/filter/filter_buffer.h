// The byte buffer on both sides of the DCT encode filter: a window of free
// bytes that puts fill without a call, and an overflow operation that the
// owner supplies for the byte that does not fit. The filter's input is one
// (its overflow codes a row); its output sink is another (the client's
// overflow passes the bytes on). Error and end flags tell a writer that the
// buffer takes nothing more.
#pragma once

#include <cstdint>

namespace MXJPEG {

class FilterBuffer {
 public:
  FilterBuffer() = default;
  virtual ~FilterBuffer() = default;
  FilterBuffer(const FilterBuffer&) = delete;
  FilterBuffer& operator=(const FilterBuffer&) = delete;

  // Stores `byte` where it fits, else hands it to Overflow. Returns the
  // byte, or -1 when it was not taken.
  [[nodiscard]] int32_t Put(uint8_t byte) {
    if (fFree > 0) {
      --fFree;
      *fPosition++ = byte;
      return byte;
    }
    return Overflow(byte);
  }

  // Called with the byte that found no room (-1 marks the end). Returns the
  // byte, or -1 on failure.
  virtual int32_t Overflow(int32_t byte) = 0;

  // Reading is not offered: marks the buffer failed and returns -1.
  virtual int32_t Fill() {
    fFree = 0;
    fError = 1;
    return -1;
  }

  uint8_t fError = 0;
  uint8_t fEnd = 0;
  int32_t fFree = 0;
  uint8_t* fPosition = nullptr;
  uint8_t* fStart = nullptr;
};

}  // namespace MXJPEG
