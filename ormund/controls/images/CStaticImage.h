// A frame pane that shows one skin picture set centred in its interior, in
// the state that matches the pane (enabled or disabled, window active or
// inactive), so the picture greys out with the pane.
#pragma once

#include <cstdint>

#include "ormund/controls/frames/CFramePane.h"
#include "ormund/pixmaps/pictures/CPictureSet.h"

namespace Ormund {

class CStaticImage : public CFramePane {
 public:
  // From a layout node: the frame pane's attributes and "icon".
  CStaticImage(CView* parent, const CQelBuildContext& context);
  CStaticImage(CView* parent, CObjID id, const CRect& frame, uint32_t options, uint32_t binding,
               int32_t frameStyle, const CRect& frameSize, const CPictureSet& icon);
  ~CStaticImage() override;

  // Replaces the pictures and redraws the pane's own area.
  virtual void SetIcon(const CPictureSet& icon, bool now);
  const CPictureSet& GetIcon() const { return fIcon; }

  // What lies behind, then the picture centred in the interior (an odd
  // pixel of difference goes right and below).
  void DrawContent(const CDrawArea& area) override;
  // The normal picture's size plus the interior insets.
  CPoint GetPreferredSize() const override;

 private:
  CPictureSet fIcon;
};

// Registered as "CStaticImage": without a size the interior is
// "interior_width" by "interior_height" (32 by 32).
template <>
class CPaneBuilder<CStaticImage> : public CPaneBuilder<CFramePane> {
 public:
  CPaneBuilder() : CPaneBuilder<CFramePane>("CStaticImage") {}
  void AdjustProperties(CView* root, CQelBuildContext& context) override;
  CView* CreatePane(CView* parent, const CQelBuildContext& context) override;
};

CPaneBuilder<CStaticImage>& StaticImageBuilder();

}  // namespace Ormund
