// The least of the size box: the 16 x 16 pane a window with the size-box
// feature keeps in its bottom-right corner, bound to the right and bottom
// edges. A primary press drags the window's size live.
#pragma once

#include "ormund/windows/views/CPane.h"

namespace Ormund {

class CWindow;

class CSizeBox : public CPane {
 public:
  // The scroll-bar thickness, both ways.
  static constexpr int32_t kSize = 16;

  CSizeBox(CWindow* window, const CRect& frame, uint32_t options, uint32_t binding, CObjID id,
           bool liveResize);
  ~CSizeBox() override;

  CWindow* GetWindow() const { return fWindow; }
  bool IsLiveResize() const { return fLiveResize; }
  bool PrimaryMouseDown(const CMouseButtonEvent& event) override;

 private:
  CWindow* fWindow;
  bool fLiveResize;
};

}  // namespace Ormund
