// Process-wide named mutexes, made at start-up and destroyed at exit.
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
extern dng_mutex gBrightnessTargetStopsMutex;           // brightness table
extern dng_mutex gInitializeJPEGEncoderMutex;           // JPEG encoder set-up
extern dng_mutex gInitializeJPEGDecoderMutex;           // JPEG decoder set-up
extern dng_mutex gJPEGMutex;                            // JPEG codec
