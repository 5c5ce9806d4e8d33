// A radio popup that drives a switch pane: its items are the titles of the
// switch pane's cases and choosing one shows that case. The switch pane is
// named by its view id and looked up in the popup's window whenever it is
// needed, so the two may sit anywhere in one window.
#pragma once

#include <cstdint>

#include "ormund/panes/native/CRadioPopup.h"

namespace Ormund {

class CSwitchPane;

class CSwitchPopup : public CRadioPopup {
 public:
  // From a layout node: the radio popup's attributes and switch_id.
  CSwitchPopup(CView* parent, const CQelBuildContext& context);
  CSwitchPopup(CView* parent, const CRect& frame, uint32_t options, uint32_t binding, CObjID id,
               const CFontSpec& font, uint32_t radioOptions, CObjID switchID);

  [[nodiscard]] CObjID GetSwitchID() const { return fSwitchID; }
  void SetSwitchID(CObjID id) { fSwitchID = id; }

  // ---- Slots ----
  // Null without a window, an id, or when the view found is no switch pane.
  [[nodiscard]] virtual CSwitchPane* GetSwitchPane() const;
  [[nodiscard]] virtual CObjID GetCaseID() const;
  virtual void SelectCaseID(CObjID id);
  [[nodiscard]] virtual uint32_t GetCaseNumber() const;
  virtual void SelectCaseNumber(uint32_t number);
  // One item per case, titled by it (empty for a gap in the numbering).
  virtual void FillFromSwitch();
  // Shows the switch pane's current case; never reports.
  virtual void SyncFromSwitch();

  // ---- CView and CRadioPopup ----
  void FinishCreate() override;
  // A different choice shows its case first, then reports as the radio
  // popup does; a repeated one does nothing, whatever the options say.
  void ReportChange(uint32_t third, uint32_t previous, uint32_t value, bool tracking,
                    bool post) override;

 private:
  CObjID fSwitchID;
};

// Registered as "CSwitchPopup": sized as the radio popup.
template <>
class CPaneBuilder<CSwitchPopup> : public CPaneBuilder<CRadioPopup> {
 public:
  CPaneBuilder() : CPaneBuilder<CRadioPopup>("CSwitchPopup") {}
  CView* CreatePane(CView* parent, const CQelBuildContext& context) override;
};

CPaneBuilder<CSwitchPopup>& SwitchPopupBuilder();

}  // namespace Ormund
