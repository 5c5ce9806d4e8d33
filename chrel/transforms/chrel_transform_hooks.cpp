/*
 * Routes requests for fast transforms and for profile-pair transforms through function pointers
 * that can be swapped at run time. The setters store the pointers in process-wide atomics; a later
 * request loads the one it needs and calls it, or falls back to a neutral result when it is null.
 * For profile pairs the fallback is a local maker that copies the request into the structure the
 * pair code takes.
 */
#include "chrel/transforms/chrel_transform_hooks.h"

#include <atomic>

#include "chrel/icc/chrel_pair_transform.h"
#include "chrel/profiles/chrel_profile.h"
#include "chrel/transforms/chrel_transform.h"

namespace chrel {

namespace {

// Installed once at start-up (or by tests between runs); read on every
// optimisation, so each pointer is loaded on its own.
std::atomic<bool (*)(ChrelTransform&)> gAccepts{nullptr};
std::atomic<ChrelTransform* (*)(ChrelTransform&, uint32_t)> gMake{nullptr};
std::atomic<ChrelTransform* (*)(ChrelGlobals*, ChrelTransform&, ChrelTransform&,
                                uint32_t)>
    gConcatOverRange{nullptr};
std::atomic<ChrelTransform* (*)(ChrelTransform&)> gGamutFromRoundTrip{nullptr};
std::atomic<ChrelProfilePairMaker> gProfilePairMaker{nullptr};

}  // namespace

// Stores the four pointers one after another, not as a unit: a concurrent reader can see a new
// accepts beside an old make, so install while nothing is being optimised.
void ChrelSetOptimizedFactoryHooks(const ChrelOptimizedFactoryHooks& hooks) {
  gAccepts = hooks.accepts;
  gMake = hooks.make;
  gConcatOverRange = hooks.concatOverRange;
  gGamutFromRoundTrip = hooks.gamutFromRoundTrip;
}

bool ChrelOptimizedFactoryAccepts(ChrelTransform& transform) {
  // One load into a local keeps the null test and the call on the same pointer, even if a setter
  // runs in between.
  const auto accepts = gAccepts.load();
  return accepts && accepts(transform);
}

ChrelTransform* ChrelOptimizedFactoryMake(ChrelTransform& transform,
                                          uint32_t mode) {
  if (const auto make = gMake.load()) return make(transform, mode);
  transform.Retain();
  return &transform;
}

ChrelTransform* ChrelConcatOverRange(ChrelGlobals* context,
                                     ChrelTransform& overRange,
                                     ChrelTransform& plain, uint32_t mode) {
  const auto concat = gConcatOverRange.load();
  return concat ? concat(context, overRange, plain, mode) : nullptr;
}

ChrelTransform* ChrelOptimizedGamutFromRoundTrip(ChrelTransform& loop) {
  const auto make = gGamutFromRoundTrip.load();
  return make ? make(loop) : nullptr;
}

namespace {

ChrelTransform* MakeOwnPair(ChrelGlobals* /*context*/,
                            const ChrelProfilePairRequest& request) {
  // The casts need both pointers to be ChrelProfile objects; a null destination stays null through
  // static_cast.
  ChrelPairRequest r;
  r.source = static_cast<ChrelProfile*>(request.sourceProfile);
  r.destination = static_cast<ChrelProfile*>(request.destinationProfile);
  r.intent = request.intent;
  r.blackPointCompensation = request.blackPointCompensation;
  r.flags.runLength = request.runLengthCache;
  r.engine = request.engine;
  r.matcher = request.matcher;
  r.kind = request.kind;
  return ChrelMakeProfilePairTransform(r);
}

}  // namespace

void ChrelSetProfilePairMaker(ChrelProfilePairMaker maker) {
  gProfilePairMaker = maker;
}

ChrelProfilePairMaker ChrelGetProfilePairMaker() {
  const ChrelProfilePairMaker installed = gProfilePairMaker.load();
  return installed ? installed : MakeOwnPair;
}

}  // namespace chrel
