// The specialised button faces: the tool face (the plain look, with a
// content rectangle that follows the press), the bevel face (a raised
// black-edged bevel), the disclosure face (a chevron picture, over the
// plain look when the visual styles are off) and the empty face, which
// draws nothing.
#pragma once

#include <cstdint>

#include "ormund/drawing/buttons/CButtonGraphic.h"

namespace Ormund {

class CPictureSet;

class CToolButtonGraphic : public CButtonGraphic {
 public:
  using CButtonGraphic::CButtonGraphic;

  // Inset by 2, one pixel down and right while pressed.
  CRect GetContentRect() const override;
  CRect GetInsets() const override;
  int32_t GetDefaultWidth() const override;
  int32_t GetDefaultHeight() const override;
};

class CBevelButtonGraphic : public CButtonGraphic {
 public:
  using CButtonGraphic::CButtonGraphic;

  // Inset by 2, one pixel down and right while pressed.
  CRect GetContentRect() const override;
  CRect GetInsets() const override;
  int32_t GetDefaultWidth() const override;
  int32_t GetDefaultHeight() const override;

  void DrawNormalOff(CSystemPort& port) const override;
  void DrawNormalOn(CSystemPort& port) const override;
  void DrawNormalMixed(CSystemPort& port) const override;
  void DrawPressedOff(CSystemPort& port) const override;
  void DrawPressedOn(CSystemPort& port) const override;
  void DrawPressedMixed(CSystemPort& port) const override;
  void DrawRolloverOff(CSystemPort& port) const override;
  void DrawRolloverOn(CSystemPort& port) const override;
  void DrawRolloverMixed(CSystemPort& port) const override;
  void DrawInactiveOff(CSystemPort& port) const override;
  void DrawInactiveOn(CSystemPort& port) const override;
  void DrawInactiveMixed(CSystemPort& port) const override;

 private:
  void PaintBevelOn(CSystemPort& port) const;
};

class CDisclosureButtonGraphic : public CButtonGraphic {
 public:
  using CButtonGraphic::CButtonGraphic;

  CRect GetInsets() const override;
  // The chevron's size follows the visual styles.
  int32_t GetDefaultWidth() const override;
  int32_t GetDefaultHeight() const override;
  // With the visual styles only the chevron is drawn.
  bool IsTransparent() const override;

  void DrawNormalOff(CSystemPort& port) const override;
  void DrawNormalOn(CSystemPort& port) const override;
  void DrawNormalMixed(CSystemPort& port) const override;
  void DrawPressedOff(CSystemPort& port) const override;
  void DrawPressedOn(CSystemPort& port) const override;
  void DrawPressedMixed(CSystemPort& port) const override;
  void DrawRolloverOff(CSystemPort& port) const override;
  void DrawRolloverOn(CSystemPort& port) const override;
  void DrawRolloverMixed(CSystemPort& port) const override;
  void DrawInactiveOff(CSystemPort& port) const override;
  void DrawInactiveOn(CSystemPort& port) const override;
  void DrawInactiveMixed(CSystemPort& port) const override;

 private:
  // The set's picture for the face's state, scaled into the rectangle.
  void DrawChevron(CSystemPort& port, const CPictureSet& pictures) const;
  void DrawDown(CSystemPort& port) const;
  void DrawUp(CSystemPort& port) const;
};

class CEmptyButtonGraphic : public CButtonGraphic {
 public:
  using CButtonGraphic::CButtonGraphic;

  // Draws nothing.
  bool Draw(CSystemPort& port) const override;
  CRect GetInsets() const override;
  bool IsTransparent() const override;
};

}  // namespace Ormund
