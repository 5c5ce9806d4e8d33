// The encoder's byte output: a buffer in front of the caller's write
// callback, with the byte, marker and 16-bit writers the marker segments
// need and an unchecked store for entropy-coded bytes, whose room the block
// coder ensures before each block.
#pragma once

#include <cstdint>

namespace MXJPEG {

// (user data, bytes, count, 0); the result is never examined.
using WriteCallback = int32_t (*)(void* userData, const uint8_t* data,
                                  int32_t length, int32_t zero);

class JPEGOutputStream {
 public:
  static constexpr int32_t kCapacity = 65536;

  JPEGOutputStream(void* userData, WriteCallback write);
  virtual ~JPEGOutputStream();
  JPEGOutputStream(const JPEGOutputStream&) = delete;
  JPEGOutputStream& operator=(const JPEGOutputStream&) = delete;

  // False when the buffer could not be allocated.
  bool Valid() const { return fBuffer != nullptr; }

  // Hands the buffered bytes to the callback and empties the buffer.
  virtual int32_t Flush();
  // The caller's bytes straight to the callback.
  virtual int32_t WriteDirect(const uint8_t* data, int32_t length);

  void PutByte(uint8_t b) {
    if (fCount >= fCapacity) (void)Flush();  // the writer keeps its failure
    fBuffer[fCount++] = b;
  }
  void PutMarker(uint8_t code) {
    PutByte(0xFF);
    PutByte(code);
  }
  void PutWord(uint16_t v) {
    PutByte(uint8_t(v >> 8));
    PutByte(uint8_t(v));
  }
  // Flushes, then passes the bytes on unbuffered.
  void WriteBlock(const uint8_t* data, uint32_t length);

  // An entropy-coded byte with its stuffed zero after 0xFF; no capacity
  // test, so the caller keeps Free() large enough.
  void PutEntropyByte(uint8_t b) {
    fBuffer[fCount++] = b;
    if (b == 0xFF) fBuffer[fCount++] = 0;
  }
  // The entropy coder's unchecked write position, taken into a local for
  // the length of a block and given back after it.
  uint8_t* EntropyCursor() { return fBuffer + fCount; }
  void SetEntropyCursor(const uint8_t* at) { fCount = int32_t(at - fBuffer); }
  int32_t Free() const { return fCapacity - fCount; }
  int32_t Count() const { return fCount; }

 private:
  void* fUserData;
  WriteCallback fWrite;
  int32_t fCapacity = kCapacity;
  uint8_t* fBuffer = nullptr;
  int32_t fCount = 0;
  bool fOwnsBuffer = true;
};

}  // namespace MXJPEG
