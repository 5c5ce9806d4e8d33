/*
 * Takes camera values from tags and text and puts them into the EXIF record. Directory tags go
 * through the base class first, and the model tag then triggers camera identification. Many
 * setters drop values out of range, and those taking real numbers store them as fractions with few
 * digits; a zero denominator means a fraction is not set. ParseExposureText cuts text into lines,
 * and ParseExposureLine fills only fields that are still unset, so values read earlier win.
 */
#include "fk/read/fk_exif.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_string.h"
#include "dng/io/dng_parse_utils.h"
#include "dng/io/dng_tag_codes.h"
#include "dng/io/dng_tag_types.h"
#include "fk/camera/fk_camera_id.h"
#include "fk/read/fk_shared.h"

fk_exif::~fk_exif() = default;

std::unique_ptr<dng_exif> fk_exif::Clone() const {
  fk_exif* result = new (std::nothrow) fk_exif(*this);
  // The nothrow form returns null, which becomes the DNG out-of-memory exception instead of
  // std::bad_alloc.
  if (!result) ThrowOutOfMemory();
  return std::unique_ptr<dng_exif>(result);
}

bool fk_exif::ParseIFD0Tag(dng_stream& stream, dng_shared* shared,
                           uint32_t parentCode, uint32_t tagCode,
                           uint32_t tagType, uint32_t tagCount) {
  // The base class goes first because IdentifyCamera is given this object and needs the make and
  // model already stored in it.
  const bool consumed = dng_exif::ParseIFD0Tag(stream, shared, parentCode,
                                               tagCode, tagType, tagCount);
  // Make comes before Model in a directory, so both are known here. An
  // index already found (from a model identifier) is kept.
  if (consumed && tagCode == tcModel) {
    // For a shared object that is not an fk_shared the cast gives null and identification is
    // skipped.
    if (auto* engineShared = dynamic_cast<fk_shared*>(shared)) {
      if (engineShared->fCameraIndex == kCameraNotIdentified)
        engineShared->fCameraIndex = IdentifyCamera(
            *this, engineShared->fCanonModelID, engineShared->fSonyModelID);
    }
  }
  return consumed;
}

// --------------------------------------------------------- guarded setters

dng_ratio_u32 EncodeFocalLength(double mm) {
  dng_ratio_u32 r;
  // Below 50 mm tenths are kept, from there on only whole millimetres: 10.5 becomes 105/10, 35
  // becomes 350/10 and then 35/1, and 85.3 becomes 85/1.
  if (mm < 50.0) {
    r.AssignReal64(mm, 10);
    r.ReduceByFactor(10);
  } else {
    r.AssignReal64(mm, 1);
  }
  return r;
}

void fk_exif::SetFocalLength(double mm) {
  if (mm >= 0.99 && mm <= 32768.0) fFocalLength = EncodeFocalLength(mm);
}

void fk_exif::SetExposureBias(double ev) {
  // Written as a negated range so that NaN, which fails both comparisons, is refused too.
  if (!(ev >= -99.99 && ev <= 99.99)) return;
  // A bias of 0.7 becomes 70/100 and is reduced to 7/10.
  fExposureBiasValue.AssignReal64(ev, 100);
  fExposureBiasValue.ReduceByFactor(10);
}

void fk_exif::SetMaxApertureValue(double apex) {
  if (!(apex >= 0.0 && apex <= 99.99)) return;
  fMaxApertureValue.AssignReal64(apex, 1000000);
  fMaxApertureValue.ReduceByFactor(10);
}

void fk_exif::SetISO(int64_t iso) {
  if (iso < 1 || iso > 65535) return;
  fISOSpeedRatings[0] = uint32_t(iso);
  // Clearing the other two ratings keeps an earlier reading from standing beside the new one.
  fISOSpeedRatings[1] = 0;
  fISOSpeedRatings[2] = 0;
}

void fk_exif::SetFlash(int64_t value, uint32_t mask) {
  if (value < 0 || value > 0xFFFF) return;
  fFlash = uint32_t(value);
  fFlashMask = mask;
}

void fk_exif::SetExposureProgram(int64_t value) {
  if (value >= 1 && value <= 65535) fExposureProgram = uint32_t(value);
}

void fk_exif::SetMeteringMode(int64_t value) {
  if (value >= 1 && value <= 65535) fMeteringMode = uint32_t(value);
}

void fk_exif::SetFocalLengthIn35mm(int64_t value) {
  if (value >= 1 && value <= 65535) fFocalLengthIn35mmFilm = uint32_t(value);
}

bool fk_exif::HasFocusDistance() const {
  return fSubjectDistance.d != 0 || fApproximateFocusDistance.d != 0;
}

void fk_exif::SetFocusDistance(const dng_ratio_u32& meters, bool alsoSubject) {
  fApproximateFocusDistance = meters;
  if (alsoSubject) fSubjectDistance = meters;
}

void fk_exif::SetFocusDistanceInfinity(bool alsoSubject) {
  SetFocusDistance(dng_ratio_u32(kInfiniteDistance, 1), alsoSubject);
}

void fk_exif::SetFocusDistanceMeters(double meters, bool alsoSubject) {
  if (meters >= 2147483647.0) {
    SetFocusDistanceInfinity(true);
    return;
  }
  if (meters > 0.0) {
    // Larger distances get coarser fractions: 2.5 m becomes 250/100, 25.5 m becomes 255/10 and 150
    // m becomes 150/1.
    const uint32_t denominator = meters >= 100.0  ? 1
                                 : meters >= 10.0 ? 10
                                                  : 100;
    fApproximateFocusDistance.AssignReal64(meters, denominator);
  }
  if (alsoSubject) fSubjectDistance = fApproximateFocusDistance;
}

void fk_exif::SetLensInfo(double shortestMM, double longestMM,
                          double fNumberShortest, double fNumberLongest) {
  if (!(shortestMM > 0.0 && longestMM > 0.0)) return;
  fLensInfo[0] = EncodeFocalLength(shortestMM);
  fLensInfo[1] = EncodeFocalLength(longestMM);
  // The apertures are optional: unless both are positive, entries 2 and 3 keep what they held.
  if (fNumberShortest > 0.0 && fNumberLongest > 0.0) {
    fLensInfo[2] = EncodeFNumber(fNumberShortest);
    fLensInfo[3] = EncodeFNumber(fNumberLongest);
  }
}

bool fk_exif::HasLensFocalRange() const {
  return fLensInfo[0].d != 0 && fLensInfo[1].d != 0;
}

// Replaces all four entries unchecked; a zero denominator in either focal length makes
// HasLensFocalRange answer false.
void fk_exif::SetLensInfoRationals(const dng_ratio_u32& shortest,
                                   const dng_ratio_u32& longest,
                                   const dng_ratio_u32& fNumberShortest,
                                   const dng_ratio_u32& fNumberLongest) {
  fLensInfo[0] = shortest;
  fLensInfo[1] = longest;
  fLensInfo[2] = fNumberShortest;
  fLensInfo[3] = fNumberLongest;
}

void fk_exif::SetSerialNumber(const char* text) {
  fCameraSerialNumber.AssignLocalText(text);
  fCameraSerialNumber.StripTrailingSpaces();
}

bool fk_exif::HasSerialNumber() const { return fCameraSerialNumber.NotEmpty(); }

// ------------------------------------------------------ lens from maker tags

void SetLensIDNumber(fk_exif& exif, uint32_t number) {
  // The first identifier wins, and 0 and 65535 are refused. The number has at most five digits,
  // which fit in text.
  if (number < 1 || number > 65534 || exif.fLensID.NotEmpty()) return;
  char text[16];
  std::snprintf(text, sizeof(text), "%u", number);
  exif.fLensID.AssignText(text);
}

// The result says whether the tag named a lens, not whether the record changed: a name already
// present is kept and true is still returned. With trim, a name of blanks only counts as no lens,
// as does one equal to noLensText.
bool SetLensNameFromTag(dng_stream& stream, fk_exif& exif, uint32_t parentCode,
                        uint32_t tagCode, uint32_t tagType, uint32_t tagCount,
                        bool trim, const char* noLensText) {
  if (tagType != ttAscii) return false;
  dng_utf8_string name;
  ParseTagString(stream, parentCode, tagCode, tagCount, name, false);
  if (trim) {
    name.StripLeadingSpaces();
    name.StripTrailingSpaces();
  }
  if (name.IsEmpty()) return false;
  if (noLensText && noLensText[0] && name.EqualsText(noLensText)) return false;
  if (exif.fLensName.IsEmpty()) exif.fLensName = name;
  return true;
}

// As with the lens name, a serial already present is kept and true is still returned. With
// rejectZeros "0000" is refused, while "0012" is kept with its zeros.
bool SetLensSerialFromTag(dng_stream& stream, fk_exif& exif,
                          uint32_t parentCode, uint32_t tagCode,
                          uint32_t tagType, uint32_t tagCount,
                          bool rejectZeros) {
  if (tagType != ttAscii) return false;
  dng_utf8_string serial;
  ParseTagString(stream, parentCode, tagCode, tagCount, serial, false);
  if (rejectZeros) {
    const char* p = serial.Text();
    while (*p == '0') ++p;
    if (*p == 0) return false;  // empty, or nothing but zeros
  }
  if (exif.fLensSerialNumber.IsEmpty()) exif.fLensSerialNumber = serial;
  return true;
}

// ----------------------------------------------------- free-text exposure

namespace {

// Lines longer than this keep only their first characters.
constexpr size_t kMaxExposureLine = 254;

// Folds ASCII letters by hand, so the result does not depend on the locale. Text shorter than the
// prefix does not match.
bool HasPrefixIgnoringCase(const std::string& text, const char* prefix) {
  size_t i = 0;
  for (; prefix[i]; ++i) {
    if (i >= text.size()) return false;
    char a = text[i];
    char b = prefix[i];
    if (a >= 'a' && a <= 'z') a = char(a - 'a' + 'A');
    if (b >= 'a' && b <= 'z') b = char(b - 'a' + 'A');
    if (a != b) return false;
  }
  return true;
}

// A leading integer (blanks and a sign allowed), clamped to int.
bool ReadInt(const char* text, int& value) {
  char* end = nullptr;
  const long long x = std::strtoll(text, &end, 10);
  // No digits were found. Text after a number is ignored, so "200 auto" gives 200.
  if (end == text) return false;
  value = x < INT_MIN ? INT_MIN : x > INT_MAX ? INT_MAX : int(x);
  return true;
}

bool ReadReal(const char* text, double& value) {
  char* end = nullptr;
  // strtod also accepts "nan"; the callers' range tests refuse it.
  const double x = std::strtod(text, &end);
  if (end == text) return false;
  value = x;
  return true;
}

// Seconds of a "Shutter:" value, 0 when it does not read.
double ShutterSeconds(const std::string& value, bool seconds) {
  int denominator = 0;
  if (value.compare(0, 2, "1/") == 0 &&
      ReadInt(value.c_str() + 2, denominator) && denominator > 0) {
    return 1.0 / double(denominator);
  }
  double x = 0.0;
  if (!ReadReal(value.c_str(), x) || !(x > 0.0)) return 0.0;
  if (seconds) return x;
  // Without the flag a bare number is a fraction's denominator, unless it
  // is marked as seconds (2").
  if (!value.empty() && value.back() == '"') return x;
  // Without the flag "250" gives 0.004, the same as "1/250".
  return 1.0 / x;
}

}  // namespace

void fk_exif::ParseExposureText(const char* text, bool seconds) {
  if (!text) return;
  std::string line;
  for (const char* p = text; *p; ++p) {
    // Either character ends a line, so a CR LF pair yields an extra empty line, which matches no
    // keyword.
    if (*p == '\r' || *p == '\n') {
      ParseExposureLine(line, seconds);
      line.clear();
    } else if (line.size() < kMaxExposureLine) {
      line.push_back(*p);
    }
  }
  // A last line without its line end is not read.
}

void fk_exif::ParseExposureLine(std::string line, bool seconds) {
  while (!line.empty() && line.back() == ' ') line.pop_back();
  std::string value;
  // The value is what follows the first colon and its blanks: "Shutter: 1/250" gives "1/250".
  // Trailing blanks are already gone, so ShutterSeconds finds a seconds mark as the last
  // character.
  const size_t colon = line.find(':');
  if (colon != std::string::npos) {
    const size_t first = line.find_first_not_of(' ', colon + 1);
    if (first != std::string::npos) value = line.substr(first);
  }

  // Each keyword includes its colon, so "Exposure:" does not match an "Exposure Mode:" line and
  // the order of the branches does not matter.
  if (HasPrefixIgnoringCase(line, "ISO:") ||
      HasPrefixIgnoringCase(line, "ISO Speed:")) {
    int iso = 0;
    // Narrower than SetISO's own range, and a rating already present is kept.
    if (ReadInt(value.c_str(), iso) && iso >= 1 && iso <= 32000 &&
        fISOSpeedRatings[0] == 0) {
      SetISO(iso);
    }
  } else if (HasPrefixIgnoringCase(line, "Aperture:")) {
    double f = 0.0;
    // Only a capital F directly followed by the number reads: "F5.6" gives 5.6, while "f5.6" and
    // "F/5.6" are skipped.
    if (!value.empty() && value[0] == 'F' && ReadReal(value.c_str() + 1, f) &&
        f >= 1.0 && f <= 256.0 && fFNumber.d == 0) {
      SetFNumber(f);
    }
  } else if (HasPrefixIgnoringCase(line, "Shutter:")) {
    const double t = ShutterSeconds(value, seconds);
    if (t > 0.0 && fExposureTime.d == 0) SetExposureTime(t, false);
  } else if (HasPrefixIgnoringCase(line, "Focal Length (mm):") ||
             HasPrefixIgnoringCase(line, "Lens (mm):")) {
    double mm = 0.0;
    if (ReadReal(value.c_str(), mm) && mm >= 1.0 && mm <= 10000.0 &&
        fFocalLength.d == 0) {
      SetFocalLength(mm);
    }
  } else if (HasPrefixIgnoringCase(line, "Exposure Mode:") ||
             HasPrefixIgnoringCase(line, "Exposure:")) {
    int program = 0;
    // The first letter decides. The results are the EXIF exposure program codes: 1 manual, 2
    // normal program, 3 aperture priority, 4 shutter priority.
    switch (value.empty() ? 0 : value[0]) {
      case 'P':
      case 'p':
        program = 2;
        break;
      case 'S':
      case 's':
        program = 4;
        break;
      case 'A':
      case 'a':
        program = 3;
        break;
      case 'M':
      case 'm':
        program = 1;
        break;
      default:
        break;
    }
    if (program != 0 && fExposureProgram == kUnset) SetExposureProgram(program);
  } else if (HasPrefixIgnoringCase(line, "Compensation:") ||
             HasPrefixIgnoringCase(line, "Exp Comp:")) {
    // -999 lies outside the accepted range, so text without a number is refused by the same test
    // as a bias that is too large.
    double ev = -999.0;
    if (!ReadReal(value.c_str(), ev)) ev = -999.0;
    if (ev >= -10.0 && ev <= 10.0 && fExposureBiasValue.d == 0)
      SetExposureBias(ev);
  } else if (HasPrefixIgnoringCase(line, "Flash Fired:")) {
    if (value.empty()) return;
    // A value that does not start with N or n counts as fired. The text tells only about bit 0,
    // hence the mask of 1 below.
    const uint32_t fired = (value[0] == 'N' || value[0] == 'n') ? 0 : 1;
    if (fFlash == kUnset) SetFlash(fired, 1);
  }
}
