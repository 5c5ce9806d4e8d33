// The file dialogs' host while a process object lives: the dialogs
// themselves still run through the host installed before it; the
// navigator text is the process's.
#pragma once

#include "ormund/core/CFileDialogHost.h"

namespace Ormund {

class CProcess;

class CProcessDialogHost : public CFileDialogHost {
 public:
  CProcessDialogHost(CProcess& process, CFileDialogHost& next) : fProcess(process), fNext(next) {}

  bool RunSaveDialog(CFileDialogRecord& record) override { return fNext.RunSaveDialog(record); }
  bool RunOpenDialog(CFileDialogRecord& record) override { return fNext.RunOpenDialog(record); }
  uint32_t ExtendedError() override { return fNext.ExtendedError(); }
  bool GetNavigatorText(CString& text) override;
  // Executables become dialog owners with the windows; until then the
  // host before answers.
  CDialogOwner* CurrentExecutable() override { return fNext.CurrentExecutable(); }
  // The desktop holds its modal state while a dialog runs outside.
  void BeginExternalDialog() override;
  void EndExternalDialog() override;

  CFileDialogHost& Next() const { return fNext; }

 private:
  CProcess& fProcess;
  CFileDialogHost& fNext;
};

}  // namespace Ormund
