/*
 * Checks what happens to drawing objects when their handles are deleted, selected, saved, reused
 * or mistaken for another kind. The tests watch three things: the return value, the last error and
 * the counters from GetUiDiagnostics. The counters are expected to start at zero, and the tests
 * that provoke stale uses or refused deletions reset them at the end. A selected object has to be
 * replaced in its DC, or the DC deleted, before the object itself can go, which is why the cleanup
 * follows that order.
 */
#include "platform/ui/handles.h"

#include <gtest/gtest.h>

#include "platform/syserror.h"
#include "platform/ui/blit.h"
#include "platform/ui/gdi.h"
#include "ui_test_support.h"

namespace handles_test {

using namespace platform;
using twtest::DibDC;

class Handles : public twtest::UiTest {};

TEST_F(Handles, DeletedBrushFailsDrawsNothingAndIsCountedOnce) {
  DibDC target(4, 4);
  target.Fill(0x00123456);
  const BrushHandle brush = CreateSolidBrush(Rgb(255, 0, 0));
  ASSERT_TRUE(brush);
  ASSERT_TRUE(DeleteObject(brush));
  // Cleared first, so that the code read below can only come from the failed fill.
  SetLastError(0);
  EXPECT_FALSE(FillRect(target.dc(), Rect{0, 0, 4, 4}, brush));
  EXPECT_EQ(GetLastError(), kErrorInvalidHandle);
  // Four rows of four marks: all 16 pixels still have the fill colour.
  EXPECT_EQ(target.Mask(0x00123456), std::vector<std::string>(4, "####"));
  EXPECT_EQ(GetUiDiagnostics().staleUses, 1u);

  // The next brush takes the slot but never the old handle.
  const BrushHandle next = CreateSolidBrush(Rgb(0, 255, 0));
  // A handle carries a slot and a generation, so it differs from the old one even when the slot is
  // the same.
  EXPECT_NE(next, brush);
  // The old handle must not reach the new brush. This is the second stale use, which the count of
  // 2 below relies on.
  EXPECT_FALSE(FillRect(target.dc(), Rect{0, 0, 4, 4}, brush));
  EXPECT_TRUE(FillRect(target.dc(), Rect{0, 0, 1, 1}, next));
  // Pixels read as 0x00RRGGBB, so green is 0x0000FF00.
  EXPECT_EQ(target.Pixel(0, 0), 0x0000FF00u);
  EXPECT_EQ(target.Pixel(1, 0), 0x00123456u);
  EXPECT_TRUE(DeleteObject(next));
  EXPECT_EQ(GetUiDiagnostics().staleUses, 2u);
  ResetUiDiagnosticCounters();
}

TEST_F(Handles, SelectedBitmapCannotBeDeleted) {
  const DcHandle dc = CreateCompatibleDC({});
  const BitmapHandle bitmap = CreateCompatibleBitmap({}, 8, 8);
  // SelectObject returns what was selected before. A new memory DC already holds a bitmap, so this
  // is not null, and it is kept to be put back later.
  const BitmapHandle old = SelectObject(dc, bitmap);
  ASSERT_TRUE(old);
  SetLastError(0);
  EXPECT_FALSE(DeleteObject(bitmap));
  EXPECT_EQ(GetLastError(), kErrorBusy);
  EXPECT_EQ(GetUiDiagnostics().refusedDeletes, 1u);
  // Still usable after the refusal.
  BitmapDesc desc;
  EXPECT_TRUE(GetObject(bitmap, desc));
  // Getting the test bitmap back proves the refused deletion left it selected. The swap also frees
  // it for the deletion that follows.
  EXPECT_EQ(SelectObject(dc, old), bitmap);
  EXPECT_TRUE(DeleteObject(bitmap));
  EXPECT_TRUE(DeleteDC(dc));
  ResetUiDiagnosticCounters();
}

TEST_F(Handles, BitmapHeldBySavedStateStaysAlive) {
  const DcHandle dc = CreateCompatibleDC({});
  const BitmapHandle bitmap = CreateCompatibleBitmap({}, 2, 2);
  const BitmapHandle old = SelectObject(dc, bitmap);
  ASSERT_EQ(SaveDC(dc), 1);
  // From here the DC's current bitmap is the old one, and only the saved state refers to the test
  // bitmap.
  EXPECT_EQ(SelectObject(dc, old), bitmap);
  EXPECT_FALSE(DeleteObject(bitmap));  // the saved state holds it
  // -1 means the latest save, which makes the test bitmap current again.
  ASSERT_TRUE(RestoreDC(dc, -1));
  EXPECT_EQ(HandleCast<HandleKind::kBitmap>(GetCurrentObject(dc, HandleKind::kBitmap)), bitmap);
  EXPECT_TRUE(DeleteDC(dc));  // releases it
  EXPECT_TRUE(DeleteObject(bitmap));
  ResetUiDiagnosticCounters();
}

TEST_F(Handles, BitmapGoesIntoOneDCAtATime) {
  const DcHandle a = CreateCompatibleDC({});
  const DcHandle b = CreateCompatibleDC({});
  const BitmapHandle bitmap = CreateCompatibleBitmap({}, 2, 2);
  const BitmapHandle oldA = SelectObject(a, bitmap);
  ASSERT_TRUE(oldA);
  SetLastError(0);
  // The bitmap is still in the first DC, so the second refuses it with a parameter error, not a
  // stale handle: the handle itself is valid.
  EXPECT_FALSE(SelectObject(b, bitmap));
  EXPECT_EQ(GetLastError(), kErrorInvalidParameter);
  SelectObject(a, oldA);
  // The same call works once the first DC has let go.
  const BitmapHandle oldB = SelectObject(b, bitmap);
  EXPECT_TRUE(oldB);
  SelectObject(b, oldB);
  EXPECT_TRUE(DeleteObject(bitmap));
  EXPECT_TRUE(DeleteDC(a));
  EXPECT_TRUE(DeleteDC(b));
}

TEST_F(Handles, StockObjectsIgnoreDeletion) {
  for (StockObject s :
       {StockObject::kWhiteBrush, StockObject::kBlackPen, StockObject::kNullBrush,
        StockObject::kSystemFont, StockObject::kDefaultPalette, StockObject::kDefaultBitmap}) {
    const AnyHandle h = GetStockObject(s);
    ASSERT_TRUE(h);
    // Deletion reports success but has no effect: the next lookup gives the same handle.
    EXPECT_TRUE(DeleteObject(h));
    EXPECT_EQ(GetStockObject(s), h);
  }
  const BrushHandle white =
      HandleCast<HandleKind::kBrush>(GetStockObject(StockObject::kWhiteBrush));
  BrushDesc desc;
  ASSERT_TRUE(GetObject(white, desc));
  EXPECT_EQ(desc.color, 0xFFFFFFu);
  // Stock objects are not counted as live objects.
  EXPECT_EQ(GetUiDiagnostics().refusedDeletes, 0u);
}

TEST_F(Handles, WrongKindFailsWithInvalidHandle) {
  const PenHandle pen = CreatePen(0, 1, 0);
  // A pen's slot read as a brush.
  const BrushHandle forged{pen.slot, pen.generation};
  DibDC target(2, 2);
  SetLastError(0);
  // Slot and generation match a live pen, so only the check of the kind can refuse this.
  EXPECT_FALSE(FillRect(target.dc(), Rect{0, 0, 2, 2}, forged));
  EXPECT_EQ(GetLastError(), kErrorInvalidHandle);
  // A DC is no object DeleteObject takes.
  EXPECT_FALSE(DeleteObject(target.dc()));
  // One for the forged brush and one for the DC: a wrong kind counts like a stale handle.
  EXPECT_EQ(GetUiDiagnostics().staleUses, 2u);
  EXPECT_TRUE(DeleteObject(pen));
  ResetUiDiagnosticCounters();
}

TEST_F(Handles, NullHandleFailsWithoutCountingAsStale) {
  SetLastError(0);
  EXPECT_FALSE(DeleteObject(BrushHandle{}));
  EXPECT_EQ(GetLastError(), kErrorInvalidHandle);
  EXPECT_EQ(GetUiDiagnostics().staleUses, 0u);
}

TEST_F(Handles, LiveObjectsAreCountedPerKind) {
  // Compared by difference, since other objects may be alive before the test makes its own.
  const UiDiagnostics before = GetUiDiagnostics();
  const BrushHandle brush = CreateSolidBrush(0);
  const RegionHandle region = CreateRectRgn(0, 0, 1, 1);
  const DcHandle dc = CreateCompatibleDC({});
  const UiDiagnostics during = GetUiDiagnostics();
  EXPECT_EQ(during.LiveObjects(HandleKind::kBrush), before.LiveObjects(HandleKind::kBrush) + 1);
  EXPECT_EQ(during.LiveObjects(HandleKind::kRegion), before.LiveObjects(HandleKind::kRegion) + 1);
  EXPECT_EQ(during.LiveObjects(HandleKind::kDC), before.LiveObjects(HandleKind::kDC) + 1);
  DeleteObject(brush);
  DeleteObject(region);
  DeleteDC(dc);
  // Deleting again is a stale use.
  EXPECT_FALSE(DeleteDC(dc));
  EXPECT_EQ(GetUiDiagnostics().staleUses, 1u);
  ResetUiDiagnosticCounters();
}

TEST_F(Handles, SelectedBrushCannotBeDeletedUntilReplaced) {
  DibDC target(2, 2);
  const BrushHandle brush = CreateSolidBrush(Rgb(1, 2, 3));
  const BrushHandle old = SelectObject(target.dc(), brush);
  EXPECT_FALSE(DeleteObject(brush));
  // Painting with the brush after the refusal shows that it is still selected and usable.
  EXPECT_TRUE(PatBlt(target.dc(), 0, 0, 2, 2, RasterOp::kPatCopy));
  EXPECT_EQ(target.Pixel(1, 1), 0x00010203u);
  SelectObject(target.dc(), old);
  EXPECT_TRUE(DeleteObject(brush));
  ResetUiDiagnosticCounters();
}

}  // namespace handles_test
