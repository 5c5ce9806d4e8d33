#include "ormund/windows/window/CSizeBox.h"

#include "ormund/windows/resizing/CLiveResizer.h"

namespace Ormund {

CSizeBox::CSizeBox(CWindow* window, const CRect& frame, uint32_t options, uint32_t binding,
                   CObjID id, bool liveResize)
    : CPane(nullptr, frame, options, binding, 0, 0, id), fWindow(window), fLiveResize(liveResize) {}

CSizeBox::~CSizeBox() = default;

bool CSizeBox::PrimaryMouseDown(const CMouseButtonEvent& event) {
  if (!fWindow) return false;
  CLiveResizer resizer(fWindow);
  resizer.Track(event);
  return true;
}

}  // namespace Ormund
