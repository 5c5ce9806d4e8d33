// A small skinned button that carries a slider value: a press pops up a
// slider window next to the button and hands the press on to its slider,
// so the user can drag at once; the slider's value messages come back as
// the button's own. A quick click leaves the popup open, a press held past
// the double-click time closes it at the release. The face comes from the
// face registry and an icon from a skin picture set is drawn in it.
#pragma once

#include <cstdint>
#include <memory>

#include "ormund/drawing/buttons/CButtonGraphic.h"
#include "ormund/pixmaps/pictures/CPictureSet.h"
#include "ormund/windows/builders/CPaneBuilder.h"
#include "ormund/windows/controls/CButton.h"
#include "ormund/windows/controls/CMenuPopup.h"
#include "ormund/windows/controls/CSliderControl.h"
#include "ormund/windows/views/CPane.h"

namespace Ormund {

class CDrawArea;
class CSliderPopup;

class CPopupSlider : public CPane, public CSliderControl {
 public:
  // The popup slider's look and steps, as the popup's slider takes them.
  struct Settings {
    int32_t controlSize = 0;
    int32_t orientation = 0;
    int32_t ticks = 0;
    CNumber tickLocation;
    int32_t buttonStyle = 0;
    int32_t positions = 101;
    CNumber minorIncrement = 1;
    CNumber majorIncrement = 10;
  };
  // Adds kView_Target and kView_InvalidOnActivate; the face is made for the
  // button style.
  CPopupSlider(CView* parent, CObjID id, const CRect& frame, uint32_t options, uint32_t binding,
               const Settings& settings, const CPictureSet& icon, const CPoint& iconOffset,
               CNumber value, CNumber minimum, CNumber maximum);
  CPopupSlider(CView* parent, const CQelBuildContext& context);
  ~CPopupSlider() override;

  virtual void SetPopupPositions(double popupX, double popupY, double menuX, double menuY);
  [[nodiscard]] virtual uint32_t GetButtonState() const { return fButtonState; }
  // Takes only the pressed and rollover bits.
  virtual void SetButtonState(uint32_t flags, bool now);
  virtual void DrawIcon(const CDrawArea& area, const CRect& content);
  virtual void GetPopupAnchor(const CRect& bounds, CPoint& anchor, double& menuX,
                              double& menuY) const;

  void SetControlID(CObjID id) override { CMessenger::SetID(id); }
  CObjID GetControlID() const override { return CMessenger::GetID(); }
  // An open popup's slider follows.
  void SetValueAndRange(CNumber value, CNumber minimum, CNumber maximum) override;

  void Draw(const CDrawArea& area) override;
  bool PrimaryMouseDown(const CMouseButtonEvent& event) override;
  void MouseEntered(const CPoint& point) override;
  void MouseMovedInside(const CMouseEvent& event) override;
  void MouseLeft() override;
  CPoint GetPreferredSize() const override;
  [[nodiscard]] CPoint GetBestSize() const { return GetPreferredSize(); }
  void TearDown() override;
  // The popup's value messages go up as the button's own.
  bool DoValue(CValueMessage* message) override;
  // The popup closing lets the button up.
  bool DoCommand(CCommandMessage* message) override;

  CSliderPopup* GetPopup() const { return fPopup.get(); }
  const Settings& GetSettings() const { return fSettings; }
  CButtonGraphic* GetFace() const { return fFace.get(); }

 private:
  void SetRollover(bool on);
  // Closes the popups above the window that holds this pane.
  void ClosePopupsAbove();

  std::unique_ptr<CButtonGraphic> fFace;
  Settings fSettings;
  CPictureSet fIcon;
  CPoint fIconOffset;
  uint32_t fButtonState = 0;
  CMenuPlacement fPlacement;
  std::unique_ptr<CSliderPopup> fPopup;
};

// Registered as "CPopupSlider", with the button's size adjustment.
template <>
class CPaneBuilder<CPopupSlider> : public CPaneBuilder<CButton> {
 public:
  explicit CPaneBuilder(const char* className = "CPopupSlider")
      : CPaneBuilder<CButton>(className) {}
  CView* CreatePane(CView* parent, const CQelBuildContext& context) override;
};

CPaneBuilder<CPopupSlider>& PopupSliderBuilder();

}  // namespace Ormund
