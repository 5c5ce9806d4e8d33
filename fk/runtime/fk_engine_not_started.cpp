/*
 * Throws the engine's own error code for use before its start.
 */
#include "fk/runtime/fk_engine_not_started.h"

#include "dng/base/dng_exceptions.h"

void ThrowEngineNotStarted() {
  ThrowDngError(fk_error_engine_not_started, "Raw engine not started");
}
