// Input: the keyboard and mouse state as messages saw it (GetKeyState, as
// of the last input message taken) and as it is physically
// (GetAsyncKeyState), the entry points through which hardware events come
// in (a presenter or the test desk calls them; each event becomes a message
// when it is taken), capture, focus and activation, and the user settings
// that shape input: double-click time, swapped buttons, wheel lines.
#pragma once

#include <cstdint>

#include "platform/ui/window_messages.h"

namespace platform {

// Virtual keys.
inline constexpr uint8_t kVkLButton = 0x01;
inline constexpr uint8_t kVkRButton = 0x02;
inline constexpr uint8_t kVkCancel = 0x03;
inline constexpr uint8_t kVkMButton = 0x04;
inline constexpr uint8_t kVkXButton1 = 0x05;
inline constexpr uint8_t kVkXButton2 = 0x06;
inline constexpr uint8_t kVkBack = 0x08;
inline constexpr uint8_t kVkTab = 0x09;
inline constexpr uint8_t kVkReturn = 0x0D;
inline constexpr uint8_t kVkShift = 0x10;
inline constexpr uint8_t kVkControl = 0x11;
inline constexpr uint8_t kVkMenu = 0x12;
inline constexpr uint8_t kVkPause = 0x13;
inline constexpr uint8_t kVkCapital = 0x14;
inline constexpr uint8_t kVkEscape = 0x1B;
inline constexpr uint8_t kVkSpace = 0x20;
inline constexpr uint8_t kVkPrior = 0x21;
inline constexpr uint8_t kVkNext = 0x22;
inline constexpr uint8_t kVkEnd = 0x23;
inline constexpr uint8_t kVkHome = 0x24;
inline constexpr uint8_t kVkLeft = 0x25;
inline constexpr uint8_t kVkUp = 0x26;
inline constexpr uint8_t kVkRight = 0x27;
inline constexpr uint8_t kVkDown = 0x28;
inline constexpr uint8_t kVkInsert = 0x2D;
inline constexpr uint8_t kVkDelete = 0x2E;
inline constexpr uint8_t kVkLWin = 0x5B;
inline constexpr uint8_t kVkNumpad0 = 0x60;
inline constexpr uint8_t kVkMultiply = 0x6A;
inline constexpr uint8_t kVkAdd = 0x6B;
inline constexpr uint8_t kVkSubtract = 0x6D;
inline constexpr uint8_t kVkDecimal = 0x6E;
inline constexpr uint8_t kVkDivide = 0x6F;
inline constexpr uint8_t kVkF1 = 0x70;
inline constexpr uint8_t kVkF2 = 0x71;
inline constexpr uint8_t kVkF3 = 0x72;
inline constexpr uint8_t kVkF4 = 0x73;
inline constexpr uint8_t kVkF6 = 0x75;
inline constexpr uint8_t kVkF10 = 0x79;
inline constexpr uint8_t kVkF12 = 0x7B;
inline constexpr uint8_t kVkNumLock = 0x90;
inline constexpr uint8_t kVkScroll = 0x91;
inline constexpr uint8_t kVkLShift = 0xA0;
inline constexpr uint8_t kVkRShift = 0xA1;
inline constexpr uint8_t kVkLControl = 0xA2;
inline constexpr uint8_t kVkRControl = 0xA3;
inline constexpr uint8_t kVkLMenu = 0xA4;
inline constexpr uint8_t kVkRMenu = 0xA5;
inline constexpr uint8_t kVkOem1 = 0xBA;
inline constexpr uint8_t kVkOemPlus = 0xBB;
inline constexpr uint8_t kVkOemComma = 0xBC;
inline constexpr uint8_t kVkOemMinus = 0xBD;
inline constexpr uint8_t kVkOemPeriod = 0xBE;
inline constexpr uint8_t kVkOem2 = 0xBF;
inline constexpr uint8_t kVkOem3 = 0xC0;
inline constexpr uint8_t kVkOem4 = 0xDB;
inline constexpr uint8_t kVkOem5 = 0xDC;
inline constexpr uint8_t kVkOem6 = 0xDD;
inline constexpr uint8_t kVkOem7 = 0xDE;
inline constexpr uint8_t kVkPacket = 0xE7;  // a character typed without a key

// High bit: down; low bit: toggled (caps lock and the like).
[[nodiscard]] int16_t GetKeyState(int32_t vk);
[[nodiscard]] int16_t GetAsyncKeyState(int32_t vk);
// The message-time state of all 256 keys.
bool GetKeyboardState(uint8_t* keys);

inline constexpr uint32_t kMapVkVkToVsc = 0;
inline constexpr uint32_t kMapVkVscToVk = 1;
inline constexpr uint32_t kMapVkVkToChar = 2;
inline constexpr uint32_t kMapVkVscToVkEx = 3;
// The US layout's scan codes and unshifted characters; 0 when none.
[[nodiscard]] uint32_t MapVirtualKeyW(uint32_t code, uint32_t mapType);
// The character a key gives under the modifier state (US layout): 0 for
// none. Control with a letter gives 1..26, with [ \ ] 27..29.
[[nodiscard]] char16_t CharFromKey(uint8_t vk, bool shift, bool control, bool capsLock);
// The key and shift a character needs on the US layout; false when none.
bool KeyFromChar(char16_t ch, uint8_t* vk, bool* shift);

// ---- Hardware events ----

// Physical buttons: with swapped buttons the left one gives right-button
// messages, and GetAsyncKeyState(VK_LBUTTON) still reports the left one.
enum class MouseButton : uint8_t { kLeft, kRight, kMiddle, kX1, kX2 };
void InjectMouseMove(Point screen);
void InjectMouseButton(MouseButton button, bool down);
void InjectMouseWheel(int32_t delta);
void InjectKey(uint8_t vk, bool down);
// A character without a key: VK_PACKET down and up.
void InjectCharacter(char16_t ch);
// Input events that have not become messages yet.
[[nodiscard]] size_t PendingInputEvents();

// ---- Cursor position ----

bool GetCursorPos(Point* point);
// Moves the pointer, which makes a mouse move.
bool SetCursorPos(int32_t x, int32_t y);

// ---- Capture, focus, activation ----

// The previous capture window. WM_CAPTURECHANGED goes to the one losing it.
WindowHandle SetCapture(WindowHandle window);
bool ReleaseCapture();
[[nodiscard]] WindowHandle GetCapture();

// Activates the window's top-level window when needed, sends WM_KILLFOCUS
// and WM_SETFOCUS; the previous focus. Null: no window has the focus.
WindowHandle SetFocus(WindowHandle window);
[[nodiscard]] WindowHandle GetFocus();
// WM_NCACTIVATE and WM_ACTIVATE to the window losing and the one taking
// activation, WM_ACTIVATEAPP to every top-level window when the
// application turns active or inactive; the window is brought to the top.
WindowHandle SetActiveWindow(WindowHandle window);
[[nodiscard]] WindowHandle GetActiveWindow();
bool SetForegroundWindow(WindowHandle window);
[[nodiscard]] WindowHandle GetForegroundWindow();
// Another application took the foreground: the active window is
// deactivated and WM_ACTIVATEAPP (false) goes to every top-level window.
void DeactivateApplication();
[[nodiscard]] bool IsApplicationActive();

// ---- Settings ----

bool SetDoubleClickTime(uint32_t milliseconds);  // 0: the default 500
[[nodiscard]] uint32_t GetDoubleClickTime();
bool SwapMouseButton(bool swap);  // whether they were swapped
// Lines per wheel notch; -1 scrolls a page.
void SetWheelScrollLines(int32_t lines);
[[nodiscard]] int32_t GetWheelScrollLines();
[[nodiscard]] uint32_t GetCaretBlinkTime();

// ---- Text input ----

// Where typed text goes in: a rectangle of a window's client area around
// the caret of the field with the focus (the desktop's input method shows
// what is being composed there). The field sets it as its caret moves.
struct TextInputArea {
  WindowHandle window;
  Rect area;
};
void SetTextInputArea(WindowHandle window, const Rect& area);
// The last area set, or none once its window is gone.
[[nodiscard]] TextInputArea GetTextInputArea();

}  // namespace platform
