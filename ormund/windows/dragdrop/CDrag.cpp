/*
 * Carries out a drag in one of two ways and leaves the outcome in fDropped and fDropResult.
 * StartDrag hands the press to the tracker, whose callbacks wait until the pointer has moved far
 * enough and then call Begin. An internal drag then runs DragStep on each pass, which moves the
 * outline and tells views of enter, within and leave, and StopTracking delivers the drop. A system
 * drag runs wholly inside RunSystemDrag, where OLE's loop does the tracking and targets may report
 * back through SetData.
 */
#include "ormund/windows/dragdrop/CDrag.h"

#include <cstdlib>
#include <cstring>

#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/windows/desktop/CDesktopPort.h"
#include "ormund/windows/dragdrop/CDrop.h"
#include "ormund/windows/dragdrop/CWinDragObjects.h"
#include "ormund/windows/events/InputQueries.h"
#include "ormund/windows/keys/CModifierKeys.h"
#include "ormund/windows/views/CView.h"
#include "platform/ui/gdi.h"
#include "platform/ui/ole/drag_drop.h"
#include "platform/ui/ole/drag_extras.h"
#include "platform/ui/window_messages.h"

namespace Ormund {

using platform::FormatEtc;
using platform::HResult;
using platform::StgMedium;

uint16_t GetDragClipboardFormat(int32_t index) {
  // Registered once, on the first call. SetData relies on the order: 2 is the target's class, 3
  // the effect performed.
  static const uint16_t formats[4] = {
      platform::RegisterClipboardFormatW(u"FileGroupDescriptorW"),
      platform::RegisterClipboardFormatW(u"FileContents"),
      platform::RegisterClipboardFormatW(u"TargetCLSID"),
      platform::RegisterClipboardFormatW(u"Performed DropEffect"),
  };
  return index >= 0 && index < 4 ? formats[index] : 0;
}

CDrag::CDrag(CView* source, uint32_t options)
    : CTracker(0, source ? source->GetContext() : nullptr),
      fSource(source),
      fFlags(options & (kDrag_System | kDrag_Option2 | kDrag_CanMove | kDrag_CanCopy |
                        kDrag_CanLink | kDrag_Option20)) {}

CDrag::~CDrag() {
  delete fPort;
  // A bitmap no system drag handed over is still ours.
  if (fImageBitmap) (void)platform::DeleteObject(fImageBitmap);
  ForgetDragImage();
  if (fData) {
    // OLE or a target may still hold the object: it outlives us mute.
    fData->DetachDrag();
    fData->Release();
  }
}

void CDrag::ForgetView(const CView* view) {
  // No DragLeave is sent. Both fields are checked because a view can be the source and the target
  // of one drag.
  if (fTarget == view) fTarget = nullptr;
  if (fSource == view) fSource = nullptr;
}

// ---- Starting ----

bool CDrag::StartDrag(const CMouseButtonEvent& event, const CPoint& threshold) {
  fShown = 0;
  fDropped = false;
  fDropResult = kDropResult_None;
  fFlags &= ~kDrag_Started;
  fThreshold = threshold;
  Track(event);
  return HasStarted();
}

void CDrag::BeginTracking() {
  if (!IsSystemDrag() && !fPort) fPort = new CDesktopPort();
}

bool CDrag::Begin() {
  fFlags |= kDrag_Started;
  if (IsSystemDrag()) {
    RunSystemDrag();
    // The system drag is over by now, so tracking must not go on.
    return false;
  }
  DragStep();
  return true;
}

bool CDrag::StartTracking() {
  if (fRegion.IsEmpty()) {
    // A 33-pixel square frame, 2 pixels wide, around the press.
    const CPoint p = GetStartEvent().GetPoint();
    // A press at (100, 100) gives 84 to 117 on each axis, and the inner square from 86 to 115 is
    // cut out.
    const CRect outer(p.x - 16, p.y - 16, p.x + 17, p.y + 17);
    CRegion inner(CRect(outer.left + 2, outer.top + 2, outer.right - 2, outer.bottom - 2));
    fRegion.SetRect(outer);
    fRegion.Subtract(inner);
  }
  if (fThreshold.x <= 0 || fThreshold.y <= 0) return Begin();
  return true;
}

bool CDrag::ContinueTracking(bool, bool) {
  // Cancelled from outside in the middle of a pass: the leave was told.
  if (!IsRunning()) return true;
  if (!HasStarted()) {
    const CPoint now = GetCurrentEvent().GetPoint();
    const CPoint start = GetStartEvent().GetPoint();
    // Reaching the threshold on one axis is enough: with 4 by 4, a move of (3, 3) waits and (4, 0)
    // starts. Once started, the distance is not tested again.
    if (std::abs(now.x - start.x) < fThreshold.x && std::abs(now.y - start.y) < fThreshold.y)
      return true;
  }
  return Begin();
}

void CDrag::StopTracking(bool cancelled) {
  if (IsSystemDrag()) return;
  const CPoint at = GetCurrentEvent().GetPoint();
  if (fShown > 0) {
    // Erased at once, however deep the count, so that the target does not draw under the outline.
    fShown = 0;
    EraseFeedbackAt(at);
  }
  if (!HasStarted()) return;
  CDrop drop(this, GetCurrentEvent());
  CView* target = fTarget;
  // Cleared before the callback, so the field no longer names the view while it handles the end of
  // the drag.
  fTarget = nullptr;
  if (cancelled) {
    if (target) target->DragLeave(&drop);
  } else if (target) {
    fDropped = target->ReceiveDrop(&drop);
    if (fDropped) {
      const int32_t effect = drop.GetEffect();
      fDropResult =
          effect >= kDropEffect_Move && effect <= kDropEffect_Link ? effect : kDropResult_Other;
    }
  } else {
    OnDropNowhere();
  }
  // A callback may have shown the outline again, as SetFeedbackRegion does when the count is 0.
  if (fShown > 0) {
    fShown = 0;
    EraseFeedbackAt(at);
  }
}

void CDrag::TrackingDone() {
  delete fPort;
  fPort = nullptr;
}

// ---- Feedback ----

void CDrag::DrawFeedbackAt(const CPoint& point) {
  if (!fPort) return;
  const CPoint press = GetStartEvent().GetPoint();
  CPoint screen;
  fPort->GetScreenOffset(screen);
  CRegion outline(fRegion);
  // fRegion stays in screen coordinates around the press; the copy is moved by the pointer's
  // travel and then into the port. Press x 100, pointer x 150 and a port starting at -1920 shift
  // it by 50 + 1920 = 1970.
  outline.Offset(point.x - press.x - screen.x, point.y - press.y - screen.y);
  if (const CInk* ink = CDrawTools::Instance(true)->GetGrayInvertInk())
    fPort->PaintRegion(outline, *ink);
  fPort->Flush();
}

void CDrag::MoveFeedback(const CPoint& from, const CPoint& to) {
  EraseFeedbackAt(from);
  DrawFeedbackAt(to);
}

void CDrag::ShowFeedback() {
  if (++fShown == 1) DrawFeedbackAt(GetCurrentEvent().GetPoint());
}

void CDrag::HideFeedback() {
  if (fShown <= 0) return;
  if (--fShown == 0) EraseFeedbackAt(GetCurrentEvent().GetPoint());
}

void CDrag::SetFeedbackRegion(const CRegion& region) {
  // The old outline has to go before fRegion changes, since erasing needs its shape.
  HideFeedback();
  fRegion = region;
  ShowFeedback();
}

template <typename Call>
void CDrag::WithFeedbackHidden(Call call) {
  HideFeedback();
  try {
    call();
  } catch (...) {
    // Shown again on both paths, so the count stays balanced when the call throws.
    ShowFeedback();
    throw;
  }
  ShowFeedback();
}

// ---- The internal drag ----

void CDrag::DragStep() {
  const CPoint at = GetCurrentEvent().GetPoint();
  CView* under = CView::FindViewAtScreenPoint(at);
  CDrop drop(this, GetCurrentEvent());
  if (fShown <= 0) {
    fShown = 1;
    DrawFeedbackAt(at);
  } else {
    // Brings the count back to 1 in case a target's SetFeedbackRegion, called while the outline
    // was hidden, left it at 2.
    fShown = 1;
    MoveFeedback(GetPreviousEvent().GetPoint(), at);
  }
  CView* target = under ? under->AcceptDrag(&drop) : nullptr;
  if (target != fTarget) {
    // fTarget changes first, then the old view leaves before the new one enters. The new view gets
    // DragWithin in the same step, so it need not wait for the next pass.
    CView* old = fTarget;
    fTarget = target;
    if (old) WithFeedbackHidden([&] { old->DragLeave(&drop); });
    if (target)
      WithFeedbackHidden([&] {
        target->DragEnter(&drop);
        target->DragWithin(&drop);
      });
  } else if (target) {
    WithFeedbackHidden([&] { target->DragWithin(&drop); });
  }
}

// ---- The system drag ----

void CDrag::SetDragImage(int32_t cx, int32_t cy, int32_t x, int32_t y,
                         platform::BitmapHandle bitmap, uint32_t colorKey) {
  // The drag takes over the bitmap; setting the same handle again must not delete it.
  if (fImageBitmap && fImageBitmap != bitmap) (void)platform::DeleteObject(fImageBitmap);
  fImageCX = cx;
  fImageCY = cy;
  fImageOffset = CPoint(x, y);
  fImageBitmap = bitmap;
  fImageColorKey = colorKey;
}

void CDrag::ForgetDragImage() {
  // Drops the handle without deleting it, so the caller must have settled who frees it.
  fImageBitmap = platform::BitmapHandle{};
  fImageCX = fImageCY = 0;
  fImageOffset = CPoint();
  fImageColorKey = 0;
}

CWinDragObject* CDrag::GetDataObject() {
  if (!fData) fData = new CWinDragObject(this);
  return fData;
}

void CDrag::AddFormats(uint32_t count, const FormatEtc* formats) {
  if (!formats) return;
  CWinDragObject* data = GetDataObject();
  for (uint32_t i = 0; i < count; ++i) data->AddFormat(formats[i]);
}

void CDrag::RunSystemDrag() {
  // OLE's loop takes the mouse capture itself, so the tracker's is given up first.
  ReleaseMouse();
  CWinDragObject* data = GetDataObject();
  auto* source = new CWinDragSource(this);
  uint32_t allowed = 0;
  if (CanMove()) allowed |= platform::kDropEffectMove;
  if (CanCopy()) allowed |= platform::kDropEffectCopy;
  if (CanLink()) allowed |= platform::kDropEffectLink;
  try {
    if (fImageBitmap) {
      // The shell owns the bitmap once it took it; otherwise it is ours
      // to free, also when no helper can be made.
      bool taken = false;
      void* object = nullptr;
      if (platform::CoCreateInstance(platform::kClsidDragDropHelper, nullptr,
                                     platform::kClsCtxInprocServer, platform::kIidIDragSourceHelper,
                                     &object) == platform::kSOk &&
          object) {
        auto* helper = static_cast<platform::IDragSourceHelper*>(object);
        platform::ShDragImage image;
        image.cx = fImageCX;
        image.cy = fImageCY;
        image.offset = platform::Point{fImageOffset.x, fImageOffset.y};
        image.bitmap = fImageBitmap;
        image.colorKey = fImageColorKey;
        taken = helper->InitializeFromBitmap(image, data) == platform::kSOk;
        helper->Release();
      }
      if (!taken) (void)platform::DeleteObject(fImageBitmap);
    }
    uint32_t effect = platform::kDropEffectNone;
    const HResult result = platform::DoDragDrop(data, source, allowed, &effect);
    // OLE took the mouse input during its loop, so the tracker's last events are out of date.
    SetPointerEvents(CMouseEvent(GetMousePosition(), ReadModifierKeys(false), GetTickSeconds()));
    if (result == platform::kDragDropSDrop) {
      // A target that moved the data itself can return no effect and report it through SetData
      // instead: 0 | 2 gives a move. Move is tested first, so 3, move with copy, also counts as
      // moved.
      const uint32_t done = effect | fPerformed;
      if (done) {
        fDropped = true;
        fDropResult = done & platform::kDropEffectMove   ? kDropResult_Moved
                      : done & platform::kDropEffectCopy ? kDropResult_Copied
                      : done & platform::kDropEffectLink ? kDropResult_Linked
                                                         : kDropResult_Other;
      } else {
        fDropped = false;
        fDropResult = kDropResult_None;
        OnDropNowhere();
      }
    } else if (result == platform::kDragDropSCancel) {
      fDropped = false;
      fDropResult = kDropResult_None;
    }
  } catch (...) {
    ForgetDragImage();
    source->Release();
    throw;
  }
  // The bitmap is the shell's or already deleted, so the destructor must not see the handle.
  ForgetDragImage();
  source->Release();
}

HResult CDrag::QueryContinueDrag(bool escapePressed, uint32_t keyState) {
  // Escape wins even when the button is released at the same moment.
  if (escapePressed) return platform::kDragDropSCancel;
  if (!(keyState & platform::kMkLButton)) return platform::kDragDropSDrop;
  return platform::kSOk;
}

HResult CDrag::GiveFeedback(uint32_t) { return platform::kDragDropSUseDefaultCursors; }

// ---- Data answers ----

HResult CDrag::GetData(const FormatEtc&, StgMedium*) { return platform::kDvEFormatEtc; }

HResult CDrag::GetDataHere(const FormatEtc&, StgMedium*) { return platform::kENotImpl; }

HResult CDrag::QueryGetData(const FormatEtc&) { return platform::kDvEFormatEtc; }

HResult CDrag::GetCanonicalFormatEtc(const FormatEtc& in, FormatEtc* out) {
  if (out) {
    *out = in;
    // The same-format answer requires a null target device.
    out->targetDevice = nullptr;
  }
  return platform::kDataSSameFormatEtc;
}

HResult CDrag::EnumFormatEtc(uint32_t, platform::IEnumFormatEtc** out) {
  if (out) *out = nullptr;
  return platform::kENotImpl;
}

namespace {

// The block's first `size` bytes, or false when it is smaller: a target
// elsewhere may hand over anything.
bool ReadBlock(const StgMedium* medium, void* out, size_t size) {
  if (!medium || medium->tymed != platform::kTymedHGlobal || !medium->hGlobal) return false;
  if (platform::GlobalSize(medium->hGlobal) < size) return false;
  const void* bytes = platform::GlobalLock(medium->hGlobal);
  if (!bytes) return false;
  std::memcpy(out, bytes, size);
  platform::GlobalUnlock(medium->hGlobal);
  return true;
}

platform::Guid GuidFromBytes(const uint8_t (&b)[16]) {
  platform::Guid g;
  // The first three fields are little-endian: bytes 01 02 03 04 give 0x04030201. The last eight
  // bytes are taken in order.
  g.data1 = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  g.data2 = uint16_t(b[4] | b[5] << 8);
  g.data3 = uint16_t(b[6] | b[7] << 8);
  std::memcpy(g.data4, b + 8, 8);
  return g;
}

}  // namespace

HResult CDrag::SetData(const FormatEtc& format, StgMedium* medium, bool release) {
  if (format.format == GetDragClipboardFormat(2)) {
    uint8_t bytes[16];
    if (!ReadBlock(medium, bytes, sizeof bytes)) return platform::kDvEFormatEtc;
    if (GuidFromBytes(bytes) != kClsidRecycleBin) return platform::kDvEFormatEtc;
    OnDroppedOnRecycleBin();
  } else if (format.format == GetDragClipboardFormat(3)) {
    uint8_t bytes[4];
    if (!ReadBlock(medium, bytes, sizeof bytes)) return platform::kDvEFormatEtc;
    fPerformed = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                 uint32_t(bytes[3]) << 24;
  } else {
    return platform::kDvEFormatEtc;
  }
  // Released only on success: after an error the medium still belongs to the caller.
  if (release) platform::ReleaseStgMedium(medium);
  return platform::kSOk;
}

}  // namespace Ormund
