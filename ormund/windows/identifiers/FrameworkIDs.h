// The framework's own interned identifiers: commands, menus, message kinds,
// alert results and the fixed parts of composite panes. All are interned
// while globals are constructed, so their numbers depend only on the order
// in which names are first seen; code compares them, never their values.
#pragma once

#include "ormund/core/CObjID.h"

namespace Ormund {

// The number of identifiers a tab range reserves.
inline constexpr uint32_t kTabRangeSize = 100;

struct CFrameworkIDs {
  CFrameworkIDs();

  // Window parts and window tracking.
  CObjID fCloseBox, fSizeBox;
  CObjID fWindowMove, fWindowResize;
  CObjID fPopupClosed;
  // Alert results and fields.
  CObjID fAlertOk, fAlertCancel, fAlertOther, fAlertOther2, fAlertPrompt, fAlertDNSA;
  // Standard top-level menus.
  CMenuID fMenuApple, fMenuFile, fMenuEdit, fMenuView, fMenuWindow, fMenuHelp;
  CCommandID fAppleItems;
  // Standard commands.
  CCommandID fAbout, fHelp, fNew, fOpen, fClose, fSave, fSaveAs, fSaveCopyAs, fRevert, fPrint,
      fPageSetup, fQuit, fPreferences;
  CCommandID fUndo, fRedo, fUndoRedo, fStepBackward, fStepForward;
  CCommandID fCut, fCopy, fPaste, fClear, fSelectAll, fSelectNone;
  // Keyboard message kinds.
  CObjID fKeyDown, fKeyUp, fKeyChar, fKeyDeadChar, fSysKeyDown, fSysKeyUp, fSysKeyChar,
      fSysKeyDeadChar;
  // Mouse message kinds (the buttons are the core's mouse-button IDs).
  CObjID fMouseDown, fMouseUp, fMouseMoved;
  // Pane parts.
  CObjID fDisposePane, fSheetEditField, fSizeBoxBegin, fSizeBoxEnd, fMDIPane;
  CObjID fZoomIncButton, fZoomDecButton, fZoomProgressZoom, fZoomProgressProgress;
  CObjID fPopupSliderPopup, fSliderPopupSlider;
  CObjID fEditSliderEdit, fEditSliderSlider, fEditPopupSliderEdit, fEditPopupSliderPopup;
  CObjID fComboEdit, fComboPopdown, fComboPopdownScroller, fComboPopdownSheet;
  CObjID fScrollerHorizontalBar, fScrollerVerticalBar, fScrollerSizeBox;
  CObjID fDefaultToolSet;
  // First numbers of the three tab ranges; index i is first + i.
  CObjID fTabPane, fTabDock, fTabStack;
  CObjID fDefaultOk, fDefaultCancel;
};

// Made on first use, and at the latest while globals are constructed.
const CFrameworkIDs& FrameworkIDs();

// Index i of a tab range (its first number plus i).
CObjID TabRangeID(CObjID first, uint32_t index);

}  // namespace Ormund
