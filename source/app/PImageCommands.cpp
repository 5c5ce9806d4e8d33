// The application's image commands: Open DNG Image with its dialog (and the
// paths named on the command line), Close DNG Image and Close All DNG Images.
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ormund/core/CFileDialog.h"
#include "ormund/core/CVolEntry.h"
#include "ormund/windows/program/CProcessEvent.h"
#include "ormund/windows/program/ProgramEntry.h"
#include "ormund/windows/window/CWindow.h"
#include "platform/files.h"
#include "source/app/PApplication.h"
#include "source/app/PImageDocument.h"
#include "source/app/PImageWindow.h"
#include "source/app/RecipeEditorWindow.h"
#include "source/app/TWAlerts.h"
#include "source/app/TWFileNames.h"
#include "source/tw_assert.h"

namespace Project {

namespace {

// Opens the command line's images from the event loop, after start-up, one
// after another: a refused one has its alert, then the next opens.
class OpenCommandLineEvent : public Ormund::CProcessEvent {
 public:
  explicit OpenCommandLineEvent(std::vector<std::string> paths)
      : fPaths(std::move(paths)) {}
  void Run() override {
    for (const std::string& path : fPaths) {
      PApplication* app = PApplication::Current();
      if (!app) return;
      // An argument is the name's bytes: in the file layer's form each
      // one names that file, and a byte that is not UTF-8 shows as U+FFFD.
      const std::string carried = platform::PathFromFileSystem(path);
      const std::string name = carried.substr(carried.find_last_of('/') + 1);
      // No dialog showed the file: a refusal names it.
      app->OpenImageFile(Ormund::CString::FromUTF8(name),
                         Ormund::CString::FromUTF8(carried), true);
    }
  }

 private:
  std::vector<std::string> fPaths;
};

}  // namespace

void PApplication::OpenImage() {
  // The process object stands behind a dialog without an owner.
  Ormund::COpenFile dialog(nullptr, 0, kCreatorCode);
  dialog.AddFileType(DngFileTypes());
  dialog.SetTitle(Ormund::CString("Open Raw Image"));
  if (fLastImageFolder.Exists()) dialog.SetInitialDirectory(fLastImageFolder);
  Ormund::CDirectory folder;
  Ormund::CString name;
  if (!dialog.Run(folder, name)) return;
  Ormund::CString path;
  folder.GetPath(path);
  path.Append(name);
  if (folder.Exists()) fLastImageFolder = folder;
  OpenImageFile(name, path);
}

void PApplication::OpenImageFile(const Ormund::CString& name,
                                 const Ormund::CString& path,
                                 bool namePathWhenRefused) {
  std::unique_ptr<PImageDocument> document;
  try {
    document = std::make_unique<PImageDocument>(name, path);
    // Paths compare byte for byte: another letter case is another image.
    for (PImageDocument* open : fDocuments) {
      if (open->GetFilePath().ToStdString() != path.ToStdString()) continue;
      PImageWindow* window = open->GetImageWindow();
      TW_ASSERT(window != nullptr, "Check for valid image window");
      window->BringToFront();
      window->Select();
      return;
    }
    document->Open();
    fDocuments.push_back(document.release());
    UpdateEditorForImages();
  } catch (...) {
    if (document) document->Close();
    document.reset();
    ShowErrorAlert(
        Ormund::CString(
            "Tintwell could not open the selected image. Note that the "
            "selected image must be a valid DNG color image."),
        namePathWhenRefused ? path : Ormund::CString());
  }
}

void PApplication::UpdateEditorForImages() {
  if (!fEditorWindow) return;
  fEditorWindow->UpdateTip();
  fEditorWindow->UpdateAllControls();
  fEditorWindow->RebuildBaseProfileMenu();
}

void PApplication::CloseFrontImage() {
  PImageDocument* document = RemoveImageDocument(FrontImageDocument());
  if (!document) return;
  document->Close();
  UpdateEditorForImages();
  delete document;
}

void PApplication::CloseAllImages() {
  while (!fDocuments.empty()) {
    PImageDocument* document = fDocuments.back();
    fDocuments.pop_back();
    document->Close();
    delete document;
  }
  UpdateEditorForImages();
}

void PApplication::OpenCommandLineImages() {
  // Each argument is one whole path as the shell passed it: a name may
  // start or end with blanks, or hold quotes.
  std::vector<std::string> paths;
  for (const std::string& path : Ormund::GetCommandLineArguments())
    if (!path.empty()) paths.push_back(path);
  if (!paths.empty()) PostEvent(new OpenCommandLineEvent(std::move(paths)));
}

}  // namespace Project
