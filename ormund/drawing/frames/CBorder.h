// A pane's border: the shape drawn around a pane's rectangle, which the
// pane asks for its outer, inner and border regions and has draw itself.
// Concrete borders (the frame border of the panes) provide the shape; the
// base only knows the pane it belongs to.
#pragma once

#include "ormund/core/CGeometry.h"

namespace Ormund {

class CPane;
class CRegion;

class CBorder {
 public:
  CBorder() = default;
  CBorder(const CBorder&) = delete;
  CBorder& operator=(const CBorder&) = delete;
  virtual ~CBorder();

  // The region of rect grown by the border.
  virtual void GetOuterRegion(CRegion& out, const CRect& rect) = 0;
  // The region of rect itself.
  virtual void GetInnerRegion(CRegion& out, const CRect& rect) = 0;
  // The outer region less the inner one.
  virtual void GetBorderRegion(CRegion& out, const CRect& rect) = 0;
  // Draws the border around rect where update reaches.
  virtual void DrawBorder(const CRegion& update, const CRect& rect) = 0;

  // The owning pane; null until the pane takes the border.
  CPane* GetPane() const { return fPane; }
  void SetPane(CPane* pane) { fPane = pane; }

 private:
  CPane* fPane = nullptr;
};

}  // namespace Ormund
