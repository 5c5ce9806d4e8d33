// The context's option values by four-character code, their defaults, and
// the setter and getter shared by ChrelSetOption/ChrelGetOption and by the
// per-call option lists that transform-making entry points apply to a copy.
#pragma once

#include <cstdint>

#include "chrel/core/chrel_status.h"

namespace chrel {

class ChrelGlobals;

inline constexpr uint32_t kChrelOptionLanguage = ChrelFourCC("lang");
inline constexpr uint32_t kChrelOptionCountry = ChrelFourCC("ctry");
inline constexpr uint32_t kChrelOptionBlackPointCompensation =
    ChrelFourCC("kptc");
inline constexpr uint32_t kChrelOptionKeepPreserve = ChrelFourCC("kprs");
inline constexpr uint32_t kChrelOptionPpok = ChrelFourCC("ppok");
inline constexpr uint32_t kChrelOptionPall = ChrelFourCC("pall");
inline constexpr uint32_t kChrelOptionGrayToK = ChrelFourCC("gr2k");
inline constexpr uint32_t kChrelOptionOverRange = ChrelFourCC("ovrn");
inline constexpr uint32_t kChrelOptionFppf = ChrelFourCC("fppf");
inline constexpr uint32_t kChrelOptionRender = ChrelFourCC("rndr");
inline constexpr uint32_t kChrelOptionDither8 = ChrelFourCC("dth8");
inline constexpr uint32_t kChrelOptionResetDither = ChrelFourCC("RstD");
inline constexpr uint32_t kChrelOptionRunLength = ChrelFourCC("RLE ");
inline constexpr uint32_t kChrelOptionOptimizeLevel = ChrelFourCC("optL");
inline constexpr uint32_t kChrelOptionEngine = ChrelFourCC("CMS ");
inline constexpr uint32_t kChrelOptionMatcher = ChrelFourCC("CMM ");
inline constexpr uint32_t kChrelOptionWrapperRegistry = ChrelFourCC("SetE");
inline constexpr uint32_t kChrelOptionCacheLimit = ChrelFourCC("LCL ");
inline constexpr uint32_t kChrelOptionMinVersion = ChrelFourCC("minV");
inline constexpr uint32_t kChrelOptionMaxVersion = ChrelFourCC("maxV");
inline constexpr uint32_t kChrelOptionIncludeMPProfiles = ChrelFourCC("impp");
inline constexpr uint32_t kChrelOptionValidateMonitor = ChrelFourCC("vMon");
inline constexpr uint32_t kChrelOptionXCMM = ChrelFourCC("xCMM");
inline constexpr uint32_t kChrelOptionMultiprocessing = ChrelFourCC("MPS ");
inline constexpr uint32_t kChrelOptionProcessorKernels = ChrelFourCC("pOpt");
inline constexpr uint32_t kChrelOptionAccelerationLevel = ChrelFourCC("aLev");

struct ChrelOptionBlock {
  uint16_t language = 0x656E;           // "en", first letter high
  uint16_t country = 0x5553;            // "US"
  bool blackPointCompensation = false;  // 'kptc'
  bool keepPreserve = false;            // 'kprs'
  bool ppok = false;
  bool pall = false;
  bool grayToK = false;    // 'gr2k'
  bool overRange = false;  // 'ovrn'
  bool fppf = false;
  bool render = false;       // 'rndr'
  bool dither8 = false;      // 'dth8'
  bool resetDither = false;  // 'RstD'
  bool runLength = true;     // 'RLE '
  int32_t optimizeLevel = 0;
  uint32_t engine = 0;            // 'CMS ': 0 is the engine's own
  uint32_t matcher = 0;           // 'CMM '
  bool wrapperRegistry = false;   // 'SetE'
  uint32_t cacheLimit = 0x80000;  // 'LCL ' in bytes
  uint8_t minVersion = 2;
  uint8_t maxVersion = 4;
  bool includeMPProfiles = false;  // 'impp'
  bool validateMonitor = true;     // 'vMon'
  bool xCMM = false;
};

// Sets one option in `block`. Options whose effect lies on the context
// ('MPS ', 'pOpt', 'minV'/'maxV' discarding the database, the 'CMS '
// lookup) act on `context` even when `block` is a per-call copy.
// Throws 'parm', 'uCMS' or 'uOpt'.
void ChrelSetOptionValue(ChrelGlobals& context, ChrelOptionBlock& block,
                         uint32_t code, uint32_t value);

// Reads one stored option; 'uOpt' for codes that are not stored.
[[nodiscard]] uint32_t ChrelGetOptionValue(const ChrelOptionBlock& block,
                                           uint32_t code);

// Applies a per-call list to `block` in order: unknown codes are skipped,
// any other failure is thrown. A null list does nothing.
void ChrelApplyOptions(ChrelOptionBlock& block, ChrelGlobals& context,
                       const ChrelOptionList* list);

}  // namespace chrel
