// Band output: geometry of bands and strips, the writer's calling order,
// 1/8 scale, colour conversions and their SSE2 forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>

#include "jpeg_test_util.h"
#include "mxjpeg/decoder/color_convert.h"
#include "platform/cpu.h"
#include "test_env.h"

namespace mxtest {
namespace output_test {

// Checks what the decoder hands out: in which bands, in which order of calls, and with which pixel
// values. The tiled tests pass a log as the writer's user pointer; its callbacks record each call,
// answer as the test has set, and may direct the bands into one whole image. The conversion tests
// skip decoding and give single rows of chosen samples to ConvertColors. Where vector forms are
// compared, the processor switches are set before each run and the same input is run again.
class Output : public CodecTest {};

// Counts and answers of the four writer callbacks. The heights and widths start at -1 so that a
// begin that never came is not mistaken for a real value. The image stays empty unless a test
// wants pixels.
struct Log {
  std::vector<MXJPEGRect> gets;
  int begins = 0, puts = 0, ends = 0;
  int32_t bandHeight = -1, width = -1;
  bool beginAnswer = true, getAnswer = true, putAnswer = true;
  Image image;
};

bool LogBegin(void* u, int32_t h, int32_t w) {
  auto* l = static_cast<Log*>(u);
  ++l->begins;
  l->bandHeight = h;
  l->width = w;
  return l->beginAnswer;
}
bool LogGet(void* u, MXJPEGRect rect, MXJPEGImageContent* out) {
  auto* l = static_cast<Log*>(u);
  // Recorded before the answer is given, so a refused band still appears in the list. With no
  // image, the content is left as it came and the answer is still true.
  l->gets.push_back(rect);
  if (!l->getAnswer) return false;
  if (!l->image.pixels.empty()) PointAtBand(l->image, rect, out);
  return true;
}
bool LogPut(void* u, MXJPEGRect, MXJPEGImageContent) {
  auto* l = static_cast<Log*>(u);
  ++l->puts;
  return l->putAnswer;
}
void LogEnd(void* u) { ++static_cast<Log*>(u)->ends; }

// Reads the header, then the tiled content unless the header failed; in that case no callback is
// reached. The header is copied out before the status is looked at, so a caller that asked for it
// gets it on failure too.
int32_t DecodeTiled(const Bytes& jpeg, Log* log, int32_t space,
                    bool eighth = false, MXJPEGHeader* header = nullptr) {
  MXJPEGDecoder* decoder = OpenDecoder(jpeg, 0, nullptr, eighth);
  if (!decoder) return MXJPEGErrorNoMemory;
  MXJPEGHeader h = {};
  int32_t status = MXJPEGDecoderReadHeader(decoder, nullptr, &h);
  if (header) *header = h;
  if (!status)
    status = MXJPEGDecoderReadTiledContent(
        decoder, space, {log, LogBegin, LogGet, LogPut, LogEnd});
  MXJPEGDecoderRelease(decoder);
  return status;
}

// 17 wide, 4:2:0: 17 rows give bands of 16 and 1 rows, 9 rows one band.
TEST_F(Output, A17WideImage420GivesBandsOfOneMCURow) {
  for (bool progressive : {false, true}) {
    for (int height : {17, 9}) {
      SCOPED_TRACE(testing::Message()
                   << height << " high, progressive " << progressive);
      EncodeSettings settings;
      settings.progressive = progressive;
      const Bytes jpeg = ReferenceEncode(PatternImage(17, height, 3), settings);
      Log log;
      log.image = MakeImage(17, height, 3);
      ASSERT_EQ(DecodeTiled(jpeg, &log, MXJPEGColorSpaceRGB), 0);
      EXPECT_EQ(log.begins, 1);
      // This is the nominal height of an MCU row. It stays 16 for the image of 9 rows, and only
      // the rectangles passed to get are clipped to the image.
      EXPECT_EQ(log.bandHeight, 16);
      EXPECT_EQ(log.width, 17);
      const std::vector<int> heights =
          height == 17 ? std::vector<int>{16, 1} : std::vector<int>{9};
      ASSERT_EQ(log.gets.size(), heights.size());
      for (size_t i = 0; i < heights.size(); ++i) {
        EXPECT_EQ(log.gets[i].top, 16 * i);
        EXPECT_EQ(log.gets[i].height, heights[i]);
        EXPECT_EQ(log.gets[i].width, 17);
      }
      EXPECT_EQ(size_t(log.puts), heights.size());
      EXPECT_EQ(log.ends, 1);
      EXPECT_LE(Compare(log.image, ReferenceDecode(jpeg)).max, 4);
    }
  }
}

TEST_F(Output, BandsAreOneMCURowOfTheImageWidth) {
  const Bytes jpeg = ReferenceEncode(PatternImage(17, 33, 3));
  Log log;
  // The log has no image here, so only the rectangles are checked. The default sampling is 2 x 2,
  // and 33 rows split into 16, 16 and 1.
  ASSERT_EQ(DecodeTiled(jpeg, &log, MXJPEGColorSpaceRGB), 0);
  ASSERT_EQ(log.gets.size(), 3u);
  const uint16_t heights[] = {16, 16, 1};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(log.gets[i].top, 16 * i);
    EXPECT_EQ(log.gets[i].left, 0);
    EXPECT_EQ(log.gets[i].height, heights[i]);
    EXPECT_EQ(log.gets[i].width, 17);
  }
}

// 384 wide is one whole strip and an empty last strip per band; other
// widths cross strips within a band.
TEST_F(Output, WideImagesDecodeStripByStrip) {
  // The third sampling has an MCU 32 pixels wide and chroma components of different widths, so
  // each needs its own upsampling factor across.
  for (int width : {384, 385, 767, 800}) {
    for (const auto& sampling :
         {std::vector<std::pair<int, int>>{{2, 2}, {1, 1}, {1, 1}},
          std::vector<std::pair<int, int>>{{1, 1}, {1, 1}, {1, 1}},
          std::vector<std::pair<int, int>>{{4, 1}, {1, 1}, {2, 1}}}) {
      SCOPED_TRACE(testing::Message()
                   << width << " wide, H " << sampling[0].first);
      EncodeSettings settings;
      settings.sampling = sampling;
      const Bytes jpeg = ReferenceEncode(PatternImage(width, 20, 3), settings);
      Log log;
      log.image = MakeImage(width, 20, 3);
      ASSERT_EQ(DecodeTiled(jpeg, &log, MXJPEGColorSpaceRGB), 0);
      // Rounds up the number of MCU rows: with V = 2, (20 + 15) / 16 gives 2 bands, and with V =
      // 1, (20 + 7) / 8 gives 3.
      const size_t bands =
          (20 + 8 * sampling[0].second - 1) / (8 * sampling[0].second);
      EXPECT_EQ(log.gets.size(), bands);
      EXPECT_EQ(size_t(log.puts), bands);
      // The average over all samples is bounded here, so single pixels may differ by more than in
      // the 17-wide test.
      const Difference d = Compare(log.image, ReferenceDecode(jpeg));
      EXPECT_LE(d.mean, 1.0);
    }
  }
}

TEST_F(Output, FillRGBPutsTheFillValueInPlaneZero) {
  for (int planes : {1, 3}) {
    // Grey streams are covered too: their one component has to spread to the three colour planes
    // in both output spaces. The fill plane comes first, which moves red, green and blue up by
    // one.
    const Bytes jpeg = ReferenceEncode(PatternImage(30, 20, planes));
    const Decoded fill = Decode(jpeg, {MXJPEGColorSpaceFillRGB});
    const Decoded rgb = Decode(jpeg, {MXJPEGColorSpaceRGB});
    ASSERT_EQ(fill.status, 0);
    ASSERT_EQ(rgb.status, 0);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 30; ++x) {
        ASSERT_EQ(fill.image.At(x, y, 0), 255);
        for (int p = 0; p < 3; ++p)
          ASSERT_EQ(fill.image.At(x, y, p + 1), rgb.image.At(x, y, p));
      }
  }
}

TEST_F(Output, ARefusedBeginEndsOnlyTheStreamingDecoder) {
  for (bool progressive : {false, true}) {
    EncodeSettings settings;
    settings.progressive = progressive;
    const Bytes jpeg = ReferenceEncode(PatternImage(20, 20, 3), settings);
    Log log;
    log.beginAnswer = false;
    EXPECT_EQ(DecodeTiled(jpeg, &log, MXJPEGColorSpaceRGB),
              MXJPEGErrorClientAbort);
    EXPECT_TRUE(log.gets.empty());
    // The sequential decoder calls the end callback even after a refused begin, and the
    // progressive one does not. Clients that free their state in the end callback depend on this
    // difference.
    EXPECT_EQ(log.ends, progressive ? 0 : 1);
  }
}

TEST_F(Output, RefusedBandsAbortAndEndTheOutput) {
  for (bool progressive : {false, true}) {
    EncodeSettings settings;
    settings.progressive = progressive;
    // Forty rows make three bands, so a decoder that ignored the answer would show more than one
    // call.
    const Bytes jpeg = ReferenceEncode(PatternImage(20, 40, 3), settings);
    Log get;
    get.getAnswer = false;
    EXPECT_EQ(DecodeTiled(jpeg, &get, MXJPEGColorSpaceRGB),
              MXJPEGErrorClientAbort);
    EXPECT_EQ(get.gets.size(), 1u);
    EXPECT_EQ(get.puts, 0);
    // Once begin has been accepted, the end callback comes exactly once in both modes, whether it
    // was get or put that refused.
    EXPECT_EQ(get.ends, 1);
    Log put;
    put.putAnswer = false;
    EXPECT_EQ(DecodeTiled(jpeg, &put, MXJPEGColorSpaceRGB),
              MXJPEGErrorClientAbort);
    EXPECT_EQ(put.puts, 1);
    EXPECT_EQ(put.ends, 1);
  }
}

TEST_F(Output, EighthScaleGivesOnePixelPerBlockOfTheMCUGrid) {
  for (bool progressive : {false, true}) {
    EncodeSettings settings;
    settings.progressive = progressive;
    const Bytes jpeg = ReferenceEncode(PatternImage(100, 60, 3), settings);
    Log log;
    // The size follows the MCU grid and not the image: 100 / 16 rounds up to 7 MCUs of two blocks,
    // 14, and 60 / 16 to 4, giving 8. Rounding up 100 / 8 would give 13.
    log.image = MakeImage(14, 8, 3);
    MXJPEGHeader header = {};
    ASSERT_EQ(DecodeTiled(jpeg, &log, MXJPEGColorSpaceRGB, true, &header), 0);
    EXPECT_EQ(header.width, 14);
    EXPECT_EQ(header.height, 8);
    // A 16-row MCU shrinks to 2 rows, so 8 rows take four bands. The last starts at 6 and is full,
    // because the height is already a whole number of MCUs.
    EXPECT_EQ(log.bandHeight, 2);
    EXPECT_EQ(log.width, 14);
    ASSERT_EQ(log.gets.size(), 4u);
    EXPECT_EQ(log.gets[3].top, 6);
    EXPECT_EQ(log.gets[3].height, 2);
    EXPECT_EQ(log.gets[3].width, 14);
    const Decoded gray = Decode(jpeg, {MXJPEGColorSpaceGray, true});
    ASSERT_EQ(gray.status, 0);
    EXPECT_EQ(gray.image.width, 14);
    EXPECT_EQ(gray.image.height, 8);
  }
  // A sequential and a progressive stream of one image agree at 1/8.
  const Image source = PatternImage(100, 60, 3);
  EncodeSettings progressive;
  progressive.progressive = true;
  const Decoded a = Decode(ReferenceEncode(source), {0, true});
  const Decoded b = Decode(ReferenceEncode(source, progressive), {0, true});
  EXPECT_EQ(a.image.pixels, b.image.pixels);
}

// Streams for the vector forms: 4:2:0 and 4:4:4 at three qualities, grey,
// full-contrast checks and the shared files.
std::vector<Bytes> VectorTestStreams() {
  std::vector<Bytes> streams;
  for (const auto& sampling :
       {std::vector<std::pair<int, int>>{{2, 2}, {1, 1}, {1, 1}},
        std::vector<std::pair<int, int>>{{1, 1}, {1, 1}, {1, 1}}})
    for (int quality : {50, 95, 100}) {
      // The size 203 x 77 is a multiple of neither 8 nor 16. Rows end with 11 pixels beyond the
      // last group of 16, which brings in the code for row ends as well as the vector loops.
      EncodeSettings s;
      s.sampling = sampling;
      s.quality = quality;
      streams.push_back(ReferenceEncode(PatternImage(203, 77, 3, 9), s));
    }
  streams.push_back(ReferenceEncode(PatternImage(203, 77, 1, 3)));
  // Full-contrast checks at the finest quality stress the 16-bit lanes.
  Image checks = MakeImage(64, 64, 3);
  // Planes 0 and 2 follow x + y and plane 1 follows x alone, counted modulo 2. On odd rows green
  // is therefore the opposite of red and blue, so neighbouring pixels swing between far ends of
  // chroma as well as luma.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      for (int p = 0; p < 3; ++p)
        checks.At(x, y, p) = ((x + y * (p + 1)) & 1) ? 255 : 0;
  EncodeSettings finest;
  finest.quality = 100;
  finest.sampling = {{1, 1}, {1, 1}, {1, 1}};
  streams.push_back(ReferenceEncode(checks, finest));
  // The shared files only add to the set. Without them the generated streams still run.
  if (SharedDataPresent())
    for (const char* name : {"testorig.jpg", "restarts.jpg",
                             "testorig_422_ifast_opt.jpg", "jpg-gray.jpg"})
      streams.push_back(ReadFile(JpegDataPath(name)));
  return streams;
}

TEST_F(Output, SSE2AndPortableDecodesDifferByAtMostOne) {
  const std::vector<Bytes> streams = VectorTestStreams();
  for (const Bytes& jpeg : streams) {
    for (int32_t space : {MXJPEGColorSpaceRGB, MXJPEGColorSpaceFillRGB}) {
      // The switch holds for the decodes after it, so it is set anew before each one. Rounding may
      // differ by one between the two forms, hence the tolerance and not equality.
      UseSSE2(false);
      const Decoded portable = Decode(jpeg, {space});
      UseSSE2(true);
      const Decoded sse2 = Decode(jpeg, {space});
      ASSERT_EQ(portable.status, 0);
      EXPECT_LE(Compare(portable.image, sse2.image).max, 1);
    }
  }
}

// The AVX2 kernels give exactly the SSE2 ones' pixels.
TEST_F(Output, AVX2AndSSE2DecodesAreEqual) {
  if (!platform::ProcessorHasAVX2())
    GTEST_SKIP() << "the processor has no AVX2";
  for (const Bytes& jpeg : VectorTestStreams()) {
    for (int32_t space : {MXJPEGColorSpaceRGB, MXJPEGColorSpaceFillRGB}) {
      // Each change of the processor's answer is followed by UseSSE2(true) before anything is
      // decoded, here and in the packed row test. Keep the two calls together and in this order.
      platform::SetProcessorHasAVX2ForTesting(0);
      UseSSE2(true);
      const Decoded sse2 = Decode(jpeg, {space});
      platform::SetProcessorHasAVX2ForTesting(1);
      UseSSE2(true);
      const Decoded avx2 = Decode(jpeg, {space});
      ASSERT_EQ(sse2.status, 0);
      ASSERT_EQ(avx2.status, 0);
      // Equality is required here, unlike in the portable comparison: a client must not see pixels
      // change with the processor's AVX2 support.
      EXPECT_EQ(sse2.image.pixels, avx2.image.pixels);
    }
  }
}

// Direct conversions of chosen samples.
struct Planes {
  // Room for four planes of 64 samples, zeroed so that bytes a conversion does not write compare
  // equal. The content below points into this vector, so pass the struct by pointer: a copy would
  // still refer to the original's bytes.
  std::vector<uint8_t> bytes = std::vector<uint8_t>(4 * 64, 0);
  MXJPEGImageContent content = {};
  // A step of 1 lays the planes one after another, 64 bytes apart. Any other step interleaves
  // them, with plane p starting at byte p.
  explicit Planes(int step = 1) {
    for (int p = 0; p < 4; ++p)
      content.planes[p] = bytes.data() + (step == 1 ? p * 64 : p);
    content.columnStep = step;
    content.rowStep = 64 * step;
    content.planeCount = 4;
  }
  uint8_t At(int p, int i) const {
    return content.planes[p][i * content.columnStep];
  }
};

// Converts a single row. Its width is the length of the first vector, so the other vectors must be
// at least as long. The request only borrows the samples and the content for the duration of the
// call.
void Convert(int components, int32_t space, bool transform0,
             const std::vector<std::vector<int16_t>>& samples, Planes* out) {
  MXJPEG::ConvertRequest q = {};
  for (int c = 0; c < components; ++c) q.samples[c] = samples[c].data();
  q.stride = int32_t(samples[0].size());
  q.components = components;
  q.outputSpace = space;
  q.transform0 = transform0;
  q.content = &out->content;
  q.width = int32_t(samples[0].size());
  q.height = 1;
  MXJPEG::ConvertColors(q);
}

TEST_F(Output, LevelShiftRoundsAndUntransformedFloors) {
  UseSSE2(false);
  // Samples carry three fractional bits around zero, so the level is 128 + v / 8. With rounding,
  // -4 gives (-4 + 4) >> 3 = 0 and level 128, and 4 gives 129. The untransformed output drops the
  // fraction downwards: -4 >> 3 is -1, level 127, and 7 stays at 128. The last two values lie
  // outside the range and must clamp.
  const std::vector<int16_t> y = {-1024, -5, -4, 3, 4, 7, 1016, 2000, -3000};
  Planes gray;
  Convert(1, MXJPEGColorSpaceGray, false, {y}, &gray);
  const uint8_t rounded[] = {0, 127, 128, 128, 129, 129, 255, 255, 0};
  for (size_t i = 0; i < y.size(); ++i)
    EXPECT_EQ(gray.At(0, int(i)), rounded[i]);
  Planes raw;
  Convert(3, MXJPEGColorSpaceUntransformed, false, {y, y, y}, &raw);
  const uint8_t floored[] = {0, 127, 127, 128, 128, 128, 255, 255, 0};
  for (size_t i = 0; i < y.size(); ++i)
    for (int p = 0; p < 3; ++p) EXPECT_EQ(raw.At(p, int(i)), floored[i]);
}

TEST_F(Output, ColourDifferencesConvertByTheTables) {
  UseSSE2(false);
  Planes out;
  // Grey, pure red-difference and blue-difference, and a mid colour.
  Convert(3, MXJPEGColorSpaceRGB, false,
          {{0, 0, 0, 200}, {0, 0, 400, -300}, {0, 400, 0, 100}}, &out);
  // Each pixel takes the same position from all three vectors, in the order Y, Cb, Cr. Pixel 1 has
  // only Cr at 400 and pixel 2 only Cb at 400, which is 50 levels after the division by 8.
  EXPECT_EQ(out.At(0, 0), 128);
  EXPECT_EQ(out.At(1, 0), 128);
  EXPECT_EQ(out.At(2, 0), 128);
  EXPECT_EQ(out.At(0, 1), 198);  // 128 + 1.402 * 50
  EXPECT_EQ(out.At(1, 1), 92);   // 128 - 0.71414 * 50
  EXPECT_EQ(out.At(2, 1), 128);
  EXPECT_EQ(out.At(2, 2), 217);  // 128 + 1.772 * 50
  EXPECT_EQ(out.At(1, 2), 111);  // 128 - 0.34414 * 50
}

// Corrupt chroma beyond the tables is held at their ends.
TEST_F(Output, ChromaOutsideTheTablesIsClamped) {
  for (bool sse2 : {false, true}) {
    UseSSE2(sse2);
    // Sixteen equal samples fill one whole group of the SSE2 form. The edge values are 167 and
    // -168 levels, and anything further out must convert just as they do.
    std::vector<int16_t> y(16, 0), far(16, 30000), edge(16, 1336);
    std::vector<int16_t> low(16, -30000), lowEdge(16, -1344);
    Planes a, b, c, d;
    Convert(3, MXJPEGColorSpaceRGB, false, {y, far, low}, &a);
    Convert(3, MXJPEGColorSpaceRGB, false, {y, edge, lowEdge}, &b);
    // Red and blue saturate in these rows, so green is the telling plane. With Cb 167 and Cr -168
    // it comes to about 128 - 57 + 120 = 191, well within range, and would move if the chroma were
    // not held.
    EXPECT_EQ(a.bytes, b.bytes);
    Convert(3, MXJPEGColorSpaceRGB, false, {y, low, far}, &c);
    Convert(3, MXJPEGColorSpaceRGB, false, {y, lowEdge, edge}, &d);
    EXPECT_EQ(c.bytes, d.bytes);
  }
}

TEST_F(Output, FourComponentsFollowTheTransformFlag) {
  UseSSE2(false);
  // L values: c 100, m 200, y 50, k 180.
  auto s = [](int v) { return std::vector<int16_t>{int16_t(8 * (v - 128))}; };
  Planes cmyk, rgb;
  Convert(4, MXJPEGColorSpaceCMYK, true, {s(100), s(200), s(50), s(180)},
          &cmyk);
  EXPECT_EQ(cmyk.At(0, 0), 100);
  EXPECT_EQ(cmyk.At(3, 0), 180);
  Convert(4, MXJPEGColorSpaceRGB, true, {s(100), s(200), s(50), s(180)}, &rgb);
  // With the flag set, each colour is the stored value scaled by K, rounded down: 100 * 180 / 255
  // = 70, then 141 and 35.
  EXPECT_EQ(rgb.At(0, 0), 100 * 180 / 255);
  EXPECT_EQ(rgb.At(1, 0), std::min(180, 200 * 180 / 255));
  EXPECT_EQ(rgb.At(2, 0), 50 * 180 / 255);
  // Without the flag: luma and colour differences, inverted, and K.
  Planes ycck, fromYcck;
  Convert(4, MXJPEGColorSpaceCMYK, false, {s(100), s(128), s(128), s(180)},
          &ycck);
  // Both chroma samples are at their neutral level of 128, so all three colours equal the luma of
  // 100, and inverting gives 255 - 100 = 155. K passes through unchanged.
  EXPECT_EQ(ycck.At(0, 0), 155);
  EXPECT_EQ(ycck.At(1, 0), 155);
  EXPECT_EQ(ycck.At(2, 0), 155);
  EXPECT_EQ(ycck.At(3, 0), 180);
  Convert(4, MXJPEGColorSpaceRGB, false, {s(100), s(128), s(128), s(180)},
          &fromYcck);
  // The inverted value is scaled by K as before: 180 * 155 / 255 = 109.
  EXPECT_EQ(fromYcck.At(0, 0), std::min(180, 180 * (255 - 100) / 255));
}

TEST_F(Output, SSE2ConversionsStayWithinOneOfTheTables) {
  std::mt19937 rng(3);
  for (int step : {1, 3}) {
    std::vector<int16_t> y(64), cb(64), cr(64);
    for (int round = 0; round < 200; ++round) {
      for (int i = 0; i < 64; ++i) {
        // Luma goes somewhat past its nominal -1024 to 1016 so that clamping of the output is
        // exercised. Chroma stays within 1200 either way, short of the table ends used in the
        // clamping test. The seed is fixed, so a failure repeats.
        y[i] = int16_t(int(rng() % 2200) - 1100);
        cb[i] = int16_t(int(rng() % 2400) - 1200);
        cr[i] = int16_t(int(rng() % 2400) - 1200);
      }
      Planes table(step), sse2(step);
      UseSSE2(false);
      Convert(3, MXJPEGColorSpaceRGB, false, {y, cb, cr}, &table);
      Convert(1, MXJPEGColorSpaceRGB, false, {y}, &table);
      Planes grayTable(step), graySSE2(step);
      Convert(1, MXJPEGColorSpaceFillRGB, false, {y}, &grayTable);
      UseSSE2(true);
      Convert(3, MXJPEGColorSpaceRGB, false, {y, cb, cr}, &sse2);
      Convert(1, MXJPEGColorSpaceRGB, false, {y}, &sse2);
      Convert(1, MXJPEGColorSpaceFillRGB, false, {y}, &graySSE2);
      // Grey needs no colour products, only the level shift, so the two forms must agree exactly.
      // One level of difference is allowed for colour below.
      EXPECT_EQ(grayTable.bytes, graySSE2.bytes);
      Planes colourTable(step), colourSSE2(step);
      UseSSE2(false);
      Convert(3, MXJPEGColorSpaceFillRGB, false, {y, cb, cr}, &colourTable);
      UseSSE2(true);
      Convert(3, MXJPEGColorSpaceFillRGB, false, {y, cb, cr}, &colourSSE2);
      // The whole buffers are compared, so a byte written by only one of the forms outside the row
      // shows up too.
      for (size_t i = 0; i < colourTable.bytes.size(); ++i)
        ASSERT_LE(std::abs(colourTable.bytes[i] - colourSSE2.bytes[i]), 1);
    }
  }
}

// Rows of every length around the AVX2 form's 32-pixel groups and the
// SSE2 form's 16-pixel ones, with luma and chroma past their ranges: the
// packed outputs with AVX2 equal those without, and each is written into
// exactly its row's bytes.
TEST_F(Output, AVX2PackedConversionsEqualTheSSE2Ones) {
  if (!platform::ProcessorHasAVX2())
    GTEST_SKIP() << "the processor has no AVX2";
  std::mt19937 rng(5);
  // The widths sit on and next to the group sizes: 47 is one group of 32 and 15 left over, 48 is
  // 32 and 16, and 97 is three groups of 32 and a single pixel.
  for (int width : {1, 15, 16, 31, 32, 33, 47, 48, 63, 64, 97}) {
    std::vector<int16_t> y(static_cast<size_t>(width)), cb(y.size()),
        cr(y.size());
    for (int i = 0; i < width; ++i) {
      // The ranges are wider than in the SSE2 test: chroma reaches 2000 either way, beyond the
      // table ends, so the clamping of the inputs has to match as well.
      y[i] = int16_t(int(rng() % 4400) - 2200);
      cb[i] = int16_t(int(rng() % 4000) - 2000);
      cr[i] = int16_t(int(rng() % 4000) - 2000);
    }
    for (int32_t space : {MXJPEGColorSpaceRGB, MXJPEGColorSpaceFillRGB}) {
      // RGB is packed in three bytes a pixel. FillRGB takes four, the fill value first.
      const int step = space == MXJPEGColorSpaceRGB ? 3 : 4;
      std::vector<uint8_t> out[2];
      for (int avx2 = 0; avx2 < 2; ++avx2) {
        platform::SetProcessorHasAVX2ForTesting(avx2);
        UseSSE2(true);
        // The buffer has exactly the row's size with no padding, so a vector store at the end of a
        // row must not run past the last pixel.
        out[avx2].assign(size_t(width) * step, 0);
        MXJPEGImageContent content = {};
        for (int p = 0; p < step; ++p) content.planes[p] = out[avx2].data() + p;
        content.columnStep = step;
        content.rowStep = width * step;
        content.planeCount = step;
        MXJPEG::ConvertRequest q = {};
        q.samples[0] = y.data();
        q.samples[1] = cb.data();
        q.samples[2] = cr.data();
        q.stride = width;
        q.components = 3;
        q.outputSpace = space;
        q.content = &content;
        q.width = width;
        q.height = 1;
        MXJPEG::ConvertColors(q);
      }
      EXPECT_EQ(out[0], out[1]) << "width " << width << " step " << step;
    }
  }
}

}  // namespace output_test
}  // namespace mxtest
