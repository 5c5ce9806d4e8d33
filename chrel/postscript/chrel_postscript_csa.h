// PostScript colour-space arrays (CSA) and colour-rendering dictionaries
// (CRD) written from a profile's step chain, sorted into the fixed slots of
// a decomposed chain and reshaped to the PostScript model. The procedure
// pieces write one key each (Range, Decode, Encode, Matrix).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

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

// PCS XYZ and the 0..1 encoding of the chains: 32768/65535 and back.
inline constexpr double kXYZEncoding = 0.5000076295109483;
inline constexpr double kXYZDecoding = 1.999969482421875;
// The black of version 4 perceptual tables: L* 3.1373 in 100/32768 units.
inline constexpr uint16_t kVersion4Black = 1028;

// Moves the slots into the CSA's shape: what a colour-space array has no
// place for is folded into its table (made when missing). 'bPro' for
// matrix A beside a table or matrix B.
void PrepareCSA(ICCDecomposedChain& d);
// A grey chain sampled at 257 levels into three XYZ curves behind a matrix
// that copies grey into X, Y and Z.
void MakeGrayCSACurves(ICCDecomposedChain& d);
// Makes every curve increasing, folding the flip into a neighbour.
void MakeCurvesIncreasing(ICCDecomposedChain& d);
void WriteCSA(ICCDecomposedChain& d, ChrelProfile& profile, int32_t intent,
              uint16_t blackLightness, ChrelPSBuffer& out);

// Intent -1: the header's. 'bPro' for unsupported classes and spaces.
void ChrelMakePostScriptCSA(ChrelProfile& profile, int32_t intent,
                            ChrelPSBuffer& out);

// Shared by the CSA and CRD writers.
// Resolves intent -1; 'bPro' for a class, space or intent PostScript
// output does not take.
void CheckPostScriptProfile(ChrelProfile& profile, int32_t& intent);
// Curve groups: moved (the source emptied), emptied, or channels 0 to 2
// appended to a list of steps to run.
void MoveCurves(ICCStep1DTable* to[4], ICCStep1DTable* from[4]);
void ClearCurves(ICCStep1DTable* curves[4]);
void PushCurves(std::vector<ICCEngineStep*>& list,
                ICCStep1DTable* const curves[4]);
// Simplifies the chain it holds (keeping grey chains as they are).
void SimplifyOwned(ICCStepChain& chain, uint32_t in, uint32_t out);
// Runs one pixel of 16 channels through the non-null steps, one by one.
void RunStepsOn(ICCEngineStep* const* steps, size_t count, float v[16]);
[[nodiscard]] uint16_t ToSample16(double v);
// The Y (of white 1) of a lightness in units of 100/32768.
[[nodiscard]] double BlackPointY(uint16_t blackLightness);
// "dup /BlackPoint [...] put" and "dup /WhitePoint [..." up to its bracket.
void WriteBlackAndWhite(ChrelPSBuffer& out, const ICCDecomposedChain& d,
                        uint16_t blackLightness);

}  // namespace chrel
