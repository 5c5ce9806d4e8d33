/*
 * Moves fixed-width values through a virtual Read and Write that count in bytes, with the helpers
 * reversing multi-byte values while the swap flag is set. The memory-backed stream tests its
 * limits first, then copies, then advances the position, so a refused transfer leaves the position
 * where it was.
 */
#include "chrel/io/chrel_stream.h"

#include <cstring>

#include "chrel/core/chrel_status.h"

namespace chrel {

void ChrelStream::Write(uint32_t, const void*) {
  ThrowChrelException(kChrelGeneralFailure);
}

uint8_t ChrelStream::GetUInt8() {
  uint8_t value;
  Read(1, &value);
  return value;
}

uint16_t ChrelStream::GetUInt16() {
  uint16_t value;
  Read(2, &value);
  return fSwap ? ChrelSwap16(value) : value;
}

void ChrelStream::GetUInt16Array(uint32_t count, uint16_t* destination) {
  // Tested before the multiplication, which would wrap in 32 bits: 0x80000000 elements would turn
  // into a read of 0 bytes.
  if (count > UINT32_MAX / 2) ThrowChrelException(kChrelEndOfData);
  Read(count * 2, destination);
  if (fSwap)
    for (uint32_t i = 0; i < count; ++i)
      destination[i] = ChrelSwap16(destination[i]);
}

uint32_t ChrelStream::GetUInt32() {
  uint32_t value;
  Read(4, &value);
  return fSwap ? ChrelSwap32(value) : value;
}

float ChrelStream::GetFloat() {
  // Any swap happens on the integer, so the float is formed only from bits already in their final
  // order.
  const uint32_t bits = GetUInt32();
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

void ChrelStream::PutUInt8(uint8_t value) { Write(1, &value); }

void ChrelStream::PutUInt16(uint32_t value) {
  uint16_t v = uint16_t(value);
  if (fSwap) v = ChrelSwap16(v);
  Write(2, &v);
}

void ChrelStream::PutUInt32(uint32_t value) {
  if (fSwap) value = ChrelSwap32(value);
  Write(4, &value);
}

void ChrelStream::PutZeros(uint32_t count) {
  static const uint8_t kZeros[256] = {};
  while (count > 0) {
    // 600 zeros go out as 256, 256 and 88; a count of 0 writes nothing.
    const uint32_t piece = count < 256 ? count : 256;
    Write(piece, kZeros);
    count -= piece;
  }
}

// Const is cast away only to share one base pointer type; fWritable stays false and Write tests it
// before touching memory.
ChrelPtrStream::ChrelPtrStream(const void* address, uint32_t length)
    : fWritable(false),
      fBase(static_cast<uint8_t*>(const_cast<void*>(address))),
      fLength(length) {
  fSwap = true;
}

ChrelPtrStream::ChrelPtrStream(void* address, uint32_t length, ChrelWritableTag)
    : fWritable(true), fBase(static_cast<uint8_t*>(address)), fLength(length) {
  fSwap = true;
}

void ChrelPtrStream::Read(uint32_t count, void* destination) {
  // Compared without forming position + count, which could wrap.
  if (!Fits(count)) ThrowChrelException(kChrelEndOfData);
  if (count) std::memcpy(destination, fBase + fPosition, count);
  fPosition += count;
}

void ChrelPtrStream::Write(uint32_t count, const void* source) {
  if (!fWritable) ThrowChrelException(kChrelGeneralFailure);
  if (!Fits(count)) ThrowChrelException(kChrelEndOfData);
  if (count) std::memcpy(fBase + fPosition, source, count);
  fPosition += count;
}

}  // namespace chrel
