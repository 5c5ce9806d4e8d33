// A pane in one insert strip of its parent frame pane (above, left of,
// below or right of the interior). As it is made it widens the parent's
// frame size on its side so the strip holds it. Around its visible children
// it shows what lies behind the parent, not the parent's own face, so
// controls in the strip sit on the window's background.
#pragma once

#include <cstdint>

#include "ormund/windows/builders/CPaneBuilder.h"
#include "ormund/windows/views/CPane.h"

namespace Ormund {

// The parent's side an insert widens.
inline constexpr int32_t kInsertSide_Left = 0;
inline constexpr int32_t kInsertSide_Top = 1;
inline constexpr int32_t kInsertSide_Right = 2;
inline constexpr int32_t kInsertSide_Bottom = 3;

class CFrameInsert : public CPane {
 public:
  // The side from the node's alignment: vertical top or bottom, else
  // horizontal left or right, else top.
  CFrameInsert(CView* parent, const CQelBuildContext& context);
  CFrameInsert(CView* parent, CObjID id, const CRect& frame, uint32_t options, uint32_t binding,
               int32_t side);
  ~CFrameInsert() override;

  // own: the insert's area away from its children; around: within 2
  // pixels of a visible child's frame. Both in the insert's coordinates.
  virtual void GetDrawRegions(CRegion& own, CRegion& around) const;

  int32_t GetSide() const { return fSide; }

  void Draw(const CDrawArea& area) override;

 private:
  void WidenParentFrame();

  int32_t fSide = kInsertSide_Top;
};

template <>
class CPaneBuilder<CFrameInsert> : public CPaneBuilder<CPane> {
 public:
  CPaneBuilder() : CPaneBuilder<CPane>("CFrameInsert") {}
  CView* CreatePane(CView* parent, const CQelBuildContext& context) override;
};

CPaneBuilder<CFrameInsert>& FrameInsertBuilder();

}  // namespace Ormund
