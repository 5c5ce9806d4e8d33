// The abstract byte stream: runs of bytes, read and write positions, and
// fixed-width values in machine order unless the swap flag is set.
#pragma once

#include <cstdint>

namespace Ormund {

class CStream {
 public:
  // Answer of GetReadableLength when a stream cannot tell.
  static constexpr uint64_t kUnknownLength = UINT64_MAX;

  CStream() = default;
  virtual ~CStream();

  virtual void Read(void* address, uint32_t count) = 0;
  virtual void Write(const void* address, uint32_t count) = 0;
  virtual void MoveReadPosition(int64_t delta) = 0;
  virtual void MoveWritePosition(int64_t delta) = 0;

  // How many bytes a read may still take, or kUnknownLength. Readers of
  // counted data check their counts against it before allocating.
  virtual uint64_t GetReadableLength() const { return kUnknownLength; }

  void SetSwapBytes(bool swap) { swap_ = swap; }
  bool GetSwapBytes() const { return swap_; }
  void SetSwapped() { swap_ = true; }
  void SetUnswapped() { swap_ = false; }

  void Read32(void* address);
  void Write32(const void* address);
  int32_t ReadInt32();
  void WriteInt32(int32_t value);

 private:
  bool swap_ = false;
};

// Thrown when data ends before a read is satisfied.
[[noreturn]] void ThrowEndOfDataError();

}  // namespace Ormund
