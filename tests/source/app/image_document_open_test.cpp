// Opening image documents: the shared colour-chart DNG and small DNG files
// written by our own writer (refused channels and profiles, stored
// settings, a rotated image), profiles offered to the recipe, the title
// and the white balance, the chart corners, and how the application keeps
// and lets go of its documents.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "image_fixture.h"
#include "tests/outside_data.h"

namespace image_document_open_test {

using image_fixture::Fixture;
using image_fixture::kStoredExposure;
using image_fixture::WriteFixture;
using Project::PImageDocument;

using ImageDocumentOpen = image_fixture::ImageAppTest;

TEST_F(ImageDocumentOpen, TheColourChartOpensWithItsCameraAndWhiteBalance) {
  const std::string path = ChartPath();
  if (path.empty()) TW_SKIP_OR_FAIL_IN_CI("no " + twtest::CameraDngPath());
  PImageDocument* document = Open(path);
  const std::string model = document->Negative()->ModelName().Text();
  ASSERT_FALSE(model.empty());
  EXPECT_EQ(document->GetTitle().ToStdString(), "colorchart.dng  - " + model);

  const std::string title = document->WindowTitle().ToStdString();
  std::smatch m;
  ASSERT_TRUE(std::regex_match(
      title, m,
      std::regex("colorchart\\.dng  - (.*) - White Balance: (\\d+)/(-?\\d+)")))
      << title;
  EXPECT_EQ(m[1].str(), model);
  EXPECT_GT(std::stoi(m[2].str()), 2000);
  EXPECT_LT(std::stoi(m[2].str()), 12000);

  // The as-shot white balance is the current one.
  EXPECT_TRUE(document->IsWhiteBalanceAsShot());
  EXPECT_EQ(document->CameraNeutral(), document->AsShotNeutral());
  EXPECT_TRUE(document->WhiteXY().IsValid());

  // The recipe's base is the image's default profile, named for its camera.
  ASSERT_NE(document->DefaultBaseProfile(), nullptr);
  ASSERT_TRUE(Recipe().HasBaseProfile());
  const Project::BaseProfileEntry& base = *Recipe().BaseProfile();
  EXPECT_EQ(base.profile.NameDigest(),
            document->DefaultBaseProfile()->profile.NameDigest());
  EXPECT_EQ(base.modelName, model);
  EXPECT_EQ(base.displayName, std::string(base.profile.ProfileName().Text()) +
                                  " (" + model + ")");
  EXPECT_EQ(document->ProfileList().size(), Recipe().BaseProfiles().size());

  // The negative now draws with the recipe's profiles.
  EXPECT_STREQ(document->params.fAdjust.fCameraProfile.fName.Text(), "Preview");
  EXPECT_STREQ(document->samplerReference.fName.Text(), "Sampler");

  // Chart corners at 15 % and 85 % of the crop, as the image is stored.
  const dng_rect_int32 crop = document->Negative()->LevelCropArea(1, 1, 0);
  auto at = [](int32_t a, int32_t b, double f) { return a + (b - a) * f; };
  const double top = at(crop.t, crop.b, 0.15),
               bottom = at(crop.t, crop.b, 0.85);
  const double left = at(crop.l, crop.r, 0.15),
               right = at(crop.l, crop.r, 0.85);
  ASSERT_EQ(document->Negative()->Orientation(),
            dng_image_orientation::Normal());
  const Ormund::CRealPoint expected[] = {
      {top, left}, {bottom, left}, {bottom, right}, {top, right}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(document->GetChartCorner(i).x, expected[i].x, 0.01) << i;
    EXPECT_NEAR(document->GetChartCorner(i).y, expected[i].y, 0.01) << i;
  }
  EXPECT_EQ(App().ImageDocuments().size(), 1u);
}

TEST_F(ImageDocumentOpen, ASecondImageKeepsTheBaseAndAddsNoDuplicates) {
  const std::string path = ChartPath();
  if (path.empty()) TW_SKIP_OR_FAIL_IN_CI("no " + twtest::CameraDngPath());
  PImageDocument* first = Open(path);
  const dng_profile_name_digest base =
      Recipe().BaseProfile()->profile.NameDigest();
  const size_t entries = Recipe().BaseProfiles().size();

  ASSERT_TRUE(folder.ok());
  PImageDocument* second = Open(WriteFixture(folder, Fixture::kPlain));
  EXPECT_NE(first, second);
  EXPECT_EQ(Recipe().BaseProfile()->profile.NameDigest(), base);
  // The other camera's profile joins the list once.
  EXPECT_EQ(Recipe().BaseProfiles().size(), entries + 1);
  PImageDocument* third = Open(path);
  EXPECT_EQ(Recipe().BaseProfiles().size(), entries + 1);
  EXPECT_EQ(Recipe().BaseProfile()->profile.NameDigest(), base);
  EXPECT_EQ(App().ImageDocuments(),
            (std::vector<PImageDocument*>{first, second, third}));
}

TEST_F(ImageDocumentOpen, RefusedFilesLeaveNoDocument) {
  ASSERT_TRUE(folder.ok());
  EXPECT_EQ(OpenError(WriteFixture(folder, Fixture::kOneChannel)),
            "too few color channels");
  // The engine's reader refuses a colour DNG without a usable profile
  // before the document looks at its profiles.
  EXPECT_EQ(OpenError(WriteFixture(folder, Fixture::kNoProfile)),
            "dng error 100006");
  EXPECT_FALSE(App().HasImageDocuments());
  EXPECT_FALSE(Recipe().HasBaseProfile());
}

TEST_F(ImageDocumentOpen, StoredSettingsAreReadUnlessMarkedApplied) {
  ASSERT_TRUE(folder.ok());
  for (bool applied : {false, true}) {
    SCOPED_TRACE(applied);
    PImageDocument* document =
        Open(WriteFixture(folder, Fixture::kApplied, applied));
    EXPECT_EQ(
        document->params.fAdjust.Param(kAdjustExposure),
        applied
            ? fk_params(kAdjustDefaultsStandard).fAdjust.Param(kAdjustExposure)
            : kStoredExposure);
  }
}

TEST_F(ImageDocumentOpen, CornersOfARotatedImageLandOnTheDisplayedCorners) {
  ASSERT_TRUE(folder.ok());
  PImageDocument* document = Open(WriteFixture(folder, Fixture::kRotated));
  ASSERT_TRUE(document->Negative()->Orientation().SwapsAxes());
  // Stored top-left is displayed top-right when turned clockwise: the
  // displayed top-left patch is the stored bottom-left one.
  const dng_rect_int32 crop = document->Negative()->LevelCropArea(1, 1, 0);
  const double midV = (crop.t + crop.b) / 2.0, midH = (crop.l + crop.r) / 2.0;
  const Ormund::CRealPoint c0 = document->GetChartCorner(0);
  const Ormund::CRealPoint c2 = document->GetChartCorner(2);
  EXPECT_GT(c0.x, midV);
  EXPECT_LT(c0.y, midH);
  EXPECT_LT(c2.x, midV);
  EXPECT_GT(c2.y, midH);
}

TEST_F(ImageDocumentOpen, AWhiteBalanceOfTheSameColourChangesNothing) {
  ASSERT_TRUE(folder.ok());
  PImageDocument* document = Open(WriteFixture(folder, Fixture::kPlain));
  const fk_white_balance before = document->params.fAdjust.fWhiteBalance;
  const Ormund::CString title = document->WindowTitle();
  document->SetNeutral(document->CameraNeutral());
  EXPECT_TRUE(document->params.fAdjust.fWhiteBalance == before);
  EXPECT_EQ(document->WindowTitle(), title);

  dng_vector warmer = document->CameraNeutral();
  warmer[0] *= 0.7;
  document->SetNeutral(warmer);
  EXPECT_NE(document->WindowTitle(), title);
  EXPECT_FALSE(document->IsWhiteBalanceAsShot());
  document->ResetWhiteBalance(false);
  EXPECT_TRUE(document->IsWhiteBalanceAsShot());
  EXPECT_EQ(document->WindowTitle(), title);
}

TEST_F(ImageDocumentOpen, AClosedDocumentLeavesTheListAtOnceAndGoesLater) {
  ASSERT_TRUE(folder.ok());
  PImageDocument* document = Open(WriteFixture(folder, Fixture::kPlain));
  EXPECT_EQ(App().FrontImageDocument(), document);
  document->Close();
  App().ChildClosed(document);
  EXPECT_FALSE(App().HasImageDocuments());
  EXPECT_EQ(App().FrontImageDocument(), nullptr);
  harness.Pump();
  EXPECT_NE(App().GetCurrentDocument(), document);
}

}  // namespace image_document_open_test
