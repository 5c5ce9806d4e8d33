/*
 * Copies the core's arguments and option flags one for one into an engine build request and
 * returns whatever the assembly builds from it; nothing is checked or evaluated here.
 */
#include "chrel/transforms/chrel_own_engine.h"

#include "chrel/icc/chrel_engine_assembly.h"

namespace chrel {

ChrelTransform* ChrelMakeOwnEngineTransform(
    ChrelGlobals* context, ChrelProfile* source, ChrelProfile* destination,
    int32_t intent, uint16_t sourceBlack, uint16_t destinationBlack,
    const ChrelEngineFlags& flags) {
  // A field not set below keeps whatever the request type starts with, so a new flag works only
  // once it is copied here.
  ChrelEngineRequest request;
  request.source = source;
  request.destination = destination;
  request.intent = intent;
  request.sourceBlack = sourceBlack;
  request.destinationBlack = destinationBlack;
  request.neutralFullK = flags.neutralFullK;
  request.preserveBlack = flags.preserveBlack;
  request.preservePrimaries = flags.preservePrimaries;
  request.blackOnlyGray = flags.grayToK;
  // Values outside 0..1 survive only in float steps with exact curves.
  request.precision = flags.overRange;
  request.overRange = flags.overRange;
  request.preferFloat = flags.preferFloat;
  request.videoAdjust = flags.render;
  request.evaluationOption = flags.runLength;
  return MakeEngineTransform(context, request);
}

}  // namespace chrel
