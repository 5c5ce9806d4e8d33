/*
 * Samples the log curves at all 65536 sample values, so that encoding or decoding a sample is a
 * single lookup. Building again replaces the blocks, so pointers fetched earlier must not be kept.
 */
#include "fk/demosaic/fk_log_tables.h"

#include <algorithm>
#include <cmath>

#include "fk/demosaic/fk_green_balance.h"

namespace {

// Rounded and kept to 16 bits, so a last-bit excess of the curve at 1.0
// cannot wrap.
uint16_t Round16(double v) {
  return uint16_t(std::clamp(std::floor(v + 0.5), 0.0, 65535.0));
}

}  // namespace

void fk_log_tables16::Build(dng_memory_allocator& allocator) {
  constexpr uint32_t kEntries = 65536;
  constexpr double kMax = 65535.0;
  fEncodeBlock = allocator.NewBlock(kEntries * sizeof(uint16_t));
  fDecodeBlock = allocator.NewBlock(kEntries * sizeof(uint16_t));
  auto* encode = static_cast<uint16_t*>(fEncodeBlock->Data());
  auto* decode = static_cast<uint16_t*>(fDecodeBlock->Data());
  const fk_function_log_encode logEncode;
  const fk_function_log_decode logDecode;
  for (uint32_t i = 0; i < kEntries; ++i) {
    // The top entry is set directly so that full scale maps to itself. Near black the curve is
    // steep, and entry 1 is already 21; near white several inputs share one code.
    encode[i] = i < 65535 ? Round16(kMax * logEncode.Evaluate(i / kMax))
                          : uint16_t(65535);
    decode[i] = Round16(logDecode.Evaluate(i * 0.000015259021896696422) * kMax);
  }
  fEncode = encode;
  fDecode = decode;
}
