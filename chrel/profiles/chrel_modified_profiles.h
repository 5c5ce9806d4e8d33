// Modified profiles: version 2 copies of existing profiles, their colour
// data read back through the engine (matrix and curves, a grey curve, or
// luts)
// and written again under the source's header, with "Modified " before the
// description, " - Modified by Chrel" after the notice, the source's
// informational tags and a private tag naming the first source. Also the
// curves device link made from a profile's tone curves.
#pragma once

#include <cstdint>
#include <vector>

#include "chrel/profiles/chrel_profile_tags.h"
#include "chrel/profiles/chrel_profile_writer.h"

namespace chrel {

class ChrelGlobals;
class ChrelProfile;
struct ChrelLutDescription;
struct ChrelMatrixTRCData;

// A tag copied byte for byte from another profile.
class CCloneTag : public CProfileTag {
 public:
  CCloneTag(uint32_t signature, std::vector<uint8_t> bytes);
  uint32_t GetSize() const override { return uint32_t(fBytes.size()); }
  void Write(ChrelStream& stream) const override;

 private:
  std::vector<uint8_t> fBytes;
};

// True for a version 2 to 4 display, output, input or colour-space profile
// of CMYK, grey, Lab or RGB data that can serve as a source.
[[nodiscard]] bool ChrelCanMakeModifiedProfile(ChrelProfile& source);

// Adds the description, notice, informational and "NL01" tags and makes
// the profile (no identifier). 'bPro' for a source without description.
[[nodiscard]] ChrelProfileBytes ChrelFinishModifiedProfile(
    ChrelProfileWriter& writer, ChrelProfile& source);

[[nodiscard]] ChrelProfileBytes ChrelMakeModifiedMatrixProfile(
    ChrelProfile& source, ChrelMatrixTRCData& data, uint32_t deviceClass);
[[nodiscard]] ChrelProfileBytes ChrelMakeModifiedGrayProfile(
    ChrelProfile& source, const ChrelCurveTable& curve, uint32_t deviceClass);

// The "gamt" lut of an output profile: a 17-point lut16 grid over the
// source's connection space (Lab or XYZ) whose one output is 0 where the
// source can reproduce the colour and full scale where it cannot. Fills
// `description`, whose tables and samples it then owns.
void ChrelMakeGamutLutDescription(ChrelLutDescription& description,
                                  ChrelProfile& source);

// RGB and grey sources; 'uPro' for other spaces or a failed extraction.
[[nodiscard]] ChrelProfileBytes ChrelMakeModifiedInputProfile(
    ChrelGlobals* context, ChrelProfile& source);

// The device-to-PCS lut of the relative intent as the "A2B0" of an input
// profile; false when the source's chain cannot be read as a lut.
[[nodiscard]] bool ChrelMakeModifiedInputLutProfile(ChrelProfile& source,
                                                    ChrelProfileBytes& result);
// An output profile with the source's luts both ways for intents 0 to 2
// (equal luts share one tag) and a "gamt" tag; false when any lut cannot be
// read.
[[nodiscard]] bool ChrelMakeModifiedOutputLutProfile(ChrelProfile& source,
                                                     ChrelProfileBytes& result);

// Grey sources get a grey profile (class "mntr" for a display profile,
// else "prtr"); three- and four-channel, Lab and XYZ sources a lut profile,
// an output one when the source can serve as a destination. 'uPro' for
// other spaces or when no profile can be made.
[[nodiscard]] ChrelProfileBytes ChrelMakeModifiedOutputProfile(
    ChrelGlobals* context, ChrelProfile& source);

// A link whose B curves are the source's three tone curves for `intent`;
// 'uPro' when they cannot be read.
[[nodiscard]] ChrelProfileBytes ChrelMakeCurvesDeviceLink(ChrelGlobals* context,
                                                          ChrelProfile& source,
                                                          int32_t intent);
// The same link as a memory profile (one reference): the curve profile of
// tone mapping, data and connection space both the source's.
[[nodiscard]] ChrelProfile* ChrelMakeCurveProfile(ChrelGlobals* context,
                                                  ChrelProfile& source,
                                                  int32_t intent);

}  // namespace chrel
