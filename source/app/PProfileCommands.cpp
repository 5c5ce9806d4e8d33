// The profile commands of the application: Export Profile with its file
// writer, the base-profile choice (an image's profile or an external .dcp
// file), Copy Color Adjustments and the two Clear commands.
#include "source/app/PProfileCommands.h"

#include <cstdint>
#include <memory>
#include <string>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_memory.h"
#include "dng/io/dng_camera_profile_file.h"
#include "dng/io/dng_memory_stream.h"
#include "fk/runtime/fk_file_system.h"
#include "ormund/core/CFileDialog.h"
#include "ormund/core/CFileTypeList.h"
#include "ormund/core/CVolEntry.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "platform/files.h"
#include "source/app/PApplication.h"
#include "source/app/PImageDocument.h"
#include "source/app/TWAlerts.h"
#include "source/app/TWCommands.h"
#include "source/app/TWFileNames.h"
#include "source/app/TWIlluminants.h"
#include "source/tw_recipe.h"
#include "source/tw_save_file.h"

namespace Project {

using Ormund::CString;

namespace {

// Profile files are read in blocks of this size.
constexpr uint32_t kProfileStreamBuffer = 65536;

bool IsBlank(const std::string& text) {
  return text.find_first_not_of(' ') == std::string::npos;
}

std::string TrimSpaces(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Reads a camera profile file into a new choice labelled as the base
// profile menu shows it; throws when the file is not a usable profile.
ProfileChoice ReadExternalProfile(const CString& path, const CString& name) {
  fk_file_system* files = fk_file_system::Get();
  if (!files) ThrowProgramError("no file system");
  const std::unique_ptr<fk_file> file =
      files->FileAt(path.ToStdString().c_str(), false);
  const std::unique_ptr<dng_stream> stream =
      file->OpenStream(0, kProfileStreamBuffer);
  ProfileChoice choice;
  if (!choice.profile.ReadFromStream(*stream)) ThrowBadFormat();
  const std::string restriction =
      choice.profile.UniqueCameraModelRestriction().Text();
  choice.modelName = IsBlank(restriction) ? "generic" : restriction;
  std::string label = choice.profile.ProfileName().Text();
  if (IsBlank(label)) {
    CString base, extension;
    name.SplitFileName(base, extension);
    label = base.ToStdString();
  }
  choice.displayName = label + " (" + choice.modelName + ")";
  choice.external = true;
  return choice;
}

// The Choose External Profile dialog and what follows a chosen file.
void ChooseExternalProfile(Recipe& recipe) {
  Ormund::CDirectory folder;
  CString name;
  try {
    // No starting folder: the dialog opens where the system puts it.
    Ormund::COpenFile dialog(nullptr, 0, kCreatorCode);
    dialog.AddFileType(DcpFileTypes());
    dialog.SetTitle(CString("Choose External Profile"));
    if (!dialog.Run(folder, name)) return;
  } catch (...) {
    ShowErrorAlert(CString("Choose External Profile failed."));
    return;
  }
  try {
    CString path;
    folder.GetPath(path);
    path.Append(name);
    const ProfileChoice choice = ReadExternalProfile(path, name);
    // The same profile chosen again is listed once but still becomes the
    // base profile.
    (void)recipe.AddBaseProfileToList(choice);
    recipe.SetBaseProfile(choice, true);
    recipe.SetModified(true, true);
  } catch (...) {
    ShowErrorAlert(
        CString("The selected DNG camera profile could not be opened. It may "
                "be corrupted."));
  }
}

// The proposed export name: camera model, the profile name or else the
// recipe's name, ".dcp", made safe for a file name.
CString ProposedExportName(const PImageDocument* document,
                           const Recipe& recipe) {
  CString proposal = ProfileCameraModelText(document);
  proposal.Append(CString(" "));
  const std::string profileName = TrimSpaces(recipe.GetInternalName());
  if (profileName.empty())
    proposal.Append(recipe.Name());
  else
    proposal.Append(CString::FromUTF8(profileName));
  proposal.Append(CString(".dcp"));
  MakeSafeFileName(proposal);
  return proposal;
}

}  // namespace

void WriteCameraProfile(const CString& path, const std::string& fallbackName,
                        PImageDocument* document) {
  Recipe* recipe = CurrentRecipe();
  if (!recipe) ThrowProgramError("no recipe");
  std::string name = recipe->GetInternalName();
  if (IsBlank(name)) name = fallbackName;
  dng_camera_profile profile;
  recipe->MakeCameraProfile(name.c_str(), document,
                            ProfileCameraModel(document).c_str(), true, true,
                            profile);

  // The whole file in memory first: a writer that refuses the profile
  // leaves the disk alone, and the save below keeps the old file when it
  // fails (tw_save_file.h).
  dng_memory_stream stream(DefaultMemoryAllocator());
  tiff_dng_extended_color_profile writer(profile);
  writer.Put(stream, true);
  stream.FlushWriteBuffer();
  const uint64_t length = stream.TotalLength();
  if (length > UINT32_MAX) ThrowProgramError("profile too large");
  std::string bytes(size_t(length), '\0');
  stream.SeekForReading(0);
  if (length > 0) stream.ReadBytes(bytes.data(), uint32_t(length));
  SaveFileWhole(path.ToStdString(), bytes);
}

void PApplication::ExportProfile(PImageDocument* document,
                                 const Ormund::CDirectory& lastExportFolder) {
  try {
    // Replacing a profile is allowed; the dialog asks first.
    Ormund::CSaveFile dialog(nullptr, Ormund::kNavigatorConfirmReplace,
                             kCreatorCode);
    dialog.AddFileType(DcpFileTypes());
    dialog.SetTitle(CString("Export DNG Camera Profile..."));
    if (lastExportFolder.Exists()) {
      dialog.SetInitialDirectory(lastExportFolder);
    } else if (const std::unique_ptr<fk_directory> profiles =
                   GetEngineDataFolder(fk_folder_camera_profiles, true, true)) {
      dialog.SetInitialDirectory(
          Ormund::CDirectory(CString::FromUTF8(profiles->Path().Text())));
    }
    CString name = ProposedExportName(document, *fRecipe);
    Ormund::CDirectory folder;
    bool replacing = true;
    if (!dialog.Run(DcpFileTypes(), folder, name, &replacing)) return;
    if (folder.Exists()) fLastExportFolder = folder;
    if (!name.EndsWithCString(".dcp", false)) name.Append(CString(".dcp"));

    // Nothing is made here: the writer creates the file only once the
    // profile is written whole.
    CString path;
    folder.GetPath(path);
    path.Append(name);
    platform::FileStatus status;
    if (platform::GetFileStatus(path.ToStdString(), status) &&
        status.isDirectory) {
      ShowErrorAlert(CString("Export Profile failed"));
      return;
    }
    CString base, extension;
    name.SplitFileName(base, extension);
    WriteCameraProfile(path, base.ToStdString(), document);

    CString message(name);
    message.Append(CString(" was exported successfully."));
    ShowSuccessAlert(message);
  } catch (const DamagedFileError& e) {
    ShowErrorAlert(CString("Export Profile failed"), e.Note());
  } catch (...) {
    ShowErrorAlert(CString("Export Profile failed"));
  }
}

void PApplication::ChooseBaseProfile(Ormund::CCommandID command,
                                     const BaseProfileEntry* choice) {
  if (choice) {
    // A copy: the entry may be the recipe's own base profile.
    const ProfileChoice chosen = *choice;
    fRecipe->SetBaseProfile(chosen, true);
    fRecipe->SetModified(true, true);
  } else if (command == Commands().chooseExternalProfile) {
    ChooseExternalProfile(*fRecipe);
  }
  // The menu shows the base profile actually in use, whatever happened.
  RebuildBaseProfileMenu();
}

void PApplication::CopyToOtherIlluminant() {
  CString message("This operation will replace all ");
  message.Append(OtherIlluminantLabel());
  message.Append(CString(" color adjustments with "));
  message.Append(EditedIlluminantLabel());
  message.Append(CString(" color adjustments.\n\nProceed?"));
  const Ormund::CObjID yes = Ormund::FrameworkIDs().fAlertOk;
  if (ShowMessageAlert(kAlertYesNo, kIconQuestion, message,
                       CString("Copy Color Adjustments"), yes) != yes)
    return;
  // No catcher here: a failure goes to the framework's reporter.
  fRecipe->CopyColorEditsToOtherIlluminant();
  fRecipe->SetModified(true, true);
  RefreshImageWindows(true);
}

void PApplication::ClearColorAdjustments() {
  try {
    const Ormund::CObjID ok = Ormund::FrameworkIDs().fAlertOk;
    if (ShowMessageAlert(
            kAlertOkCancel, kIconWarning, CString("Clear color adjustments?"),
            CString("Confirm"), Ormund::FrameworkIDs().fAlertCancel) != ok)
      return;
    fRecipe->ClearColorEdits(true);
    fRecipe->SetModified(true, true);
  } catch (...) {
    ShowErrorAlert(CString("ClearColorAdjustments failed"));
  }
}

void PApplication::ClearAllAdjustments() {
  try {
    const Ormund::CObjID ok = Ormund::FrameworkIDs().fAlertOk;
    if (ShowMessageAlert(
            kAlertOkCancel, kIconWarning,
            CString("Clear all adjustments?\n\nThis will reset everything, "
                    "including all color, tone curve, and metadata "
                    "adjustments, to their default values."),
            CString("Confirm"), Ormund::FrameworkIDs().fAlertCancel) != ok)
      return;
    fRecipe->ClearAll(true);
    fRecipe->SetModified(true, true);
  } catch (...) {
    ShowErrorAlert(CString("ClearAllAdjustments failed"));
  }
}

}  // namespace Project
