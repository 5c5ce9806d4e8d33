// The abstract byte stream: runs of bytes, read and write positions, and
// fixed-width values in machine order unless the swap flag is set. With the
// flag set every value of 2, 4, 8 or 16 bytes is byte-reversed as a whole;
// raw byte runs never are.
#pragma once

#include <cstdint>

#include "ormund/core/CGeometry.h"

namespace Ormund {

class CBlock;
class CContainer;
class CMemoryContainer;
class CString;

class CStream {
 public:
  // Answer of GetReadableLength when a stream cannot tell.
  static constexpr uint64_t kUnknownLength = UINT64_MAX;

  CStream() = default;
  CStream(const CStream&) = delete;
  CStream& operator=(const CStream&) = delete;
  virtual ~CStream();

  // Fills exactly `count` bytes or throws.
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

  // ---- Runs ----
  void ReadBlock(CBlock& block);
  void WriteBlock(const CBlock& block);
  void ReadBlockRange(CBlock& block, uint32_t offset, uint32_t count);
  void WriteBlockRange(const CBlock& block, uint32_t offset, uint32_t count);
  void WriteRepeatedByte(uint64_t count, uint8_t byte);
  // The container becomes `count` bytes of this stream, read position 0,
  // with this stream's swap flag.
  void ReadIntoContainer(CMemoryContainer& container, uint32_t count);
  void WriteContainer(const CMemoryContainer& container);

  // ---- Width primitives: the value's bytes at `address` ----
  void Read16(void* address);
  void Write16(const void* address);
  void Read32(void* address);
  void Write32(const void* address);
  void Read64(void* address);
  void Write64(const void* address);
  void Read128(void* address);
  void Write128(const void* address);
  void ReadArray16(void* address, uint32_t count);
  void WriteArray16(const void* address, uint32_t count);
  void ReadArray32(void* address, uint32_t count);
  void WriteArray32(const void* address, uint32_t count);
  void ReadArray64(void* address, uint32_t count);
  void WriteArray64(const void* address, uint32_t count);
  void ReadArray128(void* address, uint32_t count);
  void WriteArray128(const void* address, uint32_t count);

  // ---- Typed values: read returning, read into, write ----
  // Booleans stored in 1, 2 or 4 bytes: written as 1 or 0, read as true
  // when not 0.
  bool ReadBoolean8();
  void ReadBoolean8(bool& value) { value = ReadBoolean8(); }
  void WriteBoolean8(bool value);
  bool ReadBoolean16();
  void ReadBoolean16(bool& value) { value = ReadBoolean16(); }
  void WriteBoolean16(bool value);
  bool ReadBoolean32();
  void ReadBoolean32(bool& value) { value = ReadBoolean32(); }
  void WriteBoolean32(bool value);

  int8_t ReadInt8();
  void ReadInt8(int8_t& value) { value = ReadInt8(); }
  void WriteInt8(int8_t value);
  uint8_t ReadUInt8();
  void ReadUInt8(uint8_t& value) { value = ReadUInt8(); }
  void WriteUInt8(uint8_t value);
  char ReadChar();
  void ReadChar(char& value) { value = ReadChar(); }
  void WriteChar(char value);

  int16_t ReadInt16();
  void ReadInt16(int16_t& value) { value = ReadInt16(); }
  void WriteInt16(int16_t value);
  uint16_t ReadUInt16();
  void ReadUInt16(uint16_t& value) { value = ReadUInt16(); }
  void WriteUInt16(uint16_t value);
  char16_t ReadUnit16();
  void ReadUnit16(char16_t& value) { value = ReadUnit16(); }
  void WriteUnit16(char16_t value);

  int32_t ReadInt32();
  void ReadInt32(int32_t& value) { value = ReadInt32(); }
  void WriteInt32(int32_t value);
  uint32_t ReadUInt32();
  void ReadUInt32(uint32_t& value) { value = ReadUInt32(); }
  void WriteUInt32(uint32_t value);

  int64_t ReadInt64();
  void ReadInt64(int64_t& value) { value = ReadInt64(); }
  void WriteInt64(int64_t value);
  uint64_t ReadUInt64();
  void ReadUInt64(uint64_t& value) { value = ReadUInt64(); }
  void WriteUInt64(uint64_t value);

  // IEEE 754 bits as a 32- or 64-bit value.
  float ReadFloat32();
  void ReadFloat32(float& value) { value = ReadFloat32(); }
  void WriteFloat32(float value);
  double ReadFloat64();
  void ReadFloat64(double& value) { value = ReadFloat64(); }
  void WriteFloat64(double value);

  // Flag words of 8, 16 and 32 bits: the raw value.
  uint8_t ReadFlags8() { return ReadUInt8(); }
  void ReadFlags8(uint8_t& value) { value = ReadUInt8(); }
  void WriteFlags8(uint8_t value) { WriteUInt8(value); }
  uint16_t ReadFlags16() { return ReadUInt16(); }
  void ReadFlags16(uint16_t& value) { value = ReadUInt16(); }
  void WriteFlags16(uint16_t value) { WriteUInt16(value); }
  uint32_t ReadFlags32() { return ReadUInt32(); }
  void ReadFlags32(uint32_t& value) { value = ReadUInt32(); }
  void WriteFlags32(uint32_t value) { WriteUInt32(value); }

  // ---- Values of the framework's types ----
  // Byte length; when not 0, character count and UTF-8 bytes.
  CString ReadString();
  void ReadString(CString& value);
  void WriteString(const CString& value);
  // left, top, right, bottom.
  CRect ReadRect();
  void ReadRect(CRect& value) { value = ReadRect(); }
  void WriteRect(const CRect& value);
  CPoint ReadPoint();
  void ReadPoint(CPoint& value) { value = ReadPoint(); }
  void WritePoint(const CPoint& value);
  // Two 16-bit values in order.
  void ReadPair16(int16_t& first, int16_t& second);
  void WritePair16(int16_t first, int16_t second);

 private:
  bool swap_ = false;
};

// Thrown when data ends before a read is satisfied.
[[noreturn]] void ThrowEndOfDataError();

}  // namespace Ormund
