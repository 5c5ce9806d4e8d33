/*
 * Runs a message alert from its texts and a button set number to the identifier of the button
 * pressed. The constructor settles identifiers, localised labels and a starting size;
 * PositionAndShow opens the window and runs it modally. AfterRealize makes the controls through
 * the alert control factory and fits the height to the measured text, and BeforeUnrealize deletes
 * them. In between, DoCommand records the result and ends the run, while DoValue copies the prompt
 * text and check box state into members, where they outlive the controls.
 */
#include "ormund/windows/alerts/CMessageAlert.h"

#include <algorithm>
#include <utility>

#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/windows/desktop/CDesktopPort.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/messages/CMessage.h"
#include "platform/resources.h"
#include "platform/ui/gdi.h"
#include "platform/ui/icons.h"

namespace Ormund {

namespace {

CMessageAlert::ShowHook& Hook() {
  // A function-local static is built on first use, so a hook can be set even during static
  // initialisation.
  static CMessageAlert::ShowHook hook;
  return hook;
}

struct ButtonSpec {
  CObjID id;
  const char* label;
};

// Buttons 1 to 4 of a button set; any other set is a single OK.
std::array<ButtonSpec, 4> ButtonSet(int32_t set) {
  const auto& ids = FrameworkIDs();
  const CObjID ok = ids.fAlertOk, cancel = ids.fAlertCancel, other = ids.fAlertOther;
  const char* kOK = "$$$/Ormund/SystemAlert/OK=OK";
  const char* kCancel = "$$$/Ormund/SystemAlert/Cancel=Cancel";
  const char* kYes = "$$$/Ormund/SystemAlert/Yes=Yes";
  const char* kNo = "$$$/Ormund/SystemAlert/No=No";
  const char* kRetry = "$$$/Ormund/SystemAlert/Retry=Retry";
  const char* kApply = "$$$/Ormund/SystemAlert/Apply=Apply";
  const char* kDontApply = "$$$/Ormund/SystemAlert/DontApply=Don^}t Apply";
  // Unused slots have no identifier and a null label. Slot order is not screen order: set 9 is
  // stored as Yes, Cancel, Yes to All, No but appears as Yes, Yes to All, No, Cancel.
  switch (set) {
    case 1:
      return {{{ok, kOK}, {cancel, kCancel}, {}, {}}};
    case 2:
      return {{{ok, kYes}, {other, kNo}, {}, {}}};
    case 3:
      return {{{ok, kYes}, {cancel, kCancel}, {other, kNo}, {}}};
    case 4:
      return {{{ok, kRetry}, {cancel, kCancel}, {}, {}}};
    case 5:
      return {{{ok, kRetry},
               {cancel, "$$$/Ormund/SystemAlert/Abort=Abort"},
               {other, "$$$/Ormund/SystemAlert/Ignore=Ignore"},
               {}}};
    case 6:
      return {{{ok, "$$$/Ormund/SystemAlert/Save=Save"},
               {cancel, kCancel},
               {other, "$$$/Ormund/SystemAlert/DontSave=Don^}t Save"},
               {}}};
    case 7:
      return {{{ok, kApply}, {other, kDontApply}, {}, {}}};
    case 8:
      return {{{ok, kApply}, {cancel, kCancel}, {other, kDontApply}, {}}};
    case 9:
      return {{{ok, kYes},
               {cancel, kCancel},
               {ids.fAlertOther2, "$$$/Ormund/SystemAlert/YesToAll=Yes to All"},
               {other, kNo}}};
    default:
      return {{{ok, kOK}, {}, {}, {}}};
  }
}

uint32_t AlertFeatures(bool prompt) {
  return kWin_CanMove | kWin_CanTarget | (prompt ? 0 : kWin_CanBullseye);
}

CWindowState AlertState(int32_t icon) {
  return CWindowState(0, CPoint(icon ? 400 : 364, 118), CPoint(-50, -33));
}

// Takes a child out of its supervisor's list before deleting it.
template <typename T>
void DeletePane(T*& pane) {
  // Takes the pointer by reference and leaves it null, so BeforeUnrealize can run more than once
  // without deleting twice.
  if (!pane) return;
  if (CView* super = pane->GetSuperView()) super->RemoveChild(pane);
  delete pane;
  pane = nullptr;
}

CString LocalizedAlert(const CString& text) {
  CString copy = text;
  copy.Localize();
  return copy;
}

}  // namespace

CMessageAlert::ShowHook CMessageAlert::SetShowHook(ShowHook hook) {
  ShowHook previous = std::move(Hook());
  Hook() = std::move(hook);
  return previous;
}

// The state given to the base is only a first size; PositionAndShow replaces it with fWidth and
// fHeight, which are adjusted here. Button labels are resolved now so that SetButtonLabel can
// change them before the window opens.
CMessageAlert::CMessageAlert(CWindow* owner, int32_t buttonSet, int32_t icon,
                             const CString& message, const CString& explanation,
                             const CString& title, CObjID defaultButton, bool showCheckBox,
                             bool checkBoxState, bool showPrompt, bool reserved)
    : CAlert(owner, AlertFeatures(showPrompt), AlertState(icon), CObjID()),
      fButtonSet(buttonSet),
      fIcon(icon),
      fMessage(LocalizedAlert(message)),
      fExplanation(LocalizedAlert(explanation)),
      fTitle(LocalizedAlert(title)),
      fDefaultID(defaultButton),
      fCancelID(FrameworkIDs().fAlertCancel),
      fShowCheckBox(showCheckBox),
      fDontShowAgain(checkBoxState),
      fShowPrompt(showPrompt),
      fReserved(reserved) {
  const auto specs = ButtonSet(buttonSet);
  for (size_t i = 0; i < 4; ++i) {
    fButtonIDs[i] = specs[i].id;
    if (specs[i].label) fButtonLabels[i] = LocalizedAlert(CString(specs[i].label));
  }
  if (showCheckBox)
    fCheckLabel = LocalizedAlert(CString("$$$/Ormund/Alert/DontShowAgain=Don^}t show again"));
  // The button tests read identifiers, not labels.
  if (showPrompt) fHeight += 32;
  // An icon and a check box share one widening of 75. Set 3 with a check box adds 75 + 20 + 20 +
  // 35 = 150; set 9 adds 75 + 20 + 60 + 20 + 35 + 5 = 215.
  if (icon != 0 || showCheckBox) fWidth += 75;
  if (!fButtonIDs[2].IsNone()) fWidth += 20;
  if (!fButtonIDs[3].IsNone()) fWidth += 60;
  if (showCheckBox) {
    if (!fButtonIDs[1].IsNone()) fWidth += 20;
    if (!fButtonIDs[2].IsNone()) fWidth += 35;
    if (!fButtonIDs[3].IsNone()) fWidth += 5;
  }
}

// Both calls belong here: once the base destructor runs, virtual calls no longer reach this
// class's BeforeUnrealize. The controls must also go while the window still exists, since a push
// button unregisters from it as it is destroyed.
CMessageAlert::~CMessageAlert() {
  Close();
  BeforeUnrealize();
}

CObjID CMessageAlert::PositionAndShow(bool* dontShowAgain) {
  // Cleared first, so an alert that ends without one of its buttons returns an empty identifier.
  fResult = CObjID();
  if (dontShowAgain) SetDontShowAgain(*dontShowAgain);
  SetWindowState(CWindowState(0, CPoint(fWidth, fHeight), CPoint(-50, -33)));
  Open();
  try {
    // The hook sees the open alert with its controls and may press a button or close it; the modal
    // loop is then skipped.
    if (Hook() && IsOpen()) Hook()(*this);
    if (CanRun() && IsOpen() && !IsDone()) RunModal();
  } catch (...) {
    Close();
    throw;
  }
  Close();
  // Written back only on a normal end; after an exception the caller's flag keeps its old value.
  if (dontShowAgain) *dontShowAgain = fDontShowAgain;
  return fResult;
}

void CMessageAlert::SetButtonLabel(CObjID id, const CString& text) {
  for (size_t i = 0; i < 4; ++i) {
    if (fButtonIDs[i] == id) {
      // The label is kept even without a control, for AfterRealize to use. On a live button only
      // the text changes; the widths are not laid out again.
      fButtonLabels[i] = LocalizedAlert(text);
      if (fButtons[i]) AlertControlFactory().SetButtonLabel(fButtons[i], fButtonLabels[i]);
      return;
    }
  }
}

CWindowButton* CMessageAlert::FindButtonByID(CObjID id) const {
  for (size_t i = 0; i < 4; ++i)
    if (fButtonIDs[i] == id) return fButtons[i];
  return nullptr;
}

// Only AfterRealize copies this text into the field, so set it before the alert opens.
void CMessageAlert::SetPromptText(const CString& text) { fPromptText = LocalizedAlert(text); }

void CMessageAlert::SetDontShowAgainLabel(const CString& text) {
  fCheckLabel = LocalizedAlert(text);
}

void CMessageAlert::SetDontShowAgain(bool on) {
  // Stops here when nothing changes; otherwise the member and the check box, if it exists, are
  // kept in step.
  if (on == fDontShowAgain) return;
  fDontShowAgain = on;
  if (fCheckBox) AlertControlFactory().SetChecked(fCheckBox, on);
}

// Lays out in three passes: button widths, which may widen the window; then provisional frames and
// the controls themselves; then the height from the measured texts. The order matters because text
// height depends on the final width.
void CMessageAlert::AfterRealize() {
  const CRect content = GetContentRect();
  const int32_t L = content.left, T = content.top, B = content.bottom;
  int32_t R = content.right;
  int32_t left = L;
  const CFontSpec textFont = CView::GetFont();
  const CFontSpec buttonFont = CView::GetSecondFont();
  const CFontSpec checkFont = CView::GetThirdFont();
  CDesktopPort port;
  CAlertControlFactory& make = AlertControlFactory();

  // A slot needs both an identifier and a label, so a label that is empty after localisation drops
  // its button.
  std::array<bool, 4> present{};
  for (size_t i = 0; i < 4; ++i)
    present[i] = !fButtonIDs[i].IsNone() && !fButtonLabels[i].IsEmpty();
  const bool hasCheck = fShowCheckBox && !fCheckLabel.IsEmpty();
  const bool hasExplanation = !fExplanation.IsEmpty();

  const int32_t H = alert_controls::PushButtonHeight(buttonFont);
  std::array<int32_t, 4> widths{};
  int32_t total = 0, count = 0;
  for (size_t i = 0; i < 4; ++i) {
    if (!present[i]) continue;
    // A label 50 wide would need 76 and gets 80; one 60 wide gets 86. The last line below adds 16
    // for each gap between buttons.
    widths[i] = std::max(
        80, alert_controls::PushButtonWidth(port.MeasureText(fButtonLabels[i], buttonFont, 0x21)));
    total += widths[i];
    ++count;
  }
  if (count > 1) total += 16 * (count - 1);

  // What is left for buttons after a margin of 13 on each side and, with a check box, its width
  // and a gap of 16.
  int32_t room = (R - L) - 26;
  int32_t CW = 0, CH = 0;
  if (hasCheck) {
    const double scale = alert_controls::DisplayScale();
    CW = alert_controls::CheckMarkWidth(scale) + port.MeasureText(fCheckLabel, checkFont, 1);
    CH = alert_controls::CheckMarkHeight(scale);
    room -= CW + 16;
  }
  int32_t x;
  if (room < total) {
    // Too narrow: widen on both sides, buttons right-aligned.
    const int32_t o = (total - room + 1) / 2;
    left -= o;
    R += o;
    InsetBy(-o, 0, -o, 0);
    x = R - 13 - total;
  } else {
    x = R - 13 - total;
    // Buttons are centred only when no check box shares their row. With edges 0 and 400 and a
    // total of 176, x is 211 - 99 = 112, leaving 112 on either side.
    if (!hasCheck) x -= (room - total) / 2;
  }

  const int32_t textLeft = left + (fIcon ? 88 : 13);
  const int32_t textRight = R - 13;
  const int32_t textTop = T + 13;
  // Text stops 8 above the button row, and 32 higher again for a prompt. Without an explanation
  // the field starts 10 below the text, so with a line height of 16 its 22 fill that space
  // exactly.
  const int32_t textBottom = B - 13 - H - 8 - (fShowPrompt ? 32 : 0);

  // With an explanation the message gets a provisional height of 32, and the explanation starts 6
  // below it; the end of this method divides the space anew.
  CRect messageFrame(textLeft, textTop, textRight, hasExplanation ? T + 45 : textBottom);
  fMessageView = make.MakeStaticText(this, messageFrame, 3, CObjID(), fMessage, textFont);
  if (hasExplanation) {
    const CDrawTools* tools = CDrawTools::Instance(true);
    const CFontSpec* small =
        tools ? const_cast<CDrawTools*>(tools)->GetRoleFont(kFont_UISmall) : nullptr;
    fExplanationView = make.MakeStaticText(this, CRect(textLeft, T + 51, textRight, textBottom),
                                           0x81, CObjID(), fExplanation, small ? *small : textFont);
  }
  if (fShowPrompt) {
    const int32_t top = messageFrame.bottom + 10;
    fPromptField = make.MakeEditField(
        this, CRect(left + 13, top, R - 13, top + alert_controls::EditFieldHeight(checkFont, 1)),
        0x81, FrameworkIDs().fAlertPrompt, checkFont);
    make.SetFieldText(fPromptField, fPromptText);
  }
  if (hasCheck)
    fCheckBox =
        make.MakeCheckBox(this, CRect(left + 13, B - 13 - CH, left + 13 + CW, B - 13), 0x90,
                          FrameworkIDs().fAlertDNSA, fCheckLabel, fDontShowAgain, checkFont);
  // Left to right: buttons 1, 3, 4, 2.
  for (size_t i : {size_t{0}, size_t{2}, size_t{3}, size_t{1}}) {
    if (!present[i]) continue;
    fButtons[i] = make.MakePushButton(
        this, CRect(x, B - 13 - H, x + widths[i], B - 13), 0xC0, fButtonIDs[i], fButtonLabels[i],
        buttonFont, fButtonIDs[i] == fDefaultID, !fCancelID.IsNone() && fButtonIDs[i] == fCancelID);
    x += widths[i] + 16;
  }

  if (!fTitle.IsEmpty()) SetTitle(fTitle);

  // The text area is taken as 64 high and the window changes by the difference, which may be
  // negative. Message 100 and explanation 40 need 102 + 48 = 150, so it grows by 86; a one-line
  // message without icon or prompt is raised to 32 and the window shrinks by 32.
  int32_t h = fMessageView->GetPreferredSize().y + 2;
  if (fExplanationView) h += fExplanationView->GetPreferredSize().y + 2 + 6;
  if (!fShowPrompt) h = std::max(h, 32);
  if (fIcon) h = std::max(h, 64);
  GrowBy(0, h - 64);

  if (fExplanationView) {
    // Frames are read again because growing the window may have moved them. The explanation keeps
    // its bottom edge and gets its measured height, and the message takes the rest: bottom 200 and
    // height 42 put the explanation at 158 and end the message at 152.
    const CRect e = fExplanationView->GetFrame();
    const int32_t eh = fExplanationView->GetPreferredSize().y + 2;
    fExplanationView->SetFrame(CRect(e.left, e.bottom - eh, e.right, e.bottom));
    const CRect m = fMessageView->GetFrame();
    fMessageView->SetFrame(CRect(m.left, m.top, m.right, e.bottom - eh - 6));
  }
}

void CMessageAlert::BeforeUnrealize() {
  DeletePane(fCheckBox);
  for (size_t i : {size_t{3}, size_t{2}, size_t{1}, size_t{0}}) {
    // The slots hold the button interface, so the pane behind it has to be found before it can be
    // deleted. The slot is cleared first, so a lookup during the deletion cannot return a dying
    // button.
    CPane* button = fButtons[i] ? dynamic_cast<CPane*>(fButtons[i]->GetButtonView()) : nullptr;
    fButtons[i] = nullptr;
    DeletePane(button);
  }
  DeletePane(fPromptField);
  DeletePane(fExplanationView);
  DeletePane(fMessageView);
}

// Typing comes first when there is a prompt, then the default button. A default identifier that
// matches no existing button falls through to the general search.
CView* CMessageAlert::GetFirstTabStop() {
  if (fPromptField) return fPromptField;
  if (CWindowButton* button = FindButtonByID(fDefaultID)) return button->GetButtonView();
  return FindFirstTabStop();
}

void CMessageAlert::Draw(const CDrawArea& area) {
  CAlert::Draw(area);
  if (fIcon == 0) return;
  // Any nonzero icon number other than 2, 3 or 4 shows the information icon.
  const uint32_t stock = fIcon == 2   ? platform::kIdiQuestion
                         : fIcon == 3 ? platform::kIdiWarning
                         : fIcon == 4 ? platform::kIdiError
                                      : platform::kIdiInformation;
  const platform::IconHandle icon = platform::HandleCast<platform::HandleKind::kIcon>(
      platform::LoadImage(nullptr, platform::NumericResourceKey(stock), platform::ImageType::kIcon,
                          0, 0, platform::kLrDefaultSize | platform::kLrShared));
  if (!icon) return;
  // The size is the colour bitmap's, or half the mask's height without one.
  int32_t width = 0, height = 0;
  platform::IconInfo info;
  if (platform::GetIconInfo(icon, info)) {
    platform::BitmapDesc desc;
    if (info.color && platform::GetObject(info.color, desc)) {
      width = desc.width;
      height = desc.height;
    } else if (info.mask && platform::GetObject(info.mask, desc)) {
      width = desc.width;
      // An icon without a colour bitmap stacks its two masks in one bitmap, so a 32 by 64 mask
      // stands for a 32 by 32 icon.
      height = desc.height / 2;
    }
    // GetIconInfo hands out bitmap copies that the caller owns; without these deletes each redraw
    // would leak them.
    if (info.color) (void)platform::DeleteObject(info.color);
    if (info.mask) (void)platform::DeleteObject(info.mask);
  }
  const CRect frame = GetFrame();
  (void)platform::DrawIconEx(PrepareDC(), frame.left + 26, frame.top + 26, icon, width, height, 0,
                             {}, platform::kDiNormal);
  (void)platform::DestroyIcon(icon);
}

CWindowButton* CMessageAlert::GetCancelButton() const {
  if (CWindowButton* button = CAlert::GetCancelButton()) return button;
  if (!fCancelID.IsNone() && !fButtonIDs[1].IsNone() && fButtonIDs[1] != fDefaultID)
    return fButtons[1];
  return nullptr;
}

bool CMessageAlert::DoCommand(CCommandMessage* message) {
  const CObjID kind = message->GetKind();
  for (size_t i = 0; i < 4; ++i) {
    // The check for an empty identifier keeps unused slots from matching a command that carries
    // none.
    if (!fButtonIDs[i].IsNone() && fButtonIDs[i] == kind) {
      fResult = fButtonIDs[i];
      // Marks the alert done so that the modal run ends; PositionAndShow then returns fResult.
      SetDone(true);
      return true;
    }
  }
  return CAlert::DoCommand(message);
}

bool CMessageAlert::DoValue(CValueMessage* message) {
  const auto& ids = FrameworkIDs();
  if (message->GetKind() == ids.fAlertPrompt) {
    if (fPromptField) fPromptText = AlertControlFactory().GetFieldText(fPromptField);
    return true;
  }
  if (message->GetKind() == ids.fAlertDNSA) {
    if (auto* value = dynamic_cast<CValMsg<EButtonValue>*>(message)) {
      // A message that reports no change leaves the flag alone. Any new value other than kOn
      // counts as unticked.
      if (value->GetNewValue() != value->GetPreviousValue())
        fDontShowAgain = value->GetNewValue() == EButtonValue::kOn;
    }
    return true;
  }
  return CMessenger::DoValue(message);
}

bool CMessageAlert::DoMenu(CMenuMessage* message) {
  // The Edit menu is enabled only while a prompt field exists, as nothing else in the alert takes
  // typed text.
  if (fPromptField && message->GetKind() == FrameworkIDs().fMenuEdit) {
    message->EnableItem();
    return true;
  }
  return CMessenger::DoMenu(message);
}

}  // namespace Ormund
