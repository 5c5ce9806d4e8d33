// Byte streams under the engine's ICC readers and writers. ICC data is
// big-endian, so a stream carries a swap flag and the typed helpers reverse
// multi-byte values when it is set.
#pragma once

#include <cstdint>

namespace chrel {

[[nodiscard]] constexpr uint32_t ChrelSwap32(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

[[nodiscard]] constexpr uint16_t ChrelSwap16(uint16_t v) {
  return uint16_t((v >> 8) | (v << 8));
}

class ChrelStream {
 public:
  virtual ~ChrelStream() = default;

  virtual void Read(uint32_t count, void* destination) = 0;
  // Streams are read-only unless a kind says otherwise: 'gen '.
  virtual void Write(uint32_t count, const void* source);

  uint32_t Position() const { return fPosition; }
  void SetPosition(uint32_t position) { fPosition = position; }
  bool Swaps() const { return fSwap; }
  void SetSwap(bool swap) { fSwap = swap; }

  uint8_t GetUInt8();
  uint16_t GetUInt16();
  void GetUInt16Array(uint32_t count, uint16_t* destination);
  uint32_t GetUInt32();
  float GetFloat();

  void PutUInt8(uint8_t value);
  void PutUInt16(uint32_t value);  // the low 16 bits
  void PutUInt32(uint32_t value);
  void PutZeros(uint32_t count);  // in pieces of at most 256

 protected:
  uint32_t fPosition = 0;
  bool fSwap = false;
};

struct ChrelWritableTag {};
inline constexpr ChrelWritableTag kChrelWritable{};

// A stream over caller memory, which stays the caller's. Starts at 0 with
// the swap flag set (ICC order on a little-endian machine).
class ChrelPtrStream : public ChrelStream {
 public:
  ChrelPtrStream(const void* address, uint32_t length);
  ChrelPtrStream(void* address, uint32_t length, ChrelWritableTag);

  // 'eof ' when the bytes are not all there; the position then stays.
  void Read(uint32_t count, void* destination) override;
  // 'gen ' on a read-only stream, 'eof ' past the end.
  void Write(uint32_t count, const void* source) override;

  uint32_t Length() const { return fLength; }

 private:
  bool Fits(uint32_t count) const {
    return fPosition <= fLength && count <= fLength - fPosition;
  }

  bool fWritable;
  uint8_t* fBase;
  uint32_t fLength;
};

}  // namespace chrel
