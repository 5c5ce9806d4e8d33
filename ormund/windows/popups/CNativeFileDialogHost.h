// The file dialogs of a running program: the platform's own open and save
// dialogs behind the framework's dialog host. Dialog templates and their
// hooks have no counterpart there, so a request's template is left out.
#pragma once

#include <cstdint>

#include "ormund/core/CFileDialogHost.h"

namespace Ormund {

class CNativeFileDialogHost : public CFileDialogHost {
 public:
  bool RunSaveDialog(CFileDialogRecord& record) override { return Run(record, true); }
  bool RunOpenDialog(CFileDialogRecord& record) override { return Run(record, false); }
  uint32_t ExtendedError() override;
  // The process object's host in front of this one answers these.
  bool GetNavigatorText(CString&) override { return false; }
  CDialogOwner* CurrentExecutable() override { return nullptr; }
  void BeginExternalDialog() override {}
  void EndExternalDialog() override {}

 private:
  bool Run(CFileDialogRecord& record, bool save);
};

}  // namespace Ormund
