/*
 * Rebuilds a CMYK or RGB to CMYK transform as a sampled table that favours black ink alone for
 * dark and neutral colours. Both builders send a regular grid through existing transforms, turn
 * the results into ink amounts from 0 to 1, and let PullTowardBlackOnly move each point toward a
 * black-only target matched by luminance. TableTransform then wraps the table in an engine
 * transform. Pixel buffers use 0x8000 for no ink, whereas the finished tables use 65535 for full
 * ink, so the direction flips on the way. The caller gets one reference to release, even when the
 * plain transform itself is returned.
 */
#include "chrel/icc/chrel_black_preservation.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "chrel/core/chrel_globals.h"
#include "chrel/core/chrel_spaces.h"
#include "chrel/core/chrel_status.h"
#include "chrel/icc/chrel_engine_assembly.h"
#include "chrel/icc/chrel_engine_transform.h"
#include "chrel/icc/icc_step_matrix.h"
#include "chrel/icc/icc_step_md_table.h"
#include "chrel/icc/icc_tag_selection.h"
#include "chrel/profiles/chrel_builtin_profiles.h"
#include "chrel/profiles/chrel_profile.h"

namespace chrel {

namespace {

constexpr uint32_t kCMYK16 = ChrelFourCC("CMYK");
constexpr uint32_t kXYZ16 = ChrelFourCC("PXYZ");
constexpr uint32_t kRGB16 = ChrelFourCC("PRGB");

// A new reference to the transform from `from` to `to` for the intent.
ChrelTransform* ProfileTransform(ChrelProfile& from, ChrelProfile& to,
                                 int32_t intent) {
  ChrelEngineRequest request;
  request.source = &from;
  request.destination = &to;
  request.intent = intent;
  return MakeEngineTransform(from.Owner(), request);
}

// The Y of `count` colours of one ink alone (channel `ink` of "CMYK"),
// from full ink to none, through `profile` into the built-in "pXYZ".
std::vector<uint16_t> InkRamp(ChrelProfile& profile, int32_t intent, int ink,
                              uint32_t count) {
  ChrelRef<ChrelProfile> xyz(ChrelBuiltinPCSXYZProfile(profile.Owner()));
  ChrelRef<ChrelTransform> t(ProfileTransform(profile, *xyz.Get(), intent));
  // Every channel starts at 0x8000, no ink, and just the one under test is overwritten. The count
  // must be at least 2, since the step divides by count - 1.
  std::vector<uint16_t> pixels(size_t(count) * 4, 0x8000);
  for (uint32_t u = 0; u < count; ++u)
    pixels[size_t(u) * 4 + size_t(ink)] =
        uint16_t(ChrelRoundToInt32(double(u) * 32768.0 / (count - 1)));
  t->ApplyToBuffers(pixels.data(), pixels.data(), count, kCMYK16, kXYZ16,
                    false);
  std::vector<uint16_t> y(count);
  // Both layouts have four words per pixel, so the conversion ran in place; Y is word 2, after the
  // padding and X.
  for (uint32_t u = 0; u < count; ++u) y[u] = pixels[size_t(u) * 4 + 2];
  return y;
}

// Ink amounts of a "CMYK" pixel (0x8000 is no ink).
ChrelFloat4 Inks(const uint16_t* p) {
  // For example 0x6000 gives (32768 - 24576) / 32768 = 0.25.
  ChrelFloat4 f;
  for (int i = 0; i < 4; ++i) f.v[i] = (32768.0f - float(p[i])) / 32768.0f;
  return f;
}

// A new engine transform holding one table step, prepared for use.
ChrelEngineTransform* TableTransform(ChrelGlobals* context,
                                     const ChrelEngineKeys& keys,
                                     const uint16_t* table, uint32_t gridSize,
                                     uint32_t inSpace, uint32_t outSpace) {
  auto* t = new (context->Allocator()) ChrelEngineTransform(
      context, keys.sourceSpace, keys.destinationSpace, keys.sourceReferenceXYZ,
      keys.destinationReferenceXYZ, keys.precision != 0);
  try {
    // The chain has to be set before it can be compiled and stored. A failure in any of these
    // steps releases the new transform before the exception goes on.
    t->SetChain(MakeLUTFromData(context, table, gridSize, inSpace, outSpace));
    t->fRunCompression = keys.evaluationOption;
    t->Compile();
    t->StoreTables();
    t->fKeys = keys;
  } catch (...) {
    t->Release();
    throw;
  }
  return t;
}

// The plain transform's keys with the rebuild's spaces, as a start.
ChrelEngineKeys KeysOf(ChrelTransform& plain, uint32_t from, uint32_t to) {
  ChrelEngineKeys keys;
  // Another kind of transform has no engine keys to copy, so the defaults stay and the builders
  // fill in what they need.
  if (auto* engine = dynamic_cast<ChrelEngineTransform*>(&plain))
    keys = engine->fKeys;
  keys.sourceSpace = int32_t(from);
  keys.destinationSpace = int32_t(to);
  return keys;
}

uint16_t InkWord(float v) {
  return uint16_t(std::clamp(ChrelRoundToInt32(double(v) * 65535.0), 0, 65535));
}

}  // namespace

// For each source luminance, finds the place in the destination ramp with the same luminance and
// writes that place as a fraction of 0x8000. Both ramps are expected to rise from full ink to
// none, as InkRamp delivers them, so the result is again a CMYK word.
void MatchRamp(uint32_t n, const uint16_t* sourceY, uint32_t m,
               const uint16_t* destinationY, uint16_t* out) {
  if (n < 2 || m < 2) ThrowChrelException(kChrelBadParameter);
  // Both ramps start at 0, the shift fading out toward their ends.
  auto startAtZero = [](const uint16_t* in, uint32_t count) {
    std::vector<int32_t> r(in, in + count);
    const int32_t f = r[0];
    if (f != 0) {
      // A first value of 300 in 256 entries gives step 1, so entry 1 loses 254 and the last one
      // nothing. The division drops the remainder: a first value of 10 gives step 0 and just entry
      // 0 changes. Signed values are needed because an entry may fall below zero.
      const int32_t step = f / int32_t(count - 1);
      for (uint32_t k = 1; k < count; ++k)
        r[k] -= step * int32_t(count - k - 1);
      r[0] = 0;
    }
    return r;
  };
  const std::vector<int32_t> s = startAtZero(sourceY, n);
  const std::vector<int32_t> d = startAtZero(destinationY, m);
  for (uint32_t i = 0; i < n; ++i) {
    const int32_t v = s[i];
    // Holds when the source is lighter than the whole destination ramp: the last place, no ink.
    double x = double(m - 1);
    for (uint32_t j = 1; j < m; ++j) {
      if (d[j] < v) continue;
      // A flat pair would divide by zero. Since j is the first entry to reach v, this can happen
      // only at the very start.
      if (d[j] == d[j - 1])
        x = double(j - 1);
      else
        x = double(j - 1) + double(v - d[j - 1]) / double(d[j] - d[j - 1]);
      break;
    }
    x = std::clamp(x, 0.0, double(m - 1));
    // With m = 256, d[10] = 1000, d[11] = 1200 and v = 1050, x is 10.25 and the word 1317.
    out[i] = uint16_t(x * 32768.0 / double(m - 1) + 0.5);
  }
}

ChrelFloat4 ShiftTowardPrimary(const ChrelFloat4& colour,
                               const ChrelFloat4& reference,
                               const ChrelFloat4& target) {
  const ChrelFloat4 s = ChrelFloat4::Difference(colour, reference);
  const ChrelFloat4 d = ChrelFloat4::Difference(target, reference);
  // The full shift applies at the reference itself and fades to nothing once a channel is 0.25
  // away. With reference 0.8, target 0.9 and colour 0.7 in one ink, and the others equal, w is 0.6
  // and the ink becomes 0.76.
  const float w = std::max(0.0f, 1.0f - 4.0f * s.LargestAbsolute());
  ChrelFloat4 r;
  for (int i = 0; i < 4; ++i)
    r.v[i] = std::clamp(colour.v[i] + w * d.v[i], 0.0f, 1.0f);
  return r;
}

// Moves a colour along a line toward its black-only target, fully for neutrals (weight 0) and not
// at all for strong colours. A colour equal to its reference with weight 0 lands on the target:
// reference (0.3, 0.2, 0.2, 0.5) and target (0, 0, 0, 0.8) give a step of exactly 1. Colours that
// already have enough black come back unchanged.
ChrelFloat4 PullTowardBlackOnly(const ChrelFloat4& colour, float weight,
                                const ChrelFloat4& reference,
                                const ChrelFloat4& target) {
  if (colour.v[3] >= target.v[3]) return colour;
  const ChrelFloat4 d = ChrelFloat4::Difference(target, reference);
  if (d.v[0] > 0.0f || d.v[1] > 0.0f || d.v[2] > 0.0f) return colour;
  ChrelFloat4 g = ChrelFloat4::Difference(colour, reference);
  const float mean = (g.v[0] + g.v[1] + g.v[2]) / 3.0f;
  // Keeps what an ink has above the mean excess of the three, that is the hue of the colour
  // against its reference.
  for (int i = 0; i < 3; ++i) g.v[i] = std::max(0.0f, g.v[i] - mean);
  // The direction of the move: toward the black-only colour, bent away
  // from the inks the colour has more of than its reference.
  const float scale = d.LargestAbsolute();
  ChrelFloat4 p = d;
  p.v[0] += scale * 2.3f * g.v[0];
  p.v[1] += scale * 1.1f * g.v[1];
  p.v[2] += scale * 0.5f * g.v[2];
  // The bend may cancel the removal of an ink but not turn it into an addition.
  for (int i = 0; i < 3; ++i) p.v[i] = std::min(0.0f, p.v[i]);
  const ChrelFloat4 e = ChrelFloat4::Difference(target, colour);
  const float s = 1.6f * weight;
  // The allowed distance from the target grows with the weight; a colour already within it stays.
  if (s > e.LargestAbsolute()) return colour;
  float o = -1e30f;
  for (int i = 0; i < 4; ++i) {
    float r;
    if (p.v[i] == 0.0f) {
      r = -98.0f;
    } else {
      // The multiple of p that brings this channel within s of its target. Multiples above 3, from
      // channels that hardly move, are dropped through a low value, as are channels that do not
      // move; the largest of the rest decides.
      r = (i < 3 ? s + e.v[i] : e.v[i] - s) / p.v[i];
      if (r > 3.0f) r = -97.0f;
    }
    o = std::max(o, r);
  }
  // Eases the start of the move, so that there is no visible edge between moved and unmoved
  // colours: -0.35 becomes 0, 0 becomes 0.0875 and 0.35 stays 0.35.
  if (o >= -0.35f && o <= 0.35f) {
    const float u = o / 0.35f + 1.0f;
    o = u * u * 0.25f * 0.35f;
  }
  if (!(o > 0.0f)) return colour;
  float q = o;
  // Shortens the step so that no moving channel passes its target; a channel that would move away
  // from it gives a negative ratio and stops the move.
  for (int i = 0; i < 4; ++i)
    q = std::min(q, p.v[i] == 0.0f ? 99.0f : e.v[i] / p.v[i]);
  const float amount = std::max(0.0f, q);
  ChrelFloat4 r = colour;
  for (int i = 0; i < 4; ++i) r.v[i] += amount * p.v[i];
  return r;
}

ChrelTransform* PreserveBlackCMYK(ChrelTransform& plain, ChrelProfile& source,
                                  ChrelProfile& destination, int32_t intent,
                                  uint16_t sourceBlack,
                                  uint16_t destinationBlack,
                                  uint8_t evaluationOption,
                                  bool preservePrimaries) {
  ChrelGlobals* context = plain.Owner();
  ChrelEngineKeys keys = KeysOf(plain, kChrelSpaceCMYK, kChrelSpaceCMYK);
  // The table is sampled from the plain transform, so the keys record its black points and the
  // chosen options to describe the result.
  keys.blackScale = sourceBlack != destinationBlack;
  keys.sourceBlack = sourceBlack;
  keys.destinationBlack = destinationBlack;
  keys.neutralFullK = 0;
  keys.blackOnlyGray = 0;
  keys.precision = 0;
  keys.evaluationOption = evaluationOption;
  keys.preserveBlack = preservePrimaries ? 0 : 1;
  keys.preservePrimaries = preservePrimaries ? 1 : 0;
  keys.sourceKey = MakeTransformKey(&source, kDirectionToPCS, intent, false);
  keys.destinationKey =
      MakeTransformKey(&destination, kDirectionFromPCS, intent, false);

  // Ramps of each ink alone: 16 levels in the source, 256 in the
  // destination, matched by luminance. Index u is ink 1 - u / (count - 1).
  const int inks = preservePrimaries ? 4 : 1;
  std::vector<uint16_t> match[4];
  for (int k = 0; k < inks; ++k) {
    const int ink = (3 + k) % 4;  // black first, then cyan, magenta, yellow
    const std::vector<uint16_t> s = InkRamp(source, intent, ink, 16);
    const std::vector<uint16_t> d = InkRamp(destination, intent, ink, 256);
    match[ink].resize(16);
    MatchRamp(16, s.data(), 256, d.data(), match[ink].data());
  }

  // The grid through the plain transform: cyan outermost, black innermost.
  std::vector<uint16_t> grid(size_t(65536) * 4);
  uint16_t level[16];
  for (int v = 0; v < 16; ++v)
    level[v] = uint16_t(0x8000 - ChrelRoundToInt32(v * 32768.0 / 15.0));
  // Each ink takes four bits of the index: 0x1234 is cyan 1, magenta 2, yellow 3, black 4, where
  // level 0 is no ink and 15 full ink.
  for (uint32_t i = 0; i < 65536; ++i)
    for (int c = 0; c < 4; ++c)
      grid[size_t(i) * 4 + size_t(c)] = level[(i >> (12 - 4 * c)) & 15];
  plain.ApplyToBuffers(grid.data(), grid.data(), 65536, kCMYK16, kCMYK16,
                       false);

  auto targetInk = [&](int ink, int v) {
    // The ramps run from full ink to none while levels run the other way, hence 15 - v. A matched
    // word of 8192 means 0.75 ink.
    return 1.0f - float(match[ink][size_t(15 - v)]) / 32768.0f;
  };
  ChrelFloat4 blackRef[16], primaryRef[3][16];
  std::vector<uint16_t> table(size_t(65536) * 4);
  // The references are collected during this same pass, so the rising order matters: the
  // black-only points are indices 0 to 15, and each single-ink point comes before the other points
  // with that level of its ink. Another order would read references not yet filled.
  for (uint32_t i = 0; i < 65536; ++i) {
    const int c = int(i >> 12) & 15, m = int(i >> 8) & 15, y = int(i >> 4) & 15,
              k = int(i) & 15;
    ChrelFloat4 b = Inks(&grid[size_t(i) * 4]);
    if (c == 0 && m == 0 && y == 0) {
      blackRef[k] = b;
      if (k == 0)
        for (auto& ref : primaryRef) ref[0] = b;
    }
    if (preservePrimaries) {
      if (m == 0 && y == 0 && k == 0) primaryRef[0][c] = b;
      if (c == 0 && y == 0 && k == 0) primaryRef[1][m] = b;
      if (c == 0 && m == 0 && k == 0) primaryRef[2][y] = b;
      // Each shift works on the result of the one before, with the reference for this point's own
      // level of that ink.
      b = ShiftTowardPrimary(b, primaryRef[0][c],
                             ChrelFloat4::Make(targetInk(0, c), 0, 0, 0));
      b = ShiftTowardPrimary(b, primaryRef[1][m],
                             ChrelFloat4::Make(0, targetInk(1, m), 0, 0));
      b = ShiftTowardPrimary(b, primaryRef[2][y],
                             ChrelFloat4::Make(0, 0, targetInk(2, y), 0));
    }
    const double sum4 = std::pow(double(c), 4) + std::pow(double(m), 4) +
                        std::pow(double(y), 4);
    // A fourth-power mean close to the largest of the three levels: one ink at 15 gives 1, one at
    // 3 gives 0.2, and black alone gives 0, the strongest pull.
    const float weight = float(std::pow(sum4, 0.25) / 15.0);
    b = PullTowardBlackOnly(b, weight, blackRef[k],
                            ChrelFloat4::Make(0, 0, 0, targetInk(3, k)));
    for (int ch = 0; ch < 4; ++ch)
      table[size_t(i) * 4 + size_t(ch)] = InkWord(b.v[ch]);
  }
  return TableTransform(context, keys, table.data(), 16, kChrelSpaceCMYK,
                        kChrelSpaceCMYK);
}

ChrelTransform* MakeBlackOnlyGrayRGBToCMYK(ChrelTransform& plain,
                                           ChrelProfile& source,
                                           ChrelProfile& destination,
                                           int32_t intent) {
  // Other spaces keep the plain transform; the extra reference lets the caller release the result
  // in the same way.
  if (uint32_t(plain.SourceSpace()) != kChrelSpaceRGB ||
      uint32_t(plain.DestinationSpace()) != kChrelSpaceCMYK) {
    plain.Retain();
    return &plain;
  }
  ChrelGlobals* context = plain.Owner();
  ChrelEngineKeys keys = KeysOf(plain, kChrelSpaceRGB, kChrelSpaceCMYK);
  keys.neutralFullK = 0;
  keys.preserveBlack = 0;
  keys.preservePrimaries = 0;
  keys.blackOnlyGray = 1;

  ChrelRef<ChrelProfile> flat(ChrelBuiltinFlatXYZProfile(context));
  // The RGB grid in flat XYZ: red outermost, blue innermost.
  constexpr uint32_t kN = 33, kCount = kN * kN * kN;
  std::vector<uint16_t> grid(size_t(kCount) * 4, 0);
  for (uint32_t i = 0; i < kCount; ++i) {
    uint16_t* p = &grid[size_t(i) * 4];
    // Grid step 32 gives 32 * 1024 = 0x8000, the full value. Word 0 is padding and stays 0.
    p[1] = uint16_t((i / (kN * kN)) * 1024);
    p[2] = uint16_t(((i / kN) % kN) * 1024);
    p[3] = uint16_t((i % kN) * 1024);
  }
  {
    ChrelRef<ChrelTransform> t(ProfileTransform(source, *flat.Get(), intent));
    t->ApplyToBuffers(grid.data(), grid.data(), kCount, kRGB16, kXYZ16, false);
  }
  // The black ramp in flat XYZ: u = 0 full black ink, 255 none.
  double rampY[256];
  {
    std::vector<uint16_t> ramp(256 * 4, 0x8000);
    for (uint32_t u = 0; u < 256; ++u)
      ramp[size_t(u) * 4 + 3] =
          uint16_t(ChrelRoundToInt32(double(u) * 32768.0 / 255.0));
    ChrelRef<ChrelTransform> t(
        ProfileTransform(destination, *flat.Get(), intent));
    t->ApplyToBuffers(ramp.data(), ramp.data(), 256, kCMYK16, kXYZ16, false);
    for (uint32_t u = 0; u < 256; ++u) rampY[u] = ramp[size_t(u) * 4 + 2];
  }
  // If full black ink is no darker than bare paper, there is no ramp to match against.
  if (rampY[0] >= rampY[255]) {
    plain.Retain();
    return &plain;
  }
  // The RGB black onto the black ink's black.
  const double yK = rampY[0], yRGB = grid[2];
  // Scales distances from white, so white stays fixed and RGB black falls on the Y of full black
  // ink. With yK 3277 and yRGB 0, the scale is about 0.9: 0 becomes 3277 and 16384 about 18022.
  const double scale = (1.0 - yK / 32768.0) / (1.0 - yRGB / 32768.0);
  for (uint32_t i = 0; i < kCount; ++i)
    for (int c = 1; c < 4; ++c) {
      uint16_t& v = grid[size_t(i) * 4 + size_t(c)];
      v = uint16_t(
          std::clamp(ChrelRoundToInt32(32768.0 - scale * (32768.0 - double(v))),
                     0, 65535));
    }
  // Taken after the scaling and before the next conversion overwrites the grid with inks.
  // Multiples of 33 * 33 + 33 + 1 = 1123 are the points where red, green and blue are equal.
  std::vector<uint16_t> greyY(kN);
  for (uint32_t g = 0; g < kN; ++g)
    greyY[g] = grid[size_t(g * (kN * kN + kN + 1)) * 4 + 2];
  {
    ChrelRef<ChrelTransform> t(
        ProfileTransform(*flat.Get(), destination, intent));
    t->ApplyToBuffers(grid.data(), grid.data(), kCount, kXYZ16, kCMYK16, false);
  }
  // The separation of each grid point, as ink amounts times 65535.
  for (uint16_t& v : grid)
    v = uint16_t(0xFFFF - ((uint32_t(v) * 0xFFFF) >> 15));

  // Black ink alone along the neutral axis.
  ChrelFloat4 greySeparation[kN];
  float greyK[kN];
  for (uint32_t g = 0; g < kN; ++g) {
    const uint16_t* p = &grid[size_t(g * (kN * kN + kN + 1)) * 4];
    greySeparation[g] = ChrelFloat4::Make(p[0] / 65535.0f, p[1] / 65535.0f,
                                          p[2] / 65535.0f, p[3] / 65535.0f);
    const double e = greyY[g];
    double k = 0.0;
    // Walks the ramp to the segment that holds e. Darker than full ink gives full ink, and lighter
    // than the whole ramp leaves k at 0. For rampY[100] = 8000, rampY[101] = 8100 and e = 8025, k
    // is 154.75 * 257 = 39770.75. Stopping at 254 keeps f + 1 inside the ramp.
    for (uint32_t f = 0; f <= 254; ++f) {
      if (rampY[f] > e) {
        k = 65535.0;
        break;
      }
      if (e == rampY[f]) {
        k = (255.0 - f) * 65535.0 / 255.0;
        break;
      }
      if (e < rampY[f + 1]) {
        k = ((255.0 - f) - (e - rampY[f]) / (rampY[f + 1] - rampY[f])) *
            65535.0 / 255.0;
        break;
      }
    }
    greyK[g] = float(k);
  }
  // How fast saturated yellows leave the black-only axis.
  double factor = 1.0;
  // Walks from mid gray to pure yellow until the yellow ink passes about 90 percent, and relates
  // that ink to the spread of the RGB levels. At i = 24 the spread is 0.5, so 95 percent yellow
  // gives 1.9. If no point gets there the factor stays 1.
  for (uint32_t i = 16; i <= 32; ++i) {
    const uint32_t index = (i * kN + i) * kN + (32 - i);
    const double yellow = grid[size_t(index) * 4 + 2];
    if (yellow > 58980.0) {
      factor = (yellow / 65535.0) / ((double(i) - double(32 - i)) / 32.0);
      break;
    }
  }
  std::vector<uint16_t> table(size_t(kCount) * 4);
  for (uint32_t i = 0; i < kCount; ++i) {
    const uint32_t r = i / (kN * kN), g = (i / kN) % kN, b = i % kN;
    uint16_t* out = &table[size_t(i) * 4];
    const uint32_t hi = std::max({r, g, b}), lo = std::min({r, g, b});
    // Exact neutrals skip the pull and get black ink alone.
    if (hi == lo) {
      out[0] = out[1] = out[2] = 0;
      out[3] = uint16_t(greyK[hi]);
      continue;
    }
    const uint16_t* p = &grid[size_t(i) * 4];
    const ChrelFloat4 separation = ChrelFloat4::Make(
        p[0] / 65535.0f, p[1] / 65535.0f, p[2] / 65535.0f, p[3] / 65535.0f);
    // The spread of the RGB levels stands for saturation. The lightest channel, hi, selects the
    // neutral whose separation and black ink serve as reference and target.
    const float weight = float((hi - lo) / 32.0 * factor);
    const ChrelFloat4 c =
        PullTowardBlackOnly(separation, weight, greySeparation[hi],
                            ChrelFloat4::Make(0, 0, 0, greyK[hi] / 65535.0f));
    for (int ch = 0; ch < 4; ++ch)
      out[ch] = uint16_t(std::clamp(c.v[ch], 0.0f, 1.0f) * 65535.0f);
  }
  return TableTransform(context, keys, table.data(), kN, kChrelSpaceRGB,
                        kChrelSpaceCMYK);
}

}  // namespace chrel
