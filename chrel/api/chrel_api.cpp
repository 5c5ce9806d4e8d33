/*
 * Creates, checks and disposes of engine contexts, and gives access to their options, cache and
 * object reference counts. Creation and disposal catch exceptions themselves, since a context does
 * not exist yet or is about to go. Calls on a live context hand their work to ChrelEntry as a
 * lambda, with a second lambda that zeroes the result where there is one. A context has to be
 * created before the other calls can use it, and it is the last thing to be disposed of.
 */
#include "chrel/api/chrel_api.h"

#include <cstdlib>

#include "chrel/api/chrel_entry.h"
#include "chrel/core/chrel_globals.h"
#include "chrel/core/chrel_pooled.h"
#include "chrel/kernels/chrel_kernel_suite.h"
#include "chrel/optimized/chrel_optimize.h"

namespace chrel {

namespace {

void* RuntimeAllocate(size_t byteCount, void*) {
  return std::malloc(byteCount);
}
void RuntimeFree(void* block, void*) { std::free(block); }

// Clears *out before anything else can fail and sets it only at the end, so a caller never sees a
// half-built context.
uint32_t CreateGlobals(ChrelGlobals** out, const ChrelClientInfo* info,
                       bool selfTest) {
  if (!out) return kChrelBadParameter;
  *out = nullptr;
  // Tested first because the steps below report their failures by throwing.
  if (selfTest && ChrelCheckExceptions() != 0) return kChrelGeneralFailure;
  ChrelClientInfo copy;
  copy.version = kChrelClientInfoVersion2;
  if (info) {
    if (info->version != kChrelClientInfoVersion1 &&
        info->version != kChrelClientInfoVersion2)
      return kChrelBadVersion;
    ChrelCopyClientInfo(*info, info->version, copy);
    // Set again after the copy, so the context gets a version 2 record even from a version 1
    // caller.
    copy.version = kChrelClientInfoVersion2;
  }
  // The three fields are replaced together: a caller's free function must not receive blocks that
  // came from malloc.
  if (!copy.allocate) {
    copy.allocate = RuntimeAllocate;
    copy.free = RuntimeFree;
    copy.userData = nullptr;
  } else if (!copy.free) {
    return kChrelBadParameter;  // a block could never be given back
  }
  ChrelGlobals* context = nullptr;
  try {
    const ChrelAllocator allocator{copy.allocate, copy.free, copy.userData};
    // The context itself comes from the client's allocator. If the constructor throws, context is
    // still null and the delete below does nothing; if a later step throws, the delete removes the
    // finished context.
    context = new (allocator) ChrelGlobals(copy);
    context->MakeWorkerState();
    ChrelEnsureKernelSuite();
    ChrelInstallOptimizedFactory();
  } catch (const ChrelException& e) {
    delete context;
    return e.Code();
  } catch (...) {
    delete context;
    return kChrelGeneralFailure;
  }
  *out = context;
  return kChrelOK;
}

}  // namespace

uint32_t ChrelInitClientInfo(ChrelClientInfo* info, uint32_t version) {
  if (!info) return kChrelBadParameter;
  if (version != kChrelClientInfoVersion1 &&
      version != kChrelClientInfoVersion2)
    return kChrelBadVersion;
  // Reached only after both checks, so a refused call leaves the caller's record untouched.
  ChrelClientInfo zero;
  zero.version = version;
  ChrelCopyClientInfo(zero, version, *info);
  return kChrelOK;
}

uint32_t ChrelCreateGlobals(ChrelGlobals** context,
                            const ChrelClientInfo* info) {
  return CreateGlobals(context, info, true);
}

uint32_t ChrelCreateGlobalsNoCheck(ChrelGlobals** context,
                                   const ChrelClientInfo* info) {
  return CreateGlobals(context, info, false);
}

uint32_t ChrelDisposeGlobals(ChrelGlobals* context) {
  try {
    // Checked before the delete, so a bad pointer gives a status instead of being freed.
    ChrelCheckGlobals(context);
    delete context;
    return kChrelOK;
  } catch (const ChrelException& e) {
    return e.Code();
  } catch (...) {
    return kChrelGeneralFailure;
  }
}

uint32_t ChrelValidateGlobals(const void* context) {
  try {
    ChrelCheckGlobals(context);
    return kChrelOK;
  } catch (const ChrelException& e) {
    return e.Code();
  }
}

uint32_t ChrelGetOption(ChrelGlobals* context, uint32_t code, uint32_t* value) {
  return ChrelEntry(
      context,
      [&] {
        // The lookup runs even when value is null, so the call can be used for its status alone.
        const uint32_t v = ChrelGetOptionValue(context->Options(), code);
        if (value) *value = v;
      },
      [&] {
        if (value) *value = 0;
      });
}

uint32_t ChrelSetOption(ChrelGlobals* context, uint32_t code, uint32_t value) {
  return ChrelEntry(context, [&] {
    ChrelSetOptionValue(*context, context->Options(), code, value);
  });
}

uint32_t ChrelPurgeCache(ChrelGlobals* context, uint32_t wanted,
                         uint32_t* freed) {
  return ChrelEntry(
      context,
      [&] {
        const uint32_t total = ChrelPurge(*context, wanted);
        if (freed) *freed = total;
      },
      [&] {
        if (freed) *freed = 0;
      });
}

uint32_t ChrelRetainPooled(ChrelGlobals* context, ChrelPooled* object) {
  // The object is checked against this context before its count changes.
  return ChrelEntry(context,
                    [&] { ChrelCheckedObject(object, context)->Retain(); });
}

uint32_t ChrelReleasePooled(ChrelGlobals* context, ChrelPooled* object) {
  return ChrelEntry(context,
                    [&] { ChrelCheckedObject(object, context)->Release(); });
}

}  // namespace chrel
