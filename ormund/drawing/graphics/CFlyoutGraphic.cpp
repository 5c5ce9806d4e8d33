#include "ormund/drawing/graphics/CFlyoutGraphic.h"

#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/drawing/theme/CDrawTools.h"

namespace Ormund {

CFlyoutGraphic::CFlyoutGraphic(int32_t state, int32_t kind) : fState(state), fKind(kind) {}

CFlyoutGraphic::CFlyoutGraphic(const CRect& rect, int32_t state, int32_t kind)
    : fRect(rect), fState(state), fKind(kind) {}

CFlyoutGraphic::~CFlyoutGraphic() = default;

bool CFlyoutGraphic::Draw(CSystemPort& port) const {
  CDrawTools& tools = *CDrawTools::Instance(true);
  const CPictureSet* pictures =
      fKind == kFlyoutIconTab ? tools.GetIconTabFlyoutPictures() : tools.GetVYLFlyoutPictures();
  // Unknown states give the normal picture.
  port.DrawPicture(pictures->GetPictureByIndex(fState), fRect);
  return true;
}

int32_t GetFlyoutWidth(int32_t kind) { return kind == kFlyoutIconTab ? 14 : 18; }

int32_t GetFlyoutHeight(int32_t kind) { return kind == kFlyoutIconTab ? 7 : 13; }

int32_t FlyoutStateFromFlags(bool enabled, bool active, bool pressed, bool rollover) {
  if (enabled && active) {
    if (pressed) return kControlStatePressed;
    if (rollover) return kControlStateRollover;
    return kControlStateNormal;
  }
  if (enabled) return kControlStateInactive;
  return active ? kControlStateDisabled : kControlStateDisabledInactive;
}

}  // namespace Ormund
