// Preview tag sets, data and the thumbnail image resource.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <utility>

#include "dng/base/dng_host.h"
#include "dng/base/dng_memory.h"
#include "dng/color/dng_camera_profile.h"
#include "dng/color/dng_matrix.h"
#include "dng/image/dng_simple_image.h"
#include "dng/io/dng_info.h"
#include "dng/io/dng_memory_stream.h"
#include "dng/io/dng_stream.h"
#include "dng/io/dng_tag_codes.h"
#include "dng/negative/dng_negative.h"
#include "dng/writer/dng_image_writer.h"
#include "dng/writer/dng_preview.h"

namespace preview_test {

// A set folds repeated codes together, so count(code) in the tests is 0 or 1 and can't show that a
// tag was added twice.
std::set<uint16_t> Codes(const dng_tiff_directory& directory) {
  std::set<uint16_t> codes;
  for (uint32_t j = 0; j < directory.EntryCount(); ++j)
    codes.insert(directory.Entry(j)->Code());
  return codes;
}

// The first value of a tag, written out in little-endian order.
uint32_t Value(const dng_tiff_directory& directory, uint16_t code,
               dng_memory_allocator& allocator) {
  // The value goes through Put into a memory stream and is read back from the start. Whatever
  // isn't ttShort is read as 32 bits, so this suits short and long tags, not text.
  for (uint32_t j = 0; j < directory.EntryCount(); ++j) {
    const tiff_tag* tag = directory.Entry(j);
    if (tag->Code() != code) continue;
    dng_memory_stream stream(allocator);
    tag->Put(stream);
    stream.FlushWriteBuffer();
    stream.SeekForReading(0);
    return tag->Type() == ttShort ? stream.ReadU16() : stream.ReadU32();
  }
  // Marks a missing tag. No test here expects this number, so an absent tag fails the comparison
  // instead of passing as 0.
  return 0xDEADBEEF;
}

// The image has 4 rows, 6 columns and three 8-bit planes, all set to 77. The DNG test checks its
// first IFD against that width and these pixels.
std::unique_ptr<dng_image_preview> ImagePreview(dng_host& host, bool primary) {
  auto preview = std::make_unique<dng_image_preview>();
  preview->fInfo.fIsPrimary = primary;
  preview->fImage = std::make_unique<dng_simple_image>(
      dng_rect_int32(0, 0, 4, 6), 3, kPixelType_uint8, host.Allocator());
  preview->fImage->FillConstant(77, preview->fImage->Bounds());
  return preview;
}

// The payload is filler, not a decodable JPEG: the tests look at tags, sizes and layout only.
// fIsPrimary keeps its default unless the caller sets it.
std::unique_ptr<dng_jpeg_preview> JpegPreview(dng_host& host, uint32_t length,
                                              uint32_t photometric) {
  auto preview = std::make_unique<dng_jpeg_preview>();
  preview->fPreviewCols = 160;
  preview->fPreviewRows = 120;
  preview->fPhotometricInterpretation = photometric;
  preview->fCompressedData = host.AllocateBlock(length);
  std::memset(preview->fCompressedData->Data(), 0xAB, length);
  return preview;
}

TEST(Preview, SubFileTypeFollowsPrimaryFlag) {
  dng_host host;
  for (bool primary : {true, false}) {
    auto image = ImagePreview(host, primary);
    auto jpeg = JpegPreview(host, 10, 6);
    jpeg->fInfo.fIsPrimary = primary;
    // 65537 is 0x10001, the reduced-image value 1 plus the 65536 that marks an alternate preview.
    const uint32_t expected = primary ? 1u : 65537u;
    for (const dng_preview* preview :
         {static_cast<const dng_preview*>(image.get()),
          static_cast<const dng_preview*>(jpeg.get())}) {
      dng_tiff_directory directory;
      // Hold the returned tag set for as long as the directory is read, since Entry hands out bare
      // pointers.
      auto tags = preview->AddTagSet(directory);
      EXPECT_EQ(Value(directory, tcNewSubFileType, host.Allocator()), expected);
    }
  }
}

// Photometric 1 is a one-sample grey JPEG and 6 a three-sample YCbCr one. Compression is 7 for
// both, but the four YCbCr tags belong to 6 alone, so their absence is checked too.
TEST(Preview, JpegTagsFollowPhotometric) {
  dng_host host;
  const std::set<uint16_t> ycbcr = {tcYCbCrCoefficients, tcYCbCrSubSampling,
                                    tcYCbCrPositioning, tcReferenceBlackWhite};
  for (uint32_t photometric : {1u, 6u}) {
    auto jpeg = JpegPreview(host, 10, photometric);
    dng_tiff_directory directory;
    auto tags = jpeg->AddTagSet(directory);
    const std::set<uint16_t> codes = Codes(directory);
    EXPECT_EQ(Value(directory, tcSamplesPerPixel, host.Allocator()),
              photometric == 1 ? 1u : 3u);
    EXPECT_EQ(Value(directory, tcCompression, host.Allocator()), 7u);
    for (uint16_t code : ycbcr)
      EXPECT_EQ(codes.count(code), photometric == 6 ? 1u : 0u) << code;
  }
}

// One preview is turned into tags twice, each time in a fresh directory: first with its default
// info, which must add none of the optional tags, then with some fields filled in.
TEST(Preview, InfoTagsOnlyWhenGiven) {
  dng_host host;
  auto preview = ImagePreview(host, true);
  {
    dng_tiff_directory directory;
    auto tags = preview->AddTagSet(directory);
    const std::set<uint16_t> codes = Codes(directory);
    for (uint16_t code : {tcPreviewApplicationName, tcPreviewApplicationVersion,
                          tcPreviewSettingsName, tcPreviewSettingsDigest,
                          tcPreviewColorSpace, tcPreviewDateTime})
      EXPECT_EQ(codes.count(code), 0u) << code;
  }
  // Zero counts as a given colour space: the tag was absent before this assignment, and Value must
  // now return 0, not its missing-tag number.
  preview->fInfo.fColorSpace = 0;
  preview->fInfo.fApplicationName.AssignText("Tintwell");
  // One changed byte is enough for the digest tag to be written.
  preview->fInfo.fSettingsDigest.data[3] = 1;
  preview->fInfo.fDateTime.AssignText("2024-01-02T03:04:05");
  dng_tiff_directory directory;
  auto tags = preview->AddTagSet(directory);
  const std::set<uint16_t> codes = Codes(directory);
  EXPECT_EQ(Value(directory, tcPreviewColorSpace, host.Allocator()), 0u);
  for (uint16_t code :
       {tcPreviewApplicationName, tcPreviewSettingsDigest, tcPreviewDateTime})
    EXPECT_EQ(codes.count(code), 1u) << code;
  EXPECT_EQ(codes.count(tcPreviewSettingsName), 0u);
}

// A null append must pass without failing, and 21 previews leave 20, so the surplus is dropped
// without an error.
TEST(Preview, ListKeepsAtMostTwenty) {
  dng_host host;
  dng_preview_list list;
  list.Append(nullptr);
  for (uint32_t j = 0; j < 21; ++j) list.Append(ImagePreview(host, false));
  EXPECT_EQ(list.Count(), 20u);
}

TEST(Preview, ThumbnailResourceLayout) {
  dng_host host;
  // An odd length brings out the padding: 28 header bytes and 5001 data bytes make 5029, and one
  // zero byte evens that out. With the 12 bytes in front the total is 5042.
  auto jpeg = JpegPreview(host, 5001, 6);
  dng_memory_stream stream(host.Allocator());
  jpeg->WriteThumbnailResource(stream);
  stream.FlushWriteBuffer();
  EXPECT_EQ(stream.TotalLength(), 12u + 5029u + 1u);
  // Switched only after writing, so the big-endian values must come from WriteThumbnailResource
  // itself.
  stream.SetBigEndian(true);
  stream.SeekForReading(0);
  char sig[4];
  stream.ReadBytes(sig, 4);
  EXPECT_EQ(std::memcmp(sig, "8BIM", 4), 0);
  EXPECT_EQ(stream.ReadU16(), 1036u);
  EXPECT_EQ(stream.ReadU16(), 0u);
  EXPECT_EQ(stream.ReadU32(), 5029u);
  // The 28-byte header starts here, six 32-bit fields and two 16-bit ones. 480 is 160 columns of 3
  // bytes, 57600 is 480 x 120 rows, and 5001 is the compressed size.
  EXPECT_EQ(stream.ReadU32(), 1u);
  EXPECT_EQ(stream.ReadU32(), 160u);
  EXPECT_EQ(stream.ReadU32(), 120u);
  EXPECT_EQ(stream.ReadU32(), 480u);
  EXPECT_EQ(stream.ReadU32(), 57600u);
  EXPECT_EQ(stream.ReadU32(), 5001u);
  EXPECT_EQ(stream.ReadU16(), 24u);
  EXPECT_EQ(stream.ReadU16(), 1u);
  stream.SkipBytes(5001);
  EXPECT_EQ(stream.ReadU8(), 0u);
}

TEST(Preview, DngCarriesThumbnailAndPreviews) {
  dng_host host;
  auto negative = host.MakeNegative();
  negative->SetModelName("Test Camera");
  negative->SetColorChannels(3);
  negative->SetColorKeys(0, 1, 2, 3);  // red, green, blue (and cyan)
  negative->SetBayerMosaic(1);         // R G / G B
  negative->SetDefaultCropSize(8, 6);
  {
    auto profile = std::make_unique<dng_camera_profile>();
    profile->SetProfileName("Camera Standard");
    profile->SetCalibrationIlluminant1(21);
    profile->SetColorMatrix1(
        dng_matrix_3by3(0.9, -0.2, -0.1, -0.3, 1.2, 0.1, -0.1, 0.2, 0.6));
    negative->AddProfile(std::move(profile));
  }
  // 6 rows by 8 columns, matching the crop size, which is given as width then height.
  negative->SetStage1Image(std::make_unique<dng_simple_image>(
      dng_rect_int32(0, 0, 6, 8), 1, kPixelType_uint16, host.Allocator()));
  auto thumbnail = ImagePreview(host, true);
  dng_preview_list previews;
  previews.Append(JpegPreview(host, 33, 6));
  previews.Append(ImagePreview(host, false));

  dng_memory_stream stream(host.Allocator());
  dng_image_writer writer;
  writer.WriteDng(host, stream, *negative, thumbnail.get(), 1, &previews);

  stream.SeekForReading(0);
  dng_info info;
  info.ParseStream(host, stream);
  info.FinishParse(host);
  ASSERT_TRUE(info.IsValidDng());
  // Stops the test here on a mismatch, as the checks below index up to fIFD[3]. The order is
  // thumbnail, raw image, then the previews as they were appended.
  ASSERT_EQ(info.fIFDCount, 4u);
  EXPECT_EQ(info.fIFD[0]->fNewSubFileType, 1u);
  EXPECT_EQ(info.fIFD[0]->fImageWidth, 6u);
  EXPECT_EQ(info.fIFD[1]->fNewSubFileType, 0u);
  EXPECT_EQ(info.fIFD[2]->fNewSubFileType, 1u);
  EXPECT_EQ(info.fIFD[2]->fTileByteCount[0], 33u);
  EXPECT_EQ(info.fIFD[3]->fNewSubFileType, 65537u);
  EXPECT_EQ(info.fMainIndex, 1);

  // The image thumbnail's pixels come back.
  const dng_ifd& ifd0 = *info.fIFD[0];
  dng_simple_image back(thumbnail->fImage->Bounds(), 3, kPixelType_uint8,
                        host.Allocator());
  ifd0.ReadImageInto(host, stream, back);
  EXPECT_TRUE(back.AreasEqual(*thumbnail->fImage, back.Bounds(), 0, 3));
}

}  // namespace preview_test
