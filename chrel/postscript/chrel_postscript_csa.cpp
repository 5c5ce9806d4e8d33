#include "chrel/postscript/chrel_postscript_csa.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "chrel/core/chrel_pooled.h"
#include "chrel/core/chrel_spaces.h"
#include "chrel/core/chrel_status.h"
#include "chrel/icc/chrel_engine_assembly.h"
#include "chrel/icc/icc_profile_chain.h"
#include "chrel/icc/icc_step_1d_table.h"
#include "chrel/icc/icc_step_matrix.h"
#include "chrel/icc/icc_tag_selection.h"
#include "chrel/postscript/chrel_ps_buffer.h"
#include "chrel/profiles/chrel_profile.h"
#include "chrel/text/chrel_string.h"

namespace chrel {

namespace {

constexpr double kXYZEncoding = 0.5000076295109483;  // 32768/65535
constexpr double kXYZDecoding = 1.999969482421875;   // 65535/32768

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
  if (!curves[i] && !curves[i - 1]) return true;
  return curves[i] && curves[i]->Equals(curves[i - 1]);
}

void PutKeyed(ChrelPSBuffer& out, const char* key, const char* names) {
  out.PutText(key);
  out.PutText(names);
}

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

void WritePSDecode(ChrelPSBuffer& out, const char* names, const double* offsets,
                   const double* scales, ICCStep1DTable* const* curves) {
  const size_t n = std::strlen(names);
  const bool hasOffset = AnyOffset(offsets, n);
  const bool hasScale = AnyScale(scales, n);
  const bool hasCurve = AnyCurve(curves, n);
  if (hasOffset || hasScale) WritePSDecodeRange(out, names, offsets, scales);
  if (!hasOffset && !hasScale && !hasCurve) return;
  PutKeyed(out, "dup /Decode", names);
  if (n > 1)
    out.PutLine(" [");
  else
    out.PutNewline();
  for (size_t i = 0; i < n; ++i) {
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
    if (!wrote) out.PutText("0 pop");
    out.PutLine("} bind");
  }
  if (n > 1) out.PutText("] ");
  out.PutLine("put");
}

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

void MatrixOffsets(const ChrelMatrix3by4& m, double out[3]) {
  for (int i = 0; i < 3; ++i)
    out[i] = std::fabs(m.c[i][3]) < 1e-6 ? 0 : m.c[i][3];
}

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

void MakeCurvesIncreasing(ICCDecomposedChain& d) {
  for (int i = 0; i < 3; ++i) {
    if (ICCStep1DTable* c = d.fCurvesC[i]; c && c->IsDecreasing()) {
      if (!d.fMatrixB) d.fMatrixB = IdentityMatrix(d);
      c->Complement();
      d.fMatrixB->ComplementInput(i);
    }
    if (ICCStep1DTable* c = d.fCurvesD[i]; c && c->IsDecreasing()) {
      if (d.fMatrixC && !d.fMatrixB) {
        c->Complement();
        d.fMatrixC->ComplementInput(i);
      } else {
        if (!d.fMatrixB) d.fMatrixB = IdentityMatrix(d);
        d.fMatrixB->ComplementOutput(i);
        c->Reverse();
      }
    }
  }
}

void PrepareCSA(ICCDecomposedChain& d) {
  if (d.fTable) ThrowChrelException(kChrelUnsupportedProfile);
  if (d.fMatrixA) {
    if (d.fMatrixB) ThrowChrelException(kChrelBadProfile);
    d.fMatrixB = d.fMatrixA;
    d.fMatrixA = nullptr;
    for (int c = 0; c < 4; ++c) {
      d.fCurvesC[c] = d.fCurvesA[c];
      d.fCurvesD[c] = d.fCurvesB[c];
      d.fCurvesA[c] = d.fCurvesB[c] = nullptr;
    }
  } else {
    for (int c = 0; c < 4; ++c) {
      d.fCurvesC[c] = d.fCurvesA[c];
      d.fCurvesA[c] = nullptr;
    }
  }
  if (d.fMatrixC || (d.fOutputSpace == kChrelSpaceLab &&
                     (d.fCurvesD[0] || d.fCurvesD[1] || d.fCurvesD[2])))
    ThrowChrelException(kChrelUnsupportedProfile);
  MakeCurvesIncreasing(d);
}

void WriteCSA(ICCDecomposedChain& d, ChrelProfile& profile, int32_t intent,
              uint16_t blackLightness, ChrelPSBuffer& out) {
  const uint32_t n = ChrelSpaceChannels(d.fInputSpace);
  if (n == 0) ThrowChrelException(kChrelBadProfile);
  PrepareCSA(d);
  out.PutLine(n == 1 ? "[/CIEBasedA 20 dict" : "[/CIEBasedABC 20 dict");
  WritePSProfileInfo(profile, intent, out);
  double offsets[4] = {0, 0, 0, 0}, scales[4] = {1, 1, 1, 1};
  if (n == 1) {
    WritePSDecode(out, "A", offsets, scales, d.fCurvesC);
    if (d.fMatrixB) {
      WritePSMatrix(out, "A", d.fMatrixB->Matrix());
      MatrixOffsets(d.fMatrixB->Matrix(), offsets);
    }
    WritePSDecode(out, "LMN", offsets, nullptr, d.fCurvesD);
  } else {
    if (d.fInputSpace == kChrelSpaceLab) {
      offsets[1] = offsets[2] = 128;
      scales[0] = 0.01;
      scales[1] = scales[2] = 0.00390625;
    } else if (d.fInputSpace == kChrelSpaceXYZ) {
      scales[0] = scales[1] = scales[2] = kXYZEncoding;
    }
    WritePSDecode(out, "ABC", offsets, scales, d.fCurvesC);
    if (d.fOutputSpace == kChrelSpaceLab) {
      ChrelMatrix3by4 m;
      (void)m.SetLabToLCompanded();
      if (d.fMatrixB) ChrelMatrix3by4::Concat(m, m, d.fMatrixB->Matrix());
      WritePSMatrix(out, "ABC", m);
      MatrixOffsets(m, offsets);
      WritePSDecodeRange(out, "LMN", offsets, nullptr);
      out.PutLine("dup /DecodeLMN [");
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
  double lmn[3] = {kXYZDecoding, kXYZDecoding, kXYZDecoding};
  if (intent == 3) {
    int32_t media[3];
    profile.MediaWhitePoint(media);
    for (int i = 0; i < 3; ++i)
      lmn[i] = kXYZDecoding * double(media[i]) / double(d.fWhite[i]);
  }
  WritePSMatrixLMN(out, lmn[0], lmn[1], lmn[2]);
  const double L = blackLightness * 100.0 / 32768.0;
  const double y =
      L <= 8 ? L * 0.0011070564598794539 : std::pow((L + 16) / 116, 3.0);
  double black[3];
  for (int i = 0; i < 3; ++i) black[i] = y * d.fWhiteReal[i];
  out.PutText("dup /BlackPoint [");
  PutSpaced(out, black, 3);
  out.PutLine("] put");
  out.PutText("dup /WhitePoint [");
  PutSpaced(out, d.fWhiteReal, 3);
  out.PutLine("] put]");
}

void ChrelMakePostScriptCSA(ChrelProfile& profile, int32_t intent,
                            ChrelPSBuffer& out) {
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
  // The black of the source is not carried into the text yet: 0.
  const uint16_t blackLightness = 0;
  uint32_t pcs = 0;
  int32_t white[3] = {};
  ICCEngineStep* first =
      BuildProfileChain(profile, kDirectionToPCS, intent, pcs, white, false,
                        false, false, blackLightness);
  SimplifyChain(first, space, pcs, true);
  ICCStepChain chain(first);
  ICCDecomposedChain d;
  d.ClearOwned();
  d.Classify(profile.Owner(), space, pcs, white, chain.Get());
  WriteCSA(d, profile, intent, blackLightness, out);
}

}  // namespace chrel
