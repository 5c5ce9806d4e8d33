// Reduced-size renderings carried by a DNG: the thumbnail in directory 0
// and further previews in sub-directories, either as an uncompressed image
// or as JPEG bytes made elsewhere.
#pragma once

#include <cstdint>
#include <memory>

#include "dng/io/dng_ifd.h"
#include "dng/io/dng_preview_info.h"
#include "dng/io/dng_tag_writer.h"

class dng_host;
class dng_image;
class dng_image_writer;
class dng_memory_block;
class dng_stream;

// The preview-information tags on top of the structural ones.
class dng_preview_tag_set : public dng_basic_tag_set {
 public:
  dng_preview_tag_set(dng_tiff_directory& directory,
                      const dng_preview_info& info, const dng_ifd& ifd);
  ~dng_preview_tag_set() override;

 private:
  std::unique_ptr<tiff_tag> fApplicationName;
  std::unique_ptr<tiff_tag> fApplicationVersion;
  std::unique_ptr<tiff_tag> fSettingsName;
  std::unique_ptr<tiff_tag> fSettingsDigest;
  std::unique_ptr<tiff_tag> fColorSpace;
  std::unique_ptr<tiff_tag> fDateTime;
};

class dng_preview {
 public:
  dng_preview() = default;
  virtual ~dng_preview() = default;
  dng_preview(const dng_preview&) = delete;
  dng_preview& operator=(const dng_preview&) = delete;

  // The caller keeps the set until the directory is written.
  virtual std::unique_ptr<dng_basic_tag_set> AddTagSet(
      dng_tiff_directory& directory) const = 0;

  // Writes the data at the stream's position and fills the set's offsets
  // and byte counts.
  virtual void WriteData(dng_host& host, dng_image_writer& writer,
                         dng_basic_tag_set& tagSet,
                         dng_stream& stream) const = 0;

  dng_preview_info fInfo;
};

class dng_image_preview : public dng_preview {
 public:
  dng_image_preview();
  ~dng_image_preview() override;

  std::unique_ptr<dng_basic_tag_set> AddTagSet(
      dng_tiff_directory& directory) const override;
  void WriteData(dng_host& host, dng_image_writer& writer,
                 dng_basic_tag_set& tagSet, dng_stream& stream) const override;

  std::unique_ptr<dng_image> fImage;

 private:
  mutable dng_ifd fIFD;
};

class dng_jpeg_preview : public dng_preview {
 public:
  dng_jpeg_preview();
  ~dng_jpeg_preview() override;

  std::unique_ptr<dng_basic_tag_set> AddTagSet(
      dng_tiff_directory& directory) const override;
  void WriteData(dng_host& host, dng_image_writer& writer,
                 dng_basic_tag_set& tagSet, dng_stream& stream) const override;

  // The image-resource form (1036) used in TIFF files; always big-endian.
  void WriteThumbnailResource(dng_stream& stream) const;

  uint32_t DataLength() const;

  uint32_t fPreviewRows = 0;
  uint32_t fPreviewCols = 0;
  uint32_t fPhotometricInterpretation = 6;
  uint32_t fYCbCrSubSampleV = 1;
  uint32_t fYCbCrSubSampleH = 1;
  uint32_t fYCbCrPositioning = 2;
  std::unique_ptr<dng_memory_block> fCompressedData;
};

// The YCbCr tags of a JPEG preview, added only for photometric 6.
class dng_jpeg_preview_tag_set : public dng_preview_tag_set {
 public:
  dng_jpeg_preview_tag_set(dng_tiff_directory& directory,
                           const dng_jpeg_preview& preview, const dng_ifd& ifd);
  ~dng_jpeg_preview_tag_set() override;

 private:
  dng_ratio_u32 fCoefficients[3];
  uint16_t fSubSampling[2] = {};
  dng_ratio_u32 fReferenceBlackWhite[6];
  std::unique_ptr<tiff_tag> fCoefficientsTag;
  std::unique_ptr<tiff_tag> fSubSamplingTag;
  std::unique_ptr<tiff_tag> fPositioningTag;
  std::unique_ptr<tiff_tag> fReferenceBlackWhiteTag;
};

class dng_preview_list {
 public:
  static constexpr uint32_t kMaxPreviews = 20;

  dng_preview_list() = default;
  ~dng_preview_list() = default;
  dng_preview_list(const dng_preview_list&) = delete;
  dng_preview_list& operator=(const dng_preview_list&) = delete;

  // A null preview, or one beyond the limit, is dropped.
  void Append(std::unique_ptr<dng_preview> preview);

  uint32_t Count() const { return fCount; }
  const dng_preview& Preview(uint32_t index) const { return *fPreview[index]; }

 private:
  uint32_t fCount = 0;
  std::unique_ptr<dng_preview> fPreview[kMaxPreviews];
};
