#include "ormund/windows/program/CProcessDialogHost.h"

#include "ormund/windows/program/CProcess.h"

namespace Ormund {

bool CProcessDialogHost::GetNavigatorText(CString& text) {
  fProcess.GetNavigatorText(text);
  return true;
}

}  // namespace Ormund
