// A desk with a parent window for the widget kit's controls: controls made
// in it by class and style, points inside them, the notifications the
// parent heard, and pixel colours as the desk reads them.
#pragma once

#include <gtest/gtest.h>

#include <string_view>
#include <utility>
#include <vector>

#include "platform/ui/system_metrics.h"
#include "platform/ui/widgets/widgets.h"
#include "window_test_support.h"

namespace twtest {

using NoteList = std::vector<std::pair<uint16_t, uint16_t>>;

class WidgetDeskTest : public DeskTest {
 protected:
  void SetUp() override {
    DeskTest::SetUp();
    ASSERT_TRUE(platform::RegisterWidgetClasses());
    parent_ = MakeWindow(100, 100, 400, 300);
    desk().PumpUntilIdle();
  }
  void TearDown() override {
    if (platform::IsWindow(parent_)) platform::DestroyWindow(parent_);
    DeskTest::TearDown();
  }
  platform::WindowHandle Control(const char16_t* cls, std::u16string_view text, uint32_t style,
                                 int32_t x, int32_t y, int32_t w, int32_t h, int32_t id,
                                 uint32_t exStyle = 0) {
    return platform::CreateWindowExW(exStyle, cls, text,
                                     platform::kWsChild | platform::kWsVisible | style, x, y, w, h,
                                     parent_, uintptr_t(id), nullptr, nullptr);
  }
  // Screen point inside a control, at client (x, y).
  platform::Point At(platform::WindowHandle control, int32_t x, int32_t y) {
    platform::Point p{x, y};
    platform::ClientToScreen(control, &p);
    return p;
  }
  // The notifications the parent got, as (id, code) pairs.
  NoteList Notes() {
    NoteList out;
    for (const auto& e : Log().Of(platform::kWmCommand))
      if (e.window == parent_)
        out.push_back({platform::LoWord(e.wParam), platform::HiWord(e.wParam)});
    return out;
  }
  size_t CountNotes(uint16_t id, uint16_t code) {
    size_t n = 0;
    for (const auto& note : Notes()) n += note == std::pair<uint16_t, uint16_t>{id, code} ? 1 : 0;
    return n;
  }
  // A system colour as the desk's pixels give it (0x00RRGGBB).
  static uint32_t Sys(int32_t index) {
    const platform::ColorRef c = platform::GetSysColor(index);
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
  }
  // Columns of a control's client area holding a pixel other than `ground`
  // within the rows [top, bottom).
  std::vector<int32_t> InkColumns(platform::WindowHandle control, uint32_t ground, int32_t top,
                                  int32_t bottom) {
    platform::Rect r;
    platform::GetClientRect(control, &r);
    std::vector<int32_t> out;
    for (int32_t x = 0; x < int32_t(r.Width()); ++x)
      for (int32_t y = top; y < bottom; ++y)
        if (desk().Pixel(control, x, y) != ground) {
          out.push_back(x);
          break;
        }
    return out;
  }
  platform::WindowHandle parent_;
};

}  // namespace twtest
