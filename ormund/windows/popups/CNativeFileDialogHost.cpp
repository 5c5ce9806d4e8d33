/*
 * Copies a framework file dialog record into a platform request, runs the open or save dialog, and
 * copies back what the user's choice changed.
 */
#include "ormund/windows/popups/CNativeFileDialogHost.h"

#include "ormund/windows/program/CProcess.h"
#include "platform/ui/dialogs/file_dialog.h"

namespace Ormund {

namespace {

// These flags announce a hook or template that the request does not carry, so Run masks them out.
constexpr uint32_t kTemplateFlags =
    kOFN_EnableHook | platform::kOfnEnableTemplate | kOFN_EnableTemplateHandle;

}  // namespace

uint32_t CNativeFileDialogHost::ExtendedError() { return platform::CommDlgExtendedError(); }

bool CNativeFileDialogHost::Run(CFileDialogRecord& record, bool save) {
  platform::OpenFileName request;
  if (CProcess* process = CProcess::Current()) request.owner = process->GetOwnerHandle();
  request.filter = record.filter;
  request.filterIndex = record.filterIndex;
  request.file = record.file;
  request.maxFile = record.maxFile;
  request.fileTitle = record.fileTitle;
  request.maxFileTitle = record.maxFileTitle;
  request.initialDir = record.initialDir;
  request.title = record.title;
  request.flags = record.flags & ~kTemplateFlags;
  request.defaultExtension = record.defaultExtension;
  const bool chosen =
      save ? platform::GetSaveFileNameW(&request) : platform::GetOpenFileNameW(&request);
  // False stands for a cancel as well as a failure; either way the record keeps its old offset and
  // filter index.
  if (chosen) {
    record.fileOffset = request.fileOffset;
    record.filterIndex = request.filterIndex;
  }
  return chosen;
}

}  // namespace Ormund
