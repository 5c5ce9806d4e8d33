// The drop record and the window drop target: the effect chosen from keys
// and allowed effects, the kinds of data offered, references on the data,
// and the enter, within, leave and drop calls views hear as a drag from
// outside moves over a window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ormund/windows/dragdrop/CDrag.h"
#include "ormund/windows/dragdrop/CDrop.h"
#include "ormund/windows/dragdrop/CWinDragTarget.h"
#include "ormund/windows/views/CView.h"
#include "platform/ui/ole/drag_drop.h"
#include "platform/ui/ole/drag_extras.h"
#include "platform/ui/window_messages.h"
#include "tests/ormund/windows/drag_fixture.h"

namespace drop_test {

using namespace Ormund;
using dragtest::DragFixture;
using dragtest::DragLog;
using dragtest::DropPane;

// These are OLE effect bits, which combine with |. The kDropEffect_ values are the framework's
// single choices, so a test must not swap one set for the other; ToOleEffect turns a choice into a
// bit.
constexpr uint32_t kCopy = platform::kDropEffectCopy;
constexpr uint32_t kMove = platform::kDropEffectMove;
constexpr uint32_t kLink = platform::kDropEffectLink;

// ---- The record ----

TEST(DropRecord, ChoosesTheEffectFromKeysAndAllowedEffects) {
  // wanted stands for the view's own preference and allowed for the source's OLE bits; effect is
  // the framework choice expected from them.
  struct Case {
    const char* what;
    int32_t wanted;
    uint32_t keys;
    uint32_t allowed;
    int32_t effect;
  };
  const uint32_t ctrl = platform::kMkControl, shift = platform::kMkShift;
  // Held keys win over the wanted effect: Shift turns a wanted copy into a move. Without keys a
  // wanted effect stands as given, even when it is not among the allowed ones. With neither, move
  // is preferred to copy and copy to link, so copy and link together give copy. Ctrl+Shift falls
  // back to copy when link is missing.
  const Case cases[] = {
      {"all allowed, no key", kDropEffect_None, 0, kCopy | kMove | kLink, kDropEffect_Move},
      {"Ctrl+Shift", kDropEffect_None, ctrl | shift, kCopy | kMove | kLink, kDropEffect_Link},
      {"copy and link allowed", kDropEffect_None, 0, kCopy | kLink, kDropEffect_Copy},
      {"wanted move, only copy allowed", kDropEffect_Move, 0, kCopy, kDropEffect_Move},
      {"Ctrl asks for copy", kDropEffect_None, ctrl, kCopy | kMove | kLink, kDropEffect_Copy},
      {"Shift asks for move", kDropEffect_Copy, shift, kCopy | kMove, kDropEffect_Move},
      {"Ctrl+Shift without link", kDropEffect_None, ctrl | shift, kCopy | kMove, kDropEffect_Copy},
      {"nothing allowed", kDropEffect_None, ctrl, 0, kDropEffect_None},
      {"only link", kDropEffect_None, 0, kLink, kDropEffect_Link},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CDrop drop(nullptr, c.keys, 10, 20, c.allowed);
    drop.ChooseEffect(c.wanted);
    EXPECT_EQ(drop.GetEffect(), c.effect);
  }
}

TEST(DropRecord, ReadsKeysPointAndEffects) {
  // The three key bits are set at once, so the checks below show that they are read, not which bit
  // feeds which query. The negative x is a point left of the screen origin, which has to keep its
  // sign.
  CDrop drop(nullptr, platform::kMkControl | platform::kMkAlt | platform::kMkShift, -5, 7,
             kCopy | kLink);
  const CModifierKeys keys = drop.GetMouseEvent().GetModifiers();
  EXPECT_TRUE(keys.IsCommandDown());
  EXPECT_TRUE(keys.IsControlDown());
  EXPECT_TRUE(keys.IsOptionDown());
  EXPECT_TRUE(keys.IsShiftDown());
  EXPECT_EQ(drop.GetMouseEvent().GetPoint(), CPoint(-5, 7));
  EXPECT_EQ(drop.GetScreenPoint(), CPoint(-5, 7));
  EXPECT_TRUE(drop.CanCopy());
  EXPECT_FALSE(drop.CanMove());
  EXPECT_TRUE(drop.CanLink());
  EXPECT_EQ(drop.GetDrag(), nullptr);  // no framework drag runs
  EXPECT_FALSE(drop.IsAsync());
  EXPECT_EQ(drop.OfferedKinds(0x3), 0u);  // no data at all

  // The values 4 and -1 lie outside the known effects and have to give no bits. Move still gives
  // its bit although this record allows only copy and link: the conversion does not filter by the
  // allowed effects.
  const std::pair<int32_t, uint32_t> ole[] = {{kDropEffect_None, 0},
                                              {kDropEffect_Move, kMove},
                                              {kDropEffect_Copy, kCopy},
                                              {kDropEffect_Link, kLink},
                                              {4, 0},
                                              {-1, 0}};
  for (const auto& [effect, bits] : ole) {
    drop.SetEffect(effect);
    EXPECT_EQ(drop.ToOleEffect(), bits) << effect;
  }
}

TEST(DropRecord, TellsTheKindsOfDataOffered) {
  const std::vector<std::u16string> paths{u"/photos/a.dng"};
  platform::IDataObject* files = platform::CreateFileDropObject(paths);
  // Both kinds are asked for and only the one present comes back. The temporary record ends with
  // the statement, so its reference is gone before the final Release count is checked.
  EXPECT_EQ(CDrop(files, 0, 0, 0, kCopy).OfferedKinds(kDropKind_Files | kDropKind_FileDescriptors),
            kDropKind_Files);

  platform::IDataObject* described = platform::CreateDataObject();
  platform::FormatEtc format;
  // Index 0 yields the clipboard format that OfferedKinds reports as kDropKind_FileDescriptors.
  format.format = GetDragClipboardFormat(0);
  platform::StgMedium medium;
  medium.tymed = platform::kTymedHGlobal;
  // The eight bytes are never filled in, since the checks depend on which format is offered and
  // not on its content.
  medium.hGlobal = platform::GlobalAlloc(platform::kGmemMoveable, 8);
  // Passing true hands the medium to the data object, which frees it from then on; the test must
  // not release it as well.
  ASSERT_EQ(described->SetData(format, &medium, true), platform::kSOk);
  EXPECT_EQ(CDrop(described, 0, 0, 0, kCopy).OfferedKinds(0x3), kDropKind_FileDescriptors);
  EXPECT_EQ(CDrop(described, 0, 0, 0, kCopy).OfferedKinds(kDropKind_Files), 0u);
  EXPECT_EQ(described->Release(), 0u);
  EXPECT_EQ(files->Release(), 0u);
}

// The count is read through AddRef's return value, so each such read is undone by a Release at
// once. It goes 1 for the test, 2 with a, 3 with b, 4 with c, back to 3 when b is emptied, and 1
// after the block.
TEST(DropRecord, HoldsOneReferenceOnItsData) {
  platform::IDataObject* data = platform::CreateDataObject();
  {
    CDrop a(data, 0, 0, 0, kCopy);
    EXPECT_EQ(data->AddRef(), 3u);  // ours, a's, this one
    data->Release();
    CDrop b(a);
    CDrop c;
    c = b;
    // Self-assignment must neither add nor lose a reference. The next count of 5 is a, b and c,
    // the test's own and the one just added.
    c = c;
    EXPECT_EQ(c.GetDataObject(), data);
    EXPECT_EQ(data->AddRef(), 5u);
    data->Release();
    b = CDrop();
    EXPECT_EQ(b.GetDataObject(), nullptr);
    // Emptying b gave back exactly one reference: the test's, a's and c's remain, and this call
    // adds the fourth.
    EXPECT_EQ(data->AddRef(), 4u);
    data->Release();
  }
  EXPECT_EQ(data->Release(), 0u);
}

// A data object that offers nothing; tests override what they need.
class DataStubs : public platform::IDataObject {
 public:
  platform::HResult GetData(const platform::FormatEtc&, platform::StgMedium*) override {
    return platform::kENotImpl;
  }
  platform::HResult GetDataHere(const platform::FormatEtc&, platform::StgMedium*) override {
    return platform::kENotImpl;
  }
  platform::HResult QueryGetData(const platform::FormatEtc&) override {
    return platform::kENotImpl;
  }
  platform::HResult GetCanonicalFormatEtc(const platform::FormatEtc&,
                                          platform::FormatEtc*) override {
    return platform::kENotImpl;
  }
  platform::HResult SetData(const platform::FormatEtc&, platform::StgMedium*, bool) override {
    return platform::kENotImpl;
  }
  // The out pointer is cleared even though the call fails, so a caller never sees a stale
  // enumerator.
  platform::HResult EnumFormatEtc(uint32_t, platform::IEnumFormatEtc** out) override {
    *out = nullptr;
    return platform::kENotImpl;
  }
  platform::HResult DAdvise(const platform::FormatEtc&, uint32_t, platform::IUnknown*,
                            uint32_t*) override {
    return platform::kENotImpl;
  }
  platform::HResult DUnadvise(uint32_t) override { return platform::kENotImpl; }
  platform::HResult EnumDAdvise(platform::IUnknown**) override { return platform::kENotImpl; }

 protected:
  // Protected, so code outside cannot delete an object through a DataStubs pointer.
  ~DataStubs() = default;
};

// A format enumerator from elsewhere that never reaches its end.
class EndlessFormats final
    : public platform::ComObject<platform::IEnumFormatEtc, platform::kIidIEnumFormatEtc> {
 public:
  // The counter belongs to the data object and is held by reference, so the enumerator must not
  // outlive that object.
  explicit EndlessFormats(uint64_t& calls) : fCalls(calls) {}
  // Each call fills the whole request and reports success. A normal enumerator ends with a result
  // other than kSOk, so a reader that waits for that would loop forever here.
  platform::HResult Next(uint32_t count, platform::FormatEtc* out, uint32_t* fetched) override {
    for (uint32_t i = 0; i < count; ++i) out[i] = platform::FormatEtc{};
    // COM lets a caller pass null here when it asks for a single element.
    if (fetched) *fetched = count;
    ++fCalls;
    return platform::kSOk;
  }
  platform::HResult Skip(uint32_t) override { return platform::kSOk; }
  platform::HResult Reset() override { return platform::kSOk; }
  platform::HResult Clone(platform::IEnumFormatEtc** out) override {
    *out = nullptr;
    return platform::kENotImpl;
  }
  uint64_t& fCalls;

 private:
  // Private, so the object has to live on the heap and end through Release.
  ~EndlessFormats() override = default;
};

// A data object whose formats never end.
class EndlessData final : public platform::ComObject<DataStubs, platform::kIidIDataObject> {
 public:
  // The new enumerator is handed out with its first reference, which the caller must release.
  platform::HResult EnumFormatEtc(uint32_t, platform::IEnumFormatEtc** out) override {
    *out = new EndlessFormats(fCalls);
    return platform::kSOk;
  }
  uint64_t fCalls = 0;

 private:
  ~EndlessData() override = default;
};

TEST(DropRecord, StopsReadingFormatsThatNeverEnd) {
  auto* data = new EndlessData;
  {
    CDrop drop(data, 0, 0, 0, kCopy);
    // No more formats than clipboard formats exist are read.
    EXPECT_EQ(drop.OfferedKinds(kDropKind_Files), 0u);
    EXPECT_GT(data->fCalls, 0u);
    // The counter goes up once per Next call, not per format, so a reader taking one format at a
    // time may make 65536 calls and still pass. The check above it makes sure the enumerator was
    // used at all.
    EXPECT_LE(data->fCalls, 0x10000u);
  }
  EXPECT_EQ(data->Release(), 0u);
}

// A data object that can say it works asynchronously.
class AsyncData final : public DataStubs, public platform::IDataObjectAsyncCapability {
 public:
  explicit AsyncData(bool async) : fAsync(async) {}
  platform::HResult QueryInterface(const platform::Guid& iid, void** object) override {
    // Each cast selects the matching base, whose address can differ from the other's. IUnknown is
    // answered with the IDataObject pointer each time, as COM identity requires one fixed pointer
    // for it.
    if (iid == platform::kIidIDataObjectAsyncCapability) {
      *object = static_cast<platform::IDataObjectAsyncCapability*>(this);
    } else if (iid == platform::kIidIUnknown || iid == platform::kIidIDataObject) {
      *object = static_cast<platform::IDataObject*>(this);
    } else {
      *object = nullptr;
      return platform::kENoInterface;
    }
    ++fRefs;
    return platform::kSOk;
  }
  uint32_t AddRef() override { return ++fRefs; }
  // The count goes down without deleting anything, because the object is a local variable.
  uint32_t Release() override { return --fRefs; }  // the test owns it
  platform::HResult SetAsyncMode(bool async) override {
    fAsync = async;
    return platform::kSOk;
  }
  platform::HResult GetAsyncMode(bool* async) override {
    *async = fAsync;
    return platform::kSOk;
  }
  platform::HResult StartOperation(void*) override { return platform::kSOk; }
  platform::HResult InOperation(bool* in) override {
    *in = false;
    return platform::kSOk;
  }
  platform::HResult EndOperation(platform::HResult, void*, uint32_t) override {
    return platform::kSOk;
  }

  // Starts at 1 for the test itself, so a final value of 1 means that every reference taken by a
  // record or a query was given back.
  uint32_t fRefs = 1;
  bool fAsync;
};

TEST(DropRecord, IsAsyncWhenTheDataSaysSo) {
  AsyncData on(true), off(false);
  {
    // The records sit in an inner block so that they release their data before the counts are
    // read.
    CDrop a(&on, 0, 0, 0, kCopy), b(&off, 0, 0, 0, kCopy);
    EXPECT_TRUE(a.IsAsync());
    EXPECT_FALSE(b.IsAsync());
    // Data without the capability: a format enumerator that fails.
    EXPECT_EQ(a.OfferedKinds(0x3), 0u);
  }
  EXPECT_EQ(on.fRefs, 1u);
  EXPECT_EQ(off.fRefs, 1u);
}

// ---- The window drop target ----

class DropTarget : public DragFixture {
 protected:
  // Each test starts with one open window, the drop target that window owns, and a data object
  // offering a single file. The cast fails if the window hands out another kind of target.
  void SetUp() override {
    window = &OpenWindow(CRect(100, 100, 400, 300));
    target = dynamic_cast<CWinDragTarget*>(window->GetDropTarget());
    ASSERT_NE(target, nullptr);
    data = platform::CreateFileDropObject(std::vector<std::u16string>{u"/a.dng"});
  }
  void TearDown() override { data->Release(); }

  // Screen points of the window's own coordinates.
  platform::Point At(int32_t x, int32_t y) { return platform::Point{100 + x, 100 + y}; }

  // The effect argument works both ways: it goes in as the allowed bits and comes back as the
  // chosen one, which the helper returns.
  uint32_t Enter(platform::Point p, uint32_t allowed = kCopy | kMove, uint32_t keys = 0) {
    uint32_t e = allowed;
    EXPECT_EQ(target->DragEnter(data, keys, p, &e), platform::kSOk);
    return e;
  }
  // No data is passed here; the target works with what Enter gave it, so a drag has to be entered
  // first.
  uint32_t Over(platform::Point p, uint32_t allowed = kCopy | kMove, uint32_t keys = 0) {
    uint32_t e = allowed;
    EXPECT_EQ(target->DragOver(keys, p, &e), platform::kSOk);
    return e;
  }
  uint32_t DropAt(platform::Point p, uint32_t allowed = kCopy | kMove, uint32_t keys = 0) {
    uint32_t e = allowed;
    EXPECT_EQ(target->Drop(data, keys, p, &e), platform::kSOk);
    return e;
  }

  CWindow* window = nullptr;
  CWinDragTarget* target = nullptr;
  platform::IDataObject* data = nullptr;
};

TEST_F(DropTarget, ViewsThatKeepTheDefaultHearNothingAndAnswerNone) {
  // Panes that do not accept: the default AcceptDrag answers none.
  new DropPane(*window, CRect(10, 10, 100, 100), "A", log, false);
  new DropPane(*window, CRect(150, 10, 250, 100), "B", log, false);
  EXPECT_EQ(Enter(At(50, 50)), platform::kDropEffectNone);
  EXPECT_EQ(Over(At(200, 50)), platform::kDropEffectNone);
  EXPECT_EQ(Over(At(5, 150)), platform::kDropEffectNone);
  EXPECT_EQ(DropAt(At(200, 50)), platform::kDropEffectNone);
  EXPECT_TRUE(log.empty());
  // The same from outside the program, through the desk.
  EXPECT_EQ(harness.DropFiles(*window, CPoint(50, 50), {u"/b.dng"}), platform::kDropEffectNone);
  EXPECT_TRUE(log.empty());
}

TEST_F(DropTarget, MovingFromOneAcceptingViewToAnotherLeavesThenEnters) {
  auto* a = new DropPane(*window, CRect(10, 10, 100, 100), "A", log);
  auto* b = new DropPane(*window, CRect(150, 10, 250, 100), "B", log);
  EXPECT_EQ(Enter(At(50, 50)), kMove);
  EXPECT_EQ(CView::GetDropTargetView(), a);
  EXPECT_EQ(target->GetHeldData(), data);
  EXPECT_EQ(log, (DragLog{"A enter", "A within"}));
  EXPECT_EQ(Over(At(60, 50)), kMove);
  log.clear();
  // One DragOver: the first hears the leave before the second's enter.
  EXPECT_EQ(Over(At(200, 50), kCopy | kMove, platform::kMkControl), kCopy);
  EXPECT_EQ(log, (DragLog{"A leave", "B enter", "B within"}));
  EXPECT_EQ(CView::GetDropTargetView(), b);
  log.clear();
  // Over nothing that accepts: a leave and no effect.
  EXPECT_EQ(Over(At(120, 150)), platform::kDropEffectNone);
  EXPECT_EQ(log, (DragLog{"B leave"}));
  EXPECT_EQ(CView::GetDropTargetView(), nullptr);
  log.clear();
  EXPECT_EQ(Over(At(50, 50)), kMove);
  EXPECT_EQ(target->DragLeave(), platform::kSOk);
  EXPECT_EQ(log, (DragLog{"A enter", "A within", "A leave"}));
  EXPECT_EQ(CView::GetDropTargetView(), nullptr);
  EXPECT_EQ(target->GetHeldData(), nullptr);
}

TEST_F(DropTarget, AViewThatKeepsTheDragStaysTheTargetOverEmptyParts) {
  auto* a = new DropPane(*window, CRect(10, 10, 100, 100), "A", log);
  a->fReleases = false;
  new DropPane(*window, CRect(150, 10, 250, 100), "B", log, false);
  EXPECT_EQ(Enter(At(50, 50), kCopy), kCopy);
  EXPECT_EQ(Over(At(120, 150), kCopy), kCopy);  // empty part of the window
  EXPECT_EQ(Over(At(200, 50), kCopy), kCopy);   // a pane that refuses
  EXPECT_EQ(CView::GetDropTargetView(), a);
  EXPECT_EQ(log, (DragLog{"A enter", "A within", "A within", "A within"}));
  // A view that lets go gives the drag up there.
  a->fReleases = true;
  EXPECT_EQ(Over(At(120, 150), kCopy), platform::kDropEffectNone);
  EXPECT_EQ(log.back(), "A leave");
  EXPECT_EQ(target->DragLeave(), platform::kSOk);
}

TEST_F(DropTarget, AfterADropANewDragSendsNoLeaveToTheOldView) {
  auto* a = new DropPane(*window, CRect(10, 10, 100, 100), "A", log);
  new DropPane(*window, CRect(150, 10, 250, 100), "B", log);
  a->fWanted = kDropEffect_Copy;
  EXPECT_EQ(Enter(At(50, 50)), kCopy);
  EXPECT_EQ(DropAt(At(50, 50)), kCopy);
  EXPECT_EQ(a->lastDrop.GetEffect(), kDropEffect_Move);  // before its own choice
  EXPECT_EQ(a->lastDrop.GetDataObject(), data);
  EXPECT_EQ(CView::GetDropTargetView(), nullptr);
  EXPECT_EQ(target->GetHeldData(), nullptr);
  EXPECT_EQ(Enter(At(200, 50)), kMove);
  EXPECT_EQ(target->DragLeave(), platform::kSOk);
  EXPECT_EQ(log, (DragLog{"A enter", "A within", "A drop", "B enter", "B within", "B leave"}));
}

TEST_F(DropTarget, FilesFromTheDesktopArriveAsOneDropAtThePointer) {
  auto* a = new DropPane(*window, CRect(10, 10, 100, 100), "A", log);
  std::vector<std::u16string> got;
  uint32_t kinds = 0;
  a->onDrop = [&](CDrop& drop) {
    kinds = drop.OfferedKinds(kDropKind_Files | kDropKind_FileDescriptors);
    platform::FormatEtc format;
    format.format = platform::kCfHDrop;
    platform::StgMedium medium;
    ASSERT_EQ(drop.GetDataObject()->GetData(format, &medium), platform::kSOk);
    const uint32_t n = platform::DragQueryFileW(medium.hGlobal, 0xFFFFFFFFu, nullptr, 0);
    for (uint32_t i = 0; i < n; ++i) {
      char16_t buffer[64];
      platform::DragQueryFileW(medium.hGlobal, i, buffer, 64);
      got.emplace_back(buffer);
    }
    platform::ReleaseStgMedium(&medium);
  };
  const std::vector<std::u16string> paths{u"/photos/a.dng", u"/photos/b.dcpr"};
  EXPECT_EQ(harness.DropFiles(*window, CPoint(40, 60), paths), kCopy);
  EXPECT_EQ(log, (DragLog{"A enter", "A within", "A within", "A drop"}));
  EXPECT_EQ(got, paths);
  EXPECT_EQ(kinds, kDropKind_Files);
  EXPECT_EQ(a->lastDrop.GetScreenPoint(), CPoint(140, 160));
  EXPECT_EQ(a->lastDrop.GetAllowedEffects(), kCopy);
  EXPECT_EQ(CView::GetDropTargetView(), nullptr);
}

TEST_F(DropTarget, ATargetWhoseWindowWentAnswersNone) {
  new DropPane(*window, CRect(10, 10, 100, 100), "A", log);
  target->AddRef();  // as a drag loop still holding it would
  window->Close();
  EXPECT_EQ(target->GetWindow(), nullptr);
  EXPECT_EQ(Enter(At(50, 50)), platform::kDropEffectNone);
  EXPECT_EQ(Over(At(50, 50)), platform::kDropEffectNone);
  EXPECT_EQ(DropAt(At(50, 50)), platform::kDropEffectNone);
  EXPECT_EQ(target->DragLeave(), platform::kSOk);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(target->Release(), 0u);
}

TEST_F(DropTarget, EveryOpenWindowHasItsOwnTarget) {
  CWindow& other = OpenWindow(CRect(500, 100, 700, 300));
  auto* second = dynamic_cast<CWinDragTarget*>(other.GetDropTarget());
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, target);
  void* object = nullptr;
  EXPECT_EQ(target->QueryInterface(platform::kIidIDropTarget, &object), platform::kSOk);
  EXPECT_EQ(object, static_cast<platform::IDropTarget*>(target));
  EXPECT_EQ(target->Release(), 2u);  // the window's and the registration's
  EXPECT_EQ(target->QueryInterface(platform::kIidIDataObject, &object), platform::kENoInterface);
  EXPECT_EQ(object, nullptr);
}

}  // namespace drop_test
