// Process-wide named mutexes, made at start-up and destroyed at exit. Code
// that reaches the state a mutex names takes that mutex, never a copy of
// its own. Two guard nothing in this program: it runs no JPEG encoder
// set-up, and the decoder's tables are built by mxjpeg, which does not
// link this module and builds them once under a lock of its own.
#pragma once

#include "dng/base/dng_mutex.h"

extern dng_mutex gDateTimeMutex;                // date and time conversions
extern dng_mutex gSettingsPresetsMutex;         // settings presets
extern dng_mutex gLocalCorrectionPresetsMutex;  // local-correction presets
extern dng_mutex gParsedCurveMutex;             // parsed tone curves
extern dng_mutex sExternalProfilesMutex;        // external camera profiles
extern dng_mutex gFKNegativeCacheMutex;         // negative cache
extern dng_mutex gFKNegativeCacheThreadMutex;   // negative-cache thread
extern dng_mutex gFKTileMutex;                  // tile and scratch system
extern dng_mutex gInitializeMapLinearToNonLinearMutex;  // one-time tables
extern dng_mutex gRawDatabaseMutex;                     // settings database
extern dng_mutex gBrightnessTargetStopsMutex;           // ReferenceStops
extern dng_mutex gInitializeJPEGEncoderMutex;           // no such set-up here
extern dng_mutex gInitializeJPEGDecoderMutex;           // mxjpeg locks its own
extern dng_mutex gJPEGMutex;                            // JPEG codec
