// The whole render on the shared colour-chart DNG: neutral settings into
// linear ProPhoto RGB against an independent raw converter's linear
// ProPhoto output of the same file, compared patch by patch in CIE Lab
// (D50) with CIEDE2000; and the default raw settings rendering alike on one
// and on eight worker threads.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "dng/color/dng_camera_profile.h"
#include "dng/color/dng_color_space.h"
#include "dng/color/dng_matrix.h"
#include "dng/image/dng_image.h"
#include "dng/io/dng_file_stream.h"
#include "dng/negative/dng_render.h"
#include "fk/host/fk_host.h"
#include "fk/host/fk_negative.h"
#include "fk/host/fk_read_negative.h"
#include "fk/local/fk_local_corrections.h"
#include "fk/local/masks/fk_mask.h"
#include "fk/pipe/fk_pipe.h"
#include "fk/render/fk_render_negative.h"
#include "fk/settings/fk_params.h"
#include "fk_test_support.h"
#include "platform/topology.h"
#include "tests/color_difference.h"
#include "tests/dng/dng_test_util.h"
#include "tests/outside_data.h"

extern char** environ;

namespace render_real_data_test {

using twtest::DeltaE2000;
using twtest::Lab;
using twtest::XYZToLab;

// Runs `args` (args[0] looked up on PATH) without a shell; its standard
// output goes to `stdoutPath` when one is given, else with its standard
// error to /dev/null. True when it ran and exited with 0.
bool RunTool(const std::vector<std::string>& args,
             const std::string& stdoutPath = {}) {
  std::vector<char*> argv;
  for (const std::string& a : args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(
      &actions, 1, stdoutPath.empty() ? "/dev/null" : stdoutPath.c_str(),
      O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int started =
      posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The reference converter's linear ProPhoto RGB of the chart with the
// camera's white balance and no brightening: LibRaw's dcraw_emu, or dcraw
// when only that is installed. Null when neither gave an image.
std::unique_ptr<dng_simple_image> ReferenceRender(const std::string& dng,
                                                  std::string& tool) {
  fktest::TempDir dir;
  // The converters write beside their input; the shared data is read-only.
  const std::string copy = dir / "chart.dng";
  std::filesystem::copy_file(dng, copy);
  if (fktest::HaveTool("dcraw_emu")) {
    tool = "dcraw_emu";
    if (!RunTool({"dcraw_emu", "-c", "0", "-4", "-o", "4", "-w", "-T", copy}))
      return nullptr;
    return fktest::ReadRgbTiff16(copy + ".tiff");
  }
  if (fktest::HaveTool("dcraw")) {
    tool = "dcraw";
    const std::string tiff = dir / "chart.tiff";
    if (!RunTool({"dcraw", "-4", "-o", "4", "-w", "-T", "-c", copy}, tiff))
      return nullptr;
    return fktest::ReadRgbTiff16(tiff);
  }
  return nullptr;
}

// Every sample of a 16-bit image, row by row.
std::vector<uint16_t> Samples16(const dng_image& image) {
  const dng_rect_int32 b = image.Bounds();
  const uint32_t planes = image.Planes();
  std::vector<uint16_t> out(size_t(b.H()) * b.W() * planes);
  dng_pixel_buffer buffer;
  buffer.fArea = b;
  buffer.fPlanes = planes;
  buffer.fPixelType = kPixelType_uint16;
  buffer.fPixelSize = 2;
  buffer.fPlaneStep = 1;
  buffer.fColStep = int32_t(planes);
  buffer.fRowStep = int32_t(b.W() * planes);
  buffer.fData = out.data();
  image.ReadPixels(buffer);
  return out;
}

// The chart's 24 patches: 41 x 41 windows in the active area's frame, row
// by row from the top left; patch 19 (index 18) is the white one.
constexpr int32_t kPatchRows[] = {617, 722, 822, 927};
constexpr int32_t kPatchCols[] = {710, 821, 927, 1036, 1144, 1252};
constexpr uint32_t kWhitePatch = 18;

// Mean linear RGB (0..1) of each patch in an image of the chart at
// 1/`scale` of its size: windows `2 * half + 1` samples wide.
std::vector<dng_vector_3> PatchMeans(const dng_image& image, int32_t scale = 1,
                                     int32_t half = 20) {
  const std::vector<uint16_t> s = Samples16(image);
  const int32_t w = int32_t(image.Bounds().W());
  std::vector<dng_vector_3> out;
  for (int32_t row : kPatchRows)
    for (int32_t col : kPatchCols) {
      double sum[3] = {};
      for (int32_t r = row / scale - half; r <= row / scale + half; ++r)
        for (int32_t c = col / scale - half; c <= col / scale + half; ++c)
          for (uint32_t p = 0; p < 3; ++p)
            sum[p] += s[(size_t(r) * w + c) * 3 + p];
      const double side = 2.0 * half + 1.0;
      const double n = side * side * 65535.0;
      out.emplace_back(sum[0] / n, sum[1] / n, sum[2] / n);
    }
  return out;
}

TEST(RenderRealData, DeltaE2000MatchesPublishedPairs) {
  // Pairs 1, 7, 17 and 25 of the published CIEDE2000 test data.
  struct Pair {
    Lab a, b;
    double e;
  } pairs[] = {
      {{50.0, 2.6772, -79.7751}, {50.0, 0.0, -82.7485}, 2.0425},
      {{50.0, 0.0, 0.0}, {50.0, -1.0, 2.0}, 2.3669},
      {{50.0, 2.5, 0.0}, {73.0, 25.0, -18.0}, 27.1492},
      {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
  };
  for (const Pair& p : pairs) {
    EXPECT_NEAR(DeltaE2000(p.a, p.b), p.e, 5e-5);
    EXPECT_NEAR(DeltaE2000(p.b, p.a), p.e, 5e-5);
  }
}

std::unique_ptr<fk_negative> ReadChart(fk_host& host) {
  dng_file_stream stream(twtest::CameraDngPath().c_str());
  return ReadNegative(host, stream);
}

// Reads the shared chart through a new host, or skips the test.
#define TW_CHART_OR_SKIP(host, negative)    \
  TW_REQUIRE_FILE(twtest::CameraDngPath()); \
  fk_host host;                             \
  std::unique_ptr<fk_negative> negative = ReadChart(host)

// The negative's default settings, rendered to 16 bits.
fk_params DefaultSettings(const fk_negative& negative) {
  fk_params settings;
  negative.MakeDefaultAdjustSet(settings.fAdjust);
  settings.fBitDepth = 16;
  return settings;
}

// Neutral settings into linear ProPhoto RGB, 16 bits: the newest process
// with no exposure, tone, clarity, sharpening or noise reduction and a
// linear tone curve.
fk_params NeutralSettings(const fk_negative& negative) {
  fk_params settings = DefaultSettings(negative);
  fk_adjust_set& set = settings.fAdjust;
  set.fProcessVersion.SetWord(fk_process_version::kNewest);
  for (uint32_t index : {kAdjustExposure, kAdjustShadows, kAdjustBrightness,
                         kAdjustContrast, kAdjustClarity, kAdjustSharpness,
                         kAdjustLuminanceSmoothing, kAdjustColorNoiseReduction})
    set.SetParam(index, 0);
  set.fToneCurve.SetLinear();
  settings.fOutputSpace = dng_color_space_type_ProPhoto_Linear;
  return settings;
}

// The chart's patches in linear ProPhoto RGB from the render and from the
// reference converter, both through one exposure factor that makes the
// reference's white patch Y = 0.9, then Lab D50 and CIEDE2000.
TEST(RenderRealData, NeutralLinearProPhotoMatchesTheReferenceConverter) {
  TW_REQUIRE_FILE(twtest::CameraDngPath());
  std::string tool;
  auto reference = ReferenceRender(twtest::CameraDngPath(), tool);
  if (!reference) TW_SKIP_OR_FAIL_IN_CI("no image from dcraw_emu or dcraw");

  fk_host host;
  std::unique_ptr<fk_negative> negative = ReadChart(host);
  const fk_params settings = NeutralSettings(*negative);
  std::unique_ptr<dng_image> ours =
      fk_render_negative::RenderNegativeDefault(host, *negative, settings);
  // The default crop is the whole active area, in the converter's frame.
  ASSERT_EQ(ours->Bounds(), dng_rect_int32(0, 0, 1156, 1734));
  ASSERT_EQ(reference->Bounds(), ours->Bounds()) << tool;

  const dng_matrix& toXYZ =
      ColorSpaceByType(dng_color_space_type_ProPhoto_Linear)->MatrixToPCS();
  const std::vector<dng_vector_3> a = PatchMeans(*ours);
  const std::vector<dng_vector_3> b = PatchMeans(*reference);
  const double k = 0.9 / MatrixTimesVector(toXYZ, b[kWhitePatch])[1];
  double sum = 0.0, worst = 0.0;
  for (size_t i = 0; i < a.size(); ++i) {
    dng_vector x = MatrixTimesVector(toXYZ, a[i]);
    dng_vector y = MatrixTimesVector(toXYZ, b[i]);
    x.Scale(k);
    y.Scale(k);
    const Lab la = XYZToLab(x), lb = XYZToLab(y);
    const double e = DeltaE2000(la, lb);
    sum += e;
    worst = std::max(worst, e);
    EXPECT_LE(e, 4.0) << tool << " patch " << i + 1 << ": ours (" << la[0]
                      << ", " << la[1] << ", " << la[2] << "), theirs ("
                      << lb[0] << ", " << lb[1] << ", " << lb[2] << ")";
  }
  const double mean = sum / double(a.size());
  EXPECT_LE(mean, 1.5) << tool;
  RecordProperty("mean_dE2000", std::to_string(mean));
  RecordProperty("worst_dE2000", std::to_string(worst));
}

// Pretends the machine has `n` cores for as long as it lives.
class ScopedCores {
 public:
  explicit ScopedCores(uint32_t n) {
    platform::SetProcessorCountsForTesting(n, n);
  }
  ~ScopedCores() { platform::SetProcessorCountsForTesting(0, 0); }
};

TEST(RenderRealData, DefaultSettingsRenderAlikeOnOneAndEightThreads) {
  TW_CHART_OR_SKIP(host, negative);
  fk_params settings = DefaultSettings(*negative);
  auto render = [&](uint32_t cores) {
    ScopedCores pretend(cores);
    return Samples16(
        *fk_render_negative::RenderNegativeDefault(host, *negative, settings));
  };
  const std::vector<uint16_t> one = render(1);
  const std::vector<uint16_t> eight = render(8);
  ASSERT_EQ(one.size(), eight.size());
  size_t differ = 0;
  for (size_t i = 0; i < one.size(); ++i) differ += one[i] != eight[i];
  EXPECT_EQ(differ, 0u);
  // Not a black frame: the defaults render an image.
  EXPECT_GT(*std::max_element(one.begin(), one.end()), 30000);
}

// Negative Clarity (the localized detail stage) with the default
// sharpening, below full size: the same samples on one, two and eight
// threads, whatever tiles each takes.
TEST(RenderRealData, ClarityRendersAlikeOnOneTwoAndEightThreads) {
  TW_CHART_OR_SKIP(host, negative);
  fk_params settings = DefaultSettings(*negative);
  const dng_point_int32 size(256 * 1156 / 1734, 256);
  for (int32_t clarity : {-40}) {
    SCOPED_TRACE(clarity);
    settings.fAdjust.SetParam(kAdjustClarity, clarity);
    std::vector<uint16_t> images[3];
    const uint32_t cores[3] = {1, 2, 8};
    for (int k = 0; k < 3; ++k) {
      ScopedCores pretend(cores[k]);
      images[k] = Samples16(*fk_render_negative::RenderNegativeAtSize(
          host, *negative, settings, size, 2));
    }
    for (int k = 1; k < 3; ++k) {
      ASSERT_EQ(images[k].size(), images[0].size());
      size_t differ = 0;
      for (size_t i = 0; i < images[0].size(); ++i)
        differ += images[k][i] != images[0][i];
      EXPECT_EQ(differ, 0u) << cores[k] << " threads";
    }
  }
}

// Every run of this executable fills fresh pipe buffers with a poison of
// its own, so that a stage reading samples no stage wrote shows up as
// output that changes from run to run.
class PipePoison : public ::testing::Environment {
 public:
  void SetUp() override {
    fk_pipe::SetFreshBufferFill(uint8_t(1 + std::random_device()() % 255));
  }
};
const ::testing::Environment* const kPipePoison =
    ::testing::AddGlobalTestEnvironment(new PipePoison);

// Renders below full size, from level 0 and level 2, with the render's own
// tiles and the automatic ones, on one and three threads: the output must
// not depend on what fresh pipe buffers held.
TEST(RenderRealData, UnwrittenPipeSamplesNeverReachTheImage) {
  TW_CHART_OR_SKIP(host, negative);
  fk_params settings = DefaultSettings(*negative);
  struct Case {
    int32_t width;
    uint32_t level;
    bool renderTiles;
    uint32_t cores;
  };
  const Case cases[] = {{256, 0, true, 1},
                        {867, 0, false, 3},
                        {256, 2, true, 3},
                        {433, 2, false, 1}};
  const uint8_t before = fk_pipe::FreshBufferFill();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.width << " wide from level " << c.level << ", " << c.cores
                 << " threads, render tiles " << c.renderTiles);
    settings.fRenderOptions.fFullDetail = c.renderTiles;
    const dng_point_int32 size(c.width * 1156 / 1734, c.width);
    std::vector<uint16_t> images[2];
    const uint8_t poisons[2] = {0x5A, 0xC3};
    for (int k = 0; k < 2; ++k) {
      fk_pipe::SetFreshBufferFill(poisons[k]);
      ScopedCores pretend(c.cores);
      images[k] = Samples16(*fk_render_negative::RenderNegativeAtSize(
          host, *negative, settings, size, c.level));
    }
    ASSERT_EQ(images[0].size(), images[1].size());
    size_t differ = 0;
    for (size_t i = 0; i < images[0].size(); ++i)
      differ += images[0][i] != images[1][i];
    EXPECT_EQ(differ, 0u);
  }
  fk_pipe::SetFreshBufferFill(before);
}

// Renders the chart 256 pixels wide from level 0 without the poison, so
// that valgrind sees what no stage wrote, and checks it is an image.
void ExpectAReducedRender(fk_host& host, fk_negative& negative,
                          const fk_params& settings) {
  const uint8_t poison = fk_pipe::FreshBufferFill();
  fk_pipe::SetFreshBufferFill(0);
  const dng_point_int32 size(256 * 1156 / 1734, 256);
  const std::vector<uint16_t> image =
      Samples16(*fk_render_negative::RenderNegativeAtSize(host, negative,
                                                          settings, size, 0));
  fk_pipe::SetFreshBufferFill(poison);
  ASSERT_EQ(image.size(), size_t(size.v) * size.h * 3);
  EXPECT_GT(*std::max_element(image.begin(), image.end()), 30000);
}

// The reduced render that scripts/valgrind_render.sh runs under valgrind:
// 256 pixels wide from level 0, with the default capture sharpening.
TEST(RenderRealData, AReducedRenderOfTheChart) {
  TW_CHART_OR_SKIP(host, negative);
  fk_params settings = DefaultSettings(*negative);
  ASSERT_GT(settings.fAdjust.Param(kAdjustSharpness), 0);
  ExpectAReducedRender(host, *negative, settings);
}

// The full-size render scripts/valgrind_render.sh runs under valgrind too,
// on eight threads: each worker's blocks are its own and filled by it.
TEST(RenderRealData, AFullSizeRenderOfTheChart) {
  TW_REQUIRE_FILE(twtest::CameraDngPath());
  fk_host host;
  std::unique_ptr<fk_negative> negative = ReadChart(host);
  fk_params settings;
  negative->MakeDefaultAdjustSet(settings.fAdjust);
  settings.fBitDepth = 16;
  const uint8_t poison = fk_pipe::FreshBufferFill();
  fk_pipe::SetFreshBufferFill(0);
  ScopedCores pretend(8);
  const std::unique_ptr<dng_image> image =
      fk_render_negative::RenderNegativeDefault(host, *negative, settings);
  fk_pipe::SetFreshBufferFill(poison);
  const std::vector<uint16_t> samples = Samples16(*image);
  ASSERT_EQ(samples.size(),
            size_t(image->Bounds().H()) * image->Bounds().W() * 3);
  EXPECT_GT(*std::max_element(samples.begin(), samples.end()), 30000);
}

// The reduced render through a shared profile with a hue/saturation map
// and a look table, which scripts/valgrind_render.sh runs under valgrind
// too: both colour tables run on float scratch in the 16-bit pipe, and
// noise reduction, clarity and sharpening read around what they wrote.
TEST(RenderRealData, AReducedRenderThroughAProfileWithAHueSatMap) {
  const std::string dcp =
      std::string(TW_SHARED_DATA_DIR) + "/dcp/Canon EOS RP.dcp";
  TW_REQUIRE_FILE(dcp);
  TW_CHART_OR_SKIP(host, negative);
  dng_file_stream stream(dcp.c_str());
  auto profile = std::make_unique<dng_camera_profile>();
  ASSERT_TRUE(profile->ReadFromStream(stream));
  ASSERT_TRUE(profile->HasHueSatDeltas());
  ASSERT_TRUE(profile->HasLookTable());
  negative->ClearProfiles();
  negative->AddProfile(std::move(profile));
  fk_params settings = DefaultSettings(*negative);
  fk_adjust_set& set = settings.fAdjust;
  set.SetParam(kAdjustLuminanceSmoothing, 25);
  set.SetParam(kAdjustColorNoiseReduction, 40);
  set.SetParam(kAdjustClarity, 30);
  ASSERT_GT(set.Param(kAdjustSharpness), 0);
  ExpectAReducedRender(host, *negative, settings);
}

// Local exposure through a gradient on the real chart: zero at 0.4 of the
// height, full at 0.6. LocalExposure 0.25 is one stop, so in linear
// ProPhoto every unclipped sample below the gradient doubles and every one
// above it stays as it was.
TEST(RenderRealData, GradientLocalExposureDoublesBelowAndLeavesAbove) {
  TW_CHART_OR_SKIP(host, negative);
  fk_params settings = NeutralSettings(*negative);
  const dng_point_int32 size(578, 867);
  const std::vector<uint16_t> plain =
      Samples16(*fk_render_negative::RenderNegativeAtSize(host, *negative,
                                                          settings, size, 1));

  auto gradient = MakeMask<fk_mask_gradient>();
  gradient->SetZeroPoint(dng_point_real64(0.4, 0.5));
  gradient->SetFullPoint(dng_point_real64(0.6, 0.5));
  gradient->SetMaskValue(1.0);
  settings.fAdjust.fLocalCorrections.List(fk_local_corrections::kGradientBased)
      .Append(fk_local_correction(gradient, fk_local_exposure, 0.25f));
  const std::vector<uint16_t> local =
      Samples16(*fk_render_negative::RenderNegativeAtSize(host, *negative,
                                                          settings, size, 1));
  ASSERT_EQ(plain.size(), local.size());

  size_t doubled = 0, kept = 0, off = 0;
  for (int32_t y = 0; y < size.v; ++y) {
    const double at = (y + 0.5) / size.v;
    // Resampling spreads the ramp's ends by a row or two.
    const bool below = at > 0.6 + 4.0 / size.v;
    const bool above = at < 0.4 - 4.0 / size.v;
    if (!below && !above) continue;
    for (int32_t x = 0; x < size.h; ++x)
      for (uint32_t p = 0; p < 3; ++p) {
        const size_t i = (size_t(y) * size.h + x) * 3 + p;
        const double a = plain[i], b = local[i];
        if (above) {
          // With a local exposure the render runs its exposure stage in
          // float, the plain one stays 16-bit: samples may round apart,
          // by two codes where the vector kernels round in single precision.
          ASSERT_NEAR(b, a, 2.0) << y << ", " << x << " plane " << p;
          ++kept;
          off += b != a;
        } else if (a >= 256 && 2.0 * a < 0.98 * 65535.0 && b < 65535) {
          // Twice the plain sample's rounding plus the local one's.
          ASSERT_NEAR(b, 2.0 * a, std::max(0.005 * 2.0 * a, 4.0))
              << y << ", " << x << " plane " << p;
          ++doubled;
        }
      }
  }
  EXPECT_GT(doubled, size_t(50000));
  EXPECT_GT(kept, size_t(100000));
  RecordProperty("rounded_apart", std::to_string(off));
}

// The chart's patches at a quarter of the size: 11 x 11 windows.
std::vector<dng_vector_3> QuarterSizePatchMeans(const dng_image& image) {
  return PatchMeans(image, 4, 5);
}

// Mean CIEDE2000 of two sets of linear ProPhoto patches.
double MeanDeltaE(const std::vector<dng_vector_3>& a,
                  const std::vector<dng_vector_3>& b) {
  const dng_matrix& toXYZ =
      ColorSpaceByType(dng_color_space_type_ProPhoto_Linear)->MatrixToPCS();
  double sum = 0.0;
  for (size_t i = 0; i < a.size(); ++i)
    sum += DeltaE2000(XYZToLab(MatrixTimesVector(toXYZ, a[i])),
                      XYZToLab(MatrixTimesVector(toXYZ, b[i])));
  return sum / double(a.size());
}

dng_camera_profile ReadSharedDcp(const std::string& name) {
  const std::string path = std::string(TW_SHARED_DATA_DIR) + "/dcp/" + name;
  dng_file_stream stream(path.c_str());
  dng_camera_profile profile;
  EXPECT_TRUE(profile.ReadFromStream(stream)) << name;
  return profile;
}

dng_camera_profile WithoutExtraTags(const dng_camera_profile& profile) {
  dng_camera_profile plain = profile;
  plain.SetExtraTags(dng_profile_extra_tags());
  return plain;
}

// The engine's render at neutral settings with `profile` as the negative's
// only profile, its defaults as the engine makes them: a quarter of the
// size, linear ProPhoto. The tone stays at the defaults (Brightness 50,
// Contrast 25, the standard point curve): with a profile tone curve they
// cancel and the profile's curve remains, as in the reference render. At
// Brightness and Contrast 0 and a linear curve the engine would undo its
// default tone before the profile's curve, a darker render by design.
std::vector<dng_vector_3> EnginePatches(fk_host& host, fk_negative& negative,
                                        const dng_camera_profile& profile) {
  negative.ClearProfiles();
  negative.AddProfile(std::make_unique<dng_camera_profile>(profile));
  fk_params settings = NeutralSettings(negative);
  fk_adjust_set& set = settings.fAdjust;
  set.SetParam(kAdjustShadows,
               DefaultSettings(negative).fAdjust.Param(kAdjustShadows));
  set.SetParam(kAdjustBrightness, 50);
  set.SetParam(kAdjustContrast, 25);
  set.fToneCurve.SetStandard();
  return QuarterSizePatchMeans(*fk_render_negative::RenderNegativeAtSize(
      host, negative, settings, dng_point_int32(289, 434), 0));
}

// The DNG layer's reference render of the same, with the profile's tone
// curve (every shared profile has one).
std::vector<dng_vector_3> ReferencePatches(dng_host& host,
                                           dng_negative& negative,
                                           const dng_camera_profile& profile) {
  negative.ClearProfiles();
  negative.AddProfile(std::make_unique<dng_camera_profile>(profile));
  dng_render render(host, negative);
  render.SetFinalSpace(*ColorSpaceByType(dng_color_space_type_ProPhoto_Linear));
  render.SetFinalPixelType(kPixelType_uint16);
  render.SetMaximumSize(434);
  return QuarterSizePatchMeans(*render.Render());
}

// Each shared profile renders in the engine as in the DNG layer's
// reference render, which honours the profile's table encodings, baseline
// exposure offset and default black rendering; the tags change the render.
TEST(RenderRealData, SharedProfilesRenderAsTheReferenceRenderDoes) {
  const std::string folder = std::string(TW_SHARED_DATA_DIR) + "/dcp";
  TW_REQUIRE_FILE(twtest::CameraDngPath());
  TW_REQUIRE_FILE(folder);
  fk_host host;
  std::unique_ptr<fk_negative> negative = ReadChart(host);
  dng_host referenceHost;
  TW_CAMERA_DNG_OR_SKIP(camera, referenceHost, twtest::CameraStage::kStage3);

  std::vector<std::pair<std::string, dng_camera_profile>> profiles;
  for (const char* name : {"Canon EOS 5D Mark IV.dcp", "Canon EOS RP.dcp",
                           "FUJIFILM X-T4.dcp", "NIKON D850.dcp"})
    profiles.emplace_back(name, ReadSharedDcp(name));
  // None of them has a baseline exposure offset: one with half a stop.
  profiles.emplace_back("Canon EOS RP.dcp, offset 1/2", profiles[1].second);
  dng_profile_extra_tags offset = profiles.back().second.ExtraTags();
  offset.fBaselineExposureOffset = dng_ratio_s32(1, 2);
  profiles.back().second.SetExtraTags(offset);

  for (const auto& [name, profile] : profiles) {
    SCOPED_TRACE(name);
    const auto ours = EnginePatches(host, *negative, profile);
    const auto theirs =
        ReferencePatches(referenceHost, *camera->negative, profile);
    const double e = MeanDeltaE(ours, theirs);
    EXPECT_LE(e, 1.0);
    RecordProperty(std::string("mean_dE2000 ") + name, std::to_string(e));

    // Every shared profile asks for no default black rendering; the RP's
    // look table is sRGB-encoded.
    const auto plain =
        EnginePatches(host, *negative, WithoutExtraTags(profile));
    EXPECT_GT(MeanDeltaE(ours, plain), 0.2);
  }
}

}  // namespace render_real_data_test
