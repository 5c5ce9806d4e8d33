// The program's one application object: it owns the recipe being edited,
// the main window (the recipe editor), the open image documents, the
// folders last used by the file commands, the colour-engine context and
// the options of the Options menu. It starts the colour and raw engines
// when it is made and stops them when it goes, stands at the end of the
// command chain (menu status, commands and the zoom keys nobody else
// handles reach it), and is the recipe's host: the recipe asks it for the
// options, the edited illuminant and the refreshes of windows and images.
#pragma once

#include <cstdint>
#include <vector>

#include "ormund/core/CObjID.h"
#include "ormund/core/CVolEntry.h"
#include "ormund/windows/program/CApplication.h"
#include "source/tw_recipe_host.h"

namespace chrel {
class ChrelGlobals;
}

namespace Project {

class Recipe;
struct BaseProfileEntry;
class RecipeEditorWindow;
class PImageDocument;
class PImagePane;
class PImageWindow;
class PZoomMenu;

class PApplication : public Ormund::CApplication, public RecipeHost {
 public:
  // Starts the engines; a colour engine that does not start is reported
  // in an Error alert and the program runs on without it. A raw engine
  // that does not start throws the framework's error naming the cause.
  PApplication();
  ~PApplication() override;

  // The one object, made on the first call.
  static PApplication* Instance();
  // The object when there is one; never makes it.
  static PApplication* Current();

  // How the colour engine is started: a seam for tests.
  using ColorEngineStarter = uint32_t (*)(chrel::ChrelGlobals** context);
  static ColorEngineStarter SetColorEngineStarter(ColorEngineStarter starter);

  chrel::ChrelGlobals* ChrelContext() const { return fChrel; }
  Recipe* GetRecipe() const { return fRecipe; }
  // The editor window the application holds; null before start-up.
  RecipeEditorWindow* EditorWindow() const { return fEditorWindow; }
  // The framework's main window when it is a recipe editor.
  virtual RecipeEditorWindow* MainEditorWindow();
  // The zoom menu of every image window; made on the first call.
  PZoomMenu* ZoomMenu();
  // The framework's current document when it is a listed image document.
  PImageDocument* FrontImageDocument() const;
  // Its window, and that window's image pane; null without one.
  PImageWindow* FrontImageWindow() const;
  PImagePane* FrontImagePane() const;
  bool HasImageDocuments() const { return !fDocuments.empty(); }
  // Open image documents, in the order they were opened.
  const std::vector<PImageDocument*>& ImageDocuments() const {
    return fDocuments;
  }
  // Takes a document into the list; the list owns it from here on.
  void AddImageDocument(PImageDocument* document);
  // Deletes the documents closed since the last call.
  void DeleteClosedDocuments();
  // Takes a document out of the list and gives it back to the caller.
  [[nodiscard]] PImageDocument* RemoveImageDocument(PImageDocument* document);

  const Ormund::CDirectory& LastImageFolder() const { return fLastImageFolder; }
  const Ormund::CDirectory& LastRecipeFolder() const {
    return fLastRecipeFolder;
  }
  const Ormund::CDirectory& LastExportFolder() const {
    return fLastExportFolder;
  }

  // The options (never stored between runs).
  bool EditBoth() const { return fEditBoth; }
  bool FastRedraw() const { return fFastRedraw; }
  bool ShowClipping() const { return fShowClipping; }
  bool PreviewColor() const { return fPreviewColor; }
  bool ApplyFennickAdjustments() const { return fApplyFennick; }
  bool PreviewToneCurve() const { return fPreviewToneCurve; }
  bool UseSceneReferredPicker() const { return fUseSceneReferredPicker; }
  bool ShowAllColorEditsOnWheel() const { return fShowAllEditsOnWheel; }
  bool ShowMap() const { return fShowMap; }
  // The option is on and the edited illuminant has a colour edit.
  bool ShowsAffectedColors() const;

  // The recipe rebuilds its tables and every document's preview profiles;
  // with `redraw` every image window draws again.
  virtual void RefreshImageWindows(bool redraw);
  // Every image window draws again; the recipe is not touched.
  virtual void UpdateImageWindows();
  void SetShowMap(bool show);

  // The file and profile commands the dispatch calls.
  // Asks about unsaved changes, then ends the run: true when it ends.
  virtual bool QuitRequested();
  virtual void OpenImage();
  // Opens an image as Open DNG Image does after its dialog: an image open
  // already comes to the front; a failure is reported in an Error alert,
  // with the path under its message when `namePathWhenRefused`.
  void OpenImageFile(const Ormund::CString& name, const Ormund::CString& path,
                     bool namePathWhenRefused = false);
  void CloseFrontImage();
  void CloseAllImages();
  // The recipe commands keep `lastFolder`, the last recipe folder, up to
  // date. A failure is reported in an Error alert.
  virtual void OpenRecipe(Ormund::CDirectory& lastFolder);
  // True when the recipe was written.
  virtual bool SaveRecipe(bool saveAs, Ormund::CDirectory& lastFolder);
  virtual void RevertRecipe();
  // Save, Don't Save or Cancel for a modified recipe: true when the caller
  // may go on (saved, or the changes given up).
  [[nodiscard]] virtual bool ConfirmSaveChanges(Ormund::CDirectory& lastFolder);
  [[nodiscard]] bool CanRevertRecipe() const;
  // The full path of the recipe's own file, the one last opened or saved,
  // letter case and all; before either, its name with ".dcpr" in its
  // folder. Save writes it and Revert reads it.
  [[nodiscard]] Ormund::CString RecipeFilePath() const;
  virtual void ExportProfile(PImageDocument* document,
                             const Ormund::CDirectory& folder);
  virtual void CopyToOtherIlluminant();
  virtual void ClearColorAdjustments();
  virtual void ClearAllAdjustments();
  // Runs the about box modally.
  virtual void ShowAboutBox();
  // The base profile menu's choice: the entry picked, or the command of an
  // item that stands for one (none and no entry for "None").
  virtual void ChooseBaseProfile(Ormund::CCommandID command,
                                 const BaseProfileEntry* choice);
  // The front image document applies its white balance again.
  virtual void ReapplyFrontWhiteBalance();
  // The front image window makes colour tables from its chart.
  virtual void CreateColorTablesFromChart();

  // ---- The framework's hooks ----
  void OnOpen() override;
  void OnClose() override;
  // A closed image document leaves the list at once; it is deleted from
  // a posted event, after the close command of its window has returned.
  void ChildClosed(Ormund::CExecutable* child) override;
  int32_t GetUIFontMode() override { return 1; }
  void AdjustUIFont(int32_t, Ormund::CFontSpec&) override {}
  Ormund::CMenuBar* CreateMenuBar() override;
  Ormund::CExecutable* CreateMainWindow() override;
  bool DoCommand(Ormund::CCommandMessage* message) override;
  bool DoKey(Ormund::CKeyboardMessage* message) override;
  bool DoMenu(Ormund::CMenuMessage* message) override;

  // ---- RecipeHost ----
  bool EditBothIlluminants() override { return fEditBoth; }
  int32_t IlluminantSelection() override;
  bool PreviewColorTableAdjustments() override { return fPreviewColor; }
  bool PreviewToneCurveAdjustments() override { return fPreviewToneCurve; }
  void RerenderAllImages(Recipe& recipe, bool redraw) override;
  void UpdateFromRecipe() override;
  void UpdateTitle() override;
  void UpdateOptions() override;
  void RebuildBaseProfileMenu() override;

  // The editor window is being destroyed: the application lets go of it.
  void EditorWindowGone(RecipeEditorWindow* window);

 private:
  bool DoOptionCommand(Ormund::CObjID kind);
  // The front image pane zooms one step (when there is one).
  void ZoomFrontPane(bool in);
  // The front image window stops refitting its image.
  void EndFitInView();
  void DeleteDocuments();
  // The editor shows what the open images offer.
  void UpdateEditorForImages();
  // The images named on the command line open, in order, once the
  // program runs.
  void OpenCommandLineImages();

  chrel::ChrelGlobals* fChrel = nullptr;
  Recipe* fRecipe = nullptr;
  RecipeEditorWindow* fEditorWindow = nullptr;
  PZoomMenu* fZoomMenu = nullptr;
  bool fShowMap = false;
  bool fEditBoth = true;
  bool fFastRedraw = false;
  bool fShowClipping = false;
  bool fPreviewColor = true;
  bool fShowAffectedColors = false;
  bool fApplyFennick = false;
  bool fPreviewToneCurve = true;
  bool fUseSceneReferredPicker = true;
  bool fShowAllEditsOnWheel = true;
  // In the order they were opened; owned.
  std::vector<PImageDocument*> fDocuments;
  // Closed, out of the list, waiting for their deletion; owned.
  std::vector<PImageDocument*> fClosedDocuments;
  Ormund::CDirectory fLastImageFolder;
  Ormund::CDirectory fLastRecipeFolder;
  // The name of the file last opened or saved as the recipe, in its
  // folder; empty before.
  Ormund::CString fRecipeFile;
  Ormund::CDirectory fLastExportFolder;
};

// The application's factory for the framework's entry point.
Ormund::CApplication* CreateTintwellApplication();

// The recipe of the application.
Recipe* CurrentRecipe();

}  // namespace Project
