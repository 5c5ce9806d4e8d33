// The parts a context makes lazily and owns: the profile database and the
// worker-thread state. Here they carry only what the context itself needs
// (made, refreshed, discarded, counted); the database's scanning and the
// worker threads build on these classes.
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

class ChrelWorkerState : public ChrelRoot {
 public:
  // Workers for the processors of the machine, at most 15.
  explicit ChrelWorkerState(ChrelGlobals* context);
  uint32_t ThreadCount() const { return fThreadCount; }

 private:
  uint32_t fThreadCount;
};

}  // namespace chrel
