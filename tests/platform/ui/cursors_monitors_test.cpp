/*
 * Checks cursor loading and the monitor layout against a simulated desk. The cursor test builds a
 * cursor file in memory byte by byte, wraps it in a resource table and loads it, then shortens it
 * to see the load refused. The monitor tests install made-up layouts and look up points,
 * rectangles and windows in them. The last one changes the layout under open windows and compares
 * their places and the messages they got. Expected positions follow from the layouts set in each
 * test, so changing one means recalculating the other.
 */
#include <gtest/gtest.h>

#include "platform/syserror.h"
#include "platform/ui/cursors.h"
#include "platform/ui/monitors.h"
#include "platform/ui/system_metrics.h"
#include "window_test_support.h"

namespace cursors_monitors_test {

using namespace platform;
using twtest::DeskTest;

void Put16(std::vector<unsigned char>& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
// The low half goes first, so with Put16 the bytes come out little-endian: 304 becomes 30 01 00 00
// in hexadecimal.
void Put32(std::vector<unsigned char>& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// A 32 x 32 one-bit cursor file with its hotspot.
std::vector<unsigned char> CursorFile(uint16_t hotX, uint16_t hotY) {
  std::vector<unsigned char> b;
  Put16(b, 0);
  Put16(b, 2);  // cursor
  Put16(b, 1);
  b.push_back(32);
  b.push_back(32);
  b.push_back(0);
  b.push_back(0);
  Put16(b, hotX);
  Put16(b, hotY);
  // Size of the image data: a 40-byte header, two colours of 4 bytes, and two halves of 128 bytes,
  // 304 in all.
  Put32(b, 40 + 8 + 256);
  // Where the image starts: 6 bytes of file header plus one directory entry of 16.
  Put32(b, 22);
  Put32(b, 40);
  Put32(b, 32);
  Put32(b, 64);  // the colour and mask halves
  Put16(b, 1);
  Put16(b, 1);
  // The fields so far fill 16 of the header's 40 bytes; six zeros of 4 bytes complete it.
  for (int i = 0; i < 6; ++i) Put32(b, 0);
  Put32(b, 0x000000);
  Put32(b, 0xFFFFFF);
  // 32 pixels at one bit are 4 bytes a row, and 32 rows make 128.
  b.insert(b.end(), 128, 0x0F);  // picture
  b.insert(b.end(), 128, 0x00);  // mask
  return b;
}

using CursorTest = DeskTest;

TEST_F(CursorTest, SystemCursorsAreSharedAndResourceCursorsKeepTheirHotspot) {
  const CursorHandle arrow = LoadCursorW(nullptr, NumericResourceKey(kIdcArrow));
  ASSERT_TRUE(arrow);
  EXPECT_EQ(LoadCursorW(nullptr, NumericResourceKey(kIdcArrow)), arrow);
  EXPECT_TRUE(DestroyCursor(arrow)) << "a shared cursor ignores it";
  EXPECT_FALSE(LoadCursorW(nullptr, NumericResourceKey(25005)));
  EXPECT_EQ(GetLastError(), kErrorResourceNameNotFound);

  // The two hotspot values differ, so a mix-up of x and y would show.
  const auto bytes = CursorFile(16, 17);
  // The entry only points at the bytes, so the vector has to outlive the table and the load.
  const CResourceEntry entry{nullptr, 12, nullptr, 25006, bytes.data(), uint32_t(bytes.size())};
  const CResourceTable table{&entry, 1};
  const CursorHandle hand = LoadCursorW(&table, NumericResourceKey(25006));
  ASSERT_TRUE(hand);
  CursorDetails d;
  ASSERT_TRUE(GetCursorDetails(hand, &d));
  EXPECT_EQ(d.id, 25006u);
  EXPECT_EQ(d.hotspot, (Point{16, 17}));
  EXPECT_EQ(d.width, 32);
  EXPECT_EQ(d.height, 32);
  EXPECT_FALSE(d.system);
  SetCursor(hand);
  EXPECT_EQ(desk().CursorId(), 25006u);
  // The answer is a show counter, not a success flag: hiding takes it from 0 to -1, and showing
  // brings it back to 0.
  EXPECT_EQ(ShowCursor(false), -1);
  EXPECT_EQ(ShowCursor(true), 0);
  EXPECT_TRUE(DestroyCursor(hand));
  EXPECT_FALSE(GetCursor()) << "the destroyed cursor is no longer current";

  auto damaged = bytes;
  // Twenty bytes end inside the directory entry, which runs to byte 22, so there is no image to
  // read.
  damaged.resize(20);
  const CResourceEntry bad{nullptr, 12, nullptr, 1, damaged.data(), uint32_t(damaged.size())};
  const CResourceTable badTable{&bad, 1};
  EXPECT_FALSE(LoadCursorW(&badTable, NumericResourceKey(1)));
  EXPECT_EQ(GetLastError(), kErrorInvalidData);
}

using MonitorTest = DeskTest;

TEST_F(MonitorTest, TheDefaultScreenIsFullHdWithATaskBar) {
  const auto ms = GetMonitors();
  ASSERT_EQ(ms.size(), 1u);
  EXPECT_EQ(ms[0].monitor, (Rect{0, 0, 1920, 1080}));
  EXPECT_EQ(ms[0].work, (Rect{0, 0, 1920, 1040}));
  EXPECT_EQ(GetSystemMetrics(kSmCxScreen), 1920);
  EXPECT_EQ(GetSystemMetrics(kSmCMonitors), 1);
  Rect work;
  ASSERT_TRUE(SystemParametersInfo(kSpiGetWorkArea, 0, &work));
  EXPECT_EQ(work, (Rect{0, 0, 1920, 1040}));
}

TEST_F(MonitorTest, MonitorsAreFoundByPointRectAndWindow) {
  MonitorInfo a, b;
  a.monitor = Rect{0, 0, 1920, 1080};
  a.work = Rect{0, 0, 1920, 1040};
  b.monitor = Rect{-1280, 0, 0, 1024};
  SetMonitors({a, b});
  EXPECT_EQ(GetSystemMetrics(kSmCMonitors), 2);
  EXPECT_EQ(GetSystemMetrics(kSmXVirtualScreen), -1280);
  // From -1280 to 1920 across both monitors is 3200.
  EXPECT_EQ(GetSystemMetrics(kSmCxVirtualScreen), 3200);
  // Handles count from 1 in the order given to SetMonitors, so 2 is the monitor on the left.
  EXPECT_EQ(MonitorFromPoint(Point{-5, 5}, kMonitorDefaultToNull), MonitorHandle{2});
  EXPECT_FALSE(MonitorFromPoint(Point{5, 2000}, kMonitorDefaultToNull));
  // The point lies just under the left monitor, which ends at 1024, but 600 away from the other
  // one.
  EXPECT_EQ(MonitorFromPoint(Point{-600, 1050}, kMonitorDefaultToNearest), MonitorHandle{2});
  EXPECT_EQ(MonitorFromPoint(Point{-5, 2000}, kMonitorDefaultToPrimary), MonitorHandle{1});
  // The rectangle covers 100 columns of the left monitor and 300 of the primary, and the larger
  // share wins.
  EXPECT_EQ(MonitorFromRect(Rect{-100, 0, 300, 100}, kMonitorDefaultToNull), MonitorHandle{1});
  MonitorInfo info;
  ASSERT_TRUE(GetMonitorInfoW(MonitorHandle{2}, &info));
  EXPECT_EQ(info.work, b.monitor) << "no work area given: the whole monitor";
  EXPECT_EQ(info.flags & kMonitorInfoPrimary, 0u);
  EXPECT_EQ(info.device, u"\\\\.\\DISPLAY2");
  EXPECT_FALSE(GetMonitorInfoW(MonitorHandle{3}, &info));
  const WindowHandle w = MakeWindow(-600, 100, 400, 300);
  EXPECT_EQ(MonitorFromWindow(w, kMonitorDefaultToNull), MonitorHandle{2});
  DestroyWindow(w);
  // The callback is a lambda without captures, so it can only reach a static vector.
  static std::vector<Rect> seen;
  seen.clear();
  const Rect clip{-10, 0, 10, 10};
  EXPECT_TRUE(EnumDisplayMonitors(
      DcHandle{}, &clip,
      [](MonitorHandle, DcHandle, const Rect& r, LParam) {
        seen.push_back(r);
        return true;
      },
      0));
  // The clip crosses x = 0, so each monitor reports just its own 10 columns, in handle order.
  EXPECT_EQ(seen, (std::vector<Rect>{Rect{0, 0, 10, 10}, Rect{-10, 0, 0, 10}}));
}

// The desktop changes under shown windows: the right monitor is unplugged
// and the left one given a larger mode. The maximised window takes the new
// work area and will restore onto a monitor, a window left on no monitor
// comes onto the nearest with its size, one still partly shown stays, a
// hidden one is placed when it shows; every top-level window hears of the
// change once.
TEST_F(MonitorTest, ADisplayChangeRefitsAndBringsBackWindowsAndTellsEachOne) {
  MonitorInfo left, right;
  left.monitor = Rect{0, 0, 1600, 900};
  left.work = Rect{0, 0, 1600, 860};
  right.monitor = Rect{1600, 0, 2880, 1024};
  SetMonitors({left, right});
  const WindowHandle maximised = MakeWindow(2000, 100, 600, 400);
  ShowWindow(maximised, kSwShowMaximized);
  const WindowHandle lost = MakeWindow(2000, 40, 600, 400);
  const WindowHandle straddling = MakeWindow(1300, 40, 600, 400);
  const WindowHandle hidden = MakeWindow(2000, 500, 300, 200, kWsOverlappedWindow);
  // A maximised window hangs over the work area by its frame on each side, so the expected places
  // below are widened by this amount.
  const int32_t e = NonClientInsets(kWsOverlappedWindow, 0).left;
  const auto place = [](WindowHandle w) {
    Rect r;
    EXPECT_TRUE(GetWindowRect(w, &r));
    return r;
  };
  ASSERT_EQ(place(maximised), (Rect{1600 - e, -e, 2880 + e, 1024 + e}));
  twtest::Log().entries.clear();

  MonitorInfo larger = left;
  larger.monitor = Rect{0, 0, 1920, 1200};
  larger.work = Rect{0, 0, 1920, 1160};
  DisplayChanged({larger}, true);
  EXPECT_EQ(place(maximised), (Rect{-e, -e, 1920 + e, 1160 + e}));
  // The window keeps its size of 600 by 400 and moves only as far as needed: its right edge meets
  // 1920, so its left is 1320.
  EXPECT_EQ(place(lost), (Rect{1320, 40, 1920, 440}));
  EXPECT_EQ(place(straddling), (Rect{1300, 40, 1900, 440}));
  EXPECT_EQ(place(hidden), (Rect{2000, 500, 2300, 700}));
  for (WindowHandle w : {maximised, lost, straddling, hidden}) {
    size_t told = 0;
    for (const twtest::LoggedMessage& m : twtest::Log().Of(kWmDisplayChange))
      if (m.window == w) {
        ++told;
        EXPECT_EQ(m.wParam, 32u);
        EXPECT_EQ(m.lParam, MakeLParam(1920, 1200));
      }
    EXPECT_EQ(told, 1u);
  }
  ShowWindow(maximised, kSwRestore);
  // The stored normal place began at x = 2000 on the removed monitor. It was moved like the lost
  // window, to 1320, with its top still at 100.
  EXPECT_EQ(place(maximised), (Rect{1320, 100, 1920, 500}));
  ShowWindow(maximised, kSwShowMaximized);

  // A new work area alone (a bar docked at the top) refits the maximised
  // window and changes no display; where a window manager brings windows
  // back, the window layer leaves them.
  twtest::Log().entries.clear();
  larger.work = Rect{0, 40, 1920, 1200};
  // Puts the window beyond the right edge of 1920 again, so that the next call has something it
  // could bring back.
  MoveWindow(lost, 2100, 40, 600, 400, true);
  DisplayChanged({larger}, false);
  EXPECT_EQ(place(maximised), (Rect{-e, 40 - e, 1920 + e, 1200 + e}));
  EXPECT_EQ(place(lost), (Rect{2100, 40, 2700, 440}));
  EXPECT_EQ(twtest::Log().Count(kWmDisplayChange), 0u);
  for (WindowHandle w : {maximised, lost, straddling, hidden}) DestroyWindow(w);
}

}  // namespace cursors_monitors_test
