// Tags to write and the directory that lays out one IFD: entries sorted by
// code, the next-directory link and the out-of-line values.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dng/base/dng_date_time.h"
#include "dng/base/dng_rational.h"
#include "dng/base/dng_string.h"
#include "dng/color/dng_matrix.h"
#include "dng/image/dng_noise_profile.h"
#include "dng/io/dng_tag_types.h"

class dng_ifd;
class dng_memory_block;
class dng_stream;
class dng_xmp;

class tiff_tag {
 public:
  virtual ~tiff_tag() = default;

  tiff_tag(const tiff_tag&) = delete;
  tiff_tag& operator=(const tiff_tag&) = delete;

  uint16_t Code() const { return fCode; }
  uint16_t Type() const { return fType; }
  uint32_t Count() const { return fCount; }

  // Value bytes: count x type size.
  uint32_t Size() const;

  virtual void Put(dng_stream& stream) const = 0;

 protected:
  tiff_tag(uint16_t code, uint16_t type, uint32_t count)
      : fCode(code), fType(type), fCount(count) {}

  void SetCount(uint32_t count) { fCount = count; }
  void SetType(uint16_t type) { fType = type; }

 private:
  uint16_t fCode;
  uint16_t fType;
  uint32_t fCount;
};

// Values held in memory that the tag does not own (subclasses may point it
// at their own storage).
class tag_data_ptr : public tiff_tag {
 public:
  tag_data_ptr(uint16_t code, uint16_t type, uint32_t count, const void* data)
      : tiff_tag(code, type, count), fData(data) {}

  void Put(dng_stream& stream) const override;

 protected:
  void SetData(const void* data) { fData = data; }

 private:
  const void* fData;
};

class tag_uint8 : public tag_data_ptr {
 public:
  tag_uint8(uint16_t code, uint8_t value)
      : tag_data_ptr(code, ttByte, 1, &fValue), fValue(value) {}

 private:
  uint8_t fValue;
};

class tag_uint8_ptr : public tag_data_ptr {
 public:
  tag_uint8_ptr(uint16_t code, const uint8_t* data, uint32_t count = 1)
      : tag_data_ptr(code, ttByte, count, data) {}
};

// XMP (700): the packet with its wrapper and 4096 bytes of padding; no
// bytes for a null or empty XMP object.
class tag_xmp : public tag_uint8_ptr {
 public:
  explicit tag_xmp(const dng_xmp* xmp);
  ~tag_xmp() override;

 private:
  std::unique_ptr<dng_memory_block> fBuffer;
};

class tag_uint16 : public tag_data_ptr {
 public:
  tag_uint16(uint16_t code, uint16_t value)
      : tag_data_ptr(code, ttShort, 1, &fValue), fValue(value) {}

 private:
  uint16_t fValue;
};

class tag_uint16_ptr : public tag_data_ptr {
 public:
  tag_uint16_ptr(uint16_t code, const uint16_t* data, uint32_t count = 1)
      : tag_data_ptr(code, ttShort, count, data) {}
};

class tag_int16_ptr : public tag_data_ptr {
 public:
  tag_int16_ptr(uint16_t code, const int16_t* data, uint32_t count = 1)
      : tag_data_ptr(code, ttSShort, count, data) {}
};

class tag_uint32 : public tag_data_ptr {
 public:
  tag_uint32(uint16_t code, uint32_t value)
      : tag_data_ptr(code, ttLong, 1, &fValue), fValue(value) {}

 private:
  uint32_t fValue;
};

class tag_uint32_ptr : public tag_data_ptr {
 public:
  tag_uint32_ptr(uint16_t code, const uint32_t* data, uint32_t count = 1)
      : tag_data_ptr(code, ttLong, count, data) {}
};

class tag_urational : public tag_data_ptr {
 public:
  tag_urational(uint16_t code, const dng_ratio_u32& value)
      : tag_data_ptr(code, ttRational, 1, &fValue), fValue(value) {}

 private:
  dng_ratio_u32 fValue;
};

class tag_urational_ptr : public tag_data_ptr {
 public:
  tag_urational_ptr(uint16_t code, const dng_ratio_u32* data,
                    uint32_t count = 1)
      : tag_data_ptr(code, ttRational, count, data) {}
};

class tag_srational : public tag_data_ptr {
 public:
  tag_srational(uint16_t code, const dng_ratio_s32& value)
      : tag_data_ptr(code, ttSRational, 1, &fValue), fValue(value) {}

 private:
  dng_ratio_s32 fValue;
};

class tag_srational_ptr : public tag_data_ptr {
 public:
  tag_srational_ptr(uint16_t code, const dng_ratio_s32* data,
                    uint32_t count = 1)
      : tag_data_ptr(code, ttSRational, count, data) {}
};

// Row by row, each entry over 10000.
class tag_matrix : public tag_srational_ptr {
 public:
  tag_matrix(uint16_t code, const dng_matrix& m);

 private:
  dng_ratio_s32 fEntries[16];
};

// Count 0 unless both data and size are given.
class tag_icc_profile : public tag_data_ptr {
 public:
  tag_icc_profile(const void* data, uint32_t size);
};

// "YYYY:MM:DD hh:mm:ss" and a zero; zeros for a date-time that is not
// valid.
class tag_exif_date_time : public tag_data_ptr {
 public:
  tag_exif_date_time(uint16_t code, const dng_calendar_time& dt);

 private:
  char fData[20];
};

// Scale then offset per function, at most 4 functions.
class tag_dng_noise_profile : public tag_data_ptr {
 public:
  explicit tag_dng_noise_profile(const dng_noise_profile& profile);

 private:
  double fValues[2 * 4];
};

// Its own copy of the text and a terminating zero: ASCII for pure-ASCII
// text, BYTE for other UTF-8; forced ASCII transliterates first.
class tag_string : public tiff_tag {
 public:
  tag_string(uint16_t code, const dng_utf8_string& text,
             bool forceASCII = true);

  void Put(dng_stream& stream) const override;

 private:
  dng_utf8_string fString;
};

// An 8-byte character-code header ("ASCII" or "UNICODE") and the text
// without a terminator; UTF-16 units in the stream's byte order.
class tag_encoded_text : public tiff_tag {
 public:
  tag_encoded_text(uint16_t code, const dng_utf8_string& text);

  void Put(dng_stream& stream) const override;

 private:
  dng_utf8_string fText;
  std::vector<uint16_t> fUTF16;
};

// Columns and rows as SHORTs, then the pattern column by column.
class tag_cfa_pattern : public tiff_tag {
 public:
  // `pattern` holds `rows` rows of 8 bytes.
  tag_cfa_pattern(uint16_t code, uint32_t rows, uint32_t cols,
                  const uint8_t* pattern);

  void Put(dng_stream& stream) const override;

 private:
  uint32_t fRows;
  uint32_t fCols;
  const uint8_t* fPattern;
};

// The bytes as they are, never swapped, padded with zeros to 4.
class tag_iptc : public tiff_tag {
 public:
  tag_iptc(const void* data, uint32_t length);

  void Put(dng_stream& stream) const override;

 private:
  const void* fData;
  uint32_t fLength;
};

class dng_tiff_directory {
 public:
  static constexpr uint32_t kMaxEntries = 100;

  enum OffsetsBase : uint32_t {
    offsetsRelativeToStream = 0,
    offsetsRelativeToExplicitBase = 1,
    offsetsRelativeToIFD = 2
  };

  dng_tiff_directory() = default;
  virtual ~dng_tiff_directory() = default;

  dng_tiff_directory(const dng_tiff_directory&) = delete;
  dng_tiff_directory& operator=(const dng_tiff_directory&) = delete;

  // Keeps the tag (not owned) in code order, after tags of the same code.
  void Add(const tiff_tag* tag);

  uint32_t EntryCount() const { return fEntries; }
  const tiff_tag* Entry(uint32_t index) const { return fTag[index]; }

  void SetChained(uint32_t offset) { fChained = offset; }

  // Forgets every entry (the tags are not owned).
  void ClearEntries() { fEntries = 0; }

  // 0 when empty; else the entry table, the link and the even-padded
  // values larger than 4 bytes.
  uint32_t Size() const;

  // Writes nothing when empty.
  void Put(dng_stream& stream, uint32_t offsetsBase = offsetsRelativeToStream,
           uint32_t explicitBase = 0) const;

 private:
  uint32_t fEntries = 0;
  const tiff_tag* fTag[kMaxEntries] = {};
  uint32_t fChained = 0;
};

// The structural tags of one image directory. The tile offsets and byte
// counts are filled by the image writer before the directory is written.
class dng_basic_tag_set {
 public:
  dng_basic_tag_set(dng_tiff_directory& directory, const dng_ifd& info);
  virtual ~dng_basic_tag_set();

  dng_basic_tag_set(const dng_basic_tag_set&) = delete;
  dng_basic_tag_set& operator=(const dng_basic_tag_set&) = delete;

  uint32_t TileCount() const { return fTileCount; }
  void SetTileOffset(uint32_t index, uint32_t offset) {
    fTileData[index] = offset;
  }
  void SetTileByteCount(uint32_t index, uint32_t count) {
    fTileData[fTileCount + index] = count;
  }

 private:
  uint32_t fTileCount = 0;
  std::vector<uint32_t> fTileData;  // offsets, then byte counts

  uint16_t fBitsPerSample[4] = {};
  uint16_t fExtraSamples[4] = {};
  uint16_t fSampleFormat[4] = {};
  uint16_t fSubTileBlockSize[2] = {};

  std::vector<std::unique_ptr<tiff_tag>> fTags;
};
