// Lossless rotation: the blocks of every turn against libjpeg-turbo's
// reading of the output, the turned frame and tables, the sizes a turn
// would shift, and the refusals before and during the read.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

#include "encode_test_util.h"
#include "jpeg_test_util.h"
#include "mxjpeg/memory_reader.h"
#include "mxjpeg/zigzag.h"
#include "test_env.h"

namespace mxtest {
namespace rotate_test {

// Checks that turning a JPEG works on its coefficients without loss. Rotate runs a stream through
// MXJPEGRotateImage in memory, Turned computes from the source's blocks what the result must hold,
// and ExpectSameBlocks compares that with the blocks libjpeg-turbo reads from the output. TableOf
// and LumaSampling read tables and sampling straight from the bytes, without a decoder. Codes are
// 0 for no turn, 1 for clockwise, 2 for a half turn and 3 for anticlockwise. The remaining tests
// cover refusals, which must leave the output empty wherever it is checked.
class Rotation : public CodecTest {};

// The result code together with whatever was written, so a test can also check that a refused turn
// wrote nothing.
struct Rotated {
  int32_t status = 0;
  Bytes bytes;
};

Rotated Rotate(const Bytes& jpeg, int32_t code,
               MXJPEGEncodeOptions encode = EncodeOptions(8)) {
  MXJPEG::MemoryReaderState state{jpeg.data(), uint32_t(jpeg.size()), 0};
  VectorWriter writer;
  // Defaults go in first and the two fields under test are set over them; the reverse order would
  // wipe the chosen code.
  MXJPEGRotateOptions options;
  MXJPEGRotateOptionsInitDefault(&options);
  options.rotation = code;
  options.encodeOptions = encode;
  Rotated r;
  r.status = MXJPEGRotateImage(MXJPEG::MakeMemoryReader(&state),
                               writer.Record(), options);
  // Taken whatever the status is, since the refusal tests look at these bytes too.
  r.bytes = std::move(writer.bytes);
  return r;
}

// The source's blocks as the turn should leave them: moved on the block
// grid and transposed and signed inside (r the vertical frequency).
Coefficients Turned(const Coefficients& source, int code) {
  // The copy brings storage of the right size, because a turn keeps the number of blocks in a
  // component. Each block moves to a place of its own, so all the copied values are overwritten.
  Coefficients out = source;
  for (int c = 0; c < source.components; ++c) {
    const int across = source.across[size_t(c)], down = source.down[size_t(c)];
    const bool quarter = code == 1 || code == 3;
    // A quarter turn exchanges the grid's sides: 6 blocks across and 4 down become 4 across and 6
    // down. This must be set before the loops, which index the output by its new width.
    out.across[size_t(c)] = quarter ? down : across;
    out.down[size_t(c)] = quarter ? across : down;
    for (int m = 0; m < down; ++m)
      for (int t = 0; t < across; ++t) {
        // Where the block lands. With 3 rows of blocks, a clockwise turn takes the bottom left one
        // (t 0, m 2) to ot = 3 - 1 - 2 = 0, om = 0, the top left.
        int ot = t, om = m;
        if (code == 1) ot = down - 1 - m, om = t;
        if (code == 3) ot = m, om = across - 1 - t;
        if (code == 2) ot = across - 1 - t, om = down - 1 - m;
        const std::array<int16_t, 64>& in = source.Block(c, t, m);
        std::array<int16_t, 64>& to =
            out.blocks[size_t(c)][size_t(om) * out.across[size_t(c)] + ot];
        for (int r = 0; r < 8; ++r)
          for (int k = 0; k < 8; ++k) {
            // A quarter turn swaps the two frequencies, and the axis that ends up mirrored changes
            // the sign of its odd ones. Clockwise, entry 1 (r 0, k 1) becomes minus source entry
            // 8; anticlockwise, entry 8 becomes minus source entry 1. A half turn mirrors both
            // axes, so only entries with r + k odd change sign: 1 does, 9 does not. The DC term at
            // 0 keeps its sign in all cases.
            int v;
            if (code == 1)
              v = (k & 1 ? -1 : 1) * in[size_t(k * 8 + r)];
            else if (code == 3)
              v = (r & 1 ? -1 : 1) * in[size_t(k * 8 + r)];
            else if (code == 2)
              v = ((r + k) & 1 ? -1 : 1) * in[size_t(r * 8 + k)];
            else
              v = in[size_t(r * 8 + k)];
            to[size_t(r * 8 + k)] = int16_t(v);
          }
      }
  }
  return out;
}

void ExpectSameBlocks(const Coefficients& a, const Coefficients& b) {
  // Component count and grid sizes come first, as the loops index b with a's limits. A failed
  // ASSERT leaves only this helper, so the calling test carries on.
  ASSERT_EQ(a.components, b.components);
  for (int c = 0; c < a.components; ++c) {
    ASSERT_EQ(a.across[size_t(c)], b.across[size_t(c)]) << c;
    ASSERT_EQ(a.down[size_t(c)], b.down[size_t(c)]) << c;
    for (int m = 0; m < a.down[size_t(c)]; ++m)
      for (int t = 0; t < a.across[size_t(c)]; ++t)
        ASSERT_EQ(a.Block(c, t, m), b.Block(c, t, m))
            << "component " << c << " block " << t << "," << m;
  }
}

// The quantisation table `id` of a stream, natural order.
std::array<uint16_t, 64> TableOf(const Bytes& jpeg, int id) {
  // Stays all zeros when the stream does not define the table, so comparing an absent table in two
  // streams passes.
  std::array<uint16_t, 64> out = {};
  for (const Segment& s : Segments(jpeg)) {
    if (s.marker != 0xDB) continue;
    // Skips two marker bytes and two length bytes. The length here counts only the payload after
    // them, and one segment may hold several tables, hence the loop.
    size_t at = s.offset + 4;
    while (at < s.offset + 4 + s.length) {
      // The high four bits select 8-bit or 16-bit entries and the low four give the table number.
      // Tables with another number are still read through, so that the position stays right for
      // the next one.
      const int precision = jpeg[at] >> 4, table = jpeg[at] & 15;
      ++at;
      for (int z = 0; z < 64; ++z) {
        const uint16_t v =
            precision ? uint16_t(jpeg[at] << 8 | jpeg[at + 1]) : jpeg[at];
        at += precision ? 2 : 1;
        // The file stores entries in zigzag order: the third one read, z 2, belongs at natural
        // index 8. A later definition of the same table replaces an earlier one.
        if (table == id) out[MXJPEG::kZigZag[z]] = v;
      }
    }
  }
  return out;
}

// Luma sampling byte of the first component in SOF.
int LumaSampling(const Bytes& jpeg) {
  // From the marker: 2 bytes of marker, 2 of length, 1 of precision, 4 of height and width, 1 of
  // component count and 1 of component id put the sampling byte at offset 11. Its high half is
  // horizontal, so 0x21 is 2x1.
  for (const Segment& s : Segments(jpeg))
    if (s.marker >= 0xC0 && s.marker <= 0xC2) return jpeg[s.offset + 11];
  return -1;
}

struct Source {
  std::string name;
  Bytes jpeg;
};

// Streams of whole MCUs in the layouts a camera writes.
std::vector<Source> WholeMCUSources() {
  EncodeSettings s422;
  s422.sampling = {{2, 1}, {1, 1}, {1, 1}};
  EncodeSettings s444;
  s444.sampling = {{1, 1}, {1, 1}, {1, 1}};
  EncodeSettings progressive;
  progressive.progressive = true;
  // Each size is a multiple of its MCU, so no turn is refused for geometry: 48x32 in 16x16 units
  // for 4:2:0, 32x24 in 16x8 for 4:2:2, 24x16 in 8x8 for 4:4:4.
  std::vector<Source> out = {
      {"420", ReferenceEncode(PatternImage(48, 32, 3))},
      {"422", ReferenceEncode(PatternImage(32, 24, 3), s422)},
      {"444", ReferenceEncode(PatternImage(24, 16, 3), s444)},
      {"grey", ReferenceEncode(PatternImage(24, 40, 1))},
      {"progressive", ReferenceEncode(PatternImage(32, 48, 3), progressive)},
      {"ours", EncodeImage(PatternImage(32, 16, 3), EncodeOptions(3)).bytes},
  };
  return out;
}

TEST_F(Rotation, EveryTurnMovesAndSignsTheBlocksAsLibjpegTurboReadsThem) {
  for (const Source& source : WholeMCUSources()) {
    const Coefficients before = ReferenceCoefficients(source.jpeg);
    for (int code = 0; code <= 3; ++code) {
      SCOPED_TRACE(source.name + " code " + std::to_string(code));
      for (int mode : {0, 2}) {
        const Rotated r = Rotate(source.jpeg, code, EncodeOptions(8, mode));
        ASSERT_EQ(r.status, 0);
        // Starts at -1 so that a count which was never filled in fails the check for 0.
        int warnings = -1;
        (void)CheckedReferenceDecode(r.bytes, &warnings);
        EXPECT_EQ(warnings, 0);
        ExpectSameBlocks(ReferenceCoefficients(r.bytes), Turned(before, code));
      }
    }
  }
}

TEST_F(Rotation, NoTurnDecodesLikeTheSource) {
  MX_REQUIRE_SHARED_DATA();
  // At 227x149 the right and bottom MCUs are partial, which is allowed here because code 0 moves
  // no edge.
  const Bytes source = ReadFile(JpegDataPath("testorig.jpg"));
  const Rotated r = Rotate(source, 0);
  ASSERT_EQ(r.status, 0);
  const Decoded a = Decode(source), b = Decode(r.bytes);
  ASSERT_EQ(a.status, 0);
  ASSERT_EQ(b.status, 0);
  // Exact equality is fair, since unchanged blocks and tables must decode to the same pixels.
  EXPECT_EQ(a.image.pixels, b.image.pixels);
  int warnings = -1;
  EXPECT_EQ(CheckedReferenceDecode(r.bytes, &warnings).pixels,
            ReferenceDecode(source).pixels);
  EXPECT_EQ(warnings, 0);
}

TEST_F(Rotation, AClockwiseTurnSwapsTheSamplingFactors) {
  EncodeSettings s422;
  s422.sampling = {{2, 1}, {1, 1}, {1, 1}};
  const Bytes source = ReferenceEncode(PatternImage(48, 24, 3), s422);
  ASSERT_EQ(LumaSampling(source), 0x21);
  const Rotated r = Rotate(source, 1);
  ASSERT_EQ(r.status, 0);
  // 2x1 luma becomes 1x2: the axis with twice the luma samples is now vertical, and 48x24 becomes
  // 24x48.
  EXPECT_EQ(LumaSampling(r.bytes), 0x12);
  const Decoded d = Decode(r.bytes);
  ASSERT_EQ(d.status, 0);
  EXPECT_EQ(d.header.width, 24);
  EXPECT_EQ(d.header.height, 48);
}

TEST_F(Rotation, FourClockwiseTurnsGiveTheBlocksBack) {
  MX_REQUIRE_SHARED_DATA();
  // A single whole MCU in 4:2:0, so none of the four turns meets a partial edge.
  const Bytes source = ReadFile(JpegDataPath("jpg-size-16x16.jpg"));
  Bytes jpeg = source;
  for (int i = 0; i < 4; ++i) {
    const Rotated r = Rotate(jpeg, 1);
    ASSERT_EQ(r.status, 0) << i;
    jpeg = r.bytes;
  }
  // Four transpositions and their sign changes cancel, so any rounding or requantising on the way
  // would show up as a difference here.
  ExpectSameBlocks(ReferenceCoefficients(jpeg), ReferenceCoefficients(source));
  for (int id = 0; id < 2; ++id)
    EXPECT_EQ(TableOf(jpeg, id), TableOf(source, id));
}

// The standard luminance table has 11 at (0, 1) and 12 at (1, 0).
TEST_F(Rotation, QuarterTurnsTransposeTheTables) {
  EncodeSettings settings;
  settings.quality = 50;  // the table unscaled
  const Bytes source = ReferenceEncode(PatternImage(32, 32, 3), settings);
  const std::array<uint16_t, 64> table = TableOf(source, 0);
  // A symmetric table would look the same after transposing, and the test would prove nothing.
  ASSERT_NE(table[1], table[8]);
  for (int code = 0; code <= 3; ++code) {
    const Rotated r = Rotate(source, code);
    ASSERT_EQ(r.status, 0);
    const std::array<uint16_t, 64> out = TableOf(r.bytes, 0);
    for (int k = 0; k < 64; ++k) {
      // Coefficients change places in a quarter turn, so each step size must move with its own.
      // For k = 1 the source index is 1 * 8 + 0 = 8, and the output holds 12 where the source held
      // 11.
      const int from = code == 1 || code == 3 ? (k % 8) * 8 + k / 8 : k;
      EXPECT_EQ(out[size_t(k)], table[size_t(from)]) << code << " " << k;
    }
  }
}

TEST_F(Rotation, APP1IsNotCarriedOver) {
  Bytes source = ReferenceEncode(PatternImage(16, 16, 3));
  StreamBuilder exif;
  exif.Segment(0xE1, {'E', 'x', 'i', 'f', 0, 0, 1, 2, 3});
  // Placed ahead of the quantisation tables, among the header segments, where a reader meets it
  // before the scan.
  source = Insert(source, FindMarker(source, 0xDB), exif.bytes);
  const Rotated r = Rotate(source, 2);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(FindMarker(r.bytes, 0xE1), std::string::npos);
  EXPECT_NE(FindMarker(r.bytes, 0xEE), std::string::npos);
}

TEST_F(Rotation, AnUnknownCodeIsRefusedBeforeAnyRead) {
  const Bytes source = ReferenceEncode(PatternImage(16, 16, 3));
  for (int32_t code : {4, -1, 100}) {
    CountingReader reader;
    reader.bytes = &source;
    VectorWriter writer;
    MXJPEGRotateOptions options;
    MXJPEGRotateOptionsInitDefault(&options);
    options.rotation = code;
    EXPECT_EQ(MXJPEGRotateImage(reader.Record(), writer.Record(), options),
              MXJPEGErrorBadArgument);
    // Neither reading nor skipping may have happened: the code is checked before the source is
    // touched.
    EXPECT_EQ(reader.reads + reader.skips, 0);
    EXPECT_TRUE(writer.bytes.empty());
  }
}

// A partial MCU that a turn brings to the top or the left would shift the
// picture: the clockwise turn moves the bottom edge to the left, the
// anticlockwise turn the right edge to the top, the half turn both.
TEST_F(Rotation, SizesThatWouldShiftThePictureAreRefused) {
  struct Case {
    int width, height, code;
    bool refused;
  };
  // The source is 4:2:0, so MCUs are 16x16 and a side of 20 leaves 4 pixels in a partial one.
  // 32x20 has it at the bottom, which clockwise would bring to the left; 20x32 has it at the
  // right, which anticlockwise would bring to the top. 32x32 has none, so even the half turn
  // passes.
  for (const Case c :
       {Case{32, 20, 1, true}, Case{32, 20, 3, false}, Case{32, 20, 2, true},
        Case{32, 20, 0, false}, Case{20, 32, 1, false}, Case{20, 32, 3, true},
        Case{20, 32, 2, true}, Case{32, 32, 2, false}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) +
                 " code " + std::to_string(c.code));
    const Image picture = PatternImage(c.width, c.height, 3);
    const Bytes source = ReferenceEncode(picture);  // 4:2:0
    const Rotated r = Rotate(source, c.code);
    if (c.refused) {
      EXPECT_EQ(r.status, MXJPEGErrorRotateGeometry);
      EXPECT_TRUE(r.bytes.empty());
      continue;
    }
    ASSERT_EQ(r.status, 0);
    // Not shifted: the turned decode is the decode turned.
    const Decoded before = Decode(source), after = Decode(r.bytes);
    ASSERT_EQ(after.status, 0);
    const bool quarter = c.code == 1 || c.code == 3;
    ASSERT_EQ(after.image.width, quarter ? c.height : c.width);
    int worst = 0;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        // Where a source pixel should be after the turn. For 20x32 clockwise, the bottom left
        // pixel (0, 31) goes to (32 - 1 - 31, 0) = (0, 0).
        int ox = x, oy = y;
        if (c.code == 1) ox = c.height - 1 - y, oy = x;
        if (c.code == 3) ox = y, oy = c.width - 1 - x;
        if (c.code == 2) ox = c.width - 1 - x, oy = c.height - 1 - y;
        for (int p = 0; p < 3; ++p)
          worst = std::max(worst, std::abs(before.image.At(x, y, p) -
                                           after.image.At(ox, oy, p)));
      }
    // Not zero, because the inverse transform may round differently once rows and columns have
    // changed places.
    EXPECT_LE(worst, 2);
  }
}

TEST_F(Rotation, ATruncatedSourceWritesNothing) {
  const Bytes full = ReferenceEncode(PatternImage(64, 64, 3));
  // Two thirds of the bytes keep the headers and cut into the scan, so the frame is known when the
  // data run out. Although the status is a warning code, no partial picture is written.
  const Bytes cut(full.begin(), full.begin() + long(full.size() * 2 / 3));
  const Rotated r = Rotate(cut, 1);
  EXPECT_EQ(r.status, MXJPEGWarningPrematureEnd);
  EXPECT_TRUE(r.bytes.empty());
  const Rotated none = Rotate(Bytes{1, 2, 3}, 1);
  EXPECT_EQ(none.status, MXJPEGErrorNoFrame);
  EXPECT_TRUE(none.bytes.empty());
}

TEST_F(Rotation, TheProgressiveModeHasNoCoefficientPath) {
  // 16x16 is a whole MCU, so the geometry cannot be what refuses this turn.
  const Rotated r =
      Rotate(ReferenceEncode(PatternImage(16, 16, 3)), 1, EncodeOptions(8, 3));
  EXPECT_EQ(r.status, MXJPEGErrorBadArgument);
}

// A source with 16-bit tables (values past 255) keeps them exactly.
TEST_F(Rotation, SixteenBitTablesSurviveTheTurn) {
  EncodeSettings settings;
  settings.quality = 1;
  // Without the baseline limit, entries may pass 255. Quality 1 scales the standard tables by 50,
  // so a first entry of 16 becomes 800.
  settings.baseline = false;
  const Bytes source = ReferenceEncode(PatternImage(32, 32, 3), settings);
  const std::array<uint16_t, 64> table = TableOf(source, 0);
  ASSERT_GT(*std::max_element(table.begin(), table.end()), 255);
  const Rotated r = Rotate(source, 2);
  ASSERT_EQ(r.status, 0);
  // A half turn does not transpose, so the table must come back entry for entry in the same order.
  EXPECT_EQ(TableOf(r.bytes, 0), table);
  ExpectSameBlocks(ReferenceCoefficients(r.bytes),
                   Turned(ReferenceCoefficients(source), 2));
  const Decoded a = Decode(source), b = Decode(r.bytes);
  ASSERT_EQ(b.status, 0);
  EXPECT_EQ(a.image.At(0, 0, 0), b.image.At(31, 31, 0));
}

// A frame whose only table is number 1 leaves slot 0 empty: it is written
// (as zeros) without dividing by them.
TEST_F(Rotation, ATableGapIsCarriedWithoutHarm) {
  StreamBuilder b;
  b.Marker(0xD8);
  b.Segment(0xDB, FlatQuantBody(1, 2));
  // 16x8 with one component gives two blocks, both quantised by table 1.
  b.Segment(0xC0, FrameBody(16, 8, {{1, 0x11, 1}}));
  b.Segment(0xC4, HuffmanBody(0, 0, {1, 1}, {0x00, 0x04}));
  b.Segment(0xC4, HuffmanBody(1, 0, {1}, {0x00}));
  b.Segment(0xDA, ScanBody({{1, 0x00}}, 0, 63, 0));
  BitWriter bits;
  bits.Put(0b10, 2);    // DC size 4
  bits.Put(0b1000, 4);  // +8
  bits.Put(0, 1);       // EOB
  bits.Put(0, 1);       // second block: no difference
  bits.Put(0, 1);       // EOB
  b.Append(bits.Finish());
  b.Marker(0xD9);
  const Rotated r = Rotate(b.bytes, 2);
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(TableOf(r.bytes, 1)[0], 2);
  const Decoded d = Decode(r.bytes);
  ASSERT_EQ(d.status, 0);
  // The DC of 8 times the step of 2 is 16, and the transform divides by 8, so every pixel is 128 +
  // 2 = 130. The second block has the same DC, so swapping the two changes nothing.
  EXPECT_EQ(d.image.At(0, 0, 0), 128 + 8 * 2 / 8);
}

}  // namespace rotate_test
}  // namespace mxtest
