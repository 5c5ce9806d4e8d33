// The shared table of 8-bit products used for premultiplying, blending and
// fading: row a, column v holds v x a / 255 rounded, built so that
// T[a][v] + T[255 - a][v] = v (a blend of two equal samples gives the
// sample back). One process-wide instance, made on first request and
// released with the other services.
#pragma once

#include <cstdint>

#include "ormund/core/CBlock.h"

namespace Ormund {

class CBlendTable {
 public:
  static constexpr uint32_t kSize = 256 * 256;

  CBlendTable();
  CBlendTable(const CBlendTable&) = delete;
  CBlendTable& operator=(const CBlendTable&) = delete;

  // The whole table, index a x 256 + v.
  const uint8_t* GetData() const { return table_.Bytes(); }
  // Row a as a 256-entry lookup by sample.
  const uint8_t* Row(uint8_t a) const { return table_.Bytes() + a * 256u; }
  uint8_t operator()(uint8_t a, uint8_t v) const { return Row(a)[v]; }

 private:
  CMemoryBlock table_;
};

// The instance; with create clear, null until someone has made it.
CBlendTable* GetBlendTable(bool create = true);

}  // namespace Ormund
