/*
 * Minimises a function of many variables by repeated searches along lines, and a function of one
 * variable by golden section. Minimize hands LineMinimize a point and a direction; that stores
 * them in the file-level line state, brackets a minimum with BracketMinimum and refines it with
 * Brent, both of which see the objective only through AlongLine. The point and the step taken come
 * back, and Minimize uses them to test for convergence and to replace directions.
 */
#include "source/tw_optimize.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "source/tw_assert.h"

namespace Project {

namespace {

// One more than the largest dimension, because element 0 stays unused.
constexpr uint32_t kWorkingSize = PowellOptimizer::kMaxDimension + 1;

// The line being minimised: base point, direction, dimension and objective.
// Shared by every minimisation, hence one at a time.
float gLinePoint[kWorkingSize];
float gLineDirection[kWorkingSize];
float gLineTrial[kWorkingSize];
uint32_t gLineDimension = 0;
PowellObjective gLineObjective = nullptr;
void* gLineUser = nullptr;

float Sign(float magnitude, float sign) {
  return sign >= 0.0f ? std::fabs(magnitude) : -std::fabs(magnitude);
}

// The objective along the current line.
float AlongLine(float x, void*) {
  // x is a multiple of the direction, not a distance: 0 is the base point and 1 the base point
  // plus the whole direction.
  for (uint32_t j = 1; j <= gLineDimension; ++j)
    gLineTrial[j] = gLinePoint[j] + x * gLineDirection[j];
  return gLineObjective(gLineTrial, gLineUser);
}

struct Bracket {
  float ax, bx, cx;
  float fa, fb, fc;
};

// Walks downhill from ax, bx until g(bx) lies below g(ax) and g(cx).
Bracket BracketMinimum(float ax, float bx, LineObjective g, void* user) {
  constexpr float kGold = 1.618034f;
  constexpr float kGrowLimit = 100.0f;
  constexpr float kTiny = 1e-20f;

  Bracket k{ax, bx, 0.0f, g(ax, user), g(bx, user), 0.0f};
  // After the swap the step from ax to bx goes downhill, so the search may continue past bx.
  if (k.fb > k.fa) {
    std::swap(k.ax, k.bx);
    std::swap(k.fa, k.fb);
  }
  k.cx = k.bx + kGold * (k.bx - k.ax);
  k.fc = g(k.cx, user);
  while (k.fb > k.fc) {
    const float r = (k.bx - k.ax) * (k.fb - k.fc);
    const float q = (k.bx - k.cx) * (k.fb - k.fa);
    // Vertex of the parabola through the three points; kTiny keeps the divisor from being zero
    // when they lie on a line. For g = (x - 3)^2 from 0 and 1, cx is 2.618, r about 3.854 and q
    // about 8.090, which gives u = 3.
    float u =
        k.bx - ((k.bx - k.cx) * q - (k.bx - k.ax) * r) /
                   (2.0f * Sign(std::fmax(std::fabs(q - r), kTiny), q - r));
    const float ulim = k.bx + kGrowLimit * (k.cx - k.bx);
    float fu;
    if ((k.bx - u) * (u - k.cx) > 0.0f) {
      fu = g(u, user);
      if (fu < k.fc) {
        // u lies between bx and cx and is below both, so these three already form the bracket.
        return {k.bx, u, k.cx, k.fb, fu, k.fc};
      }
      if (fu > k.fb) {
        return {k.ax, k.bx, u, k.fa, k.fb, fu};
      }
      // The vertex helped on neither side, so take a plain golden step beyond cx.
      u = k.cx + kGold * (k.cx - k.bx);
      fu = g(u, user);
    } else if ((k.cx - u) * (u - ulim) > 0.0f) {
      fu = g(u, user);
      if (fu < k.fc) {
        k.bx = k.cx;
        k.cx = u;
        u = k.cx + kGold * (k.cx - k.bx);
        k.fb = k.fc;
        k.fc = fu;
        fu = g(u, user);
      }
    } else if ((u - ulim) * (ulim - k.cx) >= 0.0f) {
      u = ulim;
      fu = g(u, user);
    } else {
      u = k.cx + kGold * (k.cx - k.bx);
      fu = g(u, user);
    }
    // Drops the oldest point and moves on, keeping the three in order along the walk.
    k.ax = k.bx;
    k.bx = k.cx;
    k.cx = u;
    k.fa = k.fb;
    k.fb = k.fc;
    k.fc = fu;
  }
  return k;
}

// Brent's parabolic interpolation inside the bracket. Without convergence
// it reports so and still hands back its best point, so the caller never
// moves by an undefined step.
float Brent(float ax, float bx, float cx, LineObjective g, float tol,
            float& xmin, void* user) {
  constexpr int kMaxSteps = 100;
  constexpr float kGoldenSection = 0.381966f;
  constexpr float kZeps = 1e-10f;

  // The bracket may run downwards, but a and b must be ordered for the tests below.
  float a = ax < cx ? ax : cx;
  float b = ax > cx ? ax : cx;
  // x is the best point so far, w the second best and v the earlier w; the parabola is fitted
  // through them.
  float x = bx, w = bx, v = bx;
  float fx = g(bx, user);
  float fw = fx, fv = fx;
  float d = 0.0f, e = 0.0f;
  for (int step = 1; step <= kMaxSteps; ++step) {
    const float xm = 0.5f * (a + b);
    // kZeps keeps the tolerance above zero when the minimum lies at x = 0.
    const float tol1 = tol * std::fabs(x) + kZeps;
    const float tol2 = 2.0f * tol1;
    if (std::fabs(x - xm) <= tol2 - 0.5f * (b - a)) {
      xmin = x;
      return fx;
    }
    bool golden = true;
    if (std::fabs(e) > tol1) {
      const float r = (x - w) * (fx - fv);
      float q = (x - v) * (fx - fw);
      float p = (x - v) * q - (x - w) * r;
      q = 2.0f * (q - r);
      if (q > 0.0f) p = -p;
      q = std::fabs(q);
      const float etemp = e;
      e = d;
      // The parabola's step counts only if it is under half the step before last and lands inside
      // (a, b); otherwise a golden step is made.
      if (std::fabs(p) < std::fabs(0.5f * q * etemp) && p > q * (a - x) &&
          p < q * (b - x)) {
        golden = false;
        d = p / q;
        const float u = x + d;
        if (u - a < tol2 || b - u < tol2) d = Sign(tol1, xm - x);
      }
    }
    if (golden) {
      // The golden step goes into the larger part of the interval.
      e = x >= xm ? a - x : b - x;
      d = kGoldenSection * e;
    }
    // Points closer to x than tol1 would differ only by rounding, so the step is at least that
    // long.
    const float u = std::fabs(d) >= tol1 ? x + d : x + Sign(tol1, d);
    const float fu = g(u, user);
    if (fu <= fx) {
      if (u >= x)
        a = x;
      else
        b = x;
      v = w;
      w = x;
      x = u;
      fv = fw;
      fw = fx;
      fx = fu;
    } else {
      if (u < x)
        a = u;
      else
        b = u;
      // While w or v still coincides with a better point, the new point takes its place even if it
      // is no lower.
      if (fu <= fw || w == x) {
        v = w;
        w = u;
        fv = fw;
        fw = fu;
      } else if (fu <= fv || v == x || v == w) {
        v = u;
        fv = fu;
      }
    }
  }
  std::puts("Too many iterations in brent");
  std::fflush(stdout);
  xmin = x;
  return fx;
}

// Moves p to the minimum along xi, and xi to the step taken.
void LineMinimize(float* p, float* xi, uint32_t n, float& fret,
                  PowellObjective objective, void* user) {
  constexpr float kLineTolerance = 0.0002f;
  gLineDimension = n;
  gLineObjective = objective;
  gLineUser = user;
  for (uint32_t j = 1; j <= n; ++j) {
    gLinePoint[j] = p[j];
    gLineDirection[j] = xi[j];
  }
  // Starts from the current point (0) and one full direction step (1); the walk may also turn to
  // negative multiples.
  const Bracket k = BracketMinimum(0.0f, 1.0f, &AlongLine, nullptr);
  float xmin = 0.0f;
  fret = Brent(k.ax, k.bx, k.cx, &AlongLine, kLineTolerance, xmin, nullptr);
  for (uint32_t j = 1; j <= n; ++j) {
    // A direction component of 2 with xmin = 0.25 becomes a step of 0.5, which is then added to p.
    xi[j] *= xmin;
    p[j] += xi[j];
  }
}

}  // namespace

PowellOptimizer::PowellOptimizer(uint32_t n) : fDimension(n) {
  TW_ASSERT(n != 0 && n <= kMaxDimension, "PowellOptimizer: bad dim");
  fInitialValues.assign(n, 0.0f);
  fDirections.assign((n + 1) * (n + 1), 0.0f);
  // Starts with the coordinate axes, one per column.
  for (uint32_t i = 1; i <= n; ++i) fDirections[i * (n + 1) + i] = 1.0f;
}

void PowellOptimizer::SetInitialValues(const std::vector<float>& values) {
  TW_ASSERT(values.size() == fDimension,
            "PowellOptimizer::SetInitialValues (): bad dim");
  fInitialValues = values;
}

bool PowellOptimizer::Minimize(PowellObjective objective, void* user,
                               std::vector<float>& result) {
  const uint32_t n = fDimension;
  const uint32_t stride = n + 1;
  auto direction = [&](uint32_t row, uint32_t column) -> float& {
    return fDirections[row * stride + column];
  };

  std::vector<float> p(stride, 0.0f);
  for (uint32_t j = 1; j <= n; ++j) p[j] = fInitialValues[j - 1];
  std::vector<float> pt(p), ptt(stride, 0.0f), xit(stride, 0.0f);
  float fret = objective(p.data(), user);

  // Tracked for the iteration cap; a sound run ends at its own best point.
  std::vector<float> best(p);
  float fbest = fret;
  auto remember = [&] {
    // The second test lets any real value replace a NaN from the starting point, which no
    // comparison would ever beat.
    if (fret < fbest || (std::isnan(fbest) && !std::isnan(fret))) {
      best = p;
      fbest = fret;
    }
  };

  bool converged = false;
  for (fIterations = 1; fIterations <= kMaxIterations; ++fIterations) {
    const float fp = fret;
    uint32_t ibig = 0;
    float del = 0.0f;
    for (uint32_t i = 1; i <= n; ++i) {
      // Works on a copy, since LineMinimize overwrites the direction with the step taken.
      for (uint32_t j = 1; j <= n; ++j) xit[j] = direction(j, i);
      const float fptt = fret;
      LineMinimize(p.data(), xit.data(), n, fret, objective, user);
      remember();
      // Remembers the direction that changed the value most; it is the one to be replaced below.
      if (std::fabs(fptt - fret) > del) {
        del = std::fabs(fptt - fret);
        ibig = i;
      }
    }
    // A relative test: 1.0 falling to 0.99996 gives 0.00008 against about 0.0002 and stops. The
    // equality lets a run whose values are both 0 stop too.
    if (2.0f * std::fabs(fp - fret) <=
        fTolerance * (std::fabs(fp) + std::fabs(fret))) {
      converged = true;
      break;
    }
    for (uint32_t j = 1; j <= n; ++j) {
      // Repeats the iteration's whole move once more: from 1 to 3 leads to a trial at 5, with 2 as
      // the candidate direction.
      ptt[j] = 2.0f * p[j] - pt[j];
      xit[j] = p[j] - pt[j];
      pt[j] = p[j];
    }
    const float fptt = objective(ptt.data(), user);
    if (fptt < fp) {
      const float a = fp - fret - del;
      const float b = fp - fptt;
      // Negative t means the overall move is still worth following: the gain did not come mainly
      // from one direction, or the curvature along the move is not yet used up.
      const float t = 2.0f * (fp - 2.0f * fret + fptt) * a * a - del * b * b;
      if (t < 0.0f) {
        LineMinimize(p.data(), xit.data(), n, fret, objective, user);
        remember();
        for (uint32_t j = 1; j <= n; ++j) {
          // The last column fills the gap and the new direction goes last, so the set keeps n
          // directions.
          direction(j, ibig) = direction(j, n);
          direction(j, n) = xit[j];
        }
      }
    }
  }
  if (!converged) {
    // The loop leaves the counter one above the cap.
    fIterations = kMaxIterations;
    p = best;
  }
  result.assign(p.begin() + 1, p.end());
  return true;
}

float GoldenSectionSearch(float ax, float bx, float cx, LineObjective g,
                          float tol, float& xmin, void* user) {
  constexpr double kR = 0.61803399;
  constexpr double kC = 0.38196601;
  float x0 = ax, x3 = cx, x1, x2;
  // Puts the second inner point into the larger segment: 0, 1, 3 gives x1 = 1 and x2 of about
  // 1.764.
  if (std::fabs(cx - bx) > std::fabs(bx - ax)) {
    x1 = bx;
    x2 = static_cast<float>(bx + kC * (cx - bx));
  } else {
    x2 = bx;
    x1 = static_cast<float>(bx - kC * (bx - ax));
  }
  float f1 = g(x1, user);
  float f2 = g(x2, user);
  while (std::fabs(x3 - x0) > tol * (std::fabs(x1) + std::fabs(x2))) {
    // Cuts off the end beyond the worse inner point; the better one is reused, so a pass costs one
    // evaluation.
    if (f2 < f1) {
      x0 = x1;
      x1 = x2;
      x2 = static_cast<float>(kR * x1 + kC * x3);
      f1 = f2;
      f2 = g(x2, user);
    } else {
      x3 = x2;
      x2 = x1;
      x1 = static_cast<float>(kR * x2 + kC * x0);
      f2 = f1;
      f1 = g(x1, user);
    }
  }
  if (f1 < f2) {
    xmin = x1;
    return f1;
  }
  xmin = x2;
  return f2;
}

}  // namespace Project
