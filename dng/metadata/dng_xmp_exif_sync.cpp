/*
 * Carries one image's EXIF record into XMP properties and XMP values back into the record.
 * SyncExif is the entry point: it turns its removeFromXMP flag into sync options and passes the
 * record through the group helpers, which share the record and this object's XMP tree. Values with
 * no direct XMP type go through a text form: an encoder builds the text, a Sync call settles which
 * side wins, and a decoder writes the result back. An encoder answers with empty text when the
 * native value is unset or unusable, which the sync then treats as nothing to write. The encoders
 * and decoders must therefore change in pairs.
 */
#include "dng/metadata/dng_xmp_exif_sync.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "dng/base/dng_utils.h"
#include "dng/io/dng_parse_utils.h"
#include "dng/metadata/dng_exif.h"
#include "dng/metadata/dng_xmp.h"

namespace {

// The format attribute lets GCC and Clang check the arguments against the format string at each
// call. The result is cut at 255 characters, because vsnprintf is bounded by the buffer and always
// ends the text with a zero byte.
dng_utf8_string Format(const char* format, ...)
    __attribute__((format(printf, 1, 2)));

dng_utf8_string Format(const char* format, ...) {
  char buffer[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof(buffer), format, args);
  va_end(args);
  dng_utf8_string s;
  s.AssignText(buffer);
  return s;
}

// Changes only the ASCII range a to z, so the result does not depend on the locale.
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

bool IsCompassLetter(char c) {
  return c == 'E' || c == 'N' || c == 'S' || c == 'W';
}

constexpr uint32_t kUnset = dng_exif::kUnset;

}  // namespace

// ---------------------------------------------------------------------------
// Text forms

void TrimTrailingZeros(dng_utf8_string& text) {
  // Works on a copy and assigns it back at the end. "24.5000" becomes "24.5", and "30.0000" loses
  // its zeros and then the bare point to become "30".
  std::string s = text.Text();
  // Without this test a whole number would lose significant zeros: "100" would shrink to "1".
  if (s.find('.') == std::string::npos) return;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  text.AssignText(s.c_str());
}

dng_utf8_string EncodeGPSVersion(uint32_t version) {
  const uint32_t b0 = (version >> 24) & 0xFF;
  const uint32_t b1 = (version >> 16) & 0xFF;
  const uint32_t b2 = (version >> 8) & 0xFF;
  const uint32_t b3 = version & 0xFF;
  if (version == 0 || b0 > 9 || b1 > 9 || b2 > 9 || b3 > 9)
    return dng_utf8_string();
  return Format("%u.%u.%u.%u", unsigned(b0), unsigned(b1), unsigned(b2),
                unsigned(b3));
}

// Answers 0, the same value EncodeGPSVersion treats as unset, when the length is not seven or
// fewer than four numbers can be read.
uint32_t DecodeGPSVersion(const dng_utf8_string& text) {
  if (text.ByteLength() != 7) return 0;
  unsigned b0 = 0, b1 = 0, b2 = 0, b3 = 0;
  if (std::sscanf(text.Text(), "%u.%u.%u.%u", &b0, &b1, &b2, &b3) != 4)
    return 0;
  return ((b0 & 0xFF) << 24) | ((b1 & 0xFF) << 16) | ((b2 & 0xFF) << 8) |
         (b3 & 0xFF);
}

// Produces "degrees,minutes,seconds" plus a compass letter when all three parts are whole numbers,
// and "degrees,decimal minutes" plus the letter otherwise. A reference that is not a single
// compass letter, or a zero denominator in degrees or minutes, gives empty text.
dng_utf8_string EncodeGPSCoordinate(const dng_utf8_string& ref,
                                    const dng_ratio_u32 coord[3]) {
  if (ref.ByteLength() != 1 || coord[0].d == 0 || coord[1].d == 0)
    return dng_utf8_string();
  const char letter = UpperAscii(ref.Text()[0]);
  if (!IsCompassLetter(letter)) return dng_utf8_string();

  // Denominators of 1 allow an exact form with no rounding: 41/1, 24/1, 30/1 with N becomes
  // "41,24,30N".
  if (coord[0].d == 1 && coord[1].d == 1 && coord[2].d == 1)
    return Format("%u,%u,%u%c", unsigned(coord[0].n), unsigned(coord[1].n),
                  unsigned(coord[2].n), letter);

  // Minutes in units of 1/10000.
  const double minutes = coord[0].AsReal64() * 60.0 + coord[1].AsReal64() +
                         coord[2].AsReal64() / 60.0;
  // Rounding the total before splitting it carries properly into the degrees, so the minutes can't
  // print as 60: 59.99996 minutes round to t = 600000, giving "1,0" rather than "0,60". For 41/1,
  // 2450/100, 0/1, t is 24845000, which splits into 41 degrees and 245000 units, or "41,24.5".
  const uint64_t t = uint64_t(minutes * 10000.0 + 0.5);
  dng_utf8_string fraction = Format("%.4f", double(t % 600000) * 0.0001);
  TrimTrailingZeros(fraction);
  return Format("%llu,%s%c", static_cast<unsigned long long>(t / 600000),
                fraction.Text(), letter);
}

// Reads both forms that EncodeGPSCoordinate writes. The outputs are reset first, so text that
// fails any later test leaves an empty reference and default ratios rather than a mix of old and
// new values.
void DecodeGPSCoordinate(const dng_utf8_string& text, dng_utf8_string& ref,
                         dng_ratio_u32 coord[3]) {
  ref.Clear();
  for (int i = 0; i < 3; ++i) coord[i] = dng_ratio_u32();

  const uint32_t length = text.ByteLength();
  // A coordinate needs at least one character before the letter, and this test also keeps the
  // length - 1 index below from wrapping on empty text.
  if (length < 2) return;
  const char letter = UpperAscii(text.Text()[length - 1]);
  if (!IsCompassLetter(letter)) return;

  const std::string numbers(text.Text(), length - 1);
  unsigned degrees = 0;
  double minutes = 0;
  double seconds = 0;
  // The number of fields read tells the two forms apart: "41,24.5" yields 2 and "41,24,30" yields
  // 3. Degrees alone are rejected.
  const int count =
      std::sscanf(numbers.c_str(), "%u,%lf,%lf", &degrees, &minutes, &seconds);
  if (count < 2) return;

  const char letterText[2] = {letter, 0};
  ref.AssignText(letterText);
  coord[0] = dng_ratio_u32(degrees, 1);
  // In the two-number form the fraction belongs to the minutes, so they get the finer scale of
  // 10000, matching the four decimals of the encoder, and the seconds keep their default. With
  // three numbers the fraction belongs to the seconds.
  if (count == 2) {
    coord[1].AssignReal64(minutes, 10000);
  } else {
    coord[1].AssignReal64(minutes, 1);
    coord[2].AssignReal64(seconds, 100);
  }
}

// Joins the EXIF date and time into ISO 8601 text ending in Z. A zero denominator in any time part
// gives empty text, even when a date is present, while a missing or invalid date only reduces the
// text to the time.
dng_utf8_string EncodeGPSDateTime(const dng_utf8_string& dateStamp,
                                  const dng_ratio_u32 timeStamp[3]) {
  if (timeStamp[0].d == 0 || timeStamp[1].d == 0 || timeStamp[2].d == 0)
    return dng_utf8_string();

  const unsigned hour = RoundHalfUp(timeStamp[0].AsReal64());
  const unsigned minute = RoundHalfUp(timeStamp[1].AsReal64());
  // The width of 9 counts the point and six decimals, which leaves two zero-padded digits in
  // front: 5.25 becomes "05.250000" and then "05.25". Trimming stops at the point, so 0 still
  // yields "00".
  dng_utf8_string seconds = Format("%09.6f", timeStamp[2].AsReal64());
  TrimTrailingZeros(seconds);

  if (dateStamp.NotEmpty()) {
    int year = 0, month = 0, day = 0;
    // EXIF separates date parts with colons. The ranges keep each part within its fixed width in
    // the output, but the day is not checked against the length of the month.
    if (std::sscanf(dateStamp.Text(), "%d:%d:%d", &year, &month, &day) == 3 &&
        year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
        day <= 31)
      return Format("%04d-%02d-%02dT%02u:%02u:%sZ", year, month, day, hour,
                    minute, seconds.Text());
  }
  return Format("%02u:%02u:%sZ", hour, minute, seconds.Text());
}

// Accepts a full date and time or a time alone, and resets both outputs first. Text after the
// seconds, such as the Z, is ignored because sscanf has already filled its fields.
void DecodeGPSDateTime(const dng_utf8_string& text, dng_utf8_string& dateStamp,
                       dng_ratio_u32 timeStamp[3]) {
  dateStamp.Clear();
  for (int i = 0; i < 3; ++i) timeStamp[i] = dng_ratio_u32();
  if (text.IsEmpty()) return;

  unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0;
  double seconds = 0;
  bool haveTime = false;
  // All six fields must be read for this branch. For "12:30:05Z" the scan stops at the first colon
  // after one field, and the time-only scan below then starts again from the beginning.
  if (std::sscanf(text.Text(), "%u-%u-%uT%u:%u:%lf", &year, &month, &day, &hour,
                  &minute, &seconds) == 6) {
    // A date out of range is dropped on its own: the time from the same text is still taken, and
    // the date stamp stays empty.
    if (year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
        day <= 31)
      dateStamp = Format("%04u:%02u:%02u", year, month, day);
    haveTime = true;
  } else if (std::sscanf(text.Text(), "%u:%u:%lf", &hour, &minute, &seconds) ==
             3) {
    haveTime = true;
  }
  if (!haveTime) return;
  timeStamp[0] = dng_ratio_u32(hour, 1);
  timeStamp[1] = dng_ratio_u32(minute, 1);
  // The scale of 1000 keeps fractions of a second to about a millisecond, so the six decimals the
  // encoder can write are not all preserved.
  timeStamp[2].AssignReal64(seconds, 1000);
}

// ---------------------------------------------------------------------------
// dng_xmp members

void dng_xmp::SyncDateTimes(dng_exif& exif) {
  // The field pointers lead into the caller's record, so decoding through a row changes that
  // record directly.
  struct Row {
    dng_calendar_time_info* field;
    const char* ns;
    const char* path;
  };
  const Row rows[] = {
      {&exif.fDateTime, kXMP_NS_TIFF, "DateTime"},
      {&exif.fDateTimeOriginal, kXMP_NS_EXIF, "DateTimeOriginal"},
      {&exif.fDateTimeDigitized, kXMP_NS_EXIF, "DateTimeDigitized"}};
  for (const Row& row : rows) {
    dng_utf8_string s = row.field->EncodeISO8601();
    SyncString(row.ns, row.path, s, xmpFirst);
    // With no date on either side the record's field is left as it is, and CreateDate is not
    // touched.
    if (s.IsEmpty()) continue;
    // The decode runs whichever side supplied the text, so the record ends up holding what the ISO
    // 8601 text can express.
    row.field->DecodeISO8601(s.Text());
    // The original date also seeds CreateDate, but only where that is absent or empty; an existing
    // creation date is never overwritten.
    if (row.field == &exif.fDateTimeOriginal) {
      dng_utf8_string created;
      if (!GetStringValue(kXMP_NS_XMP, "CreateDate", created) ||
          created.IsEmpty())
        SetNormalizedString(kXMP_NS_XMP, "CreateDate", s);
    }
  }
}

// Maps the packed EXIF flash value to an XMP structure and back. Bit 0 is fired, bits 1-2 return,
// bits 3-4 mode, bit 5 function and bit 6 red-eye; flashMask marks which of these bits are known.
// A set native value wins, and the structure is read only when the value is unset and nativeOnly
// is off.
void dng_xmp::SyncFlash(uint32_t& flash, uint32_t& flashMask,
                        uint32_t options) {
  const char* ns = kXMP_NS_EXIF;
  if ((options & nativeOnly) || flash != kUnset) {
    // The whole structure is removed before it is rebuilt, since fields the mask leaves out would
    // otherwise survive from an earlier value.
    RemoveProperty(ns, "Flash");
    if (flash == kUnset) return;
    SetStructFieldValue(ns, "Flash", ns, "Fired",
                        (flash & 1) ? "True" : "False");
    // A two-bit field is written only when both its mask bits are set. With flash 0x19 and mask
    // 0x7F, Return becomes (0x19 >> 1) & 3 = 0 and Mode becomes (0x19 >> 3) & 3 = 3.
    if ((flashMask & 0x06) == 0x06)
      SetStructFieldValue(ns, "Flash", ns, "Return",
                          Format("%u", unsigned((flash >> 1) & 3)).Text());
    if ((flashMask & 0x18) == 0x18)
      SetStructFieldValue(ns, "Flash", ns, "Mode",
                          Format("%u", unsigned((flash >> 3) & 3)).Text());
    if (flashMask & 0x20)
      SetStructFieldValue(ns, "Flash", ns, "Function",
                          (flash & 0x20) ? "True" : "False");
    if (flashMask & 0x40)
      SetStructFieldValue(ns, "Flash", ns, "RedEyeMode",
                          (flash & 0x40) ? "True" : "False");
    return;
  }

  dng_utf8_string s;
  // Fired is required. Without it the function returns before touching the outputs, so the flash
  // stays unset instead of becoming a made-up "did not fire".
  if (!HasProperty(ns, "Flash") ||
      !GetStructFieldValue(ns, "Flash", ns, "Fired", s))
    return;

  flash = 0;
  flashMask = 0x01;
  if (s.EqualsText("True", false)) flash |= 0x01;

  unsigned x = 0;
  // The limit of 3 keeps the number inside its two bits; a 4 shifted by one would land in the mode
  // bits. A rejected field leaves its mask bits clear, so it counts as unknown rather than zero.
  if (GetStructFieldValue(ns, "Flash", ns, "Return", s) &&
      std::sscanf(s.Text(), "%u", &x) == 1 && x <= 3) {
    flash |= x << 1;
    flashMask |= 0x06;
  }
  if (GetStructFieldValue(ns, "Flash", ns, "Mode", s) &&
      std::sscanf(s.Text(), "%u", &x) == 1 && x <= 3) {
    flash |= x << 3;
    flashMask |= 0x18;
  }
  if (GetStructFieldValue(ns, "Flash", ns, "Function", s)) {
    flashMask |= 0x20;
    if (s.EqualsText("True", false)) flash |= 0x20;
  }
  if (GetStructFieldValue(ns, "Flash", ns, "RedEyeMode", s)) {
    flashMask |= 0x40;
    if (s.EqualsText("True", false)) flash |= 0x40;
  }
}

// The version is four ASCII digits packed into one integer, highest byte first: 0x30323331 is
// "0231". A value with a byte that is not a digit is offered to the sync as empty text, as if it
// were unset.
void dng_xmp::SyncExifVersion(dng_exif& exif, uint32_t options) {
  dng_utf8_string s;
  const uint32_t v = exif.fExifVersion;
  if (v != 0) {
    bool digits = true;
    unsigned d[4];
    for (int i = 0; i < 4; ++i) {
      const uint32_t b = (v >> (24 - 8 * i)) & 0xFF;
      digits = digits && b >= '0' && b <= '9';
      // For a byte below '0' this subtraction wraps, which does no harm because d is used only
      // when all four bytes are digits.
      d[i] = b - '0';
    }
    if (digits) s = Format("%1u%1u%1u%1u", d[0], d[1], d[2], d[3]);
  }
  SyncString(kXMP_NS_EXIF, "ExifVersion", s, options);
  if (s.NotEmpty()) {
    unsigned d[4];
    // Each %1u takes a single digit, and adding '0' restores the ASCII byte, the reverse of the
    // unpacking above. Text that does not parse leaves the record's version as it was.
    if (std::sscanf(s.Text(), "%1u%1u%1u%1u", &d[0], &d[1], &d[2], &d[3]) ==
            4 &&
        d[0] <= 9 && d[1] <= 9 && d[2] <= 9 && d[3] <= 9)
      exif.fExifVersion = ((d[0] + '0') << 24) | ((d[1] + '0') << 16) |
                          ((d[2] + '0') << 8) | (d[3] + '0');
  }
  // When neither side supplied a version, 0221 is set on both, even in nativeOnly mode, so the
  // version is nonzero on return.
  if (exif.fExifVersion == 0) {
    exif.fExifVersion = ('0' << 24) | ('2' << 16) | ('2' << 8) | '1';
    SetStringValue(kXMP_NS_EXIF, "ExifVersion", "0221");
  }
}

// Syncs up to three ratings, where the first zero ends the list. The held copy lets the original
// ratings be put back if XMP has nothing better to offer.
void dng_xmp::SyncISOSpeedRatings(dng_exif& exif, uint32_t options) {
  uint32_t held[3];
  std::memcpy(held, exif.fISOSpeedRatings, sizeof(held));

  uint32_t count = 0;
  bool unknownSpeed = false;
  for (uint32_t i = 0; i < 3 && exif.fISOSpeedRatings[i] != 0; ++i) {
    if (exif.fISOSpeedRatings[i] == 65535) unknownSpeed = true;
    ++count;
  }
  // 65535 means "too high to record": let XMP tell the real value.
  if (unknownSpeed) {
    // A count of zero presents the ratings as unset, so the placeholder is not written out.
    // Replacing the options matters too: under nativeOnly an unset value would delete the very
    // property that may hold the real speed.
    count = 0;
    options = xmpFirst;
  }
  SyncUInt32Array(kXMP_NS_EXIF, "ISOSpeedRatings", exif.fISOSpeedRatings, count,
                  3, options);
  if (unknownSpeed && count == 0)
    std::memcpy(exif.fISOSpeedRatings, held, sizeof(held));
}

// Here XMP leads in both modes: a value found there replaces the native one, and only a missing
// property brings removeFromXMP into play. In that mode the native text is cleared; otherwise it
// seeds the property. Without originalExif all four flags are false and no empty properties are
// written.
void dng_xmp::SyncXMPLed(dng_exif& exif, const dng_exif* originalExif,
                         bool removeFromXMP) {
  // What the file had: a property that was in the file and is now gone
  // from the native side is written empty so that it stays gone.
  const bool hadDescription =
      originalExif && originalExif->fImageDescription.NotEmpty();
  const bool hadArtist = originalExif && originalExif->fArtist.NotEmpty();
  const bool hadSoftware = originalExif && originalExif->fSoftware.NotEmpty();
  const bool hadCopyright = originalExif && originalExif->fCopyright.NotEmpty();

  auto altText = [&](const char* ns, const char* path, dng_utf8_string& field,
                     bool had) {
    dng_utf8_string s;
    if (GetDefaultLangValue(ns, path, s)) {
      field = s;
      // Text that is not ASCII empties the native field, while the XMP property keeps the full
      // text.
      if (!IsAsciiText(field.Text())) field.Clear();
    } else if (removeFromXMP) {
      field.Clear();
      if (had) SetDefaultLangValue(ns, path, dng_utf8_string());
    } else if (field.NotEmpty()) {
      SetDefaultLangValue(ns, path, field);
    }
  };

  altText(kXMP_NS_DC, "description", exif.fImageDescription, hadDescription);

  {
    dng_utf8_string_list list;
    if (GetStringListValue(kXMP_NS_DC, "creator", list)) {
      exif.fArtist.Clear();
      // The record takes just the first creator; further names remain in XMP alone. Since list[0]
      // is read directly, a true answer from GetStringListValue has to mean at least one entry.
      if (IsAsciiText(list[0].Text())) exif.fArtist = list[0];
    } else if (removeFromXMP) {
      exif.fArtist.Clear();
      if (hadArtist) {
        // One empty entry is appended so that the array exists with an empty creator, the list
        // equivalent of the empty text used for the other properties.
        list.Append(dng_utf8_string());
        SetStringListValue(kXMP_NS_DC, "creator", list, false);
      }
    } else if (exif.fArtist.NotEmpty()) {
      list.Append(exif.fArtist);
      SetStringListValue(kXMP_NS_DC, "creator", list, false);
    }
  }

  {
    dng_utf8_string s;
    if (GetStringValue(kXMP_NS_XMP, "CreatorTool", s)) {
      exif.fSoftware = s;
      if (!IsAsciiText(exif.fSoftware.Text())) exif.fSoftware.Clear();
    } else if (removeFromXMP) {
      exif.fSoftware.Clear();
      if (hadSoftware) SetStringValue(kXMP_NS_XMP, "CreatorTool", "");
    } else if (exif.fSoftware.NotEmpty()) {
      SetNormalizedString(kXMP_NS_XMP, "CreatorTool", exif.fSoftware);
    }
  }

  altText(kXMP_NS_DC, "rights", exif.fCopyright, hadCopyright);
}

// Order matters here: the lens info is settled first, because the lens name may be built from it.
void dng_xmp::SyncLens(dng_exif& exif, uint32_t textOptions, uint32_t options) {
  SyncString(kXMP_NS_EXIF_Aux, "SerialNumber", exif.fCameraSerialNumber,
             textOptions);

  {
    dng_ratio_u32* info = exif.fLensInfo;
    dng_utf8_string s;
    // A zero first denominator marks the whole lens info as unset. A 24-70 mm f/2.8 lens could
    // read "24/1 70/1 28/10 28/10".
    if (info[0].d != 0)
      s = Format("%u/%u %u/%u %u/%u %u/%u", unsigned(info[0].n),
                 unsigned(info[0].d), unsigned(info[1].n), unsigned(info[1].d),
                 unsigned(info[2].n), unsigned(info[2].d), unsigned(info[3].n),
                 unsigned(info[3].d));
    SyncString(kXMP_NS_EXIF_Aux, "LensInfo", s, textOptions);
    if (s.NotEmpty()) {
      unsigned v[8];
      // All eight numbers must be read before any ratio is replaced, so malformed text cannot
      // leave the info half updated.
      if (std::sscanf(s.Text(), "%u/%u %u/%u %u/%u %u/%u", &v[0], &v[1], &v[2],
                      &v[3], &v[4], &v[5], &v[6], &v[7]) == 8) {
        for (int i = 0; i < 4; ++i)
          info[i] = dng_ratio_u32(v[2 * i], v[2 * i + 1]);
      }
    }
  }

  SyncString(kXMP_NS_EXIF_Aux, "Lens", exif.fLensName, xmpFirst);
  // A name is built only when none is known or the known one ends in a meaningless f/0.0, and only
  // when lens info exists.
  if ((exif.fLensName.IsEmpty() || exif.fLensName.HasSuffix("f/0.0", false)) &&
      exif.fLensInfo[0].d != 0) {
    const double f1 = exif.fLensInfo[0].AsReal64();
    const double f2 = exif.fLensInfo[1].AsReal64();
    const double a1 = exif.fLensInfo[2].AsReal64();
    const double a2 = exif.fLensInfo[3].AsReal64();
    dng_utf8_string name;
    // The name takes the shortest form the numbers allow: 24, 70, 2.8, 2.8 gives "24.0-70.0 mm
    // f/2.8", and 50, 50, 1.8, 1.8 gives "50.0 mm f/1.8". An unset first aperture omits the
    // f-number altogether.
    if (exif.fLensInfo[2].d != 0) {
      if (f1 != f2) {
        if (a1 != a2)
          name = Format("%.1f-%.1f mm f/%.1f-%.1f", f1, f2, a1, a2);
        else
          name = Format("%.1f-%.1f mm f/%.1f", f1, f2, a1);
      } else {
        name = Format("%.1f mm f/%.1f", f1, a1);
      }
    } else if (f1 != f2) {
      name = Format("%.1f-%.1f mm", f1, f2);
    } else {
      name = Format("%.1f mm", f1);
    }
    exif.fLensName = name;
    // The sync of this property has already run, so the built name has to be written to XMP
    // explicitly.
    SetNormalizedString(kXMP_NS_EXIF_Aux, "Lens", name);
  }

  SyncString(kXMP_NS_EXIF_Aux, "LensID", exif.fLensID, options);
  SyncString(kXMP_NS_EXIF, "LensMake", exif.fLensMake, options);
  SyncString(kXMP_NS_EXIF_Aux, "LensSerialNumber", exif.fLensSerialNumber,
             options);
}

void dng_xmp::SyncGPS(dng_exif& exif, uint32_t textOptions, uint32_t options) {
  const char* ns = kXMP_NS_EXIF;

  {
    dng_utf8_string s = EncodeGPSVersion(exif.fGPSVersionID);
    // Decoding happens only when the text came from XMP. The native value is thus not put through
    // its own text form, which for coordinates and times could round it.
    if (SyncString(ns, "GPSVersionID", s, options))
      exif.fGPSVersionID = DecodeGPSVersion(s);
  }

  // Treats a reference letter and its three ratios as one value: if either is unusable the encoded
  // text is empty, and text taken from XMP replaces both together.
  auto coordinate = [&](const char* path, dng_utf8_string& ref,
                        dng_ratio_u32* coord) {
    dng_utf8_string s = EncodeGPSCoordinate(ref, coord);
    if (SyncString(ns, path, s, options)) DecodeGPSCoordinate(s, ref, coord);
  };
  coordinate("GPSLatitude", exif.fGPSLatitudeRef, exif.fGPSLatitude);
  coordinate("GPSLongitude", exif.fGPSLongitudeRef, exif.fGPSLongitude);

  {
    // A negative altitude stored as a huge unsigned one goes to XMP as
    // below sea level; the record itself keeps what it has.
    uint32_t ref = exif.fGPSAltitudeRef;
    dng_ratio_u32 altitude = exif.fGPSAltitude;
    if (altitude.d >= 1 && altitude.d <= 6 && (altitude.n & 0x80000000u) &&
        (ref == 0 || ref == kUnset)) {
      // Unsigned subtraction from zero recovers the magnitude: 0xFFFFFFF6 over 1 becomes 10 over
      // 1, with the reference set to 1. A reference the file already set to something else rules
      // this reading out.
      altitude.n = 0u - altitude.n;
      ref = 1;
    }
    SyncUInt32(ns, "GPSAltitudeRef", ref, ref == kUnset, options);
    SyncURational(ns, "GPSAltitude", altitude, options);
  }

  {
    dng_utf8_string s =
        EncodeGPSDateTime(exif.fGPSDateStamp, exif.fGPSTimeStamp);
    if (SyncString(ns, "GPSTimeStamp", s, options))
      DecodeGPSDateTime(s, exif.fGPSDateStamp, exif.fGPSTimeStamp);
  }

  SyncString(ns, "GPSSatellites", exif.fGPSSatellites, textOptions);
  SyncString(ns, "GPSStatus", exif.fGPSStatus, textOptions);
  SyncString(ns, "GPSMeasureMode", exif.fGPSMeasureMode, textOptions);
  SyncURational(ns, "GPSDOP", exif.fGPSDOP, options);
  SyncString(ns, "GPSSpeedRef", exif.fGPSSpeedRef, textOptions);
  SyncURational(ns, "GPSSpeed", exif.fGPSSpeed, options);
  SyncString(ns, "GPSTrackRef", exif.fGPSTrackRef, textOptions);
  SyncURational(ns, "GPSTrack", exif.fGPSTrack, options);
  SyncString(ns, "GPSImgDirectionRef", exif.fGPSImgDirectionRef, textOptions);
  SyncURational(ns, "GPSImgDirection", exif.fGPSImgDirection, options);
  SyncString(ns, "GPSMapDatum", exif.fGPSMapDatum, textOptions);
  coordinate("GPSDestLatitude", exif.fGPSDestLatitudeRef,
             exif.fGPSDestLatitude);
  coordinate("GPSDestLongitude", exif.fGPSDestLongitudeRef,
             exif.fGPSDestLongitude);
  SyncString(ns, "GPSDestBearingRef", exif.fGPSDestBearingRef, textOptions);
  SyncURational(ns, "GPSDestBearing", exif.fGPSDestBearing, options);
  SyncString(ns, "GPSDestDistanceRef", exif.fGPSDestDistanceRef, textOptions);
  SyncURational(ns, "GPSDestDistance", exif.fGPSDestDistance, options);
  // This and the area information use the plain options, so text from XMP is not reduced to ASCII
  // as it is for the short reference codes.
  SyncString(ns, "GPSProcessingMethod", exif.fGPSProcessingMethod, options);
  SyncString(ns, "GPSAreaInformation", exif.fGPSAreaInformation, options);
  SyncUInt32(ns, "GPSDifferential", exif.fGPSDifferential,
             exif.fGPSDifferential == kUnset, options);
  SyncURational(ns, "GPSHPositioningError", exif.fGPSHPositioningError,
                options);
}

// By default set native values are written and XMP fills the gaps; with removeFromXMP the options
// become nativeOnly. The date-time, lens name, user comment and XMP-led helpers follow rules of
// their own and may read XMP in either mode.
void dng_xmp::SyncExif(dng_exif& exif, const dng_exif* originalExif,
                       bool removeFromXMP) {
  const char* ns = kXMP_NS_EXIF;
  const uint32_t options = removeFromXMP ? nativeOnly : nativeFirst;
  const uint32_t textOptions = options | asciiOnly;

  // Values past the limit count as unset: with 65535 as the limit, 65535 is still a value and
  // 65536 is not.
  auto unsetAbove = [](uint32_t value, uint32_t limit) {
    return value > limit;
  };

  SyncString(kXMP_NS_TIFF, "Make", exif.fMake, textOptions);
  SyncString(kXMP_NS_TIFF, "Model", exif.fModel, textOptions);

  SyncExifVersion(exif, options);

  // Each pair runs twice so that values taken from XMP and the values
  // derived from them end up on both sides.
  for (int pass = 0; pass < 2; ++pass) {
    // The sync works on a copy, so the record changes only through its setter, and a zero
    // denominator, meaning no value, never reaches that setter. If XMP holds only
    // ShutterSpeedValue, the first pass takes it in, and the second can write an exposure time
    // derived from it.
    dng_ratio_u32 exposureTime = exif.fExposureTime;
    SyncURational(ns, "ExposureTime", exposureTime, options);
    if (exposureTime.d != 0)
      exif.SetExposureTime(exposureTime.AsReal64(), false);

    dng_ratio_s32 shutterSpeed = exif.fShutterSpeedValue;
    SyncSRational(ns, "ShutterSpeedValue", shutterSpeed, options);
    if (shutterSpeed.d != 0) exif.SetShutterSpeedValue(shutterSpeed.AsReal64());
  }
  for (int pass = 0; pass < 2; ++pass) {
    dng_ratio_u32 fNumber = exif.fFNumber;
    SyncURational(ns, "FNumber", fNumber, options);
    if (fNumber.d != 0) exif.SetFNumber(fNumber.AsReal64());

    dng_ratio_u32 aperture = exif.fApertureValue;
    SyncURational(ns, "ApertureValue", aperture, options);
    if (aperture.d != 0) exif.SetApertureValue(aperture.AsReal64());
  }

  // The unset test differs by field. Here 0 is an ordinary value and kUnset marks absence, whereas
  // the sensitivity fields below use 0 for absence, so the tests are not interchangeable.
  SyncUInt32(ns, "ExposureProgram", exif.fExposureProgram,
             exif.fExposureProgram == kUnset, options);
  SyncISOSpeedRatings(exif, options);
  SyncUInt32(ns, "SensitivityType", exif.fSensitivityType,
             exif.fSensitivityType == 0, options);
  SyncUInt32(ns, "StandardOutputSensitivity", exif.fStandardOutputSensitivity,
             exif.fStandardOutputSensitivity == 0, options);
  SyncUInt32(ns, "RecommendedExposureIndex", exif.fRecommendedExposureIndex,
             exif.fRecommendedExposureIndex == 0, options);
  SyncUInt32(ns, "ISOSpeed", exif.fISOSpeed, exif.fISOSpeed == 0, options);
  SyncUInt32(ns, "ISOSpeedLatitudeyyy", exif.fISOSpeedLatitudeyyy,
             exif.fISOSpeedLatitudeyyy == 0, options);
  SyncUInt32(ns, "ISOSpeedLatitudezzz", exif.fISOSpeedLatitudezzz,
             exif.fISOSpeedLatitudezzz == 0, options);
  SyncURational(ns, "ExposureIndex", exif.fExposureIndex, options);

  SyncDateTimes(exif);

  SyncSRational(ns, "BrightnessValue", exif.fBrightnessValue, options);
  SyncSRational(ns, "ExposureBiasValue", exif.fExposureBiasValue, options);
  SyncURational(ns, "MaxApertureValue", exif.fMaxApertureValue, options);
  SyncURational(ns, "SubjectDistance", exif.fSubjectDistance, options);
  SyncUInt32(ns, "MeteringMode", exif.fMeteringMode,
             exif.fMeteringMode == kUnset, options);
  SyncUInt32(ns, "LightSource", exif.fLightSource,
             unsetAbove(exif.fLightSource, 65535), options);
  SyncFlash(exif.fFlash, exif.fFlashMask, options);
  SyncURational(ns, "FocalLength", exif.fFocalLength, options);
  SyncUInt32(ns, "SensingMethod", exif.fSensingMethod,
             unsetAbove(exif.fSensingMethod, 65535), options);
  SyncUInt32(ns, "FileSource", exif.fFileSource,
             unsetAbove(exif.fFileSource, 255), options);
  SyncUInt32(ns, "SceneType", exif.fSceneType, unsetAbove(exif.fSceneType, 255),
             options);
  SyncUInt32(ns, "FocalLengthIn35mmFilm", exif.fFocalLengthIn35mmFilm,
             exif.fFocalLengthIn35mmFilm == 0, options);

  struct ShortRow {
    const char* path;
    uint32_t* field;
  };
  const ShortRow shortRows[] = {
      {"CustomRendered", &exif.fCustomRendered},
      {"ExposureMode", &exif.fExposureMode},
      {"WhiteBalance", &exif.fWhiteBalance},
      {"SceneCaptureType", &exif.fSceneCaptureType},
      {"GainControl", &exif.fGainControl},
      {"Contrast", &exif.fContrast},
      {"Saturation", &exif.fSaturation},
      {"Sharpness", &exif.fSharpness},
      {"SubjectDistanceRange", &exif.fSubjectDistanceRange}};
  for (const ShortRow& row : shortRows)
    SyncUInt32(ns, row.path, *row.field, unsetAbove(*row.field, 65535),
               options);

  // The count is both input and output: it gives the number of native values going in and is
  // updated to the number stored, up to 4.
  SyncUInt32Array(ns, "SubjectArea", exif.fSubjectArea, exif.fSubjectAreaCount,
                  4, options);
  SyncURational(ns, "DigitalZoomRatio", exif.fDigitalZoomRatio, options);
  SyncURational(ns, "FocalPlaneXResolution", exif.fFocalPlaneXResolution,
                options);
  SyncURational(ns, "FocalPlaneYResolution", exif.fFocalPlaneYResolution,
                options);
  SyncUInt32(ns, "FocalPlaneResolutionUnit", exif.fFocalPlaneResolutionUnit,
             unsetAbove(exif.fFocalPlaneResolutionUnit, 65535), options);

  SyncXMPLed(exif, originalExif, removeFromXMP);

  SyncLens(exif, textOptions, options);

  SyncUInt32(kXMP_NS_EXIF_Aux, "ImageNumber", exif.fImageNumber,
             exif.fImageNumber == kUnset, options);

  {
    dng_utf8_string s;
    // The options are not consulted: a set comment is written, and an empty one is filled from XMP
    // even with removeFromXMP.
    if (exif.fUserComment.IsEmpty()) {
      if (GetDefaultLangValue(ns, "UserComment", s)) exif.fUserComment = s;
    } else {
      SetDefaultLangValue(ns, "UserComment", exif.fUserComment);
    }
  }

  SyncURational(kXMP_NS_EXIF_Aux, "ApproximateFocusDistance",
                exif.fApproximateFocusDistance, options);
  SyncSRational(kXMP_NS_EXIF_Aux, "FlashCompensation", exif.fFlashCompensation,
                options);
  SyncString(kXMP_NS_EXIF_Aux, "OwnerName", exif.fOwnerName, options);
  SyncString(kXMP_NS_EXIF_Aux, "Firmware", exif.fFirmware, options);

  {
    dng_utf8_string s;
    s.AssignText(exif.fImageUniqueID.ToHexText().c_str());
    SyncString(ns, "ImageUniqueID", s, options);
    // The decode is unconditional, so the ID must survive the trip through hex text unchanged even
    // when XMP supplied nothing.
    exif.fImageUniqueID = dng_md5_fingerprint::FromHexText(s.Text());
  }

  SyncGPS(exif, textOptions, options);

  // Both digests are removed in either mode, once the values above have been reconciled.
  RemoveProperty(ns, "NativeDigest");
  RemoveProperty(kXMP_NS_TIFF, "NativeDigest");
}
