// The quality argument of the raw engine's JPEG writers: either an integer
// level 0..12 or a real quality 0..1. The raw-data encoder takes only the
// level form; the other writers turn a real quality into a level first.
#pragma once

#include <cmath>
#include <cstdint>

#include "dng/base/dng_exceptions.h"

class fk_jpeg_quality {
 public:
  enum Kind : int32_t { kLevel = 1, kReal = 2 };

  static constexpr int32_t kMaxLevel = 12;

  static fk_jpeg_quality FromLevel(int32_t level) {
    fk_jpeg_quality q;
    q.fKind = kLevel;
    q.fLevel = level;
    return q;
  }

  static fk_jpeg_quality FromReal(double value) {
    fk_jpeg_quality q;
    q.fKind = kReal;
    q.fReal = value;
    return q;
  }

  bool IsReal() const { return fKind == kReal; }

  // The integer level; a real quality here is the caller's mistake.
  int32_t Level() const {
    if (fKind != kLevel) ThrowProgramError("fk_jpeg_quality is not a level");
    return fLevel;
  }

  // A real quality in 0..1 as a level: floor(13 × value), at most 12.
  static int32_t LevelForReal(double value) {
    // Written so that NaN fails too.
    if (!(value >= 0.0 && value <= 1.0))
      ThrowProgramError("JPEG quality outside 0..1");
    const int32_t level = int32_t(std::floor(13.0 * value));
    return level > kMaxLevel ? kMaxLevel : level;
  }

  int32_t fKind = kLevel;
  int32_t fLevel = 0;
  double fReal = 0.0;
};
