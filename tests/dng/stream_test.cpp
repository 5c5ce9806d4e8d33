/*
 * Checks how dng_stream and dng_memory_stream buffer, position, convert and copy data, and which
 * error code each misuse gives. RecordingStream backs a stream with a plain vector and logs the
 * raw transfers the base class requests, so tests can verify when the buffer was used as well as
 * which bytes came back. CancellingSniffer counts polls and can abort on demand. ErrorOf yields
 * the code of a thrown error, or 0 if the call succeeds. Written bytes can stay in the stream's
 * buffer, so a flush has to come before the backing store is inspected.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "dng/base/dng_abort_sniffer.h"
#include "dng/base/dng_exceptions.h"
#include "dng/io/dng_memory_stream.h"
#include "dng/io/dng_stream.h"
#include "dng/io/dng_tag_types.h"
#include "tiff_test_util.h"

using twtest::ErrorOf;

namespace stream_test {

// A stream over a byte vector that records its raw transfers.
class RecordingStream : public dng_stream {
 public:
  struct Call {
    char kind;  // 'r' or 'w'
    uint64_t offset;
    uint32_t count;
  };

  // The cast is needed because a bare nullptr would fit the constructor taking a byte pointer just
  // as well as the one taking a sniffer.
  explicit RecordingStream(std::vector<uint8_t> bytes,
                           uint32_t bufferSize = kDefaultBufferSize)
      : dng_stream(static_cast<dng_abort_sniffer*>(nullptr), bufferSize),
        fBytes(std::move(bytes)) {}

  std::vector<Call> calls;
  std::vector<uint8_t> fBytes;

 protected:
  uint64_t QueryLength() override { return fBytes.size(); }
  // The call is logged before the range check, so even a request beyond the vector shows up in
  // calls.
  void ReadAt(void* data, uint32_t count, uint64_t offset) override {
    calls.push_back({'r', offset, count});
    // On failure ASSERT_LE returns from this void function, which keeps memcpy from reading past
    // the vector. The sum is computed in 64 bits, so a 32-bit count cannot wrap it.
    ASSERT_LE(offset + count, fBytes.size());
    std::memcpy(data, fBytes.data() + offset, count);
  }
  void ResizeTo(uint64_t length) override { fBytes.resize(length); }
  void WriteAt(const void* data, uint32_t count, uint64_t offset) override {
    calls.push_back({'w', offset, count});
    // Growing comes first because resize may move the storage, and data() is taken only
    // afterwards. A write that starts beyond the end leaves a gap of zero bytes.
    if (offset + count > fBytes.size()) fBytes.resize(offset + count);
    std::memcpy(fBytes.data() + offset, data, count);
  }
};

class CancellingSniffer : public dng_abort_sniffer {
 public:
  void CheckForAbort() override {
    // Counted before the throw, so a poll that cancels is included in polls.
    ++polls;
    if (cancel) ThrowCancelled();
  }
  bool cancel = false;
  int polls = 0;
};

// Byte i is (i * 7 + 1) mod 256. Since 7 is odd, the pattern repeats only after 256 bytes, so data
// shifted by a few bytes does not match. Expected values can be computed from the offset alone:
// offset 5000 gives 35001 mod 256 = 185.
std::vector<uint8_t> Iota(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 7 + 1);
  return v;
}

// Returns everything in the stream, pending writes included, because the flush runs before the
// length is taken and reading starts. The stream is left positioned at its end, so a caller that
// goes on using it has to seek again.
std::vector<uint8_t> Contents(dng_stream& s) {
  s.FlushWriteBuffer();
  std::vector<uint8_t> out(s.TotalLength());
  s.SeekForReading(0);
  if (!out.empty()) s.ReadBytes(out.data(), uint32_t(out.size()));
  return out;
}

TEST(DngStream, CallerBytesAreReadableUpToTheirEnd) {
  const std::vector<uint8_t> bytes = Iota(10);
  dng_stream s(bytes.data(), 10);

  uint8_t out[10];
  s.ReadBytes(out, 10);
  EXPECT_EQ(std::memcmp(out, bytes.data(), 10), 0);
  EXPECT_EQ(ErrorOf([&] { s.ReadU8(); }), dng_error_past_end);

  // The end itself is a valid position: seeking to 10 in a 10-byte stream succeeds and only a read
  // there fails. One byte further, the seek itself throws.
  EXPECT_EQ(ErrorOf([&] { s.SeekForReading(10); }), 0);
  EXPECT_EQ(ErrorOf([&] { s.SeekForReading(11); }), dng_error_past_end);

  // The whole stream is the caller's buffer, and a read-only one.
  EXPECT_EQ(s.Data(), bytes.data());
  s.Seek(0);
  EXPECT_EQ(ErrorOf([&] { s.WriteU8(1); }), dng_error_program);
  EXPECT_EQ(bytes[0], 1);
}

// The first read is at 5000, but the refill starts at 4096, the page boundary below it, and takes
// the full 65536 bytes. The window then covers offsets 4096 to 69631.
TEST(DngStream, RefillsStartOnPageBoundariesAndLargeReadsBypassTheBuffer) {
  RecordingStream s(Iota(200000), 64 * 1024);
  s.SeekForReading(5000);
  EXPECT_EQ(s.ReadU8(), uint8_t(5000 * 7 + 1));
  // ASSERT rather than EXPECT, since the next lines index calls and must not run on an empty
  // vector.
  ASSERT_EQ(s.calls.size(), 1u);
  EXPECT_EQ(s.calls[0].offset, 4096u);
  EXPECT_EQ(s.calls[0].count, 65536u);

  // Inside the window: no further raw read.
  s.SeekForReading(60000);
  s.ReadU16();
  EXPECT_EQ(s.calls.size(), 1u);

  // Larger than the buffer: straight into the destination.
  std::vector<uint8_t> big(70000);
  // 100000 lies outside the window and 70000 bytes exceed the 65536-byte buffer. The recorded
  // offset is exactly 100000, with no rounding down to a page as in a refill.
  s.SeekForReading(100000);
  s.ReadBytes(big.data(), 70000);
  ASSERT_EQ(s.calls.size(), 2u);
  EXPECT_EQ(s.calls[1].offset, 100000u);
  EXPECT_EQ(s.calls[1].count, 70000u);
  EXPECT_EQ(big[0], uint8_t(100000 * 7 + 1));

  // A large read past the end fails before any raw read.
  s.SeekForReading(150000);
  // 150000 + 70000 = 220000 is beyond the 200000 bytes available. The unchanged call count shows
  // that the range is checked before any transfer.
  EXPECT_EQ(ErrorOf([&] { s.ReadBytes(big.data(), 70000); }),
            dng_error_past_end);
  EXPECT_EQ(s.calls.size(), 2u);
}

TEST(DngStream, ReadStraddlingTheWindowKeepsWhatWasDelivered) {
  RecordingStream s(Iota(100), 16);
  uint8_t out[40];
  s.SeekForReading(0);
  s.ReadBytes(out, 40);
  EXPECT_EQ(std::memcmp(out, s.fBytes.data(), 40), 0);
  EXPECT_EQ(s.Position(), 40u);

  // Only 10 bytes remain after offset 90. The request for 14 delivers those, moves the position to
  // 100 and then throws, so a caller that catches the error finds valid data in out[0] to out[9]
  // and a changed position.
  s.SeekForReading(90);
  EXPECT_EQ(ErrorOf([&] { s.ReadBytes(out, 14); }), dng_error_past_end);
  EXPECT_EQ(s.Position(), 100u);
  EXPECT_EQ(out[9], s.fBytes[99]);
}

TEST(DngStream, ByteOrderOfWideValues) {
  dng_memory_stream s(DefaultMemoryAllocator());
  // The byte order applies to each value as it is written, so it can change in mid-stream without
  // touching earlier bytes.
  s.SetBigEndian();
  s.WriteU64(0x0102030405060708ull);
  s.SetLittleEndian();
  s.WriteU64(0x0102030405060708ull);
  EXPECT_EQ(Contents(s), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 8, 7, 6,
                                               5, 4, 3, 2, 1}));

  // Every width reads back in both orders.
  for (bool big : {false, true}) {
    dng_memory_stream t(DefaultMemoryAllocator());
    t.SetBigEndian(big);
    // The leading 16-bit value shifts what follows: the double starts at offset 10 and the 64-bit
    // integer at 18, so neither is aligned to its size. Exact comparison of the floating-point
    // values is right here, as a round trip must preserve every bit.
    t.WriteU16(0xA1B2);
    t.WriteU32(0xC3D4E5F6u);
    t.WriteReal32(-1.5f);
    t.WriteReal64(3.25e100);
    t.WriteU64(0xFEDCBA9876543210ull);
    t.FlushWriteBuffer();
    t.SeekForReading(0);
    EXPECT_EQ(t.ReadU16(), 0xA1B2);
    EXPECT_EQ(t.ReadU32(), 0xC3D4E5F6u);
    EXPECT_EQ(t.ReadReal32(), -1.5f);
    EXPECT_EQ(t.ReadReal64(), 3.25e100);
    EXPECT_EQ(t.ReadU64(), 0xFEDCBA9876543210ull);
  }
}

// Whole tables read in one go match value-by-value reads in both orders,
// NaN payloads included, and stop at the end of the data.
TEST(DngStream, TablesReadWholeMatchSingleReads) {
  for (bool big : {false, true}) {
    SCOPED_TRACE(big);
    dng_memory_stream t(DefaultMemoryAllocator());
    t.SetBigEndian(big);
    // The products wrap on purpose, at 16 bits here and at 32 bits on the next line, so the high
    // and low bytes vary and a wrong swap shows.
    for (uint32_t i = 0; i < 300; ++i) t.WriteU16(uint16_t(i * 977));
    for (uint32_t i = 0; i < 300; ++i) t.WriteU32(i * 2654435761u);
    const uint32_t nan = 0x7FC01234u;
    float nanFloat;
    // Copying the bits builds a NaN with the payload 0x1234, which arithmetic could not be relied
    // on to produce. It becomes entry 0 of the float table, so the loop below starts at 1 to make
    // 300 entries in all.
    std::memcpy(&nanFloat, &nan, 4);
    t.WriteReal32(nanFloat);
    for (uint32_t i = 1; i < 300; ++i) t.WriteReal32(float(i) / 7.0f - 20.0f);
    t.FlushWriteBuffer();

    t.SeekForReading(0);
    std::vector<uint16_t> u16(300), u16One(300);
    // The floats are kept as 32-bit patterns. A NaN never equals itself, so comparing float
    // vectors would fail even with identical bits, and would not show a changed payload.
    std::vector<uint32_t> u32(300), u32One(300), f32(300), f32One(300);
    t.ReadU16Array(u16.data(), 300);
    t.ReadU32Array(u32.data(), 300);
    t.ReadReal32Array(reinterpret_cast<float*>(f32.data()), 300);
    // Each of the 300 rows takes 2 + 4 + 4 bytes across the three tables, which gives 3000.
    EXPECT_EQ(t.Position(), 300u * 10);

    t.SeekForReading(0);
    for (auto& x : u16One) x = t.ReadU16();
    for (auto& x : u32One) x = t.ReadU32();
    for (auto& x : f32One) {
      const float f = t.ReadReal32();
      std::memcpy(&x, &f, 4);
    }
    EXPECT_EQ(u16, u16One);
    EXPECT_EQ(u32, u32One);
    EXPECT_EQ(f32, f32One);
    EXPECT_EQ(f32[0], nan);

    // Two 32-bit values need 8 bytes, but only 6 are left. The first value would fit, yet the call
    // as a whole reports the error.
    t.SeekForReading(t.TotalLength() - 6);
    EXPECT_EQ(ErrorOf([&] { t.ReadU32Array(u32.data(), 2); }),
              dng_error_past_end);
  }
}

TEST(DngStream, WritesBackInsideTheDirtyWindowStayInOneTransfer) {
  RecordingStream s({}, 64);
  const uint8_t abc[3] = {'a', 'b', 'c'};
  s.WriteBytes(abc, 3);
  // Seeking back to 1 stays within the three unflushed bytes, so the overwrite changes them in the
  // buffer and forces no transfer.
  s.Seek(1);
  s.WriteU8('X');
  // The length already includes bytes that exist only in the buffer; fBytes is still empty at this
  // point.
  EXPECT_EQ(s.TotalLength(), 3u);
  EXPECT_TRUE(s.calls.empty());
  s.FlushWriteBuffer();
  ASSERT_EQ(s.calls.size(), 1u);
  EXPECT_EQ(s.calls[0].count, 3u);
  EXPECT_EQ(s.fBytes, (std::vector<uint8_t>{'a', 'X', 'c'}));

  // A write of at least the buffer size goes straight out.
  std::vector<uint8_t> big(64, 9);
  // Offset 3 plus 64 bytes gives the final length of 67. The transfer is recorded without a flush,
  // because the data does not wait in the buffer.
  s.Seek(3);
  s.WriteBytes(big.data(), 64);
  ASSERT_EQ(s.calls.size(), 2u);
  EXPECT_EQ(s.calls[1].offset, 3u);
  EXPECT_EQ(s.TotalLength(), 67u);
}

// With 4096-byte pages, offset 10000 falls in the third page (8192 to 12287), so a single byte
// written there brings the count to 3 and the length to 10001.
TEST(DngMemoryStream, PagesGrowWithTheFurthestWrite) {
  dng_memory_stream s(DefaultMemoryAllocator(), nullptr, 4096);
  s.Seek(10000);
  s.WriteU8(0x5A);
  s.FlushWriteBuffer();
  EXPECT_EQ(s.PageCount(), 3u);
  EXPECT_EQ(s.TotalLength(), 10001u);

  s.SeekForReading(10000);
  EXPECT_EQ(ErrorOf([&] { s.ReadU16(); }), dng_error_past_end);
  // The seek is repeated because a failed read may have moved the position.
  s.SeekForReading(10000);
  EXPECT_EQ(s.ReadU8(), 0x5A);

  // Shrinking keeps the pages but not the bytes.
  s.ChangeLength(100);
  EXPECT_EQ(s.TotalLength(), 100u);
  EXPECT_EQ(s.PageCount(), 3u);
  s.SeekForReading(100);
  EXPECT_EQ(ErrorOf([&] { s.ReadU8(); }), dng_error_past_end);
}

TEST(DngMemoryStream, CopiesAndDuplicatesAcrossPages) {
  const std::vector<uint8_t> data = Iota(200000);
  // The counts run from a few bytes to several pages. The last, 199990 from position 10, ends
  // exactly at the source's 200000th byte.
  for (uint32_t count : {10u, 1024u, 5000u, 199990u}) {
    dng_memory_stream src(DefaultMemoryAllocator(), nullptr, 4096);
    src.WriteBytes(data.data(), uint32_t(data.size()));
    src.FlushWriteBuffer();

    // Pages of 1000 bytes against 4096 in the source make the page boundaries of the two streams
    // fall at different places, so copied pieces have to be split.
    dng_memory_stream dst(DefaultMemoryAllocator(), nullptr, 1000);
    src.SeekForReading(10);
    src.CopyToStream(dst, count);
    EXPECT_EQ(src.Position(), 10u + count);
    const std::vector<uint8_t> copied = Contents(dst);
    ASSERT_EQ(copied.size(), count);
    EXPECT_TRUE(std::equal(copied.begin(), copied.end(), data.begin() + 10));
  }

  dng_memory_stream src(DefaultMemoryAllocator());
  src.WriteBytes(data.data(), 150000);
  dng_memory_stream dst(DefaultMemoryAllocator());
  dst.WriteZeros(300000);  // longer: cut to the source's length
  src.DuplicateTo(dst);
  EXPECT_EQ(Contents(dst),
            std::vector<uint8_t>(data.begin(), data.begin() + 150000));

  dng_memory_stream shortSrc(DefaultMemoryAllocator());
  shortSrc.WriteBytes(data.data(), 70000);
  shortSrc.FlushWriteBuffer();
  shortSrc.SeekForReading(10);
  dng_memory_stream sink(DefaultMemoryAllocator());
  // 10 + 69991 = 70001, one byte more than the source holds.
  EXPECT_EQ(ErrorOf([&] { shortSrc.CopyToStream(sink, 69991); }),
            dng_error_past_end);
}

TEST(DngStream, WholeStreamIntoABlock) {
  dng_memory_stream s(DefaultMemoryAllocator());
  const std::vector<uint8_t> data = Iota(5000);
  s.WriteBytes(data.data(), 5000);
  // The position is at the end after the write, and there is no seek here: the block still starts
  // with the stream's first byte.
  std::unique_ptr<dng_memory_block> block =
      s.ReadWholeIntoBlock(DefaultMemoryAllocator());
  ASSERT_EQ(block->ByteCount(), 5000u);
  EXPECT_EQ(std::memcmp(block->Data(), data.data(), 5000), 0);
}

// Each row gives one stored value and what the four readers make of it. Integers round halves away
// from zero (0.5 to 1, -2.5 to -3) and saturate, with negatives becoming 0 when unsigned.
// Non-integers become ratios over 10000, as 0.5 gives 5000/10000, while 2000000 gets denominator
// 1. A stored ratio keeps its terms when read as its own kind, so 7/0 stays 7/0 unsigned but reads
// as 0 elsewhere.
TEST(DngStream, TypedReadersConvert) {
  struct Case {
    const char* name;
    uint32_t type;
    std::vector<uint8_t> bytes;  // little-endian value
    uint32_t u32;
    int32_t i32;
    dng_ratio_u32 ur;
    dng_ratio_s32 sr;
  };
  // The helpers copy the host's own byte layout, so the bytes are little-endian, as the table
  // requires, only on a little-endian host.
  auto f32 = [](float f) {
    std::vector<uint8_t> v(4);
    std::memcpy(v.data(), &f, 4);
    return v;
  };
  auto f64 = [](double d) {
    std::vector<uint8_t> v(8);
    std::memcpy(v.data(), &d, 8);
    return v;
  };
  auto pair = [](int32_t n, int32_t d) {
    std::vector<uint8_t> v(8);
    std::memcpy(v.data(), &n, 4);
    std::memcpy(v.data() + 4, &d, 4);
    return v;
  };
  const Case cases[] = {
      {"float 0.5", ttFloat, f32(0.5f), 1, 1, {5000, 10000}, {5000, 10000}},
      {"double 2e6",
       ttDouble,
       f64(2000000.0),
       2000000,
       2000000,
       {2000000, 1},
       {2000000, 1}},
      {"srational -3/-4", ttSRational, pair(-3, -4), 1, 1, {3, 4}, {-3, -4}},
      {"srational -3/4", ttSRational, pair(-3, 4), 0, -1, {0, 1}, {-3, 4}},
      {"srational -1/2", ttSRational, pair(-1, 2), 0, -1, {0, 1}, {-1, 2}},
      {"double -2.5", ttDouble, f64(-2.5), 0, -3, {0, 1}, {-25000, 10000}},
      {"rational 7/0", ttRational, pair(7, 0), 0, 0, {7, 0}, {0, 10000}},
      {"sshort -5", ttSShort, {0xFB, 0xFF}, 0, -5, {0, 1}, {-50000, 10000}},
      {"byte 200", ttByte, {200}, 200, 200, {200, 1}, {2000000, 10000}},
      {"double 1e12",
       ttDouble,
       f64(1e12),
       0xFFFFFFFFu,
       INT32_MAX,
       {0xFFFFFFFFu, 1},
       {INT32_MAX, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reading moves the position, so each reader gets a fresh stream over the same bytes.
    dng_stream a(c.bytes.data(), uint32_t(c.bytes.size()));
    EXPECT_EQ(a.ReadTypedUInt32(c.type), c.u32);
    dng_stream b(c.bytes.data(), uint32_t(c.bytes.size()));
    EXPECT_EQ(b.ReadTypedInt32(c.type), c.i32);
    dng_stream d(c.bytes.data(), uint32_t(c.bytes.size()));
    EXPECT_EQ(d.ReadTypedURatio(c.type), c.ur);
    dng_stream e(c.bytes.data(), uint32_t(c.bytes.size()));
    EXPECT_EQ(e.ReadTypedSRatio(c.type), c.sr);
  }

  // Types without a numeric reading give 0 and read nothing.
  const uint8_t text[4] = {'1', '2', '3', 0};
  dng_stream s(text, 4);
  EXPECT_EQ(s.ReadTypedReal64(ttAscii), 0.0);
  EXPECT_EQ(s.Position(), 0u);
}

TEST(DngStream, CStringsKeepAtMostTheirRoom) {
  const uint8_t bytes[] = {'a', 'b', 'c', 'd', 'e', 0, 'x', 0};
  dng_stream s(bytes, sizeof(bytes));
  char out[4];
  // Room for 4 includes the terminator, so three characters are kept. "de" is dropped but still
  // read, which leaves the position at 6, just after the zero byte, ready for the next string.
  s.ReadCString(out, 4);
  EXPECT_STREQ(out, "abc");
  EXPECT_EQ(s.Position(), 6u);  // the rest of the string was consumed
  s.ReadCString(out, 4);
  EXPECT_STREQ(out, "x");

  // 16-bit units in the stream's order; each unit's low byte is kept.
  const uint8_t little[] = {'h', 0, 'i', 1, 0, 0, 'z', 0};
  dng_stream l(little, sizeof(little));
  l.ReadCStringUTF16(out, 4);
  EXPECT_STREQ(out, "hi");
  EXPECT_EQ(l.Position(), 6u);

  const uint8_t big[] = {0, 'h', 2, 'i', 0, 0};
  dng_stream b(big, sizeof(big));
  b.SetBigEndian();
  b.ReadCStringUTF16(out, 4);
  EXPECT_STREQ(out, "hi");
}

TEST(DngStream, PaddingAndZeros) {
  dng_memory_stream s(DefaultMemoryAllocator());
  // One byte is padded to 2; the next brings the position to 3, which is padded to 4. At a
  // multiple of 4 a further pad writes nothing.
  s.WriteU8(1);
  s.PadAlign2();
  EXPECT_EQ(s.Position(), 2u);
  s.WriteU8(1);
  s.PadAlign4();
  EXPECT_EQ(s.Position(), 4u);
  s.PadAlign4();
  EXPECT_EQ(s.Position(), 4u);
  s.WriteZeros(10000);
  EXPECT_EQ(s.TotalLength(), 10004u);
  const std::vector<uint8_t> bytes = Contents(s);
  EXPECT_EQ(bytes[1], 0);
  EXPECT_EQ(bytes[10003], 0);
}

TEST(DngStream, SnifferIsPolledBeforeTransfersAndScopedOff) {
  CancellingSniffer sniffer;
  RecordingStream s(Iota(10000), 4096);
  s.SetSniffer(&sniffer);
  s.SeekForReading(0);
  s.ReadU8();
  // One poll for the single refill.
  EXPECT_EQ(sniffer.polls, 1);

  sniffer.cancel = true;
  s.SeekForReading(8000);
  EXPECT_EQ(ErrorOf([&] { s.ReadU8(); }), dng_error_cancelled);
  EXPECT_EQ(s.calls.size(), 1u);  // nothing read after the abort
  // Offset 10 is still buffered, so the read needs no transfer and causes no poll, even though
  // cancel remains set.
  s.SeekForReading(10);
  EXPECT_EQ(s.ReadU8(), uint8_t(10 * 7 + 1));  // the old window survived

  {
    // cancel is still true, so this read can succeed only because the sniffer is detached. Leaving
    // the scope puts it back.
    TempStreamSniffer off(s, nullptr);
    s.SeekForReading(8000);
    EXPECT_EQ(s.ReadU8(), uint8_t(8000 * 7 + 1));
  }
  EXPECT_EQ(s.Sniffer(), &sniffer);

  {
    // Both guards live in one scope and are destroyed in reverse order, so the little-endian guard
    // restores big-endian first, and then the outer one restores the original order.
    TempBigEndian big(s);
    EXPECT_TRUE(s.BigEndian());
    TempLittleEndian little(s);
    EXPECT_FALSE(s.BigEndian());
  }
  EXPECT_FALSE(s.BigEndian());
}

TEST(DngStream, BaseRawOperationsAreProgramErrors) {
  dng_stream s;
  EXPECT_EQ(ErrorOf([&] { s.TotalLength(); }), dng_error_program);
  EXPECT_EQ(s.OriginalFilePosition(), dng_stream::kUnknownOffset);

  const uint8_t bytes[4] = {};
  // The third argument is where the buffer begins in its original file, so position 3 maps to 1000
  // + 3. Without it, as for the stream above, the offset is unknown.
  dng_stream inFile(bytes, 4, 1000);
  inFile.SeekForReading(3);
  EXPECT_EQ(inFile.OriginalFilePosition(), 1003u);
}

}  // namespace stream_test
