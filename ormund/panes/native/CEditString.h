// The framework's text-entry field over a native edit control. The native
// control types, selects, scrolls and does the clipboard work; the pane
// decides which keys belong to the framework (Tab, Escape, optionally
// Return and the arrows), limits the length, commits through an optional
// validator, reports editing to its supervisors, serves the Edit menu and
// can grow with its text around an anchor. Numeric fields and the sheet's
// in-place editor build on it.
#pragma once

#include <cstdint>

#include "ormund/core/CString.h"
#include "ormund/panes/native/CSystemControl.h"
#include "ormund/windows/events/CTimer.h"

namespace Ormund {

class CEditString;
class CKeyboardMessage;

// Edit flags.
inline constexpr uint32_t kEditFocused = 0x1;
inline constexpr uint32_t kEditMultiLine = 0x2;
inline constexpr uint32_t kEditAutoGrow = 0x4;
inline constexpr uint32_t kEditFramed = 0x8;
inline constexpr uint32_t kEditReadOnly = 0x10;
inline constexpr uint32_t kEditPassword = 0x20;
inline constexpr uint32_t kEditScrollBar = 0x40;
inline constexpr uint32_t kEditReturnIsEnter = 0x80;
inline constexpr uint32_t kEditIgnoreFKeys = 0x100;
inline constexpr uint32_t kEditReserveTab = 0x200;
inline constexpr uint32_t kEditReserveEnter = 0x400;
inline constexpr uint32_t kEditReserveReturn = 0x800;
inline constexpr uint32_t kEditReserveEscape = 0x1000;
inline constexpr uint32_t kEditReserveHorizontal = 0x2000;
inline constexpr uint32_t kEditReserveVertical = 0x4000;
inline constexpr uint32_t kEditCharacterFilter = 0x8000;
inline constexpr uint32_t kEditSettingText = 0x10000;
inline constexpr uint32_t kEditCommitting = 0x20000;
inline constexpr uint32_t kEditGrowing = 0x40000;
inline constexpr uint32_t kEditNoRangeAlert = 0x80000;

// "text_options" (the layout's kEdit_ constants).
inline constexpr uint32_t kEdit_NoOptions = 0;
inline constexpr uint32_t kEdit_MultiLine = 0x1;
inline constexpr uint32_t kEdit_AutoGrow = 0x2;
inline constexpr uint32_t kEdit_NoFrame = 0x4;
inline constexpr uint32_t kEdit_ReadOnly = 0x8;
inline constexpr uint32_t kEdit_Password = 0x10;
inline constexpr uint32_t kEdit_CanScroll = 0x20;
inline constexpr uint32_t kEdit_ReturnIsEnter = 0x40;
inline constexpr uint32_t kEdit_IgnoreFKeys = 0x80;
inline constexpr uint32_t kEdit_NoRangeAlert = 0x100;

// "grow_anchor": the point of the frame that stays when the field grows.
inline constexpr int32_t kPos_TopLeft = 0;
inline constexpr int32_t kPos_TopCenter = 1;
inline constexpr int32_t kPos_TopRight = 2;
inline constexpr int32_t kPos_CenterLeft = 3;
inline constexpr int32_t kPos_Center = 4;
inline constexpr int32_t kPos_CenterRight = 5;
inline constexpr int32_t kPos_BottomLeft = 6;
inline constexpr int32_t kPos_BottomCenter = 7;
inline constexpr int32_t kPos_BottomRight = 8;

// Decides whether a commit is accepted; interactive says it may show an
// alert. The data is the caller's, pointer-sized.
using CEditValidator = bool (*)(CEditString& field, uintptr_t data, bool interactive);

// Where an auto-growing field may go.
struct CEditGrowLimits {
  int32_t anchor = kPos_TopLeft;
  int32_t minWidth = 3;
  int32_t maxWidth = 128;
  int32_t minLines = 1;
  int32_t maxLines = 3;
};

class CEditString : public CSystemControl, public CTimer {
 public:
  // From a layout node.
  CEditString(CView* parent, const CQelBuildContext& context);
  // Given values; the grow anchor and limits come from the layout node.
  CEditString(CPaneParent parent, const CQelBuildContext& context, const CRect& frame,
              const CRect& whiteSpace, uint32_t options, uint32_t binding, CObjID id,
              uint32_t textOptions, const CFontSpec& font, int32_t alignment,
              int32_t maxCharacters);
  // Given values, no layout node.
  CEditString(CPaneParent parent, const CRect& frame, const CRect& whiteSpace, uint32_t options,
              uint32_t binding, CObjID id, uint32_t textOptions, const CFontSpec& font,
              int32_t alignment, int32_t maxCharacters,
              const CEditGrowLimits& grow = CEditGrowLimits());
  ~CEditString() override;

  [[nodiscard]] uint32_t GetEditFlags() const { return fEditFlags; }
  [[nodiscard]] const CRect& GetWhiteSpace() const { return fWhiteSpace; }
  [[nodiscard]] int32_t GetAlignment() const { return fAlignment; }
  [[nodiscard]] int32_t GetMaxCharacters() const { return fMaxCharacters; }
  [[nodiscard]] const CEditGrowLimits& GetGrowLimits() const { return fGrow; }
  [[nodiscard]] bool IsMultiLine() const { return fEditFlags & kEditMultiLine; }
  [[nodiscard]] bool IsFramed() const { return fEditFlags & kEditFramed; }
  [[nodiscard]] bool IsReadOnly() const { return fEditFlags & kEditReadOnly; }

  // ---- Slots ----
  [[nodiscard]] virtual bool IsEditFocused() const { return fEditFlags & kEditFocused; }
  virtual void SetEditFocused(bool on);
  [[nodiscard]] virtual CString GetText() const;
  // A program's text: never a change message, never a commit; the same
  // text again does nothing.
  virtual void SetText(const CString& text, bool localize);
  [[nodiscard]] virtual int32_t GetTextLength() const;
  [[nodiscard]] virtual bool HasRoomForInput() const;
  [[nodiscard]] virtual bool HasSelection() const;
  virtual void GetSelection(int32_t& start, int32_t& end) const;
  virtual void SetSelection(int32_t start, int32_t end);
  void SelectAll() override;
  [[nodiscard]] virtual int32_t GetLineCount() const;
  [[nodiscard]] virtual bool IsAutoGrow() const { return fEditFlags & kEditAutoGrow; }
  virtual void SetAutoGrow(bool on);
  virtual void SetGrowLimits(const CEditGrowLimits& limits);
  virtual void SetValidator(CEditValidator validator, uintptr_t data);
  virtual void ClearValidator() { SetValidator(nullptr, 0); }
  virtual void SetReturnIsEnter(bool on) { SetEditFlag(kEditReturnIsEnter, on); }
  virtual void SetIgnoreFunctionKeys(bool on) { SetEditFlag(kEditIgnoreFKeys, on); }
  virtual void SetNoRangeAlert(bool on) { SetEditFlag(kEditNoRangeAlert, on); }
  virtual void ReserveTab(bool on) { SetEditFlag(kEditReserveTab, on); }
  virtual void ReserveEnter(bool on) { SetEditFlag(kEditReserveEnter, on); }
  virtual void ReserveReturn(bool on) { SetEditFlag(kEditReserveReturn, on); }
  virtual void ReserveEscape(bool on) { SetEditFlag(kEditReserveEscape, on); }
  virtual void ReserveHorizontalArrows(bool on) { SetEditFlag(kEditReserveHorizontal, on); }
  virtual void ReserveVerticalArrows(bool on) { SetEditFlag(kEditReserveVertical, on); }
  virtual void SetCharacterFilter(bool on) { SetEditFlag(kEditCharacterFilter, on); }
  virtual void OnEditOption(uint32_t) {}
  [[nodiscard]] virtual bool CanUndo() const;
  [[nodiscard]] virtual bool CanPaste() const;
  virtual void Undo();
  virtual void Cut();
  virtual void Copy();
  virtual void Paste();
  virtual void Clear();
  virtual void OnEditFocusGained();
  virtual void OnEditFocusLost();
  virtual void OnTextChanged();
  // Whether the text was accepted.
  virtual bool Commit();
  // Whether some messenger handled the field's command.
  virtual bool SendEnterCommand();
  [[nodiscard]] virtual bool IsReservedKey(const CKeyboardMessage& message) const;
  [[nodiscard]] virtual bool AcceptsCharacter(const CKeyboardMessage& message) const;
  // Whether the key was consumed; passOn asks for the window's handling.
  virtual bool HandleEditKey(const CKeyboardMessage& message, bool& passOn);

  // ---- CSystemControl, CView, CMessenger and CTimer ----
  void TearDown() override;
  bool HandleNotification(uint32_t code) override;
  LResult OnKey(const NativeMessage& m) override;
  void SetText(const CString& text) override { SetText(text, true); }
  void GetBackgroundInk(CInk& ink, CPoint* patternOffset) const override;
  void AdjustCursor(const CMouseEvent& event) override;
  bool PrimaryMouseDown(const CMouseButtonEvent&) override { return true; }
  [[nodiscard]] CPoint GetPreferredSize() const override;
  [[nodiscard]] CPoint GetBestSize() const;
  void OnViewEnabled() override;
  void OnViewDisabled() override;
  void OnViewActivated() override;
  void OnViewDeactivated() override;
  void OnBecameTarget() override;
  void OnActivatedByKey() override { SelectAll(); }
  void OnStoppedBeingTarget() override;
  bool DoCommand(CCommandMessage* message) override;
  bool DoMenu(CMenuMessage* message) override;
  // The caret-blink tick has nothing to do.
  void Fire(double, double) override {}

 protected:
  // Resizes the pane to its text within the grow limits.
  void AutoGrow();
  void SetEditFlag(uint32_t flag, bool on);

 private:
  void SetGrowLimitsQuietly(const CQelBuildContext& context);
  void Initialise(uint32_t textOptions);
  void CreateNativeEdit();
  [[nodiscard]] int32_t LineHeight() const;
  [[nodiscard]] int32_t MeasureRun(const CString& text) const;

  uint32_t fEditFlags = 0;
  CRect fWhiteSpace;
  int32_t fAlignment = 0;
  int32_t fMaxCharacters = 0;
  CEditGrowLimits fGrow;
  CEditValidator fValidator = nullptr;
  uintptr_t fValidatorData = 0;
};

// Registered as "CEditString": fills a missing width from text_width,
// text_digits and text_characters, a missing height from text_lines.
template <>
class CPaneBuilder<CEditString> : public CPaneBuilder<CSystemControl> {
 public:
  CPaneBuilder() : CPaneBuilder<CSystemControl>("CEditString") {}
  void AdjustProperties(CView* root, CQelBuildContext& context) override;
  CView* CreatePane(CView* parent, const CQelBuildContext& context) override;
};

CPaneBuilder<CEditString>& GetEditStringBuilder();

}  // namespace Ormund
