/*
 * Decides how an exception reaches the user: not at all, as a beep, or as an error box with its
 * texts. ReportUnknown goes through the virtual Report, so an override of Report handles both.
 */
#include "ormund/core/CReporter.h"

#include "ormund/core/CAlertHost.h"

namespace Ormund {

CReporter::~CReporter() = default;

CReporter* CReporter::Instance(bool create) {
  static CServiceT<CReporter> service;
  return service.GetInstance(create);
}

void CReporter::Report(const CException& exception) {
  if (exception.IsSilent()) return;
  if (!exception.WantsAlert()) {
    WarningBeep();
    return;
  }
  CString task;
  CString message;
  exception.GetTaskText(task);
  exception.GetMessageText(message);
  // The message moves up when there is no task text, so the default below appears only when both
  // are empty.
  if (task.IsEmpty()) {
    task = message;
    message.Clear();
  }
  if (task.IsEmpty()) task = "$$$/Ormund/Reporter/Default=The operation could not be completed.";
  const CString title("$$$/Ormund/Reporter/Title=Error");
  NativeAlert::Show(kAlertButtonsOk, kAlertIconError, kAlertSystemModal, task, message, title,
                    CObjID("Ormund/Alert/Ok"), nullptr);
}

void CReporter::ReportUnknown() { Report(CException()); }

}  // namespace Ormund
