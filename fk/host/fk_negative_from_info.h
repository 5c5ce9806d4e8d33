// Turns a parsed file into an engine negative. On the way a smaller image
// the file already carries (a reduced-resolution copy, or a preview made
// with the wanted settings) can stand in for the raw data when the host
// asks for stored previews and one has a fitting size; a selector picks
// among the sizes against the host's minimum, preferred and maximum.
#pragma once

#include <cstdint>
#include <memory>

class dng_ifd;
class dng_info;
class dng_stream;
class fk_host;
class fk_ifd;
class fk_negative;

// The engine's error for a main image too large to hold.
inline constexpr int32_t kErrorImageTooLarge = 200003;
// Largest main image: each side, and all pixels.
inline constexpr uint32_t kMaxMainImageSide = 65000;
inline constexpr uint64_t kMaxMainImagePixels = 0x20000000;

[[noreturn]] void ThrowImageTooLarge();
// The image-too-large error for a main image beyond the limits.
void CheckMainImageSize(uint32_t width, uint32_t length);
// Throws the code as a dng_exception unless it is 0.
void ThrowIfError(int32_t code);

class fk_preview_selector {
 public:
  static constexpr uint32_t kMaxCandidates = 100;
  static constexpr uint32_t kMaxCandidateSize = 65000;

  // Sizes from the host, completed from the negative's default output
  // size; `scaleByCropFactor` divides the host's sizes by its crop factor.
  void Init(const fk_host& host, const fk_negative& negative,
            bool scaleByCropFactor);
  // Kept only within the limits and while there is room.
  void AddCandidate(int32_t id, uint32_t size);
  // The candidate nearest the preferred size, the first on a tie; -1 for
  // none.
  int32_t Pick() const;

  uint32_t Count() const { return fCount; }
  uint32_t MinimumSize() const { return fMinimum; }
  uint32_t PreferredSize() const { return fPreferred; }
  uint32_t MaximumSize() const { return fMaximum; }

 private:
  uint32_t fCount = 0;
  uint32_t fMinimum = 0;
  uint32_t fMaximum = 0;
  uint32_t fPreferred = 0;
  int32_t fIDs[kMaxCandidates] = {};
  uint32_t fSizes[kMaxCandidates] = {};
};

// An engine directory with the fields of `ifd`, the engine's own too when
// it is one.
std::unique_ptr<fk_ifd> CopyEngineIfd(const dng_ifd& ifd);

// True when the directory's image became the negative's stored preview.
// A directory that cannot serve answers false; errors reading a chosen
// one propagate.
bool ReadStoredPreview(fk_host& host, fk_negative& negative, dng_stream& stream,
                       const dng_ifd& ifd);

// Null when the info is not a valid DNG; the image-too-large error for a
// main image beyond the limits. The negative comes parsed, with its
// stage-1 image (when the host needs it) or a stored preview.
std::unique_ptr<fk_negative> MakeNegativeFromInfo(fk_host& host,
                                                  dng_stream& stream,
                                                  dng_info& info);
