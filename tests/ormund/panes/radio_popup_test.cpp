// Radio popups over the native drop-down list: choices posted to the
// supervisor, separators and disabled items skipped, the selection kept
// across inserts and removals, keys, the dropped list kept on the monitor.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "ormund/layout/testing/LayoutHarness.h"
#include "ormund/panes/native/CEditString.h"
#include "ormund/panes/native/CRadioPopup.h"
#include "ormund/windows/desktop/CDesktop.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/widgets/combo_box.h"
#include "platform/ui/windows.h"
#include "tests/ormund/panes/native_fixture.h"

namespace radio_popup_test {

using namespace Ormund;
using native_fixture::NativeControls;

// Drives radio popups the way the native combo box does and checks what their window hears. A
// typical test moves the native selection, hands the window the matching notification, pumps the
// message queue and then reads the recorded values, because a choice is posted and not delivered
// on the spot. Popup calls count items from 1 and use 0 for no selection, while the native list
// counts from 0, so the expected numbers differ by one between the two. The window and the harness
// come from the shared fixture.
const CObjID kPopup("Test/Radio");

class RadioPopups : public NativeControls {
 protected:
  // Items: 1 "One", 2 separator, 3 "Three" (disabled), 4 "Four".
  CRadioPopup* MakePopup(uint32_t options = kRadio_NoOptions, CObjID id = kPopup,
                         const CRect& frame = CRect(10, 10, 130, 32)) {
    auto* popup = new CRadioPopup(window.get(), frame, 0, kBind_Fixed, id, CFontSpec(), 8, options);
    popup->AppendTextItem(CString("One"), false, false);
    popup->AppendSeparator(false, false);
    popup->AppendItemWithData(CString("Three"), 3, false, false, false);
    // A real object's address serves as item data because on a 64-bit build it may not fit in 32
    // bits, so storage that is too narrow would fail the GetItemData check.
    popup->AppendItemWithData(CString("Four"), uintptr_t(&harness), true, false, false);
    // Each popup made here starts on item 1, native index 0; the tests compare later choices
    // against it.
    popup->SetSelection(1, false);
    return popup;
  }
  // The native list's notification, as the window hears it.
  void Notify(CRadioPopup* popup, uint16_t code) {
    (void)platform::SendMessageW(
        window->GetHandle(), platform::kWmCommand, platform::WParam(uint32_t(code) << 16),
        platform::LParam(platform::HandleToParam(popup->GetNativeWindow())));
  }
  // Converts a popup number to a native index, so 4 becomes 3. Setting the selection by message
  // raises no notification of its own, so a test has to follow up with Notify.
  void PickNative(CRadioPopup* popup, uint32_t number) {
    (void)platform::SendMessageW(popup->GetNativeWindow(), platform::kCbSetCurSel, number - 1, 0);
  }
  // Keeps only the values sent under kPopup, in the order they were heard. A popup made with
  // another id does not show up here, and a test using one reads window->values directly.
  std::vector<native_fixture::Heard> Reports() {
    std::vector<native_fixture::Heard> out;
    for (const auto& h : window->values)
      if (h.kind == kPopup) out.push_back(h);
    return out;
  }
};

TEST_F(RadioPopups, AChoiceArrivesPostedAndTheSameOneOnlyWithReportAll) {
  CRadioPopup* popup = MakePopup();
  EXPECT_EQ(popup->GetItemData(4), uintptr_t(&harness));  // a whole pointer
  PickNative(popup, 4);
  // The notification carries a code and the list's handle but no item, so the popup has to find
  // the choice in the native list. That is why PickNative comes first.
  Notify(popup, platform::kCbnSelEndOk);
  EXPECT_TRUE(Reports().empty());  // not before the notification returned
  harness.Pump();
  ASSERT_EQ(window->values.size(), 1u);
  EXPECT_EQ(window->values[0].code, 2u);
  EXPECT_EQ(popup->GetSelection(), 4u);

  window->values.clear();
  Notify(popup, platform::kCbnSelEndOk);  // the same item again
  harness.Pump();
  EXPECT_TRUE(window->values.empty());

  // A second popup with its own id, still on item 1. Nothing is picked, so the notification names
  // the item already chosen, and only the ReportAll option makes it heard.
  CRadioPopup* all = MakePopup(kRadio_ReportAll, CObjID("Test/All"));
  Notify(all, platform::kCbnSelEndOk);
  harness.Pump();
  ASSERT_EQ(window->values.size(), 1u);
  EXPECT_EQ(window->values[0].code, 2u);
  EXPECT_EQ(all->GetSelection(), 1u);
}

TEST_F(RadioPopups, SeparatorsAndDisabledItemsAreSkippedOrRefused) {
  CRadioPopup* popup = MakePopup();
  // Clicked in the open list: the old choice stays.
  (void)platform::SendMessageW(popup->GetNativeWindow(), platform::kCbShowDropDown, 1, 0);
  // Puts the popup in its open-list state. The state matters: a separator picked with the list
  // open leaves the old choice, while the same pick on the closed list at the end of this test
  // moves on to item 4.
  Notify(popup, platform::kCbnDropDown);
  PickNative(popup, 2);
  Notify(popup, platform::kCbnSelEndOk);
  EXPECT_EQ(popup->GetSelection(), 1u);
  // Moving onto them in the open list goes on to the next selectable one.
  PickNative(popup, 2);
  // The list stood at index 0 and now stands at index 1, a step down. The walk passes the
  // separator at 1 and the disabled item at 2 and stops at index 3, which is item 4.
  Notify(popup, platform::kCbnSelChange);
  EXPECT_EQ(platform::SendMessageW(popup->GetNativeWindow(), platform::kCbGetCurSel, 0, 0), 3);
  // Back up from 4: past 3 and 2 to 1.
  PickNative(popup, 3);
  // The direction depends on where the list stood before. It was at index 3 and is now at 2, a
  // step up, so the search runs upwards and ends at index 0.
  Notify(popup, platform::kCbnSelChange);
  EXPECT_EQ(platform::SendMessageW(popup->GetNativeWindow(), platform::kCbGetCurSel, 0, 0), 0);
  (void)platform::SendMessageW(popup->GetNativeWindow(), platform::kCbShowDropDown, 0, 0);
  harness.Pump();
  // A keyboard change on the closed list onto a separator goes on down.
  PickNative(popup, 2);
  // The choice is still item 1 and the list is closed. Index 1 is the separator and item 3 is
  // disabled, so the choice lands on 4.
  Notify(popup, platform::kCbnSelEndOk);
  EXPECT_EQ(popup->GetSelection(), 4u);
}

TEST_F(RadioPopups, InsertsAndRemovalsKeepTheChoiceAndSetSelectionNeverReports) {
  CRadioPopup* popup = MakePopup();
  popup->SetSelection(4, false);
  popup->PrependTextItem(CString("Zero"), true, false);
  // The new first item pushes "Four" from 4 to 5, and the selection number moves with it, so the
  // same item stays chosen.
  EXPECT_EQ(popup->GetSelection(), 5u);
  EXPECT_EQ(popup->GetItemText(5).ToStdString(), "Four");
  EXPECT_EQ(popup->RemoveItem(5, true, false), 5u);
  // Removing the chosen item n leaves n - 1 chosen: 5 gives 4 here, and 1 gives 0 below. Item 4 is
  // now the disabled "Three", so this step does not look for a selectable item.
  EXPECT_EQ(popup->GetSelection(), 4u);
  popup->SetSelection(1, false);
  (void)popup->RemoveItem(1, true, false);
  EXPECT_EQ(popup->GetSelection(), 0u);
  popup->SetSelection(99, false);
  // Three items are left, so 99 is cut down to 3, the last one.
  EXPECT_EQ(popup->GetSelection(), popup->CountItems());
  popup->SetSelection(0, false);
  EXPECT_EQ(popup->GetSelection(), 0u);
  popup->RemoveAllItems(true, false);
  EXPECT_EQ(popup->CountItems(), 0u);
  // Removing from an empty list is allowed and answers 0.
  EXPECT_EQ(popup->RemoveItem(1, false, false), 0u);
  // A report would be posted, so the queue has to run before the empty record proves anything.
  harness.Pump();
  EXPECT_TRUE(window->values.empty());
}

TEST_F(RadioPopups, WithoutAnIdOrASupervisorOrWithThePopupGoneNothingArrives) {
  CRadioPopup* anonymous = MakePopup(kRadio_NoOptions, CObjID());
  anonymous->ReportChange(1, 1, 4, false, false);
  // A popup without a parent has no supervisor to report to. It lives on the stack, so no window
  // owns it.
  CRadioPopup loose(nullptr, CRect(0, 0, 80, 20), 0, kBind_Fixed, kPopup, CFontSpec());
  loose.ReportChange(1, 1, 4, false, false);
  harness.Pump();
  EXPECT_TRUE(window->values.empty());

  CRadioPopup* gone = MakePopup();
  PickNative(gone, 4);
  Notify(gone, platform::kCbnSelEndOk);
  // The choice has been posted but not yet delivered when the popup goes. The popup is torn down,
  // taken out of the window and then deleted, and the pump afterwards must neither deliver the
  // value nor touch the dead popup.
  gone->TearDown();
  window->CView::RemoveChild(gone);
  delete gone;
  harness.Pump();
  EXPECT_TRUE(window->values.empty());
}

TEST_F(RadioPopups, APrintableKeyOnTheClosedListGoesToTheWindow) {
  CRadioPopup* popup = MakePopup();
  ASSERT_TRUE(popup->BecomeTarget(true));
  window->keys.clear();
  // A native list would jump to "Four" on this letter. The selection staying at 1 shows that the
  // key did not reach it.
  Type(u"f");
  EXPECT_EQ(popup->GetSelection(), 1u);
  EXPECT_NE(std::find(window->keys.begin(), window->keys.end(), uint32_t('f')), window->keys.end());
  EXPECT_TRUE(CurrentTargetIsTextControl());
  EXPECT_FALSE(CurrentTargetIsTextEntry());
}

TEST_F(RadioPopups, TheDroppedListStaysOnTheMonitor) {
  CRect monitor;
  CDesktop::Instance(true)->GetMonitorBounds(monitor);
  // The window at the monitor's right edge, the popup at its right.
  (void)platform::SetWindowPos(window->GetHandle(), platform::WindowHandle(), monitor.right - 420,
                               100, 0, 0, platform::kSwpNoSize | platform::kSwpNoZOrder);
  harness.Pump();
  // The popup's left edge lies 250 into a window placed 420 before the monitor's right edge. A
  // list 300 wide opened from there would run about 130 past the edge.
  CRadioPopup* popup = MakePopup(kRadio_NoOptions, kPopup, CRect(250, 10, 380, 32));
  for (int32_t width : {300, monitor.Width() + 500}) {
    popup->SetDropDownWidth(width);
    (void)platform::SendMessageW(popup->GetNativeWindow(), platform::kCbShowDropDown, 1, 0);
    harness.Pump();
    platform::ComboBoxInfo info;
    ASSERT_TRUE(platform::GetComboBoxInfo(popup->GetNativeWindow(), &info));
    platform::Rect list{};
    ASSERT_TRUE(platform::GetWindowRect(info.list, &list));
    // The list of 300 fits on the monitor, so it is shifted left until the right edges meet. The
    // second width is 500 more than the monitor and cannot fit, so the left edge is the one kept
    // in view.
    if (width == 300)
      EXPECT_EQ(list.right, monitor.right);
    else
      EXPECT_EQ(list.left, monitor.left);
    (void)platform::SendMessageW(popup->GetNativeWindow(), platform::kCbShowDropDown, 0, 0);
    harness.Pump();
  }
}

TEST_F(RadioPopups, ALayoutPopupOfNoRowsGets32AndADefaultSize) {
  auto built = Ormund::testing::BuildLayoutWindow(
      "CWindow(width: 200, height: 100) {"
      "  CRadioPopup(view_id: 'Test/Radio/Layout', max_items: 0);"
      "}",
      &harness.App());
  ASSERT_NE(built, nullptr);
  auto* popup =
      dynamic_cast<CRadioPopup*>(Ormund::testing::FindLayoutView(*built, "Test/Radio/Layout"));
  ASSERT_NE(popup, nullptr);
  // A max_items of 0 does not mean an empty list: it falls back to 32 rows. The layout gives no
  // width either, so the frame takes the default of 54.
  EXPECT_EQ(popup->GetRowCount(), 32);
  EXPECT_EQ(popup->GetFrame().Width(), 54);
}

// A drawing pane that remembers the items the window asked it to draw.
class CountingPopup : public CRadioPopup {
 public:
  explicit CountingPopup(CView* parent)
      : CRadioPopup(parent, CRect(10, 10, 130, 32), 0, kBind_Fixed, kPopup, CFontSpec(), 8,
                    kRadio_CustomItems) {}
  // Notes the item's native index, counted from 0, and then lets the base class do the drawing.
  void DrawListItem(const platform::DrawItemStruct& record) override {
    drawn.push_back(record.itemId);
    CRadioPopup::DrawListItem(record);
  }
  std::vector<int32_t> drawn;
};

TEST_F(RadioPopups, CustomItemsAreDrawnByThePane) {
  auto* popup = new CountingPopup(window.get());
  popup->AppendTextItem(CString("One"), false, false);
  popup->AppendSeparator(false, false);
  popup->AppendTextItem(CString("Three"), true, false);
  popup->SetSelection(3, true);
  (void)platform::SendMessageW(popup->GetNativeWindow(), platform::kCbShowDropDown, 1, 0);
  // The open list paints while the queue runs, so it has to be pumped before it is closed again.
  harness.Pump();
  (void)platform::SendMessageW(popup->GetNativeWindow(), platform::kCbShowDropDown, 0, 0);
  harness.Pump();
  EXPECT_FALSE(popup->drawn.empty());
  // Native indexes 0 to 2 include the separator at 1, which the pane draws as well.
  for (int32_t id : {0, 1, 2})
    EXPECT_NE(std::find(popup->drawn.begin(), popup->drawn.end(), id), popup->drawn.end()) << id;
}

}  // namespace radio_popup_test
