// The small skinned flyout button that opens a menu: a menu popup with a
// face from a skin picture set in one of two sizes, chosen from the menu
// popup's pressed and rollover states.
#pragma once

#include <cstdint>

#include "ormund/windows/builders/CPaneBuilder.h"
#include "ormund/windows/controls/CCustomSlider.h"  // kControlSize_Small
#include "ormund/windows/controls/CMenuPopup.h"

namespace Ormund {

class CDrawArea;

class CFlyoutPopup : public CMenuPopup {
 public:
  // Reads "control_size" from the context besides the menu popup's.
  CFlyoutPopup(CView* parent, const CQelBuildContext& context, const CRect& frame, uint32_t options,
               uint32_t binding, CObjID id, CMenu* menu);
  CFlyoutPopup(CView* parent, CObjID id, const CRect& frame, uint32_t options, uint32_t binding,
               CMenu* menu, int32_t controlSize);
  CFlyoutPopup(CView* parent, const CQelBuildContext& context);
  ~CFlyoutPopup() override;

  // The face's state: 0 normal, 1 pressed (menu open), 2 rollover, 3
  // inactive; without a menu or disabled 4, or 5 in an inactive window.
  [[nodiscard]] int32_t GetFaceState() const;
  int32_t GetControlSize() const { return fControlSize; }
  // Small: 14 x 7; else 18 x 13.
  CPoint GetPreferredSize() const override;
  [[nodiscard]] CPoint GetBestSize() const { return GetPreferredSize(); }
  void Draw(const CDrawArea& area) override;

 private:
  int32_t fControlSize;
};

// Registered as "CFlyoutPopup": a missing width or height is the face's.
template <>
class CPaneBuilder<CFlyoutPopup> : public CPaneBuilder<CMenuPopup> {
 public:
  explicit CPaneBuilder(const char* className = "CFlyoutPopup")
      : CPaneBuilder<CMenuPopup>(className) {}
  void AdjustProperties(CView* root, CQelBuildContext& context) override;
  CView* CreatePane(CView* parent, const CQelBuildContext& context) override;
};

CPaneBuilder<CFlyoutPopup>& FlyoutPopupBuilder();

}  // namespace Ormund
