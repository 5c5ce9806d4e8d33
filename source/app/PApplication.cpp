/*
 * Keeps the recipe, the open images, the editor window and the two engines together for one
 * application object. Changes to the recipe arrive through the hooks and go out to the editor
 * window or to the image windows. Menu status and commands are matched against the same command
 * ids in two separate routines, so a new command needs a branch in both. Closed images leave the
 * open list at once but are deleted later, by a posted event. Other code reaches the object
 * through a global pointer that is set at the end of construction.
 */
#include "source/app/PApplication.h"

#include <algorithm>

#include "chrel/api/chrel_api.h"
#include "dng/base/dng_exceptions.h"
#include "fk/render/fk_engine.h"
#include "ormund/layout/build/CLayoutBuildContext.h"
#include "ormund/lists/ListBuilders.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/menus/CMenuItem.h"
#include "ormund/windows/messages/CKeyboardMessage.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/program/CProcessEvent.h"
#include "source/app/PAboutBox.h"
#include "source/app/PChartSampler.h"
#include "source/app/PImageDocument.h"
#include "source/app/PImagePane.h"
#include "source/app/PImageWindow.h"
#include "source/app/PMenus.h"
#include "source/app/PZoomMenu.h"
#include "source/app/RecipeEditorWindow.h"
#include "source/app/TWAlerts.h"
#include "source/app/TWColorListBox.h"
#include "source/app/TWCommands.h"
#include "source/app/TWCurvePane.h"
#include "source/app/TWEngineErrors.h"
#include "source/app/TWGrangerPane.h"
#include "source/app/TWIlluminants.h"
#include "source/app/TWSlicePane.h"
#include "source/app/TWTabbedFrame.h"
#include "source/tw_image_document.h"
#include "source/tw_recipe.h"

namespace Project {

using Ormund::CObjID;
using Ormund::CString;

namespace {

PApplication* gInstance = nullptr;

uint32_t StartColorEngine(chrel::ChrelGlobals** context) {
  return chrel::ChrelCreateGlobals(context, nullptr);
}

PApplication::ColorEngineStarter gColorEngineStarter = &StartColorEngine;

}  // namespace

// Takes effect for application objects made afterwards, since the constructor is what calls the
// starter. Null brings back the standard one, and the old starter is returned so that the caller
// can restore it.
PApplication::ColorEngineStarter PApplication::SetColorEngineStarter(
    ColorEngineStarter starter) {
  ColorEngineStarter old = gColorEngineStarter;
  gColorEngineStarter = starter ? starter : &StartColorEngine;
  return old;
}

PApplication::PApplication() {
  // The builders the layouts name are there before any layout is built.
  (void)EditorWindowBuilder();
  (void)TabbedFrameBuilder();
  (void)ColorListBoxBuilder();
  (void)Ormund::RegisterListBuilders();
  // Windows build their views from their layout texts.
  Ormund::InstallQelWindowBuilds();
  (void)ImageWindowBuilder();
  (void)Ormund::ImagePaneBuilder();
  (void)Ormund::GrangerPaneBuilder();
  (void)Ormund::CurvePaneBuilder();
  (void)Ormund::SlicePaneBuilder();
  // The recipe receives this object while it is still being built. The editor window does not
  // exist yet, so the hooks that need it do nothing.
  fRecipe = new Recipe(this);
  InstallFatalAssertionAlert();
  chrel::ChrelGlobals* context = nullptr;
  if (gColorEngineStarter(&context) != 0) {
    // Not fatal: images then show without the monitor's colours.
    fChrel = nullptr;
    ShowErrorAlert(CString("Failed to initialize Chrel"));
  } else {
    fChrel = context;
  }
  // A constructor that throws never gets its destructor run, so the handler gives back the colour
  // context, the alert and the recipe by hand. The failure goes on as an EngineStartError carrying
  // the original code.
  try {
    InitializeRawEngine(nullptr, true, false, 0);
  } catch (const dng_exception& e) {
    // The start ends here: what was made goes, and the user learns why.
    if (fChrel) (void)chrel::ChrelDisposeGlobals(fChrel);
    fChrel = nullptr;
    UninstallFatalAssertionAlert();
    delete fRecipe;
    fRecipe = nullptr;
    throw EngineStartError(e.ErrorCode());
  }
  // Recorded last, so a failed start leaves no pointer to a dead object and Instance can try
  // again.
  if (!gInstance) gInstance = this;
}

PApplication::~PApplication() {
  // Undoes the constructor backwards: the images go first, while the engines still run, then the
  // raw engine, the colour context, the alert and, after the editor window, the recipe.
  DeleteDocuments();
  TerminateRawEngine();
  if (fChrel)
    (void)chrel::ChrelDisposeGlobals(
        fChrel);  // nothing to do about a failure now
  fChrel = nullptr;
  if (gInstance == this) gInstance = nullptr;
  UninstallFatalAssertionAlert();
  // The framework deletes its main window itself; a window it never took
  // is ours.
  if (fEditorWindow && fEditorWindow != GetMainWindow()) delete fEditorWindow;
  fEditorWindow = nullptr;
  delete fRecipe;
  fRecipe = nullptr;
  delete fZoomMenu;
  fZoomMenu = nullptr;
}

PZoomMenu* PApplication::ZoomMenu() {
  if (!fZoomMenu) fZoomMenu = new PZoomMenu;
  return fZoomMenu;
}

PApplication* PApplication::Instance() {
  if (!gInstance) (void)new PApplication;  // it records itself
  return gInstance;
}

// Does not create the application, unlike Instance, so callers must expect null during start and
// shutdown.
PApplication* PApplication::Current() { return gInstance; }

Ormund::CApplication* CreateTintwellApplication() {
  return PApplication::Instance();
}

Recipe* CurrentRecipe() {
  PApplication* app = PApplication::Current();
  return app ? app->GetRecipe() : nullptr;
}

RecipeEditorWindow* PApplication::MainEditorWindow() {
  return dynamic_cast<RecipeEditorWindow*>(GetMainWindow());
}

void PApplication::EditorWindowGone(RecipeEditorWindow* window) {
  // A window that is no longer the held one must not clear the field for its successor.
  if (fEditorWindow == window) fEditorWindow = nullptr;
}

bool PApplication::ShowsAffectedColors() const {
  return fShowAffectedColors && fRecipe->ColorEditCount() > 0;
}

void PApplication::RefreshImageWindows(bool redraw) {
  // The maps are rebuilt once, then each document's preview profiles are updated, and a window is
  // redrawn after its own document's update. Without redraw the profiles are still brought up to
  // date.
  fRecipe->RebuildHueSatMaps();
  for (PImageDocument* document : fDocuments) {
    fRecipe->UpdatePreviewProfiles(*document);
    if (redraw && document->GetImageWindow())
      document->GetImageWindow()->RedrawImage(false);
  }
}

void PApplication::UpdateImageWindows() {
  for (PImageDocument* document : fDocuments)
    if (document->GetImageWindow())
      document->GetImageWindow()->RedrawImage(false);
}

void PApplication::SetShowMap(bool show) {
  fShowMap = show;
  for (PImageDocument* document : fDocuments)
    if (document->GetImageWindow())
      document->GetImageWindow()->UpdateColorMap();
}

void PApplication::DeleteDocuments() {
  while (!fDocuments.empty()) {
    // The document leaves the list before it is deleted. Should its destruction lead back into
    // ChildClosed, the search there finds nothing and the document is not queued for a second
    // delete.
    PImageDocument* document = fDocuments.back();
    fDocuments.pop_back();
    delete document;
  }
  DeleteClosedDocuments();
}

void PApplication::DeleteClosedDocuments() {
  std::vector<PImageDocument*> closed;
  // Swapping empties the member first, so a nested call, or a posted event that runs later, finds
  // no document already handled here.
  closed.swap(fClosedDocuments);
  for (PImageDocument* document : closed) delete document;
}

PImageDocument* PApplication::FrontImageDocument() const {
  // A current document of another kind casts to null, which the search below does not find either,
  // since AddImageDocument refuses null.
  auto* document = dynamic_cast<PImageDocument*>(GetCurrentDocument());
  // A closed document stays current until it is deleted.
  if (std::find(fDocuments.begin(), fDocuments.end(), document) ==
      fDocuments.end())
    return nullptr;
  return document;
}

PImageWindow* PApplication::FrontImageWindow() const {
  PImageDocument* document = FrontImageDocument();
  return document ? document->GetImageWindow() : nullptr;
}

PImagePane* PApplication::FrontImagePane() const {
  PImageWindow* window = FrontImageWindow();
  return window ? window->GetImagePane() : nullptr;
}

void PApplication::EndFitInView() {
  if (PImageWindow* window = FrontImageWindow()) window->SetFitInView(false);
}

void PApplication::AddImageDocument(PImageDocument* document) {
  // A document listed twice would be deleted twice by DeleteDocuments, so repeats are dropped.
  if (document && std::find(fDocuments.begin(), fDocuments.end(), document) ==
                      fDocuments.end())
    fDocuments.push_back(document);
}

PImageDocument* PApplication::RemoveImageDocument(PImageDocument* document) {
  auto it = std::find(fDocuments.begin(), fDocuments.end(), document);
  // Null for a stranger tells ChildClosed that the child was no open image. Otherwise the pointer
  // goes back to the caller, who must see to its deletion.
  if (it == fDocuments.end()) return nullptr;
  fDocuments.erase(it);
  return document;
}

namespace {

// Deletes the closed documents once the command that closed them is over.
class DeleteClosedDocumentsEvent : public Ormund::CProcessEvent {
 public:
  void Run() override {
    if (PApplication* app = PApplication::Current())
      app->DeleteClosedDocuments();
  }
};

}  // namespace

void PApplication::ChildClosed(Ormund::CExecutable* child) {
  auto* document = RemoveImageDocument(dynamic_cast<PImageDocument*>(child));
  if (!document) return;
  // Deleting it here would delete its window inside the window's own
  // close command.
  fClosedDocuments.push_back(document);
  PostEvent(new DeleteClosedDocumentsEvent);
  // By now the document is out of fDocuments, so FrontImageDocument no longer reports it to the
  // controls being updated, even if the framework still holds it as current.
  if (fEditorWindow) {
    fEditorWindow->RebuildBaseProfileMenu();
    fEditorWindow->UpdateAllControls();
    fEditorWindow->UpdateTip();
  }
}

void PApplication::ReapplyFrontWhiteBalance() {
  if (PImageDocument* front = FrontImageDocument()) front->ApplyNeutral();
}

bool PApplication::CanRevertRecipe() const {
  // Reverting needs something to return to and something to undo: an untitled recipe fails the
  // first test, an unchanged one the second.
  return !fRecipe->IsUntitled() && fRecipe->IsModified() &&
         fRecipe->HasBaseProfile();
}

void PApplication::ShowAboutBox() {
  PAboutBox box(this);
  box.Execute();
}

void PApplication::CreateColorTablesFromChart() {
  if (PImagePane* pane = FrontImagePane()) BuildColorTablesFromChart(*pane);
}

// ---- The framework's hooks ----

void PApplication::OnOpen() {
  CApplication::OnOpen();
  OpenCommandLineImages();
}

void PApplication::OnClose() {
  // Images are deleted while the framework is still open. The destructor repeats the call, which
  // deletes just what was added since.
  DeleteDocuments();
  CApplication::OnClose();
}

Ormund::CMenuBar* PApplication::CreateMenuBar() { return new PMenuBar; }

Ormund::CExecutable* PApplication::CreateMainWindow() {
  delete fEditorWindow;
  fEditorWindow = nullptr;
  auto* window = new RecipeEditorWindow(this);
  // Stored before the layout is opened, so that a hook called during building, such as
  // UpdateTitle, already reaches the window.
  fEditorWindow = window;
  try {
    window->OpenFromLayoutResourceName(CString("tw_recipe_editor_window.qel"));
    window->Show();
    window->Select();
  } catch (...) {
    // Let go first: the destructor deletes what the field still holds.
    fEditorWindow = nullptr;
    window->Close();
    delete window;
    throw;
  }
  return window;
}

// Counts from 1 where the editor counts from 0: illuminant 0 gives 1 and illuminant 1 gives 2, so
// the fallback of 2 matches index 1.
int32_t PApplication::IlluminantSelection() {
  // Before the window exists the recipe sees what a new window shows.
  return fEditorWindow ? fEditorWindow->GetEditedIlluminant() + 1 : 2;
}

void PApplication::RerenderAllImages(Recipe&, bool redraw) {
  RefreshImageWindows(redraw);
}

// This hook and the three after it drop the call when there is no editor window.
void PApplication::UpdateFromRecipe() {
  if (fEditorWindow) fEditorWindow->UpdateAllControls();
}

void PApplication::UpdateTitle() {
  if (fEditorWindow) fEditorWindow->UpdateTitle();
}

void PApplication::UpdateOptions() {
  if (fEditorWindow) fEditorWindow->UpdateOptions();
}

void PApplication::RebuildBaseProfileMenu() {
  if (fEditorWindow) fEditorWindow->RebuildBaseProfileMenu();
}

// ---- Menu status ----

bool PApplication::DoMenu(Ormund::CMenuMessage* message) {
  if (!IsActive()) return CApplication::DoMenu(message);
  const AppCommands& c = Commands();
  const Ormund::CFrameworkIDs& f = Ormund::FrameworkIDs();
  const CObjID kind = message->GetKind();
  auto is = [kind](std::initializer_list<Ormund::CIdentifier> ids) {
    for (const Ormund::CIdentifier& id : ids)
      if (IsKind(kind, id)) return true;
    return false;
  };
  // Answers true whether the item is switched on or off, since the answer says that the item was
  // handled.
  auto enable = [message](bool on) {
    message->SetItemEnabled(on);
    return true;
  };
  const bool hasBase = fRecipe->HasBaseProfile();
  PImageDocument* front = FrontImageDocument();
  const bool hasFrontWindow = FrontImageWindow() != nullptr;
  PImagePane* frontPane = FrontImagePane();

  if (is({c.goToColorTable, c.goToToneCurve, c.goToColorMatrices, c.goToOptions,
          c.goToChart}))
    return enable(true);
  if (is({f.fMenuApple, f.fMenuFile, f.fMenuEdit, f.fMenuView, f.fMenuWindow,
          f.fMenuHelp, c.optionsMenu}))
    return enable(true);
  if (is({f.fNew, f.fOpen, f.fAbout})) return enable(true);
  if (is({c.openDNGImage, c.clearColorEdits, c.clearAllEdits, c.openRecipe,
          f.fQuit}))
    return enable(true);
  if (is({f.fPreferences})) return enable(false);
  if (IsZoomMenuCommand(kind)) return enable(hasFrontWindow);
  // Both zoom tests are strict: a pane at its largest zoom turns Zoom In off, one at its smallest
  // turns Zoom Out off, and without a pane both are off.
  if (is({c.zoomIn}))
    return enable(frontPane && frontPane->GetMaxZoom() > frontPane->GetZoom());
  if (is({c.zoomOut}))
    return enable(frontPane && frontPane->GetMinZoom() < frontPane->GetZoom());
  if (is({c.fitOnScreen, c.fitInView, c.actualPixels}))
    return enable(HasImageDocuments());
  if (is({c.saveRecipeAs})) return enable(hasBase);
  if (is({c.saveRecipe}))
    return enable(hasBase && (fRecipe->IsModified() || fRecipe->IsUntitled()));
  if (is({c.revertRecipe})) return enable(CanRevertRecipe());
  if (is({c.resetWhiteBalance}))
    return enable(front && !front->IsWhiteBalanceAsShot());
  if (is({c.closeImage})) return enable(front != nullptr);
  if (is({c.closeAllImages})) return enable(HasImageDocuments());
  if (is({c.exportProfile})) {
    // The item itself is needed because its text is rewritten with the camera model for the front
    // image; front may be null here.
    const bool on = message->GetItem() != nullptr && hasBase;
    message->SetItemEnabled(on);
    if (on) {
      CString text("Export ");
      text.Append(ProfileCameraModelText(front));
      text.Append(CString(" profile..."));
      message->SetItemText(text);
    }
    return true;
  }
  if (is({c.copyToOtherIlluminant})) {
    // Unlike the export item, this is enabled by the base profile alone; the item is needed just
    // for the new text.
    message->SetItemEnabled(hasBase);
    if (hasBase && message->GetItem()) {
      CString text("Copy Color Adjustments From ");
      text.Append(EditedIlluminantLabel());
      text.Append(CString(" to "));
      text.Append(OtherIlluminantLabel());
      text.Append(CString("..."));
      message->SetItemText(text);
    }
    return true;
  }
  // The flags are read when the table is built, on each call, so the check mark shows the present
  // state. A command added here also needs its branch in DoOptionCommand, or choosing it would
  // fall through to the framework.
  const std::pair<Ormund::CCommandID, bool> options[] = {
      {c.toggleFastRedraw, fFastRedraw},
      {c.previewColor, fPreviewColor},
      {c.previewToneCurve, fPreviewToneCurve},
      {c.showClipping, fShowClipping},
      {c.showAffectedColors, fShowAffectedColors},
      {c.showAllColorEditsOnWheel, fShowAllEditsOnWheel},
      {c.editBoth, fEditBoth},
      {c.useSceneReferredPicker, fUseSceneReferredPicker},
      {c.applyFennickAdjustments, fApplyFennick},
  };
  for (const auto& [command, flag] : options) {
    if (IsKind(kind, command)) {
      message->SetItemEnabled(true);
      message->SetItemChecked(flag);
      return true;
    }
  }
  return CApplication::DoMenu(message);
}

// ---- Commands ----

bool PApplication::DoCommand(Ormund::CCommandMessage* message) {
  if (!IsActive()) return CApplication::DoCommand(message);
  const AppCommands& c = Commands();
  const Ormund::CFrameworkIDs& f = Ormund::FrameworkIDs();
  const CObjID kind = message->GetKind();

  for (const Ormund::CCommandID& goTo :
       {c.goToColorTable, c.goToToneCurve, c.goToColorMatrices, c.goToOptions,
        c.goToChart}) {
    if (!IsKind(kind, goTo)) continue;
    if (fEditorWindow) {
      fEditorWindow->GoToTab(goTo);
      fEditorWindow->BringToFront();
      fEditorWindow->Select();
    }
    return true;
  }
  if (IsKind(kind, f.fAbout)) {
    ShowAboutBox();
    return true;
  }
  if (IsKind(kind, f.fQuit)) {
    QuitRequested();
    return true;
  }
  if (IsKind(kind, c.openDNGImage)) {
    OpenImage();
    return true;
  }
  if (IsZoomMenuCommand(kind)) {
    if (PImageWindow* window = FrontImageWindow()) window->DoZoomMenu(kind);
    return true;
  }
  if (IsKind(kind, c.zoomIn) || IsKind(kind, c.zoomOut)) {
    ZoomFrontPane(IsKind(kind, c.zoomIn));
    return true;
  }
  if (IsKind(kind, c.fitOnScreen)) {
    if (PImageWindow* window = FrontImageWindow()) window->FitOnScreen(false);
    return true;
  }
  if (IsKind(kind, c.fitInView)) {
    if (PImageWindow* window = FrontImageWindow()) {
      // The mark is set after the fitting, where the plain zoom commands clear it through
      // EndFitInView.
      window->GetImagePane()->FitToView(true);
      window->SetFitInView(true);
    }
    return true;
  }
  if (IsKind(kind, c.actualPixels)) {
    if (PImagePane* pane = FrontImagePane()) {
      pane->ActualPixels();
      EndFitInView();
    }
    return true;
  }
  if (IsKind(kind, c.resetWhiteBalance)) {
    if (PImageDocument* document = FrontImageDocument())
      document->ResetWhiteBalance(true);
    return true;
  }
  if (IsKind(kind, c.clearColorEdits)) {
    ClearColorAdjustments();
    return true;
  }
  if (IsKind(kind, c.clearAllEdits)) {
    ClearAllAdjustments();
    return true;
  }
  if (IsKind(kind, c.openRecipe)) {
    OpenRecipe(fLastRecipeFolder);
    return true;
  }
  if (IsKind(kind, c.saveRecipeAs)) {
    SaveRecipe(true, fLastRecipeFolder);
    return true;
  }
  if (IsKind(kind, c.saveRecipe)) {
    SaveRecipe(false, fLastRecipeFolder);
    return true;
  }
  if (IsKind(kind, c.revertRecipe)) {
    RevertRecipe();
    return true;
  }
  // Closing images is the file commands'.
  if (IsKind(kind, c.closeImage)) {
    CloseFrontImage();
    return true;
  }
  if (IsKind(kind, c.closeAllImages)) {
    CloseAllImages();
    return true;
  }
  if (IsKind(kind, c.exportProfile)) {
    // The menu asks for a base profile but not for an image, so the document passed here can be
    // null.
    ExportProfile(FrontImageDocument(), fLastExportFolder);
    return true;
  }
  if (IsKind(kind, c.copyToOtherIlluminant)) {
    CopyToOtherIlluminant();
    return true;
  }
  if (DoOptionCommand(kind)) return true;
  return CApplication::DoCommand(message);
}

bool PApplication::DoOptionCommand(CObjID kind) {
  const AppCommands& c = Commands();
  // For toggles that also change what the editor window shows: it is updated before the images are
  // rebuilt.
  auto updateFromEdit = [this] {
    if (fEditorWindow) fEditorWindow->UpdateFromSelectedEdit();
    RefreshImageWindows(true);
  };
  if (IsKind(kind, c.toggleFastRedraw)) {
    // Fast redraw, clipping and applyFennickAdjustments just redraw the images, while the two
    // previews rebuild the profiles as well. The flag flips first, so that this work sees the new
    // value.
    fFastRedraw = !fFastRedraw;
    UpdateImageWindows();
  } else if (IsKind(kind, c.previewColor)) {
    fPreviewColor = !fPreviewColor;
    RefreshImageWindows(true);
  } else if (IsKind(kind, c.previewToneCurve)) {
    fPreviewToneCurve = !fPreviewToneCurve;
    RefreshImageWindows(true);
  } else if (IsKind(kind, c.showClipping)) {
    fShowClipping = !fShowClipping;
    UpdateImageWindows();
  } else if (IsKind(kind, c.showAffectedColors)) {
    fShowAffectedColors = !fShowAffectedColors;
    updateFromEdit();
  } else if (IsKind(kind, c.showAllColorEditsOnWheel)) {
    fShowAllEditsOnWheel = !fShowAllEditsOnWheel;
    updateFromEdit();
  } else if (IsKind(kind, c.editBoth)) {
    // This flag and the scene-referred picker's are just stored: no window is refreshed for them.
    fEditBoth = !fEditBoth;
  } else if (IsKind(kind, c.useSceneReferredPicker)) {
    fUseSceneReferredPicker = !fUseSceneReferredPicker;
  } else if (IsKind(kind, c.applyFennickAdjustments)) {
    fApplyFennick = !fApplyFennick;
    UpdateImageWindows();
  } else {
    return false;
  }
  return true;
}

void PApplication::ZoomFrontPane(bool in) {
  PImagePane* pane = FrontImagePane();
  if (!pane) return;
  in ? pane->ZoomIn(nullptr) : pane->ZoomOut(nullptr);
  EndFitInView();
}

// ---- Keys ----

bool PApplication::DoKey(Ormund::CKeyboardMessage* message) {
  // Zero means the key is no zoom key. A positive step zooms in and a negative one out, and the
  // key is used up even when no image is open.
  if (const int step = ZoomKeyStep(*message)) {
    ZoomFrontPane(step > 0);
    return true;
  }
  return CApplication::DoKey(message);
}

}  // namespace Project
