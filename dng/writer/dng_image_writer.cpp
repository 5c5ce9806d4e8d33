/*
 * Serialises a negative as DNG, or an image as TIFF, onto a seekable stream. WriteDngFile and
 * WriteTiffFile first build their tag directories in memory, then use the directory sizes to skip
 * the space at the front of the stream. Image data follows: WriteImageData splits it into chunks,
 * WriteTileArea fetches them, EncodeBuffer emits them, and tile offsets and counts go back into
 * the tag sets. Header and directories are written last, when those values are known. Many tags
 * point at storage held by tag holders or locals, which must therefore survive until the
 * directories are put.
 */
#include "dng/writer/dng_image_writer.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/base/dng_memory.h"
#include "dng/color/dng_color_space.h"
#include "dng/image/dng_image.h"
#include "dng/io/dng_camera_profile_file.h"
#include "dng/io/dng_ifd.h"
#include "dng/io/dng_lossless_jpeg.h"
#include "dng/io/dng_memory_stream.h"
#include "dng/io/dng_read_image.h"
#include "dng/io/dng_resolution.h"
#include "dng/io/dng_stream.h"
#include "dng/io/dng_tag_codes.h"
#include "dng/io/dng_tag_writer.h"
#include "dng/metadata/dng_exif.h"
#include "dng/metadata/dng_exif_tag_set.h"
#include "dng/metadata/dng_metadata.h"
#include "dng/metadata/dng_xmp.h"
#include "dng/metadata/dng_xmp_sdk.h"
#include "dng/negative/dng_linearization_info.h"
#include "dng/negative/dng_mosaic_info.h"
#include "dng/negative/dng_negative.h"
#include "dng/opcodes/dng_opcode_list.h"
#include "dng/writer/dng_preview.h"

namespace {

// First position that a 32-bit TIFF offset cannot express. The cast comes before the shift because
// shifting a 32-bit int by 32 is undefined.
constexpr uint64_t kFourGB = uint64_t(1) << 32;
constexpr uint16_t kTagImageResources = 34377;
constexpr uint32_t kWriterPhotometricCFA = 32803;
constexpr uint32_t kPhotometricLinearRaw = 34892;

// Owns tags added to a directory.
class tag_holder {
 public:
  // Keeps a reference, so the directory must outlive the holder.
  explicit tag_holder(dng_tiff_directory& directory) : fDirectory(directory) {}
  virtual ~tag_holder() = default;
  // Copying is disabled because the directory refers to tags that exactly one holder may own.
  tag_holder(const tag_holder&) = delete;
  tag_holder& operator=(const tag_holder&) = delete;

  // Creates a tag, registers its raw pointer with the directory and keeps ownership here. The
  // vector stores pointers, so a tag does not move when more are added. The returned pointer dies
  // with the holder.
  template <class T, class... Args>
  T* Add(Args&&... args) {
    auto tag = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = tag.get();
    fDirectory.Add(raw);
    fTags.push_back(std::move(tag));
    return raw;
  }

 protected:
  dng_tiff_directory& fDirectory;

 private:
  // Destroying the holder frees these tags, so it has to stay alive until the directory has been
  // written.
  std::vector<std::unique_ptr<tiff_tag>> fTags;
};

// Describes the colour filter pattern in a directory. The flattened values are members, not
// constructor locals, because the tags point at them after the constructor returns.
class dng_mosaic_tag_set : public tag_holder {
 public:
  dng_mosaic_tag_set(dng_tiff_directory& directory, const dng_mosaic_info& info)
      : tag_holder(directory) {
    // A negative size becomes 0 and an oversized one is cut to kMaxCFAPattern, which keeps the
    // loops inside fCFAPattern.
    const uint32_t rows = uint32_t(std::clamp<int32_t>(
        info.fCFAPatternSize.v, 0, dng_mosaic_info::kMaxCFAPattern));
    const uint32_t cols = uint32_t(std::clamp<int32_t>(
        info.fCFAPatternSize.h, 0, dng_mosaic_info::kMaxCFAPattern));
    fDim[0] = uint16_t(rows);
    fDim[1] = uint16_t(cols);
    // Flattens row by row: in a 2 by 2 pattern, row 1 column 0 becomes the third byte. The vector
    // must be complete before its data pointer is handed to a tag, since growth may move it.
    for (uint32_t r = 0; r < rows; ++r)
      for (uint32_t c = 0; c < cols; ++c)
        fPattern.push_back(info.fCFAPattern[r][c]);
    const uint32_t planes =
        std::min<uint32_t>(info.fColorPlanes, dng_mosaic_info::kMaxColorPlanes);
    Add<tag_uint16_ptr>(tcCFARepeatPatternDim, fDim, 2);
    Add<tag_uint8_ptr>(tcCFAPattern, fPattern.data(), rows * cols);
    Add<tag_uint8_ptr>(tcCFAPlaneColor, info.fCFAPlaneColor, planes);
    Add<tag_uint16>(tcCFALayout, uint16_t(info.fCFALayout));
    // The green split is written just for a 2 by 2 pattern with three colour planes.
    if (rows == 2 && cols == 2 && planes == 3)
      Add<tag_uint32>(tcBayerGreenSplit, info.fBayerGreenSplit);
  }

 private:
  uint16_t fDim[2] = {};
  std::vector<uint8_t> fPattern;
};

// Translates linearization info into tags: active and masked areas, the lookup table, black levels
// with their deltas, and white levels. Optional parts without content produce no tag, whereas
// black and white levels are written in every case.
class dng_linearization_tag_set : public tag_holder {
 public:
  dng_linearization_tag_set(dng_tiff_directory& directory,
                            const dng_linearization_info& info, uint32_t planes)
      : tag_holder(directory) {
    // An empty rectangle means no tag. The order is top, left, bottom, right, as it is for the
    // masked areas.
    if (info.fActiveArea.NotEmpty()) {
      fActiveArea[0] = uint32_t(info.fActiveArea.t);
      fActiveArea[1] = uint32_t(info.fActiveArea.l);
      fActiveArea[2] = uint32_t(info.fActiveArea.b);
      fActiveArea[3] = uint32_t(info.fActiveArea.r);
      Add<tag_uint32_ptr>(tcActiveArea, fActiveArea, 4);
    }
    const uint32_t masked = std::min<uint32_t>(
        info.fMaskedAreaCount, dng_linearization_info::kMaxMaskedAreas);
    if (masked > 0) {
      // Four values per rectangle, so masked area 1 occupies entries 4 to 7.
      for (uint32_t j = 0; j < masked; ++j) {
        fMaskedAreas[4 * j + 0] = uint32_t(info.fMaskedArea[j].t);
        fMaskedAreas[4 * j + 1] = uint32_t(info.fMaskedArea[j].l);
        fMaskedAreas[4 * j + 2] = uint32_t(info.fMaskedArea[j].b);
        fMaskedAreas[4 * j + 3] = uint32_t(info.fMaskedArea[j].r);
      }
      Add<tag_uint32_ptr>(tcMaskedAreas, fMaskedAreas, 4 * masked);
    }
    if (info.fLinearizationTable) {
      // Entries are 16 bits wide, so a 512-byte table has 256 of them. The tag points straight
      // into the table owned by info, which must therefore outlive this set.
      const uint32_t entries = info.fLinearizationTable->ByteCount() / 2;
      Add<tag_uint16_ptr>(
          tcLinearizationTable,
          static_cast<const uint16_t*>(info.fLinearizationTable->Data()),
          entries);
    }
    // A repeat count of 0 is raised to 1, so at least one black level is written.
    const uint32_t rows =
        std::clamp<uint32_t>(info.fBlackLevelRepeatRows, 1,
                             dng_linearization_info::kMaxBlackPattern);
    const uint32_t cols =
        std::clamp<uint32_t>(info.fBlackLevelRepeatCols, 1,
                             dng_linearization_info::kMaxBlackPattern);
    planes =
        std::clamp<uint32_t>(planes, 1, dng_linearization_info::kMaxPlanes);
    fRepeatDim[0] = uint16_t(rows);
    fRepeatDim[1] = uint16_t(cols);
    Add<tag_uint16_ptr>(tcBlackLevelRepeatDim, fRepeatDim, 2);
    // The plane index runs fastest, then column, then row. A 2 by 2 repeat with 3 planes gives 12
    // entries, and row 1, column 0, plane 2 lands at index (1 * 2 + 0) * 3 + 2 = 8.
    for (uint32_t r = 0; r < rows; ++r)
      for (uint32_t c = 0; c < cols; ++c)
        for (uint32_t p = 0; p < planes; ++p)
          fBlack.push_back(info.BlackLevelRatio(r, c, p));
    Add<tag_urational_ptr>(tcBlackLevel, fBlack.data(),
                           uint32_t(fBlack.size()));
    // Collected completely before the tag takes the data pointer. With no per-column deltas the
    // tag is left out, and the row deltas below work the same way.
    for (uint32_t j = 0; j < info.ColumnBlackCount(); ++j)
      fDeltaH.push_back(info.ColumnBlackRatio(j));
    if (!fDeltaH.empty())
      Add<tag_srational_ptr>(tcBlackLevelDeltaH, fDeltaH.data(),
                             uint32_t(fDeltaH.size()));
    for (uint32_t j = 0; j < info.RowBlackCount(); ++j)
      fDeltaV.push_back(info.RowBlackRatio(j));
    if (!fDeltaV.empty())
      Add<tag_srational_ptr>(tcBlackLevelDeltaV, fDeltaV.data(),
                             uint32_t(fDeltaV.size()));
    bool needLong = false;
    for (uint32_t p = 0; p < planes; ++p) {
      // Limits the level to the 32-bit range before rounding, and the next line limits it again
      // after adding 0.5, because converting an out-of-range double to an integer is undefined. A
      // level of 65535.5 rounds to 65536 and so forces the 32-bit form.
      const double w = std::clamp(info.fWhiteLevel[p], 0.0, 4294967295.0);
      fWhite32[p] = uint32_t(w + 0.5 > 4294967295.0 ? 4294967295.0 : w + 0.5);
      // May truncate, but this array is used just when no level exceeds 65535.
      fWhite16[p] = uint16_t(fWhite32[p]);
      if (fWhite32[p] > 65535) needLong = true;
    }
    // A tag has one type for its whole array, so a single large level moves all planes to 32 bits.
    if (needLong)
      Add<tag_uint32_ptr>(tcWhiteLevel, fWhite32, planes);
    else
      Add<tag_uint16_ptr>(tcWhiteLevel, fWhite16, planes);
  }

 private:
  uint32_t fActiveArea[4] = {};
  uint32_t fMaskedAreas[4 * dng_linearization_info::kMaxMaskedAreas] = {};
  uint16_t fRepeatDim[2] = {};
  std::vector<dng_ratio_u32> fBlack;
  std::vector<dng_ratio_s32> fDeltaH;
  std::vector<dng_ratio_s32> fDeltaV;
  uint16_t fWhite16[4] = {};
  uint32_t fWhite32[4] = {};
};

// Adds the colour tags that belong to the negative itself: calibration matrices, analog balance,
// the as-shot white and the linear response limit. Profile contents are handled by a separate tag
// set in WriteDngFile.
class dng_color_tag_set : public tag_holder {
 public:
  dng_color_tag_set(dng_tiff_directory& directory, const dng_negative& negative)
      : tag_holder(directory) {
    // Capped at four, the length of the ratio arrays below.
    const uint32_t c = std::min<uint32_t>(negative.ColorChannels(), 4);
    bool calibration = false;
    const dng_matrix& cal1 = negative.CameraCalibration1();
    const dng_matrix& cal2 = negative.CameraCalibration2();
    // A matrix is written if it is square with one row per colour channel. An unset or differently
    // shaped matrix is passed over.
    if (cal1.Rows() == c && cal1.Cols() == c) {
      Add<tag_matrix>(tcCameraCalibration1, cal1);
      calibration = true;
    }
    if (cal2.Rows() == c && cal2.Cols() == c) {
      Add<tag_matrix>(tcCameraCalibration2, cal2);
      calibration = true;
    }
    // The signature qualifies the calibration matrices, so it is left out when neither was
    // written.
    if (calibration && negative.CameraCalibrationSignature().NotEmpty())
      Add<tag_string>(tcCameraCalibrationSignature,
                      negative.CameraCalibrationSignature(), true);
    if (negative.AsShotProfileName().NotEmpty())
      Add<tag_string>(tcAsShotProfileName, negative.AsShotProfileName(), true);
    for (uint32_t j = 0; j < c; ++j)
      fAnalogBalance[j] = negative.AnalogBalanceRatio(j);
    Add<tag_urational_ptr>(tcAnalogBalance, fAnalogBalance, c);
    // The camera neutral takes precedence and the white point is a fallback, so the file never
    // carries both.
    if (negative.HasCameraNeutral()) {
      for (uint32_t j = 0; j < c; ++j)
        fNeutral[j] = negative.CameraNeutralRatio(j);
      Add<tag_urational_ptr>(tcAsShotNeutral, fNeutral, c);
    } else if (negative.HasCameraWhiteXY()) {
      negative.CameraWhiteXYRatios(fWhiteXY[0], fWhiteXY[1]);
      Add<tag_urational_ptr>(tcAsShotWhiteXY, fWhiteXY, 2);
    }
    Add<tag_urational>(tcLinearResponseLimit, negative.LinearResponseLimitR());
  }

 private:
  dng_ratio_u32 fAnalogBalance[4];
  dng_ratio_u32 fNeutral[4];
  dng_ratio_u32 fWhiteXY[2];
};

// Narrows a position or byte count to 32 bits, or throws. 4294967295 still passes and 4294967296
// does not. The tiff flag just selects which error is raised.
uint32_t ToU32Offset(uint64_t position, bool tiff) {
  if (position >= kFourGB) {
    if (tiff) ThrowTiffTooBig();
    ThrowDngTooBig();
  }
  return uint32_t(position);
}

// Writes the 8-byte TIFF header. The byte-order mark has to agree with the stream, because the
// integers after it are written in the stream's order.
void WriteHeader(dng_stream& stream) {
  stream.Seek(0);
  if (stream.BigEndian())
    stream.WriteBytes("MM", 2);
  else
    stream.WriteBytes("II", 2);
  stream.WriteU16(42);
  // Offset of the first directory, directly behind the 2 + 2 + 4 header bytes. Both file writers
  // count the same 8 when they compute offsets, and they put the main directory right after
  // calling this.
  stream.WriteU32(8);
}

// Appends one Photoshop image resource record. A one-byte payload takes 4 + 2 + 2 + 4 + 1 bytes
// plus one of padding, 14 in total.
void PutResource(dng_stream& stream, uint16_t id, const void* data,
                 uint32_t size) {
  stream.WriteBytes("8BIM", 4);
  stream.WriteU16(id);
  // Empty resource name: a zero length byte and its padding.
  stream.WriteU16(0);
  stream.WriteU32(size);
  if (size > 0) stream.WriteBytes(data, size);
  // Records are padded to an even length, but the size field above gives the unpadded length.
  if (size & 1) stream.WriteU8(0);
}

}  // namespace

// Collects resource records in a memory stream and returns them as one block owned by the caller,
// or null when there was nothing to write. Each input pointer may be null.
std::unique_ptr<dng_memory_block> BuildImageResources(
    dng_host& host, const dng_metadata* metadata,
    const dng_jpeg_preview* thumbnail, const dng_memory_block* extraResources) {
  dng_memory_stream stream(host.Allocator(), nullptr, 65536);
  // Image resources are big-endian whatever the byte order of the surrounding file.
  stream.SetBigEndian();
  const dng_xmp* xmp = metadata ? metadata->GetXMP() : nullptr;
  if (xmp) {
    bool marked = false;
    // The record appears whenever the property exists, so an explicit false is stored as 0 and
    // stays distinct from an absent value.
    if (xmp->GetBooleanValue(kXMP_NS_XMP_Rights, "Marked", marked)) {
      const uint8_t flag = marked ? 1 : 0;
      PutResource(stream, 1034, &flag, 1);
    }
    dng_utf8_string statement;
    if (xmp->GetStringValue(kXMP_NS_XMP_Rights, "WebStatement", statement) &&
        statement.NotEmpty()) {
      dng_owned_buffer buffer;
      const uint32_t size = statement.ToSystemEncoding(buffer);
      if (size > 0) PutResource(stream, 1035, buffer.Buffer(), size);
    }
  }
  if (thumbnail) thumbnail->WriteThumbnailResource(stream);
  if (metadata) {
    // Describes the IPTC data as it stands at this moment, so a caller that rebuilds IPTC must do
    // so before calling.
    const dng_md5_fingerprint digest = metadata->IPTCDigest();
    if (digest.IsValid()) PutResource(stream, 1061, digest.data, 16);
  }
  // Appended byte for byte, so the block must already consist of complete resource records.
  if (extraResources && extraResources->ByteCount() > 0)
    stream.WriteBytes(extraResources->Data(), extraResources->ByteCount());
  // Pushes out buffered bytes before the length is tested and the stream is read back.
  stream.FlushWriteBuffer();
  if (stream.TotalLength() == 0) return nullptr;
  stream.SeekForReading(0);
  return stream.ReadWholeIntoBlock(host.Allocator());
}

dng_image_writer::dng_image_writer() = default;
dng_image_writer::~dng_image_writer() = default;

// Returns the size of the widening buffer that EncodeBuffer uses for 8-bit lossless JPEG, or 0
// when none is needed. One byte becomes two, and a tile buffer above 0x7FFFFFFF is refused because
// its doubled size would not fit in 32 bits.
uint32_t dng_image_writer::StagingBufferSize(const dng_ifd& ifd,
                                             uint32_t tileBufferSize) {
  if (ifd.fCompression == 7 && ifd.fBitsPerSample[0] <= 8) {
    if (tileBufferSize > 0x7FFFFFFFu) ThrowOutOfMemory();
    return tileBufferSize * 2;
  }
  return 0;
}

// Performs no prediction itself: value 1, TIFF's "no predictor", passes with the samples
// untouched, and any other value throws.
void dng_image_writer::ApplyPredictor(dng_host&, const dng_ifd& ifd,
                                      dng_pixel_buffer&) {
  if (ifd.fPredictor != 1) ThrowProgramError("unsupported predictor");
}

// Reverses sample bytes in place, so 0x1234 becomes 0x3412 and 0x11223344 becomes 0x44332211. It
// covers whole row steps, including any slack at the end of a row.
void dng_image_writer::SwapSampleBytes(dng_host&, dng_pixel_buffer& buffer) {
  const uint64_t count = uint64_t(buffer.fArea.H()) * uint64_t(buffer.fRowStep);
  if (buffer.fPixelSize == 2) {
    auto* p = static_cast<uint16_t*>(buffer.fData);
    for (uint64_t j = 0; j < count; ++j)
      p[j] = uint16_t((p[j] >> 8) | (p[j] << 8));
  } else if (buffer.fPixelSize == 4) {
    auto* p = static_cast<uint32_t*>(buffer.fData);
    for (uint64_t j = 0; j < count; ++j) {
      const uint32_t x = p[j];
      p[j] =
          (x >> 24) | ((x >> 8) & 0xFF00u) | ((x << 8) & 0xFF0000u) | (x << 24);
    }
  }
}

// Emits one chunk according to the directory's compression: 1 writes plain samples, 7 goes through
// the lossless JPEG encoder, and other values throw. The buffer may be altered on the way, so
// callers must treat its contents as spent.
void dng_image_writer::EncodeBuffer(dng_host& host, const dng_ifd& ifd,
                                    dng_stream& stream,
                                    dng_pixel_buffer& buffer) {
  const uint32_t rows = buffer.fArea.H();
  const uint32_t cols = buffer.fArea.W();
  const uint32_t planes = buffer.fPlanes;
  if (ifd.fCompression == 1) {
    // 16-bit samples stored as bytes. The cast keeps the low 8 bits, so 300 would come out as 44.
    // WriteDngFile picks this form for 16-bit data just when a linearization table has at most 256
    // entries.
    if (ifd.fBitsPerSample[0] == 8 && buffer.fPixelSize == 2) {
      std::vector<uint8_t> row(size_t(cols) * planes);
      for (uint32_t r = 0; r < rows; ++r) {
        const uint16_t* src = static_cast<const uint16_t*>(buffer.fData) +
                              size_t(r) * buffer.fRowStep;
        for (size_t j = 0; j < row.size(); ++j) row[j] = uint8_t(src[j]);
        stream.WriteBytes(row.data(), uint32_t(row.size()));
      }
      return;
    }
    // Samples are taken to be little-endian in memory, so a big-endian file needs them swapped
    // first.
    if (stream.BigEndian()) SwapSampleBytes(host, buffer);
    // Writes whole row steps in one call, which relies on rows being packed tightly, as
    // WriteTileArea sets them up. The product is formed in 64 bits so that the range check sees
    // the true size.
    const uint64_t bytes =
        uint64_t(rows) * uint64_t(buffer.fRowStep) * buffer.fPixelSize;
    if (bytes > 0xFFFFFFFFu) ThrowProgramError("chunk too large");
    stream.WriteBytes(buffer.fData, uint32_t(bytes));
    return;
  }
  if (ifd.fCompression == 7) {
    const uint16_t* data = static_cast<const uint16_t*>(buffer.fData);
    if (buffer.fPixelSize == 1) {
      const uint64_t count = uint64_t(rows) * uint64_t(buffer.fRowStep);
      // WriteImageData allocates this buffer before the first chunk. Two bytes per sample are
      // required, because the loop below widens each byte to 16 bits for the encoder.
      if (!fStagingBuffer || uint64_t(fStagingBuffer->ByteCount()) < count * 2)
        ThrowProgramError("staging buffer missing");
      auto* dst = static_cast<uint16_t*>(fStagingBuffer->Data());
      const auto* src = static_cast<const uint8_t*>(buffer.fData);
      for (uint64_t j = 0; j < count; ++j) dst[j] = src[j];
      data = dst;
    } else if (buffer.fPixelSize != 2) {
      ThrowProgramError("lossless JPEG needs 8 or 16-bit samples");
    }
    // Rows, columns, planes and steps come from the buffer and not the directory, so the
    // regrouping done for fake channels reaches the encoder.
    EncodeLosslessJpegStream(data, rows, cols, planes, ifd.fBitsPerSample[0],
                             buffer.fRowStep, buffer.fColStep, stream);
    return;
  }
  ThrowProgramError("unsupported compression");
}

// Rearranges a chunk so that the rows of each sub-tile lie together, working through a scratch
// buffer. With 2 by 2 blocks, the rows a0 a1 a2 a3 and b0 b1 b2 b3 become a0 a1 b0 b1 a2 a3 b2 b3.
// Blocks at the right and bottom edges are clipped, not padded, so the total size does not change.
void dng_image_writer::ReorderSubTiles(const dng_ifd& ifd,
                                       dng_pixel_buffer& buffer) {
  const uint32_t blockRows = ifd.fSubTileBlockRows;
  // A width of 0 would keep the column loop from advancing. The block height needs no such floor,
  // since WriteTileArea calls this just for heights above 1.
  const uint32_t blockCols = std::max<uint32_t>(ifd.fSubTileBlockCols, 1);
  const uint32_t rows = buffer.fArea.H();
  const uint32_t cols = buffer.fArea.W();
  const uint32_t size = buffer.fPixelSize;
  const size_t rowBytes = size_t(buffer.fRowStep) * size;
  const size_t blockRowBytes = size_t(blockCols) * buffer.fPlanes * size;
  const uint8_t* src = static_cast<const uint8_t*>(buffer.fData);
  // Allocated by WriteImageData under the same condition that leads here, with the size of the
  // tile buffer.
  uint8_t* dst = fSubTileBuffer->Buffer_uint8();
  uint8_t* out = dst;
  for (uint32_t r0 = 0; r0 < rows; r0 += blockRows) {
    const uint32_t r1 = std::min(rows, r0 + blockRows);
    for (uint32_t c0 = 0; c0 < cols; c0 += blockCols) {
      const uint32_t width = std::min(cols - c0, blockCols);
      const size_t bytes = size_t(width) * buffer.fPlanes * size;
      for (uint32_t r = r0; r < r1; ++r) {
        std::memcpy(out,
                    src + r * rowBytes + size_t(c0) * buffer.fPlanes * size,
                    bytes);
        out += bytes;
      }
    }
  }
  (void)blockRowBytes;
  std::memcpy(buffer.fData, dst, size_t(out - dst));
}

// Takes one chunk from image to stream: fetch, reorder sub-tiles, apply the predictor, encode. The
// area must fit the tile buffer that WriteImageData allocated.
void dng_image_writer::WriteTileArea(dng_host& host, const dng_ifd& ifd,
                                     dng_stream& stream, const dng_image& image,
                                     const dng_rect_int32& area,
                                     uint32_t fakeChannels) {
  const uint32_t planes = ifd.fSamplesPerPixel;
  dng_pixel_buffer buffer;
  buffer.fArea = area;
  buffer.fPlane = 0;
  buffer.fPlanes = planes;
  // Planes are interleaved and rows have no gaps. Both ReorderSubTiles and the uncompressed path
  // in EncodeBuffer depend on this layout.
  buffer.fColStep = int32_t(planes);
  buffer.fRowStep = int32_t(planes * area.W());
  buffer.fPlaneStep = 1;
  buffer.fPixelType = image.PixelType();
  buffer.fPixelSize = image.SampleByteSize();
  buffer.fData = fTileBuffer->Data();
  // Asks for edge samples to be repeated, so an area reaching past the image is still filled.
  image.FetchPixels(buffer, dng_image::edge_repeat);
  if (ifd.fSubTileBlockRows > 1) ReorderSubTiles(ifd, buffer);
  ApplyPredictor(host, ifd, buffer);
  // Changes the description of the buffer and leaves the samples where they are. A row of 8
  // one-plane samples with 2 fake channels becomes 4 columns of 2 planes, while the row step stays
  // 8. The encoder then sees each CFA column phase as its own channel.
  if (fakeChannels > 1) {
    buffer.fPlanes = planes * fakeChannels;
    buffer.fColStep = int32_t(planes * fakeChannels);
    buffer.fArea.r = buffer.fArea.l + int32_t(area.W() / fakeChannels);
  }
  EncodeBuffer(host, ifd, stream, buffer);
}

// Chooses how many rows pass through the tile buffer at once. If UncompressedTileBytes gives 0,
// the chunk is the whole tile, so the encoder gets it in a single call. Otherwise the tile is cut
// into pieces of about 128 KB.
uint32_t dng_image_writer::RowsPerChunk(const dng_ifd& ifd,
                                        uint32_t sampleSize) {
  uint32_t rows = ifd.fTileLength;
  if (ifd.UncompressedTileBytes(ifd.TileBounds(0, 0)) != 0) {
    const uint32_t k = std::max<uint32_t>(ifd.fSubTileBlockRows, 1);
    const uint64_t rowBytes =
        uint64_t(ifd.fTileWidth) * ifd.fSamplesPerPixel * sampleSize;
    // Rows of 4000 one-plane 16-bit samples take 8000 bytes, so 16 fit. The zero test avoids a
    // division by zero.
    const uint64_t fit = rowBytes == 0 ? 1 : 131072 / rowBytes;
    const uint64_t rowsFit = std::min<uint64_t>(fit, ifd.fTileLength);
    // Rounds down to whole sub-tile blocks but keeps at least one, so blocks do not straddle
    // chunks. With k = 8, a fit of 20 rows gives 16 and a fit of 3 gives 8.
    rows = uint32_t(k * (std::max<uint64_t>(k, rowsFit) / k));
  }
  // A result of 0 would leave the chunk loop in WriteImageData without progress.
  return std::max<uint32_t>(rows, 1);
}

// Writes the tiles row by row from the current stream position and records where each one landed
// in tagSet. The directory that uses tagSet must therefore be put after this call.
void dng_image_writer::WriteImageData(dng_host& host, const dng_ifd& ifd,
                                      dng_basic_tag_set& tagSet,
                                      dng_stream& stream,
                                      const dng_image& image,
                                      uint32_t fakeChannels) {
  const uint32_t factor = ifd.fRowInterleaveFactor;
  // Row interleaving is handled by a view that presents the rows in interleaved order. The copied
  // directory has its factor set to 1, so the recursion goes one level deep and the code below
  // need not know about it.
  if (factor > 1 && factor < ifd.fImageLength) {
    dng_ifd plain(ifd);
    plain.fRowInterleaveFactor = 1;
    // The view takes a non-const image, hence the cast.
    dng_row_interleaved_image interleaved(const_cast<dng_image&>(image),
                                          factor);
    WriteImageData(host, plain, tagSet, stream, interleaved, fakeChannels);
    return;
  }
  if (fakeChannels < 1) fakeChannels = 1;

  const uint32_t sampleSize = image.SampleByteSize();
  const uint32_t rowsPerChunk = RowsPerChunk(ifd, sampleSize);
  // Computed in 64 bits so that the range check below works on the true size. That check also
  // turns away an empty layout.
  const uint64_t bufferBytes = uint64_t(ifd.fTileWidth) * ifd.fSamplesPerPixel *
                               sampleSize * rowsPerChunk;
  if (bufferBytes == 0 || bufferBytes > 0x7FFFFFFFu) ThrowOutOfMemory();
  // One buffer serves all chunks in turn, sized for the largest of them.
  fTileBuffer = host.AllocateBlock(uint32_t(bufferBytes));
  if (ifd.fSubTileBlockRows > 1)
    fSubTileBuffer = host.AllocateBlock(uint32_t(bufferBytes));
  const uint32_t staging = StagingBufferSize(ifd, uint32_t(bufferBytes));
  if (staging != 0) fStagingBuffer = host.AllocateBlock(staging);

  const uint32_t tileRows = ifd.TileRows();
  const uint32_t tileCols = ifd.TileColumns();
  // Each tile needs a slot in the tag set, because its offset and byte count are stored by index.
  if (uint64_t(tileRows) * tileCols > tagSet.TileCount())
    ThrowProgramError("tag set has too few tiles");
  uint32_t index = 0;
  for (uint32_t tr = 0; tr < tileRows; ++tr) {
    for (uint32_t tc = 0; tc < tileCols; ++tc, ++index) {
      const uint64_t start = stream.Position();
      tagSet.SetTileOffset(index, ToU32Offset(start, fWritingTiff));
      const dng_rect_int32 bounds = ifd.TileBounds(tr, tc);
      // The last chunk of a tile may be shorter: 100 rows at 16 per chunk give six full chunks and
      // one of 4. The sum is taken in 64 bits so that it cannot overflow near the top of the int32
      // range.
      for (int32_t top = bounds.t; top < bounds.b;) {
        const int32_t bottom =
            int32_t(std::min<int64_t>(bounds.b, int64_t(top) + rowsPerChunk));
        host.PollAbort();
        WriteTileArea(host, ifd, stream, image,
                      dng_rect_int32(top, bounds.l, bottom, bounds.r),
                      fakeChannels);
        // Stop before the file runs past what 32-bit offsets reach.
        CheckLength(stream);
        top = bottom;
      }
      const uint64_t count = stream.Position() - start;
      // Taken before the padding byte, so the stored count covers the encoded data alone.
      tagSet.SetTileByteCount(index, ToU32Offset(count, fWritingTiff));
      // Pads an odd-sized tile, which keeps the next one on an even offset if this one started on
      // one.
      if (count & 1) stream.WriteU8(0);
    }
  }
  // The buffers are members, so without this they would occupy memory until the writer is
  // destroyed or used again.
  fStagingBuffer.reset();
  fTileBuffer.reset();
  fSubTileBuffer.reset();
}

// Called after each chunk, so an oversized file is abandoned early and not after all its data has
// been encoded.
void dng_image_writer::CheckLength(dng_stream& stream) const {
  if (stream.Position() >= kFourGB) {
    if (fWritingTiff) ThrowTiffTooBig();
    ThrowDngTooBig();
  }
}

// Finds the oldest reader version able to handle the file, as the maximum of a 1.1 baseline, what
// the three opcode lists require, and 1.3 for CFA layouts above 5. Versions carry the major number
// in the top byte, so plain integer comparison orders them.
uint32_t dng_image_writer::BackwardVersion(const dng_negative& negative) {
  uint32_t v = kDngVersion_1_1;
  v = std::max(v, negative.OpcodeList1().MinimumVersion(false));
  v = std::max(v, negative.OpcodeList2().MinimumVersion(false));
  v = std::max(v, negative.OpcodeList3().MinimumVersion(false));
  const dng_mosaic_info* mosaic = negative.GetMosaicInfo();
  if (mosaic && mosaic->fCFALayout > 5) v = std::max(v, kDngVersion_1_3);
  return v;
}

// Splits CFA rows into one channel per pattern column, so that lossless JPEG predicts from samples
// of like colour. The factor is halved until the total is at most 4 channels: 4 columns with 1
// plane give 4, 4 columns with 2 planes give 2, and 2 columns with 3 planes give 1. Other pattern
// widths give 1.
uint32_t dng_image_writer::FakeChannels(const dng_negative& negative,
                                        uint32_t planes) {
  uint32_t f = 1;
  const dng_mosaic_info* mosaic = negative.GetMosaicInfo();
  if (mosaic && mosaic->HasColorPattern()) {
    const int32_t cols = mosaic->fCFAPatternSize.h;
    if (cols == 2 || cols == 4) f = uint32_t(cols);
  }
  while (f > 1 && f * planes > 4) f /= 2;
  return f;
}

// Builds all directories before any output, because their sizes decide where the data begins.
// Several local arrays are attached to tags first and filled later, so they must neither move nor
// go out of scope before step 10.
void dng_image_writer::WriteDngFile(dng_host& host, dng_stream& stream,
                                    dng_negative& negative,
                                    const dng_metadata& metadata,
                                    const dng_preview* thumbnail,
                                    uint32_t compression,
                                    const dng_preview_list* previews) {
  // Selects the DNG error for the size checks. It is a member that outlasts the call, so each file
  // writer sets it first.
  fWritingTiff = false;

  // 1. Versions.
  const uint32_t backward = BackwardVersion(negative);
  // The file declares itself as version 1.3, so content that demands a newer reader is refused.
  if (backward > kDngVersion_1_3)
    ThrowProgramError("DNG needs a version above 1.3");

  // 3. The raw directory.
  const dng_image* raw = negative.RawImage();
  if (!raw) ThrowProgramError("negative without a raw image");

  const dng_mosaic_info* mosaic = negative.GetMosaicInfo();
  const bool isCFA = mosaic && mosaic->HasColorPattern();
  const dng_linearization_info* linearization = negative.GetLinearizationInfo();

  dng_ifd rawInfo;
  rawInfo.fNewSubFileType = 0;
  rawInfo.fImageWidth = raw->Width();
  rawInfo.fImageLength = raw->Height();
  rawInfo.fSamplesPerPixel = raw->Planes();
  // Checked before the count is used to index the per-sample arrays.
  if (rawInfo.fSamplesPerPixel < 1 || rawInfo.fSamplesPerPixel > 4)
    ThrowProgramError("raw image planes");
  rawInfo.fPhotometricInterpretation =
      isCFA ? kWriterPhotometricCFA : kPhotometricLinearRaw;
  rawInfo.fCompression = compression;
  uint32_t bits = 0;
  switch (raw->PixelType()) {
    case kPixelType_uint8:
      bits = 8;
      break;
    case kPixelType_uint16:
      // Only a table of at most 256 entries lets 16-bit data go out as
      // bytes; without one the high bits would be lost.
      bits = (linearization && linearization->fLinearizationTable &&
              linearization->fLinearizationTable->ByteCount() < 514)
                 ? 8
                 : 16;
      break;
    case kPixelType_uint32:
      bits = 32;
      // Overrides the requested compression, since the lossless JPEG path accepts no samples wider
      // than 16 bits.
      rawInfo.fCompression = 1;
      break;
    default:
      ThrowProgramError("unsupported raw sample type");
  }
  for (uint32_t j = 0; j < rawInfo.fSamplesPerPixel; ++j)
    rawInfo.fBitsPerSample[j] = bits;

  // 4. Layout.
  uint32_t fakeChannels = 1;
  // Fake channels and tiling apply to lossless JPEG. Other data goes out as a single strip with
  // its real planes.
  if (rawInfo.fCompression == 7) {
    fakeChannels = FakeChannels(negative, rawInfo.fSamplesPerPixel);
    rawInfo.ChooseTileSize(131072, 16, 16);
  } else {
    rawInfo.UseSingleStrip();
  }

  // 2. Directory 0.
  dng_tiff_directory mainIFD;
  tag_holder mainTags(mainIFD);
  uint8_t dngVersion[4] = {1, 3, 0, 0};
  // Splits the packed version with the most significant byte first, so 0x01030000 becomes 1, 3, 0,
  // 0.
  uint8_t backwardBytes[4] = {uint8_t(backward >> 24), uint8_t(backward >> 16),
                              uint8_t(backward >> 8), uint8_t(backward)};
  mainTags.Add<tag_uint8_ptr>(tcDNGVersion, dngVersion, 4);
  mainTags.Add<tag_uint8_ptr>(tcDNGBackwardVersion, backwardBytes, 4);
  std::unique_ptr<dng_basic_tag_set> thumbnailTags;
  // The thumbnail describes itself in directory 0. Its tag set is kept because WriteData needs it
  // in step 8.
  if (thumbnail) thumbnailTags = thumbnail->AddTagSet(mainIFD);

  // 5. Raw directory tags.
  dng_tiff_directory rawIFD;
  // Receives the tile offsets and counts when WriteImageData runs in step 8.
  dng_basic_tag_set rawBasic(rawIFD, rawInfo);
  tag_holder rawTags(rawIFD);
  dng_ratio_u32 defaultScale[2] = {negative.DefaultScaleH(),
                                   negative.DefaultScaleV()};
  dng_ratio_u32 cropOrigin[2] = {negative.DefaultCropOriginH(),
                                 negative.DefaultCropOriginV()};
  dng_ratio_u32 cropSize[2] = {negative.DefaultCropSizeH(),
                               negative.DefaultCropSizeV()};
  rawTags.Add<tag_urational_ptr>(tcDefaultScale, defaultScale, 2);
  rawTags.Add<tag_urational>(tcBestQualityScale, negative.BestQualityScale());
  rawTags.Add<tag_urational_ptr>(tcDefaultCropOrigin, cropOrigin, 2);
  rawTags.Add<tag_urational_ptr>(tcDefaultCropSize, cropSize, 2);
  std::unique_ptr<dng_linearization_tag_set> linearizationTags;
  if (linearization)
    linearizationTags = std::make_unique<dng_linearization_tag_set>(
        rawIFD, *linearization, raw->Planes());
  std::unique_ptr<dng_mosaic_tag_set> mosaicTags;
  if (isCFA) mosaicTags = std::make_unique<dng_mosaic_tag_set>(rawIFD, *mosaic);
  // A zero denominator marks the ratio as unset, in which case the tag is left out.
  if (negative.ChromaBlurRadius().d != 0)
    rawTags.Add<tag_urational>(tcChromaBlurRadius, negative.ChromaBlurRadius());
  if (negative.AntiAliasStrength().d != 0)
    rawTags.Add<tag_urational>(tcAntiAliasStrength,
                               negative.AntiAliasStrength());
  // Declared outside the loop because the opcode tags point into these blocks until the raw
  // directory is put.
  std::unique_ptr<dng_memory_block> opcodeBlocks[3];
  const dng_opcode_sequence* lists[3] = {&negative.OpcodeList1(),
                                         &negative.OpcodeList2(),
                                         &negative.OpcodeList3()};
  const uint16_t listCodes[3] = {tcOpcodeList1, tcOpcodeList2, tcOpcodeList3};
  for (uint32_t j = 0; j < 3; ++j) {
    opcodeBlocks[j] = lists[j]->WriteToBlock(host);
    if (opcodeBlocks[j] && opcodeBlocks[j]->ByteCount() > 0)
      rawTags.Add<tag_data_ptr>(listCodes[j], uint16_t(ttUndefined),
                                opcodeBlocks[j]->ByteCount(),
                                opcodeBlocks[j]->Data());
  }

  // 6. Directory 0 tags.
  std::unique_ptr<dng_camera_profile_tag_set> profileTags;
  std::unique_ptr<dng_color_tag_set> colorTags;
  std::vector<const dng_camera_profile*> extraProfiles;
  std::vector<uint32_t> extraOffsets;
  // Single-channel negatives get neither colour tags nor camera profiles.
  if (negative.ColorChannels() > 1) {
    const dng_camera_profile* embedded = negative.PickDefaultProfile();
    if (embedded)
      profileTags =
          std::make_unique<dng_camera_profile_tag_set>(mainIFD, *embedded);
    colorTags = std::make_unique<dng_color_tag_set>(mainIFD, negative);
    for (uint32_t j = 0; j < negative.ProfileCount(); ++j) {
      const dng_camera_profile& profile = negative.ProfileByIndex(j);
      // The embedded profile is recognised by address. Of the others, those read from a DNG are
      // written as extra profiles.
      if (&profile != embedded && profile.WasReadFromDNG())
        extraProfiles.push_back(&profile);
    }
    if (!extraProfiles.empty()) {
      // Given its final size before the tag takes the pointer. The zeros are replaced in step 8,
      // once each profile's position is known.
      extraOffsets.assign(extraProfiles.size(), 0);
      mainTags.Add<tag_uint32_ptr>(tcExtraCameraProfiles, extraOffsets.data(),
                                   uint32_t(extraOffsets.size()));
    }
  }
  const dng_image_orientation orientation = negative.Orientation();
  mainTags.Add<tag_uint16>(tcOrientation, uint16_t(orientation.ToTiffValue()));
  mainTags.Add<tag_srational>(tcBaselineExposure, negative.BaselineExposureR());
  mainTags.Add<tag_urational>(tcBaselineNoise, negative.BaselineNoiseR());
  if (negative.NoiseReductionApplied().d != 0)
    mainTags.Add<tag_urational>(tcNoiseReductionApplied,
                                negative.NoiseReductionApplied());
  if (negative.NoiseProfile().IsValidForNegative(negative))
    mainTags.Add<tag_dng_noise_profile>(negative.NoiseProfile());
  mainTags.Add<tag_urational>(tcBaselineSharpness,
                              negative.BaselineSharpnessR());
  mainTags.Add<tag_string>(tcUniqueCameraModel, negative.ModelName(), true);
  if (negative.LocalName().NotEmpty())
    mainTags.Add<tag_string>(tcLocalizedCameraModel, negative.LocalName(),
                             false);
  mainTags.Add<tag_urational>(tcShadowScale, negative.ShadowScaleR());
  if (negative.ColorimetricReference() != 0)
    mainTags.Add<tag_uint16>(tcColorimetricReference,
                             uint16_t(negative.ColorimetricReference()));
  // Both calls come before the validity tests below, which look at their results. They work on the
  // negative itself, which is why it is passed non-const.
  negative.FindRawImageDigest(host);
  negative.FindRawDataUniqueID(host);
  if (negative.RawImageDigest().IsValid())
    mainTags.Add<tag_uint8_ptr>(tcRawImageDigest,
                                negative.RawImageDigest().data, 16);
  if (negative.RawDataUniqueID().IsValid())
    mainTags.Add<tag_uint8_ptr>(tcRawDataUniqueID,
                                negative.RawDataUniqueID().data, 16);
  if (negative.SourceRawFileName().NotEmpty())
    mainTags.Add<tag_string>(tcOriginalRawFileName,
                             negative.SourceRawFileName(), false);
  if (const dng_memory_block* original = negative.SourceRawFileData()) {
    mainTags.Add<tag_data_ptr>(tcOriginalRawFileData, uint16_t(ttUndefined),
                               original->ByteCount(), original->Data());
    if (negative.SourceRawFileDigest().IsValid())
      mainTags.Add<tag_uint8_ptr>(tcOriginalRawFileDigest,
                                  negative.SourceRawFileDigest().data, 16);
  }
  std::unique_ptr<dng_xmp> xmpCopy;
  if (metadata.GetXMP() && metadata.GetXMP()->HasMeta()) {
    // The orientation is changed on a copy, as the caller's metadata is const. The copy stays in
    // scope until the directory is written.
    xmpCopy = metadata.GetXMP()->Clone();
    xmpCopy->SetTiffOrientation(orientation);
    mainTags.Add<tag_xmp>(xmpCopy.get());
  }
  std::unique_ptr<dng_exif> emptyExif;
  const dng_exif* exif = metadata.GetExif();
  // An EXIF tag set is built in any case, from an empty object supplied by the host if the
  // metadata has none.
  if (!exif) {
    emptyExif = host.MakeExif();
    exif = emptyExif.get();
  }
  dng_exif_tag_set exifSet(mainIFD, *exif, metadata.IsMakerNoteSafe(),
                           metadata.MakerNoteData(), metadata.MakerNoteLength(),
                           true);
  if (const dng_memory_block* privateData = negative.PrivateData())
    mainTags.Add<tag_uint8_ptr>(tcDNGPrivateData, privateData->Buffer_uint8(),
                                privateData->ByteCount());
  const uint32_t previewCount = previews ? previews->Count() : 0;
  // Slot 0 is for the raw directory and the rest are for previews. The values stay 0 until step 7,
  // but the count must be right now because it affects the directory's size.
  std::vector<uint32_t> subIFDs(1 + previewCount, 0);
  mainTags.Add<tag_uint32_ptr>(tcSubIFDs, subIFDs.data(),
                               uint32_t(subIFDs.size()));
  // Held through pointers so that growth of the vector does not move directories already passed to
  // AddTagSet.
  std::vector<std::unique_ptr<dng_tiff_directory>> previewIFDs;
  std::vector<std::unique_ptr<dng_basic_tag_set>> previewTags;
  for (uint32_t j = 0; j < previewCount; ++j) {
    previewIFDs.push_back(std::make_unique<dng_tiff_directory>());
    previewTags.push_back(previews->Preview(j).AddTagSet(*previewIFDs.back()));
  }

  // 7. Offsets.
  uint64_t offset = 8 + uint64_t(mainIFD.Size());
  // With a main directory of 1000 bytes and a raw directory of 300, the raw directory sits at 1008
  // and the first preview at 1308. No tag may be added after this point, since that would change
  // the sizes these offsets rest on.
  subIFDs[0] = uint32_t(offset);
  offset += rawIFD.Size();
  for (uint32_t j = 0; j < previewCount; ++j) {
    subIFDs[1 + j] = uint32_t(offset);
    offset += previewIFDs[j]->Size();
  }
  exifSet.Locate(uint32_t(offset));
  offset += exifSet.Size();
  // Leaves a gap at the front that step 10 fills with exactly the directories counted above.
  stream.Seek(offset);

  // 8. Data.
  for (size_t j = 0; j < extraProfiles.size(); ++j) {
    // The position is taken before the profile is put, so it marks the profile's first byte.
    extraOffsets[j] = ToU32Offset(stream.Position(), false);
    tiff_dng_extended_color_profile block(*extraProfiles[j]);
    block.Put(stream, false);
  }
  if (thumbnail) thumbnail->WriteData(host, *this, *thumbnailTags, stream);
  for (uint32_t j = 0; j < previewCount; ++j)
    previews->Preview(j).WriteData(host, *this, *previewTags[j], stream);
  WriteImageData(host, rawInfo, rawBasic, stream, *raw, fakeChannels);

  // 9. Length.
  stream.FlushWriteBuffer();
  // Cuts off whatever a longer stream held beyond the new data. This has to precede WriteHeader,
  // which moves the position back to 0.
  stream.ChangeLength(stream.Position());
  // Catches data that did not pass through the per-chunk check, such as extra profiles.
  if (stream.Position() >= kFourGB) ThrowDngTooBig();

  // 10. Header and directories.
  WriteHeader(stream);
  // Directories go out one after another in the order used in step 7: main, raw, previews, EXIF.
  // Changing one order without the other would make the stored offsets wrong.
  mainIFD.Put(stream, dng_tiff_directory::offsetsRelativeToStream);
  rawIFD.Put(stream, dng_tiff_directory::offsetsRelativeToStream);
  for (uint32_t j = 0; j < previewCount; ++j)
    previewIFDs[j]->Put(stream, dng_tiff_directory::offsetsRelativeToStream);
  exifSet.Put(stream);
  stream.FlushWriteBuffer();
}

// Follows the same plan as WriteDngFile with a single image: main directory, EXIF, then pixel
// data, with the directories written last. Metadata, profile, resolution, thumbnail and extra
// resources may all be null.
void dng_image_writer::WriteTiffFile(
    dng_host& host, dng_stream& stream, const dng_image& image,
    uint32_t photometric, uint32_t compression, const dng_metadata* metadata,
    const void* iccData, uint32_t iccSize, const dng_resolution* resolution,
    const dng_jpeg_preview* thumbnail, const dng_memory_block* imageResources) {
  fWritingTiff = true;

  dng_ifd info;
  info.fImageWidth = image.Width();
  info.fImageLength = image.Height();
  info.fSamplesPerPixel = image.Planes();
  if (info.fSamplesPerPixel < 1 || info.fSamplesPerPixel > 4)
    ThrowProgramError("TIFF image planes");
  for (uint32_t j = 0; j < info.fSamplesPerPixel; ++j)
    info.fBitsPerSample[j] = 8 * image.SampleByteSize();
  info.fPhotometricInterpretation = photometric;
  info.fCompression = compression;
  if (compression == 1) {
    info.UseSingleStrip();
  } else {
    info.ChooseStripSize(131072, 16);
    info.fPredictor = 2;
  }
  // Samples beyond the colour channels are declared as extra: greyscale (1) has one colour channel
  // and RGB (2) has three, so a 4-plane RGB image has 1 extra sample.
  if (photometric == 1 && info.fSamplesPerPixel > 1)
    info.fExtraSamplesCount = info.fSamplesPerPixel - 1;
  else if (photometric == 2 && info.fSamplesPerPixel > 3)
    info.fExtraSamplesCount = info.fSamplesPerPixel - 3;
  // Sample format 3 marks IEEE floating point, without which readers would take the values for
  // integers.
  if (image.PixelType() == kPixelType_real32 ||
      image.PixelType() == kPixelType_real64) {
    for (uint32_t j = 0; j < info.fSamplesPerPixel; ++j)
      info.fSampleFormat[j] = 3;
  }

  dng_tiff_directory mainIFD;
  dng_basic_tag_set basic(mainIFD, info);
  tag_holder tags(mainIFD);
  if (resolution) {
    tags.Add<tag_urational>(tcXResolution, resolution->fXResolution);
    tags.Add<tag_urational>(tcYResolution, resolution->fYResolution);
    tags.Add<tag_uint16>(tcResolutionUnit, resolution->fResolutionUnit);
  }
  if (iccData && iccSize) tags.Add<tag_icc_profile>(iccData, iccSize);

  std::unique_ptr<dng_metadata> copy;
  // Works on a copy, because rebuilding the IPTC data changes the metadata and the caller's object
  // is const.
  if (metadata) copy = metadata->Clone(host.Allocator());
  std::unique_ptr<dng_xmp> xmpCopy;
  if (copy && copy->GetXMP() && copy->GetXMP()->HasMeta()) {
    // Must come before the IPTC tag and the image resources are built, so that the data and its
    // digest both reflect the XMP.
    copy->RebuildIPTCFromXMP(host.Allocator(), true);
    xmpCopy = copy->GetXMP()->Clone();
    xmpCopy->RemoveTiffOrientation();
    // Old image tags are removed first and the values of this image set afterwards. The reverse
    // order would risk discarding the new ones.
    xmpCopy->RemoveTiffImageTags();
    xmpCopy->SetImageSize(info.fImageLength, info.fImageWidth);
    xmpCopy->SetSampleInfo(info.fSamplesPerPixel, info.fBitsPerSample[0]);
    xmpCopy->SetPhotometricInterpretation(photometric);
    if (resolution) xmpCopy->SetResolution(*resolution);
    tags.Add<tag_xmp>(xmpCopy.get());
  }
  if (copy && copy->IPTCLength() > 0)
    tags.Add<tag_iptc>(copy->IPTCData(), copy->IPTCLength());
  // Kept in a local because the tag points into the block until the directory is put.
  std::unique_ptr<dng_memory_block> resources =
      BuildImageResources(host, copy.get(), thumbnail, imageResources);
  if (resources && resources->ByteCount() > 0)
    tags.Add<tag_uint8_ptr>(kTagImageResources, resources->Buffer_uint8(),
                            resources->ByteCount());
  std::unique_ptr<dng_exif> emptyExif;
  const dng_exif* exif = copy ? copy->GetExif() : nullptr;
  if (!exif) {
    emptyExif = host.MakeExif();
    exif = emptyExif.get();
  }
  // Without metadata there is no maker note: a null pointer, zero length and not marked as safe.
  dng_exif_tag_set exifSet(mainIFD, *exif,
                           copy ? copy->IsMakerNoteSafe() : false,
                           copy ? copy->MakerNoteData() : nullptr,
                           copy ? copy->MakerNoteLength() : 0, false);

  // The main directory is complete by now. EXIF goes straight behind it, and the pixel data starts
  // after EXIF.
  const uint64_t exifOffset = 8 + uint64_t(mainIFD.Size());
  exifSet.Locate(uint32_t(exifOffset));
  stream.Seek(exifOffset + exifSet.Size());

  WriteImageData(host, info, basic, stream, image, 1);

  stream.FlushWriteBuffer();
  stream.ChangeLength(stream.Position());
  if (stream.Position() >= kFourGB) ThrowTiffTooBig();

  WriteHeader(stream);
  // Main directory first, then EXIF, matching the offsets computed before the data was written.
  mainIFD.Put(stream, dng_tiff_directory::offsetsRelativeToStream);
  exifSet.Put(stream);
  stream.FlushWriteBuffer();
}

// Writes a negative with its own metadata. WriteDngFile takes the metadata separately, so other
// callers can substitute a different set.
void dng_image_writer::WriteDng(dng_host& host, dng_stream& stream,
                                dng_negative& negative,
                                const dng_preview* thumbnail,
                                uint32_t compression,
                                const dng_preview_list* previews) {
  WriteDngFile(host, stream, negative, negative.Metadata(), thumbnail,
               compression, previews);
}

// Resolves the colour space to ICC bytes and hands the rest on to WriteTiffFile.
void dng_image_writer::WriteTiff(
    dng_host& host, dng_stream& stream, const dng_image& image,
    uint32_t photometric, uint32_t compression, const dng_metadata* metadata,
    const dng_color_space* space, const dng_resolution* resolution,
    const dng_jpeg_preview* thumbnail, const dng_memory_block* imageResources) {
  uint32_t iccSize = 0;
  const uint8_t* iccData = nullptr;
  // If the space has no profile to offer, both outputs are reset so that nothing half-filled is
  // passed on. WriteTiffFile adds the ICC tag when pointer and size are both non-zero, so a null
  // space also yields a file without a profile.
  if (space && !space->ICCProfileData(iccSize, iccData)) {
    iccSize = 0;
    iccData = nullptr;
  }
  WriteTiffFile(host, stream, image, photometric, compression, metadata,
                iccData, iccSize, resolution, thumbnail, imageResources);
}
