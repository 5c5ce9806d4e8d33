// Marker parsing: frame and scan headers, APPn and APP14, DRI, DQT and DHT,
// and the refusals of malformed segments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "jpeg_test_util.h"
#include "test_env.h"

namespace mxtest {
namespace markers_test {

// Checks how segments between the start of image and the scan are parsed. Most streams come from
// libjpeg-turbo with bytes spliced in before a chosen marker, or are put together byte by byte
// where no encoder would write them. Each goes through a full decode, and the result is judged by
// its status or by pixels that must equal those of the unspliced stream. The APPn tests decode
// through a logging metadata handler instead, whose buffer is lent to the decoder between its get
// and put calls.
class Markers : public CodecTest {};

// A decode of a pattern image by libjpeg-turbo, and the same with `more`
// spliced in before the first marker `code`.
struct Spliced {
  Bytes plain, spliced;
};
// The pattern's seed is fixed, so two calls with the same planes encode the same plain stream, and
// a result from one call may be compared with a spliced stream from another. The marker must occur
// in the encoder's output, because the offset found goes straight to Insert.
Spliced SpliceBefore(uint8_t code, const Bytes& more, int planes = 3) {
  Spliced s;
  s.plain = ReferenceEncode(PatternImage(45, 29, planes));
  s.spliced = Insert(s.plain, FindMarker(s.plain, code), more);
  return s;
}

TEST_F(Markers, FillBytesBeforeAMarkerAreSkipped) {
  // Three extra 0xFF bytes in front of 0xFF 0xC0 make a run of four before the marker code. The
  // parser has to take the first byte that is not 0xFF as the code.
  const Spliced s = SpliceBefore(0xC0, {0xFF, 0xFF, 0xFF});
  const Decoded a = Decode(s.plain), b = Decode(s.spliced);
  ASSERT_EQ(b.status, 0);
  EXPECT_EQ(a.image.pixels, b.image.pixels);
  // Fill bytes before SOS and stray bytes between segments too.
  const Spliced t = SpliceBefore(0xDA, {0x00, 0x12, 0xFF, 0xFF});
  // The result is held against the first plain stream, which is the same as this one's. Here 0x00
  // and 0x12 follow no 0xFF, so they must be passed over before the two fill bytes.
  const Decoded c = Decode(t.spliced);
  ASSERT_EQ(c.status, 0);
  EXPECT_EQ(a.image.pixels, c.image.pixels);
}

TEST_F(Markers, OneComponentDeclaringTwoByTwoDecodesAsOneByOne) {
  Bytes gray = ReferenceEncode(PatternImage(40, 24, 1));
  const size_t sof = FindMarker(gray, 0xC0);
  Bytes declared = gray;
  // Offset 11 is the sampling byte: marker 2, length 2, precision 1, height 2, width 2, count 1
  // and id 1 come before it. The assertion stops the test if the encoder's layout differs, before
  // a wrong byte is patched.
  ASSERT_EQ(declared[sof + 11], 0x11);
  // A scan of one component carries one block per MCU in raster order whatever its factors say.
  // The 40 x 24 image has 5 x 3 blocks, and grouping them two by two would put them in the wrong
  // places.
  declared[sof + 11] = 0x22;
  const Decoded a = Decode(gray), b = Decode(declared);
  ASSERT_EQ(b.status, 0);
  EXPECT_EQ(a.image.pixels, b.image.pixels);
}

// The transform is the twelfth and last byte of the body. A length of 11 therefore cuts it off,
// while 40 keeps it and pads with zeros after it.
Bytes App14(uint8_t transform, size_t length = 12) {
  Bytes body = {'N', 'e', 'l', 'v', 'o', 0, 100, 0, 0, 0, 0, transform};
  body.resize(length, 0);
  StreamBuilder b;
  b.Segment(0xEE, body);
  return b.bytes;
}

// Four stored components give back their values only under an APP14
// "Nelvo" segment with transform 0; the last segment decides.
TEST_F(Markers, App14TransformZeroAloneMarksStoredCMYK) {
  const Image cmyk = PatternImage(32, 16, 4);
  EncodeSettings settings;
  // The encoder's own APP14 is left out so that the inserted bytes alone decide, and the case
  // without segments really has none. Sampling of 1 x 1 keeps upsampling differences out of the
  // comparison.
  settings.app14 = false;
  settings.sampling = {{1, 1}, {1, 1}, {1, 1}, {1, 1}};
  const Bytes plain = ReferenceEncode(cmyk, settings);
  const Image stored = ReferenceDecode(plain, false, 1, true);
  const size_t at = FindMarker(plain, 0xDB);
  struct Case {
    Bytes segments;
    bool stored;
  };
  // Two segments back to back, in both orders: 0 then 1 must convert and 1 then 0 must not. A
  // decoder that kept the first segment would fail both.
  Bytes t0then1 = App14(0), t1then0 = App14(1);
  const Bytes one = App14(1), zero = App14(0);
  t0then1.insert(t0then1.end(), one.begin(), one.end());
  t1then0.insert(t1then0.end(), zero.begin(), zero.end());
  const Case cases[] = {{App14(0), true},     {App14(1), false},
                        {App14(2), false},    {App14(0, 11), false},
                        {App14(0, 40), true}, {t0then1, false},
                        {t1then0, true},      {{}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.segments.size() << " bytes, stored " << c.stored);
    const Decoded d =
        Decode(Insert(plain, at, c.segments), {MXJPEGColorSpaceCMYK});
    ASSERT_EQ(d.status, 0);
    const Difference diff = Compare(d.image, stored);
    // A limit of 4 leaves room for rounding between two inverse transforms. Values that went
    // through a colour conversion must be off by more than 40 somewhere, so the two outcomes
    // cannot be mistaken for each other.
    if (c.stored)
      EXPECT_LE(diff.max, 4);
    else
      EXPECT_GT(diff.max, 40);
  }
}

TEST_F(Markers, RestartIntervalSegmentLengths) {
  // Length 4 skips nothing after the interval; 6 skips two bytes.
  const Spliced four = SpliceBefore(0xDA, {0xFF, 0xDD, 0x00, 0x04, 0, 0});
  // The length counts its own two bytes and the two of the interval, so 6 leaves 0xAA and 0xBB to
  // be skipped. The interval is 0, meaning no restarts, because the scan that follows has no
  // restart markers.
  const Spliced six =
      SpliceBefore(0xDA, {0xFF, 0xDD, 0x00, 0x06, 0, 0, 0xAA, 0xBB});
  const Decoded plain = Decode(four.plain);
  for (const Bytes& b : {four.spliced, six.spliced}) {
    const Decoded d = Decode(b);
    ASSERT_EQ(d.status, 0);
    EXPECT_EQ(d.image.pixels, plain.image.pixels);
  }
}

// Lengths below the length field itself would run the parse backwards.
TEST_F(Markers, SegmentLengthsBelowTheirMinimumEndAsAPrematureEnd) {
  // DRI needs a length of at least 4, and the other segments at least 2 for the length field
  // alone. The cases cover both a length of 0 and one just below the minimum.
  const Bytes cases[] = {{0xFF, 0xDD, 0x00, 0x03, 0, 0},
                         {0xFF, 0xDD, 0x00, 0x00},
                         {0xFF, 0xE1, 0x00, 0x01},
                         {0xFF, 0xFE, 0x00, 0x00},
                         {0xFF, 0xDB, 0x00, 0x01}};
  for (const Bytes& segment : cases) {
    SCOPED_TRACE(int(segment[1]));
    // The encoder writes its Huffman tables after the frame header, so at this place a frame is
    // already known. The same segment before 0xC0 meets the parser with no frame, which changes
    // the status expected below.
    const Spliced s = SpliceBefore(0xC4, segment);
    EXPECT_EQ(Decode(s.spliced).status, MXJPEGWarningPrematureEnd);
    // Tolerated, the parse stops there with nothing decoded.
    EXPECT_EQ(Decode(s.spliced, {0, false, true}).status, 0);
    // Before any frame, "no frame" is the answer.
    EXPECT_EQ(Decode(SpliceBefore(0xC0, segment).spliced).status,
              MXJPEGErrorNoFrame);
  }
}

TEST_F(Markers, AHeaderCallThenContentEqualsContentAlone) {
  for (bool progressive : {false, true}) {
    EncodeSettings settings;
    settings.progressive = progressive;
    const Bytes jpeg = ReferenceEncode(PatternImage(50, 35, 3), settings);
    const Decoded withHeader = Decode(jpeg);
    MXJPEGDecoder* decoder = OpenDecoder(jpeg);
    ASSERT_NE(decoder, nullptr);
    // No header is read on this path, so the size comes from the pattern, 50 x 35 with three
    // planes. The row step of 150 below is 50 pixels of 3 bytes.
    Image alone = MakeImage(50, 35, 3);
    MXJPEGImageContent content = {};
    for (int p = 0; p < 3; ++p) content.planes[p] = alone.pixels.data() + p;
    content.columnStep = 3;
    content.rowStep = 150;
    content.planeCount = 3;
    ASSERT_EQ(MXJPEGDecoderReadContent(decoder, MXJPEGColorSpaceRGB, content),
              0);
    MXJPEGDecoderRelease(decoder);
    EXPECT_EQ(alone.pixels, withHeader.image.pixels);
  }
}

// What the metadata callbacks saw. The buffer belongs to the log, so it outlives the get call and
// is still there when the decoder hands it back. With supply false the decoder is given null in
// its place.
struct MetaLog {
  int gets = 0, puts = 0;
  bool supply = true;
  bool complete = false;
  std::vector<int> indexes;
  Bytes buffer, received;
};

void MetaGet(void* u, int32_t index, int32_t length, void** buffer) {
  auto* log = static_cast<MetaLog*>(u);
  ++log->gets;
  log->indexes.push_back(index);
  // Sizing comes before the pointer is handed out, since assign may move the storage. A pointer
  // from an earlier get is not to be used after this.
  log->buffer.assign(size_t(length), 0);
  *buffer = log->supply ? log->buffer.data() : nullptr;
}

void MetaPut(void* u, int32_t, int32_t length, void* buffer, bool complete) {
  auto* log = static_cast<MetaLog*>(u);
  ++log->puts;
  log->complete = complete;
  const auto* b = static_cast<const uint8_t*>(buffer);
  // The bytes are copied because the next get overwrites the buffer. Only the last segment put is
  // kept, so a test that looks at them needs its segment to be the last one before the image data.
  log->received.assign(b, b + length);
}

// Reads the header with the logging handler, then the content on the same decoder. The first
// non-zero status is returned, and the image is left untouched when the header fails. The handler
// is a local that lives until after the decoder is released.
int32_t DecodeWithMeta(const Bytes& jpeg, MetaLog* log, Image* image) {
  MXJPEGDecoder* decoder = OpenDecoder(jpeg);
  if (!decoder) return MXJPEGErrorNoMemory;
  MXJPEGMetaDataHandler handler = {log, MetaGet, MetaPut};
  MXJPEGHeader header;
  int32_t status = MXJPEGDecoderReadHeader(decoder, &handler, &header);
  if (!status) {
    *image = MakeImage(header.width, header.height, 3);
    MXJPEGImageContent content = {};
    for (int p = 0; p < 3; ++p) content.planes[p] = image->pixels.data() + p;
    content.columnStep = 3;
    content.rowStep = header.width * 3;
    content.planeCount = 3;
    status = MXJPEGDecoderReadContent(decoder, MXJPEGColorSpaceRGB, content);
  }
  MXJPEGDecoderRelease(decoder);
  return status;
}

// A long APP1 read through the memory reader, with an end-of-image marker
// inside it, arrives whole and the parse resumes after it.
TEST_F(Markers, LongAppSegmentsArriveWholeThroughTheMemoryReader) {
  Bytes body(5000);
  for (size_t i = 0; i < body.size(); ++i) body[i] = uint8_t(i * 31);
  // An end-of-image marker within the body must count as data. A parser that searched for markers
  // instead of going by the length would stop here, 2000 bytes before the end of the segment.
  body[3000] = 0xFF;
  body[3001] = 0xD9;
  StreamBuilder app;
  app.Segment(0xE1, body);
  const Spliced s = SpliceBefore(0xDB, app.bytes);
  MetaLog log;
  Image image;
  ASSERT_EQ(DecodeWithMeta(s.spliced, &log, &image), 0);
  EXPECT_TRUE(log.complete);
  EXPECT_EQ(log.received, body);
  // Index 1 is the n of APPn, 0xE1 less 0xE0. It is searched for in the list because the encoder
  // may write APPn segments of its own that are logged too.
  EXPECT_NE(std::find(log.indexes.begin(), log.indexes.end(), 1),
            log.indexes.end());
  EXPECT_EQ(image.pixels, Decode(s.plain).image.pixels);
}

TEST_F(Markers, ANullBufferSkipsTheSegmentWithoutPutData) {
  StreamBuilder app;
  app.Segment(0xE3, Bytes(300, 0xFF));
  const Spliced s = SpliceBefore(0xDB, app.bytes);
  MetaLog log;
  log.supply = false;
  Image image;
  ASSERT_EQ(DecodeWithMeta(s.spliced, &log, &image), 0);
  // Other APPn segments may ask for a buffer as well, so the count has a lower bound only. Each of
  // them gets null, hence no put at all.
  EXPECT_GE(log.gets, 1);
  EXPECT_EQ(log.puts, 0);
  EXPECT_EQ(image.pixels, Decode(s.plain).image.pixels);
}

TEST_F(Markers, AppSegmentCutByTheEndOfInputIsAPrematureEnd) {
  StreamBuilder b;
  b.Marker(0xD8);
  // The frame comes first so that the cut is reported as a premature end and not as a missing
  // frame.
  b.Segment(0xC0, FrameBody(8, 8, {{1, 0x11, 0}}));
  // The length 0x1000 promises 4094 bytes of body, and three follow.
  b.Append({0xFF, 0xE1, 0x10, 0x00, 1, 2, 3});
  MetaLog log;
  Image image;
  EXPECT_EQ(DecodeWithMeta(b.bytes, &log, &image), MXJPEGWarningPrematureEnd);
  // The flag starts out false, so this holds whether the partial segment is put as incomplete or
  // not put at all.
  EXPECT_FALSE(log.complete);
}

struct StatusCase {
  const char* what;
  Bytes stream;
  int32_t status;
};

// There are no tables and no scan in this stream, only the frame, the extra bytes and the end of
// image. The statuses expected of it therefore have to come from the frame header.
Bytes WithFrame(const Bytes& frameBody, const Bytes& extra = {}) {
  StreamBuilder b;
  b.Marker(0xD8);
  b.Segment(0xC0, frameBody);
  b.Append(extra);
  b.Marker(0xD9);
  return b.bytes;
}

TEST_F(Markers, FrameHeadersOutsideTheSupportedFormsAreRefused) {
  StreamBuilder second;
  second.Segment(0xC0, FrameBody(8, 8, {{1, 0x11, 0}}));
  Bytes precision12 = FrameBody(8, 8, {{1, 0x11, 0}});
  precision12[0] = 12;
  // A count of components outside 1 to 4 has a status of its own, -9, and the other forms give -6.
  // The factor pairs 3 with 2 and 4 with 3 are refused although each factor is in range, as
  // neither divides the other. The last body announces three components, nine bytes, but ends
  // after two of them.
  const StatusCase cases[] = {
      {"no components", WithFrame(FrameBody(8, 8, {})), -9},
      {"five components",
       WithFrame(FrameBody(8, 8,
                           {{1, 0x11, 0},
                            {2, 0x11, 0},
                            {3, 0x11, 0},
                            {4, 0x11, 0},
                            {5, 0x11, 0}})),
       -9},
      {"H = 0", WithFrame(FrameBody(8, 8, {{1, 0x01, 0}, {2, 0x11, 0}})), -6},
      {"V = 5", WithFrame(FrameBody(8, 8, {{1, 0x15, 0}, {2, 0x11, 0}})), -6},
      {"table 4", WithFrame(FrameBody(8, 8, {{1, 0x11, 4}})), -6},
      {"H 3 with H 2",
       WithFrame(FrameBody(8, 8, {{1, 0x31, 0}, {2, 0x21, 0}, {3, 0x11, 0}})),
       -6},
      {"V 4 with V 3", WithFrame(FrameBody(8, 8, {{1, 0x14, 0}, {2, 0x13, 0}})),
       -6},
      {"precision 12", WithFrame(precision12), -6},
      {"a second frame",
       WithFrame(FrameBody(8, 8, {{1, 0x11, 0}}), second.bytes), -6},
      {"cut short", WithFrame(Bytes{8, 0, 8, 0, 8, 3, 1, 0x11}), -6},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Decode(c.stream).status, c.status);
  }
}

// The scan follows the frame directly, without tables or coded data. A refusal must thus be
// reached from the scan header, before anything is decoded.
Bytes WithScan(const Bytes& scanBody, bool progressive = false,
               bool threeComponents = true) {
  StreamBuilder b;
  b.Marker(0xD8);
  b.Segment(progressive ? 0xC2 : 0xC0,
            threeComponents
                ? FrameBody(16, 16, {{1, 0x22, 0}, {2, 0x11, 0}, {3, 0x11, 0}})
                : FrameBody(16, 16, {{1, 0x11, 0}}));
  b.Segment(0xDA, scanBody);
  b.Marker(0xD9);
  return b.bytes;
}

TEST_F(Markers, ScanHeadersOutsideTheFrameOrTheirRangesAreRefused) {
  // The high nibble of a table byte is the DC table and the low one the AC table; the last byte of
  // the scan header splits the same way into Ah and Al. Cases that vary Ss, Se, Ah or Al use a
  // progressive frame, since a sequential one has them fixed at 0, 63 and 0.
  const StatusCase cases[] = {
      {"no components", WithScan(ScanBody({}, 0, 63, 0)), -4},
      {"five components",
       WithScan(ScanBody({{1, 0}, {2, 0}, {3, 0}, {1, 0}, {2, 0}}, 0, 63, 0)),
       -4},
      {"unknown component", WithScan(ScanBody({{9, 0}}, 0, 63, 0)), -4},
      {"named twice", WithScan(ScanBody({{1, 0}, {1, 0}}, 0, 63, 0)), -4},
      {"DC table 4", WithScan(ScanBody({{1, 0x40}}, 0, 63, 0)), -4},
      {"AC table 4", WithScan(ScanBody({{1, 0x04}}, 0, 63, 0)), -4},
      {"Se above 63", WithScan(ScanBody({{1, 0}}, 1, 64, 0), true), -4},
      {"Ss above 63", WithScan(ScanBody({{1, 0}}, 64, 64, 0), true), -4},
      {"Se below Ss", WithScan(ScanBody({{1, 0}}, 5, 4, 0), true), -4},
      {"DC with AC", WithScan(ScanBody({{1, 0}}, 0, 5, 0), true), -4},
      {"AC of two components",
       WithScan(ScanBody({{1, 0}, {2, 0}}, 1, 63, 0), true), -4},
      {"Ah 14", WithScan(ScanBody({{1, 0}}, 0, 0, 0xE0), true), -4},
      {"Al 14", WithScan(ScanBody({{1, 0}}, 0, 0, 0x0E), true), -4},
      {"cut short", WithScan(Bytes{1, 1}), -4},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Decode(c.stream, {MXJPEGColorSpaceRGB}).status, c.status);
  }
}

TEST_F(Markers, QuantisationTablesOf16BitsAreAcceptedAndOthersRefused) {
  // The high nibble 1 asks for 16-bit entries and the low nibble names table 0. Entries are
  // written high byte first: the DC factor is 1 and the rest are 65535. Those large factors only
  // meet zero AC coefficients, as the blocks are flat.
  Bytes sixteen = {0x10};
  for (int k = 0; k < 64; ++k) {
    sixteen.push_back(k == 0 ? 0 : 0xFF);
    sixteen.push_back(k == 0 ? 1 : 0xFF);
  }
  StreamBuilder dqt16;
  dqt16.Segment(0xDB, sixteen);
  const Decoded accepted = Decode(TinyGray(16, 16, dqt16.bytes));
  EXPECT_EQ(accepted.status, 0);
  // Table 0 now has DC factor 1: the first block's DC of 8 gives level 129.
  EXPECT_EQ(accepted.image.At(0, 0, 0), 129);

  Bytes pq2 = FlatQuantBody(0, 1), id4 = FlatQuantBody(4, 1);
  pq2[0] = 0x20;
  Bytes shortTable = FlatQuantBody(1, 1);
  // This leaves the id byte and 39 of the 64 entries.
  shortTable.resize(40);
  StreamBuilder a, b, c;
  a.Segment(0xDB, pq2);
  b.Segment(0xDB, id4);
  c.Segment(0xDB, shortTable);
  EXPECT_EQ(Decode(TinyGray(8, 8, a.bytes)).status, MXJPEGErrorDQTPrecision);
  EXPECT_EQ(Decode(TinyGray(8, 8, b.bytes)).status, MXJPEGErrorDQTTableId);
  EXPECT_EQ(Decode(TinyGray(8, 8, c.bytes)).status, MXJPEGErrorDQTLength);
}

TEST_F(Markers, AScanOverATableNoDQTDefinedIsRefusedInEveryMode) {
  // 1 x 1 grey streams: without any DQT, naming table 2 when only 0 exists,
  // and with the DQT marker byte damaged so the segment is skipped.
  const Bytes good = TinyGray(1, 1);
  Bytes none = good;
  const size_t dqt = FindMarker(none, 0xDB);
  // Removes the whole segment: marker and length, 4 bytes, then the id and 64 entries, 65 bytes.
  none.erase(none.begin() + long(dqt), none.begin() + long(dqt) + 4 + 65);
  Bytes beyond = good;
  const size_t sof = FindMarker(beyond, 0xC0);
  beyond[sof + 4 + 6 + 2] = 2;  // Tq of the only component
  Bytes damaged = good;
  damaged[dqt + 1] = 0xEE;  // now an APP14 the decoder skips
  // The unchanged stream must decode, so that each refusal below is due to its one edit.
  ASSERT_EQ(Decode(good).status, 0);
  const StatusCase cases[] = {
      {"no DQT", none, MXJPEGErrorScanData},
      {"table 2 of 1", beyond, MXJPEGErrorScanData},
      {"damaged DQT marker", damaged, MXJPEGErrorScanData},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool tolerant : {false, true}) {
      EXPECT_EQ(
          Decode(c.stream, {MXJPEGColorSpaceGray, false, tolerant}).status,
          c.status);
    }
    // The coefficient path writes no pixels but must refuse the same streams with the same status.
    int32_t status = 0;
    (void)OurCoefficients(c.stream, &status);
    EXPECT_EQ(status, c.status);
  }
}

TEST_F(Markers, HuffmanTablesOutsideTheirLimitsAreRefused) {
  auto dht = [](const Bytes& body) {
    StreamBuilder b;
    b.Segment(0xC4, body);
    return b.bytes;
  };
  std::array<uint8_t, 16> tooMany = {};
  // 255 codes of 16 bits and 2 of 15 bits make 257, one more than a byte can name. They fill only
  // 259 of the 65536 16-bit codes, so the count alone is at fault and not the code space.
  tooMany[15] = 255;
  tooMany[14] = 2;
  std::array<uint8_t, 16> overfull = {};
  overfull[0] = 3;  // three codes of one bit
  // The symbol 16 appears twice on purpose. As a DC symbol it is a size and too large, while an AC
  // symbol is split into run and size, so 0x10 is accepted there.
  const StatusCase cases[] = {
      {"class 2", TinyGray(8, 8, dht(HuffmanBody(2, 0, {1}, {0}))), -3},
      {"id 4", TinyGray(8, 8, dht(HuffmanBody(0, 4, {1}, {0}))), -3},
      {"257 symbols",
       TinyGray(8, 8, dht(HuffmanBody(1, 1, tooMany, Bytes(257, 1)))), -3},
      {"overfull", TinyGray(8, 8, dht(HuffmanBody(1, 1, overfull, {1, 2, 3}))),
       -3},
      {"DC size 16", TinyGray(8, 8, dht(HuffmanBody(0, 1, {1}, {16}))), -3},
      {"cut short", TinyGray(8, 8, dht(Bytes{0x00, 1, 0})), -3},
      {"AC size 16 is kept", TinyGray(8, 8, dht(HuffmanBody(1, 1, {1}, {16}))),
       0},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Decode(c.stream).status, c.status);
  }
}

TEST_F(Markers, MarkersAfterEndOfImageAreNotRead) {
  Bytes jpeg = TinyGray(8, 8);
  // A second frame header and a scan marker. Had the parser gone on, the second frame would have
  // been refused, as in the frame header test.
  const Bytes garbage = {0xFF, 0xC0, 0x00, 0x02, 0xFF, 0xDA};
  jpeg.insert(jpeg.end(), garbage.begin(), garbage.end());
  EXPECT_EQ(Decode(jpeg).status, 0);
}

}  // namespace markers_test
}  // namespace mxtest

namespace mxtest {
namespace markers_test {

// A progressive frame of 65535 x 65535 needs whole-image buffers of about
// 8.6 GB a component: sized in 64 bits, refused above the 32-bit cap.
TEST_F(Markers, WholeImageBuffersPastTheCapAreAMemoryFailure) {
  // For the first component, 8192 x 8192 blocks of 64 two-byte coefficients come to exactly 2 to
  // the power 33. Computed in 32 bits this would wrap to 0 and slip under the cap.
  for (const auto& components :
       {std::vector<std::array<uint8_t, 3>>{{1, 0x11, 0}},
        std::vector<std::array<uint8_t, 3>>{
            {1, 0x22, 0}, {2, 0x11, 0}, {3, 0x11, 0}}}) {
    StreamBuilder b;
    b.Marker(0xD8);
    b.Segment(0xDB, FlatQuantBody(0, 1));
    b.Segment(0xC2, FrameBody(65535, 65535, components));
    // Quantisation table, Huffman table and DC scan are all well formed, so no earlier refusal can
    // hide the memory failure.
    b.Segment(0xC4, HuffmanBody(0, 0, {1}, {0x00}));
    b.Segment(0xDA, ScanBody({{1, 0x00}}, 0, 0, 0));
    b.Append({0x00, 0x00});
    b.Marker(0xD9);
    // No pixels are asked for: the writer has no callbacks.
    MXJPEGDecoder* decoder = OpenDecoder(b.bytes);
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(MXJPEGDecoderReadTiledContent(decoder, MXJPEGColorSpaceRGB, {}),
              MXJPEGErrorNoMemory);
    MXJPEGDecoderRelease(decoder);
  }
}

}  // namespace markers_test
}  // namespace mxtest
