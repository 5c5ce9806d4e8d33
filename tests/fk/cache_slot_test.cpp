// The fingerprint cache and the component slots.
#include <gtest/gtest.h>

#include <vector>

#include "dng/base/dng_exceptions.h"
#include "fk/runtime/fk_component_slot.h"
#include "fk/runtime/fk_fingerprint_cache.h"
#include "fk_test_support.h"

namespace cache_slot_test {

// A key whose Hash32 is `hash`: the first word carries it, the others
// cancel out in pairs while making keys distinct.
dng_md5_fingerprint KeyWithHash(uint32_t hash, uint32_t salt) {
  // Bytes are written most significant first, so hash 77 fills data[0..3] with 0, 0, 0, 77. The
  // salt is stored twice, which keeps two keys of equal hash distinct without disturbing that
  // hash.
  dng_md5_fingerprint key;
  const uint32_t words[4] = {hash, salt, salt, 0};
  for (int w = 0; w < 4; ++w)
    for (int b = 0; b < 4; ++b)
      key.data[w * 4 + b] = uint8_t(words[w] >> (24 - 8 * b));
  if (salt == 0) key.data[15] = 0;
  return key;
}

// Byte 15 is set so that even Value(0) differs from an all-zero fingerprint and cannot be mistaken
// for a blank result.
dng_md5_fingerprint Value(uint8_t v) {
  dng_md5_fingerprint value;
  value.data[0] = v;
  value.data[15] = 1;
  return value;
}

TEST(FingerprintCache, ParkMillerBySchrageStaysInRange) {
  // The minimal standard generator's known 10000th state from 1.
  uint32_t state = 1;
  // Each state feeds the next step, so one wrong reduction on the way would spoil the final
  // number.
  for (int i = 0; i < 10000; ++i)
    state = fk_fingerprint_cache::NextRandom(state);
  EXPECT_EQ(state, 1043618065u);
  // 16807 x (m - 1) is -16807 modulo m.
  EXPECT_EQ(fk_fingerprint_cache::NextRandom(2147483646u), 2147466840u);
}

TEST(FingerprintCache, StoresAndFindsKeysAlongTheirProbeRun) {
  auto cache = std::make_unique<fk_fingerprint_cache>();
  dng_md5_fingerprint value;
  EXPECT_FALSE(cache->Lookup(dng_md5_fingerprint(), value));
  // A default-constructed key is not cached: the lookup after this store has to miss just as the
  // one before it did.
  cache->Store(dng_md5_fingerprint(), Value(1));
  EXPECT_FALSE(cache->Lookup(dng_md5_fingerprint(), value));

  // Neighbouring home slots share probe runs; every key is still found.
  for (uint32_t i = 0; i < 10; ++i)
    cache->Store(KeyWithHash(8190 + (i % 3), i + 1), Value(uint8_t(i)));
  // Hash 8190 was given to four keys (i = 0, 3, 6, 9), and 8191 and 8192 to three each, so a
  // lookup has to compare whole keys and step past strangers.
  for (uint32_t i = 0; i < 10; ++i) {
    ASSERT_TRUE(cache->Lookup(KeyWithHash(8190 + (i % 3), i + 1), value)) << i;
    EXPECT_EQ(value, Value(uint8_t(i)));
  }
  // Salt 99 was not stored. Its home slot is occupied by other keys, yet sharing their hash must
  // not count as a hit.
  EXPECT_FALSE(cache->Lookup(KeyWithHash(8190, 99), value));
}

TEST(FingerprintCache, ASeventeenthKeyReplacesOneOfTheFirstSixteen) {
  auto cache = std::make_unique<fk_fingerprint_cache>();
  std::vector<dng_md5_fingerprint> keys;
  for (uint32_t i = 0; i < 17; ++i) keys.push_back(KeyWithHash(77, i + 1));
  for (const auto& key : keys)
    ASSERT_EQ(fk_fingerprint_cache::HomeSlot(key), 77u);
  // The first sixteen stores fill the probe run of slot 77, so the seventeenth finds no free place
  // and must evict.
  for (uint32_t i = 0; i < 17; ++i) cache->Store(keys[i], Value(uint8_t(i)));

  // The generator's first step from 1 is 16807; 16807 mod 16 = 7.
  dng_md5_fingerprint value;
  uint32_t lost = 0;
  for (uint32_t i = 0; i < 16; ++i) {
    if (!cache->Lookup(keys[i], value)) {
      ++lost;
      // The evicted position comes from the generator, not from age, so key 7 is the missing one.
      // This holds for a fresh cache, whose generator has not stepped yet.
      EXPECT_EQ(i, 16807u % 16);
    }
  }
  EXPECT_EQ(lost, 1u);
  ASSERT_TRUE(cache->Lookup(keys[16], value));
  EXPECT_EQ(value, Value(16));
}

TEST(FingerprintCache, TheProcessCacheNeedsAFileSystem) {
  // Without engine folders the create call leaves no cache behind, and the store and lookup that
  // follow must cope with that quietly.
  CreateFingerprintCache();
  EXPECT_FALSE(FingerprintCacheExists());
  dng_md5_fingerprint value;
  StoreFingerprint(KeyWithHash(1, 1), Value(1));
  EXPECT_FALSE(LookupFingerprint(KeyWithHash(1, 1), value));
  {
    fktest::EngineFolders folders;
    CreateFingerprintCache();
    ASSERT_TRUE(FingerprintCacheExists());
    // The value differs from the Value(1) stored earlier, so a hit proves that this store was the
    // one kept.
    StoreFingerprint(KeyWithHash(1, 1), Value(2));
    ASSERT_TRUE(LookupFingerprint(KeyWithHash(1, 1), value));
    EXPECT_EQ(value, Value(2));
    EXPECT_FALSE(LookupFingerprint(dng_md5_fingerprint(), value));
    // The cache is deleted while the folders object is still in scope.
    DeleteFingerprintCache();
  }
  EXPECT_FALSE(FingerprintCacheExists());
  DeleteFingerprintCache();  // twice is harmless
}

// Counts live instances in an int owned by the test, which must therefore outlive every Counted
// object.
struct Counted {
  explicit Counted(int& alive) : alive_(alive) { ++alive_; }
  ~Counted() { --alive_; }
  int& alive_;
};

TEST(ComponentSlot, RefusesASecondOccupantAndClearsOnce) {
  fk_component_slot slot("Test Slot");
  int alive = 0;
  slot.Set(std::make_unique<Counted>(alive));
  Counted* first = slot.Get<Counted>();
  try {
    // The count reaches 2 while this argument exists. The refused object has to be destroyed on
    // the way out of the exception, which brings it back to 1.
    slot.Set(std::make_unique<Counted>(alive));
    ADD_FAILURE() << "second occupant accepted";
  } catch (const dng_exception& e) {
    EXPECT_EQ(e.ErrorCode(), dng_error_program);
  }
  EXPECT_EQ(slot.Get<Counted>(), first);
  EXPECT_EQ(alive, 1);
  slot.Clear();
  EXPECT_EQ(alive, 0);
  EXPECT_TRUE(slot.IsEmpty());
  slot.Clear();  // an empty slot: nothing
  EXPECT_STREQ(slot.Name(), "Test Slot");
}

TEST(ComponentSlot, TheEngineHasItsFiveSlots) {
  EXPECT_STREQ(NegativeCacheSlot().Name(), "Negative Cache");
  EXPECT_STREQ(NegativeCacheThreadSlot().Name(), "Negative Cache Thread");
  EXPECT_STREQ(ScratchFileSlot().Name(), "Scratch File");
  EXPECT_STREQ(ScratchThreadSlot().Name(), "Scratch Thread");
  EXPECT_STREQ(ScratchManagerSlot().Name(), "Scratch Manager");
}

}  // namespace cache_slot_test
