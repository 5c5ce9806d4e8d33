/*
 * Paints colours into 16-bit XYZ pixels under a mask, in integer arithmetic where 32768 stands for
 * 1.0. A mask value becomes a keep value, a tint entry or a direct mixing share, and the small
 * helpers then set, blend or multiply the pixel. All mixing ends in one rounding step, Toward, so
 * its range limits bind every caller. The kernels reach their users through the slots filled at
 * the end, and the assertions tie their signatures to the types used for those calls.
 */
#include "chrel/kernels/mixer_kernels.h"

#include <cstring>
#include <type_traits>

#include "chrel/transforms/chrel_mixer_transforms.h"

namespace chrel {

// The mixers call through the table with their own kernel types.
static_assert(
    std::is_same_v<decltype(&ChrelKernelSpotMix), ChrelSpotMixKernel>);
static_assert(
    std::is_same_v<decltype(&ChrelKernelSpotMix16), ChrelSpotMixKernel>);
static_assert(
    std::is_same_v<decltype(&ChrelKernelTintMix), ChrelTintMixKernel>);
static_assert(
    std::is_same_v<decltype(&ChrelKernelAlphaMix), ChrelAlphaMixKernel>);
static_assert(
    std::is_same_v<decltype(&ChrelKernelCheckerMix), ChrelCheckerMixKernel>);

namespace {

constexpr uint32_t kOne = 32768;

// a + t·(b − a) with t on the 15-bit scale, rounded; differences signed.
uint16_t Toward(uint32_t a, uint32_t b, uint32_t t) {
  // Needs t of at most 32768: the largest product, 32768 * 65535 plus the rounding term, still
  // fits in int32_t. Halves round up, also for a negative d: a = 10, b = 5, t = 16384 gives 10 - 2
  // = 8. A t of 32768 returns b exactly.
  const int32_t d = int32_t(b) - int32_t(a);
  return uint16_t(int32_t(a) + ((int32_t(t) * d + 16384) >> 15));
}

// Blend(orig, new, keep) = new + keep·(orig − new).
uint16_t Blend(uint32_t orig, uint32_t fresh, uint32_t keep) {
  // The arguments swap places because keep is the share of the original, so the walk starts at the
  // new colour.
  return Toward(fresh, orig, keep);
}

// Leaves pad alone, so the pixel's fourth sample survives painting.
void SetColour(ChrelXYZPixel& p, const ChrelXYZPixel& colour) {
  p.x = colour.x;
  p.y = colour.y;
  p.z = colour.z;
}

void BlendColour(ChrelXYZPixel& p, const ChrelXYZPixel& colour, uint32_t keep) {
  p.x = Blend(p.x, colour.x, keep);
  p.y = Blend(p.y, colour.y, keep);
  p.z = Blend(p.z, colour.z, keep);
}

// X, Y and Z moved toward the target's by t.
void MoveToward(ChrelXYZPixel& p, const ChrelXYZPixel& target, uint32_t t) {
  p.x = Toward(p.x, target.x, t);
  p.y = Toward(p.y, target.y, t);
  p.z = Toward(p.z, target.z, t);
}

ChrelXYZPixel Multiplied(const ChrelXYZPixel& p, const ChrelXYZPixel& c) {
  ChrelXYZPixel m = p;
  m.x = uint16_t(ChrelMixMultiply(p.x, c.x));
  m.y = uint16_t(ChrelMixMultiply(p.y, c.y));
  m.z = uint16_t(ChrelMixMultiply(p.z, c.z));
  return m;
}

// Paint with the alpha rule: keep 32768 or more leaves the pixel, 0 sets
// the colour, anything else blends.
void Paint(ChrelXYZPixel& p, const ChrelXYZPixel& colour, uint32_t keep) {
  // Also keeps larger table values out of Toward, whose product could overflow.
  if (keep >= kOne) return;
  if (keep == 0)
    SetColour(p, colour);
  else
    BlendColour(p, colour, keep);
}

// The spot rule below full amount: the pixel multiplied by the ink, moved
// toward the ink by the amount, then blended in by the keep value.
void Spot(ChrelXYZPixel& p, const ChrelXYZPixel& colour, uint32_t amount,
          uint32_t keep) {
  if (keep >= kOne) return;
  // With pixel, ink, amount and keep all 16384, the product is 8192, the move toward the ink gives
  // 12288, and the blend with the old pixel gives 14336.
  ChrelXYZPixel m = Multiplied(p, colour);
  if (amount != 0) MoveToward(m, colour, amount);
  Paint(p, m, keep);
}

}  // namespace

uint32_t ChrelMixMultiply(uint32_t p, uint32_t c) {
  // Without this case the result could exceed 16 bits and be cut by the callers' casts: 49152 *
  // 49152 would give 73728. With one factor at 32768 or less it stays within 65535.
  if (p > kOne && c > kOne) return p > c ? p : c;
  return (p * c + 16384) >> 15;
}

uint32_t ChrelMixKeep16(const uint16_t* keepTable, uint32_t g) {
  if (g > kOne) g = kOne;
  const uint32_t position = g * 255;
  // For g = 16384 the position is 127.5, so i = 127 and f = 16384, halfway between entries 127 and
  // 128.
  const uint32_t i = position >> 15;
  const uint32_t f = position & 32767;
  // Needed for g = 32768, where i is 255 and entry i + 1 would lie past the table.
  if (f == 0) return keepTable[i];
  return Toward(keepTable[i], keepTable[i + 1], f);
}

void ChrelKernelAlphaMix(const uint8_t* mask, ChrelXYZPixel* pixels,
                         uint32_t count, const ChrelXYZPixel& colour,
                         const uint16_t* keepTable) {
  for (uint32_t i = 0; i < count; ++i)
    Paint(pixels[i], colour, keepTable[mask[i]]);
}

void ChrelKernelSpotMix(const void* mask, ChrelXYZPixel* pixels, uint32_t count,
                        const ChrelXYZPixel& colour, uint32_t amount,
                        const uint16_t* keepTable) {
  const uint8_t* m = static_cast<const uint8_t*>(mask);
  // At full amount the move toward the ink ends on the ink itself, so the multiplication drops
  // out.
  if (amount >= kOne)
    return ChrelKernelAlphaMix(m, pixels, count, colour, keepTable);
  for (uint32_t i = 0; i < count; ++i)
    Spot(pixels[i], colour, amount, keepTable[m[i]]);
}

void ChrelKernelSpotMix16(const void* mask, ChrelXYZPixel* pixels,
                          uint32_t count, const ChrelXYZPixel& colour,
                          uint32_t amount, const uint16_t* keepTable) {
  const uint8_t* m = static_cast<const uint8_t*>(mask);
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t g;
    // Copied bytewise, so the mask needs no 2-byte alignment.
    std::memcpy(&g, m + 2 * size_t(i), 2);
    const uint32_t keep = ChrelMixKeep16(keepTable, g);
    if (amount >= kOne)
      Paint(pixels[i], colour, keep);
    else
      Spot(pixels[i], colour, amount, keep);
  }
}

void ChrelKernelTintMix(const uint8_t* mask, ChrelXYZPixel* pixels,
                        uint32_t count, const ChrelXYZPixel* tintTable,
                        uint32_t amount) {
  for (uint32_t i = 0; i < count; ++i) {
    ChrelXYZPixel& p = pixels[i];
    const ChrelXYZPixel& e = tintTable[mask[i]];
    // This is the share of the new colour, the reverse of a keep value: 0 leaves the pixel alone.
    const uint32_t weight = e.pad;
    if (weight == 0) continue;
    if (amount >= kOne) {
      if (weight >= kOne)
        SetColour(p, e);
      else
        MoveToward(p, e, weight);
      continue;
    }
    ChrelXYZPixel m = Multiplied(p, e);
    if (amount == 0) {
      SetColour(p, m);
      continue;
    }
    MoveToward(m, e, amount);
    if (weight >= kOne)
      SetColour(p, m);
    else
      MoveToward(p, m, weight);
  }
}

void ChrelKernelCheckerMix(const uint8_t* mask, ChrelXYZPixel* pixels,
                           uint32_t rows, uint32_t columns, int32_t firstRow,
                           int32_t firstColumn, uint32_t squareMask,
                           const ChrelXYZPixel& colourA,
                           const ChrelXYZPixel& colourB) {
  for (uint32_t i = 0; i < rows; ++i) {
    // Unsigned sums keep the low bits of negative positions, so the squares continue evenly across
    // zero. With squareMask 8, row 0 changes from colourA to colourB at column 8, and row 8 starts
    // with colourB.
    const uint32_t r = uint32_t(firstRow) + i;
    for (uint32_t j = 0; j < columns; ++j, ++mask, ++pixels) {
      const uint32_t m = *mask;
      // The pointers advance in the loop header, so skipping a pixel keeps mask and pixels in
      // step.
      if (m == 255) continue;
      const uint32_t c = uint32_t(firstColumn) + j;
      const ChrelXYZPixel& colour = ((c ^ r) & squareMask) ? colourB : colourA;
      if (m == 0) {
        *pixels = colour;  // all four samples
        continue;
      }
      // colour + t·(pixel − colour)
      const uint32_t t = (m * 257 + 1) >> 1;
      // The share t widens the mask byte to the 15-bit scale, 128 giving 16448. The mix starts
      // from a copy of the colour and moves toward the old pixel; copying back only X, Y and Z
      // preserves the pixel's pad.
      ChrelXYZPixel mixed = colour;
      MoveToward(mixed, *pixels, t);
      SetColour(*pixels, mixed);
    }
  }
}

// The list must already reach the highest of these slots; other entries are not touched.
void ChrelAddMixerKernels(ChrelKernelEntry* list) {
  list[kSlotSpotMix8] = ChrelEntry<ChrelSpotMixKernel>(&ChrelKernelSpotMix);
  list[kSlotSpotMix16] = ChrelEntry<ChrelSpotMixKernel>(&ChrelKernelSpotMix16);
  list[kSlotTintMix] = ChrelEntry<ChrelTintMixKernel>(&ChrelKernelTintMix);
  list[kSlotAlphaMix] = ChrelEntry<ChrelAlphaMixKernel>(&ChrelKernelAlphaMix);
  list[kSlotCheckerMix] =
      ChrelEntry<ChrelCheckerMixKernel>(&ChrelKernelCheckerMix);
}

}  // namespace chrel
