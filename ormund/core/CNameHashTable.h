// A hash table with byte-string keys (compared exactly, case included) and
// values of one type. The identifier table, the string table and the layout
// builders' registry are its instances, all with 1021 buckets.
#pragma once

#include "ormund/core/CByteStrings.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

namespace Ormund {

inline constexpr uint32_t kNameTableBuckets = 1021;

template <typename T>
class CNameHashTable {
 public:
  // Called for each entry until it returns false.
  using EntryFunction = bool (*)(const char* key, uint32_t keyLength, T* value, void* userData);

  explicit CNameHashTable(uint32_t bucketCount = kNameTableBuckets)
      : bucketCount_(bucketCount ? bucketCount : 1),
        buckets_(std::make_unique<Entry*[]>(bucketCount_)) {}

  CNameHashTable(const CNameHashTable& other)
      : bucketCount_(other.bucketCount_), buckets_(std::make_unique<Entry*[]>(bucketCount_)) {
    try {
      CopyEntriesFrom(other);
    } catch (...) {
      FreeEntries();
      throw;
    }
  }

  CNameHashTable& operator=(const CNameHashTable& other) {
    if (this != &other) {
      CNameHashTable copy(other);
      std::swap(bucketCount_, copy.bucketCount_);
      std::swap(buckets_, copy.buckets_);
    }
    return *this;
  }

  ~CNameHashTable() { FreeEntries(); }

  uint32_t BucketCount() const { return bucketCount_; }

  // A null key is the empty key.
  bool Find(const char* key, T& value) const { return Find(View(key), value); }
  bool Find(std::string_view key, T& value) const {
    const Entry* e = Lookup(key);
    if (!e) return false;
    value = e->value;
    return true;
  }

  // Adds a new key (true). A present key gets the value only when replace is
  // set (true); otherwise nothing changes (false).
  bool Insert(const char* key, const T& value, bool replace) {
    return Insert(View(key), value, replace);
  }
  bool Insert(std::string_view key, const T& value, bool replace) {
    if (Entry* e = Lookup(key)) {
      if (!replace) return false;
      e->value = value;
      return true;
    }
    // The entry is complete before it is linked.
    auto entry = std::make_unique<Entry>(key, value);
    const uint32_t b = HashBytes(entry->key.get(), entry->keyLength, bucketCount_);
    entry->next = buckets_[b];
    buckets_[b] = entry.release();
    return true;
  }

  // Bucket by bucket, along each chain, until the function returns false.
  void ForEach(EntryFunction function, void* userData) {
    for (uint32_t b = 0; b < bucketCount_; ++b)
      for (Entry* e = buckets_[b]; e; e = e->next)
        if (!function(e->key.get(), e->keyLength, &e->value, userData)) return;
  }

 private:
  struct Entry {
    Entry(std::string_view k, const T& v)
        : key(std::make_unique<char[]>(k.size() + 1)),
          keyLength(static_cast<uint32_t>(k.size())),
          value(v) {
      if (!k.empty()) std::memcpy(key.get(), k.data(), k.size());
    }
    Entry* next = nullptr;
    std::unique_ptr<char[]> key;  // zero-terminated copy
    uint32_t keyLength;
    T value;
  };

  static std::string_view View(const char* key) {
    return key ? std::string_view(key, CStringLength(key)) : std::string_view();
  }

  Entry* Lookup(std::string_view key) const {
    const uint32_t length = static_cast<uint32_t>(key.size());
    for (Entry* e = buckets_[HashBytes(key.data(), length, bucketCount_)]; e; e = e->next) {
      if (e->keyLength != length) continue;
      uint32_t i = length;
      while (i > 0 && e->key[i - 1] == key[i - 1]) --i;
      if (i == 0) return e;
    }
    return nullptr;
  }

  void CopyEntriesFrom(const CNameHashTable& other) {
    for (uint32_t b = 0; b < bucketCount_; ++b) {
      Entry** tail = &buckets_[b];
      for (const Entry* e = other.buckets_[b]; e; e = e->next) {
        *tail = new Entry(std::string_view(e->key.get(), e->keyLength), e->value);
        tail = &(*tail)->next;
      }
    }
  }

  void FreeEntries() {
    if (!buckets_) return;
    for (uint32_t b = 0; b < bucketCount_; ++b) {
      Entry* e = buckets_[b];
      buckets_[b] = nullptr;
      while (e) {
        Entry* next = e->next;
        delete e;
        e = next;
      }
    }
  }

  uint32_t bucketCount_;
  std::unique_ptr<Entry*[]> buckets_;
};

}  // namespace Ormund
