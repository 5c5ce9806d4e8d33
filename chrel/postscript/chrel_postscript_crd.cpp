/*
 * Writes a PostScript Type 1 colour rendering dictionary for a profile and an intent.
 * ChrelMakePostScriptCRD builds and simplifies the chain from connection space to device and sorts
 * its steps into the slots of a decomposed chain. PrepareCRD then reshapes those slots until they
 * fit what the dictionary can express, sampling steps into a grid or a curve where they do not.
 * WriteCRD calls it before printing anything, then prints the entries in turn. New steps are
 * handed to the decomposed chain through Adopt.
 */
#include "chrel/postscript/chrel_postscript_crd.h"

#include <algorithm>
#include <vector>

#include "chrel/core/chrel_globals.h"
#include "chrel/core/chrel_intents.h"
#include "chrel/core/chrel_spaces.h"
#include "chrel/core/chrel_status.h"
#include "chrel/icc/chrel_engine_assembly.h"
#include "chrel/icc/chrel_matrix.h"
#include "chrel/icc/icc_pcs_chains.h"
#include "chrel/icc/icc_profile_chain.h"
#include "chrel/icc/icc_step_1d_table.h"
#include "chrel/icc/icc_step_matrix.h"
#include "chrel/icc/icc_step_md_table.h"
#include "chrel/icc/icc_tag_selection.h"
#include "chrel/postscript/chrel_postscript_csa.h"
#include "chrel/profiles/chrel_profile.h"
#include "chrel/text/chrel_ps_buffer.h"

namespace chrel {

namespace {

// A 33-point grid from Lab to the device that holds the given steps.
ICCStepMDTable* SampledTable(ICCDecomposedChain& d,
                             const std::vector<ICCEngineStep*>& steps) {
  const uint32_t outputs = ChrelSpaceChannels(d.fOutputSpace);
  if (outputs == 0 || outputs > kMDTableMaxOutputs)
    ThrowChrelException(kChrelBadProfile);
  constexpr uint32_t kPoints = 33;
  const uint32_t sizes[3] = {kPoints, kPoints, kPoints};
  auto* table = new (d.fContext->Allocator()) ICCStepMDTable(d.fContext, false);
  // Handed over at once, so the chain already has the table if a later call throws.
  d.Adopt(table);
  table->SetShape(kOpGridTable, kChrelSpaceLab, d.fOutputSpace, 3, outputs,
                  sizes);
  table->AllocateGrid();
  uint16_t* g = table->Grid16();
  // The first input varies slowest and the outputs of a node lie together. With four outputs, node
  // (1, 0, 2) starts at value ((1 * 33 + 0) * 33 + 2) * 4 = 4364.
  for (uint32_t i = 0; i < kPoints; ++i)
    for (uint32_t j = 0; j < kPoints; ++j)
      for (uint32_t k = 0; k < kPoints; ++k) {
        // The steps work in place: three inputs go in and the device values come out of the same
        // array, which is why it is larger than three.
        float v[16] = {float(i) / (kPoints - 1), float(j) / (kPoints - 1),
                       float(k) / (kPoints - 1)};
        RunStepsOn(steps.data(), steps.size(), v);
        for (uint32_t o = 0; o < outputs; ++o) *g++ = ToSample16(v[o]);
      }
  return table;
}

}  // namespace

// Replaces the whole chain by one curve from L to gray. That works because gray has a single
// output and is sampled here along L alone.
void MakeGrayCRDCurve(ICCDecomposedChain& d) {
  // XYZ chains get a Lab to XYZ conversion in front, so the sampling below can run over L in both
  // cases. toXYZ must live until the sampling ends, as steps holds plain pointers into it.
  ICCStepChain toXYZ(d.fInputSpace == kChrelSpaceXYZ
                         ? MakeLabToXYZChain(d.fWhite, d.fContext, false)
                         : nullptr);
  std::vector<ICCEngineStep*> steps;
  for (ICCEngineStep* s = toXYZ.Get(); s; s = s->Next()) steps.push_back(s);
  PushCurves(steps, d.fCurvesA);
  steps.push_back(d.fMatrixA);
  PushCurves(steps, d.fCurvesB);
  steps.push_back(d.fTable);
  steps.push_back(d.fCurvesC[0]);
  constexpr uint32_t kLevels = 257;
  uint16_t samples[kLevels];
  for (uint32_t i = 0; i < kLevels; ++i) {
    // 257 levels divided by 256 reach 0 and 1 exactly and put level 128 at 0.5. The other two
    // inputs stay at 0.5 throughout.
    float v[16] = {float(i) / 256.0f, 0.5f, 0.5f};
    RunStepsOn(steps.data(), steps.size(), v);
    samples[i] = ToSample16(v[0]);
  }
  // The slots may be emptied only now, since the sampling above still read their steps.
  ClearCurves(d.fCurvesA);
  ClearCurves(d.fCurvesB);
  ClearCurves(d.fCurvesC);
  d.fMatrixA = nullptr;
  d.fTable = nullptr;
  // The curve goes into the slot that WriteCRD prints as EncodeABC; the matrix and table slots
  // stay empty.
  d.fCurvesB[0] = MakeSampledCurve(d.fContext, 0, kLevels, samples, false);
  d.Adopt(d.fCurvesB[0]);
  // The curve expects L even if the chain began in XYZ, so WriteCRD must take its Lab branch.
  d.fInputSpace = kChrelSpaceLab;
}

void PrepareCRD(ICCDecomposedChain& d) {
  // Only one matrix from the chain can be written, as MatrixABC, so a second one cannot be
  // expressed.
  if (d.fMatrixB) ThrowChrelException(kChrelBadProfile);
  // With no matrix between them, the first curves can serve as the second ones, which are printed
  // whatever the input space.
  if (!d.fMatrixA) MoveCurves(d.fCurvesB, d.fCurvesA);
  if (d.fOutputSpace == kChrelSpaceGray) {
    MakeGrayCRDCurve(d);
  } else if (d.fInputSpace == kChrelSpaceLab &&
             (d.fCurvesA[0] || d.fCurvesA[1] || d.fCurvesA[2])) {
    // Curves on Lab have no place beside the Lab encode procedures: the
    // rest goes into a grid behind them.
    std::vector<ICCEngineStep*> steps = {d.fMatrixA};
    PushCurves(steps, d.fCurvesB);
    steps.push_back(d.fTable);
    // The matrix, the second curves and the old table are now inside the grid. The first curves
    // take over the freed slot, and the output curves still follow the grid.
    d.fTable = SampledTable(d, steps);
    d.fMatrixA = nullptr;
    MoveCurves(d.fCurvesB, d.fCurvesA);
  }
  MakeCurvesIncreasing(d);
}

void WriteCRD(ICCDecomposedChain& d, ChrelProfile& profile, int32_t intent,
              uint16_t blackLightness, ChrelPSBuffer& out) {
  const uint32_t n = ChrelSpaceChannels(d.fOutputSpace);
  if (n == 0) ThrowChrelException(kChrelBadProfile);
  // Runs before the first line of output, because it may replace the table and curves that are
  // checked and printed below.
  PrepareCRD(d);
  if (d.fTable && d.fTable->Kind() != kStepMDTable)
    ThrowChrelException(kChrelBadProfile);
  auto* table = static_cast<ICCStepMDTable*>(d.fTable);
  out.PutLine("20 dict");
  out.PutLine("dup /ColorRenderingType 1 put");
  WritePSProfileInfo(profile, intent, out);

  double lmn[3] = {kXYZEncoding, kXYZEncoding, kXYZEncoding};
  if (intent == kChrelIntentAbsoluteColorimetric) {
    int32_t media[3];
    profile.MediaWhitePoint(media);
    // Scaling by the ratio of the two whites moves the media white onto the chain's white. Where
    // both are equal, the factor stays kXYZEncoding.
    for (int i = 0; i < 3; ++i)
      lmn[i] = kXYZEncoding * double(d.fWhite[i]) / double(media[i]);
  }
  WritePSMatrixLMN(out, lmn[0], lmn[1], lmn[2]);

  double offsets[3] = {0, 0, 0};
  if (d.fInputSpace == kChrelSpaceXYZ) {
    if (d.fMatrixA) {
      // MatrixABC holds nine numbers and no offsets, so these move in front of the matrix as their
      // equivalent there. For a scale of 2 and an offset of 1, 2x + 1 equals 2(x + 0.5), so 0.5 is
      // added beforehand.
      InverseMatrixOffsets(d.fMatrixA->Matrix(), offsets);
      WritePSEncode(out, "LMN", d.fCurvesA, offsets);
      WritePSMatrix(out, "ABC", d.fMatrixA->Matrix());
    }
  } else if (d.fInputSpace == kChrelSpaceLab) {
    ChrelMatrix3by4 m;
    m.SetLCompandedToLab();
    // Folds the chain's matrix into the conversion to Lab, as there is room for only one
    // MatrixABC.
    if (d.fMatrixA) ChrelMatrix3by4::Concat(m, d.fMatrixA->Matrix(), m);
    InverseMatrixOffsets(m, offsets);
    WritePSEncodeRange(out, "LMN", offsets);
    out.PutLine("dup /EncodeLMN [");
    for (int i = 0; i < 3; ++i) {
      out.PutChar('{');
      out.PutNumber(d.fWhiteReal[i] * kXYZEncoding);
      out.PutLine(" div");
      // The lightness formula divided by 100, with both branches meeting at 216/24389: 216/2700 is
      // 0.08, and so is (116 * 6/29 - 16) / 100. The white itself gives 1, which the next factor
      // turns into 0.625.
      out.PutLine("dup 216 24389 div le {24389 2700 div mul}");
      out.PutLine("{1 3 div exp 116 mul 16 sub 100 div} ifelse");
      out.PutNumber(0.625);
      out.PutText(" mul");
      if (offsets[i] != 0) {
        out.PutSpace();
        out.PutNumber(offsets[i]);
        out.PutText(" add");
      }
      out.PutLine("} bind");
    }
    out.PutLine("] put");
    WritePSMatrix(out, "ABC", m);
  }
  WritePSEncode(out, "ABC", d.fCurvesB, nullptr);

  if (table) {
    out.PutText("dup /RenderTable [");
    table->WritePostScript(out);
    out.PutSpace();
    out.PutInteger(int32_t(n));
    out.PutNewline();
    for (uint32_t i = 0; i < n; ++i) {
      // There are four curve slots, so a fifth or later output gets an empty procedure, which
      // leaves its value unchanged.
      ICCStep1DTable* curve = i < 4 ? d.fCurvesC[i] : nullptr;
      // An equal neighbour is not printed again: dup repeats the procedure on the stack while the
      // array is being built. Four equal curves give one procedure and three dups.
      if (i > 0 && i < 4 && curve && curve->Equals(d.fCurvesC[i - 1])) {
        out.PutLine("dup");
        continue;
      }
      out.PutChar('{');
      if (curve) curve->WritePostScript(out);
      out.PutLine("} bind");
    }
    out.PutLine("] put");
  }

  WriteBlackAndWhite(out, d, blackLightness);
  // Closes the array that WriteBlackAndWhite leaves open.
  out.PutLine("] put");

  ChrelMatrix3by4 bradford;
  bradford.SetBradford();
  WritePSMatrix(out, "PQR", bradford);
  double lo[3] = {0, 0, 0}, hi[3] = {1, 1, 1};
  // A linear map reaches its extremes at the corners of a box, so eight points give the full
  // range. The bits of corner choose the high ends: 5 sets the first and third. Starting from 0
  // and 1 keeps the range at least that wide.
  for (int corner = 0; corner < 8; ++corner) {
    double v[3];
    for (int k = 0; k < 3; ++k) v[k] = (corner >> k) & 1 ? kXYZDecoding : 0;
    bradford.Apply(v);
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], v[k]);
      hi[k] = std::max(hi[k], v[k]);
    }
  }
  out.PutText("dup /RangePQR [");
  for (int k = 0; k < 3; ++k) {
    if (k) out.PutSpace();
    out.PutNumber(lo[k]);
    out.PutSpace();
    out.PutNumber(hi[k]);
  }
  out.PutLine("] put");

  out.PutLine("dup /TransformPQR [");
  // The white and black arrays hold X, Y, Z and then P, Q, R, so elements 3 to 5 match the three
  // components.
  for (int32_t i = 3; i <= 5; ++i) {
    if (intent == kChrelIntentAbsoluteColorimetric) {
      // Computes v * Wd / Ws and discards both black points. With v = 0.5, Wd = 0.9 and Ws = 1 the
      // result is 0.45.
      out.PutText("{exch pop exch ");
      out.PutInteger(i);
      out.PutText(" get mul exch pop exch ");
      out.PutInteger(i);
      out.PutLine(" get div} bind");
    } else {
      // Computes Bd + (v - Bs) / (Ws - Bs) * (Wd - Bd), which takes source black to destination
      // black and white to white. With Bs = 0.1, Ws = 0.9, Bd = 0, Wd = 0.8 and v = 0.5 the result
      // is 0.4.
      out.PutText("{4 -1 roll ");
      out.PutInteger(i);
      out.PutText(" get dup 3 1 roll sub 5 -1 roll ");
      out.PutInteger(i);
      out.PutLine(" get 3 -1 roll sub div");
      out.PutText("3 -1 roll ");
      out.PutInteger(i);
      out.PutText(" get 3 -1 roll ");
      out.PutInteger(i);
      out.PutLine(" get dup 4 1 roll sub mul add} bind");
    }
  }
  out.PutLine("] put");
}

void ChrelMakePostScriptCRD(ChrelProfile& profile, int32_t intent,
                            ChrelPSBuffer& out) {
  CheckPostScriptProfile(profile, intent);
  ChrelGlobals* context = profile.Owner();
  const uint32_t space = profile.ColorSpace();
  const uint16_t blackLightness = profile.DestinationIntentValue(intent, 0, 0);
  uint32_t pcs = 0;
  int32_t white[3] = {};
  ICCStepChain chain(BuildProfileChain(profile, kDirectionFromPCS, intent, pcs,
                                       white, false, false, false, 0));
  // The chain ends at the device, so the inverting ramp goes on its end and acts on the finished
  // gray value.
  if (profile.IsInvertedGray(0, 0))
    chain.Append(MakeInvertedRamp(context, 0, false));
  SimplifyOwned(chain, pcs, space);
  ICCDecomposedChain d;
  d.ClearOwned();
  // Get leaves the steps with chain, which is declared before d and therefore outlives it.
  d.Classify(context, pcs, space, white, chain.Get());
  WriteCRD(d, profile, intent, blackLightness, out);
}

}  // namespace chrel
