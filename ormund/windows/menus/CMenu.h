// A popup menu: a group of items over its own native popup menu, with a
// title for its entry in a menu bar, its own target (else the bar's, else
// the current target), and popup tracking at a mouse event.
#pragma once

#include <cstdint>

#include "ormund/windows/menus/CTextItem.h"
#include "platform/ui/handles.h"

namespace Ormund {

class CMenuBar;
class CMouseButtonEvent;

class CMenu : public CGroupItem {
 public:
  CMenu(CMenuID id, uint32_t options);
  CMenu(CMessenger* target, CMenuID id, uint32_t options);
  CMenu(const CString& title, CMenuID id, uint32_t options);
  CMenu(CMessenger* target, const CString& title, CMenuID id, uint32_t options);
  // Appends itself to the bar.
  CMenu(CMenuBar* bar, const CString& title, CMenuID id, uint32_t options);
  ~CMenu() override;

  CMessenger* GetTarget() const override;
  CMenu* GetMenu() const override { return const_cast<CMenu*>(this); }
  uint32_t GetNativeIndex() const override { return 0; }
  void Detach() override;
  CMenu* FindMenu(CObjID id) override;
  bool IsEnabled() const override { return fFlags & kEnabled; }
  void SetEnabled(bool on, CMenu* menu = nullptr, uint32_t position = 0) override;
  bool IsChecked() const override { return false; }
  CString GetText() const override { return fTitle; }
  void SetText(const CString& text, CMenu* menu = nullptr, uint32_t position = 0) override;
  uint32_t UpdateDefault(CMenu* menu, uint32_t position) override;
  void UpdateForTarget(bool keysOnly, bool skip) override;
  uint32_t UpdateItem(CMessenger* target, CMenu* menu, uint32_t position, bool keysOnly,
                      bool skip) override;

  virtual CMessenger* SetTarget(CMessenger* target);
  virtual bool TakesUpdates() const { return !(fFlags & kNoUpdates); }
  virtual bool AppliesDefaults() const { return !(fFlags & kNoDefaults); }
  virtual bool IsEnabledByDefault(CMenu*, uint32_t) const { return fFlags & kEnabledDefault; }
  virtual void SetTakesUpdates(bool on) { SetFlag(kNoUpdates, !on); }
  virtual void SetAppliesDefaults(bool on) { SetFlag(kNoDefaults, !on); }
  virtual void SetEnabledByDefault(bool on) { SetFlag(kEnabledDefault, on); }
  virtual void SetNativeEnabled(uint32_t position, bool on);
  virtual void SetNativeChecked(uint32_t position, bool on);
  virtual void SetNativeText(uint32_t position, const CString& text);
  virtual void SetNativeExtra(uint32_t, uintptr_t) {}
  // Shows the menu at the event for the messenger (none: the current
  // target); alignments from 0 (left, top) to 1 (right, bottom).
  virtual void TrackPopup(CMessenger* messenger, const CMouseButtonEvent& event, double horizontal,
                          double vertical);
  // Whether the last popup tracking ended at or after the time (seconds);
  // false while the menu never showed as a popup.
  virtual bool ClosedSince(double time) const;

  platform::MenuHandle GetNativeMenu() const { return fNative; }
  CMenuBar* GetMenuBar() const { return fMenuBar; }
  void SetMenuBar(CMenuBar* bar) { fMenuBar = bar; }
  CMenuItem* GetOwnerItem() const { return fOwnerItem; }
  void SetOwnerItem(CMenuItem* item) { fOwnerItem = item; }
  uint32_t GetMenuFlags() const { return fFlags; }
  CMenuID GetMenuID() const { return CMenuID::FromNumber(GetID().GetNumber()); }

  static constexpr uint32_t kNoUpdates = 0x1;
  static constexpr uint32_t kNoDefaults = 0x2;
  static constexpr uint32_t kEnabled = 0x4;
  static constexpr uint32_t kEnabledDefault = 0x8;
  static constexpr uint32_t kEnabledSet = 0x10;
  static constexpr uint32_t kLiteralAmpersands = 0x20;

 private:
  void SetFlag(uint32_t flag, bool on) { fFlags = on ? (fFlags | flag) : (fFlags & ~flag); }

  CMenuBar* fMenuBar = nullptr;
  CMenuItem* fOwnerItem = nullptr;
  CMessenger* fTarget = nullptr;
  platform::MenuHandle fNative;
  uint32_t fFlags;
  CString fTitle;
  uint64_t fClosingTime = 0;
  bool fPoppedUp = false;
};

}  // namespace Ormund
