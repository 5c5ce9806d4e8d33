// The recipe editor window: the program's main window, an MDI frame whose
// client holds the image windows and, once its layout is built, the
// editor's tabs at its right. It is the editor's controller: other parts of
// the program ask it to show the recipe again (all controls, the base
// profile menu, the selected edit, the title, the tip) and ask it which
// illuminant is being edited. Here it has its frame, title, icons and
// client; the editor's controls come with its layout.
#pragma once

#include <cstdint>
#include <memory>

#include "ormund/core/CGeometry.h"
#include "ormund/core/CObjID.h"
#include "ormund/windows/mdi/CMDIFrame.h"
#include "ormund/windows/window/CWindowBuilder.h"

namespace Ormund {
class CIcon;
}

namespace Project {

class RecipeEditorWindow : public Ormund::CMDIFrame {
 public:
  // The program's window: placed at 50 % across and 33 % down the screen,
  // filling it, hidden until shown.
  static constexpr uint32_t kFeatures = 0x4E7;
  static constexpr uint32_t kIconResource = 16200;

  explicit RecipeEditorWindow(Ormund::CExecutable* owner);
  // From a layout build.
  RecipeEditorWindow(Ormund::CExecutable* parent,
                     const Ormund::CQelBuildContext& context);
  ~RecipeEditorWindow() override;

  void FinishCreate() override;
  Ormund::CPoint GetMinimumSize() const override { return fMinimumSize; }
  virtual void SetMinimumSize(const Ormund::CPoint& size) {
    fMinimumSize = size;
  }
  void AfterRealize() override;

  // Showing the recipe.
  void UpdateAllControls() {}
  void RebuildBaseProfileMenu() {}
  void UpdateFromSelectedEdit() {}
  void UpdateOptions() {}
  // The recipe's name, "*" while modified or untitled, " - Tintwell".
  void UpdateTitle();
  // The tip shows while no image is open.
  void UpdateTip();
  // The tab a Go To command names.
  void GoToTab(Ormund::CCommandID) {}

  // The illuminant being edited: 0 or 1. A new window edits the second.
  [[nodiscard]] int32_t GetEditedIlluminant() const {
    return fEditedIlluminant;
  }
  void SetEditedIlluminant(uint32_t index);

  // The title UpdateTitle makes of the recipe's state.
  static Ormund::CString TitleFor(const Ormund::CString& recipeName,
                                  bool modified, bool untitled);

 private:
  void LoadIcons();

  Ormund::CPoint fMinimumSize;
  int32_t fEditedIlluminant = 1;
  std::unique_ptr<Ormund::CIcon> fSmallIcon;
  std::unique_ptr<Ormund::CIcon> fLargeIcon;
};

// Registered as "RecipeEditorWindow", the layout's root class.
class RecipeEditorWindowBuilder
    : public Ormund::CWindowKindBuilder<RecipeEditorWindow> {
 public:
  RecipeEditorWindowBuilder();
  // The MDI frame's properties, then the layout's width and height as the
  // window's minimum size.
  void ApplyWindowProperties(Ormund::CWindow& window,
                             const Ormund::CQelBuildContext& context) override;
};

RecipeEditorWindowBuilder& EditorWindowBuilder();

}  // namespace Project
