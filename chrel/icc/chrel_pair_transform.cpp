/*
 * Turns two profiles and a set of options into one transform. ChrelMakeProfilePairTransform
 * settles intent, flags and engine, then picks an identity, a gamut check, a single step or a
 * chain split at Lab. ChrelMakePairStep wraps gray inversion around whatever
 * ChrelEngineOrSystemTransform builds. The gamut check and the split call the entry point again
 * for their legs, with requests plain enough not to branch there a second time. Intermediate
 * transforms sit in Ref holders, so an exception on the way releases them.
 */
#include "chrel/icc/chrel_pair_transform.h"

#include <algorithm>
#include <cmath>

#include "chrel/core/chrel_globals.h"
#include "chrel/core/chrel_intents.h"
#include "chrel/core/chrel_spaces.h"
#include "chrel/core/chrel_status.h"
#include "chrel/icc/chrel_engine_assembly.h"
#include "chrel/profiles/chrel_builtin_profiles.h"
#include "chrel/profiles/chrel_profile.h"
#include "chrel/profiles/chrel_profile_kinds.h"
#include "chrel/transforms/chrel_composite_transforms.h"
#include "chrel/transforms/chrel_external_transform.h"
#include "chrel/transforms/chrel_special_transforms.h"
#include "chrel/transforms/chrel_transform_hooks.h"

namespace chrel {

namespace {

using Ref = ChrelRef<ChrelTransform>;
using ProfileRef = ChrelRef<ChrelProfile>;

ChrelTransform* ConcatPair(ChrelTransform* first, ChrelTransform* second) {
  return ChrelConcat(*first, *second);
}

bool IsBlackPointIntent(int32_t intent) {
  return intent == kChrelIntentPerceptual || intent == kChrelIntentSaturation;
}

}  // namespace

// ------------------------------------------------------------ one step

uint16_t ChrelV4PerceptualBlack(ChrelProfile& profile, int32_t intent) {
  // On the scale where 0x8000 is L* 100, 1028 is an L* of about 3.14. Other intents, and major
  // versions below 3, give 0.
  return IsBlackPointIntent(intent) && profile.MajorVersion() >= 3
             ? kChrelV4PerceptualBlack
             : uint16_t(0);
}

ChrelTransform* ChrelEngineOrSystemTransform(
    ChrelProfile* source, ChrelProfile* destination, int32_t intent,
    uint32_t engine, uint32_t matcher, uint16_t sourceBlack,
    uint16_t destinationBlack, const ChrelPairFlags& flags) {
  // Engine 0 means our own engine. A system transform that succeeds is returned without having
  // been given the black points or the flags, so callers that need black scaling pass engine 0 or
  // split the work first.
  if (engine != 0) {
    try {
      return ChrelMakeExternalTransform(source, destination, intent, engine,
                                        matcher, 0);
    } catch (const ChrelException& e) {
      // The system engine cannot scale black points or run our options;
      // anything but a lack of resources falls back to our own engine.
      if (ChrelIsResourceError(e.Code())) throw;
    }
  }
  ChrelEngineRequest r;
  r.source = source;
  r.destination = destination;
  r.intent = intent;
  r.sourceBlack = sourceBlack;
  r.destinationBlack = destinationBlack;
  r.neutralFullK = flags.keepPreserve;
  r.preserveBlack = flags.preserveBlack;
  r.preservePrimaries = flags.preservePrimaries;
  r.blackOnlyGray = flags.grayToK;
  r.overRange = flags.overRange;
  r.preferFloat = flags.preferFloat;
  r.videoAdjust = flags.render;
  r.evaluationOption = flags.runLength;
  return MakeEngineTransform(source->Owner(), r);
}

ChrelTransform* ChrelMakePairStep(ChrelProfile* source,
                                  ChrelProfile* destination, int32_t intent,
                                  uint32_t engine, uint32_t matcher,
                                  uint16_t sourceBlack,
                                  uint16_t destinationBlack,
                                  const ChrelPairFlags& flags) {
  Ref t(ChrelEngineOrSystemTransform(source, destination, intent, engine,
                                     matcher, sourceBlack, destinationBlack,
                                     flags));
  if (!destination) return t.Take();
  ChrelGlobals* context = source->Owner();
  // The inversion belongs on the gray side: ahead of the step for a source, after it for a
  // destination. Two inverted profiles get both.
  if (source->IsInvertedGray(engine, matcher)) {
    Ref invert(ChrelMakeInvertGray(context));
    t.Set(ConcatPair(invert.Get(), t.Get()));
  }
  if (destination->IsInvertedGray(engine, matcher)) {
    Ref invert(ChrelMakeInvertGray(context));
    t.Set(ConcatPair(t.Get(), invert.Get()));
  }
  return t.Take();
}

bool ChrelIsInvertedGray(ChrelProfile& profile, uint32_t engine,
                         uint32_t matcher) {
  if (profile.ColorSpace() != kChrelSpaceGray ||
      profile.DeviceClass() == ChrelFourCC("mntr") ||
      profile.MajorVersion() > 2)
    return false;
  ProfileRef lab(ChrelLabD50Profile(profile.Owner(), false));
  // Built one level below ChrelMakePairStep, because that function asks the profile this very
  // question and would add the inversion being tested for.
  Ref t(ChrelEngineOrSystemTransform(&profile, lab.Get(), 1, engine, matcher, 0,
                                     0, ChrelPairFlags::Internal()));
  // Two gray pixels come back as two four-word Lab pixels with lightness in the second word, so
  // out[1] belongs to gray 0 and out[5] to gray 0x8000. Equal lightness does not count as
  // inverted.
  const uint16_t gray[2] = {0, 0x8000};
  uint16_t out[8] = {};
  t->ApplyToBuffers(gray, out, 2, ChrelFourCC("G15K"), ChrelFourCC("PLAB"),
                    false);
  return out[5] < out[1];
}

// ---------------------------------------------------------- gamut check

namespace {

// Where no optimised form is installed: the loop evaluated pixel by
// pixel, scored as the optimised Lab gamut scores it.
class RoundTripGamutCheck : public ChrelTransform {
 public:
  // The native layouts fix what EvaluatePixels may cast to: four 16-bit words per pixel in, one
  // byte per pixel out.
  RoundTripGamutCheck(ChrelGlobals* context, ChrelTransform& loop)
      : ChrelTransform(context, nullptr, kChrelGamutCheck,
                       int32_t(kChrelSpaceLab), int32_t(kChrelSpaceGray), false,
                       false, false),
        fLoop(&loop) {
    loop.Retain();
    fNativeSource[0] = ChrelFourCC("PLAB");
    fNativeSource[1] = fNativeSource[2] = kChrelNoLayout;
    fNativeDest[0] = ChrelFourCC("g8k0");
    fNativeDest[1] = kChrelNoLayout;
  }
  ~RoundTripGamutCheck() override { RoundTripGamutCheck::ReleaseChildren(); }

  void ReleaseChildren() override {
    if (fLoop) fLoop->Release();
    fLoop = nullptr;
  }
  void CheckOwner() override { ChrelCheckObject(fLoop, fOwner); }
  void Load() override { fLoop->Lock(); }
  void Unload() override { fLoop->Unlock(); }
  // EvaluatePixels works in a local buffer and otherwise only reads members, so the loop alone
  // decides.
  bool CanRunInParallel() override { return fLoop->CanRunInParallel(); }

  // The loop's own error on colours it has already brought into gamut,
  // sampled on a coarse grid, sets how much error counts as in gamut.
  void Calibrate() {
    constexpr int kNodes = 9;
    constexpr uint32_t kCount = kNodes * kNodes * kNodes;
    ChrelLabPixelBlock<kCount> x0, x1, x2, x3;
    uint32_t n = 0;
    for (int l = 0; l < kNodes; ++l)
      for (int a = 0; a < kNodes; ++a)
        for (int b = 0; b < kNodes; ++b, ++n) {
          // L* runs from 0 to 0x8000 in steps of 0x1000. The other two axes use the whole 16-bit
          // range; their last node would be 0x10000 and wrap to 0 without the limit.
          x0.p[n][1] = uint16_t(l * 0x8000 / (kNodes - 1));
          x0.p[n][2] = uint16_t(std::min(a * 0x10000 / (kNodes - 1), 0xFFFF));
          x0.p[n][3] = uint16_t(std::min(b * 0x10000 / (kNodes - 1), 0xFFFF));
        }
    // x1 has been through the device once, so further trips should hardly move it. The largest
    // distance between x2 and x3 is therefore the loop's own noise; a value of 1.5 gives a
    // threshold of 3.5.
    Run(x0, x1, kCount);
    Run(x1, x2, kCount);
    Run(x2, x3, kCount);
    double m = 0;
    for (uint32_t i = 0; i < kCount; ++i)
      m = std::max(m, DeltaE(x3.p[i], x2.p[i]));
    fThreshold = m + 2;
  }

  void EvaluatePixels(const void* source, void* destination,
                      uint32_t count) override {
    const auto* in = static_cast<const uint16_t(*)[4]>(source);
    auto* out = static_cast<uint8_t*>(destination);
    constexpr uint32_t kPiece = 256;
    ChrelLabPixelBlock<kPiece> back;
    const bool twoLevel = fOwner->fGamutCheckFlag;
    for (uint32_t done = 0; done < count; done += kPiece) {
      const uint32_t n = std::min(kPiece, count - done);
      fLoop->ApplyToBuffers(in + done, back.p, n, ChrelFourCC("PLAB"),
                            ChrelFourCC("PLAB"), false);
      for (uint32_t i = 0; i < n; ++i) {
        const double h = DeltaE(back.p[i], in[done + i]);
        // An error equal to the threshold scores 128, and each unit of error moves the score by
        // 32. With a threshold of 3, an error of 1 scores 192, 4 scores 96, and 7 or more scores
        // 0. High scores mean in gamut.
        const double v = std::clamp((fThreshold - h) * 32 + 128, 0.0, 255.0);
        uint8_t score = uint8_t(v + 0.5);
        if (twoLevel) score = score >= 128 ? 255 : 0;
        out[done + i] = score;
      }
    }
  }

 private:
  template <uint32_t N>
  struct ChrelLabPixelBlock {
    uint16_t p[N][4] = {};
  };
  template <uint32_t N>
  void Run(const ChrelLabPixelBlock<N>& in, ChrelLabPixelBlock<N>& out,
           uint32_t count) {
    fLoop->ApplyToBuffers(in.p, out.p, count, ChrelFourCC("PLAB"),
                          ChrelFourCC("PLAB"), false);
  }
  static double DeltaE(const uint16_t p[4], const uint16_t q[4]) {
    // 32768 counts are 100 units of L*, and 128 counts are one unit of a or b. Word 0 of the pixel
    // takes no part.
    const double dl = (double(p[1]) - q[1]) * 100.0 / 32768.0;
    const double da = (double(p[2]) - q[2]) / 128.0;
    const double db = (double(p[3]) - q[3]) / 128.0;
    return std::sqrt(dl * dl + da * da + db * db);
  }

  ChrelTransform* fLoop;
  double fThreshold = 2;
};

ChrelTransform* GamutFromLoop(ChrelTransform& loop) {
  if (ChrelTransform* fast = ChrelOptimizedGamutFromRoundTrip(loop))
    return fast;
  ChrelGlobals* context = loop.Owner();
  auto* check = new (context->Allocator()) RoundTripGamutCheck(context, loop);
  // Declared before the lock, so if Calibrate throws, the lock is undone while the check still
  // exists.
  Ref hold(check);
  ChrelLockGuard lock(check);
  check->Calibrate();
  return hold.Take();
}

}  // namespace

ChrelTransform* ChrelMakeGamutRoundTrip(ChrelProfile* lab,
                                        ChrelProfile* destination,
                                        int32_t intent, uint32_t engine,
                                        uint32_t matcher) {
  const ChrelPairFlags internal = ChrelPairFlags::Internal();
  Ref there(ChrelMakePairStep(lab, destination, intent, engine, matcher, 0, 0,
                              internal));
  // Back colorimetrically: the loop measures what the device can hold.
  Ref back(
      ChrelMakePairStep(destination, lab, 1, engine, matcher, 0, 0, internal));
  // All three holders let go on return, so the gamut transform has to keep the loop alive itself,
  // as RoundTripGamutCheck does by retaining it.
  Ref loop(ConcatPair(there.Get(), back.Get()));
  return GamutFromLoop(*loop.Get());
}

// ------------------------------------------------------------ the pair

namespace {

// Leaves blackPointCompensation false and kind 0. That ends the recursion: a leg made with the
// flags used here can neither become a gamut check nor be split at Lab again.
ChrelPairRequest Leg(ChrelProfile* source, ChrelProfile* destination,
                     int32_t intent, const ChrelPairFlags& flags,
                     uint32_t engine, uint32_t matcher) {
  ChrelPairRequest r;
  r.source = source;
  r.destination = destination;
  r.intent = intent;
  r.flags = flags;
  r.engine = engine;
  r.matcher = matcher;
  return r;
}

ChrelTransform* MakeGamutCheck(const ChrelPairRequest& r, bool kptc,
                               int32_t intent, ChrelProfile* lab) {
  ChrelProfile& source = *r.source;
  ChrelProfile& destination = *r.destination;
  const ChrelPairFlags internal = ChrelPairFlags::Internal();
  Ref t(ChrelMakeProfilePairTransform(
      Leg(&source, lab, intent, internal, r.engine, r.matcher)));
  bool scale = false;
  uint16_t s = 0, d = 0;
  if (kptc) {
    // The source black is read under the requested intent, the destination black only after
    // perceptual and saturation have become 1, the intent the round trip below then runs with.
    s = source.SourceIntentValue(intent, r.engine, r.matcher);
    if (IsBlackPointIntent(intent)) intent = 1;
    d = destination.DestinationIntentValue(intent, r.engine, r.matcher);
    scale = true;
  } else if (IsBlackPointIntent(intent)) {
    // Without compensation both blacks are the destination's own: the one under the requested
    // intent and the one under intent 1, which the check uses.
    s = destination.DestinationIntentValue(intent, r.engine, r.matcher);
    intent = 1;
    d = destination.DestinationIntentValue(1, r.engine, r.matcher);
    scale = true;
  }
  if (scale && s != d) {
    // Calls ChrelMakePairStep directly, since ChrelMakeProfilePairTransform would see the same
    // profile twice and return an identity. Engine 0 is needed for the black scaling.
    Ref step(ChrelMakePairStep(lab, lab, 1, 0, 0, s, d, internal));
    t.Set(ConcatPair(t.Get(), step.Get()));
  }
  Ref check(
      ChrelMakeGamutRoundTrip(lab, &destination, intent, r.engine, r.matcher));
  return ConcatPair(t.Get(), check.Get());
}

// Black points differ and a system engine is selected: it cannot scale
// them, so the work is split at Lab and the middle step is our own.
ChrelTransform* MakeSplitAtLab(const ChrelPairRequest& r, int32_t intent,
                               ChrelPairFlags flags, uint16_t s, uint16_t d,
                               ChrelProfile* lab) {
  flags.preserveBlack = false;
  flags.grayToK = false;
  bool firstRender = false, lastRender = false;
  if (flags.render) {
    // The detour goes to the leg that touches the scene-referred or video profile. When both
    // profiles are of that sort, or neither is, no leg gets it.
    const bool sourceScene = r.source->IsSceneReferredOrVideo();
    const bool destinationScene = r.destination->IsSceneReferredOrVideo();
    firstRender = sourceScene && !destinationScene;
    lastRender = destinationScene && !sourceScene;
  }
  ChrelPairFlags leg;
  leg.overRange = flags.overRange;
  leg.preferFloat = flags.preferFloat;
  leg.runLength = flags.runLength;
  ChrelPairFlags first = leg, last = leg;
  first.render = firstRender;
  last.render = lastRender;
  Ref t1(ChrelMakeProfilePairTransform(
      Leg(r.source, lab, intent, first, r.engine, r.matcher)));
  Ref t2(ChrelMakePairStep(lab, lab, 1, 0, 0, s, d, leg));
  Ref t3(ChrelMakeProfilePairTransform(
      Leg(lab, r.destination, intent, last, r.engine, r.matcher)));
  Ref head(ConcatPair(t1.Get(), t2.Get()));
  return ConcatPair(head.Get(), t3.Get());
}

}  // namespace

ChrelTransform* ChrelMakeProfilePairTransform(const ChrelPairRequest& r) {
  if (!r.source) ThrowChrelException(kChrelBadParameter);
  ChrelProfile& source = *r.source;
  ChrelProfile* destination = r.destination;
  ChrelGlobals* context = source.Owner();

  int32_t intent = r.intent;
  if (intent == -1) intent = int32_t(source.Header().intent);
  bool kptc = r.blackPointCompensation;
  ChrelPairFlags flags = r.flags;
  uint32_t engine = r.engine;
  uint32_t matcher = r.matcher;

  // The rules below can turn kptc on again only through these flags, so they have to be cleared
  // together with it.
  if (intent == kChrelIntentAbsoluteColorimetric || !destination) {
    kptc = false;
    flags.keepPreserve = flags.preserveBlack = flags.preservePrimaries = false;
  }
  const uint32_t from = source.ColorSpace();
  const uint32_t to = destination ? destination->ColorSpace() : 0;
  if (flags.keepPreserve) {
    // Survives only from CMYK with a Lab connection space into RGB, XYZ or gray, and then forces
    // compensation even if the request left it off.
    flags.keepPreserve = from == kChrelSpaceCMYK &&
                         (to == kChrelSpaceRGB || to == kChrelSpaceXYZ ||
                          to == kChrelSpaceGray) &&
                         source.ConnectionSpace() == kChrelSpaceLab;
    kptc = kptc || flags.keepPreserve;
  }
  if (from != kChrelSpaceCMYK || to != kChrelSpaceCMYK)
    flags.preserveBlack = flags.preservePrimaries = false;
  if (flags.preserveBlack || flags.preservePrimaries) kptc = true;
  // Applies to any source that is not CMYK, not just to gray ones.
  flags.grayToK =
      flags.grayToK && from != kChrelSpaceCMYK && to == kChrelSpaceCMYK;
  if (flags.preserveBlack || flags.preservePrimaries || flags.grayToK) {
    // Black preservation is our own engine's.
    engine = matcher = 0;
    flags.overRange = false;
  }

  if (!destination)
    return ChrelMakePairStep(&source, nullptr, intent, engine, matcher, 0, 0,
                             ChrelPairFlags::Internal());

  // The CRCs are compared only when the colour spaces agree. This stands ahead of the gamut test,
  // so a gamut request on equal profiles also ends here, with its kind passed along.
  if (&source == destination ||
      (from == to && source.ContentCRC() == destination->ContentCRC()))
    return ChrelNOPTransform::Make(context, r.kind, int32_t(from),
                                   ChrelIsReferenceXYZ(context, &source));

  if (r.kind == kChrelGamutCheck) {
    ProfileRef lab(ChrelLabD50Profile(context, false));
    // The copy gets the settled engine and matcher but keeps the original intent, perhaps -1, so
    // the settled intent and kptc travel as arguments.
    ChrelPairRequest request = r;
    request.engine = engine;
    request.matcher = matcher;
    return MakeGamutCheck(request, kptc, intent, lab.Get());
  }

  // Without compensation only the fixed version 4 blacks are passed: under perceptual, a version 4
  // source and a version 2 destination give 1028 and 0.
  if (!kptc) {
    ChrelPairFlags step = flags;
    step.keepPreserve = false;
    return ChrelMakePairStep(&source, destination, intent, engine, matcher,
                             ChrelV4PerceptualBlack(source, intent),
                             ChrelV4PerceptualBlack(*destination, intent),
                             step);
  }

  const uint16_t s = source.SourceIntentValue(intent, engine, matcher);
  const uint16_t d =
      destination->DestinationIntentValue(intent, engine, matcher);
  // Equal blacks need no scaling, and our own engine scales within its single step. What is left
  // is a system engine with different blacks, say 0 and 2000, which has to go through Lab.
  if (s == d || engine == 0)
    return ChrelMakePairStep(&source, destination, intent, engine, matcher, s,
                             d, flags);
  ProfileRef lab(ChrelLabD50Profile(context, false));
  ChrelPairRequest request = r;
  request.engine = engine;
  request.matcher = matcher;
  return MakeSplitAtLab(request, intent, flags, s, d, lab.Get());
}

}  // namespace chrel
