/*
 * Draws a button's face with its content inside, and builds buttons from layout records. The
 * builder measures a temporary face when a size is missing; the constructors that take a style or
 * a layout then grow the frame by the face's outsets before the base pane receives it. Drawing
 * goes the other way: the bounds less the outsets give the face's rectangle, and the face gives
 * the rectangle handed to DrawContent.
 */
#include "ormund/windows/controls/CButton.h"

#include <utility>

#include "ormund/core/CNumber.h"
#include "ormund/drawing/buttons/ButtonGraphicRegistry.h"
#include "ormund/drawing/ports/CDrawArea.h"
#include "ormund/drawing/ports/CPortStateSaver.h"
#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/drawing/regions/CRegion.h"
#include "ormund/pixmaps/pictures/CPictureSet.h"
#include "ormund/windows/builders/CQelLayoutRecord.h"
#include "ormund/windows/builders/LayoutReaders.h"

namespace Ormund {

namespace {

CPaneBuilder<CButton> gButtonBuilder;

// The rectangle moved inward by the amounts of each side.
CRect Inside(const CRect& r, const CRect& by) {
  return CRect(r.left + by.left, r.top + by.top, r.right - by.right, r.bottom - by.bottom);
}

// The anchor is placed as computed; the port rounds nothing.
double Unrounded(double v) { return v; }

}  // namespace

// When this returns false, content is left as it was, so the caller must not use it.
bool DrawFaceOverBehind(CPane& pane, const CDrawArea& area, CButtonGraphic* face, int32_t state,
                        int32_t value, CRect& content) {
  CSystemPort* port = area.GetPort();
  // With bounds 0,0,100,24 and outsets of 2, the face gets 2,2,98,22 and a frame 2 wide is left
  // around it.
  const CRect rect = face ? Inside(pane.GetBounds(), face->GetOutsets()) : CRect();
  if (!port || !face || !rect.HasArea()) {
    pane.DrawBehind(area);
    return false;
  }
  // Rectangle, state and value go in before the content rectangle and the transparency are asked
  // for, so that both answers belong to this drawing.
  face->SetRect(rect);
  face->SetState(state);
  face->SetValue(value);
  content = face->GetContentRect();
  if (face->IsTransparent()) {
    pane.DrawBehind(area);
  } else {
    // Only the margins around an opaque face show what lies behind.
    CRegion margins(area.GetRegion());
    if (margins.Subtract(CRegion(rect))) pane.DrawBehind(CDrawArea(area, margins));
  }
  // The saver lives until the return, so it spans the face's drawing and is gone before the caller
  // draws the content.
  CPortStateSaver saver(*port);
  (void)port->DrawObject(*face);  // a face always draws
  return true;
}

void DrawIconCentredAt(const CDrawArea& area, const CPictureSet& icon, const CPoint& centre,
                       bool enabled, bool active, bool pressed, bool rollover) {
  CSystemPort* port = area.GetPort();
  if (!port) return;
  const CPicture picture = icon.GetStatePicture(enabled, active, pressed, rollover);
  if (!picture.IsEmpty()) port->DrawPictureAt(picture, centre, 0.5, 0.5, Unrounded);
}

CPoint RoundedCentre(const CRect& r) {
  // Dividing by 2.0 keeps the half for the rounding: edges 3 and 8 give 5.5 and so 6, where
  // integer division would give 5.
  return CPoint(CNumber((r.left + r.right) / 2.0).RoundToInt(),
                CNumber((r.top + r.bottom) / 2.0).RoundToInt());
}

CPoint AddFaceMargins(const CButtonGraphic* face, CPoint size) {
  if (!face) return size;
  const CRect in = face->GetInsets(), out = face->GetOutsets();
  // A width of 60 with insets of 4 and outsets of 2 on each side becomes 60 + 8 + 4 = 72.
  size.x += in.left + in.right + out.left + out.right;
  size.y += in.top + in.bottom + out.top + out.bottom;
  return size;
}

CPaneBuilder<CButton>& ButtonBuilder() { return gButtonBuilder; }

void CPaneBuilder<CButton>::AdjustProperties(CView* root, CQelBuildContext& context) {
  CQelLayoutRecord& r = context.GetLayoutRecord();
  if (r.width == kLayoutSizeNotGiven || r.height == kLayoutSizeNotGiven) {
    // A face made only to be measured.
    const std::unique_ptr<CButtonGraphic> face = MakeButtonGraphicForPane(context);
    // Only the insets are added here. The constructor adds the outsets later, and counting them
    // here too would make the button too large.
    const CRect insets = face ? face->GetInsets() : CRect();
    const int32_t width = face ? face->GetDefaultWidth() : 16;
    const int32_t height = face ? face->GetDefaultHeight() : 16;
    if (r.width == kLayoutSizeNotGiven)
      r.width = SaturatedLayoutValue(int64_t(ReadInteriorWidthValueAttribute(context, width)) +
                                     insets.left + insets.right);
    // Each sum is made in 64 bits, so a huge layout value cannot overflow before it is brought
    // into the layout's range.
    if (r.height == kLayoutSizeNotGiven)
      r.height = SaturatedLayoutValue(int64_t(ReadInteriorHeightValueAttribute(context, height)) +
                                      insets.top + insets.bottom);
  }
  // The base runs last, so it finds the sizes already filled in.
  CPaneBuilder<CPane>::AdjustProperties(root, context);
}

// Without a parent nothing is appended, and the returned pointer is the caller's to look after.
CView* CPaneBuilder<CButton>::CreatePane(CView* parent, const CQelBuildContext& context) {
  auto* button = new CButton(parent, context);
  if (parent) parent->AppendChild(button);
  return button;
}

CButton::CButton(CView* parent, const CRect& frame, uint32_t options, uint32_t binding, CObjID id,
                 EButtonKind kind, EButtonValue value, std::unique_ptr<CButtonGraphic> face)
    : CCustomButton(parent, frame, options, binding, id, kind, value), fFace(std::move(face)) {}

namespace {

// The frame grown by the outsets of the style's face (made only to be
// measured).
CRect Outset(const CRect& frame, const CRect& o) {
  // Undoes what Inside does with the same amounts: edges 10 and 70 with outsets of 3 become 7 and
  // 73, and the face is later drawn at 10 to 70 again.
  return CRect(frame.left - o.left, frame.top - o.top, frame.right + o.right,
               frame.bottom + o.bottom);
}

// Called while the base class is being initialised, when fFace does not exist yet, so the outsets
// come from the style number.
CRect FrameWithOutsets(const CRect& frame, int32_t style) {
  return Outset(frame, GetButtonOutsetsForStyle(style));
}

}  // namespace

CButton::CButton(CView* parent, const CRect& frame, uint32_t options, uint32_t binding, CObjID id,
                 int32_t style, EButtonKind kind, EButtonValue value)
    : CCustomButton(parent, FrameWithOutsets(frame, style), options, binding, id, kind, value),
      fFace(MakeButtonGraphicForStyle(style)),
      fStyle(style) {}

CButton::CButton(CView* parent, const CQelBuildContext& context, const CRect& frame,
                 uint32_t options, uint32_t binding, CObjID id, int32_t style, EButtonKind kind,
                 EButtonValue value)
    : CButton(parent, frame, options, binding, id, style, kind, value) {
  // The delegated constructor has finished by now, so the reader is given a complete button. Only
  // tips and help come from the context here; frame and style are the arguments.
  ReadViewTipAndHelpAttributes(context, *this);
}

// The outsets and the face are both derived from the same context and must describe the same face,
// or the drawn face would not fill the layout's frame.
CButton::CButton(CView* parent, const CQelBuildContext& context)
    : CCustomButton(
          parent, context,
          Outset(ReadViewFrameAttributes(context, parent), GetButtonOutsetsForPane(context))),
      fFace(MakeButtonGraphicForPane(context)),
      fStyle(ReadButtonStyleValueAttribute(context, 0)) {}

// Virtual calls in a destructor stop at this class, and the qualified name says so.
CButton::~CButton() { CButton::TearDown(); }

void CButton::TearDown() {
  // Resetting an empty pointer does nothing, so this step may be repeated. From here on the button
  // counts as faceless.
  fFace.reset();
  CCustomButton::TearDown();
}

void CButton::Draw(const CDrawArea& area) {
  CRect content;
  if (!fFace) {
    // A faceless button (an icon alone) still shows its content.
    DrawBehind(area);
    DrawContent(area, GetBounds());
    return;
  }
  // A face that has no room gets no content either, unlike a missing face, whose content fills the
  // whole bounds.
  if (DrawFaceOverBehind(*this, area, fFace.get(), GetDrawState(), static_cast<int32_t>(GetValue()),
                         content))
    DrawContent(area, content);
}

CPoint CButton::GetMinimumSize() const {
  if (!fFace) return CPoint(16, 16);
  return AddFaceMargins(fFace.get(), CPoint(fFace->GetDefaultWidth(), fFace->GetDefaultHeight()));
}

}  // namespace Ormund
