// PostScript colour-rendering dictionaries (ColorRenderingType 1): a
// profile's PCS-to-device chain written as the encode procedures, matrices
// and render table that take CIE XYZ to device colours, with the Bradford
// cone space for the white and black adjustment.
#pragma once

#include <cstdint>

#include "chrel/icc/icc_decomposed_chain.h"

namespace chrel {

class ChrelPSBuffer;
class ChrelProfile;

// Moves the slots into the CRD's shape; 'bPro' for a chain with matrix B.
void PrepareCRD(ICCDecomposedChain& d);
// A grey chain sampled on 257 neutral Lab colours into one curve on L*.
void MakeGrayCRDCurve(ICCDecomposedChain& d);
void WriteCRD(ICCDecomposedChain& d, ChrelProfile& profile, int32_t intent,
              uint16_t blackLightness, ChrelPSBuffer& out);

// Intent -1: the header's. 'bPro' for unsupported classes and spaces.
void ChrelMakePostScriptCRD(ChrelProfile& profile, int32_t intent,
                            ChrelPSBuffer& out);

}  // namespace chrel
