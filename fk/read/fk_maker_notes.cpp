/*
 * Confines reads to one tag's value and supplies small helpers for the maker parsers. Typed reads
 * go through SeekTo, which checks the range and positions the shared stream, so they can come in
 * any order but move the stream for everyone else using it. ReadCornerWords does neither and reads
 * from where the stream stands.
 */
#include "fk/read/fk_maker_notes.h"

#include "dng/base/dng_exceptions.h"
#include "dng/io/dng_tag_types.h"
#include "fk/read/fk_exif.h"

fk_tag_value::fk_tag_value(dng_stream& stream, uint64_t offset,
                           uint32_t tagType, uint32_t count)
    : fk_tag_value(stream, offset, uint64_t(count) * TagTypeByteSize(tagType)) {
}

void fk_tag_value::SeekTo(uint64_t at, uint64_t bytes) {
  if (!Has(at, bytes)) ThrowEndOfFile();
  fStream.SeekForReading(fOffset + at);
}

uint8_t fk_tag_value::Byte(uint64_t at) {
  SeekTo(at, 1);
  return fStream.ReadU8();
}

uint16_t fk_tag_value::U16(uint64_t at) {
  SeekTo(at, 2);
  return fStream.ReadU16();
}

uint32_t fk_tag_value::U32(uint64_t at) {
  SeekTo(at, 4);
  return fStream.ReadU32();
}

float fk_tag_value::F32(uint64_t at) {
  SeekTo(at, 4);
  return fStream.ReadReal32();
}

void fk_tag_value::Bytes(uint64_t at, void* data, uint32_t count) {
  SeekTo(at, count);
  fStream.ReadBytes(data, count);
}

std::vector<uint8_t> fk_tag_value::Head(uint32_t limit) {
  // The smaller of the two never exceeds limit, so the narrowing cast loses nothing.
  const uint32_t count = uint32_t(fSize < limit ? fSize : limit);
  std::vector<uint8_t> bytes(count);
  if (count != 0) Bytes(0, bytes.data(), count);
  return bytes;
}

dng_vector NeutralVector(double red, double green, double blue) {
  dng_vector v(3);
  v[0] = red;
  v[1] = green;
  v[2] = blue;
  return v;
}

bool IsEmptyOrZeros(const char* text) {
  while (*text == '0') ++text;
  return *text == 0;
}

dng_rect_int32 ReadCornerWords(dng_stream& stream) {
  const int32_t left = stream.ReadU16();
  const int32_t top = stream.ReadU16();
  const int32_t right = stream.ReadU16();
  const int32_t bottom = stream.ReadU16();
  // The words arrive left first, while the rectangle takes top first.
  return dng_rect_int32(top, left, bottom, right);
}
