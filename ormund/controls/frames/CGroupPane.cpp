/*
 * Keeps the radio buttons among a pane's children mutually exclusive and lets the arrow keys walk
 * over its buttons. A radio child's click reaches DoCommand, which hands it to SelectButton; that
 * switches each radio child and sends the change upward. Arrow keys reach DoKey, which asks
 * NextButton for a child and makes it the target. The selection is not stored here: it is read
 * from the buttons' own on state.
 */
#include "ormund/controls/frames/CGroupPane.h"

#include "ormund/windows/controls/CButtonControl.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/messages/CKeyboardMessage.h"
#include "ormund/windows/messages/CMessage.h"

namespace Ormund {

namespace {

bool IsRadio(const CButtonControl* button) { return button && button->IsRadioKind(); }

}  // namespace

CGroupPane::CGroupPane(CView* parent, const CQelBuildContext& context)
    : CFramePane(parent, context) {}

CGroupPane::CGroupPane(CView* parent, CObjID id, const CRect& frame, uint32_t options,
                       uint32_t binding, int32_t frameStyle, const CRect& frameSize)
    : CFramePane(parent, id, frame, options, binding, frameStyle, frameSize) {}

CGroupPane::~CGroupPane() = default;

CButtonControl* CGroupPane::ButtonAt(int32_t index) const {
  return dynamic_cast<CButtonControl*>(ChildAt(index));
}

bool CGroupPane::IsUsable(int32_t index) const {
  CPane* child = ChildAt(index);
  // ButtonAt comes first because it guards child: a null child gives no button, and the test stops
  // before child is used. Buttons that are not radio kind pass too, so the arrows can reach them.
  return ButtonAt(index) && child->IsViewEnabled() && child->IsActive();
}

CObjID CGroupPane::GetSelectedID() const {
  for (int32_t i = 0; i < CountChildren(); ++i) {
    const CButtonControl* button = ButtonAt(i);
    if (IsRadio(button) && button->IsOn()) return ChildAt(i)->GetID();
  }
  return CObjID();
}

void CGroupPane::SelectID(CObjID id) {
  for (int32_t i = 0; i < CountChildren(); ++i) {
    CButtonControl* button = ButtonAt(i);
    if (!IsRadio(button)) continue;
    CPane* child = ChildAt(i);
    const bool on = child->GetID() == id;
    // The target is handed up while the button is still on, before SetOn switches it off. An id
    // that matches no radio child leaves them all off.
    if (!on && child->IsCurrentTarget()) (void)child->ResignCurrentTarget(true);  // forced
    button->SetOn(on);
  }
}

CPane* CGroupPane::FirstButton() const {
  if (!IsViewEnabled()) return nullptr;
  for (int32_t i = 0; i < CountChildren(); ++i)
    if (IsUsable(i)) return ChildAt(i);
  return nullptr;
}

CPane* CGroupPane::LastButton() const {
  if (!IsViewEnabled()) return nullptr;
  for (int32_t i = CountChildren() - 1; i >= 0; --i)
    if (IsUsable(i)) return ChildAt(i);
  return nullptr;
}

CPane* CGroupPane::NextButton(CPane* from, bool forward) const {
  if (!IsViewEnabled()) return nullptr;
  const int32_t at = from ? IndexOfChild(from) : -1;
  // A null from, or one that is not a child, starts at the first or last button. With usable
  // children 0 and 2, forward from 2 finds nothing beyond it and wraps to 0.
  if (at >= 0) {
    if (forward) {
      for (int32_t i = at + 1; i < CountChildren(); ++i)
        if (IsUsable(i)) return ChildAt(i);
    } else {
      for (int32_t i = at - 1; i >= 0; --i)
        if (IsUsable(i)) return ChildAt(i);
    }
  }
  return forward ? FirstButton() : LastButton();
}

void CGroupPane::SelectButton(CPane* button) {
  CObjID previous, selected;
  for (int32_t i = 0; i < CountChildren(); ++i) {
    CButtonControl* radio = ButtonAt(i);
    if (!IsRadio(radio)) continue;
    CPane* child = ChildAt(i);
    // Read before this child is switched, or the old selection would be lost. With A on and B off,
    // choosing B sends a message carrying B, A, A.
    if (radio->IsOn()) previous = child->GetID();
    if (child == button) {
      radio->TurnOn();
      selected = child->GetID();
    } else {
      radio->TurnOff();
    }
  }
  InvalidateAll();
  // Nothing was on before: a first choice is not a change of selection.
  if (selected == previous || previous.IsNone()) return;
  CValMsg<CObjID> message(this, GetID(), 2, selected, previous, previous);
  (void)PassValueUp(&message);  // a report; nobody has to take it
}

bool CGroupPane::DoCommand(CCommandMessage* message) {
  if (!message || message->GetKind() == FrameworkIDs().fDisposePane) return false;
  auto* sender = dynamic_cast<CPane*>(message->GetSender());
  auto* button = dynamic_cast<CButtonControl*>(message->GetSender());
  // A click is recognised by a command whose kind is the sender's own id; other commands from a
  // radio button leave the selection alone.
  if (sender && IsRadio(button) && sender->GetID() == message->GetKind() &&
      IndexOfChild(sender) >= 0)
    SelectButton(sender);
  return false;
}

bool CGroupPane::DoKey(CKeyboardMessage* message) {
  const bool keyDown = message && message->GetKind() == FrameworkIDs().fKeyDown;
  if (!keyDown || !IsVisible() || !IsViewEnabled() || !IsActive())
    return CFramePane::DoKey(message);
  const CKeyStroke& stroke = message->GetKeyStroke();
  if (!stroke.IsArrowKey()) return CFramePane::DoKey(message);
  const bool forward = stroke.IsRightArrow() || stroke.IsDownArrow();
  auto* current = dynamic_cast<CPane*>(GetTargetChild());
  if (CPane* next = NextButton(current, forward)) (void)next->BecomeTarget(false);
  // The arrow counts as handled even when no button is usable, so it does not travel on to the
  // frame pane.
  return true;
}

// ---- Builder ----

namespace {
CPaneBuilder<CGroupPane> gGroupPaneBuilder;
}  // namespace

CPaneBuilder<CGroupPane>& GroupPaneBuilder() { return gGroupPaneBuilder; }

CView* CPaneBuilder<CGroupPane>::CreatePane(CView* parent, const CQelBuildContext& context) {
  return new CGroupPane(parent, context);
}

}  // namespace Ormund
