// The profile database a context makes lazily and owns. Here it carries
// only what the context itself needs (made, refreshed, discarded); the
// database's scanning builds on this class.
#pragma once

#include <cstdint>

#include "chrel/core/chrel_root.h"

namespace chrel {

class ChrelDatabase : public ChrelRoot {
 public:
  // Made with the two values of a refresh (progress callback and its data
  // where the scan runs); the empty database keeps them.
  ChrelDatabase(ChrelGlobals* context, uint32_t first, uint32_t second)
      : ChrelRoot(context), fFirst(first), fSecond(second) {}
  virtual void Refresh(uint32_t first, uint32_t second) {
    fFirst = first;
    fSecond = second;
  }

 protected:
  uint32_t fFirst;
  uint32_t fSecond;
};

}  // namespace chrel
