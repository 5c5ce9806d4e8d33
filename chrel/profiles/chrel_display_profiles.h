// The display's profile: found through the host's display query, else the
// monitor profile named in the registry, loaded (device-model profiles
// converted to ICC first), and tested for use as a monitor profile: it must
// map Lab white to device white and back. A profile that fails is refused
// for the rest of the context's life; the entry points then hand out the
// built-in sRGB profile instead.
#pragma once

#include <cstdint>

#include "chrel/io/chrel_files.h"

namespace chrel {

class ChrelGlobals;
class ChrelProfile;
class ChrelTransform;

// The path of the display device's profile. "DISPLAY", "display" and
// "Display" name the primary display, as null does; 'parm' for a display
// that does not exist.
[[nodiscard]] bool ChrelFindDeviceProfilePath(ChrelGlobals* context,
                                              ChrelPath& path,
                                              const char* deviceName);

// The monitor profile named by the maker's registry keys.
[[nodiscard]] bool ChrelFindRegistryMonitorProfilePath(ChrelPath& path);

// The display profile (one reference), or null when none is known. A file
// that cannot be read passes its failure on ('misP', 'bPro').
[[nodiscard]] ChrelProfile* ChrelMakeDisplayProfile(ChrelGlobals* context,
                                                    const char* deviceName);

// The usability test; resource failures pass on.
[[nodiscard]] bool ChrelTestDisplayProfile(ChrelProfile& profile);
// True with option 'vMon' off; otherwise the test, run once per profile.
[[nodiscard]] bool ChrelDisplayProfileIsUsable(ChrelProfile& profile);

// The display profile or, failing that, the built-in sRGB profile; RGB
// only when asked. Resource failures pass on.
[[nodiscard]] ChrelProfile* ChrelDisplayProfileOrSRGB(ChrelGlobals* context,
                                                      const char* deviceName,
                                                      bool rgbOnly);

// A transform between two profiles for the engine's own checks: the
// intent, no black-point compensation, run compression on. One reference.
[[nodiscard]] ChrelTransform* ChrelMakeCheckTransform(ChrelGlobals* context,
                                                      ChrelProfile& source,
                                                      ChrelProfile& destination,
                                                      int32_t intent);

}  // namespace chrel
