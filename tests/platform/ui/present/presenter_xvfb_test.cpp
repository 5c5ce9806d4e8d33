// The presenter against a real X server (Xvfb): what a window shows is its
// framebuffer, read back with xwd; damage goes up as one rectangle; clicks
// and typing from xdotool arrive as the window layer's messages; the waits
// wake for timers and for posts from other threads.

// tw-unity: alone

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>
#include <utility>

#include "platform/ui/accelerators.h"
#include "platform/ui/blit.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/cursors.h"
#include "platform/ui/def_window.h"
#include "platform/ui/gdi.h"
#include "platform/ui/input.h"
#include "platform/ui/layered.h"
#include "platform/ui/menu_bar.h"
#include "platform/ui/menus.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/monitors.h"
#include "platform/ui/popup_menu.h"
#include "platform/ui/present/presenter.h"
#include "platform/ui/presentation.h"
#include "platform/ui/shapes.h"
#include "platform/ui/widgets/widgets.h"
#include "platform/ui/window_paint.h"
#include "platform/ui/windows.h"
#include "tests/outside_data.h"
#include "xvfb_server.h"
// Last: Xlib's macros (None, Bool, Success) must not meet our names.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>

// SDL's D-Bus connection keeps a buffer for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace presenter_xvfb_test {

using namespace platform;

struct Logged {
  uint32_t message;
  WParam wParam;
  LParam lParam;
  WindowHandle window;
};
std::vector<Logged>& Log() {
  static std::vector<Logged> log;
  return log;
}

// A pattern no offset or channel swap can match by chance.
ColorRef PatternAt(int32_t x, int32_t y) {
  return Rgb(uint8_t(x * 7 + y), uint8_t(y * 5 + 3), uint8_t((x ^ y) * 3));
}

LResult PatternProc(WindowHandle w, uint32_t m, WParam wp, LParam lp) {
  Log().push_back({m, wp, lp, w});
  if (m == kWmPaint) {
    PaintStruct ps;
    const DcHandle dc = BeginPaint(w, &ps);
    Rect client;
    GetClientRect(w, &client);
    for (int32_t y = 0; y < client.bottom; ++y)
      for (int32_t x = 0; x < client.right; ++x) SetPixel(dc, x, y, PatternAt(x, y));
    EndPaint(w, ps);
    return 0;
  }
  return DefWindowProcW(w, m, wp, lp);
}

// An xwd dump: the header's fields we check and the pixels as 0x00RRGGBB.
struct XwdImage {
  int32_t width = 0, height = 0, x = 0, y = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int32_t px, int32_t py) const { return pixels[size_t(py) * width + px]; }
};

std::optional<XwdImage> ReadXwd(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  const std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), {});
  const auto field = [&](size_t i) {
    const uint8_t* p = b.data() + i * 4;
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
  };
  if (b.size() < 100) return std::nullopt;
  const uint32_t headerSize = field(0), byteOrder = field(7), bpp = field(11),
                 bytesPerLine = field(12), ncolors = field(19);
  XwdImage img;
  img.width = int32_t(field(4));
  img.height = int32_t(field(5));
  img.x = int32_t(field(22));
  img.y = int32_t(field(23));
  const size_t start = size_t(headerSize) + size_t(ncolors) * 12;
  if (bpp != 32 || start + size_t(bytesPerLine) * img.height > b.size()) return std::nullopt;
  for (int32_t y = 0; y < img.height; ++y)
    for (int32_t x = 0; x < img.width; ++x) {
      const uint8_t* p = b.data() + start + size_t(y) * bytesPerLine + size_t(x) * 4;
      const uint32_t v = byteOrder == 0 ? (p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24)
                                        : (uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]);
      img.pixels.push_back(v & 0xFFFFFF);
    }
  return img;
}

class PresenterXvfbTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string why;
    server_ = twtest::XvfbServer::Start(&why).release();
    if (!server_) why_ = why;
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  void SetUp() override {
    if (!server_) TW_SKIP_OR_FAIL_IN_CI(why_);
    Log().clear();
    WindowClass wc;
    wc.className = u"PresenterTest";
    wc.proc = PatternProc;
    ASSERT_NE(RegisterClassW(wc), 0);
    ASSERT_TRUE(StartPresenter());
  }
  void TearDown() override {
    for (WindowHandle w : windows_) DestroyWindow(w);
    windows_.clear();
    Pump();
    // Every request we sent was one the server took.
    EXPECT_EQ(GetPresenterStats().serverErrors, 0u);
    StopPresenter();
    UnregisterClassW(u"PresenterTest", nullptr);
  }

  WindowHandle Make(std::u16string_view title, uint32_t style, Rect r) {
    const WindowHandle w =
        CreateWindowExW(0, u"PresenterTest", title, style | kWsVisible, r.left, r.top,
                        int32_t(r.Width()), int32_t(r.Height()), {}, 0, nullptr, nullptr);
    windows_.push_back(w);
    Pump();
    return w;
  }

  // Dispatches what the window layer has, then lets the server catch up.
  static void Pump() {
    for (int round = 0; round < 4; ++round) {
      Msg msg;
      while (PeekMessageW(&msg, {}, 0, 0, kPmRemove)) {
        TranslateMessage(msg);
        DispatchMessageW(msg);
      }
      ASSERT_TRUE(SyncPresenter());
    }
  }

  // Pumps until the condition holds; false after a generous while.
  template <typename F>
  static bool PumpUntil(F done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
      Pump();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  static std::optional<XwdImage> Xwd(const std::string& title) {
    const std::string out = server_->Folder() + "/shot.xwd";
    const std::string cmd = "xwd -silent -name '" + title + "' -out '" + out + "'";
    if (std::system(cmd.c_str()) != 0) return std::nullopt;
    return ReadXwd(out);
  }

  static std::shared_ptr<Surface> Framebuffer(WindowHandle w) {
    for (const PresentedWindow& p : PresentedWindows())
      if (p.window == w) return p.framebuffer;
    return nullptr;
  }

  static bool SameAsFramebuffer(const XwdImage& img, const Surface& fb) {
    if (img.width != fb.Width() || img.height != fb.Height()) return false;
    for (int32_t y = 0; y < fb.Height(); ++y)
      for (int32_t x = 0; x < fb.Width(); ++x)
        if (img.At(x, y) != (fb.GetColor(x, y) & 0xFFFFFF)) return false;
    return true;
  }

  // Pumps through an accelerator table of the window until the condition
  // holds; false after a generous while.
  template <typename F>
  static bool PumpWithTableUntil(WindowHandle w, AccelTableHandle table, F done) {
    for (int i = 0; i < 400; ++i) {
      Msg msg;
      while (PeekMessageW(&msg, {}, 0, 0, kPmRemove)) {
        if (TranslateAcceleratorW(w, table, msg)) continue;
        TranslateMessage(msg);
        DispatchMessageW(msg);
      }
      (void)SyncPresenter();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  static bool Run(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }

  static inline twtest::XvfbServer* server_ = nullptr;
  static inline std::string why_;
  std::vector<WindowHandle> windows_;
};

TEST_F(PresenterXvfbTest, ShownWindowsReadBackAsTheirFramebuffersAlsoAfterMoving) {
  TW_REQUIRE_TOOL("xwd");
  struct Case {
    const char* title;
    uint32_t style;
    Rect place;
    Point moveTo;
  };
  const Case cases[] = {
      {"Framed window", kWsOverlappedWindow, Rect{100, 80, 420, 330}, Point{640, 300}},
      {"Popup window", kWsPopup | kWsBorder, Rect{37, 611, 237, 761}, Point{1500, 13}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const std::u16string title(c.title, c.title + std::strlen(c.title));
    const WindowHandle w = Make(title, c.style, c.place);
    ASSERT_TRUE(w);
    ASSERT_NE(PresenterWindowId(w), 0u);
    auto fb = Framebuffer(w);
    ASSERT_TRUE(fb);
    auto img = Xwd(c.title);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->x, c.place.left);
    EXPECT_EQ(img->y, c.place.top);
    EXPECT_TRUE(SameAsFramebuffer(*img, *fb));

    ASSERT_TRUE(SetWindowPos(w, {}, c.moveTo.x, c.moveTo.y, 0, 0, kSwpNoSize | kSwpNoZOrder));
    Pump();
    img = Xwd(c.title);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->x, c.moveTo.x);
    EXPECT_EQ(img->y, c.moveTo.y);
    EXPECT_TRUE(SameAsFramebuffer(*img, *Framebuffer(w)));
  }
}

TEST_F(PresenterXvfbTest, ASmallDamageUploadsOneRectangle) {
  TW_REQUIRE_TOOL("xwd");
  const WindowHandle w = Make(u"Damage", kWsPopup, Rect{300, 200, 700, 500});
  ASSERT_TRUE(w);
  const PresenterStats before = GetPresenterStats();
  const DcHandle dc = GetDC(w);
  const BrushHandle red = CreateSolidBrush(Rgb(250, 10, 20));
  FillRect(dc, Rect{50, 60, 60, 70}, red);
  DeleteObject(red);
  ReleaseDC(w, dc);
  FlushPresenter();
  const PresenterStats after = GetPresenterStats();
  EXPECT_EQ(after.rectangles - before.rectangles, 1u);
  EXPECT_EQ(after.imageRequests - before.imageRequests, 1u);
  // 10 x 10 pixels of 4 bytes, nothing more.
  EXPECT_EQ(after.bytesSent - before.bytesSent, 400u);
  Pump();
  const auto img = Xwd("Damage");
  ASSERT_TRUE(img);
  EXPECT_EQ(img->At(55, 65), 0xFA0A14u);
  EXPECT_EQ(img->At(49, 65), ColorRefToPixel(PatternAt(49, 65)));  // untouched beside it
}

TEST_F(PresenterXvfbTest, AnXdotoolClickArrivesAtTheClientPoint) {
  TW_REQUIRE_TOOL("xdotool");
  const WindowHandle w = Make(u"Click", kWsOverlappedWindow, Rect{200, 150, 600, 450});
  ASSERT_TRUE(w);
  Point origin{0, 0};
  ClientToScreen(w, &origin);
  ASSERT_TRUE(Run("xdotool mousemove " + std::to_string(origin.x + 37) + " " +
                  std::to_string(origin.y + 21) + " click 1"));
  const auto down = [] {
    for (const Logged& l : Log())
      if (l.message == kWmLButtonDown) return true;
    return false;
  };
  ASSERT_TRUE(PumpUntil(down));
  for (const Logged& l : Log())
    if (l.message == kWmLButtonDown) {
      EXPECT_EQ(int16_t(LoWord(uintptr_t(l.lParam))), 37);
      EXPECT_EQ(int16_t(HiWord(uintptr_t(l.lParam))), 21);
      break;
    }
  EXPECT_TRUE(PumpUntil([] {
    for (const Logged& l : Log())
      if (l.message == kWmLButtonUp) return true;
    return false;
  }));
}

TEST_F(PresenterXvfbTest, DraggingTheCaptionMovesTheWindowOnTheDesktop) {
  TW_REQUIRE_TOOL("xdotool");
  TW_REQUIRE_TOOL("xwd");
  const WindowHandle w = Make(u"Dragged", kWsOverlappedWindow, Rect{300, 200, 700, 500});
  ASSERT_TRUE(w);
  // Press on the caption, move by (150, 90) in steps, release.
  ASSERT_TRUE(
      Run("xdotool mousemove 400 212 mousedown 1 mousemove 450 242 mousemove 500 272 "
          "mousemove 550 302 mouseup 1"));
  Rect r;
  ASSERT_TRUE(PumpUntil([&] { return GetWindowRect(w, &r) && r.left == 450 && r.top == 290; }))
      << r.left << "," << r.top;
  Pump();
  const auto img = Xwd("Dragged");
  ASSERT_TRUE(img);
  EXPECT_EQ(img->x, 450);
  EXPECT_EQ(img->y, 290);
  EXPECT_TRUE(SameAsFramebuffer(*img, *Framebuffer(w)));
}

TEST_F(PresenterXvfbTest, TypedLettersArriveAsKeyDownThenCharacter) {
  TW_REQUIRE_TOOL("xdotool");
  const WindowHandle w = Make(u"Typing", kWsOverlappedWindow, Rect{250, 250, 650, 550});
  ASSERT_TRUE(w);
  ASSERT_EQ(GetActiveWindow(), w);
  struct Case {
    const char* typed;
    std::vector<std::pair<uint32_t, WParam>> expect;  // key downs and characters
  };
  const Case cases[] = {
      {"a", {{kWmKeyDown, 'A'}, {kWmChar, 'a'}}},
      {"A", {{kWmKeyDown, kVkShift}, {kWmKeyDown, 'A'}, {kWmChar, 'A'}}},
      {"7", {{kWmKeyDown, '7'}, {kWmChar, '7'}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Log().clear();
    ASSERT_TRUE(Run(std::string("xdotool type ") + c.typed));
    // Done once every key that went down came up again.
    ASSERT_TRUE(PumpUntil([] {
      int down = 0;
      for (const Logged& l : Log())
        down += l.message == kWmKeyDown ? 1 : l.message == kWmKeyUp ? -1 : 0;
      return down == 0 && !Log().empty();
    }));
    std::vector<std::pair<uint32_t, WParam>> got;
    for (const Logged& l : Log())
      if (l.message == kWmKeyDown || l.message == kWmChar) got.emplace_back(l.message, l.wParam);
    EXPECT_EQ(got, c.expect);
  }
}

TEST_F(PresenterXvfbTest, AHeldKeyRepeatsWithoutComingUpBetween) {
  TW_REQUIRE_TOOL("xdotool");
  const WindowHandle w = Make(u"Repeat", kWsOverlappedWindow, Rect{250, 250, 650, 550});
  ASSERT_TRUE(w);
  // The server repeats after 660 ms, then 25 times a second.
  ASSERT_TRUE(Run("xdotool keydown x sleep 1.2 keyup x"));
  ASSERT_TRUE(PumpUntil([] {
    for (const Logged& l : Log())
      if (l.message == kWmKeyUp) return true;
    return false;
  }));
  int downs = 0, ups = 0, repeats = 0;
  for (const Logged& l : Log()) {
    if (l.message == kWmKeyDown && l.wParam == 'X') {
      ++downs;
      if (uintptr_t(l.lParam) & (uintptr_t(1) << 30)) ++repeats;  // it was down already
    }
    ups += l.message == kWmKeyUp;
  }
  EXPECT_GT(downs, 1);
  EXPECT_EQ(repeats, downs - 1);
  EXPECT_EQ(ups, 1);
}

// The pointer grab of a popup menu's capture does not yet bring clicks on
// other programs through SDL (the menu stays until Escape).
TEST_F(PresenterXvfbTest, DISABLED_AClickOnAnotherProgramClosesAnOpenPopupMenu) {
  TW_REQUIRE_TOOL("xdotool");
  const WindowHandle w = Make(u"Menu owner", kWsOverlappedWindow, Rect{100, 100, 500, 400});
  ASSERT_TRUE(w);
  const MenuHandle menu = CreatePopupMenu();
  AppendMenuW(menu, 0, 101, u"&Open");
  AppendMenuW(menu, 0, 102, u"&Save");
  // Clicks far from every window of ours until the menu is gone; Escape
  // only if that never works, so the test ends either way.
  std::atomic<bool> done{false}, gaveUp{false};
  std::thread user([&] {
    for (int i = 0; i < 40 && !done; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      if (!done) (void)std::system("xdotool mousemove 1800 1000 click 1");
    }
    if (!done) {
      gaveUp = true;
      (void)std::system("xdotool key Escape");
    }
  });
  const uint32_t chosen = TrackPopupMenu(menu, kTpmReturnCmd, 200, 200, 0, w, nullptr);
  done = true;
  user.join();
  EXPECT_EQ(chosen, 0u);
  EXPECT_FALSE(gaveUp);
  EXPECT_FALSE(ActivePopupMenuWindow());
  DestroyMenu(menu);
}

TEST_F(PresenterXvfbTest, WheelNotchesArriveAsWholeSteps) {
  TW_REQUIRE_TOOL("xdotool");
  const WindowHandle w = Make(u"Wheel", kWsPopup, Rect{500, 500, 700, 700});
  ASSERT_TRUE(w);
  ASSERT_TRUE(Run("xdotool mousemove 600 600 click 4 click 5 click 5"));
  int32_t sum = 0;
  ASSERT_TRUE(PumpUntil([&] {
    sum = 0;
    int32_t notches = 0;
    for (const Logged& l : Log())
      if (l.message == kWmMouseWheel) {
        const int32_t delta = int16_t(HiWord(uintptr_t(l.wParam)));
        EXPECT_EQ(delta % 120, 0);
        sum += delta;
        notches += std::abs(delta) / 120;
      }
    return notches >= 3 || (notches == 1 && sum == -120);
  }));
  EXPECT_EQ(sum, -120);
}

TEST_F(PresenterXvfbTest, WaitsWakeForTimersAndForPostsFromOtherThreads) {
  const WindowHandle w = Make(u"Waits", kWsPopup, Rect{10, 10, 110, 110});
  ASSERT_TRUE(w);
  Msg msg;
  // Nothing else happens: the presenter sleeps until the timer is due.
  ASSERT_EQ(SetTimer(w, 7, 30, nullptr), 7u);
  do {
    ASSERT_EQ(GetMessageW(&msg, {}, 0, 0), 1);
    DispatchMessageW(msg);
  } while (msg.message != kWmTimer);
  EXPECT_EQ(msg.wParam, WParam(7));
  KillTimer(w, 7);

  // A post from another thread ends a wait that has no timer.
  std::thread poster([w] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    PostMessageW(w, kWmUser + 5, 42, 0);
  });
  do {
    ASSERT_EQ(GetMessageW(&msg, {}, 0, 0), 1);
    DispatchMessageW(msg);
  } while (msg.message != kWmUser + 5);
  poster.join();
  EXPECT_EQ(msg.wParam, WParam(42));
}

TEST_F(PresenterXvfbTest, ALoopThatOnlyPollsStillShowsItsDrawing) {
  const WindowHandle w = Make(u"Polling", kWsPopup, Rect{20, 20, 220, 220});
  ASSERT_TRUE(w);
  const PresenterStats before = GetPresenterStats();
  const DcHandle dc = GetDC(w);
  const BrushHandle blue = CreateSolidBrush(Rgb(0, 0, 200));
  FillRect(dc, Rect{0, 0, 20, 20}, blue);
  DeleteObject(blue);
  ReleaseDC(w, dc);
  // Peeking never waits, yet the damage goes up within a frame or so.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  Msg msg;
  while (GetPresenterStats().rectangles == before.rectangles &&
         std::chrono::steady_clock::now() < until)
    (void)PeekMessageW(&msg, {}, 0, 0, kPmNoRemove);
  EXPECT_EQ(GetPresenterStats().rectangles, before.rectangles + 1);
}

// Another client on the same server: a window manager or another program.
class OtherClient {
 public:
  ~OtherClient() {
    if (d_) XCloseDisplay(d_);
  }
  bool Open() {
    d_ = XOpenDisplay(nullptr);
    return d_ != nullptr;
  }
  Display* display() const { return d_; }
  // A black override-redirect window, mapped.
  Window Cover(Rect r) {
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = BlackPixel(d_, DefaultScreen(d_));
    const Window w = XCreateWindow(d_, DefaultRootWindow(d_), r.left, r.top, unsigned(r.Width()),
                                   unsigned(r.Height()), 0, CopyFromParent, InputOutput,
                                   CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
    XMapWindow(d_, w);
    return w;
  }
  void Destroy(Window id) { XDestroyWindow(d_, id); }
  void Move(Window id, int32_t x, int32_t y) { XMoveWindow(d_, id, x, y); }
  // What a task bar or a window manager's icon does to restore a window,
  // and what a window manager does to iconify one.
  void Map(Window id) { XMapWindow(d_, id); }
  void Unmap(Window id) { XUnmapWindow(d_, id); }
  bool Viewable(Window id) {
    XWindowAttributes a{};
    return XGetWindowAttributes(d_, id, &a) && a.map_state == IsViewable;
  }
  // Where a window is on the screen and how large, as the server has it.
  Rect Geometry(Window id) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(d_, id, &a)) return Rect{};
    return Rect{a.x, a.y, a.x + a.width, a.y + a.height};
  }
  // The root's children, bottom first.
  std::vector<Window> Stack() {
    Window root, parent;
    Window* children = nullptr;
    unsigned int n = 0;
    std::vector<Window> out;
    if (XQueryTree(d_, DefaultRootWindow(d_), &root, &parent, &children, &n) && children) {
      out.assign(children, children + n);
      XFree(children);
    }
    return out;
  }
  Window FocusWindow() {
    Window w = 0;
    int revert = 0;
    XGetInputFocus(d_, &w, &revert);
    return w;
  }
  void Focus(Window id) { XSetInputFocus(d_, id, RevertToParent, CurrentTime); }
  // A property's bytes as another program reads them.
  std::string Property(Window id, const char* name) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string out;
    if (XGetWindowProperty(d_, id, XInternAtom(d_, name, False), 0, 1024, False, AnyPropertyType,
                           &type, &format, &count, &after, &data) == Success &&
        data) {
      out.assign(reinterpret_cast<const char*>(data), count * size_t(format / 8));
      XFree(data);
    }
    return out;
  }
  void Close(Window id) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = id;
    e.xclient.message_type = XInternAtom(d_, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(d_, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d_, id, False, NoEventMask, &e);
  }
  bool Sync() {
    XSync(d_, False);
    return true;
  }
  // Keys pressed by their places (X keycodes), as a keyboard presses them:
  // each down in turn, then up the other way round. xdotool would pick a
  // group of its own for each key.
  void Chord(const std::vector<unsigned>& keycodes) {
    for (const unsigned k : keycodes) XTestFakeKeyEvent(d_, k, True, CurrentTime);
    for (auto k = std::rbegin(keycodes); k != std::rend(keycodes); ++k)
      XTestFakeKeyEvent(d_, *k, False, CurrentTime);
    XSync(d_, False);
  }
  // What a desktop's layout switcher does.
  void LockGroup(unsigned group) {
    XkbLockGroup(d_, XkbUseCoreKbd, group);
    XSync(d_, False);
  }

 private:
  Display* d_ = nullptr;
};

// Minimised, a window leaves the screen but stays the desktop's to list and
// map; mapped again it comes back whole, and the window layer follows the
// desktop's minimise and restore.
TEST_F(PresenterXvfbTest, AMinimisedWindowComesBackWholeWhenTheDesktopMapsIt) {
  TW_REQUIRE_TOOL("xwd");
  const Rect place{200, 150, 600, 450};
  const WindowHandle w = Make(u"Minimised", kWsOverlappedWindow, place);
  ASSERT_TRUE(w);
  const uint32_t id = PresenterWindowId(w);
  ASSERT_NE(id, 0u);
  OtherClient other;
  ASSERT_TRUE(other.Open());
  ASSERT_TRUE(other.Viewable(id));

  // The caption's minimise button: the window leaves the screen, its
  // desktop window stays.
  SendMessageW(w, kWmSysCommand, kScMinimize, 0);
  ASSERT_TRUE(PumpUntil([&] { return !other.Viewable(id); }));
  EXPECT_TRUE(IsIconic(w));
  EXPECT_EQ(PresenterWindowId(w), id);

  // Mapped from outside: restored, in its place, drawn whole.
  other.Map(id);
  ASSERT_TRUE(other.Sync());
  ASSERT_TRUE(PumpUntil([&] { return !IsIconic(w); }));
  Rect r;
  ASSERT_TRUE(GetWindowRect(w, &r));
  EXPECT_EQ(r, place);
  EXPECT_TRUE(PumpUntil([&] {
    const auto img = Xwd("Minimised");
    return img && SameAsFramebuffer(*img, *Framebuffer(w));
  }));

  // Iconified from outside: the window layer minimises it; restored by the
  // program, the desktop shows it again.
  other.Unmap(id);
  ASSERT_TRUE(other.Sync());
  ASSERT_TRUE(PumpUntil([&] { return IsIconic(w); }));
  ShowWindow(w, kSwRestore);
  ASSERT_TRUE(PumpUntil([&] { return other.Viewable(id); }));
  EXPECT_FALSE(IsIconic(w));
  EXPECT_TRUE(PumpUntil([&] {
    const auto img = Xwd("Minimised");
    return img && SameAsFramebuffer(*img, *Framebuffer(w));
  }));
}

TEST_F(PresenterXvfbTest, TheDesktopsCloseRequestBecomesSystemClose) {
  const WindowHandle w = Make(u"Closing", kWsOverlappedWindow, Rect{400, 300, 700, 500});
  ASSERT_TRUE(w);
  // A window manager's close button: WM_DELETE_WINDOW through WM_PROTOCOLS.
  OtherClient other;
  ASSERT_TRUE(other.Open());
  other.Close(PresenterWindowId(w));
  ASSERT_TRUE(other.Sync());
  ASSERT_TRUE(PumpUntil([] {
    for (const Logged& l : Log())
      if (l.message == kWmSysCommand && l.wParam == kScClose) return true;
    return false;
  }));
  // The default answer closed it.
  EXPECT_FALSE(IsWindow(w));
}

TEST_F(PresenterXvfbTest, UncoveredPartsAreUploadedAgain) {
  TW_REQUIRE_TOOL("xwd");
  const WindowHandle w = Make(u"Covered", kWsOverlappedWindow, Rect{300, 300, 700, 600});
  ASSERT_TRUE(w);
  OtherClient other;
  ASSERT_TRUE(other.Open());
  const Window cover = other.Cover(Rect{350, 320, 650, 500});
  ASSERT_TRUE(other.Sync());
  other.Destroy(cover);
  ASSERT_TRUE(other.Sync());
  const PresenterStats before = GetPresenterStats();
  ASSERT_TRUE(PumpUntil([&] { return GetPresenterStats().rectangles > before.rectangles; }));
  const auto img = Xwd("Covered");
  ASSERT_TRUE(img);
  EXPECT_TRUE(SameAsFramebuffer(*img, *Framebuffer(w)));
}

TEST_F(PresenterXvfbTest, AMoveFromOutsideMovesTheWindow) {
  const WindowHandle w = Make(u"Moved from outside", kWsOverlappedWindow, Rect{100, 100, 400, 300});
  ASSERT_TRUE(w);
  // Our own placing has settled (a report within that while is taken for
  // one of our own moves still on its way).
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  Pump();
  OtherClient other;
  ASSERT_TRUE(other.Open());
  other.Move(PresenterWindowId(w), 812, 433);
  ASSERT_TRUE(other.Sync());
  Rect r;
  ASSERT_TRUE(PumpUntil([&] { return GetWindowRect(w, &r) && r.left == 812; }));
  EXPECT_EQ(r, (Rect{812, 433, 1112, 633}));
}

// A move from outside that comes while one of ours is still on its way is
// not lost with the older places of ours: once ours has settled the
// window is read again, and it ends where the other program put it.
TEST_F(PresenterXvfbTest, AMoveFromOutsideRightAfterOneOfOursIsFollowed) {
  const WindowHandle w = Make(u"Moved twice", kWsOverlappedWindow, Rect{100, 100, 400, 300});
  ASSERT_TRUE(w);
  OtherClient other;
  ASSERT_TRUE(other.Open());
  ASSERT_TRUE(SetWindowPos(w, {}, 150, 120, 0, 0, kSwpNoSize | kSwpNoZOrder));
  FlushPresenter();
  other.Move(PresenterWindowId(w), 812, 433);
  ASSERT_TRUE(other.Sync());
  Rect r;
  EXPECT_TRUE(PumpUntil([&] { return GetWindowRect(w, &r) && r.left == 812; })) << r.left;
  EXPECT_EQ(r, (Rect{812, 433, 1112, 633}));
}

TEST_F(PresenterXvfbTest, FocusTakenByAnotherProgramDeactivatesAndAClickComesBack) {
  TW_REQUIRE_TOOL("xdotool");
  const WindowHandle w = Make(u"Focus", kWsOverlappedWindow, Rect{100, 400, 500, 700});
  ASSERT_TRUE(w);
  ASSERT_TRUE(IsApplicationActive());
  OtherClient other;
  ASSERT_TRUE(other.Open());
  const Window elsewhere = other.Cover(Rect{1500, 900, 1600, 1000});
  ASSERT_TRUE(other.Sync());
  other.Focus(elsewhere);
  ASSERT_TRUE(other.Sync());
  ASSERT_TRUE(PumpUntil([] { return !IsApplicationActive(); }));
  bool toldInactive = false;
  for (const Logged& l : Log()) toldInactive |= l.message == kWmActivateApp && l.wParam == 0;
  EXPECT_TRUE(toldInactive);

  Point p{20, 20};
  ClientToScreen(w, &p);
  ASSERT_TRUE(
      Run("xdotool mousemove " + std::to_string(p.x) + " " + std::to_string(p.y) + " click 1"));
  ASSERT_TRUE(PumpUntil([] { return IsApplicationActive(); }));
  EXPECT_EQ(GetActiveWindow(), w);
  other.Destroy(elsewhere);
  ASSERT_TRUE(other.Sync());
}

TEST_F(PresenterXvfbTest, ALargeWindowGoesUpWhole) {
  TW_REQUIRE_TOOL("xwd");
  const WindowHandle w = Make(u"Large", kWsPopup, Rect{0, 0, 1900, 300});
  ASSERT_TRUE(w);
  const PresenterStats before = GetPresenterStats();
  auto fb = Framebuffer(w);
  ASSERT_TRUE(fb);
  fb->AddDamage(fb->Bounds());
  FlushPresenter();
  const PresenterStats after = GetPresenterStats();
  EXPECT_EQ(after.rectangles - before.rectangles, 1u);
  EXPECT_EQ(after.bytesSent - before.bytesSent, uint64_t(1900) * 300 * 4);
  Pump();
  const auto img = Xwd("Large");
  ASSERT_TRUE(img);
  EXPECT_TRUE(SameAsFramebuffer(*img, *fb));
}

TEST_F(PresenterXvfbTest, CursorsChangeWithoutServerErrors) {
  const WindowHandle w = Make(u"Cursor", kWsPopup, Rect{0, 0, 100, 100});
  ASSERT_TRUE(w);
  for (uint32_t id : {kIdcIBeam, kIdcWait, kIdcSizeWE, kIdcHand, kIdcArrow}) {
    SetCursor(LoadCursorW(nullptr, NumericResourceKey(id)));
    ASSERT_TRUE(SyncPresenter());
  }
  EXPECT_EQ(GetPresenterStats().serverErrors, 0u);
}

TEST_F(PresenterXvfbTest, TitlesReachTheDesktopInUtf8) {
  const WindowHandle w = Make(u"Gr\u00FC\u00DFe \u2713", kWsOverlappedWindow, Rect{0, 0, 200, 100});
  ASSERT_TRUE(w);
  OtherClient other;
  ASSERT_TRUE(other.Open());
  EXPECT_EQ(other.Property(PresenterWindowId(w), "_NET_WM_NAME"),
            "Gr\xC3\xBC\xC3\x9F"
            "e \xE2\x9C\x93");
  ASSERT_TRUE(SetWindowTextW(w, u"Renamed"));
  Pump();
  EXPECT_EQ(other.Property(PresenterWindowId(w), "_NET_WM_NAME"), "Renamed");
}

TEST_F(PresenterXvfbTest, TheScreenBecomesTheMonitor) {
  const std::vector<MonitorInfo> m = GetMonitors();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].monitor, (Rect{0, 0, 1920, 1080}));
  EXPECT_EQ(m[0].work, (Rect{0, 0, 1920, 1080}));  // no window manager claims a part
}

// An edit line with the focus in a window of its own.
class EditFixture {
 public:
  explicit EditFixture(WindowHandle parent) {
    EXPECT_TRUE(RegisterWidgetClasses());
    edit_ = CreateWindowExW(0, kEditClass, u"", kWsChild | kWsVisible, 10, 10, 200, 24, parent, 1,
                            nullptr, nullptr);
    SetFocus(edit_);
  }
  ~EditFixture() { DestroyWindow(edit_); }
  WindowHandle edit() const { return edit_; }

 private:
  WindowHandle edit_;
};

TEST_F(PresenterXvfbTest, TypingInAnotherLayoutReachesTheEditLineAsItsCharacters) {
  TW_REQUIRE_TOOL("xdotool");
  TW_REQUIRE_TOOL("setxkbmap");
  const WindowHandle w = Make(u"Layouts", kWsOverlappedWindow, Rect{200, 200, 600, 400});
  ASSERT_TRUE(w);
  EditFixture field(w);
  Pump();
  struct Case {
    const char* layout;
    const char* xdotool;
    std::u16string expect;
  };
  const Case cases[] = {
      {"fr", "type '\xC3\xA9'", u"\u00E9"},  // é, a key of its own on the French layout
      {"ru", "type '\xD0\xB6'", u"\u0436"},  // ж
      {"us -variant intl", "key dead_acute e", u"\u00E9"},  // a dead key, then the letter
      // The physical AltGr (keycode 108) with q, e, 7 and with 0, e, 4: the
      // layout's third level, as text.
      {"de", "key 108+24 108+26 108+16", u"@\u20AC{"},
      {"fr", "key 108+19 108+26 108+13", u"@\u20AC{"},
      {"us", "type 'a'", u"a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    SetWindowTextW(field.edit(), u"");
    ASSERT_TRUE(Run(std::string("setxkbmap ") + c.layout));
    Pump();
    ASSERT_TRUE(Run(std::string("xdotool ") + c.xdotool));
    EXPECT_TRUE(PumpUntil([&] { return GetWindowTextW(field.edit()) == c.expect; })) << [&] {
      std::string u;
      for (char16_t ch : GetWindowTextW(field.edit())) u += std::to_string(int(ch)) + " ";
      return u;
    }();
  }
  (void)Run("setxkbmap us");
}

TEST_F(PresenterXvfbTest, TheEditLineCopiesToAndPastesFromTheDesktopsClipboard) {
  TW_REQUIRE_TOOL("xdotool");
  TW_REQUIRE_TOOL("xclip");
  const WindowHandle w = Make(u"Clipboard", kWsOverlappedWindow, Rect{200, 200, 600, 400});
  ASSERT_TRUE(w);
  EditFixture field(w);
  SetWindowTextW(field.edit(), u"Gr\u00FC\u00DFe");
  Pump();
  // Select all, copy: another program reads it.
  ASSERT_TRUE(Run("xdotool key ctrl+a ctrl+c"));
  const std::string out = server_->Folder() + "/clip.txt";
  std::string got;
  ASSERT_TRUE(PumpUntil([&] {
    // xclip asks us for the text: our loop must be running while it waits.
    std::thread reader([&] {
      (void)std::system(("timeout 2 xclip -o -selection clipboard > '" + out + "'").c_str());
    });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < until) {
      Pump();
      std::ifstream f(out);
      got.assign(std::istreambuf_iterator<char>(f), {});
      if (!got.empty()) break;
    }
    reader.join();
    return got ==
           "Gr\xC3\xBC\xC3\x9F"
           "e";
  })) << got;
  // Another program sets the clipboard; Shift+Insert pastes it.
  ASSERT_TRUE(Run("printf 'pasted \xD0\xB6' | xclip -i -selection clipboard"));
  SetWindowTextW(field.edit(), u"");
  ASSERT_TRUE(Run("xdotool key shift+Insert"));
  EXPECT_TRUE(PumpUntil([&] { return GetWindowTextW(field.edit()) == u"pasted \u0436"; }));
}

TEST_F(PresenterXvfbTest, AResourceCursorShowsItsOwnPicture) {
  const WindowHandle w = Make(u"Cursor picture", kWsPopup, Rect{100, 100, 300, 300});
  ASSERT_TRUE(w);
  // A 32 x 32 resource cursor: four black and four white columns over and
  // over, opaque, its hot spot at (5, 7).
  std::vector<unsigned char> bytes;
  const auto put16 = [&](uint32_t v) {
    bytes.push_back(uint8_t(v));
    bytes.push_back(uint8_t(v >> 8));
  };
  const auto put32 = [&](uint32_t v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  put16(0), put16(2), put16(1);
  bytes.insert(bytes.end(), {32, 32, 0, 0});
  put16(5), put16(7), put32(40 + 8 + 256), put32(22);
  put32(40), put32(32), put32(64), put16(1), put16(1);
  for (int i = 0; i < 6; ++i) put32(0);
  put32(0x000000), put32(0xFFFFFF);
  bytes.insert(bytes.end(), 128, 0x0F);  // picture
  bytes.insert(bytes.end(), 128, 0x00);  // mask: opaque
  const CResourceEntry entry{nullptr, 12, nullptr, 25006, bytes.data(), uint32_t(bytes.size())};
  const CResourceTable table{&entry, 1};
  const CursorHandle cursor = LoadCursorW(&table, NumericResourceKey(25006));
  ASSERT_TRUE(cursor);
  SetCursor(cursor);
  Pump();
  ASSERT_TRUE(Run("xdotool mousemove 150 150"));
  Pump();
  OtherClient other;
  ASSERT_TRUE(other.Open());
  XFixesCursorImage* image = XFixesGetCursorImage(other.display());
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 32);
  EXPECT_EQ(image->height, 32);
  EXPECT_EQ(image->xhot, 5);
  EXPECT_EQ(image->yhot, 7);
  EXPECT_EQ(uint32_t(image->pixels[16 * 32 + 1]), 0xFF000000u);
  EXPECT_EQ(uint32_t(image->pixels[16 * 32 + 5]), 0xFFFFFFFFu);
  XFree(image);
  SetCursor(LoadCursorW(nullptr, NumericResourceKey(kIdcArrow)));
  Pump();
  DestroyCursor(cursor);
}

bool Logs(uint32_t message, WindowHandle w = {}, std::optional<WParam> wParam = {}) {
  for (const Logged& l : Log())
    if (l.message == message && (!w || l.window == w) && (!wParam || l.wParam == *wParam))
      return true;
  return false;
}

std::string XdotoolAt(Point p, const std::string& then) {
  return "xdotool mousemove " + std::to_string(p.x) + " " + std::to_string(p.y) + " " + then;
}

// A window waiting for its modal dialog: a click on it (on a child of it
// too) is no input, and neither activates nor raises it; the dialog stays
// above it with the keyboard.
TEST_F(PresenterXvfbTest, AClickOnADisabledOwnerLeavesItsModalDialogAboveWithTheKeyboard) {
  TW_REQUIRE_TOOL("xdotool");
  const WindowHandle owner = Make(u"Owner", kWsOverlappedWindow, Rect{100, 100, 700, 500});
  ASSERT_TRUE(owner);
  const WindowHandle child = CreateWindowExW(0, u"PresenterTest", u"", kWsChild | kWsVisible, 10,
                                             10, 200, 200, owner, 1, nullptr, nullptr);
  ASSERT_TRUE(child);
  const WindowHandle dialog =
      CreateWindowExW(0, u"PresenterTest", u"Dialog", kWsPopup | kWsCaption | kWsVisible, 400, 250,
                      250, 150, owner, 0, nullptr, nullptr);
  ASSERT_TRUE(dialog);
  windows_.insert(windows_.begin(), dialog);
  EnableWindow(owner, false);
  Pump();
  ASSERT_EQ(GetActiveWindow(), dialog);
  OtherClient other;
  ASSERT_TRUE(other.Open());
  const auto above = [&] {
    const std::vector<Window> stack = other.Stack();
    const auto d = std::find(stack.begin(), stack.end(), Window(PresenterWindowId(dialog)));
    const auto o = std::find(stack.begin(), stack.end(), Window(PresenterWindowId(owner)));
    return d != stack.end() && o != stack.end() && d > o;
  };
  ASSERT_TRUE(above());

  Log().clear();
  Point onChild{50, 50};
  ClientToScreen(child, &onChild);
  Point onFrame{20, 380};
  ClientToScreen(owner, &onFrame);
  ASSERT_TRUE(Run(XdotoolAt(onChild, "click 1") + " && " + XdotoolAt(onFrame, "click 1")));
  Pump();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  Pump();
  EXPECT_FALSE(Logs(kWmLButtonDown)) << "the disabled tree took a click";
  EXPECT_FALSE(Logs(kWmMouseActivate));
  EXPECT_EQ(GetActiveWindow(), dialog);
  EXPECT_TRUE(above());
  EXPECT_EQ(other.FocusWindow(), Window(PresenterWindowId(dialog)));
  // Activating the owner some other way still leaves its dialog above it.
  SetActiveWindow(owner);
  Pump();
  EXPECT_TRUE(above());
  SetActiveWindow(dialog);
  Pump();

  ASSERT_TRUE(Run("xdotool key Escape"));
  EXPECT_TRUE(PumpUntil([&] { return Logs(kWmKeyDown, dialog, WParam(kVkEscape)); }));
  EnableWindow(owner, true);
}

// A menu that closes gives the keyboard back to the window that had it,
// and the program stays active.
TEST_F(PresenterXvfbTest, TheKeyboardComesBackAfterAPopupMenuCloses) {
  TW_REQUIRE_TOOL("xdotool");
  const WindowHandle w = Make(u"Menu focus", kWsOverlappedWindow, Rect{100, 100, 500, 400});
  ASSERT_TRUE(w);
  const MenuHandle menu = CreatePopupMenu();
  AppendMenuW(menu, 0, 101, u"&Open");
  std::atomic<bool> done{false};
  std::thread user([&] {
    for (int i = 0; i < 40 && !done; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (!done && ActivePopupMenuWindow()) (void)std::system("xdotool key Escape");
    }
  });
  EXPECT_EQ(TrackPopupMenu(menu, kTpmReturnCmd, 200, 200, 0, w, nullptr), 0u);
  done = true;
  user.join();
  DestroyMenu(menu);
  Pump();
  OtherClient other;
  ASSERT_TRUE(other.Open());
  EXPECT_TRUE(PumpUntil([&] { return other.FocusWindow() == Window(PresenterWindowId(w)); }));
  EXPECT_TRUE(IsApplicationActive());
  EXPECT_EQ(GetActiveWindow(), w);
  Log().clear();
  ASSERT_TRUE(Run("xdotool key ctrl+minus"));
  EXPECT_TRUE(PumpUntil([&] { return Logs(kWmKeyDown, w, WParam(kVkOemMinus)); }));
}

// A window with an Edit menu on its bar, shown and with the keyboard.
class PresenterMenuKeysTest : public PresenterXvfbTest {
 protected:
  void SetUp() override {
    PresenterXvfbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    TW_REQUIRE_TOOL("xdotool");
    w_ = Make(u"Menu keys", kWsOverlappedWindow, Rect{100, 100, 500, 400});
    ASSERT_TRUE(w_);
    bar_ = CreateMenu();
    const MenuHandle edit = CreatePopupMenu();
    AppendMenuW(edit, 0, 101, u"&Undo");
    AppendMenuW(bar_, kMfPopup, MenuToParam(edit), u"&Edit");
    ASSERT_TRUE(SetMenu(w_, bar_));
    Pump();
    OtherClient other;
    ASSERT_TRUE(other.Open());
    ASSERT_TRUE(PumpUntil([&] { return other.FocusWindow() == Window(PresenterWindowId(w_)); }));
  }
  void TearDown() override {
    if (w_) SetMenu(w_, MenuHandle{});
    if (bar_) DestroyMenu(bar_);
    PresenterXvfbTest::TearDown();
  }
  WindowHandle w_;
  MenuHandle bar_;
};

// Alt with a letter typed while the program is busy: read late, the keys
// still open the bar's menu, however long the program took.
TEST_F(PresenterMenuKeysTest, AQuickAltLetterOpensTheMenuAlsoWhenReadLate) {
  for (const int busy : {0, 300, 1500}) {
    SCOPED_TRACE(busy);
    std::atomic<bool> opened{false}, done{false};
    ASSERT_TRUE(Run("xdotool key alt+e"));
    // Busy: the keys wait unread.
    std::this_thread::sleep_for(std::chrono::milliseconds(busy));
    std::thread user([&] {
      for (int i = 0; i < 100 && !done; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!done && ActivePopupMenuWindow()) {
          opened = true;
          (void)std::system("xdotool key Escape key Escape");
          return;
        }
      }
    });
    (void)PumpUntil([&] { return opened.load(); });
    done = true;
    user.join();
    EXPECT_TRUE(opened);
    Pump();
  }
}

// Alt still held as its menu maps: the keyboard goes to the menu's window
// and back, which is no new press of Alt, and the menu stays open through
// Alt's release until the user closes it.
TEST_F(PresenterMenuKeysTest, AMenuOpenedWithAltStillHeldStaysOpen) {
  std::atomic<bool> opened{false}, held{false}, released{false}, done{false};
  ASSERT_TRUE(Run("xdotool keydown alt key e"));
  std::thread user([&] {
    for (int i = 0; i < 200 && !opened; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
      opened = bool(ActivePopupMenuWindow());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    held = bool(ActivePopupMenuWindow());
    (void)std::system("xdotool keyup alt");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    released = bool(ActivePopupMenuWindow());
    (void)std::system("xdotool key Escape key Escape");
    done = true;
  });
  (void)PumpUntil([&] { return done.load(); });
  user.join();
  EXPECT_TRUE(opened);
  EXPECT_TRUE(held);
  EXPECT_TRUE(released);
  Pump();
}

// Menus that come and go while another thread posts: the wake-up of a
// wait names no window that may be gone.
TEST_F(PresenterXvfbTest, MenusOpenAndCloseWhileAnotherThreadPosts) {
  TW_REQUIRE_TOOL("xdotool");
  const WindowHandle w = Make(u"Posts", kWsOverlappedWindow, Rect{100, 100, 500, 400});
  ASSERT_TRUE(w);
  const MenuHandle menu = CreatePopupMenu();
  AppendMenuW(menu, 0, 101, u"&Open");
  AppendMenuW(menu, 0, 102, u"&Save");
  std::atomic<bool> done{false};
  std::atomic<int> posts{0};
  std::thread poster([&] {
    while (!done) {
      PostMessageW(w, kWmUser + 9, 0, 0);
      ++posts;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  std::thread user([&] {
    while (!done) {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      if (!done && ActivePopupMenuWindow()) (void)std::system("xdotool key Escape");
    }
  });
  for (int round = 0; round < 6; ++round) {
    EXPECT_EQ(TrackPopupMenu(menu, kTpmReturnCmd, 150 + round * 40, 150, 0, w, nullptr), 0u);
    Pump();
  }
  done = true;
  poster.join();
  user.join();
  DestroyMenu(menu);
  Pump();
  EXPECT_GT(posts.load(), 0);
  EXPECT_TRUE(Logs(kWmUser + 9, w));
  EXPECT_EQ(GetPresenterStats().serverErrors, 0u);
}

// Asks for more than the monitor when maximised, as the framework does;
// paints a grey client with a red square at (30, 40) (quick at any size).
LResult GreedyProc(WindowHandle w, uint32_t m, WParam wp, LParam lp) {
  Log().push_back({m, wp, lp, w});
  if (m == kWmGetMinMaxInfo) {
    const LResult r = DefWindowProcW(w, m, wp, lp);
    auto* mm = reinterpret_cast<MinMaxInfo*>(lp);
    mm->maxSize.x += 64;
    mm->maxSize.y += 64;
    return r;
  }
  if (m == kWmPaint) {
    PaintStruct ps;
    const DcHandle dc = BeginPaint(w, &ps);
    Rect client;
    GetClientRect(w, &client);
    const BrushHandle grey = CreateSolidBrush(Rgb(90, 90, 90));
    const BrushHandle red = CreateSolidBrush(Rgb(250, 10, 20));
    FillRect(dc, client, grey);
    FillRect(dc, Rect{30, 40, 40, 50}, red);
    DeleteObject(grey);
    DeleteObject(red);
    EndPaint(w, ps);
    return 0;
  }
  return DefWindowProcW(w, m, wp, lp);
}

TEST_F(PresenterXvfbTest, AMaximisedWindowFitsTheWorkAreaAndRestores) {
  TW_REQUIRE_TOOL("xdotool");
  WindowClass wc;
  wc.className = u"GreedyTest";
  wc.proc = GreedyProc;
  wc.style = kCsDblClks;
  ASSERT_NE(RegisterClassW(wc), 0);
  const WindowHandle w =
      CreateWindowExW(0, u"GreedyTest", u"Greedy", kWsOverlappedWindow | kWsVisible, 300, 200, 500,
                      400, {}, 0, nullptr, nullptr);
  ASSERT_TRUE(w);
  windows_.push_back(w);
  Pump();
  OtherClient other;
  ASSERT_TRUE(other.Open());
  const Window x = PresenterWindowId(w);
  // A work area smaller than the screen (a panel would claim the rest).
  MonitorInfo panelled = GetMonitors()[0];
  panelled.work = Rect{0, 0, 900, 700};
  SetMonitors({panelled});
  // A double click on the caption maximises.
  ASSERT_TRUE(Run(XdotoolAt(Point{450, 210}, "click --repeat 2 --delay 60 1")));
  ASSERT_TRUE(PumpUntil([&] { return IsZoomed(w); }));
  Pump();
  const Rect work = GetMonitors()[0].work;
  Rect r;
  GetWindowRect(w, &r);
  EXPECT_GE(r.left, work.left - 8);
  EXPECT_LE(r.right, work.right + 8);
  EXPECT_LE(r.bottom, work.bottom + 8);
  EXPECT_TRUE(PumpUntil([&] { return other.Geometry(x) == work; }))
      << other.Geometry(x).left << "," << other.Geometry(x).top << " " << other.Geometry(x).Width()
      << "x" << other.Geometry(x).Height();
  // What shows is the window less the frame beyond the work area.
  const auto img = Xwd("Greedy");
  ASSERT_TRUE(img);
  Point client{0, 0};
  ClientToScreen(w, &client);
  const int32_t cx = client.x + 30 - work.left, cy = client.y + 40 - work.top;
  EXPECT_EQ(img->At(cx, cy), 0xFA0A14u);
  EXPECT_EQ(img->At(cx - 1, cy), 0x5A5A5Au);
  // The restore button is on the screen: a double click on the caption
  // now brings the old place back.
  ASSERT_TRUE(Run(XdotoolAt(Point{600, work.top + 10}, "click --repeat 2 --delay 60 1")));
  ASSERT_TRUE(PumpUntil([&] { return !IsZoomed(w); }));
  EXPECT_TRUE(PumpUntil([&] { return other.Geometry(x) == (Rect{300, 200, 800, 600}); }));
  DestroyWindow(w);
  windows_.pop_back();
  UnregisterClassW(u"GreedyTest", nullptr);
}

TEST_F(PresenterXvfbTest, ASizeSetFromOutsideReachesTheWindowAsItsSizeMessage) {
  TW_REQUIRE_TOOL("xdotool");
  TW_REQUIRE_TOOL("xwd");
  const WindowHandle w = Make(u"Sized", kWsOverlappedWindow, Rect{100, 100, 500, 400});
  ASSERT_TRUE(w);
  // Our own placing has settled.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  Pump();
  Log().clear();
  ASSERT_TRUE(Run("xdotool windowsize " + std::to_string(PresenterWindowId(w)) + " 640 420"));
  Rect r;
  ASSERT_TRUE(PumpUntil([&] { return GetWindowRect(w, &r) && r.Width() == 640; }));
  EXPECT_EQ(r, (Rect{100, 100, 740, 520}));
  Rect client;
  GetClientRect(w, &client);
  EXPECT_TRUE(Logs(kWmSize, w)) << "no size message";
  for (const Logged& l : Log())
    if (l.message == kWmSize && l.window == w) {
      EXPECT_EQ(LoWord(uintptr_t(l.lParam)), uint32_t(client.Width()));
      EXPECT_EQ(HiWord(uintptr_t(l.lParam)), uint32_t(client.Height()));
    }
  Pump();
  const auto img = Xwd("Sized");
  ASSERT_TRUE(img);
  EXPECT_TRUE(SameAsFramebuffer(*img, *Framebuffer(w)));
}

// A layered window shows what UpdateLayeredWindow gave it, blended over
// the window beneath it and over black where there is none.
TEST_F(PresenterXvfbTest, ALayeredWindowShowsItsLayerOverWhatLiesBeneath) {
  TW_REQUIRE_TOOL("xwd");
  const WindowHandle below = Make(u"Beneath", kWsPopup, Rect{100, 100, 400, 300});
  ASSERT_TRUE(below);
  const WindowHandle layered = CreateWindowExW(kWsExLayered, u"PresenterTest", u"Layered", kWsPopup,
                                               300, 150, 200, 100, {}, 0, nullptr, nullptr);
  ASSERT_TRUE(layered);
  windows_.insert(windows_.begin(), layered);
  // Top half: red at half coverage (premultiplied); bottom half: nothing.
  // Its left half lies over the window beneath, its right half over none.
  DibInfo info;
  info.header.width = 200;
  info.header.height = -100;
  info.header.bitCount = 32;
  uint8_t* bits = nullptr;
  const BitmapHandle dib = CreateDIBSection({}, info, DibColors::kRgb, &bits);
  ASSERT_TRUE(dib && bits);
  for (int32_t y = 0; y < 100; ++y)
    for (int32_t x = 0; x < 200; ++x) {
      const uint32_t p = y < 50 ? 0x80800000u : 0u;
      std::memcpy(bits + (size_t(y) * 200 + x) * 4, &p, 4);
    }
  const DcHandle dc = CreateCompatibleDC({});
  const auto old = SelectObject(dc, dib);
  BlendFunction blend;
  blend.alphaFormat = kBlendSourceAlpha;
  const Size size{200, 100};
  const Point zero{0, 0};
  ASSERT_TRUE(UpdateLayeredWindow(layered, {}, nullptr, &size, dc, &zero, 0, &blend, kUlwAlpha));
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(dib);
  ShowWindow(layered, kSwShowNoActivate);
  Pump();
  const auto img = Xwd("Layered");
  ASSERT_TRUE(img);
  ASSERT_EQ(img->width, 200);
  ASSERT_EQ(img->height, 100);
  const auto halfRedOver = [](uint32_t under) {
    const auto ch = [&](int sh, uint32_t add) {
      return std::min<uint32_t>(add + (((under >> sh) & 0xFF) * 127 + 127) / 255, 255) << sh;
    };
    return ch(16, 0x80) | ch(8, 0) | ch(0, 0);
  };
  // The window beneath shows its pattern at its point (x + 200, y + 50).
  const auto beneath = [](int32_t x, int32_t y) {
    return ColorRefToPixel(PatternAt(x + 200, y + 50));
  };
  for (const Point p : {Point{10, 20}, Point{73, 41}}) {
    EXPECT_EQ(img->At(p.x, p.y), halfRedOver(beneath(p.x, p.y))) << p.x << "," << p.y;
    EXPECT_EQ(img->At(p.x, p.y + 50), beneath(p.x, p.y + 50)) << "a clear part";
    EXPECT_EQ(img->At(p.x + 100, p.y), 0x800000u) << "over no window: black";
    EXPECT_EQ(img->At(p.x + 100, p.y + 50), 0u);
  }
}

// Alt with a key that an accelerator takes goes in as the key alone: its
// character does not follow to open a menu by its mnemonic. Without an
// accelerator the character still comes.
LResult QuietMenuProc(WindowHandle w, uint32_t m, WParam wp, LParam lp) {
  if (m == kWmSysChar) {
    Log().push_back({m, wp, lp, w});
    return 0;  // no menu mode in a test
  }
  return PatternProc(w, m, wp, lp);
}

TEST_F(PresenterXvfbTest, AnAcceleratorTakesAltWithItsKeyAndNoCharacterFollows) {
  TW_REQUIRE_TOOL("xdotool");
  WindowClass wc;
  wc.className = u"QuietMenuTest";
  wc.proc = QuietMenuProc;
  ASSERT_NE(RegisterClassW(wc), 0);
  const WindowHandle w =
      CreateWindowExW(0, u"QuietMenuTest", u"Keys", kWsOverlappedWindow | kWsVisible, 200, 200, 400,
                      300, {}, 0, nullptr, nullptr);
  ASSERT_TRUE(w);
  windows_.push_back(w);
  const Accel entries[] = {{uint8_t(kFVirtKey | kFAlt), 'O', 77}};
  const AccelTableHandle table = CreateAcceleratorTableW(entries);
  ASSERT_TRUE(table);
  Pump();
  const auto until = [&](auto done) { return PumpWithTableUntil(w, table, done); };
  Log().clear();
  ASSERT_TRUE(Run("xdotool key alt+o"));
  EXPECT_TRUE(until([&] { return Logs(kWmCommand, w, MakeWParam(77, 1)); }));
  EXPECT_TRUE(until([&] { return Logs(kWmSysKeyUp, w, WParam(kVkMenu)); }));
  EXPECT_FALSE(Logs(kWmSysChar)) << "the mnemonic character followed";
  EXPECT_FALSE(Logs(kWmChar));
  Log().clear();
  ASSERT_TRUE(Run("xdotool key alt+f"));
  EXPECT_TRUE(until([&] { return Logs(kWmSysChar, w, WParam('f')); }));
  EXPECT_FALSE(Logs(kWmCommand));
  DestroyAcceleratorTable(table);
  DestroyWindow(w);
  windows_.pop_back();
  UnregisterClassW(u"QuietMenuTest", nullptr);
}

// Keys with Ctrl under the desktop's layouts as a user switches them, each
// key by its place: Ctrl with AltGr and a letter runs no Ctrl command (as
// on Windows, where AltGr is Ctrl+Alt), its character still comes; after a
// layout switcher changes the keyboard's group (no keymap change) the keys
// follow that group, each key the group it was typed in however late it
// is read; a key that types "+" with Shift is, with Ctrl+Shift, the plus
// key (Swiss German 1, Japanese ;), and the digit with Ctrl alone.
TEST_F(PresenterXvfbTest, CtrlKeysFollowTheLayoutItsGroupAndItsShiftLevel) {
  TW_REQUIRE_TOOL("setxkbmap");
  const WindowHandle w = Make(u"Groups", kWsOverlappedWindow, Rect{200, 200, 600, 400});
  ASSERT_TRUE(w);
  EditFixture field(w);
  enum : uint16_t { kZoomIn = 101, kZoomOut, kCtrlQ, kCtrlE, kCtrl1, kDone };
  const uint8_t ctrl = kFVirtKey | kFControl, ctrlShift = ctrl | kFShift;
  const Accel entries[] = {{ctrl, kVkOemPlus, kZoomIn},
                           {ctrlShift, kVkOemPlus, kZoomIn},
                           {ctrl, kVkOemMinus, kZoomOut},
                           {ctrl, 'Q', kCtrlQ},
                           {ctrl, 'E', kCtrlE},
                           {ctrl, '1', kCtrl1},
                           {ctrl, 'W', kDone}};
  const AccelTableHandle table = CreateAcceleratorTableW(entries);
  ASSERT_TRUE(table);
  Pump();
  OtherClient other;
  ASSERT_TRUE(other.Open());
  ASSERT_TRUE(PumpUntil([&] { return other.FocusWindow() == Window(PresenterWindowId(w)); }));
  constexpr unsigned kCtrl = 37, kShift = 50, kAltGr = 108, k1 = 10, kAE11 = 20, kQ = 24, kW = 25,
                     kE = 26, kAC10 = 47, kAB10 = 61;
  // The commands the chord runs, the last key of each step (Ctrl+W on
  // every layout) awaited.
  const auto commands = [&](const std::vector<unsigned>& chord) {
    Log().clear();
    other.Chord(chord);
    other.Chord({kCtrl, kW});
    std::vector<uint16_t> ran;
    EXPECT_TRUE(PumpWithTableUntil(w, table, [&] {
      ran.clear();
      for (const Logged& l : Log())
        if (l.message == kWmCommand && l.window == w && HiWord(uintptr_t(l.wParam)) == 1)
          ran.push_back(uint16_t(LoWord(uintptr_t(l.wParam))));
      return !ran.empty() && ran.back() == kDone;
    }));
    if (!ran.empty()) ran.pop_back();
    return ran;
  };
  using Ran = std::vector<uint16_t>;
  struct Step {
    const char* what;
    std::vector<unsigned> chord;
    Ran ran;
  };
  const auto steps = [&](const std::vector<Step>& all) {
    for (const Step& step : all) EXPECT_EQ(commands(step.chord), step.ran) << step.what;
  };

  // de with us beside it, switched to us and back by the group alone.
  ASSERT_TRUE(Run("setxkbmap -layout de,us"));
  Pump();
  other.LockGroup(1);
  steps({{"us: Ctrl with the - key", {kCtrl, kAE11}, Ran{kZoomOut}},
         {"us: Ctrl with the / key", {kCtrl, kAB10}, Ran{}}});
  other.LockGroup(0);
  steps({{"de: Ctrl with the - key", {kCtrl, kAB10}, Ran{kZoomOut}}});
  // Read only after the switcher went back, a key keeps its own group.
  other.LockGroup(1);
  other.Chord({kCtrl, kAE11});
  other.LockGroup(0);
  EXPECT_EQ(commands({}), Ran{kZoomOut}) << "us, read late";

  for (const auto& [layout, plusKey] : {std::pair{"ch", k1}, std::pair{"jp", kAC10}}) {
    SCOPED_TRACE(layout);
    ASSERT_TRUE(Run(std::string("setxkbmap ") + layout));
    Pump();
    steps({{"Ctrl+Shift with the key that types +", {kCtrl, kShift, plusKey}, Ran{kZoomIn}},
           {"Ctrl with the 1 key", {kCtrl, k1}, Ran{kCtrl1}}});
  }

  ASSERT_TRUE(Run("setxkbmap de"));
  Pump();
  SetWindowTextW(field.edit(), u"");
  steps(
      {{"Ctrl+AltGr+q", {kCtrl, kAltGr, kQ}, Ran{}}, {"Ctrl+AltGr+e", {kCtrl, kAltGr, kE}, Ran{}}});
  EXPECT_EQ(GetWindowTextW(field.edit()), u"\u20AC");
  (void)Run("setxkbmap us");
  DestroyAcceleratorTable(table);
}

}  // namespace presenter_xvfb_test
