// Shared pieces of the window layer's tests: a fixture with a test desk and
// a registered class whose procedure logs every message (and lets a test
// answer some itself) before the default procedure.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

#include "platform/ui/def_window.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/testing/desk.h"
#include "platform/ui/windows.h"
#include "ui_test_support.h"

namespace twtest {

struct LoggedMessage {
  platform::WindowHandle window;
  uint32_t message = 0;
  platform::WParam wParam = 0;
  platform::LParam lParam = 0;
  bool buttonDown = false;  // the physical left button while it was handled
};

struct MessageLog {
  std::vector<LoggedMessage> entries;
  // Answers a message instead of the default procedure when it returns a value.
  std::function<std::optional<platform::LResult>(platform::WindowHandle, uint32_t, platform::WParam,
                                                 platform::LParam)>
      answer;

  // The messages to one window (any window when null), in order.
  std::vector<uint32_t> To(platform::WindowHandle w = {}) const {
    std::vector<uint32_t> out;
    for (const auto& e : entries)
      if (!w || e.window == w) out.push_back(e.message);
    return out;
  }
  std::vector<LoggedMessage> Of(uint32_t message) const {
    std::vector<LoggedMessage> out;
    for (const auto& e : entries)
      if (e.message == message) out.push_back(e);
    return out;
  }
  size_t Count(uint32_t message) const { return Of(message).size(); }
};

inline MessageLog& Log() {
  static MessageLog log;
  return log;
}

inline platform::LResult LoggingProc(platform::WindowHandle w, uint32_t m, platform::WParam wp,
                                     platform::LParam lp) {
  Log().entries.push_back({w, m, wp, lp, platform::GetAsyncKeyState(platform::kVkLButton) < 0});
  if (Log().answer)
    if (auto r = Log().answer(w, m, wp, lp)) return *r;
  return platform::DefWindowProcW(w, m, wp, lp);
}

// Whether `sub` appears in `all` in order (other messages may stand between).
inline bool InOrder(const std::vector<uint32_t>& all, const std::vector<uint32_t>& sub) {
  size_t i = 0;
  for (uint32_t m : all)
    if (i < sub.size() && m == sub[i]) ++i;
  return i == sub.size();
}

class DeskTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    Log() = MessageLog{};
    desk_.emplace();
    platform::WindowClass wc;
    wc.className = u"TestWindow";
    wc.proc = LoggingProc;
    wc.style = platform::kCsDblClks;
    wc.windowExtra = 16;
    wc.background = platform::HandleCast<platform::HandleKind::kBrush>(
        platform::GetStockObject(platform::StockObject::kWhiteBrush));
    ASSERT_NE(platform::RegisterClassW(wc), 0);
  }
  void TearDown() override {
    desk_.reset();
    Log() = MessageLog{};
    UiTest::TearDown();
  }

  platform::testing::TestDesk& desk() { return *desk_; }

  // A sizable captioned window, shown unless said otherwise.
  platform::WindowHandle MakeWindow(int32_t x, int32_t y, int32_t w, int32_t h,
                                    uint32_t style = platform::kWsOverlappedWindow |
                                                     platform::kWsVisible,
                                    platform::WindowHandle parent = {},
                                    std::u16string_view title = u"Test") {
    return platform::CreateWindowExW(0, u"TestWindow", title, style, x, y, w, h, parent, 0, nullptr,
                                     nullptr);
  }
  platform::WindowHandle MakeChild(platform::WindowHandle parent, int32_t x, int32_t y, int32_t w,
                                   int32_t h, uint32_t extra = 0) {
    return platform::CreateWindowExW(0, u"TestWindow", u"",
                                     platform::kWsChild | platform::kWsVisible | extra, x, y, w, h,
                                     parent, 1, nullptr, nullptr);
  }

 private:
  std::optional<platform::testing::TestDesk> desk_;
};

}  // namespace twtest
