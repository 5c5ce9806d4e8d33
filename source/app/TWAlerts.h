// How the application tells the user about outcomes: the Error alert of a
// failed action, the Success alert of an export, the message alert the
// confirmations are asked with, and the fatal assertion's alert, all the
// framework's modal alert with the application as owner.
#pragma once

#include <cstdint>

#include "ormund/core/CObjID.h"
#include "ormund/core/CString.h"

namespace Project {

// Button sets and icons of the framework alert.
inline constexpr int32_t kAlertOk = 0;
inline constexpr int32_t kAlertOkCancel = 1;
inline constexpr int32_t kAlertYesNo = 2;
inline constexpr int32_t kAlertSaveCancelDontSave = 6;
inline constexpr int32_t kIconInformation = 1;
inline constexpr int32_t kIconQuestion = 2;
inline constexpr int32_t kIconWarning = 3;
inline constexpr int32_t kIconError = 4;

// Shows the alert modally; the button that closed it, none when it was
// closed another way.
Ormund::CObjID ShowMessageAlert(int32_t buttonSet, int32_t icon,
                                const Ormund::CString& message,
                                const Ormund::CString& title,
                                Ormund::CObjID defaultButton);

// "Error" with the message, OK and the error icon; the explanation, when
// given, under the message.
void ShowErrorAlert(const Ormund::CString& message,
                    const Ormund::CString& explanation = Ormund::CString());
// "Success" with the message, OK and the information icon.
void ShowSuccessAlert(const Ormund::CString& message);

// From here on a failed TW_ASSERT shows its text in the application's
// alert; Uninstall goes back to the system's message box.
void InstallFatalAssertionAlert();
void UninstallFatalAssertionAlert();

}  // namespace Project
