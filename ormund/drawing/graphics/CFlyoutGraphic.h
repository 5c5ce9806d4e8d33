// The flyout mark of a menu or icon-tab button: a skin picture for the
// control state, scaled to the graphic's rectangle. Also the mark's sizes
// and the state a button's flags give.
#pragma once

#include <cstdint>

#include "ormund/core/CGeometry.h"
#include "ormund/drawing/graphics/CGraphic.h"

namespace Ormund {

// Flyout kinds; any other value is the standard flyout.
inline constexpr int32_t kFlyoutStandard = 0;
inline constexpr int32_t kFlyoutIconTab = 1;

class CFlyoutGraphic : public CGraphic {
 public:
  // An empty rectangle.
  CFlyoutGraphic(int32_t state, int32_t kind);
  CFlyoutGraphic(const CRect& rect, int32_t state, int32_t kind);
  CFlyoutGraphic(const CFlyoutGraphic&) = default;
  CFlyoutGraphic& operator=(const CFlyoutGraphic&) = default;
  ~CFlyoutGraphic() override;

  // Answers true.
  bool Draw(CSystemPort& port) const override;

  const CRect& GetRect() const { return fRect; }
  void SetRect(const CRect& rect) { fRect = rect; }
  int32_t GetState() const { return fState; }
  void SetState(int32_t state) { fState = state; }
  int32_t GetKind() const { return fKind; }

 private:
  CRect fRect;
  int32_t fState;
  int32_t fKind;
};

[[nodiscard]] int32_t GetFlyoutWidth(int32_t kind);
[[nodiscard]] int32_t GetFlyoutHeight(int32_t kind);

// The control state of a button: pressed before rollover, and the window's
// activity before anything else for a button that cannot be used.
[[nodiscard]] int32_t FlyoutStateFromFlags(bool enabled, bool active, bool pressed, bool rollover);

}  // namespace Ormund
