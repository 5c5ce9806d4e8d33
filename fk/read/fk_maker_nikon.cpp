// tw-unity: alone: its tag enumerators share names with the other maker files
// The Nikon maker note (parent 0x3000A), with the cipher that protects its
// lens data on newer bodies.

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <vector>

#include "dng/io/dng_parse_utils.h"
#include "dng/io/dng_stream.h"
#include "dng/io/dng_tag_codes.h"
#include "dng/io/dng_tag_types.h"
#include "fk/read/fk_exif.h"
#include "fk/read/fk_maker_notes.h"
#include "fk/read/fk_maker_tables.h"
#include "fk/read/fk_shared.h"

namespace {

// Camera numbers compared with fCameraIndex. The list functions below test ranges as well as
// single names, so the numeric order carries meaning: renumbering an entry can move a body into or
// out of the cipher, serial or ISO group.
enum : uint32_t {
  kE5000 = 145,
  kE5400 = 146,
  kE5700 = 147,
  kE8400 = 148,
  kE8700 = 149,
  kE8800 = 150,
  kP6000 = 151,
  kP7000 = 152,
  kD1 = 153,
  kD100 = 156,
  kD2H = 157,
  kD2Hs = 158,
  kD50 = 159,
  kD70 = 160,
  kD70S = 161,
  kD2X = 162,
  kD80 = 165,
  kD3 = 168,
  kD3X = 170,
  kD300 = 171,
  kD700 = 173,
  kD5000 = 175,
  kD300S = 177,
  kD3100 = 178
};

// These tag codes overlap the camera numbers in value, for instance 160 is both kTagSerialNumber2
// and kD70. Both enums convert to uint32_t, so the compiler will not notice a mix-up.
enum : uint32_t {
  kTagISO = 2,
  kTagWhiteBalanceLevels = 12,
  kTagColorBalanceA = 20,
  kTagSerialNumber = 29,
  kTagISOInfo = 37,
  kTagLens = 132,
  kTagColorBalance = 151,
  kTagLensData = 152,
  kTagSerialNumber2 = 160,
  kTagShutterCount = 167
};

// The lens data uses 20 bytes; nothing further in is read.
constexpr uint32_t kMaxLensData = 4096;

// The range 162 to 178 also takes in numbers without a name here. kD70 and kD70S (160 and 161)
// fall outside it, so their lens data is parsed as stored.
bool InCipherList(uint32_t camera) {
  return camera == kD2Hs || camera == kD50 ||
         (camera >= kD2X && camera <= kD3100);
}

// 163 is listed by number because it has no enumerator; 164 and kD50 stay out, and for them the
// serial case returns false.
bool InSerialList(uint32_t camera) {
  return camera == kD2Hs || camera == kD70 || camera == kD70S ||
         camera == kD2X || camera == 163 ||
         (camera >= kD80 && camera <= kD3100);
}

bool HasISOInfo(uint32_t camera) {
  return (camera >= kD3 && camera <= kD300) ||
         (camera >= kD700 && camera <= kD5000) || camera == kD300S ||
         camera == kD3100;
}

// ISO of the first byte of tag 37; 0 for none.
uint32_t ISOFromInfoByte(uint32_t b) {
  // These codes are answered before the formula because it would miss the nominal ISO for many of
  // them: 64 would give 126 instead of 125, and 148 would give 16127 instead of 16000.
  switch (b) {
    case 48:
      return 50;
    case 52:
      return 64;
    case 56:
      return 80;
    case 60:
      return 100;
    case 64:
      return 125;
    case 68:
      return 160;
    case 148:
      return 16000;
    case 152:
      return 20000;
    case 156:
      return 25600;
    case 168:
      return 51200;
    case 180:
      return 102400;
    default:
      break;
  }
  // Twelve steps double the ISO, with 60 as ISO 100, so 72 gives 2^1 * 100 = 200. Results above
  // 102400, which start at 181, are turned into 0 before the cast.
  const double iso = std::floor(std::pow(2.0, b / 12.0 - 5.0) * 100.0 + 0.5);
  if (iso > 102400.0 || iso <= 0.0) return 0;
  return uint32_t(iso);
}

}  // namespace

void DecryptNikonBlock(uint8_t* data, uint32_t count, uint32_t start,
                       int32_t serialKey, int32_t countKey) {
  // Just the low byte of a key picks a table entry, so the index stays within 0 to 255 for
  // negative keys too.
  const uint8_t ci = NikonCipherTable1()[uint32_t(serialKey) & 0xFF];
  uint8_t cj = uint8_t(ci * 96);
  uint8_t ck = NikonCipherTable2()[uint32_t(countKey) & 0xFF];
  // The key stream starts at `start`, not at byte 0, so the same bytes with another start decipher
  // differently. With ci = 2, cj begins at 192, and the first two bytes are XORed with ck + 192
  // and ck + 130 (386 modulo 256). The casts keep the sums at eight bits. If start is not below
  // count, nothing is touched.
  for (uint32_t i = start; i < count; ++i) {
    ck = uint8_t(ck + cj);
    data[i] ^= ck;
    cj = uint8_t(cj + ci);
  }
}

// True reports the tag as consumed. The ReadTyped calls read from the current stream position, so
// the caller must have placed the stream at the value; reads through `value` seek by themselves.
bool fk_shared::ParseNikonMakerNote(dng_stream& stream, fk_exif& exif,
                                    uint32_t tagCode, uint32_t tagType,
                                    uint32_t tagCount, uint64_t tagOffset) {
  fk_tag_value value(stream, tagOffset, tagType, tagCount);

  switch (tagCode) {
    case kTagISO: {
      if (tagCount != 2) return false;
      // The ISO is the second number, so the first must be read to get past it. An ISO already on
      // record is kept.
      const uint32_t first = stream.ReadTypedUInt32(tagType);
      const uint32_t second = stream.ReadTypedUInt32(tagType);
      if (second >= 50 && second <= 32000 && exif.fISOSpeedRatings[0] == 0)
        exif.SetISO(second);
      if (fCameraIndex == kP7000 && first == 1 && second == 0 &&
          exif.fISOSpeedRatings[0] == 0) {
        exif.SetISO(6400);
      }
      return true;
    }

    case kTagWhiteBalanceLevels: {
      if (tagCount != 4) return false;
      // The stored order is red, blue, then the two greens.
      const double r = stream.ReadTypedReal64(tagType);
      const double b = stream.ReadTypedReal64(tagType);
      const double g1 = stream.ReadTypedReal64(tagType);
      const double g2 = stream.ReadTypedReal64(tagType);
      // Written as a negated test so that a NaN is refused along with zero and negative levels.
      if (!(r > 0 && b > 0 && g1 > 0 && g2 > 0)) return true;
      // For kD1 the levels go into the analog balance and the as-shot neutral becomes 1, 1, 1, but
      // only when fDNGVersion is 0.
      if (fCameraIndex == kD1) {
        if (fDNGVersion == 0) {
          fAnalogBalance = NeutralVector(r, (g1 + g2) / 2.0, b);
          fAsShotNeutral = NeutralVector(1, 1, 1);
        }
      } else if (fCameraIndex != kE5000 && fCameraIndex != kE5700) {
        // Unlike tags 20 and 151, this replaces a neutral that is already set. Levels of 2, 1.6,
        // 1, 1 give 0.5, 1, 0.625.
        fCameraNeutral = NeutralVector(1.0 / r, 2.0 / (g1 + g2), 1.0 / b);
      }
      return true;
    }

    case kTagColorBalanceA: {
      // Must stay in scope for the whole case: `value` reads through the same stream, and the
      // former byte order returns when this object is destroyed.
      TempBigEndian order(stream,
                          !(fCameraIndex == kP6000 || fCameraIndex == kP7000));
      // Every position read is checked against the value's size first.
      double a = 0, d = 0;
      if ((fCameraIndex == kE5400 || fCameraIndex == kE8400 ||
           fCameraIndex == kE8700 || fCameraIndex == kE8800) &&
          tagCount == 2560) {
        // Asking first makes a short value return false here instead of throwing from U16.
        if (!value.Has(1248, 4)) return false;
        a = value.U16(1248);
        d = value.U16(1250);
      } else if (fCameraIndex == kP6000) {
        if (!value.Has(1556, 14)) return false;
        a = value.U16(1556);
        d = value.U16(1568);  // 10 bytes after the end of a
      } else if (fCameraIndex == kP7000) {
        // Bytes 32 to 69 cover the black level at 32 and the last word at 68.
        if (!value.Has(32, 38)) return false;
        a = value.U16(56);
        const double b = value.U16(60);
        const double c = value.U16(64);
        d = value.U16(68);
        // Half the mean of the two middle words. With both at 512, s is 256, and a = 128 gives a
        // red neutral of 2.
        const double s = (b + c) / 4.0;
        if (fCameraNeutral.IsEmpty() && a != 0 && d != 0)
          fCameraNeutral = NeutralVector(s / a, 1, s / d);
        const double black = value.U16(32);
        for (double& level : fBlackLevel) level = black;
        return true;
      } else {
        return true;
      }
      if (fCameraNeutral.IsEmpty() && a != 0 && d != 0)
        fCameraNeutral = NeutralVector(256.0 / a, 1, 256.0 / d);
      return true;
    }

    case kTagSerialNumber:
    case kTagSerialNumber2: {
      if (tagType != ttAscii || !InSerialList(fCameraIndex)) return false;
      dng_utf8_string text;
      ParseTagString(stream, pcNikonMakerNote, tagCode, tagCount, text);
      // The prefix goes before the spaces, so "NO= 123" ends as "123". An empty result leaves the
      // record empty, and the other serial tag can still fill it.
      if (IsEmptyOrZeros(text.Text())) text.Clear();
      text.RemovePrefix("NO=");
      text.StripLeadingSpaces();
      if (exif.fCameraSerialNumber.IsEmpty()) exif.fCameraSerialNumber = text;
      return true;
    }

    case kTagISOInfo: {
      if (tagType != ttUndefined || tagCount != 14) return false;
      if (!HasISOInfo(fCameraIndex) || exif.fISOSpeedRatings[0] != 0)
        return false;
      const uint32_t iso = ISOFromInfoByte(value.Byte(0));
      // Up to 102400, beyond the range of the general ISO setter.
      if (iso != 0) exif.fISOSpeedRatings[0] = iso;
      // False even when an ISO was stored, so the tag still counts as not consumed.
      return false;
    }

    case kTagLens:
      if (tagType != ttRational || tagCount != 4) return false;
      for (dng_ratio_u32& entry : exif.fLensInfo)
        entry = stream.ReadTypedURatio(tagType);
      fNikonLensInfoSeen = true;
      return true;

    case kTagColorBalance: {
      if (tagType != ttUndefined) return false;
      double a = 0, b = 0, c = 0, d = 0;
      if (fCameraIndex == kD2H) {
        if (!value.Has(10, 8)) return false;
        a = value.U16(10);
        b = value.U16(12);
        c = value.U16(14);
        d = value.U16(16);
      } else if (fCameraIndex == kD100) {
        if (!value.Has(72, 4)) return false;
        a = value.U16(72);
        d = value.U16(74);
        // Only two words are read here; the fixed 256 makes the middle neutral 512 / 512 = 1.
        b = c = 256;
      } else if (fCameraIndex == kD70 || fCameraIndex == kD70S) {
        if (!value.Has(20, 8)) return false;
        a = value.U16(20);
        b = value.U16(22);
        // The last two words are swapped compared with kD2H: d comes before c.
        d = value.U16(24);
        c = value.U16(26);
      } else {
        return true;
      }
      // A zero would divide by zero, and an earlier neutral is kept. For a = 512, b = c = 256, d =
      // 320 the result is 0.5, 1, 0.8.
      if (a != 0 && b != 0 && c != 0 && d != 0 && fCameraNeutral.IsEmpty())
        fCameraNeutral = NeutralVector(256.0 / a, 512.0 / (b + c), 256.0 / d);
      return true;
    }

    case kTagLensData: {
      if (tagType != ttUndefined || tagCount < 5) return false;
      std::vector<uint8_t> data = value.Head(kMaxLensData);
      if (InCipherList(fCameraIndex)) {
        // The first four bytes are the version text and are not enciphered, hence the start at 4.
        // Nothing in this function sets the two keys, so they must be in place before this tag
        // arrives.
        DecryptNikonBlock(data.data(), uint32_t(data.size()), 4,
                          fNikonSerialKey, fNikonCountKey);
      }
      ParseNikonLensData(data, exif);
      return true;
    }

    case kTagShutterCount:
      if (tagType != ttLong || tagCount != 1) return false;
      if (exif.fImageNumber == dng_exif::kUnset)
        exif.fImageNumber = value.U32(0);
      return true;

    default:
      return false;
  }
}

void fk_shared::ParseNikonLensData(const std::vector<uint8_t>& data,
                                   fk_exif& exif) {
  const size_t n = data.size();
  if (n < 5) return;
  const std::string version(data.begin(), data.begin() + 4);

  // Each length test covers the highest index used: keyAt 12 needs 13 bytes, keyAt 13 needs 14.
  // Version 0204 has the three fields one byte later.
  size_t idAt = 0, focusAt = 0, keyAt = 0;
  if (version == "0101" && n >= 13) {
    idAt = 11, focusAt = 9, keyAt = 12;
  } else if ((version == "0201" || version == "0202" || version == "0203") &&
             n >= 19) {
    idAt = 11, focusAt = 9, keyAt = 12;
  } else if (version == "0204" && n >= 20) {
    idAt = 12, focusAt = 10, keyAt = 13;
  } else {
    return;
  }

  // Set before the id test, so a lens with id 0 still leaves its key byte in fNikonLensID.
  fNikonLensDataValid = true;
  fNikonLensID = data[keyAt];

  const uint32_t id = data[idAt];
  if (id == 0) return;
  if (exif.fLensID.IsEmpty()) {
    char text[8];
    std::snprintf(text, sizeof(text), "%u", id);
    exif.fLensID.AssignText(text);
  }
  if (exif.HasFocusDistance()) return;
  // A byte 8 below 16 means infinity, whatever the focus byte holds.
  if (data[8] < 16) {
    exif.SetFocusDistanceInfinity(true);
  } else {
    // Logarithmic, 40 steps to a factor of ten, in centimetres before the 0.01: 80 gives 100 cm,
    // that is 1 m.
    const double d = std::pow(10.0, data[focusAt] / 40.0) * 0.01;
    if (d > 0) exif.SetFocusDistanceMeters(d, true);
  }
}
