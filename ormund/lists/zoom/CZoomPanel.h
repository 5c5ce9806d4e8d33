// The zoom strip beside a zoomable pane's horizontal scroll bar: a zoom-out
// and a zoom-in button and a read-only field shaped like a drop-down combo
// that shows the scale as a percentage and pops up a zoom menu. It knows no
// pane: its owner sets the scale, enables the buttons and takes their
// commands (which carry the buttons' ids).
#pragma once

#include <cstdint>

#include "ormund/core/CString.h"
#include "ormund/pixmaps/pictures/CPictureSet.h"
#include "ormund/windows/builders/CPaneBuilder.h"
#include "ormund/windows/views/CPane.h"

namespace Ormund {

class CIconButton;
class CMenu;

// State bits of the field.
inline constexpr uint32_t kZoomPanel_Pressed = 0x2;  // its menu is open
inline constexpr uint32_t kZoomPanel_Hot = 0x4;      // the pointer is over the arrow

// The drawn drop-down part; the arrow's hit area is 2 pixels wider.
inline constexpr int32_t kZoomField_ArrowWidth = 17;
inline constexpr int32_t kZoomField_ArrowHitWidth = 19;
// Each button's width.
inline constexpr int32_t kZoomPanel_ButtonWidth = 19;

class CZoomPanel : public CPane {
 public:
  // "in_scroll_gap" (false) besides the pane's attributes.
  CZoomPanel(CView* parent, const CQelBuildContext& context);
  CZoomPanel(CView* parent, const CRect& frame, uint32_t options, uint32_t binding, CObjID id,
             bool inScrollGap);
  ~CZoomPanel() override;

  // ---- Slots ----
  [[nodiscard]] virtual CIconButton* GetIncButton();
  [[nodiscard]] virtual CIconButton* GetDecButton();
  [[nodiscard]] virtual CRect GetPanelRect() const;
  [[nodiscard]] virtual CRect GetFieldRect() const;
  [[nodiscard]] virtual CRect GetArrowRect() const;
  [[nodiscard]] virtual CRect GetButtonsRect() const;
  [[nodiscard]] virtual double GetScale() const { return fScale; }
  // Only invalidates the field; the owner computes the scale.
  virtual void SetScale(double scale);
  [[nodiscard]] virtual CMenu* GetMenu() const { return fMenu; }
  // Not owned.
  virtual void SetMenu(CMenu* menu);
  virtual void SetTextUnderlined(bool on) { fUnderlined = on; }
  [[nodiscard]] virtual bool IsTextUnderlined() const { return fUnderlined; }
  [[nodiscard]] virtual uint32_t GetState() const { return fState; }
  // Only the pressed and hot bits count; a change redraws the arrow.
  virtual void SetState(uint32_t flags, bool now);
  virtual void UpdateHover(const CPoint& point);

  // ---- CView ----
  CPoint GetMinimumSize() const override;
  void GetBackgroundInk(CInk& ink, CPoint* patternOffset) const override;
  void Draw(const CDrawArea& area) override;
  void MouseEntered(const CPoint& point) override;
  void MouseMovedInside(const CMouseEvent& event) override;
  void MouseLeft() override;
  bool PrimaryMouseDown(const CMouseButtonEvent& event) override;

  // The size in a scroller's gap (112 × the bar's thickness) or elsewhere
  // (113 × 18).
  [[nodiscard]] static int32_t DefaultWidth(bool inScrollGap);
  [[nodiscard]] static int32_t DefaultHeight(bool inScrollGap);
  static void SetDefaultWidth(int32_t width);

  // The scale as the field shows it: percent to one decimal, no trailing
  // zeros, the user's decimal sign ("33.3%").
  [[nodiscard]] CString GetScaleText() const;
  bool IsInScrollGap() const { return fInScrollGap; }

 protected:
  virtual void BuildButtons();

 private:
  // Step 4 of drawing: what lies behind the part of the update region in r.
  void PaintBehind(const CDrawArea& area, const CRect& r);

  double fScale = 1.0;
  CString fText;
  CMenu* fMenu = nullptr;
  CPictureSet fBackPictures;
  uint32_t fState = 0;
  bool fInScrollGap = false;
  bool fUnderlined = false;
};

// Registered as "CZoomPanel"; defines "kZoomPanel_DefaultWidth" and fills a
// missing width or height with the panel's defaults.
template <>
class CPaneBuilder<CZoomPanel> : public CPaneBuilder<CPane> {
 public:
  explicit CPaneBuilder(const char* className = "CZoomPanel") : CPaneBuilder<CPane>(className) {}
  void DefineConstants(const CQelBuildContext& context) override;
  void AdjustProperties(CView* root, CQelBuildContext& context) override;
  CView* CreatePane(CView* parent, const CQelBuildContext& context) override;
};

CPaneBuilder<CZoomPanel>& ZoomPanelBuilder();

}  // namespace Ormund
