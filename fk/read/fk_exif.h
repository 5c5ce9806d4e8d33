// The raw engine's EXIF record. Every EXIF record the engine's parse fills
// is one of these: it re-identifies the camera once the Model tag is read,
// offers the maker-note parsers guarded setters (each with its own range
// and rounding, so a maker note never writes nonsense), and reads the
// free-text exposure blocks some cameras write instead of EXIF tags.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dng/base/dng_rational.h"
#include "dng/metadata/dng_exif.h"

class dng_shared;
class dng_stream;

class fk_exif : public dng_exif {
 public:
  // ApproximateFocusDistance and SubjectDistance of a subject at infinity.
  static constexpr uint32_t kInfiniteDistance = 0xFFFFFFFFu;

  fk_exif() = default;
  fk_exif(const fk_exif&) = default;
  fk_exif& operator=(const fk_exif&) = default;
  ~fk_exif() override;

  std::unique_ptr<dng_exif> Clone() const override;

  // Each setter ignores a value outside its range.
  void SetFocalLength(double mm);               // 0.99 .. 32768
  void SetExposureBias(double ev);              // -99.99 .. 99.99
  void SetMaxApertureValue(double apex);        // 0 .. 99.99
  void SetISO(int64_t iso);                     // 1 .. 65535
  void SetFlash(int64_t value, uint32_t mask);  // 0 .. 0xFFFF
  void SetExposureProgram(int64_t value);       // 1 .. 65535
  void SetMeteringMode(int64_t value);          // 1 .. 65535
  void SetFocalLengthIn35mm(int64_t value);     // 1 .. 65535

  bool HasFocusDistance() const;
  // ApproximateFocusDistance, and SubjectDistance too when asked.
  void SetFocusDistance(const dng_ratio_u32& meters, bool alsoSubject);
  void SetFocusDistanceInfinity(bool alsoSubject);
  // From 2147483647 m on, both distances become infinite whatever the flag.
  void SetFocusDistanceMeters(double meters, bool alsoSubject);

  // The f-numbers are stored only when both are positive; nothing is
  // stored unless both focal lengths are.
  void SetLensInfo(double shortestMM, double longestMM, double fNumberShortest,
                   double fNumberLongest);
  bool HasLensFocalRange() const;
  void SetLensInfoRationals(const dng_ratio_u32& shortest,
                            const dng_ratio_u32& longest,
                            const dng_ratio_u32& fNumberShortest,
                            const dng_ratio_u32& fNumberLongest);

  // Local-code-page text, trailing blanks stripped.
  void SetSerialNumber(const char* text);
  bool HasSerialNumber() const;

  // Lines of "Label: value" ("ISO:", "Aperture:", "Shutter:", ...). Only
  // values the record does not have yet are set; a last line without a
  // line end is not read. `seconds` reads a bare shutter value as seconds
  // rather than as the denominator of a fraction.
  void ParseExposureText(const char* text, bool seconds);

 protected:
  bool ParseIFD0Tag(dng_stream& stream, dng_shared* shared, uint32_t parentCode,
                    uint32_t tagCode, uint32_t tagType,
                    uint32_t tagCount) override;

 private:
  void ParseExposureLine(std::string line, bool seconds);
};

// The focal-length rational: tenths below 50 mm (reduced), whole mm above.
dng_ratio_u32 EncodeFocalLength(double mm);

// LensID := the number in decimal, when 1..65534 and LensID is empty.
void SetLensIDNumber(fk_exif& exif, uint32_t number);

// An ASCII tag's text as the lens name. False for other types, an empty
// text, or a text equal (ASCII case ignored) to a non-empty `noLensText`;
// otherwise true, the name being set only when Lens is still empty.
bool SetLensNameFromTag(dng_stream& stream, fk_exif& exif, uint32_t parentCode,
                        uint32_t tagCode, uint32_t tagType, uint32_t tagCount,
                        bool trim, const char* noLensText);

// An ASCII tag's text as the lens serial number, set only when it is still
// empty. False for other types and, with `rejectZeros`, for an empty text
// or one of nothing but '0'.
bool SetLensSerialFromTag(dng_stream& stream, fk_exif& exif,
                          uint32_t parentCode, uint32_t tagCode,
                          uint32_t tagType, uint32_t tagCount,
                          bool rejectZeros);
