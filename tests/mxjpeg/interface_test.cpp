// The flat interface: option defaults, handles, output requests, the
// memory reader and the content mapping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "jpeg_test_util.h"
#include "mxjpeg/memory_reader.h"
#include "test_env.h"

namespace mxtest {
namespace interface_test {

// Adds nothing to CodecTest; it only gives these tests a suite name of their own.
class Interface : public CodecTest {};

TEST_F(Interface, OptionDefaultsLeaveReservedBytesAlone) {
  MXJPEGDecodeOptions d;
  // The fill shows which bytes the call writes: both scales must become 1 while reserved[0] still
  // reads 0xAB.
  std::memset(&d, 0xAB, sizeof d);
  EXPECT_EQ(MXJPEGDecodeOptionsInitDefault(&d), 0);
  EXPECT_EQ(d.horizontalScale, 1);
  EXPECT_EQ(d.verticalScale, 1);
  EXPECT_EQ(d.reserved[0], 0xAB);
  MXJPEGEncodeOptions e;
  EXPECT_EQ(MXJPEGEncodeOptionsInitDefault(&e), 0);
  EXPECT_EQ(e.quality, 8);
  EXPECT_EQ(e.mode, 0);
  EXPECT_EQ(e.huffmanMode, 0);
  MXJPEGRotateOptions r;
  // The same check with a nested record: the embedded encode options get their defaults of 8, 0
  // and 0, and reserved[3] keeps 0xCD.
  std::memset(&r, 0xCD, sizeof r);
  EXPECT_EQ(MXJPEGRotateOptionsInitDefault(&r), 0);
  EXPECT_EQ(r.rotation, MXJPEGRotateClockwise);
  EXPECT_EQ(r.encodeOptions.quality, 8);
  EXPECT_EQ(r.encodeOptions.mode, 0);
  EXPECT_EQ(r.encodeOptions.huffmanMode, 0);
  EXPECT_EQ(r.reserved[3], 0xCD);
  EXPECT_EQ(MXJPEGDecodeOptionsInitDefault(nullptr), MXJPEGErrorBadArgument);
  EXPECT_EQ(MXJPEGEncodeOptionsInitDefault(nullptr), MXJPEGErrorBadArgument);
  EXPECT_EQ(MXJPEGRotateOptionsInitDefault(nullptr), MXJPEGErrorBadArgument);
  EXPECT_EQ(MXJPEGLibInit(), 0);
  MXJPEGLibTerminate();
}

TEST_F(Interface, NullHandlesAndRecordsAreRefused) {
  MXJPEGHeader header;
  // Releasing null counts as success, unlike the read calls below, which refuse a null decoder.
  EXPECT_EQ(MXJPEGDecoderRelease(nullptr), 0);
  EXPECT_EQ(MXJPEGDecoderReadHeader(nullptr, nullptr, &header),
            MXJPEGErrorBadArgument);
  EXPECT_EQ(MXJPEGDecoderReadTiledContent(nullptr, 1, {}),
            MXJPEGErrorBadArgument);
  EXPECT_EQ(MXJPEGDecoderReadContent(nullptr, 1, {}), MXJPEGErrorBadArgument);
  const Bytes jpeg = TinyGray(8, 8);
  MXJPEGDecoder* decoder = OpenDecoder(jpeg);
  ASSERT_NE(decoder, nullptr);
  // The null record causes this refusal. The null second argument does not, since other header
  // calls here pass it too and get 0.
  EXPECT_EQ(MXJPEGDecoderReadHeader(decoder, nullptr, nullptr),
            MXJPEGErrorBadArgument);
  EXPECT_EQ(MXJPEGDecoderRelease(decoder), 0);
}

// Streams without a supported frame, as the table gives them.
TEST_F(Interface, StreamsWithoutAFrameGiveNoFrame) {
  StreamBuilder noFrame;
  noFrame.Marker(0xD8);
  noFrame.Segment(0xDB, FlatQuantBody(0, 1));
  noFrame.Marker(0xD9);
  // The C3 frame comes first, and the C0 frame behind it must not rescue the stream.
  StreamBuilder lossless;
  lossless.Marker(0xD8);
  lossless.Segment(0xC3, FrameBody(8, 8, {{1, 0x11, 0}}));
  lossless.Segment(0xC0, FrameBody(8, 8, {{1, 0x11, 0}}));
  lossless.Marker(0xD9);
  // Even the empty stream must get a decoder: Decode reports MXJPEGErrorNoMemory when none can be
  // made, and that would fail the check.
  for (const Bytes& jpeg : {noFrame.bytes, lossless.bytes, Bytes{}}) {
    EXPECT_EQ(Decode(jpeg).status, MXJPEGErrorNoFrame);
  }
}

TEST_F(Interface, ASecondHeaderCallReturnsZeroAndLeavesTheRecord) {
  const Bytes jpeg = TinyGray(16, 8);
  MXJPEGDecoder* decoder = OpenDecoder(jpeg);
  ASSERT_NE(decoder, nullptr);
  MXJPEGHeader first = {};
  ASSERT_EQ(MXJPEGDecoderReadHeader(decoder, nullptr, &first), 0);
  EXPECT_EQ(first.width, 16);
  EXPECT_EQ(first.height, 8);
  EXPECT_EQ(first.components, 1);
  EXPECT_EQ(first.colorSpace, MXJPEGColorSpaceGray);
  MXJPEGHeader second;
  // The fill makes untouched fields recognisable: two 0x5A bytes read as 0x5A5A in width, four as
  // 0x5A5A5A5A in colorSpace.
  std::memset(&second, 0x5A, sizeof second);
  EXPECT_EQ(MXJPEGDecoderReadHeader(decoder, nullptr, &second), 0);
  EXPECT_EQ(second.width, 0x5A5A);
  EXPECT_EQ(second.colorSpace, 0x5A5A5A5A);
  MXJPEGDecoderRelease(decoder);
}

TEST_F(Interface, OutputCodesThatNameNothingAreRefusedBeforeAnyRead) {
  const Bytes jpeg = TinyGray(8, 8);
  for (int32_t code : {3, 7, -1, 100}) {
    // A fresh counter for each code, made before the decoder, so the zero counts below cover
    // creation as well as the refused request.
    CountingReader counter;
    counter.bytes = &jpeg;
    MXJPEGDecodeOptions options;
    MXJPEGDecodeOptionsInitDefault(&options);
    MXJPEGDecoder* decoder = nullptr;
    ASSERT_EQ(
        MXJPEGDecoderCreate(counter.Record(), options, 0, nullptr, &decoder),
        0);
    EXPECT_EQ(MXJPEGDecoderReadTiledContent(decoder, code, {}),
              MXJPEGErrorBadArgument);
    EXPECT_EQ(counter.reads, 0);
    EXPECT_EQ(counter.skips, 0);
    MXJPEGDecoderRelease(decoder);
  }
}

TEST_F(Interface, OutputZeroChoosesByComponentCount) {
  struct Case {
    int planes;
    int32_t expected;
  };
  for (const Case& c :
       {Case{1, MXJPEGColorSpaceGray}, Case{3, MXJPEGColorSpaceRGB},
        Case{4, MXJPEGColorSpaceCMYK}}) {
    SCOPED_TRACE(c.planes);
    const Bytes jpeg = ReferenceEncode(PatternImage(24, 16, c.planes));
    // Decode hands the zero request through unchanged and uses the component count only to size
    // its buffer, so the decoder itself makes the choice. Equal pixels then show that it chose the
    // named space.
    const Decoded chosen = Decode(jpeg, {MXJPEGColorSpaceUnknown});
    const Decoded named = Decode(jpeg, {c.expected});
    ASSERT_EQ(chosen.status, 0);
    ASSERT_EQ(named.status, 0);
    EXPECT_EQ(chosen.image.pixels, named.image.pixels);
  }
}

// The Part let these return 0 with nothing written; they are refused.
TEST_F(Interface, OutputsTheComponentsCannotGiveAreRefused) {
  struct Case {
    int planes;
    int32_t space;
  };
  for (const Case& c :
       {Case{1, MXJPEGColorSpaceUntransformed}, Case{1, MXJPEGColorSpaceCMYK},
        Case{3, MXJPEGColorSpaceCMYK}, Case{4, MXJPEGColorSpaceGray},
        Case{4, MXJPEGColorSpaceUntransformed}}) {
    SCOPED_TRACE(testing::Message() << c.planes << " as " << c.space);
    const Bytes jpeg = ReferenceEncode(PatternImage(16, 16, c.planes));
    MXJPEGDecoder* decoder = OpenDecoder(jpeg);
    ASSERT_NE(decoder, nullptr);
    // Four interleaved planes of 16 by 16 samples take 1024 bytes, 64 to a row, which is room for
    // the widest space asked for here. The 0x77 fill shows afterwards that a refused request wrote
    // nothing.
    std::vector<uint8_t> buffer(16 * 16 * 4, 0x77);
    MXJPEGImageContent content = {};
    for (int p = 0; p < 4; ++p) content.planes[p] = buffer.data() + p;
    content.columnStep = 4;
    content.rowStep = 64;
    content.planeCount = 4;
    EXPECT_EQ(MXJPEGDecoderReadContent(decoder, c.space, content),
              MXJPEGErrorBadArgument);
    EXPECT_EQ(buffer, std::vector<uint8_t>(16 * 16 * 4, 0x77));
    MXJPEGDecoderRelease(decoder);
  }
  // Two components give nothing at all.
  StreamBuilder two;
  two.Marker(0xD8);
  two.Segment(0xC0, FrameBody(8, 8, {{1, 0x11, 0}, {2, 0x11, 0}}));
  two.Segment(0xDA, ScanBody({{1, 0}, {2, 0}}, 0, 63, 0));
  two.Marker(0xD9);
  // Two components match neither one nor four, so Decode sizes a three-plane buffer and leaves the
  // refusal to the decoder.
  const Decoded d = Decode(two.bytes, {MXJPEGColorSpaceUnknown});
  EXPECT_EQ(d.header.colorSpace, MXJPEGColorSpaceUnknown);
  EXPECT_EQ(d.status, MXJPEGErrorBadArgument);
}

TEST_F(Interface, MemoryReaderHandsOutAtMost1024BytesAndSaysWhenDone) {
  Bytes data(2500);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7);
  // The state is on the heap and goes to close as the last step; nothing here touches it after
  // that.
  auto* state = new MXJPEG::MemoryReaderState{data.data(), 2500, 0};
  const MXJPEGReader reader = MXJPEG::MakeMemoryReader(state);
  Bytes got(4096);
  int32_t n = 0;
  // The result says whether bytes are left after the call, not whether the call gave any. The 2500
  // bytes go out as 1024, 1000 and 476, and the third call returns false although it delivers all
  // 476.
  EXPECT_TRUE(reader.read(reader.userData, got.data(), 4096, &n));
  EXPECT_EQ(n, 1024);
  EXPECT_TRUE(reader.read(reader.userData, got.data() + 1024, 1000, &n));
  EXPECT_EQ(n, 1000);
  EXPECT_FALSE(reader.read(reader.userData, got.data() + 2024, 476, &n));
  EXPECT_EQ(n, 476);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), got.begin()));
  EXPECT_FALSE(reader.read(reader.userData, got.data(), 10, &n));
  EXPECT_EQ(n, 0);
  reader.close(reader.userData);
}

// position + count wrapping past 32 bits must not pass the end test.
TEST_F(Interface, MemoryReaderSkipCannotWrapPastTheEnd) {
  Bytes data(100);
  MXJPEG::MemoryReaderState state{data.data(), 100, 50};
  const MXJPEGReader reader = MXJPEG::MakeMemoryReader(&state);
  // In 32 bits 50 + 0xFFFFFFF0 comes to 34, which is below 100, so a test on the plain sum would
  // accept this skip. A refused skip must also leave the position where it was.
  EXPECT_FALSE(reader.skip(reader.userData, 0xFFFFFFF0u));
  EXPECT_EQ(state.position, 50u);
  EXPECT_FALSE(reader.skip(reader.userData, 51));
  // Landing exactly on the end is allowed, as 50 + 50 is 100. From there a single byte more is
  // refused.
  EXPECT_TRUE(reader.skip(reader.userData, 50));
  EXPECT_EQ(state.position, 100u);
  EXPECT_FALSE(reader.skip(reader.userData, 1));
}

TEST_F(Interface, ReadContentMapsEveryBandIntoTheCallersPlanes) {
  // 37 rows are no multiple of 8, so the image does not end on a block boundary.
  const Image source = PatternImage(40, 37, 3);
  const Bytes jpeg = ReferenceEncode(source);
  // Planar output, one plane after the other, rows padded.
  const int rowStep = 48;
  std::vector<uint8_t> planar(size_t(rowStep) * 37 * 3, 0);
  MXJPEGDecoder* decoder = OpenDecoder(jpeg);
  ASSERT_NE(decoder, nullptr);
  MXJPEGImageContent content = {};
  // Each plane takes 48 * 37 = 1776 bytes, so the three begin at offsets 0, 1776 and 3552. A
  // columnStep of 1 sets neighbouring samples of one plane side by side.
  for (int p = 0; p < 3; ++p)
    content.planes[p] = planar.data() + size_t(p) * rowStep * 37;
  content.columnStep = 1;
  content.rowStep = rowStep;
  content.planeCount = 3;
  // This is the first call on the decoder: reading content needs no header call before it.
  ASSERT_EQ(MXJPEGDecoderReadContent(decoder, MXJPEGColorSpaceRGB, content), 0);
  MXJPEGDecoderRelease(decoder);
  const Decoded packed = Decode(jpeg, {MXJPEGColorSpaceRGB});
  // The packed decode has the same samples at a columnStep of 3, so equality shows that the steps
  // and plane pointers alone decide the placement. Sample (2, 1) of plane 1, for one, is at 1776 +
  // 48 + 2 = 1826.
  for (int y = 0; y < 37; ++y)
    for (int x = 0; x < 40; ++x)
      for (int p = 0; p < 3; ++p)
        ASSERT_EQ(planar[size_t(p) * rowStep * 37 + size_t(y) * rowStep + x],
                  packed.image.At(x, y, p));
}

}  // namespace interface_test
}  // namespace mxtest
