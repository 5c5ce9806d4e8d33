/*
 * Builds TIFF tags in memory and serialises them as one image directory. A tag's Put must emit
 * exactly Size() bytes, because the directory works out the offsets of large values from the sizes
 * before it writes those values. The directory only borrows its tags, while dng_basic_tag_set owns
 * the structural ones it adds. Many tags point at live storage instead of copying it, so tile
 * offsets and byte counts set after construction still reach the file, provided they are set
 * before the directory's Put.
 */
#include "dng/io/dng_tag_writer.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_memory.h"
#include "dng/io/dng_ifd.h"
#include "dng/io/dng_stream.h"
#include "dng/io/dng_tag_codes.h"
#include "dng/metadata/dng_xmp.h"

namespace {

constexpr uint16_t kICCProfileTag = 34675;

}  // namespace

uint32_t tiff_tag::Size() const { return fCount * TagTypeByteSize(fType); }

// The base class only points at the bytes, so fBuffer must keep the serialised packet alive until
// the tag has been written. With no block the count stays 0.
tag_xmp::tag_xmp(const dng_xmp* xmp) : tag_uint8_ptr(tcXMP, nullptr, 0) {
  if (!xmp) return;
  fBuffer = xmp->SerializeToBlock(true, 0, 4096, false);
  if (fBuffer) {
    SetData(fBuffer->Buffer_uint8());
    SetCount(fBuffer->ByteCount());
  }
}

tag_xmp::~tag_xmp() = default;

void tag_data_ptr::Put(dng_stream& stream) const {
  const uint32_t size = Size();
  if (size == 0) return;

  if (!stream.SwapsBytes()) {
    stream.WriteBytes(fData, size);
    return;
  }

  switch (Type()) {
    case ttShort:
    case ttSShort:
    case ttUnicode: {
      const uint16_t* p = static_cast<const uint16_t*>(fData);
      for (uint32_t i = 0; i < size / 2; i++) stream.WriteU16(p[i]);
      break;
    }
    case ttDouble: {
      const double* p = static_cast<const double*>(fData);
      for (uint32_t i = 0; i < size / 8; i++) stream.WriteReal64(p[i]);
      break;
    }
    case ttByte:
    case ttAscii:
    case ttSByte:
    case ttUndefined:
      stream.WriteBytes(fData, size);
      break;
    // The remaining types consist of 32-bit units. A rational takes 8 bytes but is two numbers, so
    // it is swapped as two words; swapping all 8 together would exchange numerator and
    // denominator.
    default: {
      const uint32_t* p = static_cast<const uint32_t*>(fData);
      for (uint32_t i = 0; i < size / 4; i++) stream.WriteU32(p[i]);
      break;
    }
  }
}

// The base stores the address of fEntries before the body fills it. The array has room for a 4 by
// 4 matrix; 0.5 becomes 5000/10000.
tag_matrix::tag_matrix(uint16_t code, const dng_matrix& m)
    : tag_srational_ptr(code, fEntries, m.Rows() * m.Cols()) {
  uint32_t index = 0;
  for (uint32_t r = 0; r < m.Rows(); r++)
    for (uint32_t c = 0; c < m.Cols(); c++)
      fEntries[index++].AssignReal64(m[r][c], 10000);
}

tag_icc_profile::tag_icc_profile(const void* data, uint32_t size)
    : tag_data_ptr(kICCProfileTag, ttUndefined, 0, data) {
  if (data && size) SetCount(size);
}

tag_exif_date_time::tag_exif_date_time(uint16_t code,
                                       const dng_calendar_time& dt)
    : tag_data_ptr(code, ttAscii, 20, fData) {
  std::memset(fData, 0, sizeof(fData));
  // The remainders hold each field to its printed width, so 19 characters and the zero fill the 20
  // bytes exactly.
  if (dt.IsValid())
    std::snprintf(fData, sizeof(fData), "%04u:%02u:%02u %02u:%02u:%02u",
                  unsigned(dt.fYear % 10000), unsigned(dt.fMonth % 100),
                  unsigned(dt.fDay % 100), unsigned(dt.fHour % 100),
                  unsigned(dt.fMinute % 100), unsigned(dt.fSecond % 100));
}

tag_dng_noise_profile::tag_dng_noise_profile(const dng_noise_profile& profile)
    : tag_data_ptr(tcNoiseProfile, ttDouble, 2 * profile.FunctionCount(),
                   fValues) {
  // This must precede the loop: fValues has room for 4 pairs.
  if (profile.FunctionCount() > 4)
    ThrowProgramError("Too many noise functions in tag_dng_noise_profile.");
  for (uint32_t i = 0; i < profile.FunctionCount(); i++) {
    fValues[2 * i] = profile.NoiseFunction(i).Scale();
    fValues[2 * i + 1] = profile.NoiseFunction(i).Offset();
  }
}

tag_string::tag_string(uint16_t code, const dng_utf8_string& text,
                       bool forceASCII)
    : tiff_tag(code, ttAscii, 0), fString(text) {
  if (forceASCII)
    fString.TransliterateToAscii();
  else if (!IsAsciiText(fString.Text()))
    SetType(ttByte);
  // Set last, because transliteration may change the length. The extra 1 is the terminating zero,
  // which Put writes together with the text.
  SetCount(fString.ByteLength() + 1);
}

void tag_string::Put(dng_stream& stream) const {
  stream.WriteBytes(fString.Text(), Count());
}

// The count includes the 8-byte header: "Hi" counts 10, and text of three UTF-16 units counts 14.
// Conversion happens here because the directory needs the size before Put runs.
tag_encoded_text::tag_encoded_text(uint16_t code, const dng_utf8_string& text)
    : tiff_tag(code, ttUndefined, 0), fText(text) {
  if (IsAsciiText(fText.Text())) {
    SetCount(fText.ByteLength() + 8);
  } else {
    dng_owned_buffer units;
    const uint32_t n = fText.ToUtf16(units);
    const uint16_t* p = static_cast<const uint16_t*>(units.Buffer());
    fUTF16.assign(p, p + n);
    SetCount(2 * n + 8);
  }
}

void tag_encoded_text::Put(dng_stream& stream) const {
  if (fUTF16.empty() && IsAsciiText(fText.Text())) {
    static const uint8_t kHeader[8] = {'A', 'S', 'C', 'I', 'I', 0, 0, 0};
    stream.WriteBytes(kHeader, 8);
    stream.WriteBytes(fText.Text(), fText.ByteLength());
    return;
  }
  static const uint8_t kHeader[8] = {'U', 'N', 'I', 'C', 'O', 'D', 'E', 0};
  stream.WriteBytes(kHeader, 8);
  for (uint16_t unit : fUTF16) stream.WriteU16(unit);
}

tag_cfa_pattern::tag_cfa_pattern(uint16_t code, uint32_t rows, uint32_t cols,
                                 const uint8_t* pattern)
    : tiff_tag(code, ttUndefined, rows * cols + 4),
      fRows(rows),
      fCols(cols),
      fPattern(pattern) {}

// Source rows lie 8 bytes apart whatever fCols is, so row 1, column 0 of a 2 by 2 pattern comes
// from index 8. dng_exif::ParseExifIFDTag reads the same order back.
void tag_cfa_pattern::Put(dng_stream& stream) const {
  stream.WriteU16(uint16_t(fCols));
  stream.WriteU16(uint16_t(fRows));
  for (uint32_t col = 0; col < fCols; col++)
    for (uint32_t row = 0; row < fRows; row++)
      stream.WriteU8(fPattern[row * 8 + col]);
}

// Rounds up to whole LONGs, in 64 bits so that adding 3 cannot wrap: 5 bytes give a count of 2,
// and Put adds 3 zeros.
tag_iptc::tag_iptc(const void* data, uint32_t length)
    : tiff_tag(tcIPTC_NAA, ttLong, uint32_t((uint64_t(length) + 3) / 4)),
      fData(data),
      fLength(length) {}

void tag_iptc::Put(dng_stream& stream) const {
  // IPTC data is a byte stream, whatever type the tag claims.
  stream.WriteBytes(fData, fLength);
  stream.WriteZeros(uint64_t(Count()) * 4 - fLength);
}

// Directory

void dng_tiff_directory::Add(const tiff_tag* tag) {
  if (fEntries >= kMaxEntries) ThrowProgramError("Too many tags in IFD");
  uint32_t index = fEntries;
  // Larger codes move up one slot until the place is free. The strict comparison keeps equal codes
  // in the order they were added.
  while (index > 0 && fTag[index - 1]->Code() > tag->Code()) {
    fTag[index] = fTag[index - 1];
    index--;
  }
  fTag[index] = tag;
  fEntries++;
}

uint32_t dng_tiff_directory::Size() const {
  if (fEntries == 0) return 0;
  // Must agree with what Put writes. Tags of 4 and 5 bytes give 2 + 24 + 4 = 30, plus 6 for the
  // second value padded to even; the first fits in its entry.
  uint32_t size = 2 + 12 * fEntries + 4;
  for (uint32_t i = 0; i < fEntries; i++) {
    const uint32_t tagSize = fTag[i]->Size();
    if (tagSize > 4) size += (tagSize + 1) & ~1u;
  }
  return size;
}

void dng_tiff_directory::Put(dng_stream& stream, uint32_t offsetsBase,
                             uint32_t explicitBase) const {
  if (fEntries == 0) return;

  // Values start right after the table and the link. The position is read before the first write,
  // so the stream must already stand at the directory's start: two entries at position 8 put the
  // first value at 38. offsetsRelativeToIFD adds nothing.
  uint32_t dataOffset = 12 * fEntries + 6;
  if (offsetsBase == offsetsRelativeToStream)
    dataOffset += uint32_t(stream.Position());
  else if (offsetsBase == offsetsRelativeToExplicitBase)
    dataOffset += explicitBase;

  stream.WriteU16(uint16_t(fEntries));
  for (uint32_t i = 0; i < fEntries; i++) {
    const tiff_tag& tag = *fTag[i];
    stream.WriteU16(tag.Code());
    stream.WriteU16(tag.Type());
    stream.WriteU32(tag.Count());
    const uint32_t size = tag.Size();
    if (size > 4) {
      stream.WriteU32(dataOffset);
      dataOffset += (size + 1) & ~1u;
    } else {
      tag.Put(stream);
      stream.WriteZeros(4 - size);
    }
  }

  stream.WriteU32(fChained);

  // Same order and padding as in the first pass, or the offsets already written would point at the
  // wrong values.
  for (uint32_t i = 0; i < fEntries; i++) {
    const tiff_tag& tag = *fTag[i];
    const uint32_t size = tag.Size();
    if (size > 4) {
      tag.Put(stream);
      if (size & 1) stream.WriteU8(0);
    }
  }
}

// Basic tag set

dng_basic_tag_set::dng_basic_tag_set(dng_tiff_directory& directory,
                                     const dng_ifd& info) {
  const uint64_t tileCount = info.TileCount();
  // This limit keeps the tag size in 32 bits: 0x3FFFFFFF values of 4 bytes make 0xFFFFFFFC.
  if (tileCount > 0x3FFFFFFFu) ThrowProgramError("Too many tiles");
  fTileCount = uint32_t(tileCount);
  // Sized once, because two tags below keep pointers into it. With 3 tiles, elements 0 to 2 are
  // offsets and 3 to 5 byte counts.
  fTileData.assign(size_t(2) * fTileCount, 0);

  // The directory keeps a raw pointer and fTags the ownership, so this set must outlive any use of
  // those entries. Call order is free, since Add sorts.
  auto add = [&](std::unique_ptr<tiff_tag> tag) {
    directory.Add(tag.get());
    fTags.push_back(std::move(tag));
  };

  const uint32_t samples = info.fSamplesPerPixel;
  if (samples < 1 || samples > 4) ThrowProgramError("Bad samples per pixel");

  add(std::make_unique<tag_uint32>(tcNewSubFileType, info.fNewSubFileType));
  add(std::make_unique<tag_uint32>(tcImageWidth, info.fImageWidth));
  add(std::make_unique<tag_uint32>(tcImageLength, info.fImageLength));
  add(std::make_unique<tag_uint16>(tcPhotometricInterpretation,
                                   uint16_t(info.fPhotometricInterpretation)));
  add(std::make_unique<tag_uint16>(tcSamplesPerPixel, uint16_t(samples)));

  for (uint32_t i = 0; i < samples; i++)
    fBitsPerSample[i] = uint16_t(info.fBitsPerSample[0]);
  add(std::make_unique<tag_uint16_ptr>(tcBitsPerSample, fBitsPerSample,
                                       samples));

  const uint32_t bits = info.fBitsPerSample[0];
  if (bits != 8 && bits != 16 && bits != 32)
    add(std::make_unique<tag_uint16>(tcFillOrder, 1));

  if (info.fUsesTiles)
    add(std::make_unique<tag_uint32>(tcTileWidth, info.fTileWidth));

  // Strips reuse fTileLength as their row count and get no width tag.
  add(std::make_unique<tag_uint32>(
      info.fUsesTiles ? tcTileLength : tcRowsPerStrip, info.fTileLength));
  add(std::make_unique<tag_uint32_ptr>(
      info.fUsesTiles ? tcTileOffsets : tcStripOffsets, fTileData.data(),
      fTileCount));
  add(std::make_unique<tag_uint32_ptr>(
      info.fUsesTiles ? tcTileByteCounts : tcStripByteCounts,
      fTileData.data() + fTileCount, fTileCount));

  add(std::make_unique<tag_uint16>(tcPlanarConfiguration, 1));
  add(std::make_unique<tag_uint16>(tcCompression, uint16_t(info.fCompression)));

  // From here on, a tag is added only when its value differs from the default.
  if (info.fPredictor != 1)
    add(std::make_unique<tag_uint16>(tcPredictor, uint16_t(info.fPredictor)));

  if (info.fExtraSamplesCount != 0) {
    const uint32_t n =
        info.fExtraSamplesCount > 4 ? 4 : info.fExtraSamplesCount;
    for (uint32_t i = 0; i < n; i++)
      fExtraSamples[i] = uint16_t(info.fExtraSamples[i]);
    add(std::make_unique<tag_uint16_ptr>(tcExtraSamples, fExtraSamples, n));
  }

  if (info.fSampleFormat[0] != 1) {
    for (uint32_t i = 0; i < samples; i++)
      fSampleFormat[i] = uint16_t(info.fSampleFormat[i]);
    add(std::make_unique<tag_uint16_ptr>(tcSampleFormat, fSampleFormat,
                                         samples));
  }

  if (info.fRowInterleaveFactor != 1)
    add(std::make_unique<tag_uint16>(tcRowInterleaveFactor,
                                     uint16_t(info.fRowInterleaveFactor)));

  if (info.fSubTileBlockRows != 1 || info.fSubTileBlockCols != 1) {
    fSubTileBlockSize[0] = uint16_t(info.fSubTileBlockRows);
    fSubTileBlockSize[1] = uint16_t(info.fSubTileBlockCols);
    add(std::make_unique<tag_uint16_ptr>(tcSubTileBlockSize, fSubTileBlockSize,
                                         2));
  }
}

dng_basic_tag_set::~dng_basic_tag_set() = default;
