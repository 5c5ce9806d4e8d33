// The framework's own modal alert: a message, an optional explanation,
// prompt field and don't-show-again box, an icon and up to four buttons
// from a button set. The pressed button's identifier is the answer; none
// when the window is closed another way.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "ormund/windows/alerts/AlertControls.h"
#include "ormund/windows/alerts/CAlert.h"

namespace Ormund {

class CMessageAlert : public CAlert {
 public:
  CMessageAlert(CWindow* owner, int32_t buttonSet, int32_t icon, const CString& message,
                const CString& explanation, const CString& title, CObjID defaultButton,
                bool showCheckBox, bool checkBoxState, bool showPrompt, bool reserved);
  ~CMessageAlert() override;

  // Shows the alert modally; the check-box state goes in and comes back.
  virtual CObjID PositionAndShow(bool* dontShowAgain = nullptr);

  void SetButtonLabel(CObjID id, const CString& text);
  CWindowButton* FindButtonByID(CObjID id) const;
  const CString& GetPromptText() const { return fPromptText; }
  void SetPromptText(const CString& text);
  void SetCancelID(CObjID id) { fCancelID = id; }
  void SetDontShowAgainLabel(const CString& text);
  bool GetDontShowAgain() const { return fDontShowAgain; }
  void SetDontShowAgain(bool on);
  CObjID GetResult() const { return fResult; }

  // Readers for the harness and tests.
  int32_t GetButtonSet() const { return fButtonSet; }
  int32_t GetIcon() const { return fIcon; }
  int32_t GetAlertWidth() const { return fWidth; }
  int32_t GetAlertHeight() const { return fHeight; }
  const CString& GetMessageText() const { return fMessage; }
  const CString& GetExplanationText() const { return fExplanation; }
  const CString& GetAlertTitle() const { return fTitle; }
  CObjID GetDefaultID() const { return fDefaultID; }
  CObjID GetButtonID(int index) const { return fButtonIDs[index]; }
  const CString& GetButtonLabel(int index) const { return fButtonLabels[index]; }
  CWindowButton* GetButton(int index) const { return fButtons[index]; }
  CPane* GetMessageView() const { return fMessageView; }
  CPane* GetExplanationView() const { return fExplanationView; }
  CPane* GetPromptField() const { return fPromptField; }
  CPane* GetCheckBox() const { return fCheckBox; }

  // Called with each alert once it is laid out and about to run; tests
  // answer alerts through it. The previous hook comes back.
  using ShowHook = std::function<void(CMessageAlert&)>;
  static ShowHook SetShowHook(ShowHook hook);

  CView* GetFirstTabStop() override;
  void Draw(const CDrawArea& area) override;
  CWindowButton* GetCancelButton() const override;
  void AfterRealize() override;
  void BeforeUnrealize() override;
  bool DoCommand(CCommandMessage* message) override;
  bool DoValue(CValueMessage* message) override;
  bool DoMenu(CMenuMessage* message) override;

 private:
  int32_t fButtonSet;
  int32_t fIcon;
  int32_t fWidth = 306;
  int32_t fHeight = 118;
  CString fMessage, fExplanation, fTitle, fPromptText;
  std::array<CString, 4> fButtonLabels;
  CString fCheckLabel;
  std::array<CObjID, 4> fButtonIDs{};
  CObjID fDefaultID;
  CObjID fCancelID;
  CObjID fResult;
  bool fShowCheckBox;
  bool fDontShowAgain;
  bool fShowPrompt;
  bool fReserved;
  CPane* fMessageView = nullptr;
  CPane* fExplanationView = nullptr;
  CPane* fPromptField = nullptr;
  std::array<CWindowButton*, 4> fButtons{};
  CPane* fCheckBox = nullptr;
};

}  // namespace Ormund
