// The shared JPEG files against their stated facts, libjpeg-turbo's
// coefficients and pixels, and their reference PNGs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "encode_test_util.h"
#include "jpeg_test_util.h"
#include "mxjpeg/decoder/dct_decoder.h"
#include "mxjpeg/memory_reader.h"
#include "test_env.h"

namespace mxtest {
namespace reference_test {

// Holds the decoder to known JPEG streams: frame facts, quantised blocks, pixels and stored PNG or
// PPM pictures. One table of facts drives four of the tests, and two others name their files
// directly. The header test attaches a FrameRecorder to the internal DCTDecoder, because sampling
// and scan counts reach it as callbacks; the pixel tests go through the Decode helper and compare
// with libjpeg-turbo or a stored picture. The streams come from a shared data folder, so each test
// opens with MX_REQUIRE_SHARED_DATA().
struct FileFacts {
  const char* name;
  int width, height, components;
  // Horizontal then vertical factor for each component in frame order; {2, 2}, {1, 1}, {1, 1} is
  // 4:2:0.
  std::vector<std::pair<int, int>> sampling;
  bool progressive;
  int scans;
  const char* png;  // nullptr when none
  // Red, green and blue at pixel (0, 0). Rows without a PNG leave it zeroed, and the corner test
  // skips them.
  std::array<int, 3> corner;
};

// Built on the first call and kept for the whole run, so the reference stays valid.
const std::vector<FileFacts>& Files() {
  static const std::vector<FileFacts> files = {
      {"jpg-size-16x16.jpg",
       16,
       16,
       3,
       {{2, 2}, {1, 1}, {1, 1}},
       false,
       1,
       "jpg-size-16x16.png",
       {249, 250, 6}},
      {"jpg-size-17x17.jpg",
       17,
       17,
       3,
       {{2, 2}, {1, 1}, {1, 1}},
       false,
       1,
       "jpg-size-17x17.png",
       {250, 249, 8}},
      {"jpg-size-1x1.jpg",
       1,
       1,
       3,
       {{2, 2}, {1, 1}, {1, 1}},
       false,
       1,
       "jpg-size-1x1.png",
       {127, 127, 39}},
      {"jpg-gray.jpg",
       32,
       32,
       1,
       {{1, 1}},
       false,
       1,
       "jpg-gray.png",
       {255, 255, 255}},
      {"jpg-progressive.jpg",
       32,
       32,
       3,
       {{2, 2}, {1, 1}, {1, 1}},
       true,
       10,
       "jpg-progressive.png",
       {255, 254, 3}},
      {"restarts.jpg",
       33,
       33,
       3,
       {{1, 1}, {1, 1}, {1, 1}},
       false,
       1,
       "restarts.png",
       {254, 255, 1}},
      {"testorig.jpg",
       227,
       149,
       3,
       {{2, 2}, {1, 1}, {1, 1}},
       false,
       1,
       nullptr,
       {}},
      {"testorig_422_ifast_opt.jpg",
       227,
       149,
       3,
       {{2, 1}, {1, 1}, {1, 1}},
       false,
       1,
       nullptr,
       {}},
  };
  return files;
}

// Counts scans and keeps the frame's sampling.
class FrameRecorder : public MXJPEG::DefaultDecodeContentHandler {
 public:
  int scans = 0;
  std::vector<std::pair<int, int>> sampling;
  // Appends without clearing, so a recorder serves one decoder only; a second frame would add its
  // factors to the first.
  void FrameHeader(uint16_t, uint16_t, const MXJPEG::FrameComponentRecord* c,
                   uint8_t count) override {
    for (int i = 0; i < count; ++i) sampling.push_back({c[i].h, c[i].v});
  }
  void ScanHeader(const MXJPEG::ScanParameters&) override { ++scans; }
};

class SharedFiles : public CodecTest {};

TEST_F(SharedFiles, HeadersSamplingAndFrameTypeAreAsStated) {
  MX_REQUIRE_SHARED_DATA();
  for (const FileFacts& f : Files()) {
    SCOPED_TRACE(f.name);
    const Bytes jpeg = ReadFile(JpegDataPath(f.name));
    // The reader state points into jpeg rather than owning a copy, so both must outlive the
    // decoder.
    MXJPEG::MemoryReaderState state{jpeg.data(), uint32_t(jpeg.size()), 0};
    MXJPEGDecodeOptions options;
    MXJPEGDecodeOptionsInitDefault(&options);
    MXJPEG::DCTDecoder decoder(MXJPEG::MakeMemoryReader(&state), options, true,
                               nullptr);
    FrameRecorder recorder;
    // Attached before ReadHeader because the sampling is compared before any coefficient is read;
    // attached later, the recorder would have missed the frame.
    decoder.SetContentHandler(&recorder);
    MXJPEGHeader header = {};
    ASSERT_EQ(decoder.ReadHeader(nullptr, &header), 0);
    EXPECT_EQ(header.width, f.width);
    EXPECT_EQ(header.height, f.height);
    EXPECT_EQ(header.components, f.components);
    EXPECT_EQ(header.colorSpace, f.components == 1 ? 2 : 1);
    EXPECT_EQ(recorder.sampling, f.sampling);
    ASSERT_EQ(decoder.ReadCoefficients(), 0);
    // Complete only after ReadCoefficients has gone through the whole stream: a baseline file here
    // gives 1, the progressive one 10.
    EXPECT_EQ(recorder.scans, f.scans);
    // SOF2 opens a progressive frame and SOF0 a baseline one. Checking both means exactly one of
    // them must be present.
    const bool sof2 = FindMarker(jpeg, 0xC2) != std::string::npos;
    const bool sof0 = FindMarker(jpeg, 0xC0) != std::string::npos;
    EXPECT_EQ(sof2, f.progressive);
    EXPECT_EQ(sof0, !f.progressive);
  }
}

TEST_F(SharedFiles, EveryQuantisedBlockEqualsTheReference) {
  MX_REQUIRE_SHARED_DATA();
  for (const FileFacts& f : Files()) {
    SCOPED_TRACE(f.name);
    ExpectCoefficientsAsReference(ReadFile(JpegDataPath(f.name)));
  }
}

// libjpeg-turbo clamps luma before the colour conversion; this decoder
// converts the unclamped samples, so where luma saturates the two part by
// more (up to 13 on testorig) and those pixels get a wider bound.
TEST_F(SharedFiles, PixelsAreWithinFourOfTheReplicatingReference) {
  MX_REQUIRE_SHARED_DATA();
  for (bool sse2 : {false, true}) {
    UseSSE2(sse2);
    for (const FileFacts& f : Files()) {
      SCOPED_TRACE(std::string(f.name) + (sse2 ? " sse2" : " portable"));
      const Bytes jpeg = ReadFile(JpegDataPath(f.name));
      const Decoded ours = Decode(jpeg);
      ASSERT_EQ(ours.status, 0);
      // A second, grey decode gives the luma of each pixel, which the predicate below needs to
      // tell where luma sits at 0 or 255.
      const Decoded luma = Decode(jpeg, {MXJPEGColorSpaceGray, false, false});
      const Image ref = ReferenceDecode(jpeg);
      const Difference d = Compare(ours.image, ref);
      // The mean catches a small drift over the whole picture that the bound for single pixels
      // would let through.
      EXPECT_LE(d.mean, 1.0);
      ExpectWithinReference(ours.image, ref, [&](int x, int y) {
        const int l = luma.image.At(x, y, 0);
        return l == 0 || l == 255;
      });
    }
  }
}

TEST_F(SharedFiles, CornersAndReferencePNGsAgree) {
  MX_REQUIRE_SHARED_DATA();
  for (const FileFacts& f : Files()) {
    if (!f.png) continue;
    SCOPED_TRACE(f.name);
    // RGB is asked for explicitly so that the grey file also has three planes to hold against its
    // corner of 255, 255, 255.
    const Decoded ours = Decode(ReadFile(JpegDataPath(f.name)),
                                {MXJPEGColorSpaceRGB, false, false});
    ASSERT_EQ(ours.status, 0);
    for (int p = 0; p < 3; ++p)
      EXPECT_NEAR(ours.image.At(0, 0, p), f.corner[p], 4) << "plane " << p;
    const std::string name = f.name;
    // Of the files with a PNG, these two have no subsampled chroma, so the way chroma is upsampled
    // cannot add to the difference and whole pictures can be compared.
    if (name == "jpg-gray.jpg" || name == "restarts.jpg") {
      const Image png = ReadPNG(JpegDataPath(f.png));
      const Decoded native = Decode(ReadFile(JpegDataPath(f.name)));
      EXPECT_LE(Compare(native.image, png).max, 6);
    }
  }
}

TEST_F(SharedFiles, TestorigIsCloseToItsPPM) {
  MX_REQUIRE_SHARED_DATA();
  const Decoded ours = Decode(ReadFile(JpegDataPath("testorig.jpg")));
  ASSERT_EQ(ours.status, 0);
  const Image ppm = ReadPPM(JpegDataPath("testorig.ppm"));
  ASSERT_EQ(ppm.width, 227);
  // With a peak of 255, 38 dB is a mean squared error of about 10.3, or roughly 3.2 levels a
  // sample.
  EXPECT_GE(PSNR(ours.image, ppm), 38.0);
}

TEST_F(SharedFiles, EighthScaleIsWithinFourOfTheReference) {
  MX_REQUIRE_SHARED_DATA();
  // Neither file subsamples chroma, so every component shrinks by the same eight.
  for (const char* name : {"jpg-gray.jpg", "restarts.jpg"}) {
    SCOPED_TRACE(name);
    const Bytes jpeg = ReadFile(JpegDataPath(name));
    const Decoded ours = Decode(jpeg, {MXJPEGColorSpaceUnknown, true, false});
    ASSERT_EQ(ours.status, 0);
    const Image ref = ReferenceDecode(jpeg, false, 8);
    // The output may be larger than the reference but not smaller, since the loops read both at
    // each reference pixel. For 33 pixels the reference rounds 33 / 8 up to 5.
    ASSERT_GE(ours.image.width, ref.width);
    ASSERT_GE(ours.image.height, ref.height);
    int worst = 0;
    for (int y = 0; y < ref.height; ++y)
      for (int x = 0; x < ref.width; ++x)
        for (int p = 0; p < ref.planes; ++p)
          worst = std::max(worst,
                           std::abs(ours.image.At(x, y, p) - ref.At(x, y, p)));
    EXPECT_LE(worst, 4);
  }
}

}  // namespace reference_test
}  // namespace mxtest
