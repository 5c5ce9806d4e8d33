// The raw-data encoder's output against libjpeg-turbo and our decoder:
// every level, colour and grey, and the awkward sizes.
#include <gtest/gtest.h>

#include <exception>
#include <string>

#include "raw_jpeg_test_support.h"
#include "tests/mxjpeg/dct_filter_util.h"
#include "tests/mxjpeg/test_env.h"

namespace mxtest {
namespace raw_jpeg_encoder_interop_test {

class RawEncoderInterop : public CodecTest {};

// Decodes with both decoders; expects no warning from the reference and
// the stored components within 4 of each other (the two convert colour
// with different clamping, which overshoots at coarse levels show).
// Returns our RGB or grey decode.
Image CheckDecodes(const Bytes& jpeg, const Image& source) {
  Image ref;
  try {
    ref = ReferenceDecode(jpeg);
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what();
    return {};
  }
  EXPECT_EQ(ref.width, source.width);
  EXPECT_EQ(ref.height, source.height);
  const StoredDecode stored = ReferenceDecodeStored(jpeg);
  EXPECT_EQ(stored.warnings, 0);
  const int32_t space = source.planes == 3 ? MXJPEGColorSpaceUntransformed
                                           : MXJPEGColorSpaceUnknown;
  const Decoded ours = Decode(jpeg, {space, false, false});
  EXPECT_EQ(ours.status, 0);
  if (ours.status == 0 &&
      stored.image.pixels.size() == ours.image.pixels.size()) {
    EXPECT_LE(Compare(ours.image, stored.image).max, 4);
  }
  // A restart marker after every MCU row but the last.
  const StreamLayout layout = ReadLayout(jpeg);
  const Bytes& sof = layout.segments.at(0xC0);
  const int mcuHeight = 8 * (sof[7] & 15);
  const int mcuRows = (source.height + mcuHeight - 1) / mcuHeight;
  EXPECT_EQ(int(layout.scanMarkers.size()), mcuRows - 1);
  for (size_t i = 0; i < layout.scanMarkers.size(); ++i)
    EXPECT_EQ(layout.scanMarkers[i], 0xD0 + i % 8);
  const Decoded rgb = Decode(jpeg);
  EXPECT_EQ(rgb.status, 0);
  EXPECT_EQ(rgb.image.width, source.width);
  EXPECT_EQ(rgb.image.height, source.height);
  EXPECT_EQ(rgb.image.planes, source.planes);
  if (rgb.status == 0 && rgb.image.pixels.size() == ref.pixels.size()) {
    EXPECT_LE(Compare(rgb.image, ref).mean, 1.0);
  }
  return rgb.image;
}

TEST_F(RawEncoderInterop, TestorigAtEveryLevelDecodesCleanlyAndImproves) {
  MX_REQUIRE_SHARED_DATA();
  const Image rgb = ReadPPM(JpegDataPath("testorig.ppm"));
  ASSERT_EQ(rgb.width, 227);
  const Image grey = GreyOf(rgb);
  for (const Image* source : {&rgb, &grey}) {
    SCOPED_TRACE(source->planes == 3 ? "colour" : "grey");
    double psnr[13];
    for (int level = 0; level <= 12; ++level) {
      SCOPED_TRACE("level " + std::to_string(level));
      const Bytes jpeg = RawEncode(*source, level);
      const Image decoded = CheckDecodes(jpeg, *source);
      psnr[level] = decoded.pixels.empty() ? 0 : PSNR(decoded, *source);
    }
    for (int level = 1; level <= 12; ++level) {
      if (level == 7) continue;  // subsampling stops there
      EXPECT_GE(psnr[level], psnr[level - 1]) << "level " << level;
    }
    EXPECT_GE(psnr[12], 40.0);
  }
}

TEST_F(RawEncoderInterop, SmallAndWideImagesDecodeCleanly) {
  struct Size {
    int width, height;
  };
  for (const Size size : {Size{1, 1}, Size{9, 9}, Size{17, 9}, Size{1300, 8}}) {
    for (int planes : {1, 3}) {
      const Image image = PatternImage(size.width, size.height, planes, 7);
      for (int level = 0; level <= 12; ++level) {
        SCOPED_TRACE(
            std::to_string(size.width) + "x" + std::to_string(size.height) +
            "x" + std::to_string(planes) + " level " + std::to_string(level));
        CheckDecodes(RawEncode(image, level), image);
      }
    }
  }
}

}  // namespace raw_jpeg_encoder_interop_test
}  // namespace mxtest
