#include "platform/ui/present/presenter.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/utf.h"
#include "platform/clock.h"
#include "platform/ui/blit.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/cursors.h"
#include "platform/ui/icons.h"
#include "platform/ui/input.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/monitors.h"
#include "platform/ui/present/sdl_keys.h"
#include "platform/ui/present/x11_dpi.h"
#include "platform/ui/present/x11_focus.h"
#include "platform/ui/present/x11_keyboard.h"
#include "platform/ui/present/x11_monitors.h"
#include "platform/ui/present/x11_wm.h"
#include "platform/ui/presentation.h"
#include "platform/ui/windows.h"

namespace platform {

namespace {

using present_detail::IsShortcut;
using present_detail::KeyLayout;
using present_detail::KeyToInject;
using present_detail::kKeyboardGroups;
using present_detail::LayoutKeyNames;
using present_detail::LimitSize;
using present_detail::NetWmStateKind;
using present_detail::TextReplacesKey;
using present_detail::TieToOwner;
using present_detail::VirtualKeyFromScancode;
using present_detail::WindowFlagsFor;
using present_detail::X11ChangeNetWmState;
using present_detail::X11ConnectionFd;
using present_detail::X11ErrorCount;
using present_detail::X11FocusWindow;
using present_detail::X11GroupKeySyms;
using present_detail::X11KeyboardGroup;
using present_detail::X11KeyPressGroup;
using present_detail::X11MapWindow;
using present_detail::X11Monitors;
using present_detail::X11RaiseWindow;
using present_detail::X11ReadNetWmState;
using present_detail::X11SetFocus;
using present_detail::X11StackingPlaces;
using present_detail::X11UnmapWindow;
using present_detail::X11WindowManagerRunning;
using present_detail::X11WindowPlace;

// Polling loops still see their drawing at about 60 frames a second.
constexpr MessageTime kPollFlushInterval = 16;
constexpr int32_t kMaxWindowSide = 16384;
// A move of ours is reported back later; older places are ignored so long.
constexpr MessageTime kMoveSettleTime = 500;
// Putting the server's stacking right so often in a row without its
// holding is a window manager keeping an order of its own.
constexpr int kMaxStackFixes = 3;
// The mouse of a pointer move whose x and y are on the screen.
constexpr uint32_t kScreenMotion = 0xFFFFFFFEu;

// SDL's event filter: of the X events SDL hands on, only those the
// presenter reads (key presses for their group, moves with a button held)
// reach the queue, which others would fill with events nobody reads.
int KeepXEventsWeRead(void* /*unused*/, SDL_Event* event) {
  if (event->type != SDL_SYSWMEVENT) return 1;
  const SDL_SysWMmsg* msg = event->syswm.msg;
  if (!msg || msg->subsystem != SDL_SYSWM_X11) return 0;
  int32_t x = 0, y = 0;
  return X11KeyPressGroup(*msg) >= 0 ||
         present_detail::X11ButtonMotion(&msg->msg.x11.event, &x, &y);
}

std::string Utf8(std::u16string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    const base::UtfDecoded d = base::DecodeUtf16(s.data() + i, s.size() - i);
    char32_t cp = d.codePoint;
    size_t used = d.length;
    if (d.status != base::UtfStatus::kOk) {
      cp = 0xFFFD;
      used = 1;
    }
    uint8_t buf[4];
    const size_t n = base::EncodeUtf8(cp, buf);
    out.append(reinterpret_cast<const char*>(buf), n);
    i += used;
  }
  return out;
}

std::u16string Utf16(std::string_view s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    const base::UtfDecoded d =
        base::DecodeUtf8(reinterpret_cast<const uint8_t*>(s.data()) + i, s.size() - i);
    char32_t cp = d.codePoint;
    size_t used = d.length;
    if (d.status != base::UtfStatus::kOk) {
      cp = 0xFFFD;
      used = 1;
    }
    char16_t units[2];
    const size_t n = base::EncodeUtf16(cp, units);
    out.append(units, n);
    i += used;
  }
  return out;
}

std::atomic<bool> sleeping{false};

// Wakes a wait from another thread. It names no window: an event sent to
// one could reach the server after the UI thread destroyed it. Made once,
// kept for the life of the process, so a late post never writes to a
// closed descriptor.
int WakeFd() {
  static const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  return fd;
}

void WakeFromPost() {
  if (!sleeping.load()) return;
  const uint64_t one = 1;
  (void)!write(WakeFd(), &one, sizeof one);  // a full counter already wakes
}

void DrainWake() {
  uint64_t count;
  while (read(WakeFd(), &count, sizeof count) > 0) {
  }
}

SDL_SystemCursor SystemCursorOf(uint32_t id) {
  switch (id) {
    case kIdcIBeam:
      return SDL_SYSTEM_CURSOR_IBEAM;
    case kIdcWait:
      return SDL_SYSTEM_CURSOR_WAIT;
    case kIdcAppStarting:
      return SDL_SYSTEM_CURSOR_WAITARROW;
    case kIdcCross:
      return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case kIdcSizeNWSE:
      return SDL_SYSTEM_CURSOR_SIZENWSE;
    case kIdcSizeNESW:
      return SDL_SYSTEM_CURSOR_SIZENESW;
    case kIdcSizeWE:
      return SDL_SYSTEM_CURSOR_SIZEWE;
    case kIdcSizeNS:
      return SDL_SYSTEM_CURSOR_SIZENS;
    case kIdcSizeAll:
      return SDL_SYSTEM_CURSOR_SIZEALL;
    case kIdcNo:
      return SDL_SYSTEM_CURSOR_NO;
    case kIdcHand:
      return SDL_SYSTEM_CURSOR_HAND;
    default:
      return SDL_SYSTEM_CURSOR_ARROW;
  }
}

// A cursor's picture as ARGB pixels: the image where the mask is clear,
// transparent where it is set.
SDL_Surface* CursorPicture(IconHandle icon, int32_t w, int32_t h) {
  if (w <= 0 || h <= 0 || w > 256 || h > 256) return nullptr;
  const DcHandle dc = CreateCompatibleDC({});
  DibInfo info;
  info.header.width = w;
  info.header.height = -h;
  uint8_t* maskBits = nullptr;
  uint8_t* imageBits = nullptr;
  const BitmapHandle mask = CreateDIBSection(dc, info, DibColors::kRgb, &maskBits);
  const BitmapHandle image = CreateDIBSection(dc, info, DibColors::kRgb, &imageBits);
  SDL_Surface* out = nullptr;
  if (mask && image && maskBits && imageBits) {
    std::memset(maskBits, 0xFF, size_t(w) * size_t(h) * 4);
    std::memset(imageBits, 0, size_t(w) * size_t(h) * 4);
    const BitmapHandle old = SelectObject(dc, mask);
    DrawIconEx(dc, 0, 0, icon, w, h, 0, {}, kDiMask);
    SelectObject(dc, image);
    DrawIconEx(dc, 0, 0, icon, w, h, 0, {}, kDiImage);
    SelectObject(dc, old);
    out = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (out) {
      for (int32_t y = 0; y < h; ++y) {
        auto* row =
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(out->pixels) + y * out->pitch);
        for (int32_t x = 0; x < w; ++x) {
          uint32_t m, p;
          std::memcpy(&m, maskBits + (size_t(y) * w + x) * 4, 4);
          std::memcpy(&p, imageBits + (size_t(y) * w + x) * 4, 4);
          const bool opaque = (m & 0xFFFFFF) == 0;
          row[x] = opaque ? (0xFF000000u | (p & 0xFFFFFF)) : 0;
        }
      }
    }
  }
  if (mask) DeleteObject(mask);
  if (image) DeleteObject(image);
  DeleteDC(dc);
  return out;
}

// One top-level window as the desktop knows it.
struct ShownWindow {
  WindowHandle window;
  SDL_Window* sdl = nullptr;
  uint32_t sdlId = 0;
  uint32_t xid = 0;
  // What we last told the desktop; a maximised window shows only its part
  // on its monitor's work area (its frame lies beyond), from origin on.
  Rect rect;
  Point origin;  // the window's corner in the desktop's terms
  bool maximized = false;
  bool layered = false;
  std::shared_ptr<Surface> composed;  // a layered window's pixels as shown
  uint64_t layerGeneration = 0;
  bool mapped = false;
  // Minimised on the desktop: iconified by the window manager, or unmapped
  // where none runs. Nothing is uploaded, raised or focused meanwhile.
  bool iconic = false;
  bool popup = false;
  // What the window manager was told: the owner it belongs to, whether it
  // blocks that owner, whether it has a task-bar button, whether it is
  // maximised (and when we asked).
  bool tied = false;
  bool modal = false;
  bool skipsTaskbar = false;
  bool netMaximized = false;
  MessageTime stateAskedAt = 0;
  std::u16string title;
  std::shared_ptr<Surface> framebuffer;  // the surface last uploaded
  bool whole = false;                    // upload everything next time
  bool seen = false;
  MessageTime movedAt = 0;  // when we last moved it
  // A place or size from outside came while ours was on its way (or the
  // window layer's own maximise), or ours may not have been taken: the
  // server's is read again once ours has settled, after the next flush:
  // a size it kept is taken at once, a place once two looks a settling
  // time apart agree (a slow window manager may still be on its way).
  bool placeUnsettled = false;
  uint64_t unsettledFlush = 0;
  Rect lastLook;
  MessageTime lookAgainAt = 0;
  // A compositing window manager may keep showing what was drawn right
  // as a size changed (mutter's full screen): the whole window goes up
  // again once the size has held so long.
  MessageTime redrawAt = 0;
};

class SdlClipboard final : public ClipboardBackend {
 public:
  bool SetText(std::u16string_view text) override {
    return SDL_SetClipboardText(Utf8(text).c_str()) == 0;
  }
  std::optional<std::u16string> GetText() override {
    if (!SDL_HasClipboardText()) return std::nullopt;
    char* text = SDL_GetClipboardText();
    if (!text) return std::nullopt;
    std::u16string out = Utf16(text);
    SDL_free(text);
    return out;
  }
};

class SdlPresenter final : public MessageWaitPolicy {
 public:
  bool Start();
  void Stop();

  void Flush();
  bool Sync();
  uint32_t WindowId(WindowHandle w) const {
    for (const ShownWindow& s : windows_)
      if (s.window == w) return s.xid;
    return 0;
  }
  PresenterStats Stats() const { return stats_; }

  // MessageWaitPolicy
  void FeedInput() override;
  void WaitForWork(std::optional<MessageTime> deadline) override;
  void OnEmptyPeekSpin() override {}

 private:
  ShownWindow* Find(WindowHandle w);
  ShownWindow* FindSdl(uint32_t id);
  void Create(ShownWindow& s, const PresentedWindow& p, Rect shown);
  void Upload(ShownWindow& s, const Surface& source, Rect r);
  void Restack();
  void KeepServerOrder();
  void Iconify(ShownWindow& s);
  void Deiconify(ShownWindow& s);
  void SyncFocus();
  void SyncCapture();
  void SyncCursor();
  void SyncTextInput();
  std::vector<MonitorInfo> DesktopMonitors();
  void FollowDisplayChange();
  void Pump();
  void Handle(const SDL_Event& e);
  void HandleWindowEvent(const SDL_WindowEvent& e);
  bool InjectNext();
  void HandleKey(const SDL_KeyboardEvent& e);
  void HandleText(const char* utf8);
  void ReadKeyLayout();
  Point ScreenPoint(uint32_t windowId, int32_t x, int32_t y);
  void AfterFocusEvents();
  void ReleaseHeldKeys(size_t at);
  void ActivateInsteadOf(WindowHandle disabled);
  void TellWindowManager(ShownWindow& s, const PresentedWindow& p,
                         const std::vector<PresentedWindow>& order);
  bool ManagerMaximized(ShownWindow& s, bool* changed);
  void FollowOutsideState(ShownWindow& s);
  void FollowOutsidePlace(ShownWindow& s);
  bool TakesOutsidePlaces(const ShownWindow& s) const;
  void LookAgain(ShownWindow& s);
  std::optional<MessageTime> UnsettledDue() const;
  void FollowUnsettledPlaces();
  void RedrawOnceSettled(ShownWindow& s);

  std::vector<ShownWindow> windows_;
  std::vector<SDL_Window*> stack_;
  PresenterStats stats_;
  std::deque<SDL_Event> backlog_;
  // SDL lets go of every key when the keyboard leaves one of our windows
  // and presses the modifiers still down anew when it comes to one: our
  // own menus and lists take the keyboard as they map and give it back, so
  // a held Alt would seem pressed again and leave the menu it opened. The
  // releases wait here until the keyboard comes back; a key pressed anew
  // then was held all along, and neither reaches the program.
  std::vector<SDL_Event> heldReleases_;
  bool focusArrived_ = false;  // in this pump, before SDL's new presses
  size_t releasesAt_ = 0;      // where in the backlog the rest goes
  std::array<uint8_t, SDL_NUM_SCANCODES> pressedVk_{};
  // The character the last key put in through its virtual key: the text
  // that follows it is then not put in again.
  char16_t keyChar_ = 0;
  bool shortcutText_ = false;  // the last key went in with Ctrl or Alt
  // The desktop's layout in each of its groups, read again when it
  // changes; a key follows the group it was typed in, which SDL tells
  // nobody (its keycodes stay in the group it read last).
  std::array<KeyLayout, kKeyboardGroups> keyLayouts_;
  int keyGroup_ = -1;  // of the last key press SDL handed on; -1 before one
  Point lastPointer_{INT32_MIN, INT32_MIN};
  std::map<uint32_t, SDL_Cursor*> systemCursors_;
  std::map<uint64_t, SDL_Cursor*> pictureCursors_;  // by cursor handle
  CursorHandle lastCursor_;
  bool captured_ = false;
  SDL_Rect textInput_{};
  WindowHandle focused_;
  // The keyboard goes back to the active window at the next flush (a
  // window of ours that took it has gone).
  bool refocus_ = false;
  bool focusGained_ = false, focusLost_ = false;
  // A window manager runs (as the last window made found it).
  bool managed_ = false;
  // A dialog that took the activation from the window it blocks comes to
  // the front at the next flush.
  WindowHandle raise_;
  // The server's stacking may differ from stack_ (the window manager
  // moved the focus, a window showed or was uncovered): it is read at the
  // next flush. How often in a row it had to be put right.
  bool stackUnsure_ = false;
  int stackFixes_ = 0;
  void* display_ = nullptr;  // SDL's own X connection
  // The monitors as they change; null where RandR cannot tell.
  std::unique_ptr<X11Monitors> monitors_;
  uint64_t errorsBefore_ = 0;
  MessageTime lastFlush_ = 0;
  uint64_t flushes_ = 0;
  std::vector<MonitorInfo> oldMonitors_;
  int32_t oldDpi_ = 96;
  MessageWaitPolicy* oldPolicy_ = nullptr;
  SdlClipboard clipboard_;
  bool lost_ = false;
};

bool SdlPresenter::Start() {
  // Over the environment's SDL_VIDEODRIVER too: the presenter speaks X
  // (XWayland serves a Wayland session), and no other driver shows windows.
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return false;
  if (WakeFd() < 0) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return false;
  }
  // SDL's X connection, read from a window made for the purpose.
  if (SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN)) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(probe, &info) && info.subsystem == SDL_SYSWM_X11)
      display_ = info.info.x11.display;
    SDL_DestroyWindow(probe);
  }
  present_detail::X11InternAtoms(display_);
  if (display_) {
    present_detail::X11InstallErrorCounter();
    errorsBefore_ = X11ErrorCount();
    monitors_ = X11Monitors::Open(display_);
  }
  ReadKeyLayout();
  // The X events themselves, for the group each key press carries and the
  // pointer moves SDL drops; the filter keeps every other out of the queue.
  SDL_SetEventFilter(KeepXEventsWeRead, nullptr);
  (void)SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  SDL_StartTextInput();
  oldMonitors_ = GetMonitors();
  oldDpi_ = ScreenDpi();
  if (const std::vector<MonitorInfo> monitors = DesktopMonitors(); !monitors.empty())
    SetMonitors(monitors);
  float ddpi = 0, hdpi = 0, vdpi = 0;
  if (SDL_GetDisplayDPI(0, &ddpi, &hdpi, &vdpi) == 0 && vdpi > 0)
    SetScreenDpi(int32_t(std::lround(vdpi)));
  else if (const int32_t dpi = present_detail::X11ScreenDpi())
    SetScreenDpi(dpi);
  SetPostWakeHook(WakeFromPost);
  SetClipboardBackend(&clipboard_);
  oldPolicy_ = SetMessageWaitPolicy(this);
  return true;
}

void SdlPresenter::Stop() {
  SetMessageWaitPolicy(oldPolicy_);
  SetClipboardBackend(nullptr);
  SetPostWakeHook(nullptr);
  for (ShownWindow& s : windows_)
    if (s.sdl) SDL_DestroyWindow(s.sdl);
  windows_.clear();
  SDL_SetCursor(SDL_GetDefaultCursor());
  for (auto& [id, c] : systemCursors_) SDL_FreeCursor(c);
  for (auto& [id, c] : pictureCursors_) SDL_FreeCursor(c);
  systemCursors_.clear();
  pictureCursors_.clear();
  monitors_.reset();
  if (display_) present_detail::X11UninstallErrorCounter();
  display_ = nullptr;
  SDL_SetEventFilter(nullptr, nullptr);
  present_detail::X11InternAtoms(nullptr);
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  SDL_Quit();
  if (!oldMonitors_.empty()) SetMonitors(oldMonitors_);
  SetScreenDpi(oldDpi_);
}

// The monitors as the desktop has them now: from RandR where it can tell,
// else from SDL.
std::vector<MonitorInfo> SdlPresenter::DesktopMonitors() {
  std::vector<MonitorInfo> monitors;
  if (monitors_) {
    for (const present_detail::X11Monitor& x : monitors_->Read()) {
      MonitorInfo m;
      m.monitor = Rect{x.left, x.top, x.right, x.bottom};
      m.work = Rect{x.workLeft, x.workTop, x.workRight, x.workBottom};
      monitors.push_back(m);
    }
    if (!monitors.empty()) return monitors;
  }
  const int n = SDL_GetNumVideoDisplays();
  for (int i = 0; i < n; ++i) {
    SDL_Rect b, u;
    if (SDL_GetDisplayBounds(i, &b) != 0) continue;
    MonitorInfo m;
    m.monitor = Rect{b.x, b.y, b.x + b.w, b.y + b.h};
    m.work = m.monitor;
    if (SDL_GetDisplayUsableBounds(i, &u) == 0 && u.w > 0 && u.h > 0)
      m.work = Intersect(Rect{u.x, u.y, u.x + u.w, u.y + u.h}, m.monitor);
    if (m.work.IsEmpty()) m.work = m.monitor;
    monitors.push_back(m);
  }
  return monitors;
}

// A monitor plugged in or out, a new mode or work area: the window layer
// takes the desktop as it is now; where no window manager runs, nobody
// else brings back a window from a monitor that went away.
void SdlPresenter::FollowDisplayChange() {
  const std::vector<MonitorInfo> monitors = DesktopMonitors();
  if (monitors.empty()) return;
  const std::vector<MonitorInfo> now = GetMonitors();
  const bool same = std::equal(monitors.begin(), monitors.end(), now.begin(), now.end(),
                               [](const MonitorInfo& a, const MonitorInfo& b) {
                                 return a.monitor == b.monitor && a.work == b.work;
                               });
  if (same) return;
  managed_ = display_ && X11WindowManagerRunning(display_);
  DisplayChanged(monitors, !managed_);
}

// Where a window shows on the desktop: a maximised window's frame hangs
// past its work area, and it shows without it.
Rect ShownPart(const Rect& rect, bool maximized) {
  MonitorInfo mi;
  if (!maximized || !GetMonitorInfoW(MonitorFromRect(rect, kMonitorDefaultToNearest), &mi))
    return rect;
  const Rect inside = Intersect(rect, mi.work);
  return inside.IsEmpty() ? rect : inside;
}

// Where the pointer is on the screen. While a button is held a window may
// be moving under it (a caption drag), and SDL's position in the window
// was taken before the move the screen now shows: it would add the move
// once more.
Point GlobalPointer() {
  int gx = 0, gy = 0;
  SDL_GetGlobalMouseState(&gx, &gy);
  return Point{gx, gy};
}

// The owner at the top of a window's chain of owners: the window itself
// when it has none.
WindowHandle TopOwner(WindowHandle h) {
  for (int depth = 0; depth < 64; ++depth) {
    const WindowHandle o = GetWindow(h, kGwOwner);
    if (!o) break;
    h = o;
  }
  return h;
}

ShownWindow* SdlPresenter::Find(WindowHandle w) {
  for (ShownWindow& s : windows_)
    if (s.window == w) return &s;
  return nullptr;
}

ShownWindow* SdlPresenter::FindSdl(uint32_t id) {
  for (ShownWindow& s : windows_)
    if (s.sdlId == id) return &s;
  return nullptr;
}

void SdlPresenter::Create(ShownWindow& s, const PresentedWindow& p, Rect shown) {
  // Where a window manager runs it manages dialogs too; where none does,
  // every popup stays where it is put.
  managed_ = display_ && X11WindowManagerRunning(display_);
  s.popup = p.popup && !(managed_ && p.managedPopup);
  s.rect = shown;
  const int w = int(std::clamp<int64_t>(shown.Width(), 1, kMaxWindowSide));
  const int h = int(std::clamp<int64_t>(shown.Height(), 1, kMaxWindowSide));
  const uint32_t flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS |
                         WindowFlagsFor(s.popup, p.sizable, p.toolWindow, bool(p.owner));
  s.title = p.title;
  s.sdl = SDL_CreateWindow(Utf8(p.title).c_str(), shown.left, shown.top, w, h, flags);
  if (!s.sdl) {
    ++stats_.serverErrors;
    return;
  }
  s.sdlId = SDL_GetWindowID(s.sdl);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(s.sdl, &info) && info.subsystem == SDL_SYSWM_X11)
    s.xid = uint32_t(info.info.x11.window);
  if (p.sizable && !s.popup) {
    MinMaxInfo mm;
    SendMessageW(p.window, kWmGetMinMaxInfo, 0, reinterpret_cast<LParam>(&mm));
    LimitSize(s.sdl, mm.minTrackSize.x, mm.minTrackSize.y);
  }
}

// What the window manager must know of a window it manages: the window it
// belongs to, whether it blocks it, and our own maximise. Before the first
// map they go into its properties.
void SdlPresenter::TellWindowManager(ShownWindow& s, const PresentedWindow& p,
                                     const std::vector<PresentedWindow>& order) {
  const auto find = [&](WindowHandle h) -> const PresentedWindow* {
    for (const PresentedWindow& q : order)
      if (q.window == h) return &q;
    return nullptr;
  };
  const PresentedWindow* owner = find(p.owner);
  if (!s.tied) {
    // The nearest owner the window manager manages too.
    const PresentedWindow* o = owner;
    const ShownWindow* shown = o ? Find(o->window) : nullptr;
    for (size_t depth = 0; shown && shown->popup && depth < order.size(); ++depth) {
      o = find(o->owner);
      shown = o ? Find(o->window) : nullptr;
    }
    if (!o || (shown && shown->sdl)) {
      if (shown) TieToOwner(s.sdl, shown->sdl);
      s.tied = true;
    }
  }
  if (!display_ || !s.xid) return;
  if (const bool skips = p.toolWindow || p.owner; skips != s.skipsTaskbar) {
    s.skipsTaskbar = skips;
    X11ChangeNetWmState(display_, s.xid, s.mapped, NetWmStateKind::kSkipTaskbar, skips);
  }
  const bool blocks = owner && !owner->enabled;
  if (blocks != s.modal) {
    s.modal = blocks;
    X11ChangeNetWmState(display_, s.xid, s.mapped, NetWmStateKind::kModal, blocks);
  }
  if (managed_ && p.maximized != s.netMaximized) {
    s.netMaximized = p.maximized;
    s.stateAskedAt = TickCount64();
    X11ChangeNetWmState(display_, s.xid, s.mapped, NetWmStateKind::kMaximized, p.maximized);
  }
}

// r in the source's coordinates; the desktop window shows the source from
// its origin on.
void SdlPresenter::Upload(ShownWindow& s, const Surface& fb, Rect r) {
  if (!s.mapped || !s.sdl) return;
  if (fb.BitsPerPixel() != 32) return;
  SDL_Surface* target = SDL_GetWindowSurface(s.sdl);
  if (!target) {
    ++stats_.serverErrors;
    return;
  }
  r = Intersect(r, fb.Bounds());
  r = Intersect(r, Rect{s.origin.x, s.origin.y, s.origin.x + target->w, s.origin.y + target->h});
  if (r.IsEmpty()) return;
  const int w = int(r.Width()), h = int(r.Height());
  const int tx = r.left - s.origin.x, ty = r.top - s.origin.y;
  uint8_t* dst = static_cast<uint8_t*>(target->pixels) + size_t(ty) * target->pitch +
                 size_t(tx) * target->format->BytesPerPixel;
  if (target->format->format == SDL_PIXELFORMAT_RGB888 ||
      target->format->format == SDL_PIXELFORMAT_ARGB8888) {
    for (int y = 0; y < h; ++y)
      std::memcpy(dst + size_t(y) * target->pitch, fb.Row(r.top + y) + size_t(r.left) * 4,
                  size_t(w) * 4);
  } else {
    for (int y = 0; y < h; ++y)
      (void)SDL_ConvertPixels(w, 1, SDL_PIXELFORMAT_RGB888, fb.Row(r.top + y) + size_t(r.left) * 4,
                              w * 4, target->format->format, dst + size_t(y) * target->pitch,
                              target->pitch);
  }
  const SDL_Rect rect{tx, ty, w, h};
  if (SDL_UpdateWindowSurfaceRects(s.sdl, &rect, 1) != 0) ++stats_.serverErrors;
  ++stats_.rectangles;
  ++stats_.imageRequests;
  stats_.bytesSent += uint64_t(w) * uint64_t(h) * 4;
}

void SdlPresenter::Restack() {
  std::vector<SDL_Window*> order;
  for (const ShownWindow& s : windows_)
    if (s.mapped && !s.iconic && s.sdl) order.push_back(s.sdl);
  if (order == stack_) {
    if (stackUnsure_) KeepServerOrder();
    return;
  }
  // Raising each from the bottom up leaves the first on top.
  for (auto it = order.rbegin(); it != order.rend(); ++it) SDL_RaiseWindow(*it);
  stack_ = std::move(order);
  stackFixes_ = 0;
}

// A window manager may restack a window of ours itself: where the server's
// order differs from ours (an owned window under its owner, the about
// box's texts under the box), the first window out of place and those
// above it are raised again, none activated.
void SdlPresenter::KeepServerOrder() {
  stackUnsure_ = false;
  if (!display_) return;
  std::vector<uint32_t> xids;  // top first
  for (const ShownWindow& s : windows_)
    if (s.mapped && !s.iconic && s.sdl && s.xid) xids.push_back(s.xid);
  const std::vector<int> places = X11StackingPlaces(display_, xids);
  size_t from = xids.size();
  int below = -1;
  for (size_t i = xids.size(); i-- > 0;) {
    if (places[i] < 0) continue;
    if (places[i] < below) {
      from = i;
      break;
    }
    below = places[i];
  }
  if (from == xids.size()) {
    stackFixes_ = 0;
    return;
  }
  // A window manager that puts its order back each time keeps it.
  if (++stackFixes_ > kMaxStackFixes) return;
  for (size_t i = from + 1; i-- > 0;) X11RaiseWindow(display_, xids[i]);
}

// A minimised window becomes the desktop's icon: the window manager's
// (its task bar or icon restores it), or, where none runs, the window
// leaves the screen until something maps it again.
void SdlPresenter::Iconify(ShownWindow& s) {
  if (s.iconic || !s.sdl || !s.mapped) return;
  s.iconic = true;
  refocus_ = true;
  SDL_MinimizeWindow(s.sdl);
  // No window manager iconifies a popup hidden with its owner.
  if (display_ && s.xid && (s.popup || !X11WindowManagerRunning(display_)))
    X11UnmapWindow(display_, s.xid);
}

void SdlPresenter::Deiconify(ShownWindow& s) {
  if (!s.iconic) return;
  s.iconic = false;
  s.whole = true;  // the server kept nothing of an unmapped window
  refocus_ = true;
  if (!s.sdl) return;
  // Mapping an iconic window makes it normal again, with or without a
  // window manager.
  if (display_ && s.xid)
    X11MapWindow(display_, s.xid);
  else
    SDL_RestoreWindow(s.sdl);
}

// The keyboard goes to the active window, without raising it: the stacking
// is the window layer's. SDL gives every window it maps the keyboard where
// no window manager runs, menus and lists too, and the server drops it
// when they unmap; it comes back here.
void SdlPresenter::SyncFocus() {
  const WindowHandle active = GetActiveWindow();
  if ((active == focused_ && !refocus_) || !IsApplicationActive()) return;
  const ShownWindow* s = Find(active);
  if (!s || !s->mapped || s->iconic || !s->sdl) return;
  focused_ = active;
  refocus_ = false;
  if (display_ && s->xid)
    X11SetFocus(display_, s->xid);
  else
    (void)SDL_SetWindowInputFocus(s->sdl);
}

void SdlPresenter::SyncCapture() {
  // A capture sees the pointer everywhere, so a click on another program
  // still reaches a popup menu that waits to be dismissed.
  const bool want = bool(GetCapture());
  if (want == captured_) return;
  if (SDL_CaptureMouse(want ? SDL_TRUE : SDL_FALSE) == 0 || !want) captured_ = want;
}

// The input method's composition shows at the caret of the focused field.
void SdlPresenter::SyncTextInput() {
  const TextInputArea t = GetTextInputArea();
  if (!t.window) return;
  WindowHandle top = t.window;
  while ((uint32_t(GetWindowLongPtrW(top, kGwlStyle)) & kWsChild) && GetParent(top))
    top = GetParent(top);
  const ShownWindow* s = Find(top);
  if (!s || !s->sdl) return;
  Point corner{t.area.left, t.area.top};
  ClientToScreen(t.window, &corner);
  const SDL_Rect r{corner.x - s->rect.left, corner.y - s->rect.top, int(t.area.Width()),
                   int(t.area.Height())};
  if (r.x == textInput_.x && r.y == textInput_.y && r.w == textInput_.w && r.h == textInput_.h)
    return;
  textInput_ = r;
  SDL_SetTextInputRect(&textInput_);
}

void SdlPresenter::SyncCursor() {
  const CursorHandle c = GetCursor();
  if (c == lastCursor_ || !c) return;
  lastCursor_ = c;
  CursorDetails d;
  SDL_Cursor* cursor = nullptr;
  if (GetCursorDetails(c, &d) && !d.system && d.image) {
    const uint64_t key = uint64_t(c.slot) << 32 | c.generation;
    auto it = pictureCursors_.find(key);
    if (it == pictureCursors_.end()) {
      SDL_Cursor* made = nullptr;
      if (SDL_Surface* picture = CursorPicture(d.image, d.width, d.height)) {
        made = SDL_CreateColorCursor(picture, d.hotspot.x, d.hotspot.y);
        SDL_FreeSurface(picture);
      }
      it = pictureCursors_.emplace(key, made).first;
    }
    cursor = it->second;
  }
  if (!cursor) {
    const uint32_t id = d.system ? d.id : kIdcArrow;
    auto it = systemCursors_.find(id);
    if (it == systemCursors_.end())
      it = systemCursors_.emplace(id, SDL_CreateSystemCursor(SystemCursorOf(id))).first;
    cursor = it->second;
  }
  if (cursor) SDL_SetCursor(cursor);
}

void SdlPresenter::Flush() {
  if (lost_) return;
  lastFlush_ = TickCount64();
  ++flushes_;
  for (ShownWindow& s : windows_) s.seen = false;
  const std::vector<PresentedWindow> order = PresentedWindows();
  // Owned windows hide with a minimised owner and come back with it.
  const auto ownerMinimized = [&](const PresentedWindow& p) {
    WindowHandle o = p.owner;
    for (size_t depth = 0; o && depth < order.size(); ++depth) {
      const auto it = std::find_if(order.begin(), order.end(),
                                   [&](const PresentedWindow& q) { return q.window == o; });
      if (it == order.end()) return false;
      if (it->minimized) return true;
      o = it->owner;
    }
    return false;
  };
  // Bottom up, so an owner exists before the windows it owns.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const PresentedWindow& p = *it;
    ShownWindow* s = Find(p.window);
    if (!s) {
      if (!p.shown) continue;  // made when it first shows
      s = &windows_.emplace_back();
      s->window = p.window;
    }
    s->seen = true;
    if (p.minimized || (p.shown && s->mapped && ownerMinimized(p))) {
      Iconify(*s);
      continue;
    }
    if (!p.shown) {
      if (s->mapped && s->sdl) {
        if (s->iconic) Deiconify(*s);
        SDL_HideWindow(s->sdl);
        refocus_ = true;
      }
      s->mapped = false;
      // A window manager drops the states of a window it no longer shows:
      // they are told again before it maps.
      s->modal = s->skipsTaskbar = s->netMaximized = false;
      continue;
    }
    if (s->iconic) Deiconify(*s);
    const Rect shown = ShownPart(p.rect, p.maximized && !p.popup);
    const Point origin{shown.left - p.rect.left, shown.top - p.rect.top};
    if (origin != s->origin) {
      s->origin = origin;
      s->whole = true;
    }
    s->maximized = p.maximized;
    if (p.layered != s->layered) {
      s->layered = p.layered;
      s->composed.reset();
      s->whole = true;
    }
    if (!s->sdl) {
      Create(*s, p, shown);
      if (!s->sdl) continue;
    }
    if (!s->popup) TellWindowManager(*s, p, order);
    if (shown != s->rect) {
      const int w = int(std::clamp<int64_t>(shown.Width(), 1, kMaxWindowSide));
      const int h = int(std::clamp<int64_t>(shown.Height(), 1, kMaxWindowSide));
      // Where the desktop has put it already (a window manager's maximise
      // or restore that the window layer followed) it is not moved again.
      int nowX = 0, nowY = 0, nowW = 0, nowH = 0;
      SDL_GetWindowPosition(s->sdl, &nowX, &nowY);
      SDL_GetWindowSize(s->sdl, &nowW, &nowH);
      // Nor one the window manager shows full screen: its size is the
      // manager's, and the layout takes it once it is read.
      const bool full = managed_ && !s->popup && X11ReadNetWmState(display_, s->xid).fullscreen;
      const bool there =
          full || (nowX == shown.left && nowY == shown.top && nowW == w && nowH == h);
      if (shown.Width() != s->rect.Width() || shown.Height() != s->rect.Height()) {
        if (!there) SDL_SetWindowSize(s->sdl, w, h);
        s->whole = true;
        if (managed_) RedrawOnceSettled(*s);
      }
      if (!there && (shown.left != s->rect.left || shown.top != s->rect.top))
        SDL_SetWindowPosition(s->sdl, shown.left, shown.top);
      s->rect = shown;
      if (!there) s->movedAt = TickCount64();
      // Where it ends is the window manager's to say.
      LookAgain(*s);
      if (s->layered) s->composed.reset();
    }
    if (p.title != s->title) {
      s->title = p.title;
      SDL_SetWindowTitle(s->sdl, Utf8(s->title).c_str());
    }
    if (!s->mapped) {
      SDL_ShowWindow(s->sdl);
      // A window manager may have placed it elsewhere: ours is the place.
      SDL_SetWindowPosition(s->sdl, s->rect.left, s->rect.top);
      s->movedAt = TickCount64();
      s->mapped = true;
      s->whole = true;
      refocus_ = true;  // SDL gave it the keyboard
    }
    if (p.framebuffer != s->framebuffer) {
      s->framebuffer = p.framebuffer;
      s->whole = true;
    }
  }
  for (auto it = windows_.begin(); it != windows_.end();) {
    if (it->seen) {
      ++it;
      continue;
    }
    if (it->sdl) SDL_DestroyWindow(it->sdl);
    if (focused_ == it->window) focused_ = {};
    if (it->mapped) refocus_ = true;
    it = windows_.erase(it);
  }
  std::stable_sort(windows_.begin(), windows_.end(),
                   [&](const ShownWindow& a, const ShownWindow& b) {
                     const auto pos = [&](WindowHandle h) {
                       for (size_t i = 0; i < order.size(); ++i)
                         if (order[i].window == h) return i;
                       return order.size();
                     };
                     return pos(a.window) < pos(b.window);
                   });
  Restack();
  if (ShownWindow* r = Find(raise_); r && r->mapped && !r->iconic && r->sdl) {
    SDL_RaiseWindow(r->sdl);
    // The windows above it in our order stay above it.
    for (size_t i = size_t(r - windows_.data()); i-- > 0;)
      if (windows_[i].mapped && !windows_[i].iconic) X11RaiseWindow(display_, windows_[i].xid);
    stackUnsure_ = true;
  }
  raise_ = {};
  // Bottom up: a layered window shows what lies beneath it as drawn now.
  const uint64_t layers = LayeredWindowsGeneration();
  Rect drawnBeneath;  // screen area changed in windows further down
  for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
    ShownWindow& s = *it;
    if (!s.mapped || s.iconic || !s.framebuffer) continue;
    Rect damage = s.framebuffer->TakeDamage();
    if (s.layered) {
      // What the layer shows, over what lies beneath, replaces the pixels.
      if (s.whole || !damage.IsEmpty() || !s.composed || s.layerGeneration != layers ||
          !Intersect(drawnBeneath, s.rect).IsEmpty()) {
        s.layerGeneration = layers;
        s.composed = ComposeLayeredWindow(s.window);
        s.whole = true;
      }
      if (s.whole && s.composed) Upload(s, *s.composed, s.composed->Bounds());
      s.whole = false;
      continue;
    }
    if (s.whole) damage = s.framebuffer->Bounds();
    s.whole = false;
    Upload(s, *s.framebuffer, damage);
    if (!damage.IsEmpty())
      drawnBeneath =
          Union(drawnBeneath, Offset(damage, s.rect.left - s.origin.x, s.rect.top - s.origin.y));
  }
  stats_.serverErrors += X11ErrorCount() - errorsBefore_;
  errorsBefore_ = X11ErrorCount();
  SyncFocus();
  SyncCapture();
  SyncCursor();
  SyncTextInput();
}

Point SdlPresenter::ScreenPoint(uint32_t windowId, int32_t x, int32_t y) {
  if (SDL_Window* w = SDL_GetWindowFromID(windowId)) {
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(w, &wx, &wy);
    return Point{wx + x, wy + y};
  }
  return GlobalPointer();
}

void SdlPresenter::HandleKey(const SDL_KeyboardEvent& e) {
  const int32_t sc = e.keysym.scancode;
  if (sc < 0 || sc >= SDL_NUM_SCANCODES) return;
  if (e.state == SDL_RELEASED) {
    if (const uint8_t vk = pressedVk_[size_t(sc)]) InjectKey(vk, false);
    pressedVk_[size_t(sc)] = 0;
    return;
  }
  const uint16_t mod = e.keysym.mod;
  // The group the key was typed in rides in the keysym's unused field.
  const KeyLayout& layout = keyLayouts_[e.keysym.unused % kKeyboardGroups];
  // AltGr is no Alt: what it types is text, as a layout's other levels.
  const bool shortcut = IsShortcut(mod, layout);
  uint8_t vk = KeyToInject(sc, e.keysym.sym, mod, layout);
  keyChar_ = 0;
  shortcutText_ = false;
  // The layout typed something else than the US layout would with this
  // key (a German Shift+7): the text goes in alone.
  if (vk && !shortcut && !backlog_.empty() && backlog_.front().type == SDL_TEXTINPUT &&
      TextReplacesKey(vk, mod, Utf16(backlog_.front().text.text)))
    vk = 0;
  if (!vk) {
    pressedVk_[size_t(sc)] = 0;
    return;  // the layout's text comes on its own
  }
  // Messages name the modifiers without their side.
  if (vk == kVkLShift || vk == kVkRShift) vk = kVkShift;
  if (vk == kVkLControl || vk == kVkRControl) vk = kVkControl;
  if (vk == kVkLMenu || vk == kVkRMenu) vk = kVkMenu;
  if (!shortcut) keyChar_ = CharFromKey(vk, (mod & KMOD_SHIFT) != 0, false, (mod & KMOD_CAPS) != 0);
  // With Ctrl or Alt the key goes in alone: the window layer makes its
  // character unless a key equivalent or accelerator takes the key (Alt+O
  // must not also reach the menu bar as the mnemonic "o").
  shortcutText_ = shortcut;
  InjectKey(vk, true);
  pressedVk_[size_t(sc)] = vk;
}

void SdlPresenter::HandleText(const char* utf8) {
  const std::u16string text = Utf16(utf8);
  if (shortcutText_) {
    shortcutText_ = false;
    return;
  }
  // The key just put in gives this character itself.
  if (text.size() == 1 && keyChar_ && text[0] == keyChar_) {
    keyChar_ = 0;
    return;
  }
  keyChar_ = 0;
  for (char16_t c : text)
    if (c >= 0x20 && c != 0x7F) InjectCharacter(c);
}

void SdlPresenter::ReadKeyLayout() {
  const auto groups = X11GroupKeySyms(display_, LayoutKeyNames());
  for (size_t g = 0; g < groups.size(); ++g)
    keyLayouts_[g] = KeyLayout(groups[g].plain, groups[g].shifted);
}

void SdlPresenter::Handle(const SDL_Event& e) {
  switch (e.type) {
    case SDL_KEYDOWN: {
      const auto held = std::find_if(
          heldReleases_.begin(), heldReleases_.end(),
          [&](const SDL_Event& r) { return r.key.keysym.scancode == e.key.keysym.scancode; });
      if (held != heldReleases_.end()) {
        if (focusArrived_) {
          heldReleases_.erase(held);  // held all along
          break;
        }
        // Pressed again while the keyboard is away: it was let go first.
        backlog_.push_back(*held);
        heldReleases_.erase(held);
      }
      // Read late, the key still follows the group it was typed in. A
      // press SDL makes itself (a modifier still down as the keyboard
      // comes back) has the group of the last real one.
      if (keyGroup_ < 0) keyGroup_ = X11KeyboardGroup(display_);
      backlog_.push_back(e);
      backlog_.back().key.keysym.unused = uint32_t(keyGroup_);
      break;
    }
    case SDL_MOUSEMOTION:
      // On X the server's own moves stand for these (above); a touch
      // SDL makes a pointer of is SDL's alone.
      if (e.motion.state && display_ && e.motion.which != SDL_TOUCH_MOUSEID) break;
      backlog_.push_back(e);
      break;
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
      backlog_.push_back(e);
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        // SDL's releases come right before the focus leaves.
        while (!backlog_.empty() && backlog_.back().type == SDL_KEYUP) {
          heldReleases_.push_back(backlog_.back());
          backlog_.pop_back();
        }
      } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
        focusArrived_ = true;
        releasesAt_ = backlog_.size();
      }
      HandleWindowEvent(e.window);
      break;
    case SDL_KEYMAPCHANGED:
      ReadKeyLayout();
      break;
    case SDL_DISPLAYEVENT:
      if (!monitors_) FollowDisplayChange();  // else RandR tells
      break;
    case SDL_SYSWMEVENT: {
      if (!e.syswm.msg) break;
      if (const int group = X11KeyPressGroup(*e.syswm.msg); group >= 0) {
        keyGroup_ = group;
        break;
      }
      // A move with a button held goes in as the X server saw it on the
      // screen. SDL drops one that leaves the pointer where it was in its
      // window (in a caption drag the window has followed it), and its
      // screen position is not read anew for each move.
      int32_t x = 0, y = 0;
      if (e.syswm.msg->subsystem == SDL_SYSWM_X11 &&
          present_detail::X11ButtonMotion(&e.syswm.msg->msg.x11.event, &x, &y)) {
        SDL_Event moved{};
        moved.type = SDL_MOUSEMOTION;
        moved.motion.which = kScreenMotion;
        moved.motion.x = x;
        moved.motion.y = y;
        backlog_.push_back(moved);
      }
      break;
    }
    case SDL_QUIT:
      break;  // closing is each window's own request
    default:
      break;
  }
}

void SdlPresenter::HandleWindowEvent(const SDL_WindowEvent& e) {
  ShownWindow* s = FindSdl(e.windowID);
  if (!s) return;
  // What the window manager does with the focus it may do with the
  // stacking too.
  if (e.event == SDL_WINDOWEVENT_FOCUS_GAINED || e.event == SDL_WINDOWEVENT_FOCUS_LOST ||
      e.event == SDL_WINDOWEVENT_SHOWN || e.event == SDL_WINDOWEVENT_EXPOSED)
    stackUnsure_ = true;
  switch (e.event) {
    case SDL_WINDOWEVENT_EXPOSED:
      s->whole = true;
      break;
    case SDL_WINDOWEVENT_MINIMIZED: {
      // The desktop minimised a window we show: the window layer follows.
      // Our own hides and minimises are known already. An owned window
      // goes with its owner, so the minimise is the owner's.
      if (!s->mapped || s->iconic || !IsWindow(s->window) || IsIconic(s->window)) break;
      s->iconic = true;
      refocus_ = true;
      const WindowHandle top = TopOwner(s->window);
      if (!IsIconic(top)) SendMessageW(top, kWmSysCommand, kScMinimize, 0);
      break;
    }
    case SDL_WINDOWEVENT_MAXIMIZED:
      FollowOutsideState(*s);
      break;
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED: {
      // Mapped again from outside (a task bar, a window manager's icon,
      // another program): the window comes back whole and working, with
      // its owner.
      s->whole = true;
      if (!s->iconic) {
        FollowOutsideState(*s);
        break;
      }
      s->iconic = false;
      refocus_ = true;
      const WindowHandle top = TopOwner(s->window);
      if (IsWindow(top) && IsIconic(top)) SendMessageW(top, kWmSysCommand, kScRestore, 0);
      // The restore activated a window waiting for its modal dialog: the
      // dialog takes the keyboard.
      if (IsWindow(top) && !IsWindowEnabled(top)) ActivateInsteadOf(top);
      break;
    }
    case SDL_WINDOWEVENT_CLOSE:
      // A window waiting for its modal dialog does not close under it (a
      // window manager's close button, Alt+F4): the dialog comes forward.
      if (IsWindow(s->window) && !IsWindowEnabled(s->window)) {
        ActivateInsteadOf(s->window);
        refocus_ = true;
        break;
      }
      PostMessageW(s->window, kWmSysCommand, kScClose, 0);
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      focusGained_ = true;
      if (s->popup || GetActiveWindow() == s->window || !IsWindow(s->window)) break;
      if (!IsWindowEnabled(s->window)) {
        // A window manager gave the keyboard to a window waiting for its
        // modal dialog: the dialog takes it.
        ActivateInsteadOf(s->window);
        refocus_ = true;
        break;
      }
      focused_ = s->window;
      SetActiveWindow(s->window);
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      focusLost_ = true;
      break;
    case SDL_WINDOWEVENT_MOVED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      // A place or size set from outside (a window manager, another
      // program) reaches the window as its own move or size change, and
      // its layout follows.
      if (TakesOutsidePlaces(*s)) FollowOutsidePlace(*s);
      break;
    default:
      break;
  }
}

// Whether the window manager keeps the window maximised (never where none
// runs); *changed when it changed that itself, not as our own request on
// its way.
bool SdlPresenter::ManagerMaximized(ShownWindow& s, bool* changed) {
  *changed = false;
  if (!managed_ || !display_ || !s.xid) return false;
  const bool now = X11ReadNetWmState(display_, s.xid).maximized;
  if (now == s.netMaximized) {
    s.stateAskedAt = 0;
  } else if (!s.stateAskedAt || TickCount64() - s.stateAskedAt >= kMoveSettleTime) {
    s.netMaximized = now;
    *changed = true;
  }
  return now;
}

// The window layer takes a maximise or restore the window manager made.
void SdlPresenter::FollowOutsideState(ShownWindow& s) {
  if (s.popup || !IsWindow(s.window) || IsIconic(s.window)) return;
  bool changed = false;
  const bool maximized = ManagerMaximized(s, &changed);
  if (changed && maximized != IsZoomed(s.window))
    SendMessageW(s.window, kWmSysCommand, maximized ? kScMaximize : kScRestore, 0);
}

void SdlPresenter::FollowOutsidePlace(ShownWindow& s) {
  // The server's place, not SDL's: SDL keeps a size it asked for where the
  // window manager kept another. SDL draws at the size it believes in and
  // finds the pointer from the place, so it is told both.
  int32_t x = 0, y = 0, w = 0, h = 0;
  if (X11WindowPlace(display_, s.xid, &x, &y, &w, &h) && w > 0 && h > 0) {
    int sdlX = 0, sdlY = 0, sdlW = 0, sdlH = 0;
    SDL_GetWindowPosition(s.sdl, &sdlX, &sdlY);
    SDL_GetWindowSize(s.sdl, &sdlW, &sdlH);
    if (sdlW != w || sdlH != h) SDL_SetWindowSize(s.sdl, w, h);
    if (sdlX != x || sdlY != y) SDL_SetWindowPosition(s.sdl, x, y);
  } else {
    SDL_GetWindowPosition(s.sdl, &x, &y);
    SDL_GetWindowSize(s.sdl, &w, &h);
  }
  if (w < 1 || h < 1) return;
  const Rect r{x, y, x + w, y + h};
  s.placeUnsettled = false;
  if (r == s.rect) {
    s.movedAt = 0;  // our own move has arrived
    return;
  }
  // An older place of ours still on its way, or the window layer's own
  // maximise or restore: the desktop's place is looked at again later, as
  // no other event may come to say where it ended.
  if ((s.movedAt && TickCount64() - s.movedAt < kMoveSettleTime) ||
      IsZoomed(s.window) != s.maximized) {
    LookAgain(s);
    return;
  }
  // A maximise or restore by the window manager comes with its place: the
  // state first, so the place before a maximise stays the one to restore.
  FollowOutsideState(s);
  if (!IsWindow(s.window)) return;
  if (IsZoomed(s.window)) {
    Rect window;
    (void)GetWindowRect(s.window, &window);
    const Rect shown = ShownPart(window, true);
    if (r == shown) return;  // its maximised place
    bool changed = false;
    if (ManagerMaximized(s, &changed)) {
      // Moved while the window manager keeps it maximised: it goes back,
      // so that what is drawn and where clicks land agree.
      s.rect = shown;
      s.movedAt = TickCount64();
      SDL_SetWindowSize(s.sdl, int(shown.Width()), int(shown.Height()));
      SDL_SetWindowPosition(s.sdl, shown.left, shown.top);
      return;
    }
    // Moved or sized out of the maximised state: the window leaves it
    // where it was put.
    SendMessageW(s.window, kWmSysCommand, kScRestore, 0);
    if (!IsWindow(s.window)) return;
  }
  if (r.Width() != s.rect.Width() || r.Height() != s.rect.Height()) {
    s.whole = true;
    RedrawOnceSettled(s);
  }
  s.rect = r;
  SetWindowPos(s.window, {}, r.left, r.top, w, h, kSwpNoZOrder | kSwpNoActivate);
}

bool SdlPresenter::TakesOutsidePlaces(const ShownWindow& s) const {
  if (s.popup || !IsWindow(s.window)) return false;
  // Where nothing manages the windows, a maximised one keeps its place.
  return managed_ || !(s.maximized || IsZoomed(s.window));
}

void SdlPresenter::LookAgain(ShownWindow& s) {
  s.placeUnsettled = true;
  s.unsettledFlush = flushes_;
  s.lastLook = Rect{};
  s.lookAgainAt = 0;
}

// When a place put off is due to be read again: once our move has settled
// and a flush has shown the window layer's state.
MessageTime UnsettledAt(const ShownWindow& s) {
  return std::max(s.movedAt ? s.movedAt + kMoveSettleTime : 0, s.lookAgainAt);
}

std::optional<MessageTime> SdlPresenter::UnsettledDue() const {
  std::optional<MessageTime> due;
  for (const ShownWindow& s : windows_) {
    if (s.placeUnsettled && (!due || UnsettledAt(s) < *due)) due = UnsettledAt(s);
    if (s.redrawAt && (!due || s.redrawAt < *due)) due = s.redrawAt;
  }
  return due;
}

void SdlPresenter::RedrawOnceSettled(ShownWindow& s) {
  s.redrawAt = TickCount64() + kMoveSettleTime;
}

void SdlPresenter::FollowUnsettledPlaces() {
  const MessageTime now = TickCount64();
  for (size_t i = 0; i < windows_.size(); ++i) {
    ShownWindow& s = windows_[i];
    if (s.redrawAt && now >= s.redrawAt) {
      s.redrawAt = 0;
      s.whole = true;
    }
    if (!s.placeUnsettled || s.unsettledFlush == flushes_ || now < UnsettledAt(s)) continue;
    s.placeUnsettled = false;
    // A window no longer shown has no place of the desktop's to follow.
    int32_t x = 0, y = 0, w = 0, h = 0;
    if (!s.mapped || s.iconic || !s.sdl || !TakesOutsidePlaces(s) ||
        !X11WindowPlace(display_, s.xid, &x, &y, &w, &h))
      continue;
    const Rect look{x, y, x + w, y + h};
    if (look == s.rect) continue;
    // A size the manager kept is its answer; a place may still be on its
    // way to ours.
    const bool sized = look.Width() != s.rect.Width() || look.Height() != s.rect.Height();
    if (!sized && look != s.lastLook) {
      s.placeUnsettled = true;
      s.unsettledFlush = flushes_;
      s.lastLook = look;
      s.lookAgainAt = now + kMoveSettleTime;
      continue;
    }
    FollowOutsidePlace(s);
  }
}

void SdlPresenter::ActivateInsteadOf(WindowHandle disabled) {
  const std::vector<PresentedWindow> order = PresentedWindows();
  const auto ownedBy = [&](const PresentedWindow& p) {
    WindowHandle o = p.owner;
    for (size_t depth = 0; o && depth < order.size(); ++depth) {
      if (o == disabled) return true;
      const auto it = std::find_if(order.begin(), order.end(),
                                   [&](const PresentedWindow& q) { return q.window == o; });
      o = it == order.end() ? WindowHandle{} : it->owner;
    }
    return false;
  };
  for (const PresentedWindow& p : order)
    if (p.shown && p.enabled && !(Find(p.window) ? Find(p.window)->popup : p.popup) && ownedBy(p)) {
      SetActiveWindow(p.window);
      raise_ = p.window;  // over whatever the window manager raised
      return;
    }
  for (const PresentedWindow& p : order)
    if (p.shown && p.enabled && ownedBy(p)) {
      SetActiveWindow(p.window);
      return;
    }
}

void SdlPresenter::AfterFocusEvents() {
  if (focusLost_ && !focusGained_ && IsApplicationActive()) {
    // The keyboard left us. Where it went to no window (one of ours that
    // had it unmapped) or to one of ours, it comes back to the active
    // window; only another program taking it deactivates us.
    const uint32_t now = display_ ? X11FocusWindow(display_) : 2;
    bool ours = now == 0;
    for (const ShownWindow& s : windows_) ours = ours || (s.xid && s.xid == now);
    if (ours) {
      refocus_ = true;
    } else {
      focused_ = {};
      DeactivateApplication();
      ReleaseHeldKeys(backlog_.size());
    }
  }
  // The keys SDL did not press anew were really let go meanwhile.
  if (focusArrived_) ReleaseHeldKeys(releasesAt_);
  focusArrived_ = false;
  focusLost_ = focusGained_ = false;
}

void SdlPresenter::ReleaseHeldKeys(size_t at) {
  at = std::min(at, backlog_.size());
  backlog_.insert(backlog_.begin() + ptrdiff_t(at), heldReleases_.rbegin(), heldReleases_.rend());
  heldReleases_.clear();
}

void SdlPresenter::Pump() {
  SDL_PumpEvents();
  SDL_Event e;
  while (SDL_PollEvent(&e)) Handle(e);
  AfterFocusEvents();
  // After SDL's events: the server sent a change before the input that
  // followed it, so the input read so far goes in on the monitors it met
  // (a click on a monitor just plugged in lands there). Until RandR is
  // quiet, so that the wait finds nothing left unread.
  for (int round = 0; monitors_ && monitors_->Changed() && round < 8; ++round)
    FollowDisplayChange();
  FollowUnsettledPlaces();
}

bool SdlPresenter::InjectNext() {
  const size_t before = PendingInputEvents();
  while (!backlog_.empty() && PendingInputEvents() == before) {
    const SDL_Event e = backlog_.front();
    backlog_.pop_front();
    switch (e.type) {
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        HandleKey(e.key);
        break;
      case SDL_TEXTINPUT:
        HandleText(e.text.text);
        break;
      case SDL_MOUSEMOTION: {
        // Only the latest of a run of moves matters.
        if (!backlog_.empty() && backlog_.front().type == SDL_MOUSEMOTION) break;
        Point p = Point{e.motion.x, e.motion.y};  // the X server's, on the screen
        if (e.motion.which != kScreenMotion)
          p = e.motion.state ? GlobalPointer()
                             : ScreenPoint(e.motion.windowID, e.motion.x, e.motion.y);
        if (p == lastPointer_) break;
        lastPointer_ = p;
        InjectMouseMove(p);
        break;
      }
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        const Point p = e.type == SDL_MOUSEBUTTONUP
                            ? GlobalPointer()
                            : ScreenPoint(e.button.windowID, e.button.x, e.button.y);
        if (p != lastPointer_) {
          lastPointer_ = p;
          InjectMouseMove(p);
        }
        MouseButton b;
        switch (e.button.button) {
          case SDL_BUTTON_LEFT:
            b = MouseButton::kLeft;
            break;
          case SDL_BUTTON_MIDDLE:
            b = MouseButton::kMiddle;
            break;
          case SDL_BUTTON_RIGHT:
            b = MouseButton::kRight;
            break;
          case SDL_BUTTON_X1:
            b = MouseButton::kX1;
            break;
          case SDL_BUTTON_X2:
            b = MouseButton::kX2;
            break;
          default:
            continue;
        }
        InjectMouseButton(b, e.type == SDL_MOUSEBUTTONDOWN);
        break;
      }
      case SDL_MOUSEWHEEL: {
        // Notches that came together go in as one sum of whole steps.
        int32_t notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        while (!backlog_.empty() && backlog_.front().type == SDL_MOUSEWHEEL) {
          const SDL_MouseWheelEvent& n = backlog_.front().wheel;
          notches += n.direction == SDL_MOUSEWHEEL_FLIPPED ? -n.y : n.y;
          backlog_.pop_front();
        }
        if (notches) InjectMouseWheel(notches * 120);
        break;
      }
      default:
        break;
    }
  }
  return PendingInputEvents() != before;
}

void SdlPresenter::FeedInput() {
  if (lost_) return;
  if (TickCount64() - lastFlush_ >= kPollFlushInterval) Flush();
  Pump();
  (void)InjectNext();  // nothing waiting is fine
}

void SdlPresenter::WaitForWork(std::optional<MessageTime> deadline) {
  Flush();
  if (PendingInputEvents() > 0 || !backlog_.empty()) return;
  sleeping = true;
  if (GetQueueStatus() & kQsPostMessage) {
    sleeping = false;
    DrainWake();
    return;
  }
  int timeout = -1;
  const MessageTime now = TickCount64();
  if (const std::optional<MessageTime> due = UnsettledDue(); due && (!deadline || *due < *deadline))
    deadline = due;
  if (deadline)
    timeout = *deadline > now ? int(std::min<MessageTime>(*deadline - now, 1u << 30)) : 0;
  // Sleeps on the X connection and the wake-up descriptor; SDL's own wait
  // is not used, as its wake-up goes to a window. What SDL already read
  // is taken first.
  SDL_PumpEvents();
  const bool queued = SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
  const int xfd = X11ConnectionFd(display_);
  if (!queued && timeout != 0) {
    if (xfd >= 0) {
      std::array<pollfd, 3> fds{};
      fds[0] = pollfd{xfd, POLLIN, 0};
      fds[1] = pollfd{WakeFd(), POLLIN, 0};
      fds[2] = pollfd{monitors_ ? monitors_->Fd() : -1, POLLIN, 0};  // -1: not polled
      (void)poll(fds.data(), fds.size(), timeout);  // woken, timed out or interrupted alike
    } else {
      // No X connection to sleep on: short naps, so posts wait little.
      SDL_Event e;
      if (SDL_WaitEventTimeout(&e, timeout < 0 ? 16 : std::min(timeout, 16))) Handle(e);
    }
  }
  sleeping = false;
  DrainWake();
  Pump();
}

bool SdlPresenter::Sync() {
  for (int round = 0; round < 100; ++round) {
    Flush();
    SDL_PumpEvents();
    const bool quiet =
        SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) <= 0;
    Pump();
    if (quiet) {
      Flush();
      return !lost_;
    }
  }
  return !lost_;
}

std::unique_ptr<SdlPresenter>& Current() {
  static std::unique_ptr<SdlPresenter> presenter;
  return presenter;
}

}  // namespace

bool StartPresenter() {
  if (Current()) return true;
  const char* kind = std::getenv("TINTWELL_PRESENTER");
  const std::string name = kind && *kind ? kind : "sdl";
  if (name != "sdl" && name != "x11") return false;  // "none"; Wayland only through XWayland
  auto p = std::make_unique<SdlPresenter>();
  if (!p->Start()) {
    // The caller only learns that there is no display; say why.
    std::fprintf(stderr, "display: %s\n", SDL_GetError());
    return false;
  }
  Current() = std::move(p);
  return true;
}

void StopPresenter() {
  if (!Current()) return;
  Current()->Stop();
  Current().reset();
}

bool PresenterRunning() { return Current() != nullptr; }

PresenterStats GetPresenterStats() { return Current() ? Current()->Stats() : PresenterStats{}; }

void FlushPresenter() {
  if (Current()) Current()->Flush();
}

bool SyncPresenter() { return Current() && Current()->Sync(); }

uint32_t PresenterWindowId(WindowHandle window) {
  return Current() ? Current()->WindowId(window) : 0;
}

}  // namespace platform
