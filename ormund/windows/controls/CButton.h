// The framework-drawn push button with a face: a custom button that draws
// a face from the face registry (chosen by the layout's button style) for
// its display state and value, then lets subclasses draw their content
// into the face's content rectangle. Without a face it shows what lies
// behind it.
#pragma once

#include <cstdint>
#include <memory>

#include "ormund/drawing/buttons/CButtonGraphic.h"
#include "ormund/windows/builders/CPaneBuilder.h"
#include "ormund/windows/controls/CCustomButton.h"

namespace Ormund {

class CDrawArea;
class CPictureSet;

// Draws a face over the pane's bounds inside the face's margins, with what
// lies behind the pane around an opaque face (or under a transparent one),
// and gives back the face's content rectangle. Without a face, or without
// room for it, only what lies behind: false.
bool DrawFaceOverBehind(CPane& pane, const CDrawArea& area, CButtonGraphic* face, int32_t state,
                        int32_t value, CRect& content);
// An icon's state picture centred on the point.
void DrawIconCentredAt(const CDrawArea& area, const CPictureSet& icon, const CPoint& centre,
                       bool enabled, bool active, bool pressed, bool rollover);
// The rectangle's centre, rounded half away from zero.
[[nodiscard]] CPoint RoundedCentre(const CRect& rect);
// The size of a face around content of the size: its insets and margins
// added on every side (nothing without a face).
[[nodiscard]] CPoint AddFaceMargins(const CButtonGraphic* face, CPoint size);

class CButton : public CCustomButton {
 public:
  // The face may be null.
  CButton(CView* parent, const CRect& frame, uint32_t options, uint32_t binding, CObjID id,
          EButtonKind kind, EButtonValue value, std::unique_ptr<CButtonGraphic> face);
  // The face for the style (the plain face for styles without one of
  // their own); the frame grows by the face's outsets.
  CButton(CView* parent, const CRect& frame, uint32_t options, uint32_t binding, CObjID id,
          int32_t style, EButtonKind kind, EButtonValue value);
  // The same, with the tips and help the build context gives.
  CButton(CView* parent, const CQelBuildContext& context, const CRect& frame, uint32_t options,
          uint32_t binding, CObjID id, int32_t style, EButtonKind kind, EButtonValue value);
  // Reads "button_kind", "button_value" and the face's "button_style_class"
  // or "button_style"; the layout's frame grows by the face's outsets.
  CButton(CView* parent, const CQelBuildContext& context);
  ~CButton() override;

  // What the subclass shows in the face (view coordinates); nothing here.
  virtual void DrawContent(const CDrawArea&, const CRect&) {}
  CButtonGraphic* GetFace() const { return fFace.get(); }
  int32_t GetStyle() const { return fStyle; }

  void Draw(const CDrawArea& area) override;
  // The face's default size with its insets and margins on both sides
  // (16 x 16 without a face); the natural size is the same.
  CPoint GetMinimumSize() const override;
  CPoint GetPreferredSize() const override { return GetMinimumSize(); }
  void TearDown() override;

 private:
  std::unique_ptr<CButtonGraphic> fFace;
  int32_t fStyle = 0;
};

// Registered as "CButton": a missing width or height is "interior_width" or
// "interior_height" (the face's default size, 16 without a face) plus the
// face's insets.
template <>
class CPaneBuilder<CButton> : public CPaneBuilder<CPane> {
 public:
  explicit CPaneBuilder(const char* className = "CButton") : CPaneBuilder<CPane>(className) {}
  void AdjustProperties(CView* root, CQelBuildContext& context) override;
  CView* CreatePane(CView* parent, const CQelBuildContext& context) override;
};

CPaneBuilder<CButton>& ButtonBuilder();

}  // namespace Ormund
