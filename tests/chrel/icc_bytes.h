// Small ICC profiles made byte by byte for the profile tests: a header, a
// tag table and tag elements, with helpers for the text and XYZ elements
// and for reading the shared real profiles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace chreltest {

using Bytes = std::vector<uint8_t>;

// Packs four characters with the first in the top byte, so Put32 writes them in reading order:
// "RGB " becomes 0x52474220. The array type accepts only a four-character literal plus its NUL,
// and the uint8_t casts stop characters of 0x80 and above from sign-extending.
constexpr uint32_t Sig(const char (&t)[5]) {
  return (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) |
         (uint32_t(uint8_t(t[2])) << 8) | uint32_t(uint8_t(t[3]));
}

inline void Put32(Bytes& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
}
// Only the low 16 bits are written; anything above them is dropped.
inline void Put16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v >> 8));
  b.push_back(uint8_t(v));
}
// Overwrites bytes that already exist and never grows the vector; at() throws std::out_of_range
// when the field would run past the end.
inline void Set32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.at(at + i) = uint8_t(v >> (24 - 8 * i));
}
inline uint32_t Get32(const Bytes& b, size_t at) {
  return (uint32_t(b.at(at)) << 24) | (uint32_t(b.at(at + 1)) << 16) |
         (uint32_t(b.at(at + 2)) << 8) | b.at(at + 3);
}

struct TestTag {
  uint32_t signature;
  Bytes data;
  // The index must be lower than this tag's own, because BuildProfile copies an offset and size it
  // has already worked out. The tag's own data is then ignored.
  int shareWith = -1;  // index of an earlier tag whose element it uses
};

struct TestHeader {
  uint32_t version = 0x02100000;
  uint32_t deviceClass = Sig("mntr");
  uint32_t space = Sig("RGB ");
  uint32_t pcs = Sig("XYZ ");
  uint32_t platform = Sig("APPL");
};

// Elements follow the table in order, each at a multiple of four.
inline Bytes BuildProfile(const std::vector<TestTag>& tags,
                          const TestHeader& h = {}) {
  // Header fields not set below stay zero, among them the rendering intent at 64 and the profile
  // ID at 84.
  Bytes b(128, 0);
  Set32(b, 4, Sig("test"));
  Set32(b, 8, h.version);
  Set32(b, 12, h.deviceClass);
  Set32(b, 16, h.space);
  Set32(b, 20, h.pcs);
  b[24] = 0x07, b[25] = 0xE5, b[27] = 1, b[29] = 2;  // 2021-01-02
  Set32(b, 36, Sig("acsp"));
  Set32(b, 40, h.platform);
  // The D50 illuminant as s15Fixed16 numbers: 0xF6D6 / 65536 = 0.9642, then 1.0, then 0xD32D /
  // 65536 = 0.8249.
  Set32(b, 68, 0x0000F6D6);
  Set32(b, 72, 0x00010000);
  Set32(b, 76, 0x0000D32D);
  Put32(b, uint32_t(tags.size()));
  const size_t table = b.size();
  // The whole table is reserved before any element is appended, so element offsets are final when
  // taken. With nine tags it runs from 132 to 240, where the first element starts.
  b.resize(table + 12 * tags.size());
  std::vector<uint32_t> offsets(tags.size()), sizes(tags.size());
  for (size_t i = 0; i < tags.size(); ++i) {
    if (tags[i].shareWith >= 0) {
      offsets[i] = offsets[size_t(tags[i].shareWith)];
      sizes[i] = sizes[size_t(tags[i].shareWith)];
    } else {
      while (b.size() % 4) b.push_back(0);
      offsets[i] = uint32_t(b.size());
      // The size is the element's own length; the padding that follows it is not counted.
      sizes[i] = uint32_t(tags[i].data.size());
      b.insert(b.end(), tags[i].data.begin(), tags[i].data.end());
    }
    Set32(b, table + 12 * i, tags[i].signature);
    Set32(b, table + 12 * i + 4, offsets[i]);
    Set32(b, table + 12 * i + 8, sizes[i]);
  }
  while (b.size() % 4) b.push_back(0);
  // Written last, since the total includes the final padding.
  Set32(b, 0, uint32_t(b.size()));
  return b;
}

// textDescriptionType: ASCII with its NUL, optional UTF-16BE with its NUL,
// an empty ScriptCode part.
inline Bytes DescElement(const std::string& ascii,
                         const std::u16string& unicode = u"") {
  Bytes b;
  Put32(b, Sig("desc"));
  Put32(b, 0);
  Put32(b, uint32_t(ascii.size() + 1));
  b.insert(b.end(), ascii.begin(), ascii.end());
  b.push_back(0);
  Put32(b, 0);
  // The count is in UTF-16 units including the NUL, not in bytes. An empty string has count 0 and
  // no NUL.
  Put32(b, unicode.empty() ? 0 : uint32_t(unicode.size() + 1));
  if (!unicode.empty()) {
    for (char16_t c : unicode) Put16(b, c);
    Put16(b, 0);
  }
  // The ScriptCode part has a fixed length whatever it holds: a two-byte code, a one-byte count
  // and 67 bytes of text.
  Put16(b, 0);
  b.push_back(0);
  b.resize(b.size() + 67, 0);
  return b;
}

struct MlucRecord {
  const char* language;  // two letters
  const char* country;
  std::u16string text;
};

inline Bytes MlucElement(const std::vector<MlucRecord>& records) {
  Bytes b;
  Put32(b, Sig("mluc"));
  Put32(b, 0);
  Put32(b, uint32_t(records.size()));
  Put32(b, 12);
  // Text offsets count from the start of the element: 16 bytes of head, then 12 per record, so
  // with two records the first text is at 40.
  uint32_t at = 16 + 12 * uint32_t(records.size());
  for (const MlucRecord& r : records) {
    Put16(b, (uint8_t(r.language[0]) << 8) | uint8_t(r.language[1]));
    Put16(b, (uint8_t(r.country[0]) << 8) | uint8_t(r.country[1]));
    // Lengths are in bytes and the texts carry no NUL.
    Put32(b, uint32_t(2 * r.text.size()));
    Put32(b, at);
    at += uint32_t(2 * r.text.size());
  }
  // The texts must follow in the same order as the records, because the offsets above were handed
  // out in that order.
  for (const MlucRecord& r : records)
    for (char16_t c : r.text) Put16(b, c);
  return b;
}

inline Bytes TextElement(const std::string& text) {
  Bytes b;
  Put32(b, Sig("text"));
  Put32(b, 0);
  b.insert(b.end(), text.begin(), text.end());
  b.push_back(0);
  return b;
}

// Takes raw s15Fixed16 values, so 0x10000 is 1.0; negative values are stored as two's complement.
inline Bytes XYZElement(int32_t x, int32_t y, int32_t z) {
  Bytes b;
  Put32(b, Sig("XYZ "));
  Put32(b, 0);
  Put32(b, uint32_t(x));
  Put32(b, uint32_t(y));
  Put32(b, uint32_t(z));
  return b;
}

inline Bytes SigElement(uint32_t type, uint32_t value) {
  Bytes b;
  Put32(b, type);
  Put32(b, 0);
  Put32(b, value);
  return b;
}

// A plain RGB matrix profile: description, copyright, white, primaries and
// one shared gamma curve.
inline std::vector<TestTag> MatrixTags(const std::string& description) {
  Bytes curve;
  Put32(curve, Sig("curv"));
  Put32(curve, 0);
  // A count of one makes the entry a u8Fixed8 gamma rather than a table: 0x0233 / 256 is about
  // 2.2.
  Put32(curve, 1);
  Put16(curve, 0x0233);
  // The green and blue curves name index 6, the red curve, so a tag inserted before it means
  // changing both numbers. The three primaries add up to the white point to within 12 / 65536.
  return {{Sig("desc"), DescElement(description)},
          {Sig("cprt"), TextElement("No copyright")},
          {Sig("wtpt"), XYZElement(0xF6D6, 0x10000, 0xD32D)},
          {Sig("rXYZ"), XYZElement(0x6FA2, 0x38F5, 0x0390)},
          {Sig("gXYZ"), XYZElement(0x6294, 0xB785, 0x18DA)},
          {Sig("bXYZ"), XYZElement(0x24A0, 0x0F84, 0xB6CF)},
          {Sig("rTRC"), curve},
          {Sig("gTRC"), {}, 6},
          {Sig("bTRC"), {}, 6}};
}

// An 'mft1' element of three inputs and outputs whose tables and 2 x 2 x 2
// grid are all the identity.
inline Bytes IdentityMft1() {
  Bytes b;
  Put32(b, Sig("mft1"));
  Put32(b, 0);
  // Three inputs, three outputs, two grid points per axis and a padding byte.
  b.insert(b.end(), {3, 3, 2, 0});
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) Put32(b, r == c ? 0x10000 : 0);
  for (int k = 0; k < 3; ++k)
    for (int j = 0; j < 256; ++j) b.push_back(uint8_t(j));
  // The first channel varies slowest, as the format requires; node (1, 0, 1) stores 255, 0, 255.
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j)
      for (int k = 0; k < 2; ++k)
        b.insert(b.end(),
                 {uint8_t(i * 255), uint8_t(j * 255), uint8_t(k * 255)});
  for (int k = 0; k < 3; ++k)
    for (int j = 0; j < 256; ++j) b.push_back(uint8_t(j));
  return b;
}

inline std::string SharedIccPath(const std::string& name) {
  return std::string(TW_SHARED_DATA_DIR) + "/icc/" + name;
}

// A file that cannot be opened yields an empty vector, not an error.
inline Bytes ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in),
               std::istreambuf_iterator<char>());
}

}  // namespace chreltest
