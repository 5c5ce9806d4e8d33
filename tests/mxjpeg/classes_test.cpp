// The object layer: callback classes over their records, decoder objects
// that throw the status and the once-only table set-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <thread>

#include "encode_test_util.h"
#include "jpeg_test_util.h"
#include "mxjpeg/decoder/color_convert.h"
#include "mxjpeg/mxjpeg_classes.h"
#include "test_env.h"

namespace mxtest {
namespace classes_test {

// Exercises the codec through its C++ objects, where a failure arrives as an exception carrying a
// status code instead of a return value. CodeOf turns such an exception back into a number that
// tests can compare. Small callback classes stand in for a client: they feed bytes, hand out image
// memory and count their calls, so a test can check the pixels and also how often each callback
// ran. Decoding takes its input from a Reader and stores through a TiledContentWriter, while
// encoding pulls pixels from a TiledContentReader and sends bytes to a Writer.
class Classes : public CodecTest {};

MXJPEGDecodeOptions Defaults() {
  MXJPEGDecodeOptions options;
  MXJPEGDecodeOptionsInitDefault(&options);
  return options;
}

// Returns 0 when nothing is thrown. An exception of another type is not caught here and fails the
// calling test.
int32_t CodeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const MXJPEG::Exception& e) {
    return e.GetCode();
  }
  return 0;
}

TEST_F(Classes, ADecoderOverDataWithoutAFrameThrowsNoFrame) {
  const Bytes junk = {1, 2, 3, 4, 5};
  MXJPEG::Decoder decoder(junk.data(), uint32_t(junk.size()), Defaults(), 0,
                          nullptr);
  // The constructor ran outside CodeOf, so it has to accept the junk; the missing frame is
  // reported only when the header is read.
  const int32_t code = CodeOf([&] { decoder.ReadHeader(nullptr); });
  EXPECT_EQ(code, MXJPEGErrorNoFrame);
}

TEST_F(Classes, ATruncatedStreamInStrictModeThrowsPrematureEnd) {
  const Bytes full = ReferenceEncode(PatternImage(64, 64, 3));
  const Bytes cut(full.begin(), full.begin() + long(full.size() * 2 / 3));
  MXJPEG::Decoder decoder(cut.data(), uint32_t(cut.size()), Defaults(), 0,
                          nullptr);
  std::vector<uint8_t> pixels(64 * 64 * 3);
  MXJPEGImageContent content = {};
  // Interleaved RGB: sample p of pixel (x, y) lies at 192 * y + 3 * x + p, so the planes start one
  // byte apart.
  for (int p = 0; p < 3; ++p) content.planes[p] = pixels.data() + p;
  content.columnStep = 3;
  content.rowStep = 192;
  content.planeCount = 3;
  const int32_t code =
      CodeOf([&] { decoder.ReadContent(MXJPEGColorSpaceRGB, content); });
  // A warning code is thrown here because no handler was given to accept it.
  // TheWarningHandlerObjectDecidesOnWarnings decodes a cut stream with a handler and carries on.
  EXPECT_EQ(code, MXJPEGWarningPrematureEnd);
}

TEST_F(Classes, AFailedConstructionThrowsAndLeavesNothing) {
  // The lambda must contain the construction itself, since the constructor is what throws; no
  // object then exists and no destructor runs.
  EXPECT_EQ(CodeOf([] {
              MXJPEG::Decoder decoder(nullptr, 10, Defaults(), 0, nullptr);
            }),
            MXJPEGErrorBadArgument);
}

// The callback classes in use: a reader over bytes, a writer into one
// image, a metadata handler and a warning handler.
class BytesReader : public MXJPEG::Reader {
 public:
  explicit BytesReader(const Bytes& b) : bytes(b) {}
  bool Skip(uint32_t count) override {
    // Compares with what is left instead of adding to position, so a huge count cannot wrap
    // around. A refused skip leaves position where it was.
    if (count > bytes.size() - position) return false;
    position += count;
    return true;
  }
  bool Read(void* buffer, uint32_t count, int32_t* got) override {
    const size_t n = std::min<size_t>(count, bytes.size() - position);
    std::memcpy(buffer, bytes.data() + position, n);
    position += n;
    *got = int32_t(n);
    // False means the end has been reached, and it can come together with data: reading 10 bytes
    // of a 10-byte buffer sets the count to 10 and returns false.
    return position < bytes.size();
  }
  void Close() override { ++closes; }
  // A reference, not a copy: the caller's bytes must outlive the reader and stay unchanged while
  // it is in use.
  const Bytes& bytes;
  size_t position = 0;
  int closes = 0;
};

class ImageWriter : public MXJPEG::TiledContentWriter {
 public:
  Image image;
  int begins = 0, puts = 0, ends = 0;
  bool Begin(int32_t, int32_t) override {
    ++begins;
    return true;
  }
  bool GetContent(MXJPEGRect rect, MXJPEGImageContent* out) override {
    // Points the decoder straight at the image's memory, so PutContent has nothing to copy and
    // only counts. The image must have its full size before decoding starts.
    PointAtBand(image, rect, out);
    return true;
  }
  bool PutContent(MXJPEGRect, MXJPEGImageContent) override {
    ++puts;
    return true;
  }
  void End() override { ++ends; }
};

class AppCollector : public MXJPEG::MetaDataHandler {
 public:
  Bytes buffer;
  std::vector<int32_t> indexes;
  bool complete = false;
  void GetBuffer(int32_t index, int32_t length, void** out) override {
    indexes.push_back(index);
    // A later segment replaces the contents, and may move the storage, so only the last segment's
    // bytes remain, while indexes keeps one entry for each call.
    buffer.assign(size_t(length), 0);
    *out = buffer.data();
  }
  void PutData(int32_t, int32_t, void*, bool whole) override {
    complete = whole;
  }
};

class Tolerant : public MXJPEG::WarningHandler {
 public:
  std::vector<int32_t> codes;
  bool Warning(int32_t code) override {
    codes.push_back(code);
    // True accepts the warning and lets decoding continue.
    return true;
  }
};

TEST_F(Classes, CallbackObjectsDecodeAsTheFlatInterface) {
  const Image source = PatternImage(50, 30, 3);
  Bytes jpeg = ReferenceEncode(source);
  StreamBuilder app;
  app.Segment(0xE5, {9, 8, 7});
  // Places an APP5 segment ahead of the first quantisation table, where ReadHeader meets it.
  jpeg = Insert(jpeg, FindMarker(jpeg, 0xDB), app.bytes);
  BytesReader reader(jpeg);
  Tolerant warnings;
  MXJPEG::Decoder decoder(reader, Defaults(), 1, &warnings);
  AppCollector apps;
  const MXJPEGHeader header = decoder.ReadHeader(&apps);
  EXPECT_EQ(header.width, 50);
  EXPECT_EQ(header.height, 30);
  EXPECT_EQ(header.components, 3);
  EXPECT_EQ(apps.buffer, (Bytes{9, 8, 7}));
  EXPECT_TRUE(apps.complete);
  ImageWriter writer;
  writer.image = MakeImage(50, 30, 3);
  decoder.ReadTiledContent(MXJPEGColorSpaceRGB, writer);
  EXPECT_EQ(writer.begins, 1);
  // The 30 rows arrive in two bands, not as one whole image.
  EXPECT_EQ(writer.puts, 2);
  EXPECT_EQ(writer.ends, 1);
  // Equality is exact although JPEG is lossy, because both sides decode the same stream.
  EXPECT_EQ(writer.image.pixels, Decode(jpeg).image.pixels);
  EXPECT_EQ(reader.closes, 0);  // the codec never closes
  EXPECT_TRUE(warnings.codes.empty());
}

TEST_F(Classes, TheWarningHandlerObjectDecidesOnWarnings) {
  const Bytes full = ReferenceEncode(PatternImage(64, 64, 3));
  const Bytes cut(full.begin(), full.begin() + long(full.size() / 2));
  Tolerant warnings;
  MXJPEG::Decoder decoder(cut.data(), uint32_t(cut.size()), Defaults(), 1,
                          &warnings);
  ImageWriter writer;
  writer.image = MakeImage(64, 64, 3);
  decoder.ReadHeader(nullptr);
  decoder.ReadTiledContent(MXJPEGColorSpaceRGB, writer);
  // Must stop the test when empty, since the next line reads the first element.
  ASSERT_FALSE(warnings.codes.empty());
  EXPECT_EQ(warnings.codes[0], MXJPEGWarningPrematureEnd);
}

TEST_F(Classes, DecoderTablesAreBuiltOnceFromManyThreads) {
  const int32_t before = MXJPEG::DecoderTableBuilds();
  auto round = [] {
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
      threads.emplace_back([] { MXJPEG::InitializeJPEGDecoderOnce(); });
    for (std::thread& t : threads) t.join();
  };
  round();
  const int32_t after = MXJPEG::DecoderTableBuilds();
  // At most one, not exactly one: earlier tests in the same process may already have built the
  // tables, which leaves a difference of 0.
  EXPECT_LE(after - before, 1);
  round();
  EXPECT_EQ(MXJPEG::DecoderTableBuilds(), after);
  // The tables it built decode.
  const Bytes jpeg = ReferenceEncode(PatternImage(20, 20, 3));
  EXPECT_EQ(Decode(jpeg).status, 0);
}

class BytesWriter : public MXJPEG::Writer {
 public:
  Bytes bytes;
  int finishes = 0;
  int32_t Write(const uint8_t* data, int32_t length, int32_t zero) override {
    EXPECT_EQ(zero, 0);
    bytes.insert(bytes.end(), data, data + length);
    // Returning the full length reports that all the bytes were taken.
    return length;
  }
  void Finish() override { ++finishes; }
};

class ImageSource : public MXJPEG::TiledContentReader {
 public:
  Image image;
  bool refuse = false;
  int begins = 0, ends = 0;
  bool Begin(int32_t, int32_t) override {
    ++begins;
    return true;
  }
  bool GetContent(MXJPEGRect rect, MXJPEGImageContent* out) override {
    PointAtBand(image, rect, out);
    // The band is filled in even when refusing; the return value alone carries the refusal.
    return !refuse;
  }
  void End() override { ++ends; }
};

MXJPEGEncodeOptions EncodeDefaults() {
  MXJPEGEncodeOptions options;
  MXJPEGEncodeOptionsInitDefault(&options);
  return options;
}

TEST_F(Classes, EncoderObjectsWriteThroughTheirCallbackObjects) {
  BytesWriter writer;
  ImageSource source;
  source.image = PatternImage(40, 30, 3);
  {
    // The inner scope destroys the encoder before the counters and bytes are examined.
    MXJPEG::Encoder encoder(writer, EncodeDefaults());
    const uint8_t exif[] = {'E', 'x', 'i', 'f', 0, 0};
    encoder.WriteMetaData({exif, 6, 1, 0});
    encoder.WriteTiledContent(HeaderOf(source.image), source);
    // Metadata has to precede the content, so the same call that succeeded above now throws.
    EXPECT_EQ(CodeOf([&] {
                encoder.WriteMetaData({exif, 6, 1, 0});
              }),
              MXJPEGErrorMetaDataAfterContent);
  }
  EXPECT_EQ(source.begins, 1);
  EXPECT_EQ(source.ends, 1);
  // Exactly once, even with the rejected call and the encoder's destruction after the content.
  EXPECT_EQ(writer.finishes, 1);
  const Decoded back = Decode(writer.bytes);
  ASSERT_EQ(back.status, 0);
  EXPECT_GE(PSNR(back.image, source.image), 30.0);
  EXPECT_NE(FindMarker(writer.bytes, 0xE1), std::string::npos);
}

TEST_F(Classes, ARefusingSourceThrowsClientAbort) {
  BytesWriter writer;
  ImageSource source;
  source.image = PatternImage(16, 16, 1);
  source.refuse = true;
  MXJPEG::Encoder encoder(writer, EncodeDefaults());
  const int32_t code = CodeOf(
      [&] { encoder.WriteTiledContent(HeaderOf(source.image), source); });
  EXPECT_EQ(code, MXJPEGErrorClientAbort);
  // The stream is still closed with an end-of-image marker after the abort. The encoder is alive
  // at this point, so its destructor did not write it.
  EXPECT_EQ(writer.bytes.back(), 0xD9);
}

TEST_F(Classes, TheRotateFunctionTurnsThroughTheObjects) {
  Image im = PatternImage(32, 16, 1);
  BytesWriter first;
  {
    MXJPEG::Encoder encoder(first, EncodeDefaults());
    MXJPEGImageContent content = {};
    content.planes[0] = im.pixels.data();
    content.columnStep = 1;
    content.rowStep = im.width;
    content.planeCount = 1;
    encoder.WriteContent(HeaderOf(im), content);
  }
  BytesReader reader(first.bytes);
  BytesWriter turned;
  MXJPEGRotateOptions options;
  MXJPEGRotateOptionsInitDefault(&options);
  MXJPEG::RotateImage(reader, turned, options);
  const Decoded back = Decode(turned.bytes);
  ASSERT_EQ(back.status, 0);
  // Width and height swap, so the default options make a quarter turn.
  EXPECT_EQ(back.header.width, 16);
  EXPECT_EQ(back.header.height, 32);
  options.rotation = 4;
  // The first reader has been consumed, so the failing call gets a fresh one.
  BytesReader again(first.bytes);
  EXPECT_EQ(CodeOf([&] { MXJPEG::RotateImage(again, turned, options); }),
            MXJPEGErrorBadArgument);
  // The bad rotation is rejected before a single input byte is read.
  EXPECT_EQ(again.position, 0u);
}

}  // namespace classes_test
}  // namespace mxtest
