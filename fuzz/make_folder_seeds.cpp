// Writes the seed corpora of the targets over files in the user's folders
// (lens profiles and the lens-profile index, the negative cache, the colour
// engine's cache file, the registry's key files) with our own writers.
// Usage: fuzz_make_folder_seeds <corpus dir>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "chrel/api/chrel_api.h"
#include "chrel/database/chrel_cache_file.h"
#include "chrel/database/chrel_database.h"
#include "chrel/icc/chrel_display_parameters.h"
#include "chrel/io/chrel_files.h"
#include "chrel/profiles/chrel_generic_profiles.h"
#include "dng/base/dng_memory.h"
#include "dng/image/dng_pixel_buffer.h"
#include "fk/host/fk_host.h"
#include "fk/host/fk_negative.h"
#include "fk/host/fk_negative_cache.h"
#include "fk/pipe/fk_image.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/runtime/fk_file_system.h"
#include "fuzz/fk_fuzz_support.h"
#include "fuzz/fuzz_folder.h"
#include "fuzz/fuzz_lens_profiles.h"
#include "platform/registry_store.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

fs::path gRoot;

void Save(const char* target, const std::string& name, const Bytes& bytes) {
  fuzz::WriteSeed(gRoot, target, name, bytes);
}

Bytes Prefixed(uint8_t first, const Bytes& rest) {
  Bytes out{first};
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

// ------------------------------------------------------------- lens profiles

void LensSeeds() {
  Save("lcp", "seed-zoom.lcp", fuzz::LensProfileFile(fuzz::ZoomLensProfile()));
  Save("lcp", "seed-camera.lcp",
       fuzz::LensProfileFile(fuzz::CameraLensProfile()));
  Save("lcp", "seed-fisheye.lcp",
       fuzz::LensProfileFile(fuzz::FisheyeLensProfile()));

  // The index the database writes over the target's folders, and one
  // whose zoom entry is stale (the file changed since).
  {
    fuzz::LensFolders folders;
    (void)folders.Db()->Refresh();
    Save("lens_index", "seed-index.dat", folders.Index());
  }
  {
    fuzz::LensFolders folders;
    folders.FileSystem()
        .files[std::string(fuzz::LensFolders::kUser) + "Zoom.lcp"]
        ->modificationTime = 5;
    (void)folders.Db()->Refresh();
    Save("lens_index", "seed-stale.dat", folders.Index());
  }
}

// ----------------------------------------------------------- negative cache

// What the cache writes for one stored image: the index's byte count, the
// index, the cache file (the target's input).
void NegativeCacheSeeds() {
  InitKernelSuite(true);
  const fuzz::ScratchFolder scratch("make_seeds_negative_cache");
  fk_base_file_system fileSystem(fuzz::ScratchRoots(scratch.Path()));
  const fs::path folder = scratch.Path() / "negatives";
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::owner_all);
  dng_utf8_string path;
  path.AssignText(folder.c_str());

  for (const uint32_t planes : {3u, 1u}) {
    std::error_code ignored;
    for (const fs::directory_entry& e : fs::directory_iterator(folder))
      fs::remove(e.path(), ignored);
    fk_negative_cache cache(path, 1.0);
    const uint32_t rows = 16, cols = 24;
    auto image = std::make_unique<fk_image>(
        dng_rect_int32(0, 0, int32_t(rows), int32_t(cols)), planes,
        kPixelType_uint16, DefaultMemoryAllocator());
    std::vector<uint16_t> samples(size_t(rows) * cols * planes);
    for (size_t i = 0; i < samples.size(); ++i)
      samples[i] = uint16_t(i * 2654435761u >> 16);
    dng_pixel_buffer buffer;
    buffer.fArea = image->Bounds();
    buffer.fPlanes = planes;
    buffer.fColStep = int32_t(planes);
    buffer.fRowStep = int32_t(planes * cols);
    buffer.fPixelType = kPixelType_uint16;
    buffer.fPixelSize = 2;
    buffer.fData = samples.data();
    image->StorePixels(buffer);

    fk_negative_cache_request request;
    for (int i = 0; i < 16; ++i)
      request.fKey.data[i] = uint8_t(31 * i + planes);
    request.fBuildNumber = fk_negative::kStage3BuildNumber;
    request.fLongSide = cols;
    request.fFullSource = 1;
    request.fStage3Scale = 0.5;
    request.fLargeRows = rows;
    request.fLargeCols = cols;
    request.fSmallRows = rows / 2;
    request.fSmallCols = cols / 2;
    request.fExtraData = DefaultMemoryAllocator().NewBlock(8);
    std::memcpy(request.fExtraData->Data(), "seedseed", 8);
    request.fSource = std::move(image);
    fk_host host;
    cache.Store(host, request);

    const std::string index = fuzz::GetFile(folder / "Index.dat");
    const std::string file = fuzz::GetFile(folder / NegativeCacheFileName(1));
    Bytes bytes;
    for (int i = 0; i < 4; ++i)
      bytes.push_back(uint8_t(index.size() >> (8 * i)));
    bytes.insert(bytes.end(), index.begin(), index.end());
    bytes.insert(bytes.end(), file.begin(), file.end());
    Save("negative_cache",
         "seed-" + std::to_string(planes) +
             (planes == 1 ? "-plane.bin" : "-planes.bin"),
         bytes);
  }
}

// ------------------------------------------------------- colour cache file

void ChrelCacheSeeds() {
  using namespace chrel;
  ChrelGlobals* context = nullptr;
  if (ChrelCreateGlobals(&context, nullptr) != 0) return;
  const fuzz::ScratchFolder scratch("make_seeds_chrel_cache");
  const ChrelCalendarTime date{2024, 5, 6, 7, 8, 9};
  ChrelRGBPrimaries primaries;
  primaries.gamma = 2.2;
  primaries.red[0] = 0.64, primaries.red[1] = 0.33;
  primaries.green[0] = 0.30, primaries.green[1] = 0.60;
  primaries.blue[0] = 0.15, primaries.blue[1] = 0.06;
  primaries.white[0] = 0.3127, primaries.white[1] = 0.3290;
  try {
    const std::vector<std::pair<std::string, Bytes>> profiles = {
        {"Seed RGB.icc", ChrelMakeRGBDisplayProfileFromPrimaries(
                             context, primaries, 0, nullptr, &date)},
        {"Lab.icc", ChrelMakeLabD50Profile(context, false, 0, nullptr, &date)},
        {"broken.icc", Bytes(200, 0x41)}};
    ChrelCacheHeader header;
    header.fileCount = uint32_t(profiles.size());
    header.fingerprintCRC = 0x1BADBABE;
    const fs::path target = scratch.Path() / "ChrelCache11.lst";
    {
      ChrelCacheWriter writer;
      writer.Create(ChrelUTF8ToWide(target.string()), header);
      auto record = std::make_unique<ChrelScanRecord>();
      bool recommended = true;
      for (const auto& [name, bytes] : profiles) {
        const fs::path file = scratch.Path() / name;
        fuzz::PutFile(file, bytes.data(), bytes.size());
        try {
          ChrelMakeScanRecord(context, ChrelUTF8ToWide(file.string()), date,
                              recommended, !recommended, *record);
          writer.Write(ChrelEncodeCacheRecord(*record));
        } catch (const ChrelException&) {
          writer.WriteNull();
        }
        recommended = false;
      }
      writer.Commit();
    }
    const std::string cache = fuzz::GetFile(target);
    Save("chrel_cache", "seed-cache.lst", Bytes(cache.begin(), cache.end()));
  } catch (const ChrelException&) {
    std::fprintf(stderr, "the colour cache seed could not be made\n");
  }
  (void)ChrelDisposeGlobals(context);  // nothing left to report
}

// ---------------------------------------------------------------- registry

// A key file the store writes (first byte 0) and a hand-made seed file
// (first byte 1): the target's key is HKEY_CURRENT_USER\Software\Tintwell\Fuzz.
void RegistrySeeds() {
  const fuzz::ScratchFolder scratch("make_seeds_registry");
  ::setenv("XDG_CONFIG_HOME", scratch.Path().c_str(), 1);
  using platform::RegistryValue;
  const auto key =
      platform::RegistryKey::OpenRoot(platform::RegistryRoot::kCurrentUser)
          .CreateSubKey("Software\\Tintwell\\Fuzz");
  if (!key || !key->SetValue("Name", RegistryValue::String("Grüße")) ||
      !key->SetValue("Count", RegistryValue::Dword(1000)) ||
      !key->SetValue("Window", RegistryValue::Binary({1, 2, 3, 4, 5})) ||
      !key->SetValue("", RegistryValue::Raw(7, {0, 0, 0, 0})) ||
      !key->SetValue("Empty", RegistryValue::String(""))) {
    std::fprintf(stderr, "the registry seed could not be made\n");
    return;
  }
  const std::string file =
      fuzz::GetFile(fs::path(platform::RegistryFolder()) /
                    platform::registry_detail::KeyFileName(
                        "HKEY_CURRENT_USER\\Software\\Tintwell\\Fuzz"));
  Save("registry", "seed-key.bin",
       Prefixed(0, Bytes(file.begin(), file.end())));
  const std::string seed =
      "; settings made by hand\r\n"
      "[HKEY_CURRENT_USER\\Software\\Tintwell\\Fuzz]\r\n"
      "\"Name\"=\"a \\\"quoted\\\" \\\\ text\"\r\n"
      "\"Count\"=dword:000003e8\r\n"
      "@=\"default\"\r\n"
      "[HKEY_CURRENT_USER\\Software\\Tintwell\\Fuzz\\Sub]\r\n"
      "\"Other\"=dword:1\r\n";
  Save("registry", "seed-reg.bin",
       Prefixed(1, Bytes(seed.begin(), seed.end())));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus dir>\n", argv[0]);
    return 2;
  }
  gRoot = argv[1];
  LensSeeds();
  NegativeCacheSeeds();
  ChrelCacheSeeds();
  RegistrySeeds();
  return 0;
}
