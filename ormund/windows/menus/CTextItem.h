// Menu entries with a text: text items with their enabled, checked and
// label states, their defaults after an update and their key command;
// command items, which send their identifier as a command when chosen;
// and separator lines.
#pragma once

#include <cstdint>

#include "ormund/windows/keys/CKeyCommand.h"
#include "ormund/windows/menus/CMenuItem.h"

namespace Ormund {

class CMenu;

// The options word of text items and menus.
inline constexpr uint32_t kMenuNoUpdates = 0x1;
inline constexpr uint32_t kMenuNoDefaults = 0x2;
// An item built without this bit starts disabled. This is the starting state only;
// kMenuEnabledByDefault decides what updates fall back to.
inline constexpr uint32_t kMenuEnabled = 0x4;
inline constexpr uint32_t kMenuChecked = 0x8;
inline constexpr uint32_t kMenuEnabledByDefault = 0x10;
inline constexpr uint32_t kMenuCheckedByDefault = 0x20;
// Does not match the item flag of the same value, so it cannot be copied along with the six bits
// above.
inline constexpr uint32_t kMenuLiteralAmpersands = 0x40;

// A single entry whose whole state lies in fFlags, two texts and a key. The menu and position
// given to the setters name the native entry; when they are not given, the setters look it up.
class CTextItem : public CSoloItem {
 public:
  CTextItem(CObjID id, uint32_t options);
  CTextItem(const CString& text, CObjID id, uint32_t options);
  CTextItem(CGroupItem* parent, const CString& text, CObjID id, uint32_t options);
  CTextItem(const CString& text, const CKeyCommand& key, CObjID id, uint32_t options);
  CTextItem(CGroupItem* parent, const CString& text, const CKeyCommand& key, CObjID id,
            uint32_t options);

  uint32_t InsertNative(CMenu* menu, uint32_t position) override;
  bool IsEnabled() const override { return fFlags & kEnabled; }
  void SetEnabled(bool on, CMenu* menu, uint32_t position) override;
  bool IsChecked() const override { return fFlags & kChecked; }
  void SetChecked(bool on, CMenu* menu, uint32_t position) override;
  CString GetText() const override { return fShownText; }
  void SetText(const CString& text, CMenu* menu, uint32_t position) override;
  uint32_t UpdateDefault(CMenu* menu, uint32_t position) override;
  uint32_t UpdateItem(CMessenger* target, CMenu* menu, uint32_t position, bool keysOnly,
                      bool skip) override;
  bool HandleKeyCommand(CKeyboardMessage* message) override;

  // Answers whether UpdateItem asks the target at all. When false, UpdateItem leaves the item
  // untouched, defaults included, while UpdateDefault still works.
  virtual bool TakesUpdates() const { return !(fFlags & kNoUpdates); }
  // When false, the item keeps its last enabled, checked and text state through updates unless a
  // handler changes it.
  virtual bool AppliesDefaults() const { return !(fFlags & kNoDefaults); }
  // The menu and position are not used here; they let an override decide by where the entry lies.
  virtual bool IsEnabledByDefault(CMenu*, uint32_t) const { return fFlags & kEnabledDefault; }
  virtual bool IsCheckedByDefault(CMenu*, uint32_t) const { return fFlags & kCheckedDefault; }
  // The flag has the opposite sense, so turning updates on clears the bit.
  virtual void SetTakesUpdates(bool on) { SetFlag(kNoUpdates, !on); }
  virtual void SetAppliesDefaults(bool on) { SetFlag(kNoDefaults, !on); }
  // Changes only what later updates fall back to, not the current state.
  virtual void SetEnabledByDefault(bool on) { SetFlag(kEnabledDefault, on); }
  virtual void SetCheckedByDefault(bool on) { SetFlag(kCheckedDefault, on); }
  virtual CKeyCommand GetShortcut() const { return fKey; }
  virtual void SetShortcut(const CKeyCommand& key, CMenu* menu, uint32_t position);
  virtual CString GetBaseText() const { return fBaseText; }
  virtual void SetBaseText(const CString& text);

  // The native entry's label: text, tab and key command; '&' doubled when
  // shown literally.
  CString Label() const;
  uint32_t GetItemFlags() const { return fFlags; }

  static constexpr uint32_t kNoUpdates = 0x1;
  static constexpr uint32_t kNoDefaults = 0x2;
  static constexpr uint32_t kEnabled = 0x4;
  static constexpr uint32_t kChecked = 0x8;
  static constexpr uint32_t kEnabledDefault = 0x10;
  static constexpr uint32_t kCheckedDefault = 0x20;
  // This mark and the next two record that a setter was called since UpdateItem last cleared them.
  // They say nothing about the value: an item can be marked and disabled.
  static constexpr uint32_t kEnabledSet = 0x40;
  static constexpr uint32_t kCheckedSet = 0x80;
  static constexpr uint32_t kTextSet = 0x100;
  static constexpr uint32_t kKeySet = 0x200;
  static constexpr uint32_t kLiteralAmpersands = 0x400;

 private:
  void SetFlag(uint32_t flag, bool on) { fFlags = on ? (fFlags | flag) : (fFlags & ~flag); }

  // Holds options, current state and setter marks together, so changes must go bit by bit, as
  // SetFlag does.
  uint32_t fFlags;
  // The localized text that updates restore when no handler sets another.
  CString fBaseText;
  // The text now on display, without key or escaping, which Label adds. It must stay declared
  // after fBaseText, because the constructor initializes it from there.
  CString fShownText;
  CKeyCommand fKey;
};

// Its command number becomes the item's object identifier, so lookups by identifier, update
// messages and the command sent all use the same number.
class CCommandItem : public CTextItem {
 public:
  CCommandItem(const CString& text, CCommandID id, uint32_t options);
  CCommandItem(CGroupItem* parent, const CString& text, CCommandID id, uint32_t options);
  CCommandItem(const CString& text, const CKeyCommand& key, CCommandID id, uint32_t options);
  CCommandItem(CGroupItem* parent, const CString& text, const CKeyCommand& key, CCommandID id,
               uint32_t options);
  // Sends the identifier to the target as a menu command.
  bool Choose(const CMenuChoice& choice) override;
};

class CSeparatorItem : public CSoloItem {
 public:
  CSeparatorItem() = default;
  explicit CSeparatorItem(CMenu* parent);
  uint32_t InsertNative(CMenu* menu, uint32_t position) override;
  // A separator is built with the default identifier, so the inherited search would return it to
  // anyone looking for that identifier.
  CMenuItem* FindByID(CObjID) override { return nullptr; }
  bool IsEnabled() const override { return false; }
  bool IsChecked() const override { return false; }
};

}  // namespace Ormund
