// Writing the recipe as a DNG camera profile file, the one step of the
// Export Profile command that other code (and the tests) call on its own.
// The commands themselves are PApplication's: export, the base-profile
// choice, copying and clearing colour adjustments.
#pragma once

#include <string>

#include "ormund/core/CString.h"

namespace Project {

class PImageDocument;

// Makes the camera profile from the recipe (named `fallbackName` when the
// recipe's profile name is blank) and writes it to `path` whole
// (SaveFileWhole): a failure leaves no file behind and keeps a profile
// already there. Throws on failure (DamagedFileError when the old profile
// could not be put back).
void WriteCameraProfile(const Ormund::CString& path,
                        const std::string& fallbackName,
                        PImageDocument* document);

}  // namespace Project
