// The local-correction cache's tuning file
// ("local_corrections_cache_params.txt" in the engine's user folder),
// read as a negative reads it when it makes its cache. The input is the
// file. What the file gives must be what its text gives (the file's first
// 64 KB), a mode of the three and a positive 32-bit budget; the cache it
// asks for is then made.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fk/local/cache/fk_channel_cache_setup.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_engine.h"
#include "fuzz/fuzz_memory_folders.h"

namespace {

constexpr const char* kParamsPath =
    "/special0/Nelvo/Fennick/local_corrections_cache_params.txt";
// What the reader reads of the file at most.
constexpr size_t kReadBytes = 65536;

fuzz::MemoryFileSystem& FileSystem() {
  static fuzz::MemoryFileSystem fileSystem;
  return fileSystem;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::StartEngine();
  if (size > (1u << 18)) return 0;
  auto stored = std::make_shared<fuzz::MemoryFile>();
  stored->bytes.assign(data, data + size);
  FileSystem().files[kParamsPath] = stored;

  const fk_channel_cache_setup read = fk_channel_cache_setup::FromUserFolder();
  const fk_channel_cache_setup text =
      fk_channel_cache_setup::FromText(std::string(
          reinterpret_cast<const char*>(data), std::min(size, kReadBytes)));
  fuzz::Require(read.mode == text.mode && read.budget == text.budget &&
                    read.compare == text.compare &&
                    read.logging == text.logging,
                "the file reads as its text");
  fuzz::Require(read.mode <= fk_channel_cache_setup::kTree,
                "a mode of the three");
  fuzz::Require(read.budget > 0 && read.budget <= 0x7FFFFFFF,
                "a positive 32-bit budget");
  const std::shared_ptr<fk_render_channel_cache> cache =
      MakeRenderChannelCache(read);
  fuzz::Require(bool(cache) == (read.mode != fk_channel_cache_setup::kDirect),
                "a cache unless renders go direct");
  return 0;
}
