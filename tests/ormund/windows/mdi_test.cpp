// The MDI frame and its client pane on the desk: finding the pane, the
// client window the pane makes and subclasses, its keys, focus and
// notifications, the frame's close box, and document windows living in
// the client (the one shown last the active one) with the MDI keys of the
// event loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "ormund/core/CException.h"
#include "ormund/windows/builders/CMapBuildContext.h"
#include "ormund/windows/builders/CViewBuilderBase.h"
#include "ormund/windows/documents/CDocument.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/mdi/CMDIFrame.h"
#include "ormund/windows/mdi/CMDIPane.h"
#include "ormund/windows/menus/CMenu.h"
#include "ormund/windows/menus/CMenuBar.h"
#include "ormund/windows/menus/CTextItem.h"
#include "ormund/windows/messages/CKeyboardMessage.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/program/CApplication.h"
#include "ormund/windows/testing/AppHarness.h"
#include "ormund/windows/views/CPane.h"
#include "platform/ui/input.h"
#include "platform/ui/mdi.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/system_metrics.h"
#include "platform/ui/windows.h"
#include "tests/ormund/windows/test_document.h"

namespace mdi_test {

using namespace Ormund;

using platform::kVkControl, platform::kVkF4, platform::kVkMenu;

// A client pane that records notifications and can be made to throw.
class ProbeMDIPane : public CMDIPane {
 public:
  using CMDIPane::CMDIPane;
  // The notification is recorded before the answer is given, so a test sees it whether or not the
  // pane takes it. The base class is not asked.
  bool HandleNotification(uint32_t code, uint32_t id) override {
    notifications.push_back({code, id});
    return takeNotifications;
  }
  LResult OnOtherMessage(const Record& r) override {
    // This one message stands for a handler that fails; the others go on to the base class, so the
    // client works normally.
    if (r.message == platform::kWmUser + 7) throw std::runtime_error("client broke");
    return CMDIPane::OnOtherMessage(r);
  }
  struct Notification {
    uint32_t code;
    uint32_t id;
  };
  std::vector<Notification> notifications;
  bool takeNotifications = false;
};

// A frame that builds its client pane once its native window is there,
// as a layout would, and records the keys its key handling hears.
class TestFrame : public CMDIFrame {
 public:
  TestFrame(CExecutable* parent, const CQelBuildContext& context, bool buildPane)
      : CMDIFrame(parent, context), fBuildPane(buildPane) {
    // The state is set before the native window is made. Its 400 by 300 area is what the pane
    // fills, and the painting test reads the last pixel of it at (399, 299).
    SetWindowState(CWindowState(0, CRect(100, 100, 500, 400)));
  }
  void AfterRealize() override {
    // The base class finishes first. The pane makes its native client in its constructor and
    // throws in a window that is not realized, so it cannot be built in the frame's own
    // constructor.
    CMDIFrame::AfterRealize();
    if (!fBuildPane) return;
    // It fills the frame, as the layouts make it.
    pane = new ProbeMDIPane(this, GetBounds(), kView_Bullseye, kBind_Sizeable,
                            FrameworkIDs().fMDIPane);
  }
  // The key is noted before the base class handles it, so it is in the list even when handling it
  // closes the frame.
  bool DoKey(CKeyboardMessage* message) override {
    keys.push_back(message->GetKind());
    return CMDIFrame::DoKey(message);
  }
  ProbeMDIPane* pane = nullptr;
  std::vector<CObjID> keys;

 private:
  bool fBuildPane;
};

// The application whose main window is an MDI frame (or none).
class MDIApp : public CApplication {
 public:
  explicit MDIApp(bool withFrame) : fWithFrame(withFrame) {}
  // Without a frame the application runs with no main window; the tests then make their own
  // windows.
  CExecutable* CreateMainWindow() override {
    if (!fWithFrame) return nullptr;
    CMapBuildContext context;
    // A frame takes no target itself, but passes its pane's on.
    context.Set("window_features", "0x87");
    return new TestFrame(this, context, true);
  }
  // The menu and its item attach themselves to the parent given to their constructors, so no
  // pointer to them is kept here.
  CMenuBar* CreateMenuBar() override {
    auto* bar = new CMenuBar;
    auto* file = new CMenu(bar, "File", CMenuID("Test/MDI/FileMenu"), kMenuEnabledByDefault);
    new CCommandItem(file, "Close", FrameworkIDs().fClose, kMenuEnabledByDefault);
    return bar;
  }

 private:
  bool fWithFrame;
};

using windowtest::TestDocument;

class MDIFixture : public ::testing::Test {
 protected:
  // The flag is captured by value, so the factory does not depend on the constructor's parameter
  // still being there when the harness calls it.
  explicit MDIFixture(bool withFrame = true)
      : harness([withFrame] { return new MDIApp(withFrame); }) {}
  CApplication& App() { return harness.App(); }
  platform::testing::TestDesk& Desk() { return harness.Desk(); }
  // The cast is dereferenced unchecked, so this and Client() may be used only where the
  // application was made with a frame.
  TestFrame& Frame() { return *dynamic_cast<TestFrame*>(App().GetMainWindow()); }
  platform::WindowHandle Client() { return Frame().pane->GetClientHandle(); }
  // A document opened in the frame, its window the target.
  TestDocument& OpenDocument(const char* name) {
    // The fixture keeps no hold on the document: the test deletes it, unless closing it has
    // already done so.
    auto* document = new TestDocument(CObjID(name));
    document->Open();
    document->GetWindow()->Select();
    // The messages that opening and selecting leave in the queue are handled here, so the caller
    // finds the activation settled.
    harness.Pump();
    return *document;
  }

  Ormund::testing::AppHarness harness;
};

class MDIWithoutFrame : public MDIFixture {
 protected:
  MDIWithoutFrame() : MDIFixture(false) {}
  // The windows have the application as their parent, so they must go while the harness still
  // holds it. The harness belongs to the base class, which is destroyed after this body has run.
  ~MDIWithoutFrame() override { windows.clear(); }
  std::vector<std::unique_ptr<CWindow>> windows;
};

TEST_F(MDIFixture, AFrameWithoutMdiIdFindsTheDefaultPane) {
  TestFrame& frame = Frame();
  // The frame's context sets no "mdi_id", so the built-in identifier applies, and the pane was
  // built under the same one.
  EXPECT_EQ(frame.GetMDIPaneID(), CObjID("Ormund/MDIFrame/MDIPane"));
  ASSERT_NE(frame.pane, nullptr);
  EXPECT_EQ(frame.GetMDIPane(), frame.pane);
  EXPECT_TRUE(frame.IsMDIFrame());

  const platform::WindowHandle client = Client();
  ASSERT_TRUE(client);
  EXPECT_TRUE(IsFrameworkMDIClient(client));
  EXPECT_TRUE(platform::IsMdiClient(client));
  EXPECT_EQ(CMDIPane::FromHandle(client), frame.pane);
  EXPECT_EQ(static_cast<uint32_t>(platform::GetWindowLongPtrW(client, platform::kGwlpId)),
            0x4D6D6469u);
  EXPECT_EQ(platform::GetParent(client), frame.GetHandle());
  const auto style =
      static_cast<uint32_t>(platform::GetWindowLongPtrW(client, platform::kGwlStyle));
  // Masking and then comparing with the same value demands that all three bits are set, while
  // other style bits may be there too.
  EXPECT_EQ(style & 0x46000000u, 0x46000000u);
  EXPECT_TRUE(platform::IsWindowVisible(client));
  // The loop's MDI keys and the frame's default processing use it.
  EXPECT_EQ(App().GetMDIClientHandle(), client);
  // The application and the frame each hand out the client, and both must name the one the pane
  // made.
  EXPECT_EQ(frame.GetMDIClientWindow(), client);
  // The pane is drawn by the client, never validated by the window.
  const auto& selfPainting = frame.GetSelfPaintingViews();
  EXPECT_NE(std::find(selfPainting.begin(), selfPainting.end(), frame.pane), selfPainting.end());
  // It shows the process's menu bar.
  ASSERT_NE(App().GetMenuBar(), nullptr);
  EXPECT_EQ(frame.GetMenuBar(), App().GetMenuBar());
  EXPECT_NE(platform::testing::FindMenuEntry(Desk().ReadMenuBar(frame.GetHandle()), u"File/Close"),
            nullptr);
}

TEST_F(MDIFixture, AFrameFromExplicitValuesKeepsItsPaneIdentifier) {
  const CObjID paneID("Test/MDI/ExplicitPane");
  CMDIFrame frame(&App(), kWin_CanClose, CWindowState(), CObjID("Test/MDI/Explicit"), false,
                  paneID);
  EXPECT_EQ(frame.GetStyle(), kWin_MDIFrame);
  EXPECT_EQ(frame.GetMDIPaneID(), paneID);
  EXPECT_EQ(frame.GetMenuBar(), App().GetMenuBar());
  frame.Realize();
  EXPECT_TRUE(frame.IsMDIFrame());
  // The pane is looked up when asked for: the answer is null while the tree has no such view and
  // changes as soon as a pane with the identifier is added. Realizing the frame does not make one.
  EXPECT_EQ(frame.GetMDIPane(), nullptr);
  // The pane comes after Realize(), since its client needs the frame's native window as parent.
  auto* pane = new CMDIPane(&frame, CRect(0, 0, 50, 40), 0, kBind_Fixed, paneID);
  EXPECT_EQ(frame.GetMDIPane(), pane);
  // No pane identifier: no pane, whatever the tree holds.
  CMDIFrame none(&App(), 0, CWindowState(), CObjID(), false, CObjID());
  EXPECT_EQ(none.GetMDIPane(), nullptr);
}

TEST_F(MDIFixture, PanesAreFoundOnlyByTheirIdentifierAndKind) {
  struct Case {
    const char* mdiID;     // none: the attribute is absent
    const char* paneName;  // the identified view's name
    bool isMDIPane;
    bool found;
  };
  // The first case leaves the attribute out and gets the default identifier. In the third the
  // frame asks for its own name and does not fall back to a pane with the default one. In the last
  // the name matches but the view is a plain pane, so it does not count.
  const Case cases[] = {
      {nullptr, "Ormund/MDIFrame/MDIPane", true, true},
      {"Test/MDI/Own", "Test/MDI/Own", true, true},
      {"Test/MDI/Own", "Ormund/MDIFrame/MDIPane", true, false},
      {"Test/MDI/Plain", "Test/MDI/Plain", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paneName);
    CMapBuildContext context;
    if (c.mdiID) context.Set("mdi_id", c.mdiID);
    auto* built = MDIFrameBuilder().CreateWindow(&App(), context);
    // The owner is set up before the first assertion, so the window is freed even when an
    // assertion leaves the test early.
    std::unique_ptr<CWindow> owner(built);
    auto* frame = dynamic_cast<CMDIFrame*>(built);
    ASSERT_NE(frame, nullptr);
    // Both kinds of view are added to a realized frame, so the MDI pane can make its client at
    // once.
    frame->Realize();
    CView* view;
    if (c.isMDIPane) {
      CMapBuildContext paneContext;
      paneContext.Set("view_id", c.paneName);
      paneContext.SetViewFrame(CRect(5, 5, 105, 85));
      view = MDIPaneBuilder().CreatePane(frame, paneContext);
    } else {
      auto* plain =
          new CPane(nullptr, CRect(5, 5, 105, 85), 0, kBind_Fixed, 0, 0, CObjID(c.paneName));
      frame->AppendChild(plain);
      view = plain;
    }
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(frame->GetMDIPane(), c.found ? view : nullptr);
    // The frame's client comes from the pane it found, so with no match there is no client either,
    // even when the tree holds an MDI pane of another name.
    EXPECT_EQ(static_cast<bool>(frame->GetMDIClientWindow()), c.found);
  }
}

TEST_F(MDIFixture, ThePaneTakesItsOptionsFrameAndBindingFromTheLayout) {
  std::unique_ptr<CWindow> frame(MDIFrameBuilder().CreateWindow(&App(), CMapBuildContext()));
  frame->Realize();
  CMapBuildContext context;
  context.Set("view_id", "Ormund/MDIFrame/MDIPane");
  context.Set("view_target", "true");
  context.SetViewFrame(CRect(20, 30, 220, 130));
  auto* pane = static_cast<CMDIPane*>(MDIPaneBuilder().CreatePane(frame.get(), context));
  EXPECT_EQ(pane->GetFrame(), CRect(20, 30, 220, 130));
  EXPECT_TRUE(pane->GetViewFlags() & kViewInvalidOnActivate);
  EXPECT_TRUE(pane->IsTarget());
  // The layout names no binding, so the bit the pane adds itself is the whole value.
  EXPECT_EQ(pane->GetBinding(), kBind_PortCoordinates);
  platform::Rect r;
  ASSERT_TRUE(platform::GetWindowRect(pane->GetClientHandle(), &r));
  platform::Point origin{0, 0};
  // GetWindowRect answers in screen coordinates. Taking away the screen position of the frame's
  // client origin gives the pane's place in the frame: (20, 30), with a size of 220 - 20 = 200 by
  // 130 - 30 = 100.
  ASSERT_TRUE(platform::ClientToScreen(frame->GetHandle(), &origin));
  EXPECT_EQ(r.left - origin.x, 20);
  EXPECT_EQ(r.top - origin.y, 30);
  EXPECT_EQ(r.right - r.left, 200);
  EXPECT_EQ(r.bottom - r.top, 100);

  // Explicit values get the same two bits added.
  auto* second = new CMDIPane(frame.get(), CRect(0, 0, 10, 10), 0, kBind_Sizeable, CObjID());
  EXPECT_TRUE(second->GetViewFlags() & kViewInvalidOnActivate);
  EXPECT_EQ(second->GetBinding(), kBind_Sizeable | kBind_PortCoordinates);
}

TEST_F(MDIFixture, TheClientFollowsThePanesFrameVisibilityAndState) {
  TestFrame& frame = Frame();
  const platform::WindowHandle client = Client();
  // The new client area is 500 by 350. The pane is sizeable and fills the frame, so its client
  // must take the same size; a client rectangle starts at zero, so right and bottom are the width
  // and height.
  frame.SetClientRect(CRect(100, 100, 600, 450));
  harness.Pump();
  platform::Rect r;
  ASSERT_TRUE(platform::GetClientRect(client, &r));
  EXPECT_EQ(r.right, 500);
  EXPECT_EQ(r.bottom, 350);

  // The calls go to the pane and the checks to the native window, so each pair shows that the
  // state is passed on, in both directions.
  frame.pane->Hide();
  EXPECT_FALSE(platform::IsWindowVisible(client));
  frame.pane->Show();
  EXPECT_TRUE(platform::IsWindowVisible(client));
  frame.pane->Disable();
  EXPECT_FALSE(platform::IsWindowEnabled(client));
  frame.pane->Enable();
  EXPECT_TRUE(platform::IsWindowEnabled(client));
}

TEST_F(MDIFixture, AFixedPaneKeepsItsClientWhenTheFrameResizes) {
  // The frame's own default processing would fill its client area with
  // the client; the pane's binding decides instead.
  TestFrame& frame = Frame();
  // The pane is still sizeable here, which brings the client to a known 400 by 300 before the
  // binding is fixed.
  frame.SetClientRect(CRect(100, 100, 500, 400));
  harness.Pump();
  frame.pane->SetBinding(kBind_Fixed | kBind_PortCoordinates);
  // The frame grows to 600 by 400. The client must stay at 400 by 300, though the default frame
  // processing would stretch it.
  frame.SetClientRect(CRect(100, 100, 700, 500));
  harness.Pump();
  platform::Rect r;
  ASSERT_TRUE(platform::GetClientRect(Client(), &r));
  EXPECT_EQ(r.right, 400);
  EXPECT_EQ(r.bottom, 300);
}

TEST_F(MDIFixture, TheClientPaintsItsOwnArea) {
  TestFrame& frame = Frame();
  frame.Redraw(true);
  harness.Pump();
  const platform::ColorRef c = platform::GetSysColor(platform::kColorAppWorkspace);
  // The system colour has red in its low byte, the desk's pixel has it in the high one, so the two
  // outer bytes change places: 0x332211 becomes 0x112233.
  const uint32_t rgb = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
  EXPECT_EQ(Desk().Pixel(Client(), 50, 50), rgb);
  // The last pixel of the 400 by 300 client shows that the colour reaches the far corner.
  EXPECT_EQ(Desk().Pixel(Client(), 399, 299), rgb);
}

TEST_F(MDIFixture, ThePanesDestructionRestoresAndDestroysTheClient) {
  TestFrame& frame = Frame();
  ProbeMDIPane* pane = frame.pane;
  // The handle is read beforehand, since Client() goes through the pane and cannot be used once
  // that is deleted.
  const platform::WindowHandle client = Client();
  // The qualified name calls CView's own RemoveChild() and bypasses virtual dispatch. The pane
  // leaves the tree before it is deleted.
  frame.CView::RemoveChild(pane);
  delete pane;
  // The frame's pointer would otherwise still name the deleted pane.
  frame.pane = nullptr;
  EXPECT_FALSE(platform::IsWindow(client));
  EXPECT_TRUE(frame.GetSelfPaintingViews().empty());
  EXPECT_EQ(frame.GetMDIPane(), nullptr);
  // The application must forget the client as well, or its event loop would offer the MDI keys to
  // a destroyed window.
  EXPECT_FALSE(App().GetMDIClientHandle());
}

TEST_F(MDIFixture, ThePaneMakesNoClientOutsideAWindowAndFailsInAnUnrealizedOne) {
  // With no parent there is no window to put a client in, so the pane simply has none; this is not
  // an error.
  CMDIPane loose(nullptr, CRect(0, 0, 50, 50), 0, kBind_Fixed, CObjID());
  EXPECT_FALSE(loose.GetClientHandle());

  CWindow unrealized(&App(), kWin_Document, 0, CWindowState(), CObjID(), false);
  EXPECT_THROW((void)new CMDIPane(&unrealized, CRect(0, 0, 50, 50), 0, kBind_Fixed, CObjID()),
               CSystemError);
  // The constructor threw, so the pane's memory is already released. A child left in the list
  // would be a dangling pointer.
  EXPECT_EQ(unrealized.CountChildren(), 0);
}

TEST_F(MDIFixture, NotificationsFromTheClientReachThePaneFirst) {
  TestFrame& frame = Frame();
  const platform::WindowHandle client = Client();
  // A command message has the control's identifier in the low word and the code in the high one,
  // with the control's handle in the other parameter. The pane hears them the other way round, as
  // code 3 and id 12.
  const platform::WParam wParam = platform::MakeWParam(12, 3);
  (void)platform::SendMessageW(frame.GetHandle(), platform::kWmCommand, wParam,
                               platform::HandleToParam(client));
  ASSERT_EQ(frame.pane->notifications.size(), 1u);
  EXPECT_EQ(frame.pane->notifications[0].code, 3u);
  EXPECT_EQ(frame.pane->notifications[0].id, 12u);
  frame.pane->takeNotifications = true;
  // With the pane taking the notification the frame answers 0. The total of two shows that it was
  // handed over once for each message sent.
  EXPECT_EQ(platform::SendMessageW(frame.GetHandle(), platform::kWmCommand, wParam,
                                   platform::HandleToParam(client)),
            0);
  EXPECT_EQ(frame.pane->notifications.size(), 2u);
}

TEST_F(MDIFixture, WhatEscapesTheClientsHandlingIsReportedAndAnswersZero) {
  Desk().Dialogs().AllowDefaultBoxes();
  // The handler throws, yet the sender gets an ordinary answer: the exception is caught before it
  // can leave the window procedure.
  EXPECT_EQ(platform::SendMessageW(Client(), platform::kWmUser + 7, 0, 0), 0);
  const auto& boxes = Desk().Dialogs().Boxes();
  // There must be exactly one report; the assertion also guards the access to the first box below.
  ASSERT_EQ(boxes.size(), 1u);
  // The reporter's box (its title key may be shown resolved or not).
  EXPECT_TRUE(boxes[0].caption.ends_with(u"Error"));
  // The client is still served afterwards.
  EXPECT_TRUE(IsFrameworkMDIClient(Client()));
}

TEST_F(MDIFixture, TheFramesCloseBoxEndsTheApplicationsRun) {
  TestFrame& frame = Frame();
  ASSERT_TRUE(harness.IsOpen());
  (void)platform::SendMessageW(frame.GetHandle(), platform::kWmClose, 0, 0);
  harness.Pump();
  // The main window's close box takes the application with it, unlike that of a plain window,
  // which leaves the run open.
  EXPECT_FALSE(harness.IsOpen());
}

TEST_F(MDIWithoutFrame, APlainWindowsCloseBoxClosesOnlyItself) {
  // The list owns the window, so the object outlives its closing and can still be asked whether it
  // is open.
  windows.push_back(std::make_unique<CWindow>(&App(), kWin_Document, kWin_CanClose,
                                              CWindowState(0, CRect(10, 10, 110, 110)), CObjID(),
                                              false));
  CWindow& w = *windows.back();
  w.Open();
  (void)platform::SendMessageW(w.GetHandle(), platform::kWmClose, 0, 0);
  harness.Pump();
  EXPECT_FALSE(w.IsOpen());
  EXPECT_TRUE(harness.IsOpen());
}

TEST_F(MDIFixture, TheFramesFocusGoesThroughItsClient) {
  // The frame's default processing is the frame procedure with the client:
  // the focus passes on to the client, and from it to the active document.
  (void)platform::SetFocus(Frame().GetHandle());
  harness.Pump();
  // No document is open yet, so the focus stops at the client.
  EXPECT_EQ(platform::GetFocus(), Client());
  TestDocument& document = OpenDocument("Test/MDI/Focused");
  (void)platform::SetFocus(Frame().GetHandle());
  harness.Pump();
  EXPECT_EQ(platform::GetFocus(), document.GetWindow()->GetHandle());
  // The focus is in the document now, so the pane is no longer the target, as it is while the
  // client itself holds the focus.
  EXPECT_FALSE(Frame().pane->IsCurrentTarget());
  delete &document;
}

TEST_F(MDIFixture, AKeyInTheEmptyClientReachesTheFramesKeyCommands) {
  TestFrame& frame = Frame();
  const platform::WindowHandle client = Client();
  (void)platform::SetFocus(client);
  harness.Pump();
  ASSERT_EQ(platform::GetFocus(), client);
  // A client holding the focus makes its pane the target.
  EXPECT_TRUE(frame.pane->IsCurrentTarget());

  Desk().Play(platform::testing::InputScript().Key('K'));
  harness.Pump();
  // The list must hold something before its front is read; on an empty vector that is undefined.
  ASSERT_FALSE(frame.keys.empty());
  EXPECT_EQ(frame.keys.front(), FrameworkIDs().fKeyDown);

  // A system key there shows the frame's keyboard cues first.
  frame.ShowKeyboardCues(false);
  Desk().Play(platform::testing::InputScript().Chord({kVkMenu, 'Q'}));
  harness.Pump();
  // The cues were switched off just before the chord, so finding them shown means that the key
  // brought them back.
  EXPECT_TRUE(frame.AreAcceleratorCuesShown());
  // The list still starts with the keys from the first part, so the system key is searched for
  // instead of being expected in front.
  EXPECT_NE(std::find(frame.keys.begin(), frame.keys.end(), FrameworkIDs().fSysKeyDown),
            frame.keys.end());

  // Alt+F4 there is the frame's close key: the run ends.
  frame.keys.clear();
  Desk().Play(platform::testing::InputScript().Chord({kVkMenu, kVkF4}));
  harness.Pump();
  EXPECT_FALSE(harness.IsOpen());
}

TEST_F(MDIFixture, ADocumentWindowLivesInTheClient) {
  TestDocument& document = OpenDocument("Test/Document/One");
  CWindow* window = document.GetWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->GetStyle(), kWin_MDIDocument);
  EXPECT_TRUE(window->IsMDIDocument());
  // The native parent is the client and not the frame, although the document was opened without
  // naming either.
  EXPECT_EQ(platform::GetParent(window->GetHandle()), Client());
  const auto exStyle = static_cast<uint32_t>(
      platform::GetWindowLongPtrW(window->GetHandle(), platform::kGwlExStyle));
  EXPECT_TRUE(exStyle & platform::kWsExMdiChild);
  EXPECT_EQ(App().GetCurrentDocument(), &document);
  delete &document;
  // Deleting the document must also clear the application's pointer to it, or later commands would
  // go to a destroyed object.
  EXPECT_EQ(App().GetCurrentDocument(), nullptr);
}

// A document whose window opens hidden and is shown once its content is
// ready, as the application's image documents do.
class LateShownDocument : public CDocument {
 public:
  explicit LateShownDocument(CObjID id) : CDocument(id, false) {}
  // Close() runs while the window still exists, and the window is deleted after it. A document
  // that was never opened has a null window, which delete accepts.
  ~LateShownDocument() override {
    Close();
    delete fWindow;
  }
  CWindow* GetWindow() override { return fWindow; }
  void OnOpen() override {
    CDocument::OnOpen();
    // Because of the hidden flag Open() makes the window without showing it, so the Show() that
    // follows is the step that has to activate it.
    fWindow = new CDocumentWindow(this, kWin_CanClose | kWin_CanBullseye | kWin_OpenHidden,
                                  CWindowState(0, CRect(50, 50, 250, 200)), CObjID(), false);
    fWindow->Open();
    fWindow->Show();
  }

 private:
  CDocumentWindow* fWindow = nullptr;
};

TEST_F(MDIFixture, ShowingADocumentWindowMakesItTheActiveOne) {
  auto* first = new LateShownDocument(CObjID("Test/MDI/Late/First"));
  first->Open();
  harness.Pump();
  // The first document is already shown and its messages are handled, so the second has to take
  // the active place from it.
  auto* second = new LateShownDocument(CObjID("Test/MDI/Late/Second"));
  second->Open();
  harness.Pump();
  // The client answers this message with the handle of its active child, so the native view is
  // compared as well as the framework's own.
  const auto active = platform::WindowFromParam(
      uintptr_t(platform::SendMessageW(Client(), platform::kWmMdiGetActive, 0, 0)));
  EXPECT_EQ(active, second->GetWindow()->GetHandle());
  EXPECT_TRUE(second->GetWindow()->IsActive());
  EXPECT_FALSE(first->GetWindow()->IsActive());
  EXPECT_EQ(platform::GetFocus(), second->GetWindow()->GetHandle());
  // The commands go to the document shown last.
  EXPECT_EQ(App().GetCurrentDocument(), second);
  delete second;
  delete first;
}

TEST_F(MDIFixture, CtrlF4ClosesTheActiveDocument) {
  TestDocument& first = OpenDocument("Test/Document/First");
  TestDocument& second = OpenDocument("Test/Document/Second");
  const auto active = platform::WindowFromParam(
      uintptr_t(platform::SendMessageW(Client(), platform::kWmMdiGetActive, 0, 0)));
  // The chord goes to whichever document is active; were it the first, the checks below would
  // watch the wrong one.
  ASSERT_EQ(active, second.GetWindow()->GetHandle());

  bool secondGone = false;
  Desk().Play(platform::testing::InputScript().Chord({kVkControl, kVkF4}));
  // The document is deleted when its parent closes it: watch the
  // application's current document instead of the object.
  harness.Pump();
  // Only the address is compared. The reference may name a deleted object by now, so nothing is
  // read through it.
  secondGone = App().GetCurrentDocument() != &second;
  EXPECT_TRUE(secondGone);
  ASSERT_TRUE(first.IsOpen());
  EXPECT_TRUE(platform::IsWindow(first.GetWindow()->GetHandle()));
  // Only the first document is deleted here, since closing the second has already deleted it.
  delete &first;
}

}  // namespace mdi_test
