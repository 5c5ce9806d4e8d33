// The edit field's vocabulary ("Edit", registered with the widget kit):
// its styles, the messages it answers beyond the ones every window knows,
// and the notifications it sends its parent through WM_COMMAND. A field
// holds one line, or several with ES_MULTILINE (word-wrapped unless
// ES_AUTOHSCROLL); the window text is its text. UI thread only.
#pragma once

#include <cstdint>

#include "platform/ui/widgets/widgets.h"

namespace platform {

// Styles.
inline constexpr uint32_t kEsLeft = 0x0000;
inline constexpr uint32_t kEsCenter = 0x0001;
inline constexpr uint32_t kEsRight = 0x0002;
inline constexpr uint32_t kEsMultiLine = 0x0004;
inline constexpr uint32_t kEsPassword = 0x0020;
inline constexpr uint32_t kEsAutoVScroll = 0x0040;
inline constexpr uint32_t kEsAutoHScroll = 0x0080;
inline constexpr uint32_t kEsNoHideSel = 0x0100;
inline constexpr uint32_t kEsReadOnly = 0x0800;

// Messages every window answers, which fields give a meaning.
inline constexpr uint32_t kWmCut = 0x0300;
inline constexpr uint32_t kWmCopy = 0x0301;
inline constexpr uint32_t kWmPaste = 0x0302;
inline constexpr uint32_t kWmClear = 0x0303;
inline constexpr uint32_t kWmUndo = 0x0304;

// Field messages (kEmGetSel, kEmSetSel, kEmReplaceSel and kEmLimitText are
// in widgets.h).
inline constexpr uint32_t kEmGetRect = 0x00B2;
inline constexpr uint32_t kEmSetRect = 0x00B3;
inline constexpr uint32_t kEmSetRectNp = 0x00B4;
inline constexpr uint32_t kEmScrollCaret = 0x00B7;
inline constexpr uint32_t kEmGetModify = 0x00B8;
inline constexpr uint32_t kEmSetModify = 0x00B9;
inline constexpr uint32_t kEmGetLineCount = 0x00BA;
inline constexpr uint32_t kEmLineIndex = 0x00BB;
inline constexpr uint32_t kEmLineLength = 0x00C1;
inline constexpr uint32_t kEmCanUndo = 0x00C6;
inline constexpr uint32_t kEmUndo = 0x00C7;
inline constexpr uint32_t kEmLineFromChar = 0x00C9;
inline constexpr uint32_t kEmSetPasswordChar = 0x00CC;
inline constexpr uint32_t kEmEmptyUndoBuffer = 0x00CD;
inline constexpr uint32_t kEmGetFirstVisibleLine = 0x00CE;
inline constexpr uint32_t kEmSetReadOnly = 0x00CF;
inline constexpr uint32_t kEmGetPasswordChar = 0x00D2;
inline constexpr uint32_t kEmSetMargins = 0x00D3;
inline constexpr uint32_t kEmGetMargins = 0x00D4;
inline constexpr uint32_t kEmGetLimitText = 0x00D5;

// EM_SETMARGINS: which margins the low and high words of lParam set.
inline constexpr uint32_t kEcLeftMargin = 0x0001;
inline constexpr uint32_t kEcRightMargin = 0x0002;

// Notifications (kEnChange is in widgets.h).
inline constexpr uint16_t kEnSetFocus = 0x0100;
inline constexpr uint16_t kEnKillFocus = 0x0200;

// What the field shows for each character of a password.
inline constexpr char16_t kPasswordBullet = u'\u25CF';

}  // namespace platform
