/*
 * Runs the window around one image: it looks its panes up by ID, keeps the zoom panel in step with
 * the image pane and turns button, menu and key input into calls on that pane. FinishCreate fills
 * in the stored pane pointers, so it must run before they are used. Input and resizes then meet in
 * fFitInView: while it is true a resize refits the image, and a zoom by button, key or menu factor
 * clears it.
 */
#include "source/app/PImageWindow.h"

#include "ormund/controls/frames/CFramePane.h"
#include "ormund/lists/scroller/CScroller.h"
#include "ormund/lists/zoom/CZoomPanel.h"
#include "ormund/windows/controls/CIconButton.h"
#include "ormund/windows/messages/CKeyboardMessage.h"
#include "ormund/windows/messages/CMessage.h"
#include "platform/ui/windows.h"
#include "source/app/PApplication.h"
#include "source/app/PImageDocument.h"
#include "source/app/PImagePane.h"
#include "source/app/PZoomMenu.h"
#include "source/app/TWGrangerPane.h"
#include "source/tw_assert.h"

namespace Project {

namespace {

// The colour map's height while it shows.
constexpr int32_t kMapHeight = 120;
constexpr int32_t kMapWidth = 480;

const Ormund::CObjID& IncButtonID() {
  static const Ormund::CObjID id("Ormund/ZoomPanel/IncButton");
  return id;
}

const Ormund::CObjID& DecButtonID() {
  static const Ormund::CObjID id("Ormund/ZoomPanel/DecButton");
  return id;
}

Ormund::CWindowKindBuilder<PImageWindow> gBuilder("PImageWindow");

}  // namespace

Ormund::CWindowKindBuilder<PImageWindow>& ImageWindowBuilder() {
  return gBuilder;
}

Ormund::CObjID PImageWindow::WindowID() {
  static const Ormund::CObjID id("Project/Window/ImageDocument");
  return id;
}

PImageWindow::PImageWindow(PImageDocument* document)
    : CDocumentWindow(document, kFeatures,
                      Ormund::CWindowState(0, Ormund::CPoint(-50, -50),
                                           Ormund::CPoint(-50, -33)),
                      WindowID(), false),
      fDocument(document) {}

// An owner of another type makes the cast yield null, so GetDocument may return null for a window
// built this way.
PImageWindow::PImageWindow(Ormund::CExecutable* owner,
                           const Ormund::CQelBuildContext& context)
    : CDocumentWindow(owner, context),
      fDocument(dynamic_cast<PImageDocument*>(owner)) {}

PImageWindow::~PImageWindow() {
  try {
    Dispose();
  } catch (...) {
    // A destructor must not throw; the window is gone either way.
  }
}

// Null covers two cases the caller cannot tell apart: no view with this ID, or a view that is not
// a T.
template <typename T>
T* PImageWindow::FindPane(const char* id) {
  return dynamic_cast<T*>(FindSubViewByID(Ormund::CObjID(id), true));
}

PImagePane* PImageWindow::GetImagePane() {
  auto* pane = FindPane<PImagePane>("Project/ImageWindow/ImagePane");
  TW_ASSERT(pane != nullptr, "bad image pane");
  return pane;
}

Ormund::CZoomPanel* PImageWindow::GetZoomPanel() {
  return FindPane<Ormund::CZoomPanel>("Project/ImageWindow/ZoomPanel");
}

void PImageWindow::FinishCreate() {
  CDocumentWindow::FinishCreate();
  fColorMapPane = FindPane<TWGrangerPane>("Project/ImageWindow/GrangerPane");
  UpdateZoomControls(false);
  GetImagePane()->FitToView(true);
  Ormund::CZoomPanel* panel = GetZoomPanel();
  TW_ASSERT(panel != nullptr, "bad zoom panel");
  panel->SetMenu(PApplication::Instance()->ZoomMenu());
  // UpdateColorMap moves the frames relative to where they are. Calling it here with the flag off
  // would take 120 from layout frames that never had it added.
  if (PApplication::Instance()->ShowMap()) UpdateColorMap();
  fFitInView = true;
  fScroller = FindPane<Ormund::CScroller>("Project/ImageWindow/ImageScroller");
  TW_ASSERT(fScroller != nullptr, "bad scroller");
}

void PImageWindow::WindowResized() {
  // Minimised, the window shows only its caption: the image keeps its zoom
  // for the restore, and nothing renders into no room.
  if (platform::IsIconic(GetHandle())) return;
  // The views may not exist yet.
  auto* pane = FindPane<PImagePane>("Project/ImageWindow/ImagePane");
  if (pane && fFitInView) pane->FitToView(true);
  UpdateZoomControls(false);
}

// Both comparisons are strict, so a button goes off exactly at its limit: with a maximum of 8 and
// a zoom of 8, 8 > 8 is false and the increase button is disabled. It does nothing while either
// view is missing, which lets WindowResized call it early.
void PImageWindow::UpdateZoomControls(bool redraw) {
  auto* pane = FindPane<PImagePane>("Project/ImageWindow/ImagePane");
  Ormund::CZoomPanel* panel = GetZoomPanel();
  if (!pane || !panel) return;
  if (Ormund::CIconButton* in = panel->GetIncButton())
    in->SetViewEnabled(pane->GetMaxZoom() > pane->GetZoom());
  if (Ormund::CIconButton* out = panel->GetDecButton())
    out->SetViewEnabled(pane->GetMinZoom() < pane->GetZoom());
  panel->SetScale(pane->GetZoom());
  if (redraw && panel->IsShown()) panel->Refresh(true);
}

Ormund::CRect PImageWindow::GetAvailableArea() {
  if (IsMDIDocument() && GetMDIClientHandle()) {
    platform::Rect r;
    if (platform::GetClientRect(GetMDIClientHandle(), &r))
      return Ormund::CRect(r.left, r.top, r.right, r.bottom);
  }
  return GetMonitorAreaForClient();
}

void PImageWindow::FitOnScreen(bool onlyShrink) {
  if (IsMaximized()) ShowNormal();
  Ormund::CRect area = GetAvailableArea();
  area.InsetByMargins(Ormund::CRect(2, 2, 2, 2));
  SetFrameRect(area);
  // The resize alone would not do: WindowResized refits only while fFitInView holds, and then with
  // true instead of the caller's onlyShrink.
  GetImagePane()->FitToView(onlyShrink);
}

void PImageWindow::SetImageSize(int32_t width, int32_t height) {
  PImagePane* pane = GetImagePane();
  const Ormund::CRect image(0, 0, width, height);
  const Ormund::CRealPoint scale(pane->GetZoom(), pane->GetZoom());
  const Ormund::CRealPoint resolution(72, 72);
  pane->SetScaling(&image, &scale, &resolution, &resolution, nullptr, 0.5, 0.5,
                   nullptr);
}

void PImageWindow::RedrawImage(bool now) {
  if (auto* pane = FindPane<PImagePane>("Project/ImageWindow/ImagePane"))
    pane->Repaint(now);
}

void PImageWindow::UpdateColorMap() {
  auto* frame = FindPane<Ormund::CFramePane>("Project/ImagePanel/Frame");
  auto* scroller =
      FindPane<Ormund::CScroller>("Project/ImageWindow/ImageScroller");
  const bool show = PApplication::Instance()->ShowMap();
  // The step is relative: a scroller top of 0 goes to 120 on showing and back to 0 on hiding, but
  // two shows in a row would take it to 240. The frame's bottom and the scroller's top take the
  // same step, so the distance between them stays the same.
  const int32_t shift = show ? kMapHeight : -kMapHeight;
  if (fColorMapPane)
    fColorMapPane->SetFrameSize(show ? kMapWidth : 0, kMapHeight);
  if (frame) {
    Ormund::CRect r = frame->GetFrame();
    r.bottom += shift;
    frame->SetFrame(r);
  }
  if (scroller) {
    Ormund::CRect r = scroller->GetFrame();
    r.top += shift;
    scroller->SetFrame(r);
  }
  if (fColorMapPane) show ? fColorMapPane->Show() : fColorMapPane->Hide();
  // The scroller has lost or gained height, so a fitted image needs a new zoom.
  if (fFitInView) GetImagePane()->FitToView(true);
}

void PImageWindow::DoZoomMenu(Ormund::CObjID command) {
  PImagePane* pane = GetImagePane();
  // Cleared first, so that a resize caused by FitOnScreen does not refit through WindowResized;
  // only the Fit in View branch sets it again.
  fFitInView = false;
  const std::optional<uint32_t> index = ZoomMenuIndex(command);
  if (!index) return;
  const auto entry = static_cast<ZoomMenuEntry>(*index);
  // Depends on the enum's order: entries up to kActualPixels have a zoom factor, and the two fit
  // entries must stay after it or they would be taken for factors.
  if (*index <= uint32_t(ZoomMenuEntry::kActualPixels)) {
    // Actual Pixels leaves print-size mode alone.
    pane->SetZoom(ZoomMenuFactor(*index), nullptr);
  } else if (entry == ZoomMenuEntry::kFitOnScreen) {
    FitOnScreen(false);
  } else if (entry == ZoomMenuEntry::kFitInView) {
    pane->FitToView(true);
    fFitInView = true;
  }
}

bool PImageWindow::DoCommand(Ormund::CCommandMessage* message) {
  if (message) {
    const Ormund::CObjID kind = message->GetKind();
    if (kind == IncButtonID() || kind == DecButtonID()) {
      PImagePane* pane = GetImagePane();
      kind == IncButtonID() ? pane->ZoomIn(nullptr) : pane->ZoomOut(nullptr);
      fFitInView = false;
      return true;
    }
  }
  return CDocumentWindow::DoCommand(message);
}

bool PImageWindow::DoKey(Ormund::CKeyboardMessage* message) {
  if (!message || !IsShown() || !IsActive() || !IsViewEnabled())
    return CWindow::DoKey(message);
  // Zero means the key is not a zoom key and goes on to the base class; otherwise the sign gives
  // the direction.
  if (const int step = ZoomKeyStep(*message)) {
    fFitInView = false;
    PImagePane* pane = GetImagePane();
    step > 0 ? pane->ZoomIn(nullptr) : pane->ZoomOut(nullptr);
    return true;
  }
  return CWindow::DoKey(message);
}

}  // namespace Project
