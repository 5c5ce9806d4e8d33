// The raw engine's start in the fuzz targets that link the engine, and the
// one engine error a damaged input never raises. A target that never
// started the engine stops at the first table on every input with
// fk_error_engine_not_started; caught with the input's own errors, the
// target would return at once each time and fuzz nothing.
#pragma once

#include "dng/base/dng_exceptions.h"
#include "fk/render/fk_engine.h"
#include "fk/runtime/fk_engine_not_started.h"
#include "fuzz/fuzz_check.h"

namespace fuzz {

// First in every input of a target that links the engine (later calls
// change nothing).
inline void StartEngine() { InitializeRawEngineForReading(true); }

// In every catch of the engine's errors: any of them may come of a damaged
// input, but not the error of an engine that was never started.
inline void ExpectInputError(const dng_exception& e) {
  Require(e.ErrorCode() != fk_error_engine_not_started,
          "the engine was started before its first table "
          "(fuzz::StartEngine)");
}

}  // namespace fuzz
