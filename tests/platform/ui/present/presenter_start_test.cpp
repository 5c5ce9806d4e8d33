// Starting the presenter: which presenter TINTWELL_PRESENTER names, no
// display to run on, and SDL's own choice of video driver overruled.

// tw-unity: alone

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "env_guard.h"
#include "platform/ui/def_window.h"
#include "platform/ui/gdi.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/present/presenter.h"
#include "platform/ui/window_paint.h"
#include "platform/ui/windows.h"
#include "tests/outside_data.h"
#include "xvfb_server.h"
// Last: Xlib's macros must not meet our names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace presenter_start_test {

using namespace platform;

TEST(StartPresenter, FailsWhereNoPresenterCanRun) {
  struct Case {
    const char* presenter;  // null: unset
    const char* display;
  };
  const Case cases[] = {
      {"none", ":0"},
      {"wayland", ":0"},         // not built: XWayland serves
      {"sdl", ":65001"},         // nobody listens there
      {nullptr, nullptr},        // no display
      {"x11", ""},               // an empty display
      {"x11", "nonsense"},       // no colon
      {"x11", ":not-a-number"},  //
      {"x11", ":65000"},         // nobody listens there
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.presenter ? c.presenter : "(unset)") + " on " +
                 (c.display ? c.display : "(unset)"));
    twtest::ScopedEnv presenter("TINTWELL_PRESENTER", c.presenter);
    twtest::ScopedEnv display("DISPLAY", c.display);
    EXPECT_FALSE(StartPresenter());
    EXPECT_FALSE(PresenterRunning());
  }
}

TEST(StartPresenter, TheDisplaysDotsPerInchReachTheDeviceContexts) {
  std::string why;
  auto server = twtest::XvfbServer::Start(&why, false, 144);
  if (!server) TW_SKIP_OR_FAIL_IN_CI(why);
  // The desktop's font resolution, as a desktop session sets it.
  Display* d = XOpenDisplay(nullptr);
  ASSERT_TRUE(d);
  const char resources[] = "Xft.dpi:\t144\n";
  XChangeProperty(d, DefaultRootWindow(d), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(resources), int(sizeof resources - 1));
  XSync(d, False);
  twtest::ScopedEnv presenter("TINTWELL_PRESENTER", "sdl");
  ASSERT_TRUE(StartPresenter());
  const DcHandle dc = GetDC({});
  EXPECT_EQ(GetDeviceCaps(dc, DeviceCap::kLogPixelsY), 144);
  EXPECT_EQ(GetDeviceCaps(dc, DeviceCap::kLogPixelsX), 144);
  ReleaseDC({}, dc);
  StopPresenter();
  // Headless again: the default.
  const DcHandle after = GetDC({});
  EXPECT_EQ(GetDeviceCaps(after, DeviceCap::kLogPixelsY), 96);
  ReleaseDC({}, after);
  XCloseDisplay(d);
}

// A driver named in the environment (for games, or by a Wayland session)
// does not take the presenter off the X server: with no Wayland display,
// or a driver that shows nothing, the window still shows there.
TEST(StartPresenter, ShowsOnTheXServerWhateverDriverTheEnvironmentNames) {
  std::string why;
  auto server = twtest::XvfbServer::Start(&why);
  if (!server) TW_SKIP_OR_FAIL_IN_CI(why);
  Display* d = XOpenDisplay(nullptr);
  ASSERT_TRUE(d);
  WindowClass wc;
  wc.className = u"DriverTest";
  wc.proc = DefWindowProcW;
  ASSERT_NE(RegisterClassW(wc), 0);
  twtest::ScopedEnv presenter("TINTWELL_PRESENTER", "sdl");
  twtest::ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
  twtest::ScopedEnv runtime("XDG_RUNTIME_DIR", server->Folder().c_str());
  for (const char* driver : {"offscreen", "dummy", "wayland"}) {
    SCOPED_TRACE(driver);
    twtest::ScopedEnv video("SDL_VIDEODRIVER", driver);
    ASSERT_TRUE(StartPresenter());
    const WindowHandle w = CreateWindowExW(0, u"DriverTest", u"Driver", kWsPopup | kWsVisible, 40,
                                           30, 200, 100, {}, 0, nullptr, nullptr);
    ASSERT_TRUE(w);
    bool viewable = false;
    for (int round = 0; round < 200 && !viewable; ++round) {
      ASSERT_TRUE(SyncPresenter());
      XWindowAttributes a;
      const uint32_t id = PresenterWindowId(w);
      viewable = id && XGetWindowAttributes(d, id, &a) && a.map_state == IsViewable;
      if (!viewable) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(viewable);
    DestroyWindow(w);
    StopPresenter();
  }
  UnregisterClassW(u"DriverTest", nullptr);
  XCloseDisplay(d);
}

}  // namespace presenter_start_test
