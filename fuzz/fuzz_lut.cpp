// The 3D LUT text readers (the 3DL mesh format and the CUBE keyword
// format), as the device link they make. The first byte picks the reader.
// A link that is made must open as a profile.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "chrel/api/chrel_api.h"
#include "chrel/core/chrel_pooled.h"
#include "chrel/profiles/chrel_lut_parsers.h"
#include "chrel/profiles/chrel_profile.h"
#include "chrel/profiles/chrel_profile_kinds.h"
#include "fuzz/fuzz_check.h"

namespace {

using namespace chrel;

// A CUBE grid above this size takes long to fill and to check; such texts
// are left alone so each run stays fast (the reader's own limit is higher).
constexpr long kMaxCubeSize = 64;

bool SmallEnough(const std::string& text) {
  for (size_t at = text.find("LUT_3D_SIZE"); at != std::string::npos;
       at = text.find("LUT_3D_SIZE", at + 1))
    if (std::strtol(text.c_str() + at + 11, nullptr, 10) > kMaxCubeSize)
      return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const uint32_t format =
      (data[0] & 1) ? kChrelLUTFormatCube : kChrelLUTFormat3dl;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (!SmallEnough(text)) return 0;

  ChrelGlobals* context = nullptr;
  if (ChrelCreateGlobals(&context, nullptr) != 0) return 0;
  {
    ChrelProfileBytes link;
    try {
      std::unique_ptr<ChrelLUTParser> parser(
          ChrelMakeLUTParser(context, "", format));
      fuzz::Require(parser != nullptr, "a reader for each format");
      std::istringstream stream(text);
      link = ChrelMakeLUTProfileFromStream(context, *parser, stream, "fuzz",
                                           nullptr);
    } catch (const ChrelException&) {
    }
    if (!link.empty()) {
      try {
        ChrelRef<ChrelProfile> profile(ChrelMakeMemoryProfileCopy(
            context, link.data(), uint32_t(link.size())));
      } catch (const ChrelException&) {
        fuzz::Require(false, "a link that was made opens as a profile");
      }
    }
  }
  fuzz::Require(ChrelDisposeGlobals(context) == 0, "context disposed");
  return 0;
}
