// The common shape of every flat entry point: check the context, take its
// lock, run the work, and turn what is thrown into a status.
#pragma once

#include <mutex>

#include "chrel/core/chrel_globals.h"
#include "chrel/core/chrel_status.h"

namespace chrel {

// Runs `work` under the lock of `context` (checked first). A ChrelException
// gives its code after `reset` has cleared the out-parameters; anything
// else gives 'gen '.
template <class Work, class Reset>
uint32_t ChrelEntry(ChrelGlobals* context, Work&& work, Reset&& reset) {
  try {
    ChrelCheckGlobals(context);
    std::lock_guard<std::recursive_mutex> guard(context->Lock());
    work();
    return kChrelOK;
  } catch (const ChrelException& e) {
    reset();
    return e.Code();
  } catch (...) {
    reset();
    return kChrelGeneralFailure;
  }
}

template <class Work>
uint32_t ChrelEntry(ChrelGlobals* context, Work&& work) {
  return ChrelEntry(context, static_cast<Work&&>(work), [] {});
}

// An entry point with one out-value: null is refused before any work, and
// the value is `failed` before the call and whenever it fails.
template <class T, class Work>
uint32_t ChrelValueEntry(ChrelGlobals* context, T* out, T failed, Work&& work) {
  if (!out) return kChrelBadParameter;
  *out = failed;
  return ChrelEntry(
      context, [&] { *out = work(); }, [&] { *out = failed; });
}

// The same with two out-values of which either may be null, not both;
// work(first, second) fills the ones given.
template <class T, class Work>
uint32_t ChrelPairEntry(ChrelGlobals* context, T* first, T* second,
                        Work&& work) {
  if (!first && !second) return kChrelBadParameter;
  auto reset = [&] {
    if (first) *first = T();
    if (second) *second = T();
  };
  reset();
  return ChrelEntry(
      context, [&] { work(first, second); }, reset);
}

}  // namespace chrel
