// A small hash table of the lens-profile manager: 2^bits buckets, each a
// list from most to least recently used, holding at most a fixed number
// of entries (the oldest leaves first). Keys give their own 32-bit hash
// (Hash32) and equality. Insert does not look for an equal key: a newer
// entry shadows an older one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <utility>
#include <vector>

template <class K, class V>
class fk_lens_profile_cache {
 public:
  // `bucketLimit` 0 means no limit; with `keepOrder` a hit stays where it
  // is instead of moving to the front.
  fk_lens_profile_cache(uint32_t bits, uint32_t bucketLimit,
                        bool keepOrder = false)
      : fBucketLimit(bucketLimit),
        fBits(bits < 2 ? 2 : bits),
        fMask((1u << fBits) - 1),
        fKeepOrder(keepOrder),
        fBuckets(size_t(1) << fBits) {}
  virtual ~fk_lens_profile_cache() = default;

  [[nodiscard]] bool Lookup(const K& key, V& value) {
    bucket& b = fBuckets[key.Hash32() & fMask];
    for (auto it = b.begin(); it != b.end(); ++it)
      if (it->first == key) {
        value = it->second;
        if (!fKeepOrder) b.splice(b.begin(), b, it);
        return true;
      }
    return false;
  }

  void Insert(const K& key, const V& value) {
    bucket& b = fBuckets[key.Hash32() & fMask];
    if (fBucketLimit != 0 && b.size() >= fBucketLimit) b.pop_back();
    b.emplace_front(key, value);
  }

  void Clear() {
    for (bucket& b : fBuckets) b.clear();
  }

  uint32_t BucketCount() const { return uint32_t(fBuckets.size()); }

 private:
  using bucket = std::list<std::pair<K, V>>;

  uint32_t fBucketLimit;
  uint32_t fBits;
  uint32_t fMask;
  bool fKeepOrder;
  std::vector<bucket> fBuckets;
};
