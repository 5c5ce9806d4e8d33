// Opening image documents: the shared colour-chart DNG and small DNG files
// written by our own writer (refused channels and profiles, stored
// settings, a rotated image), profiles offered to the recipe, the title
// and the white balance, the chart corners, and how the application keeps
// and lets go of its documents.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <string>

#include "dng/base/dng_exceptions.h"
#include "dng/image/dng_simple_image.h"
#include "dng/io/dng_file_stream.h"
#include "dng/io/dng_image_writer.h"
#include "dng/metadata/dng_metadata.h"
#include "fk/host/fk_host.h"
#include "fk/host/fk_negative.h"
#include "fk/settings/fk_adjust_params.h"
#include "fk/settings/fk_xmp.h"
#include "ormund/core/CResourceFile.h"
#include "ormund/windows/testing/AppHarness.h"
#include "resources/ProgramResources.h"
#include "source/app/PApplication.h"
#include "source/app/PImageDocument.h"
#include "source/tw_recipe.h"
#include "tests/dng/dng_test_util.h"
#include "tests/temp_folder.h"

namespace image_document_open_test {

using Project::PApplication;
using Project::PImageDocument;

enum class Fixture { kPlain, kOneChannel, kNoProfile, kRotated, kApplied };

constexpr int32_t kStoredExposure = 137;

// A small DNG of the kind asked for, written by our DNG writer.
std::string WriteFixture(const twtest::TempFolder& folder, Fixture kind,
                         bool alreadyApplied = false) {
  fk_host host;
  std::unique_ptr<dng_negative> negative =
      twtest::BayerNegative(host, 64, 96, "Fixture Camera");
  switch (kind) {
    case Fixture::kOneChannel:
      negative->SetColorChannels(1);
      negative->ClearMosaicInfo();
      break;
    case Fixture::kNoProfile: {
      // A colour DNG needs a colour matrix; a singular one makes a
      // profile the reader cannot keep.
      auto profile = std::make_unique<dng_camera_profile>(
          negative->ProfileByIndex(0));
      profile->SetColorMatrix1(dng_matrix_3by3(1, 1, 1, 1, 1, 1, 1, 1, 1));
      negative->ClearProfiles();
      negative->AddProfile(std::move(profile));
      break;
    }
    case Fixture::kRotated:
      negative->Metadata().SetBaseOrientation(
          dng_image_orientation(dng_image_orientation::kRotate90CW));
      break;
    case Fixture::kApplied: {
      fk_xmp& xmp = static_cast<fk_negative&>(*negative).FkXMP();
      fk_adjust_set set;
      set.SetParam(kAdjustExposure, kStoredExposure);
      xmp.SetAdjustSet(set, false, false);
      xmp.SetAlreadyApplied(alreadyApplied);
      break;
    }
    case Fixture::kPlain:
      break;
  }
  const std::string path = folder / "fixture.dng";
  dng_file_stream stream(path.c_str(), true);
  dng_image_writer writer;
  writer.WriteDng(host, stream, *negative, nullptr, 1, nullptr);
  stream.FlushWriteBuffer();
  return path;
}

std::string FileName(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

class ImageDocumentOpen : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Ormund::SetResourceModule(&ProgramResources());
  }
  void TearDown() override { harness.Finish(); }

  PApplication& App() { return *PApplication::Current(); }
  Project::Recipe& Recipe() { return *App().GetRecipe(); }

  // Opens as the open command does: listed first, then opened. A failed
  // open leaves nothing listed.
  PImageDocument* Open(const std::string& path) {
    auto* document = new PImageDocument(Ormund::CString(FileName(path).c_str()),
                                        Ormund::CString(path.c_str()));
    App().AddImageDocument(document);
    try {
      document->Open();
    } catch (...) {
      delete App().RemoveImageDocument(document);
      throw;
    }
    return document;
  }
  // The text of what opening throws; "" when it opens.
  std::string OpenError(const std::string& path) {
    try {
      (void)Open(path);
    } catch (const std::exception& e) {
      return e.what();
    } catch (const dng_exception& e) {
      return "dng error " + std::to_string(e.ErrorCode());
    }
    return "";
  }

  twtest::TempFolder folder;
  Ormund::testing::AppHarness harness{[] { return PApplication::Instance(); }};
};

TEST_F(ImageDocumentOpen, TheColourChartOpensWithItsCameraAndWhiteBalance) {
  const std::string path = twtest::CameraDngPath();
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no " << path;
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
  const std::string path = twtest::CameraDngPath();
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no " << path;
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
  (void)App().SetCurrentDocument(document);
  EXPECT_EQ(App().FrontImageDocument(), document);
  document->Close();
  App().ChildClosed(document);
  EXPECT_FALSE(App().HasImageDocuments());
  EXPECT_EQ(App().FrontImageDocument(), nullptr);
  harness.Pump();
  EXPECT_NE(App().GetCurrentDocument(), document);
}

}  // namespace image_document_open_test
