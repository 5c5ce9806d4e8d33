// Reading whole files: a DNG written by a camera, checked against a plain
// dump of its tags, and small DNGs of our own fed in damaged copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/image/dng_simple_image.h"
#include "dng/io/dng_file_stream.h"
#include "dng/io/dng_ifd.h"
#include "dng/io/dng_lossless_jpeg.h"
#include "dng/io/dng_memory_stream.h"
#include "dng/io/dng_shared.h"
#include "dng/io/dng_stream.h"
#include "dng/io/dng_tag_codes.h"
#include "dng/io/dng_tag_types.h"
#include "dng/io/dng_tag_values.h"
#include "dng_test_util.h"
#include "tests/outside_data.h"
#include "tiff_test_util.h"

using twtest::TiffBuilder;
using twtest::TiffDir;

namespace dng_file_test {

// A file that cannot be opened and one without content both give an empty vector, which the camera
// test takes as having no file.
std::vector<uint8_t> LoadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
}

// The first directory of a little-endian TIFF, read byte by byte without
// the library: tag -> (type, count, value bytes).
struct RawTag {
  uint32_t type = 0;
  uint32_t count = 0;
  std::vector<uint8_t> value;

  // Value i as an unsigned number, its width taken from the type: 2 bytes for a short, 1 for a
  // byte, otherwise 4. The second value of a short tag is thus in bytes 2 and 3. The index is not
  // checked, so callers keep it below count.
  uint32_t U(size_t i) const {
    const size_t size = type == ttShort ? 2 : type == ttByte ? 1 : 4;
    uint32_t x = 0;
    for (size_t b = 0; b < size; ++b)
      x |= uint32_t(value[i * size + b]) << (8 * b);
    return x;
  }
  // The index counts 4-byte words, not values: a rational takes two words, so rational 4 has its
  // numerator in word 8 and its denominator in word 9.
  int32_t S32(size_t word) const {
    uint32_t x = 0;
    for (size_t b = 0; b < 4; ++b)
      x |= uint32_t(value[word * 4 + b]) << (8 * b);
    return int32_t(x);
  }
  double Ratio(size_t i) const {  // SRATIONAL or RATIONAL
    // Both branches read the same 32 bits; the unsigned one turns them back, so that a value of
    // 2^31 or more does not become negative.
    return type == ttSRational
               ? double(S32(2 * i)) / S32(2 * i + 1)
               : double(uint32_t(S32(2 * i))) / uint32_t(S32(2 * i + 1));
  }
};

// Expects an intact little-endian file, as offsets and counts are used just as they are read. If a
// tag occurs twice, the later entry wins.
std::map<uint32_t, RawTag> DumpFirstDirectory(const std::vector<uint8_t>& d) {
  auto u16 = [&](size_t o) { return uint32_t(d[o] | (d[o + 1] << 8)); };
  auto u32 = [&](size_t o) { return u16(o) | (u16(o + 2) << 16); };
  // Bytes per value, indexed by the TIFF type code: type 3 (short) takes 2, type 5 (rational)
  // takes 8. Codes past the table count as size 0 and leave an empty value.
  const uint32_t sizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8, 4};
  std::map<uint32_t, RawTag> tags;
  const size_t dir = u32(4);
  const uint32_t entries = u16(dir);
  for (uint32_t i = 0; i < entries; ++i) {
    // A directory is a 2-byte entry count followed by 12-byte entries: tag, type, count, then the
    // value or its offset.
    const size_t e = dir + 2 + 12 * i;
    RawTag tag;
    tag.type = u16(e + 2);
    tag.count = u32(e + 4);
    const size_t bytes =
        size_t(tag.count) * (tag.type < 14 ? sizes[tag.type] : 0);
    // Up to 4 bytes are stored in the entry itself, anything longer elsewhere in the file. Two
    // shorts stay inline, while three shorts take 6 bytes and are reached through the offset.
    const size_t at = bytes <= 4 ? e + 8 : u32(e + 8);
    tag.value.assign(d.begin() + at, d.begin() + at + bytes);
    tags[u16(e)] = tag;
  }
  return tags;
}

// Parses the first directory, judges it and reads its image the way a
// reader would, into an image no larger than the directory can justify
// (the image is the caller's, so the test caps it). Only dng_exception may
// come out.
void ReadEverything(const std::vector<uint8_t>& bytes) {
  dng_stream stream(bytes.data(), uint32_t(bytes.size()));
  dng_ifd ifd;
  dng_shared shared;
  twtest::ParseFirstDirectory(stream, ifd, shared);
  // The verdicts are ignored on purpose. Both checks are run because they, too, have to cope with
  // whatever a damaged directory left in the records.
  shared.IsValidDng();
  ifd.IsValidDng(shared, 0);
  // A record keeps the offset and count of its hue and saturation table, at 4 bytes a value, so
  // the parser must already have refused tables that run past the end. The sum is made in 64 bits
  // so that it cannot wrap. ASSERT_LE only leaves this function, which is why it has to return
  // void.
  for (const dng_camera_profile_record& p : shared.fExtraCameraProfiles)
    ASSERT_LE(uint64_t(p.fHueSatDeltas1Offset) + 4ull * p.fHueSatDeltas1Count,
              bytes.size());
  // A directory whose image cannot be read is a normal outcome, not an error.
  if (!ifd.ImageReadable()) return;
  dng_host host;
  // With these caps the image takes at most 256 * 256 * 4 samples of 2 bytes, 512 KiB, so a
  // flipped high bit in the width cannot ask for gigabytes.
  const uint32_t rows = std::min(ifd.fImageLength, 256u);
  const uint32_t cols = std::min(ifd.fImageWidth, 256u);
  const uint32_t planes = std::min(ifd.fSamplesPerPixel, 4u);
  dng_simple_image image(dng_rect_int32(0, 0, int32_t(rows), int32_t(cols)),
                         planes, kPixelType_uint16, host.Allocator());
  ifd.ReadImageInto(host, stream, image);
}

std::vector<uint8_t> ProfileBlock() {
  TiffBuilder b(true, 0x4352);
  TiffDir d = b.NewDir();
  // The counts have to agree with each other: map dimensions 4 x 2 x 1 make 8 entries of 3 floats,
  // hence 24 values. The matrix is the identity, written as numerator and denominator pairs, and
  // the tone curve is a list of x, y pairs.
  d.Ascii(tcProfileName, "Fuzz Profile")
      .SRationals(tcColorMatrix1,
                  {1, 1, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1, 1, 1})
      .Longs(tcProfileHueSatMapDims, {4, 2, 1})
      .Floats(tcProfileHueSatMapData1, std::vector<float>(24, 0.5f))
      .Floats(tcProfileToneCurve, {0, 0, 0.5f, 0.6f, 1, 1});
  b.AddDirectory(d);
  return b.Bytes();
}

// Main-directory tags every sample DNG shares.
void CommonTags(TiffDir& d, uint32_t width, uint32_t height,
                uint32_t profileOffset) {
  // The areas must fit together. The top two rows are masked and the active area begins below
  // them; the crop then leaves a border of one pixel inside it. For 16 x 12 the active area has 10
  // rows and 16 columns and the crop is 14 wide and 8 high. The blanks after the model name are
  // deliberate: the reading test expects them gone.
  d.Longs(tcNewSubFileType, {0})
      .Longs(tcImageWidth, {width})
      .Longs(tcImageLength, {height})
      .Shorts(tcPhotometricInterpretation, {piCFA})
      .Shorts(tcSamplesPerPixel, {1})
      .Shorts(tcPlanarConfiguration, {1})
      .Shorts(tcCFARepeatPatternDim, {2, 2})
      .Bytes(tcCFAPattern, {0, 1, 1, 2})
      .Bytes(tcDNGVersion, {1, 3, 0, 0})
      .Bytes(tcDNGBackwardVersion, {1, 1, 0, 0})
      .Ascii(tcUniqueCameraModel, "Sample Camera  ")
      .SRationals(tcColorMatrix1,
                  {1, 1, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1, 1, 1})
      .SRationals(tcColorMatrix2,
                  {2, 1, 0, 1, 0, 1, 0, 1, 2, 1, 0, 1, 0, 1, 0, 1, 2, 1})
      .Shorts(tcCalibrationIlluminant1, {lsStandardLightA})
      .Shorts(tcCalibrationIlluminant2, {lsD65})
      .Rationals(tcAsShotNeutral, {1, 2, 1, 1, 2, 3})
      .Shorts(tcBlackLevel, {64})
      .Longs(tcActiveArea, {2, 0, height, width})
      .Longs(tcMaskedAreas, {0, 0, 2, width})
      .Longs(tcDefaultCropOrigin, {1, 1})
      .Longs(tcDefaultCropSize, {width - 2, height - 4})
      .Doubles(tcNoiseProfile, {1e-5, 1e-7})
      .Ascii(tcPreviewApplicationName, "Maker")
      .Longs(tcExtraCameraProfiles, {profileOffset});
}

// 16 x 12 pixels of 12-bit samples in two strips.
std::vector<uint8_t> PackedStripDng() {
  TiffBuilder b(false);
  // Blobs are added before the directory is filled in, because its tags need their offsets.
  const uint32_t profile = b.AddBlob(ProfileBlock());
  // A row of 16 samples at 12 bits takes 24 bytes, so six rows take 144.
  std::vector<uint8_t> strip(16 * 6 * 3 / 2);
  // The product wraps at 256, which gives varied bytes without a random source: index 7 holds 259
  // - 256 = 3.
  for (size_t i = 0; i < strip.size(); ++i) strip[i] = uint8_t(i * 37);
  const uint32_t s0 = b.AddBlob(strip);
  const uint32_t s1 = b.AddBlob(strip);
  TiffDir d = b.NewDir();
  CommonTags(d, 16, 12, profile);
  // Twelve rows at six per strip make two strips, so offsets and byte counts need two values each.
  // The white level is the largest 12-bit number, 4095.
  d.Shorts(tcBitsPerSample, {12})
      .Shorts(tcCompression, {1})
      .Longs(tcStripOffsets, {s0, s1})
      .Longs(tcRowsPerStrip, {6})
      .Longs(tcStripByteCounts,
             {uint32_t(strip.size()), uint32_t(strip.size())})
      .Shorts(tcWhiteLevel, {4095});
  b.AddDirectory(d);
  return b.Bytes();
}

std::vector<uint8_t> LjpegTile(uint32_t seed) {
  std::vector<uint16_t> samples(8 * 8);
  // The seed lifts the level so that tiles differ, and the remainder makes neighbors jump, giving
  // the encoder real differences to code. Seed 0 starts 1000, 1119, 1238, 1057; the highest value
  // for seed 3 stays below 1600.
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = uint16_t(1000 + seed * 100 + (i * 7919) % 300);
  dng_memory_stream s(DefaultMemoryAllocator());
  EncodeLosslessJpegStream(samples.data(), 8, 8, 1, 16, 8, 1, s);
  // The encoder's output may still sit in the write buffer, so it is flushed before the stream is
  // measured and turned around for reading.
  s.FlushWriteBuffer();
  std::vector<uint8_t> bytes(s.TotalLength());
  s.SeekForReading(0);
  s.ReadBytes(bytes.data(), uint32_t(bytes.size()));
  return bytes;
}

// 16 x 16 pixels of 16-bit samples in four lossless JPEG tiles.
std::vector<uint8_t> LosslessTiledDng() {
  TiffBuilder b(true);
  const uint32_t profile = b.AddBlob(ProfileBlock());
  std::vector<uint32_t> offsets, counts;
  // Four 8 x 8 tiles cover the 16 x 16 image. Offset and length are stored in the same pass, so
  // the two lists stay in step; the lengths have to be recorded because compressed tiles need not
  // be equally long.
  for (uint32_t t = 0; t < 4; ++t) {
    const std::vector<uint8_t> tile = LjpegTile(t);
    offsets.push_back(b.AddBlob(tile));
    counts.push_back(uint32_t(tile.size()));
  }
  TiffDir d = b.NewDir();
  CommonTags(d, 16, 16, profile);
  d.Shorts(tcBitsPerSample, {16})
      .Shorts(tcCompression, {ccJPEG})
      .Longs(tcTileWidth, {8})
      .Longs(tcTileLength, {8})
      .Longs(tcTileOffsets, offsets)
      .Longs(tcTileByteCounts, counts);
  b.AddDirectory(d);
  return b.Bytes();
}

TEST(DngFile, CameraFileMatchesItsTags) {
  const std::string path = twtest::CameraDngPath();
  const std::vector<uint8_t> bytes = LoadFile(path);
  if (bytes.empty()) TW_SKIP_OR_FAIL_IN_CI("no " + path);
  // The dump below understands only the little-endian order that 'I' announces, so the test stops
  // here for anything else.
  ASSERT_EQ(bytes[0], 'I');
  const std::map<uint32_t, RawTag> tags = DumpFirstDirectory(bytes);

  dng_file_stream stream(path.c_str());
  dng_ifd ifd;
  dng_shared shared;
  twtest::ParseFirstDirectory(stream, ifd, shared);

  // A tag absent from the dump makes at() throw, which fails the test instead of comparing against
  // a default.
  EXPECT_EQ(ifd.fImageWidth, tags.at(tcImageWidth).U(0));
  EXPECT_EQ(ifd.fImageLength, tags.at(tcImageLength).U(0));
  EXPECT_EQ(ifd.fBitsPerSample[0], tags.at(tcBitsPerSample).U(0));
  EXPECT_EQ(ifd.fPhotometricInterpretation, piCFA);
  EXPECT_EQ(ifd.fCFARepeatPatternRows, tags.at(tcCFARepeatPatternDim).U(0));
  EXPECT_EQ(ifd.fCFARepeatPatternCols, tags.at(tcCFARepeatPatternDim).U(1));
  const RawTag& pattern = tags.at(tcCFAPattern);
  // The index split assumes a pattern two columns wide: byte 3 belongs to row 1, column 1.
  for (uint32_t i = 0; i < pattern.count; ++i)
    EXPECT_EQ(ifd.fCFAPattern[i / 2][i % 2], pattern.value[i]) << i;
  EXPECT_EQ(ifd.fBlackLevel[0][0][0], double(tags.at(tcBlackLevel).U(0)));
  EXPECT_EQ(ifd.fWhiteLevel[0], double(tags.at(tcWhiteLevel).U(0)));
  const RawTag& active = tags.at(tcActiveArea);
  EXPECT_EQ(ifd.fActiveArea,
            dng_rect_int32(int32_t(active.U(0)), int32_t(active.U(1)),
                           int32_t(active.U(2)), int32_t(active.U(3))));
  const RawTag& cropSize = tags.at(tcDefaultCropSize);
  EXPECT_EQ(ifd.fDefaultCropSizeH.AsReal64(), double(cropSize.U(0)));
  EXPECT_EQ(ifd.fDefaultCropSizeV.AsReal64(), double(cropSize.U(1)));

  const RawTag& matrix = tags.at(tcColorMatrix1);
  // Nine values are three rows of XYZ to camera coefficients, hence three color planes. They are
  // stored row by row, so value 5 is row 1, column 2.
  ASSERT_EQ(matrix.count, 9u);
  EXPECT_EQ(shared.ColorPlanes(), 3u);
  const dng_matrix& m = shared.fCameraProfile.fColorMatrix1;
  for (uint32_t i = 0; i < 9; ++i)
    EXPECT_DOUBLE_EQ(m[i / 3][i % 3], matrix.Ratio(i)) << i;
  const RawTag& neutral = tags.at(tcAsShotNeutral);
  for (uint32_t i = 0; i < 3; ++i)
    EXPECT_DOUBLE_EQ(shared.fAsShotNeutral[i], neutral.Ratio(i)) << i;
  const RawTag& version = tags.at(tcDNGVersion);
  EXPECT_EQ(shared.fDNGVersion, (version.value[0] << 24) |
                                    (version.value[1] << 16) |
                                    (version.value[2] << 8) | version.value[3]);
  const RawTag& model = tags.at(tcUniqueCameraModel);
  EXPECT_STREQ(shared.fUniqueCameraModel.Text(),
               reinterpret_cast<const char*>(model.value.data()));

  EXPECT_TRUE(shared.IsValidDng());
  EXPECT_TRUE(ifd.IsValidDng(shared, 0));
  ASSERT_TRUE(ifd.ImageReadable());

  // The image, against the tag's strip unpacked here bit by bit.
  dng_host host;
  dng_simple_image image(
      dng_rect_int32(0, 0, int32_t(ifd.fImageLength), int32_t(ifd.fImageWidth)),
      1, kPixelType_uint16, host.Allocator());
  ifd.ReadImageInto(host, stream, image);
  dng_pixel_buffer pixels;
  image.GetPixelBuffer(pixels);

  const uint32_t bits = tags.at(tcBitsPerSample).U(0);
  // Only the first strip offset is used and rows are counted on from it, so the comparison relies
  // on uncompressed samples lying in one run.
  const size_t strip = tags.at(tcStripOffsets).U(0);
  // Each row starts on a whole byte: five 12-bit samples are 60 bits and take 8 bytes.
  const size_t rowBytes = (size_t(ifd.fImageWidth) * bits + 7) / 8;
  // Samples are packed with the highest bit first. At 12 bits, column 1 begins at bit 12, so it
  // takes the low half of byte 1 and then the whole of byte 2.
  auto raw = [&](uint32_t row, uint32_t col) {
    uint32_t x = 0;
    const size_t first = size_t(col) * bits;
    for (uint32_t b = 0; b < bits; ++b) {
      const size_t bit = first + b;
      const uint8_t byte = bytes[strip + row * rowBytes + bit / 8];
      x = (x << 1) | ((byte >> (7 - bit % 8)) & 1);
    }
    return x;
  };
  uint32_t mismatches = 0;
  // Both steps are odd, so the sampled pixels fall on even and odd rows and columns and reach each
  // position of a 2 x 2 pattern. Mismatches are counted to get one failure instead of thousands.
  for (uint32_t row = 0; row < ifd.fImageLength; row += 7) {
    for (uint32_t col = 0; col < ifd.fImageWidth; col += 5) {
      if (*pixels.ConstPixel_uint16(int32_t(row), int32_t(col)) !=
          raw(row, col))
        ++mismatches;
    }
  }
  EXPECT_EQ(mismatches, 0u);
  // The steps may pass over the last row and column, so the far corner, where a wrong row length
  // shows most, is checked by itself.
  const int32_t last = int32_t(ifd.fImageLength - 1);
  const int32_t right = int32_t(ifd.fImageWidth - 1);
  EXPECT_EQ(*pixels.ConstPixel_uint16(last, right),
            raw(uint32_t(last), uint32_t(right)));
}

TEST(DngFile, SampleFilesOfOurOwnRead) {
  for (const std::vector<uint8_t>& bytes :
       {PackedStripDng(), LosslessTiledDng()}) {
    dng_stream stream(bytes.data(), uint32_t(bytes.size()));
    dng_ifd ifd;
    dng_shared shared;
    twtest::ParseFirstDirectory(stream, ifd, shared);
    EXPECT_TRUE(shared.IsValidDng());
    EXPECT_TRUE(ifd.IsValidDng(shared, 0));
    // Must stop the test when it fails, as the next check reads element 0.
    ASSERT_EQ(shared.fExtraCameraProfiles.size(), 1u);
    EXPECT_STREQ(shared.fExtraCameraProfiles[0].fProfileName.Text(),
                 "Fuzz Profile");
    EXPECT_STREQ(shared.fUniqueCameraModel.Text(), "Sample Camera");
    EXPECT_EQ(ifd.fMaskedAreaCount, 1u);
    // The undamaged files have to pass through the same routine the damage test uses; otherwise
    // failures there would say nothing about the damage.
    EXPECT_EQ(twtest::ErrorOf([&] { ReadEverything(bytes); }), 0);
  }
}

TEST(DngFile, DamagedCopiesFailCleanly) {
  // The seed is fixed, so every run makes the same damage and a reported copy number can be
  // reproduced.
  std::mt19937 rng(20240611);
  uint32_t failures = 0;
  uint32_t runs = 0;
  for (const std::vector<uint8_t>& original :
       {PackedStripDng(), LosslessTiledDng()}) {
    for (int copy = 0; copy < 300; ++copy) {
      std::vector<uint8_t> bytes = original;
      if (copy % 3 == 0) {
        // Every third copy is cut short, possibly down to nothing; the others keep their length
        // and get one to eight flipped bits.
        bytes.resize(rng() % bytes.size());
      } else {
        const int flips = 1 + int(rng() % 8);
        for (int f = 0; f < flips; ++f) {
          // Mostly in the header and directory, where damage matters most.
          const size_t span =
              rng() % 4 ? std::min<size_t>(bytes.size(), 1200) : bytes.size();
          // The shift picks a single bit of the byte. Drawing the same bit twice restores it, so a
          // copy can end up unharmed.
          bytes[rng() % span] ^= uint8_t(1u << (rng() % 8));
        }
      }
      ++runs;
      try {
        ReadEverything(bytes);
      } catch (const dng_exception&) {
        ++failures;
      } catch (const std::exception& e) {
        // Other exceptions, such as a failed allocation, mean that damage got past the library's
        // own checks. The loop goes on, so one run lists each such copy.
        ADD_FAILURE() << "copy " << copy << ": " << typeid(e).name() << " "
                      << e.what();
      } catch (...) {
        ADD_FAILURE() << "copy " << copy << ": unknown exception";
      }
    }
  }
  // Some damage is harmless; much of it must be noticed.
  EXPECT_GT(failures, runs / 10);
  // With 600 runs, between 61 and 599 must fail. If every copy failed, the reader would probably
  // be refusing the samples for some other reason.
  EXPECT_LT(failures, runs);

  // The profile block and the lossless JPEG data on their own.
  const std::vector<uint8_t> block = ProfileBlock();
  const std::vector<uint8_t> tile = LjpegTile(1);
  for (int copy = 0; copy < 200; ++copy) {
    std::vector<uint8_t> b = block;
    // One flipped bit per copy. The generator carries on from the loop above, so changing the
    // number of draws there also changes the damage here.
    b[rng() % b.size()] ^= uint8_t(1u << (rng() % 8));
    dng_stream s(b.data(), uint32_t(b.size()));
    dng_camera_profile_record record;
    // Damaged copies must not throw; whether they parse is not the point.
    EXPECT_EQ(twtest::ErrorOf([&] { (void)record.ParseExtended(s); }), 0);

    std::vector<uint8_t> t = tile;
    t[rng() % t.size()] ^= uint8_t(1u << (rng() % 8));
    // Every fourth tile is also cut short, after its bit was flipped, so the decoder meets an
    // early end of data as well.
    if (copy % 4 == 0) t.resize(rng() % t.size());
    dng_stream j(t.data(), uint32_t(t.size()));
    // Throws the decoded samples away; only how the decoder behaves matters here.
    class Sink : public dng_spooler {
      void Spool(const void*, uint32_t) override {}
    } sink;
    try {
      // The last argument alternates, so both settings meet damaged data. A dng_exception is an
      // accepted answer, while an exception of another type would leave the loop and fail the
      // test.
      DecodeLosslessJpegStream(j, sink, 0, 1 << 20, copy % 2 == 0);
    } catch (const dng_exception&) {
    }
  }
}

}  // namespace dng_file_test
