#include "ormund/windows/controls/CCustomButton.h"

namespace Ormund {

CCustomButton::CCustomButton(CView* supervisor, const CRect& frame, uint32_t options,
                             uint32_t binding, CObjID id)
    : CPane(supervisor, frame, options, binding, 0, 0, id) {}

CCustomButton::~CCustomButton() = default;

void CCustomButton::SetButtonState(int32_t value, uint32_t flags, bool redraw) {
  const bool changed = value != fValue || flags != fStateFlags;
  fValue = value;
  fStateFlags = flags;
  if (redraw && changed && IsVisible()) Invalidate();
}

}  // namespace Ormund
