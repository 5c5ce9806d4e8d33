/*
 * Implements the pane that shows one panel, the enclosure pane that holds a stack of docks, and
 * the builders that make both from layouts. A tab pane links itself to its panel and dock when it
 * is made, passes index and size changes on to the panel, and undoes both links in TearDown. The
 * enclosure pane made in code fills its stack with the docks its host reports, then lays them out
 * once. Generated view IDs follow the tab's index, so they change when tabs are reordered.
 */
#include "ormund/lists/tabdock/CTabPane.h"

#include <algorithm>

#include "ormund/drawing/ports/CDrawArea.h"
#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/drawing/tools/CInk.h"
#include "ormund/lists/tabdock/CTabDock.h"
#include "ormund/lists/tabdock/CTabStack.h"
#include "ormund/windows/builders/CQelLayoutRecord.h"
#include "ormund/windows/builders/LayoutReaders.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"

namespace Ormund {

namespace {

CPaneBuilder<CTabPane> gTabPaneBuilder;
CPaneBuilder<CTabEnclosurePane> gTabEnclosurePaneBuilder;

constexpr uint32_t kTabPaneOptions = kView_Invisible | kView_Target;

// The client data must be null or exactly a CTabPanel pointer, because the cast checks nothing and
// adjusts no address.
CTabPanel* PanelOf(const CQelBuildContext& context) {
  return reinterpret_cast<CTabPanel*>(context.GetClientData());
}

int32_t IndexOf(const CTabPanel* panel) { return panel ? panel->GetTabIndex() : 0; }

// Inside a dock the dock places the panel at the size the layout asks for.
CRect TabPaneFrame(const CQelBuildContext& context, CView* parent) {
  if (auto* dock = dynamic_cast<CTabDock*>(parent)) {
    const int32_t w = context.GetComputedWidth();
    const int32_t h = context.GetComputedHeight();
    // A size the layout leaves out counts as 0, so that the marker value is never taken for a
    // length.
    return dock->ContentRectFor(w == kLayoutSizeNotGiven ? 0 : w, h == kLayoutSizeNotGiven ? 0 : h);
  }
  return ReadViewFrameAttributes(context, parent);
}

CObjID TabPaneIDOf(const CQelBuildContext& context) {
  CObjID id;
  // An ID given in the layout wins over the one made from the tab's index.
  if (context.FindObjID("view_id", id)) return id;
  return TabPaneIDFor(IndexOf(PanelOf(context)));
}

CRect DockFrameFor(CTabPanel* panel, CTabDock* dock) {
  const CPoint size = panel ? panel->GetPreferredSize() : CPoint();
  return dock ? dock->ContentRectFor(size.x, size.y) : CRect(0, 0, size.x, size.y);
}

}  // namespace

// Valid indices run from 0 to kTabRangeSize - 1; others get an empty ID.
CObjID TabPaneIDFor(int32_t index) {
  // Past the reserved numbers an id would be another name's.
  if (index < 0 || uint32_t(index) >= kTabRangeSize) return CObjID();
  return TabRangeID(FrameworkIDs().fTabPane, uint32_t(index));
}

bool IsGeneratedTabPaneID(CObjID id) {
  const uint32_t first = FrameworkIDs().fTabPane.GetNumber();
  // Both ends are included: the last generated number is first + kTabRangeSize - 1.
  return !id.IsNone() && id.GetNumber() >= first && id.GetNumber() <= first + kTabRangeSize - 1;
}

CPaneBuilder<CTabPane>& TabPaneBuilder() { return gTabPaneBuilder; }
CPaneBuilder<CTabEnclosurePane>& TabEnclosurePaneBuilder() { return gTabEnclosurePaneBuilder; }

// ---- CTabPane ----

CTabPane::CTabPane(CView* parent, const CQelBuildContext& context)
    : CPane(CPaneParent(parent), context, TabPaneFrame(context, parent),
            ReadViewOptionsAttribute(context, 0) | kTabPaneOptions,
            ReadViewBindingAttribute(context, 0), TabPaneIDOf(context)),
      fPanel(PanelOf(context)),
      fDock(dynamic_cast<CTabDock*>(parent)),
      fIndex(IndexOf(fPanel)) {
  if (fDock) fHost = fDock->GetHost();
  const CRect bounds = GetBounds();
  // A limit the layout doesn't give falls back to the pane's own size. A pane 100 high with
  // neither panel_min_y nor panel_max_y gets 100 for both, and CanChangeHeight is then false.
  const CPoint minimum(context.GetInteger("panel_min_x", bounds.Width()),
                       context.GetInteger("panel_min_y", bounds.Height()));
  const CPoint maximum(context.GetInteger("panel_max_x", bounds.Width()),
                       context.GetInteger("panel_max_y", bounds.Height()));
  AttachToPanel(minimum, maximum);
}

CTabPane::CTabPane(CTabPanel* panel, CTabDock* dock)
    : CPane(CPaneParent(dock), DockFrameFor(panel, dock), kTabPaneOptions, kBind_Fixed,
            TabPaneIDFor(IndexOf(panel))),
      fHost(dock ? dock->GetHost() : nullptr),
      fPanel(panel),
      fDock(dock),
      fIndex(IndexOf(panel)) {
  // SetSizeLimits writes all three sizes, so the panel's own limits are passed back to keep them
  // unchanged.
  if (fPanel) AttachToPanel(fPanel->GetMinimumSize(), fPanel->GetMaximumSize());
}

CTabPane::CTabPane(CView* parent, const CRect& frame, uint32_t options, uint32_t binding, CObjID id)
    : CPane(CPaneParent(parent), frame, options | kTabPaneOptions, binding, id) {}

// The qualified call runs this class's version. TearDown clears its pointers as it goes, so the
// links are not undone twice.
CTabPane::~CTabPane() { CTabPane::TearDown(); }

void CTabPane::AttachToPanel(const CPoint& minimum, const CPoint& maximum) {
  if (!fPanel) return;
  const CRect bounds = GetBounds();
  // The preferred size becomes the size the pane really got, which may differ from the one asked
  // for.
  fPanel->SetSizeLimits(CPoint(bounds.Width(), bounds.Height()), minimum, maximum);
  fPanel->SetTabPane(this);
}

void CTabPane::SetTabDock(CTabDock* dock) {
  fDock = dock;
  // Outside a dock the pane has no tab in a bar, so the old tab shape must not linger.
  if (!dock) {
    fTabRect = CRect();
    fTabRegion.SetEmpty();
  }
}

void CTabPane::SetTabIndex(int32_t index) {
  fIndex = index;
  // Only a generated ID follows the index; one chosen by the layout stays as it is.
  if (IsGeneratedTabPaneID(GetID())) SetID(TabPaneIDFor(index));
  if (fPanel) fPanel->SetTabIndex(index);
}

void CTabPane::BringPanelToFront() {
  // Does nothing for a pane outside a dock or one that is already current, which avoids a needless
  // refresh.
  if (!fDock || fDock->GetCurrentTab() == this) return;
  fDock->SelectTab(this);
  if (CTabStack* stack = fDock->GetStack()) stack->RefreshWithEnclosure();
}

void CTabPane::ReportPanelSize() {
  if (!fPanel) return;
  CPoint size = fPanel->GetPreferredSize();
  const CRect frame = GetFrame();
  size.x = frame.Width();
  // A collapsed dock doesn't show the panel's real height, so the stored one is kept. With a
  // preferred size of 206 by 150 and a collapsed frame 240 wide, the panel records 240 by 150.
  if (!fDock || !fDock->IsCollapsed()) size.y = frame.Height();
  fPanel->SetPreferredSize(size);
}

bool CTabPane::IsLastPanel() const { return fDock && fIndex + 1 == fDock->TabCount(); }

// The index is tested as well as the count, so both must agree before the tab counts as the only
// one.
bool CTabPane::IsOnlyPanel() const { return fDock && fIndex == 0 && fDock->TabCount() == 1; }

bool CTabPane::IsOnlyPanelOfStack() const { return IsOnlyPanel() && fDock->IsOnlyDock(); }

void CTabPane::TearDown() {
  if (fPanel) {
    // The panel may already point to another tab pane, so each link is cleared only if it still
    // names this one.
    if (fPanel->GetTabPane() == this) fPanel->SetTabPane(nullptr);
    if (fPanel->GetDetachedTabPane() == this) fPanel->SetDetachedTabPane(nullptr);
    fPanel = nullptr;
  }
  if (fDock) {
    // The dock must drop its pointer to this pane before the pane goes away, or its tab list would
    // hold a dangling entry.
    fDock->ForgetTab(this);
    fDock = nullptr;
  }
  CPane::TearDown();
}

void CTabPane::AdjustToParentResize(const CRect& deltas) {
  CPane::AdjustToParentResize(deltas);
  CTabStack* stack = fDock ? fDock->GetStack() : nullptr;
  // Hidden panes, and resizes while the stack's layout is switched off, don't overwrite the
  // panel's preferred size.
  if (IsVisible() && stack && stack->IsLayoutEnabled()) ReportPanelSize();
}

// ---- CTabEnclosurePane ----

CTabEnclosurePane::CTabEnclosurePane(CView* parent, const CQelBuildContext& context)
    : CPane(CPaneParent(parent), context, ReadViewFrameAttributes(context, parent),
            ReadViewOptionsAttribute(context, 0) | kView_Target,
            ReadViewBindingAttribute(context, 0), ReadViewIdAttribute(context)),
      fEnclosureIndex(context.GetInteger("enclosure_index", 0)) {}

CTabEnclosurePane::CTabEnclosurePane(CView* parent, const CRect& frame, uint32_t options,
                                     uint32_t binding, CObjID id, CTabHost* host,
                                     int32_t enclosureIndex)
    : CPane(CPaneParent(parent), frame, options | kView_Target, binding, id),
      fHost(host),
      fEnclosureIndex(enclosureIndex) {
  fStack = new CTabStack(this, GetBounds(), 0, enclosureIndex);
  // A host that reports 0 docks, or no host at all, still gives one dock, so the stack doesn't
  // start empty.
  const int32_t docks = host ? std::max(host->DockCount(enclosureIndex), 1) : 1;
  for (int32_t i = 0; i < docks; ++i) (void)fStack->AppendDock();
  // One layout after the loop lets all the docks share the space together.
  fStack->Relayout();
  ArrangementChanged();
}

CTabEnclosurePane::~CTabEnclosurePane() { CTabEnclosurePane::TearDown(); }

void CTabEnclosurePane::TearDown() {
  // The stack goes before the base class is torn down. Setting the pointer to null makes a
  // repeated call harmless here, since deleting null does nothing.
  delete fStack;
  fStack = nullptr;
  CPane::TearDown();
}

void CTabEnclosurePane::AdjustToParentResize(const CRect& deltas) {
  CPane::AdjustToParentResize(deltas);
  // An enclosure that takes its height from the stack is left out, because there the stack sets
  // the size and not the other way round.
  if (fStack && !SizesToStack()) fStack->Relayout();
}

void CTabEnclosurePane::Draw(const CDrawArea& area) {
  CSystemPort* port = area.GetPort();
  CDrawTools* tools = CDrawTools::Instance(true);
  const CInk* ink = tools ? tools->GetWorkspaceInk() : nullptr;
  // Without a port or a workspace ink nothing is painted.
  if (!port || !ink) return;
  port->PaintRegion(area.GetRegion(), *ink);
}

// ---- Builders ----

void CPaneBuilder<CTabPane>::DefineConstants(const CQelBuildContext& context) {
  // Lets layouts refer to the default panel size by name.
  context.DefineConstant("kTab_DefaultPanelWidth", kTab_DefaultPanelWidth);
  context.DefineConstant("kTab_DefaultPanelHeight", kTab_DefaultPanelHeight);
}

CView* CPaneBuilder<CTabPane>::CreatePane(CView* parent, const CQelBuildContext& context) {
  return new CTabPane(parent, context);
}

void CPaneBuilder<CTabEnclosurePane>::AdjustProperties(CView* root, CQelBuildContext& context) {
  CQelLayoutRecord& r = context.GetLayoutRecord();
  // Filled in before the base class adjusts the record, so that it already sees a width. A width
  // given in the layout is kept, and a missing height isn't replaced here.
  if (r.width == kLayoutSizeNotGiven) r.width = kTab_DefaultPanelWidth;
  CPaneBuilder<CPane>::AdjustProperties(root, context);
}

CView* CPaneBuilder<CTabEnclosurePane>::CreatePane(CView* parent, const CQelBuildContext& context) {
  return new CTabEnclosurePane(parent, context);
}

}  // namespace Ormund
