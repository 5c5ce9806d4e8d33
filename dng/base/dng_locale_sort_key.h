// A text's place in the order of dng_utf8_string::CompareLocaleAware: keys
// compare as their texts do, and making the key is the costly part of a
// comparison, so sorts and searches over many texts make each key once.
#pragma once

#include <cstdint>
#include <vector>

class dng_utf8_string;

class dng_locale_sort_key {
 public:
  // The empty text's key, which sorts before every other.
  dng_locale_sort_key() = default;
  explicit dng_locale_sort_key(const dng_utf8_string& text);

  // -1, 0 or 1.
  int Compare(const dng_locale_sort_key& other) const;
  bool operator<(const dng_locale_sort_key& other) const {
    return Compare(other) < 0;
  }

 private:
  std::vector<uint32_t> fKey;
};
