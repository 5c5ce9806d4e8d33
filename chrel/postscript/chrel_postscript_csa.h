// PostScript colour-space arrays (CSA) and colour-rendering dictionaries
// (CRD) written from a profile's step chain, sorted into the fixed slots of
// a decomposed chain and reshaped to the PostScript model. The procedure
// pieces write one key each (Range, Decode, Encode, Matrix).
#pragma once

#include <cstdint>

#include "chrel/icc/chrel_matrix.h"
#include "chrel/icc/icc_decomposed_chain.h"

namespace chrel {

class ChrelPSBuffer;
class ChrelProfile;
class ICCStep1DTable;
class ICCStep3by4Matrix;

void WritePSDecodeRange(ChrelPSBuffer& out, const char* names,
                        const double* offsets, const double* scales);
void WritePSDecode(ChrelPSBuffer& out, const char* names, const double* offsets,
                   const double* scales, ICCStep1DTable* const* curves);
void WritePSEncodeRange(ChrelPSBuffer& out, const char* names,
                        const double* offsets);
void WritePSEncode(ChrelPSBuffer& out, const char* names,
                   ICCStep1DTable* const* curves, const double* offsets);
void WritePSMatrix(ChrelPSBuffer& out, const char* names,
                   const ChrelMatrix3by4& matrix);
void WritePSMatrixLMN(ChrelPSBuffer& out, double a, double b, double c);
void MatrixOffsets(const ChrelMatrix3by4& matrix, double out[3]);
// 'bPro' for a singular matrix.
void InverseMatrixOffsets(const ChrelMatrix3by4& matrix, double out[3]);
// 'bPro' for an intent outside 0..3.
void WritePSProfileInfo(ChrelProfile& profile, int32_t intent,
                        ChrelPSBuffer& out);

// Moves the slots into the CSA's shape. Chains with a table are not
// written yet ('uPro').
void PrepareCSA(ICCDecomposedChain& d);
// Makes every curve increasing, folding the flip into a neighbour.
void MakeCurvesIncreasing(ICCDecomposedChain& d);
void WriteCSA(ICCDecomposedChain& d, ChrelProfile& profile, int32_t intent,
              uint16_t blackLightness, ChrelPSBuffer& out);

// Intent -1: the header's. 'bPro' for unsupported classes and spaces.
void ChrelMakePostScriptCSA(ChrelProfile& profile, int32_t intent,
                            ChrelPSBuffer& out);

}  // namespace chrel
