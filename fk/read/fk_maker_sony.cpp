// Sony maker notes and private directories (parents 0x30018, 0x3001A,
// 0x3001B), the lens name built from them after the parse, and Minolta
// maker notes (0x30009).

#include <cstdio>
#include <string>

#include "dng/io/dng_stream.h"
#include "dng/io/dng_tag_codes.h"
#include "dng/io/dng_tag_types.h"
#include "fk/camera/fk_camera_id.h"
#include "fk/read/fk_exif.h"
#include "fk/read/fk_maker_notes.h"
#include "fk/read/fk_maker_tables.h"
#include "fk/read/fk_shared.h"

namespace {

// NEX-3, NEX-5, SLT-A33 and SLT-A55V: their raw data has a border.
constexpr uint32_t kFirstSonyWithImageArea = 286;
// Both ends of the range are included in the test for tag 0x74C3.
constexpr uint32_t kLastSonyWithImageArea = 289;

// Sony's "unset" lens type.
constexpr int32_t kNoLensType = -1;

// A byte read as two decimal digits, one per hexadecimal digit.
uint32_t Digits(uint8_t b) { return (b >> 4) * 10u + (b & 15u); }

// Appends one formatted piece. A format with a single conversion leaves `b` unused, which snprintf
// permits. A piece is cut at 31 characters, more than the formats here can produce.
void AppendFormat(std::string& text, const char* format, uint32_t a,
                  uint32_t b = 0) {
  char part[32];
  std::snprintf(part, sizeof(part), format, a, b);
  text += part;
}

// LensInfo entry `index` := value unless it is set; a zero denominator
// is no value.
void SetLensInfoEntry(fk_exif& exif, uint32_t index,
                      const dng_ratio_u32& value) {
  if (value.d != 0 && exif.fLensInfo[index].d == 0)
    exif.fLensInfo[index] = value;
}

}  // namespace

// Stores what the tags say about the lens, body and noise reduction. The lens type and lens bytes
// are just kept here, because BuildSonyLensName needs them together with fLensInfo once the parse
// is over.
bool fk_shared::ParseSonyMakerNote(dng_stream& stream, fk_exif& exif,
                                   uint32_t tagCode, uint32_t tagType,
                                   uint32_t tagCount, uint64_t tagOffset) {
  switch (tagCode) {
    case 67:
    case 68:
    case 69:
    case 70: {
      if (tagType != ttRational || tagCount != 1) return false;
      // fLensInfo holds the shortest and longest focal length, then the F-number at each. Tags 67
      // and 68 are therefore the F-numbers at the long and short end, and 69 and 70 the shortest
      // and longest focal length.
      static const uint32_t kEntry[4] = {3, 2, 0, 1};  // for 67 .. 70
      const dng_ratio_u32 value = stream.ReadTypedURatio(tagType);
      if (exif.fLensInfo[kEntry[tagCode - 67]].d == 0)
        exif.fLensInfo[kEntry[tagCode - 67]] = value;
      return true;
    }
    case 276: {  // camera settings
      if (tagType != ttUndefined || tagCount != 280) return false;
      fk_tag_value value(stream, tagOffset, tagType, tagCount);
      fSonyNoiseReduction = value.Byte(89);
      // The byte is kept, yet the tag is reported as not consumed.
      return false;
    }
    case 8201:  // high-ISO noise reduction
      if (tagType != ttShort || tagCount != 1) return false;
      // The word is signed: 0xFFFF is stored as -1. It replaces a value taken earlier from tag
      // 276.
      fSonyNoiseReduction = int16_t(stream.ReadU16());
      return true;
    case 45057:  // model ID
      if (tagType != ttShort || tagCount != 1) return false;
      fSonyModelID = stream.ReadU16();
      // The camera is identified again now that the model ID is known. ParseSonyPrivateIFD2 tests
      // the resulting index before it accepts an image area.
      fCameraIndex = IdentifyCamera(exif, fCanonModelID, fSonyModelID);
      return true;
    case 45095:  // lens type
      if (tagType != ttLong || tagCount != 1) return false;
      // The cast turns 0xFFFFFFFF into -1, which is kNoLensType.
      fSonyLensType = int32_t(stream.ReadU32());
      return true;
    case 45098:  // lens focal and aperture range
      if (tagType != ttByte || tagCount != 8) return false;
      stream.ReadBytes(fSonyLensSpec, 8);
      return true;
    default:
      return false;
  }
}

// Records three numbers and does nothing further with them here; no data is read at the stored
// offset.
bool fk_shared::ParseSonyPrivateIFD(dng_stream& stream, fk_exif&,
                                    uint32_t tagCode, uint32_t tagType,
                                    uint32_t tagCount, uint64_t) {
  switch (tagCode) {
    case 0x7200:
      if (tagType != ttLong || tagCount != 1) return false;
      fSonySR2SubOffset = stream.ReadU32();
      return true;
    case 0x7201:
      if (tagType != ttLong || tagCount != 1) return false;
      fSonySR2SubLength = stream.ReadU32();
      return true;
    case 0x7221:
      if (tagType != ttUndefined || tagCount != 4) return false;
      fSonySR2Key = stream.ReadU32();
      return true;
    default:
      return false;
  }
}

// Reads levels, white balance, lens range and image area. Several cases return false after using
// the value, so a false result does not mean that the fields are unchanged.
bool fk_shared::ParseSonyPrivateIFD2(dng_stream& stream, fk_exif& exif,
                                     uint32_t tagCode, uint32_t tagType,
                                     uint32_t tagCount, uint64_t) {
  switch (tagCode) {
    case 0x7300:
    case 0x7310:  // black levels
      if (tagCount != 4 || TagTypeByteSize(tagType) == 0) return false;
      // Both tags write the same four levels, so the one read last wins.
      for (double& level : fBlackLevel) level = stream.ReadTypedReal64(tagType);
      return true;
    case 0x7303:    // white balance G, R, B, G
    case 0x7313: {  // white balance R, G, G, B
      // The two tags differ in channel order, in signedness and in scale, and this flag selects
      // all three.
      const bool grbg = tagCode == 0x7303;
      if (tagType != (grbg ? ttShort : ttSShort) || tagCount != 4) return false;
      double w[4];
      for (double& x : w)
        x = grbg ? stream.ReadU16() : int16_t(stream.ReadU16());
      const double r = grbg ? w[1] : w[0];
      const double g1 = grbg ? w[0] : w[1];
      const double g2 = grbg ? w[3] : w[2];
      const double b = grbg ? w[2] : w[3];
      // A zero level would divide by zero, so the neutral is left as it was.
      if (r == 0 || g1 == 0 || g2 == 0 || b == 0) return false;
      const double scale = grbg ? 256.0 : 1024.0;
      // The neutral is the inverse of the levels, with green as the mean of its two. For tag
      // 0x7303, red 512, greens 256 and blue 384 give 0.5, 1, 0.667.
      fCameraNeutral =
          NeutralVector(scale / r, 2 * scale / (g1 + g2), scale / b);
      return false;
    }
    case 0x74A0:
    case 0x74A1:
    case 0x74A2:
    case 0x74A3: {
      if (tagType != ttRational || tagCount != 1) return false;
      // Here the focal lengths run from longest to shortest, so the last two entries are the
      // reverse of those for maker note tags 69 and 70.
      static const uint32_t kEntry[4] = {3, 2, 1, 0};  // for 0x74A0 ..
      SetLensInfoEntry(exif, kEntry[tagCode - 0x74A0],
                       stream.ReadTypedURatio(tagType));
      return false;
    }
    case 0x74C3: {  // image area
      if (tagType != ttShort || tagCount != 4) return false;
      if (fCameraIndex < kFirstSonyWithImageArea ||
          fCameraIndex > kLastSonyWithImageArea) {
        return false;
      }
      // The reader is given the stream alone, so the check for four shorts above has to come
      // first.
      fActiveArea = ReadCornerWords(stream);
      return true;
    }
    default:
      return false;
  }
}

// Runs after the parse, since it combines fields from several tags. The eight lens bytes take
// precedence, and the lens type is looked up in the table when they are all zero. A name or ID
// that is already set is kept.
void fk_shared::BuildSonyLensName(fk_exif& exif) {
  // Type 0 is also what an unset field reads: it counts only when the
  // range is that of the lens it names.
  const fk_numbered_lens& first = SonyLensTable()[0];
  if (fSonyLensType == 0 &&
      (exif.fLensInfo[0].AsReal64() != first.fShortest ||
       exif.fLensInfo[1].AsReal64() != first.fLongest ||
       exif.fLensInfo[2].AsReal64() != first.fFNumberShortest ||
       exif.fLensInfo[3].AsReal64() != first.fFNumberLongest)) {
    // From here on an unconfirmed type 0 gives neither a table lens nor a lens ID.
    fSonyLensType = kNoLensType;
  }

  bool haveSpec = false;
  for (uint8_t b : fSonyLensSpec) haveSpec |= b != 0;

  std::string name;
  if (haveSpec) {
    const uint8_t* s = fSonyLensSpec;
    // An example of the whole decoding: 01 00 18 02 00 35 63 02 gives "DT 18-200mm F3.5-6.3 SAM".
    if ((s[0] & 3) == 1) name += "DT ";
    // A focal length is four decimal digits over two bytes: 0x01 0x35 is 1 * 100 + 35 = 135 mm.
    const uint32_t f1 = Digits(s[1]) * 100 + Digits(s[2]);
    uint32_t f2 = f1;
    AppendFormat(name, "%u", f1);
    // With no second focal length the lens is a prime, and f2 stays equal to f1 so that the range
    // set below is complete.
    if (s[3] != 0 || s[4] != 0) {
      f2 = Digits(s[3]) * 100 + Digits(s[4]);
      AppendFormat(name, "-%u", f2);
    }
    name += "mm ";
    const uint32_t a1 = Digits(s[5]);
    uint32_t a2 = a1;
    // The byte holds tenths of an F-number: 0x35 reads as 35 and prints as F3.5.
    AppendFormat(name, "F%u.%u", a1 / 10, a1 % 10);
    if (s[6] != 0) {
      a2 = Digits(s[6]);
      AppendFormat(name, "-%u.%u", a2 / 10, a2 % 10);
    }
    name += " ";
    // Byte 7 packs three fields: bits 5 to 7, bits 2 to 4 and bits 0 to 1. The value 0x69 splits
    // into 3, 2 and 1, which adds "Macro G SSM". Codes without a case add nothing.
    switch (s[7] >> 5) {
      case 1:
        name += "STF ";
        break;
      case 2:
        name += "Reflex ";
        break;
      case 3:
        name += "Macro ";
        break;
      case 4:
        name += "Fisheye ";
        break;
      default:
        break;
    }
    switch ((s[7] >> 2) & 7) {
      case 1:
        name += "ZA ";
        break;
      case 2:
        name += "G ";
        break;
      default:
        break;
    }
    switch (s[7] & 3) {
      case 1:
        name += "SSM ";
        break;
      case 2:
        name += "SAM ";
        break;
      default:
        break;
    }
    // a1 and a2 are in tenths, hence the factor. A range already read from the tags is kept.
    if (exif.fLensInfo[0].d == 0) exif.SetLensInfo(f1, f2, a1 * 0.1, a2 * 0.1);
  } else if (fSonyLensType != kNoLensType) {
    for (const fk_numbered_lens& lens : SonyLensTable()) {
      if (lens.fNumber != uint32_t(fSonyLensType)) continue;
      name = lens.fName;
      // Unlike the branch above, this replaces a range that is already set, so the range agrees
      // with the table row.
      exif.SetLensInfo(lens.fShortest, lens.fLongest, lens.fFNumberShortest,
                       lens.fFNumberLongest);
      break;
    }
  }

  dng_utf8_string text;
  text.AssignText(name.c_str());
  // The pieces above end in a space, so the finished name has one to strip.
  text.StripLeadingSpaces();
  text.StripTrailingSpaces();
  if (exif.fLensName.IsEmpty() && text.NotEmpty()) exif.fLensName = text;

  // Negative types, 65535 and anything larger leave the ID empty.
  if (exif.fLensID.IsEmpty() && fSonyLensType >= 0 && fSonyLensType <= 65534) {
    char id[16];
    std::snprintf(id, sizeof(id), "%u", uint32_t(fSonyLensType));
    exif.fLensID.AssignText(id);
  }
}

// ----------------------------------------------------------------- Minolta

bool fk_shared::ParseMinoltaMakerNote(dng_stream& stream, fk_exif& exif,
                                      uint32_t tagCode, uint32_t tagType,
                                      uint32_t tagCount, uint64_t tagOffset) {
  switch (tagCode) {
    case 3: {  // camera settings, big-endian in every file
      if (tagType != ttUndefined) return false;
      // The distance occupies bytes 76 to 79, so at least 80 bytes are needed. A shorter tag is
      // still consumed.
      if (tagCount > 79 && !exif.HasFocusDistance()) {
        // Must be in place before the value is read. The stream's own byte order returns when this
        // block ends.
        TempBigEndian bigEndian(stream);
        fk_tag_value value(stream, tagOffset, tagType, tagCount);
        const uint32_t mm = value.U32(76);
        // The distance is in millimetres, so 2500 becomes 2500/1000, or 2.5 m. Zero stands for
        // infinity.
        if (mm != 0)
          exif.SetFocusDistance(dng_ratio_u32(mm, 1000), true);
        else
          exif.SetFocusDistanceInfinity(true);
      }
      return true;
    }
    case 136:  // thumbnail offset
      if (tagCount < 1 || TagTypeByteSize(tagType) == 0) return false;
      // The stored offset is shifted by fMakerOffsetDelta. The sum is signed so that a negative
      // shift works too.
      fPreviewOffset = uint64_t(int64_t(stream.ReadTypedUInt32(tagType)) +
                                fMakerOffsetDelta);
      return true;
    case 137:  // thumbnail length
      if (tagCount < 1 || TagTypeByteSize(tagType) == 0) return false;
      fPreviewLength = stream.ReadTypedUInt32(tagType);
      return true;
    case 260: {  // flash exposure compensation
      if (tagType != ttSRational || tagCount != 1) return false;
      const dng_ratio_s32 value = stream.ReadTypedSRatio(tagType);
      // A nonzero denominator means the compensation is already known, and that value is kept.
      if (exif.fFlashCompensation.d == 0) exif.fFlashCompensation = value;
      return true;
    }
    default:
      return false;
  }
}
