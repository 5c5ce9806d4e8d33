/*
 * Paints the corner grip of a window and turns a press on it into a resize. Drawing, cursor choice
 * and mouse handling test the same two things, the filler flag and CanResize, so grip, cursor and
 * drag come and go together. A press sends a begin command up, tracks the mouse and then sends an
 * end command. The builder at the end makes the box from a layout and fills in a missing size.
 */
#include "ormund/windows/window/CSizeBox.h"

#include "ormund/drawing/ports/CDrawArea.h"
#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/drawing/tools/CInk.h"
#include "ormund/drawing/visual/CThemeData.h"
#include "ormund/windows/builders/CQelLayoutRecord.h"
#include "ormund/windows/builders/LayoutReaders.h"
#include "ormund/windows/cursors/CCursor.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/messages/CMouseEvent.h"
#include "ormund/windows/resizing/CLiveResizer.h"
#include "ormund/windows/window/CWindow.h"
#include "platform/ui/frame_control.h"
#include "platform/ui/windows.h"

namespace Ormund {

namespace {
// The visual style's size-box part, right-aligned.
constexpr int32_t kThemeSizeBox = 10;
constexpr int32_t kThemeSizeBoxRight = 1;
}  // namespace

CSizeBox::CSizeBox(CView* parent, const CQelBuildContext& context)
    : CPane(CPaneParent(parent), context),
      fLiveResize(ReadSizeLiveAttribute(context, false)),
      fFiller(ReadSizeFillerAttribute(context, false)) {}

// kView_InvalidOnActivate is added to the caller's options because the grip depends on IsActive
// and has to be repainted when activation changes.
CSizeBox::CSizeBox(CView* parent, const CRect& frame, uint32_t options, uint32_t binding, CObjID id,
                   bool liveResize, bool filler)
    : CPane(CPaneParent(parent), frame, options | kView_InvalidOnActivate, binding, id),
      fLiveResize(liveResize),
      fFiller(filler) {}

CSizeBox::~CSizeBox() = default;

bool CSizeBox::CanResize() const {
  CWindow* window = GetWindow();
  // The zoom state comes from the system, so it is asked only when a native handle exists.
  if (!window || (window->GetHandle() && platform::IsZoomed(window->GetHandle()))) return false;
  return IsActive() && IsViewEnabled() && !IsMinimized() && !IsMaximized();
}

void CSizeBox::Draw(const CDrawArea& area) {
  CSystemPort* port = area.GetPort();
  if (!port) return;
  const CRect r = GetBounds();
  CInk face;
  if (CDrawTools* tools = CDrawTools::Instance(true))
    if (const CInk* ink = tools->GetBackgroundInk()) face = *ink;
  const bool grip = !fFiller && CanResize();
  CThemeData theme;
  if (CWindow* window = GetWindow()) theme.ConstructForWindow(window->GetHandle(), u"SCROLLBAR");
  if (theme.IsOpen()) {
    port->PaintRect(r, face);
    if (grip)
      theme.DrawBackground(port->PrepareDC(), kThemeSizeBox, kThemeSizeBoxRight,
                           port->LocalToDevice(r), nullptr);
  } else if (grip) {
    // DrawFrameControl works on the DC directly, so the local bounds are turned into device
    // coordinates first.
    const CRect d = port->LocalToDevice(r);
    platform::Rect native{d.left, d.top, d.right, d.bottom};
    (void)platform::DrawFrameControl(port->PrepareDC(), &native, platform::kDfcScroll,
                                     platform::kDfcsScrollSizeGrip);
  } else {
    port->PaintRect(r, face);
  }
}

void CSizeBox::AdjustCursor(const CMouseEvent&) {
  CSystemCursor* cursor = (fFiller || !CanResize()) ? GetArrowCursor() : GetSystemCursor(25019);
  if (cursor) cursor->Set();
}

bool CSizeBox::PrimaryMouseDown(const CMouseButtonEvent& event) {
  CWindow* window = GetWindow();
  if (fFiller || !window || !CanResize()) return false;
  CCommandMessage begin(this, FrameworkIDs().fSizeBoxBegin);
  (void)PassCommandUp(&begin);
  // Asked again because a supervisor that hears the begin command may have minimised or maximised
  // the window. The end command follows whether or not the drag ran.
  if (!IsMinimized() && !IsMaximized()) {
    CMouseButtonEvent onScreen(event);
    // Tracking gets a screen point: the box moves with the corner it drags, so a local point would
    // shift under the mouse.
    onScreen.SetPoint(LocalToScreen(event.GetPoint()));
    TrackLiveResize(window, onScreen);
  }
  CCommandMessage end(this, FrameworkIDs().fSizeBoxEnd);
  (void)PassCommandUp(&end);
  return true;
}

namespace {
CPaneBuilder<CSizeBox> gSizeBoxBuilder;
}  // namespace

CPaneBuilder<CSizeBox>& SizeBoxBuilder() { return gSizeBoxBuilder; }

void CPaneBuilder<CSizeBox>::AdjustProperties(CView* root, CQelBuildContext& context) {
  CQelLayoutRecord& r = context.GetLayoutRecord();
  if (r.width == kLayoutSizeNotGiven) r.width = CSizeBox::kSize;
  if (r.height == kLayoutSizeNotGiven) r.height = CSizeBox::kSize;
  // Runs after the defaults are filled in, so the base builder sees 16 rather than the not-given
  // mark.
  CPaneBuilder<CPane>::AdjustProperties(root, context);
}

CView* CPaneBuilder<CSizeBox>::CreatePane(CView* parent, const CQelBuildContext& context) {
  return new CSizeBox(parent, context);
}

}  // namespace Ormund
