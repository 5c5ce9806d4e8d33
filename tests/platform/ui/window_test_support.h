// Shared pieces of the window layer's tests: a fixture with a test desk and
// a registered class whose procedure logs every message (and lets a test
// answer some itself) before the default procedure.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/def_window.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/testing/desk.h"
#include "platform/ui/text.h"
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

// A window's caption band as its frame draws it, from the left edge up to
// (not including) column `columns`, row by row.
inline std::vector<uint32_t> CaptionPixels(platform::testing::TestDesk& desk,
                                           platform::WindowHandle w, uint32_t style,
                                           uint32_t exStyle, int32_t columns) {
  const platform::Rect in = platform::NonClientInsets(style, exStyle);
  std::vector<uint32_t> pixels;
  for (int32_t y = in.left; y < in.top; ++y)
    for (int32_t x = 0; x < columns; ++x) pixels.push_back(desk.WindowPixel(w, x, y));
  return pixels;
}

// The fewest of the title's first characters that, with "..." after them
// as the title, draw the same caption; 0 when no such text does. The window
// keeps the title.
inline size_t CaptionCutWithEllipsis(platform::testing::TestDesk& desk, platform::WindowHandle w,
                                     const std::u16string& title, uint32_t style,
                                     uint32_t exStyle) {
  platform::Rect r;
  platform::GetWindowRect(w, &r);
  const int32_t columns = int32_t(r.Width());
  (void)platform::SetWindowTextW(w, title);
  const std::vector<uint32_t> shown = CaptionPixels(desk, w, style, exStyle, columns);
  size_t cut = 0;
  for (size_t k = 1; k < title.size() && cut == 0; ++k) {
    (void)platform::SetWindowTextW(w, title.substr(0, k) + u"...");
    if (CaptionPixels(desk, w, style, exStyle, columns) == shown) cut = k;
  }
  (void)platform::SetWindowTextW(w, title);
  return cut;
}

// The width a caption of a window with a system menu and minimise and
// maximise boxes has for its title.
inline int32_t CaptionTextRoom(uint32_t style, uint32_t exStyle, int32_t width) {
  const platform::Rect in = platform::NonClientInsets(style, exStyle);
  const int32_t caption = in.top - in.left;
  return width - 2 * in.left - 4 * caption - 4;
}

// A text's width in the font captions are drawn with.
inline int32_t CaptionTextWidth(std::u16string_view text) {
  const platform::DcHandle dc = platform::CreateCompatibleDC(platform::DcHandle{});
  (void)platform::SelectObject(
      dc, platform::HandleCast<platform::HandleKind::kFont>(
              platform::GetStockObject(platform::StockObject::kDefaultGuiFont)));
  platform::Size size{};
  (void)platform::GetTextExtentPoint32(dc, text, &size);
  platform::DeleteDC(dc);
  return int32_t(size.cx);
}

}  // namespace twtest
