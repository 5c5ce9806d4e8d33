/*
 * Supplies the builder of plain panes, whose one global instance registers itself under its class
 * name while it is constructed, and the cushion arithmetic that ReadViewFrame shares.
 */
#include "ormund/windows/builders/CPaneBuilder.h"

#include "ormund/windows/views/CPane.h"
#include "ormund/windows/views/CView.h"

namespace Ormund {

namespace {
CPaneBuilder<CPane> gPaneBuilder;
}  // namespace

CPaneBuilder<CPane>& PaneBuilder() { return gPaneBuilder; }

CCushions ResolveCushions(const CQelLayoutRecord& r) {
  auto pick = [&](int32_t side, int32_t axis) {
    // The marker and not 0 means unset, so an explicit cushion_left of 0 beats a cushion_x of 8.
    if (side != kLayoutSizeNotGiven) return side;
    if (axis != kLayoutSizeNotGiven) return axis;
    return LayoutSizeOrZero(r.cushion);
  };
  return CCushions{pick(r.cushionLeft, r.cushionX), pick(r.cushionTop, r.cushionY),
                   pick(r.cushionRight, r.cushionX), pick(r.cushionBottom, r.cushionY)};
}

void CPaneBuilder<CPane>::AdjustProperties(CView* root, CQelBuildContext& context) {
  CQelLayoutRecord& r = context.GetLayoutRecord();
  const CCushions c = ResolveCushions(r);
  // A width of 100 with a cushion of 5 becomes 110 here, and ReadViewFrame takes the 10 off again.
  // An unset size stays unset.
  if (r.width != kLayoutSizeNotGiven)
    r.width = SaturatedLayoutValue(int64_t(r.width) + c.left + c.right);
  if (r.height != kLayoutSizeNotGiven)
    r.height = SaturatedLayoutValue(int64_t(r.height) + c.top + c.bottom);
  CPaneBuilderBase::AdjustProperties(root, context);
}

CView* CPaneBuilder<CPane>::CreatePane(CView* parent, const CQelBuildContext& context) {
  return new CPane(CPaneParent(parent), context);
}

}  // namespace Ormund
