// A fixed-size process-wide table from one 16-byte fingerprint to another,
// kept in memory only. The content digests use it to remember a file's
// content key under a cheap key that identifies the file, so that a file
// asked for again is not read again.
#pragma once

#include <cstdint>

#include "fk/runtime/fk_temp_cache.h"

class fk_fingerprint_cache : public fk_temp_cache {
 public:
  fk_fingerprint_cache() = default;

  // False for the zero key and for a key not in the table.
  bool Lookup(const dng_md5_fingerprint& key, dng_md5_fingerprint& value);

  // The first free slot of the key's probe run, else a slot of the run
  // chosen at random. The zero key is not stored.
  void Store(const dng_md5_fingerprint& key, const dng_md5_fingerprint& value);

  // Slots looked at from a key's home slot.
  static constexpr uint32_t kProbeLength = 16;

  static uint32_t HomeSlot(const dng_md5_fingerprint& key) {
    return key.Hash32() & (kEntryCount - 1);
  }

  // One step of the Park-Miller minimal standard generator, by Schrage's
  // method so that no product leaves 32 bits.
  static uint32_t NextRandom(uint32_t state);

 private:
  dng_md5_fingerprint fValues[kEntryCount];
};

// Made only while the engine file system exists; nothing when it cannot
// be allocated.
void CreateFingerprintCache();
void DeleteFingerprintCache();
bool FingerprintCacheExists();

bool LookupFingerprint(const dng_md5_fingerprint& key,
                       dng_md5_fingerprint& value);
void StoreFingerprint(const dng_md5_fingerprint& key,
                      const dng_md5_fingerprint& value);
