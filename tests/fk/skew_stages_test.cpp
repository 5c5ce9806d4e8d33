// The skew stages and the splitting of affine matrices into them: which
// stages a matrix gives, the set-up of positions and weights, areas and
// scratch, and the pixels of shifted, scaled, sheared and rotated images.
#include "fk/lens/fk_stage_skew.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

#include "dng/base/dng_exceptions.h"
#include "dng/color/dng_matrix.h"
#include "fk/lens/fk_fixed_point.h"
#include "fk/pipe/fk_image_stages.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/render/fk_kernel_assembly.h"
#include "pipe_test_stages.h"

namespace skew_stages_test {

using fktest::PatternSource;
using fktest::RecordingSink;
using fktest::TestPipe;
using fktest::ThreadedHost;

// Turns affine matrices into pipe stages and checks the stages' numbers as well as the pixels they
// make. Steps are fixed point with 32 fraction bits, counted in source pixels per destination
// pixel, so enlarging twice gives a step of one half. A matrix that needs both passes gives the
// vertical stage first and the horizontal one second. The pixel tests send a source through those
// stages into a sink that records samples by row, column and plane; the source is either a ramp,
// whose value is known at fractional positions too, or a pattern used to compare two runs. Stages
// made by hand must have their weights set up before they can run.
constexpr int64_t kOne = int64_t(1) << 32;

// Source (r, c, 1) to destination.
dng_matrix Affine(double a00, double a01, double a02, double a10, double a11,
                  double a12) {
  return dng_matrix_3by3(a00, a01, a02, a10, a11, a12, 0, 0, 1);
}

dng_matrix Rotation(double degrees, double scale, double dv, double dh) {
  const double t = degrees * 3.14159265358979323846 / 180.0;
  return Affine(scale * std::cos(t), -scale * std::sin(t), dv,
                scale * std::sin(t), scale * std::cos(t), dh);
}

// A smooth source: unsigned f(r, c, p) = base + gr r + gc c + 1000 p.
class RampSource : public fk_pipe_stage {
 public:
  RampSource(uint32_t planes, double base, double gr, double gc)
      : fBase(base), fRow(gr), fCol(gc) {
    fSupports16 = true;
    fAcceptsSigned16 = true;
    fDstPlanes = planes;
  }
  static double Value(double base, double gr, double gc, double r, double c,
                      uint32_t p) {
    return base + gr * r + gc * c + 1000.0 * p;
  }
  void Process16(fk_pipe&, uint32_t, fk_pipe_buffer_16& b,
                 const dng_rect_int32& a) override {
    // Signed-offset samples are the unsigned ones with the top bit flipped: 5000, 0x1388, is
    // stored as 0x9388, which reads as 5000 - 32768. The ramp must stay within 0 to 65535 over the
    // area asked for, or the cast would wrap.
    const uint16_t flip = b.IsSigned() ? 0x8000 : 0;
    for (int32_t r = a.t; r < a.b; ++r)
      for (uint32_t p = 0; p < fDstPlanes; ++p)
        for (int32_t c = a.l; c < a.r; ++c)
          *b.Unsigned(r, c, p) =
              uint16_t(std::lround(Value(fBase, fRow, fCol, r, c, p))) ^ flip;
  }

 private:
  double fBase, fRow, fCol;
};

using Samples = std::map<uint64_t, uint16_t>;

// Runs source -> affine stages -> sink over `area`.
Samples Warp(fk_pipe_stage* source, const dng_matrix& m,
             const dng_rect_int32& bounds, const dng_rect_int32& area,
             uint32_t planes, uint32_t threads = 1, int32_t tile = 24) {
  ThreadedHost host;
  TestPipe pipe(threads);
  pipe.Append(source, true);
  AppendAffineWarpStages(host, pipe, m, bounds, planes, 0);
  auto* sink = new RecordingSink(planes, true, false);
  pipe.Append(sink, true);
  pipe.fTileSize = tile;
  pipe.Run(host, area, 1);
  // Samples are counted by distinct key, so a tile that was never delivered shows here. It is an
  // EXPECT because the fatal ASSERT macros return without a value and cannot be used in a function
  // that returns one.
  EXPECT_EQ(sink->fSamples.size(), size_t(area.H()) * area.W() * planes);
  return sink->fSamples;
}

uint16_t At(const Samples& s, int32_t r, int32_t c, uint32_t p) {
  return s.at(RecordingSink::Key(r, c, p));
}

struct Stages {
  ThreadedHost host;
  TestPipe pipe;
  explicit Stages(const dng_matrix& m,
                  const dng_rect_int32& bounds = dng_rect_int32(0, 0, 100,
                                                                120)) {
    AppendAffineWarpStages(host, pipe, m, bounds, 3, 0);
  }
  template <class T>
  T* As(uint32_t i) const {
    return dynamic_cast<T*>(pipe.Stage(i));
  }
};

TEST(AffineWarpStages, IdentityAppendsNothing) {
  Stages s(Affine(1, 0, 0, 0, 1, 0));
  EXPECT_EQ(s.pipe.StageCount(), 0u);
}

TEST(AffineWarpStages, WholePixelShiftsBecomeOffsetStages) {
  // Three rows down and five columns left.
  Stages s(Affine(1, 0, 3, 0, 1, -5));
  ASSERT_EQ(s.pipe.StageCount(), 2u);
  const auto* v = s.As<fk_stage_offset>(0);
  const auto* h = s.As<fk_stage_offset>(1);
  ASSERT_TRUE(v && h);
  const dng_rect_int32 dst(10, 10, 20, 20);
  // A destination row shows the source row three above it, so rows 10 to 20 come from 7 to 17;
  // five columns left likewise means reading five columns further right.
  EXPECT_EQ(v->SrcArea(dst), dng_rect_int32(7, 10, 17, 20));
  EXPECT_EQ(h->SrcArea(dst), dng_rect_int32(10, 15, 20, 25));
}

TEST(AffineWarpStages, FractionalShiftNeedsASkewStage) {
  Stages s(Affine(1, 0, 2.5, 0, 1, 0));
  ASSERT_EQ(s.pipe.StageCount(), 1u);
  const auto* v = s.As<fk_stage_skew_v>(0);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->Along(), kOne);
  EXPECT_EQ(v->Across(), 0);
}

TEST(AffineWarpStages, ScaleDecidesRadiusAndTaps) {
  struct Case {
    double scale;
    int64_t along;
    uint32_t radius, taps;
  } cases[] = {
      {2.0, kOne / 2, 2, 4},  // magnification 2: Catmull-Rom
      {1.0 / 3.0, 3 * kOne, 6, 12},
      {0.25, 4 * kOne, 8, 16},  // a quarter
  };
  for (const Case& c : cases) {
    Stages s(Affine(1, 0, 0, 0, c.scale, 0));
    ASSERT_EQ(s.pipe.StageCount(), 1u) << c.scale;
    const auto* h = s.As<fk_stage_skew_h>(0);
    ASSERT_NE(h, nullptr);
    EXPECT_NEAR(double(h->Along()), double(c.along), 2.0);
    // In these cases the radius is two source pixels, widened by the step once that exceeds one: a
    // step of 3 gives 6, and 12 taps across both sides.
    EXPECT_EQ(h->Radius(), c.radius);
    EXPECT_EQ(h->Taps(), c.taps);
    EXPECT_EQ(h->Weights().WeightStep(), (c.taps + 7) / 8 * 8);
  }
}

TEST(AffineWarpStages, RotationGivesBothPassesWithShear) {
  Stages s(Rotation(10, 1, 0, 0));
  ASSERT_EQ(s.pipe.StageCount(), 2u);
  const auto* v = s.As<fk_stage_skew_v>(0);
  const auto* h = s.As<fk_stage_skew_h>(1);
  ASSERT_TRUE(v && h);
  EXPECT_NE(v->Across(), 0);
  EXPECT_NE(h->Across(), 0);
  EXPECT_EQ(v->Low(), 0);
  EXPECT_EQ(v->High(), 100);
  EXPECT_EQ(h->Low(), 0);
  EXPECT_EQ(h->High(), 120);
}

TEST(AffineWarpStages, UnsplittableAndOutOfRangeMatricesFail) {
  ThreadedHost host;
  TestPipe pipe;
  const dng_rect_int32 b(0, 0, 10, 10);
  // Gives the error code, or 0 when the call went through; the pipe is shared by all the calls, so
  // a stage left behind by a failing one shows in the final count.
  auto code = [&](const dng_matrix& m) {
    try {
      AppendAffineWarpStages(host, pipe, m, b, 3, 0);
    } catch (const dng_exception& e) {
      return e.ErrorCode();
    }
    return 0;
  };
  // A quarter turn keeps no column of the row pass.
  EXPECT_EQ(code(Affine(0, 1, 0, -1, 0, 0)), dng_error_matrix);
  EXPECT_EQ(code(Affine(1e-11, 0, 0, 0, 1, 0)), dng_error_matrix);
  // Invertible, but a step of a billion source rows per row.
  EXPECT_EQ(code(Affine(1e-9, 0, 0, 0, 1, 0)), dng_error_program);
  // A shift of 1e12 rows is beyond the 2147483647 whole pixels a signed position with 32 fraction
  // bits can hold, and NaN slips through a check written as a plain out-of-range comparison.
  EXPECT_EQ(code(Affine(1, 0, 1e12, 0, 1, 0)), dng_error_program);
  EXPECT_EQ(code(Affine(1, 0, NAN, 0, 1, 0)), dng_error_program);
  EXPECT_EQ(pipe.StageCount(), 0u);
}

TEST(SkewStage, SetupTurnsOffsetAndBoundsIntoTapIndices) {
  ThreadedHost host;
  fk_stage_skew_h h(3 * kOne, kOne / 2, kOne / 4, 10, 50, 2);
  EXPECT_FALSE(h.IsSetUp());
  EXPECT_EQ(h.MinTap(), 0);
  h.SetupWeights(host, 7);
  EXPECT_TRUE(h.IsSetUp());
  // Centre of the pixel, to pixel-centre coordinates, to the first of 4
  // taps (radius 2), plus half a phase.
  EXPECT_EQ(h.Offset(), 3 * kOne + kOne / 4 + kOne / 8 - kOne / 2 - kOne +
                            (int64_t(1) << 24));
  // Bounds 10 to 50 give first taps 9 to 48. A pinned window has phase 0, whose weight sits on the
  // second of the four taps, so the limits show pixels 10 and 49, the first and last inside.
  EXPECT_EQ(h.MinTap(), int64_t(10 - 2 + 1) * kOne);
  EXPECT_EQ(h.MaxTap(), int64_t(50 - 2) * kOne);
  EXPECT_THROW(h.SetupWeights(host, 0), dng_exception);
}

TEST(SkewStage, CapabilitiesAndMisuse) {
  ThreadedHost host;
  fk_stage_skew_v v(0, kOne, kOne / 8, 0, 10, 3);
  EXPECT_TRUE(v.fSupports16);
  EXPECT_FALSE(v.fSupports32);
  EXPECT_TRUE(v.fAcceptsSigned16);
  EXPECT_FALSE(v.fAcceptsUnsigned16);
  EXPECT_FALSE(v.fInPlace);
  EXPECT_EQ(v.fDstPlanes, 3u);
  // Refused in turn: bounds that hold no pixel, a step that has no positive counterpart, and a
  // shear of 2 to the 30th rows per column.
  EXPECT_THROW(fk_stage_skew_h(0, kOne, 0, 5, 5, 1), dng_exception);
  EXPECT_THROW(fk_stage_skew_h(0, INT64_MIN, 0, 0, 5, 1), dng_exception);
  EXPECT_THROW(fk_stage_skew_v(0, kOne, int64_t(1) << 62, 0, 5, 1),
               dng_exception);

  // A stage that was never set up refuses to run.
  TestPipe pipe;
  pipe.Append(new PatternSource(3, true, false), true);
  pipe.Append(new fk_stage_skew_v(0, kOne, kOne / 8, 0, 10, 3), true);
  pipe.Append(new RecordingSink(3, true, false), true);
  EXPECT_THROW(pipe.Run(host, dng_rect_int32(0, 0, 8, 8), 1), dng_exception);
}

TEST(SkewStage, SourceAreasAndTileSizes) {
  ThreadedHost host;
  // Horizontal: column scale 0.5, shear 0.25 column per row.
  fk_stage_skew_h h(0, kOne / 2, kOne / 4, 0, 40, 1);
  h.SetupWeights(host, 0);
  const uint32_t taps = h.Taps();
  const dng_rect_int32 dst(4, 6, 12, 20);
  const dng_rect_int32 src = h.SrcArea(dst);
  EXPECT_EQ(src.t, dst.t);
  EXPECT_EQ(src.b, dst.b);
  auto whole = [&](int32_t r, int32_t c) {
    return int32_t(FixedPin(h.MinTap(),
                            h.Offset() + c * h.Along() + r * h.Across(),
                            h.MaxTap()) >>
                   32);
  };
  // Both steps are positive, so the first pixel gives the lowest position and the last one, (11,
  // 19), the highest. Offset is about -1.12: the first window starts at 2.88, whole part 2, the
  // last at 11.13, and its four taps make the area end at 15.
  EXPECT_EQ(src.l, whole(4, 6));
  EXPECT_EQ(src.r, whole(11, 19) + int32_t(taps));
  EXPECT_EQ(h.MapArea(dst), src);
  // ((0.5 x 15 + 0.25 x 7) >> 32) + taps + 2.
  EXPECT_EQ(h.SrcTileSize(dng_point_int32(8, 16), dst),
            dng_point_int32(8, 9 + int32_t(taps) + 2));

  // Far outside the bounds the windows pin to the edges.
  const dng_rect_int32 far = h.SrcArea(dng_rect_int32(0, 500, 2, 600));
  // Column 500 would start near 248.9, but the highest first tap is 38, so the area is the single
  // window 38 to 42.
  EXPECT_EQ(far.l, int32_t(h.MaxTap() >> 32));
  EXPECT_EQ(far.r, int32_t(h.MaxTap() >> 32) + int32_t(taps));

  fk_stage_skew_v v(0, 2 * kOne, -kOne / 2, 0, 100, 1);
  v.SetupWeights(host, 0);
  EXPECT_EQ(
      v.SrcTileSize(dng_point_int32(10, 8), dst),
      dng_point_int32(
          ((2 * kOne * 9 + kOne / 2 * 7) >> 32) + int32_t(v.Taps()) + 2, 8));
  EXPECT_EQ(v.SrcArea(dst).l, dst.l);
  EXPECT_EQ(v.SrcArea(dst).r, dst.r);
}

TEST(SkewStage, ShearingVerticalPassReservesTwoScratchBuffers) {
  ThreadedHost host;
  TestPipe pipe(2);
  pipe.Append(new PatternSource(3, true, false), true);
  auto* v = new fk_stage_skew_v(0, kOne, kOne / 10, 0, 64, 3);
  v->SetupWeights(host, 0);
  pipe.Append(v, true);
  pipe.Append(new RecordingSink(3, true, false), true);
  pipe.fTileSize = 32;
  pipe.Prepare(host, dng_rect_int32(0, 0, 64, 64), 1);
  const dng_point_int32 tile = pipe.DstTile(1);
  const int32_t srcRows = v->SrcTileSize(tile, pipe.DstArea(1)).v;
  // Both sizes are counted in groups of eight samples, 16 bytes each, with rows rounded up to
  // eight per plane: 20 source rows take 24 x 3 + 1 = 73 groups, or 1168 bytes.
  EXPECT_EQ(v->Temp1Bytes(), uint32_t(((srcRows + 7) / 8 * 8 * 3 + 1) * 16));
  EXPECT_EQ(v->Temp2Bytes(), uint32_t((tile.v + 7) / 8 * 8 * 3 * 16));
  EXPECT_GE(pipe.ScratchSize(), v->Temp1Bytes() + v->Temp2Bytes());

  // Without shear nothing is reserved.
  TestPipe plain;
  plain.Append(new PatternSource(3, true, false), true);
  auto* u = new fk_stage_skew_v(kOne / 2, kOne, 0, 0, 64, 3);
  u->SetupWeights(host, 0);
  plain.Append(u, true);
  plain.Append(new RecordingSink(3, true, false), true);
  plain.Prepare(host, dng_rect_int32(0, 0, 64, 64), 1);
  EXPECT_EQ(u->Temp1Bytes(), 0u);
  EXPECT_EQ(plain.ScratchSize(), 0u);
}

TEST(SkewPixels, HalfPixelShiftOfARampInterpolates) {
  // Catmull-Rom reproduces straight lines: 2.5 columns right lands every
  // sample halfway between two source samples.
  const dng_rect_int32 bounds(0, 0, 40, 60);
  const Samples out =
      Warp(new RampSource(2, 3000, 11, 97), Affine(1, 0, 0, 0, 1, 2.5), bounds,
           dng_rect_int32(0, 0, 40, 60), 2);
  // Columns near the edges are left out because their windows may pin. Column 10 shows source
  // column 7.5, so in row 0 and plane 0 the exact value is 3000 + 97 x 7.5 = 3727.5, which may
  // round either way.
  for (int32_t r = 0; r < 40; ++r)
    for (int32_t c = 8; c < 56; ++c)
      for (uint32_t p = 0; p < 2; ++p)
        ASSERT_NEAR(At(out, r, c, p),
                    RampSource::Value(3000, 11, 97, r, c - 2.5, p), 1.0)
            << r << " " << c;
}

TEST(SkewPixels, EnlargedRampStaysOnTheLineAndEdgesRepeat) {
  // Twice the size in both directions.
  const dng_rect_int32 bounds(0, 0, 30, 30);
  const Samples out =
      Warp(new RampSource(1, 5000, 300, 170), Affine(2, 0, 0, 0, 2, 0), bounds,
           dng_rect_int32(0, 0, 60, 60), 1, 3);
  // Pixel centres map to centres, so pixel 10 shows source 4.75. Two passes round, hence the slack
  // of 2. Pixel 0 falls at -0.25 and its first tap at -1.25, whole part -2, which is below the
  // minimum of -1.
  for (int32_t r = 6; r < 54; ++r)
    for (int32_t c = 6; c < 54; ++c)
      ASSERT_NEAR(At(out, r, c, 0),
                  RampSource::Value(5000, 300, 170, (r + 0.5) / 2 - 0.5,
                                    (c + 0.5) / 2 - 0.5, 0),
                  2.0)
          << r << " " << c;
  // The first destination pixel's window pins to the edge with phase 0:
  // the source's first pixel.
  EXPECT_EQ(At(out, 0, 0, 0), 5000);
}

TEST(SkewPixels, QuarterReductionAveragesAFlatField) {
  const Samples out =
      Warp(new RampSource(3, 20000, 0, 0), Affine(0.25, 0, 0, 0, 0.25, 0),
           dng_rect_int32(0, 0, 80, 80), dng_rect_int32(0, 0, 20, 20), 3, 2);
  // The low four bits of a key are its plane. The test is for equality, so the weights of a phase
  // have to add up to exactly 16384: one short would move 20000, stored as -12768, by 0.78 and so
  // by a whole level.
  for (const auto& [key, value] : out)
    ASSERT_EQ(value, 20000 + 1000 * (key & 15)) << key;
}

TEST(SkewPixels, MirrorReversesColumns) {
  // Edge coordinates x -> 50 - x: pixel c shows pixel 49 - c.
  const Samples out =
      Warp(new RampSource(1, 1000, 0, 500), Affine(1, 0, 0, 0, -1, 50.0),
           dng_rect_int32(0, 0, 10, 50), dng_rect_int32(0, 0, 10, 50), 1);
  // The step is negative, so source positions fall as columns rise: column 0 shows source column
  // 49, value 25500, and column 49 shows 1000.
  for (int32_t c = 0; c < 50; ++c)
    EXPECT_NEAR(At(out, 5, c, 0), 1000 + 500.0 * (49 - c), 1.0) << c;
}

TEST(SkewPixels, ShearedVerticalPassDoesNotDependOnTheLeftEdge) {
  const dng_matrix m = Rotation(-7, 0.9, 3.3, 1.0);
  const dng_rect_int32 bounds(0, 0, 90, 80);
  // Left edges that are not multiples of eight move columns to other places in a group, while the
  // row shift from the shear must still follow the column itself.
  for (int32_t left : {0, 1, 3, 5, 7, 8, 13}) {
    SCOPED_TRACE(left);
    const Samples aligned = Warp(new PatternSource(3, true, false), m, bounds,
                                 dng_rect_int32(0, 0, 70, 64), 3, 1, 64);
    const Samples shifted = Warp(new PatternSource(3, true, false), m, bounds,
                                 dng_rect_int32(0, left, 70, 64), 3, 2, 21);
    for (const auto& [key, value] : shifted)
      ASSERT_EQ(aligned.at(key), value) << key;
  }
}

TEST(SkewPixels, SSE2AndPortableKernelsAgreeThroughThePipe) {
  const fk_kernel_suite saved = gFkKernels;
  Samples rotated[2], scaled[2];
  for (int form = 0; form < 2; ++form) {
    gFkKernels = form ? SSE2KernelSuite() : PortableKernelSuite();
    // A rotation with reduction shears both passes with 6 taps; a plain
    // magnification runs whole planes through one kernel call.
    rotated[form] = Warp(
        new PatternSource(3, true, false), Rotation(23, 0.6, 5, -2),
        dng_rect_int32(0, 0, 100, 90), dng_rect_int32(0, 0, 60, 70), 3, 3, 40);
    scaled[form] = Warp(
        new PatternSource(3, true, false), Affine(1.7, 0, 0.3, 0, 1.3, 0.6),
        dng_rect_int32(0, 0, 40, 50), dng_rect_int32(0, 0, 68, 65), 3, 2, 32);
  }
  // Put back before the comparisons, so later tests run on the original table whatever these find.
  gFkKernels = saved;
  EXPECT_EQ(rotated[0], rotated[1]);
  EXPECT_EQ(scaled[0], scaled[1]);
}

TEST(SkewPixels, TapsStayInsideTheSourceAtAnyTiling) {
  // Under the address sanitizer a tap outside a buffer would stop here;
  // the result must not depend on tiles or threads either, also where a
  // tile's last row or column falls between two source samples.
  const dng_matrix matrices[] = {Rotation(33, 1.1, -4, 12),
                                 Affine(1.7, 0, 0.3, 0, 1.3, 0.6),
                                 Affine(0.45, 0, 0, 0, 0.7, 0)};
  const dng_rect_int32 bounds(5, 5, 50, 70);
  const dng_rect_int32 area(0, 0, 60, 80);
  for (const dng_matrix& m : matrices) {
    // One thread and a tile larger than the 60 x 80 area give the result that the split runs must
    // match. With the last matrix, rows 0 and 59 come from about 0.6 and 131.7, both outside 5 to
    // 50, so windows pin at the edges as well.
    const Samples one =
        Warp(new PatternSource(2, true, false), m, bounds, area, 2, 1, 100);
    for (int32_t tile : {8, 13, 32}) {
      const Samples many =
          Warp(new PatternSource(2, true, false), m, bounds, area, 2, 4, tile);
      ASSERT_EQ(one, many) << tile;
    }
  }
}

}  // namespace skew_stages_test
