// What our own modal dialogs share: the dialog keys (Tab and Shift+Tab
// between the controls that take the tab, the arrows between buttons,
// Enter for the focused or default button, Escape for IDCANCEL, a
// control's mnemonic, with Alt or, where the focused control takes no
// characters, alone) and the modal loop that runs while a dialog is up,
// its owner disabled. UI thread only.
#pragma once

#include <cstdint>

#include "platform/ui/message_queue.h"
#include "platform/ui/windows.h"

namespace platform {

// The dialog's keys for a message of a window inside the dialog: handled
// (dispatched, or turned into a command) and true; false for a message of
// another window, which the caller dispatches.
bool IsDialogMessageW(WindowHandle dialog, const Msg& msg);
// The control that takes the focus after (or before) the given one, among
// the dialog's visible, enabled children with WS_TABSTOP; wraps around.
// Null when there is none.
[[nodiscard]] WindowHandle GetNextDlgTabItem(WindowHandle dialog, WindowHandle control,
                                             bool previous);

// The dialog's child with the identifier, or null.
[[nodiscard]] WindowHandle GetDlgItem(WindowHandle dialog, int32_t id);

// Shows the dialog centred on its owner (the owner's top-level window; the
// monitor when there is none), disables that owner, gives `focus` the focus
// and dispatches until `done` turns true or the dialog is gone. The owner
// is enabled and activated again before this returns, while the dialog
// still stands. A WM_QUIT ends the loop and is posted again.
void RunModalLoop(WindowHandle dialog, WindowHandle owner, WindowHandle focus, const bool& done);

// A dialog's WM_ACTIVATE: losing the activation it keeps the control that
// has the focus in *saved; activated again (back from another program, or
// from the owner it blocks) that control gets the focus back, where the
// default activation would give it to the dialog window itself. False when
// nothing is to be given back: the default activation then runs.
bool KeepDialogFocus(WindowHandle dialog, WParam activation, WindowHandle* saved);

// Centres a window on another's window rectangle (or on the work area of
// the primary monitor), kept on that monitor.
void CenterWindowOn(WindowHandle window, WindowHandle on);

}  // namespace platform
