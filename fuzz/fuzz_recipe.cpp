// A recipe file (.dcpr) read as the Open command reads it. One that reads
// and carries a base profile is saved and read again: the second save must
// equal the first, byte for byte.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "dng/base/dng_exceptions.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_engine.h"
#include "fuzz/fuzz_folder.h"
#include "ormund/core/CString.h"
#include "source/tw_recipe.h"
#include "source/tw_recipe_host.h"

namespace {

namespace fs = std::filesystem;
using fuzz::GetFile;
using fuzz::PutFile;

const fs::path& Folder() {
  static const fuzz::ScratchFolder folder("recipe");
  return folder.Path();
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
  } catch (const dng_exception& e) {
    fuzz::ExpectInputError(e);
    return false;
  } catch (...) {
    return false;
  }
  if (!recipe.HasBaseProfile()) return false;
  PutFile(to, "", 0);  // saving replaces an existing file
  recipe.WriteFile(PathText(to));
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::StartEngine();
  if (size > (1u << 20)) return 0;
  const fs::path input = Folder() / "input.dcpr";
  const fs::path first = Folder() / "first.dcpr";
  const fs::path second = Folder() / "second.dcpr";
  PutFile(input, data, size);
  if (!ReadAndSave(input, first)) return 0;
  fuzz::Require(ReadAndSave(first, second), "a saved recipe reads again");
  fuzz::Require(GetFile(first) == GetFile(second),
                "read, save, read, save gives the same file");
  return 0;
}
