// Framework windows on the desk: styles and flags from style numbers and
// features, the native window's life, showing and hiding, owners, the
// start-up show command, default and cancel buttons, titles, cues and the
// "CWindow" builder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ormund/core/CException.h"
#include "ormund/windows/builders/CMapBuildContext.h"
#include "ormund/windows/builders/CViewBuilderBase.h"
#include "ormund/windows/desktop/CDesktop.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/menus/CMenuBar.h"
#include "ormund/windows/messages/CKeyboardMessage.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/program/CProcessHooks.h"
#include "ormund/windows/startup/FrameworkStartup.h"
#include "ormund/windows/testing/WindowReaders.h"
#include "ormund/windows/tracking/CTracker.h"
#include "ormund/windows/views/CPane.h"
#include "ormund/windows/window/CSizeBox.h"
#include "ormund/windows/window/CWindowBuilder.h"
#include "ormund/windows/window/CWindowParts.h"
#include "platform/ui/menu_bar.h"
#include "platform/ui/menus.h"
#include "platform/ui/windows.h"
#include "window_fixture.h"

namespace window_test {

using namespace Ormund;
using windowtest::kSizableDocument;
using windowtest::TestButton;
using windowtest::WindowFixture;

// Used as a mask, so a row of the styles test fails for a frame flag that is set without being
// expected as well as for one that is missing.
constexpr uint32_t kFrameFlags = kWindowHasCloseBox | kWindowMovable | kWindowSizable |
                                 kWindowHasSizeBox | kWindowLiveResize | kWindowCanMaximize |
                                 kWindowCanMinimize;
// Sets all of the low fourteen bits, so a style asked for with it shows which features it drops by
// itself. Tests clear single bits from it, such as kWin_CanMove.
constexpr uint32_t kEveryFeature = 0x3FFF;

// Checks the computation alone, without a desk or a native window. The table pins the exact style
// words, so a change to how one style treats its features shows up in that style's row and not as
// a broken window somewhere else.
TEST(WindowStyles, StyleNumbersAndFeaturesGiveStylesAndFlags) {
  struct Case {
    int32_t style;
    uint32_t features;
    uint32_t native;
    uint32_t ex;
    // Compared under a mask, so a flag outside it does not appear here. The alert rows list no
    // kWindowDisablesOwner, for instance, although the checks after the loop show that alerts have
    // it.
    uint32_t flags;  // the kind and frame flags
  };
  // The rows pair up to show what a feature adds. A document without features is 0x00C80000 and
  // one that can size and zoom is 0x00CD0000, so those two add 0x00050000 and the extended 0x100
  // goes away. Close box and movability come with the document style even at features 0, while an
  // alert given every feature gains movability but no close box. Style 12 matches none of the
  // named rows: both native words stay 0, yet the frame flags still follow the features.
  const Case cases[] = {
      // A toolbar with every feature: a plain bordered popup, floating only.
      {kWin_Toolbar, kEveryFeature, 0x80800000, 0, kWindowFloating},
      // An unmovable dialog: no modal frame, no close, size or min/max.
      {kWin_Dialog, kEveryFeature & ~kWin_CanMove, 0x80400000, 0, kWindowModal},
      // A movable one keeps its features.
      {kWin_Dialog, kWin_CanMove | kWin_CanClose, 0x00C80000, 0x1,
       kWindowModal | kWindowHasCloseBox | kWindowMovable},
      {kWin_Document, 0, 0x00C80000, 0x100, kWindowHasCloseBox | kWindowMovable},
      {kWin_Document, kWin_CanSize | kWin_HasSizeBox | kWin_CanZoom, 0x00CD0000, 0,
       kWindowHasCloseBox | kWindowMovable | kWindowSizable | kWindowHasSizeBox |
           kWindowCanMaximize},
      {kWin_Alert, kEveryFeature, 0x00C00000, 0x1, kWindowModal | kWindowMovable},
      {kWin_Alert, 0, 0x80400000, 0, kWindowModal},
      {kWin_Palette, kWin_CanClose, 0x00C80000 | 0x00800000, 0x80,
       kWindowFloating | kWindowHasCloseBox | kWindowMovable},
      {kWin_Popup, kEveryFeature, 0x80400000, 0x8, kWindowPopup},
      {kWin_MDIFrame, 0, 0x00C80000, 0x100, kWindowMDIFrame | kWindowHasCloseBox | kWindowMovable},
      {kWin_MDIDocument, kWin_CanSize, 0x44CC0000, 0x40,
       kWindowMDIDocument | kWindowHasCloseBox | kWindowMovable | kWindowSizable},
      {kWin_LayeredToolPopup, 0, 0x80000000, 0x80080, kWindowLayered},
      {kWin_ToolPopup, 0, 0x80000000, 0x80, 0},
      {kWin_TopmostToolWindow, 0, 0x00C00000 | 0x00800000, 0x88,
       kWindowTopmostTool | kWindowMovable},
      {12, kEveryFeature, 0, 0,
       kWindowHasCloseBox | kWindowMovable | kWindowSizable | kWindowHasSizeBox |
           kWindowLiveResize | kWindowCanMaximize | kWindowCanMinimize},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "style " << c.style << " features " << c.features);
    const CNativeWindowStyle s = ComputeNativeWindowStyle(c.style, c.features);
    EXPECT_EQ(s.style, c.native);
    EXPECT_EQ(s.exStyle, c.ex);
    // The mask keeps the kind and frame bits and drops the rest, which the table does not
    // describe.
    EXPECT_EQ(s.flags & (kFrameFlags | 0x3FFF), c.flags);
  }
  // The owner-disabling flag: forced for alerts and dialogs, never for popups.
  EXPECT_TRUE(ComputeNativeWindowStyle(kWin_Alert, 0).flags & kWindowDisablesOwner);
  EXPECT_FALSE(ComputeNativeWindowStyle(kWin_Popup, kWin_DisableOwner).flags &
               kWindowDisablesOwner);
  // A document gets the flag on request, unlike the popup above, which is refused it for the same
  // feature.
  EXPECT_TRUE(ComputeNativeWindowStyle(kWin_Document, kWin_DisableOwner).flags &
              kWindowDisablesOwner);
}

// Adds readers of the native side to the shared fixture, so that tests compare what the desk holds
// with what the framework object believes. They need a realized window, since they go through its
// handle.
class Windows : public WindowFixture {
 protected:
  // Narrowed to 32 unsigned bits so that a style with its top bit set, such as 0x80800000,
  // compares equal to the unsigned constants.
  static uint32_t NativeStyle(CWindow& w) {
    return static_cast<uint32_t>(platform::GetWindowLongPtrW(w.GetHandle(), platform::kGwlStyle));
  }
  static uint32_t NativeExStyle(CWindow& w) {
    return static_cast<uint32_t>(platform::GetWindowLongPtrW(w.GetHandle(), platform::kGwlExStyle));
  }
  // Lists the command numbers in menu order. The false asks for the window's current menu; true
  // would reset it to the standard one and hide the changes the tests look for.
  static std::vector<uint32_t> SystemMenuCommands(CWindow& w) {
    std::vector<uint32_t> ids;
    const platform::MenuHandle menu = platform::GetSystemMenu(w.GetHandle(), false);
    for (int32_t i = 0; i < platform::GetMenuItemCount(menu); ++i)
      ids.push_back(platform::GetMenuItemID(menu, i));
    return ids;
  }
};

// Repeats the first two rows of the styles table on real windows, to show that the computed style
// survives creation and that the window's own flags agree with it.
TEST_F(Windows, RealizedStylesAreReadBackFromTheDesk) {
  CWindow& toolbar = Make(kWin_Toolbar, kEveryFeature);
  toolbar.Realize();
  // The clip-siblings bit is masked out because the native window may carry it although the
  // computed style does not ask for it.
  EXPECT_EQ(NativeStyle(toolbar) & ~platform::kWsClipSiblings, 0x80800000u);
  // Accepting dropped files is the only extended style.
  EXPECT_EQ(NativeExStyle(toolbar), 0x10u);
  // Of the frame and kind flags asked about, floating alone is left, even though the features
  // asked for a close box, sizing and the rest.
  EXPECT_EQ(
      toolbar.GetWindowFlags() & (kFrameFlags | kWindowPopup | kWindowModal | kWindowFloating),
      kWindowFloating);

  CWindow& dialog = Make(kWin_Dialog, kEveryFeature & ~kWin_CanMove);
  dialog.Realize();
  EXPECT_EQ(NativeStyle(dialog) & ~platform::kWsClipSiblings, 0x80400000u);
  EXPECT_FALSE(NativeExStyle(dialog) & platform::kWsExDlgModalFrame);
  EXPECT_FALSE(dialog.GetWindowFlags() & kFrameFlags);
  // The features still ask for a size box, but an unmovable dialog drops the flag, so no size box
  // view is built either.
  EXPECT_EQ(dialog.GetSizeBox(), nullptr);
}

// Both windows ask for zoom and collapse and differ in sizing, so the missing commands can be put
// down to that one difference. Without sizing, even restore, maximize and minimize go.
TEST_F(Windows, NonSizableWindowsLoseTheSizingCommandsOfTheirSystemMenu) {
  CWindow& fixed = Make(kWin_Document, kWin_CanZoom | kWin_CanCollapse);
  CWindow& sizable = Make(kWin_Document, kSizableDocument | kWin_CanZoom | kWin_CanCollapse);
  fixed.Realize();
  sizable.Realize();
  const std::vector<uint32_t> lost = {platform::kScRestore, platform::kScMaximize,
                                      platform::kScMinimize, platform::kScSize};
  const std::vector<uint32_t> fixedIds = SystemMenuCommands(fixed);
  const std::vector<uint32_t> sizableIds = SystemMenuCommands(sizable);
  for (uint32_t id : lost) {
    // Counting instead of searching also catches a command that is listed twice in the sizable
    // window's menu.
    EXPECT_EQ(std::count(fixedIds.begin(), fixedIds.end(), id), 0) << id;
    EXPECT_EQ(std::count(sizableIds.begin(), sizableIds.end(), id), 1) << id;
  }
  // Close is not a sizing command and has to survive the removal, exactly once.
  EXPECT_EQ(std::count(fixedIds.begin(), fixedIds.end(), platform::kScClose), 1);
}

// Follows one object through two native windows. What belongs to the native window (handle, flags,
// size box) has to be rebuilt by the second Realize, so a handle kept from the first one is stale
// after Unrealize.
TEST_F(Windows, RealizeMakesAHiddenTiedWindowAndAgainAfterUnrealize) {
  CWindow& w = Make(kWin_Document, kSizableDocument | kWin_HasSizeBox);
  EXPECT_FALSE(w.IsRealized());
  // There is no native window to hold a title yet, so it reads as empty.
  EXPECT_EQ(w.GetTitle().ToStdString(), "");
  w.SetTitle(CString("ignored"));
  w.Realize();
  const platform::WindowHandle first = w.GetHandle();
  ASSERT_TRUE(first);
  EXPECT_FALSE(platform::IsWindowVisible(first));
  // The link runs both ways: the window knows its handle, and the handle leads back to the same
  // object.
  EXPECT_EQ(Ormund::testing::WindowOf(first), &w);
  // The insets are offsets from the client rectangle out to the frame, hence negative at the left
  // and top. A client area of (10, 32, 1910, 1030) gives a frame of (2, 2, 1918, 1038).
  EXPECT_EQ(w.GetWindowFrameInsets(), CRect(-8, -30, 8, 8));
  ASSERT_NE(w.GetSizeBox(), nullptr);
  EXPECT_EQ(w.GetSizeBox()->GetID(), FrameworkIDs().fSizeBox);
  // Bound to the right and bottom edges, the box stays in its corner when the window changes size.
  EXPECT_EQ(w.GetSizeBox()->GetBinding(), uint32_t(kBind_Right | kBind_Bottom));
  const CRect bounds = w.CView::GetBounds();
  // A 16 by 16 square in the bottom right corner: with bounds of 1900 x 998 it is (1884, 982,
  // 1900, 998).
  EXPECT_EQ(w.GetSizeBox()->GetFrame(),
            CRect(bounds.right - 16, bounds.bottom - 16, bounds.right, bounds.bottom));
  // The title comes out as the text after the equals sign; the part before it is a key and is not
  // shown.
  w.SetTitle(CString("$$$/Test/Title=Placed"));
  EXPECT_EQ(w.GetTitle().ToStdString(), "Placed");

  w.Unrealize();
  EXPECT_FALSE(w.IsRealized());
  EXPECT_FALSE(platform::IsWindow(first));
  // Unrealize clears all the window's flags and removes its children, the size box included, so
  // the pointer from GetSizeBox must not be kept across it.
  EXPECT_EQ(w.GetWindowFlags(), 0u);
  EXPECT_EQ(w.CountChildren(), 0);
  w.Realize();
  ASSERT_TRUE(w.GetHandle());
  EXPECT_NE(w.GetHandle(), first);
  EXPECT_EQ(Ormund::testing::WindowOf(w.GetHandle()), &w);
  EXPECT_NE(w.GetSizeBox(), nullptr);
}

// Open on an unrealized window does three things in one call: it makes the native window, shows it
// and activates it. The framework's and the desk's idea of the active window have to agree.
TEST_F(Windows, OpeningShowsAndActivatesAndClosingUnrealizes) {
  CWindow& w = Make(kWin_Document, kSizableDocument);
  w.Open();
  ASSERT_TRUE(w.IsRealized());
  const Ormund::testing::WindowRecord r = Ormund::testing::ReadWindow(w);
  EXPECT_TRUE(r.visible);
  EXPECT_TRUE(w.IsActive());
  EXPECT_EQ(Desk().Active(), w.GetHandle());
  w.Close();
  EXPECT_FALSE(w.IsRealized());
}

// Closing goes in two steps. The command marks the window done, and the native window is gone once
// QueryClose has run.
TEST_F(Windows, TheCloseBoxCommandMarksTheWindowDone) {
  CWindow& w = Make(kWin_Document, kSizableDocument);
  w.Open();
  CCommandMessage close(FrameworkIDs().fCloseBox);
  EXPECT_TRUE(w.HandleCommand(&close));
  EXPECT_TRUE(w.IsDone());
  bool closing = false;
  // False is the expected answer even though the window has been closed, so a caller cannot take
  // it to mean that the window is still there.
  EXPECT_FALSE(w.QueryClose(&closing));
  EXPECT_FALSE(w.IsRealized());
}

// The show command is used up by one window. It has to be set before the first Open, and the
// dialog opened first must neither obey it nor consume it.
TEST_F(Windows, FirstOrdinaryWindowTakesTheStartupShowCommand) {
  App().startupShow = platform::kSwShowMinNoActive;
  CWindow& dialog = Make(kWin_Dialog, kWin_CanMove);
  dialog.Open();  // modal windows do not count
  EXPECT_FALSE(platform::IsIconic(dialog.GetHandle()));
  dialog.Close();
  CWindow& first = Make(kWin_Document, kSizableDocument);
  first.Open();
  // A minimized window still counts as visible to the desk, so both this and the iconic check
  // hold.
  EXPECT_TRUE(platform::IsWindowVisible(first.GetHandle()));
  EXPECT_TRUE(platform::IsIconic(first.GetHandle()));
  // The command shows the window without activating it, so neither the desk nor the framework may
  // treat it as active.
  EXPECT_NE(Desk().Active(), first.GetHandle());
  EXPECT_FALSE(first.IsActive());
  // The override reads -1 again once the window has opened, so a later showing does not minimize
  // it a second time.
  EXPECT_EQ(first.GetShowCommandOverride(), -1);
  CWindow& second = Make(kWin_Document, kSizableDocument);
  // The second window opens normally and becomes active, which shows that the command was spent on
  // the first.
  second.Open();
  EXPECT_FALSE(platform::IsIconic(second.GetHandle()));
  EXPECT_EQ(Desk().Active(), second.GetHandle());
  EXPECT_TRUE(second.IsActive());
}

// A modal window has to remember whether it was the one that disabled its owner. The two halves
// differ in the owner's state before Show: enabled in the first, disabled in the second.
TEST_F(Windows, ModalWindowsReEnableOnlyOwnersTheyDisabled) {
  CWindow& owner = Make(kWin_Document, kSizableDocument);
  owner.Open();
  CDesktop* desktop = CDesktop::Instance(true);
  {
    // Opened hidden, the dialog exists with its owner set but does not yet disable it; modality
    // starts at Show and ends at Hide.
    CWindow& dialog = Make(kWin_Dialog, kWin_CanMove | kWin_OpenHidden, CWindowState(), &owner);
    dialog.Open();
    EXPECT_EQ(dialog.GetParentHandle(), owner.GetHandle());
    EXPECT_EQ(dialog.GetOwnerWindow(), &owner);
    dialog.Show();
    EXPECT_FALSE(platform::IsWindowEnabled(owner.GetHandle()));
    EXPECT_TRUE(desktop->IsModal());
    // This flag marks that the window holds the desktop modal while it is shown.
    EXPECT_TRUE(dialog.GetWindowFlags() & kWindowHoldsModal);
    dialog.Hide();
    EXPECT_TRUE(platform::IsWindowEnabled(owner.GetHandle()));
    EXPECT_FALSE(desktop->IsModal());
  }
  // An owner already disabled stays so.
  (void)platform::EnableWindow(owner.GetHandle(), false);
  CWindow& dialog = Make(kWin_Dialog, kWin_CanMove | kWin_OpenHidden, CWindowState(), &owner);
  dialog.Open();
  dialog.Show();
  dialog.Hide();
  // A Hide that enabled the owner without checking would fail here.
  EXPECT_FALSE(platform::IsWindowEnabled(owner.GetHandle()));
  (void)platform::EnableWindow(owner.GetHandle(), true);
}

// The placement record is not live: moving the window leaves it alone, and hiding is what writes
// it.
TEST_F(Windows, HidingSavesThePlacement) {
  CWindow& w = Make(kWin_Document, kSizableDocument);
  w.Open();
  w.SetClientRect(CRect(100, 120, 500, 420));
  // The window has been moved, but its record still holds the default it was made with.
  EXPECT_EQ(w.GetWindowState().GetState(), kWinState_Default);
  w.Hide();
  EXPECT_FALSE(platform::IsWindowVisible(w.GetHandle()));
  EXPECT_EQ(w.GetWindowState().GetState(), kWinState_Normal);
  EXPECT_EQ(w.GetWindowState().GetLastRect(), CRect(100, 120, 500, 420));
  EXPECT_EQ(w.GetWindowState().GetUserRect(), CRect(100, 120, 500, 420));
  // Hidden and normal: saving again changes nothing.
  w.SetClientRect(CRect(0, 40, 300, 340));
  // The window now sits at (0, 40, 300, 340), but being hidden and normal it keeps the rectangle
  // from when it was last shown.
  w.SaveWindowState();
  EXPECT_EQ(w.GetWindowState().GetLastRect(), CRect(100, 120, 500, 420));
}

// The default button is worked out in steps: a focused button wins unless it is the cancel button,
// then comes the designated one, and if that is hidden there is none. The designated button itself
// does not change as the focus moves.
TEST_F(Windows, TheFocusedButtonIsTheDefaultUnlessItCancels) {
  CWindow& w = Make(kWin_Document, kSizableDocument | kWin_CanBullseye);
  w.Open();
  auto* ok = new TestButton(w, CRect(10, 10, 60, 30), true);
  auto* cancel = new TestButton(w, CRect(70, 10, 120, 30), true);
  auto* other = new TestButton(w, CRect(130, 10, 180, 30), true);
  w.MarkDefaultButton(ok);
  w.MarkCancelButton(cancel);
  EXPECT_TRUE(ok->fDefault);
  EXPECT_TRUE(cancel->fCancel);
  EXPECT_EQ(w.GetDesignatedDefaultButton(), ok);
  EXPECT_EQ(w.GetCancelButton(), cancel);
  EXPECT_EQ(w.GetDefaultButton(true), ok);
  ASSERT_TRUE(other->BecomeTarget(true));
  EXPECT_EQ(w.GetDefaultButton(true), other);
  // Focus alone changes the answer of GetDefaultButton; this call is what moves the visible mark
  // from one button to the other.
  w.UpdateDefaultButton();
  EXPECT_TRUE(other->fMarked);
  EXPECT_FALSE(ok->fMarked);
  ASSERT_TRUE(cancel->BecomeTarget(true));
  // With the focus on the cancel button the answer falls back to the designated default, so Enter
  // does not turn into a cancel.
  EXPECT_EQ(w.GetDefaultButton(true), ok);
  // A hidden default is not usable.
  ok->Hide();
  // The focus is still on the cancel button, so with the designated default hidden no candidate is
  // left. The third button is not picked in its place.
  EXPECT_EQ(w.GetDefaultButton(true), nullptr);
  ok->Show();
  // Exchanges the two places and leaves the roles alone: ok moves from x 10..60 to 70..120, and
  // cancel the other way.
  w.SwapDefaultAndCancelFrames();
  EXPECT_EQ(ok->GetFrame(), CRect(70, 10, 120, 30));
  EXPECT_EQ(cancel->GetFrame(), CRect(10, 10, 60, 30));
  w.RemoveButton(other);
  EXPECT_EQ(w.GetButtons().size(), 2u);
  // A null button is ignored and adds no empty entry to the list.
  w.AddButton(nullptr);
  EXPECT_EQ(w.GetButtons().size(), 2u);
}

// Accelerator and focus cues are two separate states. Turning on the first leaves the second off,
// and opening a window turns on neither.
TEST_F(Windows, KeyboardCuesFollowTheNativeState) {
  CWindow& w = Make(kWin_Document, kSizableDocument);
  EXPECT_FALSE(w.AreAcceleratorCuesShown());
  w.Open();
  EXPECT_FALSE(w.AreAcceleratorCuesShown());
  w.ShowKeyboardCues(true);
  EXPECT_TRUE(w.AreAcceleratorCuesShown());
  EXPECT_FALSE(w.AreFocusCuesShown());
  w.ShowFocusCues(true);
  EXPECT_TRUE(w.AreFocusCuesShown());
  w.ShowKeyboardCues(false);
  EXPECT_FALSE(w.AreAcceleratorCuesShown());
}

// One targeting feature switches on the whole group, already at construction, and Realize passes
// it on to the view's own target, bullseye and tab stop answers.
TEST_F(Windows, TargetingFeaturesImplyEachOther) {
  CWindow& w = Make(kWin_Document, kSizableDocument | kWin_CanTabStop);
  EXPECT_EQ(w.GetFeatures() & kWin_AllTargeting, kWin_AllTargeting);
  w.Realize();
  EXPECT_TRUE(w.IsTarget());
  EXPECT_TRUE(w.IsBullseye());
  EXPECT_TRUE(w.IsTabStop());
}

// The list covers hidden windows as well as shown ones, so the count is two although the palette
// was never displayed.
TEST_F(Windows, ReadersListTheFrameworkWindows) {
  CWindow& a = Make(kWin_Document, kSizableDocument);
  a.Open();
  a.SetTitle(CString("First"));
  CWindow& hidden = Make(kWin_Palette, kWin_OpenHidden);
  hidden.Open();
  const auto all = Ormund::testing::FrameworkWindows();
  ASSERT_EQ(all.size(), 2u);
  // Looked up by window pointer, since the order of the list is not something to rely on.
  const auto first =
      std::find_if(all.begin(), all.end(),
                   [&](const Ormund::testing::WindowRecord& r) { return r.window == &a; });
  ASSERT_NE(first, all.end());
  EXPECT_EQ(first->title, "First");
  EXPECT_TRUE(first->visible);
  EXPECT_EQ(first->client, CRect(10, 32, 1910, 1030));
  EXPECT_EQ(first->frame, CRect(2, 2, 1918, 1038));
  EXPECT_EQ(first->style, kWin_Document);
  EXPECT_EQ(Ormund::testing::WindowOf(hidden.GetHandle()), &hidden);
}

// A layout is used in two stages. CreateWindow takes style, features, identifier and placement
// from it; ApplyWindowProperties then sets the title, which needs the native window, so Realize
// comes between them.
TEST_F(Windows, TheWindowBuilderReadsTheLayout) {
  ASSERT_EQ(CViewBuilderBase::Find("CWindow"), &WindowBuilder());
  EXPECT_GE(RegisterFrameworkBuilders(), 3u);
  CMapBuildContext layout;
  layout.Set("window_style", "4");
  layout.Set("window_can_close", "true");
  // Hexadecimal is accepted here, and the number is combined with the named attribute: with
  // window_can_close the result is the close feature plus the whole targeting group.
  layout.Set("window_features", "0x200");
  layout.Set("window_auto_open", "true");
  layout.Set("view_id", "Test/Window/Palette");
  layout.Set("window_title", "$$$/Test/Palette=Tools");
  // No window_size_x or window_size_y is given, so the computed size becomes the size in the
  // placement record.
  layout.SetComputedSize(320, 200);
  CWindow* w = WindowBuilder().CreateWindow(&App(), layout);
  // CreateWindow returns a bare pointer; putting it in the fixture's list lets the window be
  // deleted with the others.
  windows.emplace_back(w);
  EXPECT_EQ(w->GetStyle(), kWin_Palette);
  EXPECT_EQ(w->GetFeatures(), kWin_CanClose | kWin_AllTargeting);
  EXPECT_TRUE(w->IsAutoOpen());
  EXPECT_EQ(w->GetID(), CObjID("Test/Window/Palette"));
  EXPECT_EQ(w->GetWindowState().GetSize(), CPoint(320, 200));
  w->Realize();
  WindowBuilder().ApplyWindowProperties(*w, layout);
  EXPECT_EQ(w->GetClientSize(), CPoint(320, 200));
  EXPECT_EQ(w->GetTitle().ToStdString(), "Tools");
}

// Reads the window's tracker link while it begins; runs no loop.
class PeekingTracker : public CTracker {
 public:
  explicit PeekingTracker(CView* view) : CTracker(view, 0) {}
  // The link exists just while tracking runs, so it is sampled from inside the call and kept for
  // the test to read afterwards.
  void BeginTracking() override {
    CWindow* window = GetView()->GetWindow();
    linkedWhileRunning = window && window->GetRunningTracker() == this;
  }
  // Refusing to start makes Track return without waiting for mouse input that would never come.
  bool StartTracking() override { return false; }
  bool linkedWhileRunning = false;
};

// Ties together the ways from a view to its window, from a screen point to a view, and from a
// window to the tracker at work in it.
TEST_F(Windows, ViewsReachTheirWindowAndTheWindowItsTracker) {
  CWindow& w = Make(kWin_Document, kSizableDocument);
  w.Open();
  w.SetClientRect(CRect(100, 100, 400, 300));
  auto* pane = new CPane(nullptr, CRect(10, 20, 60, 70), 0, kBind_Fixed);
  w.AppendChild(pane);
  EXPECT_EQ(pane->GetWindow(), &w);
  EXPECT_EQ(pane->GetExecutable(), &w);
  EXPECT_EQ(w.GetExecutable(), &w);
  // The client area starts at (100, 100), so the pane covers (110, 120) to (160, 170) on the
  // screen. (115, 125) is inside it; (105, 105) is in the window but outside the pane.
  EXPECT_EQ(CView::FindViewAtScreenPoint(CPoint(115, 125)), pane);
  EXPECT_EQ(CView::FindViewAtScreenPoint(CPoint(105, 105)), &w);
  EXPECT_EQ(CView::FindViewAtScreenPoint(CPoint(1500, 900)), nullptr);
  CPane detached(nullptr, CRect(0, 0, 5, 5), 0, kBind_Fixed);
  EXPECT_EQ(detached.GetWindow(), nullptr);

  PeekingTracker tracker(pane);
  CMouseButtonEvent press(CPoint(115, 125), CModifierKeys(), 0, PrimaryMouseButtonID(),
                          FrameworkIDs().fMouseDown);
  tracker.Track(press);
  EXPECT_TRUE(tracker.linkedWhileRunning);
  // The link has to be cleared when tracking ends, or the window would keep a pointer to a tracker
  // that is a local here.
  EXPECT_EQ(w.GetRunningTracker(), nullptr);
}

// Hovering depends on the point and also on the window being active. The pane covers (110, 120) to
// (160, 170) on the screen.
TEST_F(Windows, TheLoopHoversTheViewUnderThePointerInActiveWindows) {
  CWindow& w = Make(kWin_Document, kSizableDocument);
  w.Open();
  w.SetClientRect(CRect(100, 100, 400, 300));
  auto* pane = new CPane(nullptr, CRect(10, 20, 60, 70), 0, kBind_Fixed);
  w.AppendChild(pane);
  App().UpdateHover(CMouseEvent(CPoint(115, 125), CModifierKeys(), 0));
  EXPECT_EQ(CView::GetHoveredView(), pane);
  // Off every framework window: nothing hovers.
  App().UpdateHover(CMouseEvent(CPoint(1500, 900), CModifierKeys(), 0));
  EXPECT_EQ(CView::GetHoveredView(), nullptr);
  App().UpdateHover(CMouseEvent(CPoint(115, 125), CModifierKeys(), 0));
  // The next point is still over the pane, so the inactive window is the reason that nothing
  // hovers.
  w.Deactivate();
  App().UpdateHover(CMouseEvent(CPoint(116, 126), CModifierKeys(), 0));
  EXPECT_EQ(CView::GetHoveredView(), nullptr);
}

// The window uses the bar but does not own it. The bar is a local and the window belongs to the
// fixture, so the test ends by detaching the bar before it goes out of scope.
TEST_F(Windows, MenuBarsStayTheBarsOwn) {
  CWindow& w = Make(kWin_Document, kSizableDocument);
  CMenuBar bar;
  w.SetMenuBar(&bar);  // kept until the native window exists
  w.Realize();
  EXPECT_EQ(platform::GetMenu(w.GetHandle()), bar.GetNativeMenu());
  EXPECT_EQ(bar.GetWindow(), w.GetHandle());
  // The menu bar sits above the client area, so it pushes the top inset further out by its own
  // height; removing it brings back -30.
  EXPECT_EQ(w.GetWindowFrameInsets().top, -30 - platform::kMenuBarHeight);
  w.RemoveMenuBar();
  EXPECT_FALSE(platform::GetMenu(w.GetHandle()));
  EXPECT_EQ(w.GetWindowFrameInsets().top, -30);
  w.SetMenuBar(&bar);
  // Destroying the native window leaves the bar's menu alive.
  w.Unrealize();
  // Destroying a native window also destroys a menu still attached to it, so the bar's menu has to
  // be taken off first for this to hold.
  EXPECT_TRUE(platform::IsMenu(bar.GetNativeMenu()));
  w.SetMenuBar(nullptr);
  EXPECT_FALSE(bar.GetWindow());
}

// Suspending hides the palette and remembers that it was shown and active; resuming reads those
// notes to restore it. The document is merely deactivated.
TEST_F(Windows, FloatingWindowsHideWhileTheApplicationIsInactive) {
  CWindow& document = Make(kWin_Document, kSizableDocument);
  document.Open();
  CWindow& palette = Make(kWin_Palette, kWin_CanClose, CWindowState(), &document);
  palette.Open();
  ASSERT_TRUE(palette.IsShown());
  EXPECT_EQ(palette.GetParentHandle(), document.GetHandle());
  App().SuspendTree();
  EXPECT_FALSE(palette.IsShown());
  EXPECT_FALSE(palette.IsActive());
  EXPECT_FALSE(document.IsActive());
  App().ResumeTree(0);
  EXPECT_TRUE(palette.IsShown());
  EXPECT_TRUE(platform::IsWindowVisible(palette.GetHandle()));
  EXPECT_TRUE(palette.IsActive());
  // The two notes are cleared once used, so a later resume does not act on old ones.
  EXPECT_FALSE(palette.GetWindowFlags() & (kWindowShownBeforeSuspend | kWindowActiveBeforeSuspend));
}

// SetFeatures on a live window has to bring the native styles, the flags and the size box view
// into line, in both directions.
TEST_F(Windows, FeaturesChangeWhileRealized) {
  CWindow& w = Make(kWin_Document, kWin_CanClose);
  w.Realize();
  EXPECT_EQ(w.GetSizeBox(), nullptr);
  w.SetFeatures(kWin_CanClose | kWin_CanSize | kWin_HasSizeBox | kWin_CanZoom | kWin_CanTabStop);
  const uint32_t style =
      static_cast<uint32_t>(platform::GetWindowLongPtrW(w.GetHandle(), platform::kGwlStyle));
  EXPECT_TRUE(style & platform::kWsThickFrame);
  EXPECT_TRUE(style & platform::kWsMaximizeBox);
  EXPECT_NE(w.GetSizeBox(), nullptr);
  EXPECT_TRUE(w.GetWindowFlags() & kWindowSizable);
  // Tab stop alone was asked for; the targeting group is completed here just as it is at
  // construction.
  EXPECT_EQ(w.GetFeatures() & kWin_AllTargeting, kWin_AllTargeting);
  w.SetFeatures(kWin_CanClose);
  EXPECT_EQ(w.GetSizeBox(), nullptr);
  EXPECT_FALSE(w.GetWindowFlags() & (kWindowSizable | kWindowCanMaximize));
  // The extended style is worked out again too: as in the styles table, a document that cannot be
  // sized has the window edge.
  EXPECT_TRUE(platform::GetWindowLongPtrW(w.GetHandle(), platform::kGwlExStyle) &
              platform::kWsExWindowEdge);
}

TEST_F(Windows, ShowingTheBarsAgainActivatesTheOwnerOfAFloatingWindow) {
  CWindow& document = Make(kWin_Document, kSizableDocument);
  document.Open();
  CWindow& palette = Make(kWin_Palette, kWin_CanClose, CWindowState(), &document);
  palette.Open();
  (void)platform::SetActiveWindow(palette.GetHandle());
  CDesktop* desktop = CDesktop::Instance(true);
  desktop->SetBarsHidden(true);
  // The palette was active before the bars were hidden. Showing them again gives activation to the
  // document that owns it and not back to the palette.
  desktop->SetBarsHidden(false);
  EXPECT_EQ(Desk().Active(), document.GetHandle());
}

// Records what it was asked to build and adds one pane.
struct LayoutLog {
  // Static because the builder is installed as a plain function and has no object to keep a log
  // in. The contents outlive a test, so they are cleared and reset by hand.
  static inline std::vector<std::string> built;
  static inline bool buildOther = false;
  static CWindow* Build(CWindow& into, const CLayoutSource& source) {
    // Each kind of source is logged with the value it carries, so the log shows both which call
    // came in and what it passed on.
    switch (source.kind) {
      case CLayoutSource::kText:
        built.push_back("text " + source.text->ToStdString());
        break;
      case CLayoutSource::kBlock:
        built.push_back("block");
        break;
      case CLayoutSource::kResourceNumber:
        built.push_back("resource " + std::to_string(source.resource));
        break;
      case CLayoutSource::kResourceName:
        built.push_back("named " + source.text->ToStdString());
        break;
    }
    // Returns a window other than the one it was given and leaves that one untouched, to show what
    // opening does with such an answer.
    if (buildOther) return new CWindow(nullptr, kWin_Document, 0, CWindowState(), CObjID(), false);
    into.AppendChild(new CPane(nullptr, CRect(0, 0, 10, 10), 0, kBind_Fixed));
    return &into;
  }
};

// The layout is built into the window before it opens, and just once: a window that is already
// realized ignores further layouts.
TEST_F(Windows, OpeningFromALayoutBuildsIntoTheWindowFirst) {
  SetWindowLayoutBuilder(&LayoutLog::Build);
  LayoutLog::built.clear();
  CWindow& a = Make(kWin_Document, kSizableDocument);
  a.OpenFromLayoutText(CString("layout"));
  EXPECT_TRUE(a.IsOpen());
  EXPECT_TRUE(a.IsRealized());
  EXPECT_TRUE(a.IsCreated());
  EXPECT_EQ(a.CountChildren(), 1);
  // Realised already: nothing is built again.
  a.OpenFromLayoutResource(7);
  CWindow& b = Make(kWin_Document, kSizableDocument);
  LayoutLog::buildOther = true;
  b.OpenFromLayoutResourceName(CString("TW_TEST.QEL"));
  // The builder answered with another window, yet b is the one that opens, without children.
  EXPECT_TRUE(b.IsOpen());
  EXPECT_EQ(b.CountChildren(), 0);
  LayoutLog::buildOther = false;
  // There is no entry "resource 7", which proves that the second call on the first window did not
  // reach the builder.
  EXPECT_EQ(LayoutLog::built, (std::vector<std::string>{"text layout", "named TW_TEST.QEL"}));
  // Without the layout language's builds the window does not open empty:
  // the error names the start that installs them.
  SetWindowLayoutBuilder(nullptr);
  CWindow& c = Make(kWin_Document, kSizableDocument);
  std::string error;
  try {
    c.OpenFromLayoutResource(9);
  } catch (const CDebugError& e) {
    error = e.GetMessage();
  }
  // If nothing were thrown, the text would still be empty and this would fail, so it checks the
  // throw as well as the message.
  EXPECT_EQ(error, kLayoutBuildsNotInstalled);
  EXPECT_NE(error.find("InstallQelWindowBuilds"), std::string::npos);
  EXPECT_FALSE(c.IsOpen());
  // The error comes before the native window is made, so a failed opening leaves nothing to undo.
  EXPECT_FALSE(c.IsRealized());
}

// The desktop keeps a plain pointer to the drag window, so a window has to withdraw it when
// deleted. After DeleteWindows the reference w is dangling and must not be used.
TEST_F(Windows, ADeletedWindowIsNoLongerTheDragWindow) {
  CWindow& w = Make(kWin_Document, kSizableDocument);
  w.Open();
  CDesktop::Instance(true)->SetDragWindow(&w);
  DeleteWindows();
  EXPECT_EQ(CDesktop::Instance(true)->GetDragWindow(), nullptr);
}

TEST_F(Windows, AChangedThemeReloadsOnce) {
  CWindow& w = Make(kWin_Document, kSizableDocument);
  w.Open();
  // The flag belongs to the class, not to one window; the reload clears it, so asking again does
  // not reload a second time.
  CWindow::SetThemeChanged(true);
  w.ReloadThemeIfChanged();
  EXPECT_FALSE(CWindow::IsThemeChanged());
  CWindow::RefreshAllWindows();
}

// A mnemonic view that takes one character.
class MnemonicPane : public CPane {
 public:
  // Adds itself to the window twice over: as a child, and in the list of views that mnemonics are
  // offered to.
  explicit MnemonicPane(CWindow& window)
      : CPane(nullptr, CRect(5, 5, 50, 30), kView_Bullseye, kBind_Fixed) {
    window.AppendChild(this);
    window.AddMnemonicView(this);
  }
  CView* GetMnemonicView() override { return this; }
  bool HasMnemonicKey() const override { return true; }
  bool MatchesMnemonic(const CKeyboardMessage& message) const override {
    return message.IsMnemonicCharacter('t');
  }
  bool HandleMnemonicKey(CKeyboardMessage*) override {
    // Counts the keys taken, so a test can tell how many of its calls really reached the pane.
    ++used;
    return true;
  }
  int used = 0;
};

// Enter in a palette's field ends the editing there: the field gives up the target and the owning
// document becomes active.
TEST_F(Windows, EnterInAFloatingWindowGoesBackToItsOwner) {
  CWindow& document = Make(kWin_Document, kSizableDocument | kWin_CanBullseye);
  document.Open();
  CWindow& palette =
      Make(kWin_Palette, kWin_CanClose | kWin_CanBullseye, CWindowState(), &document);
  palette.Open();
  auto* field = new MnemonicPane(palette);
  ASSERT_TRUE(field->BecomeTarget(true));
  CKeyboardMessage enter(platform::kWmKeyDown, 0x0D, 0, false);
  ASSERT_TRUE(enter.IsEnterKey());
  // Goes through the process hook, which finds the floating window from the current target, as no
  // window is passed.
  EXPECT_TRUE(ProcessHooks().HandleKeyInFloatingWindows(&enter));
  EXPECT_FALSE(field->IsCurrentTarget());
  EXPECT_EQ(Desk().Active(), document.GetHandle());
}

// A mnemonic works just while its window shows the accelerator cues. The same key is then sent by
// three routes: to the palette, through its owner, and through a search of all palettes.
TEST_F(Windows, MnemonicsNeedTheCuesShown) {
  CWindow& document = Make(kWin_Document, kSizableDocument);
  document.Open();
  CWindow& palette =
      Make(kWin_Palette, kWin_CanClose | kWin_CanBullseye, CWindowState(), &document);
  palette.Open();
  auto* pane = new MnemonicPane(palette);
  CKeyboardMessage key(platform::kWmSysChar, 't', 0, false);
  palette.ShowKeyboardCues(false);
  EXPECT_FALSE(palette.HandleMnemonic(&key));
  document.ShowKeyboardCues(true);  // reaches the palettes it owns
  EXPECT_TRUE(palette.AreAcceleratorCuesShown());
  EXPECT_TRUE(palette.HandleMnemonic(&key));
  EXPECT_TRUE(document.HandleMnemonicInOwnedPalettes(&key));
  EXPECT_TRUE(CWindow::HandleMnemonicInAnyPalette(&key));
  // One for each of the three successful routes; the refused key adds nothing.
  EXPECT_EQ(pane->used, 3);
  // The owner switches its palettes off and on as a group, which is checked on the native window.
  document.EnableOwnedPalettes(false);
  EXPECT_FALSE(platform::IsWindowEnabled(palette.GetHandle()));
  document.EnableOwnedPalettes(true);
  EXPECT_TRUE(platform::IsWindowEnabled(palette.GetHandle()));
}

// Keeps what the hook received in two parallel lists, one entry in each per call.
class HookWindow : public CWindow {
 public:
  explicit HookWindow(CExecutable* parent)
      : CWindow(parent, kWin_Document, kSizableDocument, CWindowState(), CObjID(), false) {}
  void TitleHook(int32_t value, CView* view) override {
    values.push_back(value);
    views.push_back(view);
  }
  std::vector<int32_t> values;
  std::vector<CView*> views;
};

// The view decides which window's hook is called. A view outside a window and a null view lead to
// none, so of 7, 8 and 9 just the 7 arrives.
TEST_F(Windows, TheProcessForwardsToTheHookOfTheViewsWindow) {
  HookWindow& w = MakeOwn<HookWindow>(&App());
  w.Open();
  auto* pane = new CPane(nullptr, CRect(10, 20, 60, 70), 0, kBind_Fixed);
  w.AppendChild(pane);
  CPane detached(nullptr, CRect(0, 0, 5, 5), 0, kBind_Fixed);
  App().ForwardToWindowHook(7, pane);
  App().ForwardToWindowHook(8, &detached);
  App().ForwardToWindowHook(9, nullptr);
  EXPECT_EQ(w.values, std::vector<int32_t>{7});
  EXPECT_EQ(w.views, std::vector<CView*>{pane});
}

// Compares against the path that Linux reports for the running program. Module and application are
// the same file here because the test is a single executable.
TEST_F(Windows, TheModuleAndApplicationAreThisExecutable) {
  char buffer[4096] = {};
  // readlink writes no terminator. The zeroed buffer and the one byte held back make sure that the
  // text ends, even for a path that fills the rest.
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  ASSERT_GT(n, 0);
  const std::filesystem::path self(buffer);
  const std::string folder = self.parent_path().string();
  // Folder paths may end in a slash while parent_path gives none, so trailing slashes are cut
  // before comparing. The size check keeps a lone "/" from becoming empty.
  auto text = [](const CVolEntry& entry) {
    std::string s(entry.GetPath().GetUTF8View());
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
  };
  EXPECT_EQ(text(App().GetModuleFile()), self.string());
  EXPECT_EQ(text(App().GetApplicationFile()), self.string());
  EXPECT_EQ(text(App().GetModuleFolder()), folder);
  EXPECT_EQ(text(App().GetApplicationFolder()), folder);
}

}  // namespace window_test
