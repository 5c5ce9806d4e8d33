// The least of a size bar: the strip between two panes that a
// CSizeBarTracker drags. It says how the tracker snaps the panes (a snap
// size per pane, 0 for none) and whether the snap sizes are hard minimums.
// The custom controls complete it (drawing, cursor, building the tracker
// on a press with its neighbouring panes).
#pragma once

#include <cstdint>

#include "ormund/windows/views/CPane.h"

namespace Ormund {

// Limit kinds of a size bar.
inline constexpr int32_t kSizeBarSoftLimit = 0;
inline constexpr int32_t kSizeBarHardLimit = 1;

class CSizeBar : public CPane {
 public:
  CSizeBar(CView* supervisor, const CRect& frame, uint32_t options, uint32_t binding,
           CObjID id = CObjID());
  ~CSizeBar() override;

  // Snap sizes of the first (left or top) and second (right or bottom)
  // pane; 0 means the pane does not snap.
  virtual int32_t GetFirstSnapSize() const { return fFirstSnap; }
  virtual int32_t GetSecondSnapSize() const { return fSecondSnap; }
  // kSizeBarHardLimit: the snap sizes are minimums the drag never passes.
  virtual int32_t GetLimitKind() const { return fLimitKind; }

  void SetSnapSizes(int32_t first, int32_t second) {
    fFirstSnap = first;
    fSecondSnap = second;
  }
  void SetLimitKind(int32_t kind) { fLimitKind = kind; }

 private:
  int32_t fFirstSnap = 0;
  int32_t fSecondSnap = 0;
  int32_t fLimitKind = kSizeBarSoftLimit;
};

}  // namespace Ormund
