/*
 * Answers the system's drag callbacks for one window by wrapping each one's data in a CDrop and
 * passing it to views. DragEnter, DragOver and Drop share Answer, which remembers the callback's
 * values, runs the step and writes back the effect; FindTarget asks the view under the pointer,
 * and Notify turns a change of target into leave, enter and within calls. DragEnter takes a
 * reference on the data that DragOver and DragLeave rely on, and DragLeave or Drop gives it back
 * through Forget. ReleaseFromWindow ends the link to the window, after which the object may live
 * on only for outstanding references.
 */
#include "ormund/windows/dragdrop/CWinDragTarget.h"

#include "ormund/core/CReporter.h"
#include "ormund/windows/desktop/CDesktop.h"
#include "ormund/windows/dragdrop/CDrop.h"
#include "ormund/windows/views/CView.h"
#include "ormund/windows/window/CWindow.h"

namespace Ormund {

using platform::HResult;

namespace {

void SetDesktopDragWindow(CWindow* window) {
  if (CDesktop* desktop = CDesktop::Instance(window != nullptr)) desktop->SetDragWindow(window);
}

}  // namespace

CWindowDropTarget* MakeWinDragTarget(CWindow& window) { return new CWinDragTarget(window); }

CWinDragTarget::CWinDragTarget(CWindow& window) : fWindow(&window), fHandle(window.GetHandle()) {
  // Without a native handle there is neither helper nor registration, so the later methods test
  // fHelper and fHandle before using them.
  if (!fHandle) return;
  void* helper = nullptr;
  if (platform::CoCreateInstance(platform::kClsidDragDropHelper, nullptr,
                                 platform::kClsCtxInprocServer, platform::kIidIDropTargetHelper,
                                 &helper) == platform::kSOk)
    fHelper = static_cast<platform::IDropTargetHelper*>(helper);
  (void)platform::RegisterDragDrop(fHandle, this);
}

CWinDragTarget::~CWinDragTarget() {
  if (fData) fData->Release();
  if (fHelper) fHelper->Release();
}

void CWinDragTarget::ReleaseFromWindow() {
  if (fHelper) {
    fHelper->Release();
    fHelper = nullptr;
  }
  if (fHandle) (void)platform::RevokeDragDrop(fHandle);
  // A drag still over the window must not reach its dying views.
  if (CView* view = CView::GetDropTargetView(); view && view->GetWindow() == fWindow)
    CView::SetDropTargetView(nullptr);
  // The window is forgotten before the reference goes, so if OLE still holds one, Answer skips its
  // body and answers no effect. Release stays last because it may delete this object.
  fHandle = platform::WindowHandle{};
  fWindow = nullptr;
  Release();
}

CView* CWinDragTarget::FindTarget(CDrop& drop) {
  const CPoint local = fWindow->CView::ScreenToLocal(drop.GetScreenPoint());
  CView* under = fWindow->FindViewAt(local);
  return under ? under->AcceptDrag(&drop) : nullptr;
}

void CWinDragTarget::Notify(CView* previous, CView* target, CDrop& drop) {
  if (target == previous) {
    if (target)
      target->DragWithin(&drop);
    else
      drop.SetEffect(kDropEffect_None);
    return;
  }
  // The old view hears of the leave before the new one hears of the enter. The new view also gets
  // DragWithin in the same callback, so it can set an effect without waiting for the next mouse
  // move.
  if (previous) previous->DragLeave(&drop);
  if (target) {
    target->DragEnter(&drop);
    target->DragWithin(&drop);
  } else {
    drop.SetEffect(kDropEffect_None);
  }
}

void CWinDragTarget::Forget() {
  if (fData) fData->Release();
  fData = nullptr;
  fKeyState = 0;
  fPoint = platform::Point{};
  fEffect = 0;
}

template <typename Body>
void CWinDragTarget::Answer(platform::IDataObject* data, uint32_t keyState, platform::Point screen,
                            uint32_t* effect, Body body) {
  // During the body fEffect holds the effects the source allows, afterwards the one answered: 3
  // (copy and move) comes in, and 1 goes out if the body settles on copy. An exception caught by
  // the guard leaves the answer at none.
  fKeyState = keyState;
  fPoint = screen;
  fEffect = effect ? *effect : 0;
  uint32_t answer = platform::kDropEffectNone;
  if (fWindow) {
    RunReportingExceptions([&] {
      CDrop drop(data, keyState, screen.x, screen.y, fEffect);
      body(drop);
      answer = drop.ToOleEffect();
    });
  }
  fEffect = answer;
  if (effect) *effect = answer;
}

HResult CWinDragTarget::DragEnter(platform::IDataObject* data, uint32_t keyState,
                                  platform::Point screen, uint32_t* effect) {
  // The new reference is taken before the old one is released, so the same object arriving twice
  // is not destroyed in between.
  if (data) data->AddRef();
  if (fData) fData->Release();
  fData = data;
  Answer(fData, keyState, screen, effect, [&](CDrop& drop) {
    CView* previous = CView::GetDropTargetView();
    if (fHelper) (void)fHelper->DragEnter(fHandle, fData, screen, fEffect);
    SetDesktopDragWindow(fWindow);
    drop.ChooseEffect(kDropEffect_None);
    CView* target = FindTarget(drop);
    // The new target is recorded before Notify runs, so views that ask for the current target
    // during their callbacks see it.
    CView::SetDropTargetView(target);
    Notify(previous, target, drop);
  });
  return platform::kSOk;
}

HResult CWinDragTarget::DragOver(uint32_t keyState, platform::Point screen, uint32_t* effect) {
  Answer(fData, keyState, screen, effect, [&](CDrop& drop) {
    CView* previous = CView::GetDropTargetView();
    if (fHelper) (void)fHelper->DragOver(screen, fEffect);
    drop.ChooseEffect(kDropEffect_None);
    CView* target = FindTarget(drop);
    // A view that keeps the drag goes on taking it over empty parts of
    // its window.
    if (!target && previous && previous->GetWindow() == fWindow &&
        !previous->ReleasesDragOutside(&drop)) {
      // The effect is chosen again before the previous view is asked, because FindTarget may
      // already have shown this drop to other views.
      drop.ChooseEffect(kDropEffect_None);
      target = previous->AcceptDrag(&drop);
    }
    CView::SetDropTargetView(target);
    Notify(previous, target, drop);
  });
  return platform::kSOk;
}

HResult CWinDragTarget::DragLeave() {
  if (fHelper) (void)fHelper->DragLeave();
  if (fWindow) {
    RunReportingExceptions([&] {
      CView* old = CView::GetDropTargetView();
      // A current view in another window is left alone. DragLeave brings no arguments, so the drop
      // is rebuilt from the values the last callback stored.
      if (old && old->GetWindow() == fWindow) {
        CDrop drop(fData, fKeyState, fPoint.x, fPoint.y, fEffect);
        CView::SetDropTargetView(nullptr);
        old->DragLeave(&drop);
      }
    });
  }
  SetDesktopDragWindow(nullptr);
  Forget();
  return platform::kSOk;
}

HResult CWinDragTarget::Drop(platform::IDataObject* data, uint32_t keyState, platform::Point screen,
                             uint32_t* effect) {
  Answer(data, keyState, screen, effect, [&](CDrop& drop) {
    if (fHelper) (void)fHelper->Drop(data, screen, fEffect);
    drop.ChooseEffect(kDropEffect_None);
    if (CView* target = FindTarget(drop))
      target->ReceiveDrop(&drop);
    else
      drop.SetEffect(kDropEffect_None);
  });
  // The accepting view gets ReceiveDrop and no DragLeave. Forget only runs after Answer has
  // written the effect, so clearing fEffect doesn't change what the source is told.
  SetDesktopDragWindow(nullptr);
  CView::SetDropTargetView(nullptr);
  Forget();
  return platform::kSOk;
}

}  // namespace Ormund
