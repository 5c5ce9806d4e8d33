#include "ormund/windows/controls/CButton.h"

#include "ormund/drawing/buttons/ButtonGraphicRegistry.h"
#include "ormund/drawing/ports/CDrawArea.h"
#include "ormund/drawing/ports/CPortStateSaver.h"
#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/drawing/regions/CRegion.h"
#include "ormund/windows/builders/CQelLayoutRecord.h"
#include "ormund/windows/builders/LayoutReaders.h"

namespace Ormund {

namespace {

CPaneBuilder<CButton> gButtonBuilder;

// The rectangle moved inward by the amounts of each side.
CRect Inside(const CRect& r, const CRect& by) {
  return CRect(r.left + by.left, r.top + by.top, r.right - by.right, r.bottom - by.bottom);
}

}  // namespace

CPaneBuilder<CButton>& ButtonBuilder() { return gButtonBuilder; }

void CPaneBuilder<CButton>::AdjustProperties(CView* root, CQelBuildContext& context) {
  CQelLayoutRecord& r = context.GetLayoutRecord();
  if (r.width == kLayoutSizeNotGiven || r.height == kLayoutSizeNotGiven) {
    // A face made only to be measured.
    const std::unique_ptr<CButtonGraphic> face = MakeButtonGraphicForPane(context);
    const CRect insets = face ? face->GetInsets() : CRect();
    const int32_t width = face ? face->GetDefaultWidth() : 16;
    const int32_t height = face ? face->GetDefaultHeight() : 16;
    if (r.width == kLayoutSizeNotGiven)
      r.width = ReadInteriorWidthValueAttribute(context, width) + insets.left + insets.right;
    if (r.height == kLayoutSizeNotGiven)
      r.height = ReadInteriorHeightValueAttribute(context, height) + insets.top + insets.bottom;
  }
  CPaneBuilder<CPane>::AdjustProperties(root, context);
}

CView* CPaneBuilder<CButton>::CreatePane(CView* parent, const CQelBuildContext& context) {
  auto* button = new CButton(parent, context);
  if (parent) parent->AppendChild(button);
  return button;
}

CButton::CButton(CView* parent, const CRect& frame, uint32_t options, uint32_t binding, CObjID id,
                 EButtonKind kind, EButtonValue value, std::unique_ptr<CButtonGraphic> face)
    : CCustomButton(parent, frame, options, binding, id, kind, value), fFace(std::move(face)) {}

CButton::CButton(CView* parent, const CQelBuildContext& context)
    : CCustomButton(parent, context), fFace(MakeButtonGraphicForPane(context)) {}

CButton::~CButton() { CButton::TearDown(); }

void CButton::TearDown() {
  fFace.reset();
  CCustomButton::TearDown();
}

CRect CButton::GetFaceRect() const {
  return fFace ? Inside(GetBounds(), fFace->GetOutsets()) : GetBounds();
}

void CButton::PrepareFace() const {
  if (!fFace) return;
  fFace->SetRect(GetFaceRect());
  fFace->SetState(GetDrawState());
  fFace->SetValue(static_cast<int32_t>(GetValue()));
}

CRect CButton::GetContentArea() const {
  if (!fFace) return GetBounds();
  PrepareFace();
  return fFace->GetContentRect();
}

void CButton::Draw(const CDrawArea& area) {
  CSystemPort* port = area.GetPort();
  if (!port) return;
  if (!fFace) {
    // A faceless button (an icon alone) still shows its content.
    DrawBehind(area);
    DrawContent(area, GetBounds());
    return;
  }
  PrepareFace();
  const CRect face = GetFaceRect();
  if (fFace->IsTransparent()) {
    DrawBehind(area);
  } else {
    // Only the margins around an opaque face show what lies behind.
    CRegion margins(area.GetRegion());
    if (margins.Subtract(CRegion(face))) DrawBehind(CDrawArea(area, margins));
  }
  {
    CPortStateSaver saver(*port);
    (void)port->DrawObject(*fFace);  // a face always draws
  }
  DrawContent(area, fFace->GetContentRect());
}

CPoint CButton::GetPreferredSize() const {
  if (!fFace) return CPoint(16, 16);
  const CRect in = fFace->GetInsets(), out = fFace->GetOutsets();
  return CPoint(fFace->GetDefaultWidth() + in.left + in.right + out.left + out.right,
                fFace->GetDefaultHeight() + in.top + in.bottom + out.top + out.bottom);
}

}  // namespace Ormund
