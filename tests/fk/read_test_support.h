// Helpers for the tests of the engine's parse records: a host whose EXIF
// and shared factories make the engine's records, and a parse of TIFF
// bytes through the DNG layer's file walker with that host.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dng/base/dng_host.h"
#include "dng/io/dng_info.h"
#include "dng/io/dng_stream.h"
#include "fk/read/fk_exif.h"
#include "fk/read/fk_shared.h"

namespace fktest {

class EngineRecordsHost : public dng_host {
 public:
  std::unique_ptr<dng_exif> MakeExif() override {
    return std::make_unique<fk_exif>();
  }
  std::unique_ptr<dng_shared> MakeShared() override {
    return std::make_unique<fk_shared>();
  }
};

inline fk_exif& EngineExif(dng_info& info) {
  return dynamic_cast<fk_exif&>(*info.fExif);
}

inline fk_shared& EngineShared(dng_info& info) {
  return dynamic_cast<fk_shared&>(*info.fShared);
}

// Walks and post-parses `stream` with `host`.
inline void ParseAndFinish(dng_host& host, dng_stream& stream, dng_info& info) {
  info.ParseStream(host, stream);
  info.FinishParse(host);
}

}  // namespace fktest
