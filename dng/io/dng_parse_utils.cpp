/*
 * Turns raw tag values into strings, dates, matrices and vectors, and answers the small type and
 * count questions the tag parsers ask first. The string readers confirm that the bytes exist
 * before they size a buffer from a count, then convert a zero-terminated copy. The date, matrix
 * and vector readers instead refuse an unsuitable type or count by returning false. Values are
 * read from the stream's current position, so the caller must have moved it to the value.
 */
#include "dng/io/dng_parse_utils.h"

#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_memory.h"
#include "dng/io/dng_stream.h"
#include "dng/io/dng_tag_types.h"
#include "dng/io/dng_tag_values.h"

bool TagTypeIsOneOf(uint32_t, uint32_t, uint32_t tagType, uint32_t type1,
                    uint32_t type2, uint32_t type3, uint32_t type4) {
  return tagType == type1 || tagType == type2 || tagType == type3 ||
         tagType == type4;
}

bool TagCountInRange(uint32_t, uint32_t, uint32_t count, uint32_t minCount,
                     uint32_t maxCount) {
  // With the default maximum of 0 the count must equal minCount: a minimum of 3 accepts just 3.
  if (maxCount < minCount) maxCount = minCount;
  return count >= minCount && count <= maxCount;
}

bool IsColourImage(uint32_t, uint32_t, uint32_t colorPlanes) {
  return colorPlanes > 1;
}

bool IsMainImageIfd(uint32_t, uint32_t, uint32_t newSubFileType) {
  return newSubFileType == sfMainImage;
}

bool IsRawPhotometric(uint32_t, uint32_t, uint32_t photometric) {
  return photometric == piCFA || photometric == piLinearRaw;
}

bool IsCfaPhotometric(uint32_t, uint32_t, uint32_t photometric) {
  return photometric == piCFA;
}

void CheckTagValueInStream(dng_stream& stream, uint32_t tagType,
                           uint32_t count) {
  // The 64-bit product keeps a huge count from wrapping to a small size that would pass the check.
  const uint64_t bytes = uint64_t(count) * TagTypeByteSize(tagType);
  const uint64_t length = stream.TotalLength();
  const uint64_t position = stream.Position();
  if (position > length || bytes > length - position) ThrowEndOfFile();
}

namespace {

// `count` bytes from the stream plus a terminating zero; the bytes are
// known to be present before the buffer is sized.
void ReadTerminated(dng_stream& stream, uint32_t count,
                    dng_owned_buffer& buffer) {
  CheckTagValueInStream(stream, ttByte, count);
  // A count of 0xFFFFFFFF would wrap to 0 here; the callers rule it out or pass a smaller count.
  buffer.Reallocate(count + 1);
  char* text = buffer.Buffer_char();
  stream.ReadBytes(text, count);
  text[count] = 0;
}

}  // namespace

void ParseTagString(dng_stream& stream, uint32_t, uint32_t, uint32_t count,
                    dng_utf8_string& s, bool trimBlanks, bool localText) {
  if (count == 0 || count == 0xFFFFFFFFu) {
    s.Clear();
    return;
  }
  dng_owned_buffer buffer;
  ReadTerminated(stream, count, buffer);
  if (localText)
    s.AssignLocalText(buffer.Buffer_char());
  else
    s.AssignText(buffer.Buffer_char());
  if (trimBlanks) s.StripTrailingSpaces();
}

void ParseTagStringPair(dng_stream& stream, uint32_t, uint32_t, uint32_t count,
                        dng_utf8_string& first, dng_utf8_string& second) {
  if (count == 0 || count == 0xFFFFFFFFu) {
    first.Clear();
    second.Clear();
    return;
  }
  dng_owned_buffer buffer;
  ReadTerminated(stream, count, buffer);
  const char* text = buffer.Buffer_char();

  first.AssignLocalText(text);
  second.Clear();
  // Looks for the first zero that follows a non-zero byte. For the six bytes "AB\0CD\0" it stops
  // at j = 2 and the second string starts at 3. The bound leaves at least one byte after the
  // separator, so a value with a single terminated string gives an empty second one.
  for (uint32_t j = 1; j + 1 < count; ++j) {
    if (text[j] == 0 && text[j - 1] != 0) {
      second.AssignLocalText(text + j + 1);
      break;
    }
  }
  first.StripTrailingSpaces();
  second.StripTrailingSpaces();
}

void ParseTagEncodedText(dng_stream& stream, uint32_t, uint32_t, uint32_t count,
                         dng_utf8_string& s) {
  if (count < 8) {
    s.Clear();
    return;
  }
  CheckTagValueInStream(stream, ttByte, count);

  char header[8];
  stream.ReadBytes(header, 8);
  // Upper-casing makes the comparison ignore case, so "Ascii" matches too.
  for (char& c : header) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
  const uint32_t textBytes = count - 8;

  // Eight bytes take in the literal's own terminating zero, so the last header byte must be 0.
  if (std::memcmp(header, "UNICODE", 8) == 0) {
    // An odd last byte is ignored: 7 bytes give 3 units.
    const uint32_t units = textBytes / 2;
    dng_owned_buffer buffer(uint32_t((uint64_t(units) + 1) * 2));
    char16_t* text = static_cast<char16_t*>(buffer.Buffer());
    for (uint32_t i = 0; i < units; ++i) text[i] = char16_t(stream.ReadU16());
    text[units] = 0;
    s.AssignUtf16(text);
  } else {
    dng_owned_buffer buffer;
    ReadTerminated(stream, textBytes, buffer);
    const char* text = buffer.Buffer_char();
    if (std::memcmp(header, "ASCII\0\0\0", 8) == 0) {
      s.AssignLocalText(text);
    } else if (std::memcmp(header, "JIS\0\0\0\0\0", 8) == 0) {
      s.AssignJisOrAscii(text);
    } else {
      // With an unknown header the text is kept just when its bytes up to the first zero are
      // printable ASCII (32 to 126); otherwise the result is empty.
      bool printable = true;
      for (const char* p = text; *p; ++p) {
        const uint8_t c = uint8_t(*p);
        if (c < 32 || c > 126) {
          printable = false;
          break;
        }
      }
      if (printable)
        s.AssignLocalText(text);
      else
        s.Clear();
    }
  }
  s.StripTrailingSpaces();
}

bool ParseTagDateTime(dng_stream& stream, uint32_t, uint32_t, uint32_t tagType,
                      uint32_t tagCount, dng_calendar_time& dateTime) {
  // A longer value qualifies too, but just its first 20 bytes are read.
  if (tagType != ttAscii || tagCount < 20) return false;

  char text[21];
  stream.ReadBytes(text, 20);
  text[20] = 0;

  if (dateTime.ParseText(text)) return true;

  // Cleared before the check, so text that is neither a date nor blank returns false with the old
  // value gone.
  dateTime.Clear();
  for (const char* p = text; *p; ++p) {
    if (*p != ' ' && *p != '0' && *p != ':') return false;
  }
  return true;
}

bool ParseTagMatrix(dng_stream& stream, uint32_t, uint32_t, uint32_t tagType,
                    uint32_t tagCount, uint32_t rows, uint32_t columns,
                    dng_matrix& m) {
  if (rows < 1 || rows > 4 || columns < 1 || columns > 4) return false;
  // The shape was limited to 4 x 4 first, so this product cannot overflow.
  if (tagCount != rows * columns) return false;
  // Values go to a temporary, so a read that throws halfway leaves `m` as it was.
  dng_matrix temp(rows, columns);
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = 0; c < columns; ++c)
      temp[r][c] = stream.ReadTypedReal64(tagType);
  m = temp;
  return true;
}

bool ParseTagVector(dng_stream& stream, uint32_t, uint32_t, uint32_t tagType,
                    uint32_t tagCount, uint32_t entries, dng_vector& v) {
  if (entries < 1 || entries > 4 || tagCount != entries) return false;
  dng_vector temp(entries);
  for (uint32_t i = 0; i < entries; ++i)
    temp[i] = stream.ReadTypedReal64(tagType);
  v = temp;
  return true;
}

void dng_utf8_string_list::Reserve(uint32_t n) {
  if (fList.capacity() >= n) return;
  // Doubling keeps repeated appends cheap: a capacity of 4 asked for 5 becomes 8.
  const size_t grown = 2 * fList.capacity();
  try {
    fList.reserve(grown > n ? grown : n);
  } catch (const std::bad_alloc&) {
    ThrowOutOfMemory();
  } catch (const std::length_error&) {
    ThrowOutOfMemory();
  }
}

void dng_utf8_string_list::InsertAt(uint32_t index, const dng_utf8_string& s) {
  if (index > Count()) ThrowProgramError("string list index");
  // Room is made first, so the insert below need not reallocate. `s` may be an entry of this list:
  // the strings live in their own blocks and stay put when the vector grows.
  Reserve(Count() + 1);
  std::unique_ptr<dng_utf8_string> copy(new (std::nothrow) dng_utf8_string(s));
  if (!copy) ThrowOutOfMemory();
  fList.insert(fList.begin() + index, std::move(copy));
}

bool dng_utf8_string_list::Contains(const dng_utf8_string& s) const {
  for (const auto& entry : fList) {
    if (*entry == s) return true;
  }
  return false;
}

void dng_utf8_string_list::Clear() {
  fList.clear();
  // clear() alone would keep the pointer array's capacity.
  fList.shrink_to_fit();
}
