// Olympus maker notes with their sub-directories (parents 0x3000B to
// 0x30011), the Panasonic maker note (0x30012) and the main-directory tags
// of a Panasonic raw file (0x40009).

#include <cmath>

#include "dng/io/dng_parse_utils.h"
#include "dng/io/dng_stream.h"
#include "dng/io/dng_tag_codes.h"
#include "dng/io/dng_tag_types.h"
#include "fk/read/fk_exif.h"
#include "fk/read/fk_maker_notes.h"
#include "fk/read/fk_shared.h"

namespace {

// Keeps rational and floating types away from the integer read in BalancePart.
bool IsIntegerType(uint32_t tagType) {
  switch (tagType) {
    case ttByte:
    case ttShort:
    case ttLong:
    case ttSByte:
    case ttSShort:
    case ttSLong:
      return true;
    default:
      return false;
  }
}

// A balance value v gives the part 256 / v.
bool BalancePart(dng_stream& stream, uint32_t tagType, uint32_t tagCount,
                 double& part) {
  // The type and count are tested before the stream is touched. On false, `part` is left as it
  // was.
  if (!IsIntegerType(tagType) || tagCount < 1) return false;
  const int32_t v = stream.ReadTypedInt32(tagType);
  // The lower bound keeps zero out of the division; a v of 512 gives 0.5.
  if (v < 1 || v > 32767) return false;
  part = 256.0 / v;
  return true;
}

// A serial number unless it is empty or nothing but zeros.
void SetSerialUnlessZeros(dng_stream& stream, fk_exif& exif, uint32_t parent,
                          uint32_t tagCode, uint32_t tagCount) {
  // The stream must stand at the text. A serial number found earlier is kept.
  dng_utf8_string text;
  ParseTagString(stream, parent, tagCode, tagCount, text);
  if (IsEmptyOrZeros(text.Text())) return;
  if (exif.fCameraSerialNumber.IsEmpty()) exif.fCameraSerialNumber = text;
}

void ReadBlackLevels(dng_stream& stream, uint32_t tagType, double level[4]) {
  for (int i = 0; i < 4; ++i) level[i] = stream.ReadTypedReal64(tagType);
}

}  // namespace

// The neutral follows the parts once the blue one arrives.
void fk_shared::SetWhiteBalanceBlue(double blue) {
  // Blue is stored even if red or green is still missing, but then no neutral is made. Parts that
  // arrive after blue do not trigger one either, so red and green must be stored before this call.
  fWBScale[2] = blue;
  if (fWBScale[0] > 0 && fWBScale[1] > 0 && fWBScale[2] > 0) {
    fCameraNeutral = NeutralVector(fWBScale[0], fWBScale[1], fWBScale[2]);
  }
}

bool fk_shared::ParseOlympusMakerNote(dng_stream& stream, fk_exif& exif,
                                      uint32_t tagCode, uint32_t tagType,
                                      uint32_t tagCount, uint64_t tagOffset) {
  double part = 0;
  switch (tagCode) {
    case 256:  // thumbnail
      // Just the place and length are noted; the image itself is not read here.
      fPreviewOffset = tagOffset;
      fPreviewLength = tagCount;
      return true;
    case 1028:  // serial number
      if (tagType != ttAscii) return false;
      SetSerialUnlessZeros(stream, exif, pcOlympusMakerNote, tagCode, tagCount);
      return true;
    case 4114:  // black level
      if (tagType != ttShort || tagCount != 4) return false;
      ReadBlackLevels(stream, tagType, fBlackLevel);
      return true;
    case 4119:  // red balance
      // Red also sets green to 1, so the blue tag that follows finds all three parts. Red 512 and
      // blue 320 give the neutral 0.5, 1, 0.8. Both cases return false although they used the
      // value.
      if (BalancePart(stream, tagType, tagCount, part)) {
        fWBScale[0] = part;
        fWBScale[1] = 1.0;
      }
      return false;
    case 4120:  // blue balance
      if (BalancePart(stream, tagType, tagCount, part))
        SetWhiteBalanceBlue(part);
      return false;
    default:
      return false;
  }
}

bool fk_shared::ParseOlympusImageProcessing(dng_stream& stream, fk_exif&,
                                            uint32_t tagCode, uint32_t tagType,
                                            uint32_t tagCount, uint64_t) {
  // This one test covers the whole directory and is what allows the plain ReadU16 calls below.
  if (tagType != ttShort) return false;
  switch (tagCode) {
    case 256:  // white-balance levels
      if (tagCount == 2) {
        // Declarators in one statement are evaluated left to right, so r gets the first word and b
        // the second. Merging the reads into one call's arguments would lose that order.
        const double r = stream.ReadU16(), b = stream.ReadU16();
        if (r != 0 && b != 0) {
          fCameraNeutral = NeutralVector(256.0 / r, 1.0, 256.0 / b);
        }
      } else if (tagCount == 4) {
        // Four levels are stored red, blue, green, green. The mean green is scaled to 1: r = 512,
        // b = 320 and greens of 256 give 0.5, 1, 0.8.
        const double r = stream.ReadU16(), b = stream.ReadU16();
        const double g1 = stream.ReadU16(), g2 = stream.ReadU16();
        if (r != 0 && b != 0 && g1 != 0 && g2 != 0) {
          const double g = (g1 + g2) / 2.0;
          fCameraNeutral = NeutralVector(g / r, 1.0, g / b);
        }
      }
      return false;
    case 1536:  // black levels
      if (tagCount != 4) return false;
      ReadBlackLevels(stream, tagType, fBlackLevel);
      return true;
    case 4371: {  // image area
      if (tagCount != 4) return false;
      fActiveArea = ReadCornerWords(stream);
      return true;
    }
    default:
      return false;
  }
}

bool fk_shared::ParseOlympusEquipment(dng_stream& stream, fk_exif& exif,
                                      uint32_t tagCode, uint32_t tagType,
                                      uint32_t tagCount, uint64_t) {
  switch (tagCode) {
    case 257:  // serial number
      if (tagType != ttAscii) return false;
      SetSerialUnlessZeros(stream, exif, pcOlympusEquipment, tagCode, tagCount);
      return true;

    case 259: {  // focal-plane diagonal
      if (tagType != ttRational || tagCount != 1) return false;
      const double diagonal = stream.ReadTypedReal64(tagType);
      // A zero diagonal says nothing (and would divide by zero).
      if (diagonal > 0 && exif.fFocalLength.d != 0 &&
          exif.fFocalLengthIn35mmFilm == 0) {
        // The square root of 1872 (36² + 24²) is the 43.27 mm diagonal of a 35 mm frame. A 25 mm
        // lens with a diagonal of 21.63 mm gives 50.008, rounded to 50. The focal length must
        // already be known; without it the step is skipped.
        const double e =
            exif.fFocalLength.AsReal64() * std::sqrt(1872.0) / diagonal;
        exif.SetFocalLengthIn35mm(int64_t(std::floor(e + 0.5)));
      }
      return true;
    }

    case 514:
      return SetLensSerialFromTag(stream, exif, pcOlympusEquipment, tagCode,
                                  tagType, tagCount, false);
    case 515:
      return SetLensNameFromTag(stream, exif, pcOlympusEquipment, tagCode,
                                tagType, tagCount, false, nullptr);

    case 517:    // largest aperture at the shortest focal length
    case 518: {  // and at the longest
      if (tagType != ttShort || tagCount != 1) return false;
      const uint32_t d = stream.ReadU16();
      // Zero carries no aperture, and returning here keeps it from being stored as f/1.
      if (d == 0) return false;
      dng_ratio_u32& entry = exif.fLensInfo[tagCode == 517 ? 2 : 3];
      // 256 steps are one stop: 512 gives √2 squared, f/2, and 1024 gives f/4. A denominator of 0
      // marks an entry as unset, so an earlier value stays.
      if (entry.d == 0)
        entry.AssignReal64(std::pow(std::sqrt(2.0), d / 256.0), 10);
      if (tagCode == 518 && exif.fLensInfo[3].d != 0 &&
          exif.fLensInfo[2].d == 0) {
        // With no aperture stored for the shortest focal length, the one for the longest serves
        // both ends.
        exif.fLensInfo[2] = exif.fLensInfo[3];
      }
      return true;
    }

    case 519:    // shortest focal length
    case 520: {  // longest
      if (tagType != ttShort || tagCount != 1) return false;
      const uint32_t d = stream.ReadU16();
      if (d == 0) return false;
      dng_ratio_u32& entry = exif.fLensInfo[tagCode == 519 ? 0 : 1];
      // Stored as whole millimetres over 1; an entry that is already set is kept.
      if (entry.d == 0) entry = dng_ratio_u32(d, 1);
      // A fixed lens reports its longest focal length as 65535.
      if (tagCode == 520 && exif.fLensInfo[1].AsReal64() > 10000.0 &&
          exif.fLensInfo[0].d != 0) {
        // Both ends then hold the same focal length, so 50 and 65535 become 50 and 50. This needs
        // the shortest one to be on record already.
        exif.fLensInfo[1] = exif.fLensInfo[0];
      }
      return true;
    }

    default:
      return false;
  }
}

bool fk_shared::ParseOlympusCameraSettings(dng_stream& stream, fk_exif& exif,
                                           uint32_t tagCode, uint32_t tagType,
                                           uint32_t tagCount, uint64_t) {
  if (tagCode != 1025 || tagType != ttSRational || tagCount != 1) return false;
  const dng_ratio_s32 value = stream.ReadTypedSRatio(tagType);
  // A zero denominator would look like "not set" to the test that follows, so such a value is
  // refused.
  if (value.d == 0) return false;
  if (exif.fFlashCompensation.d == 0) exif.fFlashCompensation = value;
  return true;
}

bool fk_shared::ParseOlympusFocusInfo(dng_stream& stream, fk_exif& exif,
                                      uint32_t tagCode, uint32_t tagType,
                                      uint32_t tagCount, uint64_t) {
  if (tagCode != 773 || tagType != ttRational || tagCount != 1) return false;
  // Compares the whole model text, so the model must have been read before this tag.
  if (!exif.fModel.EqualsText("E-PL1") && !exif.fModel.EqualsText("E-P1") &&
      !exif.fModel.EqualsText("E-P2")) {
    return false;
  }
  // The ratio counts centimetres: 250/1 becomes 2.5 m. A numerator of 0xFFFFFFFF stands for
  // infinity, whatever the denominator.
  const dng_ratio_u32 value = stream.ReadTypedURatio(tagType);
  // Replaces a distance found earlier, whatever the other tags said.
  if (value.n == 0xFFFFFFFFu)
    exif.SetFocusDistanceInfinity(true);
  else
    exif.SetFocusDistanceMeters(value.AsReal64() * 0.01, true);
  return true;
}

bool fk_shared::ParsePanasonicMakerNote(dng_stream& stream, fk_exif& exif,
                                        uint32_t tagCode, uint32_t tagType,
                                        uint32_t tagCount, uint64_t) {
  if (tagCode == 81) {
    return SetLensNameFromTag(stream, exif, pcPanasonicMakerNote, tagCode,
                              tagType, tagCount, true, "NO-LENS");
  }
  if (tagCode == 82) {
    return SetLensSerialFromTag(stream, exif, pcPanasonicMakerNote, tagCode,
                                tagType, tagCount, true);
  }
  return false;
}

bool fk_shared::ParsePanasonicMainTag(dng_stream& stream, fk_exif& exif,
                                      uint32_t tagCode, uint32_t tagType,
                                      uint32_t tagCount, uint64_t tagOffset) {
  if (tagCode == 46) {  // embedded JPEG
    fPreviewOffset = tagOffset;
    fPreviewLength = tagCount;
    return true;
  }

  // Tags outside this list return before anything is read. A case added to the switch below has no
  // effect until its code is listed here too.
  const bool known = (tagCode >= 4 && tagCode <= 7) || tagCode == 17 ||
                     tagCode == 18 || tagCode == 23 ||
                     (tagCode >= 28 && tagCode <= 30) ||
                     (tagCode >= 36 && tagCode <= 38);
  if (!known) return false;
  if (tagCount < 1 || TagTypeByteSize(tagType) == 0) return false;
  const int32_t v = stream.ReadTypedInt32(tagType);
  // The same limits as BalancePart. A value outside them leaves the part unchanged, yet the tag is
  // still consumed.
  const bool balance = v >= 1 && v <= 32767;

  switch (tagCode) {
    case 4:
      // The area arrives one edge per tag, so fActiveArea is complete only after tags 4 to 7 have
      // all been seen.
      fActiveArea.t = v;
      break;
    case 5:
      fActiveArea.l = v;
      break;
    case 6:
      fActiveArea.b = v;
      break;
    case 7:
      fActiveArea.r = v;
      break;
    case 17:
      // Two schemes share fWBScale: tag 17 gives red and fixes green at 1, while 36 and 37 give
      // red and green separately. Either way blue, from 18 or 38, has to come last to build the
      // neutral.
      if (balance) {
        fWBScale[0] = 256.0 / v;
        fWBScale[1] = 1.0;
      }
      break;
    case 18:
    case 38:
      if (balance) SetWhiteBalanceBlue(256.0 / v);
      break;
    case 23:
      if (v >= 11 && v <= 32000 && exif.fISOSpeedRatings[0] == 0)
        exif.SetISO(v);
      break;
    case 28:
    case 29:
    case 30:
      // Tags 28, 29 and 30 fill entries 0, 1 and 2; the fourth entry is not touched.
      fBlackLevel[tagCode - 28] = v;
      break;
    case 36:
      if (balance) fWBScale[0] = 256.0 / v;
      break;
    case 37:
      if (balance) fWBScale[1] = 256.0 / v;
      break;
    default:
      break;
  }
  return true;
}
