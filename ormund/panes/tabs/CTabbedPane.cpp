/*
 * Keeps a case pane's tip in step with its title and hides the pane when its tab is left out. Both
 * constructors add a title tip unless the pane already has one of the three kinds checked, and
 * SetTitle later rewrites that tip while it still matches the old title. Setting the shown flag
 * again does not show the pane.
 */
#include "ormund/panes/tabs/CTabbedPane.h"

#include <string>

#include "ormund/windows/builders/LayoutReaders.h"
#include "ormund/windows/views/CTip.h"

namespace Ormund {

CTabbedPane::CTabbedPane(CView* parent, const CQelBuildContext& context)
    : CCasePane(parent, context), fIcon(context.GetPictureSet("icon", CPictureSet())) {
  AddTitleTipWhenNone();
}

CTabbedPane::CTabbedPane(CView* parent, const CRect& frame, uint32_t options, uint32_t binding,
                         CObjID id, const CString& title, const CPictureSet& icon, bool shown)
    : CCasePane(parent, frame, options, binding, id, title), fIcon(icon) {
  AddTitleTipWhenNone();
  if (!shown) SetTabShownFlag(false);
}

void CTabbedPane::AddTitleTipWhenNone() {
  for (const CTip* tip = GetTips(); tip; tip = tip->next)
    if (tip->kind == kTip_Tip || tip->kind == kTip_Enabled || tip->kind == kTip_Disabled) return;
  AddTitleTip();
}

void CTabbedPane::AddTitleTip() {
  DeleteTips();
  (void)AddTip(GetTitle().ToStdString(), kTip_Tip);
}

void CTabbedPane::SetTabShownFlag(bool shown) {
  fShown = shown;
  if (!shown) Hide();
}

void CTabbedPane::SetTitle(const CString& title) {
  // Read before the base call, which replaces the title this comparison needs.
  const std::string old = GetTitle().ToStdString();
  CCasePane::SetTitle(title);
  // A tip that showed the old title shows the new one.
  CTip* tip = FindTip(kTip_Tip, kTip_Tip);
  // On a pane titled "Files", a tip reading "Files" follows the new title, while one reading "Open
  // files" is kept.
  if (tip && tip->text == old) tip->text = title.ToStdString();
}

void CTabbedPane::GetTipRect(const CTip*, CRect& out) const {
  // The tab lies in the frame, this pane's supervisor.
  out = SuperRectToLocal(fTabRect);
}

void CTabbedPane::UpdateTooltip(const CMouseEvent&) { HideCurrentTip(); }

namespace {
CPaneBuilder<CTabbedPane> gTabbedPaneBuilder;
}  // namespace

CPaneBuilder<CTabbedPane>& GetTabbedPaneBuilder() { return gTabbedPaneBuilder; }

CView* CPaneBuilder<CTabbedPane>::CreatePane(CView* parent, const CQelBuildContext& context) {
  return new CTabbedPane(parent, context);
}

}  // namespace Ormund
