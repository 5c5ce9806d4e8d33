/*
 * Measures profiles by running colours through their ICC step chain. AnalysisChain builds,
 * simplifies and classifies the chain; the functions after it evaluate corner colours and 256-step
 * ramps and reduce these to whites, colorants, gammas, ranges or tone curves. The RGB, gray and
 * Lab analyses also adapt their colours to the media white and share one cache slot in the
 * profile. The makers take the caller's intent, are not cached, and allocate their curve tables
 * from the profile's owner.
 */
#include "chrel/icc/chrel_profile_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "chrel/core/chrel_globals.h"
#include "chrel/core/chrel_intents.h"
#include "chrel/core/chrel_spaces.h"
#include "chrel/core/chrel_status.h"
#include "chrel/icc/chrel_display_parameters.h"
#include "chrel/icc/chrel_engine_assembly.h"
#include "chrel/icc/icc_decomposed_chain.h"
#include "chrel/icc/icc_profile_chain.h"
#include "chrel/icc/icc_step_1d_table.h"
#include "chrel/icc/icc_tag_selection.h"
#include "chrel/profiles/chrel_profile.h"

namespace chrel {

namespace {

// These say which result type the profile's one cache slot holds. Cached compares them before
// copying bytes out, so two result types must not share a value.
constexpr uint8_t kKindRGB = 1;
constexpr uint8_t kKindGray = 2;
constexpr uint8_t kKindLab = 3;

[[noreturn]] void BadProfile() { ThrowChrelException(kChrelBadProfile); }

// A profile's chain and its decomposition; the decomposition goes first,
// since it points into the chain.
struct AnalysisChain {
  // Must stay declared before d, because members are destroyed in reverse order.
  ICCStepChain chain;
  ICCDecomposedChain d;

  // `invertGray`: a grey profile whose lightness falls as its value rises
  // is read through 1 - x, as its transforms read it.
  AnalysisChain(ChrelProfile& profile, int32_t direction, int32_t intent,
                bool invertGray = false) {
    d.ClearOwned();
    uint32_t pcs = 0;
    int32_t white[3] = {};
    ICCEngineStep* first = BuildProfileChain(profile, direction, intent, pcs,
                                             white, false, false, false, 0);
    // The ramp goes to the device end, which is the head of the chain only toward the connection
    // space; the callers that ask for it all use that direction.
    if (invertGray && profile.IsInvertedGray(0, 0)) {
      ICCEngineStep* ramp = MakeInvertedRamp(profile.Owner(), 0, false);
      ramp->Append(first);
      first = ramp;
    }
    const uint32_t space = profile.ColorSpace();
    const uint32_t in = direction == kDirectionToPCS ? space : pcs;
    const uint32_t out = direction == kDirectionToPCS ? pcs : space;
    SimplifyChain(first, in, out, true);
    chain.Reset(first);
    d.Classify(profile.Owner(), in, out, white, chain.Get());
  }
};

bool AnyCurve(ICCStep1DTable* const curves[4]) {
  return curves[0] || curves[1] || curves[2];
}

// Admits more than RGB, but AnalyzeRGB answers false for a chain whose input space is not RGB.
bool IsRGBAnalysable(ChrelProfile& profile) {
  const uint32_t space = profile.ColorSpace();
  const uint32_t pcs = profile.ConnectionSpace();
  const bool spaceOK = space == kChrelSpaceRGB ||
                       space == ChrelFourCC("3CLR") ||
                       space == kChrelSpaceXYZ || space == ChrelFourCC("YCbr");
  return spaceOK && (pcs == kChrelSpaceXYZ || pcs == kChrelSpaceLab);
}

bool IsGrayAnalysable(ChrelProfile& profile) {
  const uint32_t pcs = profile.ConnectionSpace();
  return profile.ColorSpace() == kChrelSpaceGray &&
         (pcs == kChrelSpaceXYZ || pcs == kChrelSpaceLab);
}

void Apply(const ChrelMatrix3by4& m, double v[3]) { m.Apply(v); }

// The 256-colour ramp of one channel (the others 0), projected onto the
// line from its first to its last colour.
void ProjectedRamp(ICCDecomposedChain& d, int channel, double y[256],
                   double (*points)[3] = nullptr) {
  std::vector<double[3]> local(points ? 0 : 256);
  double(*p)[3] = points ? points : local.data();
  for (int i = 0; i < 256; ++i) {
    double in[3] = {0, 0, 0};
    in[channel] = i / 255.0;
    d.Evaluate(p[i], in[0], in[1], in[2]);
  }
  // The first colour lies at 0 and the last at 1; if the two coincide, all positions are 0.
  ProjectPointsOntoSegment(p, 256, y);
}

// A tone curve from 256 positions: one 8.8 gamma when they follow a pure
// gamma, else 256 16-bit entries.
void StoreToneCurve(ChrelGlobals* context, const double y[256],
                    ChrelCurveTable& curve) {
  // EstimateCurveGamma only clears the flag, so it has to start at 1. A gamma of 2.2 becomes 2.2 x
  // 256 = 563.2 and is stored as 563.
  uint8_t pure = 1;
  const double gamma = EstimateCurveGamma(y, 256, pure);
  curve.bytesPerEntry = 2;
  if (pure) {
    auto* entry = static_cast<uint16_t*>(context->Allocate(2));
    *entry = uint16_t(std::clamp(std::lround(gamma * 256.0), 0L, 65535L));
    curve.count = 1;
    curve.data = entry;
    return;
  }
  // 512 bytes hold 256 two-byte entries. The block has to go back through the same context, as
  // FreeToneCurves does.
  auto* entries = static_cast<uint16_t*>(context->Allocate(512));
  for (int i = 0; i < 256; ++i)
    entries[i] = uint16_t(std::clamp(std::lround(y[i] * 65535.0), 0L, 65535L));
  curve.count = 256;
  curve.data = entries;
}

// The colorants with the black folded in: columns minus black, then each
// row scaled by 1 + k. False when the colorants are degenerate.
bool FoldBlack(const double red[3], const double green[3], const double blue[3],
               const double black[3], ChrelMatrix3by4& p, double k[3]) {
  p.SetZero();
  for (int i = 0; i < 3; ++i) {
    p.c[i][0] = red[i] - black[i];
    p.c[i][1] = green[i] - black[i];
    p.c[i][2] = blue[i] - black[i];
  }
  // k solves p x k = black: the share of each colorant that adds up to the black. It comes from a
  // copy because Invert works in place and p is still needed. A black of zero gives k = 0 and
  // leaves the colorants as they are.
  ChrelMatrix3by4 inverse = p;
  if (!inverse.Invert()) return false;
  double v[3] = {black[0], black[1], black[2]};
  inverse.Apply(v);
  for (int i = 0; i < 3; ++i) {
    k[i] = v[i];
    for (int c = 0; c < 3; ++c) p.c[i][c] *= 1 + k[i];
  }
  return true;
}

bool AnalyzeRGB(ChrelProfile& profile, ICCDecomposedChain& d,
                ChrelRGBAnalysis& r) {
  // The flag says whether curves and one matrix describe the profile. A chain that fails this test
  // is still measured, so r is filled even when the answer is false.
  uint8_t flag = 1;
  if (d.fInputSpace != kChrelSpaceRGB || d.fOutputSpace == kChrelSpaceLab ||
      AnyCurve(d.fCurvesB) || d.fTable || d.fMatrixB)
    flag = 0;
  d.Evaluate(r.white, 1, 1, 1);
  d.Evaluate(r.black, 0, 0, 0);
  d.Evaluate(r.red, 1, 0, 0);
  d.Evaluate(r.green, 0, 1, 0);
  d.Evaluate(r.blue, 0, 0, 1);
  for (int c = 0; c < 3; ++c) {
    double y[256];
    ProjectedRamp(d, c, y);
    r.gamma[c] = EstimateCurveGamma(y, 256, flag);
  }
  ChrelMatrix3by4 m;
  AdaptationToMedia(profile, d, m);
  for (double* v : {r.white, r.black, r.red, r.green, r.blue}) Apply(m, v);
  // Kept aside because the loop divides r.white[1] itself; reading it there would leave the values
  // after it undivided.
  const double yw = r.white[1];
  for (int i = 0; i < 3; ++i) {
    r.white[i] /= yw;
    r.red[i] /= yw;
    r.green[i] /= yw;
    r.blue[i] /= yw;
    r.black[i] = std::max(0.0, r.black[i] / yw);
  }
  ChrelMatrix3by4 p;
  double k[3];
  // Colorants that cannot be inverted also answer false, with r holding the normalised values
  // before folding. The caller caches that result like any other.
  if (!FoldBlack(r.red, r.green, r.blue, r.black, p, k)) return false;
  for (int i = 0; i < 3; ++i) {
    r.red[i] = p.c[i][0];
    r.green[i] = p.c[i][1];
    r.blue[i] = p.c[i][2];
  }
  return flag != 0;
}

bool AnalyzeGray(ChrelProfile& profile, ICCDecomposedChain& d,
                 ChrelGrayAnalysis& g) {
  // Starts true only for display profiles; the two tests further down can only clear it.
  uint8_t flag = profile.DeviceClass() == ChrelFourCC("mntr");
  d.Evaluate(g.white, 1, 0, 0);
  d.Evaluate(g.black, 0, 0, 0);
  std::vector<double[3]> points(256);
  double y[256];
  for (int i = 0; i < 256; ++i) d.Evaluate(points[i], i / 255.0, 0, 0);
  ProjectPointsOntoSegment(points.data(), 256, y);
  g.gamma = EstimateCurveGamma(y, 256, flag);
  if (flag) flag = IsStraightAlongY(points.data(), 256);
  ChrelMatrix3by4 m;
  AdaptationToMedia(profile, d, m);
  Apply(m, g.white);
  Apply(m, g.black);
  return flag != 0;
}

bool AnalyzeLabRanges(ChrelProfile& profile, ICCDecomposedChain& d,
                      ChrelLabAnalysis& lab) {
  // The ranges are read from the a and b curves alone, so a lightness curve, a matrix or a table
  // is rejected.
  if (d.fCurvesA[0] || d.fMatrixA || d.fTable || d.fMatrixB) BadProfile();
  bool flag = true;
  int32_t* ranges[2][2] = {{&lab.aMin, &lab.aMax}, {&lab.bMin, &lab.bMax}};
  for (int c = 1; c <= 2; ++c) {
    ICCStep1DTable* curve = d.fCurvesA[c];
    if (!curve) continue;
    double f[257];
    for (int i = 0; i <= 256; ++i) f[i] = curve->EvaluateAt(i / 256.0);
    auto toInt = [](double v) {
      return int32_t(std::clamp(std::lround(v * 256.0 - 128.0), -128L, 127L));
    };
    const int32_t lo = toInt(f[0]), hi = toInt(f[256]);
    // Zero must lie strictly inside the range: at most -1 below it and at least 1 above.
    if (lo >= 0 || hi < 1) BadProfile();
    *ranges[c - 1][0] = lo;
    *ranges[c - 1][1] = hi;
    const double low = std::min(f[0], f[256]), high = std::max(f[0], f[256]);
    // The flag holds only for curves that follow the input and clip at their ends. With ends of
    // 0.1 and 0.9, an input of 0.05 has to give 0.1, within 0.01.
    for (int i = 0; i <= 256; ++i)
      if (std::fabs(std::clamp(i / 256.0, low, high) - f[i]) > 0.01)
        flag = false;
  }
  for (int k = 0; k < 3; ++k) {
    lab.white[k] = d.fWhiteReal[k];
    lab.black[k] = 0;
  }
  ChrelMatrix3by4 m;
  AdaptationToMedia(profile, d, m);
  Apply(m, lab.white);
  Apply(m, lab.black);
  return flag;
}

double EstimateGamma(ChrelProfile& profile, ICCDecomposedChain& d) {
  // With more than the first curves and matrix there is no single curve to read, so gamma comes
  // from the measured primaries, whatever the analysis answered.
  if (AnyCurve(d.fCurvesB) || d.fCurvesB[3] || d.fTable || d.fMatrixB) {
    ChrelRGBAnalysis r;
    (void)AnalyzeRGB(profile, d, r);
    ChrelRGBPrimaries primaries;
    bool exact = false;
    if (!XYZToPrimaries(r, primaries, exact)) BadProfile();
    return primaries.gamma;
  }
  // The second channel's curve stands for all three; having none means linear.
  ICCStep1DTable* curve = d.fCurvesA[1];
  if (!curve) return 1.0;
  std::vector<double> v(curve->LastIndex() + 1);
  for (uint32_t i = 0; i < v.size(); ++i)
    v[i] = std::clamp(double(curve->GetEntry(i)), 0.0, 1.0);
  // The flat runs at the ends say nothing about the exponent.
  size_t first = 0, last = v.size() - 1;
  while (first < last && v[first + 1] == v[first]) ++first;
  while (last > first && v[last - 1] == v[last]) --last;
  // The curve 0, 0, 0, 0.2, 1, 1 is trimmed to 0, 0.2, 1. Two entries or fewer, as from a constant
  // curve or a plain step, show no exponent and count as linear.
  if (last - first + 1 <= 2) return 1.0;
  uint8_t pure = 1;
  return EstimateCurveGamma(v.data() + first, uint32_t(last - first + 1), pure);
}

// The makers answer false for other failures; resource failures go on.
template <class F>
bool Tolerant(F&& work) {
  try {
    return work();
  } catch (const ChrelException& e) {
    if (ChrelIsResourceError(e.Code())) throw;
    return false;
  }
}

template <class Result>
bool Cached(ChrelProfile& profile, uint8_t kind, Result& out) {
  // The slot is filled with memcpy, so a result type has to be trivially copyable as well as fit.
  static_assert(sizeof(Result) <= sizeof(ChrelAnalysisCache::result));
  ChrelAnalysisCache& cache = profile.AnalysisCache();
  if (cache.kind != kind) return false;
  std::memcpy(&out, cache.result, sizeof out);
  return true;
}

template <class Result>
bool Remember(ChrelProfile& profile, uint8_t kind, const Result& out,
              bool flag) {
  // Replaces whatever the slot held, so another kind of analysis discards the earlier one. False
  // answers are remembered too, while an exception before this point leaves the slot alone.
  ChrelAnalysisCache& cache = profile.AnalysisCache();
  std::memcpy(cache.result, &out, sizeof out);
  cache.flag = flag;
  cache.kind = kind;
  return flag;
}

}  // namespace

void FreeToneCurves(ChrelGlobals* context, ChrelCurveTable* curves, int count) {
  for (int c = 0; c < count; ++c) {
    context->Free(const_cast<void*>(curves[c].data));
    curves[c].data = nullptr;
    curves[c].count = 0;
  }
}

void AdaptationToMedia(ChrelProfile& profile, const ICCDecomposedChain& chain,
                       ChrelMatrix3by4& out) {
  int32_t media[3];
  profile.MediaWhitePoint(media);
  double m[3], w[3];
  for (int k = 0; k < 3; ++k) {
    if (media[k] <= 0 || chain.fWhite[k] <= 0) BadProfile();
    m[k] = media[k] / 65536.0;
    w[k] = chain.fWhite[k] / 65536.0;
  }
  ChrelMatrix3by4 diagonal;
  diagonal.SetZero();
  // Maps the chain's white onto the media white: a media value of 0.4 against a chain value of 0.5
  // gives the factor 0.8.
  for (int k = 0; k < 3; ++k) diagonal.c[k][k] = m[k] / w[k];
  const uint32_t chad = ChrelFourCC("chad");
  // 44 bytes are 8 of tag header, skipped below, plus nine 4-byte 16.16 numbers.
  if (profile.TagSize(chad) == 44 &&
      profile.TagType(chad) == ChrelFourCC("sf32")) {
    ChrelProfileTagStream stream(profile, chad);
    stream.SetPosition(8);
    ChrelMatrix3by4 c;
    c.SetZero();
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k)
        c.c[r][k] = int32_t(stream.GetUInt32()) / 65536.0;
    if (!c.Invert()) BadProfile();
    // Applied to a colour, the diagonal runs first and the inverted 'chad' matrix second: values
    // are scaled to the media white before the adaptation is undone.
    ChrelMatrix3by4::Concat(out, c, diagonal);
    return;
  }
  // Without that tag, version 2 takes a Bradford adaptation from the chain's white to the media
  // white, and other versions just the diagonal.
  if (profile.MajorVersion() != 2) {
    out = diagonal;
    return;
  }
  if (!MakeBradfordAdaptation(out, w, m)) BadProfile();
}

bool ChrelAnalyzeRGBProfile(ChrelProfile& profile, ChrelRGBAnalysis& out) {
  if (Cached(profile, kKindRGB, out)) return profile.AnalysisCache().flag;
  if (!IsRGBAnalysable(profile)) BadProfile();
  // The intent is fixed at 1, so the cached result does not depend on who asked first.
  AnalysisChain a(profile, kDirectionToPCS, 1);
  const bool flag = AnalyzeRGB(profile, a.d, out);
  return Remember(profile, kKindRGB, out, flag);
}

bool ChrelAnalyzeGrayProfile(ChrelProfile& profile, ChrelGrayAnalysis& out) {
  if (Cached(profile, kKindGray, out)) return profile.AnalysisCache().flag;
  if (!IsGrayAnalysable(profile)) BadProfile();
  // Reading an inverted profile through the ramp makes input 1 the light end, so white and black
  // in AnalyzeGray keep their meaning.
  AnalysisChain a(profile, kDirectionToPCS, 1, true);
  const bool flag = AnalyzeGray(profile, a.d, out);
  return Remember(profile, kKindGray, out, flag);
}

bool ChrelSampleGrayProfile(ChrelProfile& profile,
                            ChrelGrayToneRecord& record) {
  if (!IsGrayAnalysable(profile)) BadProfile();
  ChrelCurveTable& table = record.table;
  // The caller supplies the buffer. Two entries are the minimum because the sampling divides by
  // count - 1.
  if (!table.data || table.count < 2 ||
      (table.bytesPerEntry != 1 && table.bytesPerEntry != 2))
    ThrowChrelException(kChrelBadParameter);
  AnalysisChain a(profile, kDirectionToPCS, 1, true);
  ICCDecomposedChain& d = a.d;
  d.Evaluate(record.white, 1, 0, 0);
  d.Evaluate(record.black, 0, 0, 0);
  const double scale = table.bytesPerEntry == 1 ? 255.0 : 65535.0;
  for (uint32_t i = 0; i < table.count; ++i) {
    double p[3];
    d.Evaluate(p, double(i) / (table.count - 1), 0, 0);
    // The position is limited to 0..1, so the rounded value fits its type; 0.5 in a 16-bit table
    // gives 32768.
    const long v =
        std::lround(ProjectOntoSegment(record.black, p, record.white) * scale);
    if (table.bytesPerEntry == 1)
      static_cast<uint8_t*>(const_cast<void*>(table.data))[i] = uint8_t(v);
    else
      static_cast<uint16_t*>(const_cast<void*>(table.data))[i] = uint16_t(v);
  }
  std::vector<double[3]> points(256);
  for (int i = 0; i < 256; ++i) d.Evaluate(points[i], i / 255.0, 0, 0);
  const bool flag = profile.DeviceClass() != ChrelFourCC("mntr") &&
                    IsStraightAlongY(points.data(), 256);
  // The ends are adapted only now, because the sampling loop measures unadapted colours against
  // record.black and record.white, and both sides must refer to the same white.
  ChrelMatrix3by4 m;
  AdaptationToMedia(profile, d, m);
  Apply(m, record.white);
  Apply(m, record.black);
  return flag;
}

bool ChrelAnalyzeLabProfile(ChrelProfile& profile, ChrelLabAnalysis& out) {
  if (Cached(profile, kKindLab, out)) return profile.AnalysisCache().flag;
  if (profile.ColorSpace() != kChrelSpaceLab ||
      profile.ConnectionSpace() != kChrelSpaceLab)
    BadProfile();
  AnalysisChain a(profile, kDirectionToPCS, 1);
  // A local result leaves out unchanged when the ranges are rejected.
  ChrelLabAnalysis result;
  const bool flag = AnalyzeLabRanges(profile, a.d, result);
  out = result;
  return Remember(profile, kKindLab, out, flag);
}

bool ChrelMakeMatrixTRCFromProfile(ChrelProfile& profile, int32_t intent,
                                   ChrelMatrixTRCData& record) {
  if (profile.ColorSpace() != kChrelSpaceRGB) return false;
  ChrelGlobals* context = profile.Owner();
  return Tolerant([&] {
    AnalysisChain a(profile, kDirectionToPCS, intent);
    ICCDecomposedChain& d = a.d;
    double red[3], green[3], blue[3], black[3];
    d.Evaluate(red, 1, 0, 0);
    d.Evaluate(green, 0, 1, 0);
    d.Evaluate(blue, 0, 0, 1);
    d.Evaluate(black, 0, 0, 0);
    double k[3];
    // The colorants go straight into record and may have changed even when the answer is false;
    // the curves are copied only once all three exist.
    if (!FoldBlack(red, green, blue, black, record.colorants, k)) BadProfile();
    ChrelCurveTable curves[3];
    try {
      for (int c = 0; c < 3; ++c) {
        double y[256];
        ProjectedRamp(d, c, y);
        // Lifts the curve to start at k and still end at 1: with k = 0.02, 0 becomes 0.02 and 0.5
        // becomes 0.51.
        for (double& v : y) v = (1 - k[c]) * v + k[c];
        StoreToneCurve(context, y, curves[c]);
      }
    } catch (...) {
      FreeToneCurves(context, curves, 3);
      throw;
    }
    for (int c = 0; c < 3; ++c) record.curves[c] = curves[c];
    return true;
  });
}

bool ChrelMakeInverseTRCFromProfile(ChrelProfile& profile, int32_t intent,
                                    ChrelCurveTable curves[3]) {
  if (profile.ColorSpace() != kChrelSpaceRGB) return false;
  ChrelGlobals* context = profile.Owner();
  return Tolerant([&] {
    AnalysisChain a(profile, kDirectionToPCS, intent);
    ChrelCurveTable made[3];
    try {
      for (int c = 0; c < 3; ++c) {
        double y[256];
        ProjectedRamp(a.d, c, y);
        auto* entries = static_cast<uint16_t*>(context->Allocate(512));
        // Recorded at once, so the handler below can free it if a later channel fails.
        made[c] = {2, 256, entries};
        // Targets rise with f, so the search goes on from the last interval found. Stopping at 254
        // keeps y[at + 1] inside the ramp.
        uint32_t at = 0;
        for (int f = 0; f < 256; ++f) {
          const double target = f / 255.0;
          // The first interval whose end passes the value.
          while (at < 254 && y[at + 1] <= target) ++at;
          // Between 0.2 at entry 40 and 0.3 at entry 41, a target of 0.225 gives x = 40.25, which
          // is then divided by 255. A flat interval has no slope to divide by and yields its
          // start.
          const double span = y[at + 1] - y[at];
          double x = span > 0 ? at + (target - y[at]) / span : at;
          x = std::clamp(x / 255.0, 0.0, 1.0);
          entries[f] = uint16_t(std::lround(x * 65535.0));
        }
      }
    } catch (...) {
      FreeToneCurves(context, made, 3);
      throw;
    }
    for (int c = 0; c < 3; ++c) curves[c] = made[c];
    return true;
  });
}

bool ChrelMakeGrayTRCFromProfile(ChrelProfile& profile, int32_t intent,
                                 ChrelGrayTRCData& record) {
  if (profile.ColorSpace() != kChrelSpaceGray) return false;
  ChrelGlobals* context = profile.Owner();
  return Tolerant([&] {
    AnalysisChain a(profile, kDirectionToPCS, intent, true);
    // Positions are measured from zero, not from the profile's own darkest colour, so a black
    // above zero can show as a first entry above 0.
    const double black[3] = {0, 0, 0};
    double y[256];
    for (int i = 0; i < 256; ++i) {
      double p[3];
      a.d.Evaluate(p, i / 255.0, 0, 0);
      y[i] = ProjectOntoSegment(black, p, a.d.fWhiteReal);
    }
    StoreToneCurve(context, y, record.curve);
    return true;
  });
}

bool ChrelExportLutFromProfile(ChrelProfile& profile, int32_t intent,
                               bool toPCS, ChrelLutDescription& record) {
  return Tolerant([&] {
    AnalysisChain a(profile, toPCS ? kDirectionToPCS : kDirectionFromPCS,
                    intent);
    // Version 4 perceptual blacks move to the version 2 convention.
    const bool blackScaling =
        profile.MajorVersion() > 2 &&
        (intent == kChrelIntentPerceptual || intent == kChrelIntentSaturation);
    a.d.ExportLutTag(record, toPCS, blackScaling);
    return true;
  });
}

double ChrelEstimateProfileGamma(ChrelProfile& profile) {
  if (!IsRGBAnalysable(profile)) BadProfile();
  // Nothing is cached here, so each call builds and classifies the chain again.
  AnalysisChain a(profile, kDirectionToPCS, 1);
  return EstimateGamma(profile, a.d);
}

}  // namespace chrel
