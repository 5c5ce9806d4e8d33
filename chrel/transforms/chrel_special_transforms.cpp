/*
 * Evaluates small fixed jobs pixel by pixel: chroma scaling, picking or masking inks, constant
 * white and a gray lookup table. The constructors pass spaces and an 8-bit flag to the base class,
 * which derives the native layouts from them; the loops here step by those pixel sizes, so the two
 * must agree. Only the table transform owns storage: Make fills it once, Load locks it, evaluation
 * reads it and Unload lets it go.
 */
#include "chrel/transforms/chrel_special_transforms.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "chrel/core/chrel_globals.h"
#include "chrel/core/chrel_numeric.h"
#include "chrel/core/chrel_scratch.h"
#include "chrel/core/chrel_status.h"
#include "chrel/icc/icc_step_matrix.h"
#include "chrel/kernels/layout_convert.h"

namespace chrel {

namespace {

constexpr int32_t kSpecialXYZ = int32_t(ChrelFourCC("XYZ "));
constexpr int32_t kSpecialCMYK = int32_t(ChrelFourCC("CMYK"));
constexpr int32_t kSpecialGray = int32_t(ChrelFourCC("GRAY"));

uint16_t Load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

void Store16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

}  // namespace

// ------------------------------------------------------------- identity

ChrelNOPTransform::ChrelNOPTransform(ChrelGlobals* context, uint32_t kind,
                                     int32_t space, bool flatXYZ)
    : ChrelTransform(context, nullptr, kind, space,
                     kind == kChrelGamutCheck ? kSpecialGray : space, flatXYZ,
                     kind == kChrelGamutCheck ? false : flatXYZ, false) {}

// The identity overrides no evaluation method: EvaluateLayouts in the base class asks IsIdentity()
// and does the work itself.
ChrelTransform* ChrelNOPTransform::Make(ChrelGlobals* context, uint32_t kind,
                                        int32_t space, bool flatXYZ) {
  return new (context->Allocator())
      ChrelNOPTransform(context, kind, space, flatXYZ);
}

// ----------------------------------------------------------- compression

ChrelCompressXYZ::ChrelCompressXYZ(ChrelGlobals* context, uint32_t factor)
    : ChrelTransform(context, nullptr, kChrelNormalTransform, kSpecialXYZ,
                     kSpecialXYZ, true, true, false),
      fFactor(factor) {}

// Rounds to units of 1/4096 and clamps: 0.5 gives 2048, 1.0 gives 4096, 8.0 or more gives 0x8000.
// The clamps also keep infinity away from the integer conversion.
uint32_t ChrelCompressXYZ::FactorOf(double factor) {
  const double scaled = factor * 4096.0;
  if (!(scaled > 0)) return 0;  // NaN too
  if (scaled >= 32768.0) return 0x8000;
  return uint32_t(ChrelRoundToInt32(scaled));
}

ChrelTransform* ChrelCompressXYZ::Make(ChrelGlobals* context, double factor) {
  const uint32_t f = FactorOf(factor);
  // Tested after rounding, so 1.0001, which scales to 4096.41, also becomes the identity.
  if (f == 4096)
    return ChrelNOPTransform::Make(context, kChrelNormalTransform, kSpecialXYZ,
                                   true);
  return new (context->Allocator()) ChrelCompressXYZ(context, f);
}

void ChrelCompressXYZ::EvaluatePixels(const void* source, void* destination,
                                      uint32_t count) {
  if (source != destination)
    std::memmove(destination, source, 8 * size_t(count));
  uint8_t* p = static_cast<uint8_t*>(destination);
  const int32_t f = int32_t(fFactor);
  for (uint32_t i = 0; i < count; ++i, p += 8) {
    const int32_t x = Load16(p + 2), y = Load16(p + 4), z = Load16(p + 6);
    // Adding 2048 rounds the shift. At the largest factor, 0x8000, the product reaches 65535 *
    // 32768, which still fits a signed 32-bit integer; a higher limit in FactorOf would overflow
    // here.
    Store16(p + 2, ChrelClampU16(y + (((x - y) * f + 2048) >> 12)));
    Store16(p + 6, ChrelClampU16(y + (((z - y) * f + 2048) >> 12)));
  }
}

// The same mapping in 16.16 fixed point, without the clamping: 4096 * 16 is 0x10000, or 1.0. Every
// row sums to 0x10000, so pixels with equal X, Y and Z stay put.
bool ChrelCompressXYZ::GetXYZMatrix(ChrelXYZMatrix& m) {
  const int32_t k = int32_t(fFactor) * 16;
  const int32_t rows[9] = {k, 0x10000 - k, 0, 0, 0x10000, 0, 0, 0x10000 - k, k};
  std::copy(rows, rows + 9, m.matrix);
  return true;
}

// ------------------------------------------------------------------ CMYK

ChrelExtractCMYK::ChrelExtractCMYK(ChrelGlobals* context, uint32_t selector)
    : ChrelTransform(context, nullptr, kChrelNormalTransform, kSpecialCMYK,
                     kSpecialGray, false, false, false),
      fSelector(selector) {}

ChrelTransform* ChrelExtractCMYK::Make(ChrelGlobals* context,
                                       uint32_t selector) {
  return new (context->Allocator()) ChrelExtractCMYK(context, selector);
}

void ChrelExtractCMYK::EvaluatePixels(const void* source, void* destination,
                                      uint32_t count) {
  int word;
  // The selector is a single ink bit, turned into a word index. Zero or a combination such as 3
  // throws here, at evaluation, since Make accepts any value.
  switch (fSelector) {
    case 1:
      word = 0;
      break;
    case 2:
      word = 1;
      break;
    case 4:
      word = 2;
      break;
    case 8:
      word = 3;
      break;
    default:
      ThrowChrelException(kChrelGeneralFailure);
  }
  const uint8_t* s = static_cast<const uint8_t*>(source) + 2 * word;
  uint8_t* d = static_cast<uint8_t*>(destination);
  for (uint32_t i = 0; i < count; ++i) Store16(d + 2 * i, Load16(s + 8 * i));
}

ChrelSubsetCMYK::ChrelSubsetCMYK(ChrelGlobals* context, uint32_t mask)
    : ChrelTransform(context, nullptr, kChrelNormalTransform, kSpecialCMYK,
                     kSpecialCMYK, false, false, true),
      fMask(mask) {}

ChrelTransform* ChrelSubsetCMYK::Make(ChrelGlobals* context, uint32_t mask) {
  return new (context->Allocator()) ChrelSubsetCMYK(context, mask);
}

void ChrelSubsetCMYK::EvaluatePixels(const void* source, void* destination,
                                     uint32_t count) {
  const uint8_t* s = static_cast<const uint8_t*>(source);
  uint8_t* d = static_cast<uint8_t*>(destination);
  // Mask bit k decides byte k: mask 9 turns 10, 20, 30, 40 into 10, 255, 255, 40.
  for (uint32_t i = 0; i < 4 * count; i += 4)
    for (int k = 0; k < 4; ++k) d[i + k] = (fMask >> k) & 1 ? s[i + k] : 255;
}

// ----------------------------------------------------------------- white

ChrelNullWhiteXYZ::ChrelNullWhiteXYZ(ChrelGlobals* context)
    : ChrelTransform(context, nullptr, kChrelNormalTransform, 0, kSpecialXYZ,
                     false, true, false) {}

ChrelTransform* ChrelNullWhiteXYZ::Make(ChrelGlobals* context) {
  return new (context->Allocator()) ChrelNullWhiteXYZ(context);
}

// The source may be null: source space 0 makes the native source layout 'null', so there are no
// pixels to read.
void ChrelNullWhiteXYZ::EvaluateBlock(const void*, void* destination,
                                      uint32_t count, uint32_t, uint32_t) {
  const uint16_t white[4] = {0, 0x8000, 0x8000, 0x8000};
  uint8_t* d = static_cast<uint8_t*>(destination);
  for (uint32_t i = 0; i < count; ++i) std::memcpy(d + 8 * size_t(i), white, 8);
}

// ----------------------------------------------------------------- table

ChrelTableTransform::ChrelTableTransform(ChrelGlobals* context, int32_t space,
                                         uint32_t count, bool interpolate)
    : ChrelTransform(context, nullptr, kChrelNormalTransform, kSpecialGray,
                     space, false, space == kSpecialXYZ, false),
      fInterpolate(interpolate || count == 1),
      fCount(count) {
  // A 256-entry table reads 8-bit gray straight.
  if (count == 256) {
    // With both depths native, neither is converted first. 8-bit gray picks its entry directly,
    // even when the table interpolates for 16-bit gray.
    fNativeSource[0] = ChrelFourCC("g8k0");
    fNativeSource[1] = ChrelFourCC("G15K");
  }
}

ChrelTableTransform::~ChrelTableTransform() { delete fScratch; }

ChrelTransform* ChrelTableTransform::Make(ChrelGlobals* context, int32_t space,
                                          uint32_t count, uint32_t layout,
                                          const void* table, bool interpolate) {
  if (count == 0 || !table) ThrowChrelException(kChrelBadParameter);
  // The holder releases the half-built transform if Fill throws; Take passes the reference on to
  // the caller.
  ChrelRef<ChrelTableTransform> made(
      new (context->Allocator())
          ChrelTableTransform(context, space, count, interpolate));
  made->Fill(layout, table);
  return made.Take();
}

// Stores the entries in the native destination layout, so evaluation only copies or blends. The
// entry size must be even because the blend works on 16-bit words.
void ChrelTableTransform::Fill(uint32_t layout, const void* table) {
  const int32_t entry = ChrelLayoutPixelSize(fNativeDest[0]);
  if (fNativeDest[0] == kChrelNoLayout || entry <= 0 || entry % 2 != 0)
    ThrowChrelException(kChrelUnsupportedSpace);
  fEntryBytes = uint32_t(entry);
  // Guards the 32-bit product below: with 8-byte entries the largest count is 536870911.
  if (fCount > UINT32_MAX / fEntryBytes) ThrowChrelException(kChrelOutOfMemory);
  fTableBytes = fCount * fEntryBytes;
  fScratch = ChrelMakeScratch(fOwner, fTableBytes, 0, false);
  if (!fScratch->InOneUnit(0, fTableBytes)) {
    // The table is read whole; storage handed out in smaller units cannot
    // hold it.
    delete fScratch;
    // Cleared before the next allocation, so that if it throws the destructor does not delete the
    // old scratch twice.
    fScratch = nullptr;
    fScratch = ChrelMakeMemoryScratch(fOwner, fTableBytes);
  }
  void* data = fScratch->Lock(0, fTableBytes, true);
  ChrelEvalContext plain;
  const bool converted =
      ConvertLayout(table, data, fCount, layout, fNativeDest[0], 0, plain);
  // Unlocked before the result is tested, so a failed conversion leaves no lock behind.
  fScratch->Unlock(0, fTableBytes, true, data);
  if (!converted) ThrowChrelException(kChrelUnsupportedLayout);
}

// fTable is valid only from here to Unload, and EvaluateBlock reads it unchecked.
void ChrelTableTransform::Load() {
  fTable = static_cast<const uint8_t*>(fScratch->Lock(0, fTableBytes, false));
}

void ChrelTableTransform::Unload() {
  if (fTable)
    fScratch->Unlock(0, fTableBytes, false, const_cast<uint8_t*>(fTable));
  fTable = nullptr;
}

void ChrelTableTransform::EvaluateBlock(const void* source, void* destination,
                                        uint32_t count, uint32_t sourceLayout,
                                        uint32_t) {
  const uint8_t* s = static_cast<const uint8_t*>(source);
  uint8_t* d = static_cast<uint8_t*>(destination);
  const uint32_t e = fEntryBytes, n = fCount;
  if (n == 1) {
    for (uint32_t i = 0; i < count; ++i)
      std::memcpy(d + i * size_t(e), fTable, e);
    return;
  }
  // Every byte is a valid index, as this layout is native only for tables of 256 entries.
  if (sourceLayout == ChrelFourCC("g8k0")) {
    for (uint32_t i = 0; i < count; ++i)
      std::memcpy(d + i * size_t(e), fTable + s[i] * size_t(e), e);
    return;
  }
  const uint64_t top = uint64_t(n - 1) * 32768;
  for (uint32_t i = 0; i < count; ++i, d += e) {
    const uint32_t v = Load16(s + 2 * size_t(i));
    if (!fInterpolate) {
      // The cap at 0x7FFF keeps the index in range: with 4 entries it gives 3, while 0x8000 would
      // give 4, one past the end.
      const uint64_t index =
          uint64_t(std::min<uint32_t>(v, 0x7FFF)) * n / 32768;
      std::memcpy(d, fTable + index * e, e);
      continue;
    }
    // With 4 entries, level 20480 gives p = 81920, so index 2 and t = 16384, halfway from entry 2
    // to entry 3. From level 24576 on, p reaches top.
    const uint64_t p = uint64_t(std::min<uint32_t>(v, 0x8000)) * n;
    // Past the last entry's place there is nothing to interpolate towards:
    // the top interval gives the last entry.
    const uint64_t index = p >= top ? n - 1 : p / 32768;
    const int32_t t = p >= top ? 0 : int32_t(p % 32768);
    const uint8_t* a = fTable + index * e;
    if (t == 0) {
      std::memcpy(d, a, e);
      continue;
    }
    // A nonzero t means p is below top, so index is at most n - 2 and the next entry exists.
    const uint8_t* b = a + e;
    for (uint32_t w = 0; w < e; w += 2) {
      const int32_t lo = Load16(a + w), hi = Load16(b + w);
      // The largest sum, 65535 * 32767 + 0x4000, still fits a signed 32-bit integer. The result
      // lies between the two words, so it needs no clamp.
      Store16(d + w, uint16_t(lo + (((hi - lo) * t + 0x4000) >> 15)));
    }
  }
}

}  // namespace chrel
