// Real camera profiles through the whole recipe: as base profile, exported
// as a DCP and read back by the DNG layer, and saved in a recipe file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "dng/base/dng_host.h"
#include "dng/color/dng_color_space.h"
#include "dng/color/dng_spline.h"
#include "dng/image/dng_image.h"
#include "dng/image/dng_pixel_buffer.h"
#include "dng/io/dng_camera_profile_file.h"
#include "dng/io/dng_file_stream.h"
#include "dng/io/dng_memory_stream.h"
#include "dng/negative/dng_render.h"
#include "recipe_test_util.h"
#include "source/tw_recipe.h"
#include "temp_folder.h"
#include "tests/color_difference.h"
#include "tests/dng/dng_test_util.h"
#include "tests/outside_data.h"

namespace recipe_export_test {

using namespace Project;
namespace fs = std::filesystem;

// Writes and reads back through the DNG layer's DCP writer and reader.
dng_camera_profile RoundTrip(const dng_camera_profile& profile) {
  dng_memory_stream stream(DefaultMemoryAllocator());
  tiff_dng_extended_color_profile writer(profile);
  writer.Put(stream, true);
  stream.FlushWriteBuffer();
  stream.SeekForReading(0);
  dng_camera_profile back;
  EXPECT_TRUE(back.ReadFromStream(stream));
  return back;
}

void ExpectNearMatrix(const dng_matrix& a, const dng_matrix& b,
                      const std::string& what) {
  ASSERT_EQ(a.Rows(), b.Rows()) << what;
  ASSERT_EQ(a.Cols(), b.Cols()) << what;
  for (uint32_t r = 0; r < a.Rows(); ++r)
    for (uint32_t c = 0; c < a.Cols(); ++c)
      EXPECT_NEAR(a[r][c], b[r][c], 1e-4) << what << " " << r << "," << c;
}

struct Exported {
  dng_camera_profile base;
  dng_camera_profile out;
};

Exported Export(Recipe& recipe, const char* name) {
  Exported e;
  e.base = twtest::ReadDcp(name);
  const std::string model = e.base.UniqueCameraModelRestriction().Text();
  recipe.SetBaseProfile(twtest::MakeEntry(e.base, model), false);
  recipe.RebuildHueSatMaps();
  dng_camera_profile made;
  recipe.MakeCameraProfile("Exported", nullptr, model.c_str(), true, true,
                           made);
  e.out = RoundTrip(made);
  return e;
}

TEST(RecipeExport, RealProfilesExportAsTheyCame) {
  TW_REQUIRE_FILE(twtest::DcpFolder().string());
  for (const char* name : twtest::kDcps) {
    HeadlessRecipeHost host;
    Recipe recipe(&host);
    const Exported e = Export(recipe, name);
    // What the setters store of the base's matrices.
    dng_camera_profile stored;
    stored.SetColorMatrix1(e.base.ColorMatrix1());
    stored.SetColorMatrix2(e.base.ColorMatrix2());
    stored.SetForwardMatrix1(e.base.ForwardMatrix1());
    stored.SetForwardMatrix2(e.base.ForwardMatrix2());
    ExpectNearMatrix(e.out.ColorMatrix1(), stored.ColorMatrix1(), name);
    ExpectNearMatrix(e.out.ColorMatrix2(), stored.ColorMatrix2(), name);
    ExpectNearMatrix(e.out.ForwardMatrix1(), stored.ForwardMatrix1(), name);
    ExpectNearMatrix(e.out.ForwardMatrix2(), stored.ForwardMatrix2(), name);
    EXPECT_EQ(e.out.CalibrationIlluminant1(), e.base.CalibrationIlluminant1());
    EXPECT_EQ(e.out.CalibrationIlluminant2(), e.base.CalibrationIlluminant2());
    EXPECT_STREQ(e.out.UniqueCameraModelRestriction().Text(),
                 e.base.UniqueCameraModelRestriction().Text());
    EXPECT_STREQ(e.out.ProfileName().Text(), "Exported");

    // Unedited, the combined curve is the base's own, point for point (the
    // RP's 1025 points resampled at 96 lose its toe).
    ASSERT_TRUE(e.base.ToneCurve().IsValid()) << name;
    EXPECT_EQ(e.out.ToneCurve(), e.base.ToneCurve()) << name;

    if (std::string(name) == "Canon EOS RP.dcp") {
      EXPECT_EQ(e.base.ToneCurve().Count(), 1025u);
      ASSERT_TRUE(e.out.LookTable().IsValid());
      EXPECT_EQ(e.out.LookTable(), e.base.LookTable());
    }
  }
}

TEST(RecipeExport, AnEditMovesTheExportedMap) {
  TW_REQUIRE_FILE(twtest::DcpFolder().string());
  HeadlessRecipeHost host;
  host.fEditBoth = false;
  Recipe recipe(&host);
  const Exported plain = Export(recipe, "NIKON D850.dcp");
  recipe.AddColorEdit(32, 52, 10, 0, 0, false);
  const Exported edited = Export(recipe, "NIKON D850.dcp");
  const dng_hue_sat_map& before = plain.out.HueSatDeltas1();
  const dng_hue_sat_map& after = edited.out.HueSatDeltas1();
  ASSERT_EQ(after.HueDivisions(), 90u);
  ASSERT_EQ(after.SatDivisions(), 25u);
  auto moved = [&](uint32_t h, uint32_t s) {
    return after.GetDelta(h, s, 0).fHueShift -
           before.GetDelta(h, s, 0).fHueShift;
  };
  EXPECT_NEAR(moved(8, 13), 10.0f, 1e-4);
  EXPECT_LT(moved(9, 13), 10.0f);
  EXPECT_LT(moved(12, 13), moved(9, 13));
  EXPECT_LT(moved(8, 20), moved(8, 14));
  EXPECT_GT(moved(12, 13), 0.0f);
  // Illuminant 2 had no edit.
  EXPECT_EQ(edited.out.HueSatDeltas2(), plain.out.HueSatDeltas2());
}

TEST(RecipeExport, RecipeWithARealBaseSurvivesSaveAndOpen) {
  TW_REQUIRE_FILE(twtest::DcpFolder().string());
  const fs::path dir = fs::temp_directory_path() /
                       ("tw_recipe_export_" + std::to_string(getpid()));
  fs::create_directories(dir);
  const fs::path file = dir / "real.dcpr";
  { std::ofstream(file.string()); }
  const Ormund::CString path = Ormund::CString::FromUTF8(file.string());

  HeadlessRecipeHost host;
  Recipe recipe(&host);
  (void)Export(recipe, "Canon EOS RP.dcp");
  recipe.AddColorEdit(200, 30, -7, 12, 3, true);
  recipe.SetMatrixTuner(6, -20);
  recipe.SetInternalName("RP tuned", false);
  recipe.WriteFile(path);

  HeadlessRecipeHost other;
  Recipe back(&other);
  back.ReadFile(path, false);
  ASSERT_TRUE(back.HasBaseProfile());
  EXPECT_EQ(back.BaseProfile()->profile.GetFingerprint(),
            recipe.BaseProfile()->profile.GetFingerprint());
  EXPECT_EQ(back.BaseProfile()->profile.LookTable(),
            recipe.BaseProfile()->profile.LookTable());
  ASSERT_EQ(back.ColorAdjustments1().size(), 1u);
  EXPECT_TRUE(back.ColorAdjustments1()[0] == recipe.ColorAdjustments1()[0]);
  EXPECT_EQ(back.GetMatrixTuner(6), -20);
  EXPECT_STREQ(back.GetInternalName(), "RP tuned");
  EXPECT_EQ(back.CombinedToneCurve(), recipe.CombinedToneCurve());
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str().find("<?xpacket"), std::string::npos);
  fs::remove_all(dir);
}

// What exiftool lists of the tags that say how a profile's tables and
// exposure are to be read, by file: one run for all the files, as each
// run starts an interpreter.
std::map<std::string, std::string> EncodingTags(
    const std::vector<std::string>& paths) {
  std::string command =
      "exiftool -s -s -ProfileHueSatMapEncoding -ProfileLookTableEncoding "
      "-DefaultBlackRender -BaselineExposureOffset";
  for (const std::string& path : paths) command += " '" + path + "'";
  std::map<std::string, std::string> tags;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return tags;
  // Each file's lines follow a "======== <path>" line; the closing count
  // is indented.
  constexpr std::string_view kFile = "======== ";
  std::string* current = nullptr;
  char line[512];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string text = line;
    if (text.starts_with(kFile)) {
      text = text.substr(kFile.size());
      if (!text.empty() && text.back() == '\n') text.pop_back();
      current = &tags[text];
    } else if (current && !text.starts_with(" ")) {
      *current += text;
    }
  }
  pclose(pipe);
  return tags;
}

// An unedited recipe exports its base's tables with the tags that say how
// they are encoded, and its exposure offset and black rendering.
TEST(RecipeExport, AnUneditedExportKeepsTheBasesEncodingTags) {
  TW_REQUIRE_FILE(twtest::DcpFolder().string());
  twtest::TempFolder folder;
  ASSERT_TRUE(folder.ok());
  std::vector<std::string> files;  // each export, then its base
  for (const char* name : twtest::kDcps) {
    SCOPED_TRACE(name);
    HeadlessRecipeHost recipeHost;
    Recipe recipe(&recipeHost);
    const Exported e = Export(recipe, name);
    EXPECT_EQ(e.out.ExtraTags(), e.base.ExtraTags());
    const std::string written =
        folder / ("export" + std::to_string(files.size() / 2) + ".dcp");
    {
      dng_file_stream stream(written.c_str(), true);
      tiff_dng_extended_color_profile writer(e.out);
      writer.Put(stream, true);
      stream.FlushWriteBuffer();
    }
    files.push_back(written);
    files.push_back((twtest::DcpFolder() / name).string());
  }
  // The checks above need no tool; the tags as another reader lists them
  // do.
  TW_REQUIRE_TOOL("exiftool");
  const std::map<std::string, std::string> tags = EncodingTags(files);
  for (size_t i = 0; i < files.size(); i += 2) {
    SCOPED_TRACE(files[i + 1]);
    ASSERT_TRUE(tags.contains(files[i]));
    ASSERT_TRUE(tags.contains(files[i + 1]));
    EXPECT_EQ(tags.at(files[i]), tags.at(files[i + 1]));
  }
}

// The export as another reader of DCP files lists it.
TEST(RecipeExport, ExifToolReadsTheExportedColorMatrix) {
  TW_REQUIRE_FILE(twtest::DcpFolder().string());
  TW_REQUIRE_TOOL("exiftool");
  HeadlessRecipeHost host;
  Recipe recipe(&host);
  const Exported e = Export(recipe, "FUJIFILM X-T4.dcp");
  const fs::path file = fs::temp_directory_path() /
                        ("tw_export_" + std::to_string(getpid()) + ".dcp");
  {
    dng_file_stream stream(file.string().c_str(), true);
    tiff_dng_extended_color_profile writer(e.out);
    writer.Put(stream, true);
    stream.FlushWriteBuffer();
  }
  const std::string command =
      "exiftool -s -s -s -n -ColorMatrix1 '" + file.string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[512] = {};
  const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
  pclose(pipe);
  fs::remove(file);
  ASSERT_TRUE(got);
  std::istringstream values(line);
  const dng_matrix& m = e.out.ColorMatrix1();
  for (uint32_t r = 0; r < m.Rows(); ++r)
    for (uint32_t c = 0; c < m.Cols(); ++c) {
      double v = 0;
      ASSERT_TRUE(values >> v) << line;
      EXPECT_NEAR(v, m[r][c], 1e-4) << r << "," << c;
    }
}

// The shared camera DNG rendered by the DNG layer with `profile` as its only
// profile, as Lab D50 per pixel (linear ProPhoto, at most 600 pixels).
std::vector<twtest::Lab> RenderLab(dng_host& host, dng_negative& negative,
                                   const dng_camera_profile& profile) {
  negative.ClearProfiles();
  negative.AddProfile(std::make_unique<dng_camera_profile>(profile));
  dng_render render(host, negative);
  render.SetMaximumSize(600);
  render.SetFinalSpace(dng_space_ProPhoto_Linear::Get());
  render.SetFinalPixelType(kPixelType_uint16);
  const std::unique_ptr<dng_image> image = render.Render();
  const dng_rect_int32 b = image->Bounds();
  std::vector<uint16_t> samples(size_t(b.H()) * b.W() * 3);
  dng_pixel_buffer buffer;
  buffer.fArea = b;
  buffer.fPlanes = 3;
  buffer.fPixelType = kPixelType_uint16;
  buffer.fPixelSize = 2;
  buffer.fPlaneStep = 1;
  buffer.fColStep = 3;
  buffer.fRowStep = int32_t(b.W() * 3);
  buffer.fData = samples.data();
  image->ReadPixels(buffer);
  const dng_matrix& toXYZ = dng_space_ProPhoto_Linear::Get().MatrixToPCS();
  std::vector<twtest::Lab> out;
  out.reserve(samples.size() / 3);
  for (size_t i = 0; i < samples.size(); i += 3) {
    dng_vector rgb(3);
    for (uint32_t k = 0; k < 3; ++k) rgb[k] = samples[i + k] / 65535.0;
    out.push_back(twtest::XYZToLab(toXYZ * rgb));
  }
  return out;
}

// An unedited export renders like its base on a real raw file: ΔE00 at the
// 99th percentile of the pixels at most 0.2.
TEST(RecipeExport, AnUneditedExportRendersLikeItsBase) {
  TW_REQUIRE_FILE(twtest::DcpFolder().string());
  dng_host host;
  TW_CAMERA_DNG_OR_SKIP(camera, host, twtest::CameraStage::kStage3);
  for (const char* name : twtest::kDcps) {
    SCOPED_TRACE(name);
    HeadlessRecipeHost recipeHost;
    Recipe recipe(&recipeHost);
    const Exported e = Export(recipe, name);
    const std::vector<twtest::Lab> base =
        RenderLab(host, *camera->negative, e.base);
    const std::vector<twtest::Lab> out =
        RenderLab(host, *camera->negative, e.out);
    ASSERT_EQ(base.size(), out.size());
    std::vector<double> errors;
    errors.reserve(base.size());
    for (size_t i = 0; i < base.size(); ++i)
      errors.push_back(twtest::DeltaE2000(base[i], out[i]));
    // The 99th percentile: the element a full sort would put there.
    const auto p99At = errors.begin() + ptrdiff_t(errors.size() * 99 / 100);
    std::nth_element(errors.begin(), p99At, errors.end());
    const double p99 = *p99At;
    EXPECT_LE(p99, 0.2);
    RecordProperty(std::string("p99_dE2000 ") + name, std::to_string(p99));
  }
}

}  // namespace recipe_export_test
