// Windows: classes, creation and destruction in the system's message order,
// owners and children, z-order, showing, placing and sizing, window words,
// shapes, placement, enabling and enumeration. Each top-level window owns a
// framebuffer of its window rectangle (at most 16384 x 16384; larger
// windows keep only that much); its children draw into it. We draw the
// non-client area ourselves: a sizable frame is 8 pixels, a fixed one 3, a
// plain border 1; a caption 22 (16 for tool windows). Everything runs on
// the UI thread, the thread that made the first window. A stale window
// handle fails the call with last error 1400.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/resources.h"
#include "platform/threads.h"
#include "platform/ui/gdi.h"
#include "platform/ui/window_messages.h"

namespace platform {

inline constexpr uint32_t kErrorInvalidWindowHandle = 1400;
inline constexpr uint32_t kErrorCannotFindWindowClass = 1407;
inline constexpr uint32_t kErrorClassAlreadyExists = 1410;
inline constexpr uint32_t kErrorClassHasWindows = 1412;
inline constexpr uint32_t kErrorInvalidIndex = 1413;
inline constexpr uint32_t kErrorWrongThread = 1408;  // a window of another thread

// ---- Classes ----

inline constexpr uint32_t kCsVRedraw = 0x0001;
inline constexpr uint32_t kCsHRedraw = 0x0002;
inline constexpr uint32_t kCsDblClks = 0x0008;
inline constexpr uint32_t kCsOwnDC = 0x0020;

struct WindowClass {
  uint32_t style = 0;
  WindowProc proc = nullptr;
  int32_t classExtra = 0;
  int32_t windowExtra = 0;  // bytes of window words, read pointer-sized
  const CResourceTable* instance = nullptr;
  IconHandle icon;
  CursorHandle cursor;
  BrushHandle background;  // null: WM_ERASEBKGND paints nothing
  std::u16string className;
  IconHandle smallIcon;
};

// An atom (never 0) for a new class; 0 when the name is taken (1410), empty
// or there is no procedure (87). Names compare without regard to ASCII case.
uint16_t RegisterClassW(const WindowClass& wc);
bool UnregisterClassW(std::u16string_view className, const CResourceTable* instance);
bool GetClassInfoW(std::u16string_view className, WindowClass* out);
// The name a window's class was registered under; empty for no window.
[[nodiscard]] std::u16string GetClassNameW(WindowHandle window);

// ---- Styles ----

inline constexpr uint32_t kWsOverlapped = 0x00000000;
inline constexpr uint32_t kWsPopup = 0x80000000;
inline constexpr uint32_t kWsChild = 0x40000000;
inline constexpr uint32_t kWsMinimize = 0x20000000;
inline constexpr uint32_t kWsVisible = 0x10000000;
inline constexpr uint32_t kWsDisabled = 0x08000000;
inline constexpr uint32_t kWsClipSiblings = 0x04000000;
inline constexpr uint32_t kWsClipChildren = 0x02000000;
inline constexpr uint32_t kWsMaximize = 0x01000000;
inline constexpr uint32_t kWsCaption = 0x00C00000;
inline constexpr uint32_t kWsBorder = 0x00800000;
inline constexpr uint32_t kWsDlgFrame = 0x00400000;
inline constexpr uint32_t kWsVScroll = 0x00200000;
inline constexpr uint32_t kWsHScroll = 0x00100000;
inline constexpr uint32_t kWsSysMenu = 0x00080000;
inline constexpr uint32_t kWsThickFrame = 0x00040000;
inline constexpr uint32_t kWsMinimizeBox = 0x00020000;
inline constexpr uint32_t kWsMaximizeBox = 0x00010000;
inline constexpr uint32_t kWsOverlappedWindow = 0x00CF0000;

inline constexpr uint32_t kWsExDlgModalFrame = 0x00000001;
inline constexpr uint32_t kWsExTopmost = 0x00000008;
inline constexpr uint32_t kWsExMdiChild = 0x00000040;  // a document of an "MDICLIENT"
inline constexpr uint32_t kWsExToolWindow = 0x00000080;
inline constexpr uint32_t kWsExWindowEdge = 0x00000100;
inline constexpr uint32_t kWsExClientEdge = 0x00000200;
inline constexpr uint32_t kWsExNoActivate = 0x08000000;

inline constexpr int32_t kCwUseDefault = int32_t(0x80000000);

// ---- Creation ----

// Sends WM_GETMINMAXINFO (sizable or captioned top-level windows),
// WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE and WM_MOVE, then shows
// the window when the style says so. A child needs a parent; a top-level
// window's parent is its owner. Null when WM_NCCREATE answers false or
// WM_CREATE -1 (the window is destroyed again).
[[nodiscard]] WindowHandle CreateWindowExW(uint32_t exStyle, std::u16string_view className,
                                           std::u16string_view windowName, uint32_t style,
                                           int32_t x, int32_t y, int32_t width, int32_t height,
                                           WindowHandle parent, uintptr_t menuOrId,
                                           const CResourceTable* instance, void* param);
// Destroys owned windows first, then hides the window, hands activation,
// focus and capture on, sends WM_DESTROY parent first and WM_NCDESTROY
// children first, and kills the windows' timers. Posts still queued for the
// window vanish.
bool DestroyWindow(WindowHandle window);

[[nodiscard]] bool IsWindow(WindowHandle window);
[[nodiscard]] bool IsWindowVisible(WindowHandle window);  // it and every ancestor
[[nodiscard]] bool IsWindowEnabled(WindowHandle window);
[[nodiscard]] bool IsIconic(WindowHandle window);
[[nodiscard]] bool IsZoomed(WindowHandle window);
[[nodiscard]] bool IsChild(WindowHandle parent, WindowHandle window);
[[nodiscard]] ThreadId GetWindowThreadProcessId(WindowHandle window);

// ---- Relations ----

// A child's parent, or a popup's owner; null otherwise.
[[nodiscard]] WindowHandle GetParent(WindowHandle window);
inline constexpr uint32_t kGaParent = 1;
inline constexpr uint32_t kGaRoot = 2;
inline constexpr uint32_t kGaRootOwner = 3;
[[nodiscard]] WindowHandle GetAncestor(WindowHandle window, uint32_t flags);

inline constexpr uint32_t kGwHwndFirst = 0;
inline constexpr uint32_t kGwHwndLast = 1;
inline constexpr uint32_t kGwHwndNext = 2;
inline constexpr uint32_t kGwHwndPrev = 3;
inline constexpr uint32_t kGwOwner = 4;
inline constexpr uint32_t kGwChild = 5;
[[nodiscard]] WindowHandle GetWindow(WindowHandle window, uint32_t relation);

// Top-level windows of the thread in z-order; stops when the callback
// answers false (then false).
using EnumWindowsProc = bool (*)(WindowHandle window, LParam data);
bool EnumThreadWindows(ThreadId thread, EnumWindowsProc callback, LParam data);
// Every descendant, each window before its children.
bool EnumChildWindows(WindowHandle parent, EnumWindowsProc callback, LParam data);

// The deepest visible, enabled window under a screen point (disabled
// children give their parent; a disabled top-level window gives itself).
[[nodiscard]] WindowHandle WindowFromPoint(Point screen);
// The visible child of a parent (client coordinates) under a point, or the
// parent itself when inside it, or null.
[[nodiscard]] WindowHandle ChildWindowFromPoint(WindowHandle parent, Point client);

// ---- Words ----

inline constexpr int32_t kGwlpWndProc = -4;
inline constexpr int32_t kGwlpHInstance = -6;
inline constexpr int32_t kGwlpHwndParent = -8;
inline constexpr int32_t kGwlpId = -12;
inline constexpr int32_t kGwlStyle = -16;
inline constexpr int32_t kGwlExStyle = -20;
inline constexpr int32_t kGwlpUserData = -21;

// Non-negative indices are byte offsets of pointer-sized window words
// (multiples of 8 inside the class's window bytes; else 1413). The
// procedure is read and set as its address: swapping it subclasses.
[[nodiscard]] intptr_t GetWindowLongPtrW(WindowHandle window, int32_t index);
intptr_t SetWindowLongPtrW(WindowHandle window, int32_t index, intptr_t value);
// Calls a procedure read from GWLP_WNDPROC.
LResult CallWindowProcW(intptr_t proc, WindowHandle window, uint32_t message, WParam wParam,
                        LParam lParam);
[[nodiscard]] inline intptr_t ProcToLong(WindowProc proc) {
  return reinterpret_cast<intptr_t>(proc);
}

// ---- Text ----

bool SetWindowTextW(WindowHandle window, std::u16string_view text);
[[nodiscard]] std::u16string GetWindowTextW(WindowHandle window);
[[nodiscard]] int32_t GetWindowTextLengthW(WindowHandle window);

// ---- Geometry ----

// Screen coordinates.
bool GetWindowRect(WindowHandle window, Rect* rect);
// Client coordinates: (0, 0, width, height).
bool GetClientRect(WindowHandle window, Rect* rect);
bool ClientToScreen(WindowHandle window, Point* point);
bool ScreenToClient(WindowHandle window, Point* point);
// Client coordinates of one window (null: the screen) into another's.
bool MapWindowPoints(WindowHandle from, WindowHandle to, Point* points, uint32_t count);
// The non-client insets of a style: left, top, right, bottom.
[[nodiscard]] Rect NonClientInsets(uint32_t style, uint32_t exStyle);
// The window rectangle for a client rectangle (the caller's own sums).
bool AdjustWindowRectEx(Rect* rect, uint32_t style, bool menu, uint32_t exStyle);

// SetWindowPos flags.
inline constexpr uint32_t kSwpNoSize = 0x0001;
inline constexpr uint32_t kSwpNoMove = 0x0002;
inline constexpr uint32_t kSwpNoZOrder = 0x0004;
inline constexpr uint32_t kSwpNoRedraw = 0x0008;
inline constexpr uint32_t kSwpNoActivate = 0x0010;
inline constexpr uint32_t kSwpFrameChanged = 0x0020;
inline constexpr uint32_t kSwpShowWindow = 0x0040;
inline constexpr uint32_t kSwpHideWindow = 0x0080;
inline constexpr uint32_t kSwpNoCopyBits = 0x0100;
inline constexpr uint32_t kSwpNoOwnerZOrder = 0x0200;
inline constexpr uint32_t kSwpNoSendChanging = 0x0400;
// Set in WM_WINDOWPOSCHANGED when the client area kept its size or place.
inline constexpr uint32_t kSwpNoClientSize = 0x0800;
inline constexpr uint32_t kSwpNoClientMove = 0x1000;

// The z-order places SetWindowPos takes besides a window to go behind.
inline constexpr WindowHandle kHwndTop{};
inline constexpr WindowHandle kHwndBottom{0xFFFFFFFDu, 0};
inline constexpr WindowHandle kHwndTopmost{0xFFFFFFFFu, 0};
inline constexpr WindowHandle kHwndNoTopmost{0xFFFFFFFEu, 0};

// Sends WM_WINDOWPOSCHANGING, WM_NCCALCSIZE when the size or frame changes,
// and WM_WINDOWPOSCHANGED, whose default processing sends WM_SIZE and
// WM_MOVE. Parent client coordinates for children, else screen.
bool SetWindowPos(WindowHandle window, WindowHandle insertAfter, int32_t x, int32_t y,
                  int32_t width, int32_t height, uint32_t flags);
bool MoveWindow(WindowHandle window, int32_t x, int32_t y, int32_t width, int32_t height,
                bool repaint);
bool BringWindowToTop(WindowHandle window);

inline constexpr int32_t kSwHide = 0;
inline constexpr int32_t kSwShowNormal = 1;
inline constexpr int32_t kSwShowMinimized = 2;
inline constexpr int32_t kSwShowMaximized = 3;
inline constexpr int32_t kSwMaximize = 3;
inline constexpr int32_t kSwShowNoActivate = 4;
inline constexpr int32_t kSwShow = 5;
inline constexpr int32_t kSwMinimize = 6;
inline constexpr int32_t kSwShowMinNoActive = 7;
inline constexpr int32_t kSwShowNA = 8;
inline constexpr int32_t kSwRestore = 9;
inline constexpr int32_t kSwShowDefault = 10;
// Whether the window was visible before. Maximising fills the work area of
// the window's monitor with the client area and caption (the frame lies
// beyond it).
bool ShowWindow(WindowHandle window, int32_t command);

struct WindowPlacement {
  uint32_t flags = 0;
  uint32_t showCommand = kSwShowNormal;
  Point minPosition{-1, -1};
  Point maxPosition{-1, -1};
  Rect normalPosition;
};
bool GetWindowPlacement(WindowHandle window, WindowPlacement* placement);
bool SetWindowPlacement(WindowHandle window, const WindowPlacement& placement);

// Takes the region (window coordinates), which the system then owns and
// deletes; a null region removes the shape. Drawing, hit testing and the
// screen follow it.
bool SetWindowRgn(WindowHandle window, RegionHandle region, bool redraw);
// The shape copied into region: its kind, or kError without a shape.
RegionKind GetWindowRgn(WindowHandle window, RegionHandle region);

// Sends WM_ENABLE; disabling drops focus and capture held inside the
// window (WM_CANCELMODE to the holder first). Whether it was disabled.
bool EnableWindow(WindowHandle window, bool enable);

}  // namespace platform
