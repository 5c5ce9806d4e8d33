/*
 * Gives buffered, byte-order-aware access to a random-access byte source through one position and
 * one buffer window. Number and block calls funnel into ReadBytes and WriteBytes, which work on
 * the window from fBufferStart to fBufferEnd and turn to the virtual ReadAt and WriteAt when it
 * does not serve. The window holds either data read or data waiting to be written, told apart by
 * fBufferDirty, and pending writes go out before it is refilled. Typed readers convert TIFF-style
 * values on top of this, and two scope guards switch the byte order or the sniffer for a while.
 */
#include "dng/io/dng_stream.h"

#include <cmath>
#include <cstring>

#include "dng/base/dng_abort_sniffer.h"
#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_utils.h"
#include "dng/io/dng_tag_types.h"

namespace {

inline uint16_t Swap16(uint16_t x) { return uint16_t((x << 8) | (x >> 8)); }

inline uint32_t Swap32(uint32_t x) {
  return (x << 24) | ((x << 8) & 0x00FF0000u) | ((x >> 8) & 0x0000FF00u) |
         (x >> 24);
}

// Negates in unsigned arithmetic because INT32_MIN has no positive int32_t counterpart:
// -2147483648 gives 2147483648, where -x would overflow.
inline uint32_t Abs32(int32_t x) {
  return x < 0 ? 0u - uint32_t(x) : uint32_t(x);
}

}  // namespace

// A zero bufferSize becomes 1, so a refill in ReadBytes can always deliver a byte and its loop
// moves on.
dng_stream::dng_stream(dng_abort_sniffer* sniffer, uint32_t bufferSize,
                       uint64_t offsetInOriginalFile)
    : fOffsetInOriginalFile(offsetInOriginalFile),
      fMemBlock(bufferSize ? bufferSize : 1),
      fBufferSize(bufferSize ? bufferSize : 1),
      fBufferLimit(bufferSize ? bufferSize : 1),
      fSniffer(sniffer) {
  fBuffer = static_cast<uint8_t*>(fMemBlock.Buffer());
}

// Borrows the caller's memory without copying, so that memory must outlive the stream. The window
// covers the whole block and the length is known, so reads are served or end in end-of-file
// without reaching ReadAt. The const_cast relies on fReadOnlyData, which makes WriteBytes refuse
// before it touches the buffer.
dng_stream::dng_stream(const void* data, uint32_t count,
                       uint64_t offsetInOriginalFile)
    : fHaveLength(true),
      fLength(count),
      fOffsetInOriginalFile(offsetInOriginalFile),
      fBuffer(static_cast<uint8_t*>(const_cast<void*>(data))),
      fBufferSize(count),
      fReadOnlyData(true),
      fBufferStart(0),
      fBufferEnd(count),
      fBufferLimit(count) {}

// Writes nothing out: a base destructor cannot reach a subclass's WriteAt, so pending writes must
// be flushed earlier.
dng_stream::~dng_stream() = default;

uint64_t dng_stream::QueryLength() { ThrowProgramError("QueryLength"); }

void dng_stream::ReadAt(void*, uint32_t, uint64_t) {
  ThrowProgramError("ReadAt");
}

void dng_stream::ResizeTo(uint64_t) { ThrowProgramError("ResizeTo"); }

void dng_stream::WriteAt(const void*, uint32_t, uint64_t) {
  ThrowProgramError("WriteAt");
}

void dng_stream::PollSniffer() { dng_abort_sniffer::PollForAbort(fSniffer); }

// Asks QueryLength once; afterwards WriteBytes and ChangeLength keep fLength current, so it also
// counts bytes still waiting in the buffer.
uint64_t dng_stream::TotalLength() {
  if (!fHaveLength) {
    fLength = QueryLength();
    fHaveLength = true;
  }
  return fLength;
}

uint64_t dng_stream::OriginalFilePosition() const {
  if (fOffsetInOriginalFile == kUnknownOffset) return kUnknownOffset;
  return fOffsetInOriginalFile + fPosition;
}

// An offset equal to the length is accepted, and the next read fails instead. For a larger one the
// position has already moved when the exception leaves.
void dng_stream::SeekForReading(uint64_t offset) {
  fPosition = offset;
  if (offset > TotalLength()) ThrowEndOfFile();
}

void dng_stream::SkipBytes(uint64_t count) {
  const uint64_t target = fPosition + count;
  // A wrapped sum lies past any length.
  if (target < fPosition) {
    fPosition = ~uint64_t(0);
    ThrowEndOfFile();
  }
  SeekForReading(target);
}

// Null unless the window spans the entire stream. The pointer does not hold across later reads or
// writes, which may reuse the buffer.
const void* dng_stream::Data() const {
  if (fBufferStart == 0 && fHaveLength && fBufferEnd == fLength) return fBuffer;
  return nullptr;
}

// Each pass takes what the window holds, then reads the rest directly or loads a new window and
// loops. If the stream ends partway, the bytes already copied stay in data and the position stays
// behind them.
void dng_stream::ReadBytes(void* data, uint32_t count) {
  uint8_t* dst = static_cast<uint8_t*>(data);
  while (count) {
    // All of it in the window.
    if (fPosition >= fBufferStart && fPosition + count <= fBufferEnd &&
        fPosition + count >= fPosition) {
      std::memcpy(dst, fBuffer + (fPosition - fBufferStart), count);
      fPosition += count;
      return;
    }

    // The front part in the window.
    if (fPosition >= fBufferStart && fPosition < fBufferEnd) {
      const uint32_t part = uint32_t(fBufferEnd - fPosition);
      std::memcpy(dst, fBuffer + (fPosition - fBufferStart), part);
      fPosition += part;
      dst += part;
      count -= part;
    }

    // Pending writes must reach the source first, or ReadAt would return old bytes and a refill
    // would overwrite them.
    FlushWriteBuffer();

    // A request larger than the buffer goes straight to the destination and leaves the window
    // alone.
    if (count > fBufferSize) {
      const uint64_t end = fPosition + count;
      if (end < fPosition || end > TotalLength()) ThrowEndOfFile();
      ReadAt(dst, count, fPosition);
      fPosition = end;
      return;
    }

    uint64_t start = fPosition;
    // Windows start on 4096-byte boundaries when the buffer is large enough. With an 8192-byte
    // buffer, position 5000 loads 4096 to 12288, or up to the stream's end if that comes first.
    if (fBufferSize >= 4096) start &= ~uint64_t(4095);
    uint64_t end = TotalLength();
    if (start < end && end - start > fBufferSize) end = start + fBufferSize;
    if (end <= fPosition || start >= end) ThrowEndOfFile();

    // Polled before the window is emptied, so an abort here leaves its contents usable.
    PollSniffer();

    // The window stays empty until the raw read has filled it.
    fBufferStart = 0;
    fBufferEnd = 0;
    ReadAt(fBuffer, uint32_t(end - start), start);
    fBufferStart = start;
    fBufferEnd = end;
  }
}

void dng_stream::WriteBytes(const void* data, uint32_t count) {
  if (fReadOnlyData) ThrowProgramError("write to a read-only stream");

  const uint64_t end = fPosition + count;

  // Starting at or before fBufferEnd keeps the window free of gaps; a write further on would leave
  // undefined bytes to be flushed.
  if (fBufferDirty && fPosition >= fBufferStart && fPosition <= fBufferEnd &&
      end <= fBufferLimit) {
    std::memcpy(fBuffer + (fPosition - fBufferStart), data, count);
    if (end > fBufferEnd) fBufferEnd = end;
  } else {
    FlushWriteBuffer();
    if (count < fBufferSize) {
      fBufferStart = fPosition;
      fBufferEnd = end;
      fBufferLimit = fPosition + fBufferSize;
      fBufferDirty = true;
      std::memcpy(fBuffer, data, count);
    } else {
      PollSniffer();
      WriteAt(data, count, fPosition);
    }
  }

  fPosition = end;
  // The larger value is taken because overwriting inside the stream must not shorten it.
  const uint64_t length = TotalLength();
  fLength = end > length ? end : length;
}

void dng_stream::FlushWriteBuffer() {
  if (!fBufferDirty) return;
  PollSniffer();
  // The window is reset only after WriteAt returns, so a failed write leaves the data pending.
  WriteAt(fBuffer, uint32_t(fBufferEnd - fBufferStart), fBufferStart);
  fBufferStart = 0;
  fBufferEnd = 0;
  fBufferLimit = fBufferSize;
  fBufferDirty = false;
}

void dng_stream::ChangeLength(uint64_t length) {
  FlushWriteBuffer();
  if (TotalLength() != length) {
    ResizeTo(length);
    fLength = length;
  }
}

uint16_t dng_stream::ReadU16() {
  uint16_t x;
  ReadBytes(&x, 2);
  return fSwapBytes ? Swap16(x) : x;
}

uint32_t dng_stream::ReadU32() {
  uint32_t x;
  ReadBytes(&x, 4);
  return fSwapBytes ? Swap32(x) : x;
}

// A set fSwapBytes means big-endian data on a little-endian host, so the high half comes first: 00
// 00 00 01 00 00 00 02 gives 0x0000000100000002.
uint64_t dng_stream::ReadU64() {
  if (fSwapBytes) {
    const uint64_t high = ReadU32();
    const uint64_t low = ReadU32();
    return (high << 32) | low;
  }
  uint64_t x;
  ReadBytes(&x, 8);
  return x;
}

float dng_stream::ReadReal32() {
  const uint32_t bits = ReadU32();
  float x;
  std::memcpy(&x, &bits, 4);
  return x;
}

void dng_stream::ReadU16Array(uint16_t* data, uint32_t count) {
  // Keeps count * 2 within 32 bits; a wrapped product would read too few bytes.
  if (count > 0x7FFFFFFFu) ThrowProgramError("table too large");
  ReadBytes(data, count * 2);
  if (fSwapBytes)
    for (uint32_t i = 0; i < count; ++i) data[i] = Swap16(data[i]);
}

void dng_stream::ReadU32Array(uint32_t* data, uint32_t count) {
  if (count > 0x3FFFFFFFu) ThrowProgramError("table too large");
  ReadBytes(data, count * 4);
  if (fSwapBytes)
    for (uint32_t i = 0; i < count; ++i) data[i] = Swap32(data[i]);
}

void dng_stream::ReadReal32Array(float* data, uint32_t count) {
  static_assert(sizeof(float) == sizeof(uint32_t));
  if (count > 0x3FFFFFFFu) ThrowProgramError("table too large");
  ReadBytes(data, count * 4);
  if (fSwapBytes) {
    for (uint32_t i = 0; i < count; ++i) {
      // Swapped as an integer, since passing an unswapped pattern through a float could alter the
      // bits of a NaN.
      uint32_t bits;
      std::memcpy(&bits, data + i, 4);
      bits = Swap32(bits);
      std::memcpy(data + i, &bits, 4);
    }
  }
}

double dng_stream::ReadReal64() {
  const uint64_t bits = ReadU64();
  double x;
  std::memcpy(&x, &bits, 8);
  return x;
}

void dng_stream::WriteU16(uint16_t x) {
  if (fSwapBytes) x = Swap16(x);
  WriteBytes(&x, 2);
}

void dng_stream::WriteU32(uint32_t x) {
  if (fSwapBytes) x = Swap32(x);
  WriteBytes(&x, 4);
}

void dng_stream::WriteU64(uint64_t x) {
  if (fSwapBytes) {
    WriteU32(uint32_t(x >> 32));
    WriteU32(uint32_t(x));
    return;
  }
  WriteBytes(&x, 8);
}

void dng_stream::WriteReal32(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, 4);
  WriteU32(bits);
}

void dng_stream::WriteReal64(double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, 8);
  WriteU64(bits);
}

// Reads on to the terminating zero even when data is full, so the position ends behind the string.
// With maxLength 5, "abcdefg" is kept as "abcd". Without a terminator the read runs into
// end-of-file.
void dng_stream::ReadCString(char* data, uint32_t maxLength) {
  if (maxLength) std::memset(data, 0, maxLength);
  uint32_t kept = 0;
  while (true) {
    const char c = char(ReadU8());
    if (c == 0) return;
    if (kept + 1 < maxLength) data[kept++] = c;
  }
}

void dng_stream::ReadCStringUTF16(char* data, uint32_t maxLength) {
  if (maxLength) std::memset(data, 0, maxLength);
  uint32_t kept = 0;
  while (true) {
    const char c = char(ReadU16() & 0xFF);
    if (c == 0) return;
    if (kept + 1 < maxLength) data[kept++] = c;
  }
}

void dng_stream::WriteZeros(uint64_t count) {
  if (count >= 4096) {
    static const uint8_t kZeros[4096] = {};
    while (count) {
      const uint32_t part = count > 4096 ? 4096u : uint32_t(count);
      WriteBytes(kZeros, part);
      count -= part;
    }
    return;
  }
  while (count--) WriteU8(0);
}

void dng_stream::PadAlign2() { WriteZeros(fPosition & 1); }

// Position 5 gives (0 - 5) & 3 = 3 zeros and ends at 8; an aligned position writes none.
void dng_stream::PadAlign4() { WriteZeros((0 - fPosition) & 3); }

// Other types go through a double, rounded half up and clamped: 5/2 gives 3, negatives and NaN
// give 0.
uint32_t dng_stream::ReadTypedUInt32(uint32_t tagType) {
  switch (tagType) {
    case ttByte:
      return ReadU8();
    case ttShort:
      return ReadU16();
    case ttLong:
    case ttIFD:
      return ReadU32();
    default:
      break;
  }
  const double x = ReadTypedReal64(tagType);
  if (std::isnan(x) || x <= 0.0) return 0;
  if (x >= 4294967295.0) return 0xFFFFFFFFu;
  return uint32_t(x + 0.5);
}

// Rounds halves away from zero, so -2.5 gives -3, and clamps to the int32_t range; an unsigned
// 3000000000 becomes INT32_MAX.
int32_t dng_stream::ReadTypedInt32(uint32_t tagType) {
  switch (tagType) {
    case ttSByte:
      return int8_t(ReadU8());
    case ttSShort:
      return int16_t(ReadU16());
    case ttSLong:
      return int32_t(ReadU32());
    default:
      break;
  }
  const double x = ReadTypedReal64(tagType);
  if (std::isnan(x)) return 0;
  if (x < 0.0) {
    if (x <= -2147483648.0) return INT32_MIN;
    return int32_t(x - 0.5);
  }
  if (x >= 2147483647.0) return INT32_MAX;
  return int32_t(x + 0.5);
}

// A zero denominator yields 0.0 instead of a division. An unlisted type also yields 0.0, but
// without moving the position.
double dng_stream::ReadTypedReal64(uint32_t tagType) {
  switch (tagType) {
    case ttByte:
      return ReadU8();
    case ttShort:
      return ReadU16();
    case ttLong:
    case ttIFD:
      return ReadU32();
    case ttRational: {
      const uint32_t n = ReadU32();
      const uint32_t d = ReadU32();
      return d ? double(n) / double(d) : 0.0;
    }
    case ttSByte:
      return int8_t(ReadU8());
    case ttSShort:
      return int16_t(ReadU16());
    case ttSLong:
      return int32_t(ReadU32());
    case ttSRational: {
      const int32_t n = int32_t(ReadU32());
      const int32_t d = int32_t(ReadU32());
      return d ? double(n) / double(d) : 0.0;
    }
    case ttFloat:
      return ReadReal32();
    case ttDouble:
      return ReadReal64();
    default:
      return 0.0;
  }
}

// Rationals keep their stored terms, a zero denominator included; negative values become 0/1.
dng_ratio_u32 dng_stream::ReadTypedURatio(uint32_t tagType) {
  dng_ratio_u32 result(0, 1);
  switch (tagType) {
    case ttByte:
    case ttShort:
    case ttLong:
    case ttIFD:
      result.n = ReadTypedUInt32(tagType);
      return result;
    case ttRational:
      result.n = ReadU32();
      result.d = ReadU32();
      return result;
    case ttSByte:
    case ttSShort:
    case ttSLong: {
      const int32_t x = ReadTypedInt32(tagType);
      if (x > 0) result.n = uint32_t(x);
      return result;
    }
    case ttSRational: {
      const int32_t n = int32_t(ReadU32());
      const int32_t d = int32_t(ReadU32());
      // Equal signs cancel, so -1/-2 becomes 1/2.
      if ((n < 0) == (d < 0)) {
        result.n = Abs32(n);
        result.d = Abs32(d);
      }
      return result;
    }
    default:
      break;
  }
  double x = ReadTypedReal64(tagType);
  if (!(x > 0.0)) return result;
  // Scales by tens to keep up to four decimals: 1.5 ends as 15000/10000, while 123456.7 stops at
  // 1234567/10.
  while (x < 1000000.0 && result.d < 10000) {
    result.d *= 10;
    x *= 10.0;
  }
  result.n = TruncateRealToUInt32(x + 0.5);
  return result;
}

dng_ratio_s32 dng_stream::ReadTypedSRatio(uint32_t tagType) {
  if (tagType == ttSRational) {
    dng_ratio_s32 result;
    result.n = int32_t(ReadU32());
    result.d = int32_t(ReadU32());
    return result;
  }
  double x = ReadTypedReal64(tagType);
  dng_ratio_s32 result(0, 1);
  if (std::isnan(x)) return result;
  while (std::fabs(x) < 1000000.0 && result.d < 10000) {
    result.d *= 10;
    x *= 10.0;
  }
  result.n = RoundToNearestInt(x);
  return result;
}

// Leaves the position at the end of a non-empty stream.
std::unique_ptr<dng_memory_block> dng_stream::ReadWholeIntoBlock(
    dng_memory_allocator& allocator) {
  FlushWriteBuffer();
  const uint64_t length = TotalLength();
  if (length > 0xFFFFFFFFull) ThrowProgramError("stream of 4 GB or more");
  std::unique_ptr<dng_memory_block> block =
      allocator.NewBlock(uint32_t(length));
  if (length) {
    SeekForReading(0);
    ReadBytes(block->Data(), uint32_t(length));
  }
  return block;
}

// Both sniffers are off during the copy. The destination is grown beforehand, and the last
// ChangeLength cuts the tail of one that was longer.
void dng_stream::DuplicateTo(dng_stream& dstStream) {
  TempStreamSniffer noSniffer1(*this, nullptr);
  TempStreamSniffer noSniffer2(dstStream, nullptr);

  const uint64_t length = TotalLength();
  if (length > dstStream.TotalLength()) dstStream.ChangeLength(length);

  SeekForReading(0);
  dstStream.Seek(0);
  CopyToStream(dstStream, length);
  dstStream.FlushWriteBuffer();
  dstStream.ChangeLength(length);
}

// Copies between the current positions and advances both; 150000 bytes go as 65536, 65536 and
// 18928.
void dng_stream::CopyToStream(dng_stream& dstStream, uint64_t count) {
  if (count <= 1024) {
    uint8_t local[1024];
    ReadBytes(local, uint32_t(count));
    dstStream.WriteBytes(local, uint32_t(count));
    return;
  }
  const uint32_t blockSize = count > 65536 ? 65536u : uint32_t(count);
  dng_owned_buffer block(blockSize);
  while (count) {
    const uint32_t part = count > blockSize ? blockSize : uint32_t(count);
    ReadBytes(block.Buffer(), part);
    dstStream.WriteBytes(block.Buffer(), part);
    count -= part;
  }
}

// The old flag is saved before the change and restored by the destructor, also when an exception
// unwinds the scope, so guards can nest.
TempBigEndian::TempBigEndian(dng_stream& stream, bool bigEndian)
    : fStream(stream), fOldSwap(stream.SwapsBytes()) {
  stream.SetSwapBytes(bigEndian);
}

TempBigEndian::~TempBigEndian() { fStream.SetSwapBytes(fOldSwap); }

TempStreamSniffer::TempStreamSniffer(dng_stream& stream,
                                     dng_abort_sniffer* sniffer)
    : fStream(stream), fOldSniffer(stream.Sniffer()) {
  stream.SetSniffer(sniffer);
}

TempStreamSniffer::~TempStreamSniffer() { fStream.SetSniffer(fOldSniffer); }
