/*
 * Holds retouch spots in normalised coordinates, converts them to and from text, places them in
 * pixels and renders them. Shape and SourceOffset do the placing, and the bounds, the read areas
 * and Render all build on these two, so what is reported matches what is drawn. The list renders
 * its spots in order into one image and gathers the touched rectangles. It also caches a digest of
 * its contents, which the methods that change the list mark as stale.
 */
#include "fk/local/fk_retouch_info.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "dng/base/dng_host.h"
#include "dng/image/dng_image.h"
#include "fk/local/fk_digest_bytes.h"
#include "fk/local/retouch/fk_clone.h"
#include "fk/local/retouch/fk_heal.h"
#include "fk/local/retouch/fk_shape.h"

namespace {

const char* const kStateWords[] = {"sourceInvalid", "sourceAutoComputed",
                                   "sourceSetExplicitly"};
const char* const kTypeWords[] = {"clone", "heal"};

// Gives the precision of the six decimals in the text form: 0.12345678 becomes 123456.78, rounds
// to 123457 and ends as 0.123457.
double RoundMicro(double x) { return std::round(x * 1000000.0) * 1e-6; }

}  // namespace

void fk_retouch_spot::Normalize() {
  fCenter.h = RoundMicro(std::clamp(fCenter.h, 0.0, 1.0));
  fCenter.v = RoundMicro(std::clamp(fCenter.v, 0.0, 1.0));
  fRadius = RoundMicro(std::clamp(fRadius, 1e-6, 0.15));
  // A spot without a source keeps its (-1, -1) default; clamping would turn that into the corner
  // (0, 0).
  if (fSourceState != kSourceInvalid) {
    fSource.h = RoundMicro(std::clamp(fSource.h, 0.0, 1.0));
    fSource.v = RoundMicro(std::clamp(fSource.v, 0.0, 1.0));
  }
}

// A state or type outside its table is written as an empty word, which FromText then refuses.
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
  // Opacity is added just when it differs from 1.0, and only if the first part fitted, since n is
  // the full length wanted even when the text was cut.
  if (n > 0 && size_t(n) < sizeof text && fOpacity != 1.0)
    std::snprintf(text + n, sizeof text - size_t(n), ", opacity = %0.4f",
                  fOpacity);
  return text;
}

bool fk_retouch_spot::FromText(const char* text) {
  if (!text) return false;
  // Works on a copy that is assigned at the very end, so a refused text leaves this spot
  // unchanged.
  fk_retouch_spot spot = *this;
  // The scan takes at most 31 letters per word, which leaves room for the closing zero; the two
  // sizes must change together.
  char state[32] = {};
  char type[32] = {};
  double opacity = 1.0;
  const int got = std::sscanf(
      text,
      "centerX = %lf, centerY = %lf, radius = %lf, sourceState = %31[a-zA-Z], "
      "sourceX = %lf, sourceY = %lf, spotType = %31[a-zA-Z], opacity = %lf",
      &spot.fCenter.h, &spot.fCenter.v, &spot.fRadius, state, &spot.fSource.h,
      &spot.fSource.v, type, &opacity);
  // The first seven values are required. Without the eighth, opacity keeps its 1.0, which matches
  // what ToText leaves out.
  if (got < 7) return false;
  // "%lf" takes "nan" and "inf", which no clamp turns into a position.
  for (double v : {spot.fCenter.h, spot.fCenter.v, spot.fRadius, spot.fSource.h,
                   spot.fSource.v})
    if (!std::isfinite(v)) return false;
  int32_t stateIndex = -1;
  for (int32_t i = 0; i < 3; ++i)
    if (std::strcmp(state, kStateWords[i]) == 0) stateIndex = i;
  int32_t typeIndex = -1;
  for (int32_t i = 0; i < 2; ++i)
    if (std::strcmp(type, kTypeWords[i]) == 0) typeIndex = i;
  // An unknown word refuses the whole spot instead of falling back to a default state or type.
  if (stateIndex < 0 || typeIndex < 0) return false;
  spot.fSourceState = stateIndex;
  spot.fSpotType = typeIndex;
  spot.Normalize();
  // An opacity outside [0, 1] or a NaN fails this test, and the spot keeps the opacity it had
  // before the call.
  if (opacity >= 0.0 && opacity <= 1.0) spot.fOpacity = opacity;
  *this = spot;
  return true;
}

fk_ellipse fk_retouch_spot::Shape(const dng_rect_int32& area,
                                  double aspect) const {
  fk_ellipse e;
  // With a radius of 0.1 a heal is placed at 0.1 and a clone at 0.11; Bounds and ReadArea inherit
  // the difference through Shape.
  const double r = fSpotType == kHeal ? fRadius : fRadius * 1.1;
  e.SetFromNormalized(fCenter, r, area, aspect);
  return e;
}

// Depends on the size of the area, not on its origin: in 1000 rows, a centre at 0.25 and a source
// at 0.75 give 500 rows down. An empty or reversed area gives no offset.
dng_point_int32 fk_retouch_spot::SourceOffset(
    const dng_rect_int32& area) const {
  const double h = std::max(0.0, double(area.b) - double(area.t));
  const double w = std::max(0.0, double(area.r) - double(area.l));
  return dng_point_int32(int32_t(std::round((fSource.v - fCenter.v) * h)),
                         int32_t(std::round((fSource.h - fCenter.h) * w)));
}

dng_rect_int32 fk_retouch_spot::Bounds(const dng_rect_int32& area,
                                       double aspect) const {
  return Shape(area, aspect).IntegerBounds();
}

dng_rect_int32 fk_retouch_spot::ReadArea(const dng_rect_int32& area,
                                         double aspect) const {
  const dng_rect_int32 b = Bounds(area, aspect);
  return fSpotType == kHeal
             ? dng_rect_int32(b.t - 32, b.l - 32, b.b + 32, b.r + 32)
             : b;
}

dng_rect_int32 fk_retouch_spot::SourceBounds(const dng_rect_int32& area,
                                             double aspect) const {
  // Shifting the spot's own bounds by whole pixels keeps source and target the same size, which
  // rounding a second ellipse might not.
  return OffsetRectBy(Bounds(area, aspect), SourceOffset(area));
}

dng_rect_int32 fk_retouch_spot::SourceReadArea(const dng_rect_int32& area,
                                               double aspect) const {
  return OffsetRectBy(ReadArea(area, aspect), SourceOffset(area));
}

void fk_retouch_spot::Render(dng_host& host, dng_image& image,
                             const dng_rect_int32& area, double aspect,
                             dng_rect_int32& dirty) const {
  if (fSourceState == kSourceInvalid) return;
  const fk_ellipse shape = Shape(area, aspect);
  const dng_point_int32 offset = SourceOffset(area);
  if (fSpotType == kHeal)
    HealSpot(host, image, area, shape, offset, fOpacity);
  else
    CloneSpot(host, image, area, shape, offset, fOpacity);
  // Clipped to the image, so parts of the spot beyond its edge do not enlarge the dirty area.
  dirty =
      UnionRects(dirty, IntersectRects(shape.IntegerBounds(), image.Bounds()));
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
  // The old position stays in fSource, but with the invalid state Render skips the spot until a
  // source is set again.
  for (fk_retouch_spot& spot : fSpots)
    if (spot.fSourceState == fk_retouch_spot::kSourceAutoComputed)
      spot.fSourceState = fk_retouch_spot::kSourceInvalid;
  // The assignment above also copied the other list's cached digest and its valid flag, which no
  // longer fit the changed states.
  fDigestValid = false;
}

// A const call fills the mutable cache. Code that alters fPresent or fSpots has to reset
// fDigestValid as Add and Clear do, or the old digest is returned.
dng_md5_fingerprint fk_retouch_info::Digest() const {
  if (!fDigestValid) {
    dng_md5_printer printer;
    printer.AddBytes(&fPresent, 1);
    for (const fk_retouch_spot& spot : fSpots) {
      AddDigestReal64(printer, spot.fCenter.h);
      AddDigestReal64(printer, spot.fCenter.v);
      AddDigestReal64(printer, spot.fRadius);
      // The source counts only when it is used. Automatic and explicit sources at the same
      // position give the same digest, as they render alike.
      if (spot.fSourceState != fk_retouch_spot::kSourceInvalid) {
        AddDigestReal64(printer, spot.fSource.h);
        AddDigestReal64(printer, spot.fSource.v);
      }
      const uint32_t type = uint32_t(spot.fSpotType);
      // Written out lowest byte first, so the digest does not depend on the machine's byte order.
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

dng_rect_int32 fk_retouch_info::RenderFrom(dng_host& host, dng_image& image,
                                           const dng_rect_int32& area,
                                           double aspect,
                                           uint32_t first) const {
  dng_rect_int32 dirty;
  // Order matters: the spots share one image, so a later spot can read pixels that an earlier one
  // has changed. A first at or past the end renders nothing.
  for (uint32_t i = first; i < fSpots.size(); ++i)
    fSpots[i].Render(host, image, area, aspect, dirty);
  return dirty;
}

// Where circles overlap, the lowest index wins. Calling again with the found index plus one goes
// on to the next hit, and a result equal to Count() ends the search.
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
