#include "ormund/lists/tabdock/CTabDock.h"

#include <algorithm>

#include "ormund/drawing/ports/CDrawArea.h"
#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/drawing/regions/CRegion.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/drawing/theme/TabSkin.h"
#include "ormund/drawing/tools/CInk.h"
#include "ormund/lists/tabdock/CTabBarTracker.h"
#include "ormund/lists/tabdock/CTabDrag.h"
#include "ormund/lists/tabdock/CTabEvent.h"
#include "ormund/lists/tabdock/CTabInterfaces.h"
#include "ormund/lists/tabdock/CTabPane.h"
#include "ormund/lists/tabdock/CTabStack.h"
#include "ormund/windows/controls/CMenuPopup.h"
#include "ormund/windows/cursors/CCursor.h"
#include "ormund/windows/desktop/CDesktopPort.h"
#include "ormund/windows/dragdrop/CDrop.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/messages/CMouseEvent.h"
#include "ormund/windows/window/CWindow.h"

namespace Ormund {

namespace {

CObjID DockID(int32_t index) {
  if (index < 0 || uint32_t(index) >= kTabRangeSize) return CObjID();
  return TabRangeID(FrameworkIDs().fTabDock, uint32_t(index));
}

const CInk& DockInk(const CInk* (CDrawTools::*getter)()) {
  static const CInk kNone;
  CDrawTools* tools = CDrawTools::Instance(true);
  const CInk* ink = tools ? (tools->*getter)() : nullptr;
  return ink ? *ink : kNone;
}

const CFontSpec& TabFont() {
  static const CFontSpec kNone;
  CDrawTools* tools = CDrawTools::Instance(true);
  const CFontSpec* font = tools ? tools->GetUISmallFont() : nullptr;
  return font ? *font : kNone;
}

}  // namespace

CTabDock::CTabDock(CTabStack* stack, const CRect& frame, uint32_t options, int32_t dockIndex)
    : CPane(CPaneParent(stack), frame, options | kView_InvalidOnActivate | kView_DrawBuffer,
            kBind_XSizeable | kBind_Top, DockID(dockIndex)),
      fHost(stack ? stack->GetHost() : nullptr),
      fStack(stack),
      fDockIndex(dockIndex) {}

CTabDock::~CTabDock() { CTabDock::TearDown(); }

void CTabDock::SetDockIndex(int32_t index) {
  fDockIndex = index;
  SetID(DockID(index));
  for (CTabPane* tab : fTabs)
    if (CTabPanel* panel = tab->GetPanel()) panel->SetDockIndex(index);
}

CTabPane* CTabDock::TabAt(int32_t index) const {
  return index >= 0 && index < TabCount() ? fTabs[size_t(index)] : nullptr;
}

CRect CTabDock::ContentRectFor(int32_t width, int32_t height) const {
  const CRect bounds = GetBounds();
  const CRect insets = GetContentInsets();
  const int32_t left = bounds.left + insets.left;
  const int32_t top = bounds.top + insets.top;
  return CRect(left, top, TabLimitSum(left, width), TabLimitSum(top, height));
}

CPoint CTabDock::GetContentSize() const {
  const CRect frame = GetFrame();
  const CRect insets = GetContentInsets();
  return CPoint(frame.Width() - insets.left - insets.right,
                frame.Height() - insets.top - insets.bottom);
}

void CTabDock::SetContentSize(int32_t width, int32_t height) {
  const CRect insets = GetContentInsets();
  SetFrameSize(TabLimitSum(width, int64_t(insets.left) + insets.right),
               TabLimitSum(height, int64_t(insets.top) + insets.bottom));
}

void CTabDock::GetInteriorRect(CRect& out, int32_t) const {
  const CRect bounds = GetBounds();
  const CRect insets = GetContentInsets();
  out = CRect(bounds.left + insets.left, bounds.top + insets.top, bounds.right - insets.right,
              bounds.bottom - insets.bottom);
}

bool CTabDock::GetSizeLimits(CTabSizeLimits& limits) const {
  const CRect insets = GetContentInsets();
  const int32_t chromeX = insets.left + insets.right;
  const int32_t chromeY = insets.top + insets.bottom;
  const CTabPanel* panel = fCurrentTab ? fCurrentTab->GetPanel() : nullptr;
  if (!panel) {
    limits.preferred = limits.minimum = CPoint(chromeX, chromeY);
    if (IsOnlyDock() && fTabs.empty()) {
      limits.maximum = CPoint(kTabNoLimit, kTabNoLimit);
      return true;
    }
    limits.maximum = CPoint(kTabNoLimit, chromeY);
    return false;
  }
  // A collapsed dock's panel counts no height.
  auto height = [this](int32_t h) { return fCollapsed ? 0 : h; };
  const CPoint p = panel->GetPreferredSize();
  const CPoint lo = panel->GetMinimumSize();
  const CPoint hi = panel->GetMaximumSize();
  limits.preferred = CPoint(TabLimitSum(p.x, chromeX), TabLimitSum(height(p.y), chromeY));
  limits.minimum = CPoint(TabLimitSum(lo.x, chromeX), TabLimitSum(height(lo.y), chromeY));
  limits.maximum = CPoint(TabLimitSum(hi.x, chromeX), TabLimitSum(height(hi.y), chromeY));
  return true;
}

void CTabDock::Renumber(size_t from) {
  for (size_t i = from; i < fTabs.size(); ++i) fTabs[i]->SetTabIndex(int32_t(i));
}

CTabPane* CTabDock::InsertTab(int32_t index, CTabPanel* panel) {
  if (!panel) return nullptr;
  const int32_t i = std::clamp(index, 0, TabCount());
  CTabPane* pane = panel->GetDetachedTabPane();
  if (pane) {
    pane->SetTabDock(this);
    pane->SetTabIndex(i);
    AppendChild(pane);
    panel->SetDetachedTabPane(nullptr);
  } else {
    pane = panel->MakeTabPane(this);
    if (!pane) return nullptr;
    pane->SetTabIndex(i);
  }
  panel->SetDockIndex(fDockIndex);
  try {
    fTabs.insert(fTabs.begin() + i, pane);
  } catch (...) {
    delete pane;
    throw;
  }
  Renumber(size_t(i) + 1);
  if (IsCreated() && !pane->IsCreated()) pane->FinishCreateTree();
  InvalidateTabLayout();
  if (IsShown()) Invalidate();
  return pane;
}

bool CTabDock::RemoveTab(int32_t index, bool detach) {
  CTabPane* pane = TabAt(index);
  if (!pane) return false;
  const bool wasCurrent = pane == fCurrentTab;
  if (wasCurrent) {
    CTabPane* next = TabAt(index + 1);
    SelectTab(next ? next : TabAt(index - 1));
  }
  fTabs.erase(fTabs.begin() + index);
  CTabPanel* panel = pane->GetPanel();
  if (detach && panel) {
    RemoveChild(pane);
    panel->SetDetachedTabPane(pane);
    pane->SetTabDock(nullptr);
  } else {
    pane->SetTabDock(nullptr);  // already out of the list
    delete pane;
  }
  Renumber(size_t(index));
  InvalidateTabLayout();
  if (IsShown()) Invalidate();
  fLastClickedTab = nullptr;
  return wasCurrent;
}

void CTabDock::SelectTab(CTabPane* tab) {
  if (tab == fCurrentTab) return;
  CTabPane* previous = fCurrentTab;
  fCurrentTab = tab;
  for (CTabPane* t : fTabs) {
    if (CTabPanel* panel = t->GetPanel()) panel->SetFront(t == tab);
    t->Hide();
    t->SetBinding(kBind_Left | kBind_Top);
  }
  if (tab) {
    CTabPanel* panel = tab->GetPanel();
    CPoint size = panel ? panel->GetPreferredSize() : CPoint();
    const bool toStack = fStack && fStack->EnclosureSizesToStack();
    if (previous && !toStack && panel) {
      previous->ReportPanelSize();
      const CPoint wanted = previous->GetPanel() ? previous->GetPanel()->GetPreferredSize() : size;
      const CPoint low = panel->GetMinimumSize();
      const CPoint high = panel->GetMaximumSize();
      size = CPoint(std::clamp(wanted.x, low.x, std::max(low.x, high.x)),
                    std::clamp(wanted.y, low.y, std::max(low.y, high.y)));
      panel->SetPreferredSize(size);
    }
    tab->SetFrame(ContentRectFor(size.x, size.y));
    if (fCollapsed) {
      SetContentSize(size.x, 0);
      tab->SetBinding(kBind_XSizeable | kBind_Top);
    } else {
      SetContentSize(size.x, size.y);
      tab->SetBinding(kBind_Sizeable);
      tab->Show();
    }
  } else {
    SetContentSize(kTabEmptyContentWidth, 0);
  }
  if (IsShown()) Invalidate();
}

void CTabDock::Rearranged() {
  if (IsShown()) Invalidate();
  if (fStack) {
    fStack->Relayout();
    if (CTabEnclosure* enclosure = fStack->GetEnclosure()) enclosure->ArrangementChanged();
  }
}

void CTabDock::Collapse() {
  if (fCollapsed) return;
  if (fCurrentTab) {
    fCurrentTab->ReportPanelSize();
    fCurrentTab->SetBinding(kBind_XSizeable | kBind_Top);
    fCurrentTab->Hide();
  }
  SetContentSize(GetContentSize().x, 0);
  fCollapsed = true;
  Rearranged();
  fLastClickedTab = nullptr;
}

void CTabDock::Expand() {
  if (!fCollapsed) return;
  fExpanding = true;
  fCollapsed = false;
  if (fCurrentTab) {
    SetContentSize(GetContentSize().x, fCurrentTab->GetFrame().Height());
    fCurrentTab->SetBinding(kBind_Sizeable);
    fCurrentTab->Show();
  } else {
    SetContentSize(GetContentSize().x, 0);
  }
  try {
    Rearranged();
  } catch (...) {
    fExpanding = false;
    throw;
  }
  fExpanding = false;
  fLastClickedTab = nullptr;
}

// ---- The bar, the body and the splitter ----

CRect CTabDock::GetTabBarBand() const {
  const CRect b = GetBounds();
  return CRect(b.left, b.top, b.right, b.top + kTabBarHeight);
}

CRect CTabDock::GetSplitterBand() const {
  const CRect b = GetBounds();
  return CRect(b.left, b.bottom - kTabSplitterHeight, b.right, b.bottom);
}

CRect CTabDock::GetFlyoutButtonRect() const {
  const CRect b = GetBounds();
  return CRect(b.right - 18, b.top, b.right, b.top + kTabBarHeight);
}

int32_t CTabDock::MeasureTitle(const CString& title) const {
  CDesktopPort desktop;
  CSystemPort& port = GetPort() ? *GetPort() : desktop;
  return port.MeasureText(title, TabFont(), 0);
}

void CTabDock::LayoutTabs() {
  CRect c = GetBounds();
  c.bottom -= kTabSplitterHeight;
  if (c == fTabBarCache) return;
  fTabBarCache = c;
  const int64_t left = c.left, top = c.top + 1, right = c.right - 2, bottom = c.top + kTabBarHeight;
  const int64_t n = int64_t(fTabs.size());
  if (n == 0) return;
  const int64_t widest =
      std::max<int64_t>(n > 1 ? (right - left) - 8 * (n - 1) : right - left, kTabMinimumWidth);
  // Tabs overlap by 24 pixels; the last one's overflow says how far to
  // squeeze.
  std::vector<int64_t> lefts(static_cast<size_t>(n)), widths(static_cast<size_t>(n));
  int64_t x = left, span = 0, target = 0;
  for (int64_t i = 0; i < n; ++i) {
    const CTabPanel* panel = fTabs[size_t(i)]->GetPanel();
    const int64_t text = panel ? MeasureTitle(panel->GetSizingTitle()) : 0;
    const int64_t w = std::clamp<int64_t>(text + 37, kTabMinimumWidth, widest);
    lefts[size_t(i)] = x;
    widths[size_t(i)] = w;
    span = x - left;
    const int64_t overflow = x + w - right;
    target = overflow <= 0 ? span : span - overflow;
    x += w - 24;
  }
  if (span > 0 && target < span) {
    for (int64_t i = 0; i < n; ++i)
      lefts[size_t(i)] =
          std::max(((lefts[size_t(i)] - left) * target + span / 2) / span + left, left + 8 * i);
    for (int64_t i = n - 1; i >= 0; --i)
      lefts[size_t(i)] = std::min(lefts[size_t(i)], right - 8 * (n - 1 - i) - widths[size_t(i)]);
  }
  CRegion body;
  body.SetRect(CRect(c.left, c.top + 15, c.right, c.bottom));
  auto sat = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  for (int64_t i = 0; i < n; ++i) {
    CTabPane* tab = fTabs[size_t(i)];
    const CRect r(sat(lefts[size_t(i)]), sat(top), sat(lefts[size_t(i)] + widths[size_t(i)]),
                  sat(bottom));
    tab->SetTabRect(r);
    CRegion region;
    region.SetRect(CRect(r.left + 5, r.top, r.right - 14, r.bottom));
    region |= body;
    tab->SetTabRegion(region);
  }
}

CTabPane* CTabDock::FindTabAt(const CPoint& point) const {
  auto hit = [&point](const CTabPane* tab) { return tab->GetTabRegion().ContainsPoint(point); };
  if (!fCurrentTab) {
    for (CTabPane* tab : fTabs)
      if (hit(tab)) return tab;
    return nullptr;
  }
  // The current tab lies on top, its neighbours under it outwards.
  if (hit(fCurrentTab)) return fCurrentTab;
  const auto at = std::find(fTabs.begin(), fTabs.end(), fCurrentTab);
  const int32_t c = int32_t(at - fTabs.begin());
  for (int32_t i = c - 1; i >= 0; --i)
    if (hit(fTabs[size_t(i)])) return fTabs[size_t(i)];
  for (int32_t i = c + 1; i < TabCount(); ++i)
    if (hit(fTabs[size_t(i)])) return fTabs[size_t(i)];
  return nullptr;
}

void CTabDock::Draw(const CDrawArea& area) {
  LayoutTabs();
  const CRegion& update = area.GetRegion();
  const CRect b = GetBounds();
  const CRect bands[3] = {
      GetTabBarBand(), CRect(b.left, b.top + kTabBarHeight, b.right, b.bottom - kTabSplitterHeight),
      GetSplitterBand()};
  for (int i = 0; i < 3; ++i) {
    CRegion part;
    part.SetRect(bands[i]);
    part.IntersectWith(update);
    if (part.IsEmpty()) continue;
    if (i == 0) DrawTabBar(part);
    if (i == 1) DrawBody(part);
    if (i == 2) DrawSplitter(part);
  }
}

void CTabDock::DrawTab(CTabPane* tab, bool front, bool flyoutShown) {
  CSystemPort* port = GetPort();
  if (!port || !tab) return;
  const CTabPanel* panel = tab->GetPanel();
  const CRect b = GetBounds();
  CSkinTab skin;
  skin.rect = tab->GetTabRect();
  skin.lit = front || tab == fPressedTab;
  skin.front = front;
  skin.barLeft = b.left;
  skin.barRight = b.right;
  skin.flyoutShown = flyoutShown;
  const CString title =
      FitSkinTabTitle(*port, panel ? panel->GetTitle() : CString(), TabFont(), skin.rect.Width());
  DrawSkinTab(*port, skin, title, TabFont());
}

void CTabDock::DrawTabBar(const CRegion& region) {
  CSystemPort* port = GetPort();
  if (!port) return;
  port->PaintRegion(region, DockInk(&CDrawTools::GetLightGrayInk));
  if (fTabs.empty()) return;
  if (!fCurrentTab) {
    for (int32_t i = TabCount() - 1; i >= 0; --i) DrawTab(fTabs[size_t(i)], false, false);
    const CRect b = GetBounds();
    port->PaintRect(CRect(b.left, b.top + 15, b.right, b.top + 16),
                    DockInk(&CDrawTools::GetWhiteInk));
    return;
  }
  // Back tabs from the ends in towards the current one, which lies on top.
  const int32_t c = int32_t(std::find(fTabs.begin(), fTabs.end(), fCurrentTab) - fTabs.begin());
  for (int32_t i = TabCount() - 1; i > c; --i)
    if (fTabs[size_t(i)] != fPressedTab) DrawTab(fTabs[size_t(i)], false, false);
  for (int32_t i = 0; i < c; ++i)
    if (fTabs[size_t(i)] != fPressedTab) DrawTab(fTabs[size_t(i)], false, false);
  if (fPressedTab && fPressedTab != fCurrentTab) DrawTab(fPressedTab, false, false);
  const bool flyout = GetOptionsMenu() != nullptr;
  DrawTab(fCurrentTab, true, flyout);
  if (!flyout) return;
  CRect button = GetFlyoutButtonRect();
  button.left -= 19;
  button.top += 3;
  const CWindow* window = GetWindow();
  DrawSkinTabFlyout(*port, button, IsViewEnabled(), window && window->IsActive(),
                    fHoverState & kHoverPressed, fHoverState & kHoverOver);
}

void CTabDock::DrawBody(const CRegion& region) {
  CSystemPort* port = GetPort();
  if (!port) return;
  const CInk& ink = fCurrentTab     ? DockInk(&CDrawTools::GetTabBackgroundInk)
                    : fTabs.empty() ? DockInk(&CDrawTools::GetLightGrayInk)
                                    : DockInk(&CDrawTools::GetBackgroundInk);
  port->PaintRegion(region, ink);
}

void CTabDock::DrawSplitter(const CRegion&) {
  CSystemPort* port = GetPort();
  if (!port) return;
  const CRect b = GetBounds();
  const int32_t y0 = b.bottom - kTabSplitterHeight, y1 = b.bottom, m = y0 + 3;
  const int32_t cx = b.left + b.Width() / 2;
  auto rows = [&](int32_t from, int32_t to, const CInk& ink) {
    if (from < to) port->PaintRect(CRect(b.left, from, b.right, to), ink);
  };
  rows(y0, y0 + 1, DockInk(&CDrawTools::GetDarkShadowInk));
  rows(y0 + 1, m, DockInk(&CDrawTools::GetBevelHighlightInk));
  rows(m, m + 1, DockInk(&CDrawTools::GetLightInk));
  rows(m + 1, y1 - 1, DockInk(&CDrawTools::GetFaceInk));
  rows(y1 - 1, y1, DockInk(&CDrawTools::GetDarkShadowInk));
  if (!IsSplitterActive()) return;
  const CInk& shadow = DockInk(&CDrawTools::GetShadowInk);
  port->PaintRect(CRect(cx - 5, m - 1, cx + 6, m), shadow);
  port->PaintRect(CRect(cx - 5, m + 1, cx + 6, m + 2), shadow);
}

void CTabDock::GetBackgroundInk(CInk& ink, CPoint* patternOffset) const {
  ink = DockInk(&CDrawTools::GetTabBackgroundInk);
  if (patternOffset) *patternOffset = CPoint();
}

CFontSpec CTabDock::GetFont() const { return TabFont(); }

CFontSpec CTabDock::GetBoldFont() const {
  CDrawTools* tools = CDrawTools::Instance(true);
  const CFontSpec* font = tools ? tools->GetUISmallBoldFont() : nullptr;
  return font ? *font : TabFont();
}

void CTabDock::AdjustCursor(const CMouseEvent& event) {
  CSystemCursor* cursor = GetArrowCursor();
  if (GetSplitterBand().ContainsPoint(event.GetPoint()) && IsSplitterActive())
    cursor = GetSystemCursor(event.GetModifiers().IsOptionDown() ? 25024 : 25022);
  if (cursor) cursor->Set();
}

bool CTabDock::PrimaryMouseDown(const CMouseButtonEvent& event) {
  return HandleMouseDown(event, 1);
}

bool CTabDock::PrimaryMultiClick(const CMouseButtonEvent& event, int32_t count) {
  (void)HandleMouseDown(event, count);
  return true;
}

bool CTabDock::HandleMouseDown(const CMouseButtonEvent& event, int32_t clicks) {
  if (IsViewEnabled() && IsActive()) {
    if (GetTabBarBand().ContainsPoint(event.GetPoint())) {
      ClickTabBar(event, clicks);
      return true;
    }
    if (GetSplitterBand().ContainsPoint(event.GetPoint())) {
      ClickSplitter(event, clicks);
      return true;
    }
  }
  EndClick();
  return false;
}

void CTabDock::EndClick() {
  fLastClickedTab = nullptr;
  ResetClickCounting();
}

void CTabDock::ClickTabBar(const CMouseButtonEvent& event, int32_t clicks) {
  if (fTabs.empty()) {
    EndClick();
    return;
  }
  LayoutTabs();
  // The options button lies over the tabs when there is a menu.
  CMenu* menu = GetFlyoutButtonRect().ContainsPoint(event.GetPoint()) ? GetOptionsMenu() : nullptr;
  CTabPane* hit = menu ? nullptr : FindTabAt(event.GetPoint());
  if (!hit) {
    if (menu) ShowFlyoutMenu(event, menu);
    EndClick();
    return;
  }
  const bool toStack = fStack && fStack->EnclosureSizesToStack();
  if (hit == fLastClickedTab && clicks > 1 && (toStack || !IsLastExpandedDock())) {
    ToggleCollapsed();
    return;
  }
  fLastClickedTab = hit;
  DragTab(event, hit);
}

void CTabDock::DragTab(const CMouseButtonEvent& event, CTabPane* tab) {
  const CRect b = GetBounds();
  const CPoint grab(event.GetPoint().x - b.left, event.GetPoint().y - b.top);
  CTabDrag drag(tab, grab);
  fPressedTab = tab;
  CRegion shown;
  shown.SetRect(tab->GetTabRect());
  RedrawRegion(shown, true);
  CMouseButtonEvent onScreen(event);
  onScreen.SetPoint(LocalToScreen(event.GetPoint()));
  bool started = false;
  try {
    started = drag.StartDrag(onScreen, CPoint(4, 4));
  } catch (...) {
    fPressedTab = nullptr;
    throw;
  }
  fPressedTab = nullptr;
  RedrawRegion(shown, false);
  // A plain click: the tab comes forward.
  if (!started) ActivateTab(tab);
}

// ---- The options button ----

CMenu* CTabDock::GetOptionsMenu() const {
  const CTabPanel* panel = fCurrentTab ? fCurrentTab->GetPanel() : nullptr;
  return panel ? panel->GetOptionsMenu() : nullptr;
}

void CTabDock::SetHoverState(uint32_t flags, bool now) {
  constexpr uint32_t kBits = kHoverPressed | kHoverOver;
  if ((flags & kBits) == (fHoverState & kBits)) return;
  fHoverState = (fHoverState & ~kBits) | (flags & kBits);
  if (!IsShown()) return;
  CRegion button;
  button.SetRect(GetFlyoutButtonRect());
  RedrawRegion(button, now);
}

void CTabDock::TrackHover(const CPoint& point) {
  uint32_t flags = fHoverState & ~kHoverOver;
  if (GetOptionsMenu() && GetFlyoutButtonRect().ContainsPoint(point)) flags |= kHoverOver;
  SetHoverState(flags, true);
}

void CTabDock::ShowFlyoutMenu(const CMouseButtonEvent& event, CMenu* menu) {
  // The menu's commands go to the current tab's pane, else the dock.
  CView* target = fCurrentTab ? static_cast<CView*>(fCurrentTab) : this;
  const CRect button = GetFlyoutButtonRect();
  const CPoint anchor =
      target->ScreenToLocal(LocalToScreen(CPoint(button.left + 1, button.bottom)));
  CMouseButtonEvent press(event);
  press.SetPoint(target->ScreenToLocal(LocalToScreen(event.GetPoint())));
  (void)OpenMenuForPress(*target, menu, press, anchor, 0, 0, fHoverState,
                         [this](uint32_t state) { SetHoverState(state, true); });
}

// ---- Drops ----

CTabPane* CTabDock::OwnTabDrag(const CDrop* drop) const {
  auto* drag = drop ? dynamic_cast<CTabDrag*>(drop->GetDrag()) : nullptr;
  CTabPane* tab = drag ? drag->GetTab() : nullptr;
  return tab && tab->GetHost() == fHost ? tab : nullptr;
}

CView* CTabDock::AcceptDrag(CDrop* drop) {
  if (OwnTabDrag(drop)) return this;
  return CPane::AcceptDrag(drop);
}

void CTabDock::DragEnter(CDrop* drop) {
  CTabPane* tab = OwnTabDrag(drop);
  if (!tab) return;
  fDropSource = tab;
  fDropZone = 0;
}

void CTabDock::DragWithin(CDrop* drop) {
  CTabPane* tab = OwnTabDrag(drop);
  if (!tab) return;
  fDropSource = tab;
  int32_t zone = 1;
  if (!(IsOnlyDock() && fTabs.empty())) {
    // The framework's drag carries the pointer in its event (screen).
    const int32_t y = ScreenToLocal(drop->GetMouseEvent().GetPoint()).y;
    const CRect b = GetBounds();
    if (IsFirstDock() && y < b.top + 7)
      zone = 2;
    else if (y >= b.bottom - (IsLastDock() ? 14 : 7))
      zone = 3;
  }
  if (zone == fDropZone) return;
  fDropZone = zone;
  Redraw(true);
}

void CTabDock::DragLeave(CDrop* drop) {
  if (!OwnTabDrag(drop)) return;
  fDropSource = nullptr;
  fDropZone = 0;
  Redraw(true);
}

bool CTabDock::ReceiveDrop(CDrop* drop) {
  CTabPane* tab = OwnTabDrag(drop);
  if (!tab) return false;
  const int32_t zone = fDropZone;
  fDropSource = nullptr;
  fDropZone = 0;
  Redraw(true);
  if (zone == 0) return false;
  if (tab->GetTabDock() == this && zone == 1)
    ActivateTab(tab);
  else
    (void)PostTabMove(tab, this, zone);
  return true;
}

CRect CTabDock::DropZoneRect(int32_t zone, bool ring) const {
  const CRect b = GetBounds();
  const int32_t a = IsFirstDock() ? 7 : 0;
  const int32_t below = IsLastDock() ? 14 : 7;
  const int32_t c = IsLastDock() ? 7 : 0;
  switch (zone) {
    case 1: {
      CRect r(b.left, b.top + a, b.right, b.bottom - below);
      if (ring) r = CRect(r.left + 6, r.top + 6, r.right - 6, r.bottom - 6);
      return r;
    }
    case 2:
      return CRect(b.left, b.top, b.right, b.top + a);
    case 3:
      return CRect(b.left, b.bottom - below, b.right, b.bottom - c);
    default:
      return CRect();
  }
}

void CTabDock::DrawTree(const CDrawArea& area) {
  CPane::DrawTree(area);
  if (fDropZone == 0) return;
  CSystemPort* port = GetPort();
  CDrawTools* tools = CDrawTools::Instance(true);
  if (!port || !tools) return;
  CRegion highlight;
  highlight.SetRect(DropZoneRect(fDropZone, false));
  if (fDropZone == 1) {
    CRegion inner;
    inner.SetRect(DropZoneRect(1, true));
    highlight -= inner;
  }
  FocusPort();
  if (const CInk* ink = tools->GetSelectionInk()) port->PaintRegion(highlight, *ink);
  if (const CPen* pen = tools->GetBlackPen()) port->FrameRegion(highlight, *pen);
}

void CTabDock::ActivateTab(CTabPane* tab) {
  if (!tab) return;
  tab->BringPanelToFront();
  if (fStack) fStack->Relayout();
  Expand();
  if (fStack && fStack->GetEnclosure()) fStack->GetEnclosure()->Refresh();
}

void CTabDock::ClickSplitter(const CMouseButtonEvent& event, int32_t) {
  if (IsSplitterActive()) {
    const bool push =
        (fStack && !fStack->EnclosureSizesToStack()) || event.GetModifiers().IsOptionDown();
    CTabBarTracker tracker(this, push);
    CMouseButtonEvent onScreen(event);
    onScreen.SetPoint(LocalToScreen(event.GetPoint()));
    tracker.Track(onScreen);
  }
  EndClick();
}

bool CTabDock::IsLastDock() const { return fStack && fDockIndex + 1 == fStack->DockCount(); }

bool CTabDock::IsOnlyDock() const { return fStack && fDockIndex == 0 && fStack->DockCount() == 1; }

bool CTabDock::IsLastExpandedDock() const {
  if (fCollapsed) return false;
  if (!fStack || IsOnlyDock()) return true;
  for (int32_t i = 0; i < fStack->DockCount(); ++i) {
    const CTabDock* other = fStack->DockAt(i);
    if (other != this && !other->IsCollapsed()) return false;
  }
  return true;
}

bool CTabDock::IsSplitterActive() const {
  if (!fStack) return false;
  return fStack->HasResizableDockUpTo(fDockIndex) &&
         (fStack->EnclosureSizesToStack() || fStack->HasResizableDockAfter(fDockIndex));
}

void CTabDock::ForgetTab(CTabPane* tab) {
  if (fLastClickedTab == tab) fLastClickedTab = nullptr;
  if (fPressedTab == tab) fPressedTab = nullptr;
  if (fDropSource == tab) fDropSource = nullptr;
  const auto it = std::find(fTabs.begin(), fTabs.end(), tab);
  if (it == fTabs.end()) return;
  const size_t at = size_t(it - fTabs.begin());
  fTabs.erase(it);
  if (fCurrentTab == tab) fCurrentTab = nullptr;
  Renumber(at);
}

bool CTabDock::DoCommand(CCommandMessage* message) {
  const CFrameworkIDs& ids = FrameworkIDs();
  if (message && fStack) {
    if (message->GetKind() == ids.fSizeBoxBegin) {
      fStack->SetStretchDock(fDockIndex);
      return true;
    }
    if (message->GetKind() == ids.fSizeBoxEnd) {
      fStack->UpdateStretchDock();
      return true;
    }
  }
  return CPane::DoCommand(message);
}

void CTabDock::TearDown() {
  CTabEvent::ForgetDock(this);
  fPressedTab = nullptr;
  fDropSource = nullptr;
  std::vector<CTabPane*> tabs;
  tabs.swap(fTabs);
  fCurrentTab = nullptr;
  fLastClickedTab = nullptr;
  for (CTabPane* tab : tabs) delete tab;
  CPane::TearDown();
}

}  // namespace Ormund
