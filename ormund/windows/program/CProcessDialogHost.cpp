/*
 * Takes the dialog text from the process and brackets the next host's external dialog with a
 * desktop hold, begun first and ended last.
 */
#include "ormund/windows/program/CProcessDialogHost.h"

#include "ormund/windows/desktop/CDesktop.h"
#include "ormund/windows/program/CProcess.h"

namespace Ormund {

bool CProcessDialogHost::GetNavigatorText(CString& text) {
  fProcess.GetNavigatorText(text);
  return true;
}

void CProcessDialogHost::BeginExternalDialog() {
  CDesktop::Instance(true)->BeginHold();
  fNext.BeginExternalDialog();
}

void CProcessDialogHost::EndExternalDialog() {
  fNext.EndExternalDialog();
  CDesktop::Instance(true)->EndHold();
}

}  // namespace Ormund
