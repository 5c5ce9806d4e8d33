// OLE-lite: a drag follows the pointer from target to target (enter, over,
// leave, drop), Escape cancels after a leave, targets sit on the window
// under the pointer or an ancestor; data objects hand out copies, formats
// enumerate as asked, dropped-file blocks read safely whatever their bytes,
// and files dropped from outside reach a target or WM_DROPFILES.
#include "platform/ui/ole/drag_drop.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "window_test_support.h"

namespace drag_drop_test {

using namespace platform;
using platform::testing::InputScript;
using twtest::Log;

// Logs each callback as "<name> <call>" and answers a fixed effect.
class RecordingTarget final : public IDropTarget {
 public:
  // The log is held by reference and shared between targets, which is what lets a test check the
  // order of calls across windows. It must outlive the target.
  RecordingTarget(std::string name, std::vector<std::string>& log, uint32_t answer)
      : name_(std::move(name)), log_(log), answer_(answer) {}

  // Follows the COM rule: a successful answer adds a reference for the caller, and a refusal sets
  // the pointer to null.
  HResult QueryInterface(const Guid& iid, void** object) override {
    if (iid == kIidIUnknown || iid == kIidIDropTarget) {
      *object = this;
      AddRef();
      return kSOk;
    }
    *object = nullptr;
    return kENoInterface;
  }
  uint32_t AddRef() override { return ++refs; }
  // Reaching zero deletes nothing, so a test can read `refs` after a registration has let go of
  // the target.
  uint32_t Release() override { return --refs; }  // owned by the test
  // The effect arrives holding what the source offers, and the mask narrows it. With copy and move
  // offered and an answer of copy, copy remains; an answer of none leaves nothing, which refuses
  // the drag.
  HResult DragEnter(IDataObject* data, uint32_t, Point, uint32_t* effect) override {
    log_.push_back(name_ + " enter");
    // Noted on entry, so a test can tell whether file data was on offer before the drop came.
    files = OffersFormat(data, kCfHDrop);
    *effect &= answer_;
    return kSOk;
  }
  HResult DragOver(uint32_t, Point, uint32_t* effect) override {
    log_.push_back(name_ + " over");
    *effect &= answer_;
    return kSOk;
  }
  HResult DragLeave() override {
    log_.push_back(name_ + " leave");
    return kSOk;
  }
  // Keeps the drop point and, when the data holds files, their number. A data object without files
  // leaves `droppedFiles` at 0 and the drop still succeeds.
  HResult Drop(IDataObject* data, uint32_t, Point pt, uint32_t* effect) override {
    log_.push_back(name_ + " drop");
    dropPoint = pt;
    FormatEtc f;
    f.format = kCfHDrop;
    StgMedium m;
    if (data->GetData(f, &m) == kSOk) {
      // The index 0xFFFFFFFF asks for the number of files instead of a name.
      droppedFiles = DragQueryFileW(m.hGlobal, 0xFFFFFFFFu, nullptr, 0);
      // GetData handed over a medium that the receiver owns, so it has to be released here once
      // the count is read.
      ReleaseStgMedium(&m);
    }
    *effect &= answer_;
    return kSOk;
  }

  // Starts at 1 for the test's own reference, so a registered target reads 2 and a revoked one 1
  // again.
  uint32_t refs = 1;
  bool files = false;
  uint32_t droppedFiles = 0;
  Point dropPoint;

 private:
  std::string name_;
  std::vector<std::string>& log_;
  uint32_t answer_;
};

// The framework's base answers: Escape cancels, the released button drops.
class ButtonSource final : public IDropSource {
 public:
  HResult QueryInterface(const Guid&, void** object) override {
    *object = nullptr;
    return kENoInterface;
  }
  // The fixture holds the source as a member, so its lifetime does not hang on references and both
  // counts are constants.
  uint32_t AddRef() override { return 2; }
  uint32_t Release() override { return 1; }
  // Escape is looked at first, so it cancels even while the button is still down. Without it a
  // released button drops, and a held one lets the drag go on.
  HResult QueryContinueDrag(bool escape, uint32_t keys) override {
    if (escape) return kDragDropSCancel;
    if (!(keys & kMkLButton)) return kDragDropSDrop;
    return kSOk;
  }
  // Records each effect it is told of, so a test can see what the user would have been shown, and
  // leaves the cursor to the system.
  HResult GiveFeedback(uint32_t effect) override {
    feedback.push_back(effect);
    return kDragDropSUseDefaultCursors;
  }
  std::vector<uint32_t> feedback;
};

// Two windows side by side and a drag that starts by itself: a press in `a_` runs DoDragDrop from
// within the message handler, and its outcome lands in `result_` and `effect_`. Tests register
// targets, play a script and then read those two and `log_`.
class DragDropTest : public twtest::DeskTest {
 protected:
  void SetUp() override {
    DeskTest::SetUp();
    // A covers x 100 to 299 and B x 400 to 599, both from y 100 to 249, so (150, 150) is in A and
    // (450, 150) in B.
    a_ = MakeWindow(100, 100, 200, 150);
    b_ = MakeWindow(400, 100, 200, 150);
    data_ = CreateDataObject();
    // A press in A starts the drag, as a view's tracker would.
    Log().answer = [this](WindowHandle h, uint32_t m, WParam, LParam) -> std::optional<LResult> {
      if (h == a_ && m == kWmLButtonDown) {
        // The call returns when the drag is over, so the later moves and the release are handled
        // inside it, while this press is still being answered.
        result_ = DoDragDrop(data_, &source_, kDropEffectCopy | kDropEffectMove, &effect_);
        return 0;
      }
      return std::nullopt;
    };
  }
  void TearDown() override {
    // The handler captures this fixture, so it goes first. Revoking comes before the windows are
    // destroyed, as a revoke on a dead window is refused; its result is ignored because a test may
    // have registered nothing or have revoked already.
    Log().answer = nullptr;
    data_->Release();
    RevokeDragDrop(a_);
    RevokeDragDrop(b_);
    DestroyWindow(a_);
    DestroyWindow(b_);
    DeskTest::TearDown();
  }

  // Targets outlive the windows' registrations, which TearDown revokes.
  RecordingTarget& Target(const char* name, uint32_t answer) {
    // Each target has its own allocation, so references handed out earlier stay valid when the
    // vector grows.
    targets_.push_back(std::make_unique<RecordingTarget>(name, log_, answer));
    return *targets_.back();
  }

  std::vector<std::string> log_;
  std::vector<std::unique_ptr<RecordingTarget>> targets_;
  WindowHandle a_, b_;
  IDataObject* data_ = nullptr;
  ButtonSource source_;
  // Starts as a failure, and `effect_` as 0xFF, so a drag that never ran cannot pass for one that
  // ended well.
  HResult result_ = kEFail;
  uint32_t effect_ = 0xFF;
};

TEST_F(DragDropTest, TheDragFollowsThePointerFromTargetToTarget) {
  RecordingTarget& ta = Target("A", kDropEffectCopy | kDropEffectMove);
  RecordingTarget& tb = Target("B", kDropEffectCopy);
  ASSERT_EQ(RegisterDragDrop(a_, &ta), kSOk);
  ASSERT_EQ(RegisterDragDrop(b_, &tb), kSOk);
  EXPECT_EQ(ta.refs, 2u);
  desk().RunScript(InputScript()
                       .MoveTo(150, 150)
                       .Press()
                       .MoveTo(160, 160)
                       .MoveTo(450, 150)
                       .MoveTo(460, 160)
                       .Release());
  // The press at (150, 150) gives the enter and the move to (160, 160) the over. Crossing to (450,
  // 150) gives A its leave before B its enter, and B hears an over only at the next move.
  EXPECT_EQ(log_, (std::vector<std::string>{"A enter", "A over", "A leave", "B enter", "B over",
                                            "B drop"}));
  EXPECT_EQ(result_, kDragDropSDrop);
  // The source offered copy and move; B's mask leaves copy, and that is what the caller of
  // DoDragDrop gets back.
  EXPECT_EQ(effect_, kDropEffectCopy);
  EXPECT_EQ(tb.dropPoint, (Point{460, 160}));
  EXPECT_EQ(source_.feedback.back(), kDropEffectCopy);
  // The loop held no reference after it ended, and left no window behind.
  EXPECT_EQ(ta.refs, 2u);
  EXPECT_EQ(tb.refs, 2u);
  EXPECT_EQ(desk().Windows().size(), 2u);
  EXPECT_EQ(GetCapture(), WindowHandle{});
  // Revoking gives back the reference that registering took, and a second revoke reports that
  // nothing is registered. TearDown repeats the call and ignores this.
  EXPECT_EQ(RevokeDragDrop(a_), kSOk);
  EXPECT_EQ(ta.refs, 1u);
  EXPECT_EQ(RevokeDragDrop(a_), kDragDropENotRegistered);
}

TEST_F(DragDropTest, EscapeCancelsAfterALeave) {
  RecordingTarget& ta = Target("A", kDropEffectCopy);
  ASSERT_EQ(RegisterDragDrop(a_, &ta), kSOk);
  desk().RunScript(
      InputScript().MoveTo(150, 150).Press().MoveTo(160, 160).Key(kVkEscape).Release());
  // The button comes up after the drag has ended, so the scripted release brings no drop.
  EXPECT_EQ(log_, (std::vector<std::string>{"A enter", "A over", "A leave"}));
  EXPECT_EQ(result_, kDragDropSCancel);
  EXPECT_EQ(effect_, kDropEffectNone);
}

TEST_F(DragDropTest, ATargetThatRefusesHearsALeaveInsteadOfTheDrop) {
  RecordingTarget& ta = Target("A", kDropEffectNone);
  ASSERT_EQ(RegisterDragDrop(a_, &ta), kSOk);
  desk().RunScript(InputScript().MoveTo(150, 150).Press().MoveTo(160, 160).Release());
  EXPECT_EQ(log_, (std::vector<std::string>{"A enter", "A over", "A leave"}));
  // The result says how the drag ended, by a released button, and not that data was taken. A
  // caller must look at the effect as well, which is none here.
  EXPECT_EQ(result_, kDragDropSDrop);
  EXPECT_EQ(effect_, kDropEffectNone);
  // One feedback for the enter and one for the over, both already masked down to none.
  EXPECT_EQ(source_.feedback, (std::vector<uint32_t>{kDropEffectNone, kDropEffectNone}));
}

TEST_F(DragDropTest, AnAncestorsTargetTakesTheDragOverItsChildren) {
  const WindowHandle child = MakeChild(b_, 10, 10, 80, 60);
  RecordingTarget& tb = Target("B", kDropEffectMove);
  ASSERT_EQ(RegisterDragDrop(b_, &tb), kSOk);
  Point inChild{20, 20};
  ClientToScreen(child, &inChild);
  desk().RunScript(InputScript().MoveTo(150, 150).Press().MoveTo(inChild.x, inChild.y).Release());
  // The press was in A, which has no target here, so nothing is logged until the pointer reaches
  // the child. That single move gives the enter, and the release follows without an over.
  EXPECT_EQ(log_, (std::vector<std::string>{"B enter", "B drop"}));
  EXPECT_EQ(effect_, kDropEffectMove);
}

TEST_F(DragDropTest, RegistrationsFollowTheirWindows) {
  RecordingTarget& ta = Target("A", kDropEffectCopy);
  EXPECT_EQ(RegisterDragDrop(a_, nullptr), kEInvalidArg);
  EXPECT_EQ(RegisterDragDrop(WindowHandle{}, &ta), kDragDropEInvalidHwnd);
  const WindowHandle gone = MakeWindow(0, 0, 50, 50);
  ASSERT_EQ(RegisterDragDrop(gone, &ta), kSOk);
  EXPECT_EQ(RegisterDragDrop(gone, &ta), kDragDropEAlreadyRegistered);
  // The refused second registration took no reference: one belongs to the test and one to the
  // first registration.
  EXPECT_EQ(ta.refs, 2u);
  DestroyWindow(gone);
  // A window that went without revoking lets its target go at the next call.
  EXPECT_EQ(RegisterDragDrop(a_, &ta), kSOk);
  // The count is still 2 because two things cancel out: the new registration added a reference and
  // the destroyed window's was released.
  EXPECT_EQ(ta.refs, 2u);
  EXPECT_EQ(RevokeDragDrop(gone), kDragDropEInvalidHwnd);

  // Starts as a non-null value, so the null found afterwards shows that the failed call cleared
  // it.
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(CoCreateInstance(
                Guid{0x4657278A, 0x411B, 0x11D2, {0x83, 0x9A, 0x00, 0xC0, 0x4F, 0xD9, 0x18, 0xD0}},
                nullptr, kClsCtxInprocServer, kIidIUnknown, &object),
            kRegDbEClassNotReg);
  EXPECT_EQ(object, nullptr);
}

TEST_F(DragDropTest, FilesFromOutsideReachATargetOrWmDropFiles) {
  const std::vector<std::u16string> paths{u"/photos/a.dng", u"/photos/b.dcp"};
  RecordingTarget& ta = Target("A", kDropEffectCopy);
  ASSERT_EQ(RegisterDragDrop(a_, &ta), kSOk);
  EXPECT_EQ(DropFilesAt(paths, Point{150, 150}), kDropEffectCopy);
  // A drop from outside gives the target an over before the drop, even though the pointer made no
  // separate move.
  EXPECT_EQ(log_, (std::vector<std::string>{"A enter", "A over", "A drop"}));
  EXPECT_TRUE(ta.files);
  EXPECT_EQ(ta.droppedFiles, 2u);

  // B has no target: it takes the files once it accepts them.
  EXPECT_EQ(DropFilesAt(paths, Point{450, 150}), kDropEffectNone);
  DragAcceptFiles(b_, true);
  Log().entries.clear();
  EXPECT_EQ(DropFilesAt(paths, Point{450, 150}), kDropEffectCopy);
  // The message is still waiting when DropFilesAt returns, so the queue is pumped before the log
  // is read.
  desk().PumpUntilIdle();
  const auto drops = Log().Of(kWmDropFiles);
  ASSERT_EQ(drops.size(), 1u);
  EXPECT_EQ(drops[0].window, b_);
  // The message carries the file block in wParam and the receiver now owns it, so it must end with
  // DragFinish, after the last query.
  const auto drop = reinterpret_cast<DropHandle>(drops[0].wParam);
  EXPECT_EQ(DragQueryFileW(drop, 0xFFFFFFFFu, nullptr, 0), 2u);
  Point pt;
  EXPECT_TRUE(DragQueryPoint(drop, &pt));
  // The point inside the block is relative to the window's client area, not the screen, so the
  // expected one is converted first.
  Point expected{450, 150};
  ScreenToClient(b_, &expected);
  EXPECT_EQ(pt, expected);
  DragFinish(drop);
  DragAcceptFiles(b_, false);
  EXPECT_EQ(DropFilesAt(paths, Point{450, 150}), kDropEffectNone);
}

// ---- Data without windows ----

TEST(DataObject, KeepsWhatItIsGivenAndHandsOutCopies) {
  IDataObject* data = CreateDataObject();
  const uint16_t custom = RegisterClipboardFormatW(u"Performed DropEffect");
  StgMedium medium;
  medium.tymed = kTymedHGlobal;
  medium.hGlobal = GlobalAlloc(kGmemMoveable, 4);
  *static_cast<uint32_t*>(GlobalLock(medium.hGlobal)) = kDropEffectMove;
  GlobalUnlock(medium.hGlobal);
  FormatEtc format;
  format.format = custom;
  // The last argument hands the memory to the data object, which empties the medium on success, so
  // this test must not free it.
  ASSERT_EQ(data->SetData(format, &medium, true), kSOk);
  EXPECT_FALSE(medium.hGlobal);  // taken over

  StgMedium out;
  // What comes back is a copy owned by the caller: releasing it leaves the object's own data in
  // place, as the query after it shows.
  ASSERT_EQ(data->GetData(format, &out), kSOk);
  EXPECT_EQ(GlobalSize(out.hGlobal), 4u);
  EXPECT_EQ(*static_cast<uint32_t*>(GlobalLock(out.hGlobal)), kDropEffectMove);
  GlobalUnlock(out.hGlobal);
  ReleaseStgMedium(&out);
  EXPECT_EQ(data->QueryGetData(format), kSOk);

  struct Case {
    FormatEtc asked;
    HResult expected;
  };
  const int device = 0;
  // Each request differs from the stored format in a single field, so each error code can be tied
  // to that field. For the device, a non-null pointer is enough.
  FormatEtc withDevice = format, stream = format, other = format;
  withDevice.targetDevice = &device;
  stream.tymed = kTymedIStream;
  other.format = kCfUnicodeText;
  for (const Case& c : {Case{withDevice, kDvEDvTargetDevice}, Case{stream, kDvETymed},
                        Case{other, kDvEFormatEtc}}) {
    // The query and the fetch must agree, so that a caller who asks first gets no other answer
    // from GetData.
    EXPECT_EQ(data->QueryGetData(c.asked), c.expected);
    StgMedium none;
    EXPECT_EQ(data->GetData(c.asked, &none), c.expected);
  }
  IEnumFormatEtc* setters = reinterpret_cast<IEnumFormatEtc*>(1);
  EXPECT_EQ(data->EnumFormatEtc(kDataDirSet, &setters), kENotImpl);
  EXPECT_EQ(setters, nullptr);
  EXPECT_TRUE(OffersFormat(data, custom));
  EXPECT_FALSE(OffersFormat(data, kCfHDrop));
  // The creating reference is the last one, so neither the calls above nor the enumeration that
  // failed kept one.
  EXPECT_EQ(data->Release(), 0u);
}

TEST(DataObject, EnumeratorsCountAsAsked) {
  const FormatEtc formats[3] = {{kCfText}, {kCfUnicodeText}, {kCfHDrop}};
  IEnumFormatEtc* e = CreateFormatEnumerator(formats);
  FormatEtc got[5];
  uint32_t fetched = 0;
  // Without a place for the count, a caller could not learn how many arrived, so only one item may
  // be asked for. The refusal does not move the position: the next call still gives the first
  // format.
  EXPECT_EQ(e->Next(2, got, nullptr), kEPointer);
  EXPECT_EQ(e->Next(1, got, nullptr), kSOk);
  EXPECT_EQ(got[0].format, kCfText);
  IEnumFormatEtc* copy = nullptr;
  // The clone starts where the original stands, after one item, and moves on its own from there.
  ASSERT_EQ(e->Clone(&copy), kSOk);
  // Five are asked for and two remain: both are delivered, the count says 2, and the result is
  // kSFalse because the request was not met in full.
  EXPECT_EQ(e->Next(5, got, &fetched), kSFalse);
  EXPECT_EQ(fetched, 2u);
  EXPECT_EQ(got[1].format, kCfHDrop);
  // The clone stands at 1 of 3, so skipping 2 would reach the end and is refused without moving.
  // Skipping 1 brings it to 2, and the next item is the third format.
  EXPECT_EQ(copy->Skip(2), kSFalse);  // would reach the end: stays
  EXPECT_EQ(copy->Skip(1), kSOk);
  EXPECT_EQ(copy->Next(1, got, &fetched), kSOk);
  EXPECT_EQ(got[0].format, kCfHDrop);
  EXPECT_EQ(copy->Reset(), kSOk);
  EXPECT_EQ(copy->Next(3, got, &fetched), kSOk);
  void* unknown = nullptr;
  EXPECT_EQ(copy->QueryInterface(kIidIDropTarget, &unknown), kENoInterface);
  EXPECT_EQ(copy->QueryInterface(kIidIEnumFormatEtc, &unknown), kSOk);
  // Two references exist, one from Clone and one from the successful QueryInterface; the failed
  // one added none.
  EXPECT_EQ(copy->Release(), 1u);
  EXPECT_EQ(copy->Release(), 0u);
  EXPECT_EQ(e->Release(), 0u);
}

TEST(ClipboardFormats, NamesGiveOneNumberWhateverTheirCase) {
  const uint16_t a = RegisterClipboardFormatW(u"FileGroupDescriptorW");
  // Registered formats are numbered from 0xC000 up, which keeps them apart from the predefined
  // ones.
  EXPECT_GE(a, 0xC000);
  EXPECT_EQ(RegisterClipboardFormatW(u"filegroupdescriptorw"), a);
  EXPECT_NE(RegisterClipboardFormatW(u"FileContents"), a);
  // The name comes back in the spelling of the first registration, although a lookup ignores case.
  EXPECT_EQ(GetClipboardFormatNameW(a), u"FileGroupDescriptorW");
  // An empty name gets 0 instead of a number, and a predefined format such as kCfHDrop has no
  // registered name to give back.
  EXPECT_EQ(RegisterClipboardFormatW(u""), 0);
  EXPECT_EQ(GetClipboardFormatNameW(kCfHDrop), u"");
}

TEST(DroppedFiles, ReadBackAndCutToTheBuffer) {
  const std::vector<std::u16string> paths{u"/a/Grün.dng", u"/b.dcp"};
  const DropHandle drop = CreateDropFiles(paths, Point{-5, 7}, true);
  EXPECT_EQ(DragQueryFileW(drop, 0xFFFFFFFFu, nullptr, 0), 2u);
  // A null buffer asks for the length, which leaves out the terminator, so a caller needs room for
  // one character more.
  EXPECT_EQ(DragQueryFileW(drop, 0, nullptr, 0), paths[0].size());
  char16_t buffer[64];
  EXPECT_EQ(DragQueryFileW(drop, 1, buffer, 64), paths[1].size());
  EXPECT_EQ(std::u16string(buffer), paths[1]);
  // Room for 4 means 3 characters and the terminator, and the count returned is what was copied,
  // not the full length.
  EXPECT_EQ(DragQueryFileW(drop, 0, buffer, 4), 3u);
  EXPECT_EQ(std::u16string(buffer), u"/a/");
  EXPECT_EQ(DragQueryFileW(drop, 0, buffer, 0), 0u);
  EXPECT_EQ(DragQueryFileW(drop, 2, buffer, 64), 0u);
  Point pt;
  // The return value tells whether the point is in the client area and not whether it was read: it
  // is filled in either way.
  EXPECT_FALSE(DragQueryPoint(drop, &pt));  // outside the client area
  EXPECT_EQ(pt, (Point{-5, 7}));
  DragFinish(drop);
}

TEST(DroppedFiles, ABlockOfAnyBytesReadsSafely) {
  const std::vector<std::u16string> paths{u"/one", u"/two"};
  const DropHandle whole = CreateDropFiles(paths, Point{}, false);
  const size_t size = GlobalSize(whole);
  std::vector<uint8_t> bytes(size);
  std::memcpy(bytes.data(), GlobalLock(whole), size);
  GlobalUnlock(whole);
  DragFinish(whole);
  // Copies bytes into a global block that the caller must give to DragFinish. For an empty vector
  // the copy is left out, since its data pointer may be null.
  auto block = [](const std::vector<uint8_t>& b) {
    const DropHandle d = GlobalAlloc(kGmemMoveable, b.size());
    if (!b.empty()) std::memcpy(GlobalLock(d), b.data(), b.size());
    GlobalUnlock(d);
    return d;
  };
  // Cut anywhere: only whole paths count.
  for (size_t length = 0; length < size; ++length) {
    // Each length from 0 to one byte short of the block is tried, so cuts fall inside the header,
    // inside a path and inside a terminator. Whatever number is reported, each path it counts must
    // read back with some length.
    const DropHandle d = block(std::vector<uint8_t>(bytes.begin(), bytes.begin() + length));
    const uint32_t count = DragQueryFileW(d, 0xFFFFFFFFu, nullptr, 0);
    EXPECT_LE(count, 2u) << length;
    char16_t buffer[8];
    for (uint32_t i = 0; i < count; ++i) EXPECT_GT(DragQueryFileW(d, i, buffer, 8), 0u);
    DragFinish(d);
  }
  // An offset past the end, or inside the header, reads nothing.
  for (uint32_t offset : {uint32_t(size + 1), 0xFFFFFFFFu, 3u}) {
    std::vector<uint8_t> bad = bytes;
    std::memcpy(bad.data(), &offset, 4);
    const DropHandle d = block(bad);
    EXPECT_EQ(DragQueryFileW(d, 0xFFFFFFFFu, nullptr, 0), 0u) << offset;
    DragFinish(d);
  }
  // Paths in the system code page.
  std::vector<uint8_t> narrow(bytes.begin(), bytes.begin() + 20);
  narrow[16] = 0;  // not wide
  // The length 8 is given because the text holds zero bytes, at which a plain string would stop:
  // two paths, each with its terminator, and one more zero to end the list.
  for (char c : std::string("/x\0/yz\0\0", 8)) narrow.push_back(uint8_t(c));
  const DropHandle d = block(narrow);
  EXPECT_EQ(DragQueryFileW(d, 0xFFFFFFFFu, nullptr, 0), 2u);
  char16_t buffer[8];
  // The count is in characters after conversion: the three bytes of the second path become three
  // wide characters.
  EXPECT_EQ(DragQueryFileW(d, 1, buffer, 8), 3u);
  EXPECT_EQ(std::u16string(buffer), u"/yz");
  DragFinish(d);
}

}  // namespace drag_drop_test

namespace drag_drop_test {

using namespace platform;
using twtest::Log;
using DeskDropTest = twtest::DeskTest;

TEST_F(DeskDropTest, DroppedFilesArriveAsWmDropFiles) {
  const WindowHandle w = MakeWindow(100, 100, 300, 200);
  const WindowHandle child = MakeChild(w, 10, 10, 100, 100);
  DragAcceptFiles(w, true);
  uint32_t count = 0;
  std::u16string second;
  Point at;
  bool inside = false;
  Log().answer = [&](WindowHandle h, uint32_t m, WParam wp, LParam) -> std::optional<LResult> {
    // Messages for the child are left alone, so the checks below pass only if the files reach the
    // parent.
    if (h != w || m != kWmDropFiles) return std::nullopt;
    const auto drop = reinterpret_cast<DropHandle>(wp);
    count = DragQueryFileW(drop, 0xFFFFFFFFu, nullptr, 0);
    char16_t buffer[64];
    // The path is kept only if something was copied; a missing second file leaves `second` empty
    // and the check below fails.
    if (DragQueryFileW(drop, 1, buffer, 64)) second = buffer;
    inside = DragQueryPoint(drop, &at);
    // The handler owns the block and ends it here, after the point has been read from it.
    DragFinish(drop);
    return 0;
  };
  Point pt{20, 30};
  ClientToScreen(child, &pt);
  // Over the child, which does not take files: its parent does.
  EXPECT_EQ(desk().DropFiles({u"/in/a.dng", u"/in/b.dcpr"}, pt), kDropEffectCopy);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(second, u"/in/b.dcpr");
  EXPECT_TRUE(inside);
  Point expected = pt;
  ScreenToClient(w, &expected);
  EXPECT_EQ(at, expected);
  // The desk also moves the pointer to the drop point, as a real drag would have left it there.
  Point cursor;
  GetCursorPos(&cursor);
  EXPECT_EQ(cursor, pt);
  // Nothing under the point takes files.
  EXPECT_EQ(desk().DropFiles({u"/x"}, Point{1000, 900}), kDropEffectNone);
  // The handler refers to locals of this test, so it is removed before they go out of scope.
  Log().answer = nullptr;
  DestroyWindow(w);
}

}  // namespace drag_drop_test
