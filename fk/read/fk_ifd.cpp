/*
 * Collects extra TIFF tags of a directory while it is parsed, and decides which images the engine
 * can decode. ParseTag either reads a value on the spot or records just its place in the stream
 * for a later reader. ImageReadable and ReadImageInto each build a fresh fk_read_image, so no
 * reader state passes from the check to the read. ScanJPEGHeader is a separate step that replaces
 * the directory's geometry with what the JPEG frame header says.
 */
#include "fk/read/fk_ifd.h"

#include "dng/io/dng_stream.h"
#include "dng/io/dng_tag_types.h"
#include "dng/io/dng_tag_values.h"
#include "fk/read/fk_read_image.h"

namespace {

constexpr uint32_t kTagGrayResponseCurve = 291;
constexpr uint32_t kTagWhitePoint = 318;
constexpr uint32_t kTagPrimaryChromaticities = 319;
constexpr uint32_t kTagColorMap = 320;
constexpr uint32_t kTagICCProfile = 34675;
constexpr uint32_t kTagSlices = 50752;
constexpr uint32_t kTagPrivate64772 = 64772;
constexpr uint32_t kTagPrivate65001 = 65001;

constexpr uint32_t kFirstSubIFD = 0x10000;
constexpr uint32_t kPhotometricSeparated = 5;

// Two single-byte reads give a big-endian value whatever byte order the stream is set to, as JPEG
// fields need inside a little-endian TIFF.
uint32_t ReadBigEndian16(dng_stream& stream) {
  const uint32_t high = stream.ReadU8();
  return (high << 8) | stream.ReadU8();
}

}  // namespace

// The values are read from the current position, so the stream must already stand at the tag's
// data. A refused type or count returns false at once, without asking the base class.
bool fk_ifd::ParseTag(dng_stream& stream, uint32_t parentCode, uint32_t tagCode,
                      uint32_t tagType, uint32_t tagCount, uint64_t tagOffset) {
  switch (tagCode) {
    case kTagGrayResponseCurve:
      fGrayResponseType = tagType;
      fGrayResponseCount = tagCount;
      fGrayResponseOffset = tagOffset;
      return true;

    case kTagWhitePoint:
      if (tagType != ttRational || tagCount != 2) return false;
      for (dng_ratio_u32& r : fWhitePoint) r = stream.ReadTypedURatio(tagType);
      return true;

    case kTagPrimaryChromaticities:
      if (tagType != ttRational || tagCount != 6) return false;
      for (dng_ratio_u32& r : fPrimaryChromaticities)
        r = stream.ReadTypedURatio(tagType);
      return true;

    case kTagColorMap:
      if (tagType != ttShort) return false;
      fColorMapCount = tagCount;
      fColorMapOffset = tagOffset;
      return true;

    case kTagICCProfile: {
      // A size that does not fit 32 bits names no profile at all.
      const uint64_t size = uint64_t(tagCount) * TagTypeByteSize(tagType);
      // The 64-bit product makes the overflow visible: 0x40000000 LONGs are 0x100000000 bytes,
      // which is stored as 0.
      fICCProfileSize = size > 0xFFFFFFFFu ? 0 : uint32_t(size);
      fICCProfileOffset = tagOffset;
      return true;
    }

    case kTagSlices:
      // fSlices holds four entries, so a larger count must be refused before the loop. A smaller
      // one leaves the remaining entries as they were.
      if (tagType != ttShort || tagCount > 4) return false;
      for (uint32_t j = 0; j < tagCount; ++j)
        fSlices[j] = stream.ReadTypedUInt32(tagType);
      return true;

    case kTagPrivate64772:
      // More than 16 LONGs means at least 68 bytes, so the number read after skipping 64 still
      // belongs to the tag.
      if (tagType == ttLong && tagCount > 16 && parentCode == kFirstSubIFD) {
        stream.SkipBytes(64);
        fPrivateOffset64772 = stream.ReadU32() + 64;
      }
      return false;

    case kTagPrivate65001:
      if (tagType != ttLong) return false;
      // The break, unlike the returns above, lets the base class see this tag too.
      fPrivateOffset65001 = tagOffset;
      break;

    default:
      break;
  }
  return dng_ifd::ParseTag(stream, parentCode, tagCode, tagType, tagCount,
                           tagOffset);
}

bool fk_ifd::IsPlainJpeg() const {
  if (dng_ifd::IsPlainJpeg()) return true;
  if (fCompression != ccJPEG || fBitsPerSample[0] != 8 ||
      fSampleFormat[0] != sfUnsignedInteger ||
      fPlanarConfiguration != pcInterleaved) {
    return false;
  }
  if (fPhotometricInterpretation == piCIELab ||
      fPhotometricInterpretation == piICCLab) {
    return fSamplesPerPixel == 3;
  }
  return fPhotometricInterpretation == kPhotometricSeparated &&
         fSamplesPerPixel == 4;
}

bool fk_ifd::ImageReadable() const {
  fk_read_image reader;
  return reader.CanRead(*this);
}

void fk_ifd::ReadImageInto(dng_host& host, dng_stream& stream,
                           dng_image& image) const {
  fk_read_image reader;
  reader.Read(host, *this, stream, image);
}

// Walks the marker segments up to the first frame header. The directory is written only after that
// header passes its checks, so a false return leaves it unchanged, though the stream may have
// moved.
bool fk_ifd::ScanJPEGHeader(dng_stream& stream, bool tolerateFirstByte) {
  uint64_t start;
  uint64_t count;
  if (fJPEGInterchangeFormatLength != 0) {
    start = fJPEGInterchangeFormat;
    count = fJPEGInterchangeFormatLength;
  } else {
    if (fCompression != kCompressionOldJPEG || fTileOffsetsCount != 1 ||
        fTileByteCountsCount != 1 || fTileByteCount[0] == 0) {
      return false;
    }
    start = fTileOffset[0];
    count = fTileByteCount[0];
  }
  const uint64_t length = stream.TotalLength();
  // Subtracting avoids a wrapped sum: start 900 and count 200 in a 1000-byte stream fail because
  // 200 exceeds 100. The first test keeps the subtraction from going below zero.
  if (start > length || count > length - start || count < 3) return false;
  const uint64_t end = start + count;
  stream.SeekForReading(start);

  bool first = true;
  for (;;) {
    if (stream.ReadU8() != 0xFF && (!tolerateFirstByte || !first)) return false;
    first = false;
    const uint32_t marker = stream.ReadU8();
    if (marker >= 0xC0 && marker <= 0xC3) {
      stream.SkipBytes(2);
      const uint32_t precision = stream.ReadU8();
      const uint32_t height = ReadBigEndian16(stream);
      const uint32_t width = ReadBigEndian16(stream);
      const uint32_t components = stream.ReadU8();
      if (width == 0 || height == 0 || precision < 8 || precision > 16 ||
          components < 1 || components > 4) {
        return false;
      }
      // From here the directory describes one strip that spans the whole JPEG data. Clearing the
      // interchange pair leaves that strip as the only description of it.
      fCompression = ccJPEG;
      fImageWidth = width;
      fImageLength = height;
      fSamplesPerPixel = components;
      for (uint32_t j = 0; j < components; ++j) fBitsPerSample[j] = precision;
      UseSingleStrip();
      fTileOffsetsCount = 1;
      fTileByteCountsCount = 1;
      fTileOffset[0] = start;
      fTileByteCount[0] = uint32_t(count);
      fActiveArea = dng_rect_int32();
      fJPEGInterchangeFormat = 0;
      fJPEGInterchangeFormatLength = 0;
      return true;
    }
    if ((marker >= 0xC4 && marker <= 0xD7) || marker >= 0xDB) {
      const uint32_t segment = ReadBigEndian16(stream);
      // The length counts its own two bytes, so a segment of 16 leaves 14 to skip.
      if (segment < 2) return false;
      // A segment running past the data could not be followed by a frame.
      if (stream.Position() > end || segment - 2 > end - stream.Position())
        return false;
      stream.SkipBytes(segment - 2);
    } else if (marker != 0xD8) {
      return false;
    }
    if (stream.Position() > end || end - stream.Position() < 3) return false;
  }
}
