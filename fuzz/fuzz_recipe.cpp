// A recipe file (.dcpr) read as the Open command reads it. One that reads
// and carries a base profile is saved and read again: the second save must
// equal the first, byte for byte.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "fuzz/fuzz_check.h"
#include "ormund/core/CString.h"
#include "source/tw_recipe.h"
#include "source/tw_recipe_host.h"

namespace {

namespace fs = std::filesystem;

const fs::path& Folder() {
  static const fs::path folder = [] {
    fs::path f = fs::temp_directory_path() /
                 ("tw_fuzz_recipe_" + std::to_string(getpid()));
    fs::create_directories(f);
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(Folder(), ignored);
    });
    return f;
  }();
  return folder;
}

void Put(const fs::path& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), std::streamsize(size));
}

std::string Get(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in),
                     std::istreambuf_iterator<char>());
}

Ormund::CString PathText(const fs::path& path) {
  return Ormund::CString::FromUTF8(path.string());
}

// Reads `from` into a fresh recipe and saves it to `to`; false when the
// file does not read or has no base profile to save with.
bool ReadAndSave(const fs::path& from, const fs::path& to) {
  Project::HeadlessRecipeHost host;
  Project::Recipe recipe(&host);
  try {
    recipe.ReadFile(PathText(from), false);
  } catch (...) {
    return false;
  }
  if (!recipe.HasBaseProfile()) return false;
  Put(to, "", 0);  // saving replaces an existing file
  recipe.WriteFile(PathText(to));
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const fs::path input = Folder() / "input.dcpr";
  const fs::path first = Folder() / "first.dcpr";
  const fs::path second = Folder() / "second.dcpr";
  Put(input, data, size);
  if (!ReadAndSave(input, first)) return 0;
  fuzz::Require(ReadAndSave(first, second), "a saved recipe reads again");
  fuzz::Require(Get(first) == Get(second),
                "read, save, read, save gives the same file");
  return 0;
}
