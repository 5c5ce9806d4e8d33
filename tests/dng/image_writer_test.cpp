// DNG and TIFF writing, checked by reading the files back with the
// layer's own readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/base/dng_memory.h"
#include "dng/color/dng_camera_profile.h"
#include "dng/color/dng_color_space.h"
#include "dng/color/dng_matrix.h"
#include "dng/image/dng_simple_image.h"
#include "dng/io/dng_file_stream.h"
#include "dng/io/dng_ifd.h"
#include "dng/io/dng_info.h"
#include "dng/io/dng_memory_stream.h"
#include "dng/io/dng_shared.h"
#include "dng/io/dng_tag_codes.h"
#include "dng/io/dng_tag_writer.h"
#include "dng/metadata/dng_exif.h"
#include "dng/metadata/dng_metadata.h"
#include "dng/metadata/dng_xmp.h"
#include "dng/negative/dng_linearization_info.h"
#include "dng/negative/dng_mosaic_info.h"
#include "dng/negative/dng_negative.h"
#include "dng/negative/dng_render.h"
#include "dng/opcodes/dng_opcode_list.h"
#include "dng/writer/dng_image_writer.h"
#include "dng/writer/dng_preview.h"
#include "dng_test_util.h"
#include "tests/outside_data.h"
#include "tiff_test_util.h"
#include "xmp/XMPNamespaces.h"

namespace image_writer_test {

using twtest::BayerNegative;
using twtest::ErrorOf;
using twtest::PatternImage;

struct ReadBack {
  std::unique_ptr<dng_memory_block> bytes;
  dng_info info;
};

// Writing leaves the stream position at an arbitrary place, so the rewind comes first. Both parse
// steps are needed before a caller may use fMainIndex or ask IsValidDng.
void Parse(dng_host& host, dng_memory_stream& stream, dng_info& info) {
  stream.SeekForReading(0);
  info.ParseStream(host, stream);
  info.FinishParse(host);
}

// The image takes its size from the directory and its type from the caller, so 8-bit file samples
// can be read into a 16-bit image and compared with a 16-bit original. The stream has to be the
// one the directory was parsed from, because the directory holds positions in it.
std::unique_ptr<dng_simple_image> ReadMain(dng_host& host, dng_stream& stream,
                                           const dng_ifd& ifd,
                                           uint32_t pixelType) {
  auto image = std::make_unique<dng_simple_image>(
      dng_rect_int32(0, 0, int32_t(ifd.fImageLength), int32_t(ifd.fImageWidth)),
      ifd.fSamplesPerPixel, pixelType, host.Allocator());
  ifd.ReadImageInto(host, stream, *image);
  return image;
}

// Bounds and planes are compared first, and the && stops there on a difference, so AreasEqual is
// only asked about an area and planes that both images have.
bool SameImage(const dng_image& a, const dng_image& b) {
  return a.Bounds() == b.Bounds() && a.Planes() == b.Planes() &&
         a.AreasEqual(b, a.Bounds(), 0, a.Planes());
}

// A stream that keeps no bytes, for positions near 4 GB.
class null_stream : public dng_stream {
 protected:
  uint64_t QueryLength() override { return fLen; }
  // Nothing is stored, so a read has no bytes to give back and throws instead of returning
  // garbage.
  void ReadAt(void*, uint32_t, uint64_t) override { ThrowReadFailed(); }
  void ResizeTo(uint64_t length) override { fLen = length; }
  void WriteAt(const void*, uint32_t count, uint64_t offset) override {
    // Writing inside the current length leaves it alone; only a write past the end extends it. The
    // sum is 64-bit because offset is, so it does not wrap at 4 GB.
    if (offset + count > fLen) fLen = offset + count;
  }

 private:
  uint64_t fLen = 0;
};

// The mosaic as an independent reader sees it: dcraw names the colours of
// the CFA pattern the writer stored.
TEST(ImageWriter, IndependentReaderSeesTheBayerPattern) {
  TW_REQUIRE_TOOL("dcraw");
  // The process id in the name keeps two test runs on one machine from sharing a file.
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() /
      ("tw_bayer_" + std::to_string(::getpid()) + ".dng");
  {
    // The inner scope destroys the file stream before dcraw opens the same path.
    dng_host host;
    auto negative = BayerNegative(host, 64, 64);  // dcraw wants 22 or more
    dng_file_stream file(path.c_str(), true);
    dng_image_writer writer;
    writer.WriteDng(host, file, *negative, nullptr, 1, nullptr);
  }
  std::string out;
  // 2>&1 merges dcraw's error text into the output, so the checks below can print it when the
  // pattern line is missing.
  if (FILE* p =
          ::popen(("dcraw -i -v '" + path.string() + "' 2>&1").c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
    ::pclose(p);
  }
  // Removed before the checks, because a failing ASSERT returns from the test at once and would
  // leave the file behind.
  std::filesystem::remove(path);
  const size_t at = out.find("Filter pattern: ");
  ASSERT_NE(at, std::string::npos) << out;
  std::string pattern;
  // 16 is the length of "Filter pattern: ". Slashes between the pattern's rows are dropped, so
  // RG/GB is collected as RGGB.
  for (size_t i = at + 16; i < out.size() && out[i] != '\n'; ++i)
    if (out[i] != '/') pattern += out[i];
  EXPECT_EQ(pattern.substr(0, 4), "RGGB") << out;
}

TEST(ImageWriter, BayerNegativeRoundTripsUncompressedAndLosslessJpeg) {
  // Compression 1 is uncompressed and 7 is JPEG, here the lossless kind. Each runs in both byte
  // orders, since the writer has to follow the order set on the stream.
  for (uint32_t compression : {1u, 7u}) {
    for (bool bigEndian : {false, true}) {
      SCOPED_TRACE(testing::Message() << compression << " " << bigEndian);
      dng_host host;
      auto negative = BayerNegative(host, 40, 54);
      dng_memory_stream stream(host.Allocator());
      stream.SetBigEndian(bigEndian);
      dng_image_writer writer;
      writer.WriteDng(host, stream, *negative, nullptr, compression, nullptr);

      dng_info info;
      Parse(host, stream, info);
      // An ASSERT, not an EXPECT: a file that is not a DNG can leave fMainIndex at -1, and
      // indexing fIFD with it below would be out of bounds.
      ASSERT_TRUE(info.IsValidDng());
      EXPECT_EQ(info.fShared->fDNGVersion, 0x01030000u);
      EXPECT_EQ(info.fShared->fDNGBackwardVersion, 0x01010000u);
      EXPECT_STREQ(info.fShared->fUniqueCameraModel.Text(), "Test Camera");
      const dng_ifd& raw = *info.fIFD[info.fMainIndex];
      EXPECT_EQ(raw.fCompression, compression);
      // The layout follows the compression: lossless JPEG data goes out in tiles, uncompressed
      // data in strips.
      EXPECT_EQ(raw.fUsesTiles, compression == 7);
      EXPECT_EQ(raw.fBitsPerSample[0], 16u);
      EXPECT_EQ(raw.fCFARepeatPatternRows, 2u);
      EXPECT_EQ(raw.fWhiteLevel[0], 4095.0);
      EXPECT_EQ(raw.fBlackLevel[0][0][0], 64.0);
      // Both encodings lose nothing, so the samples must match exactly, not just closely.
      auto back = ReadMain(host, stream, raw, kPixelType_uint16);
      EXPECT_TRUE(SameImage(*back, *negative->Stage1Image()));
    }
  }
}

TEST(ImageWriter, BackwardVersionAndFakeChannels) {
  dng_host host;
  auto negative = BayerNegative(host, 8, 8);
  EXPECT_EQ(dng_image_writer::BackwardVersion(*negative), 0x01010000u);
  // The same mosaic gives 2 with a second argument of 1 and 1 with 3, so the result depends on
  // that argument as well as on the pattern.
  EXPECT_EQ(dng_image_writer::FakeChannels(*negative, 1), 2u);
  EXPECT_EQ(dng_image_writer::FakeChannels(*negative, 3), 1u);

  negative->GetMosaicInfo()->fCFALayout = 6;
  EXPECT_EQ(dng_image_writer::BackwardVersion(*negative), 0x01030000u);

  auto linear = host.MakeNegative();
  EXPECT_EQ(dng_image_writer::FakeChannels(*linear, 3), 1u);
}

TEST(ImageWriter, LosslessJpegBayerUsesTwoFakeChannels) {
  dng_host host;
  auto negative = BayerNegative(host, 32, 64);
  dng_memory_stream stream(host.Allocator());
  dng_image_writer writer;
  writer.WriteDng(host, stream, *negative, nullptr, 7, nullptr);
  dng_info info;
  Parse(host, stream, info);
  const dng_ifd& raw = *info.fIFD[info.fMainIndex];
  // The first tile's JPEG header holds the frame: width halved, two
  // components.
  stream.SeekForReading(raw.fTileOffset[0]);
  // JPEG markers and lengths are big-endian whatever the byte order of the DNG around them. The
  // directory was parsed before this switch, so its values are not affected.
  stream.SetBigEndian(true);
  ASSERT_EQ(stream.ReadU16(), 0xFFD8);
  uint16_t marker = stream.ReadU16();
  // Walks the segments up to the lossless frame header, 0xFFC3. A segment's length counts its own
  // two bytes, which have just been read, hence the minus 2.
  while (marker != 0xFFC3) {
    stream.SkipBytes(stream.ReadU16() - 2);
    marker = stream.ReadU16();
  }
  // After the skipped segment length the frame holds precision, height, width and component count.
  // Half the tile width times two components is again one full row of samples: a tile 64 wide
  // would be stored as 32 pixels of 2.
  stream.ReadU16();
  EXPECT_EQ(stream.ReadU8(), 16);
  EXPECT_EQ(stream.ReadU16(), raw.fTileLength);
  EXPECT_EQ(stream.ReadU16(), raw.fTileWidth / 2);
  EXPECT_EQ(stream.ReadU8(), 2);
}

TEST(ImageWriter, UncompressedChunkRows) {
  dng_ifd ifd;
  ifd.fImageWidth = 6000;
  ifd.fImageLength = 4000;
  ifd.fBitsPerSample[0] = 16;
  // Called once width and length are set, so that the strip spans the full image; the last check
  // gets its 4000 rows back.
  ifd.UseSingleStrip();
  // A row is 6000 samples of 2 bytes, 12000 bytes. Ten rows take 120000 bytes, and an eleventh
  // would make 132000, so the chunk limit lies between those two.
  EXPECT_EQ(dng_image_writer::RowsPerChunk(ifd, 2), 10u);
  ifd.fSubTileBlockRows = 4;
  // A chunk has to hold whole sub-tile blocks, so the 10 rows are rounded down to a multiple of 4,
  // which is 8.
  EXPECT_EQ(dng_image_writer::RowsPerChunk(ifd, 2), 8u);
  ifd.fSubTileBlockRows = 1;
  ifd.fCompression = 7;
  // Compressed data is not split into chunks of rows: the full 4000-row strip comes back as one.
  EXPECT_EQ(dng_image_writer::RowsPerChunk(ifd, 2), 4000u);
}

TEST(ImageWriter, EightBitRawOnlyWithShortLinearizationTable) {
  // 256 entries are indexed by 0 to 255, which fits 8 bits. One more entry needs index 256, so the
  // file goes back to 16 bits, as it does without a table.
  struct Case {
    uint32_t entries;  // 0: no table
    uint32_t bits;
  } cases[] = {{0, 16}, {256, 8}, {257, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries);
    dng_host host;
    auto negative = BayerNegative(host, 6, 8);
    if (c.entries) {
      // The block size is in bytes, two for each 16-bit entry. The largest value stored is 256 *
      // 16 = 4096, well inside 16 bits.
      auto table = host.AllocateBlock(c.entries * 2);
      auto* t = static_cast<uint16_t*>(table->Data());
      for (uint32_t j = 0; j < c.entries; ++j) t[j] = uint16_t(j * 16);
      negative->SetLinearizationTable(std::move(table));
      // The 0xFF mask keeps the samples within 8 bits. With larger ones the 8-bit file would lose
      // their high bits and the comparison at the end would fail.
      negative->SetStage1Image(
          PatternImage(host, 6, 8, 1, kPixelType_uint16, 0xFF));
    }
    dng_memory_stream stream(host.Allocator());
    dng_image_writer writer;
    writer.WriteDng(host, stream, *negative, nullptr, 1, nullptr);
    dng_info info;
    Parse(host, stream, info);
    const dng_ifd& raw = *info.fIFD[info.fMainIndex];
    EXPECT_EQ(raw.fBitsPerSample[0], c.bits);
    EXPECT_EQ(raw.fLinearizationTableCount, c.entries);
    // Read as 16-bit even when the file holds 8-bit samples, because the stage 1 image it is
    // compared with is 16-bit.
    auto back = ReadMain(host, stream, raw, kPixelType_uint16);
    EXPECT_TRUE(SameImage(*back, *negative->Stage1Image()));
  }
}

TEST(ImageWriter, RefusesBackwardVersionAboveOneThree) {
  // A raw image that is not integer is refused as well.
  dng_host host;
  auto negative = BayerNegative(host, 4, 4);
  // The float image is never filled: the writer has to refuse it for its pixel type, whatever its
  // samples are.
  negative->SetStage1Image(std::make_unique<dng_simple_image>(
      dng_rect_int32(0, 0, 4, 4), 1, kPixelType_real32, host.Allocator()));
  dng_memory_stream stream(host.Allocator());
  dng_image_writer writer;
  // ErrorOf returns the code of the dng_exception that the call throws, or 0 when it throws none.
  EXPECT_EQ(ErrorOf([&] {
              writer.WriteDng(host, stream, *negative, nullptr, 1, nullptr);
            }),
            dng_error_program);
}

TEST(ImageWriter, StopsAtFourGigabytes) {
  dng_host host;
  auto image = PatternImage(host, 4, 8, 1, kPixelType_uint16);
  dng_ifd ifd;
  ifd.fImageWidth = 8;
  ifd.fImageLength = 4;
  ifd.fBitsPerSample[0] = 16;
  ifd.UseSingleStrip();
  dng_tiff_directory directory;
  dng_basic_tag_set tags(directory, ifd);
  dng_image_writer writer;

  null_stream stream;
  // The image takes 4 rows * 8 samples * 2 bytes = 64 bytes. Starting 16 bytes below 4 GB, it
  // would end 48 bytes past what a 32-bit file offset can reach.
  stream.Seek((uint64_t(1) << 32) - 16);
  EXPECT_EQ(
      ErrorOf([&] { writer.WriteImageData(host, ifd, tags, stream, *image); }),
      dng_error_dng_over_4gb);

  // After a TIFF the writer reports the TIFF error.
  dng_memory_stream tiff(host.Allocator());
  // The writer keeps the kind of file it last wrote. This small TIFF goes to another stream and
  // serves only to change that state, so the same failing call below reports a different code.
  writer.WriteTiffFile(host, tiff, *image, 1, 1, nullptr, nullptr, 0, nullptr,
                       nullptr, nullptr);
  // The failed write may have moved the position, so it is set again.
  stream.Seek((uint64_t(1) << 32) - 16);
  EXPECT_EQ(
      ErrorOf([&] { writer.WriteImageData(host, ifd, tags, stream, *image); }),
      dng_error_tiff_over_4gb);
}

TEST(ImageWriter, TiffRoundTripsAndMarksExtraSamples) {
  struct Case {
    // Photometric 2 (RGB) accounts for three planes and 1 (grey) for one. Planes beyond that are
    // extra samples: 4 - 3 = 1 in the first case and 2 - 1 = 1 in the last.
    uint32_t planes, photometric, pixelType, extra;
  } cases[] = {{4, 2, kPixelType_uint8, 1},
               {3, 2, kPixelType_uint16, 0},
               {1, 1, kPixelType_uint8, 0},
               {2, 1, kPixelType_uint16, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.planes);
    dng_host host;
    // The mask keeps the pattern inside the range of the pixel type, so 8-bit images get no value
    // above 255.
    auto image = PatternImage(host, 5, 7, c.planes, c.pixelType,
                              c.pixelType == kPixelType_uint8 ? 0xFF : 0xFFFF);
    dng_memory_stream stream(host.Allocator());
    dng_image_writer writer;
    writer.WriteTiffFile(host, stream, *image, c.photometric, 1, nullptr,
                         nullptr, 0, nullptr, nullptr, nullptr);
    dng_info info;
    Parse(host, stream, info);
    ASSERT_GE(info.fIFDCount, 1u);
    const dng_ifd& ifd = *info.fIFD[0];
    EXPECT_EQ(ifd.fExtraSamplesCount, c.extra);
    if (c.extra) {
      // ExtraSamples value 0 means unspecified data, so the writer does not claim that the plane
      // is alpha.
      EXPECT_EQ(ifd.fExtraSamples[0], 0u);
    }
    EXPECT_EQ(ifd.fPhotometricInterpretation, c.photometric);
    auto back = ReadMain(host, stream, ifd, c.pixelType);
    EXPECT_TRUE(SameImage(*back, *image));
  }
}

TEST(ImageWriter, OddStripIsPaddedOutsideItsCount) {
  dng_host host;
  auto image = PatternImage(host, 1, 3, 1, kPixelType_uint8, 0xFF);
  dng_memory_stream stream(host.Allocator());
  dng_image_writer writer;
  writer.WriteTiffFile(host, stream, *image, 1, 1, nullptr, nullptr, 0, nullptr,
                       nullptr, nullptr);
  dng_info info;
  Parse(host, stream, info);
  const dng_ifd& ifd = *info.fIFD[0];
  // One row of three 8-bit samples is 3 bytes and the tag says 3, yet the file runs 4 bytes past
  // the strip's start. The pad byte keeps the length even and stays out of the count, so a reader
  // does not take it for a sample.
  EXPECT_EQ(ifd.fTileByteCount[0], 3u);
  EXPECT_EQ(stream.TotalLength(), ifd.fTileOffset[0] + 4);
}

TEST(ImageWriter, CameraFileRoundTrip) {
  dng_host host;
  TW_CAMERA_DNG_OR_SKIP(camera, host, twtest::CameraStage::kMetadata);
  dng_stream& file = camera->stream;
  dng_info& info = camera->info;
  std::unique_ptr<dng_negative>& negative = camera->negative;
  const dng_ifd& source = *info.fIFD[info.fMainIndex];
  // The pixels are read here from the camera file's main directory. They become the reference that
  // both written copies are compared with.
  negative->SetStage1Image(ReadMain(host, file, source, kPixelType_uint16));
  // Copied before any writing, because WriteDng fills in the digest on the negative itself. Taken
  // later, the value could no longer show what the camera file had stored.
  const dng_md5_fingerprint storedDigest = negative->RawImageDigest();

  for (uint32_t compression : {1u, 7u}) {
    SCOPED_TRACE(compression);
    dng_memory_stream stream(host.Allocator());
    dng_image_writer writer;
    writer.WriteDng(host, stream, *negative, nullptr, compression, nullptr);

    dng_info again;
    Parse(host, stream, again);
    ASSERT_TRUE(again.IsValidDng());
    const dng_ifd& raw = *again.fIFD[again.fMainIndex];
    EXPECT_EQ(raw.fUsesTiles, compression == 7);
    auto back = ReadMain(host, stream, raw, kPixelType_uint16);
    EXPECT_TRUE(SameImage(*back, *negative->Stage1Image()));

    // A second negative built from the written file alone, so a match below means that the value
    // went through the file.
    auto reread = host.MakeNegative();
    reread->ParseInfo(host, stream, again);
    reread->ParseMetadataBlocks(host, stream, again);
    EXPECT_STREQ(reread->ModelName().Text(), negative->ModelName().Text());
    EXPECT_EQ(reread->DefaultCropSizeH(), negative->DefaultCropSizeH());
    EXPECT_EQ(reread->DefaultCropOriginV(), negative->DefaultCropOriginV());
    EXPECT_EQ(reread->WhiteLevel(0), negative->WhiteLevel(0));
    EXPECT_EQ(reread->BaselineExposureR(), negative->BaselineExposureR());
    EXPECT_EQ(reread->CameraNeutral(), negative->CameraNeutral());
    EXPECT_EQ(reread->GetLinearizationInfo()->fActiveArea,
              negative->GetLinearizationInfo()->fActiveArea);
    EXPECT_EQ(reread->GetLinearizationInfo()->fBlackLevel[0][0][0],
              negative->GetLinearizationInfo()->fBlackLevel[0][0][0]);
    // Stops the test on a mismatch, since the loop uses one index for the profiles of both
    // negatives.
    ASSERT_EQ(reread->ProfileCount(), negative->ProfileCount());
    for (uint32_t j = 0; j < negative->ProfileCount(); ++j) {
      const dng_camera_profile& a = negative->ProfileByIndex(j);
      const dng_camera_profile& b = reread->ProfileByIndex(j);
      EXPECT_STREQ(a.ProfileName().Text(), b.ProfileName().Text());
      EXPECT_EQ(a.ColorMatrix1(), b.ColorMatrix1());
      EXPECT_EQ(a.ColorMatrix2(), b.ColorMatrix2());
      EXPECT_EQ(a.CalibrationIlluminant1(), b.CalibrationIlluminant1());
    }
    ASSERT_NE(reread->Metadata().GetExif(), nullptr);
    EXPECT_STREQ(reread->Metadata().GetExif()->fModel.Text(),
                 negative->Metadata().GetExif()->fModel.Text());

    // The writer fills in the digests; the file carries them, and they
    // match what the re-read pixels digest to.
    ASSERT_TRUE(negative->RawImageDigest().IsValid());
    ASSERT_TRUE(negative->RawDataUniqueID().IsValid());
    // A camera file need not carry a digest. When it does, the one computed from the pixels has to
    // agree with it.
    if (storedDigest.IsValid()) {
      EXPECT_TRUE(storedDigest == negative->RawImageDigest());
    }
    EXPECT_TRUE(reread->RawImageDigest() == negative->RawImageDigest());
    EXPECT_TRUE(reread->RawDataUniqueID() == negative->RawDataUniqueID());
    // This moves the pixels out of back, so the image comparison above has to come first.
    reread->SetStage1Image(std::move(back));
    // Clearing forces the digest to be computed from the pixels just set. Otherwise the value
    // parsed from the file could stay in place and be compared with itself.
    reread->ClearRawImageDigest();
    reread->FindRawImageDigest(host);
    EXPECT_TRUE(reread->RawImageDigest() == negative->RawImageDigest());
  }
}

TEST(ImageWriter, RenderedCameraFileGoesOutAsTiff) {
  dng_host host;
  TW_CAMERA_DNG_OR_SKIP(camera, host, twtest::CameraStage::kStage3);
  std::unique_ptr<dng_negative>& negative = camera->negative;

  dng_render render(host, *negative);
  render.SetMaximumSize(300);
  std::unique_ptr<dng_image> rendered = render.Render();
  // WriteTiff is called with photometric 2 below, which is RGB and needs these three planes.
  ASSERT_EQ(rendered->Planes(), 3u);

  {
    dng_memory_stream stream(host.Allocator());
    dng_image_writer writer;
    writer.WriteTiff(host, stream, *rendered, 2, 1, &negative->Metadata(),
                     &dng_space_sRGB::Get(), nullptr, nullptr, nullptr);

    dng_info again;
    Parse(host, stream, again);
    ASSERT_GE(again.fIFDCount, 1u);
    const dng_ifd& ifd = *again.fIFD[0];
    EXPECT_EQ(ifd.fImageWidth, rendered->Width());
    EXPECT_EQ(ifd.fImageLength, rendered->Height());
    EXPECT_EQ(ifd.fSamplesPerPixel, 3u);
    EXPECT_EQ(ifd.fPhotometricInterpretation, 2u);
    // Read in the rendered image's own pixel type, so no conversion comes between the two images
    // being compared.
    auto back = ReadMain(host, stream, ifd, rendered->PixelType());
    EXPECT_TRUE(SameImage(*back, *rendered));
  }
}

TEST(ImageWriter, TiffCarriesXmpResourcesAndProfile) {
  dng_host host;
  auto image = PatternImage(host, 3, 4, 3, kPixelType_uint8, 0xFF);
  dng_metadata metadata(host);
  ASSERT_NE(metadata.GetXMP(), nullptr);
  // Marked is the rights flag; it comes back below as the single data byte of resource 1034.
  metadata.GetXMP()->SetBooleanValue(kXMP_NS_XMP_Rights, "Marked", true);
  dng_jpeg_preview thumbnail;
  thumbnail.fPreviewCols = 4;
  thumbnail.fPreviewRows = 3;
  // The seven bytes are no real JPEG: the preview is stored as it is, without decoding. The odd
  // length makes the writer pad the resource.
  thumbnail.fCompressedData = host.AllocateBlock(7);
  std::memset(thumbnail.fCompressedData->Data(), 0xFF, 7);
  const uint8_t icc[6] = {1, 2, 3, 4, 5, 6};

  dng_memory_stream stream(host.Allocator());
  dng_image_writer writer;
  writer.WriteTiffFile(host, stream, *image, 2, 1, &metadata, icc, 6, nullptr,
                       &thumbnail, nullptr);

  // Walk directory 0 by hand.
  stream.SeekForReading(8);
  const uint32_t entries = stream.ReadU16();
  std::map<uint32_t, std::pair<uint32_t, uint32_t>> tags;  // count, value
  // An entry is 12 bytes: code, type, count, then a field holding the value or, when the value
  // needs more than 4 bytes, its offset. The type is read only to step over it.
  for (uint32_t j = 0; j < entries; ++j) {
    const uint32_t code = stream.ReadU16();
    stream.ReadU16();
    const uint32_t count = stream.ReadU32();
    tags[code] = {count, stream.ReadU32()};
  }
  ASSERT_TRUE(tags.count(tcXMP));
  // 34675 is the ICC profile tag and 34377 the Photoshop image resources tag.
  ASSERT_TRUE(tags.count(34675));
  EXPECT_EQ(tags[34675].first, 6u);
  ASSERT_TRUE(tags.count(34377));
  // 1034 (1 byte, padded) then 1036 (7 + 28 bytes, padded).
  EXPECT_EQ(tags[34377].first, (12u + 2u) + (12u + 36u));
  // Image resources are big-endian even inside a little-endian TIFF. The + 4 steps over the first
  // signature to the id.
  stream.SetBigEndian(true);
  stream.SeekForReading(tags[34377].second + 4);
  EXPECT_EQ(stream.ReadU16(), 1034u);
  // Steps over the empty name (2 bytes) and the length (4) to the data byte.
  stream.SkipBytes(6);
  EXPECT_EQ(stream.ReadU8(), 1u);
  // One pad byte after the single data byte, then the 4-byte signature of the next resource.
  stream.SkipBytes(1 + 4);
  EXPECT_EQ(stream.ReadU16(), 1036u);
  stream.SetBigEndian(false);

  dng_info info;
  Parse(host, stream, info);
  auto back = ReadMain(host, stream, *info.fIFD[0], kPixelType_uint8);
  EXPECT_TRUE(SameImage(*back, *image));
}

TEST(ImageWriter, SubTileBlocksAndRowInterleaveReadBack) {
  struct Case {
    uint32_t blockRows, blockCols, interleave;
  } cases[] = {{2, 2, 1}, {2, 3, 1}, {1, 1, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.blockRows << "x" << c.blockCols << " i" << c.interleave);
    dng_host host;
    // Six rows and columns divide evenly by each block size and by the interleave factor of 3, so
    // no case leaves a partial block.
    auto image = PatternImage(host, 6, 6, 2, kPixelType_uint16);
    dng_ifd ifd;
    ifd.fImageWidth = 6;
    ifd.fImageLength = 6;
    ifd.fSamplesPerPixel = 2;
    ifd.fBitsPerSample[0] = ifd.fBitsPerSample[1] = 16;
    ifd.fPhotometricInterpretation = 1;
    // Photometric 1 explains one of the two planes, so the other has to be declared as extra.
    ifd.fExtraSamplesCount = 1;
    ifd.fSubTileBlockRows = c.blockRows;
    ifd.fSubTileBlockCols = c.blockCols;
    ifd.fRowInterleaveFactor = c.interleave;
    ifd.UseSingleStrip();

    dng_tiff_directory directory;
    dng_basic_tag_set tags(directory, ifd);
    dng_memory_stream stream(host.Allocator());
    // Leaves room for the 8-byte header and the directory. The pixels go first because the strip
    // offsets are known only once they are written; the directory then goes into the gap and must
    // not outgrow the size reserved here.
    stream.Seek(8 + directory.Size());
    dng_image_writer writer;
    writer.WriteImageData(host, ifd, tags, stream, *image);
    // The header marks the file as little-endian and puts the first directory at 8, exactly where
    // Put writes it next.
    stream.Seek(0);
    stream.WriteBytes("II", 2);
    stream.WriteU16(42);
    stream.WriteU32(8);
    directory.Put(stream);
    // Pushes out buffered writes before the same stream is read back.
    stream.FlushWriteBuffer();

    dng_info info;
    Parse(host, stream, info);
    ASSERT_GE(info.fIFDCount, 1u);
    const dng_ifd& read = *info.fIFD[0];
    EXPECT_EQ(read.fSubTileBlockRows, c.blockRows);
    EXPECT_EQ(read.fRowInterleaveFactor, c.interleave);
    auto back = ReadMain(host, stream, read, kPixelType_uint16);
    EXPECT_TRUE(SameImage(*back, *image));
  }
}

std::vector<uint8_t> FromHex(const char* hex) {
  std::vector<uint8_t> out;
  // Takes digits two at a time. The test on p[1] drops a lone last digit and keeps the loop from
  // stepping over the terminator; an empty string gives an empty vector.
  for (const char* p = hex; p[0] && p[1]; p += 2)
    out.push_back(uint8_t(std::stoi(std::string(p, 2), nullptr, 16)));
  return out;
}

// Remembers the largest block asked for.
class WatchingAllocator : public dng_memory_allocator {
 public:
  std::unique_ptr<dng_memory_block> NewBlock(uint32_t size) override {
    // Noted before the allocation is tried, so a request that then fails still counts.
    largest = std::max(largest, size);
    return dng_memory_allocator::NewBlock(size);
  }
  uint32_t largest = 0;
};

// Parses a whole DNG and takes it to stage 3, as opening a file does.
void ReadToStage3(dng_host& host, dng_stream& stream) {
  dng_info info;
  stream.SeekForReading(0);
  info.ParseStream(host, stream);
  info.FinishParse(host);
  // Checked before the negative is filled, because ParseInfo relies on a parse that found a usable
  // main image.
  if (!info.IsValidDng()) ThrowBadFormat("not a DNG");
  auto negative = host.MakeNegative();
  negative->ParseInfo(host, stream, info);
  negative->ParseMetadataBlocks(host, stream, info);
  // Each stage is made from the one before it, so these three calls have to stay in this order.
  negative->ReadStage1Image(host, stream, info);
  negative->ProduceStage2(host, kPixelType_uint16);
  negative->ProduceStage3(host, 0);
}

TEST(ImageWriter, StageOneRefusesImageDataTheFileCannotHold) {
  // 158 bytes declaring 30000 x 30000 16-bit samples in one strip of
  // 1.8e9 bytes at offset 8.
  const std::vector<uint8_t> bytes = FromHex(
      "49492a00080000000c00fe000400010000000000000000010400010000003075"
      "000001010400010000003075000002010300010000001000000003010300010000"
      "000100000006010300010000004c88000011010400010000000800000015010300"
      "0100000001000000160104000100000030750000170104000100000000d2496b12"
      "c60100040000000103000014c60200020000007800000000000000");
  ASSERT_EQ(bytes.size(), 158u);
  WatchingAllocator allocator;
  dng_host host(&allocator);
  dng_stream stream(bytes.data(), uint32_t(bytes.size()));
  EXPECT_EQ(ErrorOf([&] { ReadToStage3(host, stream); }), dng_error_past_end);
  // The error alone is not enough. No single block may reach 1 MiB, so the declared size has to be
  // checked against the file before a buffer for 1.8e9 bytes is requested.
  EXPECT_LT(allocator.largest, 1u << 20);

  // A file of our own cut inside its image data, and one whose strip
  // offset lies beyond the end.
  dng_host plain;
  auto negative = BayerNegative(plain, 40, 54);
  dng_memory_stream written(plain.Allocator());
  dng_image_writer writer;
  writer.WriteDng(plain, written, *negative, nullptr, 1, nullptr);
  dng_info info;
  Parse(plain, written, info);
  const dng_ifd& raw = *info.fIFD[info.fMainIndex];
  auto whole = written.ReadWholeIntoBlock(plain.Allocator());
  std::vector<uint8_t> file(whole->Buffer_uint8(),
                            whole->Buffer_uint8() + whole->ByteCount());
  {
    dng_stream s(file.data(), uint32_t(file.size()));
    // The uncut copy reaches stage 3 without error, so a failure further down comes from the cut
    // and not from the file.
    EXPECT_EQ(ErrorOf([&] { ReadToStage3(plain, s); }), 0);
  }
  const uint64_t dataEnd = raw.fTileOffset[0] + raw.fTileByteCount[0];
  ASSERT_LE(dataEnd, file.size());
  // Drops the last ten bytes of the first strip and whatever follows it. The directory still
  // declares the full count, so the read must run out of data.
  std::vector<uint8_t> cut(file.begin(),
                           file.begin() + ptrdiff_t(dataEnd - 10));
  dng_stream s(cut.data(), uint32_t(cut.size()));
  EXPECT_NE(ErrorOf([&] { ReadToStage3(plain, s); }), 0);
}

TEST(ImageWriter, WarpListFoundByFuzzingRunsToStageThree) {
  // The opcode list of the warp fault (a centre a hair from 0) in
  // OpcodeList3 of a DNG of our own.
  const std::vector<uint8_t> list = FromHex(
      "0000000200000001010300000000000000000044000000013ff0000000000000"
      "00006e47ae147ba96d2d00506100000000000000000000000000020000000200"
      "0000013fae147b000000000000ae7e7b0000010000000000013800ff00000000"
      "0000000000000000");
  dng_host host;
  auto negative = BayerNegative(host, 32, 48);
  {
    dng_stream s(list.data(), uint32_t(list.size()));
    // Loading the list into the negative makes the writer store it, so ReadToStage3 has to parse
    // it from the file and apply it as it would for an opened DNG.
    negative->OpcodeList3().ReadFromStream(host, s, uint32_t(list.size()), 0);
  }
  dng_memory_stream stream(host.Allocator());
  dng_image_writer writer;
  writer.WriteDng(host, stream, *negative, nullptr, 1, nullptr);
  const int32_t error = ErrorOf([&] { ReadToStage3(host, stream); });
  // The warp applies; the unknown opcode after it may be refused.
  EXPECT_TRUE(error == 0 || error == dng_error_unsupported_pixels ||
              error == dng_error_malformed)
      << error;
}

}  // namespace image_writer_test
