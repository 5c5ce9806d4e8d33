// A strip of the zoom panel's height holding a zoom panel on its left and a
// system progress bar (hidden when full) on its right, inside a one-pixel
// frame. In a scroller's gap the frame's left line lies one pixel left of
// the strip, outside it.
#pragma once

#include <cstdint>

#include "ormund/windows/builders/CPaneBuilder.h"
#include "ormund/windows/views/CPane.h"

namespace Ormund {

class CSystemProgress;
class CZoomPanel;

class CZoomProgressCombo : public CPane {
 public:
  // view_id, view_bounds_*, view_binding, view_options (+ kView_Target),
  // the frame and "in_scroll_gap" (false).
  CZoomProgressCombo(CView* parent, const CQelBuildContext& context);
  CZoomProgressCombo(CView* parent, const CRect& frame, uint32_t options, uint32_t binding,
                     CObjID id, bool inScrollGap);
  ~CZoomProgressCombo() override;

  // ---- Slots ----
  [[nodiscard]] virtual CRect GetFrameRect() const;

  // ---- CView ----
  CPoint GetMinimumSize() const override;
  void GetBackgroundInk(CInk& ink, CPoint* patternOffset) const override;
  void Draw(const CDrawArea& area) override;

  // 232 x 16 in a scroller's gap, 233 x 18 elsewhere.
  [[nodiscard]] static int32_t DefaultWidth(bool inScrollGap);
  [[nodiscard]] static int32_t DefaultHeight(bool inScrollGap);
  static void SetExtraWidth(int32_t width);

  [[nodiscard]] bool IsInScrollGap() const { return fInScrollGap; }
  [[nodiscard]] CZoomPanel* GetZoomPanel() const;
  [[nodiscard]] CSystemProgress* GetProgressBar() const;

 protected:
  virtual void BuildChildren();

 private:
  bool fInScrollGap = false;
};

// Registered as "CZoomProgressCombo"; defines "kZoomCombo_DefaultWidth"
// (232) and fills a missing width or height with the combo's defaults.
template <>
class CPaneBuilder<CZoomProgressCombo> : public CPaneBuilder<CPane> {
 public:
  explicit CPaneBuilder(const char* className = "CZoomProgressCombo")
      : CPaneBuilder<CPane>(className) {}
  void DefineConstants(const CQelBuildContext& context) override;
  void AdjustProperties(CView* root, CQelBuildContext& context) override;
  CView* CreatePane(CView* parent, const CQelBuildContext& context) override;
};

CPaneBuilder<CZoomProgressCombo>& ZoomProgressComboBuilder();

}  // namespace Ormund
