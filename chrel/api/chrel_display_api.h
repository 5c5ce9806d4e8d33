// The flat entry points that hand out the display's profile and the
// standard profiles by code. Each holds the context's lock, never throws
// and returns a four-character status; a returned profile carries one
// reference for the caller.
#pragma once

#include <cstdint>

namespace chrel {

class ChrelGlobals;
class ChrelProfile;

// The primary display's profile when it is an RGB profile that passes the
// usability test, else the built-in sRGB profile.
uint32_t ChrelGetDisplayProfile(ChrelGlobals* context, ChrelProfile** profile);

// The same for a named display (null: the primary), gray profiles allowed.
// The two behave identically.
uint32_t ChrelGetDisplayDeviceProfile(ChrelGlobals* context,
                                      ChrelProfile** profile,
                                      const char* deviceName);
uint32_t ChrelGetDisplayDeviceProfileEx(ChrelGlobals* context,
                                        ChrelProfile** profile,
                                        const char* deviceName);

// 'mRGB' the display profile; 'sysC' ... 'sysR' the system defaults (none:
// 'uPrC'); 'wCMY', 'wGry', 'wRGB' 'parm'; any other code the built-in
// profile, 'uPrC' when there is none.
uint32_t ChrelGetStandardProfile(ChrelGlobals* context, ChrelProfile** profile,
                                 uint32_t code);

}  // namespace chrel
