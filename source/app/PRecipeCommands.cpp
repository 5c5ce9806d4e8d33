// The application's recipe commands: Open Recipe, Save Recipe (As),
// Revert Recipe, the prompt that protects unsaved changes and the quit
// request it guards.
#include <string>

#include "ormund/core/CFileDialog.h"
#include "ormund/core/CVolEntry.h"
#include "ormund/core/OSThrow.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "platform/files.h"
#include "platform/safe_files.h"
#include "source/app/PApplication.h"
#include "source/app/RecipeEditorWindow.h"
#include "source/app/TWAlerts.h"
#include "source/app/TWFileNames.h"
#include "source/tw_recipe.h"
#include "source/tw_save_file.h"

namespace Project {

using Ormund::CDirectory;
using Ormund::CString;

namespace {

// The path of a file in the folder, whether it exists or not.
CString PathIn(const CDirectory& folder, const CString& name) {
  return Ormund::CFileLocation(folder, name).GetFullPath();
}

CString BaseNameOf(const CString& fileName) {
  CString base, extension;
  fileName.SplitFileName(base, extension);
  return base;
}

// Writes the recipe as `name` in the folder. An existing file is replaced
// whole by the recipe's writer. A new one is written beside under a name
// nothing else uses and renamed into place only once it is complete, so a
// failed first save leaves no file behind.
void WriteRecipeFile(Recipe& recipe, const CDirectory& folder,
                     const CString& name) {
  const CString path = PathIn(folder, name);
  const std::string target = path.ToStdString();
  platform::FileStatus status;
  if (platform::GetFileStatus(target, status)) {
    recipe.WriteFile(path);
    return;
  }
  const std::string fresh = platform::UniqueSiblingName(target, "new");
  Ormund::OSThrowLastFalse(platform::CreateNewFile(fresh));
  try {
    recipe.WriteFile(CString::FromUTF8(fresh));
    Ormund::OSThrowLastFalse(platform::ReplaceFile(fresh, target));
  } catch (...) {
    (void)platform::RemoveFile(fresh);  // already failing; nothing to add
    throw;
  }
}

}  // namespace

CString PApplication::RecipeFilePath() const {
  if (!fRecipeFile.IsEmpty()) return PathIn(fRecipe->Folder(), fRecipeFile);
  CString name = fRecipe->Name();
  EnsureRecipeExtension(name);
  return PathIn(fRecipe->Folder(), name);
}

void PApplication::OpenRecipe(CDirectory& lastFolder) {
  if (fRecipe->IsModified() && !ConfirmSaveChanges(lastFolder)) return;
  try {
    Ormund::COpenFile dialog(nullptr, 0, kCreatorCode);
    dialog.AddFileType(RecipeFileTypes());
    dialog.SetTitle(CString("Open Profile Recipe"));
    if (lastFolder.Exists()) dialog.SetInitialDirectory(lastFolder);
    CDirectory folder;
    CString name;
    if (!dialog.Run(folder, name)) return;
    if (folder.Exists()) lastFolder = folder;
    fRecipe->ReadFile(PathIn(folder, name), true);
    fRecipe->SetUntitled(false, true);
    fRecipe->SetModified(false, true);
    fRecipe->SetName(BaseNameOf(name), true);
    fRecipe->SetFolder(folder);
    fRecipeFile = name;
  } catch (...) {
    ShowErrorAlert(
        CString("Open Profile Recipe failed. The selected profile recipe may "
                "be corrupted."));
  }
}

bool PApplication::SaveRecipe(bool saveAs, CDirectory& lastFolder) {
  try {
    CDirectory folder = fRecipe->Folder();
    // The file last opened or saved keeps its own letter case, as Save
    // writes it and the dialog proposes it: a file beside it may differ
    // from it in that alone.
    CString name = fRecipeFile;
    if (!name.EndsWithCString(".dcpr", false)) {
      name = fRecipe->Name();
      EnsureRecipeExtension(name);
    }
    if (fRecipe->IsUntitled() || saveAs) {
      MakeSafeFileName(name);
      // Replacing a recipe is allowed; the dialog asks first, as the
      // export's does.
      Ormund::CSaveFile dialog(nullptr, Ormund::kNavigatorConfirmReplace,
                               kCreatorCode);
      const Ormund::CFileTypeList types = RecipeFileTypes();
      dialog.AddFileType(types);
      dialog.SetTitle(CString("Save Profile Recipe"));
      if (lastFolder.Exists()) dialog.SetInitialDirectory(lastFolder);
      if (!dialog.Run(types, folder, name)) return false;
      EnsureRecipeExtension(name);
      if (folder.Exists()) lastFolder = folder;
    } else if (!fRecipeFile.IsEmpty()) {
      name = fRecipeFile;
    }
    WriteRecipeFile(*fRecipe, folder, name);
    fRecipe->SetFolder(folder);
    fRecipe->SetName(BaseNameOf(name), true);
    fRecipeFile = name;
    fRecipe->SetUntitled(false, false);
    fRecipe->SetModified(false, false);
    if (fEditorWindow) fEditorWindow->UpdateTitle();
    return true;
  } catch (const DamagedFileError& e) {
    ShowErrorAlert(CString("Save Profile Recipe failed"), e.Note());
    return false;
  } catch (...) {
    ShowErrorAlert(CString("Save Profile Recipe failed"));
    return false;
  }
}

void PApplication::RevertRecipe() {
  if (!CanRevertRecipe()) return;
  CString message("Revert '");
  message.Append(fRecipe->Name());
  message.Append(CString("' and discard changes?"));
  const Ormund::CFrameworkIDs& ids = Ormund::FrameworkIDs();
  // Only OK reverts: Cancel and a box closed without a button keep the
  // changes.
  if (ShowMessageAlert(kAlertOkCancel, kIconWarning, message,
                       CString("Revert?"), ids.fAlertCancel) != ids.fAlertOk)
    return;
  try {
    fRecipe->ReadFile(RecipeFilePath(), true);
    fRecipe->SetModified(false, true);
  } catch (...) {
    ShowErrorAlert(CString("Revert Profile Recipe failed"));
  }
}

bool PApplication::ConfirmSaveChanges(CDirectory& lastFolder) {
  CString message("Save changes to \"");
  message.Append(fRecipe->Name());
  message.Append(CString("\"?"));
  const Ormund::CFrameworkIDs& ids = Ormund::FrameworkIDs();
  const Ormund::CObjID answer =
      ShowMessageAlert(kAlertSaveCancelDontSave, kIconWarning, message,
                       CString("Unsaved Profile Recipe"), ids.fAlertOk);
  if (answer == ids.fAlertOk) return SaveRecipe(false, lastFolder);
  // Don't Save; Cancel and a closed box stop the caller.
  return answer == ids.fAlertOther;
}

bool PApplication::QuitRequested() {
  if (fRecipe->IsModified() && !ConfirmSaveChanges(fLastRecipeFolder))
    return false;
  SetDone(true);
  return true;
}

}  // namespace Project
