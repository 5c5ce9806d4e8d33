// The button's vocabulary ("Button", registered with the widget kit): push
// buttons, check boxes (two or three states) and radio buttons, none of
// which changes its own check (the owner does, with BM_SETCHECK, when it
// hears BN_CLICKED); the labels that wrap; the notifications of a button
// with BS_NOTIFY. UI thread only.
#pragma once

#include <cstdint>

#include "platform/ui/widgets/widgets.h"

namespace platform {

// Styles: the kind in the low four bits (kBsPushButton, kBsDefPushButton
// are in widgets.h), then flags.
inline constexpr uint32_t kBsCheckBox = 0x0002;
inline constexpr uint32_t kBsRadioButton = 0x0004;
inline constexpr uint32_t kBs3State = 0x0005;
inline constexpr uint32_t kBsKindMask = 0x000F;
inline constexpr uint32_t kBsMultiLine = 0x2000;
inline constexpr uint32_t kBsNotify = 0x4000;

// Messages (kBmGetState, kBmSetState, kBmSetStyle and kBmClick are in
// widgets.h).
inline constexpr uint32_t kBmGetCheck = 0x00F0;
inline constexpr uint32_t kBmSetCheck = 0x00F1;

// WM_GETDLGCODE: a radio button (with kDlgcButton).
inline constexpr uint32_t kDlgcRadioButton = 0x0040;

// Check states.
inline constexpr uint32_t kBstUnchecked = 0;
inline constexpr uint32_t kBstChecked = 1;
inline constexpr uint32_t kBstIndeterminate = 2;

// Notifications (kBnClicked is in widgets.h); these two only with BS_NOTIFY.
inline constexpr uint16_t kBnSetFocus = 6;
inline constexpr uint16_t kBnKillFocus = 7;

}  // namespace platform
