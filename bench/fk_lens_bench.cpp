// Lens-profile lookups: the best profile among 1000 indexed profiles
// searched each time next to the manager's cached answer, and an
// interpolated node from the manager's cache next to interpolating it.
// Reading the index of the bundled profiles (and a damaged 1-byte one)
// at a database's first refresh, with the look-ups that follow an open.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "fk/lens/profiles/fk_lens_profile_db.h"
#include "fk/lens/profiles/fk_lens_profile_interpolator.h"
#include "fk/lens/profiles/fk_lens_profile_manager.h"
#include "fk/lens/profiles/fk_lens_profile_match_key.h"
#include "fk/runtime/fk_file_system.h"
#include "fuzz/fuzz_lens_profiles.h"

namespace {

dng_utf8_string Text(const std::string& s) {
  dng_utf8_string t;
  t.AssignText(s.c_str());
  return t;
}

// One profile per camera model i, two nodes.
fk_lens_profile Profile(int i) {
  fk_lens_profile profile;
  fk_lens_profile_info info;
  info.fMake = Text("Canon");
  info.fModel = Text("Camera " + std::to_string(i));
  info.fUniqueCameraModel = info.fModel;
  info.fCameraPrettyName = info.fModel;
  info.fLensPrettyName = Text("EF 24-70mm f/2.8L USM");
  info.fLens.fLens = info.fLensPrettyName;
  profile.SetInfo(info);
  for (double focal : {24.0, 35.0, 50.0, 70.0}) {
    fk_lens_profile_node node;
    node.fFocalLength = focal;
    node.fFocusDistance = 10000;
    node.fApertureValue = 4;
    node.fDistortion.fCommon.fFocalLengthX = focal / 36;
    node.fDistortion.fCommon.fFocalLengthY = focal / 36;
    node.fDistortion.fRadial[0] = -0.1 + focal / 1000;
    node.fVignetting.fParams[0] = -0.5;
    for (uint32_t p = 0; p < 3; ++p)
      node.fLateralCA.fPlanes[p].fScaleFactor = 1 + 0.0005 * p;
    node.fLateralCA.fPlanes[0].fRadial[0] = 1e-4;
    profile.AppendNode(node);
  }
  return profile;
}

struct Folder {
  Folder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "fk_lens_XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    path = pattern;
    fk_special_roots roots;
    roots.userData = path;
    roots.sharedData = path + "/shared";
    roots.cacheRoot = path + "/cache";
    roots.temporary = path;
    roots.home = path;
    fs = std::make_unique<fk_base_file_system>(roots);
    std::unique_ptr<fk_directory> dir =
        GetEngineDataFolder(fk_folder_lens_profiles, true, true);
    for (int i = 0; i < 1000; ++i) {
      fk_lens_profile profile = Profile(i);
      profile.EnsureFileData();
      const std::string file =
          std::string(dir->Path().Text()) + "/p" + std::to_string(i) + ".lcp";
      std::FILE* f = std::fopen(file.c_str(), "wb");
      std::fwrite(profile.FileData()->Data(), 1,
                  profile.FileData()->ByteCount(), f);
      std::fclose(f);
    }
  }
  ~Folder() {
    fs.reset();
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string path;
  std::unique_ptr<fk_base_file_system> fs;
};

Folder& SharedFolder() {
  static Folder folder;
  return folder;
}

fk_lens_profile_match_key Key() {
  fk_lens_profile_match_key key;
  key.fExifMake = Text("Canon");
  key.fExifModel = Text("Camera 777");
  key.fCameraModelName = key.fExifModel;
  key.fLens.fLens = Text("EF 24-70mm f/2.8L USM");
  key.ComputeDigest();
  return key;
}

void BM_FindBestMatchUncached(benchmark::State& state) {
  fk_lens_profile_db db(*SharedFolder().fs);
  (void)db.Refresh();  // the scan is not what is measured
  const fk_lens_profile_match_key key = Key();
  for (auto _ : state) benchmark::DoNotOptimize(db.FindBestMatch(key));
}
BENCHMARK(BM_FindBestMatchUncached)->Unit(benchmark::kMicrosecond);

void BM_FindBestMatchCached(benchmark::State& state) {
  fk_lens_profile_manager manager(
      std::make_unique<fk_lens_profile_db>(*SharedFolder().fs));
  const fk_lens_profile_match_key key = Key();
  (void)manager.FindBestMatch(key);
  for (auto _ : state) benchmark::DoNotOptimize(manager.FindBestMatch(key));
}
BENCHMARK(BM_FindBestMatchCached)->Unit(benchmark::kMicrosecond);

void BM_Interpolate(benchmark::State& state) {
  fk_lens_profile profile = Profile(1);
  const fk_lens_profile_interpolator_key key(profile.GetId(), 40, 3, 5, 3);
  for (auto _ : state)
    benchmark::DoNotOptimize(profile.Interpolate(key, false));
}
BENCHMARK(BM_Interpolate)->Unit(benchmark::kMicrosecond);

void BM_GetInterpolatedNodeCached(benchmark::State& state) {
  fk_lens_profile_manager manager(
      std::make_unique<fk_lens_profile_db>(*SharedFolder().fs));
  fk_lens_profile profile = Profile(1);
  const fk_lens_profile_interpolator_key key(profile.GetId(), 40, 3, 5, 3);
  (void)manager.GetInterpolatedNode(key, profile);
  for (auto _ : state)
    benchmark::DoNotOptimize(manager.GetInterpolatedNode(key, profile));
}
BENCHMARK(BM_GetInterpolatedNodeCached)->Unit(benchmark::kMicrosecond);

// The three bundled profiles in their folders (in memory), and the index
// a database writes over them.
fuzz::LensFolders& Bundled() {
  static fuzz::LensFolders folders;
  return folders;
}

const std::vector<uint8_t>& BundledIndex() {
  static const std::vector<uint8_t> index = [] {
    Bundled().RemoveIndex();
    (void)Bundled().Db()->Refresh();
    return Bundled().Index();
  }();
  return index;
}

// Each item's record and id, the id found again, and the makes, lenses and
// profiles listed and matched for its own camera and lens.
void LookUpEveryItem(fk_lens_profile_db& db) {
  for (uint32_t item = 0; item < db.ItemCount(); ++item) {
    benchmark::DoNotOptimize(db.FindItemOfProfileID(db.GetProfileID(item)));
    fk_lens_profile_info info;
    if (!db.GetProfileInfo(item, info)) continue;
    const fk_lens_profile_match_key key = fuzz::MatchKeyFor(info);
    const dng_utf8_string make = info.MakerNameOrUnknown();
    const dng_utf8_string lens = info.LensDisplayName();
    benchmark::DoNotOptimize(db.FindBestMatch(key));
    benchmark::DoNotOptimize(db.FindBestMatchForLens(make, lens, key));
    std::vector<dng_utf8_string> names;
    (void)db.ListLensMakes(key, names);
    (void)db.ListLensNames(make, key, names);
    (void)db.ListProfileNames(make, lens, key, names);
  }
}

// Argument 0: the index of the bundled profiles; 1: a 1-byte index, which
// is refused, so the profiles are read instead (and the index written).
void BM_ReadLensIndex(benchmark::State& state) {
  const std::vector<uint8_t> index =
      state.range(0) == 0 ? BundledIndex() : std::vector<uint8_t>{0x02};
  for (auto _ : state) {
    Bundled().Index() = index;
    std::unique_ptr<fk_lens_profile_db> db = Bundled().Db();
    benchmark::DoNotOptimize(db->Refresh());
    LookUpEveryItem(*db);
  }
}
BENCHMARK(BM_ReadLensIndex)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
