// Making an engine transform from two profiles: each profile's step chain,
// the steps that connect their PCS encodings, whites and black points, and
// the simplified, compiled result. Live engine transforms stay in the
// context's list, so an identical request gets the same object back.
#pragma once

#include <cstdint>

#include "chrel/icc/icc_engine_step.h"

namespace chrel {

class ChrelGlobals;
class ChrelProfile;
class ChrelTransform;

struct ChrelEngineRequest {
  ChrelProfile* source = nullptr;
  ChrelProfile* destination = nullptr;  // null for links and abstracts
  int32_t intent = 0;                   // a ChrelIntent
  uint16_t sourceBlack = 0;  // black lightness, L* in units of 100/32768
  uint16_t destinationBlack = 0;
  uint8_t neutralFullK = 0;
  uint8_t preserveBlack = 0;
  uint8_t preservePrimaries = 0;
  uint8_t blackOnlyGray = 0;
  uint8_t precision = 0;
  uint8_t preferFloat = 0;
  uint8_t videoAdjust = 0;
  uint8_t evaluationOption = 0;  // run compression of the evaluation
  // The context's over-range option, filled by the core's make-transform
  // entry point: float input keeps values outside 0..1.
  uint8_t overRange = 0;
};

// A new reference to the transform for the request (a cached one when an
// equal request is live); without a destination a device profile's
// transform ends in its connection space. 'bPro' for a profile pair that
// cannot be joined.
[[nodiscard]] ChrelTransform* MakeEngineTransform(
    ChrelGlobals* context, const ChrelEngineRequest& request);

// Drops identities and merges neighbours until nothing changes; a grey
// input is then resampled unless `keepGray`. `chain` may become null.
void SimplifyChain(ICCEngineStep*& chain, uint32_t inSpace, uint32_t outSpace,
                   bool keepGray);

// Replaces a chain from grey by 2049-entry curves sampled from it: one
// curve and a channel copy when every output follows channel 0.
void ResampleGrayChain(ICCEngineStep*& chain, uint32_t outSpace);

// The destination chain of a grey-to-CMYK transform that prints with black
// ink alone: from PCS XYZ (the destination's illuminant as white) to the
// black level of equal luminance. Sets the destination's black lightness
// (that of full black ink) and PCS. 'bPro' unless grey to a CMYK profile
// with a Lab or XYZ PCS.
[[nodiscard]] ICCEngineStep* BuildGrayToKOnlyChain(
    uint16_t& destinationBlack, uint32_t& destinationPCS, ChrelProfile& source,
    ChrelProfile& destination, int32_t intent, int32_t destinationWhite[3],
    bool precision);

// The profiles the video adjustment routes through ("r7hf" and "sRGB"),
// one reference for the caller: the built-in table unless a host installs
// another source (null restores the table).
using ChrelBuiltInProfileSource = ChrelProfile* (*)(ChrelGlobals* context,
                                                    uint32_t code);
void ChrelSetBuiltInProfileSource(ChrelBuiltInProfileSource source);

}  // namespace chrel
