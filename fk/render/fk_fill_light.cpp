/*
 * Brightens shadows through a gain looked up in a smoothed gray copy of the picture, so that
 * neighbouring pixels get similar gains and local detail survives. The gray copy is made from the
 * stage-3 image: camera planes to gray, a histogram, a stretch between its tails with sRGB
 * encoding, then bilateral smoothing. At render time the gray value indexes a table sampled from
 * the fill-light curve, and the gain multiplies all three planes. A 16-bit stage serves the global
 * setting alone, a float stage joins in local exposure. BuildGainTable must run before the pipe
 * does, or processing throws.
 */
#include "fk/render/fk_fill_light.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/base/dng_utils.h"
#include "dng/color/dng_1d_table.h"
#include "dng/color/dng_camera_color.h"
#include "dng/color/dng_color_space.h"
#include "dng/color/dng_matrix.h"
#include "dng/image/dng_image.h"
#include "fk/color/fk_camera_to_rgb.h"
#include "fk/host/fk_negative.h"
#include "fk/noise/fk_bilateral.h"
#include "fk/pipe/fk_image_io.h"
#include "fk/pipe/fk_image_stages.h"
#include "fk/pipe/fk_image_stats.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_local_kernels.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_pipe_buffer.h"
#include "fk/pipe/fk_render_context.h"
#include "fk/settings/fk_params.h"

namespace {

// Each buffer is reserved in Prepare and acquired during processing under the same name. The float
// stage holds its three buffers at once, so they need separate names.
constexpr char kFillScratch[] = "fk_stage_fill_light";
constexpr char kTempScratch[] = "fk_stage_fill_light_32/temp";
constexpr char kFill32Scratch[] = "fk_stage_fill_light_32/fill";
constexpr char kExposureScratch[] = "fk_stage_fill_light_32/exposure";

// Treats both signs alike: 2.5 gives 3 and -2.5 gives -3, where a plain floor(x + 0.5) would give
// -2.
int32_t RoundHalfAway(double x) {
  return int32_t(x < 0.0 ? -std::floor(-x + 0.5) : std::floor(x + 0.5));
}

// The fill-light curve sampled as the stages read it.
void SampleGains(dng_host& host, const fk_adjust_set& set, double s,
                 std::vector<float>& out) {
  fk_fill_light_function f(set.Param(kAdjustFillLight), s);
  dng_1d_table table;
  table.BuildFromFunction(host.Allocator(), f);
  out.resize(65536);
  // The factor 65537 / 2^32 is 1 / 65535 to within rounding, so index 0 reads the curve at 0 and
  // index 65535 at 1.0 once converted to float.
  for (uint32_t i = 0; i < 65536; ++i)
    out[i] = table.InterpolateAt(float(double(i) * 65537.0 / 4294967296.0));
}

}  // namespace

// ---------------------------------------------------------------------------

fk_stage_CameraToGray::fk_stage_CameraToGray() {
  fSupports16 = true;
  fAcceptsSigned16 = false;
  fAcceptsUnsigned16 = true;
  fInPlace = true;
  fDstPlanes = 1;
}

// Uses the negative's default settings and a fixed white, not those of the render, so the gray
// image does not change when the user moves the white balance.
void fk_stage_CameraToGray::Setup(const fk_negative& negative) {
  fk_params params(negative.DefaultsMode());
  negative.MakeDefaultAdjustSet(params.fAdjust);
  std::unique_ptr<dng_color_spec> spec =
      negative.MakeColorSpec(params.fAdjust.fCameraProfile);
  if (!spec) ThrowProgramError("no camera colour record");
  // The white is set before the matrix and the white vector are read from the spec.
  spec->SetWhiteChromaticity(dng_chroma_xy(0.3457, 0.3585));
  Setup(spec->CameraToPCSMatrix(), spec->CameraWhiteVector());
}

// Prepares 12-bit fixed-point factors, 4096 standing for 1.0. A plane is first multiplied by its
// gain, which brings white to full scale, and then by its weight in the gray sum.
void fk_stage_CameraToGray::Setup(const dng_matrix& cameraToPCS,
                                  const dng_vector& white) {
  fPlanes = cameraToPCS.Cols();
  if (fPlanes < 1 || fPlanes > 4 || white.Count() != fPlanes)
    ThrowProgramError("camera-to-gray planes");
  dng_matrix diag(fPlanes, fPlanes);
  // The gains divide by the white, so the matrix is multiplied by it again to leave the overall
  // conversion unchanged.
  for (uint32_t i = 0; i < fPlanes; ++i) diag[i][i] = white[i];
  dng_matrix m =
      dng_space_Gray_Linear::Get().MatrixFromPCS() * cameraToPCS * diag;
  for (uint32_t i = 0; i < fPlanes; ++i) {
    // A white of 0.5 gives a gain of 8192, that is 2.0. The cap at 32767, just under 8.0, takes
    // effect for whites of 0.125 and below and also stands in for a zero or negative white.
    const double g =
        white[i] > 0.0 ? std::floor(4096.0 / white[i] + 0.5) : 32767.0;
    fGain[i] = int32_t(std::min(g, 32767.0));
  }
  m.RoundToStep(4096.0);
  for (uint32_t i = 0; i < fPlanes; ++i)
    fWeight[i] = RoundHalfAway(4096.0 * m[0][i]);
  // Largest gain first; equal gains keep their order.
  for (uint32_t i = 0; i < 4; ++i) fOrder[i] = i;
  // A bubble sort of plane numbers. Gains 5000, 4096, 8000 start as order 0, 1, 2, become 0, 2, 1
  // in the first pass and 2, 0, 1 in the second. The gains themselves stay in plane order.
  for (uint32_t i = 0; i < fPlanes; ++i)
    for (uint32_t j = 0; j + 1 < fPlanes - i; ++j)
      if (fGain[fOrder[j]] < fGain[fOrder[j + 1]])
        std::swap(fOrder[j], fOrder[j + 1]);
}

void fk_stage_CameraToGray::Process16(fk_pipe&, uint32_t, fk_pipe_buffer_16& b,
                                      const dng_rect_int32& a) {
  const uint16_t* src[4] = {};
  int32_t gains[4] = {};
  int32_t weights[4] = {};
  // Planes, gains and weights are permuted together; mixing sorted and unsorted arrays would
  // weight the wrong channel.
  for (uint32_t k = 0; k < fPlanes; ++k) {
    src[k] = b.Unsigned(a.t, a.l, fOrder[k]);
    gains[k] = fGain[fOrder[k]];
    weights[k] = fWeight[fOrder[k]];
  }
  // The gray result goes into plane 0 of the same buffer, overwriting one of the sources. Kernels
  // exist for three and four planes; Setup also accepts one or two, which end in the error below.
  if (fPlanes == 3)
    gFkKernels.CameraToGray3(src, b.Unsigned(a.t, a.l, 0), a.H(), a.W(),
                             b.RowStep(), b.RowStep(), gains, weights);
  else if (fPlanes == 4)
    gFkKernels.CameraToGray4(src, b.Unsigned(a.t, a.l, 0), a.H(), a.W(),
                             b.RowStep(), b.RowStep(), gains, weights);
  else
    ThrowProgramError("camera-to-gray planes");
}

// Clears the 65536 counters itself, so the caller may pass a freshly allocated block, which must
// outlive the stage.
fk_stage_gray_histogram::fk_stage_gray_histogram(uint32_t* histogram)
    : fHistogram(histogram) {
  fSupports16 = true;
  fAcceptsSigned16 = false;
  fAcceptsUnsigned16 = true;
  fInPlace = true;
  fDstPlanes = 1;
  std::memset(fHistogram, 0, 65536 * sizeof(uint32_t));
}

void fk_stage_gray_histogram::Process16(fk_pipe&, uint32_t,
                                        fk_pipe_buffer_16& b,
                                        const dng_rect_int32& a) {
  // Held for the whole tile because the kernel increments the shared counters directly.
  dng_mutex_guard lock(fMutex);
  gFkKernels.GrayHistogramRows(b.Unsigned(a.t, a.l, 0), a.H(), a.W(),
                               b.RowStep(), fHistogram);
}

// Builds a map from gray samples to stretched, sRGB-encoded ones. Black is the value at which the
// count from below reaches the tail size, white the same from above.
void MakeFillLightStretchTable(const uint32_t* histogram, uint64_t pixels,
                               double tailFraction,
                               const dng_1d_function& curve, uint16_t* table) {
  // A million pixels with a tail of 0.0001 give k = 100. At least 1 is needed: with k = 0 both
  // searches would stop at their first step and ignore empty bins at the ends.
  const uint64_t k = std::max<uint64_t>(
      1, uint64_t(std::floor(double(pixels) * tailFraction + 0.5)));
  uint32_t L = 0, H = 65535;
  uint64_t sum = 0;
  for (uint32_t v = 0; v < 65536; ++v) {
    sum += histogram[v];
    if (sum >= k) {
      L = v;
      break;
    }
  }
  sum = 0;
  // The counter is signed so that the loop can end by passing below 0.
  for (int32_t v = 65535; v >= 0; --v) {
    sum += histogram[v];
    if (sum >= k) {
      H = uint32_t(v);
      break;
    }
  }
  const bool identity = curve.IsIdentity();
  auto inverse = [&](double y) {
    return identity ? y : curve.EvaluateInverse(y);
  };
  // The ends go through the same inverse as the samples, so the stretch is a plain linear scaling
  // of linear light. An empty histogram leaves L and H at the full range.
  const double lo = inverse(L / 65535.0), hi = inverse(H / 65535.0);
  // A histogram of one value leaves no range to stretch: the values are
  // then only encoded.
  const bool stretch = hi > lo;
  const dng_1d_function& srgb = dng_function_GammaEncode_sRGB::Get();
  for (uint32_t i = 0; i < 65536; ++i) {
    double x = inverse(i / 65535.0);
    if (stretch) x = (x - lo) / (hi - lo);
    // Samples in the two tails fall outside the stretched range and are cut to black or white
    // here. With ends at 0.1 and 0.5, a linear 0.3 becomes 0.5 and is stored as about 0.735 after
    // encoding.
    x = std::clamp(x, 0.0, 1.0);
    const double v = std::floor(65535.0 * srgb.Evaluate(x) + 0.5);
    table[i] = uint16_t(std::clamp(v, 0.0, 65535.0));
  }
}

// Works in two passes because the stretch needs the histogram of the complete image: the pipe
// writes plain gray and counts it, then the table is applied to the result in place. `toGray` may
// be null for a single-plane source.
std::unique_ptr<dng_image> MakeFillLightGrayImage(dng_host& host,
                                                  const dng_image& source,
                                                  fk_stage_CameraToGray* toGray,
                                                  const dng_1d_function& curve,
                                                  double tailFraction) {
  std::unique_ptr<dng_image> dst =
      host.MakeImage(source.Bounds(), 1, kPixelType_uint16);
  std::unique_ptr<dng_memory_block> block =
      host.AllocateBlock(65536 * sizeof(uint32_t));
  uint32_t* histogram = static_cast<uint32_t*>(block->Data());
  {
    fk_pipe pipe;
    pipe.Append(std::make_unique<fk_stage_get_image>(source));
    if (source.Planes() > 1) {
      if (!toGray || toGray->Planes() != source.Planes())
        ThrowProgramError("camera-to-gray planes");
      pipe.Append(toGray, false);
    }
    // The two local stages stay owned by this block, and the run completes before the histogram is
    // read.
    fk_stage_gray_histogram hist(histogram);
    pipe.Append(&hist, false);
    fk_stage_put_image put(*dst, false);
    pipe.Append(&put, false);
    pipe.Run(host, source.Bounds());
  }
  const dng_rect_int32 b = dst->Bounds();
  const uint64_t pixels = uint64_t(b.H()) * uint64_t(b.W());
  std::vector<uint16_t> table(65536);
  MakeFillLightStretchTable(histogram, pixels, tailFraction, curve,
                            table.data());
  MapImageArea16(host, *dst, b, table.data(), 0, 1);
  return dst;
}

std::unique_ptr<dng_image> MakeFillLightGrayImage(dng_host& host,
                                                  const fk_negative& negative,
                                                  const fk_params& settings) {
  const dng_image* source = negative.Stage3Image();
  if (!source) ThrowProgramError("no stage-3 image");
  fk_stage_CameraToGray gray;
  // A single-plane source is gray already, so the unprepared converter is passed along but not
  // used.
  if (source->Planes() > 1) gray.Setup(negative);
  // The modern process version cuts off a hundredth of the tail that the older ones do, 0.01
  // against 1 percent of the pixels at each end.
  const double f = fk_params::HasModernProcessVersion(settings) ? 0.0001 : 0.01;
  return MakeFillLightGrayImage(host, *source, &gray,
                                negative.DefaultToneCurve(), f);
}

void SmoothFillLightImage(dng_host& host, const dng_image& source,
                          dng_image& destination, const dng_rect_int32& area) {
  const dng_rect_int32& b = destination.Bounds();
  // The radius follows the longer side, so each image level is smoothed in proportion: 3000 pixels
  // give 60.
  const double s = 0.02 * double(std::max(b.H(), b.W()));
  BilateralFilterImage(host, source, destination, area, s, 0.2);
}

// Must use the same 0.02 of the longer side as SmoothFillLightImage, or the area would not match
// what the filter reaches.
dng_rect_int32 FillLightAffectedArea(const dng_image& image,
                                     const dng_rect_int32& area) {
  const dng_rect_int32& b = image.Bounds();
  return BilateralAffectedArea(image, area,
                               0.02 * double(std::max(b.H(), b.W())));
}

// The process version enters the gray image through the tail fraction, which depends on this class
// alone; a change within a class leaves the image as it was.
bool ProcessVersionClassChanged(const fk_params& a, const fk_params& b) {
  return fk_params::HasModernProcessVersion(a) !=
         fk_params::HasModernProcessVersion(b);
}

// ---------------------------------------------------------------------------

fk_fill_light_function::fk_fill_light_function(double fillLight, double s)
    : fK1(0.04 * fillLight),
      fK2(std::min(3.0, 4.0 - 0.02 * fillLight)),
      fH(std::pow(2.0, s)) {}

// Darkens the upper tones while 0 and 1 stay in place, one pass per halving of h. For a = 0.5 and
// h = 4 the first pass gives 0.375 and the second about 0.287. The factor is exactly 1 at h = 1,
// so a fractional last pass fades out without a jump.
double fk_fill_light_function::CompressHighlights(double a, double h) {
  while (h > 1.0) {
    a = a * (((2.0 - std::min(2.0, h)) * a + 1.0) * (1.0 - a) + a * a);
    h *= 0.5;
  }
  return a;
}

double fk_fill_light_function::Evaluate(double x) const {
  double y = x;
  // Tones up to a quarter are left out of the highlight compression; the rest is rescaled to 0..1,
  // compressed and scaled back, so the two parts meet at 0.25.
  if (x > 0.25 && fH > 1.0) {
    const double a = CompressHighlights((x - 0.25) / 0.75, fH);
    y = std::clamp(0.25 + 0.75 * a, 0.0, 1.0);
  }
  // Expresses the compression as a ratio to x; the test on x keeps the division away from 0.
  const double c = (y != x && x > 0.0) ? y / x : 1.0;
  const double d = dng_function_GammaEncode_sRGB::Get().Evaluate(x);
  const double e = std::pow(2.0, -fK2);
  const double f = std::pow(2.0, -(fK1 + fK2));
  return ((e + d) / (e + 1.0)) * c / ((f + d) / (f + 1.0));
}

// ---------------------------------------------------------------------------

fk_stage_fill_light::fk_stage_fill_light(std::unique_ptr<dng_image> fill)
    : fFill(std::move(fill)) {
  if (!fFill) ThrowProgramError("fill light without a fill image");
  fSupports16 = true;
  fAcceptsSigned16 = true;
  fAcceptsUnsigned16 = false;
  fInPlace = true;
  fDstPlanes = 3;
}

fk_stage_fill_light::~fk_stage_fill_light() = default;

void fk_stage_fill_light::BuildGainTable(dng_host& host,
                                         const fk_adjust_set& set, double,
                                         double s) {
  std::vector<float> v;
  SampleGains(host, set, s, v);
  const double g = std::max(v[0], v[65535]);
  // Picks the finest fixed-point scale at which the larger end gain still fits 16 bits. A gain of
  // 13 does not fit at 13 bits (106496) but does at 12 (53248).
  fBits = 15;
  while (fBits > 0 && g * double(1u << fBits) > 65535.0) --fBits;
  fTable.reset(new uint16_t[65536]);
  for (uint32_t i = 0; i < 65536; ++i) {
    const double e = double(v[i]) * double(1u << fBits) + 0.5;
    fTable[i] = uint16_t(std::clamp(e, 0.0, 65535.0));
  }
}

void fk_stage_fill_light::Prepare(fk_pipe& pipe, uint32_t, uint32_t,
                                  const dng_point_int32& tile,
                                  const dng_rect_int32&, dng_memory_allocator&,
                                  dng_abort_sniffer*) {
  // Room for one gray plane per tile, with the size kept because Process16 must acquire what was
  // reserved here.
  fScratchSize = fk_pipe_buffer_16::SpaceNeeded(tile, 1);
  pipe.ReserveScratch(fScratchSize, kFillScratch);
}

void fk_stage_fill_light::Process16(fk_pipe& pipe, uint32_t t,
                                    fk_pipe_buffer_16& b,
                                    const dng_rect_int32& a) {
  if (!fTable) ThrowProgramError("fill-light table");
  fk_pipe_buffer_16 T;
  T.Initialize(a, 1, pipe.AcquireScratch(t, fScratchSize, kFillScratch),
               fScratchSize, false);
  T.AlignPhaseTo(b);
  GetImage16(*fFill, T, 1, 1);
  const uint32_t rows = uint32_t(a.H()), cols = uint32_t(a.W());
  for (uint32_t r = 0; r < rows; ++r) {
    uint16_t* row = T.Unsigned(a.t + int32_t(r), a.l);
    // Replaces the gray values by their gains in place, so from here on T holds fixed-point gains.
    gFkKernels.Map16Row(row, row, cols, fTable.get());
  }
  // Half a unit for rounding; the test avoids a negative shift count when fBits is 0.
  const uint32_t round = fBits ? 1u << (fBits - 1) : 0;
  for (uint32_t p = 0; p < 3; ++p)
    for (uint32_t r = 0; r < rows; ++r) {
      int16_t* s = b.Signed(a.t + int32_t(r), a.l, p);
      const uint16_t* g = T.Unsigned(a.t + int32_t(r), a.l);
      for (uint32_t c = 0; c < cols; ++c) {
        // Samples are stored with an offset of 32768, and a gain is right only when counted from
        // black. A stored -24576 is 8192; with a gain of 2.0 it becomes 16384 and is stored as
        // -16384.
        const uint32_t u = uint32_t(int32_t(s[c]) + 32768);
        const uint32_t v = std::min<uint32_t>(
            uint32_t((uint64_t(g[c]) * u + round) >> fBits), 65535);
        s[c] = int16_t(int32_t(v) - 32768);
      }
    }
}

// ---------------------------------------------------------------------------

fk_stage_fill_light_32::fk_stage_fill_light_32(fk_render_context& context,
                                               std::unique_ptr<dng_image> fill)
    : fk_stage_local_correction<fk_pipe_stage>(context),
      fFill(std::move(fill)) {
  Init();
}

fk_stage_fill_light_32::fk_stage_fill_light_32(
    dng_memory_allocator& allocator, const fk_local_corrections& corrections,
    const fk_mask_set& maskSet, std::unique_ptr<dng_image> fill)
    : fk_stage_local_correction<fk_pipe_stage>(allocator, corrections, maskSet,
                                               fk_color_mask_ref()),
      fFill(std::move(fill)) {
  Init();
}

fk_stage_fill_light_32::~fk_stage_fill_light_32() = default;

// Called from both constructor bodies, after the base has set up fCorrections, which decides
// whether local exposure (parameter 0) is in play.
void fk_stage_fill_light_32::Init() {
  fSupports32 = true;
  fInPlace = true;
  fDstPlanes = 3;
  fLocalExposure = fCorrections.UsesParameter(0);
}

void fk_stage_fill_light_32::BuildGainTable(dng_host& host,
                                            const fk_adjust_set& set, double,
                                            double s) {
  std::vector<float> v;
  SampleGains(host, set, s, v);
  fTable.reset(new float[65536]);
  std::copy(v.begin(), v.end(), fTable.get());
}

void fk_stage_fill_light_32::Prepare(fk_pipe& pipe, uint32_t, uint32_t,
                                     const dng_point_int32& tile,
                                     const dng_rect_int32&,
                                     dng_memory_allocator&,
                                     dng_abort_sniffer*) {
  const dng_point_int32 row(1, tile.h);
  // The gain buffer is kept to about 16 KB so that a tile is worked through in small bands, but it
  // always holds at least one row of the tile.
  fTempSize = std::max(
      fk_pipe_buffer_32::SpaceNeeded(row, 1),
      std::min<uint32_t>(fk_pipe_buffer_32::SpaceNeeded(tile, 1), 16384));
  pipe.ReserveScratch(fTempSize, kTempScratch);
  fFillSize = 0;
  if (fFill) {
    fFillSize = fk_pipe_buffer_16::SpaceNeeded(tile, 1);
    pipe.ReserveScratch(fFillSize, kFill32Scratch);
  }
  // A constant exposure needs a single row; a mask needs the full tile.
  fExposureSize =
      fk_pipe_buffer_32::SpaceNeeded(fLocalExposure ? tile : row, 1);
  pipe.ReserveScratch(fExposureSize, kExposureScratch);
}

void fk_stage_fill_light_32::Process32(fk_pipe& pipe, uint32_t t,
                                       fk_pipe_buffer_32& b,
                                       const dng_rect_int32& a) {
  if (!fTable) ThrowProgramError("fill-light table");
  const uint32_t rows = uint32_t(a.H()), cols = uint32_t(a.W());
  const uint32_t s1 =
      fk_pipe_buffer_32::SpaceNeeded(dng_point_int32(1, a.W()), 1);
  const uint32_t s2 =
      fk_pipe_buffer_32::SpaceNeeded(dng_point_int32(2, a.W()), 1);
  // The difference s2 - s1 is the cost of one more row, free of fixed overhead. With s1 = 1100, s2
  // = 2100 and 16384 bytes the result is 15 + 1 = 16 rows, which need 16100.
  const uint32_t band = std::max<uint32_t>(1, (fTempSize - s1) / (s2 - s1) + 1);

  // Local exposure: one constant row, or the rendered amounts.
  fk_pipe_buffer_32 E;
  int32_t eStep = 0;
  bool hasExposure = false;
  {
    void* mem = pipe.AcquireScratch(t, fExposureSize, kExposureScratch);
    float amount = 0.0f;
    // When one amount holds for the whole tile, a single row is filled and a row step of 0 makes
    // the kernel read it again for each row. An amount of 0 clears hasExposure and the kernel gets
    // a null pointer.
    if (!fLocalExposure || MaskAmountInArea(0, a, amount)) {
      const dng_rect_int32 row(a.t, a.l, a.t + 1, a.r);
      E.Initialize(row, 1, mem, fExposureSize);
      std::fill(E.Pixel(a.t, a.l), E.Pixel(a.t, a.l) + cols, amount);
      eStep = 0;
      hasExposure = amount != 0.0f;
    } else {
      E.Initialize(a, 1, mem, fExposureSize);
      RenderMaskArea(0, a, E.Buffer(), nullptr);
      eStep = E.RowStep();
      hasExposure = true;
    }
  }

  fk_pipe_buffer_16 F;
  if (fFill) {
    F.Initialize(a, 1, pipe.AcquireScratch(t, fFillSize, kFill32Scratch),
                 fFillSize, false);
    GetImage16(*fFill, F, 1, 1);
  }

  void* temp = pipe.AcquireScratch(t, fTempSize, kTempScratch);
  // Each band computes its gains into the same scratch memory and applies them before the next
  // band overwrites it.
  for (uint32_t r0 = 0; r0 < rows; r0 += band) {
    const uint32_t n = std::min(band, rows - r0);
    const int32_t top = a.t + int32_t(r0);
    fk_pipe_buffer_32 G;
    G.Initialize(dng_rect_int32(top, a.l, top + int32_t(n), a.r), 1, temp,
                 fTempSize);
    G.AlignPhaseTo(b);
    // A constant exposure exists just at row a.t, so its pointer must not move with the band; a
    // rendered mask is read from the band's top row. Without a global fill image the gray pointer
    // is null.
    gFkKernels.LocalExposureGain32(
        fFill ? F.Unsigned(top, a.l) : nullptr, fFill ? F.RowStep() : 0,
        hasExposure ? E.Pixel(eStep ? top : a.t, a.l) : nullptr, eStep,
        G.Pixel(top, a.l), G.RowStep(), n, cols, fTable.get());
    gFkKernels.ApplyGainCapped32(b.Pixel(top, a.l, 0), b.Pixel(top, a.l, 1),
                                 b.Pixel(top, a.l, 2), b.RowStep(),
                                 G.Pixel(top, a.l), G.RowStep(), n, cols);
  }
}

void fk_stage_fill_light_32::ForwardAreaList(fk_area_list& list,
                                             fk_local_change_lists& changes) {
  // Takes over the areas listed under index 0, the index this stage uses for local exposure.
  const fk_area_list& more = changes.fLists[0];
  list.insert(list.end(), more.begin(), more.end());
}

// ---------------------------------------------------------------------------

void AppendFillLightStage(fk_render_context& context, double p, double s) {
  const fk_adjust_set& set = context.fSettings.fAdjust;
  // Any of the three global amounts calls for the gray image; with no global and no local amount,
  // no stage is added.
  const bool global = set.Param(kAdjustFillLight) != 0 || p > 0.0 || s > 0.0;
  const bool local = set.UsesLocalParameter(0);
  if (!global && !local) return;
  std::unique_ptr<dng_image> fill;
  if (global) {
    // The negative keeps the smoothed gray image per level between renders.
    fill = context.fNegative.FillLightLevelImage(
        context.fHost, context.fSettings, context.fLevel);
    if (!fill) ThrowProgramError("no fill-light level for the render");
  }
  if (local) {
    // Local exposure selects the float stage, which also carries the global part; `fill` is null
    // when there is none. The gain table is built even then, because Process32 refuses to run
    // without it.
    auto stage =
        std::make_unique<fk_stage_fill_light_32>(context, std::move(fill));
    stage->BuildGainTable(context.fHost, set, p, s);
    context.fPipe.Append(std::move(stage));
  } else {
    auto stage = std::make_unique<fk_stage_fill_light>(std::move(fill));
    stage->BuildGainTable(context.fHost, set, p, s);
    context.fPipe.Append(std::move(stage));
  }
}
