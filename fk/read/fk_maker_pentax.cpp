// Pentax maker notes (parent 0x30013; also the maker note a Pentax or
// Samsung DNG keeps in its private data) and Samsung maker notes (0x30017).

#include <cmath>
#include <cstdio>

#include "dng/io/dng_parse_utils.h"
#include "dng/io/dng_stream.h"
#include "dng/io/dng_tag_codes.h"
#include "dng/io/dng_tag_types.h"
#include "fk/read/fk_exif.h"
#include "fk/read/fk_maker_notes.h"
#include "fk/read/fk_maker_tables.h"
#include "fk/read/fk_shared.h"

namespace {

// The *ist D to the K-x: APS-C bodies whose 35 mm focal length the lens
// tells.
constexpr uint32_t kFirstPentaxAPSC = 233;
constexpr uint32_t kLastPentaxAPSC = 247;

// Compared with fCameraIndex when the lens code is 0, to pick the lens built into these two
// bodies.
constexpr uint32_t kSamsungEX1 = 263;
constexpr uint32_t kSamsungWB2000 = 267;

// Series numbers whose lenses are in the 645 table.
bool Is645Series(uint32_t series) { return series == 11 || series == 13; }

// Asks for a denominator of 10, which is fine enough for lens figures such as f/5.6 (56/10).
dng_ratio_u32 Tenths(double x) {
  dng_ratio_u32 r;
  r.AssignReal64(x, 10);
  return r;
}

// A lens-table row, from either table.
struct PentaxLensRow {
  // Points into the lens table, so a row holds no copy of the name.
  const char* fName = nullptr;
  // Shortest and longest focal length, then the F-number at each; the same order as fLensInfo, so
  // the entries can be copied by index.
  double fNumbers[4] = {};
  // Set for rows of the 645 table. ApplyPentaxLensType takes no focal length from those.
  bool f645 = false;
};

// Finds the first row that has this lens code and whose shortest focal length `accept` approves.
// `row` is written on success and left as it was on failure.
template <typename Match>
bool FindPentaxLens(uint32_t series, uint32_t number, Match accept,
                    PentaxLensRow& row) {
  // Series 11 and 13 share one table that is searched by number alone, and a miss there ends the
  // search without trying the other table.
  if (Is645Series(series)) {
    for (const fk_numbered_lens& lens : Pentax645LensTable()) {
      if (lens.fNumber != number || !accept(lens.fShortest)) continue;
      row = {lens.fName,
             {lens.fShortest, lens.fLongest, lens.fFNumberShortest,
              lens.fFNumberLongest},
             true};
      return true;
    }
    return false;
  }
  // Room for two ten-digit numbers, the space and the terminator, 22 bytes in all. The text must
  // keep the form of the table's keys, such as "4 2".
  char key[24];
  std::snprintf(key, sizeof(key), "%u %u", series, number);
  dng_utf8_string wanted;
  wanted.AssignText(key);
  for (const fk_pentax_lens& lens : PentaxLensTable()) {
    // A row that `accept` turns down does not end the search, so a later row with the same key can
    // still match.
    if (!wanted.EqualsText(lens.fKey) || !accept(lens.fShortest)) continue;
    row = {lens.fName,
           {lens.fShortest, lens.fLongest, lens.fFNumberShortest,
            lens.fFNumberLongest},
           false};
    return true;
  }
  return false;
}

// Distance in metres the 645D's lens information gives for byte 27 of the
// 120 mm macro lens; 0 for other bytes.
double MacroDistance(uint8_t b) {
  switch (b) {
    case 0x85:
      return 1.2;
    case 0x8B:
      return 0.65;
    case 0x8F:
      return 0.5;
    case 0x93:
      return 0.45;
    case 0x95:
      return 0.42;
    case 0x97:
      return 0.407;
    case 0x99:
      return 0.4;
    default:
      // Zero makes the caller fall back on CodedDistance.
      return 0.0;
  }
}

// The 645D's coded focus distance of byte 15, in metres.
double CodedDistance(uint8_t b) {
  static const int kBase[8] = {5, 4, 6, 7, 2, 3, 1, 0};
  // The low three bits pick the base exponent. Bits 3 to 7 then add 0.5, 1, 2, 4 and 8 to a sum
  // that starts at -5. For 0x50 the base is 5, bits 4 and 6 add 1 + 4, the sum is 0 and the
  // distance is 2^(5/2), about 5.66 m.
  const double base = kBase[b & 7];
  double sum = -5.0;
  for (int i = 3; i <= 7; ++i) {
    if (b & (1 << i)) sum += std::pow(2.0, i - 4);
  }
  // Sums of -1 or less all count as -1, so small codes share one near distance per base: byte 0
  // gives exponent 4, hence 4 m. The result is above zero for every byte.
  const double exponent = sum > -1.0 ? base + sum : base - 1.0;
  return std::pow(2.0, exponent / 2.0);
}

// A lens name with its fLensInfo entries, held as exact ratios and in the same order: focal range,
// then the F-number at either end.
struct SamsungLens {
  const char* fName;
  dng_ratio_u32 fInfo[4];
};

}  // namespace

// Fills the lens ID, the name and the focal range from the two-number lens code, leaving alone
// whatever is already set. The table is searched twice, since the row that gives the name may have
// no focal lengths; the second search skips such rows and can settle on another row with the same
// code.
void fk_shared::ApplyPentaxLensType(fk_exif& exif, uint32_t series,
                                    uint32_t number) {
  char key[24];
  std::snprintf(key, sizeof(key), "%u %u", series, number);
  if (exif.fLensID.IsEmpty()) exif.fLensID.AssignText(key);

  PentaxLensRow row;
  if (exif.fLensName.IsEmpty() &&
      FindPentaxLens(
          series, number, [](double) { return true; }, row)) {
    exif.fLensName.AssignText(row.fName);
  }

  // A range that is already there also ends the work on the focal length below.
  if (exif.HasLensFocalRange()) return;
  if (!FindPentaxLens(
          series, number, [](double shortest) { return shortest != 0.0; },
          row)) {
    return;
  }
  for (int i = 0; i < 4; ++i) exif.fLensInfo[i] = Tenths(row.fNumbers[i]);
  // Equal ends mean a fixed focal length, the one case where the lens alone tells the focal length
  // used. A zoom such as 18-55 leaves it open.
  if (row.f645 || row.fNumbers[0] != row.fNumbers[1]) return;
  if (exif.fFocalLength.d != 0) return;
  exif.fFocalLength = exif.fLensInfo[0];
  // The factor 1.5 holds for the APS-C bodies in this index range. The result is rounded to the
  // nearest millimetre: 50 mm gives 75, and 35 mm gives 52.5, stored as 53.
  if (exif.fFocalLengthIn35mmFilm == 0 && fCameraIndex >= kFirstPentaxAPSC &&
      fCameraIndex <= kLastPentaxAPSC) {
    exif.fFocalLengthIn35mmFilm =
        uint32_t(std::floor(exif.fFocalLength.AsReal64() * 1.5 + 0.5));
  }
}

// Handles one tag per call and returns true when the tag is consumed. Type and count are checked
// before anything is read, so a tag of another shape changes no field and returns false.
bool fk_shared::ParsePentaxMakerNote(dng_stream& stream, fk_exif& exif,
                                     uint32_t tagCode, uint32_t tagType,
                                     uint32_t tagCount, uint64_t tagOffset) {
  switch (tagCode) {
    case 3:  // preview length
      if (tagType != ttLong || tagCount != 1) return false;
      fPreviewLength = stream.ReadU32();
      return true;
    case 4:  // preview start
      if (tagType != ttLong || tagCount != 1) return false;
      fPreviewOffset = stream.ReadU32();
      return true;
    case 56: {  // image area offset
      if (tagCount != 2 || TagTypeByteSize(tagType) == 0) return false;
      // The file stores left before top, so the order of these two reads matters.
      fActiveArea.l = stream.ReadTypedInt32(tagType);
      fActiveArea.t = stream.ReadTypedInt32(tagType);
      return true;
    }
    case 57: {  // raw image size
      if (tagCount != 2 || TagTypeByteSize(tagType) == 0) return false;
      const int32_t w = stream.ReadTypedInt32(tagType);
      const int32_t h = stream.ReadTypedInt32(tagType);
      // The tag holds a width and height, so the right and bottom edges build on the corner from
      // tag 56, which has to be read first. Adding in 64 bits avoids signed overflow on extreme
      // values.
      fActiveArea.r = int32_t(int64_t(fActiveArea.l) + w);
      fActiveArea.b = int32_t(int64_t(fActiveArea.t) + h);
      return true;
    }
    case 63: {  // lens type
      // Two to four bytes are accepted, but the lens code is in the first two.
      if (tagType != ttByte || tagCount < 2 || tagCount > 4) return false;
      const uint32_t series = stream.ReadU8();
      const uint32_t number = stream.ReadU8();
      ApplyPentaxLensType(exif, series, number);
      return true;
    }
    case 512:  // black point
      if (tagType != ttShort || tagCount != 4) return false;
      for (double& level : fBlackLevel) level = stream.ReadU16();
      return true;
    case 513: {  // white point
      if (tagType != ttShort || tagCount != 4) return false;
      const double a = stream.ReadU16(), b = stream.ReadU16();
      const double c = stream.ReadU16(), d = stream.ReadU16();
      // A zero level would divide by zero below. The neutral then stays as it was, though the tag
      // still counts as consumed.
      if (a != 0 && b != 0 && c != 0 && d != 0) {
        // The neutral is the inverse of the levels, with the two middle ones averaged: 16384 / (b
        // + c) is 8192 over their mean. Levels 16384, 8192, 8192, 12288 give 0.5, 1, 0.667.
        fCameraNeutral =
            NeutralVector(8192.0 / a, 16384.0 / (b + c), 8192.0 / d);
      }
      return true;
    }
    case 519: {  // lens information of the 645D
      if (tagType != ttUndefined || tagCount != 90) return false;
      if (!exif.fModel.EqualsText("PENTAX 645D")) return false;
      fk_tag_value value(stream, tagOffset, tagType, tagCount);
      double distance = 0.0;
      // Relies on the lens name being set by now, for instance by tag 63. Without it the macro
      // table is passed over and byte 15 decides.
      if (exif.fLensName.EqualsText("smc PENTAX-FA645 MACRO 120mm F4"))
        distance = MacroDistance(value.Byte(27));
      if (distance == 0.0) distance = CodedDistance(value.Byte(15));
      if (distance > 0.0 && !exif.HasFocusDistance()) {
        if (distance >= 65535.0)
          exif.SetFocusDistanceInfinity(false);
        else
          exif.SetFocusDistanceMeters(distance, false);
      }
      return true;
    }
    default:
      return false;
  }
}

// ----------------------------------------------------------------- Samsung

void fk_shared::ApplySamsungLensType(fk_exif& exif, uint32_t w) {
  // Code 0 is no lens ID, though it can still select a built-in lens below.
  if (w != 0 && exif.fLensID.IsEmpty()) {
    char text[16];
    std::snprintf(text, sizeof(text), "%u", w);
    exif.fLensID.AssignText(text);
  }

  static const SamsungLens kEX1 = {
      "Schneider KREUZNACH 3x ZOOM 5.2-15.6mm 1:1.8-2.4 DUAL IS",
      {{52, 10}, {156, 10}, {18, 10}, {24, 10}}};
  static const SamsungLens kWB2000 = {
      "Schneider KREUZNACH 5x VARIOPLAN 4.3-21.5mm 1:2.4-5.8 IS",
      {{43, 10}, {215, 10}, {24, 10}, {58, 10}}};
  static const SamsungLens kLenses[3] = {
      {"Samsung 30mm f/2", {{30, 1}, {30, 1}, {2, 1}, {2, 1}}},
      {"Samsung 18-55 f/3.5-5.6 OIS", {{18, 1}, {55, 1}, {35, 10}, {56, 10}}},
      {"Samsung 50-200mm f/4-5.6 ED OIS",
       {{50, 1}, {200, 1}, {40, 10}, {56, 10}}},
  };

  const SamsungLens* lens = nullptr;
  // Code 0 means the built-in lens on the two compact bodies and nothing on others. Codes 1 to 3
  // index kLenses from zero, and any other code leaves the name and range alone.
  if (w == 0 && fCameraIndex == kSamsungEX1)
    lens = &kEX1;
  else if (w == 0 && fCameraIndex == kSamsungWB2000)
    lens = &kWB2000;
  else if (w >= 1 && w <= 3)
    lens = &kLenses[w - 1];
  if (!lens) return;

  if (exif.fLensName.IsEmpty()) exif.fLensName.AssignText(lens->fName);
  // The four entries are filled together or not at all, so that figures from two sources are not
  // mixed. A nonzero denominator marks an entry as set.
  bool anySet = false;
  for (const dng_ratio_u32& entry : exif.fLensInfo) anySet |= entry.d != 0;
  if (!anySet) {
    for (int i = 0; i < 4; ++i) exif.fLensInfo[i] = lens->fInfo[i];
  }
}

bool fk_shared::ParseSamsungMakerNote(dng_stream& stream, fk_exif& exif,
                                      uint32_t tagCode, uint32_t tagType,
                                      uint32_t tagCount, uint64_t) {
  switch (tagCode) {
    case 0xA001:    // firmware
    case 0xA002:    // serial number
    case 0xA005: {  // lens serial number
      if (tagType != ttAscii || tagCount != 30) return false;
      dng_utf8_string text;
      ParseTagString(stream, pcSamsungMakerNote, tagCode, tagCount, text);
      // A blank string is consumed without touching a field.
      if (text.IsEmpty()) return true;
      if (tagCode == 0xA001 && exif.fFirmware.IsEmpty()) exif.fFirmware = text;
      if (tagCode == 0xA002 && exif.fCameraSerialNumber.IsEmpty())
        exif.fCameraSerialNumber = text;
      // A lens serial number of "0" is taken as none.
      if (tagCode == 0xA005 && !text.EqualsText("0") &&
          exif.fLensSerialNumber.IsEmpty()) {
        exif.fLensSerialNumber = text;
      }
      return true;
    }
    case 0xA003:  // lens type
      if (tagType != ttShort || tagCount != 1) return false;
      ApplySamsungLensType(exif, stream.ReadU16());
      return true;
    case 0xA010: {  // sensor areas
      if (tagType != ttLong || tagCount != 8) return false;
      uint32_t v[8];
      for (uint32_t& x : v) x = stream.ReadU32();
      // The last four words are left, top, right, bottom, while the rectangle takes top before
      // left, hence the swapped indexes. The first four words are read but not used.
      fActiveArea = dng_rect_int32(int32_t(v[5]), int32_t(v[4]), int32_t(v[7]),
                                   int32_t(v[6]));
      return true;
    }
    case 0xA01A: {  // 35 mm focal length in tenths
      if (tagType != ttLong || tagCount != 1) return false;
      // Rounds to the nearest millimetre: 778 is 77.8 mm and becomes 78.
      const uint32_t e = uint32_t(std::floor(stream.ReadU32() * 0.1 + 0.5));
      if (e != 0 && exif.fFocalLengthIn35mmFilm == 0)
        exif.SetFocalLengthIn35mm(e);
      return true;
    }
    case 0xA020:  // keys
      if (tagType != ttLong || tagCount != 11) return false;
      // Tags 0xA021 and 0xA028 subtract the first four keys from their values, so this tag has to
      // be read before them.
      for (int32_t& key : fSamsungKeys) key = int32_t(stream.ReadU32());
      return true;
    case 0xA021: {  // white-balance levels
      if (tagType != ttLong || tagCount != 4) return false;
      double level[4];
      for (int i = 0; i < 4; ++i)
        level[i] =
            double(int32_t(stream.ReadU32() - uint32_t(fSamsungKeys[i])));
      const double r = level[0], b = level[3];
      const double g = (level[1] + level[2]) / 2.0;
      // A zero red or blue level is no balance.
      if (r != 0 && b != 0) {
        // Green is the mean of the two middle levels and is scaled to 1. Levels 2000, 1000, 1000,
        // 1600 give 0.5, 1, 0.625.
        fCameraNeutral = NeutralVector(g / r, 1.0, g / b);
      }
      return true;
    }
    case 0xA028:  // black levels
      if (tagType != ttSLong || tagCount != 4) return false;
      for (int i = 0; i < 4; ++i) {
        // After the key is taken off, the low byte alone is kept, so a level lies between 0 and
        // 255.
        fBlackLevel[i] =
            double((stream.ReadU32() - uint32_t(fSamsungKeys[i])) & 0xFF);
      }
      return true;
    default:
      return false;
  }
}
