// The byte stream under every reader and writer of the DNG layer: random
// access with 64-bit positions, one buffer window shared by reads and
// writes, and a byte order applied to multi-byte values. Subclasses supply
// the four raw operations; the base does the buffering.
#pragma once

#include <cstdint>
#include <memory>

#include "dng/base/dng_memory.h"
#include "dng/base/dng_rational.h"

class dng_abort_sniffer;

class dng_stream {
 public:
  static constexpr uint32_t kDefaultBufferSize = 64 * 1024;
  static constexpr uint64_t kUnknownOffset = ~uint64_t(0);

  // A stream with an owned buffer of `bufferSize` bytes (at least 1).
  explicit dng_stream(dng_abort_sniffer* sniffer = nullptr,
                      uint32_t bufferSize = kDefaultBufferSize,
                      uint64_t offsetInOriginalFile = kUnknownOffset);

  // A read-only stream over `count` bytes that stay the caller's.
  dng_stream(const void* data, uint32_t count,
             uint64_t offsetInOriginalFile = kUnknownOffset);

  virtual ~dng_stream();

  dng_stream(const dng_stream&) = delete;
  dng_stream& operator=(const dng_stream&) = delete;

  bool SwapsBytes() const { return fSwapBytes; }
  void SetSwapBytes(bool swap) { fSwapBytes = swap; }
  bool BigEndian() const { return fSwapBytes; }
  void SetBigEndian(bool big = true) { fSwapBytes = big; }
  void SetLittleEndian(bool little = true) { fSwapBytes = !little; }

  uint64_t TotalLength();
  uint64_t Position() const { return fPosition; }

  // Position + offset in the original file, or all ones when unknown.
  uint64_t OffsetInOriginalFile() const { return fOffsetInOriginalFile; }
  uint64_t OriginalFilePosition() const;

  // End of file when `offset` lies beyond the length (the length itself is
  // allowed); the position is set either way.
  void SeekForReading(uint64_t offset);
  // No check: for writing and for positions past the end.
  void Seek(uint64_t offset) { fPosition = offset; }
  void SkipBytes(uint64_t count);

  // The buffer when it holds the whole stream, else null.
  const void* Data() const;

  void ReadBytes(void* data, uint32_t count);
  void WriteBytes(const void* data, uint32_t count);
  void FlushWriteBuffer();
  void ChangeLength(uint64_t length);

  uint8_t ReadU8() {
    if (fPosition >= fBufferStart && fPosition < fBufferEnd) {
      return fBuffer[fPosition++ - fBufferStart];
    }
    uint8_t x;
    ReadBytes(&x, 1);
    return x;
  }
  uint16_t ReadU16();
  uint32_t ReadU32();
  uint64_t ReadU64();
  float ReadReal32();
  double ReadReal64();

  // Tables of values: one read, then the byte order applied in place.
  void ReadU16Array(uint16_t* data, uint32_t count);
  void ReadU32Array(uint32_t* data, uint32_t count);
  void ReadReal32Array(float* data, uint32_t count);

  void WriteU8(uint8_t x) {
    if (fBufferDirty && fPosition >= fBufferStart && fPosition <= fBufferEnd &&
        fPosition < fBufferLimit) {
      fBuffer[fPosition - fBufferStart] = x;
      ++fPosition;
      if (fPosition > fBufferEnd) fBufferEnd = fPosition;
      if (fPosition > fLength) fLength = fPosition;
      return;
    }
    WriteBytes(&x, 1);
  }
  void WriteU16(uint16_t x);
  void WriteU32(uint32_t x);
  void WriteU64(uint64_t x);
  void WriteReal32(float x);
  void WriteReal64(double x);

  // Reads up to and including a zero byte, keeping at most maxLength - 1
  // bytes (zero-filled destination of maxLength bytes).
  void ReadCString(char* data, uint32_t maxLength);
  // The same over 16-bit units, keeping each unit's low byte.
  void ReadCStringUTF16(char* data, uint32_t maxLength);

  void WriteZeros(uint64_t count);
  void PadAlign2();
  void PadAlign4();

  // Values of TIFF field type `tagType`, converted.
  uint32_t ReadTypedUInt32(uint32_t tagType);
  int32_t ReadTypedInt32(uint32_t tagType);
  double ReadTypedReal64(uint32_t tagType);
  dng_ratio_u32 ReadTypedURatio(uint32_t tagType);
  dng_ratio_s32 ReadTypedSRatio(uint32_t tagType);

  // The whole stream in a block from `allocator`; streams of 4 GB and more
  // are a program error.
  std::unique_ptr<dng_memory_block> ReadWholeIntoBlock(
      dng_memory_allocator& allocator);

  // Makes `dstStream` an exact copy of this stream.
  void DuplicateTo(dng_stream& dstStream);

  // Copies `count` bytes from this position to the destination's position.
  virtual void CopyToStream(dng_stream& dstStream, uint64_t count);

  dng_abort_sniffer* Sniffer() const { return fSniffer; }
  void SetSniffer(dng_abort_sniffer* sniffer) { fSniffer = sniffer; }

 protected:
  // Raw operations; the base versions are program errors.
  virtual uint64_t QueryLength();
  virtual void ReadAt(void* data, uint32_t count, uint64_t offset);
  virtual void ResizeTo(uint64_t length);
  virtual void WriteAt(const void* data, uint32_t count, uint64_t offset);

  void PollSniffer();

 private:
  bool fSwapBytes = false;
  bool fHaveLength = false;
  uint64_t fLength = 0;
  uint64_t fOffsetInOriginalFile = kUnknownOffset;
  uint64_t fPosition = 0;

  dng_owned_buffer fMemBlock;
  uint8_t* fBuffer = nullptr;
  uint32_t fBufferSize = 0;
  bool fReadOnlyData = false;  // fBuffer is the caller's bytes

  uint64_t fBufferStart = 0;
  uint64_t fBufferEnd = 0;
  uint64_t fBufferLimit = 0;
  bool fBufferDirty = false;

  dng_abort_sniffer* fSniffer = nullptr;
};

// Switches a stream's byte order for a scope.
class TempBigEndian {
 public:
  explicit TempBigEndian(dng_stream& stream, bool bigEndian = true);
  virtual ~TempBigEndian();
  TempBigEndian(const TempBigEndian&) = delete;
  TempBigEndian& operator=(const TempBigEndian&) = delete;

 private:
  dng_stream& fStream;
  bool fOldSwap;
};

class TempLittleEndian : public TempBigEndian {
 public:
  explicit TempLittleEndian(dng_stream& stream, bool littleEndian = true)
      : TempBigEndian(stream, !littleEndian) {}
};

// Installs another abort sniffer (null allowed) for a scope.
class TempStreamSniffer {
 public:
  TempStreamSniffer(dng_stream& stream, dng_abort_sniffer* sniffer);
  virtual ~TempStreamSniffer();
  TempStreamSniffer(const TempStreamSniffer&) = delete;
  TempStreamSniffer& operator=(const TempStreamSniffer&) = delete;

 private:
  dng_stream& fStream;
  dng_abort_sniffer* fOldSniffer;
};
