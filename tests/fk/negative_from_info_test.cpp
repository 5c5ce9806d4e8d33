// Negatives from parsed files: the size limits of the main image, the
// preview selector, stored previews standing in for the raw data (reduced
// copies, previews of wanted settings, JPEG data taken as it is) and the
// engine directory copy.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_fingerprint.h"
#include "dng/base/dng_memory.h"
#include "dng/base/dng_string.h"
#include "dng/io/dng_ifd.h"
#include "dng/metadata/dng_metadata.h"
#include "dng/metadata/dng_xmp.h"
#include "dng/negative/dng_mosaic_info.h"
#include "dng/opcodes/dng_opcode_list.h"
#include "dng/opcodes/dng_opcodes.h"
#include "dng/writer/dng_preview.h"
#include "fk/host/fk_host.h"
#include "fk/host/fk_negative.h"
#include "fk/host/fk_negative_from_info.h"
#include "fk/read/fk_exif.h"
#include "fk/read/fk_ifd.h"
#include "fk/read/fk_info.h"
#include "fk/read/fk_shared.h"
#include "tests/dng/dng_test_util.h"
#include "tests/fk/engine_dng_fixture.h"
#include "tests/fk/jpeg_test_support.h"
#include "xmp/XMPNamespaces.h"

namespace negative_from_info_test {

using fktest::ImagePreview;
using fktest::ParseTestDng;
using fktest::WriteTestDng;
using twtest::ErrorOf;

constexpr uint32_t kRows = 24;
constexpr uint32_t kCols = 32;

// A written file, parsed back with `host`.
struct TestFile {
  // Writing uses a host of its own, so the switches set on `host` act from the parse on and not on
  // the file's contents. A null `previews` writes a file without previews.
  TestFile(fk_host& host, const dng_preview_list* previews) {
    dng_host writer;
    stream = WriteTestDng(writer, kRows, kCols, previews);
    ParseTestDng(host, *stream, info);
  }
  std::unique_ptr<dng_memory_stream> stream;
  fk_info info;
};

TEST(NegativeFromInfo, MainImageWithinTheLimits) {
  struct Case {
    uint32_t width, length;
    bool accepted;
  };
  // Two limits are tried. A side may be 65000 but not 65001, whichever side it is. The area counts
  // too: 30000 x 20000 is 600,000,000 pixels and fails although both sides are short enough, while
  // 23170 x 23170, 536,848,900 pixels, passes.
  const Case cases[] = {{65000, 8000, true},   {8000, 65000, true},
                        {65001, 10, false},    {10, 65001, false},
                        {30000, 20000, false}, {23170, 23170, true}};
  for (const Case& c : cases)
    EXPECT_EQ(ErrorOf([&] { CheckMainImageSize(c.width, c.length); }),
              c.accepted ? 0 : kErrorImageTooLarge)
        << c.width << " x " << c.length;
}

// The main directory of `file` claims one strip of `width` x `length`.
void ClaimSize(fk_info& info, uint32_t width, uint32_t length) {
  // One tile as large as the image makes the claim a single strip. Tile size, counts and active
  // area change together with the image size, since the test still needs IsValidDng to hold. The
  // bytes in the stream remain those of the small image.
  dng_ifd& main = *info.MainIFD();
  main.fImageWidth = width;
  main.fImageLength = length;
  main.fTileWidth = width;
  main.fTileLength = length;
  main.fTileOffsetsCount = 1;
  main.fTileByteCountsCount = 1;
  main.fActiveArea = dng_rect_int32(0, 0, int32_t(length), int32_t(width));
}

TEST(NegativeFromInfo, TooLargeMainImageBeforeTheNegativeIsMade) {
  struct Case {
    uint32_t width, length;
    int32_t error;
  };
  const Case cases[] = {{65000, 8000, 0}, {30000, 20000, kErrorImageTooLarge}};
  for (const Case& c : cases) {
    fk_host host;
    // No pixels back the claimed 65000 x 8000, so the raw image must not be read; the outcome then
    // rests on the size check alone.
    host.SetNeedsImage(false);
    TestFile file(host, nullptr);
    ClaimSize(file.info, c.width, c.length);
    // An invalid record would give null without an error and hide what the size check does.
    ASSERT_TRUE(file.info.IsValidDng());
    std::unique_ptr<fk_negative> negative;
    EXPECT_EQ(ErrorOf([&] {
                negative = MakeNegativeFromInfo(host, *file.stream, file.info);
              }),
              c.error);
    EXPECT_EQ(negative != nullptr, c.error == 0);
  }
}

TEST(NegativeFromInfo, ReadsTheRawImageOfAValidFile) {
  fk_host host;
  TestFile file(host, nullptr);
  auto negative = MakeNegativeFromInfo(host, *file.stream, file.info);
  ASSERT_NE(negative, nullptr);
  EXPECT_EQ(negative->ParseState(), 1);
  ASSERT_NE(negative->Stage1Image(), nullptr);
  EXPECT_EQ(negative->Stage1Image()->Width(), kCols);
  EXPECT_FALSE(negative->HasPreviewSource());

  fk_host noImage;
  noImage.SetNeedsImage(false);
  TestFile again(noImage, nullptr);
  negative = MakeNegativeFromInfo(noImage, *again.stream, again.info);
  ASSERT_NE(negative, nullptr);
  EXPECT_EQ(negative->Stage1Image(), nullptr);
}

TEST(NegativeFromInfo, NotAValidDngGivesNull) {
  fk_host host;
  TestFile file(host, nullptr);
  // The stream stays as written; altering the parsed magic is enough to make the record invalid.
  // The answer is a null pointer and not an exception, which would fail the test.
  file.info.fMagic = 43;
  EXPECT_EQ(MakeNegativeFromInfo(host, *file.stream, file.info), nullptr);
}

// A file whose reduced copies have these long sides (short side 8).
struct ReducedFile {
  ReducedFile(fk_host& host, const std::vector<uint32_t>& sides) {
    dng_host maker;
    for (uint32_t side : sides)
      previews.Append(ImagePreview(maker, 8, side, 1, true));
    file = std::make_unique<TestFile>(host, &previews);
  }
  dng_preview_list previews;
  std::unique_ptr<TestFile> file;
};

TEST(NegativeFromInfo, ReducedCopyNearestThePreferredSize) {
  struct Case {
    std::vector<uint32_t> sides;
    uint32_t expected;
  };
  // With 1024 preferred, 900 and 1148 are both 124 away, and the one listed first wins: the second
  // and third cases swap the order to show it. In the last case both copies are too large and the
  // smaller, 2048, is nearer.
  const Case cases[] = {{{256, 1024, 2048}, 1024},
                        {{900, 1148}, 900},
                        {{1148, 900}, 1148},
                        {{2048, 4096}, 2048}};
  for (const Case& c : cases) {
    fk_host host;
    host.SetReadStoredPreviews(true);
    host.SetPreferredSize(1024);
    ReducedFile reduced(host, c.sides);
    auto negative =
        MakeNegativeFromInfo(host, *reduced.file->stream, reduced.file->info);
    ASSERT_NE(negative, nullptr);
    EXPECT_EQ(negative->Stage1Image(), nullptr) << "raw data was read";
    ASSERT_NE(negative->PreviewImage(), nullptr);
    EXPECT_EQ(negative->PreviewImage()->Width(), c.expected);
    EXPECT_EQ(negative->PreviewImage()->Height(), 8u);
    EXPECT_EQ(negative->PreviewImage()->PixelType(), kPixelType_uint8);
    EXPECT_EQ(negative->PreviewData(), nullptr);
    EXPECT_EQ(negative->PreviewColorSpace(), 11);  // gray gamma 2.2
    EXPECT_TRUE(negative->IsPreview());
  }
}

TEST(NegativeFromInfo, WithoutTheSwitchTheRawImageIsRead) {
  fk_host host;
  host.SetPreferredSize(1024);
  ReducedFile reduced(host, {1024});
  auto negative =
      MakeNegativeFromInfo(host, *reduced.file->stream, reduced.file->info);
  ASSERT_NE(negative, nullptr);
  EXPECT_NE(negative->Stage1Image(), nullptr);
  EXPECT_FALSE(negative->HasPreviewSource());
}

TEST(NegativeFromInfo, PreviewOfOtherSettingsOnlyWithItsDigest) {
  dng_md5_fingerprint digest;
  // The digests differ in one bit, 0x5A against 0x5B, so a near match has to count as no match.
  digest.data[3] = 0x5A;
  dng_md5_fingerprint other;
  other.data[3] = 0x5B;
  struct Case {
    dng_md5_fingerprint wanted;
    bool taken;
  };
  // No digest wanted, the preview's own digest, and a different one. Because the preview is not
  // marked as a reduced copy, just the second lets it in.
  const Case cases[] = {
      {dng_md5_fingerprint(), false}, {digest, true}, {other, false}};
  for (const Case& c : cases) {
    fk_host host;
    host.SetReadStoredPreviews(true);
    // The long side of the 400 x 600 preview, so the size fits in all three cases and the digest
    // decides.
    host.SetPreferredSize(600);
    host.SetWantedPreviewDigest(c.wanted);
    dng_host maker;
    dng_preview_list previews;
    previews.Append(ImagePreview(maker, 400, 600, 3, false, digest));
    TestFile file(host, &previews);
    auto negative = MakeNegativeFromInfo(host, *file.stream, file.info);
    ASSERT_NE(negative, nullptr);
    EXPECT_EQ(negative->HasPreviewSource(), c.taken);
    EXPECT_EQ(negative->Stage1Image() == nullptr, c.taken);
    if (c.taken) {
      EXPECT_EQ(negative->PreviewDigest(), digest);
      EXPECT_EQ(negative->PreviewImage()->Planes(), 3u);
      EXPECT_EQ(negative->PreviewColorSpace(), 5);  // sRGB
    }
  }
}

TEST(NegativeFromInfo, SelectorLimits) {
  fk_host host;
  auto negative = host.MakeNegative();
  negative->SetDefaultCropSize(3000, 2000);
  const auto& engine = static_cast<const fk_negative&>(*negative);

  fk_preview_selector selector;
  selector.Init(host, engine, false);
  // All sizes unset: preferred and minimum are the long side, no maximum.
  EXPECT_EQ(selector.PreferredSize(), 3000u);
  EXPECT_EQ(selector.MinimumSize(), 3000u);
  EXPECT_EQ(selector.MaximumSize(), 0xFFFFFFFFu);
  // 2999 is one below the minimum. 65001 is refused although no maximum is set, so a fixed bound
  // applies as well. With no candidate left, Pick gives -1.
  selector.AddCandidate(1, 2999);
  selector.AddCandidate(2, 65001);
  EXPECT_EQ(selector.Pick(), -1);
  selector.AddCandidate(3, 65000);
  // Equal to the preferred size, so it wins over 65000 even though it was added later.
  selector.AddCandidate(4, 3000);
  EXPECT_EQ(selector.Pick(), 4);

  // The sizes contradict each other, and the minimum wins: the preferred 50 and the maximum 80 are
  // both raised to 100.
  host.SetMinimumSize(100);
  host.SetPreferredSize(50);
  host.SetMaximumSize(80);
  selector.Init(host, engine, false);
  EXPECT_EQ(selector.MinimumSize(), 100u);
  EXPECT_EQ(selector.MaximumSize(), 100u);
  EXPECT_EQ(selector.PreferredSize(), 100u);

  // Further candidates are dropped once the list is full, without an error. All have the same
  // size, so the tie goes to the first, index 0.
  for (int32_t i = 0; i < 120; ++i) selector.AddCandidate(i, 100);
  EXPECT_EQ(selector.Count(), fk_preview_selector::kMaxCandidates);
  EXPECT_EQ(selector.Pick(), 0);
}

// A file whose only preview is a grey JPEG of `rows` x `cols`.
struct JpegFile {
  JpegFile(fk_host& host, uint32_t rows, uint32_t cols) {
    const std::vector<uint8_t> jpeg =
        fktest::EncodeJpeg(uint16_t(cols), uint16_t(rows), 1);
    auto preview = std::make_unique<dng_jpeg_preview>();
    preview->fPreviewRows = rows;
    preview->fPreviewCols = cols;
    preview->fPhotometricInterpretation = 1;
    // The preview gets its own copy of the JPEG; `bytes` keeps another, to compare with what the
    // negative hands back. The preview has to be complete before the move, which leaves `preview`
    // null.
    preview->fCompressedData = host.AllocateBlock(uint32_t(jpeg.size()));
    std::memcpy(preview->fCompressedData->Data(), jpeg.data(), jpeg.size());
    bytes = jpeg;
    previews.Append(std::move(preview));
    file = std::make_unique<TestFile>(host, &previews);
  }
  std::vector<uint8_t> bytes;
  dng_preview_list previews;
  std::unique_ptr<TestFile> file;
};

TEST(NegativeFromInfo, GrayJpegPreviewTakenAsData) {
  struct Case {
    bool takeGray, decode;
    bool data, image;
  };
  // Taken without decoding, the negative has the bytes alone; with decoding, bytes and image. When
  // grey data may not be taken, the preview is still used, but decoded, even with the decode
  // switch off. The raw image is read in none of the three.
  const Case cases[] = {{true, false, true, false},
                        {true, true, true, true},
                        {false, false, false, true}};
  for (const Case& c : cases) {
    fk_host host;
    host.SetReadStoredPreviews(true);
    host.SetPreferredSize(160);
    host.SetTakeGrayJPEGPreviewData(c.takeGray);
    host.SetDecodeTakenPreviewData(c.decode);
    JpegFile jpeg(host, 120, 160);
    auto negative =
        MakeNegativeFromInfo(host, *jpeg.file->stream, jpeg.file->info);
    ASSERT_NE(negative, nullptr);
    EXPECT_EQ(negative->Stage1Image(), nullptr);
    EXPECT_EQ(negative->PreviewData() != nullptr, c.data);
    EXPECT_EQ(negative->PreviewImage() != nullptr, c.image);
    if (c.data) {
      EXPECT_EQ(negative->PreviewDataSize(), dng_point_int32(120, 160));
      EXPECT_EQ(negative->PreviewChannels(), 1u);
      const dng_memory_block& data = *negative->PreviewData();
      // The sizes must agree before memcmp, which could otherwise read past the end of the shorter
      // block. Equal bytes show that the JPEG was passed on and not encoded again.
      ASSERT_EQ(data.ByteCount(), jpeg.bytes.size());
      EXPECT_EQ(std::memcmp(data.Data(), jpeg.bytes.data(), jpeg.bytes.size()),
                0);
    }
    if (c.image) {
      EXPECT_EQ(negative->PreviewImage()->Bounds(),
                dng_rect_int32(0, 0, 120, 160));
    }
  }
}

TEST(NegativeFromInfo, JpegBytesBeyondTheFileLeaveThePreview) {
  fk_host host;
  host.SetReadStoredPreviews(true);
  host.SetPreferredSize(160);
  host.SetTakeGrayJPEGPreviewData(true);
  JpegFile jpeg(host, 120, 160);
  // The preview's directory is found by its subfile type, 1. The pointer refers to the record that
  // `info` owns, so changes through it are what MakeNegativeFromInfo sees.
  dng_ifd* preview = nullptr;
  for (uint32_t i = 0; i < jpeg.file->info.fIFDCount; ++i)
    if (jpeg.file->info.fIFD[i]->fNewSubFileType == 1)
      preview = jpeg.file->info.fIFD[i].get();
  ASSERT_NE(preview, nullptr);
  // A count of 4,294,967,040 bytes runs far past the end of the file. A 32-bit sum of offset and
  // count would wrap for an offset of 256 or more and look small, so the case also covers that
  // overflow.
  preview->fTileByteCount[0] = 0xFFFFFF00u;

  auto negative =
      MakeNegativeFromInfo(host, *jpeg.file->stream, jpeg.file->info);
  ASSERT_NE(negative, nullptr);
  EXPECT_FALSE(negative->HasPreviewSource());
  EXPECT_NE(negative->Stage1Image(), nullptr);
}

TEST(NegativeFromInfo, ActiveAreaOutsideThePreviewIsIgnored) {
  fk_host host;
  host.SetReadStoredPreviews(true);
  host.SetPreferredSize(64);
  dng_host maker;
  dng_preview_list previews;
  previews.Append(ImagePreview(maker, 48, 64, 1, true));
  TestFile file(host, &previews);
  dng_ifd* found = nullptr;
  for (uint32_t i = 0; i < file.info.fIFDCount; ++i)
    if (file.info.fIFD[i]->fNewSubFileType == 1)
      found = file.info.fIFD[i].get();
  ASSERT_NE(found, nullptr);
  dng_ifd& ifd = *found;

  auto negative = host.MakeNegative();
  negative->SetDefaultCropSize(kCols, kRows);
  auto& engine = static_cast<fk_negative&>(*negative);

  // Bottom 60 lies below the 48 rows of the preview, so the area is dropped and the whole image
  // kept; it is not cut back to fit.
  ifd.fActiveArea = dng_rect_int32(4, 4, 60, 60);  // sticks out below
  ASSERT_TRUE(ReadStoredPreview(host, engine, *file.stream, ifd));
  EXPECT_EQ(engine.PreviewImage()->Bounds(), dng_rect_int32(0, 0, 48, 64));

  // Now inside the image and applied: 44 - 4 = 40 rows and 60 - 4 = 56 columns. The second read
  // replaces the image of the first.
  ifd.fActiveArea = dng_rect_int32(4, 4, 44, 60);
  ASSERT_TRUE(ReadStoredPreview(host, engine, *file.stream, ifd));
  EXPECT_EQ(engine.PreviewImage()->Size(), dng_point_int32(40, 56));
}

TEST(NegativeFromInfo, EngineDirectoryCopy) {
  fk_ifd source;
  source.fImageWidth = 17;
  source.fNewSubFileType = 65537;
  source.fICCProfileSize = 99;
  source.fForceJPEGMarker = true;
  auto copy = CopyEngineIfd(source);
  EXPECT_EQ(copy->fImageWidth, 17u);
  EXPECT_EQ(copy->fNewSubFileType, 65537u);
  EXPECT_EQ(copy->fICCProfileSize, 99u);
  EXPECT_TRUE(copy->fForceJPEGMarker);

  dng_ifd plain;
  plain.fImageLength = 5;
  copy = CopyEngineIfd(plain);
  EXPECT_EQ(copy->fImageLength, 5u);
  EXPECT_EQ(copy->fICCProfileSize, 0u);

  EXPECT_EQ(ErrorOf([] { ThrowIfError(0); }), 0);
  EXPECT_EQ(ErrorOf([] { ThrowIfError(100006); }), 100006);
}

}  // namespace negative_from_info_test

namespace negative_from_info_test {

// A parsed file of `model`, made into a negative; the test adjusts the
// parse records before the post-parse step runs.
struct ModelFile {
  // The negative is made here, but the metadata step waits for PostParse. Changes a test makes to
  // the shared record, the Exif data or `info` in between are what that step then works with.
  ModelFile(fk_host& host, const char* model) {
    dng_host writer;
    stream = WriteTestDng(writer, kRows, kCols, nullptr, model);
    ParseTestDng(host, *stream, info);
    negative = MakeNegativeFromInfo(host, *stream, info);
  }
  fk_shared& Shared() { return static_cast<fk_shared&>(*info.fShared); }
  void PostParse(fk_host& host) {
    negative->ParseMetadataBlocks(host, *stream, info);
  }
  std::unique_ptr<dng_memory_stream> stream;
  fk_info info;
  std::unique_ptr<fk_negative> negative;
};

TEST(NegativePostParse, GreenSplitForCamerasThatLeaveItOut) {
  struct Case {
    const char* model;
    uint32_t iso;
    uint32_t split;
  };
  // A model name in lower case is matched too. The Ricoh's split depends on the ISO: none at 400,
  // 500 at 800. The last camera has no split of its own and keeps 0.
  const Case cases[] = {{"M8 Digital Camera", 0, 500},
                        {"leica x1", 0, 250},
                        {"Panasonic DMC-GH1", 0, 1000},
                        {"Canon PowerShot G11", 0, 250},
                        {"RICOH S10 24-72mm F2.5-4.4 VC", 400, 0},
                        {"RICOH S10 24-72mm F2.5-4.4 VC", 800, 500},
                        {"Test Camera", 0, 0}};
  for (const Case& c : cases) {
    fk_host host;
    ModelFile file(host, c.model);
    ASSERT_NE(file.negative, nullptr);
    fk_negative::GetFkExif(file.negative->Metadata()).fISOSpeedRatings[0] =
        c.iso;
    file.PostParse(host);
    ASSERT_NE(file.negative->GetMosaicInfo(), nullptr);
    EXPECT_EQ(file.negative->GetMosaicInfo()->fBayerGreenSplit, c.split)
        << c.model << " " << c.iso;
  }
}

TEST(NegativePostParse, LeicaX1GetsItsLateralColourWarp) {
  fk_host host;
  ModelFile file(host, "Leica X1");
  file.PostParse(host);
  ASSERT_EQ(file.negative->OpcodeList3().Count(), 1u);
  // In the DNG format opcode 1 is WarpRectilinear, which can warp each colour plane by its own
  // amount.
  EXPECT_EQ(file.negative->OpcodeList3().OpcodeAt(0).OpcodeID(), 1u);

  // Not without the image.
  fk_host metadataOnly;
  metadataOnly.SetNeedsImage(false);
  ModelFile other(metadataOnly, "Leica X1");
  other.PostParse(metadataOnly);
  EXPECT_TRUE(other.negative->OpcodeList3().IsEmpty());
}

TEST(NegativePostParse, MakerNoteValues) {
  struct Case {
    int32_t noiseReduction;
    bool highlightPriority;
    fk_noise_adjust expected;
  };
  // Of the noise reduction values, 2 becomes the variant, while -1 and 4 leave it at 0. Highlight
  // tone priority sets the ISO shift to -1, so that ISO 800 is treated as 400.
  const Case cases[] = {{-1, false, {0.0, 1.0, 0}},
                        {2, false, {0.0, 1.0, 2}},
                        {4, false, {0.0, 1.0, 0}},
                        {3, true, {-1.0, 1.0, 0}}};
  for (const Case& c : cases) {
    fk_host host;
    ModelFile file(host, "Test Camera");
    file.Shared().fSonyNoiseReduction = c.noiseReduction;
    file.Shared().fHighlightTonePriority = c.highlightPriority;
    file.Shared().fAFPoints.resize(2);
    file.PostParse(host);
    EXPECT_EQ(file.negative->NoiseTableParams(), c.expected)
        << c.noiseReduction;
    EXPECT_EQ(file.negative->AFPoints().size(), 2u);
  }
}

TEST(NegativePostParse, MakerNeutralOnlyWithoutTheFileOne) {
  fk_host host;
  ModelFile file(host, "Test Camera");
  dng_vector neutral(3);
  neutral[0] = 0.5;
  neutral[1] = 1.0;
  neutral[2] = 0.25;
  file.Shared().fCameraNeutral = neutral;
  // Emptied because the camera neutral is used just when the file gives none of its own.
  file.Shared().fAsShotNeutral = dng_vector();
  file.PostParse(host);
  ASSERT_TRUE(file.negative->HasCameraNeutral());
  EXPECT_DOUBLE_EQ(file.negative->CameraNeutral()[2], 0.25);
}

// A packet too large for one JPEG segment, split by our writer: the main
// part names the rest by digest, and only the matching rest is merged.
TEST(NegativePostParse, ExtendedXMPMergedWhenItsDigestMatches) {
  dng_host maker;
  std::unique_ptr<dng_xmp> full = maker.MakeXmp();
  full->SetStringValue(kXMP_NS_FennickSettings, "Exposure2012", "+1.50");
  // 70000 characters are more than a JPEG segment can hold, as its 16-bit length ends at 65535;
  // this forces the split.
  full->SetStringValue(kXMP_NS_FennickSettings, "Notes",
                       std::string(70000, 'n').c_str());
  std::unique_ptr<dng_memory_block> standard;
  std::unique_ptr<dng_memory_block> extended;
  dng_utf8_string digest;
  full->PackageForJPEG(standard, extended, digest);
  ASSERT_NE(standard, nullptr);
  ASSERT_NE(extended, nullptr);

  enum class Rest { kMatching, kOther, kDamaged };
  for (Rest rest : {Rest::kMatching, Rest::kOther, Rest::kDamaged}) {
    fk_host host;
    ModelFile file(host, "Test Camera");
    ASSERT_TRUE(file.negative->Metadata().SetXMP(
        host, standard->Data(), standard->ByteCount(), false, false));
    std::string text(static_cast<const char*>(extended->Data()),
                     extended->ByteCount());
    // The new value has the same length, so the digest is what gives the change away. The text
    // must contain +1.50: otherwise find returns npos and replace throws.
    if (rest == Rest::kOther) text.replace(text.find("+1.50"), 5, "+2.00");
    if (rest == Rest::kDamaged) {
      // Named by its own digest, so only the parse can refuse it.
      text.resize(text.size() / 2);
      dng_md5_printer printer;
      printer.AddBytes(text.data(), static_cast<uint32_t>(text.size()));
      file.negative->Metadata().GetXMP()->SetStringValue(
          kXMP_NS_XMP_Note, "HasExtendedXMP",
          printer.DigestResult().ToHexText().c_str());
    }
    std::unique_ptr<dng_memory_block> block =
        DefaultMemoryAllocator().NewBlock(static_cast<uint32_t>(text.size()));
    std::memcpy(block->Data(), text.data(), text.size());
    file.info.fExtendedXMP = std::move(block);
    file.PostParse(host);

    dng_xmp* xmp = file.negative->Metadata().GetXMP();
    ASSERT_NE(xmp, nullptr);
    dng_utf8_string value;
    // Exposure2012 went into the extended part, so finding it here proves the merge.
    const bool merged =
        xmp->GetStringValue(kXMP_NS_FennickSettings, "Exposure2012", value);
    EXPECT_EQ(merged, rest == Rest::kMatching) << static_cast<int>(rest);
    if (merged) {
      EXPECT_STREQ(value.Text(), "+1.50");
      // A merge also removes the note, so the result does not point to a rest that is already in.
      EXPECT_FALSE(
          xmp->GetStringValue(kXMP_NS_XMP_Note, "HasExtendedXMP", value));
    }
  }
}

}  // namespace negative_from_info_test
