// The remaining makers: Fuji, Casio, Epson, Leica, Mamiya and Phase One
// maker notes, Kodak directories, the Contax raw header and Leaf private
// data.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "dng/io/dng_parse_utils.h"
#include "dng/io/dng_stream.h"
#include "dng/io/dng_tag_codes.h"
#include "dng/io/dng_tag_types.h"
#include "fk/read/fk_exif.h"
#include "fk/read/fk_maker_notes.h"
#include "fk/read/fk_maker_tables.h"
#include "fk/read/fk_shared.h"

namespace {

// EasyShare Z1015 IS, Z980 and Z981 keep one white balance per mode.
constexpr uint32_t kFirstKodakPerModeWB = 132;
// Both ends of the range are included. For these cameras ParseKodakKDCTag picks the balance tag by
// fKodakWBMode.
constexpr uint32_t kLastKodakPerModeWB = 134;

constexpr uint32_t kLeafPrivateData = 34310;

// Leaf records nested deeper than this are not walked.
constexpr int kMaxLeafNesting = 8;
// A record is the mark at byte 0, a 32-byte name at 8, the data size at 48, and the data itself
// from 52.
constexpr uint32_t kLeafHeaderSize = 52;
constexpr uint32_t kLeafRecordMark = 0x504B5453;  // "PKTS"

// Byte-wise containment: the Leica tests are case-sensitive.
bool ModelContains(const fk_exif& exif, const char* text) {
  return std::strstr(exif.fModel.Text(), text) != nullptr;
}

// A plain substring test, so longer model names that contain either text match as well.
bool IsLeicaM(const fk_exif& exif) {
  return ModelContains(exif, "M8") || ModelContains(exif, "M9");
}

}  // namespace

// --------------------------------------------------------------------- Fuji

bool fk_shared::ParseFujiMakerNote(dng_stream& stream, fk_exif& exif,
                                   uint32_t tagCode, uint32_t tagType,
                                   uint32_t tagCount, uint64_t) {
  if (tagCode < 5124 || tagCode > 5127) return false;
  if (tagType != ttRational || tagCount != 1) return false;
  const dng_ratio_u32 value = stream.ReadTypedURatio(tagType);
  // A zero numerator is refused too, so an unknown value does not occupy the entry.
  if (!(value.d != 0 && value.n != 0)) return false;
  // Codes 5124 to 5127 map to entries 0 to 3; the range test at the top keeps the index inside the
  // array.
  dng_ratio_u32& entry = exif.fLensInfo[tagCode - 5124];
  if (entry.d == 0) entry = value;
  return true;
}

// -------------------------------------------------------------------- Casio

bool fk_shared::ParseCasioMakerNote(dng_stream& stream, fk_exif& exif,
                                    uint32_t tagCode, uint32_t tagType,
                                    uint32_t tagCount, uint64_t) {
  if (tagCode != 8226 || tagType != ttLong || tagCount != 1) return false;
  const uint32_t mm = stream.ReadU32();
  if (!exif.HasFocusDistance()) {
    // Readings of 65,535,000 mm or more, 0xFFFFFFFF among them, mean infinity. Others keep their
    // precision as a ratio: 1500 becomes 1500/1000, or 1.5 m.
    if (mm / 1000.0 >= 65535.0)
      exif.SetFocusDistanceInfinity(true);
    else
      exif.SetFocusDistance(dng_ratio_u32(mm, 1000), true);
  }
  return true;
}

// -------------------------------------------------------------------- Epson

bool fk_shared::ParseEpsonMakerNote(dng_stream& stream, fk_exif&,
                                    uint32_t tagCode, uint32_t tagType,
                                    uint32_t tagCount, uint64_t tagOffset) {
  switch (tagCode) {
    case 640:  // preview
      fPreviewOffset = tagOffset;
      fPreviewLength = tagCount;
      return true;
    case 1025:  // black levels
      // A type without a known byte size is refused before the typed reads.
      if (tagCount != 4 || TagTypeByteSize(tagType) == 0) return false;
      for (double& level : fBlackLevel) level = stream.ReadTypedReal64(tagType);
      return true;
    case 3712: {  // colour data
      // The minimum of 100 bytes covers the two words read at 48 and 50.
      if (tagType != ttUndefined || tagCount < 100) return false;
      fk_tag_value value(stream, tagOffset, tagType, tagCount);
      const double e = value.U16(48);
      const double v = value.U16(50);
      // Zero levels are no balance (and would divide by zero).
      if (e == 0 || v == 0) return true;
      // Each level is scaled by a fixed factor before it is inverted: 256 in both gives about
      // 0.465 for red and 0.612 for blue.
      fCameraNeutral =
          NeutralVector(256.0 / (e * 2.1484375), 1.0, 256.0 / (v * 1.6328125));
      return true;
    }
    default:
      return false;
  }
}

// -------------------------------------------------------------------- Leica

bool fk_shared::ParseLeicaMakerNote(dng_stream& stream, fk_exif& exif,
                                    uint32_t tagCode, uint32_t tagType,
                                    uint32_t tagCount, uint64_t) {
  switch (tagCode) {
    case 771:  // lens name
      if (!ModelContains(exif, "S2")) return false;
      return SetLensNameFromTag(stream, exif, pcLeicaMakerNote, tagCode,
                                tagType, tagCount, true, nullptr);

    case 772: {  // focus distance in millimetres
      if (!ModelContains(exif, "S2") || tagCount < 1) return false;
      const uint32_t f = stream.ReadU16();
      // No distance, or one already on record: the tag is consumed without changing anything.
      if (f == 0 || exif.HasFocusDistance()) return true;
      if (f == 0xFFFF)
        exif.SetFocusDistanceInfinity(false);
      else
        exif.SetFocusDistanceMeters(f * 0.001, false);
      return true;
    }

    case 784:
    case 13317: {  // lens type
      if (tagType != ttLong || tagCount != 1 || !IsLeicaM(exif)) return false;
      // The low two bits are dropped before the lookup, so raw values 28 to 31 all mean lens
      // number 7.
      const uint32_t number = stream.ReadU32() >> 2;
      for (const fk_numbered_lens& lens : LeicaMLensTable()) {
        // The first entry with this number wins, and a number that is not in the table stores
        // nothing. ID and name are filled independently, each only if still empty.
        if (lens.fNumber != number) continue;
        if (exif.fLensID.IsEmpty()) {
          char text[16];
          std::snprintf(text, sizeof(text), "%u", number);
          exif.fLensID.AssignText(text);
        }
        if (exif.fLensName.IsEmpty()) exif.fLensName.AssignText(lens.fName);
        break;
      }
      return false;
    }

    case 787:
    case 13318: {  // aperture
      if (tagCount != 1 || !IsLeicaM(exif)) return false;
      // Signed and unsigned ratios are both accepted, and a zero denominator is refused before the
      // division. The number is handed on as an APEX value, not as an f-number.
      double apex = 0;
      if (tagType == ttSRational) {
        const dng_ratio_s32 v = stream.ReadTypedSRatio(tagType);
        if (v.d == 0) return false;
        apex = v.AsReal64();
      } else if (tagType == ttRational) {
        const dng_ratio_u32 v = stream.ReadTypedURatio(tagType);
        if (v.d == 0) return false;
        apex = v.AsReal64();
      } else {
        return false;
      }
      if (exif.fApertureValue.d == 0) exif.SetApertureValue(apex);
      return false;
    }

    case 1034: {  // focus distance in millimetres
      if (tagType != ttShort || tagCount != 4) return false;
      if (!exif.fModel.EqualsText("LEICA X1")) return false;
      const uint32_t f = stream.ReadU16();
      if (exif.HasFocusDistance()) return false;
      // Both 0xFFFE and 0xFFFF mean infinity; 2500 gives 2.5 m.
      if (f < 0xFFFE)
        exif.SetFocusDistanceMeters(f * 0.001, true);
      else
        exif.SetFocusDistanceInfinity(true);
      return false;
    }

    default:
      return false;
  }
}

// ------------------------------------------------------------------- Mamiya

bool fk_shared::ParseMamiyaMakerNote(dng_stream& stream, fk_exif&,
                                     uint32_t tagCode, uint32_t tagType,
                                     uint32_t tagCount, uint64_t tagOffset) {
  switch (tagCode) {
    case 155: {  // black level
      if (tagType != ttShort || tagCount != 1) return false;
      const uint32_t v = stream.ReadU16();
      // One level serves all four entries; 4096 and above count as no black level and give 0.
      for (double& level : fBlackLevel) level = v < 4096 ? v : 0;
      return true;
    }
    case 162: {  // white-balance setting
      if (tagType != ttShort || tagCount != 1) return false;
      const uint32_t v = stream.ReadU16();
      // The two accepted ranges match the two parts of the table in tag 178. Any other number
      // falls back to setting 0 and leaves the tag unconsumed.
      if (v <= 8 || (v >= 28 && v <= 100)) {
        fMamiyaWBIndex = v;
        return true;
      }
      fMamiyaWBIndex = 0;
      return false;
    }
    case 163: {  // white-balance shift
      if (tagType != ttShort || tagCount != 1) return false;
      const uint32_t v = stream.ReadU16();
      // The low two bits are the size and bit 2 the sign: 2 gives 2, 5 gives -1 and 6 gives -2.
      int32_t d = int32_t(v & 3);
      if (v & 4) d = -d;
      if (d < -2) d = -3;
      fMamiyaWBShift = d;
      return true;
    }
    case 178: {  // white-balance table
      // At least 2176 bytes are needed, so that the last 16-byte entry, at 2160, fits.
      if (tagType != ttUndefined || tagCount <= 2175) return false;
      uint64_t o = 0;
      // Settings 0 to 8 have seven shifts of 16 bytes, 112 bytes a setting and 1008 in all.
      // Setting 28 follows directly at (28 + 35) * 16 = 1008, and setting 100 lands on 2160. Tags
      // 162 and 163 must have been handled before this one for their values to count.
      if (fMamiyaWBIndex > 8) {
        o = (uint64_t(fMamiyaWBIndex) + 35) * 16;
      } else {
        const int32_t shift = std::clamp(fMamiyaWBShift + 3, 0, 6);
        // The shift -3 to 3 becomes column 0 to 6: setting 2 with shift -1 is 224 + 32 = 256.
        o = uint64_t(fMamiyaWBIndex) * 112 + uint64_t(shift) * 16;
      }
      if (o > 2160) return false;
      fk_tag_value value(stream, tagOffset, tagType, tagCount);
      const double p = value.U32(o), q = value.U32(o + 4);
      const double r = value.U32(o + 8), s = value.U32(o + 12);
      // The two middle numbers are averaged and scaled to 1, so p = 512 with q = r = 256 gives a
      // red neutral of 0.5.
      const double g = (q + r) / 2.0;
      if (p != 0 && s != 0) fCameraNeutral = NeutralVector(g / p, 1.0, g / s);
      return true;
    }
    default:
      return false;
  }
}

// ---------------------------------------------------------------- Phase One

bool fk_shared::ParsePhaseOneMakerNote(dng_stream& stream, fk_exif& exif,
                                       uint32_t tagCode, uint32_t tagType,
                                       uint32_t tagCount, uint64_t tagOffset) {
  // Reads through `value` seek by themselves and throw if the value is too short. The text cases
  // read from the current stream position instead, so no `value` read may come before them.
  fk_tag_value value(stream, tagOffset, tagType, tagCount);
  switch (tagCode) {
    case 258: {  // serial number
      dng_utf8_string text;
      // The type is not checked here, so the length passed is the value's size in bytes, not its
      // count: four longs make 16. It is capped to fit 32 bits.
      ParseTagString(stream, pcPhaseOneMakerNote, tagCode,
                     uint32_t(std::min<uint64_t>(value.Size(), 0xFFFFFFFEu)),
                     text);
      if (exif.fCameraSerialNumber.IsEmpty()) exif.fCameraSerialNumber = text;
      return true;
    }
    case 261: {  // ISO
      const uint32_t v = value.U32(0);
      if (exif.fISOSpeedRatings[0] == 0 && v >= 1 && v <= 32000) exif.SetISO(v);
      return true;
    }
    case 263: {  // white balance
      // Three floats that multiply the channels; the neutral is their inverse, so 2, 1, 1.6 become
      // 0.5, 1, 0.625.
      const double r = value.F32(0), g = value.F32(4), b = value.F32(8);
      // The negated form also turns away NaN.
      if (!(r > 0 && g > 0 && b > 0)) return false;
      fCameraNeutral = NeutralVector(1.0 / r, 1.0 / g, 1.0 / b);
      return true;
    }
    case 275:  // image number
      if (tagType != ttLong) return false;
      if (exif.fImageNumber == dng_exif::kUnset)
        exif.fImageNumber = value.U32(0);
      return true;
    case 1042: {  // lens
      if (tagType != ttUndefined) return false;
      dng_utf8_string text;
      ParseTagString(stream, pcPhaseOneMakerNote, tagCode, tagCount, text);
      // Stripped before the emptiness test, so a name of nothing but spaces is refused and the
      // lens name stays open.
      text.StripLeadingSpaces();
      text.StripTrailingSpaces();
      if (text.IsEmpty()) return false;
      if (exif.fLensName.IsEmpty()) exif.fLensName = text;
      return true;
    }
    default:
      return false;
  }
}

// -------------------------------------------------------------------- Kodak

bool fk_shared::ParseKodakTag(dng_stream& stream, fk_exif& exif,
                              uint32_t tagCode, uint32_t tagType,
                              uint32_t tagCount, uint64_t) {
  if (tagCode == 1009 && tagType == ttAscii) {
    dng_utf8_string text;
    ParseTagString(stream, tcKodakKDCPrivateIFD, tagCode, tagCount, text,
                   false);
    if (text.NotEmpty()) exif.ParseExposureText(text.Text(), true);
    return true;
  }
  if (tagCode == 1020 && tagType == ttShort && tagCount == 1) {
    // Kept for ParseKodakKDCTag, which chooses its balance tag by this mode; tag 0xFA0D there
    // writes the same field.
    fKodakWBMode = stream.ReadU16();
    return true;
  }
  return false;
}

bool fk_shared::ParseKodakKDCTag(dng_stream& stream, fk_exif&, uint32_t tagCode,
                                 uint32_t tagType, uint32_t tagCount,
                                 uint64_t) {
  // Set for any tag that reaches this method, before it is known whether the tag is of use.
  fKodakSeen = true;
  if (tagCode == 0xFA0D) {
    if (tagType != ttByte || tagCount != 1) return false;
    fKodakWBMode = stream.ReadU8();
    return true;
  }

  const bool perMode = fCameraIndex >= kFirstKodakPerModeWB &&
                       fCameraIndex <= kLastKodakPerModeWB;
  uint32_t wanted = 0;
  if (!perMode) {
    wanted = 0xFA12;
  } else {
    // Modes and tags do not run in step: mode 2 uses 0xFA27 and mode 1 uses 0xFA28. The mode has
    // to be known before the balance tags arrive, since a tag that does not match at that moment
    // is dropped.
    switch (fKodakWBMode) {
      case 0:
        wanted = 0xFA25;
        break;
      case 2:
        wanted = 0xFA27;
        break;
      case 1:
        wanted = 0xFA28;
        break;
      case 3:
        wanted = 0xFA29;
        break;
      case 6:
        wanted = 0xFA2A;
        break;
      default:
        return false;
    }
  }
  if (tagCode != wanted || tagType != ttLong || tagCount != 3) return false;
  // Separate declarators keep the three reads in stream order. The middle number is green: 512,
  // 256, 320 give 0.5, 1, 0.8.
  const double a = stream.ReadU32(), b = stream.ReadU32(), c = stream.ReadU32();
  if (a != 0 && b != 0 && c != 0)
    fCameraNeutral = NeutralVector(b / a, 1.0, b / c);
  return false;
}

// ------------------------------------------------------------------- Contax

bool fk_shared::ParseContaxHeader(dng_stream& stream, fk_exif& exif,
                                  uint32_t tagCode, uint32_t tagType,
                                  uint32_t tagCount, uint64_t tagOffset) {
  if (tagCode != pcContaxHeader) return false;
  fk_tag_value value(stream, tagOffset, tagType, tagCount);
  // The header is 120 bytes; a shorter one is not this record.
  if (!value.Has(0, 120)) return false;

  // One byte more than the text, left at zero as its terminator.
  char date[53] = {};
  value.Bytes(0, date, 52);
  // The 52 characters are stored back to front. The terminator is not part of the reversal, and a
  // text that does not parse leaves the date alone.
  std::reverse(date, date + 52);
  dng_calendar_time dateTime;
  if (dateTime.ParseText(date)) exif.fDateTimeOriginal.SetDateTime(dateTime);

  static const uint32_t kISO[13] = {25,  32,  40,  50,  64,  80, 100,
                                    125, 160, 200, 250, 320, 400};
  const uint32_t i = value.U32(52);
  // The bounds test guards the table index: 7 gives ISO 25, 13 gives 100 and 19 gives 400.
  if (i >= 7 && i <= 19) exif.SetISO(kISO[i - 7]);

  // Eight steps to one APEX unit: 56 gives 7, or 1/128 s. Converting to double first lets numbers
  // above 112 go negative, for exposures longer than a second, instead of wrapping around.
  exif.SetShutterSpeedValue((112.0 - double(value.U32(56))) / 8.0);

  const double r = value.U32(60), g1 = value.U32(64);
  const double g2 = value.U32(68), b = value.U32(72);
  if (r != 0 && g1 != 0 && g2 != 0 && b != 0)
    fCameraNeutral = NeutralVector(256.0 / r, 512.0 / (g1 + g2), 256.0 / b);

  const uint32_t program = value.U32(80);
  if (program >= 1 && program <= 4) exif.SetExposureProgram(program);

  const uint32_t flash = value.U32(84);
  if (flash <= 1) exif.SetFlash(flash, 1);

  // Reads a signed ratio from two words; 0xFFFFFFFF counts as -1, which a negative exposure bias
  // needs. On a zero denominator x keeps its old value, so the result must be tested before x is
  // used, as the calls below do.
  auto rational = [&value](uint64_t at, double& x) {
    const double n = int32_t(value.U32(at));
    const double d = int32_t(value.U32(at + 4));
    if (d == 0) return false;
    x = n / d;
    return true;
  };
  double x = 0;
  if (rational(88, x)) exif.SetApertureValue(x);
  if (rational(96, x)) exif.SetExposureBias(x);
  if (rational(104, x)) exif.SetMaxApertureValue(x);
  // The last pair fills bytes 112 to 119, the end of the 120 bytes checked at the start.
  if (rational(112, x)) exif.SetFocalLength(x);
  return true;
}

// --------------------------------------------------------------------- Leaf

bool fk_shared::ParseLeafTag(dng_stream& stream, fk_exif& exif,
                             uint32_t tagCode, uint32_t tagType,
                             uint32_t tagCount, uint64_t tagOffset) {
  if (tagCode != kLeafPrivateData) return false;
  fLeafSeen = true;
  const uint64_t size = uint64_t(tagCount) * TagTypeByteSize(tagType);
  // The end comes from the tag's own size and bounds the whole walk, nested sequences included.
  WalkLeafRecords(stream, exif, tagOffset, tagOffset + size, 0);
  return true;
}

void fk_shared::WalkLeafRecords(dng_stream& stream, fk_exif& exif,
                                uint64_t position, uint64_t end, int depth) {
  // Requires the header and at least one byte after it, which also keeps end - data below from
  // going negative.
  while (position + kLeafHeaderSize < end) {
    stream.SeekForReading(position);
    // Without the mark there is no telling where the next record starts, so this sequence ends
    // here.
    if (stream.ReadU32() != kLeafRecordMark) return;

    // The 33rd byte stays zero, so a name that fills all 32 bytes is still terminated.
    char name[33] = {};
    stream.SeekForReading(position + 8);
    stream.ReadBytes(name, 32);
    stream.SeekForReading(position + 48);
    const uint32_t size = stream.ReadU32();
    const uint64_t data = position + kLeafHeaderSize;

    // Only what lies inside the sequence is read.
    const uint64_t inside = std::min<uint64_t>(size, end - data);
    char text[256] = {};
    // Leaves the last byte of text as terminator. Longer data is cut to 255 bytes here, but
    // ApplyLeafRecord also gets the position and full size.
    const uint32_t textBytes = uint32_t(std::min<uint64_t>(inside, 255));
    stream.SeekForReading(data);
    stream.ReadBytes(text, textBytes);

    uint32_t mark = 0;
    if (inside >= 4) {
      stream.SeekForReading(data);
      mark = stream.ReadU32();
    }
    // Data that begins with the mark is itself a sequence. One nested too deep is skipped, and the
    // walk goes on with the record after it.
    if (mark == kLeafRecordMark) {
      // A nested sequence stays inside its parent.
      if (depth + 1 < kMaxLeafNesting)
        WalkLeafRecords(stream, exif, data, std::min(data + size, end),
                        depth + 1);
    } else {
      ApplyLeafRecord(exif, name, text, data, size);
    }
    // Each step moves on by at least the 52 header bytes, so the loop ends even if sizes are 0.
    // The position is kept apart from the stream, which the nested walk moves.
    position = data + size;
  }
}

void fk_shared::ApplyLeafRecord(fk_exif& exif, const char* name,
                                const char* text, uint64_t data,
                                uint32_t size) {
  dng_utf8_string record;
  record.AssignText(name);
  if (record.EqualsText("CaptProf_CCD_valid_rect")) {
    int top = 0, left = 0, bottom = 0, right = 0;
    // The four lines are top, left, bottom, right. An incomplete, empty or inverted area is
    // ignored.
    if (std::sscanf(text, "%d\n%d\n%d\n%d", &top, &left, &bottom, &right) ==
            4 &&
        top >= 0 && top < bottom && left >= 0 && left < right) {
      fActiveArea = dng_rect_int32(top, left, bottom, right);
    }
  } else if (record.EqualsText("NeutObj_neutrals")) {
    int a = 0, r = 0, g = 0, b = 0;
    // The first number is the common divisor of the other three: 1000, 500, 1000, 800 give 0.5, 1,
    // 0.8.
    if (std::sscanf(text, "%d\n%d\n%d\n%d", &a, &r, &g, &b) == 4 && a > 0 &&
        r > 0 && g > 0 && b > 0) {
      fCameraNeutral =
          NeutralVector(double(r) / a, double(g) / a, double(b) / a);
    }
  } else if (record.EqualsText("JPEG_preview_data")) {
    fPreviewOffset = data;
    fPreviewLength = size;
  } else if (record.EqualsText("CaptProf_serial_number")) {
    // The serial number is 11 characters from offset 17, and is taken only when the text has
    // exactly 50 characters, so the slice is inside it. The copy supplies the terminator that the
    // slice lacks.
    if (std::strlen(text) == 50 && !exif.HasSerialNumber()) {
      const std::string serial(text + 17, 11);
      exif.SetSerialNumber(serial.c_str());
    }
  }
}
