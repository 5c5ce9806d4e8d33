/*
 * Points the window layer's three callback slots at the tracker, MDI pane and popup code, and
 * clears them by storing an empty table and two null pointers.
 */
#include "ormund/windows/startup/WindowLayerHooks.h"

#include "ormund/windows/mdi/CMDIPane.h"
#include "ormund/windows/popups/CPopup.h"
#include "ormund/windows/tracking/CTracker.h"
#include "ormund/windows/window/WindowMessageState.h"

namespace Ormund {

void InstallWindowLayerHooks() {
  SetWindowTrackerHooks(CTracker::WindowHooks());
  SetMdiClientNotifier(&CMDIPane::NotifyClient);
  SetPopupCloser(&CPopup::CloseForWindowLayer);
}

void RemoveWindowLayerHooks() {
  SetWindowTrackerHooks(CWindowTrackerHooks());
  SetMdiClientNotifier(nullptr);
  SetPopupCloser(nullptr);
}

}  // namespace Ormund
