// Saved window placement: the record's defaults, constructors and layout
// attributes, its stream form (a record that is too short or of another
// version gives the defaults and leaves the stream after it), and placing
// a window from it on the desk's 1920 x 1040 work area.
#include <gtest/gtest.h>

#include "ormund/core/CContainer.h"
#include "ormund/core/CException.h"
#include "ormund/windows/builders/CMapBuildContext.h"
#include "ormund/windows/builders/CViewBuilderBase.h"
#include "ormund/windows/window/CWindowBuilder.h"
#include "ormund/windows/window/CWindowState.h"
#include "platform/ui/monitors.h"
#include "platform/ui/windows.h"
#include "window_fixture.h"

namespace window_state_test {

using namespace Ormund;
using windowtest::kSizableDocument;
using windowtest::WindowFixture;

CWindowState Sample() {
  CWindowState placed(kMonitor_Tall, CPoint(-50, 300), CPoint(-33, 12), 4, 5);
  placed.Set(kWinState_Maximized, CRect(1, 2, 3, 4), CRect(5, 6, 7, 8));
  return placed;
}

TEST(WindowStateRecord, DefaultsAndConstructors) {
  const CWindowState d;
  EXPECT_EQ(d.GetState(), kWinState_Default);
  EXPECT_EQ(d.GetMonitor(), kMonitor_Main);
  EXPECT_EQ(d.GetSize(), CPoint(-100, -100));
  EXPECT_EQ(d.GetPosition(), CPoint(0, 0));
  EXPECT_EQ(d.GetSlopX(), 2);
  EXPECT_EQ(d.GetSlopY(), 2);
  EXPECT_EQ(CWindowState(kWinState_Normal, CRect(1, 2, 3, 4)).GetUserRect(), CRect(1, 2, 3, 4));
  CWindowState alert(kMonitor_Main, CPoint(300, 100), CPoint(-50, -33));
  alert.Set(kWinState_Normal, CRect(1, 1, 2, 2));
  alert.Reset(kMonitor_Big, CPoint(10, 20), CPoint(30, 40), 7, 8);
  EXPECT_EQ(alert.GetState(), kWinState_Default);
  EXPECT_EQ(alert.GetLastRect(), CRect(1, 1, 2, 2));
  EXPECT_EQ(alert.GetSlopY(), 8);
  alert.FillZeroSize(CPoint(5, 6));
  EXPECT_EQ(alert.GetSize(), CPoint(10, 20));
  CWindowState zero(kMonitor_Main, CPoint(0, 20), CPoint());
  zero.FillZeroSize(CPoint(5, 6));
  EXPECT_EQ(zero.GetSize(), CPoint(5, 20));
}

TEST(WindowStateRecord, LayoutAttributesWithTheComputedSize) {
  CMapBuildContext layout;
  layout.SetComputedSize(320, 200);
  layout.Set("window_state", "1");
  layout.Set("window_position_x", "-50");
  layout.Set("window_slop_y", "9");
  layout.Set("window_user_right", "77");
  const CWindowState s(layout);
  EXPECT_EQ(s.GetState(), kWinState_Normal);
  EXPECT_EQ(s.GetSize(), CPoint(320, 200));
  EXPECT_EQ(s.GetPosition(), CPoint(-50, 0));
  EXPECT_EQ(s.GetSlopX(), 2);
  EXPECT_EQ(s.GetSlopY(), 9);
  EXPECT_EQ(s.GetUserRect(), CRect(0, 0, 77, 0));
  CMapBuildContext unsized;  // no computed size: 0
  EXPECT_EQ(CWindowState(unsized).GetSize(), CPoint(0, 0));
}

TEST(WindowStateRecord, StreamFormRoundTripsItsSixtyBytes) {
  for (bool swap : {false, true}) {
    CMemoryContainer stream;
    stream.SetSwapBytes(swap);
    Sample().Write(stream);
    EXPECT_EQ(stream.GetLength(), 68u);
    stream.SetReadPosition(0);
    EXPECT_EQ(stream.ReadInt32(), 1);
    EXPECT_EQ(stream.ReadInt32(), 60);
    stream.SetReadPosition(0);
    CWindowState read;
    read.Read(stream);
    EXPECT_EQ(read, Sample());
    EXPECT_EQ(stream.GetPosition(), 68u);
  }
}

// A record with a given version and length word and `payload` bytes of
// sample fields (zero-padded or cut), then a marker word.
void WriteRecord(CMemoryContainer& out, int32_t version, int32_t length, uint32_t payload) {
  CMemoryContainer full;
  Sample().Write(full);
  out.WriteInt32(version);
  out.WriteInt32(length);
  const uint8_t* bytes = static_cast<const uint8_t*>(full.GetData()) + 8;
  for (uint32_t i = 0; i < payload; ++i) out.WriteUInt8(i < 60 ? bytes[i] : 0xEE);
  out.WriteInt32(0x5A5A5A5A);
  out.SetReadPosition(0);
}

TEST(WindowStateRecord, OtherVersionsAndShortRecordsGiveTheDefaults) {
  struct Case {
    int32_t version;
    int32_t length;
    bool readsFields;
  };
  const Case cases[] = {
      {2, 60, false},                 // an unknown version
      {1, 40, false},                 // too short to hold the fields: skipped
      {1, 0, false},  {1, 72, true},  // longer: the fields, then the rest skipped
      {1, 60, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.version << "/" << c.length);
    CMemoryContainer stream;
    WriteRecord(stream, c.version, c.length, static_cast<uint32_t>(c.length));
    CWindowState read(kWinState_Normal, CRect(9, 9, 9, 9));
    read.Read(stream);
    EXPECT_EQ(read, c.readsFields ? Sample() : CWindowState());
    EXPECT_EQ(stream.ReadInt32(), 0x5A5A5A5A);
  }
}

TEST(WindowStateRecord, ALengthBeyondTheStreamIsAnError) {
  CMemoryContainer stream;
  stream.WriteInt32(2);
  stream.WriteInt32(-1);
  stream.SetReadPosition(0);
  CWindowState read;
  EXPECT_THROW(read.Read(stream), CException);
  CMemoryContainer cut;
  WriteRecord(cut, 1, 60, 20);  // claims 60, holds 20 and the marker
  cut.SetLength(28);
  EXPECT_THROW(read.Read(cut), CException);
}

class Placement : public WindowFixture {};

TEST_F(Placement, DefaultRecordFillsTheWorkAreaLessItsSlop) {
  CWindow& w = Make(kWin_Document, kSizableDocument);
  // Without a native window there is no frame yet.
  EXPECT_EQ(w.ComputeRectFromState(CWindowState()), CRect(2, 2, 1918, 1038));
  w.Realize();
  EXPECT_EQ(w.GetWindowFrameInsets(), CRect(-8, -30, 8, 8));
  EXPECT_EQ(w.ComputeRectFromState(CWindowState()), CRect(10, 32, 1910, 1030));
  EXPECT_EQ(w.GetClientRectInParent(), CRect(10, 32, 1910, 1030));
  EXPECT_EQ(w.GetFrameRect(), CRect(2, 2, 1918, 1038));
  EXPECT_EQ(w.GetFrameSize(), CPoint(1916, 1036));
  // The view follows the client area.
  EXPECT_EQ(w.CView::GetBounds(), CRect(0, 0, 1900, 998));
}

TEST_F(Placement, SizesAndPositionsInPixelsAndPercentages) {
  struct Case {
    CPoint size;
    CPoint position;
    CRect client;
  };
  const Case cases[] = {
      // Centred: the frame is 416 x 338 in the 1916 x 1036 area at (2, 2).
      {CPoint(400, 300), CPoint(-50, -50), CRect(760, 381, 1160, 681)},
      // Half the width, and a height of at least 1.
      {CPoint(-50, 0), CPoint(0, 0), CRect(10, 32, 952, 33)},
      {CPoint(200, 100), CPoint(30, 40), CRect(40, 72, 240, 172)},
      {CPoint(200, 100), CPoint(-100, -100), CRect(1710, 930, 1910, 1030)},
  };
  CWindow& w = Make(kWin_Document, kSizableDocument);
  w.Realize();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.size.x << "," << c.size.y);
    const CWindowState s(kMonitor_Main, c.size, c.position);
    EXPECT_EQ(w.ComputeRectFromState(s), c.client);
    w.SetWindowState(s);
    w.ApplyWindowState();
    EXPECT_EQ(w.GetClientRectInParent(), c.client);
  }
}

// A state far beyond its monitor, as code may make one (a margin of
// -32768, the largest shares of the area and of its free space), on a
// monitor 16000 pixels wide: the window keeps its share of the area and
// lands far off the monitor's top left instead of overflowing.
TEST_F(Placement, AStateFarBeyondItsMonitorPlacesTheWindowFarOff) {
  platform::MonitorInfo wide;
  wide.monitor = platform::Rect{0, 0, 16000, 600};
  wide.work = wide.monitor;
  platform::SetMonitors({wide});
  CWindow& w = Make(kWin_Document, kSizableDocument);
  w.Realize();
  const CWindowState far(kMonitor_Main, CPoint(-16384, -16384), CPoint(-16384, -16384), -32768,
                         -32768);
  const CRect placed = w.ComputeRectFromState(far);
  // The area less its margins is 81536 by 66136; the frame 163.84 times
  // that, less the frame's edges.
  EXPECT_EQ(placed.Width(), 13358858 - 16);
  EXPECT_EQ(placed.Height(), 10835722 - 38);
  EXPECT_LT(placed.right, 0);
  EXPECT_LT(placed.bottom, 0);
}

TEST_F(Placement, SavedStatesPlaceByTheirRectangles) {
  CWindow& w = Make(kWin_Document, kSizableDocument,
                    CWindowState(kWinState_Normal, CRect(100, 100, 500, 400), CRect(1, 1, 2, 2)));
  w.Realize();
  EXPECT_EQ(w.GetClientRectInParent(), CRect(100, 100, 500, 400));
  w.SetWindowState(
      CWindowState(kWinState_FullScreen, CRect(0, 0, 50, 50), CRect(200, 200, 300, 300)));
  w.ApplyWindowState();
  EXPECT_EQ(w.GetClientRectInParent(), CRect(200, 200, 300, 300));
}

TEST_F(Placement, AMinimisedWindowSavesItsEarlierClientRectangle) {
  CWindow& w = Make(kWin_Document, kSizableDocument | kWin_CanCollapse);
  w.Open();
  w.SetClientRect(CRect(300, 200, 700, 500));
  w.ShowMinimized();
  ASSERT_TRUE(platform::IsIconic(w.GetHandle()));
  w.Hide();
  EXPECT_EQ(w.GetWindowState().GetState(), kWinState_Minimized);
  EXPECT_EQ(w.GetWindowState().GetLastRect(), CRect(300, 200, 700, 500));
  EXPECT_EQ(w.GetWindowState().GetUserRect(), CRect(300, 200, 700, 500));
  // Shown again, it comes back minimised.
  w.Show();
  EXPECT_TRUE(platform::IsIconic(w.GetHandle()));
}

TEST_F(Placement, TheBuilderFillsAZeroSizeFromTheLayout) {
  CMapBuildContext layout;
  layout.SetComputedSize(320, 200);
  layout.Set("window_size_x", "0");
  layout.Set("window_size_y", "0");
  layout.Set("window_can_size", "true");
  CWindow* w = WindowBuilder().CreateWindow(&App(), layout);
  windows.emplace_back(w);
  EXPECT_EQ(w->GetWindowState().GetSize(), CPoint(0, 0));
  WindowBuilder().ApplyWindowProperties(*w, layout);
  EXPECT_EQ(w->GetWindowState().GetSize(), CPoint(320, 200));
  w->Realize();
  EXPECT_EQ(w->GetClientSize(), CPoint(320, 200));
}

}  // namespace window_state_test
