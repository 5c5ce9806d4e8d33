/*
 * Keeps a list of red-eye spots, turns it into text and back, and finds the rectangles in which
 * two lists differ. FromTextList scans what ToTextList prints, so the two format strings must
 * agree in names and order. ChangedAreas pairs equal spots of both lists and hands the unpaired
 * ones to MakeRedEyeWork for their pixel bounds. A present flag, kept apart from the spots, tells
 * an empty list from an absent one.
 */
#include "fk/local/fk_redeye_info.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "dng/base/dng_string.h"
#include "dng/io/dng_parse_utils.h"
#include "fk/local/redeye/fk_redeye_stage.h"

// The list's own operator== compares through this, so two lists that differ just in pupil values
// count as equal.
bool fk_redeye_spot::operator==(const fk_redeye_spot& other) const {
  return fEllipse == other.fEllipse && fDensity == other.fDensity &&
         fStrength == other.fStrength && fRedBias == other.fRedBias;
}

// The first differing field decides: pupil sizes 0.5 and 0.3 put the 0.5 spot first whatever the
// rest holds. Both arrays must name the fields in the same order. Equal spots must give false,
// since std::sort needs a strict order, which a NaN would break.
bool RedEyeSpotGreater(const fk_redeye_spot& a, const fk_redeye_spot& b) {
  const double av[] = {a.fPupilSize,    a.fPupilDarkenAmount, a.fStrength,
                       a.fDensity,      a.fRedBias,           a.fEllipse.x,
                       a.fEllipse.y,    a.fEllipse.width,     a.fEllipse.height,
                       a.fEllipse.alpha};
  const double bv[] = {b.fPupilSize,    b.fPupilDarkenAmount, b.fStrength,
                       b.fDensity,      b.fRedBias,           b.fEllipse.x,
                       b.fEllipse.y,    b.fEllipse.width,     b.fEllipse.height,
                       b.fEllipse.alpha};
  for (int i = 0; i < 10; ++i)
    if (av[i] != bv[i]) return av[i] > bv[i];
  return false;
}

void fk_redeye_info::Add(const fk_redeye_spot& spot) {
  fPresent = 1;
  fSpots.push_back(spot);
}

// An index past the end is ignored. Removing the only spot leaves the list present but empty.
void fk_redeye_info::Erase(uint32_t index) {
  if (index < fSpots.size()) fSpots.erase(fSpots.begin() + index);
}

void fk_redeye_info::ToTextList(dng_utf8_string_list& strings) const {
  for (const fk_redeye_spot& s : fSpots) {
    char text[1024];
    std::snprintf(text, sizeof text,
                  "x = %0.6f, y = %0.6f, width = %0.6f, height = %0.6f, "
                  "alpha = %0.6f, density = %0.6f, strength = %0.6f, "
                  "redBias = %0.6f, pupilSize = %0.6f, pupilDarkenAmount = "
                  "%0.6f",
                  s.fEllipse.x, s.fEllipse.y, s.fEllipse.width,
                  s.fEllipse.height, s.fEllipse.alpha, s.fDensity, s.fStrength,
                  s.fRedBias, s.fPupilSize, s.fPupilDarkenAmount);
    dng_utf8_string item;
    item.AssignText(text);
    strings.Append(item);
  }
}

void fk_redeye_info::FromTextList(const dng_utf8_string_list& strings) {
  // Clear also marks the list present, so an empty text list still gives a present one.
  Clear();
  for (uint32_t i = 0; i < strings.Count(); ++i) {
    fk_redeye_spot s;
    const int got = std::sscanf(
        strings[i].Text(),
        "x = %lf, y = %lf, width = %lf, height = %lf, alpha = %lf, "
        "density = %lf, strength = %lf, redBias = %lf, pupilSize = %lf, "
        "pupilDarkenAmount = %lf",
        &s.fEllipse.x, &s.fEllipse.y, &s.fEllipse.width, &s.fEllipse.height,
        &s.fEllipse.alpha, &s.fDensity, &s.fStrength, &s.fRedBias,
        &s.fPupilSize, &s.fPupilDarkenAmount);
    // "nan" and "inf" scan as numbers; no spot can use them.
    const double all[] = {s.fEllipse.x,     s.fEllipse.y,
                          s.fEllipse.width, s.fEllipse.height,
                          s.fEllipse.alpha, s.fDensity,
                          s.fStrength,      s.fRedBias,
                          s.fPupilSize,     s.fPupilDarkenAmount};
    const bool finite = std::all_of(std::begin(all), std::end(all),
                                    [](double v) { return std::isfinite(v); });
    // sscanf stops at the first mismatch, so a text that lacks its last value gives 9 and is
    // skipped.
    if (got == 10 && finite) fSpots.push_back(s);
  }
}

void fk_redeye_info::ChangedAreas(const fk_redeye_info& other,
                                  const fk_warp_transform* warp,
                                  const dng_rect_int32& area,
                                  std::vector<dng_rect_int32>& rects) const {
  // Spots of one list matched one to one with equal spots of the other,
  // wherever the sort order puts them (it weighs the pupil values, which
  // the comparison leaves out).
  std::vector<fk_redeye_spot> a = fSpots, b = other.fSpots;
  std::sort(a.begin(), a.end(), RedEyeSpotGreater);
  std::sort(b.begin(), b.end(), RedEyeSpotGreater);
  std::vector<bool> matched(b.size(), false);
  // Holds pointers into a and b, so neither may be resized or sorted again before the last loop
  // ends.
  std::vector<const fk_redeye_spot*> changed;
  for (const fk_redeye_spot& s : a) {
    // A spot already matched cannot be paired twice: two equal spots against one leave one of them
    // changed.
    size_t j = 0;
    while (j < b.size() && (matched[j] || !(b[j] == s))) ++j;
    if (j < b.size())
      matched[j] = true;
    else
      changed.push_back(&s);
  }
  // A moved spot stays unpaired in both lists, so its old and its new place are both reported.
  for (size_t j = 0; j < b.size(); ++j)
    if (!matched[j]) changed.push_back(&b[j]);
  for (const fk_redeye_spot* s : changed) {
    fk_redeye_work work;
    if (MakeRedEyeWork(*s, warp, area, work)) rects.push_back(work.bounds);
  }
}
