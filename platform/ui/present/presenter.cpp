#include "platform/ui/present/presenter.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/utf.h"
#include "platform/clock.h"
#include "platform/ui/cursors.h"
#include "platform/ui/input.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/monitors.h"
#include "platform/ui/present/x11_connection.h"
#include "platform/ui/present/x11_image.h"
#include "platform/ui/present/x11_keys.h"
#include "platform/ui/presentation.h"
#include "platform/ui/windows.h"

namespace platform {

namespace {

using x11::Event;
using x11::Get16;
using x11::Get32;
using x11::GetS16;
using x11::Request;

// Protocol numbers we use.
enum Opcode : uint8_t {
  kCreateWindow = 1,
  kChangeWindowAttributes = 2,
  kDestroyWindow = 4,
  kMapWindow = 8,
  kUnmapWindow = 10,
  kConfigureWindow = 12,
  kChangeProperty = 18,
  kGetProperty = 20,
  kSetInputFocus = 42,
  kOpenFont = 45,
  kCreateGC = 55,
  kCreateGlyphCursor = 94,
  kGrabPointer = 26,
  kUngrabPointer = 27,
  kGetKeyboardMapping = 101,
};
enum EventType : uint8_t {
  kKeyPress = 2,
  kKeyRelease = 3,
  kButtonPress = 4,
  kButtonRelease = 5,
  kMotionNotify = 6,
  kFocusIn = 9,
  kFocusOut = 10,
  kExpose = 12,
  kReparentNotify = 21,
  kConfigureNotify = 22,
  kClientMessage = 33,
  kMappingNotify = 34,
};
constexpr uint32_t kCwBackPixmap = 0x0001;
constexpr uint32_t kCwBitGravity = 0x0010;
constexpr uint32_t kCwOverrideRedirect = 0x0200;
constexpr uint32_t kCwEventMask = 0x0800;
constexpr uint32_t kCwCursor = 0x4000;
constexpr uint32_t kEventMask = 0x0001 | 0x0002 | 0x0004 | 0x0008 | 0x0040  // keys, buttons, motion
                                | 0x8000                                    // exposure
                                | 0x20000                                   // structure
                                | 0x200000;                                 // focus
constexpr uint32_t kAtomAtom = 4;
constexpr uint32_t kAtomCardinal = 6;
constexpr uint32_t kAtomString = 31;
constexpr uint32_t kAtomWindow = 33;
constexpr uint32_t kAtomWmName = 39;
constexpr uint32_t kAtomWmNormalHints = 40;
constexpr uint32_t kAtomWmSizeHints = 41;
constexpr uint32_t kAtomWmClass = 67;
constexpr uint32_t kAtomWmTransientFor = 68;
constexpr uint16_t kStateShift = 0x01;
constexpr uint16_t kStateLock = 0x02;
constexpr uint16_t kStateControl = 0x04;
constexpr uint16_t kStateMod1 = 0x08;  // Alt on every common keymap
constexpr uint16_t kStateMod2 = 0x10;  // NumLock
constexpr uint16_t kStateMod5 = 0x80;  // AltGr (ISO_Level3_Shift)
// Polling loops still see their drawing at about 60 frames a second.
constexpr MessageTime kPollFlushInterval = 16;
constexpr int32_t kMaxWindowSide = 32767;

// The core cursor font's glyphs for the standard cursors (mask: glyph + 1).
uint16_t CursorGlyph(uint32_t id) {
  switch (id) {
    case kIdcIBeam:
      return 152;  // xterm
    case kIdcWait:
    case kIdcAppStarting:
      return 150;  // watch
    case kIdcCross:
      return 34;  // crosshair
    case kIdcUpArrow:
      return 114;  // sb_up_arrow
    case kIdcSizeNWSE:
      return 14;  // bottom_right_corner
    case kIdcSizeNESW:
      return 12;  // bottom_left_corner
    case kIdcSizeWE:
      return 108;  // sb_h_double_arrow
    case kIdcSizeNS:
      return 116;  // sb_v_double_arrow
    case kIdcSizeAll:
      return 52;  // fleur
    case kIdcNo:
      return 0;  // X_cursor
    case kIdcHand:
      return 60;  // hand2
    default:
      return 68;  // left_ptr
  }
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

std::string Latin1(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) out.push_back(c < 0x100 ? char(c) : '?');
  return out;
}

std::atomic<int> wakeFd{-1};
std::atomic<bool> sleeping{false};

void WakeFromPost() {
  if (!sleeping.load()) return;
  const int fd = wakeFd.load();
  if (fd < 0) return;
  const uint64_t one = 1;
  (void)!write(fd, &one, sizeof one);  // a full counter already wakes the sleeper
}

// One top-level window as the server knows it.
struct ShownWindow {
  WindowHandle window;
  uint32_t xid = 0;
  Rect rect;  // what we last told the server
  bool mapped = false;
  bool popup = false;
  bool reparented = false;  // a window manager framed it
  std::u16string title;
  std::shared_ptr<Surface> framebuffer;  // the surface last uploaded
  Rect exposed;                          // window coordinates, to upload again
  uint64_t configureSeq = 0;             // our last ConfigureWindow
  bool whole = false;                    // upload everything next time
  bool seen = false;
};

class X11Presenter final : public MessageWaitPolicy {
 public:
  bool Start(std::string* error);
  void Stop();

  void Flush();
  bool Sync();
  uint32_t WindowId(WindowHandle w) const {
    const ShownWindow* s = Find(w);
    return s ? s->xid : 0;
  }
  PresenterStats Stats() const {
    PresenterStats st = stats_;
    st.bytesSent = conn_.BytesSent();
    st.serverErrors = conn_.ErrorCount();
    return st;
  }

  // MessageWaitPolicy
  void FeedInput() override;
  void WaitForWork(std::optional<MessageTime> deadline) override;
  void OnEmptyPeekSpin() override {}

 private:
  ShownWindow* Find(WindowHandle w);
  const ShownWindow* Find(WindowHandle w) const;
  ShownWindow* FindX(uint32_t xid);
  void CreateXWindow(ShownWindow& s, const PresentedWindow& p);
  void SetProperty(uint32_t window, uint32_t property, uint32_t type, uint8_t format,
                   const void* data, size_t count);
  void SetTitle(ShownWindow& s);
  void Upload(ShownWindow& s, Rect r);
  void Restack();
  void SyncFocus();
  void SyncCapture();
  void SyncCursor();
  bool LoadKeymap();
  uint32_t KeysymAt(uint8_t keycode, size_t index) const;
  uint32_t TypedKeysym(uint8_t keycode, uint16_t state) const;
  // Reads the socket (waiting up to timeoutMs): input joins the backlog,
  // exposure and close requests are handled, the rest deferred.
  void Pump(int timeoutMs);
  void HandleEvent(const Event& e);
  // Hands the next input event of the backlog to the window layer; false
  // when the backlog held nothing that became input.
  bool InjectNext();
  void HandleKey(const Event& e, bool down);
  void HandleButton(const Event& e, bool down);
  void MovePointer(const Event& e);
  void HandleDeferred();
  void ConnectionLost();

  x11::Connection conn_;
  x11::PixelLayout layout_;
  uint32_t gc_ = 0;
  uint32_t root_ = 0;
  uint32_t atomProtocols_ = 0;
  uint32_t atomDelete_ = 0;
  uint32_t atomNetName_ = 0;
  uint32_t atomUtf8_ = 0;
  uint32_t atomMotifHints_ = 0;
  std::vector<ShownWindow> windows_;
  std::vector<uint32_t> stack_;  // mapped windows as last stacked, top first
  std::vector<uint8_t> scratch_;
  PresenterStats stats_;
  // Keyboard.
  std::vector<uint32_t> keysyms_;
  uint8_t keysymsPerCode_ = 0;
  std::array<uint8_t, 256> pressedVk_{};
  // Pointer.
  Point lastPointer_{INT32_MIN, INT32_MIN};
  // Input read from the server and not yet handed over: one event at a
  // time, when the window layer has taken the one before, so the key and
  // button state changes as the user's did while each message is handled.
  std::deque<Event> backlog_;
  // Cursor.
  uint32_t cursorFont_ = 0;
  std::map<uint16_t, uint32_t> cursors_;
  uint32_t shownCursor_ = 0;
  CursorHandle lastCursor_;
  // The window the pointer is grabbed for while one of ours has the capture.
  uint32_t grabbed_ = 0;
  // Focus.
  WindowHandle focused_;
  bool focusLeft_ = false;
  // Work for outside the queue's own take (it sends messages).
  std::vector<Event> deferred_;
  MessageTime lastFlush_ = 0;
  std::vector<MonitorInfo> oldMonitors_;
  MessageWaitPolicy* oldPolicy_ = nullptr;
  int wake_ = -1;
  bool lost_ = false;
};

bool X11Presenter::Start(std::string* error) {
  if (!conn_.Open(nullptr, error)) return false;
  const x11::ServerSetup& info = conn_.Info();
  const x11::Screen& screen = conn_.DefaultScreen();
  root_ = screen.root;
  layout_.depth = screen.rootDepth;
  layout_.msbFirst = info.imageByteOrder != 0;
  layout_.bitsPerPixel = 0;
  for (const x11::Format& f : info.formats)
    if (f.depth == screen.rootDepth) {
      layout_.bitsPerPixel = f.bitsPerPixel;
      layout_.scanlinePad = f.scanlinePad;
    }
  bool trueColor = false;
  for (const auto& [depth, v] : screen.visuals)
    if (v.id == screen.rootVisual) {
      trueColor = v.visualClass == 4;
      layout_.redMask = v.redMask;
      layout_.greenMask = v.greenMask;
      layout_.blueMask = v.blueMask;
    }
  if (!trueColor || !x11::LayoutSupported(layout_)) {
    *error = "the screen is not a true-colour screen we can draw on";
    conn_.Close();
    return false;
  }
  atomProtocols_ = conn_.Atom("WM_PROTOCOLS");
  atomDelete_ = conn_.Atom("WM_DELETE_WINDOW");
  atomNetName_ = conn_.Atom("_NET_WM_NAME");
  atomUtf8_ = conn_.Atom("UTF8_STRING");
  atomMotifHints_ = conn_.Atom("_MOTIF_WM_HINTS");
  if (!LoadKeymap()) {
    *error = "the display did not give its keyboard map";
    conn_.Close();
    return false;
  }
  gc_ = conn_.NewId();
  conn_.Send(Request(kCreateGC, 0).U32(gc_).U32(root_).U32(0).Finish());
  cursorFont_ = conn_.NewId();
  const std::string_view fontName = "cursor";
  conn_.Send(Request(kOpenFont, 0)
                 .U32(cursorFont_)
                 .U16(uint16_t(fontName.size()))
                 .U16(0)
                 .Bytes(fontName.data(), fontName.size())
                 .Finish());

  // The screen as our monitor; the work area where a window manager says.
  oldMonitors_ = GetMonitors();
  MonitorInfo m;
  m.monitor = Rect{0, 0, screen.width, screen.height};
  m.work = m.monitor;
  m.flags = kMonitorInfoPrimary;
  m.device = u"\\\\.\\DISPLAY1";
  if (const uint32_t workArea = conn_.Atom("_NET_WORKAREA", true)) {
    const auto reply = conn_.Call(Request(kGetProperty, 0)
                                      .U32(root_)
                                      .U32(workArea)
                                      .U32(kAtomCardinal)
                                      .U32(0)
                                      .U32(4)
                                      .Finish());
    if (reply && reply->size() >= 48 && (*reply)[1] == 32 && Get32(reply->data() + 16) >= 4) {
      const uint8_t* v = reply->data() + 32;
      const Rect work{int32_t(Get32(v)), int32_t(Get32(v + 4)),
                      int32_t(Get32(v)) + int32_t(Get32(v + 8)),
                      int32_t(Get32(v + 4)) + int32_t(Get32(v + 12))};
      if (!Intersect(work, m.monitor).IsEmpty()) m.work = Intersect(work, m.monitor);
    }
  }
  SetMonitors({m});

  wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  wakeFd = wake_;
  SetPostWakeHook(WakeFromPost);
  oldPolicy_ = SetMessageWaitPolicy(this);
  conn_.Flush();
  return true;
}

void X11Presenter::Stop() {
  SetMessageWaitPolicy(oldPolicy_);
  SetPostWakeHook(nullptr);
  wakeFd = -1;
  if (wake_ >= 0) close(wake_);
  wake_ = -1;
  if (conn_.IsOpen()) {
    for (const ShownWindow& s : windows_)
      if (s.xid) conn_.Send(Request(kDestroyWindow, 0).U32(s.xid).Finish());
    (void)conn_.Sync();  // the windows go before we hang up
  }
  conn_.Close();
  windows_.clear();
  if (!oldMonitors_.empty()) SetMonitors(oldMonitors_);
}

ShownWindow* X11Presenter::Find(WindowHandle w) {
  for (ShownWindow& s : windows_)
    if (s.window == w) return &s;
  return nullptr;
}

const ShownWindow* X11Presenter::Find(WindowHandle w) const {
  for (const ShownWindow& s : windows_)
    if (s.window == w) return &s;
  return nullptr;
}

ShownWindow* X11Presenter::FindX(uint32_t xid) {
  for (ShownWindow& s : windows_)
    if (s.xid == xid) return &s;
  return nullptr;
}

void X11Presenter::SetProperty(uint32_t window, uint32_t property, uint32_t type, uint8_t format,
                               const void* data, size_t count) {
  Request r(kChangeProperty, 0);  // replace
  r.U32(window).U32(property).U32(type).U8(format).Zero(3).U32(uint32_t(count));
  r.Bytes(data, count * (format / 8));
  conn_.Send(r.Finish());
}

void X11Presenter::SetTitle(ShownWindow& s) {
  const std::string latin = Latin1(s.title);
  const std::string utf8 = Utf8(s.title);
  SetProperty(s.xid, kAtomWmName, kAtomString, 8, latin.data(), latin.size());
  if (atomNetName_ && atomUtf8_)
    SetProperty(s.xid, atomNetName_, atomUtf8_, 8, utf8.data(), utf8.size());
}

void X11Presenter::CreateXWindow(ShownWindow& s, const PresentedWindow& p) {
  s.xid = conn_.NewId();
  s.popup = p.popup;
  s.rect = p.rect;
  const int32_t w = int32_t(std::clamp<int64_t>(p.rect.Width(), 1, kMaxWindowSide));
  const int32_t h = int32_t(std::clamp<int64_t>(p.rect.Height(), 1, kMaxWindowSide));
  Request r(kCreateWindow, 0);  // depth from the parent
  r.U32(s.xid).U32(root_);
  r.U16(uint16_t(int16_t(p.rect.left))).U16(uint16_t(int16_t(p.rect.top)));
  r.U16(uint16_t(w)).U16(uint16_t(h)).U16(0).U16(1);  // no border, InputOutput
  r.U32(0);                                           // visual from the parent
  uint32_t mask = kCwBackPixmap | kCwBitGravity | kCwEventMask;
  if (p.popup) mask |= kCwOverrideRedirect;
  if (shownCursor_) mask |= kCwCursor;
  r.U32(mask);
  r.U32(0);  // no background: what we upload is all that shows
  r.U32(1);  // NorthWest: keep the pixels on a resize
  if (p.popup) r.U32(1);
  r.U32(kEventMask);
  if (shownCursor_) r.U32(shownCursor_);
  conn_.Send(r.Finish());

  s.title = p.title;
  SetTitle(s);
  static constexpr char kClass[] = "tintwell\0Tintwell";
  SetProperty(s.xid, kAtomWmClass, kAtomString, 8, kClass, sizeof kClass);
  if (atomProtocols_ && atomDelete_)
    SetProperty(s.xid, atomProtocols_, kAtomAtom, 32, &atomDelete_, 1);
  if (!p.popup) {
    // We draw our own caption and frame.
    if (atomMotifHints_) {
      const uint32_t hints[5] = {2, 0, 0, 0, 0};  // decorations: none
      SetProperty(s.xid, atomMotifHints_, atomMotifHints_, 32, hints, 5);
    }
    // The position is the program's, as a user placed it.
    uint32_t size[18] = {};
    size[0] = 1 | 2 | 4 | 8;  // US and P position and size
    size[1] = uint32_t(p.rect.left);
    size[2] = uint32_t(p.rect.top);
    size[3] = uint32_t(w);
    size[4] = uint32_t(h);
    SetProperty(s.xid, kAtomWmNormalHints, kAtomWmSizeHints, 32, size, 18);
  }
  if (const ShownWindow* owner = Find(p.owner); owner && owner->xid)
    SetProperty(s.xid, kAtomWmTransientFor, kAtomWindow, 32, &owner->xid, 1);
}

void X11Presenter::Upload(ShownWindow& s, Rect r) {
  if (!s.framebuffer || !s.mapped) return;
  const Surface& fb = *s.framebuffer;
  r = Intersect(r, fb.Bounds());
  r = Intersect(r, Rect{0, 0, kMaxWindowSide, kMaxWindowSide});
  if (r.IsEmpty()) return;
  const int32_t width = int32_t(r.Width());
  const int32_t band = x11::RowsPerRequest(layout_, width, conn_.MaxRequestBytes());
  if (band <= 0) return;
  const size_t rowBytes = x11::ImageRowBytes(layout_, width);
  const bool native = x11::LayoutIsNative(layout_);
  ++stats_.rectangles;
  for (int32_t y = r.top; y < r.bottom; y += band) {
    const int32_t rows = std::min(band, r.bottom - y);
    const size_t bytes = rowBytes * size_t(rows);
    std::span<const uint8_t> data;
    if (native && r.left == 0 && width == fb.Width() && !fb.BottomUp()) {
      // Whole rows lie one after another in the framebuffer already.
      data = std::span<const uint8_t>(fb.Row(y), bytes);
    } else {
      scratch_.assign(bytes, 0);
      for (int32_t i = 0; i < rows; ++i)
        x11::ConvertRow(layout_, fb.Row(y + i) + size_t(r.left) * 4, width,
                        scratch_.data() + size_t(i) * rowBytes);
      data = scratch_;
    }
    conn_.SendWithData(x11::PutImageHead(s.xid, gc_, width, rows, r.left, y, layout_.depth, bytes),
                       data);
    ++stats_.imageRequests;
  }
}

void X11Presenter::Restack() {
  std::vector<uint32_t> order;
  for (const ShownWindow& s : windows_)
    if (s.mapped) order.push_back(s.xid);
  if (order == stack_) return;
  // Raising each from the bottom up leaves the first on top.
  for (auto it = order.rbegin(); it != order.rend(); ++it)
    conn_.Send(Request(kConfigureWindow, 0).U32(*it).U16(0x40).U16(0).U32(0).Finish());  // Above
  stack_ = std::move(order);
}

void X11Presenter::SyncFocus() {
  const WindowHandle active = GetActiveWindow();
  if (active == focused_ || !IsApplicationActive()) return;
  const ShownWindow* s = Find(active);
  if (!s || !s->mapped) return;
  focused_ = active;
  conn_.Send(Request(kSetInputFocus, 2).U32(s->xid).U32(0).Finish());  // revert to parent
}

void X11Presenter::SyncCapture() {
  // A capture sees the pointer everywhere, so a click on another program
  // still reaches a popup menu that waits to be dismissed.
  const WindowHandle capture = GetCapture();
  const ShownWindow* s = capture ? Find(GetAncestor(capture, kGaRoot)) : nullptr;
  if (capture && !(s && s->mapped)) {
    // A window that is never shown holds it (a menu session's): grab for
    // any of ours on the screen; pointer events carry screen positions.
    s = nullptr;
    for (const ShownWindow& w : windows_)
      if (w.mapped && w.xid) {
        s = &w;
        break;
      }
  }
  const uint32_t want = s && s->mapped ? s->xid : 0;
  if (want == grabbed_) return;
  if (want)
    conn_.Send(Request(kGrabPointer, 1)  // our own windows still get their events
                   .U32(want)
                   .U16(0x0004 | 0x0008 | 0x0040)  // buttons and motion
                   .U8(1)                          // pointer asynchronous
                   .U8(1)                          // keyboard asynchronous
                   .U32(0)
                   .U32(0)
                   .U32(0)
                   .Finish());
  else
    conn_.Send(Request(kUngrabPointer, 0).U32(0).Finish());
  grabbed_ = want;
}

void X11Presenter::SyncCursor() {
  const CursorHandle c = GetCursor();
  if (c == lastCursor_ || !c) return;
  lastCursor_ = c;
  CursorDetails d;
  const uint16_t glyph = CursorGlyph(GetCursorDetails(c, &d) && d.system ? d.id : kIdcArrow);
  uint32_t& xc = cursors_[glyph];
  if (!xc) {
    xc = conn_.NewId();
    conn_.Send(Request(kCreateGlyphCursor, 0)
                   .U32(xc)
                   .U32(cursorFont_)
                   .U32(cursorFont_)
                   .U16(glyph)
                   .U16(uint16_t(glyph + 1))
                   .U16(0)
                   .U16(0)
                   .U16(0)
                   .U16(0xFFFF)
                   .U16(0xFFFF)
                   .U16(0xFFFF)
                   .Finish());
  }
  if (xc == shownCursor_) return;
  shownCursor_ = xc;
  for (const ShownWindow& s : windows_)
    if (s.xid)
      conn_.Send(Request(kChangeWindowAttributes, 0).U32(s.xid).U32(kCwCursor).U32(xc).Finish());
}

void X11Presenter::Flush() {
  if (!conn_.IsOpen()) return;
  lastFlush_ = TickCount64();
  for (ShownWindow& s : windows_) s.seen = false;
  const std::vector<PresentedWindow> order = PresentedWindows();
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
    if (!p.shown) {
      if (s->mapped) conn_.Send(Request(kUnmapWindow, 0).U32(s->xid).Finish());
      s->mapped = false;
      continue;
    }
    if (!s->xid) CreateXWindow(*s, p);
    if (p.rect != s->rect) {
      const int32_t w = int32_t(std::clamp<int64_t>(p.rect.Width(), 1, kMaxWindowSide));
      const int32_t h = int32_t(std::clamp<int64_t>(p.rect.Height(), 1, kMaxWindowSide));
      s->configureSeq = conn_.Send(Request(kConfigureWindow, 0)
                                       .U32(s->xid)
                                       .U16(0x0F)  // x, y, width, height
                                       .U16(0)
                                       .U32(uint32_t(p.rect.left))
                                       .U32(uint32_t(p.rect.top))
                                       .U32(uint32_t(w))
                                       .U32(uint32_t(h))
                                       .Finish());
      s->rect = p.rect;
    }
    if (p.title != s->title) {
      s->title = p.title;
      SetTitle(*s);
    }
    if (!s->mapped) {
      conn_.Send(Request(kMapWindow, 0).U32(s->xid).Finish());
      s->mapped = true;
      s->whole = true;
    }
    if (p.framebuffer != s->framebuffer) {
      s->framebuffer = p.framebuffer;
      s->whole = true;
    }
  }
  // Windows that are gone.
  for (auto it = windows_.begin(); it != windows_.end();) {
    if (it->seen) {
      ++it;
      continue;
    }
    if (it->xid) conn_.Send(Request(kDestroyWindow, 0).U32(it->xid).Finish());
    if (focused_ == it->window) focused_ = {};
    it = windows_.erase(it);
  }
  // Our z-order, top first, for the stacking.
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
  for (ShownWindow& s : windows_) {
    if (!s.mapped || !s.framebuffer) continue;
    Rect damage = Union(s.framebuffer->TakeDamage(), s.exposed);
    s.exposed = Rect{};
    if (s.whole) damage = s.framebuffer->Bounds();
    s.whole = false;
    Upload(s, damage);
  }
  SyncFocus();
  SyncCapture();
  SyncCursor();
  if (!conn_.Flush()) ConnectionLost();
}

bool X11Presenter::LoadKeymap() {
  const x11::ServerSetup& info = conn_.Info();
  const uint32_t count = uint32_t(info.maxKeycode) - info.minKeycode + 1;
  const auto reply = conn_.Call(Request(kGetKeyboardMapping, 0)
                                    .U8(info.minKeycode)
                                    .U8(uint8_t(std::min<uint32_t>(count, 255)))
                                    .U16(0)
                                    .Finish());
  if (!reply) return false;
  const uint8_t perCode = (*reply)[1];
  const size_t words = (reply->size() - 32) / 4;
  // The reply must hold what it says it holds.
  if (perCode == 0 || words < size_t(perCode) * std::min<uint32_t>(count, 255)) return false;
  keysymsPerCode_ = perCode;
  keysyms_.resize(words);
  for (size_t i = 0; i < words; ++i) keysyms_[i] = Get32(reply->data() + 32 + 4 * i);
  return true;
}

uint32_t X11Presenter::KeysymAt(uint8_t keycode, size_t index) const {
  const uint8_t min = conn_.Info().minKeycode;
  if (keycode < min || index >= keysymsPerCode_) return 0;
  const size_t i = size_t(keycode - min) * keysymsPerCode_ + index;
  return i < keysyms_.size() ? keysyms_[i] : 0;
}

uint32_t X11Presenter::TypedKeysym(uint8_t keycode, uint16_t state) const {
  // The group's first two levels, or the third and fourth under AltGr.
  size_t base = 0;
  if ((state & kStateMod5) && KeysymAt(keycode, 4)) base = 4;
  uint32_t lower = KeysymAt(keycode, base);
  uint32_t upper = KeysymAt(keycode, base + 1);
  if (!upper) {
    upper = lower;
    if (lower >= 'a' && lower <= 'z') upper = lower - 32;
  }
  if (x11::IsKeypadKeysym(upper) && (state & kStateMod2))
    return (state & kStateShift) ? lower : upper;
  uint32_t sym = (state & kStateShift) ? upper : lower;
  if ((state & kStateLock) && sym >= 'a' && sym <= 'z') sym -= 32;
  return sym;
}

void X11Presenter::MovePointer(const Event& e) {
  const Point p{GetS16(e.data() + 20), GetS16(e.data() + 22)};  // root coordinates
  if (p == lastPointer_) return;
  lastPointer_ = p;
  InjectMouseMove(p);
}

void X11Presenter::HandleKey(const Event& e, bool down) {
  const uint8_t keycode = e[1];
  const uint16_t state = Get16(e.data() + 28);
  if (!down) {
    // Autorepeat sends a release and a press of the same time: keep the key
    // down. The press may still be in the socket.
    if (backlog_.empty()) Pump(0);
    if (!backlog_.empty() && (backlog_.front()[0] & 0x7F) == kKeyPress &&
        backlog_.front()[1] == keycode && Get32(backlog_.front().data() + 4) == Get32(e.data() + 4))
      return;
    if (const uint8_t vk = pressedVk_[keycode]) InjectKey(vk, false);
    pressedVk_[keycode] = 0;
    return;
  }
  const uint32_t baseSym = KeysymAt(keycode, 0);
  const uint32_t keypadSym = KeysymAt(keycode, 1);
  const bool numLock = (state & kStateMod2) != 0;
  uint8_t vk =
      x11::VirtualKeyFromKeysym(x11::IsKeypadKeysym(keypadSym) && numLock ? keypadSym : baseSym);
  const char32_t ch = x11::CharacterFromKeysym(TypedKeysym(keycode, state));
  if (vk && ch >= 0x20 && ch != 0x7F && !(state & (kStateControl | kStateMod1))) {
    // Where the layout types something the US layout would not, the
    // character goes in as typed text.
    const char16_t us = CharFromKey(vk, state & kStateShift, false, state & kStateLock);
    if (char32_t(us) != ch) vk = 0;
  }
  if (vk) {
    // Messages name the modifiers without their side.
    if (vk == kVkLShift || vk == kVkRShift) vk = kVkShift;
    if (vk == kVkLControl || vk == kVkRControl) vk = kVkControl;
    if (vk == kVkLMenu || vk == kVkRMenu) vk = kVkMenu;
    InjectKey(vk, true);
    pressedVk_[keycode] = vk;
    return;
  }
  pressedVk_[keycode] = 0;
  if (ch >= 0x20 && ch != 0x7F) {
    char16_t units[2];
    const size_t n = base::EncodeUtf16(ch, units);
    for (size_t i = 0; i < n; ++i) InjectCharacter(units[i]);
  }
}

void X11Presenter::HandleButton(const Event& e, bool down) {
  MovePointer(e);
  const uint8_t button = e[1];
  if (button == 4 || button == 5) {
    // Notches that came together go in as one sum of whole steps.
    int32_t wheel = down ? (button == 4 ? 120 : -120) : 0;
    while (!backlog_.empty() && ((backlog_.front()[0] & 0x7F) == kButtonPress ||
                                 (backlog_.front()[0] & 0x7F) == kButtonRelease)) {
      const Event& next = backlog_.front();
      if (next[1] != 4 && next[1] != 5) break;
      if (Get16(next.data() + 20) != Get16(e.data() + 20) ||
          Get16(next.data() + 22) != Get16(e.data() + 22))
        break;  // the pointer moved between them
      if ((next[0] & 0x7F) == kButtonPress) wheel += next[1] == 4 ? 120 : -120;
      backlog_.pop_front();
    }
    if (wheel) InjectMouseWheel(wheel);
    return;
  }
  MouseButton b;
  switch (button) {
    case 1:
      b = MouseButton::kLeft;
      break;
    case 2:
      b = MouseButton::kMiddle;
      break;
    case 3:
      b = MouseButton::kRight;
      break;
    case 8:
      b = MouseButton::kX1;
      break;
    case 9:
      b = MouseButton::kX2;
      break;
    default:
      return;  // sideways wheel: no message for it here
  }
  InjectMouseButton(b, down);
}

void X11Presenter::HandleEvent(const Event& e) {
  switch (e[0] & 0x7F) {
    case kKeyPress:
    case kKeyRelease:
    case kButtonPress:
    case kButtonRelease:
    case kMotionNotify:
      backlog_.push_back(e);
      break;
    case kExpose:
      if (ShownWindow* s = FindX(Get32(e.data() + 4))) {
        const int32_t x = Get16(e.data() + 8), y = Get16(e.data() + 10);
        s->exposed =
            Union(s->exposed, Rect{x, y, x + Get16(e.data() + 12), y + Get16(e.data() + 14)});
      }
      break;
    case kClientMessage:
      if (Get32(e.data() + 8) == atomProtocols_ && Get32(e.data() + 12) == atomDelete_)
        if (const ShownWindow* s = FindX(Get32(e.data() + 4)))
          PostMessageW(s->window, kWmSysCommand, kScClose, 0);
      break;
    case kFocusIn:
    case kFocusOut:
    case kConfigureNotify:
    case kReparentNotify:
    case kMappingNotify:
      deferred_.push_back(e);
      break;
    default:
      break;  // errors were counted; other events do not concern us
  }
}

void X11Presenter::HandleDeferred() {
  std::vector<Event> work;
  work.swap(deferred_);
  bool focusIn = false;
  for (const Event& e : work) {
    switch (e[0] & 0x7F) {
      case kFocusIn: {
        const uint8_t detail = e[1], mode = e[8];
        // Pointer and inferior changes say nothing about which window is ours.
        if (detail == 5 || detail == 2 || (mode != 0 && mode != 3)) break;
        const ShownWindow* s = FindX(Get32(e.data() + 4));
        if (!s) break;
        focusIn = true;
        focusLeft_ = false;
        if (!s->popup && GetActiveWindow() != s->window && IsWindow(s->window)) {
          focused_ = s->window;
          SetActiveWindow(s->window);
        }
        break;
      }
      case kFocusOut: {
        const uint8_t detail = e[1], mode = e[8];
        if (detail == 5 || detail == 2 || (mode != 0 && mode != 3)) break;
        focusLeft_ = true;
        break;
      }
      case kReparentNotify:
        if (ShownWindow* s = FindX(Get32(e.data() + 8)))
          s->reparented = Get32(e.data() + 12) != root_;
        break;
      case kConfigureNotify: {
        ShownWindow* s = FindX(Get32(e.data() + 8));
        if (!s || s->popup || !IsWindow(s->window)) break;
        const bool synthetic = (e[0] & 0x80) != 0;
        if (s->reparented && !synthetic) break;  // relative to the frame
        // Our own newer request is still on its way: this is an old place.
        const uint16_t seq = Get16(e.data() + 2);
        if (int16_t(uint16_t(s->configureSeq) - seq) > 0) break;
        const int32_t x = GetS16(e.data() + 16), y = GetS16(e.data() + 18);
        const Rect r{x, y, x + Get16(e.data() + 20), y + Get16(e.data() + 22)};
        if (r == s->rect) break;
        s->rect = r;
        SetWindowPos(s->window, {}, r.left, r.top, int32_t(r.Width()), int32_t(r.Height()),
                     kSwpNoZOrder | kSwpNoActivate);
        break;
      }
      case kMappingNotify:
        if (e[4] == 1) (void)LoadKeymap();  // keyboard; a failed read keeps the old map
        break;
    }
  }
  if (focusLeft_ && !focusIn && IsApplicationActive()) {
    focused_ = {};
    DeactivateApplication();
  }
  focusLeft_ = false;
}

void X11Presenter::Pump(int timeoutMs) {
  if (!conn_.IsOpen()) return;
  if (!conn_.Read(timeoutMs)) {
    ConnectionLost();
    return;
  }
  Event e;
  while (conn_.NextEvent(&e)) HandleEvent(e);
}

bool X11Presenter::InjectNext() {
  const size_t before = PendingInputEvents();
  while (!backlog_.empty() && PendingInputEvents() == before) {
    const Event e = backlog_.front();
    backlog_.pop_front();
    switch (e[0] & 0x7F) {
      case kKeyPress:
      case kKeyRelease:
        HandleKey(e, (e[0] & 0x7F) == kKeyPress);
        break;
      case kButtonPress:
      case kButtonRelease:
        HandleButton(e, (e[0] & 0x7F) == kButtonPress);
        break;
      case kMotionNotify:
        // Only the latest of a run of moves matters.
        if (!backlog_.empty() && (backlog_.front()[0] & 0x7F) == kMotionNotify) break;
        MovePointer(e);
        break;
    }
  }
  return PendingInputEvents() != before;
}

void X11Presenter::ConnectionLost() {
  if (lost_) return;
  lost_ = true;
  // Like any X client whose display went away: the program ends.
  std::fprintf(stderr, "tintwell: the display connection was lost\n");
  PostQuitMessage(1);
}

void X11Presenter::FeedInput() {
  if (!conn_.IsOpen()) return;
  if (TickCount64() - lastFlush_ >= kPollFlushInterval) Flush();
  Pump(0);
  (void)InjectNext();  // nothing waiting is fine
}

void X11Presenter::WaitForWork(std::optional<MessageTime> deadline) {
  HandleDeferred();
  Flush();
  if (PendingInputEvents() > 0 || !backlog_.empty()) return;
  sleeping = true;
  if (GetQueueStatus() & kQsPostMessage) {
    sleeping = false;
    return;
  }
  int timeout = -1;
  if (deadline) {
    const MessageTime now = TickCount64();
    timeout = *deadline > now ? int(std::min<MessageTime>(*deadline - now, 1u << 30)) : 0;
  }
  pollfd fds[2] = {{wake_, POLLIN, 0}, {conn_.IsOpen() ? conn_.Fd() : -1, POLLIN, 0}};
  (void)poll(fds, 2, timeout);  // woken, timed out or interrupted: the queue looks again
  sleeping = false;
  uint64_t drained;
  (void)!read(wake_, &drained, sizeof drained);
  Pump(0);
  HandleDeferred();
}

bool X11Presenter::Sync() {
  for (int round = 0; round < 100; ++round) {
    HandleDeferred();
    Flush();
    if (!conn_.IsOpen() || !conn_.Sync()) {
      ConnectionLost();
      return false;
    }
    const bool quiet = !conn_.HasEvents() && deferred_.empty();
    Pump(0);
    HandleDeferred();
    if (quiet) {
      Flush();
      return conn_.IsOpen();
    }
  }
  return conn_.IsOpen();
}

std::unique_ptr<X11Presenter>& Current() {
  static std::unique_ptr<X11Presenter> presenter;
  return presenter;
}

}  // namespace

bool StartPresenter() {
  if (Current()) return true;
  const char* kind = std::getenv("TINTWELL_PRESENTER");
  const std::string name = kind && *kind ? kind : "x11";
  if (name != "x11") return false;  // "none"; and Wayland only through XWayland
  auto p = std::make_unique<X11Presenter>();
  std::string error;
  if (!p->Start(&error)) return false;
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
