// The least of the framework's skinned slider: its constructor, the
// thickness and thumb length of its styles and control sizes, and a plain
// geometry along its long side (the thumb's leading edge moves from 0 to
// the length less the thumb, the value in proportion), enough for the
// tracker and the slider popup. The custom controls complete it (skins,
// drawing, the press that starts the tracker).
#pragma once

#include <cstdint>

#include "ormund/windows/controls/CCustomSlider.h"

namespace Ormund {

class CNelvoSlider : public CCustomSlider {
 public:
  CNelvoSlider(CView* supervisor, const CRect& frame, uint32_t options, CObjID id,
               CMessenger* target, int32_t controlSize, int32_t orientation, uint32_t style,
               CNumber number, CNumber value, CNumber minimum, CNumber maximum);
  ~CNelvoSlider() override;

  // Across the slider: 12 for style 2, 16 for style 1, otherwise 16 for
  // the large control size and 12 else.
  static int32_t GetNelvoSliderThickness(uint32_t style, int32_t controlSize);
  // Along the slider: 13 for style 2, 9 for style 1, otherwise 17 for the
  // large control size and 13 else.
  static int32_t GetNelvoSliderThumbLength(uint32_t style, int32_t controlSize);

  CMessenger* GetTarget() const { return fTarget; }
  int32_t GetControlSize() const { return fControlSize; }
  uint32_t GetStyle() const { return fStyle; }
  CNumber GetNumber() const { return fNumber; }

  bool HitThumb(const CPoint& point) const override;
  bool HitTrack(const CPoint& point) const override;
  int32_t ClampPosition(int32_t position) const override;
  CNumber PositionToValue(int32_t position) const override;
  int32_t ValueToPosition(CNumber value) const override;

 private:
  // How far the thumb's leading edge can move.
  int32_t Travel() const;
  int32_t Along(const CPoint& point) const { return IsHorizontal() ? point.x : point.y; }

  CMessenger* fTarget;
  int32_t fControlSize;
  uint32_t fStyle;
  CNumber fNumber;
};

}  // namespace Ormund
