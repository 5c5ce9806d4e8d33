// The raw-data JPEG encoder: quality levels, its sink, the DNG error codes
// of its failures, abort polling and the process-wide lock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <string>
#include <thread>

#include "dng/base/dng_abort_sniffer.h"
#include "dng/base/dng_exceptions.h"
#include "fk/pipe/fk_jpeg_quality.h"
#include "fk/pipe/fk_raw_jpeg_encoder.h"
#include "raw_jpeg_test_support.h"
#include "tests/mxjpeg/dct_filter_util.h"
#include "tests/mxjpeg/test_env.h"

namespace mxtest {
namespace raw_jpeg_encoder_test {

using MXJPEG::RawJPEGQualityForLevel;

// An exception of any other type passes through and fails the test, so a case that expects a code
// also shows that the encoder turned the failure into a DNG one. A normal return gives 0.
int32_t CodeOf(const std::function<void()>& work) {
  try {
    work();
  } catch (const dng_exception& e) {
    return e.ErrorCode();
  }
  return 0;
}

TEST(RawJPEGEncoder, QualityLevelsMapToTheirFactors) {
  // The factors do not fall steadily: level 7 goes back up from 0.5 to 0.65, where subsampling
  // ends. The comparison is exact, so the table must hold these same literals.
  const double factors[13] = {3.0,  2.4, 1.5,  1.3,  1.0,   0.76, 0.5,
                              0.65, 0.4, 0.25, 0.15, 0.075, 0.025};
  for (int level = 0; level <= 12; ++level) {
    EXPECT_EQ(RawJPEGQualityForLevel(level).qFactor, factors[level]) << level;
    EXPECT_EQ(RawJPEGQualityForLevel(level).subsample, level <= 6 ? 1 : 0)
        << level;
  }
}

TEST(RawJPEGEncoder, LevelsOutsideTheTableAreAProgramError) {
  const Image image = PatternImage(8, 8, 3);
  for (int level : {-1, 13, 1000}) {
    SCOPED_TRACE(level);
    EXPECT_EQ(CodeOf([&] { (void)RawJPEGQualityForLevel(level); }),
              dng_error_program);
    ImageEncoder encoder(image);
    EXPECT_EQ(CodeOf([&] {
                encoder.Encode(8, 8, 3, fk_jpeg_quality::FromLevel(level),
                               nullptr, 0, nullptr);
              }),
              dng_error_program);
    // No row was asked for, so the level is checked before coding starts.
    EXPECT_EQ(encoder.rowsGiven, 0u);
  }
}

TEST(RawJPEGEncoder, ARealQualityIsAProgramError) {
  const Image image = PatternImage(8, 8, 3);
  ImageEncoder encoder(image);
  EXPECT_EQ(CodeOf([&] {
              encoder.Encode(8, 8, 3, fk_jpeg_quality::FromReal(0.5), nullptr,
                             0, nullptr);
            }),
            dng_error_program);
  EXPECT_TRUE(encoder.out.empty());
}

TEST(RawJPEGEncoder, QualityValuesTurnIntoLevels) {
  // The cases fit value * 13 cut down to a whole number and held at 12: 0.5 gives 6.5 and so 6,
  // 0.0769 gives 0.9997 and so 0, 0.077 gives 1.001 and so 1, and 1.0 gives 13, held at 12.
  struct Case {
    double value;
    int32_t level;
  } cases[] = {{0.0, 0},  {0.5, 6},    {0.99, 12},
               {1.0, 12}, {0.0769, 0}, {0.077, 1}};
  for (const Case& c : cases)
    EXPECT_EQ(fk_jpeg_quality::LevelForReal(c.value), c.level) << c.value;
  // NaN compares false against both bounds, so a range check that looks for values below 0 or
  // above 1 would let it through.
  for (double bad : {-0.01, 1.01, std::nan("")})
    EXPECT_EQ(CodeOf([&] { (void)fk_jpeg_quality::LevelForReal(bad); }),
              dng_error_program)
        << bad;
  EXPECT_FALSE(fk_jpeg_quality::FromLevel(3).IsReal());
  EXPECT_EQ(fk_jpeg_quality::FromLevel(3).Level(), 3);
  EXPECT_TRUE(fk_jpeg_quality::FromReal(0.3).IsReal());
  EXPECT_EQ(CodeOf([] { (void)fk_jpeg_quality::FromReal(0.3).Level(); }),
            dng_error_program);
}

// The luminance table the filter writes for `qFactor` in style 0.
Bytes LuminanceDQT(double qFactor) {
  OpenFilter filter(Params(64, 64, 3, qFactor));
  const auto& dqt = filter.F().fDQT[0];
  return Bytes(dqt.begin(), dqt.end());
}

TEST(RawJPEGEncoder, LevelSixSubsamplesAndLevelSevenDoesNot) {
  const Image image = PatternImage(64, 64, 3);
  struct Case {
    int level;
    double qFactor;
    uint8_t lumaSampling;
  } cases[] = {{6, 0.5, 0x22}, {7, 0.65, 0x11}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    const StreamLayout layout = ReadLayout(RawEncode(image, c.level));
    // The frame header bytes start after the segment length: precision, height, width, component
    // count, first id, then the sampling at index 7. 0x22 is two by two luminance blocks to an
    // MCU, 0x11 is one.
    EXPECT_EQ(layout.segments.at(0xC0)[7], c.lumaSampling);
    const Bytes& dqt = layout.segments.at(0xDB);
    EXPECT_EQ(Bytes(dqt.begin() + 1, dqt.begin() + 65),
              LuminanceDQT(c.qFactor));
    // Index 7 is the high byte of the first flags word, after the five-letter tag and a two-byte
    // version.
    EXPECT_EQ(layout.segments.at(0xEE)[7], c.lumaSampling == 0x22 ? 0x80 : 0);
  }
}

TEST(RawJPEGEncoder, GreyKeepsTheBlendBitAtTheSubsamplingLevels) {
  const Image grey = PatternImage(24, 16, 1);
  for (int level = 0; level <= 12; ++level) {
    SCOPED_TRACE(level);
    const StreamLayout layout = ReadLayout(RawEncode(grey, level));
    const Bytes& app14 = layout.segments.at(0xEE);
    EXPECT_EQ(app14[7], level <= 6 ? 0x80 : 0x00);
    EXPECT_EQ(app14[11], 0);  // no transform
    // Eight bits, height 16, width 24, one component with id 1, sampling 1x1 and quantization
    // table 0: the sampling stays 1x1 even at the levels that set the flag.
    EXPECT_EQ(layout.segments.at(0xC0),
              (Bytes{8, 0, 16, 0, 24, 1, 1, 0x11, 0}));
  }
}

TEST(RawJPEGEncoder, TwoColoursAreCodedPlain) {
  const Image image = PatternImage(16, 16, 2);
  const StreamLayout layout = ReadLayout(RawEncode(image, 3));
  // Level 3 subsamples three-plane images, but here both components keep 1x1 sampling and share
  // quantization table 0.
  EXPECT_EQ(layout.segments.at(0xC0),
            (Bytes{8, 0, 16, 0, 16, 2, 1, 0x11, 0, 2, 0x11, 0}));
}

TEST(RawJPEGEncoder, MarkerDataFollowsSOI) {
  const Image image = PatternImage(8, 8, 3);
  // A whole COM segment: its length of 5 counts the two length bytes and the three letters. Encode
  // copies it through unchanged.
  const Bytes com = {0xFF, 0xFE, 0x00, 0x05, 'r', 'a', 'w'};
  ImageEncoder encoder(image);
  encoder.Encode(8, 8, 3, fk_jpeg_quality::FromLevel(4), com.data(),
                 uint32_t(com.size()), nullptr);
  ASSERT_GT(encoder.out.size(), 9u);
  EXPECT_EQ(Bytes(encoder.out.begin() + 2, encoder.out.begin() + 9), com);
}

// Noise codes to far more than one sink buffer.
Image Noise(int width, int height) {
  Image image = MakeImage(width, height, 3);
  uint32_t state = 99;
  for (uint8_t& s : image.pixels) {
    state = state * 1664525u + 1013904223u;
    s = uint8_t(state >> 24);
  }
  return image;
}

TEST(RawJPEGEncoder, AWriterFailureSurfacesAfterTheRowThatFilledTheSink) {
  const Image image = Noise(128, 128);
  // DNG exceptions keep their own code on the way out; an exception of another type is reported as
  // a write failure.
  struct Case {
    std::function<void()> fail;
    int32_t code;
  } cases[] = {
      {[] { throw dng_exception(200007); }, 200007},
      {[] { ThrowEndOfFile(); }, dng_error_past_end},
      {[] { throw std::runtime_error("disk gone"); }, dng_error_write_failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    ImageEncoder encoder(image);
    uint32_t rowsAtFlush = 0;
    int flushes = 0;
    encoder.onWrite = [&](uint32_t rows) {
      ++flushes;
      rowsAtFlush = rows;
      c.fail();
    };
    EXPECT_EQ(CodeOf([&] {
                encoder.Encode(128, 128, 3, fk_jpeg_quality::FromLevel(12),
                               nullptr, 0, nullptr);
              }),
              c.code);
    // One flush means the failed sink was not written to again, not even by a closing flush.
    EXPECT_EQ(flushes, 1);
    EXPECT_GT(rowsAtFlush, 0u);
    EXPECT_LT(rowsAtFlush, 128u);
    // No further row is fetched once the flush has failed, and the encoder keeps the code for
    // ErrorCode.
    EXPECT_EQ(encoder.rowsGiven, rowsAtFlush);
    EXPECT_EQ(encoder.ErrorCode(), c.code);
  }
}

TEST(RawJPEGEncoder, AFailingLastFlushIsNotASuccess) {
  // All of a small image's bytes go out in the final flush.
  const Image image = PatternImage(16, 16, 3);
  ImageEncoder encoder(image);
  encoder.onWrite = [](uint32_t) { throw dng_exception(100009); };
  EXPECT_EQ(CodeOf([&] {
              encoder.Encode(16, 16, 3, fk_jpeg_quality::FromLevel(6), nullptr,
                             0, nullptr);
            }),
            100009);
  // All 16 rows had been taken, so it is the result of the closing flush that has to tell the
  // caller about the failure.
  EXPECT_EQ(encoder.rowsGiven, 16u);
}

// Cancels on the poll whose number is given; a number larger than the polls made turns it into a
// plain counter.
class StopAfter : public dng_abort_sniffer {
 public:
  explicit StopAfter(int polls) : left_(polls) {}
  void CheckForAbort() override {
    ++polls;
    if (--left_ == 0) ThrowCancelled();
  }
  int polls = 0;

 private:
  int left_;
};

TEST(RawJPEGEncoder, AnAbortRequestStopsAfterTheCurrentRow) {
  const Image image = PatternImage(32, 40, 3);
  ImageEncoder encoder(image);
  StopAfter sniffer(3);
  EXPECT_EQ(CodeOf([&] {
              encoder.Encode(40, 32, 3, fk_jpeg_quality::FromLevel(5), nullptr,
                             0, &sniffer);
            }),
            dng_error_cancelled);
  EXPECT_EQ(sniffer.polls, 3);
  // The poll follows the row fetch: were it made before, the third poll would stop the encode with
  // two rows taken.
  EXPECT_EQ(encoder.rowsGiven, 3u);
}

TEST(RawJPEGEncoder, ASniffedEncodePollsOncePerRow) {
  const Image image = PatternImage(20, 11, 1);
  ImageEncoder encoder(image);
  StopAfter sniffer(1000);
  encoder.Encode(11, 20, 1, fk_jpeg_quality::FromLevel(9), nullptr, 0,
                 &sniffer);
  // PatternImage takes the width first and Encode the height, so 11 is the row count.
  EXPECT_EQ(sniffer.polls, 11);
  EXPECT_EQ(ReferenceDecode(encoder.out).height, 11);
}

TEST(RawJPEGEncoder, ASecondEncoderWaitsForTheFirstToBeDestroyed) {
  const Image image = PatternImage(8, 8, 3);
  auto first = std::make_unique<ImageEncoder>(image);
  // starting is set before the constructor that may block, so the main thread knows the other one
  // is running before it begins to wait.
  std::atomic<bool> starting{false}, constructed{false};
  std::thread other([&] {
    starting = true;
    ImageEncoder second(image);
    constructed = true;
    second.Encode(8, 8, 3, fk_jpeg_quality::FromLevel(2), nullptr, 0, nullptr);
  });
  while (!starting) std::this_thread::yield();
  // Give the other thread time to reach the lock; it must not pass it.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // A slow second thread can hide a missing lock here, but it cannot make this check fail.
  EXPECT_FALSE(constructed);
  first->Encode(8, 8, 3, fk_jpeg_quality::FromLevel(2), nullptr, 0, nullptr);
  // Finishing Encode does not free the lock; destroying the encoder does.
  EXPECT_FALSE(constructed);
  first.reset();
  other.join();
  EXPECT_TRUE(constructed);
}

TEST(RawJPEGEncoder, OneThreadMayHoldTwoEncoders) {
  // The lock is re-entrant for its holder.
  const Image image = PatternImage(8, 8, 1);
  ImageEncoder outer(image);
  {
    ImageEncoder inner(image);
    inner.Encode(8, 8, 1, fk_jpeg_quality::FromLevel(0), nullptr, 0, nullptr);
  }
  outer.Encode(8, 8, 1, fk_jpeg_quality::FromLevel(0), nullptr, 0, nullptr);
  // RawEncode builds a further encoder while outer still holds the lock, and equal bytes show that
  // the inner encode left no trace in outer's output.
  EXPECT_EQ(outer.out, RawEncode(image, 0));
}

TEST(RawJPEGEncoder, AnUncodableCoefficientIsAWriteError) {
  // A checkerboard at level 0 needs an AC size its table lacks.
  Image board = MakeImage(16, 16, 1);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) board.At(x, y, 0) = ((x + y) & 1) ? 255 : 0;
  EXPECT_EQ(CodeOf([&] { (void)RawEncode(board, 0); }), dng_error_write_failed);
  EXPECT_EQ(CodeOf([&] { (void)RawEncode(board, 8); }), 0);
}

TEST(RawJPEGEncoder, SinkBufferPassesOnFullBuffersAndFailsAfterAnError) {
  const Image image = PatternImage(8, 8, 1);
  ImageEncoder encoder(image);
  std::vector<uint8_t> storage(MXJPEG::JPEGSinkBuffer::kCapacity + 2);
  MXJPEG::JPEGSinkBuffer sink(encoder, storage.data());
  for (int i = 0; i < MXJPEG::JPEGSinkBuffer::kCapacity; ++i)
    EXPECT_EQ(sink.Put(uint8_t(i)), uint8_t(i));
  EXPECT_TRUE(encoder.out.empty());
  EXPECT_EQ(sink.Put(7), 7);  // flushes the full buffer first
  EXPECT_EQ(encoder.out.size(), size_t(MXJPEG::JPEGSinkBuffer::kCapacity));
  encoder.onWrite = [](uint32_t) { throw dng_exception(100011); };
  // The 7 is still pending, so this flush reaches the throwing hook. The exception stays inside:
  // the sink sets its error mark and the encoder keeps the code.
  sink.Flush();
  EXPECT_EQ(sink.fError, 1);
  EXPECT_EQ(encoder.ErrorCode(), 100011);
  EXPECT_EQ(sink.Overflow(1), -1);
  EXPECT_EQ(sink.Fill(), -1);
}

TEST(RawJPEGEncoder, SinkEndMarkStopsIt) {
  const Image image = PatternImage(8, 8, 1);
  ImageEncoder encoder(image);
  std::vector<uint8_t> storage(MXJPEG::JPEGSinkBuffer::kCapacity + 2);
  MXJPEG::JPEGSinkBuffer sink(encoder, storage.data());
  // A -1 in place of a byte is the end mark. It leaves no free space, and a later Put is refused.
  EXPECT_EQ(sink.Overflow(-1), -1);
  EXPECT_EQ(sink.fEnd, 1);
  EXPECT_EQ(sink.fFree, 0);
  EXPECT_EQ(sink.Put(3), -1);
}

}  // namespace raw_jpeg_encoder_test
}  // namespace mxtest
