#include "ormund/drawing/ports/CPortStateSaver.h"

#include "ormund/drawing/ports/CSystemPort.h"

namespace Ormund {

CPortStateSaver::CPortStateSaver(CSystemPort& port) : fPort(port) {
  fPort.SaveOriginAndClip(fOrigin, fClip);
}

CPortStateSaver::~CPortStateSaver() {
  try {
    fPort.RestoreOriginAndClip(fOrigin, fClip);
  } catch (...) {
    // A destructor may not throw; a clip the layer cannot copy stays as is.
  }
}

}  // namespace Ormund
