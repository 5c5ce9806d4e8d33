// Abort sniffers with nested progress, and the content digests of source
// files with their cache.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/base/dng_utils.h"
#include "dng/io/dng_stream.h"
#include "fk/host/fk_content_digest.h"
#include "fk/host/fk_sniffer.h"
#include "fk/runtime/fk_file_system.h"
#include "fk/runtime/fk_fingerprint_cache.h"
#include "fk_test_support.h"
#include "platform/input_probe.h"

namespace sniffer_digest_test {

// Counts the calls that reach the protected Sniff hook, so a test can tell a CheckForAbort that
// polled from one the rate limit skipped. Sniff does not throw here, so this sniffer never
// cancels.
class CountingSniffer : public fk_sniffer {
 public:
  uint32_t sniffs = 0;

 protected:
  void Sniff() override { ++sniffs; }
};

TEST(Sniffer, NestedTasksMapProgressIntoTheirRange) {
  CountingSniffer sniffer;
  // A task takes a fraction of what is left of its parent's range: outer gets 0 to 0.5, so being
  // half done reads as 0.25.
  sniffer.TaskStarted("outer", 0.5);
  sniffer.ProgressUpdate(0.5);
  EXPECT_DOUBLE_EQ(sniffer.Progress(), 0.25);
  sniffer.TaskStarted("inner", 0.5);  // half of what is left: 0.25 .. 0.375
  sniffer.ProgressUpdate(1.0);
  EXPECT_DOUBLE_EQ(sniffer.Progress(), 0.375);
  sniffer.TaskEnded();
  EXPECT_DOUBLE_EQ(sniffer.Progress(), 0.375);
  // Ending a task moves progress to the end of its range whatever was reported last, here from
  // 0.375 to 0.5.
  sniffer.TaskEnded();
  EXPECT_DOUBLE_EQ(sniffer.Progress(), 0.5);
  EXPECT_EQ(sniffer.Depth(), 0);
  sniffer.TaskEnded();  // unmatched: nothing happens
  EXPECT_EQ(sniffer.Depth(), 0);
}

TEST(Sniffer, TasksNestAHundredDeep) {
  CountingSniffer sniffer;
  // With fraction 1.0 each level takes all that is left of its parent's range. These 99 and the
  // one started below make 100, the deepest nesting allowed.
  for (int i = 0; i < 99; ++i) sniffer.TaskStarted("level", 1.0);
  sniffer.ProgressUpdate(0.5);
  const double progress = sniffer.Progress();
  EXPECT_NO_THROW(sniffer.TaskStarted("99", 1.0));
  EXPECT_EQ(sniffer.Depth(), 100);
  // The refused start must leave no trace. The progress was taken before the 100th start, so
  // neither that start nor the refused one may move it, and a hundred TaskEnded calls must be
  // enough to get back to depth 0.
  try {
    sniffer.TaskStarted("100", 0.5);
    ADD_FAILURE() << "depth 101 accepted";
  } catch (const dng_exception& e) {
    EXPECT_EQ(e.ErrorCode(), dng_error_program);
  }
  EXPECT_EQ(sniffer.Depth(), 100);
  EXPECT_DOUBLE_EQ(sniffer.Progress(), progress);
  for (int i = 0; i < 100; ++i) sniffer.TaskEnded();
  EXPECT_EQ(sniffer.Depth(), 0);
}

TEST(Sniffer, PollsAreRateLimitedAndTheFirstIsImmediate) {
  CountingSniffer sniffer;
  EXPECT_DOUBLE_EQ(sniffer.PollInterval(), 0.1);
  const double start = TickTimeInSeconds();
  sniffer.CheckForAbort();
  EXPECT_EQ(sniffer.sniffs, 1u);
  for (int i = 0; i < 1000; ++i) sniffer.CheckForAbort();
  // However slow the machine, one sniff per interval at most.
  const double elapsed = TickTimeInSeconds() - start;
  // One immediate sniff, one for each full interval and one to spare: 0.25 seconds would allow 1 +
  // 2 + 1 = 4.
  EXPECT_LE(sniffer.sniffs, 1u + uint32_t(elapsed / 0.1) + 1u);
  // 120 ms is longer than the 0.1 second interval, so the next check is due and must sniff exactly
  // once.
  platform::SleepMilliseconds(120);
  const uint32_t before = sniffer.sniffs;
  sniffer.CheckForAbort();
  EXPECT_EQ(sniffer.sniffs, before + 1);
}

// RecordProbe is a plain function without an object to write to, so what it sees goes into
// globals. They are not atomic: the test reads them only after joining the thread that polled.
platform::ThreadId gProbed = 0;
uint32_t gProbes = 0;
void RecordProbe(platform::ThreadId thread) {
  gProbed = thread;
  ++gProbes;
}

TEST(Sniffer, TheDefaultSnifferLooksAtItsCreatorsInputAndNeverCancels) {
  platform::SetUserInputProbe(&RecordProbe);
  gProbes = 0;
  fk_default_sniffer sniffer;
  EXPECT_TRUE(sniffer.IsThreadSafe());
  EXPECT_DOUBLE_EQ(sniffer.PollInterval(), 1.0);
  const platform::ThreadId creator = platform::CurrentThreadId();
  // The poll comes from a second thread, yet the probe must be given the thread that built the
  // sniffer.
  std::thread other([&] { EXPECT_NO_THROW(sniffer.CheckForAbort()); });
  other.join();
  EXPECT_EQ(gProbes, 1u);
  EXPECT_EQ(gProbed, creator);
  // The probe setting outlives this test, so it is cleared before polls made elsewhere can reach
  // RecordProbe.
  platform::SetUserInputProbe(nullptr);
  EXPECT_NO_THROW(sniffer.ProgressUpdate(0.5));
}

TEST(Sniffer, WorkersMayPollTheDefaultSnifferTogether) {
  // Polls from threads other than the creator's never cancel and leave the
  // task state as it was.
  fk_default_sniffer sniffer;
  sniffer.TaskStarted("render", 1.0);
  sniffer.ProgressUpdate(0.25);
  std::atomic<int> completed{0};
  std::vector<std::thread> workers;
  for (int i = 0; i < 4; ++i) {
    workers.emplace_back([&] {
      for (int n = 0; n < 1000; ++n) {
        // An exception leaving a thread's function would end the whole program, so it is swallowed
        // here and shows up as a count below 4 * 1000.
        try {
          dng_abort_sniffer::PollForAbort(&sniffer);
          ++completed;
        } catch (...) {
        }
      }
    });
  }
  for (std::thread& t : workers) t.join();
  EXPECT_EQ(completed.load(), 4000);
  EXPECT_EQ(sniffer.Depth(), 1);
  EXPECT_DOUBLE_EQ(sniffer.Progress(), 0.25);
  sniffer.TaskEnded();
}

TEST(Sniffer, ScopesPairTasksAndLendAHostASniffer) {
  CountingSniffer sniffer;
  {
    // Constructing the scope starts a task and destroying it ends that task. A null sniffer is
    // accepted too, as the one-line scope further down shows.
    SnifferTaskScope scope(&sniffer, "ReadNegative", 0.0);
    EXPECT_EQ(sniffer.Depth(), 1);
  }
  EXPECT_EQ(sniffer.Depth(), 0);
  { SnifferTaskScope none(nullptr, "nothing", 0.5); }

  dng_host host(nullptr, &sniffer);
  {
    // While the swap lives, the host hands out an fk_default_sniffer in place of the sniffer it
    // was built with; the end of the scope puts the first one back.
    HostSnifferSwap swap(host);
    EXPECT_NE(host.Sniffer(), &sniffer);
    EXPECT_NE(dynamic_cast<fk_default_sniffer*>(host.Sniffer()), nullptr);
  }
  EXPECT_EQ(host.Sniffer(), &sniffer);
}

// ---- digests
// ------------------------------------------------------------------------

// A stream over bytes that records where it was read.
class RecordingStream : public dng_stream {
 public:
  explicit RecordingStream(std::vector<uint8_t> bytes)
      : dng_stream(static_cast<dng_abort_sniffer*>(nullptr), 4096),
        bytes_(std::move(bytes)) {}
  std::vector<std::pair<uint64_t, uint32_t>> reads;

 protected:
  uint64_t QueryLength() override { return bytes_.size(); }
  void ReadAt(void* data, uint32_t count, uint64_t offset) override {
    // Throws before recording, so a read that runs past the end leaves no entry in reads.
    if (offset + count > bytes_.size()) ThrowReadFailed();
    reads.push_back({offset, count});
    std::memcpy(data, bytes_.data() + offset, count);
  }

 private:
  std::vector<uint8_t> bytes_;
};

std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  // The i * 31 part alone repeats every 256 bytes, so samples at different multiples of 65536
  // would look alike. Adding i >> 12 shifts the bytes by one every 4096, so the sample at 65536
  // starts with 16 and not 0. The whole pattern repeats after 1 MiB.
  for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 31 + (i >> 12));
  return bytes;
}

dng_md5_fingerprint Md5Of(const uint8_t* data, size_t size) {
  dng_md5_printer printer;
  printer.AddBytes(data, uint32_t(size));
  return printer.DigestResult();
}

TEST(ContentDigest, SmallStreamsAreDigestedWhole) {
  // 262144 is four times 65536 and is still digested whole; the next test starts one byte above
  // it.
  for (size_t size : {size_t(0), size_t(1000), size_t(262144)}) {
    SCOPED_TRACE(size);
    const std::vector<uint8_t> bytes = Pattern(size);
    RecordingStream stream(bytes);
    EXPECT_EQ(StreamContentDigest(stream), Md5Of(bytes.data(), size));
  }
}

TEST(ContentDigest, LargeStreamsAreDigestedByFourSamples) {
  struct Case {
    size_t size;
    uint64_t starts[4];
  } cases[] = {
      {262145, {0, 65536, 131072, 196608}},
      {20u << 20, {2064384, 6258688, 10452992, 14647296}},
  };
  // At 262145 bytes the samples lie end to end and leave out just the last byte, as 196608 + 65536
  // = 262144. At 20 MiB they lie 4194304 apart, each in the middle of its stretch: 2064384 + 32768
  // = 2097152, half of 4194304.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const std::vector<uint8_t> bytes = Pattern(c.size);
    RecordingStream stream(bytes);
    dng_md5_printer printer;
    for (uint64_t start : c.starts) printer.AddBytes(&bytes[start], 65536);
    EXPECT_EQ(StreamContentDigest(stream), printer.DigestResult());
    // Pattern repeats after 1 MiB, so samples 4 MiB apart hold the same bytes and the digest alone
    // cannot place them; the offsets read are compared as well. The set ignores order and repeats,
    // but a stray offset fails.
    std::set<uint64_t> starts;
    for (auto [offset, count] : stream.reads) {
      starts.insert(offset);
      EXPECT_EQ(count, 65536u);
    }
    EXPECT_EQ(starts,
              std::set<uint64_t>(std::begin(c.starts), std::end(c.starts)));
  }
}

// A little-endian TIFF of `size` bytes whose first directory holds one
// entry: tag, type, count and an offset to 16 marked bytes.
std::vector<uint8_t> Tiff(bool bigEndian, uint16_t magic, uint16_t tag,
                          uint16_t type, uint32_t count) {
  // The header points to a directory at 8 with two entries: ImageWidth at 10 and the entry under
  // test at 22, whose value offset at 30 points to 100.
  std::vector<uint8_t> b(4096, 0);
  // Big-endian puts the high byte first: 50781 is 0xC65D and is stored as C6 5D, or as 5D C6 in
  // little-endian.
  auto put16 = [&](size_t at, uint16_t v) {
    b[at] = uint8_t(bigEndian ? v >> 8 : v);
    b[at + 1] = uint8_t(bigEndian ? v : v >> 8);
  };
  auto put32 = [&](size_t at, uint32_t v) {
    put16(at, uint16_t(bigEndian ? v >> 16 : v));
    put16(at + 2, uint16_t(bigEndian ? v : v >> 16));
  };
  b[0] = b[1] = bigEndian ? 'M' : 'I';
  put16(2, magic);
  put32(4, 8);
  put16(8, 2);
  put16(10, 256);  // ImageWidth first
  put16(12, 3);
  put32(14, 1);
  put32(18, 64);
  put16(22, tag);
  put16(24, type);
  put32(26, count);
  put32(30, 100);
  for (int i = 0; i < 16; ++i) b[100 + i] = uint8_t(0xA0 + i);
  return b;
}

TEST(ContentDigest, AStoredRawDataIdentifierIsPreferred) {
  dng_md5_fingerprint stored;
  for (int i = 0; i < 16; ++i) stored.data[i] = uint8_t(0xA0 + i);
  // Type, count, tag and magic are each changed alone from the first case, and each change is
  // enough to fall back to the content digest. The inputs are all under 262144 bytes, so that is
  // the MD5 of the whole.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool usesStored;
  } cases[] = {
      {"II BYTE x 16", Tiff(false, 42, 50781, 1, 16), true},
      {"MM BYTE x 16", Tiff(true, 42, 50781, 1, 16), true},
      {"UNDEFINED type", Tiff(false, 42, 50781, 7, 16), false},
      {"count 15", Tiff(false, 42, 50781, 1, 15), false},
      {"other tag", Tiff(false, 42, 50780, 1, 16), false},
      {"magic 43", Tiff(false, 43, 50781, 1, 16), false},
      {"not TIFF", std::vector<uint8_t>(300, 'x'), false},
      {"too short", std::vector<uint8_t>{'I', 'I', 42}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingStream stream(c.bytes);
    const dng_md5_fingerprint digest = StreamDigest(stream, true);
    if (c.usesStored) {
      EXPECT_EQ(digest, stored);
    } else {
      EXPECT_EQ(digest, Md5Of(c.bytes.data(), c.bytes.size()));
    }
    // With false as the second argument the stored identifier is passed over even where it is
    // valid.
    RecordingStream again(c.bytes);
    EXPECT_EQ(StreamDigest(again, false),
              Md5Of(c.bytes.data(), c.bytes.size()));
  }
  // A directory offset past the end, and a value offset past the end.
  std::vector<uint8_t> broken = Tiff(false, 42, 50781, 1, 16);
  // Bytes 30 and 31 are the low half of the little-endian value offset, so 100 becomes 0xFFFF =
  // 65535, beyond the 4096 bytes. The answer is a null digest, not an exception.
  broken[30] = 0xFF;
  broken[31] = 0xFF;
  RecordingStream stream(broken);
  EXPECT_TRUE(ReadStoredRawDataDigest(stream).IsNull());
}

// A real file that counts the streams opened on it.
class CountingFile : public fk_base_file {
 public:
  using fk_base_file::fk_base_file;
  std::unique_ptr<dng_stream> OpenStream(uint32_t mode,
                                         uint32_t bufferSize) const override {
    ++opens;
    return fk_base_file::OpenStream(mode, bufferSize);
  }
  // Mutable because the const OpenStream counts in it.
  mutable uint32_t opens = 0;
};

TEST(ContentDigest, AFileIsReadOncePerIdentityWhileTheCacheExists) {
  fktest::EngineFolders folders;
  const std::string path = folders.dir() / "image.dng";
  const std::vector<uint8_t> bytes = Pattern(5000);
  fktest::WriteFile(path, std::string(bytes.begin(), bytes.end()));
  CountingFile file(path);

  // No cache: every call reads.
  EXPECT_EQ(FileContentDigest(file), Md5Of(bytes.data(), bytes.size()));
  EXPECT_EQ(FileContentDigest(file), Md5Of(bytes.data(), bytes.size()));
  EXPECT_EQ(file.opens, 2u);

  CreateFingerprintCache();
  ASSERT_TRUE(FingerprintCacheExists());
  // Counts from zero again, so that only the two calls made with the cache show: the first opens
  // the file, the second is answered without opening it.
  file.opens = 0;
  EXPECT_EQ(FileContentDigest(file), Md5Of(bytes.data(), bytes.size()));
  EXPECT_EQ(FileContentDigest(file), Md5Of(bytes.data(), bytes.size()));
  EXPECT_EQ(file.opens, 1u);
  DeleteFingerprintCache();
  EXPECT_FALSE(FingerprintCacheExists());

  // The identity is the path and both times, little-endian.
  dng_md5_printer printer;
  printer.AddBytes(path.data(), uint32_t(path.size()));
  // Creation time goes in before modification time, and swapping them would change the digest. The
  // shifts fix the byte order on any machine: 0x0102 becomes 02 01 and six zeros.
  for (uint64_t t : {file.CreationTime(), file.ModificationTime()}) {
    uint8_t le[8];
    for (int i = 0; i < 8; ++i) le[i] = uint8_t(t >> (8 * i));
    printer.AddBytes(le, 8);
  }
  EXPECT_EQ(FileIdentityDigest(file), printer.DigestResult());
}

TEST(ContentDigest, AMissingFileFails) {
  fktest::TempDir dir;
  fk_base_file file(dir / "none");
  EXPECT_THROW(ComputeFileDigest(file), dng_exception);
}

}  // namespace sniffer_digest_test
