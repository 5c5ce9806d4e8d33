// The rendering intents, numbered as profile headers and the engine's
// callers number them (-1, where a call takes one, means the source
// header's).
#pragma once

#include <cstdint>

namespace chrel {

enum ChrelIntent : int32_t {
  kChrelIntentPerceptual = 0,
  kChrelIntentRelativeColorimetric = 1,
  kChrelIntentSaturation = 2,
  kChrelIntentAbsoluteColorimetric = 3,
};

}  // namespace chrel
