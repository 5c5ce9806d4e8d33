/*
 * Builds titled pages, from a layout node or from code, and holds the shared builder object whose
 * CreatePane turns a layout node into one.
 */
#include "ormund/panes/cases/CCasePane.h"

#include "ormund/windows/builders/LayoutReaders.h"

namespace Ormund {

CCasePane::CCasePane(CView* parent, const CQelBuildContext& context)
    : CPane(CPaneParent(parent), context, ReadViewFrameAttributes(context, parent),
            ReadViewOptionsAttribute(context, 0, kView_Target),
            ReadViewBindingAttribute(context, 0), ReadViewBoundsWidthAttribute(context, 0),
            ReadViewBoundsHeightAttribute(context, 0), ReadViewIdAttribute(context)),
      fTitle(context.GetString("title")) {
  fTitle.Localize();
}

CCasePane::CCasePane(CView* parent, const CRect& frame, uint32_t options, uint32_t binding,
                     CObjID id, const CString& title)
    : CPane(CPaneParent(parent), frame, options | kView_Target, binding, id), fTitle(title) {
  // Localize runs on this argument as well, so pass the title as it would stand in a layout; text
  // that must appear unchanged goes through SetTitle after construction.
  fTitle.Localize();
}

namespace {
CPaneBuilder<CCasePane> gCasePaneBuilder;
}  // namespace

CPaneBuilder<CCasePane>& GetCasePaneBuilder() { return gCasePaneBuilder; }

CView* CPaneBuilder<CCasePane>::CreatePane(CView* parent, const CQelBuildContext& context) {
  return new CCasePane(parent, context);
}

}  // namespace Ormund
