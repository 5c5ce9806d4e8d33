/*
 * Stands stable objects in front of transforms that may be exchanged later. A wrapper forwards
 * evaluation, locking and queries to the transform it holds, while clients keep their pointer to
 * the wrapper. The two find functions search the context's registries and share an existing
 * wrapper before making a new one. When the chosen engine changes, the rebuild makes new
 * transforms from what the wrappers remember, the profile pair or the unoptimised transform, and
 * swaps them in through Replace, binary wrappers before optimised ones.
 */
#include "chrel/transforms/chrel_wrapper_transforms.h"

#include <vector>

#include "chrel/core/chrel_engine_list.h"
#include "chrel/core/chrel_globals.h"
#include "chrel/core/chrel_status.h"
#include "chrel/transforms/chrel_transform_hooks.h"

namespace chrel {

namespace {

// Clearing the pointer makes a second release harmless: a derived destructor runs the whole
// ReleaseChildren chain, and the base destructor then runs its part again and finds null.
template <class T>
void ReleasePart(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

}  // namespace

// ---------------------------------------------------------------- wrapper

ChrelWrapperTransform::ChrelWrapperTransform(ChrelGlobals* context,
                                             ChrelPooled** registry,
                                             ChrelTransform& wrapped)
    : ChrelTransform(context, registry, wrapped.Kind(), wrapped.SourceSpace(),
                     wrapped.DestinationSpace(), wrapped.SourceFlatXYZ(),
                     wrapped.DestinationFlatXYZ(), wrapped.EightBit()),
      fWrapped(&wrapped) {
  // fWrapped is a plain pointer, so this reference keeps the wrapped transform alive until
  // ReleaseChildren or Replace gives it up.
  wrapped.Retain();
  // Overrides what the base constructor derived from the spaces, so the wrapper reports the
  // wrapped transform's first layouts; the remaining slots are marked empty.
  fNativeSource[0] = wrapped.NativeSource(0);
  fNativeSource[1] = wrapped.NativeSource(1);
  fNativeSource[2] = kChrelNoLayout;
  fNativeDest[0] = wrapped.NativeDest(0);
  fNativeDest[1] = kChrelNoLayout;
}

ChrelWrapperTransform::~ChrelWrapperTransform() {
  ChrelWrapperTransform::ReleaseChildren();
}

void ChrelWrapperTransform::CheckOwner() { ChrelCheckObject(fWrapped, fOwner); }

void ChrelWrapperTransform::ReleaseChildren() { ReleasePart(fWrapped); }

// Takes exactly one lock of the wrapped transform, which Unload gives back; Replace moves that one
// lock when it swaps transforms.
void ChrelWrapperTransform::Load() { fWrapped->Lock(); }

void ChrelWrapperTransform::Unload() { fWrapped->Unlock(); }

uint32_t ChrelWrapperTransform::InputChannels() {
  return fWrapped->InputChannels();
}

// Hands the client buffers on untouched, so any layout conversion and chunking happens once,
// inside the wrapped transform.
void ChrelWrapperTransform::TransformBuffers(const ChrelBufferDesc& source,
                                             const ChrelBufferDesc& destination,
                                             uint32_t rows, uint32_t columns,
                                             bool dither,
                                             ChrelEvalContext& context) {
  fWrapped->TransformBuffers(source, destination, rows, columns, dither,
                             context);
}

bool ChrelWrapperTransform::IsContinuous() { return fWrapped->IsContinuous(); }

bool ChrelWrapperTransform::CanOptimize() { return fWrapped->CanOptimize(); }

// Both paths give the caller a reference of its own. The first goes straight to the wrapped
// transform, so the result does not depend on this wrapper and does not follow a later Replace.
ChrelTransform* ChrelWrapperTransform::MakeOptimized(uint32_t mode) {
  if (CanOptimize()) return fWrapped->MakeOptimized(mode);
  Retain();
  return this;
}

bool ChrelWrapperTransform::GetXYZToRGBMatrix(ChrelXYZToRGBForm& form) {
  return fWrapped->GetXYZToRGBMatrix(form);
}

bool ChrelWrapperTransform::GetRGBToXYZMatrix(ChrelRGBToXYZForm& form) {
  return fWrapped->GetRGBToXYZMatrix(form);
}

bool ChrelWrapperTransform::GetRGBToRGBMatrix(ChrelRGBToRGBForm& form) {
  return fWrapped->GetRGBToRGBMatrix(form);
}

bool ChrelWrapperTransform::GetXYZMatrix(ChrelXYZMatrix& matrix) {
  return fWrapped->GetXYZMatrix(matrix);
}

bool ChrelWrapperTransform::HasPurgeableData() {
  return fWrapped->HasPurgeableData();
}

bool ChrelWrapperTransform::CanRunInParallel() {
  return fWrapped->CanRunInParallel();
}

// Takes over the caller's reference to fresh, which must not be null because the forwarding
// methods use fWrapped unchecked.
void ChrelWrapperTransform::Replace(ChrelTransform* fresh) {
  ChrelRef<ChrelTransform> hold(fresh);
  // A locked wrapper holds one lock of what it stands for.
  if (LockCount() > 0) {
    // The new lock comes before the old one is dropped: if Lock throws, the wrapper still holds
    // its old transform, locked as before, and if fresh is the transform already held, its lock
    // count does not touch zero.
    fresh->Lock();
    fWrapped->Unlock();
  }
  // The old transform is released last, when fWrapped no longer points at it, since this may be
  // its final reference.
  ChrelTransform* old = fWrapped;
  fWrapped = hold.Take();
  old->Release();
}

// ----------------------------------------------------------------- binary

ChrelBinaryWrapper::ChrelBinaryWrapper(ChrelGlobals* context,
                                       ChrelTransform& wrapped,
                                       const ChrelBinaryKey& key)
    : ChrelWrapperTransform(context, &context->fBinaryWrappers, wrapped),
      fKey(key) {
  // The key's kind follows the wrapped transform, whatever the caller put there. Copying the key
  // copied only profile pointers, so the references are taken here and dropped in ReleaseChildren.
  fKey.kind = wrapped.Kind();
  if (fKey.sourceProfile) fKey.sourceProfile->Retain();
  if (fKey.destinationProfile) fKey.destinationProfile->Retain();
}

ChrelBinaryWrapper::~ChrelBinaryWrapper() {
  ChrelBinaryWrapper::ReleaseChildren();
}

void ChrelBinaryWrapper::CheckOwner() {
  ChrelWrapperTransform::CheckOwner();
  // Either profile may be absent, as the destination is for a transform to the connection space,
  // so each is checked only when set.
  if (fKey.sourceProfile) ChrelCheckObject(fKey.sourceProfile, fOwner);
  if (fKey.destinationProfile)
    ChrelCheckObject(fKey.destinationProfile, fOwner);
}

void ChrelBinaryWrapper::ReleaseChildren() {
  ChrelWrapperTransform::ReleaseChildren();
  ReleasePart(fKey.sourceProfile);
  ReleasePart(fKey.destinationProfile);
}

// -------------------------------------------------------------- optimised

ChrelOptimizedWrapper::ChrelOptimizedWrapper(ChrelGlobals* context,
                                             ChrelTransform& optimized,
                                             ChrelTransform& unoptimized,
                                             uint32_t mode)
    : ChrelWrapperTransform(context, &context->fOptimizedWrappers, optimized),
      fMode(mode),
      fUnoptimized(&unoptimized) {
  // Kept beside the fast form because a rebuild has to call MakeOptimized on the original again.
  unoptimized.Retain();
}

ChrelOptimizedWrapper::~ChrelOptimizedWrapper() {
  ChrelOptimizedWrapper::ReleaseChildren();
}

void ChrelOptimizedWrapper::CheckOwner() {
  ChrelWrapperTransform::CheckOwner();
  ChrelCheckObject(fUnoptimized, fOwner);
}

void ChrelOptimizedWrapper::ReleaseChildren() {
  ChrelWrapperTransform::ReleaseChildren();
  ReleasePart(fUnoptimized);
}

// ------------------------------------------------------------- registries

ChrelTransform* ChrelFindBinaryWrapper(ChrelTransform& transform,
                                       const ChrelBinaryKey& key) {
  // Profiles are compared by address. That is sound because each wrapper retains its profiles, so
  // an address in a live key cannot have been reused for another profile.
  ChrelGlobals* context = transform.Owner();
  for (ChrelPooled* p = context->fBinaryWrappers; p; p = p->NextOfKind()) {
    auto* w = static_cast<ChrelBinaryWrapper*>(p);
    const ChrelBinaryKey& k = w->Key();
    if (k.sourceProfile == key.sourceProfile &&
        k.destinationProfile == key.destinationProfile &&
        k.intent == key.intent &&
        k.blackPointCompensation == key.blackPointCompensation &&
        k.engine == key.engine && k.matcher == key.matcher &&
        w->Kind() == key.kind) {
      // On a hit the transform passed in is ignored: the caller shares the one this wrapper
      // already holds and still owns its own reference to the argument.
      w->Retain();
      return w;
    }
  }
  ChrelBinaryKey made = key;
  made.kind = transform.Kind();
  return new (context->Allocator())
      ChrelBinaryWrapper(context, transform, made);
}

ChrelTransform* ChrelFindOptimizedWrapper(ChrelTransform& optimized,
                                          ChrelTransform& unoptimized,
                                          uint32_t mode) {
  ChrelGlobals* context = unoptimized.Owner();
  for (ChrelPooled* p = context->fOptimizedWrappers; p; p = p->NextOfKind()) {
    auto* w = static_cast<ChrelOptimizedWrapper*>(p);
    // The original's identity and the mode form the whole key; the optimized argument matters only
    // when a new wrapper is made.
    if (w->Mode() == mode && w->Unoptimized() == &unoptimized) {
      w->Retain();
      return w;
    }
  }
  return new (context->Allocator())
      ChrelOptimizedWrapper(context, optimized, unoptimized, mode);
}

void ChrelRebuildWrappers(ChrelGlobals* context, ChrelRebuildProgress progress,
                          void* userData) {
  uint32_t engine = context->Options().engine;
  uint32_t matcher = context->Options().matcher;
  (void)ChrelResolveEngine(context, engine, matcher);  // unknown: the own

  const ChrelProfilePairMaker maker = ChrelGetProfilePairMaker();
  // Bookkeeping in the caller's memory, as all of the engine's.
  const ChrelStdAllocator<ChrelBinaryWrapper*> staleMemory(
      &context->Allocator());
  std::vector<ChrelBinaryWrapper*, ChrelStdAllocator<ChrelBinaryWrapper*>>
      stale(staleMemory);
  // Both registries are walked to the end before anything is replaced: the total must be known for
  // the first progress call, and making or releasing transforms can change the lists.
  for (ChrelPooled* p = context->fBinaryWrappers; p; p = p->NextOfKind()) {
    auto* w = static_cast<ChrelBinaryWrapper*>(p);
    if (w->Key().engine != engine || w->Key().matcher != matcher)
      stale.push_back(w);
  }
  // Oldest first: the registry lists the newest first.
  const ChrelStdAllocator<ChrelOptimizedWrapper*> optimizedMemory(
      &context->Allocator());
  std::vector<ChrelOptimizedWrapper*, ChrelStdAllocator<ChrelOptimizedWrapper*>>
      optimized(optimizedMemory);
  // Inserting at the front reverses the order: a registry of C, B, A gives A, B, C. An original
  // that itself relies on a fast wrapper relies on an older one, which is thus renewed first.
  for (ChrelPooled* p = context->fOptimizedWrappers; p; p = p->NextOfKind())
    optimized.insert(optimized.begin(), static_cast<ChrelOptimizedWrapper*>(p));

  const uint32_t total = uint32_t(stale.size() + optimized.size());
  uint32_t index = 0;
  // Reports before the work, so with 2 stale and 3 optimised wrappers progress sees index 0 to 4
  // of 5. A zero answer aborts by exception: wrappers already done keep their new transforms, the
  // others their old ones.
  const auto step = [&] {
    if (progress && progress(index, total, userData) == 0)
      ThrowChrelException(kChrelAborted);
    ++index;
  };
  // Binary wrappers go first because an optimised wrapper's original may be one of them, and its
  // MakeOptimized must reach the new transform.
  for (ChrelBinaryWrapper* w : stale) {
    step();
    ChrelProfilePairRequest request;
    request.sourceProfile = w->Key().sourceProfile;
    request.destinationProfile = w->Key().destinationProfile;
    request.intent = w->Key().intent;
    request.blackPointCompensation = w->Key().blackPointCompensation;
    request.kind = w->Key().kind;
    request.engine = engine;
    request.matcher = matcher;
    request.runLengthCache = true;
    w->Replace(maker(context, request));
    // The key changes only after the swap. If the maker throws or progress aborts earlier, the
    // wrapper still names its old engine and the next rebuild picks it up again.
    w->SetEngine(engine, matcher);
  }
  for (ChrelOptimizedWrapper* w : optimized) {
    step();
    // MakeOptimized may return the original itself with one more reference; the wrapper then
    // simply stands for the plain transform.
    w->Replace(w->Unoptimized()->MakeOptimized(w->Mode()));
  }
}

}  // namespace chrel
