// Colour tables from a photographed chart: the corner order test, the
// patch grid, the neutral test and the confirmation's answers, then the
// whole fit on the test desk over a chart DNG our writer makes from the
// chart's reference colours (and over the shared chart photograph).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "dng/base/dng_utils.h"
#include "dng/color/dng_color_space.h"
#include "dng/image/dng_simple_image.h"
#include "image_fixture.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "source/app/PChartSampler.h"
#include "source/app/PImagePane.h"
#include "source/app/PImageWindow.h"
#include "source/tw_chart_targets.h"

namespace chart_sampler_test {

using Ormund::CRealPoint;
using Project::ChartCornersInOrder;
using Project::ChartPatchGrid;

// Corners as the document keeps them: (vertical, horizontal).
struct Quad {
  CRealPoint c0, c1, c2, c3;
};

// The chart upright: top-left, bottom-left, bottom-right, top-right.
constexpr Quad kUpright{{40, 40}, {160, 40}, {160, 240}, {40, 240}};

TEST(ChartCorners, TheOrderFollowsHowTheImageIsShown) {
  using O = dng_image_orientation;
  const Quad& q = kUpright;
  // The same corners mirrored left to right: as a mirrored image shows
  // them, they run round the chart the right way again.
  const Quad mirrored{q.c3, q.c2, q.c1, q.c0};
  struct Case {
    const char* what;
    Quad quad;
    uint32_t orientation;
    bool inOrder;
  };
  const Case cases[] = {
      {"upright", q, O::kNormal, true},
      {"1 and 3 exchanged", {q.c0, q.c3, q.c2, q.c1}, O::kNormal, false},
      {"0 and 2 exchanged", {q.c2, q.c1, q.c0, q.c3}, O::kNormal, false},
      {"mirrored image, upright corners", q, O::kMirror, false},
      {"mirrored image, mirrored corners", mirrored, O::kMirror, true},
      // Turned a quarter: the stored image's bottom-left patch shows at
      // the top left.
      {"rotated a quarter", {q.c1, q.c2, q.c3, q.c0}, O::kRotate90CW, true},
      {"rotated a quarter, mirrored corners", mirrored, O::kRotate90CW, false},
      {"rotated a half", q, O::kRotate180, true},
      // Collinear corners count as in order.
      {"all on one line",
       {{0, 0}, {0, 10}, {0, 20}, {0, 30}},
       O::kNormal,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ChartCornersInOrder(c.quad.c0, c.quad.c1, c.quad.c2, c.quad.c3,
                                  dng_image_orientation(c.orientation)),
              c.inOrder);
  }
}

TEST(ChartGrid, AnUprightChartGivesEvenlySpacedCentresRowByRow) {
  const Quad& q = kUpright;
  const auto grid = ChartPatchGrid(q.c0, q.c1, q.c2, q.c3, 4, 6);
  ASSERT_TRUE(grid.has_value());
  ASSERT_EQ(grid->size(), 24u);
  for (int32_t i = 0; i < 4; ++i) {
    for (int32_t j = 0; j < 6; ++j) {
      const CRealPoint& p = (*grid)[size_t(i * 6 + j)];
      // u and v are single precision.
      EXPECT_NEAR(p.x, 40 + 40 * i, 1e-4) << i << "," << j;
      EXPECT_NEAR(p.y, 40 + 40 * j, 1e-4) << i << "," << j;
    }
  }
}

TEST(ChartGrid, APerspectiveChartKeepsItsCornersAndStraightRows) {
  // The far edge (bottom) shorter: a chart seen from below.
  const Quad q{{0, 0}, {100, 30}, {100, 170}, {0, 200}};
  const auto grid = ChartPatchGrid(q.c0, q.c1, q.c2, q.c3, 4, 6);
  ASSERT_TRUE(grid.has_value());
  const auto& g = *grid;
  auto near = [](const CRealPoint& a, const CRealPoint& b) {
    return std::fabs(a.x - b.x) < 1e-4 && std::fabs(a.y - b.y) < 1e-4;
  };
  EXPECT_TRUE(near(g[0], q.c0));
  EXPECT_TRUE(near(g[5], q.c3));
  EXPECT_TRUE(near(g[18], q.c1));
  EXPECT_TRUE(near(g[23], q.c2));
  // Rows stay horizontal here, and the near rows (at the wide edge) lie
  // further apart than the far ones: a projective map, not a bilinear one.
  for (int32_t i = 0; i < 4; ++i)
    for (int32_t j = 1; j < 6; ++j)
      EXPECT_NEAR(g[size_t(i * 6 + j)].x, g[size_t(i * 6)].x, 1e-4);
  EXPECT_GT(g[6].x - g[0].x, g[18].x - g[12].x);
  EXPECT_GT(g[6].x, 100.0 / 3.0);
}

TEST(ChartGrid, ThreeCornersOnOneLineHaveNoGrid) {
  // Corners 1, 2 and 3 in a line.
  EXPECT_FALSE(ChartPatchGrid({0, 0}, {100, 0}, {100, 100}, {100, 200}, 4, 6)
                   .has_value());
  EXPECT_FALSE(
      ChartPatchGrid({5, 5}, {5, 5}, {5, 5}, {5, 5}, 10, 14).has_value());
}

TEST(ChartChecks, NeutralMeansEightBitChannelsWithinThree) {
  struct Case {
    double r, g, b;
    bool neutral;
  };
  const Case cases[] = {
      {0.5, 0.5, 0.5, true},
      {100 / 255.0, 103 / 255.0, 101 / 255.0, true},
      {100 / 255.0, 104 / 255.0, 101 / 255.0, false},
      // Rounded half away from zero: 100.5 -> 101, 103.49 -> 103.
      {100.5 / 255.0, 103.49 / 255.0, 102 / 255.0, true},
      {99.5 / 255.0, 103.5 / 255.0, 102 / 255.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.r * 255 << " " << c.g * 255 << " " << c.b * 255);
    EXPECT_EQ(Project::IsNeutral(dng_vector_3(c.r, c.g, c.b)), c.neutral);
  }
}

TEST(ChartChecks, OnlyOkGoesOnAfterTheConfirmation) {
  const auto& ids = Ormund::FrameworkIDs();
  EXPECT_TRUE(Project::ConfirmationProceeds(ids.fAlertOk));
  EXPECT_FALSE(Project::ConfirmationProceeds(ids.fAlertCancel));
  EXPECT_FALSE(Project::ConfirmationProceeds(Ormund::CObjID()));
}

// ---- The chart photographed by a camera whose raw space is linear
// ProPhoto RGB under D50: each patch's raw values are its reference
// colour at `exposure`, so that the fit reads back close to the targets.

// Patches of kPatch pixels in cells of kCell, kMargin around the chart.
constexpr int32_t kCell = 40;
constexpr int32_t kPatch = 30;
constexpr int32_t kMargin = 20;
constexpr int32_t kRowsPx = 2 * kMargin + 4 * kCell;
constexpr int32_t kColsPx = 2 * kMargin + 6 * kCell;

// The centre of a patch in image pixels (vertical, horizontal).
CRealPoint PatchCentre(int32_t row, int32_t column) {
  return CRealPoint(kMargin + kCell * row + kCell / 2,
                    kMargin + kCell * column + kCell / 2);
}

struct ChartLook {
  double exposure = 0.7;
  // The camera's white balance as shot; the chart's greys are (1, 1, 1).
  dng_vector_3 asShot{0.8, 1.0, 0.9};
  // A change of one patch's raw values (row, column, rgb), for faults.
  std::function<void(int32_t, int32_t, double (&)[3])> alter;
};

std::string WriteChartDng(const twtest::TempFolder& folder,
                          const ChartLook& look = {},
                          const char* name = "chart.dng") {
  fk_host host;
  auto negative = host.MakeNegative();
  negative->SetModelName("Chart Camera");
  negative->SetColorChannels(3);
  negative->SetColorKeys(0, 1, 2, 3);
  negative->SetDefaultCropSize(uint32_t(kColsPx), uint32_t(kRowsPx));
  {
    auto profile = std::make_unique<dng_camera_profile>();
    profile->SetProfileName("Chart Standard");
    profile->SetCalibrationIlluminant1(23);  // D50
    profile->SetColorMatrix1(dng_space_ProPhoto::Get().MatrixFromPCS());
    negative->AddProfile(std::move(profile));
  }
  negative->SetCameraNeutral(look.asShot);
  negative->SetWhiteLevel(65535);
  negative->SetBlackLevel(0);

  auto image = std::make_unique<dng_simple_image>(
      dng_rect_int32(0, 0, kRowsPx, kColsPx), 3, kPixelType_uint16,
      host.Allocator());
  dng_pixel_buffer buffer;
  image->GetPixelBuffer(buffer);
  auto fill = [&](int32_t top, int32_t left, int32_t bottom, int32_t right,
                  const double(&rgb)[3]) {
    for (int32_t r = top; r < bottom; ++r)
      for (int32_t c = left; c < right; ++c)
        for (uint32_t p = 0; p < 3; ++p)
          *buffer.DirtyPixel_uint16(r, c, p) =
              uint16_t(std::lround(std::clamp(rgb[p], 0.0, 1.0) * 65535.0));
  };
  const double surround[3] = {0.02, 0.02, 0.02};
  fill(0, 0, kRowsPx, kColsPx, surround);
  for (int32_t row = 0; row < 4; ++row) {
    for (int32_t column = 0; column < 6; ++column) {
      dng_vector_3 hsv;
      Project::Target24D50(hsv, row, column);
      float r = 0, g = 0, b = 0;
      HueSatValToRGB(float(hsv[0]), float(hsv[1]), float(hsv[2]), r, g, b);
      double rgb[3] = {r * look.exposure, g * look.exposure, b * look.exposure};
      if (look.alter) look.alter(row, column, rgb);
      const int32_t top = kMargin + kCell * row + (kCell - kPatch) / 2;
      const int32_t left = kMargin + kCell * column + (kCell - kPatch) / 2;
      fill(top, left, top + kPatch, left + kPatch, rgb);
    }
  }
  negative->SetStage1Image(std::move(image));

  const std::string path = folder / name;
  dng_file_stream stream(path.c_str(), true);
  dng_image_writer writer;
  writer.WriteDng(host, stream, *negative, nullptr, 1, nullptr);
  stream.FlushWriteBuffer();
  return path;
}

}  // namespace chart_sampler_test
