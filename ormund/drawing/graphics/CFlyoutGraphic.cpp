/*
 * Draws a flyout mark from picture sets fetched through the shared CDrawTools at each draw, so the
 * object itself holds only a rectangle, a state and a kind. The state is used unchanged as the
 * picture index, a match the static_assert guards at compile time.
 */
#include "ormund/drawing/graphics/CFlyoutGraphic.h"

#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/pixmaps/pictures/CPictureSet.h"

namespace Ormund {

// A control's state indexes its skin pictures.
static_assert(int32_t(CPictureSet::kPressed) == kControlStatePressed &&
              int32_t(CPictureSet::kRollover) == kControlStateRollover &&
              int32_t(CPictureSet::kInactive) == kControlStateInactive &&
              int32_t(CPictureSet::kDisabled) == kControlStateDisabled &&
              int32_t(CPictureSet::kDisabledInactive) == kControlStateDisabledInactive);

CFlyoutGraphic::CFlyoutGraphic(int32_t state, int32_t kind) : fState(state), fKind(kind) {}

CFlyoutGraphic::CFlyoutGraphic(const CRect& rect, int32_t state, int32_t kind)
    : fRect(rect), fState(state), fKind(kind) {}

CFlyoutGraphic::~CFlyoutGraphic() = default;

bool CFlyoutGraphic::Draw(CSystemPort& port) const {
  CDrawTools& tools = *CDrawTools::Instance(true);
  // Only kFlyoutIconTab selects the icon-tab set; a kind of 0 or 7 alike falls to the other set,
  // the same split the two size functions make.
  const CPictureSet* pictures =
      fKind == kFlyoutIconTab ? tools.GetIconTabFlyoutPictures() : tools.GetVYLFlyoutPictures();
  // Unknown states give the normal picture.
  port.DrawPicture(pictures->GetPictureByIndex(fState), fRect);
  return true;
}

// Draw never consults these sizes, so the caller has to build the rectangle from them with the
// kind it gives the graphic.
int32_t GetFlyoutWidth(int32_t kind) { return kind == kFlyoutIconTab ? 14 : 18; }

int32_t GetFlyoutHeight(int32_t kind) { return kind == kFlyoutIconTab ? 7 : 13; }

int32_t FlyoutStateFromFlags(bool enabled, bool active, bool pressed, bool rollover) {
  // The skin pictures' rule: a control's state and its picture agree.
  return CPictureSet::StateFromFlags(enabled, active, pressed, rollover);
}

}  // namespace Ormund
