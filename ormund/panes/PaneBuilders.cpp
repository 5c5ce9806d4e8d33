#include "ormund/panes/PaneBuilders.h"

#include "ormund/panes/native/CEditString.h"
#include "ormund/panes/native/CSystemControl.h"
#include "ormund/panes/native/CSystemPane.h"
#include "ormund/panes/text/CStaticText.h"
#include "ormund/windows/builders/CViewBuilderBase.h"

namespace Ormund {

namespace {

// The panes' builders join the framework's start-up pass at their places.
const CBuilderPassEntry kStaticTextEntry("CStaticText",
                                         []() -> CViewBuilderBase& { return StaticTextBuilder(); });
const CBuilderPassEntry kEditStringEntry("CEditString", []() -> CViewBuilderBase& {
  return GetEditStringBuilder();
});
const CBuilderPassEntry kSystemControlEntry("CSystemControl", []() -> CViewBuilderBase& {
  return GetSystemControlBuilder();
});
const CBuilderPassEntry kSystemPaneEntry("CSystemPane", []() -> CViewBuilderBase& {
  return GetSystemPaneBuilder();
});

}  // namespace

uint32_t RegisterPaneBuilders() {
  // Referring to this unit keeps the entries above in the program.
  return RegisterFrameworkBuilders();
}

}  // namespace Ormund
