// Documents and document windows outside an MDI frame: the application's
// current document follows the target and forgets a document that goes,
// the close command closes a document with its window, a document window
// without a document closes only itself; the builders are registered; and
// the process keeps one scratch raster pool.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "ormund/pixmaps/raster/CPixmapPool.h"
#include "ormund/windows/builders/CMapBuildContext.h"
#include "ormund/windows/builders/CViewBuilderBase.h"
#include "ormund/windows/documents/CDocument.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/mdi/CMDIFrame.h"
#include "ormund/windows/mdi/CMDIPane.h"
#include "ormund/windows/menus/CMenu.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/program/CApplication.h"
#include "ormund/windows/startup/FrameworkStartup.h"
#include "ormund/windows/testing/AppHarness.h"
#include "platform/ui/windows.h"
#include "tests/ormund/windows/test_document.h"

namespace documents_test {

using namespace Ormund;

// Runs documents inside a harnessed application and watches how the current document, the windows
// and the commands keep in step. Opening a document selects its window and pumps messages, upon
// which the application makes the document current and reports the change, recorded here as pairs
// of new and previous. Closing goes through a window message or a close command, and its effects
// are looked at after another pump. Documents made without auto-delete survive their closing and
// can be questioned, reopened and deleted by the test; others may be gone once they have closed.
class DocumentApp : public CApplication {
 public:
  void OnCurrentDocumentChanged(CExecutable* now, CExecutable* before) override {
    changes.emplace_back(now, before);
  }
  std::vector<std::pair<CExecutable*, CExecutable*>> changes;
};

using windowtest::TestDocument;

// A menu item for asking who answers the close item.
class CloseItem : public CMenuItemBase {
 public:
  // The same kind as the fixture's Close(), so the menu question and the command concern one and
  // the same item.
  CObjID GetItemID() const override { return CCommandMessage::KindOf(FrameworkIDs().fClose); }
  CMenu* GetItemMenu() const override { return nullptr; }
  bool IsItemEnabled() const override { return enabled; }
  bool IsItemChecked() const override { return false; }
  void SetItemEnabled(bool on, CMenu*, uint32_t) override { enabled = on; }
  void SetItemChecked(bool, CMenu*, uint32_t) override {}
  void SetItemText(const CString&, CMenu*, uint32_t) override {}
  CString GetItemText() const override { return CString(); }
  // Starts disabled, so finding it enabled proves that the receiver of the menu message did it.
  bool enabled = false;
};

class Documents : public ::testing::Test {
 protected:
  // The cast holds because the harness below is given a factory that makes a DocumentApp.
  DocumentApp& App() { return static_cast<DocumentApp&>(harness.App()); }
  // The caller deletes the document unless it is auto-deleted by closing, after which the returned
  // reference must not be used.
  TestDocument& OpenDocument(const char* name, bool autoDelete = true) {
    auto* document = new TestDocument(CObjID(name), autoDelete);
    document->Open();
    document->GetWindow()->Select();
    // Selecting the window has its effect on the application through messages, so they are handled
    // before returning; callers rely on the document being current.
    harness.Pump();
    return *document;
  }
  bool SendCommand(CMessenger& to, CObjID kind) {
    CCommandMessage command(&to, kind);
    // Calls the handler directly, without the message queue, and answers whether this receiver
    // took the command.
    return to.HandleCommand(&command);
  }
  static CObjID Close() { return CCommandMessage::KindOf(FrameworkIDs().fClose); }

  Ormund::testing::AppHarness harness{[] { return new DocumentApp; }};
};

TEST_F(Documents, ADocumentBecomesCurrentWhenItsWindowIsTheTarget) {
  TestDocument& first = OpenDocument("Test/Documents/First");
  EXPECT_EQ(App().GetCurrentDocument(), &first);
  TestDocument& second = OpenDocument("Test/Documents/Second");
  EXPECT_EQ(App().GetCurrentDocument(), &second);
  // The first change goes from no document to the first one, the second from the first to the
  // second.
  ASSERT_EQ(App().changes.size(), 2u);
  EXPECT_EQ(App().changes[1].first, &second);
  EXPECT_EQ(App().changes[1].second, &first);
  // It is the front object and the application's executable.
  EXPECT_EQ(App().GetFrontObject(), &second);
  EXPECT_EQ(App().GetExecutable(), &second);
  // Neither document was closed, so both are still here to delete.
  delete &second;
  delete &first;
}

TEST_F(Documents, ClosingTheOnlyDocumentLeavesNoCurrentDocument) {
  TestDocument& document = OpenDocument("Test/Documents/Only");
  ASSERT_EQ(App().GetCurrentDocument(), &document);
  // The close box of its window closes the document: its parent closes
  // and deletes it.
  (void)platform::SendMessageW(document.GetWindow()->GetHandle(), platform::kWmClose, 0, 0);
  // The document is deleted by the time the pump returns. From here on the test asks the
  // application and leaves the reference alone.
  harness.Pump();
  EXPECT_EQ(App().GetCurrentDocument(), nullptr);
  EXPECT_TRUE(App().GetChildren().empty());
  // Closing the last document does not close the application.
  EXPECT_TRUE(harness.IsOpen());
  ASSERT_FALSE(App().changes.empty());
  EXPECT_EQ(App().changes.back().first, nullptr);
}

TEST_F(Documents, TheCloseCommandClosesTheDocumentAndItsWindow) {
  // Without auto-delete the document and its window object outlive the closing, so the pointers
  // can still be asked below.
  TestDocument& document = OpenDocument("Test/Documents/Closing", false);
  CWindow* window = document.GetWindow();
  ASSERT_TRUE(window->IsOpen());
  EXPECT_TRUE(SendCommand(*window, Close()));
  // The command marks the document as done at once; that it and its window are closed is checked
  // after the pump.
  EXPECT_TRUE(document.IsDone());
  harness.Pump();
  EXPECT_FALSE(document.IsOpen());
  EXPECT_FALSE(window->IsOpen());
  // The window object remains, but its platform window is gone.
  EXPECT_FALSE(window->IsRealized());

  // The document answers the command itself too.
  document.Open();
  EXPECT_TRUE(SendCommand(document, Close()));
  EXPECT_TRUE(document.IsDone());
  harness.Pump();
  EXPECT_FALSE(document.IsOpen());
  delete &document;
  EXPECT_EQ(App().GetCurrentDocument(), nullptr);
}

TEST_F(Documents, ADocumentWindowOutsideAnMDIFrameIsATopLevelDocument) {
  TestDocument& document = OpenDocument("Test/Documents/TopLevel");
  CWindow* window = document.GetWindow();
  EXPECT_EQ(window->GetStyle(), kWin_Document);
  EXPECT_FALSE(window->IsMDIDocument());
  const auto style =
      static_cast<uint32_t>(platform::GetWindowLongPtrW(window->GetHandle(), platform::kGwlStyle));
  const auto exStyle = static_cast<uint32_t>(
      platform::GetWindowLongPtrW(window->GetHandle(), platform::kGwlExStyle));
  // Neither the child style nor the MDI child style may be set, or the window would depend on a
  // frame that is not there.
  EXPECT_FALSE(style & platform::kWsChild);
  EXPECT_FALSE(exStyle & platform::kWsExMdiChild);
  delete &document;
}

TEST_F(Documents, AWindowWhoseParentIsNoDocumentClosesOnlyItself) {
  TestDocument& document = OpenDocument("Test/Documents/Bystander");
  // The parent is the application, which is no document, so the close message has nothing to close
  // beyond this window. The open bystander shows that the current document is not taken instead.
  CDocumentWindow loose(&App(), kWin_CanClose, CWindowState(0, CRect(300, 300, 400, 400)), CObjID(),
                        false);
  EXPECT_EQ(loose.GetStyle(), kWin_Document);
  loose.Open();
  (void)platform::SendMessageW(loose.GetHandle(), platform::kWmClose, 0, 0);
  harness.Pump();
  EXPECT_FALSE(loose.IsOpen());
  EXPECT_TRUE(document.IsOpen());
  EXPECT_TRUE(harness.IsOpen());
  delete &document;
}

TEST_F(Documents, DocumentsAndTheirWindowsOfferTheCloseItem) {
  TestDocument& document = OpenDocument("Test/Documents/Menu", false);
  for (CMessenger* who :
       {static_cast<CMessenger*>(&document), static_cast<CMessenger*>(document.GetWindow())}) {
    // Each receiver gets a new item, so enabling by the document cannot pass for enabling by its
    // window.
    CloseItem item;
    CMenuMessage message(item.GetItemID(), &item, false);
    EXPECT_TRUE(who->DoMenu(&message));
    EXPECT_TRUE(item.enabled);
  }
  // Other commands and items go on to the defaults.
  CloseItem other;
  // The message carries the copy kind although the item object is a close item: the document must
  // go by the message's kind.
  CMenuMessage copy(CCommandMessage::KindOf(FrameworkIDs().fCopy), &other, false);
  EXPECT_FALSE(document.DoMenu(&copy));
  EXPECT_FALSE(SendCommand(document, CCommandMessage::KindOf(FrameworkIDs().fCopy)));
  delete &document;
}

TEST_F(Documents, TheOwnerIsTheDocumentsWindowOnceItHasOne) {
  TestDocument document(CObjID("Test/Documents/Owner"), false);
  EXPECT_EQ(document.GetExecutable(), &document);
  EXPECT_EQ(document.GetParent(), &App());
  EXPECT_TRUE(document.IsEnabled());
  EXPECT_FALSE(document.IsAutoDelete());
  // With no window yet, the document answers with the application's owner.
  EXPECT_EQ(document.GetOwnerHandle(), App().GetOwnerHandle());
  document.Open();
  EXPECT_EQ(document.GetOwnerHandle(), document.GetWindow()->GetHandle());
  // Once current, it owns what the application opens.
  document.GetWindow()->Select();
  harness.Pump();
  ASSERT_EQ(App().GetCurrentDocument(), &document);
  EXPECT_EQ(App().GetOwnerHandle(), document.GetWindow()->GetHandle());
}

TEST_F(Documents, TheApplicationShowsAndRestoresTheCurrentDocument) {
  TestDocument& document = OpenDocument("Test/Documents/Shown");
  CWindow* window = document.GetWindow();
  window->ShowMinimized();
  harness.Pump();
  // Without this the check after restoring would pass even if the window had never been minimized.
  ASSERT_TRUE(platform::IsIconic(window->GetHandle()));
  App().RestoreCurrentDocument();
  harness.Pump();
  EXPECT_FALSE(platform::IsIconic(window->GetHandle()));

  window->Hide();
  App().ShowDocument(&document);
  harness.Pump();
  EXPECT_TRUE(platform::IsWindowVisible(window->GetHandle()));
  // Neither minds an executable that is no document.
  App().ShowDocument(&App());
  delete &document;
  // The document is deleted, so there is no current one to restore, and the call has to cope with
  // that.
  App().RestoreCurrentDocument();
}

TEST_F(Documents, TheWindowAndPaneBuildersAreRegistered) {
  // Addresses are compared: the name must lead to the very builder that the function returns.
  EXPECT_EQ(CViewBuilderBase::Find("CDocumentWindow"), &DocumentWindowBuilder());
  EXPECT_EQ(CViewBuilderBase::Find("CMDIFrame"), &MDIFrameBuilder());
  EXPECT_EQ(CViewBuilderBase::Find("CMDIPane"), &MDIPaneBuilder());
  EXPECT_GE(RegisterFrameworkBuilders(), 4u);

  TestDocument document(CObjID("Test/Documents/Built"), false);
  CMapBuildContext context;
  context.Set("window_features", "0x1");
  // Declared after its parent document, the built window is destroyed before it.
  std::unique_ptr<CWindow> built(DocumentWindowBuilder().CreateWindow(&document, context));
  ASSERT_NE(dynamic_cast<CDocumentWindow*>(built.get()), nullptr);
  EXPECT_EQ(built->GetStyle(), kWin_Document);
  EXPECT_EQ(built->GetParent(), &document);
}

TEST_F(Documents, TheProcessKeepsOneScratchRasterPool) {
  CPixmapPool* pool = App().GetPixmapPool();
  ASSERT_NE(pool, nullptr);
  // Asking again must give the same pool, not a new one.
  EXPECT_EQ(App().GetPixmapPool(), pool);
  EXPECT_EQ(pool->GetRowAlignment(), 4);
  EXPECT_EQ(pool->GetGrowthUnit(), 4096u);
  // What it holds goes with the process.
  pool->GiveBackPixmap(pool->TakePixmap(8, 4));
  // The returned pixmap is kept as idle under its size, ready for the next 8 by 4 request.
  EXPECT_EQ(pool->IdleCount(8, 4), 1u);
}

}  // namespace documents_test
