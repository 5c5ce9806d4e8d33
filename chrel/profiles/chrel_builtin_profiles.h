// The built-in profiles the engine hands out by four-character code: the
// stored ones are memory profiles over constant bytes (never copied, so
// asking twice gives the same live object); the video codes are made on
// request. Also the two code lists the profile database adds, the built-in
// Lab, flat and PCS XYZ profiles by name, and the test for the context's
// reference (flat) XYZ profile.
#pragma once

#include <cstdint>

namespace chrel {

class ChrelGlobals;
class ChrelProfile;

// One reference for the caller; null for a code without a built-in profile.
[[nodiscard]] ChrelProfile* ChrelGetBuiltinProfile(ChrelGlobals* context,
                                                   uint32_t code);

// 'LD50' (8-bit tables) or its 16-bit form.
[[nodiscard]] ChrelProfile* ChrelLabD50Profile(ChrelGlobals* context,
                                               bool sixteenBit);
[[nodiscard]] ChrelProfile* ChrelBuiltinFlatXYZProfile(ChrelGlobals* context);
[[nodiscard]] ChrelProfile* ChrelBuiltinPCSXYZProfile(ChrelGlobals* context);
// The stored profiles without a code.
[[nodiscard]] ChrelProfile* ChrelSYCC16Profile(ChrelGlobals* context);
[[nodiscard]] ChrelProfile* ChrelSecondESYCC8Profile(ChrelGlobals* context);

// The system default profiles ('sysC', 'sysG', 'sysI', 'sysO', 'sysP',
// 'sysR'): none is ever known, so always null.
[[nodiscard]] ChrelProfile* ChrelGetSystemProfile(ChrelGlobals* context,
                                                  uint32_t code);

// The code lists of the profile database: the first (12 codes) is added
// as recommended, the second (5) without.
enum class ChrelBuiltinList { kRecommended, kOthers };
[[nodiscard]] uint32_t ChrelBuiltinCodeCount(ChrelBuiltinList list);
// 'parm' past the count.
[[nodiscard]] uint32_t ChrelBuiltinCodeAt(ChrelBuiltinList list,
                                          uint32_t index);

// The content checksum of the built-in flat XYZ profile (kept in the
// context), and whether a profile is that profile's XYZ.
[[nodiscard]] uint32_t ChrelFlatXYZChecksum(ChrelGlobals* context);
[[nodiscard]] bool ChrelIsReferenceXYZ(ChrelGlobals* context,
                                       ChrelProfile* profile);

}  // namespace chrel
