/*
 * Mostly stateless formulas, with a few process-wide tables and caches beside them. The root
 * finders take coefficients from the highest power down and return a vector sized to the roots
 * they report. Several encodings and curve shapes come as forward and inverse pairs whose
 * constants must change together. The square-root tables are filled once, under a mutex, from the
 * scalar encoders. The falloff functions at the end find positions by numeric search and remember
 * them per parameter.
 */
#include "dng/color/dng_numerics.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <map>
#include <string>
#include <utility>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_global_mutexes.h"
#include "dng/base/dng_utils.h"

namespace {

// Zero counts as positive, so the root formulas still add the whole square root when their linear
// term or R is 0.
double Sign(double x) { return x >= 0.0 ? 1.0 : -1.0; }

dng_vector RootsVector(const double* roots, uint32_t count) {
  if (count == 0) return dng_vector();
  dng_vector v(count);
  for (uint32_t i = 0; i < count; i++) v[i] = roots[i];
  return v;
}

}  // namespace

// ------------------------------------------------------------------- roots

dng_vector SolveCubic(const std::vector<double>& coefficients) {
  if (coefficients.size() != 4) ThrowProgramError();
  const double a = coefficients[0];
  const double b = coefficients[1];
  const double c = coefficients[2];
  const double d = coefficients[3];

  double roots[3];

  if (a != 0.0) {
    const double t = b / a;
    const double Q = (t * t - 3.0 * c / a) / 9.0;
    const double R = (2.0 * t * t * t - 9.0 * t * c / a + 27.0 * d / a) / 54.0;
    const double Q3 = Q * Q * Q;
    const double R2 = R * R;

    // Three distinct real roots, found by the trigonometric form and returned unsorted. For x^3 -
    // 6x^2 + 11x - 6, Q is 1/3, R is 0 and theta is a quarter turn, which gives 1, 3, 2.
    if (Q3 > R2) {
      constexpr double kThird = 0.3333333333333333;
      constexpr double kTwoPi = 6.283185307179586;
      const double theta = std::acos(R / std::sqrt(Q3));
      const double m = -2.0 * std::sqrt(Q);
      const double shift = t * kThird;
      roots[0] = m * std::cos(theta * kThird) - shift;
      roots[1] = m * std::cos((theta + kTwoPi) * kThird) - shift;
      roots[2] = m * std::cos((theta - kTwoPi) * kThird) - shift;
      return RootsVector(roots, 3);
    }

    // A takes the sign opposite to R so that the two magnitudes add and do not cancel. For x^3 -
    // 8, Q is 0 and R is -4, so A is 2, B is 0 and the root is 2.
    const double A =
        -Sign(R) * std::pow(std::sqrt(R2 - Q3) + std::fabs(R), 1.0 / 3.0);
    // With Q and R both 0 (a triple root) A is 0, and Q / A would be 0 / 0.
    const double B = (A == 0.0) ? 0.0 : Q / A;
    roots[0] = A + B - t / 3.0;
    return RootsVector(roots, 1);
  }

  // The cubic term is absent, so this solves b x^2 + c x + d. Unlike SolveQuadratic, it gives a
  // double root once.
  if (b != 0.0) {
    const double D = c * c - 4.0 * b * d;
    if (D < 0.0) return dng_vector();
    if (D == 0.0) {
      roots[0] = -0.5 * c / b;
      return RootsVector(roots, 1);
    }
    // D is positive here, so q cannot be 0 and d / q is defined. Adding values of equal sign
    // avoids losing digits when c * c is much larger than 4 b d.
    const double q = -0.5 * (c + Sign(c) * std::sqrt(D));
    roots[0] = q / b;
    roots[1] = d / q;
    return RootsVector(roots, 2);
  }

  // A constant has no roots to list, even when d is 0 and every x would satisfy it.
  if (c == 0.0) return dng_vector();
  roots[0] = -d / c;
  return RootsVector(roots, 1);
}

dng_vector SolveQuadratic(const std::vector<double>& coefficients) {
  if (coefficients.size() != 3) ThrowProgramError();
  const double a = coefficients[0];
  const double b = coefficients[1];
  const double c = coefficients[2];

  double roots[2];

  if (a != 0.0) {
    const double D = b * b - 4.0 * a * c;
    if (D < 0.0) return dng_vector();
    // For x^2 - 3x + 2, D is 1 and q is 2, so the roots are q / a = 2 and c / q = 1.
    const double q = -0.5 * (b + Sign(b) * std::sqrt(D));
    roots[0] = q / a;
    // q is 0 only for b = c = 0, where c / q would be 0 / 0: the double
    // root is 0.
    roots[1] = (q == 0.0) ? q / a : c / q;
    return RootsVector(roots, 2);
  }

  if (b != 0.0) {
    roots[0] = -c / b;
    return RootsVector(roots, 1);
  }
  return dng_vector();
}

// --------------------------------------------------------------- encodings

float SqrtEncode(float x) {
  // The offset is 1/256 and its root 0.0625, so 0 maps to 0 and the slope there stays finite,
  // about 8.5. The last factor brings 1 back to 1.
  return (std::sqrt(x + 0.00390625f) - 0.0625f) * 1.0644512176513672f;
}

float SqrtDecode(float y) {
  const float a = y * 0.9394512176513672f + 0.0625f;
  return a * a - 0.00390625f;
}

double LogEncodeWithOffset(double x) {
  return (std::log(0.99 * x + 0.01) + 4.60517018598809) * 0.21714724095162596;
}

double LogDecodeWithOffset(double y) {
  return (std::exp(4.60517018598809 * y - 4.60517018598809) - 0.01) *
         1.0101010101010102;
}

double LStarEncode(double Y) {
  // Y is relative to a white of 1 here: 1 gives 100 and 0.18 gives about 49.5. Both branches meet
  // at L = 8.
  if (Y > 0.008856451679035631)
    return 116.0 * std::pow(Y, 0.3333333333333333) - 16.0;
  return 903.2962962962963 * Y;
}

double LStarDecode(double L) {
  const double t = (L + 16.0) / 116.0;
  const double f = t * t * t;
  // The test is made on the cubed value, which is the same as asking whether L is above 8.
  if (f > 0.008856451679035631) return f;
  return L * 0.0011070564598794539;
}

double LStarEncodeUnit(double Y) { return LStarEncode(Y) * 0.01; }

double LStarDecodeUnit(double v) { return LStarDecode(v * 100.0); }

// ------------------------------------------------------------ curve shapes

double SlopeToeCurve(double x, double s, double k) {
  if (s == 1.0) return x;
  // This equals s x / (x (s - 1) + 1), which has slope s at 0 and reaches 1 at x = 1.
  if (k <= 0.0) return 1.0 - (1.0 - x) / (x * (s - 1.0) + 1.0);

  // k limits the larger coordinate of the knee: the output when s > 1, otherwise the input. With s
  // = 2 and k = 0.5 the straight part ends at (0.25, 0.5).
  const double kx = (s > 1.0) ? k / s : k;
  if (x <= kx) return s * x;

  const double ky = (s > 1.0) ? k : s * k;
  // Keeps g, a divisor below, above 0.
  if (ky >= 1.0) return 1.0;

  // Continuous in value and slope at the knee.
  const double g = 1.0 - ky;
  // The rest of the square is rescaled to [0, 1] and its start slope adjusted to match s. Passing
  // k = 0 ends the recursion after one level. With s = 2 and k = 0.5, x = 0.625 becomes 0.5 with
  // slope 3, and the result is 0.5 + 0.5 * 0.75 = 0.875.
  return ky + g * SlopeToeCurve((x - kx) / (1.0 - kx), s * (1.0 - kx) / g, 0.0);
}

double SoftQuadratic(double x, double b) {
  // Odd in x, with 0, 1 and -1 fixed and slope 1 - b at 0. For x = 0.5 and b = 0.5 it gives 0.375.
  return x * (std::fabs(x) * b + 1.0 - b);
}

double SoftQuadraticInverse(double y, double b) {
  if (y < 0.0) return -SoftQuadraticInverse(-y, b);
  // The formula below divides by 2 b, and the curve is practically the identity for so small a b.
  if (b < 1.0e-6) return y;
  return (std::sqrt(Square(1.0 - b) + 4.0 * b * y) - (1.0 - b)) / (2.0 * b);
}

double SoftQuadraticCompound(double x, double b) {
  // Strength is applied in portions of at most 0.5, so each pass keeps a slope of at least 0.5 at
  // 0 and can be inverted. b = 1.2 runs as 0.5, 0.5, 0.2.
  while (b > 0.0) {
    const double c = std::min(b, 0.5);
    x = SoftQuadratic(x, c);
    b -= c;
  }
  return x;
}

double SoftQuadraticCompoundInverse(double y, double b) {
  // Undoes the passes in reverse order: the remainder, applied last, is removed first by the
  // innermost call.
  if (b > 0.5)
    return SoftQuadraticInverse(SoftQuadraticCompoundInverse(y, b - 0.5), 0.5);
  return SoftQuadraticInverse(y, b);
}

double ParabolaThroughThree(double t, double a, double b, double c) {
  return b + t * (t * ((a + c) / 2.0 - b) + (c - a) / 2.0);
}

double ParabolaThroughThreeInverse(double v, double a, double b, double c) {
  // Swapping the ends mirrors t, so the formula below can assume a curve that rises from a to c.
  if (c < a) return -ParabolaThroughThreeInverse(v, c, b, a);
  const double h = a + c - 2.0 * b;
  // Nearly straight, so the division by h is replaced by a linear solve.
  if (std::fabs(h) < 1.0e-6) return (v - b) / (c - b);
  const double e = (c - a) / 2.0;
  // Takes the root on the rising branch. With a = 0, b = 0.25, c = 1 and v = 0.5625, h and e are
  // 0.5 and t is (0.75 - 0.5) / 0.5 = 0.5.
  return (std::sqrt(e * e - (b - v) * 2.0 * h) - e) / h;
}

// ----------------------------------------------------- square-root tables

namespace {

struct SqrtTables {
  bool built = false;
  std::vector<float> encode32;
  std::vector<uint16_t> encode16;
  std::vector<uint16_t> decode16;
};

SqrtTables& GetSqrtTables() {
  static SqrtTables tables;
  return tables;
}

float PinFloat(float lo, float v, float hi) {
  return std::max(lo, std::min(v, hi));
}

}  // namespace

void BuildSqrtEncodeTables() {
  dng_mutex_guard lock(&gInitializeMapLinearToNonLinearMutex);

  SqrtTables& tables = GetSqrtTables();
  // Once built, the vectors are not resized again, so pointers handed out by the accessors stay
  // valid.
  if (tables.built) return;

  tables.encode32.resize(65536);
  tables.encode16.resize(65536);
  tables.decode16.resize(65536);

  for (uint32_t i = 0; i < 65536; i++) {
    // A hair below i / 65535.
    const float x = float(double(i) * 65537.0 / 4294967296.0);
    const float encoded = PinFloat(0.0f, SqrtEncode(x), 1.0f);
    tables.encode32[i] = encoded;
    tables.encode16[i] = uint16_t(double(encoded) * 65535.0 + 0.5);
    tables.decode16[i] =
        uint16_t(double(PinFloat(0.0f, SqrtDecode(x), 1.0f)) * 65535.0 + 0.5);
  }
  tables.built = true;
}

const float* SqrtEncodeTable32() {
  const SqrtTables& t = GetSqrtTables();
  return t.built ? t.encode32.data() : nullptr;
}

const uint16_t* SqrtEncodeTable16() {
  const SqrtTables& t = GetSqrtTables();
  return t.built ? t.encode16.data() : nullptr;
}

const uint16_t* SqrtDecodeTable16() {
  const SqrtTables& t = GetSqrtTables();
  return t.built ? t.decode16.data() : nullptr;
}

// ------------------------------------------------------------ random table

RandomUInt16Table::RandomUInt16Table() {
  // Park and Miller's generator, computed with Schrage's method so that
  // nothing overflows 32 bits.
  int32_t seed = 1;
  for (uint32_t i = 0; i < kCount; i++) {
    const int32_t hi = seed / 127773;
    const int32_t lo = seed % 127773;
    // hi and lo split the seed so that 16807 * seed mod 2147483647 needs no wider type; a negative
    // difference is wrapped once. The first two entries are 16807 and 15089.
    seed = 16807 * lo - 2836 * hi;
    if (seed < 0) seed += 2147483647;
    fTable[i] = uint16_t(seed & 0xFFFF);
  }
}

const RandomUInt16Table& RandomUInt16Table::Get() {
  static const RandomUInt16Table table;
  return table;
}

// --------------------------------------------------------------- printing

dng_utf8_string FingerprintToFoldedHex(const uint8_t digest[16],
                                       const char* prefix, const char* suffix) {
  std::string text = prefix ? prefix : "";
  for (uint32_t i = 0; i < 8; i++) {
    char hex[3];
    std::snprintf(hex, sizeof(hex), "%02X",
                  unsigned(digest[i] ^ digest[i + 8]));
    text += hex;
  }
  if (suffix) text += suffix;

  dng_utf8_string result;
  result.AssignText(text.c_str());
  return result;
}

namespace {

std::string gTimerLabel;
double gTimerStart = 0.0;

}  // namespace

// There is one timer for the process: a second start replaces the label and the time of the first,
// while a report leaves both in place.
void TimerStart(const char* label) {
  gTimerLabel = label ? label : "";
  gTimerStart = TickTimeInSeconds();
}

void TimerReport() {
  std::fprintf(stderr, "%s: %0.3f sec\n", gTimerLabel.c_str(),
               TickTimeInSeconds() - gTimerStart);
}

// ---------------------------------------------------------- falloff shapes

double PowerBlend4(double a, double b) {
  const double t = a * a * b + 1.0 - b;
  return a * (t * t * t * t);
}

double ShapedFalloff(double a, double b) {
  const double c = 1.0 - PowerBlend4(a * a, b);
  const double d = c * c;
  return d * (b + c * (d * d * d + (1.0 - c) / 2.0) * (1.0 - b));
}

double ShapedFalloffInverse(double target, double b, uint32_t steps) {
  // ShapedFalloff falls from 1 at 0 to 0 at 1.
  double lo = 0.0;
  double loValue = 1.0;
  double hi = 1.0;
  double hiValue = 0.0;
  // Each pass halves the bracket while keeping loValue > target >= hiValue for targets in [0, 1).
  // 16 steps make 15 halvings, and the return line interpolates within what is left.
  for (uint32_t i = 1; i < steps; i++) {
    const double mid = (lo + hi) * 0.5;
    const double value = ShapedFalloff(mid, b);
    if (value > target) {
      lo = mid;
      loValue = value;
    } else {
      hi = mid;
      hiValue = value;
    }
  }
  return lo + (hi - lo) * (loValue - target) / (loValue - hiValue);
}

double TripleHalfSquare(double x) {
  auto g = [](double t) { return t * (t + 1.0) / 2.0; };
  return g(g(g(1.0 - x)));
}

void CachedFalloffPoints(double x, double& position75, double& position30) {
  // Not thread-safe; nothing in the system calls it concurrently.
  static std::map<double, std::pair<double, double>> cache;
  // The key is the exact double, and entries are never dropped, so every new x costs two searches
  // and one more entry.
  auto it = cache.find(x);
  if (it == cache.end()) {
    const double b = TripleHalfSquare(x);
    const std::pair<double, double> points(ShapedFalloffInverse(0.75, b, 16),
                                           ShapedFalloffInverse(0.3, b, 16));
    it = cache.emplace(x, points).first;
  }
  position75 = it->second.first;
  position30 = it->second.second;
}

double FalloffRatio(double a, double x) {
  double p75 = 0.0;
  double p30 = 0.0;
  CachedFalloffPoints(x, p75, p30);
  return a / p30;
}

void FalloffRatioBlend(double a, double x, double& scaled, double& blended) {
  // g depends on no argument, so it is computed once. It is chosen so that at x = 0 an input equal
  // to p30 is blended to p05.
  static const double g = [] {
    const double b = TripleHalfSquare(0.0);
    const double p05 = ShapedFalloffInverse(0.05, b, 16);
    const double p30 = ShapedFalloffInverse(0.3, b, 16);
    return (p05 - p30) / (1.0 - p30);
  }();

  double p75 = 0.0;
  double p30 = 0.0;
  CachedFalloffPoints(x, p75, p30);
  const double ratio = a / p30;
  // An input at the 0.3 position lands on the 0.75 position, because ratio is 1 there.
  scaled = p75 * ratio;
  blended = a * (1.0 - g) + ratio * g;
}
