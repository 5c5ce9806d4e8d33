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

}  // namespace chrel
