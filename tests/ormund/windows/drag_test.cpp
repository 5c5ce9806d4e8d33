// Drags started by a press: the threshold, internal drags that follow the
// views under the pointer and draw an inverted outline on the screen,
// system drags through the drag loop (drop, Escape, a drop nobody takes,
// the recycle bin), and the drag's OLE objects: drop source, data object
// and format enumerator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ormund/core/CException.h"
#include "ormund/windows/dragdrop/CDrag.h"
#include "ormund/windows/dragdrop/CDrop.h"
#include "ormund/windows/dragdrop/CWinDragObjects.h"
#include "ormund/windows/dragdrop/CWinDragTarget.h"
#include "platform/ui/gdi.h"
#include "platform/ui/input.h"
#include "platform/ui/ole/drag_drop.h"
#include "platform/ui/window_messages.h"
#include "tests/ormund/windows/drag_fixture.h"

namespace drag_test {

using namespace Ormund;
using dragtest::DragFixture;
using dragtest::DragLog;
using dragtest::DropPane;
using platform::FormatEtc;
using platform::StgMedium;
using platform::testing::InputScript;

using platform::kVkEscape;

// Plays scripted presses, moves and releases on the test desk and compares what the drag, its
// source and its targets write into one shared log. A pane starts the drag from its press handler,
// StartDrag returns when the drag is over, and the pane then copies the outcome out for the test
// to read. Internal drags and system drags are expected to reach the target panes through the same
// calls. The later tests leave the pointer aside and call the drop source, the data object and the
// format enumerator directly, checking result codes, reference counts and who owns each memory
// block.
class TestDrag : public CDrag {
 public:
  TestDrag(CView* source, uint32_t options, DragLog& log) : CDrag(source, options), fLog(log) {}
  void OnDropNowhere() override { fLog.push_back("nowhere"); }
  void OnDroppedOnRecycleBin() override { fLog.push_back("recycle bin"); }
  DragLog& fLog;
};

// A pane that starts a drag when pressed and keeps what came of it.
class SourcePane : public CPane {
 public:
  SourcePane(CWindow& window, const CRect& frame, DragLog& log)
      : CPane(nullptr, frame, 0, kBind_Fixed), fLog(log) {
    window.AppendChild(this);
  }
  // The drag lives on the stack for the length of this call. StartDrag tracks the pointer until
  // the end, so pointers to the drag taken in prepare or by a target are good only until this
  // returns.
  bool PrimaryMouseDown(const CMouseButtonEvent& event) override {
    TestDrag drag(this, options, fLog);
    // Runs before the start, so a test can still change flags, set an image or note the drag's
    // address.
    if (prepare) prepare(drag);
    CMouseButtonEvent screen = event;
    // The press arrives in the pane's coordinates, but the drag compares and reports screen
    // points.
    screen.SetPoint(LocalToScreen(event.GetPoint()));
    started = drag.StartDrag(screen, threshold);
    // Everything of interest is copied now, since the drag is destroyed on return.
    dropped = drag.WasDropped();
    result = drag.GetDropResult();
    flags = drag.GetDragFlags();
    shownAtEnd = drag.GetFeedbackCount();
    outline = drag.GetFeedbackRegion();
    ++drags;
    return true;
  }

  DragLog& fLog;
  uint32_t options = 0;
  CPoint threshold;
  std::function<void(TestDrag&)> prepare;
  bool started = false;
  bool dropped = false;
  int32_t result = -1;
  uint32_t flags = 0;
  // A count left at -1 shows that the press never reached the pane.
  int32_t shownAtEnd = -1;
  CRegion outline;
  int drags = 0;
};

class Drags : public DragFixture {
 protected:
  void SetUp() override {
    // The source window on the left, a window with two targets on the right.
    left = &OpenWindow(CRect(100, 100, 400, 300));
    right = &OpenWindow(CRect(500, 100, 800, 300));
    // On the screen the source covers (110, 110) to (210, 210), so the press at (150, 150) falls
    // on it.
    source = new SourcePane(*left, CRect(10, 10, 110, 110), log);
    // A covers (510, 110) to (600, 200) on the screen and B (650, 110) to (750, 200). The points
    // used in the scripts are chosen from these, with a gap between the two that belongs to
    // neither.
    a = new DropPane(*right, CRect(10, 10, 100, 100), "A", log);
    b = new DropPane(*right, CRect(150, 10, 250, 100), "B", log);
  }
  // Presses the source at (150, 150) on the screen, moves through the
  // points and releases.
  void Drag(std::initializer_list<CPoint> points, bool escape = false) {
    InputScript script;
    script.MoveTo(150, 150).Press();
    for (const CPoint& p : points) script.MoveTo(p.x, p.y);
    // Escape comes before the release, while the drag is still running.
    if (escape) script.Key(kVkEscape);
    script.Release();
    Desk().RunScript(script);
    harness.Pump();
  }

  CWindow* left = nullptr;
  CWindow* right = nullptr;
  SourcePane* source = nullptr;
  DropPane* a = nullptr;
  DropPane* b = nullptr;
};

// ---- The threshold ----

TEST_F(Drags, AThresholdOfZeroStartsOnThePress) {
  // One axis at zero or below is enough to start at once, whatever the other one says.
  for (CPoint threshold : {CPoint(0, 0), CPoint(0, 5), CPoint(-1, 5)}) {
    log.clear();
    source->threshold = threshold;
    // There are no moves, so the press alone has to start the drag.
    Drag({});
    EXPECT_TRUE(source->started) << threshold.x << "," << threshold.y;
    // Over its own pane, which takes no drags: dropped nowhere.
    EXPECT_EQ(log, (DragLog{"nowhere"}));
    EXPECT_FALSE(source->dropped);
  }
}

TEST_F(Drags, TheDragStartsOnceThePointerMovedTheThresholdOnOneAxis) {
  struct Case {
    CPoint to;
    bool starts;
  };
  // Each axis is measured by itself and without its sign. (153, 153) is 3 away on both axes and
  // stays short of 4, as the two are not added up; (150, 146) is 4 up and starts.
  const Case cases[] = {{CPoint(153, 153), false},
                        {CPoint(154, 150), true},
                        {CPoint(150, 146), true},
                        {CPoint(147, 153), false},
                        {CPoint(153, 154), true}};
  source->threshold = CPoint(4, 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.to.x << "," << c.to.y);
    log.clear();
    Drag({c.to});
    EXPECT_EQ(source->started, c.starts);
    // A press that never became a drag must not report a failed drop either.
    EXPECT_EQ(log, c.starts ? DragLog{"nowhere"} : DragLog{});
  }
  // All five presses reached the pane, including the two that started nothing.
  EXPECT_EQ(source->drags, 5);
}

// ---- Internal drags ----

TEST_F(Drags, AnInternalDragFollowsTheViewsUnderThePointer) {
  source->threshold = CPoint(3, 3);
  a->fWanted = kDropEffect_Copy;
  // (160, 150) passes the threshold over the source, which takes no drags. The next two points
  // enter A and stay in it, (680, 140) changes to B, and (560, 150) returns to A, where the
  // release drops without a leave.
  Drag({CPoint(160, 150), CPoint(540, 140), CPoint(545, 145), CPoint(680, 140), CPoint(560, 150)});
  EXPECT_TRUE(source->started);
  EXPECT_EQ(log, (DragLog{"A enter", "A within", "A within", "A leave", "B enter", "B within",
                          "B leave", "A enter", "A within", "A drop"}));
  EXPECT_TRUE(source->dropped);
  // The effect that A chose comes back to the source as the drop's result.
  EXPECT_EQ(source->result, kDropResult_Copied);
  EXPECT_EQ(source->shownAtEnd, 0);
  // The record the target got: this process's drag, a screen point.
  EXPECT_EQ(a->lastDrop.GetMouseEvent().GetPoint(), CPoint(560, 150));
  EXPECT_EQ(a->lastDrop.GetDataObject(), nullptr);
}

TEST_F(Drags, AnInternalDragHandsTheViewsTheDragItself) {
  CDrag* seen = nullptr;
  CDrag* running = nullptr;
  source->prepare = [&](TestDrag& drag) { running = &drag; };
  a->onDrop = [&](CDrop& drop) { seen = drop.GetDrag(); };
  Drag({CPoint(540, 140)});
  EXPECT_NE(seen, nullptr);
  // The drag has ended by now, so the two pointers are compared and not followed.
  EXPECT_EQ(seen, running);
}

TEST_F(Drags, ACancelledInternalDragOnlyTellsItsTargetToLeave) {
  InputScript script;
  script.MoveTo(150, 150).Press().MoveTo(540, 140).Check([] {
    ASSERT_NE(CTracker::Current(), nullptr);
    // Tracking ends while the button is still down; the move and the release that follow must add
    // nothing to the log.
    CTracker::Current()->EndTracking();  // as cancel mode does
  });
  script.MoveTo(545, 140).Release();
  Desk().RunScript(script);
  harness.Pump();
  EXPECT_TRUE(source->started);
  EXPECT_FALSE(source->dropped);
  EXPECT_EQ(source->shownAtEnd, 0);
  // The target is told to leave, but "nowhere" is missing: a cancelled drag is not a drop that
  // failed.
  EXPECT_EQ(log, (DragLog{"A enter", "A within", "A leave"}));
}

TEST_F(Drags, ATargetDeletedDuringTheDragHearsNothingMore) {
  InputScript script;
  script.MoveTo(150, 150).Press().MoveTo(540, 140).Check([&] {
    // The qualified name calls CView's version directly, without virtual dispatch. The pane leaves
    // the window's children before it is deleted.
    right->CView::RemoveChild(a);
    delete a;
    a = nullptr;
  });
  script.MoveTo(680, 140).Release();
  Desk().RunScript(script);
  harness.Pump();
  EXPECT_TRUE(source->started);
  EXPECT_TRUE(source->dropped);
  // There is no "A leave", since the pane that would hear it is gone, and the drag still goes on
  // to B.
  EXPECT_EQ(log, (DragLog{"A enter", "A within", "B enter", "B within", "B drop"}));
}

TEST_F(Drags, ATargetDeletedUnderTheDropLeavesItDroppedNowhere) {
  CDrag* running = nullptr;
  source->prepare = [&](TestDrag& drag) { running = &drag; };
  InputScript script;
  script.MoveTo(150, 150).Press().MoveTo(540, 140).Check([&] {
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(running->GetSourceView(), source);
    EXPECT_EQ(running->GetTargetView(), a);
    right->CView::RemoveChild(a);
    delete a;
    a = nullptr;
    // The drag must notice that its target has died and answer null instead of a stale pointer.
    EXPECT_EQ(running->GetTargetView(), nullptr);
  });
  script.Release();
  Desk().RunScript(script);
  harness.Pump();
  // The pointer has not moved since the deletion, so the release finds no view that takes the
  // drop.
  EXPECT_EQ(log, (DragLog{"A enter", "A within", "nowhere"}));
}

TEST_F(Drags, TheOutlineDrawnAndErasedLeavesTheScreenAsItWas) {
  std::shared_ptr<platform::Surface> before;
  // Set to -1 so that a check that never ran fails the comparisons below.
  int changedWhileDragging = -1, changedAfter = -1;
  // Counts the pixels of the composed screen that differ from the picture taken before the drag
  // started.
  auto differences = [&] {
    const auto now = Desk().ComposedScreen();
    int n = 0;
    for (int32_t y = 0; y < before->Height(); ++y)
      for (int32_t x = 0; x < before->Width(); ++x)
        if (before->Get(x, y) != now->Get(x, y)) ++n;
    return n;
  };
  source->threshold = CPoint(4, 4);
  InputScript script;
  // Pressed and not yet started: the screen as the user sees it.
  script.MoveTo(150, 150).Press().MoveTo(151, 150).Check([&] { before = Desk().ComposedScreen(); });
  script.MoveTo(200, 220).Check([&] { changedWhileDragging = differences(); }, "outline shown");
  script.MoveTo(620, 200).Check([&] { changedAfter = differences(); }, "outline moved");
  script.Release();
  Desk().RunScript(script);
  EXPECT_GT(changedWhileDragging, 0);
  // The outline is a frame 2 wide around a 33-pixel square, so 33 * 33 - 29 * 29 = 1089 - 841 =
  // 248 pixels at most may differ.
  EXPECT_LE(changedWhileDragging, 33 * 33 - 29 * 29);
  EXPECT_GT(changedAfter, 0);
  // The same limit after a second move shows that the old outline was erased: two of them could
  // change up to 496 pixels.
  EXPECT_LE(changedAfter, 33 * 33 - 29 * 29);
  // Released: the outline is gone, not a pixel left.
  ASSERT_TRUE(before);
  EXPECT_EQ(differences(), 0);
  // The release at (620, 200) is between the two panes, so nobody takes the drop.
  EXPECT_EQ(log, (DragLog{"nowhere"}));
}

TEST_F(Drags, FeedbackActsOnlyOnItsCountsTransitions) {
  TestDrag drag(source, 0, log);
  EXPECT_EQ(drag.GetFeedbackCount(), 0);
  drag.HideFeedback();  // lowering 0 does nothing
  EXPECT_EQ(drag.GetFeedbackCount(), 0);
  drag.ShowFeedback();
  drag.ShowFeedback();
  EXPECT_EQ(drag.GetFeedbackCount(), 2);
  drag.HideFeedback();
  drag.HideFeedback();
  // The third hide meets a count of 0 and must not take it below.
  drag.HideFeedback();
  EXPECT_EQ(drag.GetFeedbackCount(), 0);
  // A new outline is shown and hidden around its taking.
  drag.ShowFeedback();
  drag.SetFeedbackRegion(CRegion(CRect(0, 0, 5, 5)));
  // Replacing the outline while it is shown must leave the count as it was, or a later hide would
  // not match its show.
  EXPECT_EQ(drag.GetFeedbackCount(), 1);
  EXPECT_EQ(drag.GetFeedbackRegion().GetBoundsRect(), CRect(0, 0, 5, 5));
}

TEST_F(Drags, OptionsBecomeFlagsAndTheDefaultOutlineIsAFrame) {
  source->options = 0x3F | 0x80;
  source->prepare = [&](TestDrag& drag) {
    EXPECT_TRUE(drag.CanMove());
    EXPECT_TRUE(drag.CanCopy());
    EXPECT_TRUE(drag.CanLink());
    // Taken back before the start, so link and move must be missing from the flags that the pane
    // copies afterwards.
    drag.SetCanLink(false);
    drag.SetCanMove(false);
  };
  source->threshold = CPoint(4, 4);
  // Flags and the default outline can be read even though the pointer moved by just 1 and the drag
  // never started.
  Drag({CPoint(150, 151)});  // too short to start
  EXPECT_FALSE(source->started);
  EXPECT_EQ(source->flags, uint32_t(kDrag_System | kDrag_Option2 | kDrag_CanCopy | kDrag_Option20));
  // The outline nobody set: a frame 2 wide around a 33-pixel square.
  const CRegion& outline = source->outline;
  // The square is centred on the press: 150 - 16 = 134, and 134 + 33 = 167. Columns 134 and 135
  // belong to the frame, and 136 is already inside it.
  EXPECT_EQ(outline.GetBoundsRect(), CRect(134, 134, 167, 167));
  EXPECT_TRUE(outline.ContainsPoint(CPoint(135, 135)));
  EXPECT_FALSE(outline.ContainsPoint(CPoint(136, 136)));
  EXPECT_FALSE(outline.ContainsPoint(CPoint(150, 150)));
}

// ---- System drags ----

TEST_F(Drags, ASystemDragDropsOnTheViewUnderThePointer) {
  source->options = kDrag_System | kDrag_CanMove | kDrag_CanCopy;
  b->fWanted = kDropEffect_Copy;
  const CDrag* running = nullptr;
  source->prepare = [&](TestDrag& drag) { running = &drag; };
  Drag({CPoint(540, 140), CPoint(680, 140)});
  EXPECT_TRUE(source->started);
  EXPECT_TRUE(source->dropped);
  EXPECT_EQ(source->result, kDropResult_Copied);
  // The log reads as it would for an internal drag, though here the calls come by way of the
  // system's drag loop.
  EXPECT_EQ(log, (DragLog{"A enter", "A within", "A leave", "B enter", "B within", "B drop"}));
  // The target saw the framework's drag, the data object and the allowed
  // effects.
  ASSERT_NE(running, nullptr);
  EXPECT_EQ(b->lastDrop.GetDrag(), running);
  EXPECT_NE(b->lastDrop.GetDataObject(), nullptr);
  // Just the effects granted in the options are offered; link was not among them.
  EXPECT_EQ(b->lastDrop.GetAllowedEffects(), platform::kDropEffectMove | platform::kDropEffectCopy);
}

TEST_F(Drags, EscapeCancelsASystemDragWithoutDroppingNowhere) {
  source->options = kDrag_System | kDrag_CanMove;
  Drag({CPoint(540, 140)}, true);
  EXPECT_TRUE(source->started);
  EXPECT_FALSE(source->dropped);
  EXPECT_EQ(source->result, kDropResult_None);
  // A had accepted the drag and hears it leave. Escape is the user's choice, so the source is not
  // told "nowhere".
  EXPECT_EQ(log, (DragLog{"A enter", "A within", "A leave"}));
}

TEST_F(Drags, ASystemDropThatNobodyTakesRunsOnDropNowhere) {
  source->options = kDrag_System | kDrag_CanMove;
  a->fAccepts = false;
  Drag({CPoint(540, 140)});
  EXPECT_FALSE(source->dropped);
  EXPECT_EQ(source->result, kDropResult_None);
  // Here the button was released, so the source does hear of it, unlike after Escape.
  EXPECT_EQ(log, (DragLog{"nowhere"}));
}

// What a target on the desktop does: names itself, or reports the effect
// it performed, through the data object.
StgMedium Block(const void* bytes, size_t size) {
  // The caller owns the block in the returned medium until it passes it on with ownership or
  // releases it.
  StgMedium m;
  m.tymed = platform::kTymedHGlobal;
  m.hGlobal = platform::GlobalAlloc(platform::kGmemMoveable, size);
  // An empty block has no bytes to copy, and the source pointer may then be null.
  if (size) {
    std::memcpy(platform::GlobalLock(m.hGlobal), bytes, size);
    platform::GlobalUnlock(m.hGlobal);
  }
  return m;
}

// Sets the clipboard format alone; storage kind and target device keep their defaults, which other
// tests change one at a time.
FormatEtc Format(uint16_t format) {
  FormatEtc f;
  f.format = format;
  return f;
}

TEST_F(Drags, ADropOnTheRecycleBinTellsTheDrag) {
  source->options = kDrag_System | kDrag_CanMove;
  a->onDrop = [&](CDrop& drop) {
    // Index 2 is the "TargetCLSID" format, by which a drop target names itself to the source.
    StgMedium m = Block(&kClsidRecycleBin, sizeof kClsidRecycleBin);
    EXPECT_EQ(drop.GetDataObject()->SetData(Format(GetDragClipboardFormat(2)), &m, true),
              platform::kSOk);
    EXPECT_EQ(m.hGlobal, platform::GlobalHandle{});  // taken and freed
  };
  Drag({CPoint(540, 140)});
  // The pane logs its drop before it runs the callback, so the recycle bin's line comes last.
  EXPECT_EQ(log, (DragLog{"A enter", "A within", "A drop", "recycle bin"}));
  EXPECT_TRUE(source->dropped);
  EXPECT_EQ(source->result, kDropResult_Moved);
}

TEST_F(Drags, ThePerformedEffectCountsWhenTheDropAnswersNone) {
  source->options = kDrag_System | kDrag_CanMove | kDrag_CanCopy;
  a->onDrop = [&](CDrop& drop) {
    const uint32_t moved = platform::kDropEffectMove;
    StgMedium m = Block(&moved, 4);
    EXPECT_EQ(drop.GetDataObject()->SetData(Format(GetDragClipboardFormat(3)), &m, true),
              platform::kSOk);
    // The drop itself now answers none, so the result can come only from the effect reported
    // through the data object.
    drop.SetEffect(kDropEffect_None);
  };
  Drag({CPoint(540, 140)});
  EXPECT_TRUE(source->dropped);
  EXPECT_EQ(source->result, kDropResult_Moved);
  EXPECT_EQ(std::count(log.begin(), log.end(), "nowhere"), 0);
}

TEST_F(Drags, ADragImageThatNoHelperTakesIsFreed) {
  source->options = kDrag_System | kDrag_CanCopy;
  platform::BitmapHandle bitmap = platform::CreateBitmap(8, 8, 1, 32, nullptr);
  ASSERT_TRUE(bitmap);
  source->prepare = [&](TestDrag& drag) { drag.SetDragImage(8, 8, 4, 4, bitmap, 0); };
  Drag({CPoint(540, 140)});
  EXPECT_TRUE(source->dropped);
  platform::BitmapDesc desc;
  // A bitmap that can no longer be described has been deleted, so the handle did not outlive the
  // drag.
  EXPECT_FALSE(platform::GetObject(bitmap, desc));
}

TEST_F(Drags, ADragImageThatIsNeverHandedOverIsFreedWithTheDrag) {
  // Both a system drag and an internal one have to free the image they still own.
  for (uint32_t options : {uint32_t(kDrag_System | kDrag_CanCopy), uint32_t(kDrag_CanCopy)}) {
    SCOPED_TRACE(options);
    platform::BitmapHandle first = platform::CreateBitmap(8, 8, 1, 32, nullptr);
    platform::BitmapHandle second = platform::CreateBitmap(8, 8, 1, 32, nullptr);
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    source->options = options;
    source->threshold = CPoint(4, 4);
    source->prepare = [&](TestDrag& drag) {
      drag.SetDragImage(8, 8, 4, 4, first, 0);
      // Freeing the old handle before comparing it with the new one would leave the drag holding a
      // dead bitmap here.
      drag.SetDragImage(8, 8, 4, 4, first, 0);  // the same again: kept
      platform::BitmapDesc desc;
      EXPECT_TRUE(platform::GetObject(first, desc));
      drag.SetDragImage(8, 8, 4, 4, second, 0);  // replaced: the first goes
      EXPECT_FALSE(platform::GetObject(first, desc));
    };
    // A move of 1 against a threshold of 4 starts nothing, so the image is still the drag's when
    // it is destroyed.
    Drag({CPoint(151, 150)});  // too short to start
    EXPECT_FALSE(source->started);
    platform::BitmapDesc desc;
    EXPECT_FALSE(platform::GetObject(second, desc));
  }
}

// ---- The drag's OLE objects ----

TEST(DragFormats, FourNamesRegisteredTogether) {
  const char16_t* names[] = {u"FileGroupDescriptorW", u"FileContents", u"TargetCLSID",
                             u"Performed DropEffect"};
  for (int32_t i = 0; i < 4; ++i) {
    // Windows gives registered formats numbers from 0xC000 up, so a lower one would mean that
    // registration failed.
    EXPECT_GE(GetDragClipboardFormat(i), 0xC000) << i;
    EXPECT_EQ(platform::GetClipboardFormatNameW(GetDragClipboardFormat(i)), names[i]);
  }
  // Indexes outside 0 to 3 answer 0, which is no valid clipboard format.
  EXPECT_EQ(GetDragClipboardFormat(4), 0);
  EXPECT_EQ(GetDragClipboardFormat(-1), 0);
}

TEST(DragAnswers, TheDropSourceFollowsEscapeAndTheButton) {
  DragLog log;
  TestDrag drag(nullptr, kDrag_System, log);
  auto* sourceObject = new CWinDragSource(&drag);
  // Escape wins although the button is still held.
  EXPECT_EQ(sourceObject->QueryContinueDrag(true, platform::kMkLButton),
            platform::kDragDropSCancel);
  EXPECT_EQ(sourceObject->QueryContinueDrag(false, platform::kMkLButton), platform::kSOk);
  // Shift alone is down: with the left button released, the answer is to drop.
  EXPECT_EQ(sourceObject->QueryContinueDrag(false, platform::kMkShift), platform::kDragDropSDrop);
  EXPECT_EQ(sourceObject->GiveFeedback(platform::kDropEffectCopy),
            platform::kDragDropSUseDefaultCursors);
  void* object = nullptr;
  EXPECT_EQ(sourceObject->QueryInterface(platform::kIidIDropSource, &object), platform::kSOk);
  // The object starts with one reference and the successful query added another, so this leaves 1.
  // The refused query adds none, and the next release destroys the object.
  EXPECT_EQ(sourceObject->Release(), 1u);
  EXPECT_EQ(sourceObject->QueryInterface(platform::kIidIDataObject, &object),
            platform::kENoInterface);
  EXPECT_EQ(sourceObject->Release(), 0u);
}

TEST(DragAnswers, SetDataChecksTheBlocksSizeFirst) {
  DragLog log;
  TestDrag drag(nullptr, kDrag_System, log);
  const uint16_t clsid = GetDragClipboardFormat(2), performed = GetDragClipboardFormat(3);
  const uint8_t two[2] = {0x40, 0xF0};
  const platform::Guid other{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  const uint32_t copied = platform::kDropEffectCopy;
  struct Case {
    const char* what;
    uint16_t format;
    const void* bytes;
    size_t size;
    platform::HResult result;
  };
  // The size is checked before the bytes are read, since two bytes are too few for either a CLSID
  // or an effect. A block of the right size can still be refused for its contents or its format.
  const Case cases[] = {
      {"a 2-byte CLSID", clsid, two, 2, platform::kDvEFormatEtc},
      {"a 2-byte effect", performed, two, 2, platform::kDvEFormatEtc},
      {"an empty block", performed, nullptr, 0, platform::kDvEFormatEtc},
      {"another CLSID", clsid, &other, sizeof other, platform::kDvEFormatEtc},
      {"another format", platform::kCfText, &copied, 4, platform::kDvEFormatEtc},
      {"an effect", performed, &copied, 4, platform::kSOk},
      {"the recycle bin", clsid, &kClsidRecycleBin, 16, platform::kSOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StgMedium m = Block(c.bytes, c.size);
    // Passing false keeps the block with the caller, whether the data is accepted or not, so each
    // round releases its own.
    EXPECT_EQ(drag.SetData(Format(c.format), &m, false), c.result);
    EXPECT_TRUE(m.hGlobal);  // not given up: still the caller's
    platform::ReleaseStgMedium(&m);
  }
  EXPECT_EQ(drag.GetPerformedEffect(), platform::kDropEffectCopy);
  // The recycle bin is reported once, for its own CLSID; the other CLSID of the same size reports
  // nothing.
  EXPECT_EQ(log, (DragLog{"recycle bin"}));
  // A medium that is no global block is refused as well.
  StgMedium none;
  EXPECT_EQ(drag.SetData(Format(performed), &none, true), platform::kDvEFormatEtc);

  // Through the data object: a refused block is kept only when given up.
  CWinDragObject* data = drag.GetDataObject();
  StgMedium m = Block(two, 2);
  // The drag refuses the block, and the object cannot store what it is not given. The block
  // therefore still belongs to the test, which hands it over in the next call and finds it kept as
  // an entry.
  EXPECT_EQ(data->SetData(Format(performed), &m, false), platform::kENotImpl);
  EXPECT_EQ(data->SetData(Format(performed), &m, true), platform::kSOk);
  EXPECT_EQ(data->CountEntries(), 1u);
  // Storing the two-byte block did not change the effect reported earlier.
  EXPECT_EQ(drag.GetPerformedEffect(), platform::kDropEffectCopy);
}

// A drag whose every answer throws, as a subclass's rendering might.
class ThrowingDrag : public TestDrag {
 public:
  using TestDrag::TestDrag;
  // The overrides throw different types, down to a plain int, so catching one exception class
  // would not be enough. None may escape, as the callers on the other side of a COM interface
  // expect result codes.
  platform::HResult QueryContinueDrag(bool, uint32_t) override { throw std::runtime_error("q"); }
  platform::HResult GiveFeedback(uint32_t) override { throw std::runtime_error("f"); }
  platform::HResult GetData(const FormatEtc&, StgMedium*) override { throw CError(); }
  platform::HResult GetDataHere(const FormatEtc&, StgMedium*) override { throw 7; }
  platform::HResult QueryGetData(const FormatEtc&) override { throw std::bad_alloc(); }
  platform::HResult SetData(const FormatEtc&, StgMedium*, bool) override { throw CError(); }
  platform::HResult GetCanonicalFormatEtc(const FormatEtc&, FormatEtc*) override { throw CError(); }
  platform::HResult EnumFormatEtc(uint32_t, platform::IEnumFormatEtc**) override { throw CError(); }
};

TEST_F(Drags, TheDragsOLEObjectsNeverThrowWhatItsAnswersThrow) {
  // Reported errors appear as message boxes, which are counted at the end.
  Desk().Dialogs().AllowDefaultBoxes();
  ThrowingDrag drag(nullptr, kDrag_System, log);
  const uint16_t custom = platform::RegisterClipboardFormatW(u"Tintwell Test Swatch");
  const FormatEtc offered = Format(custom);
  drag.AddFormats(1, &offered);

  auto* sourceObject = new CWinDragSource(&drag);
  // A source that cannot say goes no further.
  EXPECT_EQ(sourceObject->QueryContinueDrag(false, platform::kMkLButton),
            platform::kDragDropSCancel);
  EXPECT_EQ(sourceObject->GiveFeedback(platform::kDropEffectCopy),
            platform::kDragDropSUseDefaultCursors);
  EXPECT_EQ(sourceObject->Release(), 0u);

  // The data object answers from its own entries, as when the drag fails.
  CWinDragObject* data = drag.GetDataObject();
  StgMedium m;
  // The drag's own answer throws, but the format was added above, so the object's entry answers
  // instead.
  EXPECT_EQ(data->GetData(offered, &m), platform::kSOk);
  platform::ReleaseStgMedium(&m);
  EXPECT_EQ(data->GetData(Format(platform::kCfText), &m), platform::kDvEFormatEtc);
  EXPECT_EQ(data->QueryGetData(offered), platform::kSOk);
  // The entries offer no replacement for this call or for the canonical format, so the throw comes
  // out as a plain failure.
  EXPECT_EQ(data->GetDataHere(offered, &m), platform::kEFail);
  FormatEtc canonical;
  EXPECT_EQ(data->GetCanonicalFormatEtc(offered, &canonical), platform::kEFail);
  StgMedium kept = Block("x", 1);
  // Not handed over, the block is refused and remains the test's, so it can be offered again with
  // ownership.
  EXPECT_EQ(data->SetData(offered, &kept, false), platform::kENotImpl);
  EXPECT_EQ(data->SetData(offered, &kept, true), platform::kSOk);
  platform::IEnumFormatEtc* formats = nullptr;
  ASSERT_EQ(data->EnumFormatEtc(platform::kDataDirGet, &formats), platform::kSOk);
  ASSERT_NE(formats, nullptr);
  EXPECT_EQ(formats->Release(), 0u);
  // Each throw went to the reporter.
  EXPECT_EQ(Desk().Dialogs().Boxes().size(), 10u);
}

TEST(DragData, BaseAnswersOfTheDrag) {
  DragLog log;
  TestDrag drag(nullptr, 0, log);
  StgMedium m;
  FormatEtc in = Format(platform::kCfText), out;
  EXPECT_EQ(drag.GetData(in, &m), platform::kDvEFormatEtc);
  EXPECT_EQ(drag.QueryGetData(in), platform::kDvEFormatEtc);
  EXPECT_EQ(drag.GetDataHere(in, &m), platform::kENotImpl);
  EXPECT_EQ(drag.GetCanonicalFormatEtc(in, &out), platform::kDataSSameFormatEtc);
  // Starts as a pointer that must not be used, so the null afterwards proves that the failing call
  // cleared it.
  platform::IEnumFormatEtc* e = reinterpret_cast<platform::IEnumFormatEtc*>(1);
  EXPECT_EQ(drag.EnumFormatEtc(platform::kDataDirGet, &e), platform::kENotImpl);
  EXPECT_EQ(e, nullptr);
}

TEST(DragData, TheObjectFindsEntriesAsAsked) {
  DragLog log;
  TestDrag drag(nullptr, kDrag_System, log);
  const uint16_t custom = platform::RegisterClipboardFormatW(u"Tintwell Test Swatch");
  const FormatEtc offered[2] = {Format(custom), Format(platform::kCfUnicodeText)};
  drag.AddFormats(2, offered);
  CWinDragObject* data = drag.GetDataObject();
  ASSERT_EQ(data->CountEntries(), 2u);

  const int device = 0;
  // Each request differs from an offered one in a single field, so each gets the error for that
  // field and not a general refusal.
  FormatEtc withDevice = Format(custom), stream = Format(custom), unknown = Format(99);
  withDevice.targetDevice = &device;
  stream.tymed = platform::kTymedIStream;
  struct Case {
    const char* what;
    FormatEtc format;
    platform::HResult result;
  };
  for (const Case& c : {Case{"target device", withDevice, platform::kDvEDvTargetDevice},
                        Case{"other storage", stream, platform::kDvETymed},
                        Case{"unknown format", unknown, platform::kDvEFormatEtc},
                        Case{"offered", Format(custom), platform::kSOk}}) {
    SCOPED_TRACE(c.what);
    // Asking whether data is there and fetching it must agree on the same code.
    EXPECT_EQ(data->QueryGetData(c.format), c.result);
    StgMedium m;
    EXPECT_EQ(data->GetData(c.format, &m), c.result);
    platform::ReleaseStgMedium(&m);
  }
  StgMedium m;
  // A target device is refused even when the medium is given up.
  EXPECT_EQ(data->SetData(withDevice, &m, true), platform::kDvEDvTargetDevice);

  platform::IEnumFormatEtc* setters = reinterpret_cast<platform::IEnumFormatEtc*>(1);
  EXPECT_EQ(data->EnumFormatEtc(platform::kDataDirSet, &setters), platform::kENotImpl);
  EXPECT_EQ(setters, nullptr);
  platform::IEnumFormatEtc* formats = nullptr;
  ASSERT_EQ(data->EnumFormatEtc(platform::kDataDirGet, &formats), platform::kSOk);
  FormatEtc got[3];
  uint32_t fetched = 0;
  // Three are asked for and two exist: both arrive in the order they were added, with S_FALSE for
  // the shortfall.
  EXPECT_EQ(formats->Next(3, got, &fetched), platform::kSFalse);
  EXPECT_EQ(fetched, 2u);
  EXPECT_EQ(got[0].format, custom);
  EXPECT_EQ(got[1].format, platform::kCfUnicodeText);
  EXPECT_EQ(formats->Release(), 0u);

  void* object = nullptr;
  EXPECT_EQ(data->QueryInterface(platform::kIidIUnknown, &object), platform::kSOk);
  // The query's reference is given back and the drag's own remains. The refused query that follows
  // must not add one.
  EXPECT_EQ(data->Release(), 1u);
  EXPECT_EQ(data->QueryInterface(platform::kIidIEnumFormatEtc, &object), platform::kENoInterface);
  EXPECT_EQ(data->DAdvise(Format(custom), 0, nullptr, nullptr), platform::kENotImpl);
  EXPECT_EQ(data->DUnadvise(1), platform::kENotImpl);
  EXPECT_EQ(data->EnumDAdvise(nullptr), platform::kENotImpl);
}

TEST(DragData, MediumsAreHandedOutSharedWithTheObjectAsReleaser) {
  DragLog log;
  // Held by pointer so that it can be destroyed before the data object further down.
  auto drag = std::make_unique<TestDrag>(nullptr, kDrag_System, log);
  CWinDragObject* data = drag->GetDataObject();
  const uint16_t custom = platform::RegisterClipboardFormatW(u"Tintwell Test Swatch");
  const char text[] = "swatch";
  StgMedium given = Block(text, sizeof text);
  // Noted before the medium is given away, to compare with what comes out.
  const platform::GlobalHandle stored = given.hGlobal;
  ASSERT_EQ(data->SetData(Format(custom), &given, true), platform::kSOk);

  StgMedium out;
  ASSERT_EQ(data->GetData(Format(custom), &out), platform::kSOk);
  // The very same block comes out, not a copy. The releaser named in the medium makes releasing it
  // drop a reference on the object and leave the block alone.
  EXPECT_EQ(out.hGlobal, stored);
  EXPECT_EQ(out.releaser, static_cast<platform::IUnknown*>(data));
  EXPECT_EQ(data->AddRef(), 3u);  // the drag's, the medium's, this one
  data->Release();
  platform::ReleaseStgMedium(&out);  // frees nothing of ours
  ASSERT_EQ(data->GetData(Format(custom), &out), platform::kSOk);
  // Still readable after the first medium was released, so that release did not free the block.
  EXPECT_STREQ(static_cast<const char*>(platform::GlobalLock(out.hGlobal)), text);
  platform::GlobalUnlock(out.hGlobal);

  // Given back with its releaser: no reference on itself is kept.
  ASSERT_EQ(data->SetData(Format(custom), &out, true), platform::kSOk);
  // The drag's reference and this one. Had the object kept itself as the entry's releaser, it
  // would hold its own count up and never be destroyed.
  EXPECT_EQ(data->AddRef(), 2u);
  data->Release();
  // A medium that already names a releaser is handed out with it.
  const uint16_t second = platform::RegisterClipboardFormatW(u"Tintwell Test Second");
  ASSERT_EQ(data->GetData(Format(custom), &out), platform::kSOk);
  ASSERT_EQ(data->SetData(Format(second), &out, true), platform::kSOk);
  // Stored under a second format, the block still leaves no reference of the object on itself.
  EXPECT_EQ(data->AddRef(), 2u);
  data->Release();

  // The object outlives the drag while someone holds it, and is mute then.
  data->AddRef();
  drag.reset();
  StgMedium after;
  // The drag is gone, so the answer comes from the stored entry alone.
  EXPECT_EQ(data->GetData(Format(custom), &after), platform::kSOk);
  platform::ReleaseStgMedium(&after);
  // The test held the last reference, the drag having given up its own when it was destroyed.
  EXPECT_EQ(data->Release(), 0u);
}

TEST(DragData, ABlockGivenBackUnderAnotherFormatOutlivesItsFirstEntry) {
  DragLog log;
  TestDrag drag(nullptr, kDrag_System, log);
  CWinDragObject* data = drag.GetDataObject();
  const uint16_t first = platform::RegisterClipboardFormatW(u"Tintwell Test Swatch");
  const uint16_t second = platform::RegisterClipboardFormatW(u"Tintwell Test Second");
  const char text[] = "swatch";
  const char other[] = "other";
  StgMedium given = Block(text, sizeof text);
  ASSERT_EQ(data->SetData(Format(first), &given, true), platform::kSOk);
  StgMedium out;
  ASSERT_EQ(data->GetData(Format(first), &out), platform::kSOk);
  // One block now serves two formats, and neither entry may free it while the other still uses it.
  ASSERT_EQ(data->SetData(Format(second), &out, true), platform::kSOk);
  // New data for the first format: the second still holds the old block.
  StgMedium replacement = Block(other, sizeof other);
  ASSERT_EQ(data->SetData(Format(first), &replacement, true), platform::kSOk);
  for (const auto& [format, expected] : {std::pair{second, text}, std::pair{first, other}}) {
    SCOPED_TRACE(expected);
    StgMedium m;
    ASSERT_EQ(data->GetData(Format(format), &m), platform::kSOk);
    // Checked before the text is read, so that its terminator is sure to lie within the block. The
    // block may be larger than asked for, hence no exact comparison.
    ASSERT_GE(platform::GlobalSize(m.hGlobal), std::strlen(expected) + 1);
    EXPECT_STREQ(static_cast<const char*>(platform::GlobalLock(m.hGlobal)), expected);
    platform::GlobalUnlock(m.hGlobal);
    platform::ReleaseStgMedium(&m);
  }
  // Replaced again, the block goes at last; the object frees each once.
  StgMedium last = Block(other, sizeof other);
  // No entry names the first block any longer, so it can be freed here; the two later blocks go
  // with the object.
  ASSERT_EQ(data->SetData(Format(second), &last, true), platform::kSOk);
}

TEST(FormatEnumerator, CountsAndStaysAtTheEnd) {
  const FormatEtc formats[3] = {Format(platform::kCfText), Format(platform::kCfUnicodeText),
                                Format(platform::kCfHDrop)};
  auto* e = new CEnumFormatEtc(formats, 3);
  FormatEtc got[5];
  // Starts at 7 so that the 0 below must have been written by the call.
  uint32_t fetched = 7;
  // The count may be left out only when a single format is asked for; with two the caller could
  // not tell how many arrived.
  EXPECT_EQ(e->Next(2, got, nullptr), platform::kEPointer);
  EXPECT_EQ(e->Next(1, got, nullptr), platform::kSOk);
  // Without an array nothing is fetched and the position stays, which is why the next call still
  // finds two.
  EXPECT_EQ(e->Next(5, nullptr, &fetched), platform::kSFalse);
  EXPECT_EQ(fetched, 0u);
  // Next (5) with two left: both, 2, S_FALSE.
  EXPECT_EQ(e->Next(5, got, &fetched), platform::kSFalse);
  EXPECT_EQ(fetched, 2u);
  EXPECT_EQ(got[0].format, platform::kCfUnicodeText);
  EXPECT_EQ(got[1].format, platform::kCfHDrop);
  EXPECT_EQ(e->Next(1, got, &fetched), platform::kSFalse);
  EXPECT_EQ(fetched, 0u);

  EXPECT_EQ(e->Reset(), platform::kSOk);
  // Skipping 3 of 3 would land on the end, which counts as too far, so the position remains 0;
  // skipping 2 is accepted.
  EXPECT_EQ(e->Skip(3), platform::kSFalse);  // reaches the end: stays
  EXPECT_EQ(e->GetPosition(), 0u);
  EXPECT_EQ(e->Skip(2), platform::kSOk);
  EXPECT_EQ(e->GetPosition(), 2u);
  platform::IEnumFormatEtc* copy = nullptr;
  ASSERT_EQ(e->Clone(&copy), platform::kSOk);
  // The copy starts at the position of the original, 2, so its first answer is the third format.
  EXPECT_EQ(copy->Next(1, got, &fetched), platform::kSOk);
  EXPECT_EQ(got[0].format, platform::kCfHDrop);
  void* object = nullptr;
  EXPECT_EQ(copy->QueryInterface(platform::kIidIEnumFormatEtc, &object), platform::kSOk);
  // The query added a reference to the copy, so it takes two releases to destroy it.
  EXPECT_EQ(copy->Release(), 1u);
  EXPECT_EQ(copy->Release(), 0u);
  // The count drops straight to 0: the copy held no reference on its original.
  EXPECT_EQ(e->Release(), 0u);

  auto* empty = new CEnumFormatEtc(nullptr, 0);
  EXPECT_EQ(empty->Next(1, got, &fetched), platform::kSFalse);
  // With no formats the start is already the end, so even skipping none answers S_FALSE.
  EXPECT_EQ(empty->Skip(0), platform::kSFalse);
  EXPECT_EQ(empty->Release(), 0u);
}

}  // namespace drag_test
