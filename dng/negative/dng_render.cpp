/*
 * Renders a negative's stage 3 image into a final colour space. dng_render holds the settings,
 * picks the tone curve and output size, resamples the default crop if its size differs, and runs a
 * dng_render_task over the result. Before any area is processed, the task turns the profile, white
 * point and exposure into matrices and lookup tables that the threads share. ProcessArea then
 * takes rows of floats through camera colour, hue/saturation map, exposure ramp, look table, tone
 * curve, final matrix and gamma, in that order. The function classes at the top supply the curves
 * sampled into those tables.
 */
#include "dng/negative/dng_render.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/base/dng_memory.h"
#include "dng/color/dng_1d_function.h"
#include "dng/color/dng_camera_color.h"
#include "dng/color/dng_camera_profile.h"
#include "dng/color/dng_color_space.h"
#include "dng/color/dng_hue_sat_map.h"
#include "dng/color/dng_spline.h"
#include "dng/color/dng_tone_curve.h"
#include "dng/image/dng_image.h"
#include "dng/image/dng_reference.h"
#include "dng/image/dng_resample.h"
#include "dng/negative/dng_negative.h"

// Exposure ramp

dng_function_exposure_ramp::dng_function_exposure_ramp(double white,
                                                       double black,
                                                       double minBlack)
    : fSlope(1.0 / (white - black)), fBlack(black), fRadius(0.0), fQScale(0.0) {
  const double kMaxCurveX = 0.5;
  const double kMaxCurveY = 1.0 / 16.0;
  // The rounded part reaches at most half of minBlack to either side of black, and covers at most
  // 1/16 of the output range above it. With white 1 and black 0.005, the slope is about 1.005, the
  // radius 0.0025 and fQScale about 100.5.
  fRadius = std::min(kMaxCurveX * minBlack, kMaxCurveY / fSlope);
  fQScale = fRadius > 0.0 ? fSlope / (4.0 * fRadius) : 0.0;
}

// The pieces meet smoothly. At fBlack + fRadius, y is 2 * fRadius, so the parabola gives fSlope *
// fRadius with gradient fSlope, the same as the line. With a zero radius the first two tests cover
// the whole range and the parabola is not reached.
double dng_function_exposure_ramp::Evaluate(double x) const {
  if (x <= fBlack - fRadius) return 0.0;
  if (x >= fBlack + fRadius) return std::min((x - fBlack) * fSlope, 1.0);
  const double y = x - (fBlack - fRadius);
  return fQScale * y * y;
}

// Exposure tone

dng_function_exposure_tone::dng_function_exposure_tone(double exposure)
    : fIsNOP(exposure >= 0.0), fSlope(0.0), a(0.0), b(0.0), c(0.0) {
  // Zero or positive exposure is left to the ramp, which handles it by lowering its white point.
  // This curve does the darkening.
  if (fIsNOP) return;
  fSlope = std::pow(2.0, exposure);
  // The coefficients make the parabola meet the line at 0.25 in both value and gradient, and pass
  // through (1, 1) so that white stays white. For exposure -1, fSlope is 0.5, a is about 0.889,
  // and b and c are about 0.056; 0.25 maps to 0.125 and 1 still maps to 1.
  a = 16.0 / 9.0 * (1.0 - fSlope);
  b = fSlope - 0.5 * a;
  c = 1.0 - a - b;
}

double dng_function_exposure_tone::Evaluate(double x) const {
  if (fIsNOP) return x;
  if (x <= 0.25) return x * fSlope;
  return (a * x + b) * x + c;
}

// Default tone curve

namespace {

// Rows of the curve that fix its shape: (index, curve, inverse), both
// tables sampled at index / 1024.
struct ToneAnchor {
  uint32_t index;
  double curve;
  double inverse;
};

constexpr ToneAnchor kToneAnchors[] = {
    {0, 0.00000, 0.00000},    {1, 0.00078, 0.00121},
    {2, 0.00160, 0.00237},    {4, 0.00314, 0.00496},
    {8, 0.00623, 0.00951},    {16, 0.01485, 0.01620},
    {32, 0.04002, 0.02631},   {64, 0.10433, 0.04292},
    {128, 0.25961, 0.07152},  {192, 0.40389, 0.09710},
    {256, 0.52069, 0.12122},  {320, 0.61436, 0.14652},
    {384, 0.69035, 0.17393},  {448, 0.75289, 0.20412},
    {512, 0.80486, 0.23787},  {576, 0.84825, 0.27623},
    {640, 0.88453, 0.32053},  {704, 0.91478, 0.37242},
    {768, 0.93986, 0.43434},  {832, 0.96042, 0.51023},
    {896, 0.97702, 0.60748},  {960, 0.99009, 0.74360},
    {1023, 0.99987, 0.99291}, {1024, 1.00000, 1.00000}};

double RoundTo5Decimals(double x) { return std::round(x * 1e5) / 1e5; }

// Monotone cubic (Fritsch-Carlson) through increasing knots: never
// overshoots, so the sampled curve stays increasing.
class MonotoneCubic {
 public:
  // Needs at least two knots with strictly increasing x, because each interval width is used as a
  // divisor.
  MonotoneCubic(std::vector<double> x, std::vector<double> y)
      : X(std::move(x)), Y(std::move(y)), M(X.size(), 0.0) {
    const size_t n = X.size();
    std::vector<double> h(n - 1), d(n - 1);
    for (size_t k = 0; k + 1 < n; ++k) {
      h[k] = X[k + 1] - X[k];
      d[k] = (Y[k + 1] - Y[k]) / h[k];
    }
    M[0] = d[0];
    M[n - 1] = d[n - 2];
    for (size_t k = 1; k + 1 < n; ++k) {
      // A flat interval or a change of direction keeps the zero gradient set in the initialiser,
      // which prevents overshoot there.
      if (d[k - 1] * d[k] <= 0.0) continue;
      const double w1 = 2.0 * h[k] + h[k - 1];
      const double w2 = h[k] + 2.0 * h[k - 1];
      // A weighted harmonic mean leans towards the smaller of the two slopes, and for increasing
      // data stays below three times that slope, which keeps the cubic monotone. For equal widths
      // and slopes 1 and 3 it gives 6 / (3 + 1) = 1.5.
      M[k] = (w1 + w2) / (w1 / d[k - 1] + w2 / d[k]);
    }
  }

  double Evaluate(double x) const {
    const size_t n = X.size();
    size_t k = size_t(std::upper_bound(X.begin(), X.end(), x) - X.begin());
    // upper_bound finds the first knot beyond x, so the segment starts one before it. At the last
    // knot the index is held to the final segment, where t becomes 1 and the result is that knot's
    // y.
    k = k == 0 ? 0 : std::min(k - 1, n - 2);
    const double h = X[k + 1] - X[k];
    const double t = (x - X[k]) / h;
    const double t2 = t * t;
    const double t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * Y[k] + (t3 - 2 * t2 + t) * h * M[k] +
           (-2 * t3 + 3 * t2) * Y[k + 1] + (t3 - t2) * h * M[k + 1];
  }

 private:
  std::vector<double> X, Y, M;
};

// Linear interpolation in a table that needs 1025 entries. For x = 0.3, p is 307.2, giving 0.8 of
// entry 307 plus 0.2 of entry 308. At x = 1 the index is held at 1023 and f is 1, which selects
// entry 1024. The index is clamped but f is not, so an x slightly outside 0 to 1 extends the end
// segment.
float TableLookup(const float* table, double x) {
  const float p = float(x) * 1024.0f;
  int32_t i = int32_t(p);
  i = std::clamp(i, 0, 1023);
  const float f = p - float(i);
  return table[i] * (1.0f - f) + f * table[i + 1];
}

}  // namespace

dng_tone_curve_fnk3_default::dng_tone_curve_fnk3_default() {
  // The curve passes through the anchor rows of both tables (the inverse
  // rows read as points with x and y swapped); the samples between them
  // come from a monotone cubic, stored with five decimals like the rows.
  std::vector<std::pair<double, double>> knots;
  for (const ToneAnchor& a : kToneAnchors) {
    knots.emplace_back(a.index / 1024.0, a.curve);
    knots.emplace_back(a.inverse, a.index / 1024.0);
  }
  // Points from the two tables interleave: the curve row at 1/1024, about 0.00098, is followed by
  // the inverse row at 0.00121 and then the curve row at 2/1024.
  std::sort(knots.begin(), knots.end());
  // Both tables contribute the end points (0, 0) and (1, 1). Knots with equal x have to be merged,
  // as a zero width interval would divide by zero in MonotoneCubic.
  knots.erase(std::unique(knots.begin(), knots.end(),
                          [](const auto& p, const auto& q) {
                            return p.first == q.first;
                          }),
              knots.end());
  std::vector<double> kx, ky;
  for (const auto& k : knots) {
    kx.push_back(k.first);
    ky.push_back(k.second);
  }
  const MonotoneCubic spline(std::move(kx), std::move(ky));

  double curve[kTableSize];
  for (uint32_t i = 0; i < kTableSize; ++i)
    curve[i] = RoundTo5Decimals(spline.Evaluate(i / 1024.0));
  // The anchor rows are written back exactly, so neither spline arithmetic nor rounding can move
  // them.
  for (const ToneAnchor& a : kToneAnchors) curve[a.index] = a.curve;

  // The inverse of the curve as the lookup interpolates it.
  uint32_t k = 0;
  // Because y rises with i, k can carry on from its last position instead of searching again. Its
  // limit keeps k + 1 inside the table.
  for (uint32_t i = 0; i < kTableSize; ++i) {
    const double y = i / 1024.0;
    while (k < kTableSize - 2 && curve[k + 1] <= y) ++k;
    // Inverts the straight segment between two samples. For i = 1, y is about 0.000977 and lies
    // between curve[1] = 0.00078 and curve[2] = 0.00160, so x is about (1 + 0.24) / 1024 =
    // 0.00121, which agrees with the anchor row.
    const double x = (k + (y - curve[k]) / (curve[k + 1] - curve[k])) / 1024.0;
    fInverse[i] = float(RoundTo5Decimals(std::clamp(x, 0.0, 1.0)));
  }
  for (const ToneAnchor& a : kToneAnchors) fInverse[a.index] = float(a.inverse);
  // Narrowing to float comes last so that the inverse is worked out from the double values.
  for (uint32_t i = 0; i < kTableSize; ++i) fCurve[i] = float(curve[i]);
}

double dng_tone_curve_fnk3_default::Evaluate(double x) const {
  return TableLookup(fCurve, x);
}

double dng_tone_curve_fnk3_default::EvaluateInverse(double y) const {
  return TableLookup(fInverse, y);
}

// The tables are built on the first call and then shared. The instance lives until program exit,
// so dng_render can hold a plain pointer to it.
const dng_1d_function& dng_tone_curve_fnk3_default::Get() {
  static const dng_tone_curve_fnk3_default instance;
  return instance;
}

// Renderer

dng_render::dng_render(dng_host& host, const dng_negative& negative)
    : fHost(host),
      fNegative(negative),
      fToneCurve(&dng_tone_curve_fnk3_default::Get()),
      fFinalSpace(&dng_space_sRGB::Get()) {
  // Output-referred data is already toned.
  if (negative.ColorimetricReference() != 0) {
    fShadows = 0.0;
    fToneCurve = &dng_1d_identity::Get();
  }

  const dng_camera_profile* profile =
      negative.ProfileByNameDigest(dng_profile_name_digest(), true);
  // A profile may ask for no default black subtraction.
  if (profile && profile->ExtraTags().fDefaultBlackRender == 1u) fShadows = 0.0;
  // A valid profile curve replaces the default curve, and also the identity chosen above for
  // output-referred data. fToneCurve then points into fProfileToneCurve, so the two must be
  // changed together.
  if (profile && profile->ToneCurve().IsValid()) {
    fProfileToneCurve.reset(new (std::nothrow) dng_spline_solver());
    if (!fProfileToneCurve) ThrowOutOfMemory();
    profile->ToneCurve().SolveInto(*fProfileToneCurve);
    fToneCurve = fProfileToneCurve.get();
  }
}

dng_render::~dng_render() = default;

// Limits the longer side to fMaximumSize and never enlarges; a limit of 0 means no limit. With
// 6000 x 4000, an aspect ratio of 1.5 and a limit of 1500, the result is 1500 x 1000. The shorter
// side is kept to at least 1 for very narrow images. The returned point has the height first.
dng_point_int32 dng_render::OutputSize() const {
  uint32_t width = fNegative.DefaultOutputWidth();
  uint32_t height = fNegative.DefaultOutputHeight();
  if (fMaximumSize && std::max(width, height) > fMaximumSize) {
    const double r = fNegative.DefaultOutputAspectRatio();
    if (r >= 1.0) {
      width = fMaximumSize;
      height = std::max<uint32_t>(1, uint32_t(fMaximumSize / r + 0.5));
    } else {
      height = fMaximumSize;
      width = std::max<uint32_t>(1, uint32_t(r * fMaximumSize + 0.5));
    }
  }
  return dng_point_int32(int32_t(height), int32_t(width));
}

std::unique_ptr<dng_image> dng_render::Render() {
  const dng_image* source = fNegative.Stage3Image();
  if (!source) ThrowProgramError("No stage 3 image to render");
  dng_rect_int32 srcArea = fNegative.DefaultCropArea(1.0, 1.0);

  const dng_point_int32 size = OutputSize();

  std::unique_ptr<dng_image> resampled;
  // Resampling comes before the colour work, so the render task handles output-sized data. If the
  // sizes agree, the crop is read straight from stage 3.
  if (srcArea.Size() != size) {
    resampled = fHost.MakeImage(dng_rect_int32(0, 0, size.v, size.h),
                                source->Planes(), source->PixelType());
    ResampleImageArea(fHost, *source, *resampled, srcArea, resampled->Bounds(),
                      dng_resample_bicubic::Get());
    // From here source points into resampled, which must stay alive until the task has run. The
    // area is reset as well, because the new image starts at (0, 0) rather than at the crop
    // origin.
    source = resampled.get();
    srcArea = resampled->Bounds();
  }

  const uint32_t planes = fFinalSpace->IsMonochrome() ? 1 : 3;
  std::unique_ptr<dng_image> result = fHost.MakeImage(
      dng_rect_int32(0, 0, int32_t(srcArea.H()), int32_t(srcArea.W())), planes,
      fFinalPixelType);

  // The result starts at (0, 0), so the task receives the source origin as an offset.
  dng_render_task task(*source, *result, fNegative, *this,
                       dng_point_int32(srcArea.t, srcArea.l));
  fHost.RunAreaTask(task, result->Bounds());
  return result;
}

// Render task

dng_render_task::dng_render_task(const dng_image& srcImage, dng_image& dstImage,
                                 const dng_negative& negative,
                                 const dng_render& params,
                                 const dng_point_int32& srcOffset)
    : dng_filter_task(srcImage, dstImage),
      fNegative(negative),
      fParams(params),
      fSrcOffset(srcOffset) {
  // ProcessArea casts both buffers to float, so these two types must remain real32.
  fSrcPixelType = kPixelType_real32;
  fDstPixelType = kPixelType_real32;
}

dng_render_task::~dng_render_task() = default;

// Output and source pixels correspond one to one, apart from a shift. With an offset of (16, 8),
// output pixel (0, 0) reads source row 16, column 8.
dng_rect_int32 dng_render_task::SourceAreaFor(
    const dng_rect_int32& dstArea) const {
  return dng_rect_int32(dstArea.t + fSrcOffset.v, dstArea.l + fSrcOffset.h,
                        dstArea.b + fSrcOffset.v, dstArea.r + fSrcOffset.h);
}

void dng_render_task::BeginTask(uint32_t threadCount,
                                const dng_point_int32& tileSize,
                                dng_memory_allocator& allocator,
                                dng_abort_sniffer* sniffer) {
  PrepareThreadBuffers(threadCount, tileSize, allocator, sniffer);
}

// Builds the state that ProcessArea reads. The tables and matrices are shared between threads and
// not modified there; just the scratch block chosen by threadIndex is written.
void dng_render_task::PrepareThreadBuffers(uint32_t threadCount,
                                           const dng_point_int32& tileSize,
                                           dng_memory_allocator& allocator,
                                           dng_abort_sniffer*) {
  dng_filter_task::PrepareThreadBuffers(threadCount, tileSize, allocator);

  if (fNegative.ColorChannels() > 1) {
    const dng_profile_name_digest noProfile;
    std::unique_ptr<dng_color_spec> spec = fNegative.MakeColorSpec(noProfile);

    // A white point set on the renderer comes first, then the camera neutral, then the camera's
    // white chromaticity, and finally a fixed chromaticity.
    dng_chroma_xy white = fParams.WhiteXY();
    if (!white.IsValid()) {
      if (fNegative.HasCameraNeutral())
        white = spec->NeutralToChromaticity(fNegative.CameraNeutral());
      else if (fNegative.HasCameraWhiteXY())
        white = fNegative.CameraWhiteXY();
      else
        white = dng_chroma_xy(0.3324, 0.3474);
    }
    // The white must be set before the camera white vector and matrix are read from the spec, and
    // before its chromaticity selects the hue/saturation map below.
    spec->SetWhiteChromaticity(white);

    fCameraWhite = spec->CameraWhiteVector();
    // The product applies from right to left: camera values go to the profile connection space and
    // then to linear ProPhoto RGB, where the maps and tone curve work.
    fCameraToRGB =
        dng_space_ProPhoto::Get().MatrixFromPCS() * spec->CameraToPCSMatrix();

    const dng_camera_profile* profile =
        fNegative.ProfileByNameDigest(noProfile, true);
    if (profile) {
      fHueSatMap = profile->InterpolatedHueSatMap(spec->WhiteChromaticity());
      if (profile->HasLookTable()) {
        fLookTable.reset(new (std::nothrow)
                             dng_hue_sat_map(profile->LookTable()));
        if (!fLookTable) ThrowOutOfMemory();
      }
      const dng_profile_extra_tags& extra = profile->ExtraTags();
      // The flags also require the table itself, so the sRGB tables are built just when a map will
      // use them.
      fHueSatMapSRGB =
          fHueSatMap && extra.fHueSatMapEncoding == kProfileEncodingSRGB;
      fLookTableSRGB =
          fLookTable && extra.fLookTableEncoding == kProfileEncodingSRGB;
      if (fHueSatMapSRGB || fLookTableSRGB) {
        const dng_1d_function& encode = dng_function_GammaEncode_sRGB::Get();
        const dng_1d_inverse decode(encode);
        fSRGBEncode.BuildFromFunction(allocator, encode);
        fSRGBDecode.BuildFromFunction(allocator, decode);
      }
    }
  }

  // The profile's offset adds to the negative's baseline exposure.
  double baseline = fNegative.BaselineExposure();
  if (const dng_camera_profile* profile =
          fNegative.ProfileByNameDigest(dng_profile_name_digest(), true))
    if (const auto& offset = profile->ExtraTags().fBaselineExposureOffset)
      baseline += offset->AsReal64();
  // The gain already applied to stage 3 is taken off in stops. An exposure of 0.5, a baseline of
  // 0.25 and a gain of 2 give 0.5 + 0.25 - 1 = -0.25.
  const double exposure =
      fParams.Exposure() + baseline - std::log2(fNegative.Stage3Gain());

  {
    // Positive exposure lowers the white point: +1 gives white 0.5, so the ramp doubles the slope
    // when black is 0. For negative exposure white stays at 1 and the tone function below does the
    // darkening.
    const double white = 1.0 / std::pow(2.0, std::max(0.0, exposure));
    // The shadows setting counts in thousandths and follows the stage 3 gain. A setting of 5 with
    // scale and gain of 1 gives black 0.005.
    double black = fParams.Shadows() * fNegative.ShadowScale() *
                   fNegative.Stage3Gain() * 0.001;
    // Keeps black below white so that the ramp's slope stays finite and positive. With white 0.5,
    // black can reach at most 0.495.
    black = std::min(black, 0.99 * white);
    const dng_function_exposure_ramp ramp(white, black, black);
    fExposureRamp.BuildFromFunction(allocator, ramp);
  }

  {
    const dng_function_exposure_tone tone(exposure);
    // Exposure darkening and the tone curve are merged into one function, so ProcessArea needs a
    // single tone step.
    const dng_1d_concatenate total(tone, fParams.ToneCurve());
    fToneCurve.BuildFromFunction(allocator, total);
  }

  const dng_color_space& finalSpace = fParams.FinalSpace();
  // Read from right to left, this takes linear ProPhoto RGB to the connection space and then to
  // the final space. The result is still linear; fEncodeGamma is applied afterwards.
  fRGBToFinal =
      finalSpace.MatrixFromPCS() * dng_space_ProPhoto::Get().MatrixToPCS();
  fEncodeGamma.BuildFromFunction(allocator, finalSpace.GammaFunction());

  if (threadCount > kMaxDngThreads) threadCount = kMaxDngThreads;
  // One row of three float channels takes 3 * 4 = 12 bytes per pixel, so a 256 pixel wide tile
  // needs 3072 bytes. ProcessArea splits the block by the width of its area, which must therefore
  // not exceed tileSize.h.
  const uint32_t rowBytes = uint32_t(std::max(tileSize.h, 1)) * 12;
  for (uint32_t t = 0; t < threadCount; ++t)
    fTempBuffer[t] = allocator.NewBlock(rowBytes);
}

namespace {

// The returned table points at the map's own entries rather than copying them, so the map must
// outlive it.
dng_hue_sat_table KernelTable(const dng_hue_sat_map& map) {
  dng_hue_sat_table table;
  table.hueDivisions = map.HueDivisions();
  table.satDivisions = map.SatDivisions();
  table.valDivisions = map.ValDivisions();
  table.entries = reinterpret_cast<const float*>(map.GetConstDeltas());
  return table;
}

// Samples inside (0, 1) go through the table; the sRGB curve keeps 0 and 1,
// so samples outside stay as they are.
void ApplyInsideUnit(const dng_1d_table& table, float* p, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i)
    if (p[i] > 0.0f && p[i] < 1.0f) p[i] = table.InterpolateAt(p[i]);
}

// Applies a map in place, optionally in sRGB encoding. Callers pass both tables or neither; with
// just one, the row would leave in a different encoding from the one it came in with.
void HueSatMapEncoded(const dng_pixel_kernel_table& k, float* r, float* g,
                      float* b, uint32_t count, const dng_hue_sat_map& map,
                      const dng_1d_table* encode, const dng_1d_table* decode) {
  if (encode)
    for (float* p : {r, g, b}) ApplyInsideUnit(*encode, p, count);
  k.HueSatMap(r, g, b, r, g, b, count, KernelTable(map));
  if (decode)
    for (float* p : {r, g, b}) ApplyInsideUnit(*decode, p, count);
}

}  // namespace

void dng_render_task::ProcessArea(uint32_t threadIndex,
                                  dng_pixel_buffer& srcBuffer,
                                  dng_pixel_buffer& dstBuffer) {
  const dng_rect_int32 srcArea = srcBuffer.fArea;
  const dng_rect_int32 dstArea = dstBuffer.fArea;
  const uint32_t count = srcArea.W();
  const uint32_t srcPlanes = fSrcPlanes;
  const uint32_t dstPlanes = fDstPlanes;

  float* tmpR = static_cast<float*>(fTempBuffer[threadIndex]->Data());
  float* tmpG = tmpR + count;
  float* tmpB = tmpG + count;

  const dng_pixel_kernel_table& k = gDngKernels;
  // Turns a source row into its output row. With source top 16 and output top 0 it is -16, so
  // source row 20 goes to output row 4.
  const int32_t dstOffset = dstArea.t - srcArea.t;

  for (int32_t srcRow = srcArea.t; srcRow < srcArea.b; ++srcRow) {
    // A single plane is copied to three equal channels so that the later steps can be shared.
    // There is no camera colour to convert, so the matrix and the hue/saturation map are skipped.
    if (srcPlanes == 1) {
      const float* s =
          static_cast<const float*>(srcBuffer.ConstPixel(srcRow, srcArea.l, 0));
      for (uint32_t i = 0; i < count; ++i) tmpR[i] = tmpG[i] = tmpB[i] = s[i];
    } else {
      const float* sA =
          static_cast<const float*>(srcBuffer.ConstPixel(srcRow, srcArea.l, 0));
      // The pointers are float pointers, so fPlaneStep counts samples rather than bytes.
      const float* sB = sA + srcBuffer.fPlaneStep;
      const float* sC = sB + srcBuffer.fPlaneStep;
      if (srcPlanes == 3) {
        k.ABCToRGB(sA, sB, sC, tmpR, tmpG, tmpB, count, fCameraWhite,
                   fCameraToRGB);
      } else {
        const float* sD = sC + srcBuffer.fPlaneStep;
        k.ABCDToRGB(sA, sB, sC, sD, tmpR, tmpG, tmpB, count, fCameraWhite,
                    fCameraToRGB);
      }
      if (fHueSatMap) {
        HueSatMapEncoded(k, tmpR, tmpG, tmpB, count, *fHueSatMap,
                         fHueSatMapSRGB ? &fSRGBEncode : nullptr,
                         fHueSatMapSRGB ? &fSRGBDecode : nullptr);
      }
    }

    // The ramp sits between the two maps: the hue/saturation map sees camera colour before
    // exposure, while the look table sees it after black and white have been set. Moving it would
    // change the colours both maps produce.
    k.Table1D(tmpR, tmpR, count, fExposureRamp);
    k.Table1D(tmpG, tmpG, count, fExposureRamp);
    k.Table1D(tmpB, tmpB, count, fExposureRamp);

    if (fLookTable) {
      HueSatMapEncoded(k, tmpR, tmpG, tmpB, count, *fLookTable,
                       fLookTableSRGB ? &fSRGBEncode : nullptr,
                       fLookTableSRGB ? &fSRGBDecode : nullptr);
    }

    // Tone takes the three channels together in one call, unlike the per-channel ramp and gamma
    // tables.
    k.RGBTone(tmpR, tmpG, tmpB, tmpR, tmpG, tmpB, count, fToneCurve);

    const int32_t dstRow = srcRow + dstOffset;
    if (dstPlanes == 1) {
      float* dG =
          static_cast<float*>(dstBuffer.DirtyPixel(dstRow, dstArea.l, 0));
      // The matrix needs linear values, so gamma encoding comes after it here and in the colour
      // branch.
      k.RGBToGrey(tmpR, tmpG, tmpB, dG, count, fRGBToFinal);
      k.Table1D(dG, dG, count, fEncodeGamma);
    } else {
      float* dR =
          static_cast<float*>(dstBuffer.DirtyPixel(dstRow, dstArea.l, 0));
      float* dG = dR + dstBuffer.fPlaneStep;
      float* dB = dG + dstBuffer.fPlaneStep;
      k.RGBToRGB(tmpR, tmpG, tmpB, dR, dG, dB, count, fRGBToFinal);
      k.Table1D(dR, dR, count, fEncodeGamma);
      k.Table1D(dG, dG, count, fEncodeGamma);
      k.Table1D(dB, dB, count, fEncodeGamma);
    }
  }
}
