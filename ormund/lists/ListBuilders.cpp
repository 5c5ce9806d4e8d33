/*
 * Adds the list layer's nine view builders to the framework's builder pass through constants made
 * during static initialisation. Each entry pairs a class name with a small function that fetches
 * the builder, so the entry can be made without naming a builder object from another unit
 * directly. RegisterListBuilders is the one symbol other units can refer to here.
 */
#include "ormund/lists/ListBuilders.h"

#include "ormund/controls/ControlBuilders.h"
#include "ormund/lists/combo/CComboBox.h"
#include "ormund/lists/scroller/CScroller.h"
#include "ormund/lists/tabdock/CTabPane.h"
#include "ormund/lists/tree/CListSheet.h"
#include "ormund/lists/zoom/CScalePane.h"
#include "ormund/lists/zoom/CZoomPane.h"
#include "ormund/lists/zoom/CZoomPanel.h"
#include "ormund/lists/zoom/CZoomProgressCombo.h"
#include "ormund/windows/builders/CViewBuilderBase.h"
#include "ormund/windows/startup/FrameworkStartup.h"

namespace Ormund {

namespace {

const CBuilderPassEntry kComboBoxEntry("CComboBox",
                                       []() -> CViewBuilderBase& { return ComboBoxBuilder(); });
const CBuilderPassEntry kListSheetEntry("CListSheet",
                                        []() -> CViewBuilderBase& { return ListSheetBuilder(); });
const CBuilderPassEntry kScrollerEntry("CScroller",
                                       []() -> CViewBuilderBase& { return ScrollerBuilder(); });
const CBuilderPassEntry kTabPaneEntry("CTabPane",
                                      []() -> CViewBuilderBase& { return TabPaneBuilder(); });
const CBuilderPassEntry kTabEnclosurePaneEntry("CTabEnclosurePane", []() -> CViewBuilderBase& {
  return TabEnclosurePaneBuilder();
});
const CBuilderPassEntry kScalePaneEntry("CScalePane",
                                        []() -> CViewBuilderBase& { return ScalePaneBuilder(); });
const CBuilderPassEntry kZoomPaneEntry("CZoomPane",
                                       []() -> CViewBuilderBase& { return ZoomPaneBuilder(); });
const CBuilderPassEntry kZoomPanelEntry("CZoomPanel",
                                        []() -> CViewBuilderBase& { return ZoomPanelBuilder(); });
const CBuilderPassEntry kZoomProgressComboEntry("CZoomProgressCombo", []() -> CViewBuilderBase& {
  return ZoomProgressComboBuilder();
});

}  // namespace

// Does no registering of its own: the entries are made by static initialisation, and the result is
// just what RegisterControlBuilders returns. Without a reference to this function a linker may
// leave the unit out of a static library's program, and the entries with it.
uint32_t RegisterListBuilders() {
  // Referring to this unit keeps the entries above in the program.
  return RegisterControlBuilders();
}

}  // namespace Ormund
