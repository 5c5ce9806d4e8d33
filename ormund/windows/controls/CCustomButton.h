// The least of a framework-drawn button as its CButtonTracker drives it:
// a value and state flags (pressed, pointer inside) that the tracker reads
// and sets while the mouse is held, a hit test, and the click that
// performs the button's action. The custom controls complete it (faces,
// drawing, the press that starts the tracker).
#pragma once

#include <cstdint>

#include "ormund/windows/keys/CModifierKeys.h"
#include "ormund/windows/views/CPane.h"

namespace Ormund {

// State flags of a custom button while it is tracked.
inline constexpr uint32_t kButtonStatePressed = 0x1;
inline constexpr uint32_t kButtonStateInside = 0x2;

class CCustomButton : public CPane {
 public:
  CCustomButton(CView* supervisor, const CRect& frame, uint32_t options, uint32_t binding,
                CObjID id = CObjID());
  ~CCustomButton() override;

  // Whether a point (button coordinates) lies on the button.
  virtual bool HitTest(const CPoint& point) const { return GetBounds().ContainsPoint(point); }
  // Performs the button's action.
  virtual void Click(CModifierKeys modifiers, double time) = 0;
  virtual void GetButtonState(int32_t& value, uint32_t& flags) const {
    value = fValue;
    flags = fStateFlags;
  }
  // Stores the pair; with redraw, a change invalidates the button.
  virtual void SetButtonState(int32_t value, uint32_t flags, bool redraw);

 private:
  int32_t fValue = 0;
  uint32_t fStateFlags = 0;
};

}  // namespace Ormund
