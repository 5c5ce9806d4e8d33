/*
 * Gives the application's commands and menus their identifiers and tells which of them a message
 * carries. Commands() builds the single set on its first call, and a global in this file makes
 * that call during start-up at the latest. IsKind and IsZoomMenuCommand then compare a message's
 * number with the set.
 */
#include "source/app/TWCommands.h"

namespace Project {

using Ormund::CCommandID;
using Ormund::CMenuID;

// Members are initialised in the order the struct declares them, whatever the order written here,
// so moving a declaration changes the order of interning. The first and last zoom commands share
// one base name and block and differ by index, 0 and 17 of 20.
AppCommands::AppCommands()
    : openDNGImage("Project/Command/OpenDNGImage"),
      closeImage("Project/Command/CloseImage"),
      closeAllImages("Project/Command/CloseAllImages"),
      openRecipe("Project/Command/OpenProfileWorksheet"),
      saveRecipe("Project/Command/SaveProfileWorksheet"),
      saveRecipeAs("Project/Command/SaveProfileWorksheetAs"),
      revertRecipe("Project/Command/RevertProfileWorksheet"),
      exportProfile("Project/Command/ExportProfile"),
      copyToOtherIlluminant("Project/Command/CopyToOtherIlluminant"),
      resetWhiteBalance("Project/Command/ResetWhiteBalance"),
      clearColorEdits("Project/Command/ClearColorEdits"),
      clearAllEdits("Project/Command/ClearAllEdits"),
      zoomIn("Project/Command/ZoomIn"),
      zoomOut("Project/Command/ZoomOut"),
      fitOnScreen("Project/Command/FitOnScreen"),
      fitInView("Project/Command/FitInView"),
      actualPixels("Project/Command/ActualPixels"),
      goToColorTable("Project/Command/GoToColorTable"),
      goToToneCurve("Project/Command/GoToToneCurve"),
      goToColorMatrices("Project/Command/GoToColorMatrices"),
      goToOptions("Project/Command/GoToOptions"),
      goToChart("Project/Command/GoToChart"),
      optionsMenu("Project/OptionsMenu"),
      editBoth("Project/Command/EditBoth"),
      previewColor("Project/Command/PreviewColor"),
      previewToneCurve("Project/Command/PreviewToneCurve"),
      showAllColorEditsOnWheel("Project/Command/ShowAllColorEditsOnWheel"),
      showClipping("Project/Command/ShowClipping"),
      showAffectedColors("Project/Command/ShowAffectedColors"),
      applyFennickAdjustments("Project/Command/ApplyFennickAdjustments"),
      useSceneReferredPicker("Project/Command/UseSceneReferredPicker"),
      toggleFastRedraw("Project/Command/ToggleFastRedraw"),
      zoomMenu("Project/Menu/Zoom"),
      firstZoomCommand("Project/ZoomMenu/Base", kZoomCommandBlock, 0),
      lastZoomCommand("Project/ZoomMenu/Base", kZoomCommandBlock,
                      kZoomCommandsUsed - 1),
      chooseExternalProfile("Project/Command/ChooseExternalProfile") {}

const AppCommands& Commands() {
  // A local static, so a global in another file that asks early gets the finished set.
  static const AppCommands commands;
  return commands;
}

namespace {
// Interned while globals are constructed.
[[maybe_unused]] const AppCommands& gInternedCommands = Commands();
}  // namespace

bool IsKind(Ormund::CObjID kind, const Ormund::CIdentifier& id) {
  // An identifier that is none matches nothing, not even a kind with the same number.
  return !id.IsNone() && kind.GetNumber() == id.GetNumber();
}

bool IsZoomMenuCommand(Ormund::CObjID kind) {
  const AppCommands& c = Commands();
  // Relies on the zoom block having consecutive numbers.
  return kind.IsBetween(c.firstZoomCommand.GetNumber(),
                        c.lastZoomCommand.GetNumber());
}

}  // namespace Project
