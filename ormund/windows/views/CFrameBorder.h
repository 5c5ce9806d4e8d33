// The framework's pane border: one frame kind (FrameKinds.h) drawn around
// the pane's rectangle, outside it. The pane's interior stays its
// rectangle; the frame ring is what the kind's widths add. Panes with the
// target-ring option wear one of kind kFrameTargetRing while they are the
// keyboard target of an active window.
#pragma once

#include <cstdint>

#include "ormund/drawing/frames/CBorder.h"
#include "ormund/drawing/frames/FrameKinds.h"

namespace Ormund {

class CFrameBorder : public CBorder {
 public:
  explicit CFrameBorder(int32_t kind) : fKind(kind) {}
  ~CFrameBorder() override;

  // The rectangle grown by the kind's widths.
  void GetOuterRegion(CRegion& out, const CRect& rect) override;
  void GetInnerRegion(CRegion& out, const CRect& rect) override;
  void GetBorderRegion(CRegion& out, const CRect& rect) override;
  // Group frames have the pane draw what lies behind them first; the frame
  // is drawn through the pane's window port.
  void DrawBorder(const CRegion& update, const CRect& rect) override;

  int32_t GetKind() const { return fKind; }

 private:
  int32_t fKind;
};

}  // namespace Ormund
