// The application's base class: the process object with the program's run
// sequence (start up, open, which makes the main window, run the event
// loop modally until done, close, which deletes it), the main window and
// the current document. WinMain runs it once; nothing leaves Run.
#pragma once

#include <cstdint>

#include "ormund/windows/program/CProcess.h"

namespace Ormund {

class CApplication : public CProcess {
 public:
  CApplication();
  // Deletes a main window still there.
  ~CApplication() override;

  virtual CExecutable* GetCurrentDocument() const { return fCurrentDocument; }
  virtual bool SetCurrentDocument(CExecutable* document);
  virtual void ShowDocument(CExecutable* document);
  virtual void DocumentClosed(CExecutable* document);
  virtual void OnEmptyCommandLine() {}
  virtual void RestoreCurrentDocument();
  virtual void Quit();
  virtual void Hook1(void*) {}
  virtual void Hook2(void*) {}
  virtual bool Startup() { return true; }
  virtual void BeforeRun() {}
  virtual void RunExecution() { Execute(); }
  virtual void AfterRunHook() {}
  virtual void Run();
  virtual CExecutable* GetMainWindow() const { return fMainWindow; }
  virtual void OnCurrentDocumentChanged(CExecutable*, CExecutable*) {}
  // The main window's executable; the application owns it.
  virtual CExecutable* CreateMainWindow() { return nullptr; }

  CExecutable* GetMainExecutable() override;
  CExecutable* GetSelf() override { return this; }
  void RunModal() override;
  void OnOpen() override;
  void OnClose() override;
  int32_t GetUIFontMode() override { return 1; }
  const char* WindowClassName(int32_t kind) override;
  uint32_t WindowKindCode(int32_t kind) override;
  bool GetStartupShowCommand(int32_t&) override { return false; }
  platform::WindowHandle GetOwnerHandle() override;
  CExecutable* GetExecutable() override;
  CExecutable* GetFrontObject() override;
  // The client of the main window when that is an MDI frame.
  platform::WindowHandle GetMDIClientHandle() override;

 private:
  void DeleteMainWindow();

  CExecutable* fCurrentDocument = nullptr;
  CExecutable* fMainWindow = nullptr;
};

// The application object, or none.
CApplication* GetApplication();

}  // namespace Ormund
