// The list of the edited illuminant's colour edits in the editor's Color
// Tables tab. Row i always shows the recipe's colour edit i: a check box
// that switches it on and off, a swatch of its source colour, a swatch of
// the colour it turns that into, and a remove button. Space and Backspace
// do the same to the selected row when the key is released. The rows hold
// no copy of the edits; the editor window adds and removes them.
#pragma once

#include <cstdint>

#include "ormund/core/CGeometry.h"
#include "ormund/panes/cells/CListBox.h"
#include "ormund/windows/builders/CPaneBuilder.h"

namespace Project {

class TWColorListBox : public Ormund::CListBox {
 public:
  TWColorListBox(Ormund::CView* parent,
                 const Ormund::CQelBuildContext& context);
  ~TWColorListBox() override;

  // The parts of a row rectangle.
  struct RowParts {
    Ormund::CRect checkBox, removeButton, minusBar, checkMark;
    Ormund::CRect sourceSwatch, adjustedSwatch, separatorLine;
  };
  [[nodiscard]] static RowParts PartsOf(const Ormund::CRect& row);

  // A row for an edit; the text is what the list measures its width by.
  void AppendRow(const Ormund::CString& text);

  // Index is zero-based into the edited illuminant's colour edits.
  virtual void ToggleColorEdit(int32_t index);
  virtual void DeleteColorEdit(int32_t index);

  // One row, as the cell sheet draws a cell.
  void DrawRow(Ormund::CSystemPort& port, int32_t index,
               const Ormund::CRect& cell, const Ormund::CRect& spaced,
               bool separator, bool selected, Ormund::CRegion& remaining,
               Ormund::CRegion& spacing);

  // ---- CListBox and CView ----
  void FinishCreate() override;
  // Twice the height of the list's font.
  [[nodiscard]] int32_t GetTextLineHeight() const override;
  bool PrimaryMouseDown(const Ormund::CMouseButtonEvent& event) override;
  bool DoKey(Ormund::CKeyboardMessage* message) override;

 private:
  // The same edit or its neighbour selected again after a deletion.
  void AfterChange();
};

}  // namespace Project

namespace Ormund {

// Registered as "TWColorListBox"; prepares its node as the list box's
// builder does.
template <>
class CPaneBuilder<Project::TWColorListBox> : public CPaneBuilder<CPane> {
 public:
  CPaneBuilder();
  CView* CreatePane(CView* parent, const CQelBuildContext& context) override;
};

}  // namespace Ormund

namespace Project {

Ormund::CPaneBuilder<TWColorListBox>& ColorListBoxBuilder();

}  // namespace Project
