/*
 * Keeps the tree of views: a view owns its children, front to back, and its tips. Shown, enabled
 * and active states are flag bits that flow down the tree; hooks run parent first on show, enable
 * and activate, children first on hide, disable and deactivate. Visibility, enabling and the
 * target bits together set the messenger state, which decides what the tab search may reach.
 * Regions come from subtracting the shown children, and ShowTip and ShowHelp record what a view's
 * tip displays.
 */
#include "ormund/windows/views/CView.h"

#include <algorithm>
#include <cstdlib>

#include "ormund/core/CFrameworkStatics.h"
#include "ormund/drawing/ports/CPortStateSaver.h"
#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/drawing/tools/CInk.h"
#include "ormund/windows/events/InputQueries.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/messages/CKeyboardMessage.h"
#include "ormund/windows/views/CContext.h"
#include "ormund/windows/views/CPane.h"
#include "platform/ui/input.h"

namespace Ormund {

// Clears the process-wide references to a dying view (hover, drop
// target, last click) without telling anyone.
void DropViewReferences(const CView* view);

CTipDisplay& TipDisplay() {
  static CTipDisplay display;
  return display;
}

void ShowTip(const CTip* tip) {
  CTipDisplay& display = TipDisplay();
  if (tip && tip == display.shownTip) return;
  const double now = GetTickSeconds();
  // Replacing a shown tip stamps the time here too, so the new one follows it by 0 seconds and
  // shows quick. After a plain hide at 5.0, a tip at 5.9 is quick and one at 6.5 is not.
  if (display.shownTip) display.lastHidden = now;
  display.shownTip = nullptr;
  if (!tip) return;
  // A tip that follows closely on another shows at once.
  display.quick = display.lastHidden >= 0 && now - display.lastHidden <= 1.0;
  display.shownTip = tip;
  display.tipText = tip->text;
  display.tipRect = tip->rect;
  if (CView* view = tip->view) {
    view->PrepareTip(tip, display.tipText);
    if (!display.tipRect.HasArea()) view->GetTipRect(tip, display.tipRect);
    display.tipRect = view->LocalRectToScreen(display.tipRect);
  }
  ++display.tipsShown;
}

void HideCurrentTip() {
  ShowTip(nullptr);
  ++TipDisplay().tipsHidden;
}

void ShowHelp(const CTip* tip) {
  CTipDisplay& display = TipDisplay();
  display.shownHelp = tip;
  display.helpText.clear();
  if (!tip) return;
  display.helpText = tip->text;
  if (tip->view) tip->view->PrepareHelp(tip, display.helpText);
}

void ClearHelp() {
  ShowHelp(nullptr);
  ++TipDisplay().helpCleared;
}

// Splits the frame into a position and zero-based bounds: (10, 20, 110, 70) gives location (10,
// 20) and bounds (0, 0, 100, 50). Shown and enabled are on unless an option turns them off; the
// mapped options add bits, and a tab stop brings the target and bullseye bits with it.
CView::CView(CMessenger* supervisor, CContext* context, const CRect& frame, uint32_t options,
             uint32_t binding, int32_t extentWidth, int32_t extentHeight, CObjID id)
    : fContext(context),
      fLocation(frame.left, frame.top),
      fBounds(0, 0, frame.Width(), frame.Height()),
      fExtent(0, 0, extentWidth, extentHeight),
      fContent(0, 0, extentWidth, extentHeight),
      fBinding(binding) {
  struct Map {
    uint32_t option;
    uint32_t bits;
  };
  static constexpr Map kOptions[] = {
      {kView_Target, kViewTarget},
      {kView_Bullseye, kViewTarget | kViewBullseye},
      {kView_TabStop, kViewTarget | kViewBullseye | kViewTabStop},
      {kView_TargetRing, kViewTargetRing},
      {kView_InvalidOnActivate, kViewInvalidOnActivate},
      {kView_DrawBuffer, kViewDrawBuffer},
      {kView_DrawParts, kViewDrawParts},
      {kView_ChunkyScroll, kViewChunkyScroll},
      {kView_EntireScroll, kViewEntireScroll},
      {kView_BigCoordinates, kViewBigCoordinates},
      {kView_ContextClick, kViewContextClick},
      {kView_IgnoreMouseEvents, kViewIgnoreMouse},
      {kView_MultiOnMouseUp, kViewMultiOnMouseUp},
      {kView_NoFocusOnClick, kViewNoFocusOnClick},
      {kView_NoTabNavigate, kViewNoTabNavigate},
      {kView_SupressSurrenders, kViewSuppressSurrenders},
  };
  if (!(options & kView_Invisible)) fFlags |= kViewShown;
  if (!(options & kView_Disabled)) fFlags |= kViewEnabled;
  for (const Map& m : kOptions)
    if (options & m.option) fFlags |= m.bits;
  SetSupervisor(supervisor);
  SetID(id);
  AdjustExtent();
}

CView::~CView() {
  DropViewReferences(this);
  DeleteTips();
  DeleteChildren();
}

void CView::DeleteChildren() {
  while (!fChildren.empty()) {
    // Popped before the delete, so a child that looks for itself in this list while dying is not
    // found.
    CPane* child = fChildren.back();
    fChildren.pop_back();
    delete child;
  }
}

CView* CView::AsView(CPane* pane) { return pane; }

// Children finish before their parent, rearmost first. The created bit stops a repeated call from
// running FinishCreate again, yet the walk still reaches children added since.
void CView::FinishCreateTree() {
  for (auto it = fChildren.rbegin(); it != fChildren.rend(); ++it) (*it)->FinishCreateTree();
  if (!(fFlags & kViewCreated)) {
    FinishCreate();
    fFlags |= kViewCreated;
  }
}

CPane* CView::ChildAt(int32_t index) const {
  if (index < 0 || index >= CountChildren()) return nullptr;
  return fChildren[static_cast<size_t>(index)];
}

int32_t CView::IndexOfChild(const CView* child) const {
  for (size_t i = 0; i < fChildren.size(); ++i)
    if (fChildren[i] == child) return static_cast<int32_t>(i);
  return CountChildren();
}

CView* CView::FindSuperViewByID(CObjID id, bool climb) {
  for (CView* v = GetSuperView(); v; v = v->GetSuperView()) {
    if (v->GetID() == id) return v;
    if (!climb) break;
  }
  return nullptr;
}

CView* CView::FindSubViewByID(CObjID id, bool deep) {
  for (CPane* c : fChildren)
    if (c->GetID() == id) return c;
  if (deep)
    for (CPane* c : fChildren)
      if (CView* hit = c->FindSubViewByID(id, true)) return hit;
  return nullptr;
}

CMessenger* CView::FindChildByID(CObjID id) {
  for (CPane* c : fChildren)
    if (CMessenger* hit = c->FindByID(id)) return hit;
  return nullptr;
}

// ---- Tips ----

CTip* CView::FindTip(int32_t kind, int32_t fallback) const {
  CTip* found = nullptr;
  // An exact kind gives the newest tip, the fallback kind the oldest. With two tips of kind 1,
  // asking for 1 returns the later added; asking for 2 with fallback 1 returns the earlier.
  for (CTip* t = fTips; t; t = t->next) {
    if (t->kind == kind) return t;
    if (t->kind == fallback) found = t;  // the last one walked wins
  }
  return found;
}

CTip* CView::AddTip(const std::string& text, int32_t kind) {
  return AddTipForRect(text, CRect(), kind);
}

CTip* CView::AddTipForRect(const std::string& text, const CRect& rect, int32_t kind) {
  auto* tip = new CTip;
  tip->view = this;
  tip->text = text;
  tip->rect = rect;
  tip->kind = kind;
  AttachTip(tip);
  return tip;
}

CTip* CView::AddPlacedTip(const std::string& text, int32_t placement, int32_t kind) {
  CTip* tip = AddTipForRect(text, CRect(), kind);
  tip->placement = placement;
  return tip;
}

// Takes ownership: DeleteTips deletes the tip. It must not be in a list already, as its next link
// is overwritten. The tip's view is left as the caller set it.
void CView::AttachTip(CTip* tip) {
  if (!tip) return;
  tip->next = fTips;
  fTips = tip;
}

void CView::DeleteTips() {
  while (fTips) {
    CTip* next = fTips->next;
    if (TipDisplay().shownTip == fTips) TipDisplay().shownTip = nullptr;
    if (TipDisplay().shownHelp == fTips) TipDisplay().shownHelp = nullptr;
    delete fTips;
    fTips = next;
  }
}

// ---- Offsets and regions ----

CPoint CView::GetScreenOffset() const {
  CPoint offset = GetContextOffset();
  if (fContext) {
    CPoint screen;
    static_cast<CSystemPort*>(fContext)->GetScreenOffset(screen);
    offset += screen;
  }
  return offset;
}

void CView::GetVisibleInteriorRegion(CRegion& out) const {
  GetInteriorRegion(out);
  ExcludeChildren(out, nullptr);
}

// Children are walked front to back up to stopAt, so passing a child subtracts just its siblings
// in front, and null subtracts all the shown ones. Each outer region is first moved into this
// view's coordinates: (0, 0, 50, 20) offset by (10, 5) becomes (10, 5, 60, 25).
void CView::ExcludeChildren(CRegion& region, const CView* stopAt) const {
  CRect box = region.GetBoundsRect();
  if (!box.HasArea()) return;
  for (CPane* c : fChildren) {
    if (c == stopAt) break;
    if (!c->IsVisible()) continue;
    CRegion outer;
    c->GetOuterRegion(outer);
    outer.OffsetByPoint(c->GetSuperOffset());
    CRect meet = outer.GetBoundsRect();
    // The region only shrinks, so the box taken at the start still encloses it and skipping by
    // that box loses nothing.
    if (!meet.IntersectWith(box)) continue;
    region.Subtract(outer);
    if (region.IsEmpty()) break;
  }
}

void CView::GetUncoveredRegion(CRegion& out) const {
  GetRegion(out);
  ExcludeChildren(out, nullptr);
}

// ---- State that flows down the tree ----

void CView::Show() {
  if (fFlags & kViewShown) return;
  fFlags |= kViewShown;
  // Under a hidden parent only the view's own bit is recorded; SetSuperVisible acts on it when the
  // parent appears.
  if (!(fFlags & kViewSuperVisible)) return;
  UpdateMessengerState();
  OnShown();
  InvalidateAll();
  for (CPane* c : fChildren) c->SetSuperVisible(true);
}

void CView::Hide() {
  if (!(fFlags & kViewShown)) return;
  fFlags &= ~kViewShown;
  if (!(fFlags & kViewSuperVisible)) return;
  for (CPane* c : fChildren) c->SetSuperVisible(false);
  ClearHoveredViewIf(this);
  InvalidateAll();
  OnHidden();
  UpdateMessengerState();
}

void CView::SetSuperVisible(bool on) {
  bool was = IsVisible();
  SetFlag(kViewSuperVisible, on);
  bool now = IsVisible();
  if (now && !was) {
    UpdateMessengerState();
    OnShown();
  }
  // Children receive the combined result, not the argument: under a view that is itself hidden
  // they stay invisible even when on is true.
  for (CPane* c : fChildren) c->SetSuperVisible(now);
  if (was && !now) {
    ClearHoveredViewIf(this);
    OnHidden();
    UpdateMessengerState();
  }
}

void CView::Enable() {
  if (fFlags & kViewEnabled) return;
  fFlags |= kViewEnabled;
  if (!(fFlags & kViewSuperEnabled)) return;
  UpdateMessengerState();
  OnViewEnabled();
  if (IsVisible()) InvalidateAll();
  for (CPane* c : fChildren) c->SetSuperEnabled(true);
}

void CView::Disable() {
  if (!(fFlags & kViewEnabled)) return;
  fFlags &= ~kViewEnabled;
  if (!(fFlags & kViewSuperEnabled)) return;
  for (CPane* c : fChildren) c->SetSuperEnabled(false);
  if (IsVisible()) InvalidateAll();
  OnViewDisabled();
  UpdateMessengerState();
}

void CView::SetSuperEnabled(bool on) {
  bool was = IsViewEnabled();
  SetFlag(kViewSuperEnabled, on);
  bool now = IsViewEnabled();
  if (now && !was) {
    UpdateMessengerState();
    OnViewEnabled();
  }
  for (CPane* c : fChildren) c->SetSuperEnabled(now);
  if (was && !now) {
    OnViewDisabled();
    UpdateMessengerState();
  }
}

void CView::Activate() {
  if (fFlags & kViewActive) return;
  fFlags |= kViewActive;
  if ((fFlags & kViewInvalidOnActivate) && IsVisible()) InvalidateAll();
  OnViewActivated();
  if (IsCurrentTarget()) BecameTarget();
  for (CPane* c : fChildren) c->Activate();
}

void CView::Deactivate() {
  if (!(fFlags & kViewActive)) return;
  fFlags &= ~kViewActive;
  if ((fFlags & kViewInvalidOnActivate) && IsVisible()) InvalidateAll();
  for (CPane* c : fChildren) c->Deactivate();
  ClearHoveredViewIf(this);
  OnViewDeactivated();
}

// Clears both size bits; the other two setters set one and clear the other, so the two are not
// left on together. An early return skips the children as well.
void CView::SetRestored() {
  if (IsRestored()) return;
  fFlags &= ~(kViewMinimized | kViewMaximized);
  OnRestored();
  for (CPane* c : fChildren) c->SetRestored();
}

void CView::SetMinimized() {
  if (fFlags & kViewMinimized) return;
  fFlags = (fFlags | kViewMinimized) & ~kViewMaximized;
  for (CPane* c : fChildren) c->SetMinimized();
  OnMinimized();
}

void CView::SetMaximized() {
  if (fFlags & kViewMaximized) return;
  fFlags = (fFlags | kViewMaximized) & ~kViewMinimized;
  OnMaximized();
  for (CPane* c : fChildren) c->SetMaximized();
}

// ---- Keyboard target and tab order ----

void CView::UpdateMessengerState() {
  // Target and bullseye count only while the view is visible and enabled. A view without the
  // target bit has its messenger disabled, and the tab searches then return without looking at its
  // children.
  bool live = IsVisible() && IsViewEnabled();
  CMessenger::SetEnabled(live && (fFlags & kViewTarget));
  CMessenger::SetActive(live && (fFlags & kViewBullseye));
}

// Each option pulls in the weaker ones: tabStop alone sets all three bits, bullseye alone sets
// two. Bits not asked for are cleared.
void CView::SetTargetOptions(bool target, bool bullseye, bool tabStop) {
  SetFlag(kViewTarget, target || bullseye || tabStop);
  SetFlag(kViewBullseye, bullseye || tabStop);
  SetFlag(kViewTabStop, tabStop);
  UpdateMessengerState();
}

bool CView::CanTakeTabFocus() const {
  return (fFlags & kViewTabStop) && CMessenger::IsEnabledAndActive();
}

CView* CView::FindFirstTabStop() {
  if (!CMessenger::IsEnabled()) return nullptr;
  if (CanTakeTabFocus()) return this;
  for (CPane* c : fChildren)
    if (CView* hit = c->FindFirstTabStop()) return hit;
  return nullptr;
}

CView* CView::FindLastTabStop() {
  if (!CMessenger::IsEnabled()) return nullptr;
  for (auto it = fChildren.rbegin(); it != fChildren.rend(); ++it)
    if (CView* hit = (*it)->FindLastTabStop()) return hit;
  return CanTakeTabFocus() ? this : nullptr;
}

CView* CView::FindTabStop(CView* after, bool forward) {
  if (!CMessenger::IsEnabled()) return nullptr;
  int32_t count = CountChildren();
  // With no child given, index equals count and the forward search starts at 0. With the child at
  // index 2 of 5 it tries 3 and 4, then answers null.
  int32_t index = after ? IndexOfChild(after) : count;
  if (forward) {
    int32_t from = index < count ? index + 1 : 0;
    for (int32_t i = from; i < count; ++i)
      if (CView* hit = fChildren[static_cast<size_t>(i)]->FindFirstTabStop()) return hit;
    return nullptr;
  }
  // A view precedes its children in tab order, so climbing back out of a
  // child may stop at it; the view that starts the search (no child given)
  // never answers itself, or Shift-Tab would stay where it is.
  if (index >= count) return nullptr;
  for (int32_t i = index - 1; i >= 0; --i)
    if (CView* hit = fChildren[static_cast<size_t>(i)]->FindLastTabStop()) return hit;
  return CanTakeTabFocus() ? this : nullptr;
}

bool CView::TakeTabFocus() {
  if (!BecomeTarget(false)) return false;
  OnBecameTarget();
  return true;
}

bool CView::TabToFirst(bool forward) {
  CView* next = FindTabStop(nullptr, forward);
  return next && next->EnterByTab(forward);
}

namespace {

// The Tab key going down, by its virtual key.
bool IsTabKeyDown(const CKeyboardMessage& message) {
  const CFrameworkIDs& ids = FrameworkIDs();
  return (message.GetKind() == ids.fKeyDown || message.GetKind() == ids.fSysKeyDown) &&
         message.GetKeyStroke().GetVirtualKey() == 0x09;
}

}  // namespace

bool CView::DoKey(CKeyboardMessage* message) {
  constexpr uint32_t kBlocking = kModCommand | kModOption | kModControl;
  if (message && IsVisible() && IsActive() && IsViewEnabled() && IsTabKeyDown(*message) &&
      !(fFlags & kViewNoTabNavigate) && !(message->GetModifiers().GetFlags() & kBlocking)) {
    bool forward = !(message->GetModifiers().GetFlags() & kModShift);
    CView* next = FindTabStop(nullptr, forward);
    // Tab is used up even when no stop is found or the current target refuses to resign. With
    // command, option or control held, or with the no-navigate bit set, it goes to the messenger
    // instead; shift only reverses the direction.
    if (next && CanResignTarget(false)) (void)next->EnterByTab(forward);
    return true;
  }
  return CMessenger::DoKey(message);
}

// ---- Tree maintenance ----

void CView::InsertChildAt(int32_t index, CPane* pane) {
  if (!pane) return;
  // With 4 children, -3 becomes 0 and 99 becomes 4, so a negative index means the front, not the
  // end. The pane is in the list before SetParentPane runs and can find its place there.
  int32_t at = index < 0 ? 0 : (index > CountChildren() ? CountChildren() : index);
  fChildren.insert(fChildren.begin() + at, pane);
  pane->SetParentPane(this);
}

void CView::RemoveChild(CPane* pane) {
  if (!pane) return;
  auto it = std::find(fChildren.begin(), fChildren.end(), pane);
  if (it == fChildren.end()) return;
  pane->CMessenger::SetEnabled(false);
  pane->CMessenger::SetActive(false);
  // Done while the pane is still attached, as afterwards it has no parent to place its area in.
  // The pane is not deleted here; the caller must keep or delete it.
  if (pane->IsVisible()) pane->InvalidateAll();
  pane->DetachFromParent(this);
  // Searched again, since detaching may change the list and spoil the iterator. DetachFromParent
  // must leave the pane itself in the list, because erase needs a valid position.
  fChildren.erase(std::find(fChildren.begin(), fChildren.end(), pane));
}

void CView::RemoveAllChildren() {
  while (!fChildren.empty()) RemoveChild(fChildren.back());
}

// Forgets the target links in both directions, then zeroes the state without running hooks.
// Children, tips and context stay. The created bit goes too, so FinishCreateTree would call
// FinishCreate again.
void CView::ResetView() {
  ForgetTargetChild(GetTargetChild());
  if (CMessenger* super = GetSupervisor()) super->ForgetTargetChild(this);
  fFlags = 0;
  fLocation = CPoint();
  fBounds = fExtent = fContent = CRect();
}

}  // namespace Ormund
