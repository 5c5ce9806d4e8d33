// Pieces the raw-engine fuzz targets share: the size cap that keeps each
// run fast, and the engine's errors that a damaged file may raise
// (fuzz_engine.h: the start, and the one error no input raises).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "dng/base/dng_exceptions.h"
#include "dng/io/dng_ifd.h"
#include "dng/io/dng_stream.h"
#include "fk/host/fk_host.h"
#include "fk/read/fk_info.h"
#include "fk/runtime/fk_file_system.h"
#include "fuzz/fuzz_engine.h"

namespace fuzz {

// Images above this many samples are left alone so that the fuzzer can try
// many inputs a second; the engine's own limits are far above it.
inline constexpr uint64_t kMaxSamples = uint64_t(1) << 20;

inline bool SmallDirectory(const dng_ifd& ifd) {
  return uint64_t(ifd.fImageWidth) * ifd.fImageLength * ifd.fSamplesPerPixel <=
         kMaxSamples;
}

// True when every directory of the file is small enough (a file that does
// not parse counts as small: the read refuses it quickly).
inline bool SmallFile(const uint8_t* data, size_t size) {
  try {
    fk_host host;
    dng_stream stream(data, uint32_t(size));
    fk_info info;
    info.ParseStream(host, stream);
    info.FinishParse(host);
    for (uint32_t i = 0; i < info.fIFDCount; ++i)
      if (info.fIFD[i] && !SmallDirectory(*info.fIFD[i])) return false;
  } catch (const dng_exception& e) {
    ExpectInputError(e);
  }
  return true;
}

// The engine's special folders, all made inside a scratch folder so that a
// target never reads or writes the user's own.
inline fk_special_roots ScratchRoots(const std::filesystem::path& base) {
  fk_special_roots roots;
  roots.userData = base / "config";
  roots.sharedData = base / "shared";
  roots.cacheRoot = base / "cache";
  roots.temporary = base / "tmp";
  roots.home = base / "home";
  for (const auto* folder : {&roots.userData, &roots.sharedData,
                             &roots.cacheRoot, &roots.temporary, &roots.home})
    std::filesystem::create_directories(*folder);
  return roots;
}

}  // namespace fuzz
