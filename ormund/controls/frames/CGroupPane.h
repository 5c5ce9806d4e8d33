// A frame pane whose radio-kind button children form one radio group: it
// keeps exactly one of them on as they are clicked, moves among its buttons
// with the arrow keys, and tells its supervisor when the selection moves
// from one button to another (a CValMsg<CObjID>: new, old, old).
#pragma once

#include <cstdint>

#include "ormund/controls/frames/CFramePane.h"

namespace Ormund {

class CButtonControl;

class CGroupPane : public CFramePane {
 public:
  CGroupPane(CView* parent, const CQelBuildContext& context);
  CGroupPane(CView* parent, CObjID id, const CRect& frame, uint32_t options, uint32_t binding,
             int32_t frameStyle, const CRect& frameSize);
  ~CGroupPane() override;

  // The first radio child that is on; none when no button is on.
  [[nodiscard]] virtual CObjID GetSelectedID() const;
  // Turns on the radio child with the id and every other one off, without a
  // report; a target switched off hands the target up first.
  virtual void SelectID(CObjID id);
  // Enabled and active button children; none while the group is disabled.
  [[nodiscard]] virtual CPane* FirstButton() const;
  [[nodiscard]] virtual CPane* LastButton() const;
  // The next one after (or before) from, wrapping to the first (last).
  [[nodiscard]] virtual CPane* NextButton(CPane* from, bool forward) const;
  // Turns the button on and the others off; reports a move from one
  // button to another.
  virtual void SelectButton(CPane* button);

  // A radio child's click selects it; the command goes on up.
  bool DoCommand(CCommandMessage* message) override;
  // The arrows move the target among the buttons.
  bool DoKey(CKeyboardMessage* message) override;

 private:
  // Child i as a button (null when it is none).
  CButtonControl* ButtonAt(int32_t index) const;
  bool IsUsable(int32_t index) const;
};

template <>
class CPaneBuilder<CGroupPane> : public CPaneBuilder<CFramePane> {
 public:
  CPaneBuilder() : CPaneBuilder<CFramePane>("CGroupPane") {}
  CView* CreatePane(CView* parent, const CQelBuildContext& context) override;
};

CPaneBuilder<CGroupPane>& GroupPaneBuilder();

}  // namespace Ormund
