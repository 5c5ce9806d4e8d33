// Framework messages: small value objects built by senders on the stack and
// handed by pointer along the messenger chains. Commands, values, menu
// updates and scroll notices are here; keyboard messages have their own
// unit. A message that must outlive the call travels as a Clone.
#pragma once

#include <cstdint>

#include "ormund/core/CGeometry.h"
#include "ormund/core/CNumber.h"
#include "ormund/core/CObjID.h"
#include "ormund/core/CString.h"
#include "ormund/windows/keys/CKeyCommand.h"
#include "ormund/windows/keys/CModifierKeys.h"

namespace Ormund {

class CMessenger;
class CMenu;

// Seconds from the system tick count, as messages and events keep time.
double CurrentEventTime();

// A button's value: off, on, or the third state of a tri-state button.
enum class EButtonValue : int32_t { kOff = 0, kOn = 1, kNeutral = 2 };

inline constexpr uint32_t kMessagePosted = 0x1;

class CMessage {
 public:
  CMessage();
  explicit CMessage(CObjID kind);
  CMessage(CMessenger* sender, CObjID kind);
  CMessage(CModifierKeys modifiers, double time, CObjID kind);
  CMessage(CMessenger* sender, CModifierKeys modifiers, double time, CObjID kind);
  // Copies are never posted: only the queued clone is.
  CMessage(const CMessage& other);
  CMessage& operator=(const CMessage& other);
  virtual ~CMessage();

  [[nodiscard]] virtual CMessage* Clone() const = 0;

  CMessenger* GetSender() const { return fSender; }
  void SetSender(CMessenger* sender) { fSender = sender; }
  CModifierKeys GetModifiers() const { return fModifiers; }
  void SetModifiers(CModifierKeys modifiers) { fModifiers = modifiers; }
  double GetTime() const { return fTime; }
  CObjID GetKind() const { return fKind; }
  void SetKind(CObjID kind) { fKind = kind; }

  bool IsPosted() const { return fFlags & kMessagePosted; }
  void SetPosted(bool posted) {
    fFlags = posted ? (fFlags | kMessagePosted) : (fFlags & ~kMessagePosted);
  }
  // A dying messenger's queued messages must not point at it.
  void ForgetSender(const CMessenger* messenger) {
    if (fSender == messenger) fSender = nullptr;
  }

 private:
  CMessenger* fSender = nullptr;
  CModifierKeys fModifiers;
  double fTime = 0;
  CObjID fKind;
  uint32_t fFlags = 0;
};

class CCommandMessage : public CMessage {
 public:
  CCommandMessage() = default;
  explicit CCommandMessage(CObjID kind) : CMessage(kind) {}
  CCommandMessage(CMessenger* sender, CObjID kind) : CMessage(sender, kind) {}
  CCommandMessage(CModifierKeys modifiers, double time, CObjID kind)
      : CMessage(modifiers, time, kind) {}
  CCommandMessage(CMessenger* sender, CModifierKeys modifiers, double time, CObjID kind)
      : CMessage(sender, modifiers, time, kind) {}
  CCommandMessage(const CCommandMessage&) = default;
  CCommandMessage& operator=(const CCommandMessage&) = default;
  // Command identifiers are kinds too.
  static CObjID KindOf(CCommandID command) { return CObjID::FromNumber(command.GetNumber()); }

  [[nodiscard]] CMessage* Clone() const override { return new CCommandMessage(*this); }
};

// What messages ask of a menu item; the menus' item class implements it.
// The setters take the native menu and position so the entry changes at
// once.
class CMenuItemBase {
 public:
  virtual ~CMenuItemBase();
  virtual CObjID GetItemID() const = 0;
  virtual CMenu* GetItemMenu() const = 0;
  virtual bool IsItemEnabled() const = 0;
  virtual bool IsItemChecked() const = 0;
  virtual void SetItemEnabled(bool enabled, CMenu* menu, uint32_t position) = 0;
  virtual void SetItemChecked(bool checked, CMenu* menu, uint32_t position) = 0;
  virtual void SetItemText(const CString& text, CMenu* menu, uint32_t position) = 0;
  virtual CString GetItemText() const = 0;
  // No item class keeps a key command through these: they read the empty
  // command and change nothing.
  virtual CKeyCommand GetItemKeyCommand() const { return CKeyCommand(); }
  virtual void SetItemKeyCommand(const CKeyCommand&, CMenu*, uint32_t) {}
};

class CMenuCommand : public CCommandMessage {
 public:
  explicit CMenuCommand(CMenuItemBase* item);
  CMenuCommand(const CMenuCommand&) = default;
  CMenuCommand& operator=(const CMenuCommand&) = default;

  CMenuItemBase* GetItem() const { return fItem; }
  [[nodiscard]] CMessage* Clone() const override { return new CMenuCommand(*this); }

 private:
  CMenuItemBase* fItem;
};

class CValueMessage : public CMessage {
 public:
  CValueMessage() = default;
  CValueMessage(CMessenger* sender, CObjID kind, uint32_t value)
      : CMessage(sender, kind), fValue(value) {}
  CValueMessage(CMessenger* sender, CModifierKeys modifiers, double time, CObjID kind,
                uint32_t value)
      : CMessage(sender, modifiers, time, kind), fValue(value) {}
  CValueMessage(const CValueMessage&) = default;
  CValueMessage& operator=(const CValueMessage&) = default;

  uint32_t GetValue() const { return fValue; }
  void SetValue(uint32_t value) { fValue = value; }
  [[nodiscard]] CMessage* Clone() const override { return new CValueMessage(*this); }

 private:
  uint32_t fValue = 1;
};

// A typed value change: the new value, the one before this step and the
// one when the gesture began.
template <typename T>
class CValMsg : public CValueMessage {
 public:
  CValMsg(CMessenger* sender, CObjID kind, uint32_t value, T newValue, T previous, T start)
      : CValueMessage(sender, kind, value), fNew(newValue), fPrevious(previous), fStart(start) {}
  // A gesture's first message: the start value three times.
  CValMsg(CMessenger* sender, CObjID kind, uint32_t value, T all)
      : CValMsg(sender, kind, value, all, all, all) {}
  // With the keys and time of the input that caused the change.
  CValMsg(CMessenger* sender, CModifierKeys modifiers, double time, CObjID kind, uint32_t value,
          T newValue, T previous, T start)
      : CValueMessage(sender, modifiers, time, kind, value),
        fNew(newValue),
        fPrevious(previous),
        fStart(start) {}
  CValMsg(const CValMsg&) = default;
  CValMsg& operator=(const CValMsg&) = default;

  T GetNewValue() const { return fNew; }
  T GetPreviousValue() const { return fPrevious; }
  T GetStartValue() const { return fStart; }
  [[nodiscard]] CMessage* Clone() const override { return new CValMsg(*this); }

 private:
  T fNew;
  T fPrevious;
  T fStart;
};

extern template class CValMsg<CNumber>;
extern template class CValMsg<CObjID>;
extern template class CValMsg<uint32_t>;
extern template class CValMsg<EButtonValue>;

class CMenuMessage : public CMessage {
 public:
  CMenuMessage() = default;
  CMenuMessage(CObjID kind, CMenuItemBase* item, bool keysOnly)
      : CMessage(kind), fItem(item), fKeysOnly(keysOnly) {}
  CMenuMessage(CObjID kind, CMenuItemBase* item, CMenu* menu, uint32_t position, bool keysOnly)
      : CMessage(kind), fItem(item), fMenu(menu), fPosition(position), fKeysOnly(keysOnly) {}
  CMenuMessage(const CMenuMessage&) = default;
  CMenuMessage& operator=(const CMenuMessage&) = default;
  [[nodiscard]] CMessage* Clone() const override { return new CMenuMessage(*this); }

  CMenuItemBase* GetItem() const { return fItem; }
  CMenu* GetMenu() const { return fMenu; }
  uint32_t GetPosition() const { return fPosition; }
  bool IsKeysOnly() const { return fKeysOnly; }

  // Without an item: false, empty, and setters ignored.
  bool IsItemEnabled() const { return fItem && fItem->IsItemEnabled(); }
  bool IsItemChecked() const { return fItem && fItem->IsItemChecked(); }
  void SetItemEnabled(bool enabled);
  void SetItemChecked(bool checked);
  void SetItemText(const CString& text);
  void SetItemKeyCommand(const CKeyCommand& command);
  void EnableItem() { SetItemEnabled(true); }
  CString GetItemText() const;
  CKeyCommand GetItemKeyCommand() const;

 private:
  CMenuItemBase* fItem = nullptr;
  CMenu* fMenu = nullptr;
  uint32_t fPosition = 0;
  bool fKeysOnly = false;
};

// Sent by scroll panes up their chain; the four points mean what the
// sender says.
class CScrollMessage : public CMessage {
 public:
  CScrollMessage(CMessenger* sender, CObjID kind, CPoint a, CPoint b, CPoint c, CPoint d)
      : CMessage(sender, kind), fPoints{a, b, c, d} {}
  CScrollMessage(const CScrollMessage&) = default;
  CScrollMessage& operator=(const CScrollMessage&) = default;
  [[nodiscard]] CMessage* Clone() const override { return new CScrollMessage(*this); }

  CPoint GetPoint(int index) const { return fPoints[index & 3]; }

 private:
  CPoint fPoints[4];
};

}  // namespace Ormund
