// Bringing the whole raw engine up and down: its singletons, file system,
// image kernels, XMP namespaces, per-camera defaults, lens-profile
// managers, caches and background threads, in a fixed order. The
// application starts the engine once after the colour engine and stops it
// once before it. Nothing of it happens at load time: a program that uses
// the engine without a start gets fk_error_engine_not_started
// (fk/runtime/fk_engine_not_started.h) at its first negative or kernel.
#pragma once

#include <cstdint>

#include "dng/metadata/dng_xmp_sdk.h"

// The byte size of one tile buffer the scratch system and tile lists plan
// with, unless start-up sets another.
inline constexpr uint32_t kDefaultTileMemoryUnit = 266112;

// `extraNamespaces` is a table ended by a null URI, or null; a
// `tileMemoryUnit` of 0 keeps the built-in one. A failure of a required
// step propagates with the steps before it left done; the optional parts
// (fingerprint cache, scratch thread, negative cache) fail silently.
void InitializeRawEngine(const dng_xmp_namespace* extraNamespaces,
                         bool allowSSE2, bool startNegativeCache,
                         uint32_t tileMemoryUnit);

// The start of a program that only reads and renders files (tests, fuzz
// targets, benchmarks, tools), which InitializeRawEngine makes too: the
// kernel table (the SSE2 forms when `allowSSE2` and the processor has
// them) and what negatives take from the folders above host/. Nothing to
// stop; later calls change nothing.
void InitializeRawEngineForReading(bool allowSSE2);

void TerminateRawEngine();

// Rescans the folders behind the engine's lists. Either pointer may be
// null; each given one is set to false first.
void RefreshRawEngineLists(bool* profilesChanged, bool* lensProfilesChanged);

uint32_t TileMemoryUnit();
