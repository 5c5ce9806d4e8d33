/*
 * Samples a function into a small table and expands it into an owned 16-bit block.
 */
#include "fk/color/fk_lookup16.h"

#include "dng/base/dng_host.h"
#include "dng/base/dng_memory.h"

fk_lookup16::fk_lookup16() = default;
fk_lookup16::~fk_lookup16() = default;

void fk_lookup16::Build(dng_host& host, const dng_1d_function& function,
                        bool subdivide) {
  fTable.BuildFromFunction(host.Allocator(), function, subdivide);
  // Building again frees the previous block, so pointers from an earlier Data() call become
  // invalid.
  fBlock = host.AllocateBlock(65536 * sizeof(uint16_t));
  fTable.ExpandToUInt16(static_cast<uint16_t*>(fBlock->Data()));
}

const uint16_t* fk_lookup16::Data() const {
  return fBlock ? static_cast<const uint16_t*>(fBlock->Data()) : nullptr;
}
