// A button of a tool palette: a framework-drawn radio-kind button that
// belongs to a tool set and stands for a whole tool (a group of the set)
// or for one option of a tool (an entry). Pressing it asks the set to
// select it; the set then turns every registered button on or off, so
// the button's value follows only its set. Faces are the theme's toolbar
// buttons, or a plain bevel without themes, with the option's picture.
#pragma once

#include <cstdint>

#include "ormund/core/CObjID.h"
#include "ormund/drawing/graphics/CToolSet.h"
#include "ormund/windows/builders/CPaneBuilder.h"
#include "ormund/windows/controls/CCustomButton.h"

namespace Ormund {

class CGridPane;
class CMouseButtonEvent;
class CPictureSet;

// What a tool option may offer its buttons beyond a plain tool entry: its
// picture and hearing of presses on them.
class CToolOptionLink {
 public:
  virtual ~CToolOptionLink();
  [[nodiscard]] virtual const CPictureSet* GetToolPicture() const = 0;
  virtual void ToolButtonPressed(CView& button, const CMouseButtonEvent& event) = 0;
  virtual void ToolButtonMultiClicked(CView& button, const CMouseButtonEvent& event,
                                      int32_t count) = 0;
};

class CToolButton : public CCustomButton, public CToolSetClient {
 public:
  // Made outside the tree, as custom buttons are: the caller inserts it.
  CToolButton(CView* parent, const CRect& frame, uint32_t options, uint32_t binding, CObjID id,
              CObjID toolSetID);
  // Framed as the grid's cell `cell`.
  CToolButton(CGridPane* grid, int32_t cell, CObjID id, CObjID toolSetID);
  CToolButton(CView* parent, const CQelBuildContext& context);
  ~CToolButton() override;

  // ---- Slots ----
  virtual void ToolSetRemoved(CToolSet* set);
  [[nodiscard]] virtual bool IsWholeToolButton() const { return fTool && !fOption; }
  [[nodiscard]] virtual bool IsToolOptionButton() const { return fTool && fOption; }
  [[nodiscard]] virtual CToolSet* GetToolSet() const { return fSet; }
  [[nodiscard]] virtual CToolGroup* GetTool() const { return fTool; }
  // Its own option, or the whole tool's current one; null without a tool.
  [[nodiscard]] virtual CToolEntry* GetToolOption() const;
  [[nodiscard]] virtual const CPictureSet* GetToolPicture() const;
  // On exactly when the current tool is ours and (we have no option or it
  // is the current one).
  virtual void UpdateFromToolSet(CToolGroup* currentTool, CToolEntry* currentOption, bool redraw);
  virtual void SyncWithToolSet(bool redraw);
  virtual void DrawToolNormal(const CDrawArea& area, bool mouseOver);
  virtual void DrawToolChecked(const CDrawArea& area, bool mouseOver);
  virtual void DrawToolDisabled(const CDrawArea& area);

  // ---- CToolSetClient ----
  void ToolSetDeleted(CToolSet& set) override { ToolSetRemoved(&set); }
  void ToolSetChanged(CToolGroup* member, CToolEntry* tool, int32_t redraw) override {
    UpdateFromToolSet(member, tool, redraw != 0);
  }

  // ---- Panes ----
  void TearDown() override;
  void Draw(const CDrawArea& area) override;
  bool PrimaryMouseDown(const CMouseButtonEvent& event) override;
  bool ContextMouseDown(const CMouseButtonEvent& event) override;
  bool PrimaryMultiClick(const CMouseButtonEvent& event, int32_t count) override;
  // The clicked handler: selects through the set, sends nothing.
  void Click(CModifierKeys modifiers, double time) override;

 private:
  void JoinToolSet(CObjID toolSetID);
  void LeaveToolSet();
  bool Press(const CMouseButtonEvent& event);
  void DrawPicture(const CDrawArea& area, int32_t inset, bool disabled, bool mouseOver);

  CToolSet* fSet = nullptr;
  CToolGroup* fTool = nullptr;
  CToolEntry* fOption = nullptr;
};

// Registered as "CToolButton"; unsized buttons are 24 × 20.
template <>
class CPaneBuilder<CToolButton> : public CPaneBuilder<CCustomButton> {
 public:
  explicit CPaneBuilder(const char* className = "CToolButton")
      : CPaneBuilder<CCustomButton>(className) {}
  void AdjustProperties(CView* root, CQelBuildContext& context) override;
  CView* CreatePane(CView* parent, const CQelBuildContext& context) override;
};

CPaneBuilder<CToolButton>& GetToolButtonBuilder();

}  // namespace Ormund
