// The frame graphic: a frame of one kind (FrameKinds.h) around a
// rectangle, as a graphic a port draws with DrawObject. Pane borders make
// one on the rectangle grown by the kind's insets.
#pragma once

#include <cstdint>

#include "ormund/core/CGeometry.h"
#include "ormund/drawing/graphics/CGraphic.h"

namespace Ormund {

class CInk;

class CFrameGraphic : public CGraphic {
 public:
  // An empty rectangle.
  explicit CFrameGraphic(int32_t kind);
  // rect is the outer edge of the frame.
  CFrameGraphic(const CRect& rect, int32_t kind);
  CFrameGraphic(const CFrameGraphic&) = default;
  CFrameGraphic& operator=(const CFrameGraphic&) = default;
  ~CFrameGraphic() override;

  // DrawFrame over the rectangle; answers true.
  bool Draw(CSystemPort& port) const override;
  virtual bool IsGroupFrame() const;

  // The rectangle less the kind's insets.
  [[nodiscard]] CRect GetContentRect() const;
  // The kind's own background ink for its pane (never one: false).
  [[nodiscard]] bool GetBackgroundInk(CInk& ink) const;

  const CRect& GetRect() const { return fRect; }
  void SetRect(const CRect& rect) { fRect = rect; }
  int32_t GetKind() const { return fKind; }

 private:
  CRect fRect;
  int32_t fKind;
};

}  // namespace Ormund
