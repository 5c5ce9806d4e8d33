// Popups on the desk: opening at an anchor point, the open-popup list
// (newest first), the click rule, Enter and Escape, deactivation closing
// every popup, and the other window kinds' styles and builders.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ormund/windows/alerts/CAlert.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/messages/CKeyboardMessage.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/popups/CPopup.h"
#include "ormund/windows/popups/CWindowKinds.h"
#include "ormund/windows/views/CPane.h"
#include "ormund/windows/window/CWindowClass.h"
#include "platform/ui/windows.h"
#include "tests/ormund/windows/window_fixture.h"

namespace popups_test {

using namespace Ormund;
using windowtest::kSizableDocument;
using windowtest::WindowFixture;

// Rounds toward minus infinity, so -0.5 becomes -1 where a bare cast would give 0. Tests that
// don't depend on rounding pass nullptr to OpenAt instead.
int32_t Floor(double v) { return static_cast<int32_t>(std::floor(v)); }

// An anchor that hears its popups close.
class AnchorPane : public CPane {
 public:
  // The pane appends itself to the window, so tests create it with new and keep at most a raw
  // pointer. The default frame is in the window's client coordinates: with the client area at
  // (100, 100) it covers (110, 110) to (160, 140) on the screen.
  explicit AnchorPane(CWindow& window, const CRect& frame = CRect(10, 10, 60, 40))
      : CPane(nullptr, frame, 0, kBind_Fixed) {
    window.AppendChild(this);
  }
  bool DoCommand(CCommandMessage* message) override {
    // Other commands are answered true as well but leave the count alone.
    if (message->GetKind() == FrameworkIDs().fPopupClosed) ++closedNotes;
    return true;
  }
  int closedNotes = 0;
};

class Popups : public WindowFixture {
 protected:
  // Runs before the WindowFixture destructor, so popups a test left open close while the fixture
  // is still whole. The open list is reached through static calls and would otherwise carry over
  // into the next test.
  ~Popups() override { CPopup::CloseAll(false); }
  // The client area is set after opening to a fixed place on the screen. The literal click points
  // in the tests depend on it: (300, 250) is inside the document but off the anchor panes.
  CWindow& OpenDocument() {
    CWindow& w = Make(kWin_Document, kSizableDocument);
    w.Open();
    w.SetClientRect(CRect(100, 100, 400, 300));
    return w;
  }
  // The anchor becomes the popup's supervisor. Passing another popup as the anchor builds a chain,
  // which several tests below do.
  CPopup& MakePopup(CView* anchor) { return MakeOwn<CPopup>(anchor, 0u, CWindowState(), CObjID()); }
};

TEST_F(Popups, OpenAtPlacesTheFrameByTheFractionsAndOnlyOnce) {
  CWindow& w = OpenDocument();
  auto* anchor = new AnchorPane(w);
  CPopup& popup = MakePopup(anchor);
  EXPECT_EQ(popup.GetStyle(), kWin_Popup);
  EXPECT_EQ(popup.GetSupervisor(), anchor);
  // The fractions say which part of the popup lands on the point. The frame is 100 wide, so 0.5
  // puts the left edge at 500 - 50 = 450, and 0 leaves the top at 300.
  popup.OpenAt(CPoint(500, 300), 0.5, 0, &Floor);
  ASSERT_TRUE(popup.IsOpen());
  EXPECT_EQ(popup.GetClientRectInParent(), CRect(450, 300, 550, 400));
  EXPECT_EQ(CPopup::GetFrontPopup(), &popup);
  EXPECT_TRUE(CPopup::IsAnchorOfOpenPopup(anchor));
  // Already open: nothing moves.
  popup.OpenAt(CPoint(700, 500), 0, 0, &Floor);
  // Had the second call taken effect, the frame would start at (700, 500).
  EXPECT_EQ(popup.GetClientRectInParent(), CRect(450, 300, 550, 400));
  EXPECT_EQ(CPopup::CountOpen(), 1);
  popup.Close();
  EXPECT_FALSE(CPopup::AnyOpen());
  EXPECT_EQ(anchor->closedNotes, 1);
}

// The popups stand side by side, at x 500 to 600 and 650 to 750, both from y 300 to 400. So (660,
// 310) hits the newer one and (590, 390) the older.
TEST_F(Popups, AClickInsideTheFrontPopupClosesNone) {
  CWindow& w = OpenDocument();
  CPopup& older = MakePopup(new AnchorPane(w));
  older.OpenAt(CPoint(500, 300), 0, 0, nullptr);
  CPopup& newer = MakePopup(new AnchorPane(w, CRect(70, 10, 120, 40)));
  newer.OpenAt(CPoint(650, 300), 0, 0, nullptr);
  ASSERT_EQ(CPopup::CountOpen(), 2);
  EXPECT_TRUE(CPopup::DismissForClick(newer.GetHandle(), CPoint(660, 310)));
  EXPECT_EQ(CPopup::CountOpen(), 2);
  // A click in the older popup closes the newer only.
  EXPECT_TRUE(CPopup::DismissForClick(older.GetHandle(), CPoint(590, 390)));
  EXPECT_EQ(CPopup::CountOpen(), 1);
  EXPECT_EQ(CPopup::GetFrontPopup(), &older);
  EXPECT_FALSE(newer.IsOpen());
}

TEST_F(Popups, AClickOnTheAnchorClosesNoneAndElsewhereClosesAll) {
  CWindow& w = OpenDocument();
  auto* anchor = new AnchorPane(w);
  CPopup& popup = MakePopup(anchor);
  popup.OpenAt(CPoint(500, 300), 0, 0, nullptr);
  // Guards the click below: if the point missed the anchor, the next check would be testing the
  // elsewhere rule instead.
  ASSERT_EQ(CView::FindViewAtScreenPoint(CPoint(120, 120)), anchor);
  EXPECT_TRUE(CPopup::DismissForClick(w.GetHandle(), CPoint(120, 120)));
  EXPECT_EQ(CPopup::CountOpen(), 1);
  // Elsewhere in the document: every popup closes, the click goes on.
  EXPECT_TRUE(CPopup::DismissForClick(w.GetHandle(), CPoint(300, 250)));
  EXPECT_EQ(CPopup::CountOpen(), 0);
  EXPECT_EQ(anchor->closedNotes, 1);
}

TEST_F(Popups, AClickInAPlainNativeWindowClosesAll) {
  CWindow& w = OpenDocument();
  CPopup& a = MakePopup(new AnchorPane(w));
  a.OpenAt(CPoint(500, 300), 0, 0, nullptr);
  CPopup& b = MakePopup(&a);
  b.OpenAt(CPoint(650, 300), 0, 0, nullptr);
  // Made straight through the platform with no creation parameter, so the handle belongs to none
  // of the windows the fixture made. The click rule has to cope with a handle that leads to no
  // popup and treat it as a click elsewhere.
  const platform::WindowHandle raw =
      platform::CreateWindowExW(0, CWindowClass::Instance(true)->GetName(), u"plain",
                                platform::kWsCaption, 0, 0, 100, 100, {}, 0, nullptr, nullptr);
  ASSERT_TRUE(raw);
  EXPECT_TRUE(CPopup::DismissForClick(raw, CPoint(20, 20)));
  EXPECT_FALSE(CPopup::AnyOpen());
  EXPECT_TRUE(platform::DestroyWindow(raw));
}

// Answers false to outside clicks.
class ModalPopup : public CPopup {
 public:
  using CPopup::CPopup;
  bool PassesOutsideClicks() const override { return false; }
};

TEST_F(Popups, APopupThatKeepsOutsideClicksClosesAloneAndSwallowsThem) {
  CWindow& w = OpenDocument();
  CPopup& a = MakePopup(new AnchorPane(w));
  a.OpenAt(CPoint(500, 300), 0, 0, nullptr);
  auto& b = MakeOwn<ModalPopup>(static_cast<CView*>(&a), 0u, CWindowState(), CObjID());
  b.OpenAt(CPoint(650, 300), 0, 0, nullptr);
  // False means the click must not go on. The front popup closes and the walk stops there, so the
  // one below stays although the click was outside it too.
  EXPECT_FALSE(CPopup::DismissForClick(w.GetHandle(), CPoint(300, 250)));
  EXPECT_EQ(CPopup::CountOpen(), 1);
  EXPECT_EQ(CPopup::GetFrontPopup(), &a);
}

TEST_F(Popups, DeactivatingTheApplicationClosesEveryPopup) {
  CWindow& w = OpenDocument();
  CPopup& a = MakePopup(new AnchorPane(w));
  a.OpenAt(CPoint(500, 300), 0, 0, nullptr);
  CPopup& b = MakePopup(&a);
  b.OpenAt(CPoint(650, 300), 0, 0, nullptr);
  Desk().DeactivateApplication();
  // The queue is drained before the check, so popups that close through queued messages count as
  // well as those closed at once.
  Desk().PumpUntilIdle();
  EXPECT_FALSE(CPopup::AnyOpen());
}

TEST_F(Popups, EscapeMarksThePopupDone) {
  CWindow& w = OpenDocument();
  CPopup& popup = MakePopup(new AnchorPane(w));
  popup.OpenAt(CPoint(500, 300), 0, 0, nullptr);
  ASSERT_TRUE(popup.IsActive());
  // 0x1B is the Escape character, sent as a typed character rather than a key press. The check is
  // on the done mark; the test says nothing about the popup being closed yet.
  CKeyboardMessage escape(platform::kWmChar, 0x1B, 0, false);
  EXPECT_TRUE(popup.DoKey(&escape));
  EXPECT_TRUE(popup.IsDone());
}

TEST_F(Popups, ListOperationsCloseNewestFirst) {
  CWindow& w = OpenDocument();
  CPopup& a = MakePopup(new AnchorPane(w));
  a.OpenAt(CPoint(300, 300), 0, 0, nullptr);
  CPopup& b = MakePopup(&a);
  b.OpenAt(CPoint(450, 300), 0, 0, nullptr);
  CPopup& c = MakePopup(&b);
  c.OpenAt(CPoint(600, 300), 0, 0, nullptr);
  // CloseAbove spares the popup it is given: c and b close and a stays.
  EXPECT_TRUE(CPopup::CloseAbove(&a, false));
  EXPECT_EQ(CPopup::CountOpen(), 1);
  b.OpenAt(CPoint(450, 300), 0, 0, nullptr);
  // CloseThrough takes the given popup too, so of a and the reopened b only a is left. Reopening b
  // also shows that a closed popup can be opened again.
  EXPECT_TRUE(CPopup::CloseThrough(&b, false));
  EXPECT_EQ(CPopup::CountOpen(), 1);
  // Hiding and closing are separate steps: a is hidden first, and CloseAllHidden then removes it
  // from the list. With the list empty, CloseAbove has nothing to close and answers false.
  EXPECT_TRUE(CPopup::HideAllVisible());
  CPopup::CloseAllHidden(false);
  EXPECT_FALSE(CPopup::AnyOpen());
  EXPECT_FALSE(CPopup::CloseAbove(nullptr, false));
}

TEST_F(Popups, TheOtherKindsTakeTheirStyles) {
  CWindow& owner = OpenDocument();
  EXPECT_EQ(MakeOwn<CDialog>(&owner, 0u, CWindowState(), CObjID()).GetStyle(), kWin_Dialog);
  EXPECT_EQ(MakeOwn<CFloater>(&owner, 0u, CWindowState(), CObjID()).GetStyle(), kWin_Palette);
  EXPECT_EQ(MakeOwn<CToolbar>(&owner, 0u, CWindowState(), CObjID()).GetStyle(), kWin_Toolbar);
  // The other kinds pass 0 as their style. The alert passes a flag, and GetStyle still answers the
  // plain kind.
  CAlert& alert = MakeOwn<CAlert>(&owner, kWin_CanMove, CWindowState(), CObjID());
  EXPECT_EQ(alert.GetStyle(), kWin_Alert);
}

}  // namespace popups_test
