// The chromatic-aberration plane model: which planes stand for red and
// blue, their steps, and the luminance weights, including a luminance row
// that gives no plane a positive share.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>

#include "dng/base/dng_host.h"
#include "dng/color/dng_camera_profile.h"
#include "dng/negative/dng_negative.h"
#include "fk/lens/fk_ca_plane_model.h"

namespace ca_plane_model_test {

// Only a three-channel negative gets a profile, since the colour matrix is 3 by 3. With one or two
// channels the model has to cope without any.
std::unique_ptr<dng_negative> NegativeWithProfile(dng_host& host,
                                                  uint32_t channels) {
  std::unique_ptr<dng_negative> negative = host.MakeNegative();
  negative->SetColorChannels(channels);
  if (channels == 3) {
    auto profile = std::make_unique<dng_camera_profile>();
    profile->SetProfileName("Test");
    profile->SetColorMatrix1(
        dng_matrix_3by3(1.2, -0.3, -0.1, -0.4, 1.3, 0.1, 0.0, -0.2, 1.0));
    negative->AddProfile(std::move(profile));
  }
  return negative;
}

TEST(CAPlaneModel, FewerThanThreePlanesGiveNoModel) {
  dng_host host;
  for (uint32_t channels : {1u, 2u}) {
    std::unique_ptr<dng_negative> negative =
        NegativeWithProfile(host, channels);
    // Without a model both plane indices stay at -1, the steps at zero and the weights empty, so
    // callers can test the index before using the rest.
    const fk_ca_plane_model model(*negative, nullptr);
    EXPECT_EQ(model.fRedPlane, -1);
    EXPECT_EQ(model.fBluePlane, -1);
    EXPECT_EQ(model.fRedStep, 0.0);
    EXPECT_EQ(model.fBlueStep, 0.0);
    EXPECT_TRUE(model.fWeights.IsEmpty());
  }
}

TEST(CAPlaneModel, ThreePlanesAreRedZeroAndBlueTwo) {
  dng_host host;
  std::unique_ptr<dng_negative> negative = NegativeWithProfile(host, 3);
  const fk_ca_plane_model model(*negative, nullptr);
  EXPECT_EQ(model.fRedPlane, 0);
  EXPECT_EQ(model.fBluePlane, 2);
  EXPECT_EQ(model.fRedStep, -0.002);
  EXPECT_EQ(model.fBlueStep, 0.002);
  ASSERT_EQ(model.fWeights.Count(), 3u);
  // Weights are shares of a whole: none is negative and they add up to 1 apart from floating-point
  // error.
  double sum = 0.0;
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_GE(model.fWeights[i], 0.0);
    sum += model.fWeights[i];
  }
  EXPECT_NEAR(sum, 1.0, 1e-12);
}

TEST(CAPlaneModel, WeightsAreSharesOfThePinnedLuminanceRow) {
  dng_matrix m(3, 3);
  // Only row 1 of the matrix, the luminance row, is set. The negative share is pinned to 0 and
  // dropped from the total, leaving 0.2 + 0.9 = 1.1 as the divisor, so the weights are about
  // 0.182, 0.818 and 0.
  const double row[3] = {0.2, 0.9, -0.1};
  for (uint32_t i = 0; i < 3; ++i) m[1][i] = row[i];
  const dng_vector w =
      fk_ca_planes::LuminanceWeights(dng_vector_3(1.0, 1.0, 0.5), m);
  EXPECT_NEAR(w[0], 0.2 / 1.1, 1e-12);
  EXPECT_NEAR(w[1], 0.9 / 1.1, 1e-12);
  EXPECT_EQ(w[2], 0.0);
}

TEST(CAPlaneModel, NoPositiveLuminanceShareGivesEqualWeights) {
  dng_matrix m(4, 4);
  // The row is -0.25, -0.5, -0.75, -1.0. Pinning leaves a total of zero, and dividing by it would
  // give NaN, so each of the four planes gets 1/4 instead.
  for (uint32_t i = 0; i < 4; ++i) m[1][i] = -0.25 * (i + 1);
  dng_vector white(4);
  for (uint32_t i = 0; i < 4; ++i) white[i] = 1.0;
  const dng_vector w = fk_ca_planes::LuminanceWeights(white, m);
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_FALSE(std::isnan(w[i]));
    EXPECT_DOUBLE_EQ(w[i], 0.25);
  }
}

// Four planes: rows are the camera's answers to the sRGB primaries.
dng_matrix Responses(const double (&rows)[4][3]) {
  // Each row is a camera plane; the columns are its responses to the red, green and blue primaries
  // in that order.
  dng_matrix m(4, 3);
  for (uint32_t e = 0; e < 4; ++e)
    for (uint32_t p = 0; p < 3; ++p) m[e][p] = rows[e][p];
  return m;
}

TEST(CAPlaneModel, FourPlanesPickTheStrongestScores) {
  // Plane 0 answers red most, plane 3 blue most.
  const double rows[4][3] = {
      {0.9, 0.2, 0.1}, {0.3, 0.9, 0.2}, {0.2, 0.8, 0.3}, {0.1, 0.3, 0.9}};
  // A default model has no planes chosen. The steps expected here are the same as for three
  // planes, negative for red and positive for blue.
  fk_ca_plane_model model;
  fk_ca_planes::ChooseRedBlue(Responses(rows), model);
  EXPECT_EQ(model.fRedPlane, 0);
  EXPECT_EQ(model.fBluePlane, 3);
  EXPECT_EQ(model.fRedStep, -0.002);
  EXPECT_EQ(model.fBlueStep, 0.002);
}

TEST(CAPlaneModel, APlaneAnsweringRedLeastCanFlipTheRedStep) {
  // Plane 2 answers red far less than green and blue: its negative score
  // has the largest magnitude.
  const double rows[4][3] = {
      {0.5, 0.6, 0.4}, {0.3, 0.9, 0.4}, {0.0, 0.9, 1.0}, {0.2, 0.3, 0.9}};
  // Choosing by magnitude lets a negative score win, and its sign turns the red step from -0.002
  // to 0.002. Plane 2 also has the highest blue response, 1.0, but once it stands for red it must
  // not stand for blue too.
  fk_ca_plane_model model;
  fk_ca_planes::ChooseRedBlue(Responses(rows), model);
  EXPECT_EQ(model.fRedPlane, 2);
  EXPECT_EQ(model.fRedStep, 0.002);
  EXPECT_NE(model.fBluePlane, 2);
}

TEST(CAPlaneModel, AllScoresZeroLeaveTheIndices) {
  // Planes that answer all primaries equally score zero, and a zero score selects nothing. The
  // model therefore keeps its initial indices of -1 and its zero step.
  const double rows[4][3] = {
      {1.0, 1.0, 1.0}, {1.0, 1.0, 1.0}, {1.0, 1.0, 1.0}, {1.0, 1.0, 1.0}};
  fk_ca_plane_model model;
  fk_ca_planes::ChooseRedBlue(Responses(rows), model);
  EXPECT_EQ(model.fRedPlane, -1);
  EXPECT_EQ(model.fBluePlane, -1);
  EXPECT_EQ(model.fRedStep, 0.0);
}

}  // namespace ca_plane_model_test
