// The encoder object and its exported entries: the order and bytes of the
// marker segments, metadata, the stripe callbacks and their refusals, the
// frame layout of each quality level, and the coefficient path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "encode_test_util.h"
#include "jpeg_test_util.h"
#include "mxjpeg/encoder/dct_writer.h"
#include "mxjpeg/encoder/frame_setup.h"
#include "mxjpeg/zigzag.h"
#include "test_env.h"

namespace mxtest {
namespace encoder_test {

class Encoder : public CodecTest {};

// A DCTWriter over bytes with the content callbacks recorded.
struct Harness {
  // Declared before core and so destroyed after it, since core is given the writer's address as
  // user data.
  VectorWriter writer;
  Image image;
  std::vector<std::pair<uint32_t, uint32_t>> stripes;  // position, size
  std::vector<std::pair<int32_t, int32_t>> begins;
  int ends = 0;
  // Each makes its callback return false, which stands for a client that gives up.
  bool refuseStripes = false, refuseBegin = false;
  MXJPEG::ContentCallbacks callbacks;
  std::unique_ptr<MXJPEG::DCTWriter> core;

  // The callbacks and the writer record keep the address of this object, so a Harness must stay
  // where it was built. Tests may still replace single callbacks or set the refusal flags before
  // calling Write.
  explicit Harness(const Image& im, int quality = 8, int mode = 0,
                   int huffman = 0)
      : image(im) {
    const MXJPEGWriter w = writer.Record();
    core = std::make_unique<MXJPEG::DCTWriter>(w.userData, w.write, w.finish,
                                               quality, mode, huffman);
    callbacks.userData = this;
    callbacks.begin = [](void* u, int32_t height, int32_t width) {
      auto* h = static_cast<Harness*>(u);
      h->begins.push_back({height, width});
      return !h->refuseBegin;
    };
    callbacks.stripe = [](void* u, uint32_t position, uint32_t size,
                          MXJPEGImageContent* out) {
      auto* h = static_cast<Harness*>(u);
      // Recorded before the refusal is looked at, so a refused request still counts in stripes.
      h->stripes.push_back({position, size});
      if (h->refuseStripes) return false;
      *out = ContentOf(h->image);
      // The low 16 bits of position are the stripe's first row, and every plane pointer moves down
      // by that many rows. Position 8 in an RGB image 17 wide skips 8 * 51 = 408 bytes.
      for (int p = 0; p < h->image.planes; ++p)
        out->planes[p] += size_t(position & 0xFFFF) * out->rowStep;
      return true;
    };
    callbacks.end = [](void* u) { ++static_cast<Harness*>(u)->ends; };
  }
  int32_t Write() {
    // Width goes in the low half and height in the high half: 17 x 9 becomes 0x00090011.
    const uint32_t size = uint32_t(image.width) | uint32_t(image.height) << 16;
    return core->WriteContent(size, image.planes, ColorSpaceOf(image),
                              callbacks);
  }
};

// nth counts from zero and drops only on a matching marker, because the marker is compared first.
// An nth of 4 therefore gives the fifth such segment, and too few matches give nullopt.
std::optional<Segment> Find(const std::vector<Segment>& segments,
                            uint8_t marker, int nth = 0) {
  for (const Segment& s : segments)
    if (s.marker == marker && nth-- == 0) return s;
  return std::nullopt;
}

std::vector<uint8_t> Markers(const Bytes& jpeg) {
  std::vector<uint8_t> out;
  for (const Segment& s : Segments(jpeg)) out.push_back(s.marker);
  return out;
}

TEST_F(Encoder, TheSizeWordCarriesWidthLowAndSOFHeightFirst) {
  Harness h(PatternImage(17, 9, 3), 7);
  ASSERT_EQ(h.Write(), 0);
  // begin runs once although the image is read twice. Its height is that of a stripe, 8 rows at
  // this unsampled level, and not the 9 rows of the image.
  ASSERT_EQ(h.begins.size(), 1u);
  EXPECT_EQ(h.begins[0], (std::pair<int32_t, int32_t>{8, 17}));
  ASSERT_EQ(h.stripes.size(), 4u);  // sampled: two passes of two stripes
  // A stripe's size word has the rows low and the width high, the other way round from the image's
  // size word.
  EXPECT_EQ(h.stripes[0], (std::pair<uint32_t, uint32_t>{0, 8 | 17u << 16}));
  // The last stripe is asked only for the rows the image has.
  EXPECT_EQ(h.stripes[1], (std::pair<uint32_t, uint32_t>{8, 1 | 17u << 16}));
  const Bytes& out = h.writer.bytes;
  const std::optional<Segment> sof = Find(Segments(out), 0xC0);
  ASSERT_TRUE(sof);
  // The SOF body starts at offset 4 with the sample precision; height and then width follow as
  // big-endian pairs.
  EXPECT_EQ(out[sof->offset + 5], 0);
  EXPECT_EQ(out[sof->offset + 6], 9);  // height
  EXPECT_EQ(out[sof->offset + 7], 0);
  EXPECT_EQ(out[sof->offset + 8], 17);  // width
  EXPECT_EQ(h.ends, 1);
  EXPECT_EQ(h.writer.finishes, 1);
}

TEST_F(Encoder, AnOversizedMetadataWriteFailsAfterOpeningTheStream) {
  Harness h(PatternImage(8, 8, 1));
  const Bytes big(65533, 7);
  EXPECT_EQ(h.core->WriteMetaData(big.data(), 65533, 1),
            MXJPEGErrorBadArgument);
  EXPECT_EQ(h.core->WriteMetaData(nullptr, 4, 1), MXJPEGErrorBadArgument);
  EXPECT_EQ(h.core->WriteRawMetaData(nullptr, 4), MXJPEGErrorBadArgument);
  // The three refusals leave the object usable, and the next write still makes a full stream.
  ASSERT_EQ(h.Write(), 0);
  const std::vector<uint8_t> markers = Markers(h.writer.bytes);
  ASSERT_GE(markers.size(), 3u);
  EXPECT_EQ(markers[0], 0xD8);
  EXPECT_EQ(markers[1], 0xEE);
  EXPECT_EQ(markers[2], 0xDB);  // nothing of the refused writes
}

TEST_F(Encoder, MetadataLandsBetweenAPP14AndDQTInCallOrder) {
  Harness h(PatternImage(8, 8, 3));
  const Bytes exif = {'E', 'x', 'i', 'f', 0, 0, 1, 2};
  const Bytes own = {'N', 'e', 'l', 'v', 'o', 9};
  // The last argument is the APP number: 1 comes out as marker E1, and 14 as EE, the same marker
  // as the encoder's own APP14.
  ASSERT_EQ(h.core->WriteMetaData(exif.data(), uint16_t(exif.size()), 1), 0);
  ASSERT_EQ(h.core->WriteMetaData(own.data(), uint16_t(own.size()), 14), 0);
  // Raw metadata brings its own marker and length. The 00 04 counts itself and the two letters.
  const Bytes raw = {0xFF, 0xFE, 0x00, 0x04, 'h', 'i'};  // a COM segment
  ASSERT_EQ(h.core->WriteRawMetaData(raw.data(), uint32_t(raw.size())), 0);
  ASSERT_EQ(h.Write(), 0);
  const Bytes& out = h.writer.bytes;
  const std::vector<Segment> segments = Segments(out);
  ASSERT_GE(segments.size(), 6u);
  const uint8_t expected[] = {0xD8, 0xEE, 0xE1, 0xEE, 0xFE, 0xDB};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(segments[i].marker, expected[i]);
  EXPECT_EQ(segments[2].length, exif.size());
  // The body begins four bytes after the segment's offset, past the marker and the length.
  EXPECT_TRUE(std::equal(exif.begin(), exif.end(),
                         out.begin() + long(segments[2].offset + 4)));
  EXPECT_EQ(segments[3].length, own.size());
}

TEST_F(Encoder, GreyHasOneTableAndTransformOne) {
  Harness h(PatternImage(16, 16, 1));
  ASSERT_EQ(h.Write(), 0);
  const Bytes& out = h.writer.bytes;
  const std::vector<Segment> segments = Segments(out);
  const std::optional<Segment> app14 = Find(segments, 0xEE);
  ASSERT_TRUE(app14);
  // Byte 11 of the APP14 body is the colour transform; a five-byte tag and three 16-bit fields
  // come before it.
  EXPECT_EQ(out[app14->offset + 4 + 11], 1);
  const std::optional<Segment> dqt = Find(segments, 0xDB);
  ASSERT_TRUE(dqt);
  // One byte of precision and table id, then 64 one-byte values.
  EXPECT_EQ(dqt->length, 65u);
  EXPECT_EQ(h.core->Flags() & 0xF, MXJPEG::DCTWriter::kGrey);
}

TEST_F(Encoder, RGBIsSubsampledUpToLevelSixOnly) {
  struct Case {
    int level;
    uint8_t lumaHV;
  };
  // Levels 6 and 7 sit on either side of the switch, and 0 and 12 are the ends of the range. 0x22
  // means two samples each way, 0x11 one.
  for (const Case c :
       {Case{0, 0x22}, Case{6, 0x22}, Case{7, 0x11}, Case{12, 0x11}}) {
    const Encoded e =
        EncodeImage(PatternImage(20, 20, 3), EncodeOptions(c.level));
    ASSERT_EQ(e.status, 0);
    const std::optional<Segment> sof = Find(Segments(e.bytes), 0xC0);
    ASSERT_TRUE(sof);
    // The component count is at offset 9, followed by three bytes for each component: id,
    // sampling, table. Offsets 14 and 15 are thus the sampling and table of the second component.
    EXPECT_EQ(e.bytes[sof->offset + 9], 3);
    EXPECT_EQ(e.bytes[sof->offset + 10], 0);  // ids from 0
    EXPECT_EQ(e.bytes[sof->offset + 11], c.lumaHV) << c.level;
    EXPECT_EQ(e.bytes[sof->offset + 14], 0x11);
    EXPECT_EQ(e.bytes[sof->offset + 15], 1);  // chroma table
    const std::optional<Segment> app14 = Find(Segments(e.bytes), 0xEE);
    EXPECT_EQ(e.bytes[app14->offset + 4 + 11], 1);
  }
}

// A client's refusal must still leave a closed stream: EOI comes last, and end and finish run once
// each. A refused begin stops the work before any stripe is requested, while a refused stripe
// stops it after the first request.
TEST_F(Encoder, ARefusingStripeCallbackStillEndsTheStream) {
  for (bool refuseBegin : {false, true}) {
    Harness h(PatternImage(16, 16, 3));
    h.refuseStripes = true;
    h.refuseBegin = refuseBegin;
    EXPECT_EQ(h.Write(), MXJPEGErrorClientAbort);
    const Bytes& out = h.writer.bytes;
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out[out.size() - 2], 0xFF);
    EXPECT_EQ(out[out.size() - 1], 0xD9);
    EXPECT_EQ(h.ends, 1);
    EXPECT_EQ(h.writer.finishes, 1);
    EXPECT_EQ(h.stripes.size(), refuseBegin ? 0u : 1u);
  }
}

// The refusal still closes the stream with EOI, unlike that of an empty image, which writes
// nothing.
TEST_F(Encoder, AMissingStripeCallbackIsABadArgument) {
  Harness h(PatternImage(16, 16, 3));
  h.callbacks.stripe = nullptr;
  EXPECT_EQ(h.Write(), MXJPEGErrorBadArgument);
  EXPECT_EQ(h.writer.bytes.back(), 0xD9);
}

// Levels past the thirteen built-in pairs would index past the tables.
TEST_F(Encoder, AQualityLevelOutsideTheTablesIsRefused) {
  // -1 and 13 are the nearest values outside the range 0 to 12, so an error of one at either end
  // shows.
  for (int level : {-1, 13, 1000}) {
    const Encoded e = EncodeImage(PatternImage(8, 8, 3), EncodeOptions(level));
    EXPECT_EQ(e.status, MXJPEGErrorBadArgument) << level;
    EXPECT_TRUE(e.bytes.empty()) << level;
  }
}

TEST_F(Encoder, ExtendedModeWritesATablePairPerComponent) {
  const Encoded e = EncodeImage(PatternImage(24, 24, 3), EncodeOptions(8, 2));
  ASSERT_EQ(e.status, 0);
  const std::vector<Segment> segments = Segments(e.bytes);
  // Baseline allows two Huffman table ids of each class, so a third pair needs the extended frame,
  // SOF1.
  const std::optional<Segment> sof = Find(segments, 0xC1);
  ASSERT_TRUE(sof);
  EXPECT_FALSE(Find(segments, 0xC0));
  const std::optional<Segment> sos = Find(segments, 0xDA);
  ASSERT_TRUE(sos);
  // In SOS the component count is at offset 4, then come pairs of id and table byte. The table
  // byte has the DC table high and the AC table low, so component 2 must read 0x22.
  for (int c = 0; c < 3; ++c)
    EXPECT_EQ(e.bytes[sos->offset + 6 + 2 * size_t(c)], c << 4 | c);
  // DC 0..2 then AC 0..2 in one segment.
  const std::optional<Segment> dht = Find(segments, 0xC4);
  // A table is an id byte, sixteen counts of codes by length, and as many symbols as the counts
  // add up to. The walk steps over 17 bytes plus that total: a table of 12 symbols takes 29.
  size_t at = dht->offset + 4;
  std::vector<uint8_t> ids;
  while (at < dht->offset + 4 + dht->length) {
    ids.push_back(e.bytes[at]);
    int total = 0;
    for (int i = 1; i <= 16; ++i) total += e.bytes[at + size_t(i)];
    at += 17 + size_t(total);
  }
  EXPECT_EQ(ids, (std::vector<uint8_t>{0x00, 0x01, 0x02, 0x10, 0x11, 0x12}));
}

TEST_F(Encoder, ProgressiveModeWritesOneDHTBeforeItsScans) {
  const Encoded e = EncodeImage(PatternImage(40, 24, 3), EncodeOptions(6, 3));
  ASSERT_EQ(e.status, 0);
  const std::vector<uint8_t> markers = Markers(e.bytes);
  EXPECT_EQ(std::count(markers.begin(), markers.end(), 0xC4), 1);
  EXPECT_EQ(std::count(markers.begin(), markers.end(), 0xC2), 1);
  // One DC scan, then bands 1..5 and 6..63 for each component.
  EXPECT_EQ(std::count(markers.begin(), markers.end(), 0xDA), 7);
  const auto dht = std::find(markers.begin(), markers.end(), 0xC4);
  const auto sos = std::find(markers.begin(), markers.end(), 0xDA);
  // A scan can be decoded only with tables already read, so the single DHT has to come before the
  // first SOS.
  EXPECT_LT(dht, sos);
  const std::vector<Segment> segments = Segments(e.bytes);
  const std::optional<Segment> dc = Find(segments, 0xDA, 0);
  EXPECT_EQ(e.bytes[dc->offset + 4], 3);
  // Compared from offset 5, after the component count: three pairs of id and tables, with chroma
  // on DC table 1, then the band 0..0 and the successive approximation byte.
  const uint8_t dcScan[] = {0, 0x00, 1, 0x10, 2, 0x10, 0, 0, 0};
  EXPECT_TRUE(
      std::equal(dcScan, dcScan + 9, e.bytes.begin() + long(dc->offset + 5)));
  // Index 0 is the DC scan, so three more scans lie between it and this one.
  const std::optional<Segment> band =
      Find(segments, 0xDA, 4);  // component 0, 6..63
  // Compared from offset 4, so the leading 1 is the component count. Then come id 0, DC table 0
  // with AC table 2, the band's ends 6 and 63, and the approximation byte.
  const uint8_t bandScan[] = {1, 0, 0x02, 6, 63, 0};
  EXPECT_TRUE(std::equal(bandScan, bandScan + 6,
                         e.bytes.begin() + long(band->offset + 4)));
}

// A source of flat blocks: DC only, in MCU order.
class FlatBlocks : public MXJPEG::DCTReader {
 public:
  int16_t dc = 5;
  // Lets a test see whether the encoder read from the source at all.
  int calls = 0;
  // count is in coefficients, not blocks: 128 asks for two blocks, and dc is set at 0 and 64 with
  // zeros elsewhere.
  bool ReadCoefficients(int16_t* destination, uint32_t count,
                        int32_t) override {
    ++calls;
    std::fill(destination, destination + count, int16_t(0));
    for (uint32_t i = 0; i < count; i += 64) destination[i] = dc;
    return true;
  }
};

// A one-component frame without subsampling, whose single table holds the same value in all 64
// places. With equal values the order of the entries does not matter to a test.
MXJPEG::FrameSpec GreySpec(uint16_t value) {
  MXJPEG::FrameSpec spec;
  for (auto& v : spec.tables[0]) v = value;
  spec.tableCount = 1;
  spec.componentCount = 1;
  spec.h[0] = spec.v[0] = 1;
  return spec;
}

TEST_F(Encoder, SuppliedCoefficientsAreRefusedInProgressiveMode) {
  Harness h(PatternImage(16, 16, 1), 8, 3);
  FlatBlocks blocks;
  EXPECT_EQ(
      h.core->EncodeCoefficients(16 | 16u << 16, 1, 2, blocks, GreySpec(4)),
      MXJPEGErrorBadArgument);
  // The mode is refused before the source is read, yet the stream is still closed with EOI.
  EXPECT_EQ(blocks.calls, 0);
  EXPECT_EQ(h.writer.bytes.back(), 0xD9);
}

// A table value above 255 cut to a byte would scale the image wrongly.
TEST_F(Encoder, WideTableValuesAreWrittenWithSixteenBits) {
  for (int mode : {0, 2}) {
    Harness h(PatternImage(16, 16, 1), 8, mode);
    FlatBlocks blocks;
    MXJPEG::FrameSpec spec = GreySpec(300);
    // The first value would fit a byte, but precision holds for the whole table, so it too must be
    // written with two bytes, 00 10. The other entries, 300, are what force the wide form.
    spec.tables[0][0] = 16;
    ASSERT_EQ(h.core->EncodeCoefficients(16 | 16u << 16, 1, 2, blocks, spec),
              0);
    const Bytes& out = h.writer.bytes;
    const std::optional<Segment> dqt = Find(Segments(out), 0xDB);
    ASSERT_TRUE(dqt);
    // One byte of precision and id and 64 values of two bytes. The high digit of 0x10 marks 16-bit
    // values and the low digit is table 0.
    EXPECT_EQ(dqt->length, 129u);
    EXPECT_EQ(out[dqt->offset + 4], 0x10);
    EXPECT_EQ(out[dqt->offset + 5], 0);
    EXPECT_EQ(out[dqt->offset + 6], 16);
    EXPECT_EQ(out[dqt->offset + 7], 300 >> 8);
    EXPECT_EQ(out[dqt->offset + 8], 300 & 0xFF);
    // Both decoders read the table and the blocks back.
    const Coefficients ref = ReferenceCoefficients(out);
    // A 16 x 16 grey image has two by two blocks, so this is the last one; its DC must come back
    // as the 5 that was supplied.
    EXPECT_EQ(ref.Block(0, 1, 1)[0], 5);
    const Decoded ours = Decode(out);
    ASSERT_EQ(ours.status, 0);
    // A DC of 5 times the table's 16 is 80. The inverse transform spreads it as 80 / 8 = 10 over
    // the block, and the level shift makes that 138.
    EXPECT_EQ(ours.image.At(3, 3, 0), 128 + 5 * 16 / 8);
  }
}

TEST_F(Encoder, TheExactBytesOfAFlatGreyImage) {
  // Samples of 128 become zero after the level shift, so every coefficient is zero and no DC
  // difference arises between blocks.
  Harness h(Flat(16, 16, 1, 128), 8, 0, 2);
  ASSERT_EQ(h.Write(), 0);
  Bytes expected = {0xFF, 0xD8,  // SOI
                    0xFF, 0xEE, 0x00, 0x0E, 'N',  'e',  'l',  'v',
                    'o',  0x00, 0x64, 0xC0, 0x00, 0x00, 0x00, 0x01,  // APP14
                    0xFF, 0xDB, 0x00, 0x43, 0x00};
  // The built-in table is in row order while DQT lists its values in zigzag order, hence the
  // lookup through kZigZag.
  const uint16_t* luma = MXJPEG::LuminanceTable(8);
  for (int z = 0; z < 64; ++z)
    expected.push_back(uint8_t(luma[MXJPEG::kZigZag[z]]));
  // With statistics of the whole image each Huffman table needs just one symbol, given a one-bit
  // code. The DHT length 0x26 is 38: two length bytes and two tables of 18, each an id, sixteen
  // counts and a symbol. Four blocks of two bits fill the data byte exactly, so no padding bits
  // appear.
  const Bytes rest = {
      0xFF, 0xDD, 0x00, 0x04, 0x00, 0x00,                    // DRI
      0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x10, 0x00, 0x10,  // SOF0
      0x01, 0x00, 0x11, 0x00,                                //
      0xFF, 0xC4, 0x00, 0x26,                                // DHT
      0x00, 1,    0,    0,    0,    0,    0,    0,    0,    0,
      0,    0,    0,    0,    0,    0,    0,    0x00,  // DC 0
      0x10, 1,    0,    0,    0,    0,    0,    0,    0,    0,
      0,    0,    0,    0,    0,    0,    0,    0x00,              // AC 0
      0xFF, 0xDA, 0x00, 0x08, 0x01, 0x00, 0x00, 0x00, 0x3F, 0x00,  // SOS
      0x00,        // four blocks of DC category 0 and EOB: eight 0-bits
      0xFF, 0xD9,  // EOI
  };
  expected.insert(expected.end(), rest.begin(), rest.end());
  EXPECT_EQ(h.writer.bytes, expected);
  for (int32_t zero : h.writer.zeros) EXPECT_EQ(zero, 0);
}

TEST_F(Encoder, FrameSpecsFollowTheLevel) {
  for (int level = 0; level <= 12; ++level) {
    const uint16_t* l = MXJPEG::LuminanceTable(level);
    const uint16_t* c = MXJPEG::ChrominanceTable(level);
    // Every table must equal its own transpose, so that it reads the same by rows and by columns.
    for (int r = 0; r < 8; ++r)
      for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(l[r * 8 + k], l[k * 8 + r]) << level;
        EXPECT_EQ(c[r * 8 + k], c[k * 8 + r]) << level;
      }
    MXJPEG::FrameSpec spec;
    // Four components share one table, and none of them is subsampled at any level, unlike RGB up
    // to level 6.
    ASSERT_TRUE(MXJPEG::BuildFrameSpecForQuality(level, 4, &spec));
    EXPECT_EQ(spec.tableCount, 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(spec.h[i] * spec.v[i], 1);
  }
  // Single entries from the lowest, a middle and the highest level tie the tables to known values,
  // which the symmetry check alone would not do.
  EXPECT_EQ(MXJPEG::LuminanceTable(0)[3], 81);
  EXPECT_EQ(MXJPEG::ChrominanceTable(7)[3], 34);
  EXPECT_EQ(MXJPEG::LuminanceTable(12)[63], 3);
  MXJPEG::FrameSpec spec;
  // Level 13 is one past the last pair of tables, and two components have no frame layout even at
  // a valid level.
  EXPECT_FALSE(MXJPEG::BuildFrameSpecForQuality(13, 3, &spec));
  EXPECT_FALSE(MXJPEG::BuildFrameSpecForQuality(8, 2, &spec));
}

TEST_F(Encoder, FlagsFollowModeAndHuffmanChoice) {
  using W = MXJPEG::DCTWriter;
  struct Case {
    int mode, huffman;
    uint32_t flags;
  };
  // Mode 1 with choice 1 gives the same flags as mode 0 with choice 0, while values outside the
  // known ones set no flag at all.
  for (const Case c :
       {Case{0, 0, W::kBaseline | W::kSampledStatistics},
        Case{1, 1, W::kBaseline | W::kSampledStatistics},
        Case{0, 2, W::kBaseline | W::kTwoPassStatistics},
        Case{2, 0, W::kExtended | W::kSampledStatistics},
        Case{3, 2, W::kProgressive | W::kTwoPassStatistics}, Case{7, 5, 0}}) {
    // Nothing is encoded here; the flags are already settled by the constructor.
    VectorWriter w;
    const MXJPEGWriter r = w.Record();
    W writer(r.userData, r.write, r.finish, 8, c.mode, c.huffman);
    EXPECT_EQ(writer.Flags(), c.flags) << c.mode << " " << c.huffman;
  }
  // An unknown mode takes the extended path, with whole-image statistics
  // even when sampled ones were asked for.
  for (int huffman : {0, 7}) {
    const Image im = PatternImage(40, 24, 3);
    const Encoded e = EncodeImage(im, EncodeOptions(8, 9, huffman));
    ASSERT_EQ(e.status, 0);
    EXPECT_TRUE(Find(Segments(e.bytes), 0xC1));
    int warnings = -1;
    // The decode must also resemble the source, since a stream can be read without warnings and
    // still hold the wrong picture.
    EXPECT_GE(PSNR(CheckedReferenceDecode(e.bytes, &warnings), im), 30.0);
    EXPECT_EQ(warnings, 0);
  }
}

// The exported entries around the object.
TEST_F(Encoder, TheFlatInterfaceGuardsItsHandle) {
  MXJPEGEncodeOptions options = EncodeOptions(8);
  VectorWriter writer;
  // A null place for the handle is accepted without an error, and so is the release of a null
  // handle below.
  EXPECT_EQ(MXJPEGEncoderCreate(writer.Record(), options, nullptr), 0);
  EXPECT_EQ(MXJPEGEncoderRelease(nullptr), 0);
  Image im = PatternImage(8, 8, 3);
  const MXJPEGMetaData meta = {reinterpret_cast<const uint8_t*>("abc"), 3, 2,
                               0};
  EXPECT_EQ(MXJPEGEncoderWriteMetaData(nullptr, meta), MXJPEGErrorBadArgument);
  EXPECT_EQ(MXJPEGEncoderWriteContent(nullptr, HeaderOf(im), ContentOf(im)),
            MXJPEGErrorBadArgument);

  MXJPEGEncoder* encoder = nullptr;
  ASSERT_EQ(MXJPEGEncoderCreate(writer.Record(), options, &encoder), 0);
  ASSERT_TRUE(encoder);
  // Two headers that do not fit their content are tried first. Both are refused before a byte is
  // written, and the same encoder then goes on to write a whole image.
  MXJPEGHeader header = HeaderOf(im);
  header.colorSpace = MXJPEGColorSpaceUnknown;
  EXPECT_EQ(MXJPEGEncoderWriteContent(encoder, header, ContentOf(im)),
            MXJPEGErrorBadArgument);
  header = HeaderOf(im);
  header.components = 1;  // RGB content of one component
  EXPECT_EQ(MXJPEGEncoderWriteContent(encoder, header, ContentOf(im)),
            MXJPEGErrorBadArgument);
  EXPECT_TRUE(writer.bytes.empty());
  EXPECT_EQ(MXJPEGEncoderWriteMetaData(encoder, meta), 0);
  // The data holds a zero byte, so its size of 5 is given outright. The hex escape for 03 ends at
  // the letter x, which is no hex digit, and the segment length 3 counts itself and that letter.
  const MXJPEGData raw = {reinterpret_cast<const uint8_t*>("\xFF\xFE\x00\x03x"),
                          5};
  EXPECT_EQ(MXJPEGEncoderBulkWriteMetaData(encoder, raw), 0);
  EXPECT_EQ(MXJPEGEncoderWriteContent(encoder, HeaderOf(im), ContentOf(im)), 0);
  // Once the content is written the stream is closed, so both metadata entries refuse with a code
  // of their own.
  EXPECT_EQ(MXJPEGEncoderWriteMetaData(encoder, meta),
            MXJPEGErrorMetaDataAfterContent);
  EXPECT_EQ(MXJPEGEncoderBulkWriteMetaData(encoder, raw),
            MXJPEGErrorMetaDataAfterContent);
  // One object writes one image.
  const size_t size = writer.bytes.size();
  EXPECT_EQ(MXJPEGEncoderWriteContent(encoder, HeaderOf(im), ContentOf(im)),
            MXJPEGErrorBadArgument);
  EXPECT_EQ(writer.bytes.size(), size);
  EXPECT_EQ(writer.finishes, 1);
  EXPECT_EQ(MXJPEGEncoderRelease(encoder), 0);
  const Decoded back = Decode(writer.bytes);
  ASSERT_EQ(back.status, 0);
  EXPECT_GE(PSNR(back.image, im), 30.0);
}

// The tiled entry asks the caller's reader for rectangles of the image.
TEST_F(Encoder, TheTiledEntryAsksForImageRectangles) {
  struct Source {
    Image image = PatternImage(21, 19, 3);
    std::vector<MXJPEGRect> rects;
    int begins = 0, ends = 0;
  } source;
  MXJPEGTiledContentReader reader = {};
  reader.userData = &source;
  reader.begin = [](void* u, int32_t height, int32_t width) {
    auto* s = static_cast<Source*>(u);
    ++s->begins;
    // Level 4 subsamples RGB, so a stripe is two blocks or 16 rows high. Any other height or width
    // makes begin refuse, which would fail the write below.
    return height == 16 && width == 21;
  };
  reader.getContent = [](void* u, MXJPEGRect rect, MXJPEGImageContent* out) {
    auto* s = static_cast<Source*>(u);
    s->rects.push_back(rect);
    *out = ContentOf(s->image);
    // The rectangle is in image coordinates, so the planes move down to its top row before they
    // are handed out; the left edge needs no step, as the rectangles span the full width.
    for (int p = 0; p < 3; ++p)
      out->planes[p] += size_t(rect.top) * out->rowStep;
    return true;
  };
  reader.end = [](void* u) { ++static_cast<Source*>(u)->ends; };
  VectorWriter writer;
  MXJPEGEncoder* encoder = nullptr;
  ASSERT_EQ(
      MXJPEGEncoderCreate(writer.Record(), EncodeOptions(4, 0, 2), &encoder),
      0);
  ASSERT_EQ(
      MXJPEGEncoderWriteTiledContent(encoder, HeaderOf(source.image), reader),
      0);
  MXJPEGEncoderRelease(encoder);
  EXPECT_EQ(source.begins, 1);
  EXPECT_EQ(source.ends, 1);
  // With whole-image statistics the pixels are requested once, not in two passes. The 19 rows
  // split into 16 and 3, so the last rectangle is cut to the image and not padded to a full
  // stripe.
  ASSERT_EQ(source.rects.size(), 2u);
  EXPECT_EQ(source.rects[1].top, 16);
  EXPECT_EQ(source.rects[1].left, 0);
  EXPECT_EQ(source.rects[1].height, 3);
  EXPECT_EQ(source.rects[1].width, 21);
  int warnings = -1;
  const Image back = CheckedReferenceDecode(writer.bytes, &warnings);
  EXPECT_EQ(warnings, 0);
  EXPECT_GE(PSNR(back, source.image), 30.0);
}

// Whatever a callback throws stays behind the exported boundary.
TEST_F(Encoder, ACallbackThatThrowsIsReportedAsNoMemory) {
  // begin and end stay null, so getContent is the one callback that can run.
  MXJPEGTiledContentReader reader = {};
  // The return type is spelled out because a body that only throws would be deduced as void and
  // would not convert to the callback's pointer type.
  reader.getContent = [](void*, MXJPEGRect, MXJPEGImageContent*) -> bool {
    throw std::runtime_error("source gone");
  };
  VectorWriter writer;
  MXJPEGEncoder* encoder = nullptr;
  ASSERT_EQ(MXJPEGEncoderCreate(writer.Record(), EncodeOptions(8), &encoder),
            0);
  Image im = PatternImage(16, 16, 3);
  // The exception is not an allocation failure, but the boundary reports it with this code all the
  // same. The encoder still has to be released afterwards.
  EXPECT_EQ(MXJPEGEncoderWriteTiledContent(encoder, HeaderOf(im), reader),
            MXJPEGErrorNoMemory);
  MXJPEGEncoderRelease(encoder);
}

TEST_F(Encoder, AnEmptyImageOrAMissingPlaneIsABadArgument) {
  // Zero width and zero height are tried apart, giving the size words 0x00080000 and 0x00000008,
  // neither of which is zero as a whole.
  for (const auto& size : {std::pair{0, 8}, std::pair{8, 0}}) {
    Harness h(PatternImage(8, 8, 3));
    const uint32_t word = uint32_t(size.first) | uint32_t(size.second) << 16;
    EXPECT_EQ(h.core->WriteContent(word, 3, 1, h.callbacks),
              MXJPEGErrorBadArgument);
    EXPECT_TRUE(h.writer.bytes.empty());
  }
  Harness h(PatternImage(16, 16, 3));
  // This callback succeeds but leaves out the third plane, so the error is a bad argument and not
  // the client abort that a false return gives. By then the stream is open and has to be closed
  // with EOI.
  h.callbacks.stripe = [](void* u, uint32_t, uint32_t,
                          MXJPEGImageContent* out) {
    *out = ContentOf(static_cast<Harness*>(u)->image);
    out->planes[2] = nullptr;
    return true;
  };
  EXPECT_EQ(h.Write(), MXJPEGErrorBadArgument);
  EXPECT_EQ(h.writer.bytes.back(), 0xD9);
}

// Coefficients no 8-bit image has (a damaged source) are held to the
// largest codable values rather than overrunning the code tables.
TEST_F(Encoder, SuppliedCoefficientsOutsideTheRangeAreHeld) {
  class Wild : public MXJPEG::DCTReader {
   public:
    bool ReadCoefficients(int16_t* destination, uint32_t count,
                          int32_t) override {
      // The values repeat as -32768, 32767, 0, so block 0 starts with its DC at the lowest value,
      // then the highest, a zero and the lowest again. As 64 % 3 is 1, a second block in the same
      // call would start at 32767, the widest jump in DC.
      for (uint32_t i = 0; i < count; ++i)
        destination[i] = int16_t(i % 3 == 0 ? -32768 : i % 3 == 1 ? 32767 : 0);
      return true;
    }
  } wild;
  Harness h(PatternImage(16, 16, 1), 8, 0);
  ASSERT_EQ(h.core->EncodeCoefficients(16 | 16u << 16, 1, 2, wild, GreySpec(1)),
            0);
  const Coefficients back = ReferenceCoefficients(h.writer.bytes);
  // DC is held to -1024 but a negative AC value to -1023, because ten bits of magnitude reach only
  // from -1023 to 1023.
  EXPECT_EQ(back.Block(0, 0, 0)[0], -1024);
  // Zigzag entries 1, 2, 3 sit at natural 1, 8, 16.
  EXPECT_EQ(back.Block(0, 0, 0)[1], 1023);
  EXPECT_EQ(back.Block(0, 0, 0)[8], 0);
  EXPECT_EQ(back.Block(0, 0, 0)[16], -1023);
  // The held values must also decode without a complaint from libjpeg-turbo, which reading the
  // coefficients back does not count.
  int warnings = -1;
  (void)CheckedReferenceDecode(h.writer.bytes, &warnings);
  EXPECT_EQ(warnings, 0);
}

TEST_F(Encoder, ARefusingCoefficientSourceIsAClientAbort) {
  class Refusing : public MXJPEG::DCTReader {
   public:
    bool ReadCoefficients(int16_t*, uint32_t, int32_t) override {
      return false;
    }
  } refusing;
  Harness h(PatternImage(16, 16, 1), 8, 0);
  // A source that returns false gets the same code as a refusing stripe callback, and the stream
  // is again closed with EOI.
  EXPECT_EQ(
      h.core->EncodeCoefficients(16 | 16u << 16, 1, 2, refusing, GreySpec(1)),
      MXJPEGErrorClientAbort);
  EXPECT_EQ(h.writer.bytes.back(), 0xD9);
}

}  // namespace encoder_test
}  // namespace mxtest
