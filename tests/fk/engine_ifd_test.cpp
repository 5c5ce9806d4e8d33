// The engine's image directory: its extra tags, the lossy JPEG images it
// counts as decodable, and the rewrite of an old-style JPEG directory.
#include <gtest/gtest.h>

#include <vector>

#include "dng/io/dng_stream.h"
#include "dng/io/dng_tag_types.h"
#include "dng/io/dng_tag_values.h"
#include "fk/read/fk_ifd.h"
#include "fk/read/fk_read_image.h"
#include "tests/dng/tiff_test_util.h"

namespace engine_ifd_test {

using Bytes = std::vector<uint8_t>;

// A frame header: FF C0, length 17, precision, height, width, components.
Bytes Frame(uint32_t precision, uint32_t height, uint32_t width,
            uint32_t components) {
  // The length 17 counts its own two bytes, then 6 bytes of fields and 9 zero bytes, so the result
  // is 19 bytes whatever is asked for. The zeros leave room for three components of 3 bytes, and
  // neither they nor the length change when components is 1 or 5. A height of 480 is written high
  // byte first, as 01 E0.
  return {0xFF,
          0xC0,
          0x00,
          0x11,
          uint8_t(precision),
          uint8_t(height >> 8),
          uint8_t(height),
          uint8_t(width >> 8),
          uint8_t(width),
          uint8_t(components),
          0,
          0,
          0,
          0,
          0,
          0,
          0,
          0,
          0};
}

// The first argument is taken by value, so the caller's bytes stay as they were and calls can be
// nested.
Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The size of 16 by 16 and the active area differ from what a Frame in these tests gives, so a
// field that a scan changes, or wrongly leaves, shows up. The single strip starts at offset 0,
// which means the JPEG must be the first thing in the stream.
fk_ifd OldJpegIfd(uint32_t byteCount) {
  fk_ifd ifd;
  ifd.fCompression = kCompressionOldJPEG;
  ifd.fImageWidth = 16;
  ifd.fImageLength = 16;
  ifd.fUsesStrips = true;
  ifd.fTileOffsetsCount = 1;
  ifd.fTileByteCountsCount = 1;
  ifd.fTileOffset[0] = 0;
  ifd.fTileByteCount[0] = byteCount;
  ifd.fActiveArea = dng_rect_int32(1, 1, 5, 5);
  return ifd;
}

TEST(FkIfdScanJPEGHeader, Cases) {
  const Bytes soi = {0xFF, 0xD8};
  const Bytes app0 = {0xFF, 0xE0, 0x00, 0x04, 0xAA, 0xBB};
  // The tolerate flag excuses a non-FF byte in front of the first marker and nowhere later, which
  // the two 00 cases pin down. A segment length counts its own two bytes, so 1 is impossible, and
  // 0x40 asks for more than the few bytes that follow.
  struct Case {
    const char* name;
    Bytes data;
    bool tolerate;
    bool ok;
  } cases[] = {
      {"plain frame", Cat(soi, Frame(8, 480, 640, 3)), false, true},
      {"00 D8 without the flag", Cat({0x00, 0xD8}, Frame(8, 480, 640, 3)),
       false, false},
      {"00 D8 with the flag", Cat({0x00, 0xD8}, Frame(8, 480, 640, 3)), true,
       true},
      {"a segment before the frame",
       Cat(Cat(soi, app0), Frame(12, 480, 640, 1)), false, true},
      {"a second non-FF byte with the flag",
       Cat(Cat(soi, {0x00, 0xE0, 0x00, 0x02}), Frame(8, 480, 640, 3)), true,
       false},
      {"precision 7", Cat(soi, Frame(7, 480, 640, 3)), false, false},
      {"precision 17", Cat(soi, Frame(17, 480, 640, 3)), false, false},
      {"five components", Cat(soi, Frame(8, 480, 640, 5)), false, false},
      {"zero width", Cat(soi, Frame(8, 480, 0, 3)), false, false},
      {"segment length 1", Cat(soi, {0xFF, 0xE1, 0x00, 0x01, 0, 0, 0}), false,
       false},
      {"end of image first", Cat({0xFF, 0xD9}, Frame(8, 480, 640, 3)), false,
       false},
      {"scan before a frame", Cat({0xFF, 0xDA}, Frame(8, 480, 640, 3)), false,
       false},
      {"two bytes only", soi, false, false},
      {"segment running off the data",
       Cat(soi, {0xFF, 0xE1, 0x00, 0x40, 0, 0, 0}), false, false},
  };
  for (const Case& c : cases) {
    dng_stream stream(c.data.data(), uint32_t(c.data.size()));
    fk_ifd ifd = OldJpegIfd(uint32_t(c.data.size()));
    // Kept so that a refused scan can be compared with the state before it. A frame of precision
    // 17 is refused after its marker has been found, and even then the directory must still say 16
    // by 16 with the old compression.
    const fk_ifd before = ifd;
    EXPECT_EQ(ifd.ScanJPEGHeader(stream, c.tolerate), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(ifd.fCompression, uint32_t(ccJPEG)) << c.name;
      EXPECT_EQ(ifd.fImageWidth, 640u) << c.name;
      EXPECT_EQ(ifd.fImageLength, 480u) << c.name;
      EXPECT_TRUE(ifd.fUsesStrips && !ifd.fUsesTiles) << c.name;
      EXPECT_EQ(ifd.fTileWidth, 640u) << c.name;
      EXPECT_EQ(ifd.fTileLength, 480u) << c.name;
      EXPECT_EQ(ifd.fTileOffset[0], 0u) << c.name;
      // The rewritten directory is one strip as large as the image, and the strip still spans the
      // whole JPEG, headers included: 2 + 19 = 21 bytes for the plain frame.
      EXPECT_EQ(ifd.fTileByteCount[0], c.data.size()) << c.name;
      // The old active area of 1, 1, 5, 5 belonged to the 16 by 16 size, so a successful scan has
      // to clear it.
      EXPECT_TRUE(ifd.fActiveArea.IsEmpty()) << c.name;
    } else {
      EXPECT_EQ(ifd.fCompression, before.fCompression) << c.name;
      EXPECT_EQ(ifd.fImageWidth, before.fImageWidth) << c.name;
      EXPECT_EQ(ifd.fSamplesPerPixel, before.fSamplesPerPixel) << c.name;
      EXPECT_EQ(ifd.fBitsPerSample[0], before.fBitsPerSample[0]) << c.name;
      EXPECT_EQ(ifd.fActiveArea, before.fActiveArea) << c.name;
    }
  }
}

TEST(FkIfdScanJPEGHeader, ThreeComponentsOfEightBits) {
  const Bytes data = Cat({0xFF, 0xD8}, Frame(8, 480, 640, 3));
  dng_stream stream(data.data(), uint32_t(data.size()));
  fk_ifd ifd = OldJpegIfd(uint32_t(data.size()));
  ASSERT_TRUE(ifd.ScanJPEGHeader(stream, false));
  EXPECT_EQ(ifd.fSamplesPerPixel, 3u);
  for (uint32_t j = 0; j < 3; ++j) EXPECT_EQ(ifd.fBitsPerSample[j], 8u);
  EXPECT_EQ(ifd.fTileOffsetsCount, 1u);
  EXPECT_EQ(ifd.fTileByteCountsCount, 1u);
}

TEST(FkIfdScanJPEGHeader, InterchangeDataAndDataOutsideTheStream) {
  // Ten bytes in front put the JPEG at offset 10, so a scan that ignored the offset and started at
  // 0 would find no marker.
  Bytes file(10, 0);
  const Bytes jpeg = Cat({0xFF, 0xD8}, Frame(8, 32, 48, 1));
  file.insert(file.end(), jpeg.begin(), jpeg.end());
  dng_stream stream(file.data(), uint32_t(file.size()));

  fk_ifd ifd;  // compression 1: only the interchange tags name the data
  ifd.fJPEGInterchangeFormat = 10;
  ifd.fJPEGInterchangeFormatLength = uint32_t(jpeg.size());
  ASSERT_TRUE(ifd.ScanJPEGHeader(stream, false));
  EXPECT_EQ(ifd.fTileOffset[0], 10u);
  // Once the strip names the data, the interchange fields go back to 0, so the directory describes
  // the JPEG in one way.
  EXPECT_EQ(ifd.fJPEGInterchangeFormat, 0u);
  EXPECT_EQ(ifd.fJPEGInterchangeFormatLength, 0u);

  fk_ifd past;
  past.fJPEGInterchangeFormat = 10;
  // The JPEG is 21 bytes at offset 10 in a stream of 31, so a length of 22 ends one byte past the
  // stream.
  past.fJPEGInterchangeFormatLength = uint32_t(jpeg.size()) + 1;
  EXPECT_FALSE(past.ScanJPEGHeader(stream, false));

  // Its strip has a usable offset and size; with new-style compression and no interchange data the
  // scan must refuse it all the same.
  fk_ifd notOld = OldJpegIfd(uint32_t(jpeg.size()));
  notOld.fCompression = ccJPEG;
  EXPECT_FALSE(notOld.ScanJPEGHeader(stream, false));
}

// Parses one tag whose value bytes start a little-endian stream.

bool Parse(fk_ifd& ifd, uint32_t parent, uint32_t tag, uint32_t type,
           uint32_t count, const Bytes& value) {
  // The value sits at position 0 of its own stream, and the tag offset passed below is 0 as well,
  // so the two agree for a parser that uses either.
  dng_stream stream(value.data(), uint32_t(value.size()));
  stream.SetLittleEndian();
  return ifd.ParseTag(stream, parent, tag, type, count, 0);
}

Bytes Longs(const std::vector<uint32_t>& v) {
  twtest::ByteSink b(false);
  for (uint32_t x : v) b.U32(x);
  return b.Bytes();
}

Bytes Shorts(const std::vector<uint32_t>& v) {
  twtest::ByteSink b(false);
  for (uint32_t x : v) b.U16(x);
  return b.Bytes();
}

TEST(FkIfdParseTag, ExtraTags) {
  fk_ifd ifd;
  // Six LONGs hold three whole rationals, so the data would suffice; the count of 3 alone causes
  // the refusal. The denominator still being 0 shows that nothing was stored.
  EXPECT_FALSE(Parse(ifd, 0, 318, ttRational, 3, Longs({1, 2, 3, 4, 5, 6})));
  EXPECT_EQ(ifd.fWhitePoint[0].d, 0u);
  EXPECT_FALSE(Parse(ifd, 0, 318, ttLong, 2, Longs({1, 2, 3, 4})));
  EXPECT_TRUE(Parse(ifd, 0, 318, ttRational, 2, Longs({313, 1000, 329, 1000})));
  EXPECT_EQ(ifd.fWhitePoint[1].n, 329u);
  EXPECT_EQ(ifd.fWhitePoint[1].d, 1000u);

  EXPECT_FALSE(
      Parse(ifd, 0, 319, ttRational, 5, Longs(std::vector<uint32_t>(12, 1))));
  EXPECT_TRUE(
      Parse(ifd, 0, 319, ttRational, 6,
            Longs({64, 100, 33, 100, 30, 100, 60, 100, 15, 100, 6, 100})));
  EXPECT_EQ(ifd.fPrimaryChromaticities[5].n, 6u);

  EXPECT_FALSE(Parse(ifd, 0, 320, ttLong, 768, Longs({0})));
  EXPECT_EQ(ifd.fColorMapCount, 0u);
  // One SHORT stands behind a declared 768, so the parser can record the count but cannot read the
  // values here. The profile and gray response checks below likewise give 4 bytes for a much
  // larger value.
  EXPECT_TRUE(Parse(ifd, 0, 320, ttShort, 768, Shorts({0})));
  EXPECT_EQ(ifd.fColorMapCount, 768u);

  EXPECT_TRUE(Parse(ifd, 0, 34675, ttUndefined, 560, Bytes(4)));
  EXPECT_EQ(ifd.fICCProfileSize, 560u);
  // The size is kept in bytes, not in values: 10 LONGs make 40.
  EXPECT_TRUE(Parse(ifd, 0, 34675, ttLong, 10, Bytes(4)));
  EXPECT_EQ(ifd.fICCProfileSize, 40u);

  EXPECT_TRUE(Parse(ifd, 0, 291, ttShort, 256, Bytes(4)));
  EXPECT_EQ(ifd.fGrayResponseType, uint32_t(ttShort));
  EXPECT_EQ(ifd.fGrayResponseCount, 256u);

  // Five values exceed the four slots and are refused whole, with slot 0 untouched. Three values
  // are accepted and leave the fourth slot at 0.
  EXPECT_FALSE(Parse(ifd, 0, 50752, ttShort, 5, Shorts({1, 2, 3, 4, 5})));
  EXPECT_EQ(ifd.fSlices[0], 0u);
  EXPECT_TRUE(Parse(ifd, 0, 50752, ttShort, 3, Shorts({7, 8, 9})));
  EXPECT_EQ(ifd.fSlices[2], 9u);
  EXPECT_EQ(ifd.fSlices[3], 0u);
}

TEST(FkIfdParseTag, PrivateTags) {
  std::vector<uint32_t> words(20, 0);
  words[16] = 1000;  // 64 bytes in
  fk_ifd ifd;
  EXPECT_FALSE(Parse(ifd, 0, 64772, ttLong, 20, Longs(words)));
  EXPECT_EQ(ifd.fPrivateOffset64772, 0u);
  // Sixteen LONGs end just before word 16, so the word the parser needs is not part of the value.
  EXPECT_FALSE(Parse(ifd, 0x10000, 64772, ttLong, 16, Longs(words)));
  EXPECT_EQ(ifd.fPrivateOffset64772, 0u);
  // The return is false even when the value is taken, so the field has to be checked: the word's
  // 1000 plus its distance of 64 bytes gives 1064.
  EXPECT_FALSE(Parse(ifd, 0x10000, 64772, ttLong, 20, Longs(words)));
  EXPECT_EQ(ifd.fPrivateOffset64772, 1064u);

  EXPECT_FALSE(Parse(ifd, 0, 65001, ttShort, 1, Shorts({1})));
  EXPECT_EQ(ifd.fPrivateOffset65001, 0u);
  // Here the value is not read at all: the field receives the tag offset, 40, which lies inside
  // the 80 bytes of the stream.
  dng_stream stream(words.data(), 80);
  (void)ifd.ParseTag(stream, 0, 65001, ttLong, 1, 40);
  EXPECT_EQ(ifd.fPrivateOffset65001, 40u);
}

TEST(FkIfd, LossyJpegImagesItDecodes) {
  struct Case {
    const char* name;
    uint32_t photometric, samples, bits, planar;
    bool lossy;
  } cases[] = {
      {"gray", piBlackIsZero, 1, 8, pcInterleaved, true},
      {"YCbCr", piYCbCr, 3, 8, pcInterleaved, true},
      {"CIE Lab, 3 samples", piCIELab, 3, 8, pcInterleaved, true},
      {"CIE Lab, 4 samples", piCIELab, 4, 8, pcInterleaved, false},
      {"ICC Lab, 3 samples", piICCLab, 3, 8, pcInterleaved, true},
      {"separated, 4 samples", 5, 4, 8, pcInterleaved, true},
      {"separated, 3 samples", 5, 3, 8, pcInterleaved, false},
      {"Lab planar", piCIELab, 3, 8, pcPlanar, false},
      {"Lab 12 bits", piCIELab, 3, 12, pcInterleaved, false},
      {"RGB", piRGB, 3, 8, pcInterleaved, false},
  };
  // Both Lab kinds pass with three samples, while photometric 5 passes with four and fails with
  // three. Planar data, 12-bit samples and RGB are refused even though the compression is the
  // same.
  for (const Case& c : cases) {
    fk_ifd ifd;
    ifd.fCompression = ccJPEG;
    ifd.fPhotometricInterpretation = c.photometric;
    ifd.fSamplesPerPixel = c.samples;
    for (uint32_t j = 0; j < c.samples; ++j) ifd.fBitsPerSample[j] = c.bits;
    ifd.fPlanarConfiguration = c.planar;
    EXPECT_EQ(ifd.IsPlainJpeg(), c.lossy) << c.name;
  }
}

}  // namespace engine_ifd_test
