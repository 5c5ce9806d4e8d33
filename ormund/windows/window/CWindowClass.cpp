/*
 * Registers native window classes and routes their messages to CWindow objects. Each class object
 * asks for its name at construction, from the process object if there is one and otherwise from
 * the framework's table, then registers with one of the two procedures here. Its destructor
 * unregisters under the same stored name. Both procedures look up the CWindow of the handle and
 * run inside one exception guard; they differ in the default procedure used when no CWindow is
 * found.
 */
#include "ormund/windows/window/CWindowClass.h"

#include "ormund/core/CReporter.h"
#include "ormund/core/CService.h"
#include "ormund/core/CString.h"
#include "ormund/core/OSThrow.h"
#include "ormund/windows/program/CProcess.h"
#include "ormund/windows/program/ProgramEntry.h"
#include "ormund/windows/window/CWindow.h"
#include "platform/resources.h"
#include "platform/syserror.h"
#include "platform/ui/def_window.h"
#include "platform/ui/mdi.h"
#include "platform/ui/windows.h"

namespace Ormund {

namespace {

// Both styles repaint the whole window when its size changes. The layered class takes the one
// without a private device context, because the system does not allow that style on layered
// windows.
constexpr uint32_t kRedrawOwnDC = platform::kCsVRedraw | platform::kCsHRedraw | platform::kCsOwnDC;
constexpr uint32_t kRedraw = platform::kCsVRedraw | platform::kCsHRedraw;

std::u16string Wide(const char* text) { return CString(text).ToWideString(); }

// The guard of every window procedure: whatever escapes the handling is
// reported, and the message answers 0.
template <typename Call>
platform::LResult Guarded(Call call) {
  // Set before the call, so a handler that throws leaves 0 as the answer.
  platform::LResult result = 0;
  RunReportingExceptions([&] { result = call(); });
  return result;
}

}  // namespace

const char* ProcessWindowClassName(int32_t kind) {
  switch (kind) {
    case kWindowKind_Modal:
      return "Ormund_ModalClass";
    case kWindowKind_Floating:
      return "Ormund_FloatingClass";
    case kWindowKind_Popup:
      return "Ormund_PopupClass";
    case kWindowKind_Layered:
      return "Ormund_LayeredClass";
    case kWindowKind_MDIFrame:
      return "Ormund_MDIFrameClass";
    case kWindowKind_MDIChild:
      return "Ormund_MDIChildClass";
    // Marker and Ordinary both end here, as does a kind outside the enumeration.
    default:
      return "Ormund_WindowClass";
  }
}

const char* ApplicationWindowClassName(int32_t kind) {
  switch (kind) {
    case kWindowKind_Modal:
      return "OrmundApp_ModalClass";
    case kWindowKind_Floating:
      return "OrmundApp_FloatingClass";
    case kWindowKind_Popup:
      return "OrmundApp_PopupClass";
    case kWindowKind_Layered:
      return "OrmundApp_LayeredClass";
    case kWindowKind_MDIFrame:
      return "OrmundApp_MDIFrameClass";
    case kWindowKind_MDIChild:
      return "OrmundApp_MDIChildClass";
    default:
      return "OrmundApp_WindowClass";
  }
}

// The letters pack from the top byte down: "Mmvw" becomes 0x4D6D7677. Layered, both MDI kinds and
// Marker share the default code, so a code does not always identify one kind.
uint32_t ProcessWindowKindCode(int32_t kind) {
  switch (kind) {
    case kWindowKind_Ordinary:
      return FourCharCode("Mmvw");
    case kWindowKind_Modal:
      return FourCharCode("Mctl");
    case kWindowKind_Floating:
      return FourCharCode("Mpop");
    case kWindowKind_Popup:
      return FourCharCode("Mcbx");
    default:
      return FourCharCode("Mwin");
  }
}

uint32_t ApplicationWindowKindCode(int32_t kind) {
  switch (kind) {
    case kWindowKind_Ordinary:
      return FourCharCode("MaVw");
    case kWindowKind_Modal:
      return FourCharCode("MaCo");
    case kWindowKind_Floating:
      return FourCharCode("MaRp");
    case kWindowKind_Popup:
      return FourCharCode("MaCb");
    default:
      return FourCharCode("MaWi");
  }
}

const char* WindowClassName(int32_t kind) {
  // A process object may return null for a kind, which falls back to the framework's name.
  if (CProcess* process = CProcess::Current())
    if (const char* name = process->WindowClassName(kind)) return name;
  return ProcessWindowClassName(kind);
}

uint32_t WindowKindCode(int32_t kind) {
  // Unlike the names, the process object's code is final: a 0 from it is passed on as it is.
  if (CProcess* process = CProcess::Current()) return process->WindowKindCode(kind);
  return ProcessWindowKindCode(kind);
}

CWinClass::CWinClass(const char* name, uint32_t classStyle, platform::WindowProc procedure)
    : fName(Wide(name)) {
  platform::WindowClass wc;
  wc.style = classStyle;
  wc.proc = procedure;
  wc.classExtra = 0;
  // Window word 0 holds the CWindow.
  wc.windowExtra = sizeof(intptr_t);
  wc.instance = GetExeModuleTable();
  wc.className = fName;
  // Registered directly: our window layer has no activation contexts.
  fAtom = platform::RegisterClassW(wc);
  // A refusal without a code still must not pass as a class.
  if (fAtom == 0) {
    // Read at once, before another system call can replace the code. Throwing from the constructor
    // also means the destructor never runs for a class that was not registered.
    const uint32_t code = platform::GetLastError();
    OSThrow(code ? code : kErrorInvalidParameter);
  }
}

// Name and module must match those given at registration. The result is dropped because a
// destructor has no way to report a refusal.
CWinClass::~CWinClass() { (void)platform::UnregisterClassW(fName, GetExeModuleTable()); }

CWindowClass::CWindowClass()
    : CWinClass(WindowClassName(kWindowKind_Ordinary), kRedrawOwnDC, &WindowProcedure) {}

CWindowClass::CWindowClass(const char* name, uint32_t classStyle)
    : CWinClass(name, classStyle, &WindowProcedure) {}

CWindowClass* CWindowClass::Instance(bool create) {
  // A local static, so the service is set up on the first call and not at program start.
  static CServiceT<CWindowClass> service;
  return service.GetInstance(create);
}

// Keeps the ordinary window procedure through the protected constructor and changes just the name
// and style.
CLayeredWindowClass::CLayeredWindowClass()
    : CWindowClass(WindowClassName(kWindowKind_Layered), kRedraw) {}

CLayeredWindowClass* CLayeredWindowClass::Instance(bool create) {
  static CServiceT<CLayeredWindowClass> service;
  return service.GetInstance(create);
}

CMDIDocClass::CMDIDocClass()
    : CWinClass(WindowClassName(kWindowKind_MDIChild), kRedrawOwnDC, &MDIChildProcedure) {}

CMDIDocClass* CMDIDocClass::Instance(bool create) {
  static CServiceT<CMDIDocClass> service;
  return service.GetInstance(create);
}

platform::LResult WindowProcedure(platform::WindowHandle window, uint32_t message,
                                  platform::WParam wParam, platform::LParam lParam) {
  return Guarded([&] {
    // No CWindow may be tied to the handle, in which case the system's default handling answers.
    if (CWindow* w = CWindow::FromHandle(window))
      return w->HandleWindowMessage(message, wParam, lParam);
    return platform::DefWindowProcW(window, message, wParam, lParam);
  });
}

platform::LResult MDIChildProcedure(platform::WindowHandle window, uint32_t message,
                                    platform::WParam wParam, platform::LParam lParam) {
  return Guarded([&] {
    if (CWindow* w = CWindow::FromHandle(window))
      return w->HandleWindowMessage(message, wParam, lParam);
    // MDI children need this default procedure: the general one would leave out the MDI handling
    // of activation, maximizing and the system menu.
    return platform::DefMDIChildProcW(window, message, wParam, lParam);
  });
}

}  // namespace Ormund
