// Dragging a tab: a drag inside the program whose outline is the tab and
// its dock; the docks of the same host take it as drop targets, and a
// drop outside every dock floats the tab when the host allows it.
#pragma once

#include "ormund/core/CGeometry.h"
#include "ormund/windows/dragdrop/CDrag.h"

namespace Ormund {

class CTabPane;

// An internal drag that may move (kDrag_Option2 | kDrag_CanMove |
// kDrag_Option20).
inline constexpr uint32_t kTabDragOptions = 0x26;

class CTabDrag : public CDrag {
 public:
  // `grabOffset`: the press point less the dock's top-left.
  CTabDrag(CTabPane* tab, const CPoint& grabOffset);
  ~CTabDrag() override;

  [[nodiscard]] CTabPane* GetTab() const { return fTab; }
  [[nodiscard]] const CPoint& GetGrabOffset() const { return fGrabOffset; }

  // Floats the tab where the dock's top-left would be.
  void OnDropNowhere() override;

 private:
  CTabPane* fTab;
  CPoint fGrabOffset;
};

// The tab's drag outline in the dock's coordinates: a line round the dock
// above its splitter, the bar's bottom line except under the tab, and the
// tab's outline above that line.
[[nodiscard]] CRegion TabDragOutline(const CTabPane& tab);

}  // namespace Ormund
