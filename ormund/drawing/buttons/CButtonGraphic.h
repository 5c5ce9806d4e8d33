// The face of a framework-drawn button. Buttons do not draw themselves:
// before each paint a button sets its face's rectangle, state and value
// and hands the face to the port's DrawObject. A face knows its metrics
// (insets, content rectangle, default size) and draws each of the 18
// pairs of six control states and three values: with the toolbar button
// of the visual styles on a themed window, otherwise with bevels and bands
// in the theme service's inks. The state operations reach each other only
// through virtual calls, so a face that overrides one also changes every
// operation that falls through to it (the disabled states fall through to
// the inactive ones).
#pragma once

#include <cstdint>

#include "ormund/core/CGeometry.h"
#include "ormund/drawing/graphics/CGraphic.h"

namespace Ormund {

class CInk;

// Button values.
enum ButtonValue : int32_t {
  kButtonValueOff = 0,
  kButtonValueOn = 1,
  kButtonValueMixed = 2,
};

// States of the visual styles' toolbar button part, which the faces draw
// on a themed window.
inline constexpr int32_t kToolbarNormal = 1;
inline constexpr int32_t kToolbarHot = 2;
inline constexpr int32_t kToolbarPressed = 3;
inline constexpr int32_t kToolbarDisabled = 4;
inline constexpr int32_t kToolbarChecked = 5;
inline constexpr int32_t kToolbarHotChecked = 6;

class CButtonGraphic : public CGraphic {
 public:
  // An empty rectangle.
  CButtonGraphic(int32_t state, int32_t value);
  CButtonGraphic(const CRect& rect, int32_t state, int32_t value);
  CButtonGraphic(const CRect& rect, int32_t value, bool enabled, bool active, bool pressed,
                 bool rollover);
  CButtonGraphic(const CButtonGraphic&) = default;
  CButtonGraphic& operator=(const CButtonGraphic&) = default;
  ~CButtonGraphic() override;

  // One of the 18 state operations by state and value; out-of-range
  // states and values draw as normal and off. Always true.
  bool Draw(CSystemPort& port) const override;
  // Where the label or icon goes.
  virtual CRect GetContentRect() const;
  virtual CRect GetInsets() const;
  // Space around the face inside the button's bounds.
  virtual CRect GetOutsets() const;
  virtual int32_t GetPreferredWidth() const;
  virtual int32_t GetPreferredHeight() const;
  virtual int32_t GetDefaultWidth() const;
  virtual int32_t GetDefaultHeight() const;
  // The face leaves part of its rectangle uncovered: the button paints
  // what lies behind first.
  virtual bool IsTransparent() const;

  virtual void DrawNormalOff(CSystemPort& port) const;
  virtual void DrawNormalOn(CSystemPort& port) const;
  virtual void DrawNormalMixed(CSystemPort& port) const;
  virtual void DrawPressedOff(CSystemPort& port) const;
  virtual void DrawPressedOn(CSystemPort& port) const;
  virtual void DrawPressedMixed(CSystemPort& port) const;
  virtual void DrawRolloverOff(CSystemPort& port) const;
  virtual void DrawRolloverOn(CSystemPort& port) const;
  virtual void DrawRolloverMixed(CSystemPort& port) const;
  virtual void DrawInactiveOff(CSystemPort& port) const;
  virtual void DrawInactiveOn(CSystemPort& port) const;
  virtual void DrawInactiveMixed(CSystemPort& port) const;
  virtual void DrawDisabledOff(CSystemPort& port) const;
  virtual void DrawDisabledOn(CSystemPort& port) const;
  virtual void DrawDisabledMixed(CSystemPort& port) const;
  virtual void DrawDisabledInactiveOff(CSystemPort& port) const;
  virtual void DrawDisabledInactiveOn(CSystemPort& port) const;
  virtual void DrawDisabledInactiveMixed(CSystemPort& port) const;

  void SetStateFromFlags(bool enabled, bool active, bool pressed, bool rollover);

  const CRect& GetRect() const { return fRect; }
  void SetRect(const CRect& rect) { fRect = rect; }
  int32_t GetState() const { return fState; }
  void SetState(int32_t state) { fState = state; }
  int32_t GetValue() const { return fValue; }
  void SetValue(int32_t value) { fValue = value; }

 protected:
  // The toolbar button part in the state id over the background ink, when
  // the port is a themed window's; false (nothing drawn) otherwise.
  bool DrawThemed(CSystemPort& port, int32_t stateId) const;
  // The unthemed looks, built from the rectangle outwards in: an outer
  // band, then optionally a bevel (left, top, right, bottom inks) or a
  // second band, then the fill of what is left.
  void PaintBandBevelFill(CSystemPort& port, const CInk& band, const CInk* left, const CInk* top,
                          const CInk* right, const CInk* bottom, bool topLeftWins,
                          const CInk& fill) const;
  void PaintBandBandFill(CSystemPort& port, const CInk& outer, const CInk& inner,
                         const CInk& fill) const;
  void PaintBandFill(CSystemPort& port, const CInk& band, const CInk& fill) const;
  // The base's sunken look: what normal on and pressed draw unthemed.
  void PaintSunken(CSystemPort& port) const;
  // The rectangle inset by the insets.
  CRect InsetRect() const;

  CRect fRect;
  int32_t fState;
  int32_t fValue;
};

}  // namespace Ormund
