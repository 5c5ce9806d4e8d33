// Mouse-button identifiers and the button tests of mouse-button events.
// CMouseButtonEvent derives from CMouseButtonEventBase, which holds the
// identifier of the event's button.
#pragma once

#include "ormund/core/CObjID.h"

namespace Ormund {

// The five button identifiers, interned while globals are constructed.
CObjID PrimaryMouseButtonID();
CObjID ContextMouseButtonID();
CObjID TertiaryMouseButtonID();
CObjID BackwardMouseButtonID();
CObjID ForwardMouseButtonID();

class CMouseButtonEventBase {
 public:
  CMouseButtonEventBase() = default;
  explicit CMouseButtonEventBase(CObjID button) : button_(button) {}

  CObjID GetButton() const { return button_; }
  void SetButton(CObjID button) { button_ = button; }

  bool IsContextButton() const { return button_ == ContextMouseButtonID(); }
  bool IsTertiaryButton() const { return button_ == TertiaryMouseButtonID(); }
  bool IsBackwardButton() const { return button_ == BackwardMouseButtonID(); }
  bool IsForwardButton() const { return button_ == ForwardMouseButtonID(); }

 private:
  CObjID button_;
};

}  // namespace Ormund
