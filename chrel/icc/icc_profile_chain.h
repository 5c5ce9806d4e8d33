// Building the step chain of one profile, used in one direction for one
// rendering intent: the tag is chosen, its curves, matrices and tables are
// read into steps, and linear steps translate between the tag's own PCS
// encoding and the engine's (XYZ times 32768/65535; Lab as L/100,
// (a + 128)/256, (b + 128)/256). Every read goes through a tag stream
// bounded by the tag's size, so bad tags give 'bPro', never a stray read.
#pragma once

#include <cstdint>

#include "chrel/icc/icc_engine_step.h"
#include "chrel/icc/icc_step_1d_table.h"

namespace chrel {

class ChrelProfile;

// The chain of a profile (owned by the caller). `pcsOut` gets the PCS field
// (a link's output space), `whiteOut` the header illuminant.
ICCEngineStep* BuildProfileChain(ChrelProfile& profile, int32_t direction,
                                 int32_t intent, uint32_t& pcsOut,
                                 int32_t whiteOut[3], bool neutralFullK,
                                 bool precision, bool preferFloat,
                                 uint16_t blackLightness);

// The steps of an "mft1", "mft2", "mAB " or "mBA " tag at
// [tagOffset, tagOffset + tagSize) of the profile.
ICCEngineStep* BuildLutChain(ChrelProfile& profile, uint32_t tagOffset,
                             uint32_t tagSize, uint32_t inSpace,
                             uint32_t outSpace, const int32_t white[3],
                             bool inputIsPCS, bool outputIsPCS,
                             bool neutralFullK, bool precision,
                             uint16_t blackLightness);
// The steps of an "mpet" tag.
ICCEngineStep* BuildMPEChain(ChrelProfile& profile, uint32_t tagOffset,
                             uint32_t tagSize, uint32_t inSpace,
                             uint32_t outSpace, bool inputIsPCS,
                             bool outputIsPCS);

// A "curv" or "para" element at `offset`; `size` gives the bytes available
// and returns the element's size.
ICCStep1DTable* ReadCurveElement(ChrelProfile& profile, uint32_t offset,
                                 uint32_t& size, uint32_t channel,
                                 bool precision, bool notAfterTable);
ICCStep1DTable* ReadTRCTag(ChrelProfile& profile, uint32_t offset,
                           uint32_t size, uint32_t channel, bool precision);
ICCStep1DTable* ReadLut8Curve(ChrelProfile& profile, uint32_t offset,
                              uint32_t size, uint32_t channel, bool precision);
ICCStep1DTable* ReadLut16Curve(ChrelProfile& profile, uint32_t offset,
                               uint32_t size, uint32_t channel,
                               uint32_t entries, bool precision);

// Curve makers; the flag is the precision flag.
ICCStepSmall1DTable* MakeEmptyCurve(ChrelGlobals* context, uint32_t channel,
                                    ICCCurveType type);
ICCStepSmall1DTable* MakeInvertedRamp(ChrelGlobals* context, uint32_t channel,
                                      bool precision);
ICCStepSmall1DTable* MakeScaledRamp(ChrelGlobals* context, uint32_t channel,
                                    double scale, bool precision);
ICCStepSmall1DTable* MakeType1Curve(ChrelGlobals* context, uint32_t channel,
                                    double gamma, double a, double b,
                                    bool precision, bool notAfterTable);
ICCStepSmall1DTable* MakeType3Curve(ChrelGlobals* context, uint32_t channel,
                                    double gamma, double a, double b, double c,
                                    double d, bool precision,
                                    bool notAfterTable);
ICCStep1DTable* MakeCurveFromSamples(ChrelGlobals* context, uint32_t channel,
                                     uint32_t count, const uint16_t* samples,
                                     bool precision);
ICCStepSmall1DTable* MakeLabToRealCurve(ChrelGlobals* context, uint32_t channel,
                                        bool precision);
ICCStepSmall1DTable* MakeRealToLabCurve(ChrelGlobals* context, uint32_t channel,
                                        bool precision);
ICCStepSmall1DTable* MakeSRGBCurve(ChrelGlobals* context, uint32_t channel,
                                   bool precision);
ICCStepSmall1DTable* MakeRec709Curve(ChrelGlobals* context, uint32_t channel,
                                     bool precision);

}  // namespace chrel
