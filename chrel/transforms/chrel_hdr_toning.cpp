/*
 * Tone maps float RGB pixels by exposure and gamma, highlight compression or per-channel curves.
 * Make checks the caller's record and keeps a private copy, curve points included, which
 * EvaluateBlock then reads for each pixel. The first two methods derive one luminance and scale
 * all three channels by the same factor, while curves treat each channel alone. MakeChain prepares
 * a curve transform and a source-to-destination transform, and Chain puts the toning in front of
 * them.
 */
#include "chrel/transforms/chrel_hdr_toning.h"

#include <cmath>
#include <cstring>

#include "chrel/core/chrel_engine_list.h"
#include "chrel/core/chrel_globals.h"
#include "chrel/core/chrel_intents.h"
#include "chrel/core/chrel_numeric.h"
#include "chrel/core/chrel_options.h"
#include "chrel/core/chrel_status.h"
#include "chrel/icc/chrel_pair_transform.h"
#include "chrel/profiles/chrel_modified_profiles.h"
#include "chrel/profiles/chrel_profile.h"
#include "chrel/transforms/chrel_composite_transforms.h"
#include "chrel/transforms/chrel_special_transforms.h"

namespace chrel {

namespace {

constexpr int32_t kToningRGB = int32_t(ChrelFourCC("RGB "));

}  // namespace

ChrelHDRToningTransform::ChrelHDRToningTransform(ChrelGlobals* context)
    : ChrelTransform(context, nullptr, kChrelNormalTransform, kToningRGB,
                     kToningRGB, false, false, false) {
  // Both sides use the same float layout of 16 bytes a pixel, which is the step EvaluateBlock
  // takes.
  fNativeSource[0] = ChrelFourCC("fRGB");
  fNativeDest[0] = ChrelFourCC("fRGB");
}

ChrelHDRToningTransform::~ChrelHDRToningTransform() {
  // fPoints owns the arrays; the pointers in fRecord.curves refer to the same memory and must not
  // be freed as well.
  for (float* points : fPoints) fOwner->Free(points);
}

// Counts and ranges are already in fRecord; only the points need a deep copy. Each array is stored
// in fPoints as soon as it is allocated, so the destructor finds it if a later allocation throws.
void ChrelHDRToningTransform::CopyCurves(const ChrelToningRecord& record) {
  for (int k = 0; k < 3; ++k) {
    const ChrelToningCurve& c = record.curves[k];
    const size_t bytes = size_t(c.count) * sizeof(float);
    fPoints[k] = static_cast<float*>(fOwner->Allocate(bytes));
    std::memcpy(fPoints[k], c.points, bytes);
    fRecord.curves[k].points = fPoints[k];
  }
}

ChrelTransform* ChrelHDRToningTransform::Make(ChrelGlobals* context,
                                              int32_t space,
                                              const ChrelToningRecord& record) {
  if (space != kToningRGB) ThrowChrelException(kChrelUnsupportedSpace);
  if (record.method != kExposureGamma &&
      record.method != kHighlightCompression && record.method != kCurves)
    ThrowChrelException(kChrelBadParameter);
  // Curves are checked only for the method that reads them. Two points are the least that
  // interpolation can work with, as it reads p[k] and p[k + 1].
  if (record.method == kCurves)
    for (const ChrelToningCurve& c : record.curves)
      if (c.count < 2 || !c.points) ThrowChrelException(kChrelBadParameter);
  ChrelRef<ChrelHDRToningTransform> made(new (context->Allocator())
                                             ChrelHDRToningTransform(context));
  made->fRecord = record;
  // Drops the caller's pointers at once, so the kept record never refers to memory it does not
  // own, whatever the method.
  for (ChrelToningCurve& c : made->fRecord.curves) c.points = nullptr;
  if (record.method == kExposureGamma) {
    // Out-of-range settings are pulled in rather than refused: an exposure of 25 becomes 20, a
    // gamma of 0 becomes 0.1.
    made->fRecord.exposure = ChrelClamp(-20.0f, record.exposure, 20.0f);
    made->fRecord.gamma = ChrelClamp(0.1f, record.gamma, 9.99f);
  } else if (record.method == kCurves) {
    made->CopyCurves(record);
  }
  return made.Take();
}

ChrelTransform* ChrelHDRToningTransform::Chain(
    ChrelGlobals* context, const ChrelToningRecord& record,
    ChrelTransform& curve, ChrelTransform& sourceToDestination) {
  // The local references are dropped on return; the composite owns its parts.
  ChrelRef<ChrelTransform> toning(Make(context, kToningRGB, record));
  ChrelRef<ChrelTransform> rest(ChrelConcat(curve, sourceToDestination));
  return ChrelConcat(*toning.Get(), *rest.Get());
}

ChrelTransform* ChrelHDRToningTransform::MakeChain(
    ChrelGlobals* context, ChrelProfile* source, ChrelProfile* destination,
    int32_t intent, const ChrelToningRecord& record,
    const ChrelOptionList* options) {
  if (!source) ThrowChrelException(kChrelBadParameter);
  ChrelRef<ChrelTransform> curve;
  {
    // The intent goes to the curves as the caller gave it, -1 included.
    ChrelRef<ChrelProfile> curves(
        ChrelMakeCurveProfile(context, *source, intent));
    // This request names no destination and uses a fixed intent, since the caller's intent has
    // already gone into the curve profile.
    ChrelPairRequest r;
    r.source = curves.Get();
    r.intent = 1;
    r.flags = ChrelPairFlags::Internal();
    curve.Set(ChrelMakeProfilePairTransform(r));
  }
  // A copy, so the per-call options leave the context's own settings alone.
  ChrelOptionBlock block = context->Options();
  ChrelApplyOptions(block, *context, options);
  ChrelPairRequest r;
  r.source = source;
  r.destination = destination;
  // Here -1 is replaced by the intent in the source header. The black point test below uses the
  // result, so an absolute intent found that way turns compensation off too.
  r.intent = intent == -1 ? int32_t(source->Header().intent) : intent;
  r.blackPointCompensation = block.blackPointCompensation &&
                             r.intent != kChrelIntentAbsoluteColorimetric;
  r.flags.runLength = block.runLength;
  r.engine = block.engine;
  r.matcher = block.matcher;
  (void)ChrelResolveEngine(context, r.engine, r.matcher);  // unknown: own
  ChrelRef<ChrelTransform> pair(ChrelMakeProfilePairTransform(r));
  return Chain(context, record, *curve.Get(), *pair.Get());
}

// With 5 points over 0..1, x = 0.3 gives u = 1.2, so k = 1 and t = 0.2: a fifth of the way from
// p[1] to p[2]. The early returns leave only x strictly between the ends, so the divisor is above
// zero.
float ChrelToningCurveValue(const ChrelToningCurve& c, float x) {
  const float* p = c.points;
  // NaN compares false everywhere and would reach floor(); it reads as the
  // first point.
  if (std::isnan(x) || x <= c.minimum) return p[0];
  if (x >= c.maximum) return p[c.count - 1];
  const float u =
      (x - c.minimum) * float(c.count - 1) / (c.maximum - c.minimum);
  int32_t k = int32_t(std::floor(u));
  // Rounding may put u on the last point.
  k = ChrelClamp<int32_t>(0, k, c.count - 2);
  const float t = u - float(k);
  return p[k] + (p[k + 1] - p[k]) * t;
}

void ChrelHDRToningTransform::EvaluateBlock(const void* source,
                                            void* destination, uint32_t count,
                                            uint32_t, uint32_t) {
  const uint8_t* s = static_cast<const uint8_t*>(source);
  uint8_t* d = static_cast<uint8_t*>(destination);
  // Exposure counts in stops: 1 doubles the luminance, -1 halves it.
  const float m = std::exp2(fRecord.exposure);
  for (uint32_t i = 0; i < count; ++i, s += 16, d += 16) {
    float in[4];
    std::memcpy(in, s, 16);
    // The colour is in the last three floats; the first is ignored and written as 0.
    const float r = in[1], g = in[2], b = in[3];
    float out[4] = {0, 0, 0, 0};
    // The weights add up to 1, so a gray pixel has its own value as luminance.
    const float y = 0.3f * r + 0.59f * g + 0.11f * b;
    switch (fRecord.method) {
      case kExposureGamma:
        // Guards the division by y; zero, negative or NaN luminance leaves the pixel black. With
        // exposure 1 and gamma 1, y = 0.25 is toned to 0.5, so every channel is doubled and then
        // clamped.
        if (y > 0) {
          const float toned =
              y >= 1.0f / m ? 1.0f : std::pow(y * m, fRecord.gamma);
          const float scale = toned / y;
          for (int k = 1; k < 4; ++k)
            out[k] = ChrelClamp(0.0f, in[k] * scale, 1.0f);
        }
        break;
      case kHighlightCompression:
        // With y at least 0 the divisor is at least 1. Gray 1 becomes 0.5 and gray 3 becomes 0.75,
        // so highlights approach 1 without reaching it.
        if (y >= 0)
          for (int k = 1; k < 4; ++k)
            out[k] = ChrelClamp(0.0f, in[k] / (y + 1.0f), 1.0f);
        break;
      // Only curves get here, as Make refuses other methods. Curve values are written without a
      // clamp.
      default:
        for (int k = 1; k < 4; ++k)
          out[k] = ChrelToningCurveValue(fRecord.curves[k - 1], in[k]);
        break;
    }
    std::memcpy(d, out, 16);
  }
}

}  // namespace chrel
