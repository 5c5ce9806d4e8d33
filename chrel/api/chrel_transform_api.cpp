/*
 * Builds, combines, applies and queries transforms through calls that return a status. The work of
 * each runs in a lambda under one of the three entry helpers, so checks inside it can throw while
 * the context's lock is held. Normal and gamut-check transforms both come from MakePair; the
 * special makers check their arguments and hand over to a Make function. Where options are read
 * here, the call's list is applied to a local copy of the context's block. The two apply calls
 * also share the dither state kept in the context.
 */
#include "chrel/api/chrel_transform_api.h"

#include "chrel/api/chrel_entry.h"
#include "chrel/api/chrel_optimize.h"
#include "chrel/core/chrel_engine_list.h"
#include "chrel/core/chrel_intents.h"
#include "chrel/core/chrel_layouts.h"
#include "chrel/core/chrel_options.h"
#include "chrel/icc/chrel_pair_transform.h"
#include "chrel/profiles/chrel_profile.h"
#include "chrel/transforms/chrel_composite_transforms.h"
#include "chrel/transforms/chrel_hdr_toning.h"
#include "chrel/transforms/chrel_mixer_transforms.h"
#include "chrel/transforms/chrel_special_transforms.h"
#include "chrel/transforms/chrel_transform.h"
#include "chrel/transforms/chrel_wrapper_transforms.h"

namespace chrel {

namespace {

// Called only inside the work of an entry helper, which turns an exception from the check into the
// returned status.
ChrelTransform* CheckedTransform(ChrelTransform* transform,
                                 ChrelGlobals* context) {
  return static_cast<ChrelTransform*>(ChrelCheckedObject(transform, context));
}

// The transform between two profiles that both making entry points build:
// checked profiles, the options with the call's list applied, the intent
// resolved, and with 'SetE' the binary-wrapper registry's object.
ChrelTransform* MakePair(ChrelGlobals* context, ChrelProfile* source,
                         ChrelProfile* destination, int32_t intent,
                         const ChrelOptionList* list, uint32_t kind) {
  ChrelCheckObject(source, context);
  // A null destination is let through for the normal transform; the gamut-check entry point
  // refuses it before coming here.
  if (destination) ChrelCheckObject(destination, context);
  // This is a copy, so the list of one call is applied to it and not to the block the context
  // holds for later calls.
  ChrelOptionBlock options = context->Options();
  ChrelApplyOptions(options, *context, list);
  ChrelPairRequest r;
  r.source = source;
  r.destination = destination;
  // An intent of -1 means the source profile's own: with 1 in its header, -1 becomes 1. Other
  // values go on unchanged.
  r.intent = intent == -1 ? int32_t(source->Header().intent) : intent;
  // This has to follow the line that resolves the intent. With -1 and a source whose header asks
  // for absolute colorimetric, compensation is switched off even when the option is on; testing
  // the raw argument would miss that.
  r.blackPointCompensation = options.blackPointCompensation &&
                             r.intent != kChrelIntentAbsoluteColorimetric;
  r.engine = options.engine;
  r.matcher = options.matcher;
  // 'CMS ' 0 is the engine's own; another must be registered.
  if (!ChrelResolveEngine(context, r.engine, r.matcher))
    ThrowChrelException(kChrelUnknownEngine);
  r.kind = kind;
  r.flags.keepPreserve = options.keepPreserve;
  // A gamut check has run-length handling on whatever the options say, and leaves the black,
  // primaries, gray, range, float and render flags at their defaults. Only keepPreserve is taken
  // from the options for both kinds.
  if (kind == kChrelGamutCheck) {
    r.flags.runLength = true;
  } else {
    r.flags.preserveBlack = options.ppok;
    r.flags.preservePrimaries = options.pall;
    r.flags.grayToK = options.grayToK;
    r.flags.overRange = options.overRange;
    r.flags.preferFloat = options.fppf;
    r.flags.render = options.render;
    r.flags.runLength = options.runLength;
  }
  // `made` owns the new transform, so it is released if the registry search below throws.
  ChrelRef<ChrelTransform> made(ChrelMakeProfilePairTransform(r));
  // An identity is returned as it is, even with the registry on. Take passes the reference to the
  // caller instead of dropping it at the end of the function.
  if (!options.wrapperRegistry || made->IsIdentity()) return made.Take();
  ChrelBinaryKey key;
  key.sourceProfile = source;
  key.destinationProfile = destination;
  // The key takes its values from the request and not from the options, so a call with -1 and one
  // naming the same intent outright give the same intent here, and compensation appears as it was
  // really used.
  key.intent = r.intent;
  key.blackPointCompensation = r.blackPointCompensation;
  key.engine = r.engine;
  key.matcher = r.matcher;
  key.kind = kind;
  return ChrelFindBinaryWrapper(*made.Get(), key);
}

// The spaces accepted for the pass-through and table transforms. The trailing blank is part of
// codes such as 'Lab ' and 'RGB ', so a code padded in another way does not match.
bool IsNOPSpace(uint32_t space) {
  for (uint32_t s :
       {ChrelFourCC("3CLR"), ChrelFourCC("4CLR"), ChrelFourCC("CMYK"),
        ChrelFourCC("GRAY"), ChrelFourCC("Lab "), ChrelFourCC("RGB "),
        ChrelFourCC("XYZ "), ChrelFourCC("YCbr")})
    if (space == s) return true;
  return false;
}

// Both ends are included. A NaN fails both comparisons and so counts as out of range, which a test
// written as v < 0 || v > 1 would let through.
bool InUnitRange(double v) { return v >= 0.0 && v <= 1.0; }

}  // namespace

uint32_t ChrelMakeTransform(ChrelGlobals* context, ChrelTransform** transform,
                            ChrelProfile* source, ChrelProfile* destination,
                            int32_t intent, const ChrelOptionList* options) {
  // The cast on the null pointer is needed: ChrelValueEntry deduces one type from both the
  // out-pointer and the failure value, and a bare nullptr would make them disagree.
  return ChrelValueEntry(context, transform,
                         static_cast<ChrelTransform*>(nullptr), [&] {
                           return MakePair(context, source, destination, intent,
                                           options, kChrelNormalTransform);
                         });
}

uint32_t ChrelMakeGamutCheckTransform(ChrelGlobals* context,
                                      ChrelTransform** transform,
                                      ChrelProfile* source,
                                      ChrelProfile* destination, int32_t intent,
                                      const ChrelOptionList* options) {
  return ChrelValueEntry(context, transform,
                         static_cast<ChrelTransform*>(nullptr), [&] {
                           // Checked ahead of MakePair, which accepts a null destination, so here
                           // it gives 'parm' before the source is looked at.
                           if (!destination)
                             ThrowChrelException(kChrelBadParameter);
                           return MakePair(context, source, destination, intent,
                                           options, kChrelGamutCheck);
                         });
}

uint32_t ChrelRetainTransform(ChrelGlobals* context,
                              ChrelTransform* transform) {
  return ChrelEntry(context,
                    [&] { CheckedTransform(transform, context)->Retain(); });
}

uint32_t ChrelReleaseTransform(ChrelGlobals* context,
                               ChrelTransform* transform) {
  // Gives up one reference while the lock is held. The caller must not use the handle afterwards
  // unless it holds another reference.
  return ChrelEntry(context,
                    [&] { CheckedTransform(transform, context)->Release(); });
}

uint32_t ChrelLockTransform(ChrelGlobals* context, ChrelTransform* transform) {
  return ChrelEntry(context,
                    [&] { CheckedTransform(transform, context)->Lock(); });
}

uint32_t ChrelUnlockTransform(ChrelGlobals* context,
                              ChrelTransform* transform) {
  return ChrelEntry(context,
                    [&] { CheckedTransform(transform, context)->Unlock(); });
}

uint32_t ChrelGetTransformSpaces(ChrelGlobals* context,
                                 ChrelTransform* transform,
                                 uint32_t* sourceSpace,
                                 uint32_t* destinationSpace) {
  // A caller may ask for just one of the two spaces by passing null for the other; two nulls give
  // 'parm' before the transform is checked. The values given are zero on failure.
  return ChrelPairEntry(
      context, sourceSpace, destinationSpace, [&](uint32_t* in, uint32_t* out) {
        ChrelTransform* t = CheckedTransform(transform, context);
        if (in) *in = uint32_t(t->SourceSpace());
        if (out) *out = uint32_t(t->DestinationSpace());
      });
}

uint32_t ChrelGetTransformChannels(ChrelGlobals* context,
                                   ChrelTransform* transform,
                                   uint32_t* inputChannels,
                                   uint32_t* outputChannels) {
  return ChrelPairEntry(
      context, inputChannels, outputChannels, [&](uint32_t* in, uint32_t* out) {
        // The handle is checked once before either value is written, so a bad transform leaves
        // zeros in the values asked for.
        ChrelTransform* t = CheckedTransform(transform, context);
        if (in) *in = t->InputChannels();
        if (out) *out = t->OutputChannels();
      });
}

uint32_t ChrelApplyTransform(ChrelGlobals* context, ChrelTransform* transform,
                             const void* source, void* destination,
                             uint32_t count, uint32_t sourceLayout,
                             uint32_t destinationLayout,
                             const ChrelOptionList* options) {
  return ChrelEntry(context, [&] {
    ChrelTransform* t = CheckedTransform(transform, context);
    // The source may be null only with the 'null' layout, where there are no input pixels to read.
    // The destination is always needed.
    if (!destination || (!source && sourceLayout != ChrelFourCC("null")))
      ThrowChrelException(kChrelBadParameter);
    // The dither settings come from the context with the call's list on top, so one call can turn
    // dithering on or off for itself.
    ChrelOptionBlock block = context->Options();
    ChrelApplyOptions(block, *context, options);
    // Without workers the calling thread's dither pattern can restart with
    // every call.
    if (block.dither8 && block.resetDither && !context->Workers())
      context->fEvalContext.ditherState = 1;
    t->ApplyToBuffers(source, destination, count, sourceLayout,
                      destinationLayout, block.dither8);
  });
}

uint32_t ChrelApplyTransformPlanar(ChrelGlobals* context,
                                   ChrelTransform* transform,
                                   const ChrelBufferDesc* source,
                                   const ChrelBufferDesc* destination,
                                   uint32_t rows, uint32_t columns,
                                   const ChrelOptionList* options) {
  return ChrelEntry(context, [&] {
    ChrelTransform* t = CheckedTransform(transform, context);
    if (!source || !destination) ThrowChrelException(kChrelBadParameter);
    // An empty area succeeds at once, before the alignment checks and the option list. A bad
    // handle or a null descriptor is still an error, since those are tested first.
    if (rows == 0 || columns == 0) return;
    // Both descriptors are checked before the dither state is touched or a pixel written, so a
    // throw here leaves the output as it was.
    ChrelCheckPlanarAlignment(*source);
    ChrelCheckPlanarAlignment(*destination);
    ChrelOptionBlock block = context->Options();
    ChrelApplyOptions(block, *context, options);
    // The same restart as in ChrelApplyTransform. It must come before Apply and under the lock,
    // since the state belongs to the context and not to this call.
    if (block.dither8 && block.resetDither && !context->Workers())
      context->fEvalContext.ditherState = 1;
    t->Apply(*source, *destination, rows, columns, block.dither8);
  });
}

uint32_t ChrelConcatTransforms(ChrelGlobals* context, ChrelTransform** result,
                               ChrelTransform* first, ChrelTransform* second) {
  return ChrelValueEntry(
      context, result, static_cast<ChrelTransform*>(nullptr), [&] {
        // Both handles are checked against the same context before anything is built, and the
        // first one's error wins when both are bad.
        ChrelTransform* a = CheckedTransform(first, context);
        ChrelTransform* b = CheckedTransform(second, context);
        return ChrelConcat(*a, *b);
      });
}

uint32_t ChrelMergeTransforms(ChrelGlobals* context, ChrelTransform** result,
                              ChrelTransform* main, ChrelTransform* mixer,
                              uint32_t sameInput) {
  return ChrelValueEntry(context, result, static_cast<ChrelTransform*>(nullptr),
                         [&] {
                           ChrelTransform* a = CheckedTransform(main, context);
                           ChrelTransform* b = CheckedTransform(mixer, context);
                           // Any nonzero sameInput counts as true, so callers need not pass
                           // exactly 1.
                           return ChrelMerge(*a, *b, sameInput != 0);
                         });
}

uint32_t ChrelOptimizeTransform(ChrelGlobals* context, ChrelTransform** result,
                                ChrelTransform* transform,
                                const ChrelOptionList* options) {
  return ChrelValueEntry(
      context, result, static_cast<ChrelTransform*>(nullptr), [&] {
        ChrelTransform* t = CheckedTransform(transform, context);
        ChrelOptionBlock block = context->Options();
        ChrelApplyOptions(block, *context, options);
        // The result can be the very transform passed in, with one more reference. The caller
        // releases the result and still owes the release of its own handle.
        return ChrelOptimizedForm(*t, block);
      });
}

uint32_t ChrelMakeCompressXYZ(ChrelGlobals* context, ChrelTransform** result,
                              double factor) {
  return ChrelValueEntry(
      context, result, static_cast<ChrelTransform*>(nullptr),
      [&] { return ChrelCompressXYZ::Make(context, factor); });
}

uint32_t ChrelMakeExtractCMYK(ChrelGlobals* context, ChrelTransform** result,
                              uint32_t space, uint32_t channel) {
  return ChrelValueEntry(
      context, result, static_cast<ChrelTransform*>(nullptr), [&] {
        // The space is tested before the channel, so a wrong space with a wrong channel reports
        // the space.
        if (space != ChrelFourCC("CMYK"))
          ThrowChrelException(kChrelUnsupportedSpace);
        // Exactly one of four bits must be set: 4 is accepted, while 3, which joins 1 and 2, gives
        // 'parm'.
        if (channel != 1 && channel != 2 && channel != 4 && channel != 8)
          ThrowChrelException(kChrelBadParameter);
        return ChrelExtractCMYK::Make(context, channel);
      });
}

uint32_t ChrelMakeSubsetCMYK(ChrelGlobals* context, ChrelTransform** result,
                             uint32_t space, uint32_t mask) {
  return ChrelValueEntry(context, result, static_cast<ChrelTransform*>(nullptr),
                         [&] {
                           if (space != ChrelFourCC("CMYK"))
                             ThrowChrelException(kChrelUnsupportedSpace);
                           // Here the bits may be joined, so 5 stands for 1 and 4 together. The
                           // limits shut out 0, which picks nothing, and 15, which picks all four
                           // channels.
                           if (mask < 1 || mask > 14)
                             ThrowChrelException(kChrelBadParameter);
                           return ChrelSubsetCMYK::Make(context, mask);
                         });
}

uint32_t ChrelMakeNullWhiteXYZ(ChrelGlobals* context, ChrelTransform** result) {
  return ChrelValueEntry(context, result, static_cast<ChrelTransform*>(nullptr),
                         [&] { return ChrelNullWhiteXYZ::Make(context); });
}

uint32_t ChrelMakeSpotMixerXYZ(ChrelGlobals* context, ChrelTransform** result,
                               const ChrelXYZPixel* ink, double solidity,
                               ChrelProfile* grayProfile) {
  return ChrelValueEntry(
      context, result, static_cast<ChrelTransform*>(nullptr), [&] {
        // The gray profile is required and checked first, so its error wins over a null ink or a
        // solidity outside 0 to 1.
        ChrelCheckObject(grayProfile, context);
        // The pointer test has to stay ahead of the Make call, which dereferences `ink`.
        if (!ink || !InUnitRange(solidity))
          ThrowChrelException(kChrelBadParameter);
        return ChrelSpotMixerXYZ::Make(context, *ink, solidity, grayProfile);
      });
}

uint32_t ChrelMakeTintMixerXYZ(ChrelGlobals* context, ChrelTransform** result,
                               const ChrelXYZPixel* table, double strength) {
  return ChrelValueEntry(
      context, result, static_cast<ChrelTransform*>(nullptr), [&] {
        // `table` points to a run of pixels and is passed on as a pointer; its length cannot be
        // checked here, so the caller must supply as many entries as the mixer reads.
        if (!table || !InUnitRange(strength))
          ThrowChrelException(kChrelBadParameter);
        return ChrelTintMixerXYZ::Make(context, table, strength);
      });
}

uint32_t ChrelMakeAlphaMixerXYZ(ChrelGlobals* context, ChrelTransform** result,
                                const ChrelXYZPixel* colour, double alpha) {
  return ChrelValueEntry(
      context, result, static_cast<ChrelTransform*>(nullptr), [&] {
        // An alpha of exactly 0 or 1 is accepted; 1.01 or a NaN gives 'parm'.
        if (!colour || !InUnitRange(alpha))
          ThrowChrelException(kChrelBadParameter);
        return ChrelAlphaMixerXYZ::Make(context, *colour, alpha);
      });
}

uint32_t ChrelMakeCheckerMixerXYZ(ChrelGlobals* context,
                                  ChrelTransform** result, uint32_t size,
                                  const ChrelXYZPixel* first,
                                  const ChrelXYZPixel* second) {
  return ChrelValueEntry(
      context, result, static_cast<ChrelTransform*>(nullptr), [&] {
        // Only 0 and the powers of two up to 32 pass: 16 is accepted, 3 and 64 give 'parm'.
        const bool sizeOK = size == 0 || size == 1 || size == 2 || size == 4 ||
                            size == 8 || size == 16 || size == 32;
        if (!sizeOK || !first || !second)
          ThrowChrelException(kChrelBadParameter);
        return ChrelCheckerMixerXYZ::Make(context, size, *first, *second);
      });
}

uint32_t ChrelMakeNOPTransform(ChrelGlobals* context, ChrelTransform** result,
                               uint32_t space) {
  return ChrelValueEntry(
      context, result, static_cast<ChrelTransform*>(nullptr), [&] {
        // The code is tested while still unsigned, before the cast to the signed form Make takes.
        // The last argument is true for 'XYZ ' alone.
        if (!IsNOPSpace(space)) ThrowChrelException(kChrelUnsupportedSpace);
        return ChrelNOPTransform::Make(context, kChrelNormalTransform,
                                       int32_t(space),
                                       space == ChrelFourCC("XYZ "));
      });
}

uint32_t ChrelMakeTableTransform(ChrelGlobals* context, ChrelTransform** result,
                                 uint32_t space, uint32_t count,
                                 uint32_t layout, const void* table,
                                 uint32_t interpolate) {
  return ChrelValueEntry(
      context, result, static_cast<ChrelTransform*>(nullptr), [&] {
        // An empty table is refused before the space is tested, so a count of 0 gives 'parm'
        // whatever the space.
        if (!table || count == 0) ThrowChrelException(kChrelBadParameter);
        if (!IsNOPSpace(space)) ThrowChrelException(kChrelUnsupportedSpace);
        return ChrelTableTransform::Make(context, int32_t(space), count, layout,
                                         table, interpolate != 0);
      });
}

uint32_t ChrelMakeHDRToningTransform(ChrelGlobals* context,
                                     ChrelTransform** result,
                                     ChrelProfile* source,
                                     ChrelProfile* destination, int32_t intent,
                                     const ChrelToningRecord* record,
                                     const ChrelOptionList* options) {
  return ChrelValueEntry(
      context, result, static_cast<ChrelTransform*>(nullptr), [&] {
        ChrelCheckObject(source, context);
        // Unlike ChrelMakeTransform, this call needs a destination profile, which is checked just
        // as the source is.
        ChrelCheckObject(destination, context);
        if (!record) ThrowChrelException(kChrelBadParameter);
        // The intent, with -1 not replaced here, and the option list go on as the caller gave
        // them; nothing is merged with the context's options at this level.
        return ChrelHDRToningTransform::MakeChain(context, source, destination,
                                                  intent, *record, options);
      });
}

uint32_t ChrelQueryTransform(ChrelGlobals* context, ChrelTransform* transform,
                             uint32_t query, uint32_t* value) {
  return ChrelValueEntry(context, value, 0u, [&] {
    ChrelTransform* t = CheckedTransform(transform, context);
    // 'ldam' is the one query known. The handle is checked before it, so an unknown query on a bad
    // transform reports the handle.
    if (query != ChrelFourCC("ldam")) ThrowChrelException(kChrelUnknownQuery);
    // The answer is 1 only for a transform that has purgeable data and has it loaded. A 0
    // therefore also covers transforms with nothing to purge, for which IsLoaded is not even
    // asked.
    return uint32_t(t->HasPurgeableData() && t->IsLoaded());
  });
}

}  // namespace chrel
