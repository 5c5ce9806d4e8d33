/*
 * Loads the visual-styles library on the first GetThemeLibrary call and keeps its entry points in
 * one record for the process. gDecided and gLibrary hold the outcome, and Instance owns the record
 * itself. ReleaseThemeLibrary clears all three, so a pointer obtained before it must not be used
 * afterwards.
 */
#include "ormund/drawing/visual/CThemeLibrary.h"

#include <memory>

#include "ormund/drawing/visual/SystemVersion.h"

namespace Ormund {

namespace {

// Kept apart from gLibrary because a null gLibrary is also a settled answer: without the flag, an
// older system would be asked again on every call.
bool gDecided = false;
CThemeLibrary* gLibrary = nullptr;

// The record outlives everything that draws; freed at exit.
std::unique_ptr<CThemeLibrary>& Instance() {
  static std::unique_ptr<CThemeLibrary> instance;
  return instance;
}

}  // namespace

CThemeLibrary::CThemeLibrary() {
  // This layer has no activation context to put around the load.
  fModule = platform::LoadVisualStylesLibrary(platform::kVisualStylesLibraryName);
  // A failed load still leaves a record, with null entry points, so callers must test the entry
  // they need as well as the record.
  if (!fModule) return;
  using namespace platform::theme_procs;
  using platform::GetVisualStylesEntry;
  fIsAppThemed = GetVisualStylesEntry<IsAppThemed>(fModule, "IsAppThemed");
  fOpenThemeData = GetVisualStylesEntry<OpenThemeData>(fModule, "OpenThemeData");
  fCloseThemeData = GetVisualStylesEntry<CloseThemeData>(fModule, "CloseThemeData");
  fGetWindowTheme = GetVisualStylesEntry<GetWindowTheme>(fModule, "GetWindowTheme");
  fDrawThemeBackground = GetVisualStylesEntry<DrawThemeBackground>(fModule, "DrawThemeBackground");
  fGetThemePartSize = GetVisualStylesEntry<GetThemePartSize>(fModule, "GetThemePartSize");
  fGetThemeBackgroundContentRect =
      GetVisualStylesEntry<GetThemeBackgroundContentRect>(fModule, "GetThemeBackgroundContentRect");
  fGetThemeBackgroundExtent =
      GetVisualStylesEntry<GetThemeBackgroundExtent>(fModule, "GetThemeBackgroundExtent");
  fGetThemeColor = GetVisualStylesEntry<GetThemeColor>(fModule, "GetThemeColor");
}

CThemeLibrary::~CThemeLibrary() {
  if (fModule) (void)platform::FreeVisualStylesLibrary(fModule);
  fModule = {};
}

CThemeLibrary* GetThemeLibrary() {
  if (!gDecided) {
    gDecided = true;
    if (IsWindowsXPOrLater()) {
      std::unique_ptr<CThemeLibrary>& instance = Instance();
      if (!instance) instance = std::make_unique<CThemeLibrary>();
      gLibrary = instance.get();
    }
  }
  return gLibrary;
}

void ReleaseThemeLibrary() {
  Instance().reset();
  gLibrary = nullptr;
  gDecided = false;
}

bool IsApplicationThemed() {
  const CThemeLibrary* library = GetThemeLibrary();
  // The record can exist without a module or without this entry, so each is tested before the
  // call.
  return library && library->fModule && library->fIsAppThemed && library->fIsAppThemed() != 0;
}

}  // namespace Ormund
