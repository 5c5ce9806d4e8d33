// Images for the application's tests: small DNG files written by our DNG
// writer, and a fixture that runs the application on the test desk and
// opens documents as the open command does.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_rect.h"
#include "dng/io/dng_file_stream.h"
#include "dng/metadata/dng_metadata.h"
#include "dng/writer/dng_image_writer.h"
#include "fk/host/fk_host.h"
#include "fk/host/fk_negative.h"
#include "fk/render/fk_render.h"
#include "fk/settings/fk_adjust_params.h"
#include "fk/settings/fk_xmp.h"
#include "ormund/core/CResourceFile.h"
#include "ormund/windows/testing/AppHarness.h"
#include "resources/ProgramResources.h"
#include "source/app/BufferWriter.h"
#include "source/app/PApplication.h"
#include "source/app/PImageDocument.h"
#include "source/app/PImagePane.h"
#include "source/app/RecipeEditorWindow.h"
#include "source/tw_image_document.h"
#include "source/tw_recipe.h"
#include "tests/dng/dng_test_util.h"
#include "tests/temp_folder.h"

namespace image_fixture {

enum class Fixture { kPlain, kOneChannel, kNoProfile, kRotated, kApplied };

inline constexpr int32_t kStoredExposure = 137;

// A small DNG of the kind asked for, written by our DNG writer.
inline std::string WriteFixture(const twtest::TempFolder& folder, Fixture kind,
                                bool alreadyApplied = false, uint32_t rows = 64,
                                uint32_t cols = 96) {
  fk_host host;
  std::unique_ptr<dng_negative> negative =
      twtest::BayerNegative(host, rows, cols, "Fixture Camera");
  switch (kind) {
    case Fixture::kOneChannel:
      negative->SetColorChannels(1);
      negative->ClearMosaicInfo();
      break;
    case Fixture::kNoProfile: {
      // A colour DNG needs a colour matrix; a singular one makes a
      // profile the reader cannot keep.
      auto profile =
          std::make_unique<dng_camera_profile>(negative->ProfileByIndex(0));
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

inline std::string FileName(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

// Records the children the application sees closing.
class RecordingImageApp : public Project::PApplication {
 public:
  void ChildClosed(Ormund::CExecutable* child) override {
    if (auto* document = dynamic_cast<Project::PImageDocument*>(child))
      closed.push_back(document->GetTitle().ToStdString());
    else if (child && child == EditorWindowExecutable())
      closed.push_back("editor");
    PApplication::ChildClosed(child);
  }
  // A document's destructor reports it gone (as a plain document by then).
  void DocumentClosed(Ormund::CExecutable* document) override {
    gone.push_back(document);
    PApplication::DocumentClosed(document);
  }
  Ormund::CExecutable* EditorWindowExecutable() const;
  std::vector<std::string> closed;
  std::vector<const void*> gone;
};

// The engine's render of an area of the pane's last drawing with the
// settings the pane draws with: 16-bit ProPhoto RGB, three samples a pixel.
inline std::vector<uint16_t> RenderAsThePaneDoes(
    Project::PApplication& app, const Project::PImageDocument& document,
    const Project::PImagePane::RenderRecord& record,
    const dng_rect_int32& area) {
  std::vector<uint16_t> out(size_t(area.W()) * area.H() * 3);
  const fk_params settings = Project::ImagePaneSettings(
      document, app.ApplyFennickAdjustments(), app.ShowClipping());
  const fk_negative& negative = *document.Negative();
  Project::BufferWriter writer(out.data(), area, area.W() * 3, 3);
  fk_host host;
  fk_render render(negative, writer);
  uint32_t level = record.level;
  render.Initialize(
      host, settings,
      dng_point_int32(int32_t(negative.ScaledDefaultCropHeight(1.0)),
                      int32_t(negative.ScaledDefaultCropWidth(1.0))),
      record.destination, level);
  render.Perform(host, area);
  return out;
}

class ImageAppTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Ormund::SetResourceModule(&ProgramResources());
  }
  void TearDown() override { harness.Finish(); }

  Project::PApplication& App() { return *Project::PApplication::Current(); }
  Project::Recipe& Recipe() { return *App().GetRecipe(); }

  // Opens as the open command does, but lets a failure through: opened
  // first, then listed. The new document is the current one.
  Project::PImageDocument* Open(const std::string& path) {
    auto document = std::make_unique<Project::PImageDocument>(
        Ormund::CString(FileName(path).c_str()), Ormund::CString(path.c_str()));
    document->Open();
    App().AddImageDocument(document.get());
    Project::PImageDocument* opened = document.release();
    (void)App().SetCurrentDocument(opened);
    harness.Pump();
    return opened;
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
  // The shared colour chart, or "" when it is missing.
  static std::string ChartPath() {
    const std::string path = twtest::CameraDngPath();
    return std::filesystem::exists(path) ? path : "";
  }

  twtest::TempFolder folder;
  RecordingImageApp& Recording() {
    return *static_cast<RecordingImageApp*>(&App());
  }

  Ormund::testing::AppHarness harness{[] { return new RecordingImageApp; }};
};

inline Ormund::CExecutable* RecordingImageApp::EditorWindowExecutable() const {
  return EditorWindow();
}

}  // namespace image_fixture
