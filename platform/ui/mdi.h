// The multiple-document interface: the "MDICLIENT" window class, whose
// children made with WS_EX_MDICHILD are documents inside a frame window.
// The client keeps which child is active (its caption drawn active while
// the frame is), activates a new child, the next one when the active one
// goes, and a clicked one; a maximised child fills the client with its
// client area, however much more its WM_GETMINMAXINFO asks for (its
// caption lies outside, clipped), the frame's title becomes
// "Frame - [Child]" and the frame's bar ends in the child's minimise,
// restore and close buttons; a new or newly activated child takes the
// maximised state over. DefFrameProcW and DefMDIChildProcW are the frame's
// and the children's default procedures. UI thread only.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/resources.h"
#include "platform/ui/accelerators.h"
#include "platform/ui/handles.h"
#include "platform/ui/window_messages.h"
#include "platform/ui/windows.h"

namespace platform {

inline constexpr char16_t kMdiClientClass[] = u"MDICLIENT";

inline constexpr uint32_t kWmChildActivate = 0x0022;
inline constexpr uint32_t kWmMdiCreate = 0x0220;
inline constexpr uint32_t kWmMdiDestroy = 0x0221;
inline constexpr uint32_t kWmMdiActivate = 0x0222;
inline constexpr uint32_t kWmMdiRestore = 0x0223;
inline constexpr uint32_t kWmMdiNext = 0x0224;
inline constexpr uint32_t kWmMdiMaximize = 0x0225;
// kWmMdiGetActive (0x229) is the accelerators' (lParam: a bool* that says
// whether the active child is maximised).

// What CreateWindowExW of an "MDICLIENT" takes as its parameter.
struct ClientCreateStruct {
  MenuHandle windowMenu;      // not listed into: our clients keep no window menu
  uint32_t idFirstChild = 0;  // children made by WM_MDICREATE are numbered from here
};

// WM_MDICREATE's record: the child's class, title and place in the client.
struct MdiCreateStruct {
  const char16_t* className = nullptr;
  const char16_t* title = nullptr;
  const CResourceTable* instance = nullptr;
  int32_t x = 0;
  int32_t y = 0;
  int32_t cx = 0;
  int32_t cy = 0;
  uint32_t style = 0;
  LParam lParam = 0;
};

// The frame's default procedure: the client fills the frame's client area
// on WM_SIZE, takes the focus, and the title follows a maximised child.
LResult DefFrameProcW(WindowHandle frame, WindowHandle client, uint32_t message, WParam wParam,
                      LParam lParam);
// A child's default procedure: activation through its client, maximising
// within it, the close and next-window commands, its caption's look.
LResult DefMDIChildProcW(WindowHandle child, uint32_t message, WParam wParam, LParam lParam);

// Whether the window is a client of this class.
[[nodiscard]] bool IsMdiClient(WindowHandle window);

}  // namespace platform
