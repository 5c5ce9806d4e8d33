/*
 * Draws a row of menu titles, follows the mouse over them and opens the pressed one as a popup.
 * Layout measures the titles into fTitles, which drawing, hit testing and popup placement share;
 * entries match the menus by index. Draw and the mouse handlers call Layout(false) first, because
 * the rectangle methods and FindItemAt use the stored measures as they are. fHot and fOpen hold
 * the highlighted and the open title, or -1 for none, and SetItemStates changes them and redraws
 * the titles affected.
 */
#include "ormund/controls/menus/CMenuBarPane.h"

#include <algorithm>

#include "ormund/drawing/frames/CFrameGraphic.h"
#include "ormund/drawing/frames/FrameKinds.h"
#include "ormund/drawing/ports/CDrawArea.h"
#include "ormund/drawing/ports/CPortStateSaver.h"
#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/drawing/regions/CRegion.h"
#include "ormund/drawing/text/CFontMetrics.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/windows/builders/CQelLayoutRecord.h"
#include "ormund/windows/builders/LayoutReaders.h"
#include "ormund/windows/cursors/CCursor.h"
#include "ormund/windows/menus/CMenu.h"
#include "ormund/windows/menus/CMenuBar.h"
#include "ormund/windows/messages/CMouseEvent.h"

namespace Ormund {

namespace {

CPaneBuilder<CMenuBarPane> gMenuBarPaneBuilder;

// The static default lives on after the call, so the returned reference stays valid when no font
// was given.
const CFontSpec& FontOr(const CFontSpec* font) {
  static const CFontSpec system;
  return font ? *font : system;
}

}  // namespace

CPaneBuilder<CMenuBarPane>& MenuBarPaneBuilder() { return gMenuBarPaneBuilder; }

void CPaneBuilder<CMenuBarPane>::AdjustProperties(CView* root, CQelBuildContext& context) {
  CQelLayoutRecord& r = context.GetLayoutRecord();
  if (r.width == kLayoutSizeNotGiven) r.width = 100;
  if (r.height == kLayoutSizeNotGiven) r.height = 23;
  CPaneBuilder<CPane>::AdjustProperties(root, context);
}

CView* CPaneBuilder<CMenuBarPane>::CreatePane(CView* parent, const CQelBuildContext& context) {
  auto* pane = new CMenuBarPane(parent, context);
  if (parent) parent->AppendChild(pane);
  return pane;
}

// The active state decides whether titles are grey and framed, so the added option matters for
// redrawing them when it changes. The menu bar is kept as a plain pointer and not deleted here; it
// must stay alive as long as the pane uses it.
CMenuBarPane::CMenuBarPane(CView* parent, CObjID id, const CRect& frame, uint32_t options,
                           uint32_t binding, const CFontSpec& menuBarFont,
                           const CFontSpec& menuFont, CMenuBar* menuBar)
    : CPane(parent, frame, options | kView_InvalidOnActivate, binding, 0, 0, id),
      fMenuBar(menuBar),
      fMenuBarFont(menuBarFont),
      fMenuFont(menuFont) {}

CMenuBarPane::CMenuBarPane(CView* parent, const CQelBuildContext& context)
    : CMenuBarPane(
          parent, ReadViewIdAttribute(context), ReadViewFrameAttributes(context, parent),
          ReadViewOptionsAttribute(context, 0), ReadViewBindingAttribute(context, 0),
          FontOr(ReadFontAttribute(context, "menu_bar_font", ReadControlFontAttribute(context))),
          FontOr(ReadFontAttribute(context, "menu_font", ReadControlFontAttribute(context))),
          nullptr) {}

CMenuBarPane::~CMenuBarPane() = default;

void CMenuBarPane::SetMenuBar(CMenuBar* menuBar, bool now) {
  // The test compares pointers: after menus change inside the same bar, InvalidateLayout has to be
  // called to have them measured again.
  if (menuBar == fMenuBar) return;
  fMenuBar = menuBar;
  InvalidateLayout(now);
}

void CMenuBarPane::InvalidateLayout(bool now) {
  fLaidOut = false;
  Redraw(now);
}

CRect CMenuBarPane::GetTitleRect(int32_t index) const {
  const CRect b = GetBounds();
  const int32_t top = b.top + fTextTop, bottom = top + fTextHeight;
  // An index out of range gives a rectangle of no width at the left edge.
  if (index < 0 || size_t(index) >= fTitles.size()) return CRect(b.left, top, b.left, bottom);
  const Title& t = fTitles[size_t(index)];
  return CRect(b.left + t.x, top, b.left + t.x + t.width, bottom);
}

CRect CMenuBarPane::GetItemRect(int32_t index) const {
  const CRect title = GetTitleRect(index), b = GetBounds();
  // Neighbouring items meet without a hole: with a gap of 6 and text widths of 30 and 40, the
  // titles span 12 to 42 and 54 to 94, and the items 6 to 48 and 48 to 100.
  return CRect(title.left - fGap, b.top, title.right + fGap, b.bottom);
}

void CMenuBarPane::RedrawItem(int32_t index, bool now) {
  if (IsVisible()) RedrawRegion(CRegion(GetItemRect(index)), now);
}

void CMenuBarPane::GetItemStates(int32_t& hot, int32_t& open) const {
  hot = fHot;
  open = fOpen;
}

void CMenuBarPane::SetItemStates(int32_t hot, int32_t open, bool now) {
  const int32_t oldHot = fHot, oldOpen = fOpen;
  // Both states are stored before any redraw is asked for, since Draw reads them to choose the
  // frames.
  fHot = hot;
  fOpen = open;
  auto redraw = [&](int32_t before, int32_t after) {
    if (before == after) return;
    if (before >= 0) RedrawItem(before, now);
    if (after >= 0) RedrawItem(after, now);
  };
  redraw(oldHot, hot);
  redraw(oldOpen, open);
}

int32_t CMenuBarPane::FindItemAt(const CPoint& point) const {
  for (size_t i = 0; i < fTitles.size(); ++i)
    if (GetItemRect(int32_t(i)).ContainsPoint(point)) return int32_t(i);
  return -1;
}

void CMenuBarPane::ClearHotItem() { SetItemStates(-1, fOpen, true); }

void CMenuBarPane::TrackHotItem(const CPoint& point) {
  const int32_t hot = FindItemAt(point);
  if (hot < 0)
    ClearHotItem();
  else
    SetItemStates(hot, fOpen, true);
}

void CMenuBarPane::Layout(bool force) {
  if (fLaidOut && !force) return;
  fTitles.clear();
  // Measuring needs the window's port: until the pane has one it stays
  // to be laid out.
  CSystemPort* port = GetPort();
  if (!port) return;
  CFontMetrics metrics;
  port->GetFontMetrics(fMenuBarFont, metrics);
  fTextHeight = metrics.fAscent + metrics.fDescent;
  fGap = port->MeasureText(CString("0"), fMenuBarFont, 0);
  fFirstX = 2 * fGap;
  // Centres the text line: a height of 23 and a text height of 13 give a top of 5.
  fTextTop = (GetBounds().Height() - fTextHeight) / 2;
  int32_t x = fFirstX;
  for (uint32_t i = 0; fMenuBar && i < fMenuBar->CountMenus(); ++i) {
    const CMenu* menu = fMenuBar->MenuAt(i);
    // A null menu still gets an entry, of width 0, so that title i stays matched to menu i.
    const int32_t width = menu ? port->MeasureText(menu->GetText(), fMenuBarFont, 0) : 0;
    fTitles.push_back(Title{x, width});
    x += width + 2 * fGap;
  }
  fLaidOut = true;
}

void CMenuBarPane::GetBackgroundInk(CInk& ink, CPoint* patternOffset) const {
  CDrawTools* tools = CDrawTools::Instance(true);
  const CInk* face = tools ? tools->GetBackgroundInk() : nullptr;
  ink = face ? *face : CInk();
  if (patternOffset) *patternOffset = CPoint(0, 0);
}

void CMenuBarPane::Draw(const CDrawArea& area) {
  CSystemPort* port = area.GetPort();
  if (!port) return;
  Layout(false);
  CPortStateSaver saver(*port);
  CInk ink;
  GetBackgroundInk(ink, nullptr);
  // Painted before the menu bar is checked, so a pane without one still shows its background.
  port->PaintRegion(area.GetRegion(), ink);
  if (!fMenuBar) return;
  const bool usable = IsActive() && IsViewEnabled();
  const CRect b = GetBounds();
  for (size_t i = 0; i < fTitles.size(); ++i) {
    const CMenu* menu = fMenuBar->MenuAt(uint32_t(i));
    if (!menu) continue;
    const int32_t index = int32_t(i);
    const bool open = usable && index == fOpen;
    const bool hot = usable && index == fHot;
    // An open title is not greyed even if its menu is disabled. In an inactive or disabled pane no
    // title counts as open or hot, so all are grey and unframed.
    const uint32_t flags = (!usable || !menu->IsEnabled()) && !open ? 1 | kTextGray : 1;
    CRect title = GetTitleRect(index);
    if (open || hot) {
      const CRect frame(title.left - fGap, b.top + 1, title.right + fGap, b.bottom - 1);
      (void)port->DrawObject(CFrameGraphic(frame, open ? kFrameIn3D : kFrameOut3D));
      if (open) title.Offset(1, 1);
    }
    port->DrawTextClipped(menu->GetText(), title, fMenuBarFont, 1, 1, flags);
  }
}

void CMenuBarPane::MouseEntered(const CPoint& point) {
  Layout(false);
  TrackHotItem(point);
}

void CMenuBarPane::MouseMovedInside(const CMouseEvent& event) {
  Layout(false);
  TrackHotItem(event.GetPoint());
}

void CMenuBarPane::MouseLeft() {
  Layout(false);
  ClearHotItem();
}

void CMenuBarPane::AdjustCursor(const CMouseEvent&) {
  Layout(false);
  GetArrowCursor()->Set();
}

void CMenuBarPane::AdjustCursorAt(const CPoint& point) {
  AdjustCursor(CMouseEvent(point, CModifierKeys(), 0));
}

bool CMenuBarPane::Press(const CMouseButtonEvent& event) {
  Layout(false);
  if (!IsActive() || !IsViewEnabled() || !fMenuBar) return false;
  const int32_t index = FindItemAt(event.GetPoint());
  CMenu* menu = index >= 0 ? fMenuBar->MenuAt(uint32_t(index)) : nullptr;
  if (!menu) return false;
  // The click that closed the open menu does not open it again.
  if (menu->ClosedSince(event.GetTime())) return true;
  const CRect item = GetItemRect(index);
  CMouseButtonEvent at(event);
  // The popup goes to the item's left edge, one pixel below its bottom, in screen coordinates.
  // Only the copy's point changes, so the menu still gets the original event's other data.
  at.SetPoint(LocalToScreen(CPoint(item.left, item.bottom + 1)));
  // Put back on both ways out, so that an exception from TrackPopup does not leave the title drawn
  // sunken. The hot title is cleared as well, because the mouse may be elsewhere by then; the next
  // mouse move finds it anew.
  const int32_t rememberedOpen = fOpen;
  SetItemStates(fHot, index, true);
  try {
    menu->TrackPopup(GetCommandTarget(), at, 0, 0);
  } catch (...) {
    SetItemStates(-1, rememberedOpen, true);
    throw;
  }
  SetItemStates(-1, rememberedOpen, true);
  return true;
}

bool CMenuBarPane::PrimaryMouseDown(const CMouseButtonEvent& event) { return Press(event); }

bool CMenuBarPane::ContextMouseDown(const CMouseButtonEvent& event) { return Press(event); }

}  // namespace Ormund
