/*
 * Puts push buttons and check boxes on native button windows. Creation goes through
 * CreateNativeButton, which makes the window and then gives it its label, place and state. A press
 * comes in as a native notification or through SimulateClick, and both end in the virtual Click: a
 * push button sends a command up, a check box toggles and sends a value change. The check state is
 * kept in the native control, so it can be neither set nor read before that exists. The builders
 * at the end work out missing layout sizes with the same font and label rules as the panes.
 */
#include "ormund/panes/native/CSystemButton.h"

#include <algorithm>

#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/drawing/text/CFontMetrics.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/windows/alerts/AlertControls.h"
#include "ormund/windows/builders/CQelLayoutRecord.h"
#include "ormund/windows/builders/LayoutReaders.h"
#include "ormund/windows/desktop/CDesktopPort.h"
#include "ormund/windows/messages/CKeyboardMessage.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/program/CProcess.h"
#include "ormund/windows/window/CWindow.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/widgets/button.h"
#include "platform/ui/windows.h"

namespace Ormund {

namespace {

// Or-ed into the caller's options by both constructors, so a layout that leaves these out still
// gets them.
constexpr uint32_t kButtonOptions = kView_Target | kView_Bullseye | kView_TabStop;
// One line, ampersand prefixes processed.
constexpr uint32_t kLabelFlags = 0x21;
// Without the notify style a native button sends no focus notification, and HandleNotification
// could not make the pane the target. The visible style is left out on purpose of order: the
// window stays hidden until SyncNativeState shows it.
constexpr uint32_t kBaseStyle =
    platform::kWsChild | platform::kWsClipSiblings | platform::kBsNotify | platform::kBsMultiLine;

// A count rather than a flag, so that suppressions can overlap: after two suppressions and one
// release it is 1 and the space bar is still held back.
int32_t gSpaceSuppression = 0;

// Falls back from the given font to the UI font and then to a default one. The last is static
// because a reference is returned and must outlive the call.
const CFontSpec& ButtonFont(const CFontSpec* font) {
  if (font) return *font;
  static const CFontSpec kNone;
  CDrawTools* tools = CDrawTools::Instance(true);
  const CFontSpec* ui = tools ? tools->GetUIFont() : nullptr;
  return ui ? *ui : kNone;
}

// Without a current process the answer is a default-constructed set of modifiers.
CModifierKeys CurrentModifiers() {
  const CProcess* process = CProcess::Current();
  return process ? process->GetCurrentModifiers() : CModifierKeys();
}

// External leading is part of the height, so an ascent of 12, a descent of 3 and a leading of 1
// give 16.
int32_t ButtonLineHeight(CSystemPort& port, const CFontSpec& font) {
  const CFontMetrics m(port, font);
  return m.fAscent + m.fDescent + m.fExternalLeading;
}

// Localize changes the string in place, so it works on a copy and the caller's text stays as it
// was.
CString ButtonLocalized(const CString& text) {
  CString copy(text);
  copy.Localize();
  return copy;
}

}  // namespace

void SuppressSpaceClicks() { ++gSpaceSuppression; }
// Stops at zero. Were a surplus release to leave -1, the test for zero in OnKey would fail and the
// space bar would stay blocked.
void ReleaseSpaceClicks() { gSpaceSuppression = std::max(0, gSpaceSuppression - 1); }
int32_t ZoomPaneHoverCount() { return gSpaceSuppression; }

const CFontSpec& ButtonFontOrUI(const CFontSpec* font) { return ButtonFont(font); }

int32_t CheckGlyphWidth() { return alert_controls::CheckMarkWidth(alert_controls::DisplayScale()); }
int32_t CheckGlyphHeight() {
  return alert_controls::CheckMarkHeight(alert_controls::DisplayScale());
}

// ---- CSystemButton ----

CSystemButton::CSystemButton(CView* parent, const CQelBuildContext& context, const CFontSpec& font,
                             EButtonKind kind)
    : CSystemControl(CPaneParent(parent), context, ReadViewFrameAttributes(context, parent),
                     CRect(), ReadViewOptionsAttribute(context, 0) | kButtonOptions,
                     ReadViewBindingAttribute(context, 0), ReadViewIdAttribute(context), font),
      CButtonControl(kind) {}

// No native window is made at this level. The derived constructors do that in their bodies, once
// their own members that choose the style are set.
CSystemButton::CSystemButton(CView* parent, const CRect& frame, uint32_t options, uint32_t binding,
                             CObjID id, const CFontSpec& font, EButtonKind kind)
    : CSystemControl(CPaneParent(parent), frame, CRect(), options | kButtonOptions, binding, id,
                     font),
      CButtonControl(kind) {}

// The order matters: SetText and SyncNativeState do nothing to a native control that does not
// exist yet, and showing comes last so that the label and place are settled first. False means the
// pane's window has no handle yet; a refusal by the system throws instead.
bool CSystemButton::CreateNativeButton(uint32_t kindStyle, const CString& label) {
  if (!CreateNativeWindow(platform::kButtonClass, kBaseStyle | kindStyle, 0)) return false;
  SetText(label);
  FollowPane();
  SyncNativeState();
  return true;
}

// The mnemonic is taken from the localised text, since a translation may mark another letter. The
// shortcut key is set even while there is no native control to show the label.
void CSystemButton::SetText(const CString& label) {
  const CString shown = ButtonLocalized(label);
  SetShortcutKey(shown.GetMnemonic());
  CSystemControl::SetText(shown);
}

bool CSystemButton::HandleNotification(uint32_t code) {
  if (code == platform::kBnClicked) {
    Click(CurrentModifiers(), CurrentEventTime());
    return true;
  }
  // Taking the target is a side effect here: the notification still counts as unhandled, and a
  // refusal to become the target is ignored.
  if (code == platform::kBnSetFocus) (void)BecomeTarget(true);
  return false;
}

platform::LResult CSystemButton::OnLeftButtonDoubleClick(const NativeMessage& m) {
  // Each click of a double click presses the button.
  if (!fNative) return 0;
  // The second press is sent again as a plain button-down, so it takes the same way through the
  // window procedure as the first.
  return platform::SendMessageW(fNative, platform::kWmLButtonDown, m.wParam, m.lParam);
}

platform::LResult CSystemButton::OnKey(const NativeMessage& m) {
  const CKeyboardMessage message(m.message, m.wParam, m.lParam, false);
  // Virtual key 0x20 is the space bar. While the count is above zero the key takes the base
  // class's path like other keys and does not reach the native button from here.
  if (gSpaceSuppression == 0 && message.GetKeyStroke().GetVirtualKey() == 0x20) {
    const LResult answer = CallNativeProcedure(m);
    ResetKeyRepeat();
    return answer;
  }
  return CSystemControl::OnKey(m);
}

// Used by shortcuts and by PressButton. True means that Click ran, not that somebody handled its
// message.
bool CSystemButton::SimulateClick() {
  if (!IsVisible() || !IsActive() || !IsViewEnabled()) return false;
  // The pane has to become the target before the click. If that is refused, the click is dropped
  // and nothing is sent. A pane that is already the target skips the attempt.
  if (CMessenger::IsEnabledAndActive() && !IsCurrentTarget() &&
      !BecomeTarget(SuppressesSurrenders()))
    return false;
  Click(CurrentModifiers(), CurrentEventTime());
  return true;
}

// Of a group of radio buttons only the one that is on stops the Tab key, so the group counts as
// one stop. This class's own GetValue answers off, so a radio kind must override it to be
// reachable.
bool CSystemButton::IsTabStop() const {
  if (IsRadioKind() && GetValue() != EButtonValue::kOn) return false;
  return CSystemControl::IsTabStop();
}

// Must keep the same radio rule as IsTabStop, or the two would disagree about a button that is
// off.
bool CSystemButton::CanTakeTabFocus() const {
  if (IsRadioKind() && GetValue() != EButtonValue::kOn) return false;
  return CSystemControl::CanTakeTabFocus();
}

// The label is read back from the native control, so this is useful only after creation. The
// desktop port stands in when the pane has no port, and is declared outside the choice so that the
// reference stays valid while measuring.
int32_t CSystemButton::MeasureLabel() const {
  CDesktopPort desktop;
  CSystemPort& port = GetPort() ? *GetPort() : desktop;
  return port.MeasureText(GetNativeText(), GetControlFont(), kLabelFlags);
}

int32_t CSystemButton::FontLineHeight() const {
  CDesktopPort desktop;
  CSystemPort& port = GetPort() ? *GetPort() : desktop;
  return ButtonLineHeight(port, GetControlFont());
}

// ---- CPushButton ----

CPushButton::CPushButton(CView* parent, const CQelBuildContext& context)
    : CSystemButton(parent, context,
                    ButtonFont(ReadFontAttribute(context, "push_button_font", nullptr)),
                    EButtonKind::kPushButton),
      fDefault(ReadDefaultButtonAttribute(context, false)),
      fCancel(ReadCancelButtonAttribute(context, false)) {
  // Has to run here and not in the base constructor, because the native style depends on fDefault.
  Create(ReadButtonLabelAttribute(context, CString()));
}

CPushButton::CPushButton(CView* parent, const CRect& frame, uint32_t options, uint32_t binding,
                         CObjID id, const CFontSpec& font, const CString& label, bool isDefault,
                         bool isCancel)
    : CSystemButton(parent, frame, options, binding, id, font, EButtonKind::kPushButton),
      fDefault(isDefault),
      fCancel(isCancel) {
  Create(label);
}

// The base destructor can no longer reach this class's override, so the call is made here;
// otherwise the window would keep a destroyed button in its list.
CPushButton::~CPushButton() { TearDown(); }

void CPushButton::Create(const CString& label) {
  if (!CreateNativeButton(fDefault ? platform::kBsDefPushButton : platform::kBsPushButton, label))
    return;
  // Records the style just used, since ShowAsDefault compares against it to skip needless changes.
  fShownAsDefault = fDefault;
  if (CWindow* window = GetWindow()) {
    // Reached only with a native control in place, so a button whose creation returned false is
    // not listed.
    window->AddButton(this);
    fRegistered = true;
  }
}

void CPushButton::TearDown() {
  if (fRegistered) {
    // Cleared before the removal, so a second TearDown, such as the destructor's after an explicit
    // one, does not remove the button twice.
    fRegistered = false;
    if (CWindow* window = GetWindow()) window->RemoveButton(this);
  }
  CSystemButton::TearDown();
}

void CPushButton::OnJoinedWindow(CWindow& window) {
  CSystemButton::OnJoinedWindow(window);
  // The flag survives a move between windows and tells that the button was listed before. During
  // creation it is still false, and Create does the listing.
  if (fRegistered) window.AddButton(this);
}

// Leaves the choice to the window and changes no flag here; SetDesignatedDefault sets the flag and
// ShowDefaultMark the look.
void CPushButton::MakeDefaultButton() {
  if (CWindow* window = GetWindow()) window->MarkDefaultButton(this);
}

void CPushButton::MakeCancelButton() {
  if (CWindow* window = GetWindow()) window->MarkCancelButton(this);
}

// Changes the look alone. fDefault stays as it is, so a button can show the default mark without
// being the designated default.
void CPushButton::ShowAsDefault(bool on) {
  if (on == fShownAsDefault || !fNative) return;
  fShownAsDefault = on;
  // The message replaces the button styles as a whole, so notify and multi-line must be given
  // again or they would be lost. The last argument asks for a redraw only when the pane is
  // visible.
  const uint32_t style = platform::kBsNotify | platform::kBsMultiLine |
                         (on ? platform::kBsDefPushButton : platform::kBsPushButton);
  (void)platform::SendMessageW(fNative, platform::kBmSetStyle, style, IsVisible() ? 1 : 0);
}

void CPushButton::Click(CModifierKeys modifiers, double time) {
  // The message lives on the stack and is gone when this method returns.
  CCommandMessage command(this, modifiers, time, GetID());
  (void)PassCommandUp(&command);  // nobody handling it is no failure
}

CPoint CPushButton::GetPreferredSize() const {
  if (!GetWindow()) return CPoint();
  // Fixed padding around the label: a label 54 wide with a line height of 16 gives 80 by 24. These
  // numbers match the builder's default pads and should change together with them.
  return CPoint(26 + MeasureLabel(), 8 + FontLineHeight());
}

CPoint CPushButton::GetBestSize() const {
  const CPoint p = GetPreferredSize();
  // A label 30 wide prefers 56 and is raised to 80; one 100 wide keeps its 126.
  return CPoint(std::max(p.x, 80), p.y);
}

// ---- CCheckButton ----

CCheckButton::CCheckButton(CView* parent, const CQelBuildContext& context)
    : CSystemButton(parent, context, ButtonFont(ReadControlFontAttribute(context)),
                    EButtonKind::kCheckButton),
      fTriState(ReadTriStateAttribute(context, false)) {
  // A layout value outside 0 to 2 is pulled to the nearer end before the cast, so 7 becomes 2 and
  // -1 becomes 0.
  Create(ReadButtonLabelAttribute(context, CString()),
         static_cast<EButtonValue>(std::clamp(ReadButtonValueAttribute(context, 0), 0, 2)));
}

CCheckButton::CCheckButton(CView* parent, const CRect& frame, uint32_t options, uint32_t binding,
                           CObjID id, const CFontSpec& font, const CString& label,
                           EButtonValue value, bool triState)
    : CSystemButton(parent, frame, options, binding, id, font, EButtonKind::kCheckButton),
      fTriState(triState) {
  Create(label, value);
}

void CCheckButton::Create(const CString& label, EButtonValue value) {
  // Not the automatic styles: only Click changes the check.
  if (CreateNativeButton(fTriState ? platform::kBs3State : platform::kBsCheckBox, label))
    SetValue(value);
}

// An answer other than checked or indeterminate counts as off.
EButtonValue CSystemButton::GetNativeCheck() const {
  if (!fNative) return EButtonValue::kOff;
  switch (platform::SendMessageW(fNative, platform::kBmGetCheck, 0, 0)) {
    case platform::kBstChecked:
      return EButtonValue::kOn;
    case platform::kBstIndeterminate:
      return EButtonValue::kNeutral;
    default:
      return EButtonValue::kOff;
  }
}

// Without a native control the value is dropped, not kept for later, which is why Create sets it
// after the window is made.
void CSystemButton::SetNativeCheck(EButtonValue value) {
  if (!fNative) return;
  const uint32_t check = value == EButtonValue::kOn        ? platform::kBstChecked
                         : value == EButtonValue::kNeutral ? platform::kBstIndeterminate
                                                           : platform::kBstUnchecked;
  (void)platform::SendMessageW(fNative, platform::kBmSetCheck, check, 0);
}

CPoint CSystemButton::GetCheckGlyphSize() const {
  if (!GetWindow()) return CPoint();
  // The height is the glyph's alone and takes no account of the font. A glyph 16 wide and a label
  // of 60 give a width of 76.
  return CPoint(CheckGlyphWidth() + MeasureLabel(), CheckGlyphHeight());
}

EButtonValue CCheckButton::GetValue() const { return GetNativeCheck(); }

void CCheckButton::SetValue(EButtonValue value) { SetNativeCheck(value); }

void CCheckButton::Click(CModifierKeys modifiers, double time) {
  // Read before Toggle, because the native control holds the only copy and Toggle overwrites it.
  const EButtonValue old = GetValue();
  Toggle();
  // Repaints first, so the new check is on screen before a handler that may take long runs.
  UpdateNow();
  CValMsg<EButtonValue> message(this, modifiers, time, GetID(), 2, GetValue(), old, old);
  (void)PassValueUp(&message);
}

platform::LResult CCheckButton::OnKey(const NativeMessage& m) {
  const CKeyboardMessage message(m.message, m.wParam, m.lParam, false);
  const uint32_t c = message.GetKeyStroke().GetCharacter();
  // These characters go straight to the native control unless Control is down. Other keys, the
  // space bar among them, go on to CSystemButton::OnKey.
  if (!message.GetModifiers().IsControlDown() && (c == '+' || c == '-' || c == '=')) {
    const LResult answer = CallNativeProcedure(m);
    ResetKeyRepeat();
    return answer;
  }
  return CSystemButton::OnKey(m);
}

CPoint CCheckButton::GetPreferredSize() const { return GetCheckGlyphSize(); }

// ---- Builders ----

namespace {
CPaneBuilder<CSystemButton> gSystemButtonBuilder;
CPaneBuilder<CPushButton> gPushButtonBuilder;
CPaneBuilder<CCheckButton> gCheckButtonBuilder;
}  // namespace

CPaneBuilder<CSystemButton>& GetSystemButtonBuilder() { return gSystemButtonBuilder; }
CPaneBuilder<CPushButton>& GetPushButtonBuilder() { return gPushButtonBuilder; }
CPaneBuilder<CCheckButton>& GetCheckButtonBuilder() { return gCheckButtonBuilder; }

// Sizes given in the layout are kept. Missing ones need a port to measure with; without one they
// stay marked as not given. They are filled in before the base class's adjustments run, so those
// see the result.
void CPaneBuilder<CPushButton>::AdjustProperties(CView* root, CQelBuildContext& context) {
  CQelLayoutRecord& r = context.GetLayoutRecord();
  CSystemPort* port = root ? root->GetPort() : nullptr;
  const bool widthMissing = r.width == kLayoutSizeNotGiven;
  const bool heightMissing = r.height == kLayoutSizeNotGiven;
  if (port && (widthMissing || heightMissing)) {
    const CFontSpec& font = ButtonFont(ReadFontAttribute(context, "push_button_font", nullptr));
    // The sum is made in 64 bits, so a huge pad from a layout cannot wrap around before it is
    // brought into range. With the default pad, a label of 54 gives 26 + 54 = 80.
    if (widthMissing)
      r.width = SaturatedLayoutValue(
          int64_t(ReadPadWidthAttribute(context, 26)) +
          port->MeasureText(ButtonLocalized(ReadButtonLabelAttribute(context, CString())), font,
                            kLabelFlags));
    if (heightMissing)
      r.height = SaturatedLayoutValue(int64_t(ReadPadHeightAttribute(context, 8)) +
                                      ButtonLineHeight(*port, font));
  }
  CPaneBuilder<CSystemButton>::AdjustProperties(root, context);
}

CView* CPaneBuilder<CPushButton>::CreatePane(CView* parent, const CQelBuildContext& context) {
  return new CPushButton(parent, context);
}

void AdjustCheckGlyphButtonSize(CView* root, CQelBuildContext& context) {
  CQelLayoutRecord& r = context.GetLayoutRecord();
  CSystemPort* port = root ? root->GetPort() : nullptr;
  // Only the width needs a port, for the label. A glyph of 16, a label of 60 and a pad of 4 give
  // 80.
  if (port && r.width == kLayoutSizeNotGiven) {
    const CFontSpec& font = ButtonFont(ReadControlFontAttribute(context));
    r.width = SaturatedLayoutValue(
        int64_t(CheckGlyphWidth()) +
        port->MeasureText(ButtonLocalized(ReadButtonLabelAttribute(context, CString())), font,
                          kLabelFlags) +
        ReadPadWidthAttribute(context, 0));
  }
  // Needs no port, since the glyph's height comes from the display scale, so it is filled in even
  // when the width could not be.
  if (r.height == kLayoutSizeNotGiven)
    r.height =
        SaturatedLayoutValue(int64_t(CheckGlyphHeight()) + ReadPadHeightAttribute(context, 0));
}

void CPaneBuilder<CCheckButton>::AdjustProperties(CView* root, CQelBuildContext& context) {
  AdjustCheckGlyphButtonSize(root, context);
  CPaneBuilder<CSystemButton>::AdjustProperties(root, context);
}

CView* CPaneBuilder<CCheckButton>::CreatePane(CView* parent, const CQelBuildContext& context) {
  return new CCheckButton(parent, context);
}

}  // namespace Ormund
