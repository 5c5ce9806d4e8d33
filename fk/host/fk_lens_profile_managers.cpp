/*
 * Guards the start and stop order of the lens-profile managers with one flag in their shared base,
 * and creates each manager on first request.
 */
#include "fk/host/fk_lens_profile_managers.h"

#include <string>

#include "dng/base/dng_exceptions.h"

void fk_lens_profile_manager_base::Initialize() {
  if (fInitialized) {
    const std::string text =
        std::string(fName) + "::Initialize called more than once in row!";
    ThrowProgramError(text.c_str());
  }
  fInitialized = true;
}

void fk_lens_profile_manager_base::Terminate() {
  if (!fInitialized) {
    const std::string text =
        std::string(fName) + "::Terminate called without initialization!";
    ThrowProgramError(text.c_str());
  }
  // Clearing the flag lets a later Initialize succeed, so start and stop can alternate.
  fInitialized = false;
}

fk_lens_profile_manager& LensProfileManager() {
  static fk_lens_profile_manager manager;
  return manager;
}

fk_lens_profile_default_manager& LensProfileDefaultManager() {
  static fk_lens_profile_default_manager manager;
  return manager;
}
