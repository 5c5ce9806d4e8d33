// The framework's one access to the visual-styles library: the library is
// loaded at run time, once per process and only on systems that have visual
// styles, and its entry points are kept here, each null when the library or
// that entry point is missing. Nothing links against the library, so the
// program runs unchanged without it. UI thread only; not locked.
#pragma once

#include "platform/ui/visual_styles.h"

namespace Ormund {

class CThemeLibrary {
 public:
  // Loads the library and looks the entry points up.
  CThemeLibrary();
  CThemeLibrary(const CThemeLibrary&) = delete;
  CThemeLibrary& operator=(const CThemeLibrary&) = delete;
  // Frees the library (once).
  ~CThemeLibrary();

  platform::theme_procs::IsAppThemed fIsAppThemed = nullptr;
  platform::theme_procs::OpenThemeData fOpenThemeData = nullptr;
  platform::theme_procs::CloseThemeData fCloseThemeData = nullptr;
  platform::theme_procs::GetWindowTheme fGetWindowTheme = nullptr;
  platform::theme_procs::DrawThemeBackground fDrawThemeBackground = nullptr;
  // Kept for completeness; the framework does not call these three.
  platform::theme_procs::GetThemePartSize fGetThemePartSize = nullptr;
  platform::theme_procs::GetThemeBackgroundContentRect fGetThemeBackgroundContentRect = nullptr;
  platform::theme_procs::GetThemeBackgroundExtent fGetThemeBackgroundExtent = nullptr;
  platform::theme_procs::GetThemeColor fGetThemeColor = nullptr;
  platform::VisualStylesModule fModule;
};

// The library's record, or null. The first call decides for the process:
// only on a system with visual styles is the record made; later calls
// answer what was decided then.
CThemeLibrary* GetThemeLibrary();

// Frees the record and forgets the decision, so that the next
// GetThemeLibrary decides again: the exit-time teardown, and what lets a
// test put another library or system in place.
void ReleaseThemeLibrary();

// The library is loaded and says the application is themed.
bool IsApplicationThemed();

}  // namespace Ormund
