// Canon maker notes (parent 0x30000) and the records of a Canon CRW file
// that a DNG carries in its private data (parent 0x40000).

#include <cmath>
#include <cstdio>
#include <string>

#include "dng/base/dng_exceptions.h"
#include "dng/io/dng_parse_utils.h"
#include "dng/io/dng_stream.h"
#include "dng/io/dng_tag_codes.h"
#include "dng/io/dng_tag_types.h"
#include "fk/camera/fk_camera_id.h"
#include "fk/read/fk_exif.h"
#include "fk/read/fk_maker_notes.h"
#include "fk/read/fk_shared.h"

namespace {

// Camera indices tested here beyond those of fk_camera_id.h.
enum : uint32_t {
  // Compared with fCameraIndex, so each number has to match what IdentifyCamera returns for that
  // model; a wrong one silently sends a camera down another model's branch.
  kEOS1Ds = 5,
  kEOS1DsMarkIII = 7,
  kEOS5DMarkII = 9,
  kEOS7D = 10,
  kEOS10D = 11,
  kEOS20D = 12,
  kEOS30D = 14,
  kEOS40D = 15,
  kEOS50D = 16,
  kEOS60D = 17,
  kEOS300D = 18,
  kEOS350D = 19,
  kEOS400D = 20,
  kEOS450D = 21,
  kEOS500D = 22,
  kEOS550D = 23,
  kEOS1000D = 24,
  kEOSD30 = 25,
  kEOSD60 = 26,
  kPowerShotG1 = 30,
  kPowerShotG2 = 31,
  kPowerShotG9 = 35,
  kPowerShotG10 = 36,
  kPowerShotG11 = 37,
  kPowerShotG12 = 38,
  kPowerShotPro90IS = 40,
  kPowerShotS30 = 41,
  kPowerShotS90 = 47,
  kPowerShotS95 = 48,
  kPowerShotSX1IS = 50
};

// Tag codes of the maker note, the case labels of ParseCanonMakerNote.
enum : uint32_t {
  kTagCameraSettings = 1,
  kTagShotInfo = 4,
  kTagFirmware = 7,
  kTagOwner = 9,
  kTagSerialNumber = 12,
  kTagCameraInfo = 13,
  kTagModelID = 16,
  kTagAFInfo = 38,
  kTagColorBalance = 41,
  kTagFileInfo = 147,
  kTagLensModel = 149,
  kTagCustomFunctions = 153,
  kTagWhiteBalanceTable = 164,
  kTagColorData = 16385
};

// Record codes of a CRW file, a separate number space from the tags above: the owner is tag 9
// there and record 2064 here.
enum : uint32_t {
  kRecordMakeModel = 2058,
  kRecordFirmware = 2059,
  kRecordOwner = 2064,
  kRecordShotInfo = 4138,
  kRecordColorInfo = 4140,
  kRecordCameraSettings = 4141,
  kRecordColorBalance = 4265,
  kRecordCaptureTime = 6158,
  kRecordCaptureTime2 = 22542,
  kRecordExposureInfo = 6168,
  kRecordJPEGImage = 8199,
  kRecordISO = 20508,
  kRecordFocalLength = 20521,
  kRecordFocusDistance = 22535,
  kRecordSerialNumber = 22539,
  kRecordFlash = 22547,
  kRecordModelID = 22580
};

// Custom function whose value 1 means highlight tone priority is on.
constexpr uint32_t kHighlightTonePriorityFunction = 515;

bool IsOneOf(uint32_t x, std::initializer_list<uint32_t> set) {
  for (uint32_t y : set) {
    if (x == y) return true;
  }
  return false;
}

// Both parts divided by f as long as both divide.
void ReduceExactly(dng_ratio_s32& r, int32_t f) {
  // A zero denominator divides evenly too, so the last test is what ends the loop for 0/0. f has
  // to be greater than 1.
  while (r.n % f == 0 && r.d % f == 0 && r.d != 0) {
    r.n /= f;
    r.d /= f;
  }
}

// Canon's 1/32 EV steps as sixths, the way the camera shows them.
dng_ratio_s32 CanonEV(int32_t units32) {
  // Example: 12 units are 0.375 EV, nearest to 2/6, which reduces to 1/3; 16 units give 3/6 and
  // then 1/2.
  dng_ratio_s32 r;
  r.AssignReal64(double(units32) / 32.0, 6);
  ReduceExactly(r, 3);
  ReduceExactly(r, 2);
  return r;
}

// Firmware text without its "Firmware" and "Version" words.
dng_utf8_string FirmwareText(dng_stream& stream, uint32_t count) {
  // The spaces go after each word because the second prefix matches only at the very start:
  // "Firmware Version 1.0.2" becomes "1.0.2".
  dng_utf8_string text;
  ParseTagString(stream, pcCanonMakerNote, kTagFirmware, count, text);
  text.RemovePrefix("Firmware");
  text.StripLeadingSpaces();
  text.RemovePrefix("Version");
  text.StripLeadingSpaces();
  return text;
}

// The first text found stays; a later tag or record can't replace it.
void SetFirmware(fk_exif& exif, const dng_utf8_string& text) {
  if (text.NotEmpty() && exif.fFirmware.IsEmpty()) exif.fFirmware = text;
}

void SetOwner(fk_exif& exif, dng_stream& stream, uint32_t count) {
  dng_utf8_string text;
  ParseTagString(stream, pcCanonMakerNote, kTagOwner, count, text);
  if (text.NotEmpty() && exif.fOwnerName.IsEmpty()) exif.fOwnerName = text;
}

void SetSerialText(fk_exif& exif, const char* text) {
  // As with firmware and owner, a serial number that is already set wins.
  if (exif.fCameraSerialNumber.IsEmpty())
    exif.fCameraSerialNumber.AssignText(text);
}

}  // namespace

// ------------------------------------------------------------ focus distance

void ParseCanonFocusDistance(fk_exif& exif, uint32_t upper, uint32_t lower) {
  // Shared by the shot info and file info tags, so whichever comes first sets the distance and the
  // other is ignored.
  if (exif.HasFocusDistance()) return;
  // Tested before the order of the two words, since a lower word of 0xFFFF would otherwise be
  // rejected as larger than the upper one.
  if (upper == 0xFFFF || lower == 0xFFFF) {
    exif.SetFocusDistanceInfinity(true);
    return;
  }
  if (upper == 0 || upper < lower) return;
  // One step is 1/101.7 m.
  constexpr double kMetersPerStep = 0.00983284169124877;
  // The result is the middle of the two limits, or the upper one alone when the lower is 0.
  // Example: 300 and 200 give 2.95 m and 1.97 m, so about 2.46 m.
  double d = upper * kMetersPerStep;
  if (lower != 0) d = (d + lower * kMetersPerStep) / 2.0;
  exif.SetFocusDistanceMeters(d, true);
}

// --------------------------------------------------------------- maker note

namespace {

// The AF points of tag 38; false when the data is bad.
bool ReadAFPoints(fk_tag_value& value, uint32_t words,
                  std::vector<fk_af_point>& points) {
  // The header fills words 0 to 7, and all of it has to be there before the counts are read.
  if (words < 8) return false;
  const uint32_t n = value.Word(2);  // points
  const uint32_t v = value.Word(3);  // points described
  const uint32_t w = value.Word(6);  // AF image width
  const uint32_t h = value.Word(7);  // and height
  // Rounded up to whole 16-bit words: 45 points need 3.
  const uint32_t m = (v + 15) / 16;  // words of each bit mask
  if (n == 0 || v == 0 || v > n || w == 0 || h == 0) return false;
  // Four arrays of v words and two masks of m words follow the eight header words. For 45 points
  // that is 180 + 6 + 8 = 194 words.
  if (uint64_t(words) < 4 * uint64_t(v) + 2 * uint64_t(m) + 8) return false;

  // Each start is the end of the block before it. With v = 45 and m = 3 they are 8, 53, 98, 143,
  // 188 and 191, and the last mask ends at word 194, just the length tested above.
  const uint64_t widths = 8;
  const uint64_t heights = widths + v;
  const uint64_t xs = heights + v;
  const uint64_t ys = xs + v;
  const uint64_t inFocus = ys + v;
  const uint64_t selected = inFocus + m;
  for (uint32_t i = 0; i < v; ++i) {
    // Masks count from the low bit of their first word, so point 20 is bit 4 of the second word.
    const uint32_t bit = 1u << (i % 16);
    fk_af_point point;
    point.fSelected = (value.Word(selected + i / 16) & bit) != 0;
    point.fInFocus = (value.Word(inFocus + i / 16) & bit) != 0;
    // Positions are signed offsets from the image centre, turned into fractions of the AF image
    // with 0.5 as the centre. The vertical offset is subtracted, the horizontal one added: 200 of
    // a height of 2000 gives 0.4.
    point.fCenterV = 0.5 - double(value.SWord(ys + i)) / h;
    point.fCenterH = double(value.SWord(xs + i)) / w + 0.5;
    point.fHeight = double(value.Word(heights + i)) / h;
    point.fWidth = double(value.Word(widths + i)) / w;
    points.push_back(point);
  }
  return true;
}

// Highlight tone priority from the custom-function groups. The walk stays
// inside the block: a function or group that claims more than is left
// ends it.
bool CustomFunctionsHTP(fk_tag_value& value, bool& htp) {
  // Walks groups of functions, each function being an ID, a value count and its values, all
  // 32-bit. Returns whether the wanted function was met, and htp is written only in that case.
  // Should it occur twice, the later one counts.
  const uint64_t end = value.Size();
  uint64_t at = 4;  // after the block size
  if (!value.Has(at, 4)) return false;
  const uint32_t groups = value.U32(at);
  at += 4;
  bool found = false;
  for (uint32_t g = 0; g < groups; ++g) {
    if (!value.Has(at, 12)) break;
    // The group's stated size is not used; the walk moves on by the function counts alone.
    at += 8;  // group number and size
    const uint32_t functions = value.U32(at);
    at += 4;
    for (uint32_t f = 0; f < functions; ++f) {
      // Returns instead of breaking, because with a function cut short the start of the next group
      // is unknown. A setting found earlier still counts.
      if (!value.Has(at, 12)) return found;
      const uint32_t id = value.U32(at);
      const uint64_t values = value.U32(at + 4);
      const uint32_t first = value.U32(at + 8);
      if (id == kHighlightTonePriorityFunction) {
        htp = first == 1;
        found = true;
      }
      // ID and count take 8 bytes and each value 4, so one value means a step of 12. The 64-bit
      // sum can't wrap even for the largest 32-bit count, which makes the test against end
      // reliable.
      at += 8 + 4 * values;
      if (at > end) return found;
    }
  }
  return found;
}

// Positions are in 16-bit words from the start of the color data tag; an entry is five words long,
// of which four are read.
struct ColorDataLayout {
  uint32_t base = 0;   // first word of the white-balance entries
  uint32_t entry = 0;  // the as-shot entry
  uint32_t black = 0;  // first word of the black levels; 0 for none
};

// Fills the layout for a known camera and returns false for others, whose neutral is then left
// alone.
bool ColorDataLayoutFor(uint32_t camera, uint32_t whiteBalance,
                        ColorDataLayout& layout) {
  // For this camera the entry depends on the white-balance index from the shot info tag. Index 2
  // picks entry 5, so its words start at 24 + 5 * 5 = 49; an index not listed uses entry 0.
  if (camera == kCameraCanonEOS1DMarkII) {
    layout.base = 24;
    switch (whiteBalance) {
      case 1:
        layout.entry = 3;
        break;
      case 2:
        layout.entry = 5;
        break;
      case 3:
        layout.entry = 6;
        break;
      case 4:
        layout.entry = 7;
        break;
      case 5:
        layout.entry = 9;
        break;
      case 6:
        layout.entry = 2;
        break;
      case 8:
        layout.entry = 4;
        break;
      case 9:
        layout.entry = 8;
        break;
      default:
        layout.entry = 0;
        break;
    }
  } else if (IsOneOf(camera, {kCameraCanonEOS1DMarkIIN, kCameraCanonEOS5D,
                              kEOS30D, kEOS400D, kCameraCanonEOS1DMarkIII,
                              kCameraCanonEOS1DMarkIV, kEOS1DsMarkIII,
                              kEOS5DMarkII, kEOS7D, kEOS40D, kEOS50D, kEOS60D,
                              kEOS450D, kEOS500D, kEOS550D, kEOS1000D})) {
    // From here on entry stays 0, so base is itself the first word read.
    layout.base = 63;
  } else if (camera == kCameraCanonEOS1DsMarkII) {
    layout.base = 34;
  } else if (IsOneOf(camera, {kEOS20D, kEOS350D})) {
    layout.base = 25;
  } else if (IsOneOf(camera, {kPowerShotG10, kPowerShotG11, kPowerShotG12,
                              kPowerShotS90, kPowerShotS95, kPowerShotSX1IS})) {
    layout.base = 71;
  } else {
    return false;
  }

  // Chosen apart from the base, as only some cameras with a known base have a known black
  // position. For the rest black stays 0 and the black levels are not touched.
  if (IsOneOf(camera, {kCameraCanonEOS1DMarkIV, kEOS5DMarkII, kEOS7D, kEOS50D,
                       kEOS60D, kEOS500D, kEOS550D})) {
    layout.black = 231;
  } else if (IsOneOf(camera, {kPowerShotG10, kPowerShotG11, kPowerShotG12,
                              kPowerShotS90, kPowerShotS95, kPowerShotSX1IS})) {
    layout.black = 264;
  }
  return true;
}

}  // namespace

// Handles one tag per call and keeps state between calls. The white-balance index comes from tag 4
// and the camera index from tag 16, and the AF, custom-function and color tags depend on them, so
// those two have to be parsed first. A false result doesn't mean the tag was ignored: several
// cases take values and still return false.
bool fk_shared::ParseCanonMakerNote(dng_stream& stream, fk_exif& exif,
                                    uint32_t tagCode, uint32_t tagType,
                                    uint32_t tagCount, uint64_t tagOffset) {
  fk_tag_value value(stream, tagOffset, tagType, tagCount);
  // Counted from the byte size, because color data may come as ttUndefined, where tagCount is in
  // bytes.
  const uint64_t words = value.Size() / 2;

  switch (tagCode) {
    case kTagCameraSettings: {
      // Words 22 to 25 are read without further tests, so at least 26 have to be there.
      if (tagType != ttShort || tagCount <= 25) return false;
      const uint32_t lensType = value.Word(22);
      const uint32_t longest = value.Word(23);
      const uint32_t shortest = value.Word(24);
      const uint32_t units = value.Word(25);
      SetLensIDNumber(exif, lensType);
      // Both lengths are in steps of 1/units mm. The range has to be in order and reach no further
      // than 10000 mm, and it fills only an empty lens info. With 1 unit per mm, 24 and 105 become
      // 24/1 and 105/1.
      if (units != 0 && shortest != 0 && longest >= shortest &&
          uint64_t(units) * 10000 >= longest && exif.fLensInfo[0].d == 0) {
        exif.fLensInfo[0] = dng_ratio_u32(shortest, units);
        exif.fLensInfo[1] = dng_ratio_u32(longest, units);
      }
      if (tagCount > 26 && exif.fMaxApertureValue.d == 0)
        exif.SetMaxApertureValue(value.SWord(26) / 32.0);
      return false;
    }

    case kTagShotInfo: {
      if (tagType != ttShort) return false;
      // Kept for the color tags, which use it to pick their entry.
      if (tagCount > 7) fWhiteBalanceIndex = value.Word(7);
      if (tagCount > 15 && exif.fFlashCompensation.d == 0)
        exif.fFlashCompensation = CanonEV(value.SWord(15));
      // Words 19 and 20 both have to be there.
      if (tagCount > 20)
        ParseCanonFocusDistance(exif, value.Word(19), value.Word(20));
      return false;
    }

    case kTagFirmware:
      if (tagType != ttAscii) return false;
      SetFirmware(exif, FirmwareText(stream, tagCount));
      return true;

    case kTagOwner:
      if (tagType != ttAscii) return false;
      SetOwner(exif, stream, tagCount);
      return true;

    case kTagSerialNumber: {
      if (tagType != ttLong || tagCount < 1) return false;
      const uint32_t v = value.U32(0);
      if (v == 0) return false;
      char text[32];
      // This model's number is split: the high half in hex, then the low half as five decimal
      // digits. 0x00010002 becomes "100002", where the plain form would be "65538".
      if (exif.fModel.EqualsText("Canon EOS-1D")) {
        std::snprintf(text, sizeof(text), "%X%05u", v >> 16, v & 0xFFFF);
      } else {
        std::snprintf(text, sizeof(text), "%u", v);
      }
      SetSerialText(exif, text);
      return true;
    }

    case kTagCameraInfo: {
      if (tagType != ttUndefined) return false;
      // These fields are little-endian whatever the byte order of the rest of the note; the
      // stream's own order returns when this object goes out of scope.
      TempLittleEndian littleEndian(stream);
      // Offsets are in bytes and may be odd. Bytes 13 and 14 hold the first code, hence a count
      // above 14. The mask keeps the low ten bits, 0 to 1023. All three places are read when the
      // block is long enough.
      if (tagCount > 14) fCanonLensCode[0] = value.U16(13) & 0x3FF;
      if (tagCount > 153) fCanonLensCode[1] = value.U16(152) & 0x3FF;
      if (tagCount > 275) fCanonLensCode[2] = value.U16(274) & 0x3FF;
      return false;
    }

    case kTagModelID:
      if (tagType != ttLong || tagCount != 1) return false;
      fCanonModelID = value.U32(0);
      // Identified again now that the model ID is known; the tags that test fCameraIndex rely on
      // this.
      fCameraIndex = IdentifyCamera(exif, fCanonModelID, fSonyModelID);
      return true;

    case kTagAFInfo: {
      if (tagType != ttShort || tagCount < 8) return false;
      if (!IsOneOf(fCameraIndex,
                   {kCameraCanonEOS1DMarkIII, kCameraCanonEOS1DMarkIV,
                    kEOS5DMarkII, kEOS7D})) {
        return false;
      }
      bool good = false;
      // Points go straight into fAFPoints, so a failure partway has to clear them or a partial
      // list would remain. Bad data costs just the AF points, while an abort or lack of memory
      // still ends the parse.
      try {
        good = ReadAFPoints(value, tagCount, fAFPoints);
      } catch (const dng_exception& e) {
        fAFPoints.clear();
        if (IsAbortOrMemoryError(e.ErrorCode())) throw;
      }
      if (!good) fAFPoints.clear();
      return false;
    }

    case kTagColorBalance: {
      // More than enough for the highest entry: 9 ends at byte 8 + 32 * 9 + 16 = 312.
      if (tagType != ttByte || tagCount < 2048) return false;
      if (fCameraIndex != kPowerShotG9) return true;
      uint32_t k = 0;
      // The table's entries are not in the order of the white-balance index, so indices from 5 up
      // are mapped; an unknown one uses entry 0.
      switch (fWhiteBalanceIndex) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
          k = fWhiteBalanceIndex;
          break;
        case 5:
          k = 7;
          break;
        case 14:
          k = 5;
          break;
        case 15:
          k = 8;
          break;
        case 16:
          k = 9;
          break;
        case 17:
          k = 6;
          break;
        default:
          k = 0;
          break;
      }
      // Entries of 32 bytes follow 8 leading bytes: index 14 maps to entry 5, at byte 168.
      const uint64_t at = 8 + 32 * uint64_t(k);
      const double a = value.U32(at), b = value.U32(at + 4);
      const double c = value.U32(at + 8), d = value.U32(at + 12);
      // The neutral is the inverse of the gains, so a zero has to be kept out of the divisions. a
      // and d are the two greens; 2048 over their sum is 1024 over their mean.
      if (a != 0 && b != 0 && c != 0 && d != 0) {
        fCameraNeutral =
            NeutralVector(1024.0 / b, 2048.0 / (a + d), 1024.0 / c);
      }
      return true;
    }

    case kTagFileInfo:
      if (tagType != ttShort) return false;
      if (tagCount > 2 && exif.fImageNumber == dng_exif::kUnset)
        exif.fImageNumber = value.Word(2);
      if (tagCount > 21)
        ParseCanonFocusDistance(exif, value.Word(20), value.Word(21));
      return false;

    case kTagLensModel:
      return SetLensNameFromTag(stream, exif, pcCanonMakerNote, tagCode,
                                tagType, tagCount, false, nullptr);

    case kTagCustomFunctions: {
      if (tagType != ttLong || tagCount < 1) return false;
      if (!IsOneOf(fCameraIndex,
                   {kCameraCanonEOS1DMarkIII, kCameraCanonEOS1DMarkIV,
                    kEOS1DsMarkIII, kEOS5DMarkII, kEOS7D, kEOS40D, kEOS50D,
                    kEOS60D, kEOS450D, kEOS500D, kEOS550D})) {
        return false;
      }
      // The first value is the block's own size in bytes and has to agree with the tag: 50 values
      // must say 200. Otherwise the walk isn't tried.
      if (value.U32(0) != uint64_t(tagCount) * 4) return false;
      bool htp = false;
      // A block without the function leaves the earlier setting as it was.
      if (CustomFunctionsHTP(value, htp)) fHighlightTonePriority = htp;
      return false;
    }

    case kTagWhiteBalanceTable: {
      if (tagType != ttShort) return false;
      if (fCameraIndex != kCameraCanonEOS1D && fCameraIndex != kEOS1Ds)
        return false;
      // Indices 0 to 6 and 8 name their own entry, 9 has none, and 7 or anything above 9 falls
      // back to entry 0.
      uint32_t e = 0;
      if (fWhiteBalanceIndex <= 6 || fWhiteBalanceIndex == 8)
        e = fWhiteBalanceIndex;
      else if (fWhiteBalanceIndex == 9)
        return false;
      // Entries start 24 words apart and three words are read, so entry 6 needs 24 * 6 + 3 = 147
      // words.
      if (uint64_t(tagCount) < 24 * uint64_t(e) + 3) return false;
      const double p = value.Word(24 * e);
      const double q = value.Word(24 * e + 1);
      const double r = value.Word(24 * e + 2);
      if (p == 0 || q == 0 || r == 0) return false;
      // Entry 6 is coded differently: p is in thousandths and r in 1/1024, already as neutral
      // values, and it is accepted only if q is 512. The other entries hold gains, where 1024
      // gives a neutral of 0.5.
      if (e == 6) {
        if (q == 512) {
          fCameraNeutral = NeutralVector(p / 1000.0, 1.0, r / 1024.0);
        }
      } else {
        fCameraNeutral = NeutralVector(512.0 / p, 512.0 / q, 512.0 / r);
      }
      return false;
    }

    case kTagColorData: {
      if (tagType != ttShort && tagType != ttUndefined) return false;
      if (tagCount < 136) return false;
      ColorDataLayout layout;
      if (!ColorDataLayoutFor(fCameraIndex, fWhiteBalanceIndex, layout))
        return true;
      // The count test above is in units of the tag's type, so the four words are checked again
      // here in 16-bit words.
      const uint64_t first = layout.base + 5 * uint64_t(layout.entry);
      if (first + 4 > words) return false;
      const double r = value.Word(first);
      const double g1 = value.Word(first + 1);
      const double g2 = value.Word(first + 2);
      const double b = value.Word(first + 3);
      // A zero gain rejects the whole tag, black levels included, since they are copied further
      // down.
      if (r == 0 || g1 == 0 || g2 == 0 || b == 0) return false;
      fCameraNeutral =
          NeutralVector(1024.0 / r, 2048.0 / (g1 + g2), 1024.0 / b);
      // All four black-level words have to be in the value.
      if (layout.black != 0 && layout.black + 4 <= words) {
        for (uint32_t i = 0; i < 4; ++i)
          fBlackLevel[i] = value.Word(layout.black + i);
      }
      return true;
    }

    default:
      return false;
  }
}

// ----------------------------------------------------------------- CRW

bool fk_shared::ParseCanonCRWRecord(dng_stream& stream, fk_exif& exif,
                                    uint32_t tagCode, uint32_t tagType,
                                    uint32_t tagCount, uint64_t tagOffset) {
  // Handles one CRW record per call. Types are not tested here, so each case guards its reads by
  // the length in bytes. Color records need the camera index and, for some models, the
  // white-balance index left by earlier records.
  fk_tag_value value(stream, tagOffset, tagType, tagCount);
  const uint64_t length = value.Size();

  switch (tagCode) {
    case kRecordMakeModel: {
      dng_utf8_string make, model;
      ParseTagStringPair(stream, pcCRWRecord, tagCode, uint32_t(length), make,
                         model);
      // A model name already known is kept. Otherwise make and model are taken together and the
      // camera is identified anew from them.
      if (exif.fModel.IsEmpty()) {
        exif.fMake = make;
        exif.fModel = model;
        fCameraIndex = IdentifyCamera(exif, fCanonModelID, fSonyModelID);
      }
      return true;
    }

    case kRecordFirmware:
      SetFirmware(exif, FirmwareText(stream, uint32_t(length)));
      return true;

    case kRecordOwner:
      SetOwner(exif, stream, uint32_t(length));
      return true;

    case kRecordShotInfo: {
      // Word n needs 2n + 2 bytes, so each field has its own length test and a short record still
      // gives its first fields.
      if (length >= 6) {
        const double v = value.SWord(2);
        // The stored value is in 1/32 steps of a power of two: 160 gives 2^5 * 3.125 = 100, and
        // 170 gives about 124.2, rounded below to 125.
        double iso = std::pow(2.0, v / 32.0) * 3.125;
        if (iso >= 1.0 && iso <= 65535.0) {
          // Rounded the way the camera shows its settings.
          if (iso > 400.0)
            iso = std::floor(iso / 100.0 + 0.5) * 100.0;
          else if (iso > 100.0)
            iso = std::floor(iso / 5.0 + 0.5) * 5.0;
          // Overwrites on purpose: this record is the camera's own.
          exif.SetISO(int64_t(std::floor(iso + 0.5)));
        }
      }
      if (length >= 10 && exif.fApertureValue.d == 0)
        exif.SetApertureValue(value.SWord(4) / 32.0);
      if (length >= 12) {
        const int32_t t = value.SWord(5);
        // -32768 marks an exposure with no shutter value. Word 24 then holds the time in tenths of
        // a second, so 300 is 30 s.
        if (t != -32768) {
          if (exif.fShutterSpeedValue.d == 0)
            exif.SetShutterSpeedValue(t / 32.0);
        } else if (length >= 50 && value.Word(24) != 0 &&
                   exif.fExposureTime.d == 0) {
          exif.SetExposureTime(value.Word(24) * 0.1, false);
        }
      }
      if (length >= 14) {
        const int32_t c = value.SWord(6);
        // 320 units are 10 EV; a compensation beyond that either way is taken as bad data.
        if (c >= -320 && c <= 320 && exif.fExposureBiasValue.d == 0)
          exif.fExposureBiasValue = CanonEV(c);
      }
      if (length >= 16) fWhiteBalanceIndex = value.Word(7);
      return true;
    }

    case kRecordColorInfo: {
      // Two layouts exist, at byte 100 and byte 120, and the camera alone decides between them;
      // other models are left without a neutral here.
      const bool g2 =
          fCameraIndex == kPowerShotG2 || fCameraIndex == kPowerShotS30;
      const bool g1 =
          fCameraIndex == kPowerShotG1 || fCameraIndex == kPowerShotPro90IS;
      if (!g1 && !g2) return true;
      const uint64_t o = g2 ? 100 : 120;
      if (length < o + 8) return true;
      const double a = value.U16(o), b = value.U16(o + 2);
      const double c = value.U16(o + 4), d = value.U16(o + 6);
      if (a == 0 || b == 0 || c == 0 || d == 0) return true;
      if (g2) {
        fCameraNeutral =
            NeutralVector(1024.0 / b, 2048.0 / (a + d), 1024.0 / c);
      } else {
        // These cameras get a four-part neutral, with no greens averaged. The stored order a, b,
        // c, d is rearranged to c, d, a, b.
        fCameraNeutral = dng_vector(4);
        fCameraNeutral[0] = 1024.0 / c;
        fCameraNeutral[1] = 1024.0 / d;
        fCameraNeutral[2] = 1024.0 / a;
        fCameraNeutral[3] = 1024.0 / b;
      }
      return true;
    }

    case kRecordCameraSettings:
      ParseCRWCameraSettings(value, exif);
      return true;

    case kRecordColorBalance: {
      uint64_t o = 0;
      const uint32_t wb = fWhiteBalanceIndex;
      if (fCameraIndex == kEOS10D || fCameraIndex == kEOS300D) {
        // Byte offsets by white-balance index, not in rising order: index 8 reads at 18 and index
        // 2 at 26. Index 7 has no entry; its 0 only fills the place and is refused below.
        static const uint32_t kOffsets[10] = {2,  10, 26, 34, 42,
                                              50, 58, 0,  18, 66};
        if (wb >= 10 || wb == 7) return true;
        o = kOffsets[wb];
      } else if (fCameraIndex == kEOSD60) {
        if (wb > 6) return true;
        // Here entries do follow the index, 8 bytes each after 2 leading bytes: index 3 reads at
        // 26.
        o = 2 + 8 * uint64_t(wb);
      } else {
        return true;
      }
      if (length < o + 8) return true;
      const double a = value.U16(o), b = value.U16(o + 2);
      const double c = value.U16(o + 4), d = value.U16(o + 6);
      if (a != 0 && b != 0 && c != 0 && d != 0) {
        // The greens are the middle pair in this record, and 512 over their sum is 256 over their
        // mean.
        fCameraNeutral = NeutralVector(256.0 / a, 512.0 / (b + c), 256.0 / d);
      }
      return true;
    }

    case kRecordCaptureTime:
    case kRecordCaptureTime2:
      if (length < 4) return false;
      // Records where the time stands and in which byte order, 3 for big-endian and 2 for
      // little-endian, along with its raw value. If both time records are present, the later one
      // parsed wins.
      fCanonTimeStorage =
          dng_calendar_time_source(tagOffset, stream.BigEndian() ? 3 : 2);
      fCanonTime = value.U32(0);
      return true;

    case kRecordExposureInfo: {
      if (length < 12) return false;
      const double e = value.F32(0);
      const double t = value.F32(4);
      const double a = value.F32(8);
      exif.SetExposureBias(e);
      exif.SetShutterSpeedValue(t);  // only while ExposureTime is unset
      exif.SetApertureValue(a);      // only while FNumber is unset
      return true;
    }

    case kRecordJPEGImage:
      // Just the position and length are noted; the image itself isn't read here.
      fPreviewOffset = tagOffset;
      fPreviewLength = uint32_t(length);
      return true;

    case kRecordISO: {
      if (length < 2) return false;
      const uint32_t iso = value.Word(0);
      // Fills an empty ISO only, so a value already set by the shot info record stays.
      if (iso >= 25 && iso <= 32000 && exif.fISOSpeedRatings[0] == 0)
        exif.SetISO(iso);
      return true;
    }

    case kRecordFocalLength: {
      if (length < 4) return false;
      const uint32_t f = value.Word(1);
      // Stored in the camera's own units, because the units per mm come from the camera settings
      // record.
      if (f >= 1 && f <= 9999) fFocalLengthUnits = f;
      return true;
    }

    case kRecordFocusDistance: {
      if (length < 4) return false;
      // Stored in millimetres. Anything beyond 1000 m counts as infinity, and zero or a negative
      // value sets nothing.
      const double d = value.F32(0) * 0.001;
      if (d > 1000.0)
        exif.SetFocusDistanceInfinity(true);
      else if (d > 0.0)
        exif.SetFocusDistanceMeters(d, true);
      return true;
    }

    case kRecordSerialNumber: {
      if (length < 4) return false;
      const uint32_t v = value.U32(0);
      if (v == 0) return true;
      char text[32];
      // The format depends on the model: 1234 becomes "0000001234" for the first three, while
      // 0x00010002 becomes "000100002" for the D30. For other cameras the number is dropped.
      if (IsOneOf(fCameraIndex, {kEOS10D, kEOS300D, kEOSD60})) {
        std::snprintf(text, sizeof(text), "%010u", v);
      } else if (fCameraIndex == kEOSD30) {
        std::snprintf(text, sizeof(text), "%04X%05u", v >> 16, v & 0xFFFF);
      } else {
        return true;
      }
      SetSerialText(exif, text);
      return true;
    }

    case kRecordFlash: {
      if (length < 4) return false;
      const float f = value.F32(0);
      // A negative value matches neither test and leaves the flash state unset.
      if (f > 0.0f)
        exif.SetFlash(1, 1);
      else if (f == 0.0f)
        exif.SetFlash(0, 1);
      return true;
    }

    case kRecordModelID:
      if (length < 4) return false;
      fCanonModelID = value.U32(0);
      fCameraIndex = IdentifyCamera(exif, fCanonModelID, fSonyModelID);
      return true;

    default:
      return false;
  }
}

// Takes exposure, flash and lens settings from one record of 16-bit words. Each group has its own
// length test, and flash, program, metering and maximum aperture fill only EXIF fields that are
// still unset.
void fk_shared::ParseCRWCameraSettings(fk_tag_value& value, fk_exif& exif) {
  const uint64_t length = value.Size();

  if (length >= 10) {
    // -1 means undecided, so a record too short to tell doesn't report a flash that didn't fire.
    int32_t fired = -1;
    const uint32_t mode = value.Word(4);
    if (mode == 0) {
      fired = 0;
    } else if (mode == 2) {
      fired = 1;
    } else if (length >= 60) {
      // For other modes two later words decide: bit 3 of word 29 or any nonzero word 28 means it
      // fired.
      fired = ((value.Word(29) & 8) != 0 || value.Word(28) != 0) ? 1 : 0;
    }
    if (fired >= 0 && exif.fFlash == dng_exif::kUnset) exif.SetFlash(fired, 1);
  }

  if (length >= 24) {
    // Numbered as EXIF ExposureProgram, with 0 for no match. Word 11 alone settles some modes; its
    // value 1 passes the choice to word 20, where 2 becomes shutter priority (4) and 3 aperture
    // priority (3).
    uint32_t program = 0;
    switch (value.Word(11)) {
      case 1:
        if (length >= 42) {
          switch (value.Word(20)) {
            case 1:
              program = 2;
              break;
            case 2:
              program = 4;
              break;
            case 3:
              program = 3;
              break;
            case 4:
              program = 1;
              break;
            case 5:
              program = 5;
              break;
            default:
              break;
          }
        }
        break;
      case 2:
        program = 8;
        break;
      case 8:
        program = 7;
        break;
      case 9:
        program = 6;
        break;
      default:
        break;
    }
    if (program != 0 && exif.fExposureProgram == dng_exif::kUnset)
      exif.SetExposureProgram(program);
  }

  if (length >= 36) {
    // Mapped to EXIF MeteringMode: pattern is 5, partial 6, center-weighted average 2. 0 means no
    // match and sets nothing.
    uint32_t metering = 0;
    switch (value.Word(17)) {
      case 3:
        metering = 5;
        break;
      case 4:
        metering = 6;
        break;
      case 5:
        metering = 2;
        break;
      default:
        break;
    }
    if (metering != 0 && exif.fMeteringMode == dng_exif::kUnset)
      exif.SetMeteringMode(metering);
  }

  if (fCameraIndex == kEOSD30 && length >= 48)
    SetLensIDNumber(exif, value.Word(22));

  if (length >= 52) {
    const uint32_t longest = value.Word(23);
    const uint32_t shortest = value.Word(24);
    const uint32_t units = value.Word(25);
    // The same test of the range as in the maker note, but the three numbers are kept raw in this
    // object and not put into the EXIF lens info.
    if (units != 0 && shortest != 0 && longest >= shortest &&
        uint64_t(units) * 10000 >= longest) {
      fMaxFocalUnits = longest;
      fMinFocalUnits = shortest;
      fFocalUnits = units;
    }
  }

  // In 1/32 steps, as in the maker note: 96 is an aperture value of 3.
  if (length >= 54 && exif.fMaxApertureValue.d == 0)
    exif.SetMaxApertureValue(value.SWord(26) / 32.0);
}
