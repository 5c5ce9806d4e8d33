// The arrow box of a popup control: a bevelled box in the face colour with
// a small arrow picture centred in it, pointing up, right, left or down,
// drawn for one control state.
#pragma once

#include <cstdint>

#include "ormund/core/CGeometry.h"
#include "ormund/drawing/graphics/CGraphic.h"

namespace Ormund {

// Arrow directions; any other value points down.
inline constexpr int32_t kPopupArrowUp = 1;
inline constexpr int32_t kPopupArrowRight = 2;
inline constexpr int32_t kPopupArrowLeft = 3;
inline constexpr int32_t kPopupArrowDown = 4;

class CPopupGraphic : public CGraphic {
 public:
  // An empty rectangle.
  CPopupGraphic(int32_t direction, int32_t state);
  CPopupGraphic(const CRect& rect, int32_t direction, int32_t state);
  CPopupGraphic(const CPopupGraphic&) = default;
  CPopupGraphic& operator=(const CPopupGraphic&) = default;
  ~CPopupGraphic() override;

  // Answers true.
  bool Draw(CSystemPort& port) const override;

  // Where the arrow picture is centred: the box's middle (rounded toward
  // the top-left), one further right for the right arrow, one further
  // right and down while pressed.
  [[nodiscard]] CPoint GetArrowCenter() const;

  const CRect& GetRect() const { return fRect; }
  void SetRect(const CRect& rect) { fRect = rect; }
  int32_t GetDirection() const { return fDirection; }
  int32_t GetState() const { return fState; }
  void SetState(int32_t state) { fState = state; }

 private:
  CRect fRect;
  int32_t fDirection;
  int32_t fState;
};

}  // namespace Ormund
