// The makers of the stored built-in profiles: each key's complete ICC
// bytes, built on the engine's own profile writer with a fixed date so that
// every run gives the same bytes. The program does not call them: the tool
// tools/make_builtin_profiles writes their output into
// chrel_builtin_data.cpp, and a test checks the two still agree.
#pragma once

#include <cstdint>

#include "chrel/profiles/chrel_profile_writer.h"

namespace chrel {

class ChrelGlobals;

// The keys of the stored profiles, in storage order: the built-in codes
// with stored bytes, then the three that have no code of their own
// (kChrelKeyLab16, kChrelKeySYCC16, kChrelKeyESYCC8Second).
[[nodiscard]] uint32_t ChrelStoredProfileKeyCount();
[[nodiscard]] uint32_t ChrelStoredProfileKeyAt(uint32_t index);

// 'parm' for a key that is not stored.
[[nodiscard]] ChrelProfileBytes ChrelMakeStoredProfile(ChrelGlobals* context,
                                                       uint32_t key);

}  // namespace chrel
