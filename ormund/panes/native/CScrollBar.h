// A native scroll bar as a pane carrying the scroll-bar value model. The
// model keeps value, range and page as doubles; the native bar knows
// integers up to 32767, so the pane maps one onto the other and turns the
// native scroll notifications into model changes and value messages (6 a
// gesture begins, 7 a change, 2 the final change, 8 the end).
#pragma once

#include <cstdint>

#include "ormund/panes/native/CSystemControl.h"
#include "ormund/windows/controls/CSliderControl.h"

namespace Ormund {

// "slider_orientation".
inline constexpr int32_t kSlider_AutoOrient = 0;
inline constexpr int32_t kSlider_Horizontal = 1;
inline constexpr int32_t kSlider_Vertical = 2;

class CScrollBar : public CSystemControl, public CScrollbarControl {
 public:
  // The scroller's metrics.
  static constexpr int32_t GetThickness() { return 16; }
  static constexpr int32_t GetDefaultLength() { return 64; }
  static constexpr int32_t GetInset() { return 0; }

  // From a layout node: slider_value / _minimum / _maximum, scroll_page,
  // scroll_button_increment, scroll_page_increment, slider_orientation.
  CScrollBar(CView* parent, const CQelBuildContext& context);
  CScrollBar(CView* parent, const CRect& frame, uint32_t options, uint32_t binding, CObjID id,
             int32_t orientation, CNumber value, CNumber minimum, CNumber maximum, CNumber page);
  ~CScrollBar() override;

  [[nodiscard]] bool IsVertical() const { return fVertical; }

  // The native mapping of the model's numbers.
  [[nodiscard]] int32_t ScrollRangeUnits() const;
  [[nodiscard]] int32_t ScrollPageUnits() const;
  [[nodiscard]] int32_t ValueToScrollPos(CNumber value) const;
  [[nodiscard]] CNumber ScrollPosToValue(int32_t position) const;

  // One native scroll notification; true (taken).
  bool HandleScroll(uint32_t code, uint32_t position) override;

  // ---- The model ----
  void SetControlID(CObjID id) override { CMessenger::SetID(id); }
  [[nodiscard]] CObjID GetControlID() const override { return CMessenger::GetID(); }
  void SetValueRangeAndPage(CNumber value, CNumber minimum, CNumber maximum, CNumber page) override;

  // ---- CView ----
  [[nodiscard]] CPoint GetPreferredSize() const override;
  [[nodiscard]] CPoint GetBestSize() const { return GetPreferredSize(); }
  void OnViewEnabled() override;
  void OnViewActivated() override;

 private:
  void CreateNativeScrollBar(const CRect& frame, int32_t orientation);
  void WriteScrollInfo();
  [[nodiscard]] bool HasRange() const { return GetMaximum().fValue > GetMinimum().fValue; }

  bool fVertical = false;
};

// Registered as "CScrollBar": a missing side is 64 along the orientation
// and 16 across it.
template <>
class CPaneBuilder<CScrollBar> : public CPaneBuilder<CSystemControl> {
 public:
  CPaneBuilder() : CPaneBuilder<CSystemControl>("CScrollBar") {}
  void AdjustProperties(CView* root, CQelBuildContext& context) override;
  CView* CreatePane(CView* parent, const CQelBuildContext& context) override;
};

CPaneBuilder<CScrollBar>& GetScrollBarBuilder();

}  // namespace Ormund
