// Defringe: the edge kernel's pull towards weaker neighbours, the edge
// stage over a tile, and the highlight stage's ring (nothing changes away
// from highlights or inside them).
#include "fk/detail/fk_defringe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "fk/detail/fk_output_detail_kernels.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/render/fk_kernel_assembly.h"
#include "pipe_test_stages.h"

namespace defringe_test {

using fktest::RecordingSink;
using fktest::TestPipe;
using fktest::ThreadedHost;

// The centre sample of a 3 x 3 window through the edge kernel.
int16_t Edge(const int16_t (&w)[3][3]) {
  int16_t out = 0;
  PortableKernelSuite().DefringeEdgesRow16(&w[0][1], &w[1][1], &w[2][1], &out,
                                           1);
  return out;
}

TEST(DefringeEdgesRow16, PullsOnlyTowardsWeakerNeighbours) {
  struct Case {
    int16_t w[3][3];
    int16_t out;
  };
  const Case cases[] = {
      {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, 0},
      {{{0, 0, 0}, {0, 1000, 0}, {0, 0, 0}}, 111},
      {{{0, 0, 0}, {0, -1000, 0}, {0, 0, 0}}, -111},
      // The weakest sample stays as it is.
      {{{500, -600, 700}, {800, 100, -900}, {300, 200, 400}}, 100},
      // Equal magnitudes do not pull.
      {{{-50, 50, 50}, {50, 50, 50}, {50, 50, -50}}, 50},
      // Two weaker neighbours: (900 + 0 + 30) / 3.
      {{{1000, 0, 1000}, {1000, 900, 1000}, {1000, 30, 1000}}, 310},
  };
  for (const Case& c : cases) EXPECT_EQ(Edge(c.w), c.out);
}

using Func = std::function<int16_t(int32_t, int32_t, uint32_t)>;

class SignedSource : public fk_pipe_stage {
 public:
  explicit SignedSource(Func f) : fF(std::move(f)) {
    fSupports16 = true;
    fAcceptsSigned16 = true;
    fAcceptsUnsigned16 = false;
    fDstPlanes = 3;
  }
  void Process16(fk_pipe&, uint32_t, fk_pipe_buffer_16& b,
                 const dng_rect_int32& a) override {
    for (int32_t r = a.t; r < a.b; ++r)
      for (uint32_t p = 0; p < 3; ++p)
        for (int32_t c = a.l; c < a.r; ++c) *b.Signed(r, c, p) = fF(r, c, p);
  }

 private:
  Func fF;
};

int16_t At(const std::map<uint64_t, uint16_t>& s, int32_t r, int32_t c,
           uint32_t p) {
  return int16_t(s.at(RecordingSink::Key(r, c, p)) ^ 0x8000);
}

std::map<uint64_t, uint16_t> Defringe(const Func& f, bool highlights,
                                      const dng_rect_int32& area,
                                      uint32_t threads = 1, int32_t tile = 32) {
  ThreadedHost host;
  TestPipe pipe(threads);
  pipe.Append(new SignedSource(f), true);
  if (highlights)
    AppendDefringeHighlightsStage(host, pipe);
  else
    AppendDefringeEdgesStage(host, pipe);
  auto* sink = new RecordingSink(3, true, false);
  pipe.Append(sink, true);
  pipe.fTileSize = tile;
  pipe.Run(host, area, 1);
  return sink->fSamples;
}

TEST(DefringeEdgesStage, CopiesLuminanceAndFiltersColourDifferences) {
  const Func f = [](int32_t r, int32_t c, uint32_t p) -> int16_t {
    if (p == 0) return int16_t(r * 100 - c * 7);
    return (r == 5 && c == 6) ? int16_t(p == 1 ? 1000 : -2000) : int16_t(0);
  };
  const dng_rect_int32 area(0, 0, 12, 14);
  const auto out = Defringe(f, false, area);
  for (int32_t r = 0; r < 12; ++r)
    for (int32_t c = 0; c < 14; ++c) {
      EXPECT_EQ(At(out, r, c, 0), f(r, c, 0));
      const bool spike = r == 5 && c == 6;
      EXPECT_EQ(At(out, r, c, 1), spike ? 111 : 0);
      EXPECT_EQ(At(out, r, c, 2), spike ? -222 : 0);
    }
}

// The RGB -> YCC -> RGB round trip of one pixel, the reference for pixels
// the highlight stage leaves alone.
std::vector<int16_t> RoundTrip(int16_t r, int16_t g, int16_t b) {
  int16_t p[3] = {r, g, b};
  const fk_kernel_suite& k = PortableKernelSuite();
  k.RGBToYCC16(&p[0], &p[1], &p[2], 1, 1, 1, 2877, 1024);
  k.YCCToRGB16(&p[0], &p[1], &p[2], 1, 1, 1);
  return {p[0], p[1], p[2]};
}

Func ColouredTexture(int32_t highlightSize) {
  // A coloured texture with (optionally) a white square in the middle.
  return [highlightSize](int32_t r, int32_t c, uint32_t p) -> int16_t {
    const int32_t h = highlightSize;
    if (h > 0 && r >= 20 && r < 20 + h && c >= 20 && c < 20 + h) return 32767;
    return int16_t(-12000 + ((r * 131 + c * 71 + int32_t(p) * 997) % 9000));
  };
}

TEST(DefringeHighlightsStage, NoHighlightMeansOnlyTheRoundTrip) {
  const Func f = ColouredTexture(0);
  const dng_rect_int32 area(0, 0, 40, 45);
  const auto out = Defringe(f, true, area);
  for (int32_t r = 0; r < 40; ++r)
    for (int32_t c = 0; c < 45; ++c) {
      const auto ref = RoundTrip(f(r, c, 0), f(r, c, 1), f(r, c, 2));
      for (uint32_t p = 0; p < 3; ++p)
        ASSERT_EQ(At(out, r, c, p), ref[p]) << r << " " << c << " " << p;
    }
}

TEST(DefringeHighlightsStage, ActsOnlyInARingOutsideTheHighlight) {
  const Func f = ColouredTexture(20);
  const dng_rect_int32 area(0, 0, 60, 60);
  const auto out = Defringe(f, true, area);
  int32_t ringChanges = 0;
  for (int32_t r = 0; r < 60; ++r)
    for (int32_t c = 0; c < 60; ++c) {
      // Distance outside the white square (0 inside).
      const int32_t dr = r < 20 ? 20 - r : (r >= 40 ? r - 39 : 0);
      const int32_t dc = c < 20 ? 20 - c : (c >= 40 ? c - 39 : 0);
      const int32_t d = std::max(dr, dc);
      const auto ref = RoundTrip(f(r, c, 0), f(r, c, 1), f(r, c, 2));
      bool same = true;
      for (uint32_t p = 0; p < 3; ++p) same &= At(out, r, c, p) == ref[p];
      // Inside: every 3 x 3 neighbour is white too.
      const bool inside = r >= 21 && r < 39 && c >= 21 && c < 39;
      if (inside || d > 5) {
        EXPECT_TRUE(same) << r << " " << c;
      } else if (!same) {
        ++ringChanges;
      }
    }
  EXPECT_GT(ringChanges, 0);
  // Tiling and threads give the same result.
  EXPECT_EQ(out, Defringe(f, true, area, 3, 13));
}

}  // namespace defringe_test
