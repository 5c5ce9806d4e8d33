// DrawFrameControl: the classic look of the small framed parts that
// controls are made of, drawn with the system colours: push buttons, check
// boxes and radio buttons, caption buttons, menu marks, scroll arrows, the
// combo box's button and the size grip. Pushed parts sink, inactive ones
// draw their marks grey, flat ones lose their 3-D edge. UI thread only.
#pragma once

#include <cstdint>

#include "platform/ui/gdi.h"
#include "platform/ui/geometry.h"

namespace platform {

// Kinds.
inline constexpr uint32_t kDfcCaption = 1;
inline constexpr uint32_t kDfcMenu = 2;
inline constexpr uint32_t kDfcScroll = 3;
inline constexpr uint32_t kDfcButton = 4;

// Parts, by kind.
inline constexpr uint32_t kDfcsCaptionClose = 0x0;
inline constexpr uint32_t kDfcsCaptionMin = 0x1;
inline constexpr uint32_t kDfcsCaptionMax = 0x2;
inline constexpr uint32_t kDfcsCaptionRestore = 0x3;
inline constexpr uint32_t kDfcsMenuArrow = 0x0;
inline constexpr uint32_t kDfcsMenuCheck = 0x1;
inline constexpr uint32_t kDfcsMenuBullet = 0x2;
inline constexpr uint32_t kDfcsScrollUp = 0x0;
inline constexpr uint32_t kDfcsScrollDown = 0x1;
inline constexpr uint32_t kDfcsScrollLeft = 0x2;
inline constexpr uint32_t kDfcsScrollRight = 0x3;
inline constexpr uint32_t kDfcsScrollComboBox = 0x5;
inline constexpr uint32_t kDfcsScrollSizeGrip = 0x8;
inline constexpr uint32_t kDfcsButtonCheck = 0x0;
inline constexpr uint32_t kDfcsButtonRadio = 0x4;
// A check box whose check, when checked, shows grey on a grey box: the
// third state.
inline constexpr uint32_t kDfcsButton3State = 0x8;
inline constexpr uint32_t kDfcsButtonPush = 0x10;

// States.
inline constexpr uint32_t kDfcsInactive = 0x100;
inline constexpr uint32_t kDfcsPushed = 0x200;
inline constexpr uint32_t kDfcsChecked = 0x400;
inline constexpr uint32_t kDfcsTransparent = 0x800;
inline constexpr uint32_t kDfcsHot = 0x1000;
inline constexpr uint32_t kDfcsAdjustRect = 0x2000;
inline constexpr uint32_t kDfcsFlat = 0x4000;
inline constexpr uint32_t kDfcsMono = 0x8000;

// False for a kind or part we do not know (nothing drawn). With
// kDfcsAdjustRect a push button's rectangle comes back without its edge.
bool DrawFrameControl(DcHandle dc, Rect* rect, uint32_t kind, uint32_t state);

}  // namespace platform
