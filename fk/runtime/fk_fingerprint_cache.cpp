/*
 * Maps one fingerprint to another in a fixed table, looking at a short run of slots from the key's
 * home slot under one mutex. The free functions reach the table through an atomic pointer; while
 * that is null, lookups miss and stores do nothing. The file system must exist before
 * CreateFingerprintCache is called.
 */
#include "fk/runtime/fk_fingerprint_cache.h"

#include <atomic>
#include <new>

#include "fk/runtime/fk_file_system.h"

namespace {

std::atomic<fk_fingerprint_cache*> gCache{nullptr};

}  // namespace

uint32_t fk_fingerprint_cache::NextRandom(uint32_t state) {
  constexpr int32_t kModulus = 2147483647;  // 2^31 - 1
  constexpr int32_t kMultiplier = 16807;
  constexpr int32_t kQuotient = kModulus / kMultiplier;   // 127773
  constexpr int32_t kRemainder = kModulus % kMultiplier;  // 2836
  const int32_t s = int32_t(state % uint32_t(kModulus));
  // State 127773 gives 16807 * 0 - 2836 * 1 = -2836; adding the modulus makes 2147480811, the true
  // product.
  int32_t next = kMultiplier * (s % kQuotient) - kRemainder * (s / kQuotient);
  if (next <= 0) next += kModulus;
  return uint32_t(next);
}

bool fk_fingerprint_cache::Lookup(const dng_md5_fingerprint& key,
                                  dng_md5_fingerprint& value) {
  if (key.IsNull()) return false;
  dng_mutex_guard hold(fMutex);
  const uint32_t home = HomeSlot(key);
  for (uint32_t i = 0; i < kProbeLength; ++i) {
    const uint32_t slot = (home + i) & (kEntryCount - 1);
    // Store takes the first free slot of a run, so the key cannot lie beyond one.
    if (fKeys[slot].IsNull()) return false;
    if (fKeys[slot] == key) {
      value = fValues[slot];
      return true;
    }
  }
  return false;
}

void fk_fingerprint_cache::Store(const dng_md5_fingerprint& key,
                                 const dng_md5_fingerprint& value) {
  if (key.IsNull()) return;
  dng_mutex_guard hold(fMutex);
  const uint32_t home = HomeSlot(key);
  for (uint32_t i = 0; i < kProbeLength; ++i) {
    const uint32_t slot = (home + i) & (kEntryCount - 1);
    if (fKeys[slot].IsNull()) {
      fKeys[slot] = key;
      fValues[slot] = value;
      return;
    }
  }
  // The whole run is taken, so a random slot of it is overwritten; the mask wraps a run that
  // passes the table's end.
  fRandom = NextRandom(fRandom);
  const uint32_t slot = (home + fRandom % kProbeLength) & (kEntryCount - 1);
  fKeys[slot] = key;
  fValues[slot] = value;
}

void CreateFingerprintCache() {
  if (!fk_file_system::Get() || gCache.load()) return;
  try {
    gCache.store(new fk_fingerprint_cache());
  } catch (...) {
    // The engine runs on without the cache.
  }
}

// The pointer is null before the delete starts, and a second call deletes null, which does
// nothing.
void DeleteFingerprintCache() { delete gCache.exchange(nullptr); }

bool FingerprintCacheExists() { return gCache.load() != nullptr; }

bool LookupFingerprint(const dng_md5_fingerprint& key,
                       dng_md5_fingerprint& value) {
  fk_fingerprint_cache* cache = gCache.load();
  return cache && cache->Lookup(key, value);
}

void StoreFingerprint(const dng_md5_fingerprint& key,
                      const dng_md5_fingerprint& value) {
  if (fk_fingerprint_cache* cache = gCache.load()) cache->Store(key, value);
}
