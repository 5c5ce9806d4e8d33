// The native alert box: one question through the system message box, in
// the framework's alert vocabulary of button sets, icon kinds, a default
// button by identifier and the pressed button's identifier as the answer.
// It never throws: a failure answers Cancel and sounds the warning beep.
// The window layer's alert host shows the reporter's boxes through it.
#pragma once

#include <cstdint>

#include "ormund/core/CAlertHost.h"
#include "ormund/core/CObjID.h"
#include "ormund/core/CString.h"
#include "platform/ui/handles.h"

namespace Ormund {

// The message-box type of a button set, icon kind, modality and default.
uint32_t NativeAlertBoxType(int32_t buttonSet, int32_t icon, int32_t modality,
                            CObjID defaultButton);
// The identifier a message-box answer maps back to (Cancel for others).
CObjID NativeAlertResult(int32_t answer);

class CNativeAlertBox {
 public:
  CNativeAlertBox() = default;
  CObjID Run(CObjID& result, int32_t buttonSet, int32_t icon, int32_t modality,
             const CString& message, const CString& explanation, const CString& title,
             CObjID defaultButton, platform::WindowHandle owner);
};

// The window layer's alert host: boxes through the native alert box, the
// beep through the system beep, debug lines to the debug log.
class CWindowAlertHost : public CAlertHost {
 public:
  CObjID ShowMessageBox(const CNativeAlertRequest& request) override;
  void WarningBeep() override;
  void WriteDebugLine(const char* message, const char* file, int32_t line) override;
};

}  // namespace Ormund
