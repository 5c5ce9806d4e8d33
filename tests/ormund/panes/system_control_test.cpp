// Native controls as panes: where the native window sits as the pane moves
// (parked outside its parent), which presses and keys reach it while
// another target refuses to resign, enabling with the window's
// activation, notifications from the window and exceptions in handlers;
// native panes leave their window's lists with the subtree they are in.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <vector>

#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/layout/testing/LayoutHarness.h"
#include "ormund/panes/PaneBuilders.h"
#include "ormund/panes/native/CNativePane.h"
#include "ormund/panes/native/CSystemButton.h"
#include "ormund/panes/native/CSystemControl.h"
#include "ormund/panes/native/CSystemPane.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/program/CApplication.h"
#include "ormund/windows/testing/AppHarness.h"
#include "ormund/windows/window/CWindow.h"
#include "ormund/windows/window/CWindowClass.h"
#include "platform/ui/input.h"
#include "platform/ui/widgets/widgets.h"
#include "platform/ui/window_messages.h"
#include "platform/ui/windows.h"

namespace system_control_test {

using namespace Ormund;

// A control over a native button that records what reaches the native
// procedure and the notifications it is handed.
class Control : public CSystemControl {
 public:
  // Builds pane and native button together. The parent must already be in a window that has a
  // handle, because the body uses both without checking.
  Control(CView* parent, const CRect& frame, const CRect& insets = CRect())
      : CSystemControl(CPaneParent(parent), frame, insets, kView_TabStop, kBind_Fixed, CObjID(),
                       *CDrawTools::Instance(true)->GetUIFont()) {
    CWindow* window = GetWindow();
    const CRect r = GetFrame();
    // The native button becomes a child of the window's handle even when the pane lies deeper,
    // inside a plain pane, so its final place must be worked out in window coordinates. The handle
    // is stored first because the three calls after it take no argument and have to work from the
    // pane's own state.
    fNative = platform::CreateWindowExW(0, platform::kButtonClass, u"", platform::kWsChild, r.left,
                                        r.top, r.Width(), r.Height(), window->GetHandle(),
                                        WindowKindCode(2), nullptr, nullptr);
    AttachNativeWindow();
    FollowPane();
    SyncNativeState();
  }
  // The message is still passed on after it is recorded, so the button behaves as usual. Tests
  // clear seen just before the step they measure, which keeps earlier traffic out.
  LResult CallNativeProcedure(const NativeMessage& m) override {
    seen.push_back(m.message);
    return CSystemControl::CallNativeProcedure(m);
  }
  // Answering true claims the notification as handled; the base class does not see it.
  bool HandleNotification(uint32_t code) override {
    notified.push_back(code);
    return true;
  }
  // Throws from inside message handling, for one message only, so that a test can see where the
  // exception is stopped.
  LResult OnOtherMessage(const NativeMessage& m) override {
    if (m.message == kThrowing) throw std::runtime_error("handler failed");
    return CSystemControl::OnOtherMessage(m);
  }
  // Taken from the range above kWmUser, which is meant for private messages, so the system does
  // not send it on its own.
  static constexpr uint32_t kThrowing = platform::kWmUser + 7;
  std::vector<uint32_t> seen;
  std::vector<uint32_t> notified;
};

// A target that may refuse to give up the keyboard target.
class Holder : public CPane {
 public:
  explicit Holder(CView* parent)
      : CPane(CPaneParent(parent), CRect(0, 0, 10, 10), kView_TabStop, kBind_Fixed, CObjID()) {}
  // A forced request is granted whatever agrees says; only an unforced one can be refused. Tests
  // that need the target to move on normally set agrees to true.
  bool CanResignTarget(bool force) override { return force || agrees; }
  bool agrees = false;
};

class ControlApp : public CApplication {};

class SystemControls : public ::testing::Test {
 protected:
  SystemControls() {
    // The count is reached through a static call and outlives a single test, so it is reset to
    // give each window the same start.
    CWindow::ResetFirstWindowCount();
    // The native button class has to be known before a Control creates its window.
    EXPECT_TRUE(platform::RegisterWidgetClasses());
    window =
        std::make_unique<CWindow>(&harness.App(), kWin_Document, kWin_CanClose | kWin_CanBullseye,
                                  CWindowState(), CObjID(), false);
    window->SetFrameSize(300, 200);
    // Opening gives the window its handle, which Control and CSystemPane need while they are being
    // constructed.
    window->Open();
    window->Select();
    harness.Pump();
  }
  ~SystemControls() override { window.reset(); }
  // The native window's rectangle in the window's client coordinates.
  CRect Placed(const CSystemControl& c) {
    platform::Rect r{};
    (void)platform::GetWindowRect(c.GetNativeWindow(), &r);
    // GetWindowRect answers in screen coordinates. Converting the top left corner is enough,
    // because the move to client coordinates does not change the size, which is added back below.
    platform::Point p{r.left, r.top};
    (void)platform::ScreenToClient(window->GetHandle(), &p);
    return CRect(p.x, p.y, p.x + (r.right - r.left), p.y + (r.bottom - r.top));
  }
  // Declared before window, so the application exists first and goes last: members are destroyed
  // in reverse order.
  Ormund::testing::AppHarness harness{[] { return new ControlApp; }};
  std::unique_ptr<CWindow> window;
};

TEST_F(SystemControls, OutsideItsParentTheControlParksKeepingItsSizeAndComesBack) {
  auto* parent =
      new CPane(CPaneParent(window.get()), CRect(10, 10, 110, 60), 0, kBind_Fixed, CObjID());
  auto* c = new Control(parent, CRect(20, 5, 60, 25));
  // The pane's frame is relative to its parent at (10, 10), the native window's place to the
  // window: 20 + 10 = 30 and 5 + 10 = 15.
  EXPECT_EQ(Placed(*c), CRect(30, 15, 70, 35));
  // The parent is 100 wide, so a left edge of 200 lies wholly outside it. The native window moves
  // to (4096, 4096) and keeps its size of 40 by 20, which gives 4136 and 4116.
  c->SetFrame(CRect(200, 5, 240, 25));
  EXPECT_EQ(Placed(*c), CRect(4096, 4096, 4136, 4116));
  c->SetFrame(CRect(30, 10, 70, 30));
  EXPECT_EQ(Placed(*c), CRect(40, 20, 80, 40));
}

TEST_F(SystemControls, InsetsPlaceTheNativeWindowAndNeverGiveANegativeWidth) {
  auto* c = new Control(window.get(), CRect(20, 20, 60, 40), CRect(4, 2, 6, 3));
  EXPECT_EQ(c->GetFrame(), CRect(20, 20, 60, 40));
  EXPECT_EQ(Placed(*c), CRect(20, 20, 60, 40));
  // The width set here includes the insets: 7 - (4 + 6) would be -3, so the native width is held
  // at 0.
  c->SetFrameSize(7, 25);  // narrower than left + right insets
  EXPECT_EQ(Placed(*c).Width(), 0);
}

TEST_F(SystemControls, PressesWaitForATargetThatRefusesToResign) {
  auto* holder = new Holder(window.get());
  auto* c = new Control(window.get(), CRect(20, 20, 60, 40));
  ASSERT_TRUE(holder->BecomeTarget(true));
  struct Case {
    uint32_t message;
    bool arrives;
  };
  // Left and right presses, releases and double clicks need the target to be given up first;
  // moving the mouse and the middle button do not.
  const Case cases[] = {
      {platform::kWmLButtonDown, false},   {platform::kWmLButtonUp, false},
      {platform::kWmLButtonDblClk, false}, {platform::kWmRButtonDown, false},
      {platform::kWmRButtonUp, false},     {platform::kWmRButtonDblClk, false},
      {platform::kWmMouseMove, true},      {platform::kWmMButtonDown, true},
  };
  // The refusing round has to come first. Once the holder agrees, the target can move to the
  // control, and there would be no refusal left to test.
  for (bool agrees : {false, true}) {
    holder->agrees = agrees;
    for (const Case& k : cases) {
      c->seen.clear();
      (void)platform::SendMessageW(c->GetNativeWindow(), k.message, 0, 0);
      // While the holder refuses, only the last two messages arrive; once it agrees, all eight do.
      EXPECT_EQ(!c->seen.empty(), k.arrives || agrees) << k.message << " agrees " << agrees;
    }
  }
}

TEST_F(SystemControls, KeysGoToTheWindowNotTheNativeControl) {
  auto* c = new Control(window.get(), CRect(20, 20, 60, 40));
  c->seen.clear();
  for (uint32_t m : {platform::kWmKeyDown, platform::kWmChar, platform::kWmKeyUp}) {
    // The pane answers 0 itself and the native procedure is not called, so the button cannot act
    // on keys behind the window's back.
    EXPECT_EQ(platform::SendMessageW(c->GetNativeWindow(), m, 'A', 0), 0);
  }
  EXPECT_TRUE(c->seen.empty());
}

// Global because the callback captures nothing; the test clears it before use.
std::vector<bool> gActivations;

// Both kinds of native pane: a control and a host for native content,
// whose owner hears of each activation change.
TEST_F(SystemControls, TheNativeWindowIsEnabledOnlyWhileActiveAndEnabled) {
  auto* control = new Control(window.get(), CRect(20, 20, 60, 40));
  auto* host =
      new CSystemPane(CPaneParent(window.get()), CRect(20, 60, 90, 100), 0, kBind_Fixed, CObjID());
  gActivations.clear();
  host->SetActivationCallback([](bool active, uintptr_t) { gActivations.push_back(active); }, 0);
  // Both panes are in the same window, so the host also hears the two rounds run for the control:
  // two panes, two rounds, two changes each make the eight entries expected at the end.
  for (CNativePane* c : {static_cast<CNativePane*>(control), static_cast<CNativePane*>(host)}) {
    SCOPED_TRACE(c == host ? "host" : "control");
    const platform::WindowHandle native = c->GetNativeWindow();
    ASSERT_TRUE(native);
    EXPECT_TRUE(platform::IsWindowEnabled(native));
    window->Deactivate();
    EXPECT_FALSE(platform::IsWindowEnabled(native));
    window->Activate();
    EXPECT_TRUE(platform::IsWindowEnabled(native));
    // Disabled first, then taken through a whole round: activating the window must not enable a
    // pane that was disabled on its own.
    c->Disable();
    window->Deactivate();
    window->Activate();
    EXPECT_FALSE(platform::IsWindowEnabled(native));
    // The window is active here, so enabling the pane reaches the native window at once, with no
    // new activation.
    c->Enable();
    EXPECT_TRUE(platform::IsWindowEnabled(native));
    c->Hide();
    EXPECT_FALSE(platform::IsWindowVisible(native));
    c->Show();
    EXPECT_TRUE(platform::IsWindowVisible(native));
  }
  // Two rounds of deactivation and activation for each pane.
  EXPECT_EQ(gActivations, (std::vector<bool>{false, true, false, true, false, true, false, true}));
}

TEST_F(SystemControls, TheWindowHandsNotificationsToTheControl) {
  auto* c = new Control(window.get(), CRect(20, 20, 60, 40));
  EXPECT_TRUE(IsFrameworkControlHandle(c->GetNativeWindow()));
  EXPECT_EQ(CSystemControl::FromNativeHandle(c->GetNativeWindow()), c);
  EXPECT_FALSE(IsFrameworkControlHandle(window->GetHandle()));
  (void)platform::SendMessageW(window->GetHandle(), platform::kWmCommand, (5u << 16) | 0x1234,
                               platform::HandleToParam(c->GetNativeWindow()));
  // The code is the high word of the first parameter: (5 << 16) | 0x1234 gives 5. The low word is
  // not handed on, and the control is named by the handle in the last parameter.
  EXPECT_EQ(c->notified, std::vector<uint32_t>{5});
}

TEST_F(SystemControls, AHandlersExceptionIsReportedAndAnswersZero) {
  auto* c = new Control(window.get(), CRect(20, 20, 60, 40));
  // The answer has to be queued before the message is sent, because the alert comes up while
  // SendMessageW is still running.
  harness.Desk().Dialogs().QueueBox(1);
  // The exception must end inside the pane's message handling; the sender sees only a 0.
  EXPECT_EQ(platform::SendMessageW(c->GetNativeWindow(), Control::kThrowing, 0, 0), 0);
  EXPECT_EQ(harness.AlertLog().size(), 1u);
}

TEST_F(SystemControls, TearingDownDestroysTheNativeWindowAndAnEmptyTextIsEmpty) {
  auto* c = new Control(window.get(), CRect(20, 20, 60, 40));
  EXPECT_TRUE(c->GetNativeText().IsEmpty());
  c->SetText(CString("Go"));
  EXPECT_EQ(c->GetNativeText(), CString("Go"));
  // The handle is copied because the pane cannot be asked for it after the delete. The pane is
  // still in the window at that point, so its destructor also has to take it out of its parent.
  const platform::WindowHandle native = c->GetNativeWindow();
  delete c;
  EXPECT_FALSE(platform::IsWindow(native));
}

TEST_F(SystemControls, LayoutBuildsAPlainControlWithPortCoordinatesAndNoNativeWindow) {
  (void)RegisterPaneBuilders();
  auto built = Ormund::testing::BuildLayoutWindow(
      "CWindow(width: 200, height: 120) {"
      "  CSystemControl(view_id: 'Test/Native/Plain', width: 40, height: 20);"
      "}",
      &harness.App());
  ASSERT_NE(built, nullptr);
  auto* c =
      dynamic_cast<CSystemControl*>(Ormund::testing::FindLayoutView(*built, "Test/Native/Plain"));
  ASSERT_NE(c, nullptr);
  // Only subclasses such as Control create a native window; the plain class has none. Reading the
  // text then gives an empty string, and setting it does nothing.
  EXPECT_FALSE(c->GetNativeWindow());
  EXPECT_EQ(c->GetFrame().Width(), 40);
  EXPECT_TRUE(c->GetBinding() & kBind_PortCoordinates);
  EXPECT_TRUE(c->GetNativeText().IsEmpty());
  c->SetText(CString("ignored"));  // nothing to give it to
}

TEST_F(SystemControls, FocusInTheNativeControlMakesItsPaneTheTarget) {
  auto* c = new Control(window.get(), CRect(20, 20, 60, 40));
  // Creating the control does not make it the target, so the change below can only come from the
  // focus.
  ASSERT_FALSE(c->IsCurrentTarget());
  (void)platform::SetFocus(c->GetNativeWindow());
  EXPECT_TRUE(c->IsCurrentTarget());
  EXPECT_EQ(c->GetFocusHandle(), c->GetNativeWindow());
}

TEST_F(SystemControls, SetTextShowsTheLocalisedText) {
  auto* c = new Control(window.get(), CRect(20, 20, 60, 40));
  // The part before the equals sign is a key for looking up a translation; what must reach the
  // native window is the text after it, not the whole string.
  c->SetText(CString("$$$/Test/Native/Go=Go on"));
  EXPECT_EQ(c->GetNativeText(), CString("Go on"));
}

TEST_F(SystemControls, ASystemPaneBuiltBeforeItsWindowHasAHandleHasNoHost) {
  CWindow unopened(&harness.App(), kWin_Document, kWin_CanClose, CWindowState(), CObjID(), false);
  ASSERT_FALSE(unopened.GetHandle());
  auto* pane =
      new CSystemPane(CPaneParent(&unopened), CRect(0, 0, 40, 20), 0, kBind_Fixed, CObjID());
  EXPECT_FALSE(pane->GetNativeWindow());
  // With no native window to act on, these calls must simply do nothing to it. There is no
  // expectation after them: getting through without a failure is the test.
  pane->Hide();
  pane->SetFrame(CRect(5, 5, 30, 30));
  pane->Redraw(true);
}

// Whether the window lists the view among its self-painting views.
bool ListedAsSelfPainting(const CWindow& window, const CView* view) {
  // The view is looked up by address alone and is not read.
  const auto& listed = window.GetSelfPaintingViews();
  return std::find(listed.begin(), listed.end(), view) != listed.end();
}

TEST_F(SystemControls, NativePanesDeletedOutOfTheirWindowLeaveItsListsBeforeTheNextPaint) {
  // Covers the ways a native pane can sit in a window: directly in it, inside a plain holder, and
  // as a host for other content. The push button is also the default button, so it is on a second
  // list.
  auto* lone = new Control(window.get(), CRect(20, 20, 60, 40));
  auto* holder =
      new CPane(CPaneParent(window.get()), CRect(100, 10, 200, 90), 0, kBind_Fixed, CObjID());
  auto* inner = new Control(holder, CRect(10, 10, 50, 30));
  auto* button = new CPushButton(holder, CRect(10, 40, 90, 60), 0, kBind_Fixed, CObjID("T/Push"),
                                 CFontSpec(), CString("Go"), true, false);
  auto* host =
      new CSystemPane(CPaneParent(window.get()), CRect(20, 100, 90, 150), 0, kBind_Fixed, CObjID());
  for (const CView* v : std::initializer_list<const CView*>{lone, inner, button, host})
    ASSERT_TRUE(ListedAsSelfPainting(*window, v));
  // Only the CPushButton counts here; a Control is not on this list, although its native window is
  // of the button class too.
  ASSERT_EQ(window->GetButtons().size(), 1u);
  auto paint = [&] {
    window->InvalidateAll();
    window->UpdateNow();
    harness.Pump();
  };
  // Painted once with everything in place, so the list has been in use before the panes leave it.
  paint();
  // Taken out first, deleted later: by then none of them knows the window.
  window->CView::RemoveChild(lone);
  // Only the holder is named, but the control and the button inside it must leave the lists too,
  // so the removal has to reach the whole subtree.
  window->CView::RemoveChild(holder);
  window->CView::RemoveChild(host);
  // With no window to ask, a destructor could no longer find the lists, so leaving them has to
  // happen during RemoveChild.
  EXPECT_EQ(inner->GetWindow(), nullptr);
  delete lone;
  delete holder;  // with the control and the button inside
  delete host;
  paint();  // walks the list: a freed pane left in it fails under the sanitizer
  EXPECT_TRUE(window->GetSelfPaintingViews().empty());
  EXPECT_TRUE(window->GetButtons().empty());
}

TEST_F(SystemControls, ASubtreeBackInItsWindowIsListedAgain) {
  auto* holder =
      new CPane(CPaneParent(window.get()), CRect(100, 10, 200, 90), 0, kBind_Fixed, CObjID());
  auto* inner = new Control(holder, CRect(10, 10, 50, 30));
  // The holder is not deleted, so nothing in the window owns it until AppendChild hands it back.
  window->CView::RemoveChild(holder);
  EXPECT_FALSE(ListedAsSelfPainting(*window, inner));
  window->CView::AppendChild(holder);
  EXPECT_EQ(inner->GetWindow(), window.get());
  // Coming back works like leaving: the holder alone is appended, and the control inside it is
  // listed again.
  EXPECT_TRUE(ListedAsSelfPainting(*window, inner));
}

// Shared by this test and the tab entry test below; each resets it before setting its callback.
int gTargetLost = 0;

TEST_F(SystemControls, ASystemPaneAsTargetClaimsTheEditCommands) {
  auto* pane =
      new CSystemPane(CPaneParent(window.get()), CRect(10, 10, 90, 50), 0, kBind_Fixed, CObjID());
  auto* other = new Holder(window.get());
  other->agrees = true;
  const platform::WindowHandle host = pane->GetNativeWindow();
  ASSERT_TRUE(host);
  EXPECT_TRUE(CSystemPane::IsSystemPaneHandle(host));
  EXPECT_EQ(CSystemPane::FromNativeHandle(host), pane);
  // The two kinds of native pane are told apart by handle: a host is found through CSystemPane and
  // is not taken for a framework control.
  EXPECT_FALSE(IsFrameworkControlHandle(host));
  gTargetLost = 0;
  EXPECT_FALSE(pane->CanTakeTabFocus());
  // The callback agrees only if it is given back the 7 registered with it, so this also checks
  // that the data is passed through.
  pane->SetTabStopCallback([](uintptr_t data) { return data == 7; }, 7);
  EXPECT_TRUE(pane->CanTakeTabFocus());
  // Being disabled outweighs the owner's callback, which would still say yes.
  pane->Disable();
  EXPECT_FALSE(pane->CanTakeTabFocus());
  pane->Enable();
  // Adds the registered 3 on each call, so a total of 3 later means one call with the right data;
  // two calls would give 6.
  pane->SetTargetLostCallback([](uintptr_t data) { gTargetLost += int(data); }, 3);

  const CFrameworkIDs& ids = FrameworkIDs();
  const CCommandID edits[] = {ids.fUndo,  ids.fRedo,  ids.fCut,       ids.fCopy,
                              ids.fPaste, ids.fClear, ids.fSelectAll, ids.fSelectNone};
  // Sends the same id once as a command and once as a menu query. The two answers must agree, or a
  // menu could offer an item that the pane then declines.
  auto claims = [&](CCommandID id) {
    CCommandMessage message(CCommandMessage::KindOf(id));
    CMenuMessage menu(CCommandMessage::KindOf(id), nullptr, false);
    const bool command = pane->DoCommand(&message);
    EXPECT_EQ(pane->DoMenu(&menu), command);
    return command;
  };
  for (CCommandID id : edits) EXPECT_FALSE(claims(id)) << "not the target yet";
  ASSERT_TRUE(pane->BecomeTarget(true));
  for (CCommandID id : edits) EXPECT_TRUE(claims(id));
  // Being the target covers the edit commands, not every command: Open is left to others.
  EXPECT_FALSE(claims(ids.fOpen));
  // Not forced, so the pane has to agree to give up the target.
  ASSERT_TRUE(other->BecomeTarget(false));
  EXPECT_EQ(gTargetLost, 3);
  for (CCommandID id : edits) EXPECT_FALSE(claims(id));
}

}  // namespace system_control_test

namespace system_control_test {

bool gEnteredForward = false;
int gEntries = 0;

TEST_F(SystemControls, TabEntersASystemPaneThroughItsOwnerAndIntoItsChildren) {
  auto* before = new Holder(window.get());
  before->agrees = true;
  // Unlike the pane in the test above, this one has the tab stop flag and so needs no tab stop
  // callback to be entered.
  auto* pane = new CSystemPane(CPaneParent(window.get()), CRect(10, 20, 90, 60), kView_TabStop,
                               kBind_Fixed, CObjID());
  auto* inner = new Holder(pane);
  inner->agrees = true;
  gEntries = 0;
  pane->SetTabEntryCallback(
      [](bool forward, uintptr_t data) {
        gEnteredForward = forward;
        // Adds 2 on each call, so the 2 expected below means the owner was asked exactly once.
        gEntries += int(data);
        return true;
      },
      2);
  ASSERT_TRUE(before->BecomeTarget(true));
  EXPECT_TRUE(before->TabToFirst(true));
  // Tab stops at the pane itself, not at the child inside it; reaching the child takes the
  // separate call below.
  EXPECT_TRUE(pane->IsCurrentTarget());
  EXPECT_EQ(gEntries, 2);
  EXPECT_TRUE(gEnteredForward);
  gTargetLost = 0;
  pane->SetTargetLostCallback([](uintptr_t) { ++gTargetLost; }, 0);
  EXPECT_TRUE(pane->TabIntoChildren(false));
  EXPECT_TRUE(inner->IsCurrentTarget());
  EXPECT_EQ(gTargetLost, 0);  // moving into its own children is no loss
}

}  // namespace system_control_test
