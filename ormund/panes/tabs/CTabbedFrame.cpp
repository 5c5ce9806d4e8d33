/*
 * Draws a bar of tabs above the cases of a switch pane and turns mouse input there into case
 * changes or an option menu. Init settles the style and its metrics, from which LayoutTabs gives
 * the shown tabs their rectangles and hit regions. Draw and TabAtPoint both run the layout first,
 * so what is seen and what is hit agree. The layout is cached by the frame rectangle alone, so
 * other changes must go through InvalidateTabLayout. The mouse handlers keep the hovered tab, the
 * pressed tab and the menu button's flags, and drawing reads them.
 */
#include "ormund/panes/tabs/CTabbedFrame.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "ormund/core/CNumeric.h"
#include "ormund/drawing/ports/CGdiState.h"
#include "ormund/drawing/ports/CImagePort.h"
#include "ormund/drawing/ports/CPortStateSaver.h"
#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/drawing/text/CFontMetrics.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/panes/tabs/CTabbedPane.h"
#include "ormund/windows/builders/LayoutReaders.h"
#include "ormund/windows/menus/CMenu.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/messages/CMouseEvent.h"
#include "ormund/windows/tracking/CViewTracker.h"
#include "ormund/windows/views/CTip.h"

namespace Ormund {

namespace {

// Icon tabs have one width; the upper band of the icon bar holds them.
constexpr int32_t kIconTabWidth = 22;
constexpr int32_t kIconUpperBand = 25;
constexpr int32_t kFlyoutWidth = 18;
constexpr int32_t kTextFlyoutHeight = 16;

// Measuring needs a port; off screen when the pane has none yet.
CSystemPort& MeasuringPort(CSystemPort* port) {
  if (port) return *port;
  // One pixel is enough, because the callers measure or shorten text with this port and do not
  // draw on it.
  return *CDrawTools::Instance(true)->GetScratchImage(CRect(0, 0, 1, 1));
}

// The layout adds up widths in 64 bits; a position beyond the 32-bit range is held at its end
// instead of wrapping round.
int32_t Saturate(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

CFontSpec FontOr(const CFontSpec* font) { return font ? *font : CFontSpec(); }

CFontSpec ReadLabelFont(const CQelBuildContext& context) {
  return FontOr(ReadFontAttribute(context, "label_font", FontForRole(kFont_UI)));
}

CFontSpec ReadBoldLabelFont(const CQelBuildContext& context) {
  return FontOr(ReadBoldLabelFontAttribute(context));
}

// The port's origin, clip and tools come back when the scope ends.
class CPortScope {
 public:
  // Both savers must be built before the body changes the clip. The new clip is intersected with
  // the old one, so drawing can be narrowed but not widened.
  CPortScope(CSystemPort& port, const CRegion& clip) : fSaver(port), fGdi(port, true) {
    CRegion clipped;
    port.GetClip(clipped);
    clipped.Intersect(clip);
    port.SetClip(clipped);
  }

 private:
  CPortStateSaver fSaver;
  CGdiState fGdi;
};

}  // namespace

CTabMetrics TabMetricsFor(int32_t style, const CFontSpec& boldLabelFont, CSystemPort* port) {
  CTabMetrics m;
  if (style == kTabStyle_IconBar) {
    const CFontMetrics font(MeasuringPort(port), boldLabelFont);
    // The font sets the height of the title band under the icons. An ascent of 11 and a descent of
    // 3 give a bar of 44, with rows 25 to 42 for the title.
    m.barHeight = font.fAscent + font.fDescent + 30;
    m.rowLeftInset = 2;
    m.rowRightInset = 2;
    m.tabTop = 1;
    m.tabBottom = kIconUpperBand;
    m.minimumStep = 10;
    m.titlePadding = 0;
    m.minimumWidth = 22;
    // A negative overlap leaves a gap of two pixels between icon tabs.
    m.overlap = -2;
  } else {
    m.barHeight = 16;
    m.rowLeftInset = 0;
    m.rowRightInset = 2;
    m.tabTop = 1;
    m.tabBottom = 16;
    m.minimumStep = 8;
    m.titlePadding = 37;
    m.minimumWidth = 43;
    // Text tabs lie over one another: a title 60 wide makes a tab of 97, and the next tab starts
    // 73 pixels after it, not 97.
    m.overlap = 24;
  }
  return m;
}

// ---- Construction ----

CTabbedFrame::CTabbedFrame(CView* parent, const CQelBuildContext& context)
    : CSwitchPane(parent, context),
      fStyle(context.GetInteger("tab_style", kTabStyle_Default)),
      fLabelFont(ReadLabelFont(context)),
      fBoldLabelFont(ReadBoldLabelFont(context)) {
  Init();
}

CTabbedFrame::CTabbedFrame(CView* parent, const CRect& frame, uint32_t options, uint32_t binding,
                           CObjID id, const CFontSpec& labelFont, const CFontSpec& boldLabelFont)
    : CTabbedFrame(parent, frame, options, binding, id, labelFont, boldLabelFont,
                   kTabStyle_Default) {}

CTabbedFrame::CTabbedFrame(CView* parent, const CRect& frame, uint32_t options, uint32_t binding,
                           CObjID id, const CFontSpec& labelFont, const CFontSpec& boldLabelFont,
                           int32_t style)
    : CSwitchPane(parent, frame, options | kView_DrawBuffer, binding, id, CObjID()),
      fStyle(style),
      fLabelFont(labelFont),
      fBoldLabelFont(boldLabelFont) {
  Init();
}

CTabbedFrame::~CTabbedFrame() = default;

// Must run after the style and fonts are set, since the metrics depend on them. A style number
// other than the icon bar's becomes the default.
void CTabbedFrame::Init() {
  if (fStyle != kTabStyle_IconBar) fStyle = kTabStyle_Default;
  fMetrics = TabMetricsFor(fStyle, fBoldLabelFont, GetPort());
  // The layout constructor does not add the buffer option itself, so buffering is switched on here
  // for both ways of construction.
  SetDrawBuffer(true);
}

// ---- Tabs and cases ----

int32_t CTabbedFrame::CountShownTabs() const {
  int32_t shown = 0;
  const int32_t count = CountTabs();
  for (int32_t number = 1; number <= count; ++number) {
    const CTabbedPane* pane = TabPaneByNumber(number);
    if (pane && pane->IsTabShown()) ++shown;
  }
  return shown;
}

CTabbedPane* CTabbedFrame::TabPaneByNumber(int32_t number) const {
  // Null when there is no such case or when the case is not a tabbed pane, so callers test the
  // result. Tab numbers start at 1.
  return dynamic_cast<CTabbedPane*>(CaseByNumber(number));
}

CTabbedPane* CTabbedFrame::CurrentTabPane() const {
  return dynamic_cast<CTabbedPane*>(GetCurrentCase());
}

CRect CTabbedFrame::GetFrameRect() const {
  CRect frame = GetBounds();
  // The one-pixel margin leaves room for the outline that Draw puts on the bounds.
  return frame.InsetByMargins(CRect(1, 1, 1, 1));
}

CRect CTabbedFrame::GetTabBarRect() const {
  const CRect frame = GetFrameRect();
  return CRect(frame.left, frame.top, frame.right, frame.top + fMetrics.barHeight);
}

CRect CTabbedFrame::GetFlyoutRect() const {
  const CRect frame = GetFrameRect();
  CRect r(frame.right - kFlyoutWidth, frame.top, frame.right, frame.top + kTextFlyoutHeight);
  // In the icon style the button sits in the title band, below the tabs; in the text style it
  // shares the row with them.
  if (fStyle == kTabStyle_IconBar) {
    r.top = frame.top + kIconUpperBand;
    r.bottom = frame.top + fMetrics.barHeight - 1;
  }
  return r;
}

void CTabbedFrame::SelectCaseByID(CObjID id) {
  // Choosing the current case again neither redraws nor sends a value message.
  if (id == GetCurrentCaseID()) return;
  ShowCaseByID(id);
  InvalidateAll();
  // The supervisor reads the new case with GetCurrentCaseID.
  CValueMessage changed(this, GetID(), 2);
  (void)PassValueUp(&changed);
}

void CTabbedFrame::SelectTabByNumber(int32_t number) { SelectCaseByID(GetCaseIDAt(number)); }

void CTabbedFrame::SelectTab(CTabbedPane* pane) {
  if (pane) {
    SelectCaseByID(pane->GetID());
    return;
  }
  // A null pane shows case number 0 and, unlike the path above, sends no value message.
  ShowCaseByNumber(0);
  InvalidateAll();
}

void CTabbedFrame::SetTabShownByID(CObjID id, bool shown) {
  // An unknown ID or a case of another class becomes null here, which SetTabShown ignores.
  SetTabShown(dynamic_cast<CTabbedPane*>(CaseByID(id)), shown);
}

void CTabbedFrame::SetTabShownByNumber(int32_t number, bool shown) {
  SetTabShown(TabPaneByNumber(number), shown);
}

void CTabbedFrame::SetTabShown(CTabbedPane* pane, bool shown) {
  if (!pane || pane->IsTabShown() == shown) return;
  if (!shown && GetCurrentCase() == pane) {
    const int32_t count = CountTabs();
    int32_t number = 0;
    for (int32_t n = 1; n <= count && !number; ++n)
      if (TabPaneByNumber(n) == pane) number = n;
    auto isShown = [this](int32_t n) {
      const CTabbedPane* tab = TabPaneByNumber(n);
      return tab && tab->IsTabShown();
    };
    // The nearest shown tab before the hidden one takes over, else the nearest after it, else
    // number 0. With tabs 1 to 4, tab 2 hidden and 3 current, hiding 3 selects 1; were 1 hidden
    // too, it would select 4.
    int32_t replacement = 0;
    for (int32_t n = number - 1; n >= 1 && !replacement; --n)
      if (isShown(n)) replacement = n;
    for (int32_t n = number + 1; n <= count && !replacement; ++n)
      if (isShown(n)) replacement = n;
    SelectTabByNumber(replacement);
  }
  pane->SetTabShownFlag(shown);
  // The frame has not changed, so without this LayoutTabs would keep the old positions.
  InvalidateTabLayout();
  InvalidateAll();
}

// ---- Layout and hits ----

int32_t CTabbedFrame::TitleWidth(const CString& title) {
  // Measured in the bold font even for back tabs, so a tab keeps its width when it comes to the
  // front.
  return MeasuringPort(GetPort()).MeasureText(title, fBoldLabelFont, 0);
}

void CTabbedFrame::LayoutTabs() {
  const CRect frame = GetFrameRect();
  if (frame == fLaidOut) return;
  // Recorded before the test for an empty row, so a bar without shown tabs is not worked out again
  // on the next call.
  fLaidOut = frame;

  const CTabMetrics& m = fMetrics;
  const int32_t rowStart = frame.left + m.rowLeftInset;
  const int32_t rowEnd = frame.right - m.rowRightInset;
  const int32_t tabTop = frame.top + m.tabTop;
  const int32_t tabBottom = frame.top + m.tabBottom;

  std::vector<CTabbedPane*> tabs;
  const int32_t count = CountTabs();
  for (int32_t number = 1; number <= count; ++number)
    if (CTabbedPane* pane = TabPaneByNumber(number); pane && pane->IsTabShown())
      tabs.push_back(pane);
  if (tabs.empty()) return;

  const int64_t available = int64_t{rowEnd} - rowStart;
  // One tab may take the row less one minimum step for each other tab: 200 pixels and three text
  // tabs give 184. The lower limit also keeps the range valid for the clamp below.
  const int64_t widest =
      std::max<int64_t>(available - int64_t(tabs.size() - 1) * m.minimumStep, m.minimumWidth);
  std::vector<int64_t> starts(tabs.size()), widths(tabs.size());
  int64_t x = rowStart;
  for (size_t i = 0; i < tabs.size(); ++i) {
    const int64_t wanted = fStyle == kTabStyle_IconBar
                               ? kIconTabWidth
                               : int64_t{TitleWidth(tabs[i]->GetTitle())} + m.titlePadding;
    widths[i] = std::clamp<int64_t>(wanted, m.minimumWidth, widest);
    starts[i] = x;
    x += widths[i] - m.overlap;
  }

  // Squeeze an overflowing row so the last tab ends at the row end.
  const int64_t s = starts.back() - rowStart;
  const int64_t past = starts.back() + widths.back() - rowEnd;
  // Here s is the distance from the first start to the last, and f is what it must shrink to.
  // Three tabs 100 wide in a row from 0 to 200 start at 0, 76 and 152 and end at 252, 52 too far.
  // So s is 152 and f is 100, and the starts become 0, 50 and 100. Widths stay as they are; the
  // tabs just overlap more.
  const int64_t f = past > 0 ? s - past : s;
  if (s > 0 && f < s) {
    int64_t least = rowStart;
    for (int64_t& start : starts) {
      // Adding s / 2 rounds to the nearest pixel. The lower bound keeps at least one minimum step
      // per tab from the row start, even when f is small or negative.
      start = std::max(((start - rowStart) * f + s / 2) / s + rowStart, least);
      least += m.minimumStep;
    }
    int64_t limit = rowEnd;
    // Working back from the right, each earlier tab must end a further step before the row end, so
    // a wide tab cannot cover its successors. Text tabs of 43, 184 and 43 in a 200-pixel row get
    // starts 0, 17 and 157; the middle one would end at 201, so it is moved back to 8 and ends at
    // 192.
    for (size_t i = tabs.size(); i-- > 0;) {
      const int64_t right = std::min(starts[i] + widths[i], limit);
      starts[i] = right - widths[i];
      limit -= m.minimumStep;
    }
  }

  // The area from the bar's last pixel row down to the frame's bottom. The minimum keeps its top
  // inside a frame shorter than the bar.
  const CRect below(frame.left, std::min(frame.bottom, frame.top + m.barHeight - 1), frame.right,
                    frame.bottom);
  for (size_t i = 0; i < tabs.size(); ++i) {
    const CRect tab(Saturate(starts[i]), tabTop, Saturate(starts[i] + widths[i]), tabBottom);
    tabs[i]->SetTabRect(tab);
    CRect hit = tab;
    if (fStyle == kTabStyle_IconBar) {
      hit.left -= 2;
      hit.right += 2;
    } else {
      // Trimming the ends reduces the strip two unsqueezed neighbours share from 24 pixels to 5.
      // TabAtPoint's search order settles what is still shared.
      hit.left += 5;
      hit.right -= 14;
    }
    CRegion region(hit);
    // The body belongs to the hit region of every shown tab, so a point there goes to whichever
    // tab TabAtPoint tries first.
    region.Unite(CRegion(below));
    tabs[i]->SetHitRegion(region);
  }
}

CTabbedPane* CTabbedFrame::TabAtPoint(const CPoint& point) {
  if (CountCases() == 0 || !GetFrameRect().ContainsPoint(point)) return nullptr;
  // The hit regions tested below are set by the layout, so it has to be current first.
  LayoutTabs();
  auto hit = [&](CTabbedPane* pane) {
    return pane && pane->IsTabShown() && pane->GetHitRegion().ContainsPoint(point);
  };
  const int32_t count = CountTabs();
  CTabbedPane* current = CurrentTabPane();
  if (current && current->IsTabShown()) {
    if (hit(current)) return current;
    const int32_t number = CurrentTabNumber();
    // Neighbours are tried from the current tab outwards, left side first, which follows the
    // overlap from front to back. With tab 3 of 5 current the order is 3, 2, 1, 4, 5.
    for (int32_t n = number; n >= 1; --n)
      if (CTabbedPane* pane = TabPaneByNumber(n); hit(pane)) return pane;
    for (int32_t n = number + 1; n <= count; ++n)
      if (CTabbedPane* pane = TabPaneByNumber(n); hit(pane)) return pane;
    return nullptr;
  }
  // With no shown current tab the lowest number lies on top, because DrawBackTabs paints it last.
  for (int32_t n = 1; n <= count; ++n)
    if (CTabbedPane* pane = TabPaneByNumber(n); hit(pane)) return pane;
  return nullptr;
}

// ---- Hover and the option-menu button ----

void CTabbedFrame::SetHoverNumber(uint32_t number, bool redraw) {
  if (number == fHover) return;
  fHover = number;
  if (IsVisible()) RedrawRegion(CRegion(GetTabBarRect()), redraw);
}

void CTabbedFrame::UpdateHoverAt(const CPoint& point) {
  const CTabbedPane* pane = TabAtPoint(point);
  // Zero stands for no tab, which is free because case numbers start at 1.
  SetHoverNumber(pane ? uint32_t(NumberOfCase(pane->GetID())) : 0u, true);
}

void CTabbedFrame::SetFlyoutState(uint32_t flags, bool redraw) {
  constexpr uint32_t kBits = kTabFlyoutPressed | kTabFlyoutRollover;
  // Just these two bits are compared and replaced; other bits passed in are ignored and other
  // stored bits are kept.
  if (((flags ^ fFlyoutState) & kBits) == 0) return;
  fFlyoutState = (fFlyoutState & ~kBits) | (flags & kBits);
  if (IsVisible()) RedrawRegion(CRegion(GetFlyoutRect()), redraw);
}

void CTabbedFrame::UpdateFlyoutHover(const CPoint& point) {
  uint32_t flags = fFlyoutState & ~kTabFlyoutRollover;
  const CTabbedPane* current = CurrentTabPane();
  if (current && current->IsTabShown() && current->GetOptionMenu() &&
      GetFlyoutRect().ContainsPoint(point))
    flags |= kTabFlyoutRollover;
  SetFlyoutState(flags, true);
}

// ---- Presses ----

bool CTabbedFrame::PrimaryMouseDown(const CMouseButtonEvent& event) {
  // A press outside the bar, or on a disabled or inactive frame, is left to others. Inside the bar
  // it counts as handled even if it hits neither a tab nor the button.
  if (!IsViewEnabled() || !IsActive() || !GetTabBarRect().ContainsPoint(event.GetPoint()))
    return false;
  HandleTabBarPress(event);
  return true;
}

void CTabbedFrame::HandleTabBarPress(const CMouseButtonEvent& event) {
  // Tabs are tried before the menu button, so a tab lying under the button's rectangle gets the
  // press.
  if (CTabbedPane* pane = TabAtPoint(event.GetPoint())) {
    TrackTabPress(event, pane);
    return;
  }
  const CTabbedPane* current = CurrentTabPane();
  CMenu* menu = current ? current->GetOptionMenu() : nullptr;
  if (menu && GetFlyoutRect().ContainsPoint(event.GetPoint())) ShowOptionMenu(event, menu);
}

void CTabbedFrame::InvalidateTab(const CTabbedPane* pane) {
  if (pane) InvalidateRegion(CRegion(pane->GetTabRect()));
}

void CTabbedFrame::TrackTabPress(const CMouseButtonEvent& event, CTabbedPane* pane) {
  CViewTracker tracker(this, 0);
  // Set before the case changes, so drawing caused by the selection already shows the tab pressed.
  fPressed = pane;
  InvalidateTab(pane);
  // The pressed look goes with the press, however it ends.
  struct Release {
    CTabbedFrame* frame;
    ~Release() {
      CTabbedPane* released = frame->fPressed;
      // Cleared before the invalidation, so the repaint finds the tab released. As a destructor
      // this also runs when selection or tracking throws.
      frame->fPressed = nullptr;
      frame->InvalidateTab(released);
    }
  } release{this};
  // The case changes as the button goes down.
  SelectTab(pane);
  // Draws at once, so the new case is visible before the tracking of the button begins.
  Redraw(true);
  tracker.TrackWithMode(event, 0);
}

void CTabbedFrame::ShowOptionMenu(const CMouseButtonEvent& event, CMenu* menu) {
  // The press that closed the open menu does not open it again.
  if (!menu || menu->ClosedSince(event.GetTime())) return;
  CTabbedPane* current = CurrentTabPane();
  CMessenger* target = current ? static_cast<CMessenger*>(current) : this;
  // If the current case, or the frame without one, is on the target chain, the menu's commands
  // start at the focused messenger instead.
  if (target->IsOnTargetChain())
    if (CMessenger* focused = GetCurrentTarget()) target = focused;
  const CRect button = GetFlyoutRect();
  CMouseButtonEvent at(event);
  // The menu opens just below the button, one pixel in from its left edge, in screen coordinates.
  at.SetPoint(LocalToScreen(CPoint(button.left + 1, button.bottom)));
  // The rollover flag is left out of the saved state, since the pointer may be elsewhere when the
  // menu closes; the next mouse movement sets it again.
  const uint32_t before = fFlyoutState & ~kTabFlyoutRollover;
  SetFlyoutState((fFlyoutState | kTabFlyoutPressed) & ~kTabFlyoutRollover, true);
  try {
    menu->TrackPopup(target, at, 0, 0);
  } catch (...) {
    SetFlyoutState(before, true);
    throw;
  }
  SetFlyoutState(before, true);
}

// ---- Mouse movement and tips ----

void CTabbedFrame::MouseEntered(const CPoint& point) {
  UpdateHoverAt(point);
  UpdateFlyoutHover(point);
}

void CTabbedFrame::MouseMovedInside(const CMouseEvent& event) {
  UpdateHoverAt(event.GetPoint());
  UpdateFlyoutHover(event.GetPoint());
}

void CTabbedFrame::MouseLeft() {
  SetFlyoutState(fFlyoutState & ~kTabFlyoutRollover, true);
  SetHoverNumber(0, true);
}

void CTabbedFrame::UpdateTooltip(const CMouseEvent& event) {
  if (fStyle != kTabStyle_IconBar) {
    CSwitchPane::UpdateTooltip(event);
    return;
  }
  // Icon tabs take their tip from the pane behind the tab. Where there is no tab or no enabled
  // tip, a tip still showing is hidden.
  CTabbedPane* pane = TabAtPoint(event.GetPoint());
  CTip* tip = pane ? pane->FindTip(kTip_Tip, kTip_Enabled) : nullptr;
  if (tip)
    SetCurrentTip(tip);
  else
    HideCurrentTip();
}

// ---- Appearance ----

void CTabbedFrame::GetBackgroundInk(CInk& ink, CPoint* patternOffset) const {
  ink = *CDrawTools::Instance(true)->GetTabBackgroundInk();
  if (patternOffset) *patternOffset = CPoint(0, 0);
}

void CTabbedFrame::GetInteriorRect(CRect& out, int32_t) const {
  const CRect frame = GetFrameRect();
  // One pixel inside the body on all sides. With the text style, bounds (0, 0, 200, 100) give (2,
  // 18, 198, 98), which matches the default margins set in AdjustProperties.
  out =
      CRect(frame.left + 1, frame.top + fMetrics.barHeight + 1, frame.right - 1, frame.bottom - 1);
}

void CTabbedFrame::Draw(const CDrawArea& area) {
  LayoutTabs();
  CSystemPort* port = area.GetPort();
  if (!port) return;
  port->FrameRect(GetBounds(), *CDrawTools::Instance(true)->GetTabFramePen());
  const CRect frame = GetFrameRect();
  const CRect bar = GetTabBarRect();
  const CRect body(frame.left, bar.bottom, frame.right, frame.bottom);
  // Bar and body are drawn separately, each clipped to its own part, and a part outside the
  // damaged region is skipped. The scope restores the port before the next part starts.
  for (int part = 0; part < 2; ++part) {
    CRegion region(area.GetRegion());
    region.Intersect(CRegion(part == 0 ? bar : body));
    if (region.IsEmpty()) continue;
    CPortScope scope(*port, region);
    const CDrawArea partArea(port, region);
    if (part == 0)
      DrawTabBar(partArea);
    else
      DrawBody(partArea);
  }
}

void CTabbedFrame::DrawBody(const CDrawArea& area) {
  CSystemPort* port = area.GetPort();
  if (!port) return;
  CDrawTools& tools = *CDrawTools::Instance(true);
  const CTabbedPane* current = CurrentTabPane();
  // Light gray remains when no tab is shown at all. Shown tabs without a shown current one give
  // the plain background, and a shown current tab gives its own colour.
  const CInk* ink = tools.GetLightGrayInk();
  if (current && current->IsTabShown())
    ink = tools.GetTabBackgroundInk();
  else if (CountShownTabs() > 0)
    ink = tools.GetBackgroundInk();
  const CRect frame = GetFrameRect();
  port->PaintRect(CRect(frame.left, frame.top + fMetrics.barHeight, frame.right, frame.bottom),
                  *ink);
}

void CTabbedFrame::DrawTabBar(const CDrawArea& area) {
  if (fStyle == kTabStyle_IconBar)
    DrawIconBar(area);
  else
    DrawTextBar(area);
}

// Back tabs from the last down to the one after the current, then from the
// first up to the one before it, the pressed tab over them, the current
// tab in front.
void CTabbedFrame::DrawTabsInOrder(const CDrawArea& area, CTabbedPane* current, bool hasMenu) {
  const int32_t count = CountTabs();
  const int32_t number = CurrentTabNumber();
  auto back = [&](int32_t n) {
    CTabbedPane* pane = TabPaneByNumber(n);
    // The pressed and current tabs are held back here because they are drawn afterwards, on top.
    if (pane && pane->IsTabShown() && pane != fPressed && pane != current)
      DrawTab(pane, area, false, false);
  };
  // With five tabs and the third current, the order is 5, 4, 1, 2, 3, so tabs nearer the current
  // one cover those farther away.
  for (int32_t n = count; n > number; --n) back(n);
  for (int32_t n = 1; n < number; ++n) back(n);
  if (fPressed && fPressed != current && fPressed->IsTabShown())
    DrawTab(fPressed, area, false, false);
  DrawTab(current, area, true, hasMenu);
}

void CTabbedFrame::DrawBackTabs(const CDrawArea& area) {
  for (int32_t n = CountTabs(); n >= 1; --n) {
    CTabbedPane* pane = TabPaneByNumber(n);
    if (pane && pane->IsTabShown()) DrawTab(pane, area, false, false);
  }
}

void CTabbedFrame::DrawTextBar(const CDrawArea& area) {
  CSystemPort& port = *area.GetPort();
  CDrawTools& tools = *CDrawTools::Instance(true);
  const CRect frame = GetFrameRect();
  port.PaintRect(GetTabBarRect(), *tools.GetLightGrayInk());
  CTabbedPane* current = CurrentTabPane();
  const bool hasMenu = current && current->GetOptionMenu();
  if (current && current->IsTabShown()) {
    DrawTabsInOrder(area, current, hasMenu);
  } else {
    DrawBackTabs(area);
    // The white line along the bar's last row. When a tab is in front, DrawTextTab draws this line
    // itself and leaves a gap under the tab.
    port.PaintRect(CRect(frame.left, frame.top + 15, frame.right, frame.top + 16),
                   *tools.GetWhiteInk());
  }
  if (hasMenu) {
    CRect b = GetFlyoutRect();
    // The shape reaches 19 pixels left of the button, so it begins 37 from the frame's right edge,
    // where DrawTextTab ends its white line. It is drawn after the tabs and so covers any beneath
    // it.
    b.left -= 19;
    b.top += 3;
    port.DrawPictureWithInk(tools.GetTb2FlyoutShapeFillPictures()->GetNormalPicture(), b,
                            *tools.GetTabBackgroundInk(), false);
    port.DrawPicture(tools.GetTb2FlyoutShapePictures()->GetNormalPicture(), b);
    const CPicture mark = tools.GetTb2OptionFlyoutPictures()->GetStatePicture(
        true, true, fFlyoutState & kTabFlyoutPressed, fFlyoutState & kTabFlyoutRollover);
    port.DrawPictureAt(mark, CPoint(b.left + 22, b.top + 2), 0, 0, RoundHalfAwayFromZero);
  }
}

void CTabbedFrame::DrawIconBar(const CDrawArea& area) {
  CSystemPort& port = *area.GetPort();
  CDrawTools& tools = *CDrawTools::Instance(true);
  const CRect frame = GetFrameRect();
  const CRect upper(frame.left, frame.top, frame.right, frame.top + kIconUpperBand);
  const CRect lower(frame.left, frame.top + kIconUpperBand, frame.right,
                    frame.top + fMetrics.barHeight - 1);
  port.PaintRect(upper, *tools.GetTabBackgroundInk());
  port.PaintRect(lower, *tools.GetTabBackgroundInk());
  const bool lively = IsViewEnabled() && IsActive();
  if (lively) {
    port.DrawPicture(*tools.GetIconTabFillTopPicture(), upper);
    port.DrawPicture(*tools.GetIconTabFillBottomPicture(), lower);
  } else {
    port.DrawPicture(*tools.GetIconTabFillTopFrontPicture(), upper);
    port.DrawPicture(*tools.GetIconTabFillTopFrontPicture(), lower);
  }
  const CColor line =
      CColor::ConstructFromRGB(lively ? 80 : 128, lively ? 80 : 128, lively ? 80 : 128);
  const int32_t titleLevel = lively ? 32 : 128;
  port.PaintRect(CRect(frame.left, frame.top + 24, frame.right - 1, frame.top + 25), CInk(line, 0));
  const int32_t bottomLine = frame.top + fMetrics.barHeight - 1;
  port.DrawLineWith(frame.left, bottomLine, frame.right - 1, bottomLine);

  CTabbedPane* current = CurrentTabPane();
  // Without a shown current tab there is no title and no menu button to draw.
  if (!current || !current->IsTabShown()) {
    DrawBackTabs(area);
    return;
  }
  const bool hasMenu = current->GetOptionMenu() != nullptr;
  DrawTabsInOrder(area, current, hasMenu);
  if (hasMenu) {
    const CRect b = GetFlyoutRect();
    const CPicture mark = tools.GetIconTabFlyoutPictures()->GetStatePicture(
        true, true, fFlyoutState & kTabFlyoutPressed, fFlyoutState & kTabFlyoutRollover);
    port.DrawPictureAt(mark, CPoint(b.left + b.Width() / 2, b.top + b.Height() / 2), 0.5, 0.5,
                       RoundHalfAwayFromZero);
  }
  CString title = current->GetTitle();
  // Works on a copy, so the pane keeps its full title. The 4 pixels leave two free on either side
  // of the centred text.
  port.TruncateText(title, fBoldLabelFont, lower.Width() - 4, kTruncateEnd, 0);
  port.SetPen(CPen(CColor::ConstructFromRGB(titleLevel, titleLevel, titleLevel), 1, 1));
  port.DrawTextClipped(title, lower, fBoldLabelFont, kAlignCenter, kAlignCenter, kTextPenColor);
}

void CTabbedFrame::DrawTab(CTabbedPane* pane, const CDrawArea& area, bool front, bool hasMenu) {
  CSystemPort* port = area.GetPort();
  if (!pane || !port) return;
  if (fStyle == kTabStyle_IconBar)
    DrawIconTab(*port, pane, front);
  else
    DrawTextTab(*port, pane, front, hasMenu);
}

CString CTabbedFrame::ShortenedTitle(const CTabbedPane* pane, bool front) {
  CString title = pane->GetTitle();
  // Uses the font the tab will be drawn in. A tab made for a title 60 wide is 97 wide and leaves
  // 65 here, so a title is cut when its tab was held to the widest allowed width.
  MeasuringPort(GetPort()).TruncateText(title, front ? fBoldLabelFont : fLabelFont,
                                        pane->GetTabRect().Width() - 32, kTruncateEnd, 0);
  return title;
}

void CTabbedFrame::DrawTextTab(CSystemPort& port, CTabbedPane* pane, bool front, bool hasMenu) {
  CDrawTools& tools = *CDrawTools::Instance(true);
  const CRect frame = GetFrameRect();
  const CRect r = pane->GetTabRect();
  const bool pressed = pane == fPressed;
  const CFontSpec& font = front ? fBoldLabelFont : fLabelFont;
  const CString title = ShortenedTitle(pane, front);

  CRect t = r;
  // Back tabs stop one pixel short, leaving the bar's last row to the white line.
  if (!front && !pressed) t.bottom -= 1;
  // The ends keep fixed widths of 17 and 28 and the centre takes the rest. A tab at the minimum of
  // 43 has a centre of minus 2, so it is drawn from its two ends alone.
  const CRect parts[3] = {CRect(t.left, t.top, t.left + 17, t.bottom),
                          CRect(t.left + 17, t.top, t.right - 28, t.bottom),
                          CRect(t.right - 28, t.top, t.right, t.bottom)};
  const bool lit = front || pressed;
  const CPictureSet* fills[3] = {
      lit ? tools.GetTb2FrontLeftFillPictures() : tools.GetTb2BackLeftFillPictures(),
      lit ? tools.GetTb2FrontCenterFillPictures() : tools.GetTb2BackCenterFillPictures(),
      lit ? tools.GetTb2FrontRightFillPictures() : tools.GetTb2BackRightFillPictures()};
  const CPictureSet* outlines[3] = {
      lit ? tools.GetTb2FrontLeftNoGripPictures() : tools.GetTb2BackLeftPictures(),
      lit ? tools.GetTb2FrontCenterPictures() : tools.GetTb2BackCenterPictures(),
      lit ? tools.GetTb2FrontRightPictures() : tools.GetTb2BackRightPictures()};
  for (int i = 0; i < 3; ++i) {
    // A squeezed tab may leave the centre no room.
    if (!parts[i].HasArea()) continue;
    // The fill is tinted with the tab background first; the outline then goes over it.
    port.DrawPictureWithInk(fills[i]->GetNormalPicture(), parts[i], *tools.GetTabBackgroundInk(),
                            false);
    port.DrawPicture(outlines[i]->GetNormalPicture(), parts[i]);
  }
  if (front) {
    // The front tab opens into the body.
    const CInk& white = *tools.GetWhiteInk();
    port.PaintRect(CRect(frame.left, r.bottom - 1, r.left, r.bottom), white);
    port.PaintRect(CRect(r.right, r.bottom - 1, hasMenu ? frame.right - 37 : frame.right, r.bottom),
                   white);
  }
  const uint32_t level = lit ? 0 : 75;
  port.SetPen(CPen(CColor::ConstructFromRGB(level, level, level), 1, 1));
  port.DrawString(title, CPoint(r.left + 12, r.bottom - 3), font, 1, kPlaceCellBottom,
                  kTextPenColor);
}

void CTabbedFrame::DrawIconTab(CSystemPort& port, CTabbedPane* pane, bool front) {
  CDrawTools& tools = *CDrawTools::Instance(true);
  const CRect r = pane->GetTabRect();
  const bool pressed = pane == fPressed;
  // Zero is ruled out first because it means that no tab is hovered.
  const bool rollover = fHover != 0 && uint32_t(NumberOfCase(pane->GetID())) == fHover;
  const bool enabled = IsViewEnabled();
  const bool active = IsActive();
  if (front) {
    // Fills the two-pixel gaps beside the tab and the row above it, so the front tab stands on an
    // unbroken patch.
    const CRect wide(r.left - 2, r.top - 1, r.right + 2, r.bottom);
    port.PaintRect(wide, *tools.GetTabBackgroundInk());
    port.DrawPicture(*tools.GetIconTabFillTopFrontPicture(), wide);
  }
  // Two pixels come off the bottom: the tab spans 24 rows, so the box is 22 high, as high as an
  // unsqueezed tab is wide.
  const CRect box(r.left, r.top, r.right, r.bottom - 2);
  port.DrawPicture(
      tools.GetIconTabBoxPictures()->GetStatePicture(enabled, active, front || pressed, false),
      box);
  const CPictureSet& icon = pane->GetIcon();
  // A picture set without width is taken as no icon, and the box stays empty.
  if (icon.GetNormalWidth() > 0)
    port.DrawPictureAt(icon.GetStatePicture(enabled, active, pressed, rollover),
                       CPoint(box.left + box.Width() / 2, box.top + box.Height() / 2), 0.5, 0.5,
                       RoundHalfAwayFromZero);
}

// ---- Builder ----

namespace {
CPaneBuilder<CTabbedFrame> gTabbedFrameBuilder;
}  // namespace

CPaneBuilder<CTabbedFrame>& GetTabbedFrameBuilder() { return gTabbedFrameBuilder; }

void CPaneBuilder<CTabbedFrame>::DefineConstants(const CQelBuildContext& context) {
  CPaneBuilder<CSwitchPane>::DefineConstants(context);
  context.DefineConstant("kTabStyle_Default", kTabStyle_Default);
  context.DefineConstant("kTabStyle_IconBar", kTabStyle_IconBar);
}

void CPaneBuilder<CTabbedFrame>::AdjustProperties(CView* root, CQelBuildContext& context) {
  // The frame does not exist yet, so its metrics are worked out here from the same layout
  // attributes its constructor will read.
  const CTabMetrics metrics =
      TabMetricsFor(context.GetInteger("tab_style", kTabStyle_Default), ReadBoldLabelFont(context),
                    root ? root->GetPort() : nullptr);
  CQelLayoutRecord& r = context.GetLayoutRecord();
  if (r.width == kLayoutSizeNotGiven) r.width = 4;
  // The 4 pixels are the default margins of two above and two below; the text style gives a height
  // of 20.
  if (r.height == kLayoutSizeNotGiven) r.height = metrics.barHeight + 4;
  // The children sit clear of the bar unless the layout places them.
  auto unset = [](int32_t value) { return value == kLayoutSizeNotGiven; };
  // A more general margin in the layout wins over these defaults. Giving marginHeight leaves top
  // and bottom alone, while giving just marginLeft still lets the other three be filled in.
  if (unset(r.margin)) {
    if (unset(r.marginWidth)) {
      if (unset(r.marginLeft)) r.marginLeft = 2;
      if (unset(r.marginRight)) r.marginRight = 2;
    }
    if (unset(r.marginHeight)) {
      if (unset(r.marginTop)) r.marginTop = metrics.barHeight + 2;
      if (unset(r.marginBottom)) r.marginBottom = 2;
    }
  }
  // Called last, so the base builder sees the sizes and margins already filled in.
  CPaneBuilder<CSwitchPane>::AdjustProperties(root, context);
}

CView* CPaneBuilder<CTabbedFrame>::CreatePane(CView* parent, const CQelBuildContext& context) {
  return new CTabbedFrame(parent, context);
}

}  // namespace Ormund
