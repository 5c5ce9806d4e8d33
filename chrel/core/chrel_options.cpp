/*
 * Maps four-character option codes to fields of an option block, or to actions on the context.
 * Setting and getting both try the flag table first and then a switch for the remaining codes.
 * Per-call lists go through the same setter, one pair at a time. Worker and kernel options leave
 * nothing in the block, so they can be set but not read back.
 */
#include "chrel/core/chrel_options.h"

#include "chrel/core/chrel_engine_list.h"
#include "chrel/core/chrel_globals.h"
#include "chrel/kernels/chrel_kernel_suite.h"

namespace chrel {

namespace {

// The first letter is in the high byte: 0x656E is 'e' then 'n'. Bits above the low 16 are not
// looked at, and the caller's cast drops them.
bool BothBytesIn(uint32_t value, char low, char high) {
  const uint8_t first = uint8_t(value >> 8);
  const uint8_t second = uint8_t(value);
  return first >= low && first <= high && second >= low && second <= high;
}

// The byte flags, stored as 0 or 1.
bool* FlagOf(ChrelOptionBlock& block, uint32_t code) {
  // Null tells the setter and the getter that the code is not a flag, and they go on to their own
  // switch.
  switch (code) {
    case kChrelOptionBlackPointCompensation:
      return &block.blackPointCompensation;
    case kChrelOptionKeepPreserve:
      return &block.keepPreserve;
    case kChrelOptionPpok:
      return &block.ppok;
    case kChrelOptionPall:
      return &block.pall;
    case kChrelOptionGrayToK:
      return &block.grayToK;
    case kChrelOptionOverRange:
      return &block.overRange;
    case kChrelOptionFppf:
      return &block.fppf;
    case kChrelOptionRender:
      return &block.render;
    case kChrelOptionDither8:
      return &block.dither8;
    case kChrelOptionResetDither:
      return &block.resetDither;
    case kChrelOptionRunLength:
      return &block.runLength;
    case kChrelOptionWrapperRegistry:
      return &block.wrapperRegistry;
    case kChrelOptionIncludeMPProfiles:
      return &block.includeMPProfiles;
    case kChrelOptionValidateMonitor:
      return &block.validateMonitor;
    case kChrelOptionXCMM:
      return &block.xCMM;
    default:
      return nullptr;
  }
}

void SetVersionBound(ChrelGlobals& context, uint8_t& bound, uint32_t value) {
  // Checked before the narrowing below, so that a value such as 258 is refused instead of being
  // stored as 2.
  if (value < 2 || value > 255) ThrowChrelException(kChrelBadParameter);
  // Setting a bound to its present value keeps the database and avoids making it again.
  if (bound != value) {
    bound = uint8_t(value);
    // The database was filtered by the old range.
    context.DiscardDatabase();
  }
}

}  // namespace

void ChrelSetOptionValue(ChrelGlobals& context, ChrelOptionBlock& block,
                         uint32_t code, uint32_t value) {
  // Any non-zero value counts as true, so a client that sets 5 reads back 1.
  if (bool* flag = FlagOf(block, code)) {
    *flag = value != 0;
    return;
  }
  switch (code) {
    case kChrelOptionLanguage:
      if (!BothBytesIn(value, 'a', 'z'))
        ThrowChrelException(kChrelBadParameter);
      block.language = uint16_t(value);
      return;
    case kChrelOptionCountry:
      if (!BothBytesIn(value, 'A', 'Z'))
        ThrowChrelException(kChrelBadParameter);
      block.country = uint16_t(value);
      return;
    case kChrelOptionOptimizeLevel:
      // Only the two ends are taken; values between 0 and 100 are refused.
      if (value != 0 && value != 100) ThrowChrelException(kChrelBadParameter);
      block.optimizeLevel = int32_t(value);
      return;
    case kChrelOptionEngine: {
      // The lookup works on local variables. Only its success matters here, and the client's own
      // code is what gets stored, so the getter returns exactly what was set.
      uint32_t engine = value;
      uint32_t matcher = 0;
      if (!ChrelResolveEngine(&context, engine, matcher))
        ThrowChrelException(kChrelUnknownEngine);
      block.engine = value;
      return;
    }
    case kChrelOptionMatcher:
      // Stored without a lookup, unlike the engine code above.
      block.matcher = value;
      return;
    case kChrelOptionCacheLimit:
      block.cacheLimit = value;
      return;
    case kChrelOptionMinVersion:
      SetVersionBound(context, block.minVersion, value);
      return;
    case kChrelOptionMaxVersion:
      SetVersionBound(context, block.maxVersion, value);
      return;
    case kChrelOptionMultiprocessing:
      // Acts at once on the context and stores nothing in the block.
      if (value != 0)
        context.MakeWorkerState();
      else
        context.DestroyWorkerState();
      return;
    case kChrelOptionProcessorKernels:
      // Workers may be reading the table.
      if (context.fKernelSwitchGuard != 0)
        ThrowChrelException(kChrelBadParameter);
      // Replaces the kernel choice for the whole engine, not for one block, which is why the guard
      // is tested first.
      ChrelInitKernelSuite(value != 0);
      return;
    // Accepted without effect, so setting it succeeds while reading it gives 'uOpt'.
    case kChrelOptionAccelerationLevel:
      return;
    default:
      ThrowChrelException(kChrelUnknownOption);
  }
}

uint32_t ChrelGetOptionValue(const ChrelOptionBlock& block, uint32_t code) {
  // The cast only lets FlagOf serve both directions; the flag is read and never written through
  // it.
  if (const bool* flag = FlagOf(const_cast<ChrelOptionBlock&>(block), code))
    return *flag ? 1 : 0;
  switch (code) {
    case kChrelOptionLanguage:
      return block.language;
    case kChrelOptionCountry:
      return block.country;
    case kChrelOptionOptimizeLevel:
      return uint32_t(block.optimizeLevel);
    case kChrelOptionEngine:
      return block.engine;
    case kChrelOptionMatcher:
      return block.matcher;
    case kChrelOptionCacheLimit:
      return block.cacheLimit;
    case kChrelOptionMinVersion:
      return block.minVersion;
    case kChrelOptionMaxVersion:
      return block.maxVersion;
    // 'MPS ', 'pOpt' and 'aLev' end here as well as codes that are wholly unknown.
    default:
      ThrowChrelException(kChrelUnknownOption);
  }
}

void ChrelApplyOptions(ChrelOptionBlock& block, ChrelGlobals& context,
                       const ChrelOptionList* list) {
  if (!list) return;
  // Later pairs override earlier ones with the same code. Pairs applied before a failure stay in
  // the block, so a caller that must keep its old values passes a copy.
  for (uint32_t i = 0; i < list->count; ++i) {
    try {
      ChrelSetOptionValue(context, block, list->pairs[i].code,
                          list->pairs[i].value);
    } catch (const ChrelException& e) {
      // Only an unknown option code is passed over. A bad value for a known code, or an engine
      // that cannot be found, still ends the call.
      if (e.Code() != kChrelUnknownOption) throw;
    }
  }
}

}  // namespace chrel
