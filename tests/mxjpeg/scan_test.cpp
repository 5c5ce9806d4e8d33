// Huffman tables and scan decoding: lookup entries, long codes, restarts,
// progressive runs, truncation and the split into several scans.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "jpeg_test_util.h"
#include "mxjpeg/decoder/decoder_huffman_table.h"
#include "test_env.h"

namespace mxtest {
namespace scan_test {

// Exercises entropy decoding from single table entries up to whole pictures. The first tests build
// DecoderHuffmanTable directly and inspect its lookup; the rest assemble small streams bit by bit
// or have the reference encoder make them, then compare coefficients or pixels with libjpeg-turbo.
// Damaged streams run with different warning handlers, whose answer decides whether decoding goes
// on. BandImage and its callbacks collect tiled output, so the band being written when a warning
// arrives can be tied to the rows that are still correct.
class Scans : public CodecTest {};

TEST(DecoderHuffmanTable, ShortCodesWithTheirMagnitudeAreCombinedEntries) {
  MXJPEG::DecoderHuffmanTable t;
  // EOB "00"; run-0 sizes 1..6 on the 3-bit codes 010 .. 111.
  const uint8_t counts[16] = {0, 1, 6};
  const uint8_t symbols[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
  // The first argument selects AC rules. Lookup entries are indexed by the next eight bits of the
  // stream, first bit highest.
  ASSERT_TRUE(t.Build(true, counts, symbols));
  EXPECT_EQ(t.lookup[0x00].symbol, 0);  // EOB is never combined
  EXPECT_EQ(t.lookup[0x00].length, 2);
  // 0x50 is 0101 0000: code 010 is size 1 and the next bit 1 makes it +1. A negative length marks
  // a combined entry, with code and magnitude together taking 4 bits.
  EXPECT_EQ(t.lookup[0x50].length, -4);  // 010 1: +1 in four bits
  EXPECT_EQ(t.lookup[0x50].value, 1);
  EXPECT_EQ(t.lookup[0x40].value, -1);
  // 0xD0 is 1101 0000: code 110 is size 5 and its bits 10000 are 16, which uses exactly the eight
  // bits of the index. With bits 00000 the value is 0 - 31 = -31.
  EXPECT_EQ(t.lookup[0xD0].length, -8);  // 110 10000: +16
  EXPECT_EQ(t.lookup[0xD0].value, 16);
  EXPECT_EQ(t.lookup[0xC0].value, -31);    // 110 00000
  EXPECT_EQ(t.lookup[0xE0].symbol, 0x06);  // 3 + 6 bits: a plain entry
  EXPECT_EQ(t.lookup[0xE0].length, 3);
  // The fixed filler also lets a later test compare whole lookup arrays byte by byte.
  for (const auto& e : t.lookup) EXPECT_EQ(e.spare, 0x7F);
}

TEST(DecoderHuffmanTable,
     ZeroRunsOfSixteenAreCombinedAndEmptyTablesMissEverything) {
  MXJPEG::DecoderHuffmanTable t;
  const uint8_t counts[16] = {1, 1};
  const uint8_t symbols[] = {0xF0, 0x00};
  ASSERT_TRUE(t.Build(true, counts, symbols));
  // A combined entry keeps the zero run in symbol. Run 15 with value 0 covers sixteen
  // coefficients, fifteen skipped and one zero, and the code itself takes a single bit.
  EXPECT_EQ(t.lookup[0x00].symbol, 15);
  EXPECT_EQ(t.lookup[0x00].length, -1);
  EXPECT_EQ(t.lookup[0x00].value, 0);
  MXJPEG::DecoderHuffmanTable empty;
  empty.Clear();
  int length = 0;
  // A length of 0x7F marks a miss in the lookup, and the search by length must then find nothing
  // either and return -1.
  EXPECT_EQ(empty.lookup[0x12].length, 0x7F);
  EXPECT_EQ(empty.Search(0x1234, 1, &length), -1);
}

// A table is built over whatever it held before (the decoder clears none
// up front): nothing of the old table, or of the memory's bytes, may show.
TEST(DecoderHuffmanTable, ABuildLeavesNothingOfWhatTheTableHeld) {
  // Compares field by field instead of the whole struct, so padding bytes between fields cannot
  // cause a false difference.
  auto same = [](const MXJPEG::DecoderHuffmanTable& a,
                 const MXJPEG::DecoderHuffmanTable& b) {
    return std::memcmp(a.lookup, b.lookup, sizeof(a.lookup)) == 0 &&
           std::memcmp(a.wide, b.wide, sizeof(a.wide)) == 0 &&
           std::memcmp(a.symbols, b.symbols, sizeof(a.symbols)) == 0 &&
           std::memcmp(a.first, b.first, sizeof(a.first)) == 0 &&
           std::memcmp(a.maxcode, b.maxcode, sizeof(a.maxcode)) == 0 &&
           std::memcmp(a.count, b.count, sizeof(a.count)) == 0 &&
           std::memcmp(a.offset, b.offset, sizeof(a.offset)) == 0 &&
           a.shortest == b.shortest && a.longest == b.longest &&
           a.defined == b.defined;
  };
  struct Case {
    bool ac;
    uint8_t counts[16];
    uint8_t symbols[16];
    bool valid;
  };
  const Case cases[] = {
      {false,
       {0, 1, 5, 1, 1, 1, 1, 1, 1},
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
       true},
      {true, {0, 2, 1, 3}, {0x01, 0x02, 0x03, 0x00, 0x04, 0x11}, true},
      {true, {1}, {0xF0}, true},  // short codes cover half the lookups
      {true, {}, {}, true},       // no code at all
      {true,
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3},
       {0x01, 0x02, 0x03},
       true},                         // only codes past both lookups
      {false, {0, 1}, {16}, false},   // a DC size past 15
      {true, {3}, {1, 2, 3}, false},  // an overfull length
  };
  MXJPEG::DecoderHuffmanTable empty;
  empty.Clear();
  for (const Case& c : cases) {
    // The distance from the start of the array is the case's index, which names it in a failure
    // message.
    SCOPED_TRACE(int(&c - cases));
    MXJPEG::DecoderHuffmanTable fresh, reused;
    // The two tables start from different bytes, all zeros against all 0xA5, so a field that Build
    // leaves unwritten makes them differ.
    std::memset(static_cast<void*>(&fresh), 0, sizeof(fresh));
    std::memset(static_cast<void*>(&reused), 0xA5, sizeof(reused));
    // The reused table held another one first.
    const uint8_t other[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1};
    const uint8_t otherSymbols[12] = {0x01, 0x11, 0x21, 0x31, 0x41, 0x51,
                                      0x61, 0x71, 0x81, 0x91, 0xA1, 0xB1};
    // Twelve codes of lengths 2 to 9 fill the table with real entries, which a build that only
    // adds its own would leave behind.
    ASSERT_TRUE(reused.Build(true, other, otherSymbols));
    EXPECT_EQ(fresh.Build(c.ac, c.counts, c.symbols), c.valid);
    EXPECT_EQ(reused.Build(c.ac, c.counts, c.symbols), c.valid);
    EXPECT_TRUE(same(fresh, reused));
    // A rejected build must leave the table as Clear does, with no half-written codes to decode
    // from.
    if (!c.valid) {
      EXPECT_TRUE(same(reused, empty));
    }
  }
}

// A DC table whose last code is 16 bits long.
TEST_F(Scans, ASixteenBitCodeDecodesThroughTheLengthSearch) {
  std::array<uint8_t, 16> counts;
  // One code for each length from 1 to 16. Every code is then a row of ones closed by a zero: 0,
  // 10, 110 and so on, up to fifteen ones and a zero, 0xFFFE.
  counts.fill(1);
  Bytes symbols;
  // Wrapping at 12 keeps the sizes between 0 and 11, which all are allowed for a DC table.
  for (int i = 0; i < 15; ++i) symbols.push_back(uint8_t(i % 12));
  symbols.push_back(3);  // 1111111111111110
  StreamBuilder b;
  b.Marker(0xD8);
  b.Segment(0xDB, FlatQuantBody(0, 1));
  b.Segment(0xC0, FrameBody(16, 8, {{1, 0x11, 0}}));
  b.Segment(0xC4, HuffmanBody(0, 0, counts, symbols));
  b.Segment(0xC4, HuffmanBody(1, 0, {1}, {0x00}));
  b.Segment(0xDA, ScanBody({{1, 0x00}}, 0, 63, 0));
  BitWriter bits;
  // Sixteen bits lie beyond both lookups, so only the search by length can find this code.
  bits.Put(0xFFFE, 16);  // size 3
  bits.Put(0b101, 3);    // +5
  bits.Put(0, 1);        // EOB
  bits.Put(0, 1);        // second block: size 0 (code "0")
  bits.Put(0, 1);        // EOB
  b.Append(bits.Finish());
  b.Marker(0xD9);
  int32_t status = -1;
  const Coefficients ours = OurCoefficients(b.bytes, &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(ours.Block(0, 0, 0)[0], 5);
  // The second block codes a difference of 0, so it repeats the 5 predicted from the first. A
  // wrong bit count for the long code would upset this block as well.
  EXPECT_EQ(ours.Block(0, 1, 0)[0], 5);
  ExpectCoefficientsAsReference(b.bytes);
}

TEST_F(Scans, RestartIntervalsOfOneResetThePredictorsEachTime) {
  for (const auto& sampling :
       {std::vector<std::pair<int, int>>{{2, 2}, {1, 1}, {1, 1}},
        std::vector<std::pair<int, int>>{{1, 1}, {1, 1}, {1, 1}}}) {
    EncodeSettings settings;
    settings.sampling = sampling;
    // A marker follows every MCU but the last and the DC predictors return to 0 each time. A
    // predictor carried over would shift the blocks that follow.
    settings.restartInterval = 1;
    const Bytes jpeg = ReferenceEncode(PatternImage(50, 40, 3), settings);
    ExpectCoefficientsAsReference(jpeg);
    const Decoded ours = Decode(jpeg);
    ASSERT_EQ(ours.status, 0);
    EXPECT_LE(Compare(ours.image, ReferenceDecode(jpeg)).mean, 1.0);
  }
}

TEST_F(Scans, AMissingRestartMarkerIsNoError) {
  EncodeSettings settings;
  settings.restartInterval = 2;
  // 64x48 in 4:2:0 is 4 by 3, or 12 MCUs. At two an interval there are five markers, RST0 to RST4,
  // so RST1 occurs once.
  const Bytes jpeg = ReferenceEncode(PatternImage(64, 48, 3), settings);
  Bytes cut = jpeg;
  const size_t sos = FindMarker(cut, 0xDA);
  size_t rst = std::string::npos;
  // In entropy-coded data a 0xFF byte is followed by a stuffed zero, so this pair can only be the
  // marker itself.
  for (size_t i = sos; i + 1 < cut.size(); ++i)
    if (cut[i] == 0xFF && cut[i + 1] == 0xD1) rst = i;
  ASSERT_NE(rst, std::string::npos);
  // Only the two marker bytes go; the coded data on either side stay as they were.
  cut.erase(cut.begin() + long(rst), cut.begin() + long(rst) + 2);
  const Decoded d = Decode(cut);
  EXPECT_EQ(d.status, 0);
}

// Progressive grey 48 x 8: block 0 holds +1 then EOB2 with bits 01, so
// blocks 1 to 4 are empty and block 5 is decoded again.
TEST_F(Scans, AnEndOfBandRunCoversTheBlocksItCounts) {
  StreamBuilder b;
  b.Marker(0xD8);
  b.Segment(0xDB, FlatQuantBody(0, 1));
  b.Segment(0xC2, FrameBody(48, 8, {{1, 0x11, 0}}));
  b.Segment(0xC4, HuffmanBody(0, 0, {1}, {0x00}));
  // Progressive mode codes DC and AC in separate scans, so the six DC differences, all 0, come
  // first and the AC scan follows.
  b.Segment(0xDA, ScanBody({{1, 0x00}}, 0, 0, 0));
  BitWriter dc;
  for (int i = 0; i < 6; ++i) dc.Put(0, 1);
  b.Append(dc.Finish());
  // AC: 0x01 "0", EOB2 "10", EOB "110".
  b.Segment(0xC4, HuffmanBody(1, 0, {1, 1, 1}, {0x01, 0x20, 0x00}));
  b.Segment(0xDA, ScanBody({{1, 0x00}}, 1, 63, 0));
  BitWriter ac;
  ac.Put(0b01, 2);   // +1 at zigzag 1
  // Symbol 0x20 is a run of 2 to the power 2 plus the value of two extra bits, and the count
  // includes the current block: 4 + 1 = 5, blocks 0 to 4.
  ac.Put(0b10, 2);   // EOB2
  ac.Put(0b01, 2);   // run of 4 + 1 - 1 = 4 more blocks
  ac.Put(0b01, 2);   // block 5: +1
  ac.Put(0b110, 3);  // EOB
  b.Append(ac.Finish());
  b.Marker(0xD9);
  int32_t status = -1;
  const Coefficients ours = OurCoefficients(b.bytes, &status);
  ASSERT_EQ(status, 0);
  // A run counted one too long or too short would put the second +1 into another block or lose it.
  // Zigzag 1 is also natural index 1.
  for (int t = 0; t < 6; ++t)
    EXPECT_EQ(ours.Block(0, t, 0)[1], (t == 0 || t == 5) ? 1 : 0) << t;
  ExpectCoefficientsAsReference(b.bytes);
}

TEST_F(Scans, ADCScanOfOneSubsampledComponentFillsItsBlocksInRasterOrder) {
  EncodeSettings settings;
  // Each entry lists the components, the first and last coefficient, then the high and low bit of
  // successive approximation. A scan of luma alone runs along whole block rows, so its third block
  // is (2, 0), while in a 2x2 MCU the third is (0, 1).
  settings.script = {{{0}, 0, 0, 0, 0},
                     {{1, 2}, 0, 0, 0, 0},
                     {{0}, 1, 63, 0, 0},
                     {{1}, 1, 63, 0, 0},
                     {{2}, 1, 63, 0, 0}};
  ExpectCoefficientsAsReference(
      ReferenceEncode(PatternImage(45, 29, 3), settings));
  // With successive approximation on both the DC and the AC bands.
  settings.script = {{{0, 1, 2}, 0, 0, 0, 2}, {{0}, 1, 8, 0, 1},
                     {{0}, 9, 63, 0, 1},      {{1}, 1, 63, 0, 0},
                     {{2}, 1, 63, 0, 0},      {{0, 1, 2}, 0, 0, 2, 1},
                     {{0, 1, 2}, 0, 0, 1, 0}, {{0}, 1, 63, 1, 0}};
  // The DC first arrives without its low two bits and gains them in two later scans: 13 is sent as
  // 3, becomes 6, then 13. Luma AC comes in two bands, 1 to 8 and 9 to 63, and a single scan
  // refines both.
  ExpectCoefficientsAsReference(
      ReferenceEncode(PatternImage(45, 29, 3), settings));
}

TEST_F(Scans, ProgressiveStreamsOfEverySamplingMatchTheReference) {
  for (const auto& sampling :
       {std::vector<std::pair<int, int>>{{2, 2}, {1, 1}, {1, 1}},
        std::vector<std::pair<int, int>>{{2, 1}, {1, 1}, {1, 1}},
        std::vector<std::pair<int, int>>{{1, 2}, {1, 1}, {1, 1}},
        std::vector<std::pair<int, int>>{{1, 1}, {1, 1}, {1, 1}}}) {
    EncodeSettings settings;
    settings.sampling = sampling;
    settings.progressive = true;
    // A restart also ends any end-of-band run, so blocks after it must not be skipped by a run
    // from before.
    settings.restartInterval = 3;
    // For 4:2:0, 61x35 needs 8 by 5 luma blocks, but 4 by 3 MCUs hold 8 by 6. An interleaved scan
    // codes the padding row and a scan of luma alone does not, so the two must count blocks
    // differently.
    const Bytes jpeg = ReferenceEncode(PatternImage(61, 35, 3), settings);
    ExpectCoefficientsAsReference(jpeg);
    const Decoded ours = Decode(jpeg);
    ASSERT_EQ(ours.status, 0);
    EXPECT_LE(Compare(ours.image, ReferenceDecode(jpeg)).mean, 1.0);
  }
}

// The buffered output of separate scans and the streamed one of the
// interleaved scan share no upsampling code: at every kind of sampling
// (rows repeated two, three and four times among them) their pixels agree.
TEST_F(Scans, OneScanPerComponentDecodesAsTheInterleavedScan) {
  UseSSE2(false);
  const Image source = PatternImage(45, 29, 3);
  // At most ten blocks in an MCU.
  for (const auto& sampling : {std::vector<std::pair<int, int>>{},
                               {{1, 2}, {1, 1}, {1, 1}},
                               {{2, 1}, {1, 1}, {1, 1}},
                               {{1, 3}, {1, 1}, {1, 1}},
                               {{1, 4}, {1, 2}, {1, 1}},
                               {{2, 4}, {1, 1}, {1, 1}},
                               {{4, 2}, {1, 1}, {1, 1}}}) {
    // An empty list leaves the encoder's default of 2x2, which the trace spells out. The 4x2 case
    // reaches the limit with 8 + 1 + 1 = 10 blocks.
    SCOPED_TRACE(testing::Message()
                 << (sampling.empty() ? 2 : sampling[0].first) << 'x'
                 << (sampling.empty() ? 2 : sampling[0].second));
    EncodeSettings split;
    split.sampling = sampling;
    split.scanPerComponent = true;
    EncodeSettings together;
    together.sampling = sampling;
    const Bytes separate = ReferenceEncode(source, split);
    const Bytes interleaved = ReferenceEncode(source, together);
    // Were the split setting ignored, both streams would be the same and the comparison below
    // would prove nothing.
    ASSERT_NE(separate, interleaved);
    const Decoded a = Decode(separate), b = Decode(interleaved);
    ASSERT_EQ(a.status, 0);
    ASSERT_EQ(b.status, 0);
    EXPECT_EQ(a.image.pixels, b.image.pixels);
    ExpectCoefficientsAsReference(separate);
  }
}

// Wraps raw entropy data in a baseline grey stream of 8x8, so exactly one block is coded. The data
// go in unchanged, so the caller must add the zero after each 0xFF itself.
Bytes WithScanData(const Bytes& dcTable, const Bytes& acTable,
                   const Bytes& data) {
  StreamBuilder b;
  b.Marker(0xD8);
  b.Segment(0xDB, FlatQuantBody(0, 1));
  b.Segment(0xC0, FrameBody(8, 8, {{1, 0x11, 0}}));
  b.Segment(0xC4, dcTable);
  b.Segment(0xC4, acTable);
  b.Segment(0xDA, ScanBody({{1, 0x00}}, 0, 63, 0));
  b.Append(data);
  b.Marker(0xD9);
  return b.bytes;
}

struct WarningLog {
  int calls = 0;
  // What the handler returns to the decoder: true lets decoding go on, false stops it.
  bool answer = true;
  int last = 0;
  std::vector<int> codes;
};
bool LogWarning(void* u, int32_t code) {
  auto* log = static_cast<WarningLog*>(u);
  ++log->calls;
  log->last = code;
  log->codes.push_back(code);
  return log->answer;
}

int32_t DecodeWithHandler(const Bytes& jpeg, WarningLog* log) {
  // Lives on this stack frame, as does the decoder's whole life, so log and handler stay valid
  // until the release.
  MXJPEGWarningHandler handler = {log, LogWarning};
  MXJPEGDecoder* decoder = OpenDecoder(jpeg, 1, &handler);
  if (!decoder) return MXJPEGErrorNoMemory;
  // Room for one grey plane of 64x64 with rows 64 bytes apart; streams passed here must not be
  // larger.
  std::vector<uint8_t> pixels(64 * 64);
  MXJPEGImageContent content = {};
  content.planes[0] = pixels.data();
  content.columnStep = 1;
  content.rowStep = 64;
  content.planeCount = 1;
  const int32_t status =
      MXJPEGDecoderReadContent(decoder, MXJPEGColorSpaceGray, content);
  // The status is already held, so the decoder is released whether the read succeeded or not.
  MXJPEGDecoderRelease(decoder);
  return status;
}

TEST_F(Scans, AnACCodeThatMatchesNothingIsAWarning) {
  // The AC table knows only "0"; the data continue with 1-bits.
  const Bytes jpeg =
      WithScanData(HuffmanBody(0, 0, {1}, {0x00}),
                   HuffmanBody(1, 0, {1}, {0x00}), {0x7F, 0xFF, 0x00});
  // 0x7F begins with a 0, which is DC size 0; the ones after it match no AC code. By default the
  // warning becomes the status, while the third option in the next call lets decoding run to the
  // end.
  EXPECT_EQ(Decode(jpeg).status, MXJPEGWarningBadHuffmanCode);
  EXPECT_EQ(Decode(jpeg, {0, false, true}).status, 0);
  WarningLog refuse;
  refuse.answer = false;
  EXPECT_EQ(DecodeWithHandler(jpeg, &refuse), MXJPEGWarningBadHuffmanCode);
  // A refusal stops the decode at once, so no further warning may reach the handler.
  EXPECT_EQ(refuse.calls, 1);
  WarningLog accept;
  EXPECT_EQ(DecodeWithHandler(jpeg, &accept), 0);
  EXPECT_EQ(accept.last, MXJPEGWarningBadHuffmanCode);
}

TEST_F(Scans, ADCCodeThatMatchesNothingIsRecordedNotWarned) {
  const Bytes jpeg = WithScanData(HuffmanBody(0, 0, {1}, {0x00}),
                                  HuffmanBody(1, 0, {1}, {0x00}), {0xC0});
  WarningLog log;
  // 0xC0 starts with a 1, while the DC table knows only 0. This is an error and not a warning, so
  // a handler that accepts everything cannot turn it into success.
  EXPECT_EQ(DecodeWithHandler(jpeg, &log), MXJPEGErrorHuffmanTable);
  EXPECT_EQ(
      std::count(log.codes.begin(), log.codes.end(), MXJPEGErrorHuffmanTable),
      0);
  // The option that lets warnings pass does not cover this error either.
  EXPECT_EQ(Decode(jpeg, {0, false, true}).status, MXJPEGErrorHuffmanTable);
}

TEST_F(Scans, AScanWithoutHuffmanTablesHasNoDefaults) {
  StreamBuilder b;
  b.Marker(0xD8);
  b.Segment(0xDB, FlatQuantBody(0, 1));
  b.Segment(0xC0, FrameBody(8, 8, {{1, 0x11, 0}}));
  // The scan names DC and AC table 0, but no table segment came before it. The decoder must report
  // that rather than fall back on the standard tables.
  b.Segment(0xDA, ScanBody({{1, 0x00}}, 0, 63, 0));
  b.Append({0x12, 0x34});
  b.Marker(0xD9);
  EXPECT_EQ(Decode(b.bytes).status, MXJPEGErrorHuffmanTable);
}

// A writer that keeps each band in one image and notes the band it was in
// when the first premature-end warning came.
struct BandImage {
  Image image;
  // Both start at -1: the first BandGet makes band 0, and a negative warnedBand means no premature
  // end has been reported.
  int band = -1, warnedBand = -1;
  std::vector<MXJPEGRect> rects;
  // Answers that the begin and get callbacks give the decoder, true to continue.
  bool beginAnswer = true, getAnswer = true;
  int begins = 0, ends = 0, puts = 0;
  int32_t beginHeight = 0, beginWidth = 0;
};

bool BandBegin(void* u, int32_t h, int32_t w) {
  auto* b = static_cast<BandImage*>(u);
  ++b->begins;
  b->beginHeight = h;
  b->beginWidth = w;
  return b->beginAnswer;
}
bool BandGet(void* u, MXJPEGRect rect, MXJPEGImageContent* out) {
  auto* b = static_cast<BandImage*>(u);
  // Counted before the answer is looked at, so a refused band is numbered too.
  ++b->band;
  b->rects.push_back(rect);
  if (!b->getAnswer) return false;
  // Points the decoder straight at the band's place in the image, so BandPut has nothing to copy.
  PointAtBand(b->image, rect, out);
  return true;
}
bool BandPut(void* u, MXJPEGRect, MXJPEGImageContent) {
  ++static_cast<BandImage*>(u)->puts;
  return true;
}
void BandEnd(void* u) { ++static_cast<BandImage*>(u)->ends; }
bool BandWarning(void* u, int32_t code) {
  auto* b = static_cast<BandImage*>(u);
  // Only the first premature end is kept, since later ones would move the mark down past rows that
  // are already damaged. Returning true lets the remaining bands be written.
  if (code == MXJPEGWarningPrematureEnd && b->warnedBand < 0)
    b->warnedBand = b->band;
  return true;
}

TEST_F(Scans, ACutStreamIsAPrematureEndOrDecodesFromZeroBits) {
  MX_REQUIRE_SHARED_DATA();
  const Bytes full = ReadFile(JpegDataPath("testorig.jpg"));
  // The first 3000 bytes hold the headers and the beginning of the single baseline scan.
  const Bytes cut(full.begin(), full.begin() + 3000);
  EXPECT_EQ(Decode(cut).status, MXJPEGWarningPrematureEnd);
  const Decoded tolerant = Decode(cut, {0, false, true});
  EXPECT_EQ(tolerant.status, 0);

  BandImage bands;
  bands.image = MakeImage(227, 149, 3);
  MXJPEGWarningHandler handler = {&bands, BandWarning};
  MXJPEGDecoder* decoder = OpenDecoder(cut, 1, &handler);
  ASSERT_NE(decoder, nullptr);
  ASSERT_EQ(MXJPEGDecoderReadTiledContent(
                decoder, MXJPEGColorSpaceRGB,
                {&bands, BandBegin, BandGet, BandPut, BandEnd}),
            0);
  MXJPEGDecoderRelease(decoder);
  // At least one full band must come before the warning, otherwise the row loop below would
  // compare nothing.
  ASSERT_GT(bands.warnedBand, 0);
  // Tiled output with an accepting handler and a plain decode that tolerates warnings must fill
  // the missing part in the same way.
  EXPECT_EQ(bands.image.pixels, tolerant.image.pixels);
  const Decoded whole = Decode(full);
  // Luma is 2x2, so a band is one MCU row of 16 lines. If the warning came in band 3, rows 0 to 47
  // were finished before it and must match the full decode exactly.
  const int rows = bands.warnedBand * 16;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < 227; ++x)
      for (int p = 0; p < 3; ++p)
        ASSERT_EQ(tolerant.image.At(x, y, p), whole.image.At(x, y, p));
  // And the cut shows below.
  EXPECT_NE(tolerant.image.pixels, whole.image.pixels);
}

TEST_F(Scans, ACutProgressiveStreamIsAPrematureEnd) {
  EncodeSettings settings;
  settings.progressive = true;
  const Bytes full = ReferenceEncode(PatternImage(64, 64, 3), settings);
  // Half of a progressive stream ends among its scans, so the end is met while coefficients are
  // still being collected and not while bands are written.
  const Bytes cut(full.begin(), full.begin() + long(full.size() / 2));
  EXPECT_EQ(Decode(cut).status, MXJPEGWarningPrematureEnd);
  EXPECT_EQ(Decode(cut, {0, false, true}).status, 0);
}

}  // namespace scan_test
}  // namespace mxtest
