// Our encoder against libjpeg-turbo: every mode, Huffman choice and a
// spread of levels, for grey, RGB and CMYK pictures of awkward sizes. Each
// stream must decode in libjpeg-turbo without a warning, our decoder must
// agree with it, and the quality must match libjpeg-turbo's own encode
// with the same tables and sampling.
#include <gtest/gtest.h>

#include <exception>
#include <stdexcept>

#include "encode_test_util.h"
#include "jpeg_test_util.h"
#include "test_env.h"

namespace mxtest {
namespace encoder_interop_test {

class EncoderInterop : public CodecTest {};

std::vector<NamedImage> Pictures(bool withTestorig) {
  std::vector<NamedImage> out;
  if (withTestorig)
    out.push_back({"testorig", ReadPPM(JpegDataPath("testorig.ppm"))});
  out.push_back({"1x1", PatternImage(1, 1, 3, 5)});
  out.push_back({"9x9", PatternImage(9, 9, 3, 6)});
  out.push_back({"17x9", PatternImage(17, 9, 3, 7)});
  out.push_back({"flat16", Flat(16, 16, 3, 77)});
  out.push_back({"checker", Checkerboard(24, 16, 3)});
  // Many MCU columns for the sampled statistics, many stripes.
  out.push_back({"1203x5", PatternImage(1203, 5, 3, 8)});
  out.push_back({"7x301", PatternImage(7, 301, 3, 9)});
  return out;
}

// Where any plane of libjpeg-turbo's decode sits at 0 or 255, its
// clamping may part from ours by more.
void ExpectDecodersAgree(const Decoded& ours, const Image& ref) {
  ExpectWithinReference(ours.image, ref, [&](int x, int y) {
    for (int p = 0; p < ref.planes; ++p)
      if (ref.At(x, y, p) == 0 || ref.At(x, y, p) == 255) return true;
    return false;
  });
}

TEST_F(EncoderInterop, EveryModeDecodesInLibjpegTurboAsWellAsItsOwnEncode) {
  MX_REQUIRE_SHARED_DATA();
  for (const NamedImage& picture : Pictures(true)) {
    ASSERT_GT(picture.image.width, 0) << picture.name;
    for (int planes : {1, 3, 4}) {
      const Image source = WithPlanes(picture.image, planes);
      const Image expected = ExpectedDecode(source);
      for (int level : {0, 6, 7, 12}) {
        int refWarnings = -1;
        const Image refDecoded = CheckedReferenceDecode(
            ReferenceEncodeLike(source, level), &refWarnings);
        const double refPSNR = PSNR(refDecoded, expected);
        for (int mode = 0; mode <= 3; ++mode)
          for (int huffman : {0, 2}) {
            SCOPED_TRACE(picture.name + " planes " + std::to_string(planes) +
                         " level " + std::to_string(level) + " mode " +
                         std::to_string(mode) + " huffman " +
                         std::to_string(huffman));
            const Encoded e =
                EncodeImage(source, EncodeOptions(level, mode, huffman));
            ASSERT_EQ(e.status, 0);
            int warnings = -1;
            Image decoded;
            try {
              decoded = CheckedReferenceDecode(e.bytes, &warnings);
            } catch (const std::exception& ex) {
              FAIL() << ex.what();
            }
            EXPECT_EQ(warnings, 0);
            ASSERT_EQ(decoded.width, source.width);
            ASSERT_EQ(decoded.height, source.height);
            const Decoded ours = Decode(e.bytes);
            ASSERT_EQ(ours.status, 0);
            ExpectDecodersAgree(ours, decoded);
            // Over a handful of samples one level moves the PSNR by dBs;
            // there the worst sample may be one level worse.
            if (source.width * source.height >= 64)
              EXPECT_GE(PSNR(decoded, expected), refPSNR - 0.5)
                  << "libjpeg-turbo's own " << refPSNR;
            else
              EXPECT_LE(Compare(decoded, expected).max,
                        Compare(refDecoded, expected).max + 1);
          }
      }
    }
  }
}

}  // namespace encoder_interop_test
}  // namespace mxtest
