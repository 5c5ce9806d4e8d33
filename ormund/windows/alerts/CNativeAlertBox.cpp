/*
 * Asks a question through the system message box in the framework's alert terms. Button set, icon,
 * modality and default button are folded into one flag word, the box runs while the desktop is
 * held modal, and the pressed button comes back as the OK, Other or Cancel identifier. The alert
 * host sends its requests down the same path through Run, while its beep and debug lines go
 * straight out.
 */
#include "ormund/windows/alerts/CNativeAlertBox.h"

#include "ormund/windows/desktop/CDesktop.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/program/CProcess.h"
#include "ormund/windows/program/ProgramEntry.h"
#include "platform/ui/message_box.h"

namespace Ormund {

namespace {

constexpr uint32_t kMbTaskModal = 0x2000;
constexpr uint32_t kMbSystemModal = 0x1000;
constexpr uint32_t kMbIconWarningBeep = 0x30;

}  // namespace

// Starts from a plain OK box, which an unknown button set also gets. A default-button flag is
// added only when the default is not the first button, so an identifier the set does not use
// leaves the first one as default. For example, set 3 with fAlertOther gives kMbYesNoCancel |
// kMbDefButton2, which is the No button.
uint32_t NativeAlertBoxType(int32_t buttonSet, int32_t icon, int32_t modality,
                            CObjID defaultButton) {
  const auto& ids = FrameworkIDs();
  const bool isOk = defaultButton == ids.fAlertOk;
  const bool isCancel = defaultButton == ids.fAlertCancel;
  const bool isOther = defaultButton == ids.fAlertOther;
  uint32_t type = platform::kMbOk;
  switch (buttonSet) {
    case 1:
      type = platform::kMbOkCancel | (isCancel ? platform::kMbDefButton2 : 0);
      break;
    case 2:
    case 7:
      type = platform::kMbYesNo | (isOther ? platform::kMbDefButton2 : 0);
      break;
    case 3:
    case 6:
    case 8:
      type = platform::kMbYesNoCancel | (isOther    ? platform::kMbDefButton2
                                         : isCancel ? platform::kMbDefButton3
                                                    : 0);
      break;
    case 4:
      type = platform::kMbRetryCancel | (isCancel ? platform::kMbDefButton2 : 0);
      break;
    // The first button here is Abort, which NativeAlertResult maps to Cancel, so OK selects the
    // second button, Retry, and Other the third, Ignore.
    case 5:
      type = platform::kMbAbortRetryIgnore | (isOk      ? platform::kMbDefButton2
                                              : isOther ? platform::kMbDefButton3
                                                        : 0);
      break;
    default:
      break;
  }
  switch (icon) {
    case 1:
      type |= platform::kMbIconAsterisk;
      break;
    case 2:
      type |= platform::kMbIconQuestion;
      break;
    case 3:
      type |= platform::kMbIconExclamation;
      break;
    case 4:
      type |= platform::kMbIconHand;
      break;
    default:
      break;
  }
  if (modality == 1) type |= kMbTaskModal;
  if (modality == 2) type |= kMbSystemModal;
  return type;
}

CObjID NativeAlertResult(int32_t answer) {
  const auto& ids = FrameworkIDs();
  switch (answer) {
    case platform::kIdOk:
    case platform::kIdRetry:
    case platform::kIdYes:
      return ids.fAlertOk;
    case platform::kIdIgnore:
    case platform::kIdNo:
      return ids.fAlertOther;
    default:
      // Abort ends here together with Cancel, as does any other answer not listed above.
      return ids.fAlertCancel;
  }
}

CObjID CNativeAlertBox::Run(CObjID& result, int32_t buttonSet, int32_t icon, int32_t modality,
                            const CString& message, const CString& explanation,
                            const CString& title, CObjID defaultButton,
                            platform::WindowHandle owner) {
  CDesktop* desktop = nullptr;
  bool modal = false;
  try {
    result = FrameworkIDs().fAlertCancel;
    CString text(message);
    text.Localize();
    CString more(explanation);
    more.Localize();
    CString caption(title);
    caption.Localize();
    desktop = CDesktop::Instance(true);
    if (desktop) {
      desktop->BeginModal();
      modal = true;
    }
    // An owner given by the caller wins; the process's owner window is only the fallback.
    if (!owner)
      if (CProcess* process = CProcess::Current()) owner = process->GetOwnerHandle();
    std::u16string body = text.ToWideString();
    if (!more.IsEmpty()) {
      body += u"\n\n";
      body += more.ToWideString();
    }
    const int32_t answer =
        platform::MessageBoxW(owner, body, caption.ToWideString(),
                              NativeAlertBoxType(buttonSet, icon, modality, defaultButton));
    result = NativeAlertResult(answer);
    // Cleared before EndModal so that, if that call throws, the handler does not end the modal
    // state a second time; the answer then becomes Cancel.
    modal = false;
    if (desktop) desktop->EndModal();
  } catch (...) {
    result = FrameworkIDs().fAlertCancel;
    // The inner try keeps a second exception, thrown by EndModal, from leaving the handler.
    try {
      if (modal && desktop) desktop->EndModal();
    } catch (...) {
    }
    (void)platform::MessageBeep(kMbIconWarningBeep);
  }
  return result;
}

CObjID CWindowAlertHost::ShowMessageBox(const CNativeAlertRequest& request) {
  CObjID result;
  CNativeAlertBox box;
  const platform::WindowHandle owner;
  return box.Run(result, request.buttonSet, request.icon, request.modality, request.text, CString(),
                 request.title, request.defaultButton, owner);
}

void CWindowAlertHost::WarningBeep() { (void)platform::MessageBeep(kMbIconWarningBeep); }

void CWindowAlertHost::WriteDebugLine(const char* message, const char* file, int32_t line) {
  DebugLog(message, file, line, false);
}

}  // namespace Ormund
