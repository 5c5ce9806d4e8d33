// A small kit of controls that our own dialogs are built from, and that
// stand-ins for the system's controls may reuse: push buttons ("Button"),
// labels ("Static"), one-line edit fields ("Edit") and lists ("ListBox"),
// each a window class answering the usual control messages and telling its
// parent through WM_COMMAND notifications (the control's identifier in the
// low word, the notification in the high word, the control in lParam).
// They draw with the system colours and the default GUI font, and show
// mnemonics and focus as the window's keyboard cues say. UI thread only.
#pragma once

#include <cstdint>

#include "platform/ui/handles.h"

namespace platform {

inline constexpr char16_t kButtonClass[] = u"Button";
inline constexpr char16_t kStaticClass[] = u"Static";
inline constexpr char16_t kEditClass[] = u"Edit";
inline constexpr char16_t kListBoxClass[] = u"ListBox";

inline constexpr uint32_t kWmSetFont = 0x0030;
inline constexpr uint32_t kWmGetFont = 0x0031;
inline constexpr uint32_t kWmGetDlgCode = 0x0087;

// WM_GETDLGCODE answers: what a control wants of the dialog's keys.
inline constexpr uint32_t kDlgcWantArrows = 0x0001;
inline constexpr uint32_t kDlgcWantTab = 0x0002;
inline constexpr uint32_t kDlgcWantAllKeys = 0x0004;
inline constexpr uint32_t kDlgcHasSetSel = 0x0008;
inline constexpr uint32_t kDlgcDefPushButton = 0x0010;
inline constexpr uint32_t kDlgcUndefPushButton = 0x0020;
inline constexpr uint32_t kDlgcWantChars = 0x0080;
inline constexpr uint32_t kDlgcStatic = 0x0100;
inline constexpr uint32_t kDlgcButton = 0x2000;

inline constexpr uint32_t kWsTabStop = 0x00010000;
inline constexpr uint32_t kWsGroup = 0x00020000;

// Buttons.
inline constexpr uint32_t kBsPushButton = 0x0;
inline constexpr uint32_t kBsDefPushButton = 0x1;
inline constexpr uint32_t kBmGetState = 0x00F2;
inline constexpr uint32_t kBmSetState = 0x00F3;
inline constexpr uint32_t kBmSetStyle = 0x00F4;
inline constexpr uint32_t kBmClick = 0x00F5;
inline constexpr uint32_t kBstPushed = 0x0004;
inline constexpr uint32_t kBstFocus = 0x0008;
inline constexpr uint16_t kBnClicked = 0;

// Labels.
inline constexpr uint32_t kSsLeft = 0x0;
inline constexpr uint32_t kSsCenter = 0x1;
inline constexpr uint32_t kSsRight = 0x2;
inline constexpr uint32_t kSsNoPrefix = 0x80;

// Edit fields.
inline constexpr uint32_t kEmGetSel = 0x00B0;
inline constexpr uint32_t kEmSetSel = 0x00B1;
inline constexpr uint32_t kEmReplaceSel = 0x00C2;
inline constexpr uint32_t kEmLimitText = 0x00C5;
inline constexpr uint16_t kEnChange = 0x0300;

// Lists.
inline constexpr uint32_t kLbsNotify = 0x0001;
inline constexpr uint32_t kLbAddString = 0x0180;
inline constexpr uint32_t kLbInsertString = 0x0181;
inline constexpr uint32_t kLbDeleteString = 0x0182;
inline constexpr uint32_t kLbResetContent = 0x0184;
inline constexpr uint32_t kLbSetCurSel = 0x0186;
inline constexpr uint32_t kLbGetCurSel = 0x0188;
inline constexpr uint32_t kLbGetText = 0x0189;
inline constexpr uint32_t kLbGetTextLen = 0x018A;
inline constexpr uint32_t kLbGetCount = 0x018B;
inline constexpr uint32_t kLbGetTopIndex = 0x018E;
inline constexpr uint32_t kLbSetTopIndex = 0x0197;
inline constexpr uint32_t kLbGetItemData = 0x0199;
inline constexpr uint32_t kLbSetItemData = 0x019A;
inline constexpr uint32_t kLbGetItemHeight = 0x01A1;
inline constexpr uint32_t kLbFindStringExact = 0x01A2;
inline constexpr int32_t kLbErr = -1;
inline constexpr uint16_t kLbnSelChange = 1;
inline constexpr uint16_t kLbnDblClk = 2;

inline constexpr int32_t kListItemHeight = 16;

// Registers the kit's classes, these four and the scroll bars, combo
// boxes and tooltips of their own headers (again after a reset of the
// window layer); false when one cannot be registered.
bool RegisterWidgetClasses();

}  // namespace platform
