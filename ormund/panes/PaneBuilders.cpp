#include "ormund/panes/PaneBuilders.h"

#include "ormund/panes/text/CStaticText.h"
#include "ormund/windows/builders/CViewBuilderBase.h"

namespace Ormund {

uint32_t RegisterPaneBuilders() {
  (void)StaticTextBuilder();  // asking for it keeps its unit in the program
  return RegisterFrameworkBuilders();
}

}  // namespace Ormund
