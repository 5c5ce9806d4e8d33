// A 1-D function as the 16-bit stages apply it: sampled into the DNG
// layer's 4096-step table once, then expanded into 65536 unsigned 16-bit
// entries, so no pixel loop evaluates the function.
#pragma once

#include <cstdint>
#include <memory>

#include "dng/color/dng_1d_table.h"

class dng_1d_function;
class dng_host;
class dng_memory_block;

class fk_lookup16 {
 public:
  fk_lookup16();
  ~fk_lookup16();
  fk_lookup16(const fk_lookup16&) = delete;
  fk_lookup16& operator=(const fk_lookup16&) = delete;

  // The lookup block (131072 bytes) comes from the host's allocator.
  void Build(dng_host& host, const dng_1d_function& function, bool subdivide);

  // Null until built.
  const uint16_t* Data() const;
  const dng_1d_table& Table() const { return fTable; }

 private:
  dng_1d_table fTable;
  std::unique_ptr<dng_memory_block> fBlock;
};
