/*
 * Adds the panes' builders to the framework's builder pass and installs the native controls for
 * its alert. Each namespace-scope entry pairs a class name with a lambda that returns that class's
 * builder as a CViewBuilderBase. The entries are constructed during static initialization;
 * RegisterPaneBuilders is then called at start-up and hands over to RegisterFrameworkBuilders,
 * which runs the pass they take part in.
 */
#include "ormund/panes/PaneBuilders.h"

#include "ormund/panes/cases/CCasePane.h"
#include "ormund/panes/cases/CSwitchPane.h"
#include "ormund/panes/cells/CCellSheet.h"
#include "ormund/panes/cells/CListBox.h"
#include "ormund/panes/grid/CGridPane.h"
#include "ormund/panes/native/CEditString.h"
#include "ormund/panes/native/CRadioPopup.h"
#include "ormund/panes/native/CScrollBar.h"
#include "ormund/panes/native/CSystemButton.h"
#include "ormund/panes/native/CSystemControl.h"
#include "ormund/panes/native/CSystemPane.h"
#include "ormund/panes/native/NativeAlertControls.h"
#include "ormund/panes/scroll/CScrollPane.h"
#include "ormund/panes/scroll/CSheet.h"
#include "ormund/panes/tabs/CTabbedFrame.h"
#include "ormund/panes/tabs/CTabbedPane.h"
#include "ormund/panes/text/CStaticText.h"
#include "ormund/panes/tools/CToolButton.h"
#include "ormund/panes/tools/CToolGrid.h"
#include "ormund/windows/builders/CViewBuilderBase.h"
#include "ormund/windows/startup/FrameworkStartup.h"

namespace Ormund {

namespace {

// The panes' builders join the framework's start-up pass at their places.
const CBuilderPassEntry kStaticTextEntry("CStaticText",
                                         []() -> CViewBuilderBase& { return StaticTextBuilder(); });
// The explicit reference return type matters: without it the lambda would deduce the getter's type
// minus its reference and return a copy of the builder instead of the shared object.
const CBuilderPassEntry kEditStringEntry("CEditString", []() -> CViewBuilderBase& {
  return GetEditStringBuilder();
});
// Wrapping the getter in a lambda keeps its call out of the entry's arguments. Builder objects
// such as gCasePaneBuilder are namespace-scope variables of other source files, and C++ does not
// fix the order in which different files initialize theirs.
const CBuilderPassEntry kSystemButtonEntry("CSystemButton", []() -> CViewBuilderBase& {
  return GetSystemButtonBuilder();
});
const CBuilderPassEntry kPushButtonEntry("CPushButton", []() -> CViewBuilderBase& {
  return GetPushButtonBuilder();
});
const CBuilderPassEntry kCheckButtonEntry("CCheckButton", []() -> CViewBuilderBase& {
  return GetCheckButtonBuilder();
});
const CBuilderPassEntry kScrollPaneEntry("CScrollPane", []() -> CViewBuilderBase& {
  return GetScrollPaneBuilder();
});
const CBuilderPassEntry kSheetEntry("CSheet",
                                    []() -> CViewBuilderBase& { return GetSheetBuilder(); });
const CBuilderPassEntry kRadioPopupEntry("CRadioPopup", []() -> CViewBuilderBase& {
  return GetRadioPopupBuilder();
});
const CBuilderPassEntry kScrollBarEntry("CScrollBar", []() -> CViewBuilderBase& {
  return GetScrollBarBuilder();
});
const CBuilderPassEntry kSystemControlEntry("CSystemControl", []() -> CViewBuilderBase& {
  return GetSystemControlBuilder();
});
const CBuilderPassEntry kSystemPaneEntry("CSystemPane", []() -> CViewBuilderBase& {
  return GetSystemPaneBuilder();
});
// The string repeats the default className of CPaneBuilder<CCasePane>, as the next entry does for
// CSwitchPane; a rename has to look at both places.
const CBuilderPassEntry kCasePaneEntry("CCasePane",
                                       []() -> CViewBuilderBase& { return GetCasePaneBuilder(); });
const CBuilderPassEntry kSwitchPaneEntry("CSwitchPane", []() -> CViewBuilderBase& {
  return GetSwitchPaneBuilder();
});
const CBuilderPassEntry kGridPaneEntry("CGridPane",
                                       []() -> CViewBuilderBase& { return GetGridPaneBuilder(); });
const CBuilderPassEntry kCellSheetEntry("CCellSheet", []() -> CViewBuilderBase& {
  return GetCellSheetBuilder();
});
const CBuilderPassEntry kListBoxEntry("CListBox",
                                      []() -> CViewBuilderBase& { return GetListBoxBuilder(); });
const CBuilderPassEntry kToolButtonEntry("CToolButton", []() -> CViewBuilderBase& {
  return GetToolButtonBuilder();
});
const CBuilderPassEntry kToolGridEntry("CToolGrid",
                                       []() -> CViewBuilderBase& { return GetToolGridBuilder(); });
const CBuilderPassEntry kTabbedPaneEntry("CTabbedPane", []() -> CViewBuilderBase& {
  return GetTabbedPaneBuilder();
});
const CBuilderPassEntry kTabbedFrameEntry("CTabbedFrame", []() -> CViewBuilderBase& {
  return GetTabbedFrameBuilder();
});

}  // namespace

// The entries sit in an unnamed namespace, so no other file can refer to them. With a static
// library, it is the reference to this function that makes the linker take in the object file and
// the entries' constructors with it. The count returned is the one RegisterFrameworkBuilders
// gives.
uint32_t RegisterPaneBuilders() {
  InstallNativeAlertControls();
  // Referring to this unit keeps the entries above in the program.
  return RegisterFrameworkBuilders();
}

}  // namespace Ormund
