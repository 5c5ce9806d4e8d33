// The keystream some cameras encipher a block of private raw metadata
// with. A value type: seed it from the key the file carries, then XOR
// words in place; enciphering and deciphering are the same operation.
#pragma once

#include <cstdint>

class fk_raw_keystream {
 public:
  void Init(uint32_t key);

  // XORs `count` 4-byte groups of `data` with the next keystream words,
  // the word's least significant byte on each group's first byte.
  void Apply(uint8_t* data, uint32_t count);

 private:
  uint32_t fWord[128] = {};
  uint32_t fPosition = 0;
};
