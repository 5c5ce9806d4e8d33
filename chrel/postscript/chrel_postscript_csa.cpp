/*
 * Turns a profile's device-to-PCS chain into the PostScript text of a CIE-based colour space
 * array. ChrelMakePostScriptCSA checks the profile, builds and simplifies the chain and sorts it
 * into the slots of an ICCDecomposedChain, which the later stages share and change in place.
 * WriteCSA first has PrepareCSA reshape those slots to the stages PostScript offers, then writes
 * them key by key through the small WritePS functions. Steps made on the way are adopted by the
 * decomposed chain, so its slots hold plain pointers that can be moved or cleared without a
 * delete.
 */
#include "chrel/postscript/chrel_postscript_csa.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "chrel/core/chrel_intents.h"
#include "chrel/core/chrel_pooled.h"
#include "chrel/core/chrel_spaces.h"
#include "chrel/core/chrel_status.h"
#include "chrel/icc/chrel_engine_assembly.h"
#include "chrel/icc/icc_pcs_chains.h"
#include "chrel/icc/icc_profile_chain.h"
#include "chrel/icc/icc_step_1d_table.h"
#include "chrel/icc/icc_step_matrix.h"
#include "chrel/icc/icc_step_md_table.h"
#include "chrel/icc/icc_tag_selection.h"
#include "chrel/profiles/chrel_profile.h"
#include "chrel/text/chrel_ps_buffer.h"
#include "chrel/text/chrel_string.h"

namespace chrel {

namespace {

// A null array counts as all zero, so callers may leave out offsets they don't have.
bool AnyOffset(const double* offsets, size_t n) {
  if (!offsets) return false;
  for (size_t i = 0; i < n; ++i)
    if (offsets[i] != 0) return true;
  return false;
}

bool AnyScale(const double* scales, size_t n) {
  if (!scales) return false;
  for (size_t i = 0; i < n; ++i)
    if (scales[i] != 1) return true;
  return false;
}

bool AnyCurve(ICCStep1DTable* const* curves, size_t n) {
  if (!curves) return false;
  for (size_t i = 0; i < n; ++i)
    if (curves[i]) return true;
  return false;
}

// Curve i repeats curve i - 1 (both absent counts).
bool SameCurve(ICCStep1DTable* const* curves, size_t i) {
  // Looks at entry i - 1, so i must be at least 1.
  if (!curves[i] && !curves[i - 1]) return true;
  return curves[i] && curves[i]->Equals(curves[i - 1]);
}

void PutKeyed(ChrelPSBuffer& out, const char* key, const char* names) {
  out.PutText(key);
  out.PutText(names);
}

// The new step is registered through Adopt before it is returned, so the caller only stores the
// pointer.
ICCStep3by4Matrix* IdentityMatrix(ICCDecomposedChain& d) {
  ChrelMatrix3by4 m;
  m.SetIdentity();
  ICCStep3by4Matrix* step = MakeICCStep3by4Matrix(d.fContext, m, false);
  d.Adopt(step);
  return step;
}

void PutSpaced(ChrelPSBuffer& out, const double* values, int n) {
  for (int i = 0; i < n; ++i) {
    if (i) out.PutSpace();
    out.PutNumber(values[i]);
  }
}

}  // namespace

// Decode computes (x + offset) * scale, so the inputs that land on 0..1 run from -offset to
// -offset + 1/scale. The interval is then widened to hold at least 0..1. Offset 128 with scale
// 1/256 gives -128..128; offset 0.2 with no scale gives -0.2..0.8, written as -0.2..1. The length
// of 'names' is the channel count, and a scale must not be zero.
void WritePSDecodeRange(ChrelPSBuffer& out, const char* names,
                        const double* offsets, const double* scales) {
  const size_t n = std::strlen(names);
  PutKeyed(out, "dup /Range", names);
  out.PutText(" [");
  for (size_t i = 0; i < n; ++i) {
    if (i) out.PutSpace();
    const double a = offsets ? -offsets[i] : 0;
    const double w = scales ? 1 / scales[i] : 1;
    out.PutNumber(std::min(a, 0.0));
    out.PutSpace();
    out.PutNumber(std::max(a + w, 1.0));
  }
  out.PutLine("] put");
}

// Here the offset is added after the curve, so a 0..1 result moves to a..a + 1, again widened to
// hold 0..1: 0.25 gives 0..1.25, and -0.25 gives -0.25..1. Unlike the decode range, 'offsets' must
// not be null.
void WritePSEncodeRange(ChrelPSBuffer& out, const char* names,
                        const double* offsets) {
  const size_t n = std::strlen(names);
  PutKeyed(out, "dup /Range", names);
  out.PutText(" [");
  for (size_t i = 0; i < n; ++i) {
    if (i) out.PutSpace();
    const double a = offsets[i];
    out.PutNumber(a <= 0 ? a : 0);
    out.PutSpace();
    out.PutNumber(a > 0 ? a + 1 : 1);
  }
  out.PutLine("] put");
}

// Writes one procedure per letter of 'names', applying offset, scale and curve in that order;
// WritePSDecodeRange relies on this order. CIEBasedA takes a bare procedure, so the array brackets
// appear only for more than one channel.
void WritePSDecode(ChrelPSBuffer& out, const char* names, const double* offsets,
                   const double* scales, ICCStep1DTable* const* curves) {
  const size_t n = std::strlen(names);
  const bool hasOffset = AnyOffset(offsets, n);
  const bool hasScale = AnyScale(scales, n);
  const bool hasCurve = AnyCurve(curves, n);
  if (hasOffset || hasScale) WritePSDecodeRange(out, names, offsets, scales);
  // With nothing to do the key is left out, and PostScript's default for it is the identity.
  if (!hasOffset && !hasScale && !hasCurve) return;
  PutKeyed(out, "dup /Decode", names);
  if (n > 1)
    out.PutLine(" [");
  else
    out.PutNewline();
  for (size_t i = 0; i < n; ++i) {
    // The previous procedure is still on the operand stack while the array is being built, so
    // "dup" repeats it. For Lab input, b has the offset and scale of a and becomes "dup" if their
    // curves match too.
    if (i > 0 && (!hasOffset || offsets[i] == offsets[i - 1]) &&
        (!hasScale || scales[i] == scales[i - 1]) &&
        (!hasCurve || SameCurve(curves, i))) {
      out.PutLine("dup");
      continue;
    }
    out.PutChar('{');
    bool wrote = false;
    if (hasOffset && offsets[i] != 0) {
      out.PutNumber(offsets[i]);
      out.PutText(" add");
      wrote = true;
    }
    if (hasScale && scales[i] != 1) {
      if (wrote) out.PutSpace();
      out.PutNumber(scales[i]);
      out.PutText(" mul");
      wrote = true;
    }
    if (hasCurve && curves[i]) {
      if (wrote) out.PutNewline();
      curves[i]->WritePostScript(out);
      wrote = true;
    }
    // Reached when another channel needs work but this one doesn't: pushing and dropping a 0
    // leaves the value as it was.
    if (!wrote) out.PutText("0 pop");
    out.PutLine("} bind");
  }
  if (n > 1) out.PutText("] ");
  out.PutLine("put");
}

// The mirror of WritePSDecode: the curve runs first and the offset is added to its result. There
// is no scale, and the brackets are written even for a single channel.
void WritePSEncode(ChrelPSBuffer& out, const char* names,
                   ICCStep1DTable* const* curves, const double* offsets) {
  const size_t n = std::strlen(names);
  const bool hasOffset = AnyOffset(offsets, n);
  const bool hasCurve = AnyCurve(curves, n);
  if (hasOffset) WritePSEncodeRange(out, names, offsets);
  if (!hasOffset && !hasCurve) return;
  PutKeyed(out, "dup /Encode", names);
  out.PutLine(" [");
  for (size_t i = 0; i < n; ++i) {
    if (i > 0 && (!hasOffset || offsets[i] == offsets[i - 1]) &&
        (!hasCurve || SameCurve(curves, i))) {
      out.PutLine("dup");
      continue;
    }
    out.PutChar('{');
    bool wrote = false;
    if (hasCurve && curves[i]) {
      curves[i]->WritePostScript(out);
      wrote = true;
    }
    if (hasOffset && offsets[i] != 0) {
      out.PutSpace();
      out.PutNumber(offsets[i]);
      out.PutText(" add");
      wrote = true;
    }
    if (!wrote) out.PutText("0 pop");
    out.PutLine("} bind");
  }
  out.PutLine("] put");
}

// PostScript lists a matrix by input: all three results of the first component, then those of the
// second. So each row of text is a column of 'm', and "A" writes column 0 alone. Column 3, the
// translation, has no place in the key; callers pass it on through MatrixOffsets.
void WritePSMatrix(ChrelPSBuffer& out, const char* names,
                   const ChrelMatrix3by4& m) {
  const size_t n = std::strlen(names);
  PutKeyed(out, "dup /Matrix", names);
  out.PutText(" [");
  if (n > 1) out.PutNewline();
  for (size_t i = 0; i < n; ++i) {
    out.PutNumber(m.c[0][i]);
    out.PutSpace();
    out.PutNumber(m.c[1][i]);
    out.PutSpace();
    out.PutNumber(m.c[2][i]);
    if (n > 1) out.PutNewline();
  }
  out.PutLine("] put");
}

void WritePSMatrixLMN(ChrelPSBuffer& out, double a, double b, double c) {
  out.PutText("dup /MatrixLMN [");
  out.PutNumber(a);
  out.PutText(" 0 0 0 ");
  out.PutNumber(b);
  out.PutText(" 0 0 0 ");
  out.PutNumber(c);
  out.PutLine("] put");
}

// Takes the translation that WritePSMatrix leaves out, for the next Decode to add. Values under
// 1e-6 become exactly 0, because AnyOffset tests for exact zero and rounding noise would otherwise
// bring in Range and Decode keys.
void MatrixOffsets(const ChrelMatrix3by4& m, double out[3]) {
  for (int i = 0; i < 3; ++i)
    out[i] = std::fabs(m.c[i][3]) < 1e-6 ? 0 : m.c[i][3];
}

// Gives the offset that, added before the linear part, equals the matrix's own translation added
// after it. For y = 2x + 0.5 the inverse is 0.5y - 0.25, so the result is 0.25, and 2(x + 0.25) is
// again 2x + 0.5. The inversion works on a copy, leaving 'm' unchanged.
void InverseMatrixOffsets(const ChrelMatrix3by4& m, double out[3]) {
  ChrelMatrix3by4 inverse = m;
  if (!inverse.Invert()) ThrowChrelException(kChrelBadProfile);
  for (int i = 0; i < 3; ++i) {
    const double v = -inverse.c[i][3];
    out[i] = std::fabs(v) < 1e-6 ? 0 : v;
  }
}

void WritePSProfileInfo(ChrelProfile& profile, int32_t intent,
                        ChrelPSBuffer& out) {
  static const char* const kIntents[4] = {"Perceptual", "RelativeColorimetric",
                                          "Saturation", "AbsoluteColorimetric"};
  // Checked before anything is written, since the intent indexes kIntents below.
  if (intent < 0 || intent > 3) ThrowChrelException(kChrelBadProfile);
  ChrelCalendarTime date;
  profile.Date(date);
  char text[64];
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", date.year,
                date.month, date.day, date.hours, date.minutes, date.seconds);
  out.PutText("dup /CreationDate ");
  out.PutCString(text);
  out.PutLine(" put");
  out.PutText("dup /RenderingIntent ");
  out.PutCString(kIntents[intent]);
  out.PutLine(" put");
  // A text whose getter throws, or that comes back null or empty, only costs its key. Resource
  // errors are rethrown, so that running out of something isn't mistaken for an absent text.
  auto optionalText = [&](ChrelString* (ChrelProfile::*get)(),
                          const char* key) {
    ChrelRef<ChrelString> s;
    try {
      s.Set((profile.*get)());
    } catch (const ChrelException& e) {
      if (ChrelIsResourceError(e.Code())) throw;
    }
    if (s.Get() && s->SingleByte() && *s->SingleByte()) {
      out.PutText(key);
      out.PutCString(s->SingleByte());
      out.PutLine(" put");
    }
  };
  optionalText(&ChrelProfile::Description, "dup /Description ");
  out.PutText("dup /ColorSpace ");
  out.PutSignature(profile.ColorSpace());
  out.PutLine(" put");
  optionalText(&ChrelProfile::Copyright, "dup /Copyright ");
  uint8_t id[16];
  profile.ProfileID(id);
  out.PutText("dup /ProfileID <");
  for (uint8_t b : id) out.PutHexByte(b);
  out.PutLine("> put");
}

namespace {

// Null means either no table or a step of another kind; callers compare with d.fTable to tell the
// two apart.
ICCStepMDTable* GridTable(ICCEngineStep* step) {
  return step && step->Kind() == kStepMDTable
             ? static_cast<ICCStepMDTable*>(step)
             : nullptr;
}

// Curve and matrix steps can be folded only on the three matrix channels;
// a grid only on channels it has.
bool MatrixChannel(uint32_t i) { return i < 3; }

// The slot is taken by reference, so an identity made here becomes part of the chain and the flip
// folded into it takes effect.
ICCStep3by4Matrix* NeedMatrix(ICCDecomposedChain& d, ICCStep3by4Matrix*& slot) {
  if (!slot) slot = IdentityMatrix(d);
  return slot;
}

bool AnyOf3(ICCStep1DTable* const curves[4]) {
  return curves[0] || curves[1] || curves[2];
}

// The steps behind the table, in order.
std::vector<ICCEngineStep*> StepsBehindTable(const ICCDecomposedChain& d) {
  // Empty slots go in as null entries, which RunStepsOn skips.
  std::vector<ICCEngineStep*> steps;
  PushCurves(steps, d.fCurvesC);
  steps.push_back(d.fMatrixB);
  PushCurves(steps, d.fCurvesD);
  steps.push_back(d.fMatrixC);
  return steps;
}

// Refuses input spaces without exactly three channels, so a four-channel chain that needs folding
// must bring its own table.
ICCStepMDTable* AdoptedIdentity(ICCDecomposedChain& d, uint32_t outputSpace) {
  if (ChrelSpaceChannels(d.fInputSpace) != 3)
    ThrowChrelException(kChrelBadProfile);
  ICCStepMDTable* table =
      MakeIdentityLUT(d.fContext, 33, d.fInputSpace, outputSpace);
  d.Adopt(table);
  return table;
}

}  // namespace

// Emptying the source keeps a curve from running in two places. Whatever 'to' held is overwritten,
// so its curves must already be moved or folded in.
void MoveCurves(ICCStep1DTable* to[4], ICCStep1DTable* from[4]) {
  for (int c = 0; c < 4; ++c) {
    to[c] = from[c];
    from[c] = nullptr;
  }
}

void ClearCurves(ICCStep1DTable* curves[4]) {
  for (int c = 0; c < 4; ++c) curves[c] = nullptr;
}

void PushCurves(std::vector<ICCEngineStep*>& list,
                ICCStep1DTable* const curves[4]) {
  // Three channels are enough behind a table or matrix, where the values are PCS colours.
  for (int c = 0; c < 3; ++c) list.push_back(curves[c]);
}

void SimplifyOwned(ICCStepChain& chain, uint32_t in, uint32_t out) {
  // The chain gives up its steps while they are being simplified, so the catch has to free them if
  // that throws; otherwise they go back in through Reset.
  ICCEngineStep* first = chain.Release();
  try {
    SimplifyChain(first, in, out, true);
  } catch (...) {
    delete first;
    throw;
  }
  chain.Reset(first);
}

void RunStepsOn(ICCEngineStep* const* steps, size_t count, float v[16]) {
  for (size_t s = 0; s < count; ++s)
    if (steps[s]) steps[s]->Evaluate(v, 1, 16);
}

// Clamps before scaling, so 1.2 gives 65535 instead of wrapping round; 0.5 gives 32767.5, which
// rounds up to 32768.
uint16_t ToSample16(double v) {
  return uint16_t(std::lround(std::clamp(v, 0.0, 1.0) * 65535.0));
}

// The inverse of CIE L*, with its straight part up to 8, where both branches give about 0.008856.
// For kVersion4Black, 1028 becomes L* 3.137 and Y about 0.00347.
double BlackPointY(uint16_t blackLightness) {
  const double L = blackLightness * 100.0 / 32768.0;
  return L <= 8 ? L * 0.0011070564598794539 : std::pow((L + 16) / 116, 3.0);
}

// A curve with a step behind it has its output flipped, and that step then takes 1 - x; a curve
// with a step ahead has that step's output flipped and is itself reversed. The result stays the
// same: 1 - x complemented is x, and the matrix behind it turns x back into 1 - x.
void MakeCurvesIncreasing(ICCDecomposedChain& d) {
  ICCStepMDTable* table = GridTable(d.fTable);
  for (uint32_t i = 0; i < 4; ++i) {
    const bool m = MatrixChannel(i);
    if (ICCStep1DTable* c = d.fCurvesA[i]; c && m && c->IsDecreasing()) {
      c->Complement();
      NeedMatrix(d, d.fMatrixA)->ComplementInput(int(i));
    }
    if (ICCStep1DTable* c = d.fCurvesB[i]; c && c->IsDecreasing()) {
      // With a table, curves B feed its grid, so the grid is mirrored along that input. Without
      // one they follow matrix A, whose output is flipped instead.
      if (d.fTable) {
        if (table && i < table->InputCount()) {
          c->Complement();
          table->MirrorInput(i);
        }
      } else if (m) {
        NeedMatrix(d, d.fMatrixA)->ComplementOutput(int(i));
        c->Reverse();
      }
    }
    if (ICCStep1DTable* c = d.fCurvesC[i]; c && c->IsDecreasing()) {
      // Curves C follow the table when there is one, so its output takes the flip; otherwise they
      // lead into matrix B.
      if (d.fTable) {
        if (table && i < table->OutputCount()) {
          table->ComplementOutput(i);
          c->Reverse();
        }
      } else if (m) {
        c->Complement();
        NeedMatrix(d, d.fMatrixB)->ComplementInput(int(i));
      }
    }
    if (ICCStep1DTable* c = d.fCurvesD[i]; c && m && c->IsDecreasing()) {
      // Curves D sit between matrices B and C. Matrix C takes the flip only when it alone exists,
      // which saves adding an identity matrix B.
      if (d.fMatrixC && !d.fMatrixB) {
        c->Complement();
        d.fMatrixC->ComplementInput(int(i));
      } else {
        NeedMatrix(d, d.fMatrixB)->ComplementOutput(int(i));
        c->Reverse();
      }
    }
  }
}

// Expects curves A and matrix A to have been moved already by PrepareCSA, as neither slot is
// sampled here.
void MakeGrayCSACurves(ICCDecomposedChain& d) {
  // Owns the Lab-to-XYZ steps until the function ends; the list below only borrows them.
  ICCStepChain lab(d.fOutputSpace == kChrelSpaceLab
                       ? MakeLabToXYZChain(d.fWhite, d.fContext, false)
                       : nullptr);
  std::vector<ICCEngineStep*> steps = {d.fCurvesB[0], d.fTable};
  for (ICCEngineStep* s : StepsBehindTable(d)) steps.push_back(s);
  for (ICCEngineStep* s = lab.Get(); s; s = s->Next()) steps.push_back(s);
  constexpr uint32_t kLevels = 257;
  std::vector<uint16_t> samples(3 * kLevels);
  // Dividing by 256 puts 0, 0.5 and 1 exactly on levels 0, 128 and 256. Samples are stored channel
  // by channel: channel 2, level 10 is at 2 * 257 + 10 = 524.
  for (uint32_t i = 0; i < kLevels; ++i) {
    float v[16] = {float(i) / 256.0f};
    RunStepsOn(steps.data(), steps.size(), v);
    for (uint32_t c = 0; c < 3; ++c)
      samples[c * kLevels + i] = ToSample16(v[c]);
  }
  // All these stages are now in the samples, and leaving one in its slot would apply it twice.
  ClearCurves(d.fCurvesB);
  ClearCurves(d.fCurvesC);
  ClearCurves(d.fCurvesD);
  d.fTable = nullptr;
  d.fMatrixC = nullptr;
  ChrelMatrix3by4 m;
  m.c[0][0] = m.c[1][0] = m.c[2][0] = 1;
  d.fMatrixB = MakeICCStep3by4Matrix(d.fContext, m, false);
  d.Adopt(d.fMatrixB);
  for (uint32_t c = 0; c < 3; ++c) {
    d.fCurvesD[c] = MakeSampledCurve(d.fContext, c, kLevels,
                                     samples.data() + c * kLevels, false);
    d.Adopt(d.fCurvesD[c]);
  }
  // The one-channel branch of WriteCSA has no Lab conversion, so the chain has to end in XYZ from
  // here on.
  d.fOutputSpace = kChrelSpaceXYZ;
}

void PrepareCSA(ICCDecomposedChain& d) {
  // 1. The leading curves move behind the matrix or in front of the table.
  if (d.fMatrixA) {
    // Curves A, matrix A and curves B become curves C, matrix B and curves D: the same order in
    // later slots. That works only when nothing else stands behind them.
    if (d.fTable || d.fMatrixB) ThrowChrelException(kChrelBadProfile);
    d.fMatrixB = d.fMatrixA;
    d.fMatrixA = nullptr;
    MoveCurves(d.fCurvesC, d.fCurvesA);
    MoveCurves(d.fCurvesD, d.fCurvesB);
  } else if (d.fTable) {
    MoveCurves(d.fCurvesB, d.fCurvesA);
  } else {
    MoveCurves(d.fCurvesC, d.fCurvesA);
  }
  if (d.fInputSpace == kChrelSpaceGray) {
    // A grey space has one Decode and no table: anything beyond its curve,
    // matrix and curves is sampled into XYZ curves.
    if (d.fTable || d.fOutputSpace == kChrelSpaceLab || d.fMatrixC)
      MakeGrayCSACurves(d);
    // Grey ends here, before the steps below that would make or refill a table.
    MakeCurvesIncreasing(d);
    return;
  }
  // 3. A fine table takes the rest and lands in Lab.
  ICCStepMDTable* table = GridTable(d.fTable);
  if (d.fTable && !table) ThrowChrelException(kChrelBadProfile);
  // Only the grid nodes are converted, so the grid must be fine enough to follow the cube root of
  // Lab. With nodes at Y 0 and 1 alone, Y 0.5 would be interpolated as L* 50 instead of about 76.
  if (d.fOutputSpace == kChrelSpaceXYZ && table && table->GridSize(0) != 2) {
    // Must stay alive until ApplySteps has run, since 'steps' only points into it.
    ICCStepChain toLab(MakeXYZToLabChain(d.fContext, d.fWhite, false));
    std::vector<ICCEngineStep*> steps = StepsBehindTable(d);
    for (ICCEngineStep* s = toLab.Get(); s; s = s->Next()) steps.push_back(s);
    table->ApplySteps(steps.data(), uint32_t(steps.size()));
    ClearCurves(d.fCurvesC);
    ClearCurves(d.fCurvesD);
    d.fMatrixB = d.fMatrixC = nullptr;
    // Makes WriteCSA put the Lab-to-XYZ conversion into the LMN stage. With matrix C and curves D
    // now empty, both branches of step 4 are skipped.
    d.fOutputSpace = kChrelSpaceLab;
  }
  // 4. What the PostScript model has no place for goes into a table.
  if (d.fMatrixC) {
    if (!table) {
      table = AdoptedIdentity(d, d.fOutputSpace);
      d.fTable = table;
      // The new table goes in between curves C and matrix B. The curves must move to its input
      // before StepsBehindTable collects the list, or they would be applied twice.
      MoveCurves(d.fCurvesB, d.fCurvesC);
    }
    std::vector<ICCEngineStep*> steps = StepsBehindTable(d);
    table->ApplySteps(steps.data(), uint32_t(steps.size()));
    ClearCurves(d.fCurvesC);
    ClearCurves(d.fCurvesD);
    // For Lab output, WriteCSA uses the LMN stage to convert to XYZ, which leaves no place for
    // curves D. They move up to slot C, and the old curves C and matrix B go into the table.
    d.fMatrixB = d.fMatrixC = nullptr;
  } else if (d.fOutputSpace == kChrelSpaceLab && AnyOf3(d.fCurvesD)) {
    if (!table) {
      table = AdoptedIdentity(d, kChrelSpaceLab);
      d.fTable = table;
      MoveCurves(d.fCurvesB, d.fCurvesC);
    } else if (table->GridSize(0) == 2) {
      // A grid of two has only corner nodes and would lose the shape of the curves folded in next,
      // so it is resampled first.
      table = ResampleToLUT(d.fContext, table, 33);
      d.Adopt(table);
      d.fTable = table;
    }
    std::vector<ICCEngineStep*> steps;
    PushCurves(steps, d.fCurvesC);
    steps.push_back(d.fMatrixB);
    table->ApplySteps(steps.data(), uint32_t(steps.size()));
    // Must follow ApplySteps: this overwrites the old curves C, which the table has just taken in.
    MoveCurves(d.fCurvesC, d.fCurvesD);
    d.fMatrixB = nullptr;
  }
  // Comes last because the folding above changes which step is next to each curve.
  MakeCurvesIncreasing(d);
}

void WriteCSA(ICCDecomposedChain& d, ChrelProfile& profile, int32_t intent,
              uint16_t blackLightness, ChrelPSBuffer& out) {
  const uint32_t n = ChrelSpaceChannels(d.fInputSpace);
  if (n == 0) ThrowChrelException(kChrelBadProfile);
  // Must run before the table and output space are read, as it can create the one and change the
  // other.
  PrepareCSA(d);
  ICCStepMDTable* table = GridTable(d.fTable);
  if (d.fTable && (!table || n == 1)) ThrowChrelException(kChrelBadProfile);
  const bool guarded = table != nullptr;
  if (n == 1) {
    out.PutLine("[/CIEBasedA 20 dict");
  } else if (!table) {
    out.PutLine("[/CIEBasedABC 20 dict");
  } else if (n == 3) {
    // "resourcestatus" leaves two values and true for a known family, or just false. The
    // procedures turn this into true when the family is missing, so the closing "ifelse" falls
    // back to the plain device space on such interpreters.
    out.PutLine("/CIEBasedDEF /ColorSpaceFamily resourcestatus");
    out.PutLine("{pop pop false} {true} ifelse");
    out.PutLine("{[/DeviceRGB]}");
    out.PutLine("{[/CIEBasedDEF 20 dict");
  } else {
    out.PutLine("/CIEBasedDEFG /ColorSpaceFamily resourcestatus");
    out.PutLine("{pop pop false} {true} ifelse");
    out.PutLine("{[/DeviceCMYK]}");
    out.PutLine("{[/CIEBasedDEFG 20 dict");
  }
  WritePSProfileInfo(profile, intent, out);
  double offsets[4] = {0, 0, 0, 0}, scales[4] = {1, 1, 1, 1};
  if (n == 1) {
    WritePSDecode(out, "A", offsets, scales, d.fCurvesC);
    if (d.fMatrixB) {
      WritePSMatrix(out, "A", d.fMatrixB->Matrix());
      // The matrix's translation is added by DecodeLMN, ahead of curves D. Without matrix B the
      // offsets are still zero.
      MatrixOffsets(d.fMatrixB->Matrix(), offsets);
    }
    WritePSDecode(out, "LMN", offsets, nullptr, d.fCurvesD);
  } else {
    // Maps real Lab numbers to the chain's 0..1: L* 50 gives 0.5, and a* 0 gives (0 + 128) / 256 =
    // 0.5.
    if (d.fInputSpace == kChrelSpaceLab) {
      offsets[1] = offsets[2] = 128;
      scales[0] = 0.01;
      scales[1] = scales[2] = 0.00390625;
    } else if (d.fInputSpace == kChrelSpaceXYZ) {
      scales[0] = scales[1] = scales[2] = kXYZEncoding;
    }
    if (table) {
      WritePSDecode(out, n == 3 ? "DEF" : "DEFG", offsets, scales, d.fCurvesB);
      out.PutText("dup /Table [");
      table->WritePostScript(out);
      out.PutLine("] put");
      // The input scaling is used up by the table's Decode. Without this reset, DecodeABC would
      // apply it again to the table's output.
      for (int i = 0; i < 4; ++i) {
        offsets[i] = 0;
        scales[i] = 1;
      }
    }
    WritePSDecode(out, "ABC", offsets, scales, d.fCurvesC);
    if (d.fOutputSpace == kChrelSpaceLab) {
      ChrelMatrix3by4 m;
      (void)m.SetLabToLCompanded();
      // Matrix B comes before the Lab conversion, and only one matrix fits between ABC and LMN, so
      // the two are merged.
      if (d.fMatrixB) ChrelMatrix3by4::Concat(m, m, d.fMatrixB->Matrix());
      WritePSMatrix(out, "ABC", m);
      MatrixOffsets(m, offsets);
      WritePSDecodeRange(out, "LMN", offsets, nullptr);
      out.PutLine("dup /DecodeLMN [");
      // Each procedure turns a scaled lightness into XYZ: 0.625 becomes 100, whose cube branch
      // gives 1, times the encoded white. 0.3125 becomes 50 and gives about 0.184. The split at 8
      // matches BlackPointY.
      for (int i = 0; i < 3; ++i) {
        out.PutChar('{');
        if (offsets[i] != 0) {
          out.PutNumber(offsets[i]);
          out.PutText(" add ");
        }
        out.PutText("100 mul ");
        out.PutNumber(0.625);
        out.PutLine(" div");
        out.PutLine("dup 8 le {27 24389 div mul}");
        out.PutLine("{16 add 116 div dup dup mul mul} ifelse");
        out.PutNumber(d.fWhiteReal[i] * kXYZEncoding);
        out.PutLine(" mul} bind");
      }
      out.PutLine("] put");
    } else if (d.fMatrixB) {
      WritePSMatrix(out, "ABC", d.fMatrixB->Matrix());
      MatrixOffsets(d.fMatrixB->Matrix(), offsets);
      WritePSDecode(out, "LMN", offsets, nullptr, d.fCurvesD);
    }
  }
  // The stages so far yield XYZ in the chain's 0..1 encoding, and MatrixLMN scales it back.
  // Absolute intent also multiplies each axis by media white over PCS white: a ratio of 0.8 gives
  // about 1.6. No component of fWhite may be zero there.
  double lmn[3] = {kXYZDecoding, kXYZDecoding, kXYZDecoding};
  if (intent == kChrelIntentAbsoluteColorimetric) {
    int32_t media[3];
    profile.MediaWhitePoint(media);
    for (int i = 0; i < 3; ++i)
      lmn[i] = kXYZDecoding * double(media[i]) / double(d.fWhite[i]);
  }
  WritePSMatrixLMN(out, lmn[0], lmn[1], lmn[2]);
  WriteBlackAndWhite(out, d, blackLightness);
  // The first bracket closes the WhitePoint array that WriteBlackAndWhite leaves open, the last
  // one the colour space array itself.
  out.PutLine("] put]");
  // Closes the second procedure of the family test, which was opened only when there is a table.
  if (guarded) out.PutLine("} ifelse");
}

void WriteBlackAndWhite(ChrelPSBuffer& out, const ICCDecomposedChain& d,
                        uint16_t blackLightness) {
  // Black is the white scaled down by one factor, so it keeps the white's chromaticity.
  const double y = BlackPointY(blackLightness);
  double black[3];
  for (int i = 0; i < 3; ++i) black[i] = y * d.fWhiteReal[i];
  out.PutText("dup /BlackPoint [");
  PutSpaced(out, black, 3);
  out.PutLine("] put");
  out.PutText("dup /WhitePoint [");
  PutSpaced(out, d.fWhiteReal, 3);
}

void CheckPostScriptProfile(ChrelProfile& profile, int32_t& intent) {
  // Resolved before the range check below, so an intent taken from the header is checked as well.
  if (intent == -1) intent = int32_t(profile.Header().intent);
  const uint32_t cls = profile.DeviceClass();
  const uint32_t space = profile.ColorSpace();
  if (!(cls == ChrelFourCC("mntr") || cls == ChrelFourCC("prtr") ||
        cls == ChrelFourCC("scnr") || cls == ChrelFourCC("spac")))
    ThrowChrelException(kChrelBadProfile);
  if (!(space == kChrelSpaceGray || space == kChrelSpaceRGB ||
        space == kChrelSpaceCMYK || space == kChrelSpaceLab ||
        space == kChrelSpaceXYZ || space == ChrelFourCC("YCbr") ||
        space == ChrelFourCC("3CLR") || space == ChrelFourCC("4CLR")))
    ThrowChrelException(kChrelBadProfile);
  if (intent < 0 || intent > 3) ThrowChrelException(kChrelBadProfile);
}

void ChrelMakePostScriptCSA(ChrelProfile& profile, int32_t intent,
                            ChrelPSBuffer& out) {
  // Comes first because it replaces -1 in 'intent', which the calls below use.
  CheckPostScriptProfile(profile, intent);
  ChrelGlobals* context = profile.Owner();
  const uint32_t space = profile.ColorSpace();
  const uint16_t blackLightness = profile.SourceIntentValue(intent, 0, 0);
  uint32_t pcs = 0;
  int32_t white[3] = {};
  // Also fills 'pcs' and 'white', which the black scaling, SimplifyOwned and Classify need.
  ICCStepChain chain(BuildProfileChain(profile, kDirectionToPCS, intent, pcs,
                                       white, false, false, false,
                                       blackLightness));
  if (profile.IsInvertedGray(0, 0))
    chain.Prepend(MakeInvertedRamp(context, 0, false));
  // Version 4 perceptual blacks sit at L* 3.1373; PostScript wants 0.
  if ((intent == kChrelIntentPerceptual || intent == kChrelIntentSaturation) &&
      profile.MajorVersion() > 2) {
    // The black scaling works on XYZ, so a Lab chain is converted, scaled and converted back, and
    // 'pcs' still holds afterwards.
    const bool lab = pcs == kChrelSpaceLab;
    chain.Append(lab ? MakeLabToCompressedXYZChain(context, false)
                     : static_cast<ICCEngineStep*>(MakeXYZToCompressedXYZMatrix(
                           white, context, false)));
    chain.Append(MakeBlackPointScaleMatrix(0, context, kVersion4Black, false));
    chain.Append(lab ? MakeCompressedXYZToLabChain(context, false)
                     : static_cast<ICCEngineStep*>(MakeCompressedXYZToXYZMatrix(
                           white, context, false)));
  }
  // Runs after the ramp and black scaling are added, so that they are simplified along with the
  // rest before Classify sorts the chain.
  SimplifyOwned(chain, space, pcs);
  ICCDecomposedChain d;
  d.ClearOwned();
  // Classify gets the steps while 'chain' still owns them, so 'chain' must stay alive until
  // WriteCSA returns.
  d.Classify(context, space, pcs, white, chain.Get());
  WriteCSA(d, profile, intent, blackLightness, out);
}

}  // namespace chrel
