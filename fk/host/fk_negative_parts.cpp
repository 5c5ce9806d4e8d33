#include "fk/host/fk_negative_parts.h"

#include "dng/base/dng_exceptions.h"

namespace {

// Set at load time by render/, before any negative exists.
fk_negative_parts gParts{nullptr, nullptr, nullptr, nullptr};

}  // namespace

void InstallNegativeParts(const fk_negative_parts& parts) { gParts = parts; }

const fk_negative_parts& NegativeParts() {
  if (!gParts.makePrerenderCache)
    ThrowProgramError("no negative parts installed");
  return gParts;
}
