// Switch popups: the items are the switch pane's case titles, a choice
// shows its case and reports, and a popup without a switch pane stays
// empty.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ormund/controls/ControlBuilders.h"
#include "ormund/controls/popups/CSwitchPopup.h"
#include "ormund/layout/testing/LayoutHarness.h"
#include "ormund/panes/cases/CCasePane.h"
#include "ormund/panes/cases/CSwitchPane.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/widgets/combo_box.h"
#include "platform/ui/windows.h"
#include "tests/ormund/panes/native_fixture.h"

namespace switch_popup_test {

using namespace Ormund;
using native_fixture::NativeControls;

const CObjID kPopup("Test/SwitchPopup");
const CObjID kSwitch("Test/SwitchPopup/Switch");

class SwitchPopups : public NativeControls {
 protected:
  // Cases "Red", an untitled one and "Blue"; the second shown.
  CSwitchPane* MakeSwitch() {
    auto* pane =
        new CSwitchPane(window.get(), CRect(0, 50, 200, 150), 0, kBind_Fixed, kSwitch, CObjID());
    AddCase(pane, "Test/Case/Red", "Red");
    AddCase(pane, "Test/Case/Untitled", "");
    AddCase(pane, "Test/Case/Blue", "Blue");
    // Cases are numbered from 1 in the order they were added, so 2 is the untitled one. It can be
    // shown only after the cases exist.
    pane->ShowCaseByNumber(2);
    return pane;
  }
  static CCasePane* AddCase(CSwitchPane* pane, const char* id, const char* title) {
    return new CCasePane(pane, CRect(0, 0, 200, 100), 0, kBind_Fixed, CObjID(id), CString(title));
  }
  // A popup built directly needs FinishCreate called by hand. The tests make the switch pane
  // first, so its cases are there to be listed by then. The popup finds the pane by ID alone, not
  // by pointer.
  CSwitchPopup* MakePopup(CObjID switchID, uint32_t options = kRadio_NoOptions,
                          CObjID id = kPopup) {
    auto* popup = new CSwitchPopup(window.get(), CRect(10, 10, 130, 32), 0, kBind_Fixed, id,
                                   CFontSpec(), options, switchID);
    popup->FinishCreate();
    return popup;
  }
  // Popup items count from 1, so the loop runs up to and including CountItems; an empty popup
  // gives an empty vector.
  static std::vector<std::string> Items(const CSwitchPopup* popup) {
    std::vector<std::string> out;
    for (uint32_t n = 1; n <= popup->CountItems(); ++n)
      out.push_back(popup->GetItemText(n).ToStdString());
    return out;
  }
  // The user picks item `number` from the native list.
  void Choose(CSwitchPopup* popup, uint32_t number) {
    (void)platform::SendMessageW(popup->GetNativeWindow(), platform::kCbSetCurSel, number - 1, 0);
    (void)platform::SendMessageW(
        window->GetHandle(), platform::kWmCommand,
        platform::WParam(uint32_t(platform::kCbnSelEndOk) << 16),
        platform::LParam(platform::HandleToParam(popup->GetNativeWindow())));
    // Setting a combo box's selection by message sends no notification, so the command message is
    // made by hand, with the notification code in the high word and the control's handle as the
    // last parameter. The native list counts from 0: item 3 is index 2. Pumping lets posted
    // messages arrive before the caller checks.
    harness.Pump();
  }
};

TEST_F(SwitchPopups, TheItemsAreTheCaseTitlesWithTheShownCaseChosen) {
  CSwitchPane* pane = MakeSwitch();
  CSwitchPopup* popup = MakePopup(kSwitch);
  EXPECT_EQ(popup->GetSwitchPane(), pane);
  // The untitled case keeps its place as an empty item. If it were left out, item 2 would be
  // "Blue" and item numbers would no longer match case numbers.
  EXPECT_EQ(Items(popup), (std::vector<std::string>{"Red", "", "Blue"}));
  EXPECT_EQ(popup->GetSelection(), 2u);
  EXPECT_EQ(popup->GetCaseNumber(), 2u);
  EXPECT_EQ(popup->GetCaseID(), CObjID("Test/Case/Untitled"));
}

TEST_F(SwitchPopups, AChoiceShowsItsCaseAndReportsButARepeatDoesNothing) {
  CSwitchPane* pane = MakeSwitch();
  // Each pass makes a popup with its own ID, so a report can be traced to the popup of that pass
  // and not to the one left from the pass before.
  struct Case {
    uint32_t options;
    const char* id;
  };
  for (const Case& c : {Case{kRadio_NoOptions, "Test/SwitchPopup/Plain"},
                        Case{kRadio_ReportAll, "Test/SwitchPopup/All"}}) {
    SCOPED_TRACE(c.id);
    const CObjID id(c.id);
    window->values.clear();
    // The pass before ends with case 1 shown; going back to 2 gives both passes the same start,
    // with item 3 a real change.
    pane->ShowCaseByNumber(2);
    CSwitchPopup* popup = MakePopup(kSwitch, c.options, id);
    Choose(popup, 3);
    EXPECT_EQ(pane->GetCurrentCaseNumber(), 3);
    EXPECT_EQ(popup->GetSelection(), 3u);
    ASSERT_EQ(window->values.size(), 1u);
    EXPECT_EQ(window->values[0].kind, id);
    // The code is 2 although item 3 was chosen, so it is not the item number.
    EXPECT_EQ(window->values[0].code, 2u);
    // The item shown already: no case change and no report, even when the
    // radio popup would report every choice.
    window->values.clear();
    // Moving the pane directly leaves the popup at item 3. Choosing 3 is therefore a repeat for
    // the popup although the pane shows case 1, and a case that stays at 1 proves that the repeat
    // was dropped.
    pane->ShowCaseByNumber(1);
    Choose(popup, 3);
    EXPECT_EQ(pane->GetCurrentCaseNumber(), 1);
    EXPECT_TRUE(window->values.empty());
  }
}

TEST_F(SwitchPopups, CodeSelectsCasesThroughThePopup) {
  CSwitchPane* pane = MakeSwitch();
  CSwitchPopup* popup = MakePopup(kSwitch);
  // Selecting from code moves both the pane and the popup but reports nothing; the check for empty
  // values at the end covers all three calls.
  popup->SelectCaseNumber(3);
  EXPECT_EQ(pane->GetCurrentCaseNumber(), 3);
  EXPECT_EQ(popup->GetSelection(), 3u);
  popup->SelectCaseID(CObjID("Test/Case/Red"));
  EXPECT_EQ(pane->GetCurrentCaseNumber(), 1);
  EXPECT_EQ(popup->GetSelection(), 1u);
  // An unknown case hides them all and clears the choice.
  popup->SelectCaseID(CObjID("Test/Case/Nowhere"));
  // 0 stands for no case and no item, which leaves 1 as the first valid number in both.
  EXPECT_EQ(pane->GetCurrentCaseNumber(), 0);
  EXPECT_EQ(popup->GetSelection(), 0u);
  EXPECT_TRUE(window->values.empty());
}

TEST_F(SwitchPopups, WithoutASwitchPaneThereAreNoItemsAndNoEffect) {
  CSwitchPane* pane = MakeSwitch();
  const CObjID notASwitch("Test/SwitchPopup/Plain");
  (void)new CPane(CPaneParent(window.get()), CRect(0, 200, 20, 220), 0, kBind_Fixed, notASwitch);
  // Three ways to have no switch pane: no ID at all, an ID that no view has, and the ID of a view
  // that is not a switch pane.
  for (CObjID id : {CObjID(), CObjID("Test/SwitchPopup/Nowhere"), notASwitch}) {
    SCOPED_TRACE(id.GetNumber());
    CSwitchPopup* popup = MakePopup(id);
    EXPECT_EQ(popup->GetSwitchPane(), nullptr);
    EXPECT_EQ(popup->CountItems(), 0u);
    // Case 3 exists in the real switch pane, so a popup wrongly tied to that pane would move it
    // away from case 2 and fail the last check.
    popup->SelectCaseNumber(3);
    EXPECT_EQ(popup->GetSelection(), 0u);
    EXPECT_EQ(popup->GetCaseNumber(), 0u);
    EXPECT_TRUE(popup->GetCaseID().IsNone());
    EXPECT_EQ(pane->GetCurrentCaseNumber(), 2);
  }
}

TEST_F(SwitchPopups, LaterCasesAppearOnlyWhenFilledAgain) {
  CSwitchPane* pane = MakeSwitch();
  CSwitchPopup* popup = MakePopup(kSwitch);
  AddCase(pane, "Test/Case/Green", "Green");
  EXPECT_EQ(popup->CountItems(), 3u);
  // Filling comes first, so that the sync picks its choice from the new list. The pane still shows
  // case 2, and so the choice is 2 again.
  popup->FillFromSwitch();
  popup->SyncFromSwitch();
  EXPECT_EQ(Items(popup), (std::vector<std::string>{"Red", "", "Blue", "Green"}));
  EXPECT_EQ(popup->GetSelection(), 2u);
}

TEST_F(SwitchPopups, ALayoutFillsThePopupOnceTheTreeIsBuilt) {
  (void)RegisterControlBuilders();
  // The popup stands before its switch pane in the text, so the pane does not exist yet when the
  // popup is made. The items can be read only after the whole tree is there. case_id names the
  // second case, hence selection 2.
  auto built = Ormund::testing::BuildLayoutWindow(
      "CWindow(width: 300, height: 200) {"
      "  CSwitchPopup(view_id: 'Test/SwitchPopup', switch_id: 'Test/SwitchPopup/Switch');"
      "  CSwitchPane(view_id: 'Test/SwitchPopup/Switch', case_id: 'Test/Case/B', width: 100,"
      "              height: 100) {"
      "    CCasePane(view_id: 'Test/Case/A', title: 'Alpha');"
      "    CCasePane(view_id: 'Test/Case/B', title: 'Bravo');"
      "  }"
      "}",
      &harness.App());
  ASSERT_NE(built, nullptr);
  auto* popup =
      dynamic_cast<CSwitchPopup*>(Ormund::testing::FindLayoutView(*built, "Test/SwitchPopup"));
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(Items(popup), (std::vector<std::string>{"Alpha", "Bravo"}));
  EXPECT_EQ(popup->GetSelection(), 2u);
}

}  // namespace switch_popup_test
