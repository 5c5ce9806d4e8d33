// The hot and dark sample test the square-grid and staggered interpolators'
// repair kernels share: a sample far above (or below) all eight of its
// same-colour neighbours is an outlier, unless a neighbour of another
// colour is itself one against its own colour (a real highlight or shadow
// edge rather than a faulty site). Each kernel lists the neighbours its
// layout gives; the thresholds live here once.
#pragma once

#include <cstdint>

namespace fk_mosaic_repair {

enum class Outlier { kNone, kBright, kDark };

// `same` holds the centre's eight same-colour neighbours.
inline Outlier Classify(int32_t c, const int32_t same[8]) {
  bool bright = c > 8000;
  bool dark = true;
  for (int k = 0; k < 8; ++k) {
    if (bright && !(same[k] < c - 8000)) bright = false;
    if (!(c + 6000 < same[k])) dark = false;
  }
  return bright ? Outlier::kBright : dark ? Outlier::kDark : Outlier::kNone;
}

// `veto` holds four neighbours of other colours, `vetoSame` five samples
// of each one's own colour.
inline bool Vetoed(Outlier kind, const int32_t veto[4],
                   const int32_t vetoSame[4][5]) {
  for (int v = 0; v < 4; ++v) {
    const int32_t x = veto[v];
    for (int k = 0; k < 5; ++k) {
      if (kind == Outlier::kBright && x > 16000 && vetoSame[v][k] < x - 16000)
        return true;
      if (kind == Outlier::kDark && x + 12000 < vetoSame[v][k]) return true;
    }
  }
  return false;
}

}  // namespace fk_mosaic_repair
