/*
 * Builds each alert through one local helper; the public functions differ in the buttons, icon,
 * title and default button they hand it. Fatal assertions take the same route, but only while the
 * function that shows them is registered with the assertion code.
 */
#include "source/app/TWAlerts.h"

#include "ormund/windows/alerts/CMessageAlert.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "source/tw_assert.h"

namespace Project {

namespace {

Ormund::CObjID ShowAlert(int32_t buttonSet, int32_t icon,
                         const Ormund::CString& message,
                         const Ormund::CString& explanation,
                         const Ormund::CString& title,
                         Ormund::CObjID defaultButton) {
  // No owner window: the framework takes the application's front window.
  Ormund::CMessageAlert alert(nullptr, buttonSet, icon, message, explanation,
                              title, defaultButton, false, false, false, false);
  // The alert is a local object, destroyed on return, so only the resulting identifier reaches the
  // caller.
  return alert.PositionAndShow();
}

}  // namespace

Ormund::CObjID ShowMessageAlert(int32_t buttonSet, int32_t icon,
                                const Ormund::CString& message,
                                const Ormund::CString& title,
                                Ormund::CObjID defaultButton) {
  return ShowAlert(buttonSet, icon, message, Ormund::CString(), title,
                   defaultButton);
}

// Calls the helper directly because ShowMessageAlert has no explanation parameter and always
// passes an empty one.
void ShowErrorAlert(const Ormund::CString& message,
                    const Ormund::CString& explanation) {
  (void)ShowAlert(
      kAlertOk, kIconError, message, explanation, Ormund::CString("Error"),
      Ormund::FrameworkIDs().fAlertOk);  // only OK: nothing to decide
}

void ShowSuccessAlert(const Ormund::CString& message) {
  (void)ShowMessageAlert(
      kAlertOk, kIconInformation, message, Ormund::CString("Success"),
      Ormund::FrameworkIDs().fAlertOk);  // only OK: nothing to decide
}

namespace {

// Takes only the message, as it is called through a function pointer; title, icon and button are
// therefore fixed here.
void ShowFatalAlert(const Ormund::CString& message) {
  (void)ShowMessageAlert(
      kAlertOk, kIconError, message,
      Ormund::CString("Runtime Error (TW_ASSERT)"),
      Ormund::FrameworkIDs().fAlertOk);  // the process ends next
}

}  // namespace

void InstallFatalAssertionAlert() {
  (void)SetFatalAlertShower(&ShowFatalAlert);
}

// Installs do not nest: this registers null, whatever was set before InstallFatalAssertionAlert
// ran.
void UninstallFatalAssertionAlert() { (void)SetFatalAlertShower(nullptr); }

}  // namespace Project
