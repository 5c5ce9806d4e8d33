/*
 * Exercises dng_file_stream on real files in the temporary directory: failed opens, a buffered
 * write and read-back, and a file that shrinks while open. TempPath names the files, and the tests
 * remove them themselves. In the round trip the writer lives in its own block, so it is flushed
 * and destroyed before a reader opens the same path.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/io/dng_file_stream.h"
#include "tiff_test_util.h"

using twtest::ErrorOf;

namespace file_stream_test {

// The process id keeps test runs that overlap from sharing a file, and the name separates the
// tests of one run. An unset or empty TMPDIR falls back to /tmp.
std::string TempPath(const char* name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/tw_file_stream_" +
         std::to_string(getpid()) + "_" + name;
}

TEST(DngFileStream, MissingFileFailsToOpen) {
  const std::string path = TempPath("missing");
  // A leftover file of this name would let the open succeed.
  std::remove(path.c_str());
  EXPECT_EQ(ErrorOf([&] { dng_file_stream s(path.c_str()); }),
            dng_error_open_failed);
  EXPECT_EQ(ErrorOf([&] { dng_file_stream s(nullptr); }),
            dng_error_open_failed);
}

TEST(DngFileStream, WritesThenReadsBack) {
  const std::string path = TempPath("roundtrip");
  // About 24 times the 4096-byte buffer, so both directions have to cross many buffer boundaries.
  std::vector<uint8_t> data(100000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 13);
  {
    dng_file_stream out(path.c_str(), true, 4096);
    EXPECT_EQ(out.TotalLength(), 0u);
    out.SetBigEndian();
    out.WriteU32(0x11223344u);
    out.WriteBytes(data.data(), uint32_t(data.size()));
    out.FlushWriteBuffer();
  }
  {
    dng_file_stream in(path.c_str(), false, 4096);
    EXPECT_EQ(in.TotalLength(), 100004u);
    in.SetBigEndian();
    EXPECT_EQ(in.ReadU32(), 0x11223344u);
    std::vector<uint8_t> back(data.size());
    in.ReadBytes(back.data(), uint32_t(back.size()));
    EXPECT_EQ(back, data);
    // The 4-byte word and the 100000 data bytes are used up, so one more byte lies past the end.
    EXPECT_EQ(ErrorOf([&] { in.ReadU8(); }), dng_error_past_end);
  }
  std::remove(path.c_str());
}

TEST(DngFileStream, ShortRawReadIsAReadError) {
  const std::string path = TempPath("shrinks");
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::vector<uint8_t> bytes(20000, 7);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  dng_file_stream in(path.c_str(), false, 4096);
  EXPECT_EQ(in.TotalLength(), 20000u);
  // The file loses its tail after the length was taken.
  ASSERT_EQ(truncate(path.c_str(), 100), 0);
  // Offset 10000 is inside the remembered length of 20000 but beyond the 100 bytes left. The read
  // therefore passes the length check and fails in the file itself, which is why a read error is
  // expected and not past-end.
  in.SeekForReading(10000);
  EXPECT_EQ(ErrorOf([&] { in.ReadU8(); }), dng_error_read_failed);
  std::remove(path.c_str());
}

}  // namespace file_stream_test
