/*
 * Both constructors pass the font and kind to the system button base and finish in Create, which
 * makes the native control and then gives it its first value. Later changes come through SetValue,
 * while a click only sends a command upwards.
 */
#include "ormund/controls/buttons/CRadioButton.h"

#include <algorithm>

#include "ormund/windows/builders/LayoutReaders.h"
#include "ormund/windows/messages/CMessage.h"
#include "platform/ui/widgets/button.h"

namespace Ormund {

namespace {
CPaneBuilder<CRadioButton> gRadioButtonBuilder;
}  // namespace

CPaneBuilder<CRadioButton>& RadioButtonBuilder() { return gRadioButtonBuilder; }

CRadioButton::CRadioButton(CView* parent, const CQelBuildContext& context)
    : CSystemButton(parent, context, ButtonFontOrUI(ReadControlFontAttribute(context)),
                    EButtonKind::kRadioButton),
      fTriState(ReadTriStateAttribute(context, false)) {
  // The layout's number is clamped before the cast, so 7 becomes 2 and -1 becomes 0.
  Create(ReadButtonLabelAttribute(context, CString()),
         static_cast<EButtonValue>(std::clamp(ReadButtonValueAttribute(context, 0), 0, 2)));
}

CRadioButton::CRadioButton(CView* parent, CObjID id, const CRect& frame, uint32_t options,
                           uint32_t binding, const CString& label, EButtonValue value,
                           bool triState, const CFontSpec* font)
    : CSystemButton(parent, frame, options, binding, id, ButtonFontOrUI(font),
                    EButtonKind::kRadioButton),
      fTriState(triState) {
  Create(label, value);
}

// The value is set only once the native control exists, since that control is where it is stored.
void CRadioButton::Create(const CString& label, EButtonValue value) {
  // The plain radio style: the native control never checks itself.
  if (CreateNativeButton(platform::kBsRadioButton, label)) SetValue(value);
}

void CRadioButton::SetValue(EButtonValue value) {
  if (value != GetValue()) SetNativeCheck(value);
}

// The command lives on the stack, so a receiver must not keep its address after returning.
void CRadioButton::Click(CModifierKeys modifiers, double time) {
  CCommandMessage command(this, modifiers, time, GetID());
  (void)PassCommandUp(&command);
}

// The glyph-based size step comes first, so the base adjustment works on a node that has already
// been through it.
void CPaneBuilder<CRadioButton>::AdjustProperties(CView* root, CQelBuildContext& context) {
  AdjustCheckGlyphButtonSize(root, context);
  CPaneBuilder<CSystemButton>::AdjustProperties(root, context);
}

CView* CPaneBuilder<CRadioButton>::CreatePane(CView* parent, const CQelBuildContext& context) {
  return new CRadioButton(parent, context);
}

}  // namespace Ormund
