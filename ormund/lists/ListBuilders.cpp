#include "ormund/lists/ListBuilders.h"

#include "ormund/controls/ControlBuilders.h"
#include "ormund/lists/scroller/CScroller.h"
#include "ormund/lists/zoom/CScalePane.h"
#include "ormund/lists/zoom/CZoomPane.h"
#include "ormund/windows/builders/CViewBuilderBase.h"

namespace Ormund {

namespace {

const CBuilderPassEntry kScrollerEntry("CScroller",
                                       []() -> CViewBuilderBase& { return ScrollerBuilder(); });
const CBuilderPassEntry kScalePaneEntry("CScalePane",
                                        []() -> CViewBuilderBase& { return ScalePaneBuilder(); });
const CBuilderPassEntry kZoomPaneEntry("CZoomPane",
                                       []() -> CViewBuilderBase& { return ZoomPaneBuilder(); });

}  // namespace

uint32_t RegisterListBuilders() {
  // Referring to this unit keeps the entries above in the program.
  return RegisterControlBuilders();
}

}  // namespace Ormund
