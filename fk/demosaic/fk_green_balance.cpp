/*
 * Evens out the offset between the greens of odd and even rows in log-encoded data, where a ratio
 * between them becomes roughly a constant difference. The stage measures the difference at each
 * green site, smooths it along both diagonals and moves each green by half the smooth value, so
 * that the two kinds meet in the middle. Limits from the camera table, or absolute ones from the
 * caller, bound the move. The gains computed here scale the mosaic before the stage, which needs
 * the same gains to recover the camera's own colour ratios.
 */
#include "fk/demosaic/fk_green_balance.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "dng/base/dng_host.h"
#include "fk/camera/fk_camera_id.h"
#include "fk/pipe/fk_blur.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/pipe/fk_pipe_buffer.h"
#include "fk/settings/fk_model_scramble.h"

namespace {

constexpr double kLn100 = 4.60517018598809;
constexpr double kInvLn100 = 0.21714724095162596;
constexpr const char* kGreenBalanceScratch = "fk_stage_bayer_balance3";

// The 0.01 keeps the logarithm finite at zero, where it gives exactly -ln 100 and so a code of 0.
// An input of 0.5 becomes about 0.852, which shows how much of the range goes to the shadows.
double LogEncode(double x) {
  return 1.0 + std::log(0.99 * x + 0.01) * kInvLn100;
}
// The last factor is 1 / 0.99. A code of 0.5 gives (0.1 - 0.01) / 0.99, about 0.091.
double LogDecode(double y) {
  return (std::exp((y - 1.0) * kLn100) - 0.01) * 1.0101010101010102;
}

char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// ASCII case ignored; `prefix` asks only that `b` start `a`.
bool AsciiEqual(const char* a, const char* b, bool prefix) {
  // If `a` is the shorter string, its terminating zero differs from the character in `b` and ends
  // the loop, so nothing past its end is read.
  for (; *b; ++a, ++b)
    if (AsciiLower(*a) != AsciiLower(*b)) return false;
  return prefix || *a == 0;
}

inline float Pin(float x, float lo, float hi) {
  return std::min(std::max(x, lo), hi);
}

}  // namespace

double fk_function_log_encode::Evaluate(double x) const { return LogEncode(x); }
double fk_function_log_encode::EvaluateInverse(double y) const {
  return LogDecode(y);
}
double fk_function_log_decode::Evaluate(double y) const { return LogDecode(y); }
double fk_function_log_decode::EvaluateInverse(double x) const {
  return LogEncode(x);
}
// Doubling the argument lets a table over 0..1 cover ratios up to 2. A ratio of 1 is looked up at
// 0.5 and gives 0, meaning no difference.
double fk_function_log_encode_green_balance::Evaluate(double x) const {
  return LogEncode(2.0 * x) - 1.0;
}

fk_stage_bayer_balance3::fk_stage_bayer_balance3(
    dng_host& host, const fk_green_split_params& split, const dng_vector& gains)
    : fSplit(split), fGains(gains) {
  float w[4];
  MakeGaussianWeights32(w, 3, 1.5);
  fW0 = w[0];
  fW1 = w[1];
  fW2 = w[2];
  fW3 = w[3];
  fBalanceTable.BuildFromFunction(host.Allocator(),
                                  fk_function_log_encode_green_balance());
  fDecodeTable.BuildFromFunction(host.Allocator(), fk_function_log_decode());
  fSupports32 = true;
  // Neighbours up to seven samples away are read while greens are written, so the output needs a
  // buffer of its own.
  fInPlace = false;
  fDstPlanes = 1;
}

// The seven samples are one for the diagonal neighbours of the raw estimate and three for each of
// the two smoothing passes; a wider blur needs a larger border here.
dng_rect_int32 fk_stage_bayer_balance3::SrcArea(
    const dng_rect_int32& dstArea) const {
  return dng_rect_int32(dstArea.t - 7, dstArea.l - 7, dstArea.b + 7,
                        dstArea.r + 7);
}

void fk_stage_bayer_balance3::Prepare(fk_pipe& pipe, uint32_t, uint32_t,
                                      const dng_point_int32& dstTileSize,
                                      const dng_rect_int32& dstArea,
                                      dng_memory_allocator&,
                                      dng_abort_sniffer*) {
  // Two planes of a whole source tile, border included. Process32Into acquires the scratch with
  // this same size and name, so Prepare must run first.
  fScratchSize =
      fk_pipe_buffer_32::SpaceNeeded(SrcTileSize(dstTileSize, dstArea), 2);
  pipe.ReserveScratch(fScratchSize, kGreenBalanceScratch);
}

void fk_stage_bayer_balance3::Process32Into(fk_pipe& pipe, uint32_t threadIndex,
                                            fk_pipe_buffer_32& src,
                                            fk_pipe_buffer_32& dst) {
  const dng_rect_int32 d = dst.Area();
  if (d.IsEmpty()) return;
  const dng_rect_int32 a = SrcArea(d);
  fk_pipe_buffer_32 t;
  t.Initialize(
      a, 2,
      pipe.AcquireScratch(threadIndex, fScratchSize, kGreenBalanceScratch),
      fScratchSize);
  // Red and blue samples pass through by this copy; the loops below overwrite greens only.
  dst.Buffer().CopyAreaFrom(src.Buffer(), d, 0, 0, 1);

  auto S = [&](int32_t r, int32_t c) { return *src.Pixel(r, c); };
  auto T0 = [&](int32_t r, int32_t c) -> float& { return *t.Pixel(r, c, 0); };
  auto T1 = [&](int32_t r, int32_t c) -> float& { return *t.Pixel(r, c, 1); };
  // Greens lie where row plus column is odd, so this returns `c` or the next column. Even rows
  // hold the greens beside red, odd rows those beside blue.
  auto firstGreen = [](int32_t r, int32_t c) { return c + ((r + c + 1) & 1); };
  auto diagSum = [&](int32_t r, int32_t c) {
    return S(r - 1, c - 1) + S(r - 1, c + 1) + S(r + 1, c - 1) +
           S(r + 1, c + 1);
  };

  // The local Gb - Gr estimate at every green site.
  for (int32_t r = a.t + 1; r < a.b - 1; ++r)
    for (int32_t c = firstGreen(r, a.l + 1); c < a.r - 1; c += 2) {
      // The four diagonal neighbours are greens of the other kind. The sign flips with the row so
      // that both kinds estimate the same quantity: with 0.44 on odd rows and 0.40 on even rows,
      // every site gives 0.04.
      const float mean = diagSum(r, c) * 0.25f;
      T0(r, c) = (r & 1) ? S(r, c) - mean : mean - S(r, c);
    }
  // Smoothed along one diagonal, then the other.
  for (int32_t r = a.t + 4; r < a.b - 4; ++r)
    for (int32_t c = firstGreen(r, a.l + 4); c < a.r - 4; c += 2)
      T1(r, c) = fW0 * T0(r, c) + fW1 * (T0(r - 1, c - 1) + T0(r + 1, c + 1)) +
                 fW2 * (T0(r - 2, c - 2) + T0(r + 2, c + 2)) +
                 fW3 * (T0(r - 3, c - 3) + T0(r + 3, c + 3));
  // Each pass loses three more samples at the edge, so this one covers exactly the destination
  // area. It reads only plane 1, which makes it possible to update plane 0 in place.
  for (int32_t r = a.t + 7; r < a.b - 7; ++r)
    for (int32_t c = firstGreen(r, a.l + 7); c < a.r - 7; c += 2) {
      const float m = fW0 * T1(r, c) +
                      fW1 * (T1(r - 1, c + 1) + T1(r + 1, c - 1)) +
                      fW2 * (T1(r - 2, c + 2) + T1(r + 2, c - 2)) +
                      fW3 * (T1(r - 3, c + 3) + T1(r + 3, c - 3));
      // Plane 0 now holds the raw difference less the smooth one, the part that is detail and must
      // survive the balance.
      T0(r, c) -= m;
    }

  const bool active = fSplit.IsActive();
  const bool model = active && fSplit.HasCoefficients();
  float t0 = 0.0f, d0 = 0.0f;
  if (fSplit.fAbsolute) {
    t0 = float(fSplit.fMinSplit / 2.0);
    d0 = float(fSplit.fMaxSplit / 2.0);
  } else if (active) {
    // Limits given as ratios become log differences from a ratio of 1, halved because each kind
    // moves half the offset. A minimum of 0.85 gives about -0.0175 and a maximum of 1.01 about
    // 0.0011. Absolute limits are already differences and are only halved.
    t0 = float((LogEncode(fSplit.fMinSplit) - 1.0) / 2.0);
    d0 = float((LogEncode(fSplit.fMaxSplit) - 1.0) / 2.0);
  }
  float cR = 0.0f, cB = 0.0f, c2 = 0.0f;
  if (model) {
    // The samples carry the channel gains, but the coefficients apply to ratios without them, so
    // green's gain over the channel's own cancels them out.
    cR = float(fSplit.fCoefficients[0] * fGains[1] / fGains[0]);
    cB = float(fSplit.fCoefficients[1] * fGains[1] / fGains[2]);
    c2 = float(fSplit.fCoefficients[2]);
  }
  for (int32_t r = d.t; r < d.b; ++r) {
    const bool odd = (r & 1) != 0;
    const float s = odd ? 0.5f : -0.5f;
    // The two kinds move in opposite directions, so even rows use the odd rows' range mirrored.
    // Clamping against zero keeps "no move" inside the range whatever the limits are.
    const float rowLo = odd ? std::min(t0, 0.0f) : std::min(-d0, 0.0f);
    const float rowHi = odd ? std::max(d0, 0.0f) : std::max(-t0, 0.0f);
    float* out = dst.Pixel(r, 0);
    for (int32_t c = firstGreen(r, d.l); c < d.r; c += 2) {
      const float centre = S(r, c);
      const float diag = diagSum(r, c);
      const float g = centre * 0.5f + diag * 0.125f;
      // This works out to the centre minus half the smooth difference on odd rows and plus half on
      // even rows. With 0.44 and 0.40 and a smooth difference of 0.04, both become 0.42.
      const float v = g + s * T0(r, c);
      if (!active) {
        out[c] = Pin(v, 0.0f, 1.0f);
        continue;
      }
      float lo = rowLo, hi = rowHi;
      if (model) {
        // `h` averages the colour found to the left and right, `w` the one above and below; the
        // weights of each sum to 1. Which of them is red depends on the row.
        const float h = (S(r, c - 1) + S(r, c + 1)) * 0.25f +
                        (S(r - 2, c - 1) + S(r - 2, c + 1) + S(r + 2, c - 1) +
                         S(r + 2, c + 1)) *
                            0.125f;
        const float w = (S(r - 1, c) + S(r + 1, c)) * 0.25f +
                        (S(r - 1, c - 2) + S(r - 1, c + 2) + S(r + 1, c - 2) +
                         S(r + 1, c + 2)) *
                            0.125f;
        const float dg = fDecodeTable.InterpolateAt(Pin(g, 0.0f, 1.0f));
        // Ratios are taken between decoded values, since the log codes cannot be divided. A green
        // of zero uses a factor of 1 to avoid dividing by zero.
        const float gi = dg > 0.0f ? 1.0f / dg : 1.0f;
        const float rh = fDecodeTable.InterpolateAt(Pin(h, 0.0f, 1.0f)) * gi;
        const float rw = fDecodeTable.InterpolateAt(Pin(w, 0.0f, 1.0f)) * gi;
        const float redToGreen = odd ? rw : rh;
        const float blueToGreen = odd ? rh : rw;
        const float ratio = cR * redToGreen + cB * blueToGreen + c2;
        // The predicted green ratio becomes a bound on the move, the same in both directions. A
        // ratio of 0.99 gives about 0.0021, and a ratio of exactly 1 leaves no room for any move.
        // It can only narrow the row's range, never widen it.
        const float m = std::fabs(
            fBalanceTable.InterpolateAt(Pin(ratio * 0.5f, 0.0f, 1.0f)));
        lo = std::max(-m, lo);
        hi = std::min(m, hi);
      }
      out[c] = Pin(centre + Pin(v - centre, lo, hi), 0.0f, 1.0f);
    }
  }
}

// The first matching entry decides. Returning `none` does not switch the balance off: a stage
// built with it works without limits, so some entries give up their limits at high ISO speeds.
fk_green_split_params GreenSplitForCamera(const char* model, uint32_t iso,
                                          double noiseReductionApplied) {
  const char* name = model ? model : "";
  auto is = [&](const char* other) { return AsciiEqual(name, other, false); };
  auto any = [&](std::initializer_list<const char*> names) {
    for (const char* n : names)
      if (is(n)) return true;
    return false;
  };
  auto startsWith = [&](const char* prefix) {
    return AsciiEqual(name, prefix, true);
  };
  auto model3 = [](double lo, double hi, double c0, double c1, double c2) {
    dng_vector v(3);
    v[0] = c0;
    v[1] = c1;
    v[2] = c2;
    return fk_green_split_params(false, lo, hi, v);
  };
  const fk_green_split_params none;

  if (is("Canon EOS-1D Mark IV"))
    return iso > 102399 ? none : MakeSymmetricGreenSplit(1.06);
  if (any({"Canon EOS 7D", "Canon EOS 60D"}))
    return MakeSymmetricGreenSplit(1.06);
  if (any({"Canon EOS 550D", "Canon PowerShot G11", "Canon PowerShot G12"}))
    return MakeSymmetricGreenSplit(1.08);
  if (any({"Canon PowerShot S90", "Canon PowerShot S95"}))
    return MakeSymmetricGreenSplit(1.15);
  if (is("Fujifilm FinePix HS10 HS11"))
    return iso >= 1600 ? none : MakeSymmetricGreenSplit(1.05);
  if (startsWith("Hasselblad")) {
    if (any({"Hasselblad 16-Uncoated", "Hasselblad 16-Coated"}))
      return MakeSymmetricGreenSplit(1.3);
    if (any({"Hasselblad 22-Uncoated", "Hasselblad 22-Coated"}))
      return MakeSymmetricGreenSplit(1.07);
    if (any({"Hasselblad 39-Uncoated", "Hasselblad 39-Coated"}))
      return MakeSymmetricGreenSplit(1.01);
  }
  if (any({"LEICA S2", "S2"}))
    return iso >= 640 ? none
                      : model3(0.7, 1.03, -0.0432806, 0.00382629, 0.988812);
  if (is("LEICA X1")) return MakeSymmetricGreenSplit(1.04);
  if (is("M9 Digital Camera"))
    return model3(0.85, 1.01, -0.0352309, 0.00500725, 1.0048);
  if (any({"Panasonic DMC-LX5", "Panasonic DMC-FZ40", "Panasonic DMC-FZ100"}))
    return MakeSymmetricGreenSplit(1.05);
  // The row's two further models are kept scrambled.
  static const char* const kScrambled[] = {"/~\\)g|w;/nKF;", "/~\\)g|);/nKF8"};
  for (const char* key : kScrambled) {
    char buffer[32];
    if (is(UnscrambleModelName(key, buffer, false)))
      return MakeSymmetricGreenSplit(1.05);
  }
  if (is("Pentax 645D"))
    return model3(0.8, 1.02, -0.0418228, 0.00553183, 1.01275);
  if (any({"Samsung NX10", "Samsung EX1", "Samsung WB2000"}))
    return MakeSymmetricGreenSplit(1.08);
  // The remaining entries all need this prefix, and they apply only while the noise-reduction
  // value is at most 0.5.
  if (!startsWith("Sony") || noiseReductionApplied > 0.5) return none;
  if (any({"Sony DSLR-A290", "Sony DSLR-A330", "Sony DSLR-A380",
           "Sony DSLR-A390"}))
    return MakeSymmetricGreenSplit(1.02);
  if (any({"Sony NEX-3", "Sony NEX-5"})) return MakeSymmetricGreenSplit(1.03);
  if (any({"Sony DSLR-A450", "Sony DSLR-A500", "Sony DSLR-A550",
           "Sony DSLR-A850", "Sony DSLR-A900"}))
    return MakeSymmetricGreenSplit(1.01);
  if (any({"Sony SLT-A33", "Sony SLT-A55V"}))
    return MakeSymmetricGreenSplit(1.03);
  return none;
}

dng_vector ComputeBayerGains(const dng_vector& cameraWhite) {
  dng_vector fallback(3);
  fallback[0] = 0.4;
  fallback[1] = 1.0;
  fallback[2] = 0.6;
  dng_vector white = cameraWhite;
  // Written so that NaN entries fall back as well.
  if (white.Count() != 3 || !(white.MinEntry() > 0.0)) white = fallback;
  white.Scale(1.0 / white.MaxEntry());
  // A channel weaker than an eighth of the strongest counts as implausible, which also keeps every
  // gain at 0.125 or more.
  if (!(white.MinEntry() >= 0.125)) {
    white = fallback;
    white.Scale(1.0 / white.MaxEntry());
  }
  const double smallest = white.MinEntry();
  dng_vector gains(3);
  // A neutral grey then reads `smallest` in every channel. A white of (0.5, 1, 0.8) gives gains of
  // 1, 0.5 and 0.625, so no sample is scaled up.
  for (uint32_t i = 0; i < 3; ++i) gains[i] = smallest / white[i];
  return gains;
}
