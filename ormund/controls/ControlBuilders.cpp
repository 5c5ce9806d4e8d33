/*
 * Hands the builders of the custom controls to the framework's start-up pass. Each constant below
 * is constructed during static initialisation and pairs a layout class name with a function that
 * fetches the matching builder object. RegisterControlBuilders does no registering of its own
 * here: it gives other code a symbol to call and passes the request on to the panes.
 */
#include "ormund/controls/ControlBuilders.h"

#include "ormund/controls/buttons/CRadioButton.h"
#include "ormund/controls/frames/CFrameInsert.h"
#include "ormund/controls/frames/CFramePane.h"
#include "ormund/controls/frames/CGroupPane.h"
#include "ormund/controls/images/CStaticImage.h"
#include "ormund/controls/menus/CMenuBarPane.h"
#include "ormund/controls/numbers/CEditNumber.h"
#include "ormund/controls/popups/CEditPopupSlider.h"
#include "ormund/controls/popups/CPopupSlider.h"
#include "ormund/controls/popups/CSwitchPopup.h"
#include "ormund/controls/popups/CWellPopup.h"
#include "ormund/controls/sliders/CEditSlider.h"
#include "ormund/panes/PaneBuilders.h"
#include "ormund/windows/builders/CViewBuilderBase.h"
#include "ormund/windows/startup/FrameworkStartup.h"

namespace Ormund {

namespace {

// The controls' builders join the framework's start-up pass at their places.
const CBuilderPassEntry kFramePaneEntry("CFramePane",
                                        []() -> CViewBuilderBase& { return FramePaneBuilder(); });
// The explicit return type matters: the accessors return references to different builder types,
// and converting to the common base gives the lambdas one signature.
const CBuilderPassEntry kGroupPaneEntry("CGroupPane",
                                        []() -> CViewBuilderBase& { return GroupPaneBuilder(); });
const CBuilderPassEntry kFrameInsertEntry("CFrameInsert", []() -> CViewBuilderBase& {
  return FrameInsertBuilder();
});
const CBuilderPassEntry kMenuBarPaneEntry("CMenuBarPane", []() -> CViewBuilderBase& {
  return MenuBarPaneBuilder();
});
const CBuilderPassEntry kPopupSliderEntry("CPopupSlider", []() -> CViewBuilderBase& {
  return PopupSliderBuilder();
});
// An entry is given a function and not the builder itself, because C++ does not fix the order in
// which globals of different source files are constructed.
const CBuilderPassEntry kWellPopupEntry("CWellPopup",
                                        []() -> CViewBuilderBase& { return WellPopupBuilder(); });
const CBuilderPassEntry kEditNumberEntry("CEditNumber",
                                         []() -> CViewBuilderBase& { return EditNumberBuilder(); });
const CBuilderPassEntry kEditSliderEntry("CEditSlider",
                                         []() -> CViewBuilderBase& { return EditSliderBuilder(); });
const CBuilderPassEntry kEditPopupSliderEntry("CEditPopupSlider", []() -> CViewBuilderBase& {
  return EditPopupSliderBuilder();
});
// The name is the same string that the builder's own constructor passes to its base; keep the two
// equal when renaming.
const CBuilderPassEntry kRadioButtonEntry("CRadioButton", []() -> CViewBuilderBase& {
  return RadioButtonBuilder();
});
const CBuilderPassEntry kSwitchPopupEntry("CSwitchPopup", []() -> CViewBuilderBase& {
  return SwitchPopupBuilder();
});
const CBuilderPassEntry kStaticImageEntry("CStaticImage", []() -> CViewBuilderBase& {
  return StaticImageBuilder();
});

}  // namespace

// A linker may leave out a static library's object file when nothing refers to it, and its
// self-registering constants would go with it. The result is the panes' count, passed through
// unchanged.
uint32_t RegisterControlBuilders() {
  // Referring to this unit keeps the entries above in the program; the
  // panes' call does the same for theirs.
  return RegisterPaneBuilders();
}

}  // namespace Ormund
