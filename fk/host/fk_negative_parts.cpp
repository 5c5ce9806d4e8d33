#include "fk/host/fk_negative_parts.h"

#include "fk/runtime/fk_engine_not_started.h"

namespace {

// Set by the engine's start, before any negative exists.
fk_negative_parts gParts{nullptr, nullptr, nullptr, nullptr};

}  // namespace

void InstallNegativeParts(const fk_negative_parts& parts) { gParts = parts; }

const fk_negative_parts& NegativeParts() {
  if (!gParts.makePrerenderCache || !gParts.makeSampleCache ||
      !gParts.makeMosaicInfo || !gParts.assignBuiltInNoiseProfile)
    ThrowEngineNotStarted();
  return gParts;
}
