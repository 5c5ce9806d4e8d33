#include "source/app/RecipeEditorWindow.h"

#include "ormund/drawing/images/CIcon.h"
#include "ormund/windows/builders/CViewBuilderBase.h"
#include "ormund/windows/mdi/CMDIPane.h"
#include "ormund/windows/views/CView.h"
#include "source/app/PApplication.h"
#include "source/tw_assert.h"
#include "source/tw_recipe.h"

namespace Project {

namespace {

const Ormund::CObjID& FrameID() {
  static const Ormund::CObjID id("Project/Window/MDIFrame");
  return id;
}

const Ormund::CObjID& ClientID() {
  static const Ormund::CObjID id("Project/MDIFrame/MDIPane");
  return id;
}

RecipeEditorWindowBuilder gBuilder;

}  // namespace

RecipeEditorWindow::RecipeEditorWindow(Ormund::CExecutable* owner)
    : CMDIFrame(owner, kFeatures,
                Ormund::CWindowState(0, Ormund::CPoint(-100, -100),
                                     Ormund::CPoint(-50, -33)),
                FrameID(), false, ClientID()) {
  LoadIcons();
}

RecipeEditorWindow::RecipeEditorWindow(Ormund::CExecutable* parent,
                                       const Ormund::CQelBuildContext& context)
    : CMDIFrame(parent, context) {
  LoadIcons();
}

RecipeEditorWindow::~RecipeEditorWindow() {
  // The native window goes before the icons it shows.
  try {
    Dispose();
  } catch (...) {
    // A destructor must not throw; the window is gone either way.
  }
  fLargeIcon.reset();
  fSmallIcon.reset();
  if (PApplication* app = PApplication::Current()) app->EditorWindowGone(this);
}

void RecipeEditorWindow::LoadIcons() {
  fSmallIcon = std::make_unique<Ormund::CIcon>(kIconResource, 16, 16);
  fLargeIcon = std::make_unique<Ormund::CIcon>(kIconResource, 32, 32);
}

void RecipeEditorWindow::AfterRealize() {
  CMDIFrame::AfterRealize();
  SetSmallIcon(*fSmallIcon);
  SetLargeIcon(*fLargeIcon);
  // The views may be finished before the native window exists, and a
  // title is only kept by a native window.
  UpdateTitle();
  // Without its layout the window still needs the client the image
  // windows open in: it fills the window.
  if (!GetMDIPane())
    new Ormund::CMDIPane(this, GetBounds(), Ormund::kView_Bullseye,
                         Ormund::kBind_Sizeable, ClientID());
}

void RecipeEditorWindow::FinishCreate() {
  CMDIFrame::FinishCreate();
  UpdateTitle();
  UpdateTip();
}

Ormund::CString RecipeEditorWindow::TitleFor(const Ormund::CString& recipeName,
                                             bool modified, bool untitled) {
  Ormund::CString title = recipeName;
  if (modified || untitled) title.Append(Ormund::CString("*"));
  title.Append(Ormund::CString(" - Tintwell"));
  return title;
}

void RecipeEditorWindow::UpdateTitle() {
  const Recipe* recipe = CurrentRecipe();
  if (!recipe) return;
  SetTitle(
      TitleFor(recipe->Name(), recipe->IsModified(), recipe->IsUntitled()));
}

void RecipeEditorWindow::UpdateTip() {
  // The help text is one of the layout's controls.
}

void RecipeEditorWindow::SetEditedIlluminant(uint32_t index) {
  if (!TW_ASSERT(index <= 1, "bad index")) return;
  fEditedIlluminant = static_cast<int32_t>(index);
}

RecipeEditorWindowBuilder::RecipeEditorWindowBuilder()
    : CWindowKindBuilder<RecipeEditorWindow>("RecipeEditorWindow") {}

void RecipeEditorWindowBuilder::ApplyWindowProperties(
    Ormund::CWindow& window, const Ormund::CQelBuildContext& context) {
  Ormund::MDIFrameBuilder().ApplyWindowProperties(window, context);
  if (auto* editor = dynamic_cast<RecipeEditorWindow*>(&window))
    editor->SetMinimumSize(Ormund::CPoint(context.ReadInteger("width", 0),
                                          context.ReadInteger("height", 0)));
}

RecipeEditorWindowBuilder& EditorWindowBuilder() { return gBuilder; }

}  // namespace Project
