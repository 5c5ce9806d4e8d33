// The base of the engine's small in-memory caches keyed by digests: a
// fixed table of keys, a pseudo-random state for choosing a victim when a
// key's probe run is full, and a mutex for the derived cache's use.
#pragma once

#include <cstdint>

#include "dng/base/dng_fingerprint.h"
#include "dng/base/dng_mutex.h"

class fk_temp_cache {
 public:
  static constexpr uint32_t kEntryCount = 8192;

  fk_temp_cache();
  virtual ~fk_temp_cache();
  fk_temp_cache(const fk_temp_cache&) = delete;
  fk_temp_cache& operator=(const fk_temp_cache&) = delete;

 protected:
  dng_md5_fingerprint fKeys[kEntryCount];  // all zero marks an empty slot
  uint32_t fRandom = 1;
  dng_mutex fMutex;
};
