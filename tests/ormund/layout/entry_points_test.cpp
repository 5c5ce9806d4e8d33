// The build entry points on the test desk: windows made, filled and run,
// panes made in views, layouts measured, from texts and resources.
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "layout_fixture.h"
#include "ormund/core/CResourceFile.h"
#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/layout/build/CLayoutBuildContext.h"
#include "ormund/layout/testing/LayoutHarness.h"
#include "ormund/windows/program/CExecutable.h"
#include "ormund/windows/program/CProcessEvent.h"
#include "ormund/windows/views/CPane.h"
#include "ormund/windows/window/CWindowBuilder.h"
#include "ormund/windows/window/CWindowParts.h"

// Checks the calls that turn a layout text or resource into windows and panes, in success and in
// failure. The fixture points the resource module at the table declared here for the length of a
// test, then puts the former one back. A window class that keeps a global count shows whether a
// window made during a build was also destroyed. Bad text raises std::logic_error when making or
// filling, a missing resource or a pane where a window is wanted gives null, and a failed
// measurement gives a zero point.
const Ormund::CResourceTable& LayoutTestResources();

namespace Ormund {
namespace entry_points_test {

using layouttest::LayoutFixture;

// Windows that count themselves, to see that a failed build leaves none.
int gLiveWindows = 0;
class CountedWindow : public CWindow {
 public:
  CountedWindow(CExecutable* owner, const CQelBuildContext& context) : CWindow(owner, context) {
    ++gLiveWindows;
  }
  // The override means the base destructor is virtual, so the count also falls when the window is
  // deleted through a CWindow pointer.
  ~CountedWindow() override { --gLiveWindows; }
};
// Constructed at namespace scope, so the name that the texts below use is in place before the
// tests run.
CWindowKindBuilder<CountedWindow> gCountedBuilder("TwCountedWindow");

class EntryPoints : public LayoutFixture {
 protected:
  // The former module is saved in the initialiser list, before the body replaces it; the other way
  // round, the destructor would restore the test table. The count is global and is reset so that
  // one test cannot disturb the next.
  EntryPoints() : old(ResourceModule()) {
    SetResourceModule(&LayoutTestResources());
    gLiveWindows = 0;
  }
  ~EntryPoints() override { SetResourceModule(old); }
  ResourceModuleHandle old;
};

TEST_F(EntryPoints, WindowMakingBuildsTheTree) {
  auto window = testing::BuildLayoutWindow(
      "TwCountedWindow(window_title: 'Built', width: 200, height: 100) {"
      "  CPane(view_id: 'Test/Layout/A', width: 50, height: 20, cushion: 2, vertical: align_top);"
      "  CPane(margin: 3, vertical: align_top) { CPane(view_id: 'Test/Layout/B', width: 10, "
      "height: 10); }"
      "}",
      &App());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(gLiveWindows, 1);
  EXPECT_TRUE(window->IsCreated());
  EXPECT_EQ(window->GetTitle(), CString("Built"));
  CView* a = testing::FindLayoutView(*window, "Test/Layout/A");
  CView* b = testing::FindLayoutView(*window, "Test/Layout/B");
  ASSERT_NE(a, nullptr) << testing::DescribeLayoutTree(*window);
  ASSERT_NE(b, nullptr) << testing::DescribeLayoutTree(*window);
  // The cushions frame the pane inside its laid-out box (54 by 24).
  EXPECT_EQ(a->GetFrame(), CRect(2, 2, 52, 22)) << testing::DescribeLayoutTree(*window);
  // B's frame is relative to the pane around it. That pane's margin of 3 moves the 10 by 10 box to
  // (3, 3), and 3 + 10 = 13 gives the far corner.
  EXPECT_EQ(b->GetFrame(), CRect(3, 3, 13, 13)) << testing::DescribeLayoutTree(*window);
  window.reset();
  EXPECT_EQ(gLiveWindows, 0);
}

TEST_F(EntryPoints, FailedOrWrongBuildsLeaveNothing) {
  // One context serves all the calls in this test, so each failure must leave it fit for the next
  // build.
  CLayoutBuildContext context;
  // A pane at the top makes no window.
  EXPECT_EQ(context.MakeWindowFromText("CPane(width: 10);", &App()), nullptr);
  // A window exists before the text proves bad; it goes with the error.
  EXPECT_THROW((void)context.MakeWindowFromText("TwCountedWindow() { CPane(); } garbage", &App()),
               std::logic_error);
  EXPECT_EQ(gLiveWindows, 0);
  // The context must drop its own references too, or it would go on pointing at the window that
  // went with the error.
  EXPECT_EQ(context.fBuiltWindow, nullptr);
  EXPECT_EQ(context.GetGenerator(), nullptr);

  auto host = MakeWindow();
  host->Realize();
  EXPECT_THROW((void)context.MakePaneFromText("CPane() { CPane(); } garbage", host.get(), 0),
               std::logic_error);
  // The text holds a complete pane before the part that fails, so an empty host shows that a
  // failed build leaves no pane behind.
  EXPECT_FALSE(host->HasChildren());
  EXPECT_THROW(context.FillWindowFromText("CWindow() { CPane(); CPane(); } garbage", *host),
               std::logic_error);
  EXPECT_FALSE(host->HasChildren());
  EXPECT_THROW((void)context.MakePaneFromText("", host.get(), 0), std::logic_error);
  // Measuring swallows the error.
  EXPECT_EQ(context.MeasureFromText("", host.get(), 0), CPoint(0, 0));
  EXPECT_EQ(context.MeasureFromText("CPane(width: 5) garbage", host.get(), 0), CPoint(0, 0));
}

TEST_F(EntryPoints, PaneMakingRunsSetUpOnlyInAFinishedView) {
  auto host = MakeWindow();
  host->Realize();
  ASSERT_FALSE(host->IsCreated());
  CPane* early = QelMakePaneFromText("CPane(width: 10, height: 10);", host.get(), 0);
  ASSERT_NE(early, nullptr);
  // The host is realised but its set-up has not run, so a new pane waits as well. Once
  // FinishCreateTree has run, a pane built into the host is set up before the call returns.
  EXPECT_FALSE(early->IsCreated());
  host->FinishCreateTree();
  CPane* late = QelMakePaneFromText(
      "CPane(view_id: 'Test/Layout/Late', width: 10, height: 10) { CPane(); }", host.get(), 0);
  ASSERT_NE(late, nullptr);
  EXPECT_TRUE(late->IsCreated());
  EXPECT_EQ(late->GetSuperView(), host.get());
  // Only early and late count; the inner pane is a child of late.
  EXPECT_EQ(host->CountChildren(), 2);
}

// Runs a function from the application's event queue.
class Call : public CProcessEvent {
 public:
  explicit Call(std::function<void()> f) : fCall(std::move(f)) {}
  void Run() override { fCall(); }
  std::function<void()> fCall;
};

TEST_F(EntryPoints, RunningOpensModallyAndDeletesTheWindowAfter) {
  CWindow* running = nullptr;
  bool open = false;
  int children = 0;
  // The event is posted first because the run call below does not return until the window is done.
  // It then runs inside the modal loop, while the locals it captures by reference are still alive.
  App().PostEvent(new Call([&] {
    running = dynamic_cast<CWindow*>(GetCurrentModalExecutable());
    if (!running) return;
    open = running->IsOpen() && running->IsRealized();
    children = running->CountChildren();
    // Ends the modal loop; without it the run call would keep waiting.
    running->SetDone(true);
  }));
  QelRunWindowFromText("TwCountedWindow(width: 80, height: 50) { CPane(width: 5); }", &App());
  // The window is already deleted here, so the pointer may be compared with null but not followed.
  // What the test needs from the window was copied out inside the event.
  ASSERT_NE(running, nullptr);
  EXPECT_TRUE(open);
  EXPECT_EQ(children, 1);
  EXPECT_EQ(gLiveWindows, 0);
  EXPECT_EQ(GetCurrentModalExecutable(), nullptr);
  // A text that makes no window runs nothing.
  QelRunWindowFromText("CPane(width: 5);", &App());
  QelRunWindowFromResourceName("missing.qel", &App());
  EXPECT_EQ(gLiveWindows, 0);
}

TEST_F(EntryPoints, ABuildLeavesTheRootsPortInItsNeutralState) {
  auto host = MakeWindow();
  host->Realize();
  CSystemPort* port = host->GetPort();
  ASSERT_NE(port, nullptr);
  // The text colour and drawing mode are set to other values first, so that the checks after the
  // build show a real reset and not just the starting state.
  const platform::DcHandle dc = port->GetDC();
  (void)platform::SetTextColor(dc, 0x123456u);
  (void)platform::SetROP2(dc, platform::kR2CopyPen + 1);
  ASSERT_NE(QelMakePaneFromText("CPane(width: 10, height: 10);", host.get(), 0), nullptr);
  EXPECT_EQ(platform::GetTextColor(dc), 0u);  // black
  EXPECT_EQ(platform::GetROP2(dc), platform::kR2CopyPen);
}

TEST_F(EntryPoints, FillingAppliesThePlacementAndRunsSetUp) {
  // The window starts unrealised at 30 by 40, so the 120 by 80 checked at the end can only come
  // from the text.
  auto window = MakeWindow(CWindowState(0, CPoint(0, 0), CPoint(30, 40)));
  CLayoutBuildContext().FillWindowFromText(
      "CWindow(width: 120, height: 80) { CPane(width: 10, height: 10); }", *window);
  EXPECT_TRUE(window->IsRealized());
  EXPECT_TRUE(window->IsCreated());
  EXPECT_EQ(window->CountChildren(), 1);
  EXPECT_EQ(window->GetWindowState().GetSize(), CPoint(120, 80));
}

TEST_F(EntryPoints, Resources) {
  CLayoutBuildContext context;
  auto host = MakeWindow();
  host->Realize();
  // A name or number that is not in the table gives null or a zero size and does not throw, unlike
  // bad text.
  EXPECT_EQ(context.MakeWindowFromResourceName("missing.qel", &App()), nullptr);
  EXPECT_EQ(context.MakePaneFromResource(99, host.get(), 0), nullptr);
  EXPECT_EQ(context.MeasureFromResourceName("missing.qel", host.get(), 0), CPoint(0, 0));
  EXPECT_EQ(context.MeasureFromResource(7, host.get(), 0), CPoint(12, 34));
  CPane* pane = context.MakePaneFromResourceName("tw_test.qel", host.get(), 0);
  ASSERT_NE(pane, nullptr);
  EXPECT_EQ(pane->GetID(), CObjID("Test/Layout/FromResource"));
  EXPECT_EQ(pane->GetFrame(), CRect(0, 0, 40, 30));
}

TEST_F(EntryPoints, OpenFromLayoutBuildsThroughTheLanguage) {
  // Must come before OpenFromLayoutText, which builds through the installed hook.
  InstallQelWindowBuilds();
  auto window = MakeWindow();
  window->OpenFromLayoutText(CString("CWindow(width: 90, height: 60) { CPane(width: 5); }"));
  EXPECT_TRUE(window->IsRealized());
  EXPECT_EQ(window->CountChildren(), 1);
  window->Close();
  // Clears the hook so that it does not stay installed after this test. The checks above are
  // EXPECT ones, so a failed check still reaches this line.
  SetWindowLayoutBuilder(nullptr);
}

}  // namespace entry_points_test
}  // namespace Ormund
