#include "fk/local/fk_redeye_info.h"

#include <cstdio>

#include "dng/base/dng_string.h"
#include "dng/io/dng_parse_utils.h"

bool fk_redeye_spot::operator==(const fk_redeye_spot& other) const {
  return fEllipse == other.fEllipse && fDensity == other.fDensity &&
         fStrength == other.fStrength && fRedBias == other.fRedBias;
}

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
    if (got == 10) fSpots.push_back(s);
  }
}
