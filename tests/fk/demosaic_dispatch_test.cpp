// The demosaic dispatch: which requests take the engine's interpolators,
// which go to the base's interpolation, the phase shift around the full-size
// Bayer pipe and the negative's quick-demosaic flag.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/color/dng_matrix.h"
#include "dng/image/dng_area_task.h"
#include "dng/image/dng_simple_image.h"
#include "dng/negative/dng_mosaic_info.h"
#include "fast_bayer_test_support.h"
#include "fk/demosaic/fk_fast_bayer.h"
#include "fk/demosaic/fk_fuji_interpolators.h"
#include "fk/demosaic/fk_full_bayer_pipe.h"
#include "fk/demosaic/fk_mosaic_info.h"
#include "fk/host/fk_host.h"
#include "fk/host/fk_negative.h"

namespace demosaic_dispatch_test {

using fktest::MakeMosaic;
using fktest::Sample;

// Records the area tasks it performs.
class RecordingHost : public fk_host {
 public:
  void RunAreaTask(dng_area_task& task, const dng_rect_int32& area) override {
    fTasks.emplace_back(typeid(task));
    if (auto* n = dynamic_cast<fk_fast_bayer_NbyN*>(&task))
      fFactors.push_back(n->Factor());
    if (dynamic_cast<dng_fast_interpolator*>(&task)) ++fBaseBinned;
    if (dynamic_cast<fk_fast_bayer_base*>(&task)) ++fFastBayer;
    fk_host::RunAreaTask(task, area);
  }
  // The tasks live on their runners' stacks: only their types are kept.
  std::vector<std::type_index> fTasks;
  std::vector<uint32_t> fFactors;
  uint32_t fBaseBinned = 0;
  uint32_t fFastBayer = 0;
};

// A Bayer mosaic info of the given 2 x 2 pattern (plane colours 0, 1, 2
// for red, green, blue), classified, with a neutral camera white.
std::unique_ptr<fk_mosaic_info> BayerInfo(const uint8_t cells[4],
                                          const dng_point_int32& size) {
  auto info = std::make_unique<fk_mosaic_info>();
  fktest::SetBayerInfo(*info, cells, size);
  return info;
}

constexpr uint8_t kRGGB[4] = {0, 1, 1, 2};
constexpr uint8_t kGRBG[4] = {1, 0, 2, 1};
constexpr uint8_t kGBRG[4] = {1, 2, 0, 1};
constexpr uint8_t kBGGR[4] = {2, 1, 1, 0};

std::unique_ptr<fk_negative> BareNegative(dng_host& host) {
  std::unique_ptr<dng_negative> made = host.MakeNegative();
  std::unique_ptr<fk_negative> negative(
      dynamic_cast<fk_negative*>(made.release()));
  negative->SetModelName("Test Camera");
  negative->SetColorChannels(3);
  return negative;
}

std::unique_ptr<dng_simple_image> Dst(int32_t rows, int32_t cols) {
  return std::make_unique<dng_simple_image>(dng_rect_int32(0, 0, rows, cols), 3,
                                            kPixelType_uint16,
                                            DefaultMemoryAllocator());
}

// A smooth scene with some detail, sampled through an RGGB filter.
int32_t Scene(int32_t r, int32_t c) {
  const uint32_t colour = ((r & 1) == 0 && (c & 1) == 0) ? 0
                          : ((r & 1) && (c & 1))         ? 2
                                                         : 1;
  const int32_t base = 9000 + 300 * ((r * 7 + c * 3) % 23) + 40 * (r % 5);
  return base + int32_t(colour) * 5000 + ((r / 6 + c / 6) % 2) * 12000;
}

TEST(DemosaicDispatch, OwnPathForBayerSquareAndTwoByFourOnly) {
  auto info = BayerInfo(kRGGB, dng_point_int32(64, 64));
  const struct {
    dng_point_int32 scale;
    bool own;
  } cases[] = {{{1, 1}, true},  {{2, 2}, true},  {{2, 4}, true},
               {{3, 3}, true},  {{6, 6}, true},  {{2, 3}, false},
               {{4, 2}, false}, {{1, 2}, false}, {{3, 6}, false}};
  for (const auto& c : cases)
    EXPECT_EQ(info->TakesOwnPath(c.scale), c.own)
        << c.scale.v << ", " << c.scale.h;

  fk_mosaic_info none;
  EXPECT_EQ(none.KindPatternSize(), dng_point_int32(0, 0));
  EXPECT_FALSE(none.TakesOwnPath(dng_point_int32(2, 2)));
  EXPECT_EQ(info->KindPatternSize(), dng_point_int32(2, 2));
}

TEST(DemosaicDispatch, SixBySixRunsNbyNAndTwoByThreeTheBase) {
  RecordingHost host;
  auto negative = BareNegative(host);
  auto info = BayerInfo(kRGGB, dng_point_int32(36, 36));
  auto src = MakeMosaic(36, 36, Scene);

  auto six = Dst(6, 6);
  info->Demosaic(host, *negative, *src, *six, dng_point_int32(6, 6), 0);
  ASSERT_EQ(host.fFactors.size(), 1u);
  EXPECT_EQ(host.fFactors[0], 6u);
  auto want =
      fktest::BayerReference(*src, 6, 6, 6, 6, DefaultMemoryAllocator());
  for (int32_t r = 0; r < 6; ++r)
    for (int32_t c = 0; c < 6; ++c)
      for (uint32_t p = 0; p < 3; ++p)
        EXPECT_EQ(Sample(*six, r, c, p), Sample(*want, r, c, p));

  auto odd = Dst(18, 12);
  info->Demosaic(host, *negative, *src, *odd, dng_point_int32(2, 3), 0);
  EXPECT_EQ(host.fBaseBinned, 1u);
  EXPECT_EQ(host.fFastBayer, 1u);
}

// Each fixed factor reaches its own interpolator, with the canonical
// phase's output for every phase of the pattern.
TEST(DemosaicDispatch, DownscalesMatchTheirInterpolatorForEveryPhase) {
  const struct {
    dng_point_int32 scale;
    const std::type_info& type;
  } scales[] = {{{2, 2}, typeid(fk_fast_bayer_2by2)},
                {{2, 4}, typeid(fk_fast_bayer_2by4)},
                {{3, 3}, typeid(fk_fast_bayer_3by3)},
                {{4, 4}, typeid(fk_fast_bayer_4by4)},
                {{5, 5}, typeid(fk_fast_bayer_5by5)},
                {{7, 7}, typeid(fk_fast_bayer_NbyN)}};
  const uint8_t* patterns[] = {kRGGB, kGRBG, kGBRG, kBGGR};
  for (const auto& s : scales) {
    for (uint32_t k = 0; k < 4; ++k) {
      const int32_t dr = int32_t(k >> 1), dc = int32_t(k & 1);
      RecordingHost host;
      auto info = BayerInfo(patterns[k], dng_point_int32(70, 70));
      auto bare = BareNegative(host);
      // The RGGB scene seen from one row and/or column further in.
      auto src = MakeMosaic(
          70, 70, [&](int32_t r, int32_t c) { return Scene(r + dr, c + dc); });
      const int32_t rows = 70 / s.scale.v, cols = 70 / s.scale.h;
      auto dst = Dst(rows, cols);
      info->Demosaic(host, *bare, *src, *dst, s.scale, 0);
      ASSERT_EQ(host.fTasks.size(), 1u);
      EXPECT_TRUE(host.fTasks[0] == std::type_index(s.type));
      // The shifted view: rows and columns in front of the mosaic repeat
      // its first period (row -1 reads row 1).
      auto want = fktest::BayerReference(
          *MakeMosaic(70 + dr, 70 + dc,
                      [&](int32_t r, int32_t c) {
                        const int32_t sr = r - dr < 0 ? r - dr + 2 : r - dr;
                        const int32_t sc = c - dc < 0 ? c - dc + 2 : c - dc;
                        return Scene(sr + dr, sc + dc);
                      }),
          rows, cols, s.scale.v, s.scale.h, DefaultMemoryAllocator());
      uint32_t bad = 0;
      for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < cols; ++c)
          for (uint32_t p = 0; p < 3; ++p)
            if (Sample(*dst, r, c, p) != Sample(*want, r, c, p)) ++bad;
      EXPECT_EQ(bad, 0u) << "scale " << s.scale.v << "x" << s.scale.h
                         << " phase " << dr << ", " << dc;
    }
  }
}

TEST(DemosaicDispatch, FullSizeBayerIsTheBayerPipeAndQuickSetsTheFlag) {
  for (bool quick : {false, true}) {
    fk_host host;
    host.SetQuickRender(quick);
    auto negative = BareNegative(host);
    auto info = BayerInfo(kRGGB, dng_point_int32(48, 56));
    info->fNoiseScale = 3.0;
    auto src = MakeMosaic(48, 56, Scene);

    auto dst = Dst(48, 56);
    info->Demosaic(host, *negative, *src, *dst, dng_point_int32(1, 1), 0);
    EXPECT_EQ(negative->QuickDemosaic(), quick);

    auto direct = Dst(48, 56);
    RunFullBayerPipe(host, *src, *direct, 0, 0, 3.0, "Test Camera", 0, 0.0,
                     info->fCameraWhite, *negative, quick);
    uint32_t bad = 0;
    for (int32_t r = 0; r < 48; ++r)
      for (int32_t c = 0; c < 56; ++c)
        for (uint32_t p = 0; p < 3; ++p)
          if (Sample(*dst, r, c, p) != Sample(*direct, r, c, p)) ++bad;
    EXPECT_EQ(bad, 0u) << "quick " << quick;
  }
}

// The GRBG, GBRG and BGGR mosaics are the RGGB one shifted by a column, a
// row or both; full-size results are shifted alike, away from the edges.
TEST(DemosaicDispatch, ShiftedMosaicsGiveShiftedFullSizeOutput) {
  const int32_t rows = 64, cols = 72, margin = 16;
  fk_host host;
  auto negative = BareNegative(host);
  auto info = BayerInfo(kRGGB, dng_point_int32(rows, cols));
  auto src = MakeMosaic(rows, cols, Scene);
  auto base = Dst(rows, cols);
  info->Demosaic(host, *negative, *src, *base, dng_point_int32(1, 1), 0);

  const struct {
    const uint8_t* cells;
    int32_t dr, dc;
  } cases[] = {{kGBRG, 1, 0}, {kGRBG, 0, 1}, {kBGGR, 1, 1}};
  for (const auto& k : cases) {
    auto shiftedInfo =
        BayerInfo(k.cells, dng_point_int32(rows - k.dr, cols - k.dc));
    ASSERT_EQ(shiftedInfo->fRowPhase, k.dr);
    ASSERT_EQ(shiftedInfo->fColPhase, k.dc);
    auto shifted = MakeMosaic(
        rows - k.dr, cols - k.dc,
        [&](int32_t r, int32_t c) { return Scene(r + k.dr, c + k.dc); });
    auto out = Dst(rows - k.dr, cols - k.dc);
    shiftedInfo->Demosaic(host, *negative, *shifted, *out,
                          dng_point_int32(1, 1), 0);
    uint32_t bad = 0;
    for (int32_t r = margin; r < rows - margin; ++r)
      for (int32_t c = margin; c < cols - margin; ++c)
        for (uint32_t p = 0; p < 3; ++p)
          if (Sample(*out, r, c, p) != Sample(*base, r + k.dr, c + k.dc, p))
            ++bad;
    EXPECT_EQ(bad, 0u) << "shift " << k.dr << ", " << k.dc;
  }
}

TEST(DemosaicDispatch, UnclassifiedPatternsTakeTheBasePath) {
  // Two c0 cells: no Bayer arrangement.
  const uint8_t cells[4] = {0, 0, 1, 2};
  RecordingHost host;
  auto negative = BareNegative(host);
  auto info = BayerInfo(cells, dng_point_int32(16, 16));
  ASSERT_EQ(info->fPatternKind, fk_mosaic_info::kNotClassified);
  auto src = MakeMosaic(16, 16, Scene);
  auto dst = Dst(8, 8);
  info->Demosaic(host, *negative, *src, *dst, dng_point_int32(2, 2), 0);
  EXPECT_EQ(host.fBaseBinned, 1u);
  EXPECT_EQ(host.fFastBayer, 0u);
  EXPECT_THROW(info->DemosaicByKind(host, *negative, *src, *dst,
                                    dng_point_int32(2, 2), 0),
               dng_exception);

  auto bayer = BayerInfo(kRGGB, dng_point_int32(16, 16));
  EXPECT_THROW(bayer->DemosaicBayer(host, *negative, *src, *dst,
                                    dng_point_int32(2, 3), 0),
               dng_exception);
}

}  // namespace demosaic_dispatch_test

namespace demosaic_dispatch_test {

// The canonical staggered pattern in plane colours 0, 1, 2.
constexpr uint8_t kStaggered[2][4] = {{0, 1, 2, 1}, {2, 1, 0, 1}};

// The mosaic info of the canonical staggered mosaic seen from `dr` rows and
// `dc` columns further in (an odd column shift is the other layout).
std::unique_ptr<fk_mosaic_info> StaggeredInfo(int32_t dr, int32_t dc,
                                              const dng_point_int32& size) {
  auto info = std::make_unique<fk_mosaic_info>();
  info->fColorPlanes = 3;
  for (uint8_t p = 0; p < 3; ++p) info->fCFAPlaneColor[p] = p;
  info->fCFALayout = (dc & 1) ? 3 : 2;
  info->fCFAPatternSize = dng_point_int32(2, 4);
  for (int32_t i = 0; i < 2; ++i)
    for (int32_t j = 0; j < 4; ++j)
      info->fCFAPattern[i][j] = kStaggered[(i + dr) % 2][(j + dc) % 4];
  info->fSrcSize = size;
  info->fCroppedSize = size;
  info->ClassifyPattern();
  return info;
}

int32_t StaggeredScene(int32_t r, int32_t c) {
  return 8000 + 450 * ((r * 5 + c * 11) % 17) + ((r / 5 + c / 7) % 2) * 9000;
}

struct StaggeredCase {
  dng_point_int32 scale;
  // Output rows and columns per mosaic row and column.
  int32_t rowsPer, colsDiv;
  void (*run)(dng_host&, const dng_image&, dng_image&, uint32_t);
};

// Shifting the mosaic by (dr, dc) shifts the output by the same amount in
// output pixels (columns rounded down at the (1, 2) downscale, rows doubled
// at full size): the phased step's destination offset keeps them aligned.
TEST(DemosaicDispatch, ShiftedStaggeredMosaicsGiveShiftedOutput) {
  const int32_t rows = 72, cols = 96;
  const StaggeredCase cases[] = {{{1, 2}, 1, 2, RunFastFuji1by2},
                                 {{1, 1}, 2, 1, RunFujiInterpolator}};
  const int32_t shifts[][2] = {{1, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 3}};
  for (const StaggeredCase& k : cases) {
    fk_host host;
    auto negative = BareNegative(host);
    auto src = MakeMosaic(rows, cols, StaggeredScene);
    auto base = Dst(rows * k.rowsPer, cols / k.colsDiv);
    k.run(host, *src, *base, 0);
    for (const auto& sh : shifts) {
      const int32_t dr = sh[0], dc = sh[1];
      auto info = StaggeredInfo(dr, dc, dng_point_int32(rows - dr, cols - dc));
      ASSERT_EQ(info->fPatternKind, fk_mosaic_info::kStaggered);
      ASSERT_EQ(info->fOrientation, dng_image_orientation::Normal());
      ASSERT_TRUE(info->TakesOwnPath(k.scale));
      // The first cell is brought to (0, 0) by what is left of the period.
      EXPECT_EQ(info->PhasedSrcOffset(),
                dng_point_int32(info->fRowPhase, (4 - info->fColPhase) % 4));
      auto shifted = MakeMosaic(
          rows - dr, cols - dc,
          [&](int32_t r, int32_t c) { return StaggeredScene(r + dr, c + dc); });
      const int32_t outRows = (rows - dr) * k.rowsPer;
      const int32_t outCols = (cols - dc) / k.colsDiv;
      auto out = Dst(outRows, outCols);
      info->Demosaic(host, *negative, *shifted, *out, k.scale, 0);
      // The full-size interpolator reaches 11 rows and 22 columns out.
      const int32_t margin = k.rowsPer == 2 ? 30 : 4;
      const int32_t rowShift = dr * k.rowsPer;
      const int32_t colShift = dc / k.colsDiv;
      uint32_t bad = 0;
      for (int32_t r = margin; r < outRows - margin; ++r)
        for (int32_t c = margin; c < outCols - margin; ++c)
          for (uint32_t p = 0; p < 3; ++p)
            if (Sample(*out, r, c, p) !=
                Sample(*base, r + rowShift, c + colShift, p))
              ++bad;
      EXPECT_EQ(bad, 0u) << "scale " << k.scale.v << "x" << k.scale.h
                         << " shift " << dr << ", " << dc << " phase "
                         << info->fRowPhase << ", " << info->fColPhase;
    }
  }
}

// One value per colour, so every interpolator's output is flat: each
// output plane must hold its own colour's value.
TEST(DemosaicDispatch, FourColourPlanesFollowThePlaneMap) {
  // Plane colours C, M, Y, G as colour codes 3, 4, 5, 1; cells G M / C Y.
  const uint8_t planeColors[4] = {3, 4, 5, 1};
  const uint8_t cells[4] = {1, 4, 3, 5};
  auto info = std::make_unique<fk_mosaic_info>();
  info->fColorPlanes = 4;
  for (uint32_t p = 0; p < 4; ++p) info->fCFAPlaneColor[p] = planeColors[p];
  info->fCFALayout = 1;
  info->fCFAPatternSize = dng_point_int32(2, 2);
  for (uint32_t i = 0; i < 4; ++i) info->fCFAPattern[i / 2][i % 2] = cells[i];
  info->fSrcSize = dng_point_int32(36, 36);
  info->ClassifyPattern();
  ASSERT_EQ(info->fPatternKind, fk_mosaic_info::kFourColor);
  const uint32_t map[4] = {3, 1, 0, 2};
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(info->fPlaneMap[i], map[i]);

  auto src = MakeMosaic(36, 36, [&](int32_t r, int32_t c) {
    return int32_t(1000 * (map[(r & 1) * 2 + (c & 1)] + 1));
  });
  fk_host host;
  auto negative = BareNegative(host);
  for (int32_t f : {1, 2, 3}) {
    ASSERT_TRUE(info->TakesOwnPath(dng_point_int32(f, f)));
    const int32_t n = 36 / f;
    dng_simple_image dst(dng_rect_int32(0, 0, n, n), 4, kPixelType_uint16,
                         DefaultMemoryAllocator());
    info->Demosaic(host, *negative, *src, dst, dng_point_int32(f, f), 0);
    for (int32_t r = 0; r < n; ++r)
      for (int32_t c = 0; c < n; ++c)
        for (uint32_t p = 0; p < 4; ++p)
          ASSERT_EQ(Sample(dst, r, c, p), 1000u * (p + 1))
              << "factor " << f << " (" << r << ", " << c << ") plane " << p;
  }
  EXPECT_FALSE(info->TakesOwnPath(dng_point_int32(4, 4)));
}

// A layout-4 pattern is the staggered one turned: the dispatch turns it
// back, runs the canonical (1, 2) downscale as (2, 1), and each plane gets
// its colour.
TEST(DemosaicDispatch, TurnedStaggeredPatternIsTurnedBack) {
  auto info = std::make_unique<fk_mosaic_info>();
  info->fColorPlanes = 3;
  for (uint8_t p = 0; p < 3; ++p) info->fCFAPlaneColor[p] = p;
  info->fCFALayout = 4;
  info->fCFAPatternSize = dng_point_int32(4, 2);
  for (int32_t i = 0; i < 4; ++i)
    for (int32_t j = 0; j < 2; ++j) info->fCFAPattern[i][j] = kStaggered[j][i];
  info->fSrcSize = dng_point_int32(48, 40);
  info->ClassifyPattern();
  ASSERT_EQ(info->fPatternKind, fk_mosaic_info::kStaggered);
  ASSERT_TRUE(info->fOrientation.SwapsAxes());
  EXPECT_TRUE(info->TakesOwnPath(dng_point_int32(2, 1)));
  EXPECT_FALSE(info->TakesOwnPath(dng_point_int32(1, 2)));
  EXPECT_TRUE(info->AcceptsDownScale(dng_point_int32(2, 1)));

  auto src = MakeMosaic(48, 40, [&](int32_t r, int32_t c) {
    return int32_t(1000 * (kStaggered[c & 1][r & 3] + 1));
  });
  fk_host host;
  auto negative = BareNegative(host);
  // Through an engine image and through a plain one.
  for (bool engine : {true, false}) {
    std::unique_ptr<dng_image> dst =
        engine
            ? host.MakeImage(dng_rect_int32(0, 0, 24, 40), 3, kPixelType_uint16)
            : std::unique_ptr<dng_image>(Dst(24, 40));
    info->Demosaic(host, *negative, *src, *dst, dng_point_int32(2, 1), 0);
    dng_simple_image out(dst->Bounds(), 3, kPixelType_uint16,
                         DefaultMemoryAllocator());
    out.CopyAreaFrom(*dst, dst->Bounds(), 0, 0, 3);
    for (int32_t r = 0; r < 24; ++r)
      for (int32_t c = 0; c < 40; ++c)
        for (uint32_t p = 0; p < 3; ++p)
          ASSERT_EQ(Sample(out, r, c, p), 1000u * (p + 1))
              << "engine " << engine << " (" << r << ", " << c << ")";
  }
}

}  // namespace demosaic_dispatch_test

namespace demosaic_dispatch_test {

// Full-size requests the engine has no interpolator for: four-plane
// rectangular patterns of 2, 4 or 8 per side are smoothed after the base's
// interpolation, everything else is the base's alone.
TEST(DemosaicDispatch, FullSizeGenericSmoothsFourPlanePatterns) {
  const struct {
    uint32_t planes;
    dng_point_int32 size;
    bool smoothed;
  } cases[] = {{4, {2, 4}, true},
               {4, {4, 2}, true},
               {4, {2, 3}, false},
               {3, {2, 4}, false}};
  for (const auto& k : cases) {
    auto info = std::make_unique<fk_mosaic_info>();
    info->fColorPlanes = k.planes;
    for (uint8_t p = 0; p < 4; ++p) info->fCFAPlaneColor[p] = p;
    info->fCFALayout = 1;
    info->fCFAPatternSize = k.size;
    for (int32_t i = 0; i < k.size.v; ++i)
      for (int32_t j = 0; j < k.size.h; ++j)
        info->fCFAPattern[i][j] =
            uint8_t((i * k.size.h + j) % int32_t(k.planes));
    info->fSrcSize = dng_point_int32(24, 24);
    info->ClassifyPattern();
    ASSERT_EQ(info->fPatternKind, fk_mosaic_info::kNotClassified);

    RecordingHost host;
    auto negative = BareNegative(host);
    auto src = MakeMosaic(24, 24, [](int32_t, int32_t) { return 20000; });
    dng_simple_image dst(dng_rect_int32(0, 0, 24, 24), k.planes,
                         kPixelType_uint16, DefaultMemoryAllocator());
    info->Demosaic(host, *negative, *src, dst, dng_point_int32(1, 1), 0);
    uint32_t smoothPasses = 0;
    for (const std::type_index& t : host.fTasks)
      if (t == std::type_index(typeid(fk_smooth_generic))) ++smoothPasses;
    EXPECT_EQ(smoothPasses, k.smoothed ? 1u : 0u)
        << k.planes << " planes " << k.size.v << "x" << k.size.h;
    for (int32_t r = 0; r < 24; ++r)
      for (int32_t c = 0; c < 24; ++c)
        for (uint32_t p = 0; p < k.planes; ++p)
          // The smoothing works in the log domain: one code of round trip.
          ASSERT_NEAR(double(Sample(dst, r, c, p)), 20000.0,
                      k.smoothed ? 1.0 : 0.0)
              << k.planes << " planes " << k.size.v << "x" << k.size.h;
  }
}

}  // namespace demosaic_dispatch_test
