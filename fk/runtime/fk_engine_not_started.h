// What a program gets that uses the raw engine before starting it
// (InitializeRawEngine, or InitializeRawEngineForReading for one that only
// reads and renders files; fk/render/fk_engine.h). The tables the start
// fills for the folders below render/ (the kernel table, the parts of a
// negative) answer with this error until then, never with a null call.
#pragma once

#include <cstdint>

inline constexpr int32_t fk_error_engine_not_started = 200023;

[[noreturn]] void ThrowEngineNotStarted();
