// The colour engine's flat interface: plain functions that take the context
// first, return a four-character status (0 for success) and hand results
// back through out-pointers. No exception leaves them; each runs under the
// context's lock.
#pragma once

#include <cstdint>

#include "chrel/core/chrel_status.h"

namespace chrel {

class ChrelGlobals;
class ChrelPooled;

// Zeroes a version 1 or 2 record and stores the version; 'parm' for null,
// 'ver ' for another version.
uint32_t ChrelInitClientInfo(ChrelClientInfo* info, uint32_t version);

// Makes a context; null info takes every default (the C runtime's
// allocator). The first form first tests that exceptions work.
uint32_t ChrelCreateGlobals(ChrelGlobals** context,
                            const ChrelClientInfo* info);
uint32_t ChrelCreateGlobalsNoCheck(ChrelGlobals** context,
                                   const ChrelClientInfo* info);
// Deletes the context and every object still alive in it.
uint32_t ChrelDisposeGlobals(ChrelGlobals* context);
// 0 when `context` is a live context.
uint32_t ChrelValidateGlobals(const void* context);

uint32_t ChrelGetOption(ChrelGlobals* context, uint32_t code, uint32_t* value);
uint32_t ChrelSetOption(ChrelGlobals* context, uint32_t code, uint32_t value);

// Unloads cached data oldest first until `wanted` bytes (0: all) are freed.
uint32_t ChrelPurgeCache(ChrelGlobals* context, uint32_t wanted,
                         uint32_t* freed);

uint32_t ChrelRetainPooled(ChrelGlobals* context, ChrelPooled* object);
uint32_t ChrelReleasePooled(ChrelGlobals* context, ChrelPooled* object);

}  // namespace chrel
