// The pop-up menu of preset zoom levels that the zoom field of every image
// window opens: one menu for the whole program, made by the application on
// first request. Its entries send the zoom-menu commands; the front image
// window applies them (PImageWindow::DoZoomMenu).
#pragma once

#include <cstdint>
#include <optional>

#include "ormund/windows/menus/CMenu.h"

namespace Ormund {
class CKeyboardMessage;
}

namespace Project {

class PZoomMenu : public Ormund::CMenu {
 public:
  PZoomMenu();
  ~PZoomMenu() override;
};

// The zoom-menu entries by their place in the command block.
enum class ZoomMenuEntry : uint32_t {
  kActualPixels = 15,
  kFitInView = 16,
  kFitOnScreen = 17,
};

// The index of a zoom-menu command in the block (0 for 6% ... 17 for Fit on
// Screen), or nothing for any other kind.
[[nodiscard]] std::optional<uint32_t> ZoomMenuIndex(Ormund::CObjID kind);

// The zoom factor of the level entries 0 ... 15 (15 is Actual Pixels).
[[nodiscard]] double ZoomMenuFactor(uint32_t index);

// A zoom key: Ctrl alone with a plus key or "+", "=" or ";" zooms in (1),
// with a minus key or "-" out (-1); any other key is 0.
[[nodiscard]] int ZoomKeyStep(const Ormund::CKeyboardMessage& message);

}  // namespace Project
