/*
 * Hands out the display's profile and the standard profiles as calls that return a status. The
 * display calls share one helper, which clears the out-value, then picks the profile under the
 * context's lock. The standard call sorts its code in order: display, refused, system, built-in.
 */
#include "chrel/api/chrel_display_api.h"

#include "chrel/api/chrel_entry.h"
#include "chrel/core/chrel_status.h"
#include "chrel/profiles/chrel_builtin_profiles.h"
#include "chrel/profiles/chrel_display_profiles.h"

namespace chrel {

namespace {

uint32_t DisplayEntry(ChrelGlobals* context, ChrelProfile** profile,
                      const char* deviceName, bool rgbOnly) {
  if (!profile) return kChrelBadParameter;
  *profile = nullptr;
  return ChrelEntry(
      context,
      [&] {
        *profile = ChrelDisplayProfileOrSRGB(context, deviceName, rgbOnly);
      },
      [&] { *profile = nullptr; });
}

bool IsSystemCode(uint32_t code) {
  // The loop sees the literals as plain pointers, so each is cast back to the five-character array
  // ChrelFourCC is given elsewhere. An entry must therefore be exactly four characters and its
  // NUL.
  for (const char* c : {"sysC", "sysG", "sysI", "sysO", "sysP", "sysR"})
    if (code == ChrelFourCC(*reinterpret_cast<const char(*)[5]>(c)))
      return true;
  return false;
}

}  // namespace

uint32_t ChrelGetDisplayProfile(ChrelGlobals* context, ChrelProfile** profile) {
  return DisplayEntry(context, profile, nullptr, true);
}

uint32_t ChrelGetDisplayDeviceProfile(ChrelGlobals* context,
                                      ChrelProfile** profile,
                                      const char* deviceName) {
  return DisplayEntry(context, profile, deviceName, false);
}

uint32_t ChrelGetDisplayDeviceProfileEx(ChrelGlobals* context,
                                        ChrelProfile** profile,
                                        const char* deviceName) {
  return DisplayEntry(context, profile, deviceName, false);
}

uint32_t ChrelGetStandardProfile(ChrelGlobals* context, ChrelProfile** profile,
                                 uint32_t code) {
  if (!profile) return kChrelBadParameter;
  *profile = nullptr;
  return ChrelEntry(
      context,
      [&] {
        if (code == ChrelFourCC("mRGB")) {
          // This nested entry point takes the same lock again, which works because the mutex is
          // recursive. It returns a status instead of throwing, so a failure is thrown anew to
          // reach the outer reset and come back as the same code.
          const uint32_t status = ChrelGetDisplayProfile(context, profile);
          if (status != kChrelOK) ThrowChrelException(status);
          return;
        }
        if (code == ChrelFourCC("wCMY") || code == ChrelFourCC("wGry") ||
            code == ChrelFourCC("wRGB"))
          ThrowChrelException(kChrelBadParameter);
        *profile = IsSystemCode(code) ? ChrelGetSystemProfile(context, code)
                                      : ChrelGetBuiltinProfile(context, code);
        if (!*profile) ThrowChrelException(kChrelNoStandardProfile);
      },
      [&] { *profile = nullptr; });
}

}  // namespace chrel
