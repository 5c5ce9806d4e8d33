// The MDI client: documents made under it become active in turn, a click or
// Ctrl+F6 switches between them, Ctrl+F4 closes the active one, a maximised
// document fills the client (whatever larger size it asks for), names itself
// in the frame's title and puts its minimise, restore and close buttons at
// the end of the frame's bar, and the active document's caption is drawn
// active inside the client.
#include "platform/ui/mdi.h"

#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "font_test_support.h"
#include "platform/ui/blit.h"
#include "platform/ui/menu_bar.h"
#include "platform/ui/popup_menu.h"
#include "platform/ui/system_metrics.h"
#include "platform/ui/window_paint.h"
#include "window_test_support.h"

namespace mdi_test {

using namespace platform;
using platform::testing::InputScript;
using twtest::Log;

WindowHandle g_client;  // the client the frame and key hooks work with

LResult FrameProc(WindowHandle h, uint32_t m, WParam wp, LParam lp) {
  Log().entries.push_back({h, m, wp, lp, false});
  return DefFrameProcW(h, g_client, m, wp, lp);
}

// A document's procedure, with the event loop's MDI key translation done
// where the keys arrive.
LResult DocumentProc(WindowHandle h, uint32_t m, WParam wp, LParam lp) {
  Log().entries.push_back({h, m, wp, lp, false});
  if (Log().answer)
    if (auto r = Log().answer(h, m, wp, lp)) return *r;
  if ((m == kWmKeyDown || m == kWmSysKeyDown) && g_client) {
    Msg msg;
    msg.hwnd = h;
    msg.message = m;
    msg.wParam = wp;
    msg.lParam = lp;
    if (TranslateMDISysAccel(g_client, msg)) return 0;
  }
  return DefMDIChildProcW(h, m, wp, lp);
}

class MdiTest : public twtest::DeskTest {
 protected:
  void SetUp() override {
    DeskTest::SetUp();
    WindowClass frame;
    frame.className = u"TestFrame";
    frame.proc = FrameProc;
    ASSERT_NE(RegisterClassW(frame), 0);
    WindowClass doc;
    doc.className = u"TestDocument";
    doc.proc = DocumentProc;
    doc.background = HandleCast<HandleKind::kBrush>(GetStockObject(StockObject::kWhiteBrush));
    ASSERT_NE(RegisterClassW(doc), 0);
    frame_ = CreateWindowExW(0, u"TestFrame", u"Frame", kWsOverlappedWindow | kWsVisible, 100, 100,
                             600, 400, WindowHandle{}, 0, nullptr, nullptr);
    ASSERT_TRUE(frame_);
    ClientCreateStruct ccs;
    ccs.idFirstChild = 100;
    Rect r;
    GetClientRect(frame_, &r);
    g_client = CreateWindowExW(
        0, u"MdiClient", u"", kWsChild | kWsVisible | kWsClipChildren | kWsClipSiblings, 0, 0,
        int32_t(r.Width()), int32_t(r.Height()), frame_, 0x4D6D6469, nullptr, &ccs);
    ASSERT_TRUE(g_client);
    ASSERT_TRUE(IsMdiClient(g_client));
  }
  void TearDown() override {
    if (IsWindow(frame_)) DestroyWindow(frame_);
    g_client = WindowHandle{};
    DeskTest::TearDown();
  }

  WindowHandle Document(std::u16string_view title, int32_t x, int32_t y, uint32_t extra = 0) {
    return CreateWindowExW(kWsExMdiChild, u"TestDocument", title,
                           kWsChild | kWsVisible | kWsClipSiblings | kWsOverlappedWindow | extra, x,
                           y, 250, 180, g_client, 0, nullptr, nullptr);
  }
  static WindowHandle ActiveDocument(bool* maximized = nullptr) {
    return WindowFromParam(
        uintptr_t(SendMessageW(g_client, kWmMdiGetActive, 0, reinterpret_cast<LParam>(maximized))));
  }
  // The MDI activations a window heard: (deactivated, activated) pairs.
  static std::vector<std::pair<WindowHandle, WindowHandle>> Activations(WindowHandle w) {
    std::vector<std::pair<WindowHandle, WindowHandle>> out;
    for (const auto& e : Log().Of(kWmMdiActivate))
      if (e.window == w)
        out.emplace_back(WindowFromParam(uintptr_t(e.wParam)),
                         WindowFromParam(uintptr_t(e.lParam)));
    return out;
  }
  // The colour of a caption's middle, as the screen shows it.
  uint32_t CaptionPixel(WindowHandle w) {
    Rect r;
    GetWindowRect(w, &r);
    const Rect in = NonClientInsets(kWsOverlappedWindow, kWsExMdiChild);
    return desk().ScreenPixel(r.left + int32_t(r.Width()) / 2, r.top + in.left + 2);
  }

  WindowHandle frame_;
};

TEST_F(MdiTest, NewDocumentsBecomeActiveAndTheOldOnesHearIt) {
  SetWindowLongPtrW(g_client, kGwlpUserData, 1234);  // the framework keeps its pane here
  const WindowHandle a = Document(u"A", 10, 10);
  ASSERT_TRUE(a);
  EXPECT_EQ(ActiveDocument(), a);
  EXPECT_EQ(Activations(a), (std::vector<std::pair<WindowHandle, WindowHandle>>{{{}, a}}));
  EXPECT_EQ(GetFocus(), a);
  Log().entries.clear();
  const WindowHandle b = Document(u"B", 60, 40);
  EXPECT_EQ(ActiveDocument(), b);
  EXPECT_EQ(Activations(a), (std::vector<std::pair<WindowHandle, WindowHandle>>{{a, b}}));
  EXPECT_EQ(Activations(b), (std::vector<std::pair<WindowHandle, WindowHandle>>{{a, b}}));
  EXPECT_EQ(GetFocus(), b);
  EXPECT_EQ(GetWindow(g_client, kGwChild), b);  // on top
  EXPECT_EQ(GetWindowLongPtrW(g_client, kGwlpUserData), 1234);

  // The captions are drawn inside the client, the active one active.
  desk().PumpUntilIdle();
  EXPECT_EQ(CaptionPixel(b), ColorRefToPixel(GetSysColor(kColorActiveCaption)));
  EXPECT_EQ(CaptionPixel(a), ColorRefToPixel(GetSysColor(kColorInactiveCaption)));
  // Another window taken active leaves no active caption in the frame.
  const WindowHandle other = MakeWindow(800, 600, 200, 150);
  desk().PumpUntilIdle();
  EXPECT_EQ(CaptionPixel(b), ColorRefToPixel(GetSysColor(kColorInactiveCaption)));
  SetActiveWindow(frame_);
  desk().PumpUntilIdle();
  EXPECT_EQ(CaptionPixel(b), ColorRefToPixel(GetSysColor(kColorActiveCaption)));
  DestroyWindow(other);

  // Destroying the active document hands activation to the next one.
  Log().entries.clear();
  SendMessageW(g_client, kWmMdiDestroy, WParam(HandleToParam(b)), 0);
  EXPECT_FALSE(IsWindow(b));
  EXPECT_EQ(ActiveDocument(), a);
  EXPECT_EQ(Activations(a), (std::vector<std::pair<WindowHandle, WindowHandle>>{{{}, a}}));
  DestroyWindow(a);
  EXPECT_EQ(ActiveDocument(), WindowHandle{});
}

TEST_F(MdiTest, AClickOrCtrlF6SwitchesDocuments) {
  const WindowHandle a = Document(u"A", 10, 10);
  const WindowHandle b = Document(u"B", 150, 120);
  const WindowHandle c = Document(u"C", 300, 10);
  ASSERT_EQ(ActiveDocument(), c);
  // A click on the visible part of A.
  Point p{20, 60};
  ClientToScreen(g_client, &p);
  desk().RunScript(InputScript().ClickAt(p.x, p.y));
  EXPECT_EQ(ActiveDocument(), a);
  EXPECT_EQ(GetWindow(g_client, kGwChild), a);
  EXPECT_EQ(GetFocus(), a);
  // Ctrl+F6 goes round every document; Ctrl+Shift+F6 back.
  std::vector<WindowHandle> seen;
  for (int i = 0; i < 3; ++i) {
    desk().RunScript(InputScript().Chord({kVkControl, kVkF6}));
    seen.push_back(ActiveDocument());
  }
  EXPECT_EQ(seen, (std::vector<WindowHandle>{c, b, a}));
  desk().RunScript(InputScript().Chord({kVkControl, kVkShift, kVkF6}));
  EXPECT_NE(ActiveDocument(), a);
  EXPECT_EQ(GetFocus(), ActiveDocument());
}

TEST_F(MdiTest, CtrlF4ClosesTheActiveDocument) {
  const WindowHandle a = Document(u"A", 10, 10);
  const WindowHandle b = Document(u"B", 60, 40);
  Log().entries.clear();
  desk().RunScript(InputScript().Chord({kVkControl, kVkF4}));
  std::vector<WindowHandle> closed;
  for (const auto& e : Log().Of(kWmSysCommand))
    if (e.wParam == kScClose) closed.push_back(e.window);
  EXPECT_EQ(closed, std::vector<WindowHandle>{b});
  EXPECT_FALSE(IsWindow(b));
  EXPECT_EQ(ActiveDocument(), a);
  EXPECT_TRUE(IsWindow(a));
}

// A maximised document's client area is the MDI client's, at its place.
void ExpectFillsTheClient(WindowHandle doc) {
  Rect clientArea, docArea;
  GetClientRect(g_client, &clientArea);
  GetClientRect(doc, &docArea);
  EXPECT_EQ(docArea, clientArea);
  Point docOrigin{0, 0}, clientOrigin{0, 0};
  ClientToScreen(doc, &docOrigin);
  ClientToScreen(g_client, &clientOrigin);
  EXPECT_EQ(docOrigin, clientOrigin);
}

TEST_F(MdiTest, AMaximisedDocumentFillsTheClientAndNamesItselfInTheTitle) {
  const WindowHandle a = Document(u"Doc A", 10, 10);
  SendMessageW(g_client, kWmMdiMaximize, WParam(HandleToParam(a)), 0);
  bool maximized = false;
  EXPECT_EQ(ActiveDocument(&maximized), a);
  EXPECT_TRUE(maximized);
  EXPECT_TRUE(IsZoomed(a));
  ExpectFillsTheClient(a);
  EXPECT_EQ(GetWindowTextW(frame_), u"Frame - [Doc A]");

  // A new document takes the maximised state over.
  const WindowHandle b = Document(u"Doc B", 60, 40);
  EXPECT_TRUE(IsZoomed(b));
  EXPECT_FALSE(IsZoomed(a));
  EXPECT_EQ(GetWindowTextW(frame_), u"Frame - [Doc B]");
  SetWindowTextW(b, u"Renamed");
  EXPECT_EQ(GetWindowTextW(frame_), u"Frame - [Renamed]");
  SetWindowTextW(frame_, u"App");
  EXPECT_EQ(GetWindowTextW(frame_), u"App - [Renamed]");

  // The client's new size reaches the maximised document.
  MoveWindow(frame_, 100, 100, 700, 500, true);
  ExpectFillsTheClient(b);

  // When it goes, the next one shows maximised; restoring gives the title back.
  SendMessageW(g_client, kWmMdiDestroy, WParam(HandleToParam(b)), 0);
  EXPECT_EQ(ActiveDocument(&maximized), a);
  EXPECT_TRUE(maximized);
  EXPECT_EQ(GetWindowTextW(frame_), u"App - [Doc A]");
  SendMessageW(g_client, kWmMdiRestore, WParam(HandleToParam(a)), 0);
  EXPECT_FALSE(IsZoomed(a));
  EXPECT_EQ(GetWindowTextW(frame_), u"App");
  SendMessageW(g_client, kWmMdiMaximize, WParam(HandleToParam(a)), 0);
  DestroyWindow(a);
  EXPECT_EQ(GetWindowTextW(frame_), u"App");
}

TEST_F(MdiTest, TheFrameSizesTheClientAndMdiCreateMakesNumberedDocuments) {
  MoveWindow(g_client, 0, 0, 10, 10, true);
  SendMessageW(frame_, kWmSize, kSizeRestored, 0);
  Rect frameArea, clientArea;
  GetClientRect(frame_, &frameArea);
  GetClientRect(g_client, &clientArea);
  EXPECT_EQ(clientArea, frameArea);

  MdiCreateStruct mc;
  mc.className = u"TestDocument";
  mc.title = u"Made";
  mc.x = mc.y = mc.cx = mc.cy = kCwUseDefault;
  const WindowHandle first = WindowFromParam(
      uintptr_t(SendMessageW(g_client, kWmMdiCreate, 0, reinterpret_cast<LParam>(&mc))));
  const WindowHandle second = WindowFromParam(
      uintptr_t(SendMessageW(g_client, kWmMdiCreate, 0, reinterpret_cast<LParam>(&mc))));
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  EXPECT_EQ(GetWindowLongPtrW(first, kGwlpId), 100);
  EXPECT_EQ(GetWindowLongPtrW(second, kGwlpId), 101);
  EXPECT_TRUE(GetWindowLongPtrW(second, kGwlExStyle) & kWsExMdiChild);
  EXPECT_EQ(ActiveDocument(), second);
  EXPECT_EQ(GetWindowTextW(second), u"Made");
  // The frame's focus goes on to the active document.
  SetFocus(frame_);
  EXPECT_EQ(GetFocus(), second);
  // WM_CLOSE's default asks the client to destroy the document.
  SendMessageW(second, kWmClose, 0, 0);
  EXPECT_FALSE(IsWindow(second));
  EXPECT_EQ(ActiveDocument(), first);
}

}  // namespace mdi_test

namespace mdi_test {

using namespace platform;

TEST_F(MdiTest, AHiddenClientKeepsItsDocumentsActiveAndGoesWithThem) {
  ShowWindow(g_client, kSwHide);
  const WindowHandle a = Document(u"A", 10, 10);
  const WindowHandle b = Document(u"B", 30, 30);
  EXPECT_EQ(ActiveDocument(), b);
  SendMessageW(g_client, kWmMdiMaximize, WParam(HandleToParam(b)), 0);
  ShowWindow(g_client, kSwShow);
  EXPECT_EQ(GetWindowTextW(frame_), u"Frame - [B]");
  // The frame goes with its maximised document: nothing is handed on.
  Log().entries.clear();
  DestroyWindow(frame_);
  EXPECT_FALSE(IsWindow(a));
  EXPECT_TRUE(Log().Of(kWmMdiActivate).empty());
}

}  // namespace mdi_test

namespace mdi_test {

using namespace platform;
using twtest::Log;

TEST_F(MdiTest, TheActiveDocumentShowsOnTopOfTheOthers) {
  WindowHandle red;
  const BrushHandle redBrush = CreateSolidBrush(Rgb(255, 0, 0));
  Log().answer = [&](WindowHandle h, uint32_t m, WParam wp, LParam) -> std::optional<LResult> {
    if (h != red || m != kWmEraseBkgnd) return std::nullopt;
    FillRect(HandleFromParam<HandleKind::kDC>(wp), Rect{0, 0, 1000, 1000}, redBrush);
    return 1;
  };
  const WindowHandle a = Document(u"A", 10, 10);
  red = Document(u"B", 60, 40);
  desk().PumpUntilIdle();
  // A point in B's client area that A also covers.
  Point overlap{20, 20};
  ClientToScreen(red, &overlap);
  EXPECT_EQ(desk().ScreenPixel(overlap.x, overlap.y), 0xFF0000u);
  SendMessageW(g_client, kWmMdiActivate, WParam(HandleToParam(a)), 0);
  desk().PumpUntilIdle();
  EXPECT_EQ(desk().ScreenPixel(overlap.x, overlap.y), 0xFFFFFFu);
  SendMessageW(g_client, kWmMdiActivate, WParam(HandleToParam(red)), 0);
  desk().PumpUntilIdle();
  EXPECT_EQ(desk().ScreenPixel(overlap.x, overlap.y), 0xFF0000u);
  Log().answer = nullptr;
  DeleteObject(redBrush);
}

}  // namespace mdi_test

namespace mdi_test {

using namespace platform;

TEST_F(MdiTest, TheClientRepaintsItsBackgroundWithoutAnErase) {
  desk().PumpUntilIdle();
  const DcHandle dc = GetDC(g_client);
  FillRect(dc, Rect{0, 0, 50, 50},
           HandleCast<HandleKind::kBrush>(GetStockObject(StockObject::kBlackBrush)));
  ReleaseDC(g_client, dc);
  ASSERT_EQ(desk().Pixel(g_client, 5, 5), 0u);
  InvalidateRect(g_client, nullptr, false);
  UpdateWindow(g_client);
  EXPECT_EQ(desk().Pixel(g_client, 5, 5), ColorRefToPixel(GetSysColor(kColorAppWorkspace)));
}

}  // namespace mdi_test

namespace mdi_test {

using namespace platform;

// A minimised document's bar is too narrow for most titles: the title
// ends in "..." after as much of it as fits.
TEST_F(MdiTest, AMinimisedDocumentsTitleEndsInAnEllipsis) {
  TW_REQUIRE_DEJAVU();
  const std::u16string title = u"colorchart.dng";
  const WindowHandle doc = Document(title, 10, 10);
  desk().PumpUntilIdle();
  SendMessageW(doc, kWmSysCommand, kScMinimize, 0);
  desk().PumpUntilIdle();
  ASSERT_TRUE(IsIconic(doc));
  const int32_t room =
      twtest::CaptionTextRoom(kWsOverlappedWindow, kWsExMdiChild, GetSystemMetrics(kSmCxMinimized));
  ASSERT_GT(twtest::CaptionTextWidth(title), room);
  const size_t cut =
      twtest::CaptionCutWithEllipsis(desk(), doc, title, kWsOverlappedWindow, kWsExMdiChild);
  ASSERT_GT(cut, 3u) << "the bar reads as no cut title with dots";
  EXPECT_LE(twtest::CaptionTextWidth(title.substr(0, cut) + u"..."), room);
}

// A minimised document stays in the client as a caption bar along its
// bottom edge, drawn at once where the document was; its restore button
// and a double click on it bring the document back.
TEST_F(MdiTest, AMinimisedDocumentShowsAsACaptionBarThatRestoresIt) {
  const WindowHandle a = Document(u"Doc A", 10, 10);
  const WindowHandle b = Document(u"Doc B", 200, 100);
  desk().PumpUntilIdle();
  Rect bBefore;
  GetWindowRect(b, &bBefore);
  const uint32_t workspace = ColorRefToPixel(GetSysColor(kColorAppWorkspace));
  // A point of B's client area that A does not cover.
  Point inB{200, 100};
  ClientToScreen(b, &inB);
  ASSERT_EQ(desk().ScreenPixel(inB.x, inB.y), 0xFFFFFFu);

  // B's minimise button: the third from the right of its caption.
  const Rect in = NonClientInsets(kWsOverlappedWindow, kWsExMdiChild);
  const int32_t button = in.top - in.left;
  const auto captionButton = [&](WindowHandle w, int32_t fromRight) {
    Rect r;
    GetWindowRect(w, &r);
    return Point{r.right - in.left - button * fromRight + button / 2, r.top + in.left + button / 2};
  };
  const Point minimise = captionButton(b, 3);
  desk().RunScript(InputScript().ClickAt(minimise.x, minimise.y));
  ASSERT_TRUE(IsIconic(b));
  EXPECT_TRUE(IsWindowVisible(b));
  EXPECT_EQ(ActiveDocument(), a) << "the document still in view takes over";
  EXPECT_EQ(desk().ScreenPixel(inB.x, inB.y), workspace) << "the place it left is drawn";

  // The bar: full caption height, at the client's bottom-left corner.
  Rect bar, client;
  GetWindowRect(b, &bar);
  GetClientRect(g_client, &client);
  Point corner{0, int32_t(client.Height())};
  ClientToScreen(g_client, &corner);
  EXPECT_EQ(bar.left, corner.x);
  EXPECT_EQ(bar.bottom, corner.y);
  EXPECT_EQ(bar.Height(), in.top + in.bottom);
  EXPECT_EQ(bar.Width(), GetSystemMetrics(kSmCxMinimized));
  EXPECT_NE(desk().ScreenPixel(bar.left + bar.Width() / 2, bar.top + in.left + 2), workspace)
      << "the caption bar is drawn";
  EXPECT_EQ(WindowFromPoint(Point{bar.left + 20, bar.top + in.left + 2}), b);

  // A second one takes the next place to the right; the client's new
  // height keeps both at its bottom.
  SendMessageW(a, kWmSysCommand, kScMinimize, 0);
  Rect aBar;
  GetWindowRect(a, &aBar);
  EXPECT_EQ(aBar.left, bar.right);
  EXPECT_EQ(aBar.top, bar.top);
  MoveWindow(frame_, 100, 100, 640, 460, true);
  GetWindowRect(b, &bar);
  GetClientRect(g_client, &client);
  corner = Point{0, int32_t(client.Height())};
  ClientToScreen(g_client, &corner);
  EXPECT_EQ(bar.bottom, corner.y);

  // The restore button (where minimise was) brings B back where it was.
  desk().RunScript(InputScript().ClickAt(captionButton(b, 3).x, captionButton(b, 3).y));
  EXPECT_FALSE(IsIconic(b));
  Rect bAfter;
  GetWindowRect(b, &bAfter);
  EXPECT_EQ(bAfter.Width(), bBefore.Width());
  EXPECT_EQ(bAfter.Height(), bBefore.Height());

  // A double click on a bar's caption restores it too.
  GetWindowRect(a, &aBar);
  desk().RunScript(InputScript().MoveTo(aBar.left + 30, aBar.top + in.left + 2).DoubleClick());
  EXPECT_FALSE(IsIconic(a));
}

}  // namespace mdi_test

namespace mdi_test {

using namespace platform;
using platform::testing::InputScript;
using twtest::Log;

// A document whose WM_GETMINMAXINFO asks for more room than the client has
// (a framework window adds to the maximised size) still lies maximised
// with its whole client area in the client: no edge, scroll bar or strip
// of it is cut off. Sizing the client keeps it so.
TEST_F(MdiTest, AMaximisedDocumentAskingForMoreStaysInsideTheClient) {
  WindowHandle doc;
  Log().answer = [&](WindowHandle h, uint32_t m, WParam wp, LParam lp) -> std::optional<LResult> {
    if (h != doc || m != kWmGetMinMaxInfo) return std::nullopt;
    DefMDIChildProcW(h, m, wp, lp);
    auto* mm = reinterpret_cast<MinMaxInfo*>(lp);
    mm->maxSize.x += 64;
    mm->maxSize.y += 64;
    return 0;
  };
  doc = Document(u"Doc", 10, 10);
  for (const bool resized : {false, true}) {
    SCOPED_TRACE(resized ? "after the client's resize" : "maximised");
    if (resized)
      MoveWindow(frame_, 100, 100, 700, 460, true);
    else
      SendMessageW(g_client, kWmMdiMaximize, WParam(HandleToParam(doc)), 0);
    ASSERT_TRUE(IsZoomed(doc));
    ExpectFillsTheClient(doc);
  }
  Log().answer = nullptr;
}

// A frame with a bar whose document is maximised: the bar ends in the
// document's minimise, restore and close buttons, drawn; they are there
// only while a document is maximised, and each does its job.
TEST_F(MdiTest, TheBarOffersTheMaximisedDocumentsButtons) {
  const MenuHandle bar = CreateMenu();
  const MenuHandle file = CreatePopupMenu();
  AppendMenuW(file, kMfString, 100, u"&Open");
  AppendMenuW(bar, kMfPopup, MenuToParam(file), u"&File");
  ASSERT_TRUE(SetMenu(frame_, bar));
  const WindowHandle a = Document(u"Doc A", 10, 10);
  const WindowHandle b = Document(u"Doc B", 40, 30);
  desk().PumpUntilIdle();
  Rect normal;
  GetWindowRect(b, &normal);

  const auto none = [](const MenuBarDocumentButtons& d) {
    return d.minimize.IsEmpty() && d.restore.IsEmpty() && d.close.IsEmpty();
  };
  EXPECT_TRUE(none(GetMenuBarDocumentButtons(frame_)));
  const auto maximise = [&](WindowHandle doc) {
    SendMessageW(g_client, kWmMdiMaximize, WParam(HandleToParam(doc)), 0);
    desk().PumpUntilIdle();
    ASSERT_TRUE(IsZoomed(doc));
  };
  ASSERT_NO_FATAL_FAILURE(maximise(b));
  const MenuBarDocumentButtons buttons = GetMenuBarDocumentButtons(frame_);
  ASSERT_FALSE(none(buttons));

  // In the bar's strip, right of its titles, the close button last at the
  // bar's right end.
  Rect window;
  GetWindowRect(frame_, &window);
  Point clientOrigin{0, 0};
  ClientToScreen(frame_, &clientOrigin);
  Rect frameClient;
  GetClientRect(frame_, &frameClient);
  const int32_t barTop = clientOrigin.y - window.top - kMenuBarHeight;
  const int32_t barBottom = clientOrigin.y - window.top;
  const int32_t barRight = clientOrigin.x - window.left + int32_t(frameClient.Width());
  const auto titles = MenuBarItemRects(frame_);
  ASSERT_EQ(titles.size(), 1u);
  const Rect order[] = {buttons.minimize, buttons.restore, buttons.close};
  int32_t left = titles[0].right;
  for (const Rect& r : order) {
    EXPECT_GT(r.Width(), 8);
    EXPECT_GE(r.left, left);
    EXPECT_GE(r.top, barTop);
    EXPECT_LE(r.bottom, barBottom);
    left = r.right;
  }
  EXPECT_LE(buttons.close.right, barRight);
  EXPECT_GE(buttons.close.right, barRight - 4);
  // Drawn as buttons: a dark lower-right edge on the bar's colour.
  const uint32_t barColour = ColorRefToPixel(GetSysColor(kColorMenuBar));
  const auto corner = [&](const Rect& r) {
    return desk().ScreenPixel(window.left + r.right - 1, window.top + r.bottom - 1);
  };
  for (const Rect& r : order) EXPECT_EQ(corner(r), ColorRefToPixel(GetSysColor(kColor3dDkShadow)));
  const auto click = [&](const Rect& r) {
    desk().Advance(1000);  // a click of its own, not the second of a double click
    desk().RunScript(InputScript().ClickAt(window.left + r.left + int32_t(r.Width()) / 2,
                                           window.top + r.top + int32_t(r.Height()) / 2));
    desk().PumpUntilIdle();
  };

  // Restore: the old place and size, the buttons gone from the bar.
  click(buttons.restore);
  EXPECT_FALSE(IsZoomed(b));
  Rect restored;
  GetWindowRect(b, &restored);
  EXPECT_EQ(restored, normal);
  EXPECT_EQ(GetWindowTextW(frame_), u"Frame");
  EXPECT_TRUE(none(GetMenuBarDocumentButtons(frame_)));
  EXPECT_EQ(corner(buttons.close), barColour);

  // Minimise: a caption bar in the client, the other document active.
  ASSERT_NO_FATAL_FAILURE(maximise(b));
  click(buttons.minimize);
  EXPECT_TRUE(IsIconic(b));
  EXPECT_EQ(ActiveDocument(), a);
  EXPECT_TRUE(none(GetMenuBarDocumentButtons(frame_)));

  // Close: the document goes and the next one shows maximised; with the
  // last one the buttons go.
  ASSERT_NO_FATAL_FAILURE(maximise(a));
  Log().entries.clear();
  click(buttons.close);
  EXPECT_FALSE(IsWindow(a));
  std::vector<std::pair<WindowHandle, uint32_t>> commands;
  for (const auto& e : Log().Of(kWmSysCommand)) commands.emplace_back(e.window, e.wParam);
  EXPECT_EQ(commands, (std::vector<std::pair<WindowHandle, uint32_t>>{{a, kScClose}}));
  EXPECT_TRUE(IsZoomed(b));
  EXPECT_FALSE(none(GetMenuBarDocumentButtons(frame_)));
  click(buttons.close);
  EXPECT_FALSE(IsWindow(b));
  EXPECT_TRUE(none(GetMenuBarDocumentButtons(frame_)));
  EXPECT_EQ(corner(buttons.close), barColour);
}

// On a frame too narrow for its titles and a maximised document's
// buttons, the titles end before the buttons: the one reaching past is
// cut there, its label too, and the ones after it have no room. A click on
// a title shown opens its menu and leaves the document maximised; menu
// mode's keys still open a title with no room, dropped from the titles'
// end.
TEST_F(MdiTest, OnANarrowFrameTheTitlesEndBeforeTheDocumentButtons) {
  const MenuHandle bar = CreateMenu();
  const std::u16string names[] = {u"&File", u"&Edit", u"&View", u"&Options", u"&Help"};
  for (size_t i = 0; i < std::size(names); ++i) {
    const MenuHandle menu = CreatePopupMenu();
    AppendMenuW(menu, kMfString, 100 + uint32_t(i), u"Item " + names[i].substr(1));
    AppendMenuW(bar, kMfPopup, MenuToParam(menu), names[i]);
  }
  ASSERT_TRUE(SetMenu(frame_, bar));
  const WindowHandle doc = Document(u"Doc", 10, 10);
  SendMessageW(g_client, kWmMdiMaximize, WParam(HandleToParam(doc)), 0);
  desk().PumpUntilIdle();
  ASSERT_TRUE(IsZoomed(doc));
  const std::vector<Rect> wide = MenuBarItemRects(frame_);
  ASSERT_EQ(wide.size(), 5u);
  ASSERT_LT(wide[4].right, GetMenuBarDocumentButtons(frame_).minimize.left);

  // Narrowed until the titles' end falls in the middle of Options.
  Rect window;
  GetWindowRect(frame_, &window);
  const int32_t cut = wide[3].left + int32_t(wide[3].Width()) / 2;
  const int32_t narrower = GetMenuBarDocumentButtons(frame_).minimize.left - 2 - cut;
  SetWindowPos(frame_, WindowHandle{}, 0, 0, int32_t(window.Width()) - narrower,
               int32_t(window.Height()), kSwpNoMove | kSwpNoZOrder | kSwpNoActivate);
  desk().PumpUntilIdle();
  ASSERT_TRUE(IsZoomed(doc));
  GetWindowRect(frame_, &window);
  const MenuBarDocumentButtons buttons = GetMenuBarDocumentButtons(frame_);
  const std::vector<Rect> titles = MenuBarItemRects(frame_);
  ASSERT_EQ(titles.size(), 5u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(titles[i], wide[i]) << i;
  EXPECT_EQ(titles[3], (Rect{wide[3].left, wide[3].top, cut, wide[3].bottom}));
  EXPECT_EQ(titles[4], (Rect{cut, wide[4].top, cut, wide[4].bottom}));
  EXPECT_EQ(buttons.minimize.left, cut + 2);
  // Between the cut and the buttons nothing of the label shows.
  const uint32_t barColour = ColorRefToPixel(GetSysColor(kColorMenuBar));
  for (int32_t x = cut; x < buttons.minimize.left; ++x)
    for (int32_t y = titles[3].top; y < titles[3].bottom; ++y)
      EXPECT_EQ(desk().ScreenPixel(window.left + x, window.top + y), barColour) << x << "," << y;

  for (size_t i = 0; i < titles.size(); ++i) {
    if (titles[i].IsEmpty()) continue;
    SCOPED_TRACE(i);
    std::u16string shown;
    desk().Advance(1000);  // a click of its own, not the second of a double click
    desk().RunScript(InputScript()
                         .ClickAt(window.left + titles[i].left + int32_t(titles[i].Width()) / 2,
                                  window.top + titles[i].top + int32_t(titles[i].Height()) / 2)
                         .Check([&] { shown = ActivePopupMenuItemLabel(0); })
                         .Key(kVkEscape)
                         .Key(kVkEscape));
    desk().PumpUntilIdle();
    EXPECT_EQ(shown, u"Item " + names[i].substr(1));
    EXPECT_TRUE(IsZoomed(doc));
  }
  std::u16string shown;
  Rect dropped;
  desk().RunScript(InputScript()
                       .Key(kVkF10)
                       .Key('H')
                       .Check([&] {
                         shown = ActivePopupMenuItemLabel(0);
                         GetWindowRect(ActivePopupMenuWindow(), &dropped);
                       })
                       .Key(kVkEscape)
                       .Key(kVkEscape));
  desk().PumpUntilIdle();
  EXPECT_EQ(shown, u"Item Help");
  EXPECT_EQ(dropped.left, window.left + cut);
  EXPECT_TRUE(IsZoomed(doc));
}

}  // namespace mdi_test
