/*
 * Exercises a byte container that reads and writes at one shared position, a variant that works on
 * a caller's block, and copying between containers. Typical tests write values, move the position
 * back with SetReadPosition, because a write leaves it behind the last byte, and then read the
 * values again or compare raw bytes through BytesOf. The swap flag selects the byte order of typed
 * values and has to be the same for writing and reading. RecordingContainer shows in what pieces
 * the bulk writers call Write.
 */
#include "ormund/core/CContainer.h"
#include "ormund/core/CException.h"
#include "ormund/core/CString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace stream_test {

using namespace Ormund;

// Copies everything from offset 0 up to the length and ignores the current position, so it can be
// called between reads and writes.
std::vector<uint8_t> BytesOf(const CMemoryContainer& c) {
  const auto* p = static_cast<const uint8_t*>(c.GetData());
  return std::vector<uint8_t>(p, p + c.GetLength());
}

// A memory container that records the size of every write reaching it.
class RecordingContainer : public CMemoryContainer {
 public:
  std::vector<uint32_t> writes;
  void Write(const void* address, uint32_t count) override {
    // The count is logged before the base call, so a write that throws is recorded too.
    writes.push_back(count);
    CMemoryContainer::Write(address, count);
  }
};

// Compares the key up to and including the equals sign, so the default text behind it can be
// reworded without breaking the tests.
bool IsEndOfData(const CException& e) {
  return e.GetMessageText().GetUTF8View().starts_with("$$$/Ormund/Container/Error/EndOfData=");
}

TEST(Container, ReadPastLengthThrowsAndKeepsPosition) {
  CMemoryContainer c;
  const uint8_t three[3] = {1, 2, 3};
  c.Write(three, 3);
  c.SetReadPosition(0);
  // The filler 9 differs from the stored 1, 2 and 3, so a partial copy would show in out[0].
  uint8_t out[4] = {9, 9, 9, 9};
  try {
    c.Read(out, 4);
    FAIL() << "no throw";
  } catch (const CError& e) {
    EXPECT_TRUE(IsEndOfData(e));
    EXPECT_FALSE(e.IsSilent());
    EXPECT_TRUE(e.WantsAlert());
    EXPECT_TRUE(e.GetTaskText().IsEmpty());
  }
  EXPECT_EQ(c.GetPosition(), 0u);
  EXPECT_EQ(out[0], 9);  // nothing moved
  c.Read(out, 3);
  EXPECT_EQ(c.GetPosition(), 3u);
  // A read of zero bytes is allowed at the very end, since it needs nothing beyond the length.
  c.Read(out, 0);
  EXPECT_EQ(c.GetReadableLength(), 0u);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 3), (std::vector<uint8_t>{1, 2, 3}));
}

TEST(Container, LengthFollowsWritesAndPositions) {
  CMemoryContainer c;
  const uint8_t ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  c.Write(ten, 10);
  EXPECT_EQ(c.GetLength(), 10u);
  EXPECT_EQ(c.GetPosition(), 10u);
  // Moving the write position past the end extends the length at once, from 10 to 20, without any
  // write.
  c.SetWritePosition(20);
  EXPECT_EQ(c.GetLength(), 20u);
  EXPECT_EQ(c.GetPosition(), 20u);
  // The gap reads as zeros, not as stale memory.
  EXPECT_EQ(BytesOf(c)[15], 0);
  // Shortening pulls a position that lies beyond the new end back to it, here from 20 to 5.
  c.SetLength(5);
  EXPECT_EQ(c.GetPosition(), 5u);
  EXPECT_EQ(BytesOf(c), (std::vector<uint8_t>{1, 2, 3, 4, 5}));

  c.SetReadPosition(5);  // the length itself is allowed
  EXPECT_THROW(c.SetReadPosition(6), CError);
  c.MoveReadPosition(-2);
  EXPECT_EQ(c.GetPosition(), 3u);
  EXPECT_THROW(c.MoveReadPosition(-4), CError);  // wraps far past the length
  EXPECT_EQ(c.GetPosition(), 3u);
  EXPECT_EQ(c.GetReadableLength(), 2u);
}

TEST(Container, MemoryContainerRefusesLengthsBeyondItsBlock) {
  CMemoryContainer c;
  try {
    // This is one more than 32 bits can hold. Cut down to 32 bits it would become 0 and seem to
    // succeed, so it must be refused.
    c.SetLength(uint64_t(1) << 32);
    FAIL() << "no throw";
  } catch (const CSystemError& e) {
    EXPECT_EQ(e.GetCode(), kErrorOutOfMemory);
  }
  EXPECT_EQ(c.GetLength(), 0u);
}

TEST(Container, SwappedAndMachineOrder) {
  struct Case {
    bool swap;
    std::vector<uint8_t> bytes;
  };
  // The unswapped row expects the low byte first, so the table holds on little-endian machines.
  for (const Case& k : {Case{true, {0, 0, 0, 1}}, Case{false, {1, 0, 0, 0}}}) {
    CMemoryContainer c;
    c.SetSwapBytes(k.swap);
    c.WriteInt32(1);
    EXPECT_EQ(BytesOf(c), k.bytes) << k.swap;
    c.SetReadPosition(0);
    EXPECT_EQ(c.ReadInt32(), 1);
  }
}

TEST(Container, WidthsAreFullByteReversals) {
  CMemoryContainer c;
  c.SetSwapped();
  c.WriteUInt16(0x0102);
  c.WriteUInt64(0x0102030405060708ull);
  // Sixteen distinct bytes tell a full reversal, starting 15, 14, from two 8-byte halves reversed
  // separately, which would start 7, 6.
  uint8_t wide[16];
  for (int i = 0; i < 16; ++i) wide[i] = uint8_t(i);
  c.Write128(wide);
  std::vector<uint8_t> expected = {1, 2, 1, 2, 3, 4, 5, 6, 7, 8};
  for (int i = 15; i >= 0; --i) expected.push_back(uint8_t(i));
  EXPECT_EQ(BytesOf(c), expected);
  // The caller's value is left untouched by a swapped write.
  EXPECT_EQ(wide[0], 0);

  c.SetReadPosition(0);
  EXPECT_EQ(c.ReadUInt16(), 0x0102);
  EXPECT_EQ(c.ReadUInt64(), 0x0102030405060708ull);
  uint8_t back[16];
  c.Read128(back);
  EXPECT_EQ(std::memcmp(back, wide, 16), 0);
}

TEST(Container, ArraysSwapEachElement) {
  const uint32_t values[3] = {0x01020304, 0x05060708, 0x090A0B0C};
  for (bool swap : {false, true}) {
    RecordingContainer c;
    c.SetSwapBytes(swap);
    c.WriteArray32(values, 3);
    // Unswapped arrays go in one write, swapped ones element by element.
    EXPECT_EQ(c.writes.size(), swap ? 3u : 1u);
    EXPECT_EQ(BytesOf(c)[0], swap ? 0x01 : 0x04);
    c.SetReadPosition(0);
    uint32_t back[3] = {};
    c.ReadArray32(back, 3);
    EXPECT_EQ(std::memcmp(back, values, sizeof back), 0) << swap;
    // An array of no elements writes nothing, so the length stays at 3 x 4 = 12.
    c.WriteArray32(values, 0);
    EXPECT_EQ(c.GetLength(), 12u);
  }
}

TEST(Container, TypedValuesRoundTrip) {
  CMemoryContainer c;
  c.SetSwapped();
  c.WriteBoolean8(true);
  c.WriteBoolean16(true);
  c.WriteBoolean32(false);
  c.WriteInt8(-2);
  c.WriteChar('x');
  c.WriteInt16(-3);
  c.WriteUnit16(u'\u00E9');
  c.WriteUInt32(0xDEADBEEF);
  c.WriteInt64(-5);
  // 1.5 and -0.25 have exact binary forms, so the reads below can be compared with plain equality.
  c.WriteFloat32(1.5f);
  c.WriteFloat64(-0.25);
  c.WriteFlags16(0x8001);
  c.WriteString(CString("Neutral"));
  c.WriteRect(CRect(1, -2, 3, 4));
  c.WritePoint(CPoint(-7, 8));
  c.WritePair16(10, -11);
  // The terms follow the writes above in order and add up to 82. The string takes eight bytes
  // besides its seven letters, while an empty one takes four in all.
  EXPECT_EQ(c.GetLength(),
            1u + 2 + 4 + 1 + 1 + 2 + 2 + 4 + 8 + 4 + 8 + 2 + (4 + 4 + 7) + 16 + 8 + 4);

  // The bytes carry no type marks, so the reads must repeat the order and widths of the writes.
  // One wrong width would shift the values after it.
  c.SetReadPosition(0);
  EXPECT_TRUE(c.ReadBoolean8());
  bool b16 = false;
  c.ReadBoolean16(b16);
  EXPECT_TRUE(b16);
  EXPECT_FALSE(c.ReadBoolean32());
  EXPECT_EQ(c.ReadInt8(), -2);
  EXPECT_EQ(c.ReadChar(), 'x');
  EXPECT_EQ(c.ReadInt16(), -3);
  EXPECT_EQ(c.ReadUnit16(), u'\u00E9');
  EXPECT_EQ(c.ReadUInt32(), 0xDEADBEEFu);
  EXPECT_EQ(c.ReadInt64(), -5);
  EXPECT_EQ(c.ReadFloat32(), 1.5f);
  EXPECT_EQ(c.ReadFloat64(), -0.25);
  EXPECT_EQ(c.ReadFlags16(), 0x8001);
  EXPECT_EQ(c.ReadString(), CString("Neutral"));
  EXPECT_EQ(c.ReadRect(), CRect(1, -2, 3, 4));
  EXPECT_EQ(c.ReadPoint(), CPoint(-7, 8));
  int16_t first = 0, second = 0;
  c.ReadPair16(first, second);
  EXPECT_EQ(first, 10);
  EXPECT_EQ(second, -11);
  EXPECT_EQ(c.GetReadableLength(), 0u);
}

TEST(Container, BooleansReadAnyNonZeroAsTrue) {
  CMemoryContainer c;
  // The low byte of 0x0100 is zero, so narrowing the word to a byte before the test would turn
  // true into false.
  c.WriteUInt16(0x0100);
  c.SetReadPosition(0);
  EXPECT_TRUE(c.ReadBoolean16());
}

TEST(Container, AlignAndPad) {
  CMemoryContainer c;
  const uint8_t five[5] = {1, 1, 1, 1, 1};
  c.Write(five, 5);
  // The position is rounded up to the next multiple: 5 becomes 8, and 8 stays because it already
  // is one.
  c.AlignWritePosition(4);
  EXPECT_EQ(c.GetPosition(), 8u);
  c.AlignWritePosition(4);
  EXPECT_EQ(c.GetPosition(), 8u);
  // Alignments of 0 and 1 are accepted and leave the position where it is.
  c.AlignWritePosition(0);
  c.AlignWritePosition(1);
  EXPECT_EQ(c.GetPosition(), 8u);

  RecordingContainer p;
  p.Write(five, 5);
  // Padding takes the byte that fills the gap, here written 8 - 5 = 3 times.
  p.PadWritePosition(4, 0xAA);
  EXPECT_EQ(BytesOf(p), (std::vector<uint8_t>{1, 1, 1, 1, 1, 0xAA, 0xAA, 0xAA}));
  p.SetReadPosition(1);
  p.AlignReadPosition(8);
  EXPECT_EQ(p.GetPosition(), 8u);
  p.SetReadPosition(1);
  // From 1 the next multiple of 16 is 16, but the length is 8. Unlike a write position, a read
  // position cannot extend the container.
  EXPECT_THROW(p.AlignReadPosition(16), CError);  // past the length
}

TEST(Container, RepeatedBytesGoInPiecesOf16384) {
  RecordingContainer c;
  c.WriteRepeatedByte(40000, 7);
  // 40000 is 2 x 16384 + 7232, and the remainder goes last, the other way round from
  // CopyContainer.
  EXPECT_EQ(c.writes, (std::vector<uint32_t>{16384, 16384, 7232}));
  EXPECT_EQ(c.GetLength(), 40000u);
  EXPECT_EQ(BytesOf(c)[39999], 7);
  c.writes.clear();
  c.WriteRepeatedByte(0, 7);
  EXPECT_TRUE(c.writes.empty());
}

TEST(Container, CopyContainerWritesTheRemainderFirst) {
  CMemoryContainer source;
  // One byte over 1048576, the full piece size, so the copy needs a piece of 1 byte and one full
  // piece.
  source.WriteRepeatedByte(1048577, 3);
  source.SetReadPosition(0);
  RecordingContainer destination;
  const uint8_t old[4] = {9, 9, 9, 9};
  destination.Write(old, 4);
  destination.writes.clear();
  // The four old bytes are replaced and not appended to: the length ends up equal to the source's,
  // and byte 0 is 3 instead of 9.
  CopyContainer(destination, source);
  EXPECT_EQ(destination.writes, (std::vector<uint32_t>{1, 1048576}));
  EXPECT_EQ(destination.GetLength(), 1048577u);
  EXPECT_EQ(BytesOf(destination)[0], 3);
}

TEST(Container, ReadIntoContainerCarriesTheSwapFlag) {
  CMemoryContainer source;
  source.SetSwapped();
  source.WriteUInt32(0x11223344);
  source.WriteUInt32(0x55667788);
  source.SetReadPosition(0);
  CMemoryContainer part;
  // Takes 4 of the 8 bytes and leaves part rewound to 0, so it can be read straight away. Without
  // the swap flag, part would return the value with its bytes reversed.
  source.ReadIntoContainer(part, 4);
  EXPECT_TRUE(part.GetSwapBytes());
  EXPECT_EQ(part.GetLength(), 4u);
  EXPECT_EQ(part.GetPosition(), 0u);
  EXPECT_EQ(part.ReadUInt32(), 0x11223344u);
  // A count beyond what the source holds fails before anything is allocated.
  EXPECT_THROW(source.ReadIntoContainer(part, 0x7FFFFFFF), CError);

  CMemoryContainer copy;
  // The length of 4 checked below also shows that the failed read above did not empty or resize
  // part.
  copy.WriteContainer(part);
  EXPECT_EQ(BytesOf(copy), BytesOf(part));
  CMemoryContainer empty;
  copy.WriteContainer(empty);
  EXPECT_EQ(copy.GetLength(), 4u);
}

TEST(Container, EmptyStringIsOneZeroWord) {
  CMemoryContainer c;
  c.WriteString(CString());
  EXPECT_EQ(BytesOf(c), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST(BlockContainer, WorksOnTheCallersBlock) {
  // The vector is a temporary that dies at the end of this statement, so the block needs its own
  // copy of the three bytes.
  CMemoryBlock block(std::vector<uint8_t>{1, 2, 3}.data(), 0, 3);
  CBlockContainer c(block);
  EXPECT_EQ(c.GetLength(), 3u);
  EXPECT_EQ(c.GetPosition(), 0u);
  // The container starts at position 0, so the position has to move to the end first, or the write
  // would replace the 1.
  c.SetWritePosition(3);
  c.WriteUInt8(4);
  EXPECT_EQ(block.GetSize(), 4u);
  EXPECT_EQ(block.Bytes()[3], 4);

  // An empty range is accepted even though the target is the container's own block.
  c.ReadBlockRange(block, 0, 0);
  block.ResizeKeepingContents(2);
  // Reset takes over the size that was changed from outside, 2 instead of 4, and rewinds.
  c.Reset();
  EXPECT_EQ(c.GetLength(), 2u);
  EXPECT_EQ(c.GetPosition(), 0u);
  CMemoryBlock two(2);
  c.ReadBlock(two);
  EXPECT_EQ(two.Bytes()[1], 2);
}

TEST(BlockContainer, ABlockShrunkBehindItsBackIsNotReadPast) {
  CMemoryBlock block(8);
  CBlockContainer c(block);
  // Without a Reset the container is not told of the new size. The read of 8 has to be stopped by
  // the block's real size, 2, and must leave the position at 0.
  block.ResizeKeepingContents(2);
  uint8_t out[8];
  c.SetReadPosition(0);
  EXPECT_THROW(c.Read(out, 8), CSystemError);
  EXPECT_EQ(c.GetPosition(), 0u);
}

}  // namespace stream_test
