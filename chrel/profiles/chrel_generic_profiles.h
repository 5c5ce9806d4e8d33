// Simple profiles made from a handful of numbers: the flat and PCS XYZ
// profiles, Lab D50, RGB and gray displays, a gray output profile from a
// tone curve, Lab profiles with a* and b* limits, and CMYK input and output
// profiles from a corner model or the client's conversions. Each is a
// version 2.1 profile with a copyright and a description first.
#pragma once

#include <cstdint>

#include "chrel/icc/chrel_display_parameters.h"
#include "chrel/profiles/chrel_profile_writer.h"
#include "chrel/profiles/chrel_transform_tag.h"

namespace chrel {

class ChrelGlobals;
class ChrelString;

struct ChrelGrayDisplayParameters {
  double gamma = 1;
  double white[3] = {};
  double black[3] = {};
};

struct ChrelBlackOutputParameters {
  ChrelCurveTable toneCurve;
  double white[3] = {};
  double black[3] = {};
};

struct ChrelLabProfileParameters {
  double white[3] = {};
  double unused[3] = {};
  int32_t aMin = -128;
  int32_t aMax = 127;
  int32_t bMin = -128;
  int32_t bMax = 127;
};

struct ChrelCMYKProfileParameters {
  ChrelCurveTable forwardInputTables[4];
  ChrelDeviceToLabProc deviceToLab = nullptr;
  ChrelCurveTable forwardOutputTables[3];
  uint32_t forwardGridPoints = 0;
  ChrelCurveTable inverseInputTables[3];
  ChrelLabToDeviceProc labToDevice = nullptr;  // none: an input profile
  ChrelCurveTable inverseOutputTables[4];
  uint32_t inverseGridPoints = 0;
  double white[3] = {};
};

// `description` may be null (the builder's own text); `date` may be null
// (the current UTC time).
[[nodiscard]] ChrelProfileBytes ChrelMakeXYZProfile(
    ChrelGlobals* context, bool flat, uint32_t intent,
    const ChrelString* description, const ChrelCalendarTime* date);
[[nodiscard]] ChrelProfileBytes ChrelMakeLabD50Profile(
    ChrelGlobals* context, bool lut16, uint32_t intent,
    const ChrelString* description, const ChrelCalendarTime* date);
// 'parm' for a white that cannot be adapted or singular colorants.
[[nodiscard]] ChrelProfileBytes ChrelMakeRGBDisplayProfile(
    ChrelGlobals* context, const ChrelRGBDisplayParameters& parameters,
    uint32_t intent, const ChrelString* description,
    const ChrelCalendarTime* date);
[[nodiscard]] ChrelProfileBytes ChrelMakeRGBDisplayProfileFromPrimaries(
    ChrelGlobals* context, const ChrelRGBPrimaries& primaries, uint32_t intent,
    const ChrelString* description, const ChrelCalendarTime* date);
[[nodiscard]] ChrelProfileBytes ChrelMakeGrayDisplayProfile(
    ChrelGlobals* context, const ChrelGrayDisplayParameters& parameters,
    uint32_t intent, const ChrelString* description,
    const ChrelCalendarTime* date);
[[nodiscard]] ChrelProfileBytes ChrelMakeBlackOutputProfile(
    ChrelGlobals* context, const ChrelBlackOutputParameters& parameters,
    uint32_t intent, const ChrelString* description,
    const ChrelCalendarTime* date);
[[nodiscard]] ChrelProfileBytes ChrelMakeLabProfile(
    ChrelGlobals* context, const ChrelLabProfileParameters& parameters,
    uint32_t intent, const ChrelString* description,
    const ChrelCalendarTime* date);
[[nodiscard]] ChrelProfileBytes ChrelMakeCMYKModelProfile(
    ChrelGlobals* context, const ChrelCMYKModel& model, uint32_t intent,
    const ChrelString* description, const ChrelCalendarTime* date);
[[nodiscard]] ChrelProfileBytes ChrelMakeCMYKProfile(
    ChrelGlobals* context, const ChrelCMYKProfileParameters& parameters,
    uint32_t intent, const ChrelString* description,
    const ChrelCalendarTime* date);

// The black level of a tone curve's kTRC: the black beyond what the curve
// already reaches.
[[nodiscard]] double ChrelBlackOutputLevel(
    const ChrelBlackOutputParameters& parameters);

}  // namespace chrel
