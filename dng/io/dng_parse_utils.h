// Checks and value readers shared by every tag parser. The parent and tag
// codes they take are for diagnostics only; no diagnostics are emitted.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dng/base/dng_date_time.h"
#include "dng/base/dng_string.h"
#include "dng/color/dng_matrix.h"

class dng_stream;

// True when `tagType` is one of the allowed types (0 = not given).
[[nodiscard]] bool TagTypeIsOneOf(uint32_t parentCode, uint32_t tagCode,
                                  uint32_t tagType, uint32_t type1,
                                  uint32_t type2 = 0, uint32_t type3 = 0,
                                  uint32_t type4 = 0);

// minCount <= count <= maxCount; a maximum below the minimum is raised to it.
[[nodiscard]] bool TagCountInRange(uint32_t parentCode, uint32_t tagCode,
                                   uint32_t count, uint32_t minCount,
                                   uint32_t maxCount = 0);

[[nodiscard]] bool IsColourImage(uint32_t parentCode, uint32_t tagCode,
                                 uint32_t colorPlanes);
[[nodiscard]] bool IsMainImageIfd(uint32_t parentCode, uint32_t tagCode,
                                  uint32_t newSubFileType);
[[nodiscard]] bool IsRawPhotometric(uint32_t parentCode, uint32_t tagCode,
                                    uint32_t photometric);
[[nodiscard]] bool IsCfaPhotometric(uint32_t parentCode, uint32_t tagCode,
                                    uint32_t photometric);

// End of file unless `count` values of `tagType` lie between the stream's
// position and its end. Checked before anything is sized from the count.
void CheckTagValueInStream(dng_stream& stream, uint32_t tagType,
                           uint32_t count);

// `count` bytes at the position as a string; 0 or all ones empties it.
void ParseTagString(dng_stream& stream, uint32_t parentCode, uint32_t tagCode,
                    uint32_t count, dng_utf8_string& s, bool trimBlanks = true,
                    bool localText = true);

// Two zero-separated strings in one value.
void ParseTagStringPair(dng_stream& stream, uint32_t parentCode,
                        uint32_t tagCode, uint32_t count,
                        dng_utf8_string& first, dng_utf8_string& second);

// An UNDEFINED text with an 8-byte character-code header.
void ParseTagEncodedText(dng_stream& stream, uint32_t parentCode,
                         uint32_t tagCode, uint32_t count, dng_utf8_string& s);

// A 20-byte ASCII date-time; false when the value does not qualify. An
// unset date ("    :  :     :  :  " or zeros) resets the value and answers
// true.
[[nodiscard]] bool ParseTagDateTime(dng_stream& stream, uint32_t parentCode,
                                    uint32_t tagCode, uint32_t tagType,
                                    uint32_t tagCount,
                                    dng_calendar_time& dateTime);

// rows x columns values read row by row; false when the count differs or
// the shape is outside 1..4 x 1..4.
[[nodiscard]] bool ParseTagMatrix(dng_stream& stream, uint32_t parentCode,
                                  uint32_t tagCode, uint32_t tagType,
                                  uint32_t tagCount, uint32_t rows,
                                  uint32_t columns, dng_matrix& m);

[[nodiscard]] bool ParseTagVector(dng_stream& stream, uint32_t parentCode,
                                  uint32_t tagCode, uint32_t tagType,
                                  uint32_t tagCount, uint32_t entries,
                                  dng_vector& v);

// A list of owned strings for the metadata parsers.
class dng_utf8_string_list {
 public:
  dng_utf8_string_list() = default;
  ~dng_utf8_string_list() { Clear(); }
  dng_utf8_string_list(const dng_utf8_string_list&) = delete;
  dng_utf8_string_list& operator=(const dng_utf8_string_list&) = delete;

  uint32_t Count() const { return uint32_t(fList.size()); }
  const dng_utf8_string& operator[](uint32_t index) const {
    return *fList[index];
  }
  dng_utf8_string& operator[](uint32_t index) { return *fList[index]; }

  // Capacity becomes max(n, 2 x capacity) when below n.
  void Reserve(uint32_t n);
  void InsertAt(uint32_t index, const dng_utf8_string& s);
  void Append(const dng_utf8_string& s) { InsertAt(Count(), s); }
  bool Contains(const dng_utf8_string& s) const;
  void Clear();

 private:
  std::vector<std::unique_ptr<dng_utf8_string>> fList;
};
