// Camera-profile tags of later DNG versions that change what the tables
// mean: kept as read (present or not) through reading, editing and writing.
#pragma once

#include <cstdint>
#include <optional>

#include "dng/base/dng_rational.h"

// ProfileHueSatMapEncoding and ProfileLookTableEncoding values.
enum : uint32_t { kProfileEncodingLinear = 0, kProfileEncodingSRGB = 1 };

struct dng_profile_extra_tags {
  std::optional<uint32_t> fHueSatMapEncoding;
  std::optional<uint32_t> fLookTableEncoding;
  std::optional<dng_ratio_s32> fBaselineExposureOffset;
  std::optional<uint32_t> fDefaultBlackRender;

  bool operator==(const dng_profile_extra_tags&) const = default;
};
