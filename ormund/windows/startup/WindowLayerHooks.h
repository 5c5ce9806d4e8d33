// The tables through which the window's message handlers (window/) reach
// the mouse tracker, the MDI client pane and the popups, which live in the
// folders above it (window/WindowMessageState.h). InitializeFramework fills
// them and TerminateFramework empties them; in between nothing else
// writes them.
#pragma once

namespace Ormund {

void InstallWindowLayerHooks();
void RemoveWindowLayerHooks();

}  // namespace Ormund
