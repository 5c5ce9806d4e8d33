/*
 * Builds blocks, containers and typed values on the stream's plain Read and Write. Typed values
 * wider than a byte pass through the fixed-width primitives, the one place where swap_ reverses
 * bytes, so signed, floating-point and geometry forms follow the stream's byte order without
 * handling it themselves. Blocks and containers are moved as raw bytes and are not swapped.
 * Strings leave their form to CString.
 */
#include "ormund/core/CStream.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "ormund/core/CBlock.h"
#include "ormund/core/CContainer.h"
#include "ormund/core/CException.h"
#include "ormund/core/CString.h"

namespace Ormund {

CStream::~CStream() = default;

namespace {

// Without swapping, values are copied straight from memory, so the plain stream form is
// little-endian and the swapped form big-endian only on such a machine.
static_assert(std::endian::native == std::endian::little,
              "the stream forms assume a little-endian machine");

void ReverseBytes(uint8_t* bytes, uint32_t width) { std::reverse(bytes, bytes + width); }

// The product is formed in 64 bits: 268435456 elements of 16 bytes make 2^32, which would wrap to
// 0 in 32 bits and is refused here instead.
uint32_t ArrayBytes(uint32_t count, uint32_t width) {
  uint64_t bytes = uint64_t(count) * width;
  if (bytes > UINT32_MAX) throw CSystemError(kErrorInvalidParameter);
  return uint32_t(bytes);
}

// The largest buffer WriteRepeatedByte fills.
constexpr uint32_t kRepeatPiece = 16384;
// The smallest step by which ReadIntoContainer grows a container when the stream's length is
// unknown, unless fewer bytes remain.
constexpr uint32_t kReadPiece = uint32_t(1) << 20;

}  // namespace

// ---- Runs -------------------------------------------------------------------------

void CStream::ReadBlock(CBlock& block) { ReadBlockRange(block, 0, block.GetSize()); }

void CStream::WriteBlock(const CBlock& block) { WriteBlockRange(block, 0, block.GetSize()); }

// An empty range returns before the check, so any offset is accepted with a count of 0.
void CStream::ReadBlockRange(CBlock& block, uint32_t offset, uint32_t count) {
  if (count == 0) return;
  // The sum is taken in 64 bits, as a large offset plus count could wrap in 32 bits and pass the
  // check.
  if (uint64_t(offset) + count > block.GetSize()) throw CSystemError(kErrorInvalidParameter);
  Read(block.Bytes() + offset, count);
}

void CStream::WriteBlockRange(const CBlock& block, uint32_t offset, uint32_t count) {
  if (count == 0) return;
  // Checked before writing, so a bad range puts nothing into the stream.
  if (uint64_t(offset) + count > block.GetSize()) throw CSystemError(kErrorInvalidParameter);
  Write(block.Bytes() + offset, count);
}

// One buffer is filled once and written repeatedly: 40000 bytes go out as two pieces of 16384 and
// a rest of 7232. A count below one piece skips the loop and is written as the rest.
void CStream::WriteRepeatedByte(uint64_t count, uint8_t byte) {
  if (count == 0) return;
  uint32_t bufferSize = count < kRepeatPiece ? uint32_t(count) : kRepeatPiece;
  std::vector<uint8_t> buffer(bufferSize, byte);
  for (uint64_t pieces = count / kRepeatPiece; pieces > 0; --pieces)
    Write(buffer.data(), kRepeatPiece);
  if (uint32_t rest = uint32_t(count % kRepeatPiece)) Write(buffer.data(), rest);
}

void CStream::ReadIntoContainer(CMemoryContainer& container, uint32_t count) {
  // A count taken from the data is not trusted beyond what the stream holds.
  uint64_t readable = GetReadableLength();
  // This comes before SetLength, so a count that is too large leaves the container as it was.
  if (readable != kUnknownLength && count > readable) ThrowEndOfDataError();
  if (readable != kUnknownLength) {
    container.SetLength(count);
    if (count) Read(container.GetData(), count);
  } else {
    // A stream that cannot tell its length is read in growing pieces, so
    // that a false count fails at the end of the data and not at the
    // allocation, and what is allocated stays within twice what was read.
    container.SetLength(0);
    uint32_t got = 0;
    while (got < count) {
      // Each piece is as large as everything read so far, but at least kReadPiece and no more than
      // what is left. A count of 5 MiB is read in pieces of 1, 1, 2 and 1 MiB.
      const uint32_t piece = std::min(count - got, std::max(got, kReadPiece));
      container.SetLength(uint64_t(got) + piece);
      // The data pointer is fetched again after each SetLength, since growing may move the
      // storage.
      Read(static_cast<uint8_t*>(container.GetData()) + got, piece);
      got += piece;
    }
  }
  container.SetReadPosition(0);
  // The bytes were stored as they came, so the container needs this stream's swap setting to
  // interpret them in the same order.
  container.SetSwapBytes(swap_);
}

// Writes the bytes alone, without a length; the reader must know the count to pass to
// ReadIntoContainer.
void CStream::WriteContainer(const CMemoryContainer& container) {
  uint32_t length = uint32_t(container.GetLength());
  if (length) Write(container.GetData(), length);
}

// ---- Width primitives ----------------------------------------------------------------

#define TW_STREAM_WIDTH(N, W)                                                  \
  void CStream::Read##N(void* address) {                                       \
    uint8_t bytes[W];                                                          \
    Read(bytes, W);                                                            \
    if (swap_) ReverseBytes(bytes, W);                                         \
    std::memcpy(address, bytes, W);                                            \
  }                                                                            \
  void CStream::Write##N(const void* address) {                                \
    uint8_t bytes[W];                                                          \
    std::memcpy(bytes, address, W);                                            \
    if (swap_) ReverseBytes(bytes, W);                                         \
    Write(bytes, W);                                                           \
  }                                                                            \
  void CStream::ReadArray##N(void* address, uint32_t count) {                  \
    if (count == 0) return;                                                    \
    Read(address, ArrayBytes(count, W));                                       \
    if (!swap_ || !address) return;                                            \
    uint8_t* p = static_cast<uint8_t*>(address);                               \
    for (uint32_t i = 0; i < count; ++i) ReverseBytes(p + uint64_t(i) * W, W); \
  }                                                                            \
  void CStream::WriteArray##N(const void* address, uint32_t count) {           \
    if (count == 0) return;                                                    \
    if (!swap_) {                                                              \
      Write(address, ArrayBytes(count, W));                                    \
      return;                                                                  \
    }                                                                          \
    const uint8_t* p = static_cast<const uint8_t*>(address);                   \
    for (uint32_t i = 0; i < count; ++i) Write##N(p + uint64_t(i) * W);        \
  }

// With swap_ set, the 16-bit value 0x1234 is written as 12 34, otherwise as 34 12. Writes reverse
// a local copy, so the caller's data stays unchanged, and a swapped array therefore goes out
// element by element. Array reads fetch everything in one call and then reverse each element in
// place. The local copies also let the addresses be unaligned.
TW_STREAM_WIDTH(16, 2)
TW_STREAM_WIDTH(32, 4)
TW_STREAM_WIDTH(64, 8)
TW_STREAM_WIDTH(128, 16)

#undef TW_STREAM_WIDTH

// ---- Typed values -------------------------------------------------------------------

bool CStream::ReadBoolean8() { return ReadUInt8() != 0; }
void CStream::WriteBoolean8(bool value) { WriteUInt8(value ? 1 : 0); }
bool CStream::ReadBoolean16() { return ReadUInt16() != 0; }
void CStream::WriteBoolean16(bool value) { WriteUInt16(value ? 1 : 0); }
bool CStream::ReadBoolean32() { return ReadUInt32() != 0; }
void CStream::WriteBoolean32(bool value) { WriteUInt32(value ? 1 : 0); }

// A single byte has no order, so the 8-bit forms go straight to Read and Write and ignore swap_.
uint8_t CStream::ReadUInt8() {
  uint8_t v;
  Read(&v, 1);
  return v;
}
void CStream::WriteUInt8(uint8_t value) { Write(&value, 1); }
int8_t CStream::ReadInt8() { return int8_t(ReadUInt8()); }
void CStream::WriteInt8(int8_t value) { WriteUInt8(uint8_t(value)); }
char CStream::ReadChar() { return char(ReadUInt8()); }
void CStream::WriteChar(char value) { WriteUInt8(uint8_t(value)); }

uint16_t CStream::ReadUInt16() {
  uint16_t v;
  Read16(&v);
  return v;
}
void CStream::WriteUInt16(uint16_t value) { Write16(&value); }
// Signed and character forms reuse the unsigned ones, since the conversion keeps the bits: -2
// travels as 0xFFFE.
int16_t CStream::ReadInt16() { return int16_t(ReadUInt16()); }
void CStream::WriteInt16(int16_t value) { WriteUInt16(uint16_t(value)); }
char16_t CStream::ReadUnit16() { return char16_t(ReadUInt16()); }
void CStream::WriteUnit16(char16_t value) { WriteUInt16(uint16_t(value)); }

uint32_t CStream::ReadUInt32() {
  uint32_t v;
  Read32(&v);
  return v;
}
void CStream::WriteUInt32(uint32_t value) { Write32(&value); }
int32_t CStream::ReadInt32() { return int32_t(ReadUInt32()); }
void CStream::WriteInt32(int32_t value) { WriteUInt32(uint32_t(value)); }

uint64_t CStream::ReadUInt64() {
  uint64_t v;
  Read64(&v);
  return v;
}
void CStream::WriteUInt64(uint64_t value) { Write64(&value); }
int64_t CStream::ReadInt64() { return int64_t(ReadUInt64()); }
void CStream::WriteInt64(int64_t value) { WriteUInt64(uint64_t(value)); }

// Floating-point values travel as integers of the same bits, so any swapping is done before a
// float is formed from them.
float CStream::ReadFloat32() { return std::bit_cast<float>(ReadUInt32()); }
void CStream::WriteFloat32(float value) { WriteUInt32(std::bit_cast<uint32_t>(value)); }
double CStream::ReadFloat64() { return std::bit_cast<double>(ReadUInt64()); }
void CStream::WriteFloat64(double value) { WriteUInt64(std::bit_cast<uint64_t>(value)); }

// All the string methods here defer to CString's own Read and Write, so a change of the stored
// form belongs there.
CString CStream::ReadString() {
  CString s;
  s.Read(*this);
  return s;
}
void CStream::ReadString(CString& value) { value.Read(*this); }
void CStream::WriteString(const CString& value) { value.Write(*this); }

// Separate statements fix the order left, top, right, bottom; as arguments of one call, the reads
// could run in any order. WriteRect must keep the same order, 16 bytes in all.
CRect CStream::ReadRect() {
  CRect r;
  r.left = ReadInt32();
  r.top = ReadInt32();
  r.right = ReadInt32();
  r.bottom = ReadInt32();
  return r;
}

void CStream::WriteRect(const CRect& value) {
  WriteInt32(value.left);
  WriteInt32(value.top);
  WriteInt32(value.right);
  WriteInt32(value.bottom);
}

// Eight bytes, x before y, matching WritePoint.
CPoint CStream::ReadPoint() {
  CPoint p;
  p.x = ReadInt32();
  p.y = ReadInt32();
  return p;
}

void CStream::WritePoint(const CPoint& value) {
  WriteInt32(value.x);
  WriteInt32(value.y);
}

// Each half is swapped on its own, so the first value leads in either byte order; reading the pair
// as one 32-bit value would exchange them when swapping.
void CStream::ReadPair16(int16_t& first, int16_t& second) {
  first = ReadInt16();
  second = ReadInt16();
}

void CStream::WritePair16(int16_t first, int16_t second) {
  WriteInt16(first);
  WriteInt16(second);
}

// Does not return; ReadIntoContainer relies on that to stop before it resizes the container.
void ThrowEndOfDataError() {
  throw CError(
      "$$$/Ormund/Container/Error/EndOfData=The end of data was reached while reading from a "
      "container.",
      false, true);
}

}  // namespace Ormund
