// The application's command vocabulary: the commands its menus, keys and
// windows send, the Options and zoom menus' identifiers, and the block of
// zoom-menu commands. Interned while globals are constructed, in a fixed
// order, so their numbers do not depend on what runs first.
#pragma once

#include "ormund/core/CObjID.h"

namespace Project {

// The zoom menu reserves this many commands and uses the first 18.
inline constexpr uint32_t kZoomCommandBlock = 20;
inline constexpr uint32_t kZoomCommandsUsed = 18;

struct AppCommands {
  AppCommands();

  // File.
  Ormund::CCommandID openDNGImage, closeImage, closeAllImages;
  Ormund::CCommandID openRecipe, saveRecipe, saveRecipeAs, revertRecipe;
  Ormund::CCommandID exportProfile;
  // Edit.
  Ormund::CCommandID copyToOtherIlluminant, resetWhiteBalance, clearColorEdits,
      clearAllEdits;
  // View.
  Ormund::CCommandID zoomIn, zoomOut, fitOnScreen, fitInView, actualPixels;
  Ormund::CCommandID goToColorTable, goToToneCurve, goToColorMatrices,
      goToOptions, goToChart;
  Ormund::CMenuID optionsMenu;
  // Options.
  Ormund::CCommandID editBoth, previewColor, previewToneCurve,
      showAllColorEditsOnWheel;
  Ormund::CCommandID showClipping, showAffectedColors, applyFennickAdjustments;
  Ormund::CCommandID useSceneReferredPicker, toggleFastRedraw;
  // The zoom menu and its commands (6% ... 1600%, Actual Pixels, Fit in
  // View, Fit on Screen).
  Ormund::CMenuID zoomMenu;
  Ormund::CCommandID firstZoomCommand, lastZoomCommand;
  // The base profile popup's item that asks for a profile file.
  Ormund::CCommandID chooseExternalProfile;
};

const AppCommands& Commands();

// Whether a message kind (a number shared by commands and menus) is this
// identifier's.
[[nodiscard]] bool IsKind(Ormund::CObjID kind, const Ormund::CIdentifier& id);
[[nodiscard]] bool IsZoomMenuCommand(Ormund::CObjID kind);

}  // namespace Project
