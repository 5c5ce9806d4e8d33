// Automatic tone: Exposure, Shadows, Brightness, Contrast, FillLight and
// HighlightRecovery worked out from histograms of a small rendering of the
// negative. White and black points come from percentiles; brightness, fill
// and contrast from comparing the histogram, in stops below white, with a
// mid-tone weighting. Histograms hold 32769 counters, bin b standing for
// b / 32768 (a 16-bit sample >> 1).
#pragma once

#include <cstdint>

class dng_1d_function;
class dng_host;
class dng_image;
class fk_adjust_set;
class fk_negative;
class fk_params;

inline constexpr uint32_t kToneHistogramBins = 32769;

// Percentile bins: walking down from 32768 (up from 0) while the
// cumulative count stays below round(f n).
uint32_t HistUpperBin(double f, uint64_t n, const uint32_t* h);
uint32_t HistLowerBin(double f, uint64_t n, const uint32_t* h);
uint32_t WhitePointEstimate(double f, double d, uint64_t n, const uint32_t* h);
uint32_t AutoWhitePoint(const uint32_t* Y, uint64_t n, const uint32_t* R,
                        const uint32_t* G, const uint32_t* B);
uint32_t AutoBlackPoint(const uint32_t* Y, uint64_t n, const uint32_t* R,
                        const uint32_t* G, const uint32_t* B, uint32_t white);

// The mid-tone weighting s (2 - s), s = sin(pi x), its integral and the
// cumulative weight from the top, with a bisection-then-secant inverse.
double MidWeight(double x);
double MidWeightIntegral(double x);
double MidWeightCDF(double x);
double MidWeightCDFInverse(uint32_t k, double v);

// Trapezoid-like windows over stops below white: set 0 (0.125, 1, 2, 3),
// set 1 (1.5, 3, 6, 10).
double StopsWindow(uint32_t set, double x);
// The window mean of an ideal mid-weighted image; computed once per
// process under gBrightnessTargetStopsMutex.
double ReferenceStops(uint32_t set);
// How many times ReferenceStops has computed a value (for tests).
uint32_t ReferenceStopsComputations();

double WindowMeanStops(const uint32_t* h, const dng_1d_function& U, uint64_t n,
                       double x, uint32_t set, double& weight);
double HighlightStops(const uint32_t* h, const dng_1d_function& U, uint64_t n,
                      double b, double c, double d);
double ShadowStops(const uint32_t* h, const dng_1d_function& U, uint64_t n,
                   double b, double c, double d, double e);
double DarkAreaFactor(uint64_t n, const uint32_t* h, const dng_1d_function& U,
                      double b, double c);
double HighlightEstimate(const uint32_t* h, const dng_1d_function& U,
                         uint64_t n);
double MidtoneEstimate(const uint32_t* h, const dng_1d_function& U, uint64_t n,
                       double x, double& fill);
double MidtoneFactor(double x);
double ChannelBrightness(const uint32_t* h, const dng_1d_function& U,
                         uint64_t n);
// Pulls the ends of a k-bin histogram towards its mean where a window of
// radius r holds more than its share.
void FlattenHistogramEnds(uint32_t k, const double* src, double* dst,
                          uint32_t r);

// The newer analysis: brightness and fill light.
void NewBrightnessAndFill(uint64_t n, const uint32_t* R, const uint32_t* G,
                          const uint32_t* Y, const dng_1d_function& U,
                          double& brightness, double& fill);
// The older analysis: brightness from one weighted mean of stops.
double OldBrightnessEstimate(const dng_1d_function& U, const uint32_t* Y,
                             uint64_t n);

// The 256-bin histogram of R + G + B after the ramp and the contrast
// curve, in gamma 2.2.
void ContrastHistogram(const uint32_t* G, const uint32_t* R, const uint32_t* B,
                       const dng_1d_function& U, const dng_1d_function& curve,
                       double Q[256]);
double NewContrastEstimate(const uint32_t* G, const uint32_t* R,
                           const uint32_t* B, const dng_1d_function& U,
                           const dng_1d_function& curve);
double OldContrastEstimate(const uint32_t* G, const uint32_t* R,
                           const uint32_t* B, const dng_1d_function& U,
                           const dng_1d_function& curve);

// Renders the analysis image to linear Nelvo RGB and counts its Y, R, G
// and B histograms (each 32769 counters, cleared first). Returns the
// residual exposure l; `headroom` receives the tone set-up's headroom.
double RunHistogramPipe(dng_host& host, const dng_image& image,
                        const fk_negative& negative, const fk_params& settings,
                        uint32_t* Y, uint32_t* R, uint32_t* G, uint32_t* B,
                        double& headroom);

// Overwrites the six automatic tone values of `set`; `newer` picks the
// newer analysis (fill light, flattened contrast histogram).
void AutoTone(dng_host& host, const fk_negative& negative, fk_adjust_set& set,
              bool newer);

// "Shadows" for a black point N (0..1): 0 when the negative's shadow
// scale is 0 or not a number.
int32_t AutoShadowsValue(double N, double shadowScale, double gain, double l);

// AutoTone's steps from the histograms on, for an analysis of `n` pixels
// with residual exposure `l` and highlight headroom `headroom`.
void AutoToneFromHistograms(const fk_negative& negative, fk_adjust_set& set,
                            bool newer, uint64_t n, const uint32_t* Y,
                            const uint32_t* R, const uint32_t* G,
                            const uint32_t* B, double l, double headroom);
