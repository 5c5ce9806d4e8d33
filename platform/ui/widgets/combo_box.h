// Combo boxes ("ComboBox"): a closed field with a button and a list that
// drops under it (above it when the screen has no room below) as a topmost
// popup that never takes activation, as many rows high as the height the
// box was made (or later sized) with allows, with a scroll bar when the
// items need more. Two forms: a drop-down list (CBS_DROPDOWNLIST, the
// field shows the selected item) and an editable box (CBS_DROPDOWN, the
// field is an "Edit" child). Items keep a pointer-sized data word; with
// CBS_OWNERDRAWFIXED the parent draws the rows and the field
// (WM_DRAWITEM with a DrawItemStruct, lParam pointing at it).
//
// The parent hears, through WM_COMMAND, CBN_SETFOCUS and CBN_KILLFOCUS;
// CBN_DROPDOWN before the list shows (then the box is sent
// WM_CTLCOLORLISTBOX with the list in lParam, which it passes to its
// parent, and either may still move the list); CBN_SELCHANGE for every
// move of the highlight (the highlight is the selection while the list is
// down); CBN_SELENDOK then CBN_CLOSEUP when the user takes the highlighted
// item (a click on a row, Enter, F4 or Alt+Up, a click on the field);
// CBN_SELENDCANCEL then CBN_CLOSEUP on Escape, a click anywhere else (that
// click goes no further) or the focus leaving; the highlight stays the
// selection either way. On a closed drop-down list the arrow keys, Home,
// End, the page keys, the wheel and a letter move the selection with
// CBN_SELCHANGE then CBN_SELENDOK. F4 and Alt+Down drop the list (Down too
// with the extended interface). The editable form passes its edit field's
// changes on as CBN_EDITUPDATE then CBN_EDITCHANGE. UI thread only.
#pragma once

#include <cstdint>

#include "platform/ui/geometry.h"
#include "platform/ui/handles.h"
#include "platform/ui/window_messages.h"

namespace platform {

inline constexpr char16_t kComboBoxClass[] = u"ComboBox";

// Styles.
inline constexpr uint32_t kCbsDropDown = 0x2;
inline constexpr uint32_t kCbsDropDownList = 0x3;
inline constexpr uint32_t kCbsOwnerDrawFixed = 0x10;
inline constexpr uint32_t kCbsAutoHScroll = 0x40;
inline constexpr uint32_t kCbsHasStrings = 0x200;

// Messages.
inline constexpr uint32_t kCbGetEditSel = 0x0140;  // wParam uint32_t* start, lParam uint32_t* end
inline constexpr uint32_t kCbLimitText = 0x0141;
inline constexpr uint32_t kCbSetEditSel = 0x0142;  // lParam: start low word, end high word
inline constexpr uint32_t kCbAddString = 0x0143;
inline constexpr uint32_t kCbDeleteString = 0x0144;
inline constexpr uint32_t kCbGetCount = 0x0146;
inline constexpr uint32_t kCbGetCurSel = 0x0147;
inline constexpr uint32_t kCbGetLbText = 0x0148;
inline constexpr uint32_t kCbGetLbTextLen = 0x0149;
inline constexpr uint32_t kCbInsertString = 0x014A;  // wParam index, -1 the end
inline constexpr uint32_t kCbResetContent = 0x014B;
inline constexpr uint32_t kCbFindString = 0x014C;  // a prefix, after wParam (-1: all)
inline constexpr uint32_t kCbSetCurSel = 0x014E;
inline constexpr uint32_t kCbShowDropDown = 0x014F;
inline constexpr uint32_t kCbGetItemData = 0x0150;
inline constexpr uint32_t kCbSetItemData = 0x0151;
inline constexpr uint32_t kCbGetDroppedControlRect = 0x0152;  // lParam Rect*, screen
inline constexpr uint32_t kCbSetItemHeight = 0x0153;          // wParam -1: the field, else the rows
inline constexpr uint32_t kCbGetItemHeight = 0x0154;
inline constexpr uint32_t kCbSetExtendedUI = 0x0155;
inline constexpr uint32_t kCbGetExtendedUI = 0x0156;
inline constexpr uint32_t kCbGetDroppedState = 0x0157;
inline constexpr uint32_t kCbFindStringExact = 0x0158;  // ignoring case
inline constexpr uint32_t kCbGetDroppedWidth = 0x015F;
inline constexpr uint32_t kCbSetDroppedWidth = 0x0160;
inline constexpr LResult kCbOkay = 0;
inline constexpr LResult kCbErr = -1;
inline constexpr LResult kCbErrSpace = -2;

// Notifications.
inline constexpr uint16_t kCbnSelChange = 1;
inline constexpr uint16_t kCbnDblClk = 2;
inline constexpr uint16_t kCbnSetFocus = 3;
inline constexpr uint16_t kCbnKillFocus = 4;
inline constexpr uint16_t kCbnEditChange = 5;
inline constexpr uint16_t kCbnEditUpdate = 6;
inline constexpr uint16_t kCbnDropDown = 7;
inline constexpr uint16_t kCbnCloseUp = 8;
inline constexpr uint16_t kCbnSelEndOk = 9;
inline constexpr uint16_t kCbnSelEndCancel = 10;

// Owner drawing.
inline constexpr uint32_t kOdtComboBox = 3;
inline constexpr uint32_t kOdaDrawEntire = 0x1;
inline constexpr uint32_t kOdsSelected = 0x1;
inline constexpr uint32_t kOdsDisabled = 0x4;
inline constexpr uint32_t kOdsFocus = 0x10;
inline constexpr uint32_t kOdsComboBoxEdit = 0x1000;

struct DrawItemStruct {
  uint32_t ctlType = 0;
  uint32_t ctlId = 0;
  int32_t itemId = -1;  // -1: the field with nothing selected
  uint32_t itemAction = 0;
  uint32_t itemState = 0;
  WindowHandle hwndItem;  // the combo box
  DcHandle hDC;
  Rect rcItem;  // in the DC's coordinates
  intptr_t itemData = 0;
};

// WM_MEASUREITEM, sent to the parent of an owner-drawn box when it is made
// (item -1 for the field, 0 for the rows), filled in with the defaults.
struct MeasureItemStruct {
  uint32_t ctlType = 0;
  uint32_t ctlId = 0;
  int32_t itemId = 0;
  uint32_t itemWidth = 0;
  uint32_t itemHeight = 0;
  intptr_t itemData = 0;
};

struct ComboBoxInfo {
  Rect item;    // the field's inside, client coordinates
  Rect button;  // client coordinates
  bool dropped = false;
  WindowHandle combo;
  WindowHandle edit;  // the editable form's field
  WindowHandle list;  // the popup list
};
bool GetComboBoxInfo(WindowHandle combo, ComboBoxInfo* info);

namespace widgets_detail {
bool RegisterComboBoxClass();
}  // namespace widgets_detail

}  // namespace platform
