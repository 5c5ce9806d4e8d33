// The negative cache's two files in its folder: "Index.dat" and the cache
// file "Cache0000000001.dat". The input is the index's byte count (4 bytes,
// little-endian), the index, then the cache file; an index of no bytes is
// not written. The index is read, then a negative asks for the key that
// the cache file names (with as many colour channels as the file says,
// when 1 to 4), at a preferred size the input's length picks. Before
// that, an index that reads is written and must read back the same; after
// it, an image that loads is stored alone in the folder through the
// cache's writer and must load back at the size stored.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "dng/base/dng_fingerprint.h"
#include "dng/base/dng_string.h"
#include "dng/image/dng_image.h"
#include "fk/host/fk_host.h"
#include "fk/host/fk_negative.h"
#include "fk/host/fk_negative_cache.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/runtime/fk_file_system.h"
#include "fuzz/fk_fuzz_support.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_engine.h"
#include "fuzz/fuzz_folder.h"

namespace {

namespace fs = std::filesystem;

struct Setup {
  fuzz::ScratchFolder scratch{"negative_cache"};
  std::unique_ptr<fk_base_file_system> fileSystem;
  fs::path folder;
  std::unique_ptr<fk_negative_cache> cache;

  Setup() {
    fuzz::StartEngine();
    fileSystem = std::make_unique<fk_base_file_system>(
        fuzz::ScratchRoots(scratch.Path()));
    folder = scratch.Path() / "negatives";
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all);
    dng_utf8_string path;
    path.AssignText(folder.c_str());
    cache = std::make_unique<fk_negative_cache>(path, 1.0);
  }
};

Setup& Get() {
  static Setup setup;
  return setup;
}

uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
         uint32_t(p[3]) << 24;
}

bool SameEntries(fk_negative_cache_index& a, fk_negative_cache_index& b) {
  if (a.Count() != b.Count()) return false;
  for (uint32_t i = 0; i < a.Count(); ++i) {
    const fk_negative_cache_entry& x = a.Entry(i);
    const fk_negative_cache_entry& y = b.Entry(i);
    if (!(x.fKey == y.fKey) || x.fBuildNumber != y.fBuildNumber ||
        x.fLongSide != y.fLongSide || x.fFullSource != y.fFullSource ||
        x.fFileNumber != y.fFileNumber || x.fFileSize != y.fFileSize ||
        x.fLastUse != y.fLastUse)
      return false;
  }
  return true;
}

// Stores the loaded image under `key` and loads it back.
void StoreAndLoad(Setup& s, const dng_image& image, uint32_t planes,
                  const dng_md5_fingerprint& key) {
  auto request = std::make_unique<fk_negative_cache_request>();
  request->fKey = key;
  request->fBuildNumber = fk_negative::kStage3BuildNumber;
  const uint32_t rows = uint32_t(image.Bounds().H());
  const uint32_t cols = uint32_t(image.Bounds().W());
  request->fLongSide = std::max(rows, cols);
  request->fFullSource = 1;
  request->fLargeRows = rows;
  request->fLargeCols = cols;
  request->fSmallRows = std::max(1u, rows / 2);
  request->fSmallCols = std::max(1u, cols / 2);
  request->fSource = image.Clone();
  fk_host host;
  s.cache->Store(host, *request);

  fk_host reader;
  reader.SetPreferredSize(request->fLongSide);
  std::unique_ptr<fk_negative> negative = fk_negative::Make(reader);
  negative->SetColorChannels(planes);
  fuzz::Require(s.cache->Load(reader, *negative, key),
                "a stored negative loads back");
  fuzz::Require(negative->Stage1Image() &&
                    negative->Stage1Image()->Bounds() == image.Bounds(),
                "it loads at the size stored");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4 || size > (1u << 20)) return 0;
  Setup& s = Get();
  const uint32_t indexBytes = U32(data);
  if (indexBytes > size - 4) return 0;
  const uint8_t* index = data + 4;
  const uint8_t* file = index + indexBytes;
  const size_t fileBytes = size - 4 - indexBytes;

  std::error_code ignored;
  for (const fs::directory_entry& e : fs::directory_iterator(s.folder))
    fs::remove(e.path(), ignored);
  if (indexBytes) fuzz::PutFile(s.folder / "Index.dat", index, indexBytes);
  if (fileBytes)
    fuzz::PutFile(s.folder / NegativeCacheFileName(1), file, fileBytes);

  // The key the cache file holds, and its plane count when usable.
  dng_md5_fingerprint key;
  if (fileBytes >= 20) std::memcpy(key.data, file + 4, 16);
  uint32_t planes = 3;
  if (fileBytes >= 36 && U32(file + 32) >= 1 && U32(file + 32) <= 4)
    planes = U32(file + 32);

  {
    const fk_base_directory folder(s.folder.string());
    fk_negative_cache_index first(folder);
    if (first.Read()) {
      fuzz::Require(first.Write(), "an index that read writes");
      fk_negative_cache_index second(folder);
      fuzz::Require(second.Read() && SameEntries(first, second),
                    "the index written reads back the same");
    }
  }

  fk_host host;
  host.SetPreferredSize(size % 2 ? 256 : 1024);
  std::unique_ptr<fk_negative> negative = fk_negative::Make(host);
  negative->SetColorChannels(planes);
  if (!s.cache->Load(host, *negative, key)) return 0;
  fuzz::Require(negative->Stage1Image() != nullptr &&
                    negative->Stage1Image()->Planes() == planes,
                "a load gives an image of the negative's planes");
  // Stored alone in the folder, so no eviction can take it.
  for (const fs::directory_entry& e : fs::directory_iterator(s.folder))
    fs::remove(e.path(), ignored);
  StoreAndLoad(s, *negative->Stage1Image(), planes, key);
  return 0;
}
