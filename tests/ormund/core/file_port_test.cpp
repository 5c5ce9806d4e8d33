/*
 * Drives CFilePort and CFileContainer against a real ten-byte file and checks the bytes, positions
 * and system error codes that come back. The fixture writes the digits 0 to 9 afresh for each
 * test, so a byte's digit equals its offset. Where the result on disk matters, the port or
 * container lives in an inner block and is gone before ReadBytes looks at the file.
 */
#include "ormund/core/CFilePort.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>

#include "ormund/core/CContainer.h"
#include "ormund/core/CException.h"
#include "ormund/core/CVolEntry.h"
#include "temp_folder.h"

namespace file_port_test {

using namespace Ormund;
using twtest::ReadBytes;
using twtest::WriteBytes;

CString S(const std::string& text) { return CString::FromUTF8(text); }

// Returns 0 when f comes back normally, so 0 means success in the comparisons below. An exception
// of another type passes through and fails the test.
template <class F>
uint32_t SystemErrorOf(F f) {
  try {
    f();
  } catch (const CSystemError& e) {
    return e.GetCode();
  }
  return 0;
}

class FilePort : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running without its file.
    ASSERT_TRUE(temp.ok());
    WriteBytes(path(), "0123456789");
  }
  std::string path() const { return temp / "data.bin"; }
  CFile File() const { return CFile(S(path())); }
  twtest::TempFolder temp;
};

TEST_F(FilePort, ReadsFillTheBufferOrThrowEndOfFile) {
  CFilePort port(File(), CFilePort::kReadShareAll);
  EXPECT_TRUE(port.IsOpen());
  EXPECT_EQ(port.GetLength(), 10u);
  char buffer[10] = {};
  port.ReadAt(buffer, 4, 2);
  EXPECT_EQ(std::string(buffer, 4), "2345");
  EXPECT_EQ(port.GetPosition(), 6u);
  // Four bytes left: a read of ten is not half done.
  EXPECT_EQ(SystemErrorOf([&] { port.Read(buffer, 10); }), 38u);
  EXPECT_EQ(SystemErrorOf([&] { port.ReadAt(buffer, 10, 10); }), 38u);
  port.Read(buffer, 0);
  // The offset counts from the current position. The failed ReadAt must have left that at 10,
  // since 10 - 3 = 7 is where "78" starts.
  port.ReadRelative(buffer, 2, -3);
  EXPECT_EQ(std::string(buffer, 2), "78");
}

TEST_F(FilePort, PositionsAreSixtyFourBits) {
  CFilePort port(File(), CFilePort::kReadWrite);
  const uint64_t far = uint64_t(1) << 32;
  port.SetReadPosition(far);
  EXPECT_EQ(port.GetPosition(), far);
  port.MoveReadPosition(-1);
  EXPECT_EQ(port.GetPosition(), far - 1);
  port.SetWritePosition(0);
  // From 0 a step of -1 would end before the start of the file; it is refused instead of wrapping
  // to a huge offset.
  EXPECT_EQ(SystemErrorOf([&] { port.MoveWritePosition(-1); }), 131u);
  EXPECT_EQ(port.GetLength(), 10u);  // moving alone never grows the file
}

TEST_F(FilePort, WritesAndLength) {
  {
    CFilePort port(File(), CFilePort::kReadWrite);
    port.WriteAt("ab", 2, 8);
    // WriteAt ended at 8 + 2 = 10, so -10 leads back to offset 0. X goes there and YZ follows at 1
    // and 2, which leaves the position at 3.
    port.WriteRelative("X", 1, -10);
    port.Write("YZ", 2);
    EXPECT_EQ(port.GetPosition(), 3u);
    // Setting the length also moves the position to the new end. The two added bytes read back as
    // zeros.
    port.SetLength(12);
    EXPECT_EQ(port.GetPosition(), 12u);
    port.Flush();
  }
  // The explicit count of 12 is needed: without it the expected string would stop at the first
  // zero byte.
  EXPECT_EQ(ReadBytes(path()), std::string("XYZ34567ab\0\0", 12));
  CFilePort port(File(), CFilePort::kReadWrite);
  port.SetLength(0);
  EXPECT_EQ(port.GetLength(), 0u);
  EXPECT_EQ(port.GetPosition(), 0u);
}

TEST_F(FilePort, SharingFollowsTheOpenModes) {
  struct Case {
    uint32_t first, second;
    uint32_t error;
  };
  // Mode 1 clashes with 1, and with 2 in either order. Mode 0 goes along with 1 in either order,
  // and two ports of mode 2 may coexist.
  const Case cases[] = {
      {1, 1, 32}, {1, 2, 32}, {2, 1, 32}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {2, 2, 0}, {2, 0, 0},
  };
  for (const Case& k : cases) {
    CFilePort first(File(), k.first);
    EXPECT_EQ(SystemErrorOf([&] { CFilePort second(File(), k.second); }), k.error)
        << k.first << " " << k.second;
  }
  // A closed port frees the file for the next writer.
  auto writer = std::make_unique<CFilePort>(File(), CFilePort::kReadWrite);
  writer->Close();
  EXPECT_FALSE(writer->IsOpen());
  // The writer object still exists here, so it is Close and not the destructor that gives the file
  // up.
  CFilePort next(File(), CFilePort::kReadWrite);
  EXPECT_TRUE(next.IsOpen());
}

TEST_F(FilePort, FailedOpensLeaveThePortClosed) {
  CFilePort port;
  EXPECT_FALSE(port.IsOpen());
  CFile missing;
  // The path buffer is taken while the file exists and the file is deleted afterwards, so Open
  // gets a complete path that leads nowhere.
  missing.SetPathBuffer(CVolEntry(S(path())).GetPathBuffer());
  std::remove(path().c_str());
  EXPECT_EQ(SystemErrorOf([&] { port.Open(missing, 0); }), 2u);
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(SystemErrorOf([&] { port.Open(CDirectory(S(temp.path())), 0); }), 5u);
  EXPECT_FALSE(port.IsOpen());
  char c;
  port.Read(&c, 0);  // nothing to do, nothing asked of the system
  EXPECT_NE(SystemErrorOf([&] { port.Read(&c, 1); }), 0u);
}

TEST_F(FilePort, FileContainersWorkThroughThePort) {
  {
    CFileContainer c(File(), CFilePort::kReadWrite);
    EXPECT_EQ(c.GetLength(), 10u);
    EXPECT_EQ(c.GetPosition(), 0u);
    c.SetSwapped();
    c.SetWritePosition(10);
    // In swapped mode the most significant byte goes out first, which puts "ABCD" at offsets 10 to
    // 13.
    c.WriteUInt32(0x41424344);
    c.AlignWritePosition(16);
    EXPECT_EQ(c.GetLength(), 16u);
    c.SetReadPosition(1);
    EXPECT_EQ(c.ReadUInt8(), '1');
    uint8_t out[16];
    // Only 14 bytes follow position 2. The container refuses the whole read and the position stays
    // where it was.
    EXPECT_THROW(c.Read(out, 16), CError);
    EXPECT_EQ(c.GetPosition(), 2u);
    // Cuts off the two padding bytes that aligning from 14 to 16 had added.
    c.SetLength(14);
    c.Flush();
  }
  EXPECT_EQ(ReadBytes(path()), std::string("0123456789ABCD", 14));

  CFilePort port(File(), CFilePort::kReadShareAll);
  port.SetReadPosition(5);
  CFileContainer borrowed(port);
  // The port stood at 5; putting a container on it rewinds it, so the copy below gets all 14
  // bytes.
  EXPECT_EQ(port.GetPosition(), 0u);
  CMemoryContainer copy;
  CopyContainer(copy, borrowed);
  EXPECT_EQ(copy.GetLength(), 14u);
  EXPECT_TRUE(port.IsOpen());  // a borrowed port stays with its owner
}

}  // namespace file_port_test
