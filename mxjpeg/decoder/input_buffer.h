// The decoder's block of input bytes between the caller's reader callbacks
// and the marker and entropy decoders: refills through read, hands out
// bytes, and skips data through the caller's skip where it can. Over a
// caller's memory the block is a window on that memory, moved and sized as
// the refills would have filled it, so nothing is copied.
#pragma once

#include <cstdint>

#include "mxjpeg/mxjpeg.h"

namespace MXJPEG {

class DecoderInputBuffer {
 public:
  explicit DecoderInputBuffer(const MXJPEGReader& reader);
  ~DecoderInputBuffer();
  DecoderInputBuffer(const DecoderInputBuffer&) = delete;
  DecoderInputBuffer& operator=(const DecoderInputBuffer&) = delete;

  // Makes the block once; false when memory cannot be had.
  bool Allocate(int32_t capacity);
  void Release();
  // Reads the length bytes at data in place, in windows of at most capacity
  // bytes; instead of Allocate. The bytes must outlive the buffer.
  void UseMemory(const uint8_t* data, uint32_t length, int32_t capacity);

  // True when at least n bytes lie between the position and the end of the
  // valid data, refilling when needed.
  bool Ensure(int32_t n);
  // True when all n bytes were delivered.
  bool Read(void* destination, uint32_t n);
  // False when the input ends before n bytes could be passed over.
  bool Skip(uint32_t n);

  // Bytes between the position and the end of the valid data.
  int32_t Remaining() const {
    return fValid - static_cast<int32_t>(fPosition - fStart);
  }
  const uint8_t* Position() const { return fPosition; }
  void Advance(int32_t n) { fPosition += n; }
  bool MoreData() const { return fMoreData; }
  int32_t Capacity() const { return fCapacity; }

 private:
  // One read call, its count kept inside 0..count whatever the reader says.
  bool CallRead(uint8_t* destination, uint32_t count, uint32_t* got);
  void Empty();
  // Offset of the window's end in the caller's memory: where the reader
  // would stand.
  uint32_t MemoryEnd() const {
    return uint32_t(fStart - fMemory) + uint32_t(fValid);
  }

  uint8_t* fBuffer = nullptr;
  // The start of the valid bytes: the block, or the window's start.
  const uint8_t* fStart = nullptr;
  const uint8_t* fPosition = nullptr;
  MXJPEGReader fReader;
  const uint8_t* fMemory = nullptr;  // the caller's bytes, or null
  uint32_t fMemoryLength = 0;
  int32_t fCapacity = 0;
  int32_t fValid = 0;
  bool fMoreData = true;
};

}  // namespace MXJPEG
