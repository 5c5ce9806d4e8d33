/*
 * Decides whether a transform has a faster equivalent and builds it, choosing by kind, source
 * space and destination space. ChrelCanOptimize gives the yes or no, and ChrelMakeOptimized walks
 * the same cases and returns a new reference either way. Two helpers run the transform on a few
 * test colours where the spaces alone do not settle the choice. ChrelMakeOverRangeConcat joins two
 * transforms and pairs the result with its own fast form. ChrelInstallOptimizedFactory has to run
 * before the hooks lead to these functions.
 */
#include "chrel/optimized/chrel_optimize.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "chrel/core/chrel_globals.h"
#include "chrel/core/chrel_lightness.h"
#include "chrel/core/chrel_status.h"
#include "chrel/icc/chrel_engine_transform.h"
#include "chrel/kernels/lab_grid_kernels.h"
#include "chrel/optimized/chrel_cmyk_gray_transforms.h"
#include "chrel/optimized/chrel_gamut_tables.h"
#include "chrel/optimized/chrel_grid_transforms.h"
#include "chrel/optimized/chrel_matrix_transforms.h"
#include "chrel/optimized/chrel_over_range_transforms.h"
#include "chrel/transforms/chrel_composite_transforms.h"
#include "chrel/transforms/chrel_transform_hooks.h"

namespace chrel {

namespace {

constexpr uint32_t kOptRGB = ChrelFourCC("RGB ");
constexpr uint32_t kOptLab = ChrelFourCC("Lab ");
constexpr uint32_t kOptXYZ = ChrelFourCC("XYZ ");
constexpr uint32_t kOptCMYK = ChrelFourCC("CMYK");
constexpr uint32_t kOptGray = ChrelFourCC("GRAY");

// The table queries fill records too large for a stack frame of their own.
bool HasRGBToXYZTables(ChrelTransform& t) {
  // The filled form is dropped, as only the answer counts here. ChrelMakeOptimized asks again when
  // it needs the contents.
  auto form = std::make_unique<ChrelRGBToXYZForm>();
  return t.GetRGBToXYZMatrix(*form);
}

bool HasXYZToRGBTables(ChrelTransform& t) {
  auto form = std::make_unique<ChrelXYZToRGBForm>();
  return t.GetXYZToRGBMatrix(*form);
}

// Shared by ChrelCanOptimize and ChrelMakeOptimized so that both accept the same destinations for
// a gray source.
bool IsGrayDestination(uint32_t d) {
  switch (d) {
    case ChrelFourCC("3CLR"):
    case ChrelFourCC("4CLR"):
    case kOptCMYK:
    case kOptGray:
    case kOptLab:
    case kOptRGB:
    case kOptXYZ:
    case ChrelFourCC("YCbr"):
      return true;
    default:
      return false;
  }
}

bool AcceptsHook(ChrelTransform& t) { return ChrelCanOptimize(t); }

ChrelTransform* MakeHook(ChrelTransform& t, uint32_t mode) {
  // The hooks carry quality as an integer; any nonzero mode means high quality.
  return ChrelMakeOptimized(t, mode != 0);
}

ChrelTransform* ConcatHook(ChrelGlobals* context, ChrelTransform& first,
                           ChrelTransform& second, uint32_t mode) {
  return ChrelMakeOverRangeConcat(context, first, second, mode != 0);
}

// The 16-bit XYZ of an 8-bit colour against the D50 white, as Lab.
void XYZToLabD50(const uint16_t* xyz, double* lab) {
  // Element 0 is skipped, since the colour starts at element 1. 32768 stands for 1.0, so 16384
  // gives 0.5 before the division by the D50 white's X or Z. The white's Y is 1 and needs no
  // division.
  const double x = xyz[1] / 32768.0 / 0.9642;
  const double y = xyz[2] / 32768.0;
  const double z = xyz[3] / 32768.0 / 0.8249;
  const double ly = ChrelLightness(y);
  lab[0] = ly;
  // Lightness is 116 f - 16, so the 16 cancels in a difference and dividing by 116 leaves the
  // plain difference of f that the a and b formulas scale by 500 and 200.
  lab[1] = (ChrelLightness(x) - ly) * 500.0 / 116.0;
  lab[2] = (ly - ChrelLightness(z)) * 200.0 / 116.0;
}

}  // namespace

bool ChrelCanOptimize(ChrelTransform& t) {
  // A transform whose input channel count differs from that of its source space has no fast form.
  // ChrelMakeOptimized does not repeat this test.
  if (t.InputChannels() != uint32_t(ChrelSpaceChannelCount(t.SourceSpace())))
    return false;
  const uint32_t s = uint32_t(t.SourceSpace());
  const uint32_t d = uint32_t(t.DestinationSpace());
  // For a gamut check the source space alone decides, and the destination is not looked at.
  if (t.Kind() == kChrelGamutCheck)
    return s == kOptCMYK || s == kOptLab || s == kOptRGB;
  if (t.Kind() != kChrelNormalTransform) return false;
  switch (s) {
    case kOptCMYK:
      if (d == kOptCMYK || d == kOptLab || d == kOptRGB) return true;
      // The flat test comes first because ChrelCMYKtoXYZLeavesLab runs the transform on test
      // colours, which is wasted work if the destination is not flat.
      if (d == kOptXYZ)
        return t.DestinationFlatXYZ() && !ChrelCMYKtoXYZLeavesLab(t);
      return false;
    case kOptGray:
      return IsGrayDestination(d);
    case kOptLab:
      if (d == kOptLab || d == kOptRGB) return true;
      return d == kOptXYZ && t.DestinationFlatXYZ();
    case kOptRGB:
      if (d == kOptCMYK || d == kOptLab || d == kOptRGB) return true;
      // A matrix form will do for either kind of XYZ, while the fallback without one needs the
      // flat kind. XYZ to RGB below follows the same rule on its source side.
      return d == kOptXYZ && (HasRGBToXYZTables(t) || t.DestinationFlatXYZ());
    case kOptXYZ:
      if (d == kOptCMYK) return t.SourceFlatXYZ();
      return d == kOptRGB && (HasXYZToRGBTables(t) || t.SourceFlatXYZ());
    default:
      return false;
  }
}

// Each case either returns a newly made transform or breaks out to the end, where the original is
// returned with one more reference. The caller therefore releases the result in the same way
// whichever it gets.
ChrelTransform* ChrelMakeOptimized(ChrelTransform& t, bool hq) {
  ChrelGlobals* context = t.Owner();
  const uint32_t s = uint32_t(t.SourceSpace());
  const uint32_t d = uint32_t(t.DestinationSpace());
  if (t.Kind() == kChrelGamutCheck) {
    if (s == kOptCMYK) return ChrelMakeOptimizedCMYKGamut(t);
    if (s == kOptLab) return ChrelMakeOptimizedLabGamut(t);
    if (s == kOptRGB) return ChrelMakeOptimizedRGBGamut(t);
  } else if (t.Kind() == kChrelNormalTransform) {
    switch (s) {
      case kOptCMYK:
        if (d == kOptCMYK) return ChrelMakeOptimizedCMYKtoCMYK(context, t);
        if (d == kOptLab) return ChrelMakeOptimizedCMYKtoLab(context, t);
        if (d == kOptRGB) return ChrelMakeOptimizedCMYKtoRGB(context, t, hq);
        if (d == kOptXYZ && t.DestinationFlatXYZ())
          return ChrelMakeOptimizedCMYKtoXYZ(context, t, hq);
        break;
      case kOptGray:
        if (d == kOptGray) return ChrelMakeOptimizedGrayToGray(context, t);
        // Gray and XYZ must be picked off before the next line, because IsGrayDestination accepts
        // them too and would send them to the wrong class.
        if (d == kOptXYZ) return ChrelMakeOptimizedGrayToXYZ(context, t);
        if (IsGrayDestination(d)) return ChrelMakeOptimizedGrayTo32(context, t);
        break;
      case kOptLab:
        if (d == kOptLab) return ChrelMakeOptimizedLabToLab(context, t);
        if (d == kOptRGB) return ChrelMakeOptimizedLabToRGB(context, t, hq);
        if (d == kOptXYZ && t.DestinationFlatXYZ()) {
          // When sampling shows that the transform agrees with the standard formula, the formula's
          // own transform is used and nothing is kept from this one.
          if (ChrelMatchesStandardLabToXYZ(t))
            return ChrelMakeStandardLabToXYZ(context, true);
          return ChrelMakeOptimizedLabToXYZ(context, t);
        }
        break;
      case kOptRGB:
        if (d == kOptCMYK) return ChrelMakeOptimizedRGBtoCMYK(context, t);
        if (d == kOptLab) return ChrelMakeOptimizedRGBtoLab(context, t);
        if (d == kOptRGB) {
          // Over-range transforms are sorted out first, because the plain RGB classes further down
          // take 8-bit input and would lose values outside 0..1.
          if (t.IsOverRange()) {
            auto form = std::make_unique<ChrelRGBOverRangeForm>();
            // The form only answers which class to build. The matrix class is given the transform
            // itself, which it keeps as its full path.
            if (t.GetRGBToRGBOverRange(*form))
              return ChrelMakeOptimizedMatrixRGBtoRGBOverRange(context, t);
            return ChrelMakeOptimizedRGBtoRGBOverRange(context, t, hq);
          }
          auto form = std::make_unique<ChrelRGBToRGBForm>();
          if (t.GetRGBToRGBMatrix(*form))
            return ChrelMakeOptimizedMatrixRGBtoRGB(context, *form);
          return ChrelMakeOptimizedRGBtoRGB(context, t, hq);
        }
        if (d == kOptXYZ) {
          auto form = std::make_unique<ChrelRGBToXYZForm>();
          // The matrix form is tried before the flat test, so that a destination which is not flat
          // still gets a fast form when a matrix describes it.
          if (t.GetRGBToXYZMatrix(*form))
            return ChrelMakeOptimizedMatrixRGBtoXYZ(
                context, t.DestinationFlatXYZ(), *form);
          if (t.DestinationFlatXYZ())
            return ChrelMakeOptimizedRGBtoXYZ(context, t, hq);
        }
        break;
      case kOptXYZ:
        if (d == kOptCMYK && t.SourceFlatXYZ())
          return ChrelMakeOptimizedXYZtoCMYK(context, t);
        if (d == kOptRGB) {
          auto form = std::make_unique<ChrelXYZToRGBForm>();
          if (t.GetXYZToRGBMatrix(*form))
            return ChrelMakeOptimizedXYZtoMatrixRGB(context, t.SourceFlatXYZ(),
                                                    *form);
          if (t.SourceFlatXYZ())
            return ChrelMakeOptimizedXYZtoRGB(context, t, hq);
        }
        break;
      default:
        break;
    }
  }
  // Stands in for the reference a newly built transform would carry; without it the caller's
  // release would take away someone else's.
  t.Retain();
  return &t;
}

ChrelTransform* ChrelMakeOverRangeConcat(ChrelGlobals* context,
                                         ChrelTransform& first,
                                         ChrelTransform& second, bool hq) {
  const uint32_t mode = hq ? 1 : 0;
  // Both parts are optimised before they are joined, so even the slow path runs on their fast
  // forms where they have one.
  ChrelRef<ChrelTransform> a(first.MakeOptimized(mode));
  ChrelRef<ChrelTransform> b(second.MakeOptimized(mode));
  ChrelRef<ChrelTransform> slow(ChrelConcat(*a.Get(), *b.Get()));
  // If the joined transform has no fast form, this is the same object as slow with one more
  // reference. The result then retains and locks it twice and later drops it twice, so the counts
  // stay even.
  ChrelRef<ChrelTransform> fast(ChrelMakeOptimized(*slow.Get(), hq));
  return new (context->Allocator())
      ChrelOptimizedRGBtoRGBOverRangeConcat(context, *slow.Get(), *fast.Get());
}

bool ChrelCMYKtoXYZLeavesLab(ChrelTransform& t) {
  if (uint32_t(t.SourceSpace()) != kOptCMYK ||
      uint32_t(t.DestinationSpace()) != kOptXYZ)
    return false;
  // Ink amounts ("cmyw": 255 is full ink): the three inks alone, then the
  // three pairs, no black.
  const uint8_t inks[6][4] = {{255, 0, 0, 0},   {0, 255, 0, 0},
                              {0, 0, 255, 0},   {255, 255, 0, 0},
                              {255, 0, 255, 0}, {0, 255, 255, 0}};
  uint16_t xyz[6][4] = {};
  t.ApplyToBuffers(inks, xyz, 6, ChrelFourCC("cmyw"), ChrelFourCC("PXYZ"),
                   false);
  // One colour outside is enough, so the loop stops at the first. The limits themselves count as
  // inside: an a of exactly 128.0 passes.
  for (const auto& p : xyz) {
    double lab[3];
    XYZToLabD50(p, lab);
    if (lab[0] < 0.0 || lab[0] > 100.0 || lab[1] < -128.0 || lab[1] > 128.0 ||
        lab[2] < -128.0 || lab[2] > 128.0)
      return true;
  }
  return false;
}

bool ChrelMatchesStandardLabToXYZ(ChrelTransform& t) {
  // Held across all sixteen passes below. The lock is taken before the guard exists, so a Lock
  // that throws is not followed by an Unlock, while every later exit, by return or exception, does
  // unlock.
  t.Lock();
  struct Unlock {
    ChrelTransform& t;
    ~Unlock() { t.Unlock(); }
  } unlock{t};
  uint8_t lab[256][4];
  uint16_t fromTransform[256][4];
  uint16_t fromFormula[256][4];
  int worst = 0;
  // Steps of 17 run from 0 to 255 in sixteen levels, so the passes cover 16 x 256 = 4096 colours.
  for (int l = 0; l < 256; l += 17) {
    for (int i = 0; i < 256; ++i) {
      lab[i][0] = 0;
      lab[i][1] = uint8_t(l);
      // The pixel index is split into two base-16 digits: i = 35 gives 2 and 3, hence 34 and 51.
      lab[i][2] = uint8_t((i / 16) * 17);
      lab[i][3] = uint8_t((i % 16) * 17);
    }
    // Clears the results of the previous level, so stale values cannot take part in the
    // comparison.
    std::memset(fromTransform, 0, sizeof fromTransform);
    std::memset(fromFormula, 0, sizeof fromFormula);
    t.ApplyToBuffers(lab, fromTransform, 256, ChrelFourCC("plab"),
                     ChrelFourCC("PXYZ"), false);
    ChrelKernelStandardLabToXYZ(lab, fromFormula, 256, nullptr);
    for (int i = 0; i < 256; ++i)
      for (int c = 1; c < 4; ++c)
        worst = std::max(
            worst, std::abs(int(fromTransform[i][c]) - int(fromFormula[i][c])));
    // The worst difference carries over from level to level. Exactly 10 still passes, and 11 ends
    // the test without sampling the rest.
    if (worst > 10) return false;
  }
  return true;
}

void ChrelInstallOptimizedFactory() {
  ChrelOptimizedFactoryHooks hooks;
  hooks.accepts = AcceptsHook;
  hooks.make = MakeHook;
  hooks.concatOverRange = ConcatHook;
  hooks.gamutFromRoundTrip = ChrelMakeLabGamutFromLoop;
  ChrelSetOptimizedFactoryHooks(hooks);
}

}  // namespace chrel
