// The port's origin, clip, tools and DC state over a memory DC: brush
// origins follow the origin, clips round-trip in local coordinates at any
// origin, snapshots restore once, and PrepareDC leaves the neutral state.
#include <gtest/gtest.h>

#include <cstdint>

#include "ormund/core/CException.h"
#include "ormund/drawing/ports/CDrawArea.h"
#include "ormund/drawing/ports/CGdiState.h"
#include "ormund/drawing/ports/CPortStateSaver.h"
#include "ormund/drawing/ports/CSystemPort.h"
#include "platform/ui/brushes_pens.h"
#include "platform/ui/shapes.h"
#include "test_port.h"

namespace port_test {

using namespace Ormund;
using twtest::TestPort;

// Changes a port's origin, clip and tools through its own methods, then reads the result back
// twice: from the port's record and from the DC with platform calls. The two can differ on
// purpose, since PrepareDC neutralises the DC while the port remembers its tools. Clips are given
// and returned in local coordinates but held by the DC in device coordinates, which are local
// minus origin. Brush origins follow from the pattern origin and the port origin, modulo 8. Tests
// build their own ports, so no drawing state carries over between them.
class PortTest : public twtest::UiTest {};

// Asks the DC itself, so a port that updated its record but not the DC is caught. EXPECT is used
// because gtest's ASSERT can return only from void functions.
CPoint BrushOrigin(CSystemPort& port) {
  platform::Point p;
  EXPECT_TRUE(platform::GetBrushOrgEx(port.GetDC(), &p));
  return CPoint(p.x, p.y);
}

TEST_F(PortTest, DefaultsAndFixedAnswers) {
  TestPort port(20, 10);
  EXPECT_EQ(port.GetPenPosition(), CPoint(0, 0));
  EXPECT_EQ(port.GetPatternOrigin(), CPoint(0, 0));
  EXPECT_EQ(port.GetFillInk().GetForeColor(), kBlackColor);
  EXPECT_EQ(port.GetPen().GetWidth(), 1);
  EXPECT_EQ(port.GetPen().GetHeight(), 1);
  EXPECT_EQ(port.GetBackInk().GetForeColor(), kWhiteColor);
  EXPECT_EQ(port.GetBackInk().GetForeColor().GetValue(), 0x00FFFFFFu);
  EXPECT_EQ(port.GetFont().GetMode(), 0);
  EXPECT_FALSE(port.GetAuxiliaryHandle());
  // A non-zero start value shows that the call really writes the zero offset.
  CPoint offset(5, 5);
  port.GetScreenOffset(offset);
  EXPECT_EQ(offset, CPoint(0, 0));
  EXPECT_EQ(port.GetDeviceContext(), port.GetDC());
  EXPECT_EQ(port.ReservedQuery(), 0);
  // Setting a value must leave the flag queried next at false.
  port.ReservedSet(7);
  EXPECT_FALSE(port.ReservedFlag());
  EXPECT_EQ(port.GetDepth(), 32);
  EXPECT_TRUE(port.IsColorDepth());
  EXPECT_FALSE(port.IsIndexedDepth());
}

// The brush origin is (pattern origin - port origin) & 7 on each axis, which is in 0 to 7 for
// negative differences too.
TEST_F(PortTest, OriginMovesTheWindowOriginAndTheBrushOrigin) {
  TestPort port(16, 16);
  port.SetPatternOrigin(2, 2);
  port.SetOrigin(CPoint(13, -3));
  EXPECT_EQ(port.GetOriginPoint(), CPoint(13, -3));
  // (0 - 13) & 7 = 3 and (0 + 3) & 7 = 3. Had the pattern origin (2, 2) survived the move, both
  // would be 5.
  EXPECT_EQ(BrushOrigin(port), CPoint(3, 3));
  EXPECT_EQ(port.GetPatternOrigin(), CPoint(0, 0)) << "a new origin resets the pattern origin";

  port.MoveOriginBy(CPoint(1, 1));
  EXPECT_EQ(port.GetOriginPoint(), CPoint(14, -2));
  EXPECT_EQ(BrushOrigin(port), CPoint(2, 2));
  // Moving back subtracts: (14 - 4, -2 - 4) = (10, -6).
  port.MoveOriginBack(CPoint(4, 4));
  EXPECT_EQ(port.GetOriginPoint(), CPoint(10, -6));
  port.ResetOrigin();
  EXPECT_EQ(port.GetOriginPoint(), CPoint(0, 0));
  EXPECT_EQ(BrushOrigin(port), CPoint(0, 0));

  port.SetOrigin(CPoint(5, 0));
  port.SetPatternOrigin(1, 9);
  EXPECT_EQ(port.GetPatternOrigin(), CPoint(1, 9));
  EXPECT_EQ(BrushOrigin(port), CPoint(4, 1)) << "(1 - 5) & 7, (9 - 0) & 7";
  port.ResetPatternOrigin();
  // With the pattern origin back at zero, (0 - 5) & 7 = 3 remains from the port origin.
  EXPECT_EQ(BrushOrigin(port), CPoint(3, 0));

  EXPECT_EQ(port.LocalToDevice(CPoint(5, 0)), CPoint(0, 0));
  EXPECT_EQ(port.DeviceToLocal(CRect(0, 0, 1, 1)), CRect(5, 0, 6, 1));
  CRegion r(5, 0, 6, 1);
  // The region overloads convert in place, so the second call must bring back the region that the
  // first one shifted.
  port.LocalToDevice(r);
  EXPECT_EQ(r.GetBoundsRect(), CRect(0, 0, 1, 1));
  port.DeviceToLocal(r);
  EXPECT_EQ(r.GetBoundsRect(), CRect(5, 0, 6, 1));
}

TEST_F(PortTest, APatternStaysFixedToLocalCoordinates) {
  // A checker painted at origin 0 and at origin (13, -3) matches at the
  // same local points.
  const CInk checker(CPattern(0xAA55AA55u, 0xAA55AA55u), CColor::ConstructFromRGB(0, 0, 0),
                     kWhiteColor, 0);
  TestPort port(16, 16);
  port.SetOrigin(CPoint(13, -3));
  port.SetFillInk(checker);
  CRegion all(13, -3, 29, 13);
  // PaintRgn takes logical coordinates. With the origin at (13, -3) this rectangle covers the
  // device pixels 0 to 15 on both axes, the whole port. The test owns the handle and deletes it
  // after painting.
  platform::RegionHandle device = platform::CreateRectRgn(13, -3, 29, 13);
  EXPECT_TRUE(platform::PaintRgn(port.GetDC(), device));
  platform::DeleteObject(device);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 16; ++x) {
      const int32_t lx = x + 13, ly = y - 3;
      // Even coordinate sums are foreground. Device (0, 0) is local (13, -3), sum 10, so black;
      // its right neighbour has sum 11 and is white.
      const bool fore = ((lx + ly) & 1) == 0;
      EXPECT_EQ(port.Pixel(x, y), fore ? 0u : 0xFFFFFFu) << lx << "," << ly;
    }
  // Puts stock tools back into the DC, so the checker brush is no longer selected when the ink
  // goes out of scope.
  port.PrepareDC();
}

TEST_F(PortTest, ClipWithoutAClipIsTheLocalBounds) {
  TestPort port(20, 10);
  port.SetOrigin(CPoint(5, 7));
  // Filled with something else first, because GetClip must replace what the region held. Without a
  // clip the answer is the port's 20 by 10 area placed at the origin, not an empty region.
  CRegion clip(0, 0, 1, 1);
  port.GetClip(clip);
  EXPECT_TRUE(clip.Equals(CRegion(5, 7, 25, 17)));
  EXPECT_FALSE(clip.IsEmpty());
}

TEST_F(PortTest, ClipRoundTripsInLocalCoordinatesAtAnyOrigin) {
  CRegion shape(2, 2, 8, 6);
  // Two separate rectangles, so keeping just the bounds would not be enough to pass.
  shape.Unite(CRegion(10, 0, 12, 3));
  for (const CPoint origin : {CPoint(0, 0), CPoint(13, -3), CPoint(-100, 50)}) {
    TestPort port(20, 10);
    port.SetOrigin(origin);
    CRegion local(shape);
    // Shifting the shape by the origin puts it on the same device pixels in every round, so the
    // DC's clip is compared with the unshifted shape.
    local.OffsetByPoint(origin);
    port.SetClip(local);
    CRegion back;
    port.GetClip(back);
    EXPECT_TRUE(back.Equals(local)) << origin.x << "," << origin.y;

    // The DC holds it in device coordinates.
    CRegion device;
    // GetClipRgn answers 1 when the DC has a clip; 0 means none and -1 an error.
    ASSERT_EQ(platform::GetClipRgn(port.GetDC(), device.GetHandle()), 1);
    EXPECT_TRUE(device.Equals(shape));

    port.ResetClip();
    port.GetClip(back);
    CRect bounds;
    port.GetLocalBounds(bounds);
    EXPECT_TRUE(back.Equals(CRegion(bounds)));
  }
}

TEST_F(PortTest, AClipThatCannotReachDeviceCoordinatesIsRefusedAndTheOldOneStays) {
  TestPort port(20, 10);
  port.SetClip(CRegion(1, 1, 5, 5));
  port.SetOrigin(CPoint(-100, 0));
  // Device coordinates are local minus origin, here plus 100, so the right edge INT32_MAX - 50
  // would overflow. Restoring a saved clip goes through the same refusal.
  EXPECT_THROW(port.SetClip(CRegion(0, 0, INT32_MAX - 50, 5)), CSystemError);
  EXPECT_THROW(port.RestoreOriginAndClip(CPoint(-100, 0), CRegion(0, 0, INT32_MAX - 50, 5)),
               CSystemError);
  CRegion device;
  ASSERT_EQ(platform::GetClipRgn(port.GetDC(), device.GetHandle()), 1);
  // The clip was set at origin (0, 0) and is held in device coordinates, so neither the later
  // origin change nor the two refused calls altered it.
  EXPECT_TRUE(device.Equals(CRegion(1, 1, 5, 5)));
}

TEST_F(PortTest, SaveAndRestoreOriginAndClip) {
  TestPort port(20, 10);
  port.SetOrigin(CPoint(3, 4));
  port.SetClip(CRegion(4, 5, 10, 10));
  CPoint savedOrigin;
  CRegion savedClip;
  // The clip is saved in local coordinates and means something only together with its origin: (4,
  // 5, 10, 10) at (3, 4) is device (1, 1, 7, 6).
  port.SaveOriginAndClip(savedOrigin, savedClip);
  EXPECT_EQ(savedOrigin, CPoint(3, 4));
  EXPECT_TRUE(savedClip.Equals(CRegion(4, 5, 10, 10)));

  port.SetOrigin(CPoint(-7, 0));
  port.SetClip(CRegion(0, 0, 2, 2));
  port.SetPatternOrigin(5, 5);
  port.RestoreOriginAndClip(savedOrigin, savedClip);
  EXPECT_EQ(port.GetOriginPoint(), CPoint(3, 4));
  // The pattern origin is not part of what was saved. Restoring the origin clears it, leaving the
  // brush at (-3 & 7, -4 & 7) = (5, 4).
  EXPECT_EQ(port.GetPatternOrigin(), CPoint(0, 0));
  EXPECT_EQ(BrushOrigin(port), CPoint(5, 4));
  CRegion clip;
  port.GetClip(clip);
  EXPECT_TRUE(clip.Equals(CRegion(4, 5, 10, 10)));

  {
    // The saver takes the origin and clip here and puts both back when the block ends, whatever
    // was set in between.
    CPortStateSaver saver(port);
    port.SetOrigin(CPoint(50, 50));
    port.ResetClip();
  }
  EXPECT_EQ(port.GetOriginPoint(), CPoint(3, 4));
  port.GetClip(clip);
  EXPECT_TRUE(clip.Equals(CRegion(4, 5, 10, 10)));

  // Reset drops both the origin and the clip, so the clip reads as the full area at (0, 0);
  // ResetOriginAndClip below does the same.
  port.Reset();
  EXPECT_EQ(port.GetOriginPoint(), CPoint(0, 0));
  port.GetClip(clip);
  EXPECT_TRUE(clip.Equals(CRegion(0, 0, 20, 10)));

  port.SetOrigin(CPoint(1, 1));
  port.SetClip(CRegion(1, 1, 2, 2));
  port.ResetOriginAndClip();
  EXPECT_EQ(port.GetOriginPoint(), CPoint(0, 0));
  port.GetClip(clip);
  EXPECT_TRUE(clip.Equals(CRegion(0, 0, 20, 10)));
}

// PrepareDC clears the pattern origin but keeps the port origin, which still decides the brush: (3
// & 7, -10 & 7) = (3, 6). With the pattern origin (1, 1) it would be (4, 7).
TEST_F(PortTest, PrepareDCLeavesTheNeutralState) {
  TestPort port(8, 8);
  port.SetOrigin(CPoint(-3, 10));
  port.SetPatternOrigin(1, 1);
  port.SetFillInk(CInk(CColor::ConstructFromRGB(1, 2, 3), 6));
  port.SetFont(CFontSpec(CString("Tahoma"), 11, 0, 1));
  const platform::DcHandle dc = port.PrepareDC();
  EXPECT_EQ(dc, port.GetDC());
  EXPECT_EQ(port.GetPatternOrigin(), CPoint(0, 0));
  EXPECT_EQ(BrushOrigin(port), CPoint(3, 6));
  EXPECT_EQ(platform::GetCurrentObject(dc, platform::HandleKind::kBrush),
            platform::GetStockObject(platform::StockObject::kNullBrush));
  EXPECT_EQ(platform::GetCurrentObject(dc, platform::HandleKind::kPen),
            platform::GetStockObject(platform::StockObject::kNullPen));
  EXPECT_EQ(platform::GetCurrentObject(dc, platform::HandleKind::kFont),
            platform::GetStockObject(platform::StockObject::kSystemFont));
  EXPECT_EQ(platform::GetTextColor(dc), 0x000000u);
  EXPECT_EQ(platform::GetBkColor(dc), 0xFFFFFFu);
  EXPECT_EQ(platform::GetROP2(dc), platform::kR2CopyPen);
  EXPECT_EQ(platform::GetBkMode(dc), platform::BackgroundMode::kOpaque);
  // After PrepareDC the DC holds a null brush while the port still answers with its ink, so
  // GetFillInk does not tell what is selected.
  EXPECT_EQ(port.GetFillInk().GetMode(), 6) << "the port keeps its tools";
}

// A setter selects the tool into the DC and keeps a copy that shares the tool's record. The tool's
// mode also sets the DC's raster operation, so the last tool set decides it.
TEST_F(PortTest, ToolSettersSelectThenKeep) {
  TestPort port(8, 8);
  const platform::DcHandle dc = port.GetDC();
  const CInk fill(CColor::ConstructFromRGB(10, 0, 0), 1);
  const CPen thick(CColor::ConstructFromRGB(0, 10, 0), 3, 3, 6);
  const CInk back(CColor::ConstructFromRGB(0, 0, 10), 4);

  port.SetFillInk(fill);
  EXPECT_TRUE(port.GetFillInk().SharesRecordWith(fill));
  EXPECT_EQ(platform::GetCurrentObject(dc, platform::HandleKind::kBrush),
            platform::AnyHandle(fill.GetBrush()));
  port.SetPen(thick);
  EXPECT_TRUE(port.GetPen().SharesRecordWith(thick));
  EXPECT_EQ(platform::GetCurrentObject(dc, platform::HandleKind::kBrush),
            platform::AnyHandle(thick.GetBrush()))
      << "a wide pen brings its brush";
  EXPECT_EQ(platform::GetROP2(dc), platform::kR2XorPen);
  // When both are set together the fill's mode wins: mode 1 gives MergePen, whereas the pen's mode
  // 6 gave XorPen above.
  port.SetFillInkAndPen(fill, thick);
  EXPECT_EQ(platform::GetCurrentObject(dc, platform::HandleKind::kPen),
            platform::AnyHandle(thick.GetPen()));
  EXPECT_EQ(platform::GetROP2(dc), platform::kR2MergePen);
  port.SetBackInk(back);
  EXPECT_TRUE(port.GetBackInk().SharesRecordWith(back));
  EXPECT_EQ(platform::GetROP2(dc), platform::kR2NotCopyPen);

  const CFontSpec opaque(CString("Tahoma"), 12, 0, CColor::ConstructFromRGB(1, 1, 1),
                         CColor::ConstructFromRGB(2, 2, 2), 1);
  // Font mode 1 makes the text background opaque and sets its colour. Mode 0 further down makes it
  // transparent and leaves the colour alone, so 0x020202 stays instead of becoming 0x040404.
  port.SetFont(opaque);
  EXPECT_TRUE(port.GetFont().SharesRecordWith(opaque));
  EXPECT_EQ(platform::GetCurrentObject(dc, platform::HandleKind::kFont),
            platform::AnyHandle(opaque.GetFontHandle()));
  EXPECT_EQ(platform::GetBkColor(dc), 0x020202u);
  EXPECT_EQ(platform::GetBkMode(dc), platform::BackgroundMode::kOpaque);
  const CFontSpec clear(CString("Tahoma"), 12, 0, CColor::ConstructFromRGB(3, 3, 3),
                        CColor::ConstructFromRGB(4, 4, 4), 0);
  port.SetFont(clear);
  EXPECT_EQ(platform::GetBkColor(dc), 0x020202u) << "a clear font leaves the background colour";
  EXPECT_EQ(platform::GetTextColor(dc), 0x030303u);
  EXPECT_EQ(platform::GetBkMode(dc), platform::BackgroundMode::kTransparent);
  // Stock tools go back into the DC before the local inks, pen and fonts leave scope.
  port.PrepareDC();
}

// A state captures the DC's tools and modes when it is built from a port and puts them back in its
// destructor. Copying or assigning drops the restore flag, so a single object restores, once.
TEST_F(PortTest, AGdiStateRestoresOnceAndItsCopiesNever) {
  TestPort port(8, 8);
  const platform::DcHandle dc = port.GetDC();
  const CInk ink(CColor::ConstructFromRGB(9, 9, 9), 2);
  port.SetFillInk(ink);
  (void)platform::SetBrushOrgEx(dc, 2, 3, nullptr);
  {
    CGdiState state(port);
    EXPECT_EQ(state.GetPort(), &port);
    EXPECT_EQ(state.fBrush, ink.GetBrush());
    EXPECT_EQ(state.fRop2, platform::kR2NotXorPen);
    EXPECT_EQ(state.fBrushOrigin, CPoint(2, 3));
    {
      CGdiState copy(state);
      CGdiState assigned;
      assigned = state;
      EXPECT_EQ(copy.GetFlags() & CGdiState::kRestoreWhenDestroyed, 0u);
      EXPECT_EQ(assigned.GetFlags() & CGdiState::kRestoreWhenDestroyed, 0u);
      EXPECT_EQ(copy.fBrush, state.fBrush);
      // Changes the DC while the source and both copies are alive. The copies die first and must
      // leave CopyPen in place; then the source brings back NotXorPen, the brush and the brush
      // origin.
      port.PrepareDC();
    }
    EXPECT_EQ(platform::GetROP2(dc), platform::kR2CopyPen) << "copies restore nothing";
  }
  EXPECT_EQ(platform::GetROP2(dc), platform::kR2NotXorPen) << "the source restores";
  EXPECT_EQ(platform::GetCurrentObject(dc, platform::HandleKind::kBrush),
            platform::AnyHandle(ink.GetBrush()));
  EXPECT_EQ(BrushOrigin(port), CPoint(2, 3));

  {
    // Passing false captures without restoring, so the effect of PrepareDC outlives the block.
    CGdiState noRestore(port, false);
    port.PrepareDC();
  }
  EXPECT_EQ(platform::GetROP2(dc), platform::kR2CopyPen);

  // A default state has no port and holds neutral values. Its colours carry 0x02 in the top byte,
  // unlike the plain 0x00FFFFFF of the port's white.
  const CGdiState neutral;
  EXPECT_EQ(neutral.GetPort(), nullptr);
  EXPECT_EQ(neutral.fTextColor, 0x02000000u);
  EXPECT_EQ(neutral.fBackColor, 0x02FFFFFFu);
  EXPECT_EQ(neutral.fRop2, 13);
  EXPECT_EQ(neutral.fBackgroundMode, platform::BackgroundMode::kOpaque);
  // The state to apply is passed in, so one that was not taken from this port works as well.
  port.RestoreGdiState(neutral);
  EXPECT_EQ(platform::GetCurrentObject(dc, platform::HandleKind::kBrush),
            platform::GetStockObject(platform::StockObject::kNullBrush));
}

TEST_F(PortTest, ADrawAreaNeverOwnsItsPort) {
  TestPort port(8, 8);
  port.SetOrigin(CPoint(2, 2));
  {
    // The region is kept as given and not shifted by the port's origin (2, 2).
    CDrawArea area(&port, CRegion(0, 0, 4, 4));
    EXPECT_EQ(area.GetPort(), &port);
    EXPECT_EQ(area.GetBoundsRect(), CRect(0, 0, 4, 4));
    // Shares the first area's port but has its own region.
    CDrawArea narrower(area, CRegion(1, 1, 2, 2));
    EXPECT_EQ(narrower.GetPort(), &port);
    EXPECT_EQ(narrower.GetBoundsRect(), CRect(1, 1, 2, 2));
    CDrawArea copy(area);
    copy.SetRegion(CRegion(3, 3, 5, 5));
    EXPECT_EQ(area.GetBoundsRect(), CRect(0, 0, 4, 4)) << "the copy has its own region";
    CDrawArea empty;
    EXPECT_EQ(empty.GetPort(), nullptr);
    EXPECT_TRUE(empty.GetRegion().IsEmpty());
    empty = copy;
    EXPECT_EQ(empty.GetBoundsRect(), CRect(3, 3, 5, 5));
  }
  // All areas are gone by now. The port still answering and accepting a clip shows that none of
  // them destroyed it.
  EXPECT_EQ(port.GetOriginPoint(), CPoint(2, 2));
  port.SetClip(CRegion(2, 2, 4, 4));
  CRegion clip;
  port.GetClip(clip);
  EXPECT_TRUE(clip.Equals(CRegion(2, 2, 4, 4)));
}

// Line is relative, (3, 4) + (2, -1) = (5, 3), while LineTo and DrawLineWith leave the pen at
// their end point. DrawLine is the exception and does not move it.
TEST_F(PortTest, PenPositionFollowsMovesAndLines) {
  TestPort port(8, 8);
  port.MoveTo(3, 4);
  EXPECT_EQ(port.GetPenPosition(), CPoint(3, 4));
  port.Line(2, -1);
  EXPECT_EQ(port.GetPenPosition(), CPoint(5, 3));
  port.LineTo(CPoint(1, 1));
  EXPECT_EQ(port.GetPenPosition(), CPoint(1, 1));
  port.DrawLineWith(CPoint(0, 0), CPoint(7, 6));
  EXPECT_EQ(port.GetPenPosition(), CPoint(7, 6));
  port.DrawLine(0, 0, 1, 1, port.GetPen());
  EXPECT_EQ(port.GetPenPosition(), CPoint(7, 6)) << "DrawLine keeps the pen position";
}

}  // namespace port_test
