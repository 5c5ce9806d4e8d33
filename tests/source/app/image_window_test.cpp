// The image window and its pane on the test desk: the window fitted into
// the main window's MDI client, the zoom panel following the pane, the
// zoom menu, buttons and keys, refitting on resize while fitting in view,
// maximising within the client, the colour map strip, fast and
// full-quality drawing, and closing.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "image_fixture.h"
#include "ormund/controls/frames/CFramePane.h"
#include "ormund/lists/scroller/CScroller.h"
#include "ormund/lists/zoom/CZoomPanel.h"
#include "ormund/windows/controls/CIconButton.h"
#include "ormund/windows/messages/CKeyboardMessage.h"
#include "ormund/windows/messages/CMessage.h"
#include "platform/ui/menu_bar.h"
#include "platform/ui/testing/desk.h"
#include "platform/ui/window_paint.h"
#include "platform/ui/windows.h"
#include "source/app/PImagePane.h"
#include "source/app/PImageWindow.h"
#include "source/app/PZoomMenu.h"
#include "source/app/RecipeEditorWindow.h"
#include "source/app/TWCommands.h"
#include "source/app/TWGrangerPane.h"
#include "source/tw_utils.h"
#include "tests/outside_data.h"

namespace image_window_test {

using image_fixture::Fixture;
using image_fixture::WriteFixture;
using Ormund::CRect;
using Project::PImageDocument;
using Project::PImagePane;
using Project::PImageWindow;

class ImageWindowTest : public image_fixture::ImageAppTest {
 protected:
  // The zoom-menu command of an entry index.
  static Ormund::CObjID ZoomEntry(uint32_t index) {
    return Ormund::CObjID::FromNumber(
        Project::Commands().firstZoomCommand.GetNumber() + index);
  }
  // The window's frame in the MDI client and the client's size.
  CRect FrameInClient(PImageWindow& window) {
    return window.GetFrameRectInParent();
  }
  CRect ClientArea(PImageWindow& window) {
    platform::Rect r;
    EXPECT_TRUE(platform::GetClientRect(window.GetMDIClientHandle(), &r));
    return CRect(r.left, r.top, r.right, r.bottom);
  }
  // The window's own key handling, as for the active window.
  bool Key(PImageWindow& window, uint32_t vk, uint32_t modifiers) {
    if (!window.IsActive()) {
      window.Select();
      harness.Pump();
    }
    Ormund::CKeyboardMessage message(platform::kWmKeyDown, vk, 0, false);
    message.SetModifiers(Ormund::CModifierKeys(modifiers));
    return window.DoKey(&message);
  }
  // Makes the window's client this size and lets it settle.
  void Resize(PImageWindow& window, int32_t width, int32_t height) {
    const CRect frame = FrameInClient(window);
    window.SetFrameRect(
        CRect(frame.left, frame.top, frame.left + width, frame.top + height));
    harness.Pump();
  }
  PImageWindow& OpenPlain(uint32_t rows = 64, uint32_t cols = 96) {
    EXPECT_TRUE(folder.ok());
    PImageDocument* document =
        Open(WriteFixture(folder, Fixture::kPlain, false, rows, cols));
    return *document->GetImageWindow();
  }
};

TEST_F(ImageWindowTest, TheChartFillsTheClientAndFitsWithThreePixelsFree) {
  const std::string path = ChartPath();
  if (path.empty()) TW_SKIP_OR_FAIL_IN_CI("no " + twtest::CameraDngPath());
  PImageDocument* document = Open(path);
  PImageWindow* window = document->GetImageWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->IsMDIDocument());
  EXPECT_TRUE(window->IsShown());
  EXPECT_EQ(App().FrontImageWindow(), window);
  EXPECT_EQ(window->GetTitle().ToStdString(),
            document->WindowTitle().ToStdString());

  CRect client = ClientArea(*window);
  client.InsetByMargins(CRect(2, 2, 2, 2));
  EXPECT_EQ(FrameInClient(*window), client);

  // The image is level 1 of the negative, fitted with 3 pixels free.
  PImagePane* pane = window->GetImagePane();
  const dng_rect_int32 level1 = document->Negative()->LevelBounds(1);
  EXPECT_EQ(pane->GetImageRect(), CRect(0, 0, level1.W(), level1.H()));
  // The visible area is the view's bounds, the image its content.
  const CRect frame = pane->GetBounds();
  const CRect bounds = pane->GetContentRect();
  const int32_t freeX = frame.Width() - bounds.Width();
  const int32_t freeY = frame.Height() - bounds.Height();
  EXPECT_TRUE((freeX >= 6 && freeX <= 8) || (freeY >= 6 && freeY <= 8))
      << freeX << " " << freeY;
  EXPECT_GE(std::min(freeX, freeY), 6);

  // The panel shows the fitted zoom; between the limits both buttons work.
  Ormund::CZoomPanel* panel = window->GetZoomPanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->GetScale(), pane->GetZoom());
  EXPECT_EQ(panel->GetMenu(), App().ZoomMenu());
  EXPECT_TRUE(panel->GetIncButton()->IsViewEnabled());
  EXPECT_TRUE(panel->GetDecButton()->IsViewEnabled());
  window->DoZoomMenu(ZoomEntry(14));  // 1600%, the maximum
  EXPECT_EQ(pane->GetZoom(), pane->GetMaxZoom());
  EXPECT_FALSE(panel->GetIncButton()->IsViewEnabled());
  EXPECT_TRUE(panel->GetDecButton()->IsViewEnabled());
  EXPECT_EQ(panel->GetScale(), pane->GetMaxZoom());
  pane->SetZoom(pane->GetMinZoom(), nullptr);
  EXPECT_TRUE(panel->GetIncButton()->IsViewEnabled());
  EXPECT_FALSE(panel->GetDecButton()->IsViewEnabled());
}

TEST_F(ImageWindowTest, ARotatedImageGivesThePaneItsLevelOneSizeExchanged) {
  ASSERT_TRUE(folder.ok());
  PImageDocument* document = Open(WriteFixture(folder, Fixture::kRotated));
  const dng_rect_int32 level1 = document->Negative()->LevelBounds(1);
  EXPECT_EQ(document->GetImageWindow()->GetImagePane()->GetImageRect(),
            CRect(0, 0, level1.H(), level1.W()));
}

TEST_F(ImageWindowTest, ZoomMenuEntriesSetTheirExactFactors) {
  PImageWindow& window = OpenPlain();
  PImagePane& pane = *window.GetImagePane();
  const struct {
    uint32_t entry;
    double zoom;
  } kCases[] = {{3, 1.0 / 3.0}, {5, 2.0 / 3.0}, {0, 0.0625}, {6, 1.0},
                {9, 4.0},       {15, 1.0},      {12, 10.0}};
  for (const auto& c : kCases) {
    window.SetFitInView(true);
    window.DoZoomMenu(ZoomEntry(c.entry));
    EXPECT_EQ(pane.GetZoom(), c.zoom) << c.entry;
    EXPECT_FALSE(window.IsFitInView()) << c.entry;
  }
  // 100% and Actual Pixels leave print size alone.
  pane.SetPrintSize(true);
  window.DoZoomMenu(ZoomEntry(15));
  EXPECT_EQ(pane.GetZoom(), 1.0);
  EXPECT_TRUE(pane.IsPrintSize());
  window.DoZoomMenu(ZoomEntry(6));
  EXPECT_TRUE(pane.IsPrintSize());
}

TEST_F(ImageWindowTest, ALevelAboveTheMaximumSetsTheMaximum) {
  PImageWindow& window = OpenPlain();
  PImagePane& pane = *window.GetImagePane();
  // A wide image may not grow past 32000 pixels: its maximum is 8.
  window.SetImageSize(4000, 3000);
  pane.UpdateZoomLimits();
  ASSERT_EQ(pane.GetMaxZoom(), 8.0);
  window.DoZoomMenu(ZoomEntry(14));  // 1600%
  EXPECT_EQ(pane.GetZoom(), 8.0);
}

TEST_F(ImageWindowTest, RefittingFollowsResizesUntilAnotherZoomIsChosen) {
  PImageWindow& window = OpenPlain(600, 900);
  PImagePane& pane = *window.GetImagePane();
  ASSERT_TRUE(window.IsFitInView());
  const double fitted = pane.GetZoom();

  // The image (450 pixels wide at 100 %) shrinks with the window.
  Resize(window, 300, 250);
  EXPECT_LT(pane.GetZoom(), fitted);
  EXPECT_LT(pane.GetZoom(), 1.0);
  // A larger window enlarges the image, but never past 100 %.
  Resize(window, 3000, 2400);
  EXPECT_EQ(pane.GetZoom(), 1.0);
  Resize(window, 300, 250);
  const double small = pane.GetZoom();

  // A button, a key or any other entry ends refitting.
  struct Step {
    const char* what;
    std::function<void()> run;
  };
  const Step steps[] = {
      {"button",
       [&] {
         Ormund::CCommandMessage message(
             Ormund::CObjID("Ormund/ZoomPanel/IncButton"));
         EXPECT_TRUE(window.DoCommand(&message));
       }},
      {"key", [&] { EXPECT_TRUE(Key(window, 0xBD, Ormund::kModControl)); }},
      {"Fit on Screen", [&] { window.DoZoomMenu(ZoomEntry(17)); }},
  };
  for (const Step& step : steps) {
    window.DoZoomMenu(ZoomEntry(16));  // Fit in View
    Resize(window, 300, 250);
    EXPECT_TRUE(window.IsFitInView()) << step.what;
    EXPECT_EQ(pane.GetZoom(), small) << step.what;
    step.run();
    EXPECT_FALSE(window.IsFitInView()) << step.what;
    const double zoom = pane.GetZoom();
    Resize(window, 500, 420);
    EXPECT_EQ(pane.GetZoom(), zoom) << step.what;
  }
}

TEST_F(ImageWindowTest, ControlWithPlusOrMinusZoomsOneStepOtherKeysPassOn) {
  PImageWindow& window = OpenPlain();
  PImagePane& pane = *window.GetImagePane();
  window.DoZoomMenu(ZoomEntry(6));  // 100%
  const struct {
    uint32_t vk;
    uint32_t modifiers;
    bool handled;
    double zoom;
  } kCases[] = {
      {0xBB, Ormund::kModControl, true, 2.0},  // main "="
      {0x6B, Ormund::kModControl, true, 3.0},  // keypad plus
      {0xBD, Ormund::kModControl, true, 2.0},  // main minus
      {0x6D, Ormund::kModControl, true, 1.0},  // keypad minus
      {0xBB, 0, false, 1.0},                   // no Control
      {0xBD, Ormund::kModControl | Ormund::kModShift, false, 1.0},
      // "+" as the US layout types it, Shift with "=": the menu's Ctrl++.
      {0xBB, Ormund::kModControl | Ormund::kModShift, true, 2.0},
  };
  for (const auto& c : kCases) {
    window.SetFitInView(true);
    EXPECT_EQ(Key(window, c.vk, c.modifiers), c.handled) << c.vk;
    EXPECT_EQ(pane.GetZoom(), c.zoom) << c.vk;
    EXPECT_EQ(window.IsFitInView(), !c.handled) << c.vk;
  }
  // A hidden window leaves its keys to the window's own handling.
  const double shownZoom = pane.GetZoom();
  window.Hide();
  Ormund::CKeyboardMessage message(platform::kWmKeyDown, 0xBB, 0, false);
  message.SetModifiers(Ormund::CModifierKeys(Ormund::kModControl));
  EXPECT_FALSE(window.DoKey(&message));
  EXPECT_EQ(pane.GetZoom(), shownZoom);
}

TEST_F(ImageWindowTest, TheMapTakesAHundredAndTwentyPixelsWhileShown) {
  PImageWindow& window = OpenPlain();
  Project::TWGrangerPane* map = window.GetColorMapPane();
  ASSERT_NE(map, nullptr);
  // Off, the strip takes no room.
  EXPECT_EQ(map->GetFrame().Height(), 0);
  auto* scroller = dynamic_cast<Ormund::CScroller*>(window.FindSubViewByID(
      Ormund::CObjID("Project/ImageWindow/ImageScroller"), true));
  ASSERT_NE(scroller, nullptr);
  const CRect before = scroller->GetFrame();

  App().SetShowMap(true);
  EXPECT_TRUE(map->IsShown());
  EXPECT_EQ(map->GetFrame().Width(), 480);
  EXPECT_EQ(map->GetFrame().Height(), 120);
  EXPECT_EQ(scroller->GetFrame().top, before.top + 120);
  App().SetShowMap(false);
  EXPECT_FALSE(map->IsShown());
  EXPECT_EQ(scroller->GetFrame(), before);
}

TEST(GrangerMapTest, TheTableTurnsHuesAndHoldsSaturation) {
  int32_t r = 0, g = 0, b = 0;
  int32_t er = 0, eg = 0, eb = 0;
  // Without a table: the plain colour at 80 %.
  Project::TWGrangerPane::MapColor(120, 50, nullptr, r, g, b);
  Project::HsvPercentToRgb255(120, 50, 80, er, eg, eb);
  EXPECT_EQ(std::vector<int32_t>({r, g, b}),
            std::vector<int32_t>({er, eg, eb}));

  std::vector<Project::TableEntry> table(
      Project::Recipe::kHueSteps * Project::Recipe::kSatSteps,
      Project::TableEntry{0, 1, 1});
  auto at = [&](int32_t hue, int32_t sat) -> Project::TableEntry& {
    return table[size_t(sat) * Project::Recipe::kHueSteps + size_t(hue)];
  };
  at(5, 40) = {-10, 1, 1};
  Project::TWGrangerPane::MapColor(5, 40, table.data(), r, g, b);
  Project::HsvPercentToRgb255(355, 40, 80, er, eg, eb);
  EXPECT_EQ(std::vector<int32_t>({r, g, b}),
            std::vector<int32_t>({er, eg, eb}));

  at(200, 60) = {0, 3, 1.5f};
  Project::TWGrangerPane::MapColor(200, 60, table.data(), r, g, b);
  Project::HsvPercentToRgb255(200, 100, 100, er, eg, eb);
  EXPECT_EQ(std::vector<int32_t>({r, g, b}),
            std::vector<int32_t>({er, eg, eb}));

  // Past the table's edge (a pane over 720 x 200): its last entry serves.
  at(359, 99) = {1, 1, 1};
  Project::TWGrangerPane::MapColor(360, 100, table.data(), r, g, b);
  Project::HsvPercentToRgb255(1, 100, 80, er, eg, eb);
  EXPECT_EQ(std::vector<int32_t>({r, g, b}),
            std::vector<int32_t>({er, eg, eb}));
}

TEST_F(ImageWindowTest, FastRedrawRendersAQuarterThenFullQualityASecondLater) {
  PImageWindow& window = OpenPlain(600, 900);
  PImagePane& pane = *window.GetImagePane();
  ASSERT_TRUE(harness.Command(Project::Commands().toggleFastRedraw));
  ASSERT_TRUE(App().FastRedraw());

  pane.Redraw(true);
  ASSERT_TRUE(pane.LastRender());
  const PImagePane::RenderRecord fast = *pane.LastRender();
  const CRect bounds = pane.GetContentRect();
  EXPECT_TRUE(fast.fast);
  EXPECT_TRUE(fast.half);
  EXPECT_EQ(fast.destination,
            dng_point_int32(bounds.Height() / 2, bounds.Width() / 2));
  EXPECT_TRUE(pane.IsFullRedrawPending());

  // A held primary button puts the full draw off to the next tick.
  pane.OnRefreshTimer(1e9);
  EXPECT_FALSE(pane.IsFullRedrawPending());
  ASSERT_TRUE(pane.LastRender());
  EXPECT_FALSE(pane.LastRender()->fast);
  EXPECT_FALSE(pane.LastRender()->half);
  EXPECT_EQ(pane.LastRender()->destination,
            dng_point_int32(bounds.Height(), bounds.Width()));
  EXPECT_LT(pane.LastRender()->level, fast.level);
}

TEST_F(ImageWindowTest, AScrolledViewNeverHalvesAndFullZoomReadsLevelZero) {
  PImageWindow& window = OpenPlain(600, 900);
  PImagePane& pane = *window.GetImagePane();
  window.DoZoomMenu(ZoomEntry(9));  // 400%: the view scrolls
  pane.Redraw(true);
  ASSERT_TRUE(pane.LastRender());
  EXPECT_EQ(pane.LastRender()->level, 0u);

  ASSERT_TRUE(harness.Command(Project::Commands().toggleFastRedraw));
  pane.ScrollBy(40, 30, true, false);
  pane.Redraw(true);
  ASSERT_TRUE(pane.LastRender());
  EXPECT_TRUE(pane.LastRender()->fast);
  EXPECT_FALSE(pane.LastRender()->half);
  EXPECT_GT(pane.LastRender()->level, 0u);
}

// An engine error while drawing is reported once, not on every paint; the
// pane shows its background until the settings change.
TEST_F(ImageWindowTest, ARenderThatFailsIsReportedOnceUntilTheSettingsChange) {
  PImageWindow& window = OpenPlain();
  PImagePane& pane = *window.GetImagePane();
  PImageDocument& document = *window.GetDocument();
  pane.Redraw(true);
  ASSERT_TRUE(pane.LastRender());
  const size_t before = harness.AlertLog().size();
  // Without its profiles the negative cannot be rendered. One Error box
  // for three paints: a second box would find no answer and fail.
  document.negative->ClearProfiles();
  harness.Desk().Dialogs().QueueBox(1);
  for (int i = 0; i < 3; ++i) {
    pane.Redraw(true);
    harness.Pump();
  }
  auto log = harness.AlertLog();
  ASSERT_EQ(log.size(), before + 1);
  EXPECT_TRUE(log.back().native);
  harness.Desk().Dialogs().QueueBox(1);
  document.params.fAdjust.SetCustomWhiteBalance(dng_chroma_xy(0.31, 0.33));
  pane.Redraw(true);
  harness.Pump();
  EXPECT_EQ(harness.AlertLog().size(), before + 2);
}

TEST_F(ImageWindowTest, AffectedColoursShowOnlyWithAnEditToShow) {
  PImageWindow& window = OpenPlain(300, 450);
  PImagePane& pane = *window.GetImagePane();
  const Ormund::CRect content = pane.GetContentRect();
  const Ormund::CPoint centre = pane.LocalToContext(Ormund::CPoint(
      (content.left + content.right) / 2, (content.top + content.bottom) / 2));
  auto pixel = [&] {
    pane.Redraw(true);
    harness.Pump();
    return harness.Desk().Pixel(window.GetHandle(), centre.x, centre.y);
  };
  const uint32_t plain = pixel();
  ASSERT_TRUE(harness.Command(Project::Commands().showAffectedColors));
  EXPECT_FALSE(App().ShowsAffectedColors());
  EXPECT_EQ(pixel(), plain);
  // An edit far from every colour of the image greys it to a quarter.
  Recipe().AddColorEdit(240, 100, 0, 0, 0, true);
  ASSERT_TRUE(App().ShowsAffectedColors());
  EXPECT_NE(pixel(), plain);
}

// A paint the window system asks for (an uncovered part) shows what the
// pane last rendered, unless the settings changed since: then it renders.
TEST_F(ImageWindowTest, APaintShowsTheLastRenderUntilTheSettingsChange) {
  PImageWindow& window = OpenPlain(300, 450);
  PImagePane& pane = *window.GetImagePane();
  const Ormund::CRect content = pane.GetContentRect();
  const Ormund::CPoint centre = pane.LocalToContext(Ormund::CPoint(
      (content.left + content.right) / 2, (content.top + content.bottom) / 2));
  auto paint = [&](const platform::Rect* part) {
    EXPECT_TRUE(platform::InvalidateRect(window.GetHandle(), part, false));
    EXPECT_TRUE(platform::UpdateWindow(window.GetHandle()));
    harness.Pump();
    return harness.Desk().Pixel(window.GetHandle(), centre.x, centre.y);
  };
  pane.Redraw(true);
  harness.Pump();
  const uint32_t before =
      harness.Desk().Pixel(window.GetHandle(), centre.x, centre.y);
  const platform::Rect around{centre.x - 5, centre.y - 5, centre.x + 5,
                              centre.y + 5};
  EXPECT_EQ(paint(&around), before);
  EXPECT_EQ(paint(nullptr), before);

  PImageDocument& document = *window.GetDocument();
  document.params.fAdjust.SetCustomWhiteBalance(dng_chroma_xy(0.25, 0.40));
  const uint32_t after = paint(&around);
  EXPECT_NE(after, before);
  EXPECT_EQ(paint(nullptr), after);
}

// Maximised from its caption, the image window shows whole in the main
// window's MDI client (beside the editor, inside the frame): its client
// area, scroll bars and zoom strip. The main window's bar then ends in its
// minimise, restore and close buttons, there only while it is maximised;
// restore brings back its old place and size.
TEST_F(ImageWindowTest, AMaximisedWindowShowsWholeAndTheBarHasItsButtons) {
  PImageWindow& window = OpenPlain();
  Project::RecipeEditorWindow& editor = *App().EditorWindow();
  const platform::WindowHandle frame = editor.GetHandle();
  const platform::WindowHandle image = window.GetHandle();
  const auto onScreen = [](platform::WindowHandle h) {
    platform::Rect r;
    EXPECT_TRUE(platform::GetClientRect(h, &r));
    platform::Point origin{0, 0};
    EXPECT_TRUE(platform::ClientToScreen(h, &origin));
    return CRect(origin.x, origin.y, origin.x + r.right, origin.y + r.bottom);
  };
  const auto viewOnScreen = [](Ormund::CView* view) {
    EXPECT_NE(view, nullptr);
    return view ? view->LocalRectToScreen(view->GetBounds()) : CRect();
  };
  const auto inside = [](const CRect& part, const CRect& area) {
    return part.left >= area.left && part.top >= area.top &&
           part.right <= area.right && part.bottom <= area.bottom;
  };
  const auto noButtons = [&] {
    const platform::MenuBarDocumentButtons b =
        platform::GetMenuBarDocumentButtons(frame);
    return b.minimize.IsEmpty() && b.restore.IsEmpty() && b.close.IsEmpty();
  };
  const auto click = [&](platform::WindowHandle h, const platform::Rect& r) {
    platform::Rect w;
    ASSERT_TRUE(platform::GetWindowRect(h, &w));
    harness.Desk().Advance(1000);  // no double click with the last one
    harness.Desk().RunScript(platform::testing::InputScript().ClickAt(
        w.left + r.left + r.Width() / 2, w.top + r.top + r.Height() / 2));
    harness.Pump();
  };
  // The image window's own maximise button, found along its caption.
  const auto maximise = [&] {
    platform::Rect w;
    ASSERT_TRUE(platform::GetWindowRect(image, &w));
    const int32_t y = w.top + 10;
    int32_t x = w.right;
    while (x > w.left &&
           platform::SendMessageW(image, platform::kWmNcHitTest, 0,
                                  platform::PointToLParam({x, y})) !=
               platform::kHtMaxButton)
      --x;
    ASSERT_GT(x, w.left) << "no maximise button";
    click(image, platform::Rect{x - w.left - 10, y - w.top - 1, x - w.left,
                                y - w.top + 1});
    ASSERT_TRUE(platform::IsZoomed(image));
  };

  const CRect before = FrameInClient(window);
  EXPECT_TRUE(noButtons());
  ASSERT_NO_FATAL_FAILURE(maximise());
  EXPECT_TRUE(window.IsMaximized());
  const CRect mdi = onScreen(window.GetMDIClientHandle());
  EXPECT_TRUE(inside(mdi, onScreen(frame))) << "the client lies in the frame";
  EXPECT_LE(mdi.right, viewOnScreen(editor.TabFrame()).left)
      << "the client lies beside the editor";
  EXPECT_EQ(onScreen(image), mdi);
  const CRect scroller = viewOnScreen(window.FindSubViewByID(
      Ormund::CObjID("Project/ImageWindow/ImageScroller"), true));
  const CRect strip = viewOnScreen(window.GetZoomPanel());
  EXPECT_TRUE(inside(scroller, mdi));
  EXPECT_TRUE(inside(strip, mdi));
  EXPECT_EQ(scroller.right, mdi.right) << "the vertical scroll bar shows";
  EXPECT_EQ(strip.bottom, mdi.bottom) << "the bottom edge shows";

  const platform::MenuBarDocumentButtons buttons =
      platform::GetMenuBarDocumentButtons(frame);
  ASSERT_FALSE(noButtons());
  const std::vector<platform::Rect> titles = platform::MenuBarItemRects(frame);
  ASSERT_FALSE(titles.empty());
  EXPECT_GT(buttons.minimize.left, titles.back().right);
  EXPECT_LT(buttons.minimize.right, buttons.close.right);

  // Restore: the old place and size.
  click(frame, buttons.restore);
  EXPECT_FALSE(platform::IsZoomed(image));
  EXPECT_FALSE(window.IsMaximized());
  EXPECT_EQ(FrameInClient(window), before);
  EXPECT_TRUE(noButtons());

  // Minimise.
  ASSERT_NO_FATAL_FAILURE(maximise());
  click(frame, buttons.minimize);
  EXPECT_TRUE(platform::IsIconic(image));
  EXPECT_TRUE(window.IsMinimized());
  EXPECT_TRUE(noButtons());

  // Close: the document goes.
  (void)platform::ShowWindow(image, platform::kSwShowMaximized);
  harness.Pump();
  ASSERT_FALSE(noButtons());
  Recording().closed.clear();
  click(frame, buttons.close);
  EXPECT_EQ(Recording().closed,
            std::vector<std::string>{"fixture.dng  - Fixture Camera"});
  EXPECT_FALSE(App().HasImageDocuments());
  EXPECT_TRUE(noButtons());
}

TEST_F(ImageWindowTest, ClosingTheProgramClosesTheImagesLastFirst) {
  ASSERT_TRUE(folder.ok());
  const std::string first = WriteFixture(folder, Fixture::kPlain);
  const std::string second = folder / "second.dng";
  std::filesystem::copy_file(first, second);
  (void)Open(first);
  (void)Open(second);
  ASSERT_EQ(App().ImageDocuments().size(), 2u);
  Recording().closed.clear();
  harness.Quit();
  EXPECT_EQ(
      Recording().closed,
      (std::vector<std::string>{"second.dng  - Fixture Camera",
                                "fixture.dng  - Fixture Camera", "editor"}));
  EXPECT_FALSE(App().HasImageDocuments());
}

}  // namespace image_window_test
