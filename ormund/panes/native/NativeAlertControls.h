// The alert window's controls as native panes: push buttons, the
// don't-show-again check box, the prompt field and static texts. Installed
// at start-up so every alert the framework shows uses them.
#pragma once

namespace Ormund {

// Makes the window layer's alert use the native controls.
void InstallNativeAlertControls();

}  // namespace Ormund
