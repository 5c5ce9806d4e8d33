/*
 * Analyses the source's RGB parameters, replaces its tone response with a linear one, and writes
 * and reloads the result as a display profile, adding a tag for scene-referred or video sources.
 */
#include "chrel/profiles/chrel_linear_rgb_profile.h"

#include <string>

#include "chrel/core/chrel_pooled.h"
#include "chrel/core/chrel_status.h"
#include "chrel/icc/chrel_profile_analysis.h"
#include "chrel/profiles/chrel_generic_profiles.h"
#include "chrel/profiles/chrel_profile.h"
#include "chrel/profiles/chrel_profile_kinds.h"
#include "chrel/text/chrel_string.h"

namespace chrel {

ChrelProfile* ChrelMakeLinearRGBProfile(ChrelGlobals* context,
                                        ChrelProfile& source,
                                        const ChrelString* description) {
  ChrelRGBAnalysis parameters;
  (void)ChrelAnalyzeRGBProfile(source, parameters);
  for (int c = 0; c < 3; ++c) {
    parameters.gamma[c] = 1;
    parameters.black[c] = 0;
  }
  ChrelRef<ChrelString> named;
  if (!description) {
    ChrelRef<ChrelString> original(source.Description());
    std::string text =
        original.Get() && original->SingleByte() ? original->SingleByte() : "";
    // The cut comes before the suffix, so " (linear)" survives in full and the name stays within
    // 249 bytes. A source without single-byte text yields the suffix alone.
    if (text.size() > 240) text.resize(240);
    text += " (linear)";
    named.Set(ChrelMakeStringFromTexts(context, text.c_str(), nullptr));
    description = named.Get();
  }
  const ChrelProfileBytes bytes =
      ChrelMakeRGBDisplayProfile(context, parameters, 1, description, nullptr);
  ChrelRef<ChrelProfile> made(ChrelMakeMemoryProfileCopy(
      context, bytes.data(), uint32_t(bytes.size())));
  if (!source.IsSceneReferredOrVideo()) return made.Take();
  // A signature element: type, four reserved zero bytes, then the value.
  const uint8_t ciis[12] = {'s', 'i', 'g', ' ', 0, 0, 0, 0, 'f', 'p', 'c', 'e'};
  return made->WithTag(ChrelFourCC("ciis"), sizeof ciis, ciis);
}

}  // namespace chrel
