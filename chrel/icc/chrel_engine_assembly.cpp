/*
 * Builds the engine transform between two profiles, or hands out one made before.
 * MakeEngineTransform turns the request into keys and searches the context's transforms for a
 * match; failing that it joins a source chain, a connection and a destination chain, then
 * simplifies and compiles them. The keys do more than label the cache: the connection reads media
 * whites and black points from them, so these must be settled before it is built. Some requests
 * are answered by a rebuild that samples the finished plain transform. Chains are raw owning
 * pointers until a transform takes them.
 */
#include "chrel/icc/chrel_engine_assembly.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "chrel/core/chrel_globals.h"
#include "chrel/core/chrel_intents.h"
#include "chrel/core/chrel_layouts.h"
#include "chrel/core/chrel_spaces.h"
#include "chrel/core/chrel_status.h"
#include "chrel/icc/chrel_black_preservation.h"
#include "chrel/icc/chrel_engine_transform.h"
#include "chrel/icc/icc_pcs_chains.h"
#include "chrel/icc/icc_profile_chain.h"
#include "chrel/icc/icc_step_1d_table.h"
#include "chrel/icc/icc_step_matrix.h"
#include "chrel/icc/icc_tag_selection.h"
#include "chrel/profiles/chrel_builtin_profiles.h"
#include "chrel/profiles/chrel_profile.h"
#include "chrel/transforms/chrel_composite_transforms.h"

namespace chrel {

namespace {

ChrelBuiltInProfileSource gBuiltInSource = nullptr;

// The profile whose XYZ is the context's flat reference XYZ.
bool IsReferenceXYZ(ChrelGlobals* context, ChrelProfile* profile) {
  return profile && profile->ColorSpace() == kChrelSpaceXYZ &&
         ChrelIsReferenceXYZ(context, profile);
}

// The built-in profiles of the table unless a host installed a source.
ChrelProfile* BuiltIn(ChrelGlobals* context, uint32_t code) {
  return gBuiltInSource ? gBuiltInSource(context, code)
                        : ChrelGetBuiltinProfile(context, code);
}

void HeaderIlluminant(ChrelProfile& profile, int32_t white[3]) {
  for (int k = 0; k < 3; ++k)
    white[k] = int32_t(profile.Header().illuminant[k]);
}

// The media white absolute colorimetric scales by.
void AbsoluteWhite(ChrelProfile& profile, int32_t white[3]) {
  profile.MediaWhitePoint(white);
  // A display's media white at or below 1.0 is taken to be adapted
  // already: its illuminant stands in.
  if (profile.DeviceClass() == ChrelFourCC("mntr") && white[1] <= 65536)
    HeaderIlluminant(profile, white);
}

// The two preserve flags are left out on purpose: the caller compares them itself, to find a
// transform it can rebuild from. Media whites and black points count just when the transform uses
// them, so two requests with equal black points on both sides match whatever that level is. The
// intent takes part through the source and destination keys, which are made from it.
bool KeysMatch(const ChrelEngineKeys& a, const ChrelEngineKeys& b) {
  if (a.sourceSpace != b.sourceSpace ||
      a.destinationSpace != b.destinationSpace ||
      a.sourceReferenceXYZ != b.sourceReferenceXYZ ||
      a.destinationReferenceXYZ != b.destinationReferenceXYZ ||
      a.absolute != b.absolute || a.blackScale != b.blackScale ||
      a.neutralFullK != b.neutralFullK || a.blackOnlyGray != b.blackOnlyGray ||
      a.precision != b.precision || a.preferFloat != b.preferFloat ||
      a.videoAdjust != b.videoAdjust ||
      a.evaluationOption != b.evaluationOption || a.overRange != b.overRange ||
      a.sourceKey != b.sourceKey || a.destinationKey != b.destinationKey)
    return false;
  if (a.absolute &&
      (!SameTriple(a.sourceMediaWhite, b.sourceMediaWhite) ||
       !SameTriple(a.destinationMediaWhite, b.destinationMediaWhite)))
    return false;
  if (a.blackScale && (a.sourceBlack != b.sourceBlack ||
                       a.destinationBlack != b.destinationBlack))
    return false;
  return true;
}

// Equal keys are checksums: the contents confirm them (made on first need).
struct Contents {
  Contents(const ChrelEngineRequest& r, int32_t d) : request(r), direction(d) {}

  // Held by reference, so the request must outlive this object and keep its profiles and intent
  // unchanged until Make has run.
  const ChrelEngineRequest& request;
  int32_t direction;
  bool made = false;
  std::vector<uint8_t> source;
  std::vector<uint8_t> destination;

  // Runs once per request, on the first key match or at the end of a build. A later call returns
  // at once, so the bytes compared in the cache search are the same ones stored with the new
  // transform.
  void Make() {
    if (made) return;
    AppendTransformKeyContent(request.source, direction, request.intent,
                              request.preferFloat, source);
    AppendTransformKeyContent(request.destination, kDirectionFromPCS,
                              request.intent, request.preferFloat, destination);
    made = true;
  }
  bool Match(const ChrelEngineKeys& keys) {
    Make();
    return keys.sourceContent == source &&
           keys.destinationContent == destination;
  }
};

// Hands `step` over to the chain; an empty chain takes it as its head. A null step is skipped, so
// an empty connection can be appended without a test.
void AppendStep(ICCEngineStep*& chain, ICCEngineStep* step) {
  if (!step) return;
  if (chain)
    chain->Append(step);
  else
    chain = step;
}

// Deletes a chain on unwinding unless released.
struct ChainGuard {
  // A reference, so the guard sees the chain as it is at scope exit, even after simplification has
  // replaced the head. Setting the chain to null releases it, since deleting null does nothing.
  ICCEngineStep*& chain;
  ~ChainGuard() {
    delete chain;
    chain = nullptr;
  }
};

// Appends the steps from connection space A with white A to connection space B with white B. Three
// routes exist: absolute, black scaling and plain conversion. whiteA is overwritten on the black
// scaling route, so the caller must not rely on it afterwards.
void AppendConnection(ChrelGlobals* context, ICCEngineStep*& chain,
                      uint32_t pcsA, int32_t whiteA[3], uint32_t pcsB,
                      const int32_t whiteB[3], const ChrelEngineKeys& keys,
                      bool floatMode) {
  // Absolute goes by way of XYZ: whiteA is scaled to the source media white, then the destination
  // media white to whiteB. No step stands between the two scalings, because both sides share the
  // same absolute XYZ there; that is what lets the source's paper tint show. Black scaling is not
  // applied on this route.
  if (keys.absolute) {
    if (pcsA == kChrelSpaceLab)
      AppendStep(chain, MakeLabToXYZChain(whiteA, context, floatMode));
    if (!SameTriple(whiteA, keys.sourceMediaWhite))
      AppendStep(chain, MakeWhiteScaleMatrix(whiteA, keys.sourceMediaWhite,
                                             context, floatMode));
    if (!SameTriple(keys.destinationMediaWhite, whiteB))
      AppendStep(chain, MakeWhiteScaleMatrix(keys.destinationMediaWhite, whiteB,
                                             context, floatMode));
    if (pcsB == kChrelSpaceLab)
      AppendStep(chain, MakeXYZToLabChain(context, whiteB, floatMode));
    return;
  }
  uint32_t current = pcsA;
  if (keys.blackScale) {
    if (pcsA == kChrelSpaceLab)
      AppendStep(chain, MakeLabToCompressedXYZChain(context, floatMode));
    else
      AppendStep(chain,
                 MakeXYZToCompressedXYZMatrix(whiteA, context, floatMode));
    AppendStep(chain, MakeBlackPointScaleMatrix(keys.destinationBlack, context,
                                                keys.sourceBlack, floatMode));
    if (pcsB == kChrelSpaceLab)
      AppendStep(chain, MakeCompressedXYZToLabChain(context, floatMode));
    else
      AppendStep(chain,
                 MakeCompressedXYZToXYZMatrix(whiteB, context, floatMode));
    // The black scaling steps already end in B's space and white. Recording that here makes the
    // plain conversion below add nothing, where it would otherwise convert a second time.
    current = pcsB;
    for (int k = 0; k < 3; ++k) whiteA[k] = whiteB[k];
  }
  // Lab to Lab matches no branch and needs no step. XYZ to XYZ needs one just when the whites
  // differ; the mixed cases pass the white of the XYZ side, as Lab values are relative to white.
  if (current == kChrelSpaceXYZ && pcsB == kChrelSpaceXYZ) {
    if (!SameTriple(whiteA, whiteB))
      AppendStep(chain,
                 MakeWhiteScaleMatrix(whiteA, whiteB, context, floatMode));
  } else if (current == kChrelSpaceXYZ && pcsB == kChrelSpaceLab) {
    AppendStep(chain, MakeXYZToLabChain(context, whiteA, floatMode));
  } else if (current == kChrelSpaceLab && pcsB == kChrelSpaceXYZ) {
    AppendStep(chain, MakeLabToXYZChain(whiteB, context, floatMode));
  }
}

// Returns null when both profiles are on the same side of the scene-or-video test, and the caller
// then builds the ordinary transform. Otherwise two transforms are joined with a deliberate
// mismatch in the middle: a scene source is converted to the video profile, and those numbers are
// then read as if they were sRGB on the way to the destination. The opposite direction swaps the
// two profiles.
ChrelTransform* MakeVideoAdjusted(ChrelGlobals* context,
                                  const ChrelEngineRequest& request) {
  const bool sourceScene = request.source->IsSceneReferredOrVideo();
  const bool destinationScene = request.destination->IsSceneReferredOrVideo();
  if (sourceScene == destinationScene) return nullptr;
  ChrelRef<ChrelProfile> video(BuiltIn(context, ChrelFourCC("r7hf")));
  ChrelRef<ChrelProfile> srgb(BuiltIn(context, ChrelFourCC("sRGB")));
  if (!video || !srgb) ThrowChrelException(kChrelBadProfile);
  ChrelEngineRequest first = request;
  first.precision = 1;
  // Cleared so that the two halves are built as ordinary transforms and do not enter the video
  // path again.
  first.videoAdjust = 0;
  ChrelEngineRequest second = first;
  first.destination = sourceScene ? video.Get() : srgb.Get();
  second.source = sourceScene ? srgb.Get() : video.Get();
  ChrelRef<ChrelTransform> a(MakeEngineTransform(context, first));
  ChrelRef<ChrelTransform> b(MakeEngineTransform(context, second));
  return ChrelConcat(*a.Get(), *b.Get());
}

}  // namespace

void ChrelSetBuiltInProfileSource(ChrelBuiltInProfileSource source) {
  gBuiltInSource = source;
}

// The result carries one reference that the caller must release. Errors in building the plain
// transform are thrown; errors in the later rebuilds are swallowed and the plain transform is
// returned instead.
ChrelTransform* MakeEngineTransform(ChrelGlobals* context,
                                    const ChrelEngineRequest& request) {
  if (!request.source) ThrowChrelException(kChrelBadProfile);
  ChrelProfile& source = *request.source;
  ChrelEngineRequest r = request;
  int32_t direction = kDirectionToPCS;
  const uint32_t sourceClass = source.DeviceClass();
  if (sourceClass == ChrelFourCC("link") ||
      sourceClass == ChrelFourCC("abst")) {
    // Link and abstract profiles describe a whole conversion by themselves, so a destination is an
    // error. The intent is pinned to perceptual, which skips the absolute branch below and lets
    // requests that differ just in intent share one cached transform.
    if (r.destination) ThrowChrelException(kChrelBadProfile);
    direction = sourceClass == ChrelFourCC("link") ? kDirectionLink
                                                   : kDirectionAbstract;
    r.intent = kChrelIntentPerceptual;
    r.sourceBlack = 0;
    r.destinationBlack = 0;
  } else if (!r.destination) {
    // No destination: the source's own connection space, with nothing to
    // scale black points against.
    r.sourceBlack = 0;
    r.destinationBlack = 0;
  }

  ChrelEngineKeys keys;
  keys.sourceSpace = int32_t(source.ColorSpace());
  keys.destinationSpace = int32_t(r.destination ? r.destination->ColorSpace()
                                                : source.ConnectionSpace());
  keys.sourceReferenceXYZ = IsReferenceXYZ(context, &source);
  keys.destinationReferenceXYZ = IsReferenceXYZ(context, r.destination);
  if (r.intent == kChrelIntentAbsoluteColorimetric) {
    AbsoluteWhite(source, keys.sourceMediaWhite);
    ChrelProfile& other = r.destination ? *r.destination : source;
    AbsoluteWhite(other, keys.destinationMediaWhite);
    // D2B3 and B2D3 data are already absolute, so on such a side the illuminant replaces the media
    // white; scaling by the media white as well would apply it twice.
    if (ChooseTransformTag(kChrelIntentAbsoluteColorimetric, r.preferFloat,
                           source, direction) == ChrelFourCC("D2B3"))
      HeaderIlluminant(source, keys.sourceMediaWhite);
    if (r.destination &&
        ChooseTransformTag(kChrelIntentAbsoluteColorimetric, r.preferFloat,
                           *r.destination,
                           kDirectionFromPCS) == ChrelFourCC("B2D3"))
      HeaderIlluminant(*r.destination, keys.destinationMediaWhite);
    // With equal media whites the absolute scalings would cancel out, so the relative route is
    // taken, where black scaling may still apply.
    keys.absolute =
        !SameTriple(keys.sourceMediaWhite, keys.destinationMediaWhite);
  }
  keys.blackScale = r.sourceBlack != r.destinationBlack;
  keys.sourceBlack = r.sourceBlack;
  keys.destinationBlack = r.destinationBlack;
  keys.neutralFullK = r.neutralFullK;
  keys.blackOnlyGray = r.blackOnlyGray;
  keys.precision = r.precision;
  keys.preferFloat = r.preferFloat;
  keys.videoAdjust = r.videoAdjust;
  keys.evaluationOption = r.evaluationOption;
  keys.overRange = r.overRange;
  keys.sourceKey =
      MakeTransformKey(&source, direction, r.intent, r.preferFloat);
  keys.destinationKey = MakeTransformKey(r.destination, kDirectionFromPCS,
                                         r.intent, r.preferFloat);

  // The cache: a key match is confirmed on the contents before reuse.
  Contents contents(r, direction);
  ChrelEngineTransform* remembered = nullptr;
  for (ChrelPooled* p = context->fEngineTransforms; p; p = p->NextOfKind()) {
    auto* t = static_cast<ChrelEngineTransform*>(p);
    // The checksums are compared first; the costlier contents are gathered just for a candidate
    // whose keys agree.
    if (!KeysMatch(t->fKeys, keys) || !contents.Match(t->fKeys)) continue;
    if (t->fKeys.preserveBlack == r.preserveBlack &&
        t->fKeys.preservePrimaries == r.preservePrimaries) {
      t->Retain();
      return t;
    }
    // Same in all but the preserve flags, so it can serve as the base of a rebuild. The search
    // goes on, as an exact match may still follow.
    if (r.preserveBlack || r.preservePrimaries) remembered = t;
  }
  if (remembered) {
    // Rebuilt from the live transform; a failed rebuild hands it out.
    try {
      // Caught just below: without a destination there is nothing to rebuild, and the remembered
      // transform itself is returned with a new reference.
      if (!r.destination) ThrowChrelException(kChrelBadProfile);
      return PreserveBlackCMYK(*remembered, source, *r.destination, r.intent,
                               r.sourceBlack, r.destinationBlack,
                               r.evaluationOption, r.preservePrimaries != 0);
    } catch (...) {
      remembered->Retain();
      return remembered;
    }
  }

  // Must come after the cache search and before the plain build. A transform stored below with
  // videoAdjust set is therefore one for which no adjustment was needed, and may be reused as it
  // is.
  if (r.videoAdjust && r.destination)
    if (ChrelTransform* adjusted = MakeVideoAdjusted(context, r))
      return adjusted;

  auto* transform = new (context->Allocator()) ChrelEngineTransform(
      context, keys.sourceSpace, keys.destinationSpace, keys.sourceReferenceXYZ,
      keys.destinationReferenceXYZ, r.precision != 0);
  try {
    ICCEngineStep* chain = nullptr;
    ChainGuard guard{chain};
    uint32_t pcsA = 0;
    int32_t whiteA[3] = {};
    chain = BuildProfileChain(source, direction, r.intent, pcsA, whiteA,
                              r.neutralFullK, r.precision, r.preferFloat,
                              r.sourceBlack);
    if (r.destination) {
      ChrelProfile& destination = *r.destination;
      uint32_t pcsB = 0;
      int32_t whiteB[3] = {};
      ICCEngineStep* destinationChain = nullptr;
      // Grey to CMYK with black ink alone uses its own destination chain, which measures the real
      // level of full black ink. The keys take over that level, and blackScale is worked out
      // again, before AppendConnection reads them; otherwise the connection would scale to the
      // requested black instead of the one the ink reaches.
      if (keys.sourceSpace == int32_t(kChrelSpaceGray) &&
          destination.ColorSpace() == kChrelSpaceCMYK &&
          r.intent != kChrelIntentAbsoluteColorimetric && r.blackOnlyGray) {
        uint16_t black = r.destinationBlack;
        destinationChain =
            BuildGrayToKOnlyChain(black, pcsB, source, destination, r.intent,
                                  whiteB, r.precision != 0);
        keys.destinationBlack = black;
        keys.blackScale = keys.sourceBlack != black;
      } else {
        destinationChain =
            BuildProfileChain(destination, kDirectionFromPCS, r.intent, pcsB,
                              whiteB, false, r.precision, r.preferFloat, 0);
      }
      // Kept apart from `chain` until complete. If a step fails, the handler deletes this part and
      // the destination chain, while the guard deletes the source chain.
      ICCEngineStep* connection = nullptr;
      try {
        AppendConnection(context, connection, pcsA, whiteA, pcsB, whiteB, keys,
                         r.precision != 0);
      } catch (...) {
        delete connection;
        delete destinationChain;
        throw;
      }
      AppendStep(connection, destinationChain);
      AppendStep(chain, connection);
    }
    SimplifyChain(chain, uint32_t(keys.sourceSpace),
                  uint32_t(keys.destinationSpace), r.precision != 0);
    transform->SetChain(chain);
    // The transform owns the chain from here on; without this the guard would delete it a second
    // time.
    chain = nullptr;
    transform->fRunCompression = r.evaluationOption;
    transform->SetOverRange(r.overRange != 0);
    transform->Compile();
    transform->StoreTables();
    contents.Make();
    keys.sourceContent = std::move(contents.source);
    keys.destinationContent = std::move(contents.destination);
    transform->fKeys = std::move(keys);
  } catch (...) {
    transform->Release();
    throw;
  }
  // The rebuilds replace the plain transform; when one fails the plain
  // transform is the answer.
  try {
    // Past this point a failure falls through to the final return, so `transform` must keep its
    // reference until a rebuild has succeeded.
    if (!r.destination) return transform;
    if (r.preserveBlack || r.preservePrimaries) {
      ChrelTransform* rebuilt = PreserveBlackCMYK(
          *transform, source, *r.destination, r.intent, r.sourceBlack,
          r.destinationBlack, r.evaluationOption, r.preservePrimaries != 0);
      transform->Release();
      return rebuilt;
    }
    if (keys.sourceSpace == int32_t(kChrelSpaceRGB) &&
        keys.destinationSpace == int32_t(kChrelSpaceCMYK) &&
        r.intent != kChrelIntentAbsoluteColorimetric && r.blackOnlyGray) {
      ChrelTransform* rebuilt = MakeBlackOnlyGrayRGBToCMYK(
          *transform, source, *r.destination, r.intent);
      // Balanced even when the rebuild declines and returns the plain transform itself, because it
      // then adds a reference of its own.
      transform->Release();
      return rebuilt;
    }
  } catch (...) {
  }
  return transform;
}

// Makes the chain from XYZ to CMYK that prints greys with black ink alone, and fills in the black
// level, connection space and white that the caller needs for the connection. It calls
// MakeEngineTransform to measure the destination, but with that CMYK profile as the source, so the
// grey branch there is not entered again.
ICCEngineStep* BuildGrayToKOnlyChain(uint16_t& destinationBlack,
                                     uint32_t& destinationPCS,
                                     ChrelProfile& source,
                                     ChrelProfile& destination, int32_t intent,
                                     int32_t destinationWhite[3],
                                     bool precision) {
  const uint32_t pcs = destination.ConnectionSpace();
  if (source.ColorSpace() != kChrelSpaceGray ||
      destination.ColorSpace() != kChrelSpaceCMYK ||
      (pcs != kChrelSpaceLab && pcs != kChrelSpaceXYZ))
    ThrowChrelException(kChrelBadProfile);
  ChrelGlobals* context = destination.Owner();
  // XYZ even for a destination whose own connection space is Lab, since the chain looks up
  // luminance.
  destinationPCS = kChrelSpaceXYZ;
  HeaderIlluminant(destination, destinationWhite);

  // The lightness of full black ink alone ("CMYK": 0x8000 is no ink).
  {
    ChrelRef<ChrelProfile> lab(ChrelLabD50Profile(context, false));
    ChrelEngineRequest toLab;
    toLab.source = &destination;
    toLab.destination = lab.Get();
    toLab.intent = intent;
    ChrelRef<ChrelTransform> t(MakeEngineTransform(context, toLab));
    const uint16_t fullBlack[4] = {0x8000, 0x8000, 0x8000, 0};
    uint16_t result[4] = {};
    t->ApplyToBuffers(fullBlack, result, 1, ChrelFourCC("CMYK"),
                      ChrelFourCC("PLAB"), false);
    destinationBlack = result[1];
  }

  // The luminance of each black level, from full black ink to none.
  constexpr uint32_t kSteps = 256;
  uint16_t ramp[kSteps][4];
  uint16_t rampXYZ[kSteps][4] = {};
  for (uint32_t u = 0; u < kSteps; ++u) {
    ramp[u][0] = ramp[u][1] = ramp[u][2] = 0x8000;
    // Rounded division over 0..0x8000: u = 0 gives 0 (full ink), u = 128 gives 16448 and u = 255
    // gives exactly 0x8000 (no ink).
    ramp[u][3] = uint16_t((u * 0x8000 + (kSteps - 1) / 2) / (kSteps - 1));
  }
  {
    ChrelRef<ChrelProfile> xyz(ChrelBuiltinPCSXYZProfile(context));
    ChrelEngineRequest toXYZ;
    toXYZ.source = &destination;
    toXYZ.destination = xyz.Get();
    toXYZ.intent = intent;
    toXYZ.precision = precision;
    ChrelRef<ChrelTransform> t(MakeEngineTransform(context, toXYZ));
    t->ApplyToBuffers(ramp, rampXYZ, kSteps, ChrelFourCC("CMYK"),
                      ChrelFourCC("PXYZ"), false);
  }
  // "PXYZ" holds 1.0 as 0x8000; the chain's XYZ holds it as 0x8000/65535,
  // so the 16-bit value is the curve sample as it stands.
  uint16_t luminance[kSteps];
  for (uint32_t u = 0; u < kSteps; ++u) luminance[u] = rampXYZ[u][2];

  ICCEngineStep* chain = nullptr;
  try {
    // The ramp is of luminance: Y, not X, is looked up (X is 0.9642 Y for
    // a neutral, which would print every grey about one L* too dark).
    ChrelMatrix3by4 takeY;
    takeY.c[0][1] = 1;
    chain = MakeICCStep3by4Matrix(context, takeY, precision);
    chain->Append(MakeICCStep1toNCopy(context, 4));
    // A curve with both ends at 0 is constant, so cyan, magenta and yellow stay without ink for
    // every input. Chain values run the other way from the "CMYK" buffers above, where no ink is
    // 0x8000.
    const uint16_t none[2] = {0, 0};
    for (uint32_t c = 0; c < 3; ++c)
      chain->Append(MakeSampledCurve(context, c, 2, none, false));
    // The curve maps black level to luminance; inverting it gives the level for a luminance.
    // Levels run from full ink at 0 to none at 1, so the ramp after it flips them into an ink
    // amount: the luminance of full black finds level 0 and prints ink 1, that of bare paper finds
    // level 1 and prints ink 0. The curve joins the chain before Invert so that the handler frees
    // it if that fails.
    ICCStepSmall1DTable* position =
        MakeSampledCurve(context, 3, kSteps, luminance, false);
    chain->Append(position);
    position->Invert();
    chain->Append(MakeInvertedRamp(context, 3, precision));
  } catch (...) {
    delete chain;
    throw;
  }
  return chain;
}

void SimplifyChain(ICCEngineStep*& chain, uint32_t inSpace, uint32_t outSpace,
                   bool keepGray) {
  chain = ICCEngineStep::Simplify(chain);
  // One grey input needs just a one-dimensional table, so the chain can be replaced by its
  // samples. With keepGray the steps stay as they are and are not rounded to 16 bits.
  if (inSpace == kChrelSpaceGray && !keepGray)
    ResampleGrayChain(chain, outSpace);
}

// Replaces a one-input chain by curves sampled at each table entry. The old chain is deleted after
// the new one is complete, so an exception leaves the caller's chain whole.
void ResampleGrayChain(ICCEngineStep*& chain, uint32_t outSpace) {
  const int32_t count = ChrelSpaceChannelCount(int32_t(outSpace));
  // Fifteen channels at most, so that every pixel fits the 16-float stride used below.
  if (count <= 0 || count > 15) ThrowChrelException(kChrelBadProfile);
  const uint32_t n = uint32_t(count);
  constexpr uint32_t kEntries = ICCStepSmall1DTable::kLast + 1;
  constexpr uint32_t kStride = 16;
  std::vector<float> data(size_t(kEntries) * kStride, 0.0f);
  for (uint32_t i = 0; i < kEntries; ++i)
    data[size_t(i) * kStride] = float(i) / float(kEntries - 1);
  for (ICCEngineStep* s = chain; s; s = s->Next())
    s->Evaluate(data.data(), kEntries, kStride);
  std::vector<uint16_t> samples(size_t(n) * kEntries);
  bool together = true;
  for (uint32_t i = 0; i < kEntries; ++i)
    for (uint32_t k = 0; k < n; ++k) {
      // Values outside 0..1 are clipped, then rounded: 0.5 becomes 32768 and 1.0 becomes 65535,
      // which still fits 16 bits.
      const float v =
          std::clamp(data[size_t(i) * kStride + k], 0.0f, 1.0f) * 65535.0f +
          0.5f;
      samples[size_t(k) * kEntries + i] = uint16_t(v);
      // Channel 0 is the yardstick, and its sample is ready because k = 0 runs first for each
      // entry. With 1000 in channel 0, a 1001 elsewhere still counts as equal, while a 1002 calls
      // for separate curves.
      if (std::abs(int(samples[size_t(k) * kEntries + i]) - int(samples[i])) >
          1)
        together = false;
    }
  ChrelGlobals* context = chain ? chain->Owner() : nullptr;
  // An empty chain has no owner to allocate from and is left empty.
  if (!context) return;
  ICCEngineStep* result = nullptr;
  try {
    // When the channels agree, one curve followed by a copy replaces n curves, and all outputs
    // take channel 0's samples. Otherwise the copy comes first and each channel gets its own
    // curve.
    if (n == 1 || together) {
      result = MakeSampledCurve(context, 0, kEntries, samples.data(), false);
      if (n > 1) result->Append(MakeICCStep1toNCopy(context, n));
    } else {
      result = MakeICCStep1toNCopy(context, n);
      for (uint32_t k = 0; k < n; ++k)
        result->Append(MakeSampledCurve(context, k, kEntries,
                                        samples.data() + size_t(k) * kEntries,
                                        false));
    }
  } catch (...) {
    delete result;
    throw;
  }
  delete chain;
  chain = result;
}

}  // namespace chrel
