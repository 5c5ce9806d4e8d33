#include "ormund/controls/ControlBuilders.h"

#include "ormund/controls/frames/CFrameInsert.h"
#include "ormund/controls/frames/CFramePane.h"
#include "ormund/controls/frames/CGroupPane.h"
#include "ormund/controls/images/CStaticImage.h"
#include "ormund/panes/PaneBuilders.h"
#include "ormund/windows/builders/CViewBuilderBase.h"

namespace Ormund {

namespace {

// The controls' builders join the framework's start-up pass at their places.
const CBuilderPassEntry kFramePaneEntry("CFramePane",
                                        []() -> CViewBuilderBase& { return FramePaneBuilder(); });
const CBuilderPassEntry kGroupPaneEntry("CGroupPane",
                                        []() -> CViewBuilderBase& { return GroupPaneBuilder(); });
const CBuilderPassEntry kFrameInsertEntry("CFrameInsert", []() -> CViewBuilderBase& {
  return FrameInsertBuilder();
});
const CBuilderPassEntry kStaticImageEntry("CStaticImage", []() -> CViewBuilderBase& {
  return StaticImageBuilder();
});

}  // namespace

uint32_t RegisterControlBuilders() {
  // Referring to this unit keeps the entries above in the program; the
  // panes' call does the same for theirs.
  return RegisterPaneBuilders();
}

}  // namespace Ormund
