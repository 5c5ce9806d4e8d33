// The window layer's vocabulary: message numbers, the message record, the
// parameter words and the packing of points and handles into them, with the
// numbers of the system the framework was written against, so that code
// reading wParam and lParam keeps its arithmetic. Handles travel in a
// parameter word as slot and generation, and come back out typed.
#pragma once

#include <cstdint>

#include "platform/ui/geometry.h"
#include "platform/ui/handles.h"

namespace platform {

using WParam = uintptr_t;
using LParam = intptr_t;
using LResult = intptr_t;

using WindowProc = LResult (*)(WindowHandle window, uint32_t message, WParam wParam, LParam lParam);

// Milliseconds of the tick source (64 bits: they do not wrap).
using MessageTime = uint64_t;

// Carries the same four values a WindowProc receives, plus when the message arose and where the
// cursor was.
struct Msg {
  WindowHandle hwnd;
  uint32_t message = 0;
  WParam wParam = 0;
  LParam lParam = 0;
  MessageTime time = 0;
  Point pt;  // the cursor, screen coordinates
};

// ---- Packing ----

[[nodiscard]] constexpr uint16_t LoWord(uintptr_t v) { return uint16_t(v & 0xFFFF); }
// Takes bits 16 to 31 and ignores anything above them, so a sign-extended LParam unpacks the same
// as a plain one.
[[nodiscard]] constexpr uint16_t HiWord(uintptr_t v) { return uint16_t((v >> 16) & 0xFFFF); }
// The step through int32_t sign-extends the packed word on 64-bit builds: lo 5 and hi -1 pack to
// 0xFFFF0005, which becomes -65531.
[[nodiscard]] constexpr LParam MakeLParam(int32_t lo, int32_t hi) {
  return LParam(int32_t(uint32_t(lo & 0xFFFF) | (uint32_t(hi & 0xFFFF) << 16)));
}
// Unlike MakeLParam this extends with zeros: the same 5 and -1 give 4294901765. Comparing the two
// results directly therefore fails when bit 31 is set.
[[nodiscard]] constexpr WParam MakeWParam(int32_t lo, int32_t hi) {
  return WParam(uint32_t(lo & 0xFFFF) | (uint32_t(hi & 0xFFFF) << 16));
}
// Points in a parameter are two signed 16-bit values.
[[nodiscard]] constexpr int32_t XFromLParam(LParam l) { return int16_t(LoWord(uintptr_t(l))); }
// The int16_t conversion brings the sign back, so 0xFFFF reads as -1. That matters on monitors
// left of or above the primary one, where coordinates are negative.
[[nodiscard]] constexpr int32_t YFromLParam(LParam l) { return int16_t(HiWord(uintptr_t(l))); }
// Coordinates outside -32768..32767 do not survive the trip: 40000 comes back as -25536.
[[nodiscard]] constexpr LParam PointToLParam(Point p) { return MakeLParam(p.x, p.y); }
// Signed, so a high word of 0xFF88 is -120, one notch in the opposite direction.
[[nodiscard]] constexpr int16_t WheelDelta(WParam w) { return int16_t(HiWord(w)); }

// Generation goes in the upper 32 bits and slot in the lower: slot 7 of generation 2 becomes
// 0x0000000200000007. Passing the word through a 32-bit variable would drop the generation.
template <HandleKind K>
[[nodiscard]] constexpr LParam HandleToParam(Handle<K> h) {
  return LParam((uint64_t(h.generation) << 32) | h.slot);
}
// Undoes HandleToParam. The kind is not part of the word, so K is the caller's claim and a wrong
// one goes unnoticed here.
template <HandleKind K>
[[nodiscard]] constexpr Handle<K> HandleFromParam(uintptr_t v) {
  return Handle<K>{uint32_t(uint64_t(v) & 0xFFFFFFFFu), uint32_t(uint64_t(v) >> 32)};
}
[[nodiscard]] constexpr WindowHandle WindowFromParam(uintptr_t v) {
  return HandleFromParam<HandleKind::kWindow>(v);
}

// ---- Messages ----

inline constexpr uint32_t kWmNull = 0x0000;
inline constexpr uint32_t kWmCreate = 0x0001;
inline constexpr uint32_t kWmDestroy = 0x0002;
inline constexpr uint32_t kWmMove = 0x0003;
inline constexpr uint32_t kWmSize = 0x0005;
inline constexpr uint32_t kWmActivate = 0x0006;
inline constexpr uint32_t kWmSetFocus = 0x0007;
inline constexpr uint32_t kWmKillFocus = 0x0008;
inline constexpr uint32_t kWmEnable = 0x000A;
inline constexpr uint32_t kWmSetText = 0x000C;
inline constexpr uint32_t kWmGetText = 0x000D;
inline constexpr uint32_t kWmGetTextLength = 0x000E;
// The paint code sends this with both parameters zero. The handler has to call BeginPaint or
// validate, since the update region otherwise stays and the window still counts as needing paint.
inline constexpr uint32_t kWmPaint = 0x000F;
inline constexpr uint32_t kWmClose = 0x0010;
inline constexpr uint32_t kWmQuit = 0x0012;
// wParam holds the DC, packed by HandleToParam. A nonzero answer means the background is done;
// after zero, BeginPaint leaves PaintStruct's erase set.
inline constexpr uint32_t kWmEraseBkgnd = 0x0014;
inline constexpr uint32_t kWmShowWindow = 0x0018;
inline constexpr uint32_t kWmActivateApp = 0x001C;
inline constexpr uint32_t kWmCancelMode = 0x001F;
inline constexpr uint32_t kWmSetCursor = 0x0020;
inline constexpr uint32_t kWmMouseActivate = 0x0021;
inline constexpr uint32_t kWmGetMinMaxInfo = 0x0024;
inline constexpr uint32_t kWmDrawItem = 0x002B;
inline constexpr uint32_t kWmMeasureItem = 0x002C;
inline constexpr uint32_t kWmWindowPosChanging = 0x0046;
inline constexpr uint32_t kWmWindowPosChanged = 0x0047;
inline constexpr uint32_t kWmNotify = 0x004E;
inline constexpr uint32_t kWmNotifyFormat = 0x0055;
inline constexpr uint32_t kWmDisplayChange = 0x007E;
// Comes before kWmCreate, and StatefulProc makes a control's state here, so the state already
// exists when kWmCreate arrives.
inline constexpr uint32_t kWmNcCreate = 0x0081;
// StatefulProc deletes the control's state at this message; a pointer kept from StateOf dangles
// afterwards.
inline constexpr uint32_t kWmNcDestroy = 0x0082;
inline constexpr uint32_t kWmNcCalcSize = 0x0083;
inline constexpr uint32_t kWmNcHitTest = 0x0084;
// The paint code sends wParam 1, meaning the whole frame rather than a region.
inline constexpr uint32_t kWmNcPaint = 0x0085;
inline constexpr uint32_t kWmNcActivate = 0x0086;
// The nonclient mouse numbers run parallel to the client ones, 0x160 lower: 0x00A1 plus 0x160 is
// 0x0201, the left button down. The wheel has no counterpart, hence the gap at 0x00AA.
inline constexpr uint32_t kWmNcMouseMove = 0x00A0;
inline constexpr uint32_t kWmNcLButtonDown = 0x00A1;
inline constexpr uint32_t kWmNcLButtonUp = 0x00A2;
inline constexpr uint32_t kWmNcLButtonDblClk = 0x00A3;
inline constexpr uint32_t kWmNcRButtonDown = 0x00A4;
inline constexpr uint32_t kWmNcRButtonUp = 0x00A5;
inline constexpr uint32_t kWmNcRButtonDblClk = 0x00A6;
inline constexpr uint32_t kWmNcMButtonDown = 0x00A7;
inline constexpr uint32_t kWmNcMButtonUp = 0x00A8;
inline constexpr uint32_t kWmNcMButtonDblClk = 0x00A9;
inline constexpr uint32_t kWmNcXButtonDown = 0x00AB;
inline constexpr uint32_t kWmNcXButtonUp = 0x00AC;
inline constexpr uint32_t kWmNcXButtonDblClk = 0x00AD;
// First and last are bounds for range tests and share their values with real messages, so a switch
// cannot list both names.
inline constexpr uint32_t kWmKeyFirst = 0x0100;
inline constexpr uint32_t kWmKeyDown = 0x0100;
inline constexpr uint32_t kWmKeyUp = 0x0101;
inline constexpr uint32_t kWmChar = 0x0102;
inline constexpr uint32_t kWmDeadChar = 0x0103;
inline constexpr uint32_t kWmSysKeyDown = 0x0104;
inline constexpr uint32_t kWmSysKeyUp = 0x0105;
inline constexpr uint32_t kWmSysChar = 0x0106;
inline constexpr uint32_t kWmSysDeadChar = 0x0107;
inline constexpr uint32_t kWmUniChar = 0x0109;
inline constexpr uint32_t kWmKeyLast = 0x0109;
inline constexpr uint32_t kWmCommand = 0x0111;
inline constexpr uint32_t kWmSysCommand = 0x0112;
inline constexpr uint32_t kWmTimer = 0x0113;
inline constexpr uint32_t kWmHScroll = 0x0114;
inline constexpr uint32_t kWmVScroll = 0x0115;
inline constexpr uint32_t kWmChangeUIState = 0x0127;
inline constexpr uint32_t kWmUpdateUIState = 0x0128;
// The answer has the kUisf flags in its low bits, where ShowsFocus tests them unshifted, unlike
// the change and update messages that carry flags in the high word.
inline constexpr uint32_t kWmQueryUIState = 0x0129;
inline constexpr uint32_t kWmCtlColorListBox = 0x0134;
inline constexpr uint32_t kWmMouseFirst = 0x0200;
inline constexpr uint32_t kWmMouseMove = 0x0200;
inline constexpr uint32_t kWmLButtonDown = 0x0201;
inline constexpr uint32_t kWmLButtonUp = 0x0202;
inline constexpr uint32_t kWmLButtonDblClk = 0x0203;
inline constexpr uint32_t kWmRButtonDown = 0x0204;
inline constexpr uint32_t kWmRButtonUp = 0x0205;
inline constexpr uint32_t kWmRButtonDblClk = 0x0206;
inline constexpr uint32_t kWmMButtonDown = 0x0207;
inline constexpr uint32_t kWmMButtonUp = 0x0208;
inline constexpr uint32_t kWmMButtonDblClk = 0x0209;
inline constexpr uint32_t kWmMouseWheel = 0x020A;
inline constexpr uint32_t kWmXButtonDown = 0x020B;
inline constexpr uint32_t kWmXButtonUp = 0x020C;
inline constexpr uint32_t kWmXButtonDblClk = 0x020D;
inline constexpr uint32_t kWmMouseHWheel = 0x020E;
// Equal to the horizontal wheel, so a range test from kWmMouseFirst covers the buttons, movement
// and both wheels.
inline constexpr uint32_t kWmMouseLast = 0x020E;
inline constexpr uint32_t kWmSizing = 0x0214;
inline constexpr uint32_t kWmCaptureChanged = 0x0215;
inline constexpr uint32_t kWmMoving = 0x0216;
inline constexpr uint32_t kWmEnterSizeMove = 0x0231;
inline constexpr uint32_t kWmExitSizeMove = 0x0232;
inline constexpr uint32_t kWmDropFiles = 0x0233;
// Numbers from here on belong to the window classes, so one number can mean different things to
// different classes.
inline constexpr uint32_t kWmUser = 0x0400;

// ---- Parameter values ----

// WM_ACTIVATE
inline constexpr uint32_t kWaInactive = 0;
// The state is in the low word of wParam; take it with LoWord before comparing, as the high word
// tells whether the window is minimized.
inline constexpr uint32_t kWaActive = 1;
inline constexpr uint32_t kWaClickActive = 2;

// WM_SIZE
inline constexpr uint32_t kSizeRestored = 0;
inline constexpr uint32_t kSizeMinimized = 1;
inline constexpr uint32_t kSizeMaximized = 2;

// WM_NOTIFYFORMAT: the query in lParam, and the answer for wide text.
inline constexpr LParam kNfRequery = 3;
inline constexpr LResult kNfrUnicode = 2;

// Mouse key flags of the mouse messages' wParam.
inline constexpr uint32_t kMkLButton = 0x0001;
inline constexpr uint32_t kMkRButton = 0x0002;
inline constexpr uint32_t kMkShift = 0x0004;
inline constexpr uint32_t kMkControl = 0x0008;
inline constexpr uint32_t kMkMButton = 0x0010;
inline constexpr uint32_t kMkXButton1 = 0x0020;
inline constexpr uint32_t kMkXButton2 = 0x0040;
// A button number found in the high word of wParam, not a bit of the key flags: the second extra
// button is 2 here but 0x0040 in the flags.
inline constexpr uint32_t kXButton1 = 1;
inline constexpr uint32_t kXButton2 = 2;
// One wheel notch. Finer devices report parts of it, so add them up: four reports of 30 make one
// step.
inline constexpr int32_t kWheelDelta = 120;

// WM_NCHITTEST answers.
inline constexpr int32_t kHtError = -2;
inline constexpr int32_t kHtTransparent = -1;
inline constexpr int32_t kHtNowhere = 0;
inline constexpr int32_t kHtClient = 1;
inline constexpr int32_t kHtCaption = 2;
inline constexpr int32_t kHtSysMenu = 3;
inline constexpr int32_t kHtMinButton = 8;
inline constexpr int32_t kHtMaxButton = 9;
// The eight sizing hits keep the order of the WM_SIZING edges, so subtracting 9 converts one to
// the other: kHtLeft 10 gives kWmszLeft 1, and kHtBottomRight 17 gives kWmszBottomRight 8. Keep
// both lists in step.
inline constexpr int32_t kHtLeft = 10;
inline constexpr int32_t kHtRight = 11;
inline constexpr int32_t kHtTop = 12;
inline constexpr int32_t kHtTopLeft = 13;
inline constexpr int32_t kHtTopRight = 14;
inline constexpr int32_t kHtBottom = 15;
inline constexpr int32_t kHtBottomLeft = 16;
inline constexpr int32_t kHtBottomRight = 17;
inline constexpr int32_t kHtBorder = 18;
inline constexpr int32_t kHtClose = 20;

// WM_MOUSEACTIVATE answers.
inline constexpr LResult kMaActivate = 1;
// The "eat" answers also discard the mouse message that caused the question.
inline constexpr LResult kMaActivateAndEat = 2;
inline constexpr LResult kMaNoActivate = 3;
inline constexpr LResult kMaNoActivateAndEat = 4;

// WM_SYSCOMMAND commands (the low four bits are the system's own).
inline constexpr uint32_t kScSize = 0xF000;
// Mask wParam with 0xFFF0 before comparing: 0xF012 becomes 0xF010, a move.
inline constexpr uint32_t kScMove = 0xF010;
inline constexpr uint32_t kScMinimize = 0xF020;
inline constexpr uint32_t kScMaximize = 0xF030;
inline constexpr uint32_t kScClose = 0xF060;
inline constexpr uint32_t kScKeyMenu = 0xF100;
inline constexpr uint32_t kScRestore = 0xF120;

// WM_SIZING edges.
inline constexpr uint32_t kWmszLeft = 1;
inline constexpr uint32_t kWmszRight = 2;
inline constexpr uint32_t kWmszTop = 3;
inline constexpr uint32_t kWmszTopLeft = 4;
inline constexpr uint32_t kWmszTopRight = 5;
inline constexpr uint32_t kWmszBottom = 6;
inline constexpr uint32_t kWmszBottomLeft = 7;
inline constexpr uint32_t kWmszBottomRight = 8;

// UI state: actions in the low word, flags in the high word.
inline constexpr uint32_t kUisSet = 1;
// The flags name what is hidden, so clearing shows: MakeWParam(kUisClear, kUisfHideFocus |
// kUisfHideAccel) is 0x00030002 and brings both cues back.
inline constexpr uint32_t kUisClear = 2;
inline constexpr uint32_t kUisInitialize = 3;
inline constexpr uint32_t kUisfHideFocus = 0x1;
inline constexpr uint32_t kUisfHideAccel = 0x2;

// The records some messages point to in lParam.
struct CreateStruct {
  void* createParams = nullptr;
  const void* instance = nullptr;
  uintptr_t menu = 0;
  WindowHandle parent;
  // Height precedes width and y precedes x, the reverse of WindowPos; take care with positional
  // initialisers.
  int32_t cy = 0;
  int32_t cx = 0;
  int32_t y = 0;
  int32_t x = 0;
  uint32_t style = 0;
  // Both names are borrowed pointers, so copying the record does not keep the texts alive.
  const char16_t* name = nullptr;
  const char16_t* className = nullptr;
  uint32_t exStyle = 0;
};

// In the system's convention flags can declare the position, size or order unused, so look at them
// before relying on the other fields.
struct WindowPos {
  WindowHandle hwnd;
  WindowHandle insertAfter;
  int32_t x = 0;
  int32_t y = 0;
  int32_t cx = 0;
  int32_t cy = 0;
  uint32_t flags = 0;
};

// WM_NCCALCSIZE with wParam true: the new window rectangle comes in
// rects[0] and the client rectangle goes out there.
struct NcCalcSizeParams {
  Rect rects[3];
  WindowPos* pos = nullptr;
};

// WM_NOTIFY's lParam starts with this header.
struct NotifyHeader {
  // Larger notification records must begin with this header, so that a receiver can read the code
  // first and then cast lParam to the full record.
  WindowHandle from;
  uintptr_t id = 0;
  int32_t code = 0;
};

// Sizes are held in Points as well, with x as the width and y as the height.
struct MinMaxInfo {
  Point reserved;
  Point maxSize;
  Point maxPosition;
  Point minTrackSize;
  Point maxTrackSize;
};

}  // namespace platform
