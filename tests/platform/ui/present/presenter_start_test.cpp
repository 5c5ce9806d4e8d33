// Starting and losing the presenter: which presenter TINTWELL_PRESENTER
// names, no display, and a display that goes away under a running program.

#include <gtest/gtest.h>

#include "env_guard.h"
#include "platform/ui/def_window.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/present/presenter.h"
#include "platform/ui/present/x11_connection.h"
#include "platform/ui/windows.h"
#include "xvfb_server.h"

namespace presenter_start_test {

using namespace platform;

TEST(StartPresenter, FailsWhereNoPresenterCanRun) {
  struct Case {
    const char* presenter;  // null: unset
    const char* display;
  };
  const Case cases[] = {
      {"none", ":0"},
      {"wayland", ":0"},  // not built: XWayland serves
      {"sdl", ":0"},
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

LResult QuietProc(WindowHandle w, uint32_t m, WParam wp, LParam lp) {
  return DefWindowProcW(w, m, wp, lp);
}

TEST(StartPresenter, ALostDisplayEndsTheMessageLoop) {
  std::string why;
  auto server = twtest::XvfbServer::Start(&why);
  if (!server) {
    if (twtest::InCI()) FAIL() << why;
    GTEST_SKIP() << why;
  }
  twtest::ScopedEnv presenter("TINTWELL_PRESENTER", "x11");
  ASSERT_TRUE(StartPresenter());
  WindowClass wc;
  wc.className = u"LostDisplay";
  wc.proc = QuietProc;
  ASSERT_NE(RegisterClassW(wc), 0);
  const WindowHandle w = CreateWindowExW(0, u"LostDisplay", u"Lost", kWsPopup | kWsVisible, 10, 10,
                                         100, 100, {}, 0, nullptr, nullptr);
  ASSERT_TRUE(w);
  ASSERT_TRUE(SyncPresenter());
  server.reset();  // the display goes away
  Msg msg;
  int32_t r;
  while ((r = GetMessageW(&msg, {}, 0, 0)) > 0) DispatchMessageW(msg);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(msg.wParam, WParam(1));
  EXPECT_FALSE(SyncPresenter());
  DestroyWindow(w);
  StopPresenter();
  UnregisterClassW(u"LostDisplay", nullptr);
}

TEST(X11Connection, ReachesALoopbackServerOverTcpWithItsCookie) {
  std::string why;
  auto server = twtest::XvfbServer::Start(&why, true);
  if (!server) {
    if (twtest::InCI()) FAIL() << why;
    GTEST_SKIP() << why;
  }
  const std::string display = "127.0.0.1:" + std::to_string(server->Display());
  x11::Connection c;
  std::string error;
  ASSERT_TRUE(c.Open(display.c_str(), &error)) << error;
  EXPECT_EQ(c.DefaultScreen().width, 1920);
  EXPECT_TRUE(c.Sync());
  c.Close();
  // Without the cookie the server refuses.
  twtest::ScopedEnv noAuth("XAUTHORITY", "/nonexistent");
  twtest::ScopedEnv noHome("HOME", "/nonexistent");
  EXPECT_FALSE(c.Open(display.c_str(), &error));
  EXPECT_NE(error.find("refused"), std::string::npos) << error;
}

}  // namespace presenter_start_test
