// The ready-made sub-chains that join profiles whose connection spaces
// differ or that need a white-point or black-point adjustment, and the
// companding curves they are built from. Chains carry XYZ and Lab in 0..1:
//   PCS XYZ                   X, Y, Z times 32768/65535
//   relative XYZ              X/Xw etc. times 0.375 (white at 0.375)
//   L*-encoded XYZ            L*(relative component) / 160
//   working Lab               L*/100, a*/256 + 0.5, b*/256 + 0.5
//   compressed relative XYZ   0.125 + 0.25 X/Xw
//   compressed L*-encoded     0.25 + L*(r)/400
// Whites are three s15Fixed16 values. Each sub-chain is returned as its
// first step with the rest appended; matrices use the caller's float mode
// and curves get it as their extended flag.
#pragma once

#include <cstdint>

#include "chrel/icc/icc_step_1d_table.h"

namespace chrel {

class ICCStep3by4Matrix;

ICCStepSmall1DTable* MakeLStarToXYZCurve(ChrelGlobals* context,
                                         uint32_t channel, bool extended);
ICCStepSmall1DTable* MakeXYZToLStarCurve(ChrelGlobals* context,
                                         uint32_t channel, bool extended);
ICCStepSmall1DTable* MakeCompressedLStarToXYZCurve(ChrelGlobals* context,
                                                   uint32_t channel,
                                                   bool extended);
ICCStepSmall1DTable* MakeCompressedXYZToLStarCurve(ChrelGlobals* context,
                                                   uint32_t channel,
                                                   bool extended);

// Working Lab to PCS XYZ and back; 'bPro' for a white component outside
// 1 .. 131071.
ICCEngineStep* MakeLabToXYZChain(const int32_t white[3], ChrelGlobals* context,
                                 bool floatMode);
ICCEngineStep* MakeXYZToLabChain(ChrelGlobals* context, const int32_t white[3],
                                 bool floatMode);
// Destination over source white per component; 'bPro' for a component
// not above 0.
ICCStep3by4Matrix* MakeWhiteScaleMatrix(const int32_t sourceWhite[3],
                                        const int32_t destinationWhite[3],
                                        ChrelGlobals* context, bool floatMode);
// On relative XYZ: a black at lightness B goes to lightness A, the white
// stays. Lightness in units of 100/32768.
ICCStep3by4Matrix* MakeBlackPointScaleMatrix(uint16_t a, ChrelGlobals* context,
                                             uint16_t b, bool floatMode);
ICCStep3by4Matrix* MakeXYZToCompressedXYZMatrix(const int32_t white[3],
                                                ChrelGlobals* context,
                                                bool floatMode);
ICCStep3by4Matrix* MakeCompressedXYZToXYZMatrix(const int32_t white[3],
                                                ChrelGlobals* context,
                                                bool floatMode);
ICCEngineStep* MakeLabToCompressedXYZChain(ChrelGlobals* context,
                                           bool floatMode);
ICCEngineStep* MakeCompressedXYZToLabChain(ChrelGlobals* context,
                                           bool floatMode);

}  // namespace chrel
