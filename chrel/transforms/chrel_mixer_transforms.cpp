/*
 * Turns gray input into XYZ pixels through four mixers: spot ink, tint table, alpha over a colour,
 * and checkerboard. Constructors and makers do the slow work once, turning fractions and measured
 * responses into integers where 0x8000 stands for 1. Evaluation then only fetches a kernel for its
 * slot, an override if one is set or else the shared one, and hands it those values.
 */
#include "chrel/transforms/chrel_mixer_transforms.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "chrel/core/chrel_globals.h"
#include "chrel/core/chrel_numeric.h"
#include "chrel/core/chrel_status.h"
#include "chrel/icc/chrel_pair_transform.h"
#include "chrel/icc/icc_step_matrix.h"
#include "chrel/profiles/chrel_builtin_profiles.h"
#include "chrel/profiles/chrel_profile.h"

namespace chrel {

namespace {

constexpr int32_t kMixerXYZ = int32_t(ChrelFourCC("XYZ "));
constexpr int32_t kMixerGray = int32_t(ChrelFourCC("GRAY"));
constexpr uint32_t kG8K0 = ChrelFourCC("g8k0");

// One entry for each slot from kSlotSpotMix8 to kSlotCheckerMix, indexed by distance from the
// first, so these slot numbers must stay consecutive. Null means no override.
std::atomic<ChrelKernelEntry> gOverrides[5] = {};

// The caller must name the function type that belongs to the slot, as the cast checks nothing. The
// result can be null, and the evaluators then write no pixels. Relaxed order is enough because
// only the pointer itself is exchanged.
template <class Kernel>
Kernel MixerKernel(int slot) {
  ChrelKernelEntry entry = nullptr;
  if (slot >= kSlotSpotMix8 && slot <= kSlotCheckerMix)
    entry = gOverrides[slot - kSlotSpotMix8].load(std::memory_order_relaxed);
  if (!entry) entry = ChrelKernelAt(slot);
  return reinterpret_cast<Kernel>(entry);
}

// A fraction of 0..1 as the nearest 0..0x8000 value.
uint32_t Scale15(double x) {
  // Written as a negation so that NaN also gives 0. A fraction of 0.5 becomes 16384.
  if (!(x > 0)) return 0;
  if (x >= 1) return 0x8000;
  return uint32_t(ChrelRoundToInt32(x * 32768.0));
}

ChrelXYZPixel* Pixels(void* data) { return static_cast<ChrelXYZPixel*>(data); }

}  // namespace

// A null kernel brings the shared one back, and a slot outside the mixer range is ignored. A call
// that has already fetched its kernel finishes with it.
void ChrelOverrideMixerKernel(int slot, ChrelKernelEntry kernel) {
  if (slot >= kSlotSpotMix8 && slot <= kSlotCheckerMix)
    gOverrides[slot - kSlotSpotMix8].store(kernel, std::memory_order_relaxed);
}

// ------------------------------------------------------------------ spot

ChrelSpotMixerXYZ::ChrelSpotMixerXYZ(ChrelGlobals* context,
                                     const ChrelXYZPixel& ink,
                                     uint32_t solidity,
                                     const uint16_t* coverage)
    : ChrelTransform(context, nullptr, kChrelMixer, kMixerGray, kMixerXYZ,
                     false, true, false),
      fInk(ink),
      fSolidity(solidity) {
  std::copy(coverage, coverage + 256, fCoverage);
  // 8-bit gray is offered as a second source layout; EvaluateBlock treats any layout but this one
  // as 16-bit.
  fNativeSource[1] = kG8K0;
}

// Measures how the gray profile responds by converting it to flat XYZ, then leaves the table to
// MakeFromResponse. The response transform is needed only while the table is built.
ChrelTransform* ChrelSpotMixerXYZ::Make(ChrelGlobals* context,
                                        const ChrelXYZPixel& ink,
                                        double solidity,
                                        ChrelProfile* grayProfile) {
  ChrelRef<ChrelProfile> flat(ChrelBuiltinFlatXYZProfile(context));
  ChrelPairRequest r;
  r.source = grayProfile;
  r.destination = flat.Get();
  r.intent = 1;
  r.flags = ChrelPairFlags::Internal();
  ChrelRef<ChrelTransform> response(ChrelMakeProfilePairTransform(r));
  return MakeFromResponse(context, ink, solidity, *response.Get());
}

ChrelTransform* ChrelSpotMixerXYZ::MakeFromResponse(
    ChrelGlobals* context, const ChrelXYZPixel& ink, double solidity,
    ChrelTransform& grayToFlatXYZ) {
  uint8_t gray[256];
  // Runs all 256 gray levels through the response at once; only the Y of each result is used.
  for (int i = 0; i < 256; ++i) gray[i] = uint8_t(i);
  ChrelXYZPixel xyz[256];
  grayToFlatXYZ.ApplyToBuffers(gray, xyz, 256, kG8K0, ChrelFourCC("PXYZ"),
                               false);
  const uint32_t a = xyz[0].y, b = xyz[255].y;
  // Refuses a response that does not rise from level 0 to level 255. This also keeps the unsigned
  // difference b - a from wrapping and the divisor below from being zero.
  if (b <= a) ThrowChrelException(kChrelBadProfile);
  uint16_t coverage[256];
  // Stretches Y between the two ends to 0..0x8000, rounded to nearest. With a = 1000 and b =
  // 31000, y = 16000 gives 16384. Levels outside the ends are pinned first, so y - a stays below
  // 65536 and the product fits 32 bits.
  for (int i = 0; i < 256; ++i) {
    const uint32_t y = xyz[i].y;
    coverage[i] = y <= a ? 0
                  : y >= b
                      ? 0x8000
                      : uint16_t(((y - a) * 32768u + (b - a) / 2) / (b - a));
  }
  return new (context->Allocator())
      ChrelSpotMixerXYZ(context, ink, Scale15(solidity), coverage);
}

void ChrelSpotMixerXYZ::EvaluateBlock(const void* source, void* destination,
                                      uint32_t count, uint32_t sourceLayout,
                                      uint32_t) {
  const auto kernel = MixerKernel<ChrelSpotMixKernel>(
      sourceLayout == kG8K0 ? kSlotSpotMix8 : kSlotSpotMix16);
  if (kernel)
    kernel(source, Pixels(destination), count, fInk, fSolidity, fCoverage);
}

// ------------------------------------------------------------------ tint

ChrelTintMixerXYZ::ChrelTintMixerXYZ(ChrelGlobals* context,
                                     const ChrelXYZPixel* table,
                                     double strength)
    : ChrelTransform(context, nullptr, kChrelMixer, kMixerGray, kMixerXYZ,
                     false, true, false),
      fStrength(Scale15(strength)) {
  // The table must hold 256 entries. It is copied because the steps below rewrite the colours and
  // use each entry's pad as its weight.
  std::copy(table, table + 256, fTable);
  fNativeSource[0] = kG8K0;
  // At zero strength the colours stay as given, and pad only tells white (0) from everything else
  // (0x8000).
  if (fStrength == 0) {
    for (ChrelXYZPixel& e : fTable)
      e.pad = (e.x == 0x8000 && e.y == 0x8000 && e.z == 0x8000) ? 0 : 0x8000;
    return;
  }
  // Each entry's distance from white, and the largest of them.
  int32_t largest = 0;
  for (ChrelXYZPixel& e : fTable) {
    // The channel farthest from 0x8000 decides: an entry of 0x8000, 0x7000, 0x6000 has distance
    // 0x2000.
    const int32_t d = std::max({std::abs(int32_t(e.x) - 0x8000),
                                std::abs(int32_t(e.y) - 0x8000),
                                std::abs(int32_t(e.z) - 0x8000)});
    e.pad = uint16_t(d);
    largest = std::max(largest, d);
  }
  // Strength relative to the strongest entry; the colour scaled out to it.
  for (ChrelXYZPixel& e : fTable) {
    const int32_t d = e.pad;
    // White keeps weight 0 and its colour. Any entry that gets past this has d of at least 1, so
    // largest and g are both above zero where they divide.
    if (d == 0) continue;
    // With largest 0x4000, an entry at distance 0x2000 gets g = 0x4000, half strength. Its 0x6000
    // channel then moves to 0x4000, twice as far from white, so weight and colour together still
    // describe the original tint.
    const int32_t g = (largest / 2 + d * 32768) / largest;
    e.pad = uint16_t(g);
    for (uint16_t* v : {&e.x, &e.y, &e.z}) {
      const int64_t scaled =
          0x8000 - ((int64_t(0x8000) - *v) * 32768 + g / 2) / g;
      *v = ChrelClampU16(int32_t(std::clamp<int64_t>(scaled, -1, 0x10000)));
    }
  }
}

ChrelTransform* ChrelTintMixerXYZ::Make(ChrelGlobals* context,
                                        const ChrelXYZPixel* table,
                                        double strength) {
  if (!table) ThrowChrelException(kChrelBadParameter);
  return new (context->Allocator()) ChrelTintMixerXYZ(context, table, strength);
}

void ChrelTintMixerXYZ::EvaluatePixels(const void* source, void* destination,
                                       uint32_t count) {
  if (const auto kernel = MixerKernel<ChrelTintMixKernel>(kSlotTintMix))
    kernel(static_cast<const uint8_t*>(source), Pixels(destination), count,
           fTable, fStrength);
}

// ----------------------------------------------------------------- alpha

ChrelAlphaMixerXYZ::ChrelAlphaMixerXYZ(ChrelGlobals* context,
                                       const ChrelXYZPixel& colour,
                                       double alpha)
    : ChrelTransform(context, nullptr, kChrelMixer, kMixerGray, kMixerXYZ,
                     false, true, true),
      fColour(colour) {
  // The comparison is false for NaN, which therefore counts as alpha 0, and anything above 1
  // counts as 1.
  const double a = alpha > 0 ? std::min(alpha, 1.0) : 0.0;  // NaN too
  // Runs in a straight line up to 0x8000 at gray 255. Alpha 1 starts from 0 at gray 0, alpha 0.5
  // from 0x4000, and alpha 0 gives 0x8000 throughout.
  for (int i = 0; i < 256; ++i)
    fAlpha[i] = uint16_t(
        0x8000 - ChrelRoundToInt32(a * (32768.0 / 255.0) * double(255 - i)));
}

ChrelTransform* ChrelAlphaMixerXYZ::Make(ChrelGlobals* context,
                                         const ChrelXYZPixel& colour,
                                         double alpha) {
  return new (context->Allocator()) ChrelAlphaMixerXYZ(context, colour, alpha);
}

void ChrelAlphaMixerXYZ::EvaluatePixels(const void* source, void* destination,
                                        uint32_t count) {
  if (const auto kernel = MixerKernel<ChrelAlphaMixKernel>(kSlotAlphaMix))
    kernel(static_cast<const uint8_t*>(source), Pixels(destination), count,
           fColour, fAlpha);
}

// --------------------------------------------------------------- checker

ChrelCheckerMixerXYZ::ChrelCheckerMixerXYZ(ChrelGlobals* context, uint32_t size,
                                           const ChrelXYZPixel& first,
                                           const ChrelXYZPixel& second)
    : ChrelTransform(context, nullptr, kChrelMixer, kMixerGray, kMixerXYZ,
                     false, true, true),
      fSize(size),
      fFirst(first),
      fSecond(second) {}

ChrelTransform* ChrelCheckerMixerXYZ::Make(ChrelGlobals* context, uint32_t size,
                                           const ChrelXYZPixel& first,
                                           const ChrelXYZPixel& second) {
  return new (context->Allocator())
      ChrelCheckerMixerXYZ(context, size, first, second);
}

// Overrides the whole-buffer call rather than the per-pixel one, because the pattern depends on
// position: the kernel gets the row and column counts and the destination's origin, which a run of
// pixels does not carry.
void ChrelCheckerMixerXYZ::EvaluateBuffers(const ChrelBufferDesc& source,
                                           const ChrelBufferDesc& destination,
                                           uint32_t rows, uint32_t columns) {
  if (const auto kernel = MixerKernel<ChrelCheckerMixKernel>(kSlotCheckerMix))
    kernel(static_cast<const uint8_t*>(source.Data()),
           Pixels(destination.Data()), rows, columns, destination.originRow,
           destination.originColumn, fSize, fFirst, fSecond);
}

}  // namespace chrel
