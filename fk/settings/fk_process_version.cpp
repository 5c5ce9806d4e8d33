/*
 * Translates the process version between its packed word and the text in a settings record, and
 * picks a version when the record names none. One ascending table of known versions drives both
 * the snapping of a word and the guess from marker values. Reading goes from text through
 * ParseVersionWord to a word, which is snapped on request.
 */
#include "fk/settings/fk_process_version.h"

#include <algorithm>
#include <cstdio>

#include "dng/base/dng_string.h"
#include "fk/settings/fk_settings_io.h"

namespace {

struct KnownVersion {
  uint32_t word;
  // Values a record of the version before this one may hold but a record
  // of this version does not.
  const char* const* markers;
};

const char* const kMarkers5_7[] = {
    "Sharpness",          "SharpenRadius",      "SharpenDetail",
    "SharpenEdgeMasking", "LuminanceSmoothing", "ColorNoiseReduction",
    "FillLight",          "HighlightRecovery",  nullptr};

// The guess starts at the second table entry, so the oldest version needs no markers.
const char* const kNoMarkers[] = {nullptr};

// Must stay in ascending order: snapping takes the ends as its limits and keeps the last match,
// and guessing walks from old to new.
const KnownVersion kKnown[] = {
    {fk_process_version::kVersion5_0, kNoMarkers},
    {fk_process_version::kVersion5_7, kMarkers5_7},
};

}  // namespace

uint32_t KnownProcessVersionCount() { return uint32_t(std::size(kKnown)); }

uint32_t KnownProcessVersion(uint32_t index) {
  return index < std::size(kKnown) ? kKnown[index].word
                                   : fk_process_version::kUnset;
}

uint32_t SnapProcessVersion(uint32_t word) {
  // Unset is all ones and would otherwise clamp to the newest version. Of real words, 5.3 snaps
  // down to 5.0 and 6.0 to 5.7.
  if (word == fk_process_version::kUnset) return kKnown[0].word;
  word = std::clamp(word, kKnown[0].word, kKnown[std::size(kKnown) - 1].word);
  uint32_t snapped = kKnown[0].word;
  for (const KnownVersion& known : kKnown)
    if (known.word <= word) snapped = known.word;
  return snapped;
}

// "5.7" gives 5 << 24 | 7 << 16 = 0x05070000 with parsed 2. Parsing stops at the first character
// that does not fit, keeping the numbers before it; text without a leading digit gives 0 and
// parsed 0.
uint32_t ParseVersionWord(const char* text, uint32_t& parsed) {
  uint32_t word = 0;
  parsed = 0;
  const char* p = text;
  for (uint32_t part = 0; part < 4; ++part) {
    if (*p < '0' || *p > '9') break;
    uint32_t n = 0;
    while (*p >= '0' && *p <= '9') {
      // Capping at each digit keeps a long run from overflowing, and 1000 is still high enough to
      // end up as 255 below.
      n = std::min<uint32_t>(n * 10 + uint32_t(*p - '0'), 1000);
      ++p;
    }
    word |= std::min<uint32_t>(n, 255) << (24 - 8 * part);
    ++parsed;
    if (*p != '.') break;
    ++p;
  }
  return word;
}

void fk_process_version::WriteProcessVersion(fk_params_writer& writer) const {
  if (IsUnset()) {
    writer.Remove("ProcessVersion");
    return;
  }
  const unsigned b0 = fWord >> 24;
  const unsigned b1 = (fWord >> 16) & 0xFF;
  const unsigned b2 = (fWord >> 8) & 0xFF;
  const unsigned b3 = fWord & 0xFF;
  char text[32];
  if (b3 != 0)
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", b0, b1, b2, b3);
  else if (b2 != 0)
    std::snprintf(text, sizeof text, "%u.%u.%u", b0, b1, b2);
  else
    std::snprintf(text, sizeof text, "%u.%u", b0, b1);
  writer.SetText("ProcessVersion", text);
}

bool fk_process_version::ReadProcessVersion(const fk_params_reader& reader,
                                            bool guessWhenMissing, bool snap) {
  dng_utf8_string text;
  if (!reader.GetString("ProcessVersion", text) &&
      !reader.GetString("RenderVersion", text)) {
    // Even when 5.0 is filled in, the result is false, so the caller knows the record held no
    // version. Without the guess fWord is unchanged.
    if (guessWhenMissing) fWord = kVersion5_0;
    return false;
  }
  text.StripLeadingSpaces();
  text.StripTrailingSpaces();

  uint32_t parsed = 0;
  uint32_t word = ParseVersionWord(text.Text(), parsed);
  if (parsed == 0) word = kNewest;
  // Without snap, an unknown version such as 6.0 is kept as read and counts as 5.7 or newer.
  fWord = snap ? SnapProcessVersion(word) : word;
  return true;
}

uint32_t fk_process_version::GuessProcessVersion(
    const fk_params_reader& reader) {
  uint32_t version = kKnown[0].word;
  for (size_t i = 1; i < std::size(kKnown); ++i) {
    for (const char* const* marker = kKnown[i].markers; *marker; ++marker) {
      int32_t value = 0;
      // Being readable is what counts, so a marker stored as 0 also ends the search. The version
      // returned is the one before the entry that lists the marker.
      if (reader.GetInteger(*marker, value)) return version;
    }
    version = kKnown[i].word;
  }
  return version;
}
