/*
 * Turns a reduced-size rendering into directory tags and data bytes. AddTagSet describes the
 * preview in an IFD and builds a tag set that registers its tags with the directory; WriteData
 * then writes the pixels or JPEG bytes and records through that same set where they landed. The
 * set owns the tag objects while the directory is handed plain pointers, so it has to outlive the
 * directory's use of them. A JPEG preview can also be written alone as an image resource, without
 * a directory.
 */
#include "dng/writer/dng_preview.h"

#include <utility>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_memory.h"
#include "dng/image/dng_image.h"
#include "dng/io/dng_stream.h"
#include "dng/io/dng_tag_codes.h"
#include "dng/writer/dng_image_writer.h"

namespace {

constexpr uint32_t kSubFileTypePreview = 1;
constexpr uint32_t kSubFileTypeAltPreview = 65537;

}  // namespace

// Each optional item becomes a tag only when it is given; otherwise its pointer stays null and the
// directory gets no entry for it.
dng_preview_tag_set::dng_preview_tag_set(dng_tiff_directory& directory,
                                         const dng_preview_info& info,
                                         const dng_ifd& ifd)
    : dng_basic_tag_set(directory, ifd) {
  if (info.fApplicationName.NotEmpty()) {
    fApplicationName = std::make_unique<tag_string>(
        tcPreviewApplicationName, info.fApplicationName, false);
    directory.Add(fApplicationName.get());
  }
  if (info.fApplicationVersion.NotEmpty()) {
    fApplicationVersion = std::make_unique<tag_string>(
        tcPreviewApplicationVersion, info.fApplicationVersion, false);
    directory.Add(fApplicationVersion.get());
  }
  if (info.fSettingsName.NotEmpty()) {
    fSettingsName = std::make_unique<tag_string>(tcPreviewSettingsName,
                                                 info.fSettingsName, false);
    directory.Add(fSettingsName.get());
  }
  if (info.fSettingsDigest.IsValid()) {
    fSettingsDigest = std::make_unique<tag_uint8_ptr>(
        tcPreviewSettingsDigest, info.fSettingsDigest.data, 16);
    directory.Add(fSettingsDigest.get());
  }
  if (info.fColorSpace != dng_preview_info::kColorSpaceNotGiven) {
    fColorSpace =
        std::make_unique<tag_uint32>(tcPreviewColorSpace, info.fColorSpace);
    directory.Add(fColorSpace.get());
  }
  if (info.fDateTime.NotEmpty()) {
    fDateTime =
        std::make_unique<tag_string>(tcPreviewDateTime, info.fDateTime, true);
    directory.Add(fDateTime.get());
  }
}

dng_preview_tag_set::~dng_preview_tag_set() = default;

dng_image_preview::dng_image_preview() = default;
dng_image_preview::~dng_image_preview() = default;

std::unique_ptr<dng_basic_tag_set> dng_image_preview::AddTagSet(
    dng_tiff_directory& directory) const {
  // WriteData dereferences fImage without a test of its own and relies on this one.
  if (!fImage) ThrowProgramError("image preview without an image");
  // The layout is kept in the mutable fIFD because WriteData passes the same one to the image
  // writer, so AddTagSet has to run first. Starting from a fresh dng_ifd keeps values of an
  // earlier call from lingering.
  fIFD = dng_ifd();
  fIFD.fNewSubFileType =
      fInfo.fIsPrimary ? kSubFileTypePreview : kSubFileTypeAltPreview;
  fIFD.fImageWidth = fImage->Width();
  fIFD.fImageLength = fImage->Height();
  fIFD.fSamplesPerPixel = fImage->Planes();
  fIFD.fPhotometricInterpretation = fImage->Planes() == 1 ? 1 : 2;
  // Depth follows the sample size, so 2-byte samples give 16 bits. At most four entries are
  // filled, even if the image has more planes.
  for (uint32_t j = 0; j < fIFD.fSamplesPerPixel && j < 4; ++j) {
    fIFD.fBitsPerSample[j] = 8 * fImage->SampleByteSize();
  }
  fIFD.UseSingleStrip();
  return std::make_unique<dng_preview_tag_set>(directory, fInfo, fIFD);
}

void dng_image_preview::WriteData(dng_host& host, dng_image_writer& writer,
                                  dng_basic_tag_set& tagSet,
                                  dng_stream& stream) const {
  writer.WriteImageData(host, fIFD, tagSet, stream, *fImage, 1);
}

dng_jpeg_preview::dng_jpeg_preview() = default;
dng_jpeg_preview::~dng_jpeg_preview() = default;

// A preview without data counts as zero bytes, which lets both writers skip the copy instead of
// dereferencing a null block.
uint32_t dng_jpeg_preview::DataLength() const {
  return fCompressedData ? fCompressedData->ByteCount() : 0;
}

std::unique_ptr<dng_basic_tag_set> dng_jpeg_preview::AddTagSet(
    dng_tiff_directory& directory) const {
  dng_ifd ifd;
  ifd.fNewSubFileType =
      fInfo.fIsPrimary ? kSubFileTypePreview : kSubFileTypeAltPreview;
  ifd.fImageWidth = fPreviewCols;
  ifd.fImageLength = fPreviewRows;
  ifd.fPhotometricInterpretation = fPhotometricInterpretation;
  ifd.fBitsPerSample[0] = 8;
  ifd.fBitsPerSample[1] = 8;
  ifd.fBitsPerSample[2] = 8;
  ifd.fSamplesPerPixel = fPhotometricInterpretation == 1 ? 1 : 3;
  ifd.fCompression = 7;
  ifd.fPredictor = 1;
  ifd.UseSingleStrip();
  return std::make_unique<dng_jpeg_preview_tag_set>(directory, *this, ifd);
}

void dng_jpeg_preview::WriteData(dng_host&, dng_image_writer&,
                                 dng_basic_tag_set& tagSet,
                                 dng_stream& stream) const {
  const uint64_t position = stream.Position();
  // The offset is recorded in 32 bits, so a position that does not fit is refused before anything
  // is written.
  if (position > 0xFFFFFFFFu) ThrowDngTooBig();
  const uint32_t length = DataLength();
  tagSet.SetTileOffset(0, uint32_t(position));
  tagSet.SetTileByteCount(0, length);
  if (length > 0) stream.WriteBytes(fCompressedData->Data(), length);
  // An odd length gets one pad byte: 101 bytes take 102 in the stream, while the recorded count
  // stays 101.
  if (length & 1) stream.WriteU8(0);
}

void dng_jpeg_preview::WriteThumbnailResource(dng_stream& stream) const {
  TempBigEndian bigEndian(stream);
  const uint32_t length = DataLength();
  // Rows are rounded up to whole 32-bit units at 24 bits a pixel: 5 columns give 120 bits, (120 +
  // 31) / 32 = 4 units, hence 16 bytes. The 64-bit arithmetic keeps the column product from
  // wrapping.
  const uint64_t rowBytes = ((uint64_t(fPreviewCols) * 24 + 31) / 32) * 4;
  const uint64_t total = rowBytes * fPreviewRows;
  if (uint64_t(length) + 28 > 0xFFFFFFFFu || total > 0xFFFFFFFFu) {
    ThrowProgramError("thumbnail resource too large");
  }
  stream.WriteBytes("8BIM", 4);
  stream.WriteU16(1036);
  stream.WriteU16(0);
  // The 28 covers the header fields that follow, six of 32 bits and two of 16. The pad byte at the
  // end is not counted.
  stream.WriteU32(length + 28);
  stream.WriteU32(1);
  stream.WriteU32(fPreviewCols);
  stream.WriteU32(fPreviewRows);
  stream.WriteU32(uint32_t(rowBytes));
  stream.WriteU32(uint32_t(total));
  stream.WriteU32(length);
  stream.WriteU16(24);
  stream.WriteU16(1);
  if (length > 0) stream.WriteBytes(fCompressedData->Data(), length);
  if (length & 1) stream.WriteU8(0);
}

dng_jpeg_preview_tag_set::dng_jpeg_preview_tag_set(
    dng_tiff_directory& directory, const dng_jpeg_preview& preview,
    const dng_ifd& ifd)
    : dng_preview_tag_set(directory, preview.fInfo, ifd) {
  if (preview.fPhotometricInterpretation != 6) return;
  fCoefficients[0] = dng_ratio_u32(299, 1000);
  fCoefficients[1] = dng_ratio_u32(587, 1000);
  fCoefficients[2] = dng_ratio_u32(114, 1000);
  fSubSampling[0] = uint16_t(preview.fYCbCrSubSampleH);
  fSubSampling[1] = uint16_t(preview.fYCbCrSubSampleV);
  // Black and white reference pairs in the order Y, Cb, Cr; the chroma pairs start at 128, the
  // zero point of 8-bit chroma.
  static constexpr uint32_t kRBW[6] = {0, 255, 128, 255, 128, 255};
  for (uint32_t j = 0; j < 6; ++j) {
    fReferenceBlackWhite[j] = dng_ratio_u32(kRBW[j], 1);
  }
  fCoefficientsTag = std::make_unique<tag_urational_ptr>(tcYCbCrCoefficients,
                                                         fCoefficients, 3);
  fSubSamplingTag =
      std::make_unique<tag_uint16_ptr>(tcYCbCrSubSampling, fSubSampling, 2);
  fPositioningTag = std::make_unique<tag_uint16>(
      tcYCbCrPositioning, uint16_t(preview.fYCbCrPositioning));
  fReferenceBlackWhiteTag = std::make_unique<tag_urational_ptr>(
      tcReferenceBlackWhite, fReferenceBlackWhite, 6);
  directory.Add(fCoefficientsTag.get());
  directory.Add(fSubSamplingTag.get());
  directory.Add(fPositioningTag.get());
  directory.Add(fReferenceBlackWhiteTag.get());
}

dng_jpeg_preview_tag_set::~dng_jpeg_preview_tag_set() = default;

void dng_preview_list::Append(std::unique_ptr<dng_preview> preview) {
  // A refused preview is destroyed on return, as it was taken by value. Slots below fCount are
  // therefore non-null, which Preview relies on when it dereferences.
  if (!preview || fCount >= kMaxPreviews) return;
  fPreview[fCount++] = std::move(preview);
}
