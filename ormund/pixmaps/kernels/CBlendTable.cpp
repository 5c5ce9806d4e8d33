#include "ormund/pixmaps/kernels/CBlendTable.h"

#include "ormund/core/CService.h"

namespace Ormund {

CBlendTable::CBlendTable() : table_(kSize) {
  uint8_t* t = table_.Bytes();
  // The upper rows are rounded products; each lower row is the complement of
  // its mirror, which keeps every pair summing to the sample exactly.
  for (uint32_t n = 255; n >= 128; --n) {
    for (uint32_t v = 0; v < 256; ++v) {
      const uint32_t a = (n * v + 127) / 255;
      t[n * 256 + v] = static_cast<uint8_t>(a);
      t[(255 - n) * 256 + v] = static_cast<uint8_t>(v - a);
    }
  }
}

CBlendTable* GetBlendTable(bool create) {
  static CServiceT<CBlendTable> service;
  return service.GetInstance(create);
}

}  // namespace Ormund
