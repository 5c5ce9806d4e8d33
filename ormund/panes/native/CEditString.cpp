/*
 * Wraps a native edit control as a pane: the control holds the text, selection and undo state,
 * while the pane keeps option flags, grow limits and the validator. A key enters at OnKey, which
 * leaves reserved keys to the base class, offers the others to HandleEditKey and hands what
 * remains to the native procedure. The control's change notification then returns through
 * HandleNotification, which resizes the pane and reports the typing. Edit focus needs the pane to
 * be target, and losing it runs Commit. fEditFlags holds both the options and the in-progress
 * marks that silence program text and nested commits. Construction sets white space, alignment and
 * grow limits before Initialise, which creates the control from them.
 */
#include "ormund/panes/native/CEditString.h"

#include <algorithm>

#include "ormund/core/CAlertHost.h"
#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/drawing/text/CFontMetrics.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/drawing/tools/CInk.h"
#include "ormund/panes/native/TextCommands.h"
#include "ormund/windows/builders/CQelLayoutRecord.h"
#include "ormund/windows/builders/LayoutReaders.h"
#include "ormund/windows/cursors/CCursor.h"
#include "ormund/windows/desktop/CDesktopPort.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/keys/CKeyCommand.h"
#include "ormund/windows/messages/CKeyboardMessage.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/messages/CMouseEvent.h"
#include "ormund/windows/messages/ValueChange.h"
#include "ormund/windows/program/CProcess.h"
#include "ormund/windows/window/CWindow.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/input.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/widgets/edit.h"
#include "platform/ui/windows.h"

namespace Ormund {

namespace {

// All three constructors OR these in, so neither a layout node nor a caller can leave them out.
constexpr uint32_t kForcedOptions = kView_TabStop | kView_InvalidOnActivate;
constexpr uint32_t kCfText = 1;
// Framework key codes of the edit shortcuts.
constexpr uint32_t kKeyA = 10, kKeyC = 12, kKeyV = 31, kKeyX = 33;
using platform::kVkDown, platform::kVkLeft, platform::kVkRight, platform::kVkUp;
using platform::kVkF2, platform::kVkF3, platform::kVkF4, platform::kVkOem4, platform::kVkTab;

// The platform answers in milliseconds and the timer is given seconds: 530 becomes 0.53. The floor
// of 1 keeps the interval above zero when the platform reports 0.
double CaretBlinkSeconds() { return std::max(1u, platform::GetCaretBlinkTime()) / 1000.0; }

// Falls back from the given font to the theme's UI font and then to a default font. The default is
// static because a reference is returned and must outlive the call.
const CFontSpec& FontOrUI(const CFontSpec* font) {
  if (font) return *font;
  static const CFontSpec kNone;
  const CFontSpec* ui =
      CDrawTools::Instance(true) ? CDrawTools::Instance(true)->GetUIFont() : nullptr;
  return ui ? *ui : kNone;
}

int32_t LineHeightOf(CSystemPort& port, const CFontSpec& font) {
  const CFontMetrics m(port, font);
  return m.fAscent + m.fDescent + m.fExternalLeading;
}

// Each edge pulled inside the container.
CRect ClampedInto(CRect r, const CRect& p) {
  // The upper bound is raised to at least the lower one because std::clamp needs an ordered range,
  // and an inverted container would break that. In a container from 0 to 100, edges 90 and 140
  // become 90 and 100.
  r.left = std::clamp(r.left, p.left, std::max(p.left, p.right));
  r.right = std::clamp(r.right, p.left, std::max(p.left, p.right));
  r.top = std::clamp(r.top, p.top, std::max(p.top, p.bottom));
  r.bottom = std::clamp(r.bottom, p.top, std::max(p.top, p.bottom));
  return r;
}

// Restores the flags it guards however the scope ends.
class FlagScope {
 public:
  // Remembers only the guarded bits as they were on entry, not the whole flag word.
  FlagScope(uint32_t& flags, uint32_t set) : fFlags(flags), fMask(set), fSaved(flags & set) {
    fFlags |= set;
  }
  // Puts back just the masked bits, so other flags changed inside the scope keep their new values.
  // A bit that was already set on entry stays set, which lets scopes nest: a SetText made during
  // Commit does not end the commit's quiet state.
  ~FlagScope() { fFlags = (fFlags & ~fMask) | fSaved; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  uint32_t& fFlags;
  uint32_t fMask;
  uint32_t fSaved;
};

bool IsKind(const CKeyboardMessage& m, CObjID kind) { return m.GetKind() == kind; }

}  // namespace

// ---- Construction ----

CEditString::CEditString(CView* parent, const CQelBuildContext& context)
    : CSystemControl(CPaneParent(parent), context, ReadViewFrameAttributes(context, parent),
                     CRect(), ReadViewOptionsAttribute(context, 0) | kForcedOptions,
                     ReadViewBindingAttribute(context, 0), ReadViewIdAttribute(context),
                     FontOrUI(ReadTextFontAttribute(context))),
      CTimer(CaretBlinkSeconds(), nullptr),
      fWhiteSpace(ReadWhiteSpaceAttribute(context, CRect(1, 1, 1, 1))),
      fAlignment(ReadTextAlignXAttribute(context, 0)),
      fMaxCharacters(ReadMaxCharactersAttribute(context, 0)) {
  // Must come before Initialise, whose last step sizes the pane from these limits.
  SetGrowLimitsQuietly(context);
  Initialise(ReadTextOptionsAttribute(context, 0));
}

CEditString::CEditString(CPaneParent parent, const CQelBuildContext& context, const CRect& frame,
                         const CRect& whiteSpace, uint32_t options, uint32_t binding, CObjID id,
                         uint32_t textOptions, const CFontSpec& font, int32_t alignment,
                         int32_t maxCharacters)
    : CSystemControl(parent, context, frame, CRect(), options | kForcedOptions, binding, id, font),
      CTimer(CaretBlinkSeconds(), nullptr),
      fWhiteSpace(whiteSpace),
      fAlignment(alignment),
      fMaxCharacters(maxCharacters) {
  SetGrowLimitsQuietly(context);
  Initialise(textOptions);
}

CEditString::CEditString(CPaneParent parent, const CRect& frame, const CRect& whiteSpace,
                         uint32_t options, uint32_t binding, CObjID id, uint32_t textOptions,
                         const CFontSpec& font, int32_t alignment, int32_t maxCharacters,
                         const CEditGrowLimits& grow)
    : CSystemControl(parent, frame, CRect(), options | kForcedOptions, binding, id, font),
      CTimer(CaretBlinkSeconds(), nullptr),
      fWhiteSpace(whiteSpace),
      fAlignment(alignment),
      fMaxCharacters(maxCharacters) {
  // Limits are raised into order rather than refused: a minimum width of 200 with a maximum of 128
  // gives 200 for both.
  fGrow.anchor = grow.anchor;
  fGrow.minWidth = std::max(grow.minWidth, 3);
  fGrow.maxWidth = std::max(grow.maxWidth, fGrow.minWidth);
  fGrow.minLines = std::max(grow.minLines, 1);
  fGrow.maxLines = std::max(grow.maxLines, fGrow.minLines);
  Initialise(textOptions);
}

// Inside a destructor the virtual call resolves to this class's TearDown, so an override in a
// derived class does not run from here.
CEditString::~CEditString() { TearDown(); }

// Applies the same ordering rules as SetGrowLimits but does not resize, because the native control
// does not exist yet.
void CEditString::SetGrowLimitsQuietly(const CQelBuildContext& context) {
  fGrow.anchor = ReadGrowAnchorAttribute(context, kPos_TopLeft);
  fGrow.minWidth = std::max(ReadMinGrowWidthAttribute(context, 3), 3);
  fGrow.maxWidth = std::max(ReadMaxGrowWidthAttribute(context, 128), fGrow.minWidth);
  fGrow.minLines = std::max(ReadMinGrowLinesAttribute(context, 1), 1);
  fGrow.maxLines = std::max(ReadMaxGrowLinesAttribute(context, 3), fGrow.minLines);
}

// Translates the layout's kEdit_ bits into the pane's own flags, whose values differ:
// kEdit_MultiLine is 0x1 while kEditMultiLine is 0x2.
void CEditString::Initialise(uint32_t textOptions) {
  struct Option {
    uint32_t option, flag;
  };
  static constexpr Option kOptions[] = {
      {kEdit_MultiLine, kEditMultiLine},     {kEdit_AutoGrow, kEditAutoGrow},
      {kEdit_ReadOnly, kEditReadOnly},       {kEdit_Password, kEditPassword},
      {kEdit_CanScroll, kEditScrollBar},     {kEdit_ReturnIsEnter, kEditReturnIsEnter},
      {kEdit_IgnoreFKeys, kEditIgnoreFKeys}, {kEdit_NoRangeAlert, kEditNoRangeAlert},
  };
  // Plain assignment starts the word afresh, with Tab and Escape left to the framework until
  // ReserveTab or ReserveEscape says otherwise.
  fEditFlags = kEditReserveTab | kEditReserveEscape;
  for (const Option& o : kOptions)
    if (textOptions & o.option) fEditFlags |= o.flag;
  // The frame option is stated in the negative, so it cannot go through the table: a field is
  // framed unless the layout opts out.
  if (!(textOptions & kEdit_NoFrame)) fEditFlags |= kEditFramed;
  CreateNativeEdit();
}

void CEditString::CreateNativeEdit() {
  // A framed field adds 2 on each side for the client edge, so the default white space of 1
  // becomes 3. The widened value is stored in fWhiteSpace and used by AutoGrow, so running this
  // method twice would add the edge twice.
  if (IsFramed()) {
    auto framed = [](int32_t side) { return SaturatedLayoutValue(int64_t(side) + 2); };
    fWhiteSpace = CRect(framed(fWhiteSpace.left), framed(fWhiteSpace.top),
                        framed(fWhiteSpace.right), framed(fWhiteSpace.bottom));
  }
  uint32_t style = platform::kWsChild | platform::kWsClipSiblings;
  const uint32_t exStyle = IsFramed() ? platform::kWsExClientEdge : 0;
  if (IsMultiLine()) {
    style |= platform::kEsMultiLine | platform::kEsAutoVScroll;
    if (fEditFlags & kEditScrollBar) style |= platform::kWsVScroll;
  } else {
    style |= platform::kEsAutoHScroll;
  }
  // Values other than 2 and 3 add no style bit, which leaves the text left-aligned.
  if (fAlignment == 2) style |= platform::kEsCenter;
  if (fAlignment == 3) style |= platform::kEsRight;
  if (IsReadOnly()) style |= platform::kEsReadOnly;
  if (fEditFlags & kEditPassword) style |= platform::kEsPassword;
  if (!CreateNativeWindow(platform::kEditClass, style, exStyle)) return;

  (void)platform::SendMessageW(fNative, platform::kEmSetMargins,
                               platform::kEcLeftMargin | platform::kEcRightMargin,
                               platform::MakeLParam(1, 1));
  const CRect b = GetBounds();
  // Keeps one unit free at the left and right: bounds 100 wide give a text area from 1 to 99. Only
  // multi-line edit controls act on this message; single-line ones rely on the margins set above.
  platform::Rect format{1, 0, b.Width() - 1, b.Height()};
  (void)platform::SendMessageW(fNative, platform::kEmSetRect, 0,
                               reinterpret_cast<platform::LParam>(&format));
  FollowPane();
  SyncNativeState();
  // Comes last because it needs the native control and may change the frame.
  AutoGrow();
}

// The caret timer is stopped before the base class dismantles the pane.
void CEditString::TearDown() {
  (void)Stop();
  CSystemControl::TearDown();
}

// ---- Text ----

CString CEditString::GetText() const { return GetNativeText(); }

// Replaces the text on behalf of the program. The comparison comes after localizing, so it is the
// final text that decides whether anything changes; equal text leaves the caret and the undo state
// alone.
void CEditString::SetText(const CString& text, bool localize) {
  if (!fNative) return;
  CString copy(text);
  if (localize) copy.Localize();
  if (copy == GetText()) return;
  // The control may send its change notification while the text is being set. kEditSettingText
  // makes OnTextChanged return early, and kEditCommitting makes a nested Commit return at once.
  FlagScope quiet(fEditFlags, kEditSettingText | kEditCommitting);
  (void)platform::SetWindowTextW(fNative, copy.ToWideString());
  // A multi-line edit control sends no change notification for text set this way, so the resize
  // has to be asked for here.
  AutoGrow();
}

int32_t CEditString::GetTextLength() const { return GetText().GetCharacterCount(); }

// Typing replaces the selection, so selected characters do not count against the limit. With a
// limit of 10 and 10 characters present, selecting 3 leaves 7 and there is room; with no selection
// 10 is not below 10 and there is none. A limit of zero or less means no limit.
bool CEditString::HasRoomForInput() const {
  if (fMaxCharacters <= 0) return true;
  int32_t start = 0, end = 0;
  GetSelection(start, end);
  const int32_t left = std::max(0, GetTextLength() - std::max(0, end - start));
  return left < fMaxCharacters;
}

bool CEditString::HasSelection() const {
  int32_t start = 0, end = 0;
  GetSelection(start, end);
  return start < end;
}

// Takes the positions through pointers because the message's return value packs them into 16 bits
// each. Without a native control both come back as 0, which reads as an empty selection.
void CEditString::GetSelection(int32_t& start, int32_t& end) const {
  uint32_t from = 0, to = 0;
  if (fNative)
    (void)platform::SendMessageW(fNative, platform::kEmGetSel,
                                 reinterpret_cast<platform::WParam>(&from),
                                 reinterpret_cast<platform::LParam>(&to));
  start = static_cast<int32_t>(from);
  end = static_cast<int32_t>(to);
}

void CEditString::SetSelection(int32_t start, int32_t end) {
  if (fNative)
    (void)platform::SendMessageW(fNative, platform::kEmSetSel, static_cast<platform::WParam>(start),
                                 static_cast<platform::LParam>(end));
}

// For an edit control, a start of 0 with an end of -1 selects the whole text.
void CEditString::SelectAll() { SetSelection(0, -1); }

// The native count includes lines made by word wrap, so it depends on the control's width as well
// as on the text.
int32_t CEditString::GetLineCount() const {
  if (!IsMultiLine() || !fNative) return 1;
  return std::max<int32_t>(
      1, static_cast<int32_t>(platform::SendMessageW(fNative, platform::kEmGetLineCount, 0, 0)));
}

// ---- Options ----

void CEditString::SetEditFlag(uint32_t flag, bool on) {
  // Changes the pane's flags only; no message goes to the native control.
  fEditFlags = on ? fEditFlags | flag : fEditFlags & ~flag;
}

void CEditString::SetAutoGrow(bool on) {
  SetEditFlag(kEditAutoGrow, on);
  AutoGrow();
}

// Orders the limits as at construction, then resizes at once if the field grows automatically. A
// maximum of 50 lines with a minimum of 80 becomes 80.
void CEditString::SetGrowLimits(const CEditGrowLimits& limits) {
  fGrow.anchor = limits.anchor;
  fGrow.minWidth = std::max(limits.minWidth, 3);
  fGrow.maxWidth = std::max(limits.maxWidth, fGrow.minWidth);
  fGrow.minLines = std::max(limits.minLines, 1);
  fGrow.maxLines = std::max(limits.maxLines, fGrow.minLines);
  AutoGrow();
}

// The field stores the data without interpreting or owning it, and hands it back on each validated
// commit. Whatever it refers to must stay valid until the validator is replaced or cleared, or the
// field is gone.
void CEditString::SetValidator(CEditValidator validator, uintptr_t data) {
  fValidator = validator;
  fValidatorData = data;
}

// ---- Edit operations ----

bool CEditString::CanUndo() const {
  // A writable field offers Undo while its native control can undo.
  return fNative && !IsReadOnly() &&
         platform::SendMessageW(fNative, platform::kEmCanUndo, 0, 0) != 0;
}

// Windows converts between its clipboard text formats, so asking for plain text also finds Unicode
// text.
bool CEditString::CanPaste() const {
  return !IsReadOnly() && platform::IsClipboardFormatAvailable(kCfText);
}

void CEditString::Undo() {
  if (fNative && platform::SendMessageW(fNative, platform::kEmCanUndo, 0, 0) != 0)
    (void)platform::SendMessageW(fNative, platform::kEmUndo, 0, 0);
}

// Acts through the control, whose change notification then brings the resize and the typed
// message. Without a selection nothing is sent, so the clipboard keeps its contents.
void CEditString::Cut() {
  if (fNative && !IsReadOnly() && HasSelection())
    (void)platform::SendMessageW(fNative, platform::kWmCut, 0, 0);
}

void CEditString::Copy() {
  if (fNative && HasSelection()) (void)platform::SendMessageW(fNative, platform::kWmCopy, 0, 0);
}

void CEditString::Paste() {
  if (fNative && !IsReadOnly()) (void)platform::SendMessageW(fNative, platform::kWmPaste, 0, 0);
}

void CEditString::Clear() {
  if (fNative && !IsReadOnly() && HasSelection())
    (void)platform::SendMessageW(fNative, platform::kWmClear, 0, 0);
}

// ---- Edit focus, change and commit ----

void CEditString::SetEditFocused(bool on) {
  // Losing the target, being disabled and being deactivated can follow one another, and each asks
  // for focus to go. This test lets only the first of them commit.
  if (on == IsEditFocused()) return;
  // The flag changes before the hooks run, so a repeated call made from inside a validator or a
  // supervisor finds the new state and returns.
  SetEditFlag(kEditFocused, on);
  if (on) {
    (void)Start();
    OnEditFocusGained();
  } else {
    (void)Stop();
    OnEditFocusLost();
  }
}

void CEditString::OnEditFocusGained() {
  // Supervisors recognise the field by its ID, so a field without one reports nothing.
  if (GetID().IsNone()) return;
  CValueMessage message(this, GetID(), kValueEditBegan);
  (void)PassValueUp(&message);
}

// The answer is dropped: a refused text does not keep the focus in the field.
void CEditString::OnEditFocusLost() { (void)Commit(); }

void CEditString::OnTextChanged() {
  if ((fEditFlags & kEditSettingText) || GetID().IsNone()) return;
  CValueMessage message(this, GetID(), kValueTyped);
  (void)PassValueUp(&message);
}

bool CEditString::Commit() {
  // A validator that shows an alert can take the focus away, which leads back here. The nested
  // call reports success without validating or reporting a second time.
  if (fEditFlags & kEditCommitting) return true;
  // Also marks the text as being set, so a validator or supervisor may rewrite it without a
  // kValueTyped message going out.
  FlagScope busy(fEditFlags, kEditSettingText | kEditCommitting);
  bool accepted = true;
  if (fValidator) {
    const CProcess* process = CProcess::Current();
    // An alert is permitted only while the process is active and the field is visible, enabled and
    // active. Otherwise the validator still decides but is told not to interact.
    const bool interactive =
        process && process->IsActive() && IsVisible() && IsViewEnabled() && IsActive();
    accepted = fValidator(*this, fValidatorData, interactive);
  }
  // Supervisors hear that editing ended only when the text was accepted; without a validator that
  // is the normal outcome.
  if (accepted && !GetID().IsNone()) {
    CValueMessage message(this, GetID(), kValueEditEnded);
    (void)PassValueUp(&message);
  }
  return accepted;
}

// False, including for a field without an ID, makes HandleEditKey pass the key on to the base
// class.
bool CEditString::SendEnterCommand() {
  if (GetID().IsNone()) return false;
  CCommandMessage command(this, GetID());
  return PassCommandUp(&command);
}

// ---- Keys ----

bool CEditString::IsReservedKey(const CKeyboardMessage& message) const {
  const CFrameworkIDs& ids = FrameworkIDs();
  const CKeyStroke& key = message.GetKeyStroke();
  // Arrows are judged on key-down because they produce no character. Enter, Return and Escape are
  // judged on the character, and Tab on both.
  if (IsKind(message, ids.fKeyDown)) {
    const uint32_t vk = key.GetVirtualKey();
    // Tab navigation acts on the key going down, so a reserved Tab's
    // key-down is the framework's too.
    return ((fEditFlags & kEditReserveTab) && vk == kVkTab) ||
           ((fEditFlags & kEditReserveHorizontal) && (vk == kVkLeft || vk == kVkRight)) ||
           ((fEditFlags & kEditReserveVertical) && (vk == kVkUp || vk == kVkDown));
  }
  if (!IsKind(message, ids.fKeyChar)) return false;
  const uint32_t c = key.GetCharacter(), vk = key.GetVirtualKey();
  // Ctrl+C also yields character 3, and Ctrl with the left bracket key yields 27. The virtual key
  // tells these from Enter and Escape, so copying still works while Enter is reserved.
  return ((fEditFlags & kEditReserveTab) && c == 9) ||
         ((fEditFlags & kEditReserveEnter) && c == 3 && vk != 'C') ||
         ((fEditFlags & kEditReserveReturn) && c == 13) ||
         ((fEditFlags & kEditReserveEscape) && c == 27 && vk != kVkOem4) ||
         ((fEditFlags & kEditCharacterFilter) && !AcceptsCharacter(message));
}

// Accepts any character message here; a derived field overrides it to narrow the input. With
// kEditCharacterFilter on, a refused character counts as reserved, before the shortcuts are tried;
// with it off, OnKey asks only after them.
bool CEditString::AcceptsCharacter(const CKeyboardMessage& message) const {
  return IsKind(message, FrameworkIDs().fKeyChar);
}

bool CEditString::HandleEditKey(const CKeyboardMessage& message, bool& passOn) {
  const CFrameworkIDs& ids = FrameworkIDs();
  const CModifierKeys control(kModControl | kModCommand);
  if (message.MatchesKeyCommand(kKeyX, control, true)) {
    Cut();
    return true;
  }
  if (message.MatchesKeyCommand(kKeyC, control, true)) {
    Copy();
    return true;
  }
  if (message.MatchesKeyCommand(kKeyV, control, true)) {
    // The key is consumed even when there is nothing to paste, so the native control does not see
    // it.
    if (CanPaste()) Paste();
    return true;
  }
  if (message.MatchesKeyCommand(kKeyA, control, true)) {
    SelectAll();
    return true;
  }
  const CKeyStroke& key = message.GetKeyStroke();
  if (IsKind(message, ids.fKeyDown)) {
    if (fEditFlags & kEditIgnoreFKeys) return false;
    switch (key.GetVirtualKey()) {
      case kVkF2:
        Cut();
        return true;
      case kVkF3:
        Copy();
        return true;
      case kVkF4:
        if (CanPaste()) Paste();
        return true;
      default:
        return false;
    }
  }
  if (!IsKind(message, ids.fKeyChar)) return false;
  const uint32_t c = key.GetCharacter();
  const bool enter = c == 3 && key.GetVirtualKey() != 'C';
  // Return commits a single-line field. In a multi-line field it goes on to the control as a line
  // break, unless kEditReturnIsEnter is set.
  const bool commitsReturn = c == 13 && (!IsMultiLine() || (fEditFlags & kEditReturnIsEnter));
  if (!enter && !commitsReturn) return false;
  // A refused commit still consumes the key.
  if (Commit() && !SendEnterCommand()) passOn = true;
  // OnKey tests passOn before the consumed result, so an accepted commit whose command nobody
  // handled still reaches the base class.
  return true;
}

platform::LResult CEditString::OnKey(const NativeMessage& m) {
  const CKeyboardMessage message(m.message, m.wParam, m.lParam, false);
  // Reserved keys are sorted out first, before the shortcuts, the character check or the length
  // limit can touch them.
  if (!IsEditFocused() || IsReservedKey(message)) return CSystemControl::OnKey(m);
  bool passOn = false;
  bool consumed = HandleEditKey(message, passOn);
  if (!consumed && !passOn) {
    const CKeyStroke& key = message.GetKeyStroke();
    // Ctrl with a left or right arrow stays with the native control, which moves by words; other
    // Ctrl combinations not already handled go up.
    if (message.GetModifiers().IsControlDown() && !key.IsHorizontalArrow()) {
      passOn = true;  // menu shortcuts
    } else if (IsKind(message, FrameworkIDs().fKeyChar)) {
      const uint32_t c = key.GetCharacter();
      if (!AcceptsCharacter(message)) {
        passOn = true;
      } else if (c >= 32 && c != 127 && !HasRoomForInput()) {
        // Characters below 32 and 127 skip the length check, so Backspace, which is 8, still works
        // in a full field. Marking the key consumed keeps the native procedure from inserting it.
        WarningBeep();
        consumed = true;
      }
    }
  }
  if (passOn) return CSystemControl::OnKey(m);
  LResult answer = 0;
  if (!consumed) answer = CallNativeProcedure(m);
  ResetKeyRepeat();
  return answer;
}

bool CEditString::HandleNotification(uint32_t code) {
  // A click gives the native control the focus directly, and this brings the framework's target
  // into line with it.
  if (code == platform::kEnSetFocus) {
    (void)BecomeTarget(true);
  } else if (code == platform::kEnChange) {
    // Resizing comes first, so supervisors told of the change find the pane at its new size.
    AutoGrow();
    OnTextChanged();
  }
  return false;
}

// ---- Commands ----

bool CEditString::DoCommand(CCommandMessage* message) {
  if (!message || !IsEditFocused()) return CSystemControl::DoCommand(message);
  const CFrameworkIDs& ids = FrameworkIDs();
  const CObjID kind = message->GetKind();
  auto is = [&](const CCommandID& c) { return kind == CCommandMessage::KindOf(c); };
  // When the field has nothing to undo, the command is not claimed here and can go on to the base
  // class.
  if (is(ids.fUndo) && CanUndo()) {
    Undo();
    return true;
  }
  return DoTextCommand(*this, kind) || CSystemControl::DoCommand(message);
}

bool CEditString::DoMenu(CMenuMessage* message) {
  if (!message || !IsEditFocused()) return CSystemControl::DoMenu(message);
  const CFrameworkIDs& ids = FrameworkIDs();
  const CObjID kind = message->GetKind();
  auto is = [&](const CCommandID& c) { return kind == CCommandMessage::KindOf(c); };
  const bool writableSelection = !IsReadOnly() && HasSelection();
  if (kind == ids.fMenuEdit || is(ids.fSelectAll)) {
    message->SetItemEnabled(true);
  } else if (is(ids.fUndo)) {
    if (!CanUndo()) return CSystemControl::DoMenu(message);
    message->SetItemEnabled(true);
  } else if (is(ids.fRedo)) {
    // The field offers no redo. While it can undo, it claims the item and shows it disabled;
    // otherwise the base class decides.
    if (!CanUndo()) return CSystemControl::DoMenu(message);
    message->SetItemEnabled(false);
  } else if (is(ids.fCut) || is(ids.fClear)) {
    message->SetItemEnabled(writableSelection);
  } else if (is(ids.fCopy)) {
    message->SetItemEnabled(HasSelection());
  } else if (is(ids.fPaste)) {
    message->SetItemEnabled(CanPaste());
  } else {
    return CSystemControl::DoMenu(message);
  }
  return true;
}

// ---- Target and state ----

void CEditString::OnBecameTarget() {
  CSystemControl::OnBecameTarget();
  // A pane that becomes target while inactive gets its edit focus later, from OnViewActivated.
  if (!IsActive()) return;
  SetEditFocused(true);
  OnActivatedByKey();
}

void CEditString::OnStoppedBeingTarget() {
  // Ends editing before the base class reacts, so the commit runs first.
  SetEditFocused(false);
  CSystemControl::OnStoppedBeingTarget();
}

void CEditString::OnViewEnabled() {
  CSystemControl::OnViewEnabled();
  // Enabling and activating may come in either order, so each handler checks the other condition
  // as well as the target. Neither selects the text, unlike becoming target, so the selection is
  // left alone.
  if (IsActive() && IsCurrentTarget()) SetEditFocused(true);
}

void CEditString::OnViewDisabled() {
  SetEditFocused(false);
  CSystemControl::OnViewDisabled();
}

void CEditString::OnViewActivated() {
  CSystemControl::OnViewActivated();
  if (IsViewEnabled() && IsCurrentTarget()) SetEditFocused(true);
}

void CEditString::OnViewDeactivated() {
  SetEditFocused(false);
  CSystemControl::OnViewDeactivated();
}

// ---- Look ----

void CEditString::GetBackgroundInk(CInk& ink, CPoint* patternOffset) const {
  // Leaves ink untouched when there are no drawing tools or no window ink, so the caller must pass
  // in a usable default.
  if (CDrawTools* tools = CDrawTools::Instance(true))
    if (const CInk* window = tools->GetWindowInk()) ink = *window;
  if (patternOffset) *patternOffset = CPoint();
}

void CEditString::AdjustCursor(const CMouseEvent& event) {
  // Treats the rightmost 16 units as the scroll bar: with a right edge of 200, the arrow shows
  // from x = 184.
  const bool overScrollBar =
      (fEditFlags & kEditScrollBar) && event.GetPoint().x >= GetBounds().right - 16;
  CSystemCursor* cursor = (!IsViewEnabled() || !IsActive() || overScrollBar)
                              ? GetArrowCursor()
                              : GetSystemCursor(25002);
  if (cursor) cursor->Set();
}

// ---- Sizes ----

int32_t CEditString::LineHeight() const {
  CDesktopPort desktop;
  // A pane without a port of its own measures on the desktop port, which lives until the method
  // returns.
  CSystemPort& port = GetPort() ? *GetPort() : desktop;
  return LineHeightOf(port, GetControlFont());
}

int32_t CEditString::MeasureRun(const CString& text) const {
  CDesktopPort desktop;
  CSystemPort& port = GetPort() ? *GetPort() : desktop;
  return port.MeasureText(text, GetControlFont(), 0);
}

// Room for two digits on one line. Framed, with "00" 14 wide and a line height of 16, this gives 6
// + 14 + 2 = 22 by 16 + 6 = 22. Without a window the size is empty.
CPoint CEditString::GetPreferredSize() const {
  if (!GetWindow()) return CPoint();
  const int32_t a = IsFramed() ? 6 : 2;
  return CPoint(a + MeasureRun(CString("00")) + 2, LineHeight() + a);
}

CPoint CEditString::GetBestSize() const {
  if (!GetWindow()) return CPoint();
  const int32_t a = IsFramed() ? 6 : 2;
  return CPoint(a + MeasureRun(GetText()) + 2, LineHeight() + a);
}

// Sets the width first and then, for multi-line fields, the height, each around the anchor and
// within the superview.
void CEditString::AutoGrow() {
  const int32_t minW = std::max(fGrow.minWidth, 3) + (IsMultiLine() ? 4 : 0);
  const int32_t maxW = std::max(fGrow.maxWidth, minW);
  const int32_t minL = std::max(fGrow.minLines, 1);
  const int32_t maxL = std::max(fGrow.maxLines, minL);
  if (!fNative || !IsAutoGrow()) return;
  FlagScope growing(fEditFlags, kEditGrowing);

  const CString text = GetText();
  const int32_t least = IsFramed() ? 6 : 2;
  // The floor of 6 equals the default framed white space of 3 on each side, and 2 the unframed
  // one, so smaller layout values cannot squeeze the text.
  const int32_t h = std::max(fWhiteSpace.left + fWhiteSpace.right, least);
  const int32_t v = std::max(fWhiteSpace.top + fWhiteSpace.bottom, least);
  const CView* super = GetSuperView();
  // Without a superview the limits are practically open, yet the width between them, 0x7FFFFFFE,
  // still fits in 32 bits.
  const CRect parent =
      super ? super->GetBounds() : CRect(-0x3FFFFFFF, -0x3FFFFFFF, 0x3FFFFFFF, 0x3FFFFFFF);

  int32_t textWidth = minW;
  if (!text.IsEmpty()) {
    if (IsMultiLine()) {
      CDesktopPort desktop;
      CSystemPort& port = GetPort() ? *GetPort() : desktop;
      // Measures the text wrapped at the maximum width.
      textWidth = port.MeasureTextBox(text, GetControlFont(), maxW, kTextWordBreak).x + 4;
    } else {
      textWidth = MeasureRun(text) + 4;
    }
  }
  // A run of 100 measures 104 with its allowance; within limits 3 to 128 and with 6 of white
  // space, w is 110, and a scroll bar makes it 127.
  int32_t w = std::clamp(textWidth, minW, maxW) + h;
  if (fEditFlags & kEditScrollBar) w += 17;

  CRect frame = CView::GetFrame();
  if (w != frame.Width()) {
    switch (fGrow.anchor) {
      case kPos_TopCenter:
      case kPos_Center:
      case kPos_BottomCenter:
        // Keeps the centre in place: a frame from 10 to 110 growing to 120 gets 10 + 50 - 60 = 0
        // as its left edge and 120 as its right, still centred on 60.
        frame.left = frame.left + frame.Width() / 2 - w / 2;
        frame.right = frame.left + w;
        break;
      case kPos_TopRight:
      case kPos_CenterRight:
      case kPos_BottomRight:
        frame.left = frame.right - w;
        break;
      default:
        frame.right = frame.left + w;
        break;
    }
    frame.MoveInside(parent);
    // Clamping follows the move, so it cuts only edges that still lie outside the superview.
    SetFrame(ClampedInto(frame, parent));
    // Done only when the whole text fits; a longer text must stay scrolled to where the user is
    // typing. The selection is saved around the jump and put back.
    if (!IsMultiLine() && textWidth <= maxW) {
      // The native control scrolls its text back to the start.
      int32_t start = 0, end = 0;
      GetSelection(start, end);
      SetSelection(0, 0);
      SetSelection(start, end);
    }
  }
  if (!IsMultiLine()) return;
  // Counted after the width is set, because a new width can wrap the text into a different number
  // of lines.
  const int32_t lines = std::clamp(
      static_cast<int32_t>(platform::SendMessageW(fNative, platform::kEmGetLineCount, 0, 0)), minL,
      maxL);
  const int32_t hh = lines * LineHeight() + v;
  // Read again because the width step may have moved or trimmed the frame.
  frame = CView::GetFrame();
  if (hh == frame.Height()) return;
  switch (fGrow.anchor) {
    case kPos_CenterLeft:
    case kPos_Center:
    case kPos_CenterRight:
      frame.top = frame.top + frame.Height() / 2 - hh / 2;
      frame.bottom = frame.top + hh;
      break;
    case kPos_BottomLeft:
    case kPos_BottomCenter:
    case kPos_BottomRight:
      frame.top = frame.bottom - hh;
      break;
    default:
      frame.bottom = frame.top + hh;
      break;
  }
  frame.MoveInside(parent);
  SetFrame(ClampedInto(frame, parent));
}

// ---- Builder ----

namespace {
CPaneBuilder<CEditString> gEditStringBuilder;
}  // namespace

CPaneBuilder<CEditString>& GetEditStringBuilder() { return gEditStringBuilder; }

void CPaneBuilder<CEditString>::AdjustProperties(CView* root, CQelBuildContext& context) {
  CQelLayoutRecord& r = context.GetLayoutRecord();
  CSystemPort* port = root ? root->GetPort() : nullptr;
  const bool widthMissing = r.width == kLayoutSizeNotGiven;
  const bool heightMissing = r.height == kLayoutSizeNotGiven;
  // Text cannot be measured without a port, so the missing sizes then stay marked as not given for
  // the base builder.
  if (port && (widthMissing || heightMissing)) {
    const uint32_t options = ReadTextOptionsAttribute(context, 0);
    const CRect white = ReadWhiteSpaceAttribute(context, CRect(1, 1, 1, 1));
    const CFontSpec& font = FontOrUI(ReadTextFontAttribute(context));
    const int32_t f = (options & kEdit_NoFrame) ? 0 : 2;
    const CFontMetrics metrics(*port, font);
    if (widthMissing) {
      const int64_t zero = port->MeasureText(CString("0"), font, 0);
      // The width is the largest of the given text width, one zero, the digits asked for and the
      // characters at the font's widest. With a zero 7 wide and 10 digits that is 70; the frame
      // adds 4, default white space 2 and the margins 2, giving 78 before padding. The 64-bit sums
      // are saturated only at the end.
      int64_t w = std::max<int64_t>(ReadTextWidthAttribute(context, 0), zero);
      if (const int32_t digits = ReadTextDigitsAttribute(context, 0); digits > 0)
        w = std::max(w, digits * zero);
      if (const int32_t chars = ReadTextCharactersAttribute(context, 0); chars > 0)
        w = std::max(w, chars * int64_t(metrics.fMaxCharWidth));
      r.width = SaturatedLayoutValue(w + f + f + white.left + white.right + 2 +
                                     ReadPadWidthAttribute(context, 0));
    }
    if (heightMissing) {
      // At least one line is allowed for: 3 lines of 16 give 48, plus 4 for the frame and 2 of
      // default white space, 54 before padding.
      const int64_t lines = std::max(ReadTextLinesAttribute(context, 1), 1);
      const int64_t line = metrics.fAscent + metrics.fDescent + metrics.fExternalLeading;
      r.height = SaturatedLayoutValue(lines * line + f + f + white.top + white.bottom +
                                      ReadPadHeightAttribute(context, 0));
    }
  }
  // The base builder runs last, so it sees the sizes filled in above.
  CPaneBuilder<CSystemControl>::AdjustProperties(root, context);
}

CView* CPaneBuilder<CEditString>::CreatePane(CView* parent, const CQelBuildContext& context) {
  return new CEditString(parent, context);
}

}  // namespace Ormund
