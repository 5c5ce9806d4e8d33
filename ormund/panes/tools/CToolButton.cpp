/*
 * Ties a radio-kind button to a tool set and paints it. Construction finds the set by id,
 * registers the button as a client and looks up the tool or option that its own view id stands
 * for. A press goes through Click to the set's SelectTool, and the on or off value comes back
 * through UpdateFromToolSet. The pointers to set, tool and option are not owned and are cleared
 * together when the button leaves or the set goes away.
 */
#include "ormund/panes/tools/CToolButton.h"

#include "ormund/drawing/ports/CDrawArea.h"
#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/drawing/tools/CInk.h"
#include "ormund/drawing/visual/CThemeData.h"
#include "ormund/panes/grid/CGridPane.h"
#include "ormund/pixmaps/pictures/CPictureSet.h"
#include "ormund/windows/builders/CQelLayoutRecord.h"
#include "ormund/windows/builders/LayoutReaders.h"
#include "ormund/windows/messages/CMouseEvent.h"
#include "ormund/windows/window/CWindow.h"

namespace Ormund {

namespace {

// Toolbar-button part and its states.
constexpr int32_t kToolbarButton = 1;
constexpr int32_t kToolNormal = 1;
constexpr int32_t kToolHot = 2;
constexpr int32_t kToolPressed = 3;
constexpr int32_t kToolDisabled = 4;
constexpr int32_t kToolChecked = 5;
constexpr int32_t kToolHotChecked = 6;

// Called while the delegating constructor's arguments are built, before the button exists. A null
// grid gives a default rectangle.
CRect CellFrame(CGridPane* grid, int32_t cell) {
  CRect r;
  if (grid) grid->GetInteriorRect(r, cell);
  return r;
}

// Pictures land on whole pixels already.
double Unrounded(double v) { return v; }

// Gives null when there is no tools instance, and Paint then skips that part of the face.
const CInk* Tool(const CInk* (CDrawTools::*get)()) {
  CDrawTools* tools = CDrawTools::Instance(true);
  return tools ? (tools->*get)() : nullptr;
}

void Paint(CSystemPort& port, const CRect& r, const CInk* ink) {
  if (ink) port.PaintRect(r, *ink);
}

// A one-pixel bevel: `lit` along the top and left, `dark` along the
// bottom and right.
void Bevel(CSystemPort& port, const CRect& r, const CInk* lit, const CInk* dark) {
  Paint(port, CRect(r.left, r.top, r.right, r.top + 1), lit);
  Paint(port, CRect(r.left, r.top, r.left + 1, r.bottom), lit);
  // The dark strips are painted after the lit ones and so take the shared bottom-left and
  // top-right corner pixels.
  Paint(port, CRect(r.left, r.bottom - 1, r.right, r.bottom), dark);
  Paint(port, CRect(r.right - 1, r.top, r.right, r.bottom), dark);
}

}  // namespace

CToolOptionLink::~CToolOptionLink() = default;

CToolButton::CToolButton(CView* parent, const CRect& frame, uint32_t options, uint32_t binding,
                         CObjID id, CObjID toolSetID)
    : CCustomButton(parent, frame, options, binding, id, EButtonKind::kRadioButton,
                    EButtonValue::kOff) {
  JoinToolSet(toolSetID);
}

CToolButton::CToolButton(CGridPane* grid, int32_t cell, CObjID id, CObjID toolSetID)
    : CToolButton(grid, CellFrame(grid, cell), 0, 0, id, toolSetID) {}

CToolButton::CToolButton(CView* parent, const CQelBuildContext& context)
    : CToolButton(parent, ReadViewFrameAttributes(context, parent),
                  ReadViewOptionsAttribute(context, 0), ReadViewBindingAttribute(context, 0),
                  ReadViewIdAttribute(context), context.GetObjID("tool_set")) {}

CToolButton::~CToolButton() { LeaveToolSet(); }

void CToolButton::JoinToolSet(CObjID toolSetID) {
  fSet = toolSetID.IsNone() ? nullptr : FindToolSet(toolSetID);
  if (!fSet) return;
  fSet->AddClient(this);
  // If the lookup leaves fTool null, the button stays a client of the set, but updates from it
  // keep the button off and clicks select nothing.
  fSet->FindTool(GetID(), fTool, fOption);
  // This runs during construction, so an override of SyncWithToolSet in a derived class is not
  // reached.
  SyncWithToolSet(false);
}

// Reached from both TearDown and the destructor. The first call clears fSet, so the second one
// removes nothing.
void CToolButton::LeaveToolSet() {
  if (fSet) fSet->RemoveClient(this);
  fSet = nullptr;
  fTool = nullptr;
  fOption = nullptr;
}

void CToolButton::ToolSetRemoved(CToolSet* set) {
  // A set reporting its own removal is not asked to drop the client, and a report about another
  // set is ignored.
  if (set && set == fSet) {
    fSet = nullptr;
    fTool = nullptr;
    fOption = nullptr;
  }
}

CToolEntry* CToolButton::GetToolOption() const {
  if (!fTool) return nullptr;
  return fOption ? fOption : fTool->GetCurrentTool();
}

const CPictureSet* CToolButton::GetToolPicture() const {
  // The cast gives null both for a missing option and for an entry that offers no link, so either
  // has no picture.
  auto* link = dynamic_cast<CToolOptionLink*>(GetToolOption());
  return link ? link->GetToolPicture() : nullptr;
}

void CToolButton::UpdateFromToolSet(CToolGroup* currentTool, CToolEntry* currentOption,
                                    bool redraw) {
  // With tool A and its option 2 current, the button for A as a whole and the one for option 2 are
  // on, while the one for option 1 is off.
  const bool on = fTool && currentTool == fTool && (!fOption || currentOption == fOption);
  const EButtonValue value = on ? EButtonValue::kOn : EButtonValue::kOff;
  // A button whose value stays the same skips both SetValue and the immediate update.
  if (value == GetValue()) return;
  SetValue(value);
  if (redraw) UpdateNow();
}

void CToolButton::SyncWithToolSet(bool redraw) {
  if (fSet) UpdateFromToolSet(fSet->GetCurrentMember(), fSet->GetCurrentTool(), redraw);
}

void CToolButton::TearDown() {
  // Leaves first, so the set no longer counts this button as a client while the base class takes
  // it down.
  LeaveToolSet();
  CCustomButton::TearDown();
}

bool CToolButton::Press(const CMouseButtonEvent& event) {
  if (!IsActive() || !IsViewEnabled()) return false;
  // Hears the press before the selection changes. A whole-tool button has a null fOption, so its
  // tool's current option is not told.
  if (auto* link = dynamic_cast<CToolOptionLink*>(fOption)) link->ToolButtonPressed(*this, event);
  Click(event.GetModifiers(), event.GetTime());
  return true;
}

bool CToolButton::PrimaryMouseDown(const CMouseButtonEvent& event) { return Press(event); }
bool CToolButton::ContextMouseDown(const CMouseButtonEvent& event) { return Press(event); }

bool CToolButton::PrimaryMultiClick(const CMouseButtonEvent& event, int32_t count) {
  // Unlike a single press, this uses GetToolOption, so a whole-tool button passes multiple clicks
  // to its tool's current option.
  if (auto* link = dynamic_cast<CToolOptionLink*>(GetToolOption()))
    link->ToolButtonMultiClicked(*this, event, count);
  return true;
}

void CToolButton::Click(CModifierKeys, double) {
  if (!fSet) return;
  // A whole-tool button selects whichever option its tool names as current.
  if (CToolEntry* option = GetToolOption()) fSet->SelectTool(option);
}

void CToolButton::Draw(const CDrawArea& area) {
  const bool over = GetDisplayFlags() & kButtonRollover;
  // The disabled face comes first and hides an on value. An off button that is held down gets the
  // checked face.
  if (!IsActive() || !IsViewEnabled())
    DrawToolDisabled(area);
  else if (GetValue() == EButtonValue::kOn || (GetDisplayFlags() & kButtonPressed))
    DrawToolChecked(area, over);
  else
    DrawToolNormal(area, over);
}

namespace {

// The themed face, when the window's toolbar theme is open.
bool DrawThemed(CView& view, CSystemPort& port, int32_t state) {
  CThemeData theme;
  if (CWindow* window = view.GetWindow()) theme.ConstructForWindow(window->GetHandle(), u"TOOLBAR");
  // Leaves before painting anything, so the caller can draw its plain face instead.
  if (!theme.IsOpen()) return false;
  const CRect r = view.GetBounds();
  // Goes under the themed face, because parts of a theme may be transparent.
  Paint(port, r, Tool(&CDrawTools::GetBackgroundInk));
  theme.DrawBackground(port.PrepareDC(), kToolbarButton, state, port.LocalToDevice(r), nullptr);
  return true;
}

}  // namespace

void CToolButton::DrawToolNormal(const CDrawArea& area, bool mouseOver) {
  CSystemPort* port = area.GetPort();
  if (!port) return;
  if (!DrawThemed(*this, *port, mouseOver ? kToolHot : kToolNormal)) {
    const CRect r = GetBounds();
    if (mouseOver) {
      Bevel(*port, r, Tool(&CDrawTools::GetBevelHighlightInk), Tool(&CDrawTools::GetDarkShadowInk));
      Paint(*port, CRect(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1),
            Tool(&CDrawTools::GetFaceInk));
    } else {
      Paint(*port, r, Tool(&CDrawTools::GetBackgroundInk));
    }
  }
  DrawPicture(area, 1, false, mouseOver);
}

void CToolButton::DrawToolChecked(const CDrawArea& area, bool mouseOver) {
  CSystemPort* port = area.GetPort();
  if (!port) return;
  const bool pressed = GetDisplayFlags() & kButtonPressed;
  // Pressed wins over hover, so a button held down under the pointer gets state 3, not 6.
  const int32_t state = pressed ? kToolPressed : mouseOver ? kToolHotChecked : kToolChecked;
  if (!DrawThemed(*this, *port, state)) {
    const CRect r = GetBounds();
    Bevel(*port, r, Tool(&CDrawTools::GetBlackInk), Tool(&CDrawTools::GetShadowInk));
    Paint(*port, CRect(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1),
          Tool(mouseOver ? &CDrawTools::GetFaceInk : &CDrawTools::GetWindowInk));
  }
  // The inset of 2 instead of 1 moves the picture one pixel right and down, so the button looks
  // pushed in.
  DrawPicture(area, 2, false, mouseOver);
}

void CToolButton::DrawToolDisabled(const CDrawArea& area) {
  CSystemPort* port = area.GetPort();
  if (!port) return;
  if (!DrawThemed(*this, *port, kToolDisabled))
    Paint(*port, GetBounds(), Tool(&CDrawTools::GetBackgroundInk));
  DrawPicture(area, 1, true, false);
}

void CToolButton::DrawPicture(const CDrawArea& area, int32_t inset, bool disabled, bool mouseOver) {
  const CPictureSet* set = GetToolPicture();
  CSystemPort* port = area.GetPort();
  if (!set || !port) return;
  const CPicture picture =
      disabled ? set->GetDisabledPicture() : set->GetStatePicture(true, true, false, mouseOver);
  // Without a picture the face already painted stands alone.
  if (picture.IsEmpty()) return;
  const CRect r = GetBounds();
  // Placed from the top left, not centred: bounds starting at (0, 0) with an inset of 2 put the
  // picture at (2, 2).
  port->DrawPictureAt(picture, CPoint(r.left + inset, r.top + inset), 0.0, 0.0, Unrounded);
}

namespace {
CPaneBuilder<CToolButton> gToolButtonBuilder;
}  // namespace

CPaneBuilder<CToolButton>& GetToolButtonBuilder() { return gToolButtonBuilder; }

void CPaneBuilder<CToolButton>::AdjustProperties(CView* root, CQelBuildContext& context) {
  CQelLayoutRecord& r = context.GetLayoutRecord();
  // Each size is filled by itself, so a node with width 40 and no height becomes 40 by 20.
  if (r.width == kLayoutSizeNotGiven) r.width = 24;
  if (r.height == kLayoutSizeNotGiven) r.height = 20;
  CPaneBuilder<CCustomButton>::AdjustProperties(root, context);
}

CView* CPaneBuilder<CToolButton>::CreatePane(CView* parent, const CQelBuildContext& context) {
  auto* button = new CToolButton(parent, context);
  // The constructor does not insert the button, so the builder does. Without a parent it is
  // returned unattached.
  if (parent) parent->AppendChild(button);
  return button;
}

}  // namespace Ormund
