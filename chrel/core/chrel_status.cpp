/*
 * Raises and classifies the engine's status codes, proves at run time that exceptions can be
 * caught, and copies client records by version.
 */
#include "chrel/core/chrel_status.h"

namespace chrel {

void ThrowChrelException(uint32_t code) { throw ChrelException(code); }

uint32_t ChrelCheckExceptions() {
  try {
    ThrowChrelException(0);
  } catch (const ChrelException& e) {
    return e.Code();
  }
  return kChrelGeneralFailure;  // reached only when throwing is broken
}

bool ChrelIsResourceError(uint32_t code) {
  return code == kChrelOutOfMemory || code == kChrelScratchFailure ||
         code == kChrelStackExhausted;
}

void ChrelCopyClientInfo(const ChrelClientInfo& from, uint32_t version,
                         ChrelClientInfo& to) {
  to.version = from.version;
  to.allocate = from.allocate;
  to.free = from.free;
  to.userData = from.userData;
  to.localise = from.localise;
  to.compareStrings = from.compareStrings;
  to.scratchCreate = from.scratchCreate;
  to.scratchDispose = from.scratchDispose;
  to.scratchLock = from.scratchLock;
  to.scratchUnlock = from.scratchUnlock;
  // The field is read only when the version argument admits it, because a version 1 record may end
  // before it; from.version plays no part in the choice.
  if (version >= kChrelClientInfoVersion2)
    to.reserveMemory = from.reserveMemory;
}

}  // namespace chrel
