// The 64K-entry tables that carry 16-bit samples into the engine's log
// domain and back, built once per run by the row-streamed interpolators
// (square-grid, staggered and smooth generic) before their threads start.
#pragma once

#include <cstdint>
#include <memory>

#include "dng/base/dng_memory.h"

class fk_log_tables16 {
 public:
  // Encode: entry i = round(65535 E(i / 65535)); decode: entry i =
  // round(65535 D(i / 65535)), E and D the engine's log encode and decode.
  void Build(dng_memory_allocator& allocator);

  const uint16_t* Encode() const { return fEncode; }
  const uint16_t* Decode() const { return fDecode; }

 private:
  std::unique_ptr<dng_memory_block> fEncodeBlock;
  std::unique_ptr<dng_memory_block> fDecodeBlock;
  const uint16_t* fEncode = nullptr;
  const uint16_t* fDecode = nullptr;
};
