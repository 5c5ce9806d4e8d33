#include "fk/local/fk_retouch_info.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "fk/local/fk_digest_bytes.h"

namespace {

const char* const kStateWords[] = {"sourceInvalid", "sourceAutoComputed",
                                   "sourceSetExplicitly"};
const char* const kTypeWords[] = {"clone", "heal"};

double RoundMicro(double x) { return std::round(x * 1000000.0) * 1e-6; }

}  // namespace

void fk_retouch_spot::Normalize() {
  fCenter.h = RoundMicro(std::clamp(fCenter.h, 0.0, 1.0));
  fCenter.v = RoundMicro(std::clamp(fCenter.v, 0.0, 1.0));
  fRadius = RoundMicro(std::clamp(fRadius, 1e-6, 0.15));
  if (fSourceState != kSourceInvalid) {
    fSource.h = RoundMicro(std::clamp(fSource.h, 0.0, 1.0));
    fSource.v = RoundMicro(std::clamp(fSource.v, 0.0, 1.0));
  }
}

std::string fk_retouch_spot::ToText() const {
  const char* state =
      fSourceState >= 0 && fSourceState <= 2 ? kStateWords[fSourceState] : "";
  const char* type =
      fSpotType >= 0 && fSpotType <= 1 ? kTypeWords[fSpotType] : "";
  char text[1024];
  int n = std::snprintf(text, sizeof text,
                        "centerX = %0.6f, centerY = %0.6f, radius = %0.6f, "
                        "sourceState = %s, sourceX = %0.6f, sourceY = %0.6f, "
                        "spotType = %s",
                        fCenter.h, fCenter.v, fRadius, state, fSource.h,
                        fSource.v, type);
  if (n > 0 && size_t(n) < sizeof text && fOpacity != 1.0)
    std::snprintf(text + n, sizeof text - size_t(n), ", opacity = %0.4f",
                  fOpacity);
  return text;
}

bool fk_retouch_spot::FromText(const char* text) {
  if (!text) return false;
  fk_retouch_spot spot = *this;
  char state[32] = {};
  char type[32] = {};
  double opacity = 1.0;
  const int got = std::sscanf(
      text,
      "centerX = %lf, centerY = %lf, radius = %lf, sourceState = %31[a-zA-Z], "
      "sourceX = %lf, sourceY = %lf, spotType = %31[a-zA-Z], opacity = %lf",
      &spot.fCenter.h, &spot.fCenter.v, &spot.fRadius, state, &spot.fSource.h,
      &spot.fSource.v, type, &opacity);
  if (got < 7) return false;
  int32_t stateIndex = -1;
  for (int32_t i = 0; i < 3; ++i)
    if (std::strcmp(state, kStateWords[i]) == 0) stateIndex = i;
  int32_t typeIndex = -1;
  for (int32_t i = 0; i < 2; ++i)
    if (std::strcmp(type, kTypeWords[i]) == 0) typeIndex = i;
  if (stateIndex < 0 || typeIndex < 0) return false;
  spot.fSourceState = stateIndex;
  spot.fSpotType = typeIndex;
  spot.Normalize();
  if (opacity >= 0.0 && opacity <= 1.0) spot.fOpacity = opacity;
  *this = spot;
  return true;
}

bool fk_retouch_spot::operator==(const fk_retouch_spot& other) const {
  return fCenter == other.fCenter && fRadius == other.fRadius &&
         fSourceState == other.fSourceState && fSource == other.fSource &&
         fSpotType == other.fSpotType && fOpacity == other.fOpacity;
}

void fk_retouch_info::Clear() {
  fPresent = 1;
  fSpots.clear();
  fDigestValid = false;
}

void fk_retouch_info::ClearAbsent() {
  fPresent = 0;
  fSpots.clear();
  fDigestValid = false;
}

uint32_t fk_retouch_info::Add(const fk_retouch_spot& spot) {
  fPresent = 1;
  fSpots.push_back(spot);
  fDigestValid = false;
  return uint32_t(fSpots.size() - 1);
}

void fk_retouch_info::CopyDroppingAutoSources(const fk_retouch_info& other) {
  *this = other;
  for (fk_retouch_spot& spot : fSpots)
    if (spot.fSourceState == fk_retouch_spot::kSourceAutoComputed)
      spot.fSourceState = fk_retouch_spot::kSourceInvalid;
  fDigestValid = false;
}

dng_md5_fingerprint fk_retouch_info::Digest() const {
  if (!fDigestValid) {
    dng_md5_printer printer;
    printer.AddBytes(&fPresent, 1);
    for (const fk_retouch_spot& spot : fSpots) {
      AddDigestReal64(printer, spot.fCenter.h);
      AddDigestReal64(printer, spot.fCenter.v);
      AddDigestReal64(printer, spot.fRadius);
      if (spot.fSourceState != fk_retouch_spot::kSourceInvalid) {
        AddDigestReal64(printer, spot.fSource.h);
        AddDigestReal64(printer, spot.fSource.v);
      }
      const uint32_t type = uint32_t(spot.fSpotType);
      const uint8_t le[4] = {uint8_t(type), uint8_t(type >> 8),
                             uint8_t(type >> 16), uint8_t(type >> 24)};
      printer.AddBytes(le, 4);
      AddDigestReal64(printer, spot.fOpacity);
    }
    fDigest = printer.DigestResult();
    fDigestValid = true;
  }
  return fDigest;
}

uint32_t fk_retouch_info::FindSpotAt(uint32_t first,
                                     const dng_point_real64& point,
                                     double tolerance, double aspect) const {
  for (uint32_t i = first; i < fSpots.size(); ++i) {
    const fk_retouch_spot& spot = fSpots[i];
    double dx = spot.fCenter.h - point.h;
    double dy = spot.fCenter.v - point.v;
    if (aspect > 1.0)
      dx *= aspect;
    else
      dy *= aspect;
    if (std::sqrt(dx * dx + dy * dy) <
        aspect * spot.fRadius + aspect * tolerance)
      return i;
  }
  return Count();
}
