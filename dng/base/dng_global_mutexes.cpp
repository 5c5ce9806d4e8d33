/*
 * Defines mutexes shared by the whole process, each built with a text name and a number. The
 * language does not fix their construction order relative to globals in other source files, so
 * static initialisers elsewhere should not count on them.
 */
#include "dng/base/dng_global_mutexes.h"

dng_mutex gDateTimeMutex("gDateTimeMutex", -1);
dng_mutex gSettingsPresetsMutex("gSettingsPresetsMutex", -1);
dng_mutex gLocalCorrectionPresetsMutex("gLocalCorrectionPresetsMutex", -1);
dng_mutex gParsedCurveMutex("gParsedCurveMutex", 40);
dng_mutex sExternalProfilesMutex("sExternalProfilesMutex", 36);
dng_mutex gFKNegativeCacheMutex("gFKNegativeCacheMutex", 13);
dng_mutex gFKNegativeCacheThreadMutex("gFKNegativeCacheThreadMutex", 12);
dng_mutex gFKTileMutex("gFKTileMutex", 38);
// Its text, unlike the others, differs from the variable name.
dng_mutex gInitializeMapLinearToNonLinearMutex("InitializeMapLinearToNonLinear",
                                               -1);
dng_mutex gRawDatabaseMutex("gRawDatabaseMutex", -1);
dng_mutex gBrightnessTargetStopsMutex("gBrightnessTargetStopsMutex", -1);
dng_mutex gInitializeJPEGEncoderMutex("gInitializeJPEGEncoderMutex", -1);
dng_mutex gInitializeJPEGDecoderMutex("gInitializeJPEGDecoderMutex", -1);
dng_mutex gJPEGMutex("gJPEGMutex", 34);
