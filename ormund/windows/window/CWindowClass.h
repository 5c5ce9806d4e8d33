// The native window classes of the framework and their procedures: class
// names and kind codes by window kind (the process object may answer
// others), the three class objects registered on first use and
// unregistered when their services go, and the window procedures that hand
// each message to the window's CWindow, reporting whatever escapes.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/window_messages.h"

namespace Ormund {

// Window kinds of class names and kind codes.
enum : int32_t {
  kWindowKind_Marker = 0,
  kWindowKind_Ordinary = 1,
  kWindowKind_Modal = 2,
  kWindowKind_Floating = 3,
  kWindowKind_Popup = 4,
  kWindowKind_Layered = 5,
  kWindowKind_MDIFrame = 6,
  kWindowKind_MDIChild = 7
};

// A four-character code, first character in the most significant byte.
constexpr uint32_t FourCharCode(const char (&code)[5]) {
  return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
         (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

// The framework's own answers, used when there is no process object.
const char* ProcessWindowClassName(int32_t kind);
uint32_t ProcessWindowKindCode(int32_t kind);
// The application's answers.
const char* ApplicationWindowClassName(int32_t kind);
uint32_t ApplicationWindowKindCode(int32_t kind);

// The process object's answers when there is one.
const char* WindowClassName(int32_t kind);
uint32_t WindowKindCode(int32_t kind);

class CWinClass {
 public:
  // Registers the class; throws CSystemError when the system refuses.
  CWinClass(const char* name, uint32_t classStyle, platform::WindowProc procedure);
  CWinClass(const CWinClass&) = delete;
  CWinClass& operator=(const CWinClass&) = delete;
  virtual ~CWinClass();

  const std::u16string& GetName() const { return fName; }
  uint16_t GetAtom() const { return fAtom; }

 private:
  std::u16string fName;
  uint16_t fAtom = 0;
};

class CWindowClass : public CWinClass {
 public:
  CWindowClass();
  static CWindowClass* Instance(bool create);

 protected:
  CWindowClass(const char* name, uint32_t classStyle);
};

class CLayeredWindowClass : public CWindowClass {
 public:
  CLayeredWindowClass();
  static CLayeredWindowClass* Instance(bool create);
};

class CMDIDocClass : public CWinClass {
 public:
  CMDIDocClass();
  static CMDIDocClass* Instance(bool create);
};

platform::LResult WindowProcedure(platform::WindowHandle window, uint32_t message,
                                  platform::WParam wParam, platform::LParam lParam);
platform::LResult MDIChildProcedure(platform::WindowHandle window, uint32_t message,
                                    platform::WParam wParam, platform::LParam lParam);

}  // namespace Ormund
