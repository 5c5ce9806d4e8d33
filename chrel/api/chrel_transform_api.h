// The flat entry points that make, combine, query and run transforms. Each
// checks its handles, holds the context's lock, never throws and returns a
// four-character status; a made transform carries one reference for the
// caller, and out-pointers are cleared on failure.
#pragma once

#include <cstdint>

#include "chrel/core/chrel_status.h"

namespace chrel {

class ChrelGlobals;
class ChrelProfile;
class ChrelTransform;
struct ChrelBufferDesc;
struct ChrelToningRecord;
struct ChrelXYZPixel;

// From the source profile to the destination profile (null: to the
// connection space). An intent of -1 takes the source header's; the
// per-call options apply to a copy of the context's.
uint32_t ChrelMakeTransform(ChrelGlobals* context, ChrelTransform** transform,
                            ChrelProfile* source, ChrelProfile* destination,
                            int32_t intent, const ChrelOptionList* options);
// The same rules, but a one-channel gamut mask of the destination.
uint32_t ChrelMakeGamutCheckTransform(ChrelGlobals* context,
                                      ChrelTransform** transform,
                                      ChrelProfile* source,
                                      ChrelProfile* destination, int32_t intent,
                                      const ChrelOptionList* options);

uint32_t ChrelRetainTransform(ChrelGlobals* context, ChrelTransform* transform);
uint32_t ChrelReleaseTransform(ChrelGlobals* context,
                               ChrelTransform* transform);
uint32_t ChrelLockTransform(ChrelGlobals* context, ChrelTransform* transform);
// 'gen ' when it is not locked.
uint32_t ChrelUnlockTransform(ChrelGlobals* context, ChrelTransform* transform);

// Either out-pointer may be null, not both.
uint32_t ChrelGetTransformSpaces(ChrelGlobals* context,
                                 ChrelTransform* transform,
                                 uint32_t* sourceSpace,
                                 uint32_t* destinationSpace);
uint32_t ChrelGetTransformChannels(ChrelGlobals* context,
                                   ChrelTransform* transform,
                                   uint32_t* inputChannels,
                                   uint32_t* outputChannels);

// `count` pixels between two interleaved buffers (the same buffer
// converts in place). A null source needs the layout 'null'.
uint32_t ChrelApplyTransform(ChrelGlobals* context, ChrelTransform* transform,
                             const void* source, void* destination,
                             uint32_t count, uint32_t sourceLayout,
                             uint32_t destinationLayout,
                             const ChrelOptionList* options);
// rows x columns pixels between two buffer descriptions; 'alig' for a
// misaligned plane.
uint32_t ChrelApplyTransformPlanar(ChrelGlobals* context,
                                   ChrelTransform* transform,
                                   const ChrelBufferDesc* source,
                                   const ChrelBufferDesc* destination,
                                   uint32_t rows, uint32_t columns,
                                   const ChrelOptionList* options);

uint32_t ChrelConcatTransforms(ChrelGlobals* context, ChrelTransform** result,
                               ChrelTransform* first, ChrelTransform* second);
uint32_t ChrelMergeTransforms(ChrelGlobals* context, ChrelTransform** result,
                              ChrelTransform* main, ChrelTransform* mixer,
                              uint32_t sameInput);
// The optimised form when there is one, else the transform itself.
uint32_t ChrelOptimizeTransform(ChrelGlobals* context, ChrelTransform** result,
                                ChrelTransform* transform,
                                const ChrelOptionList* options);

uint32_t ChrelMakeCompressXYZ(ChrelGlobals* context, ChrelTransform** result,
                              double factor);
uint32_t ChrelMakeExtractCMYK(ChrelGlobals* context, ChrelTransform** result,
                              uint32_t space, uint32_t channel);
uint32_t ChrelMakeSubsetCMYK(ChrelGlobals* context, ChrelTransform** result,
                             uint32_t space, uint32_t mask);
uint32_t ChrelMakeNullWhiteXYZ(ChrelGlobals* context, ChrelTransform** result);
uint32_t ChrelMakeSpotMixerXYZ(ChrelGlobals* context, ChrelTransform** result,
                               const ChrelXYZPixel* ink, double solidity,
                               ChrelProfile* grayProfile);
uint32_t ChrelMakeTintMixerXYZ(ChrelGlobals* context, ChrelTransform** result,
                               const ChrelXYZPixel* table, double strength);
uint32_t ChrelMakeAlphaMixerXYZ(ChrelGlobals* context, ChrelTransform** result,
                                const ChrelXYZPixel* colour, double alpha);
uint32_t ChrelMakeCheckerMixerXYZ(ChrelGlobals* context,
                                  ChrelTransform** result, uint32_t size,
                                  const ChrelXYZPixel* first,
                                  const ChrelXYZPixel* second);
uint32_t ChrelMakeNOPTransform(ChrelGlobals* context, ChrelTransform** result,
                               uint32_t space);
uint32_t ChrelMakeTableTransform(ChrelGlobals* context, ChrelTransform** result,
                                 uint32_t space, uint32_t count,
                                 uint32_t layout, const void* table,
                                 uint32_t interpolate);
uint32_t ChrelMakeHDRToningTransform(ChrelGlobals* context,
                                     ChrelTransform** result,
                                     ChrelProfile* source,
                                     ChrelProfile* destination, int32_t intent,
                                     const ChrelToningRecord* record,
                                     const ChrelOptionList* options);

// 'ldam': 1 when the transform holds purgeable loaded data; any other
// query 'uQry'.
uint32_t ChrelQueryTransform(ChrelGlobals* context, ChrelTransform* transform,
                             uint32_t query, uint32_t* value);

}  // namespace chrel
