/*
 * Builds one constant set of object IDs from fixed path strings and shares it with the whole
 * process through FrameworkIDs. The set is made on the first call, and the reference at the end of
 * the file makes sure that such a call happens during static initialization at the latest.
 * TabRangeID then derives further IDs by number from the first ID of a tab range, without needing
 * a string for each.
 */
#include "ormund/windows/identifiers/FrameworkIDs.h"

namespace Ormund {

// The strings are the identities, so any code that builds an ID from text must spell it exactly as
// here, including the mix of upper-case and lower-case first parts. The members are constructed in
// the order the class declares them, whatever the order of this list. The three tab entries also
// pass kTabRangeSize, as they are the starts of ranges rather than single IDs.
CFrameworkIDs::CFrameworkIDs()
    : fCloseBox("Ormund/Window/CloseBox"),
      fSizeBox("Ormund/Window/SizeBox"),
      fWindowMove("Ormund/Message/WindowMove"),
      fWindowResize("Ormund/Message/WindowResize"),
      fPopupClosed("Ormund/Message/PopupClosed"),
      fAlertOk("Ormund/Alert/Ok"),
      fAlertCancel("Ormund/Alert/Cancel"),
      fAlertOther("Ormund/Alert/Other"),
      fAlertOther2("Ormund/Alert/Other2"),
      fAlertPrompt("Ormund/Alert/Prompt"),
      fAlertDNSA("Ormund/Alert/DNSA"),
      fMenuApple("ormund/menu/apple"),
      fMenuFile("ormund/menu/file"),
      fMenuEdit("ormund/menu/edit"),
      fMenuView("ormund/menu/view"),
      fMenuWindow("ormund/menu/window"),
      fMenuHelp("ormund/menu/help"),
      fAppleItems("ormund/item/appleItems"),
      fAbout("ormund/command/about"),
      fHelp("ormund/command/help"),
      fNew("ormund/command/new"),
      fOpen("ormund/command/open"),
      fClose("ormund/command/close"),
      fSave("ormund/command/save"),
      fSaveAs("ormund/command/saveAs"),
      fSaveCopyAs("ormund/command/saveCopyAs"),
      fRevert("ormund/command/revert"),
      fPrint("ormund/command/print"),
      fPageSetup("ormund/command/pageSetup"),
      fQuit("ormund/command/quit"),
      fPreferences("ormund/command/preferences"),
      fUndo("ormund/command/undo"),
      fRedo("ormund/command/redo"),
      fUndoRedo("ormund/command/undoRedo"),
      fStepBackward("ormund/command/stepBackward"),
      fStepForward("ormund/command/stepForward"),
      fCut("ormund/command/cut"),
      fCopy("ormund/command/copy"),
      fPaste("ormund/command/paste"),
      fClear("ormund/command/clear"),
      fSelectAll("ormund/command/selectAll"),
      fSelectNone("ormund/command/selectNone"),
      fKeyDown("Ormund/Message/KeyDown"),
      fKeyUp("Ormund/Message/KeyUp"),
      fKeyChar("Ormund/Message/KeyChar"),
      fKeyDeadChar("Ormund/Message/KeyDeadChar"),
      fSysKeyDown("Ormund/Message/SysKeyDown"),
      fSysKeyUp("Ormund/Message/SysKeyUp"),
      fSysKeyChar("Ormund/Message/SysKeyChar"),
      fSysKeyDeadChar("Ormund/Message/SysKeyDeadChar"),
      fMouseDown("Ormund/Message/MouseDown"),
      fMouseUp("Ormund/Message/MouseUp"),
      fMouseMoved("Ormund/Message/MouseMoved"),
      fDisposePane("Ormund/Message/DisposePane"),
      fSheetEditField("Ormund/Sheet/EditField"),
      fSizeBoxBegin("ormund/message/sizeBoxBegin"),
      fSizeBoxEnd("ormund/message/sizeBoxEnd"),
      fMDIPane("Ormund/MDIFrame/MDIPane"),
      fZoomIncButton("Ormund/ZoomPanel/IncButton"),
      fZoomDecButton("Ormund/ZoomPanel/DecButton"),
      fZoomProgressZoom("Ormund/ZoomProgressCombo/Zoom"),
      fZoomProgressProgress("Ormund/ZoomProgressCombo/Progress"),
      fPopupSliderPopup("ormund/popupSlider/popup"),
      fSliderPopupSlider("ormund/sliderPopup/slider"),
      fEditSliderEdit("ormund/editSlider/edit"),
      fEditSliderSlider("ormund/editSlider/slider"),
      fEditPopupSliderEdit("ormund/editPopupSlider/edit"),
      fEditPopupSliderPopup("ormund/editPopupSlider/popup"),
      fComboEdit("Ormund/ComboBox/Edit"),
      fComboPopdown("Ormund/ComboBox/Popdown"),
      fComboPopdownScroller("Ormund/ComboPopdown/Scroller"),
      fComboPopdownSheet("Ormund/ComboPopdown/Sheet"),
      fScrollerHorizontalBar("Ormund/Scroller/HorizontalBar"),
      fScrollerVerticalBar("Ormund/Scroller/VerticalBar"),
      fScrollerSizeBox("Ormund/Scroller/SizeBox"),
      fDefaultToolSet("ormund/tool/set/default"),
      fTabPane("ormund/tab/pane", kTabRangeSize, 0),
      fTabDock("ormund/tab/dock", kTabRangeSize, 0),
      fTabStack("ormund/tab/stack", kTabRangeSize, 0),
      fDefaultOk("ormund/default/ok"),
      fDefaultCancel("ormund/default/cancel") {}

const CFrameworkIDs& FrameworkIDs() {
  // A local static is constructed when control first reaches it, so an initializer in another unit
  // that calls this early still gets a complete set. The language also guarantees a single
  // construction if threads race here. Callers may keep the reference until static objects are
  // destroyed at exit.
  static const CFrameworkIDs ids;
  return ids;
}

CObjID TabRangeID(CObjID first, uint32_t index) {
  // Index 0 gives the first ID itself; if its number were 100, index 3 would give 103. The index
  // is not checked here, so callers keep it below kTabRangeSize to stay within the range.
  return CObjID::FromNumber(first.GetNumber() + index);
}

namespace {
// Interns the whole vocabulary before main, in this unit's order.
[[maybe_unused]] const CFrameworkIDs& gInternedAtStart = FrameworkIDs();
}  // namespace

}  // namespace Ormund
