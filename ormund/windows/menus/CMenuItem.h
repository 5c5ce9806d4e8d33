// Menu items: a tree of item objects over native menus. Every item lays
// its entries (none, one, or its children's) inline in the native menu of
// the CMenu that holds it, addressed by position; groups have no native
// menu of their own. The item answers the menu messages that handlers use
// to enable, check and label it.
#pragma once

#include <cstdint>
#include <vector>

#include "ormund/core/CObjID.h"
#include "ormund/windows/messages/CMessage.h"

namespace Ormund {

class CGroupItem;
class CKeyboardMessage;
class CMenu;
class CMenuChoice;
class CMessenger;

class CMenuItem : public CMenuItemBase {
 public:
  explicit CMenuItem(CObjID id = CObjID()) : fID(id) {}
  CMenuItem(const CMenuItem&) = delete;
  CMenuItem& operator=(const CMenuItem&) = delete;
  ~CMenuItem() override;

  virtual void SetParent(CGroupItem* group) { fParent = group; }
  CGroupItem* GetParent() const { return fParent; }
  CObjID GetID() const { return fID; }
  virtual uint32_t GetIndex() const;
  virtual CMessenger* GetTarget() const;
  virtual CMenu* GetMenu() const;
  virtual uint32_t GetNativeIndex() const;
  virtual bool GetNativeLocation(CMenu*& menu, uint32_t& position) const;
  virtual uint32_t CountItems() const { return 0; }
  virtual uint32_t CountNativeEntries() const { return 0; }
  virtual CMenuItem* ItemAt(uint32_t) { return nullptr; }
  virtual void Realize();
  // The position after the item's entries.
  virtual uint32_t InsertNative(CMenu*, uint32_t position) { return position; }
  virtual void Unrealize();
  // Removes the entries that end before position; the first one's position.
  virtual uint32_t RemoveNative(CMenu*, uint32_t position) { return position; }
  virtual void Detach();
  virtual CMenu* FindMenu(CObjID) { return nullptr; }
  virtual CMenuItem* FindByID(CObjID id) { return id == fID ? this : nullptr; }
  CMenuItem* FindByNativeIndex(uint32_t index);
  virtual CMenuItem* FindByNativeIndexFrom(uint32_t, uint32_t&) { return nullptr; }
  virtual bool IsEnabled() const { return true; }
  virtual void SetEnabled(bool, CMenu*, uint32_t) {}
  virtual bool IsChecked() const { return false; }
  virtual void SetChecked(bool, CMenu*, uint32_t) {}
  virtual CString GetText() const { return CString(); }
  virtual void SetText(const CString&, CMenu*, uint32_t) {}
  virtual CKeyCommand GetKeyCommand() const { return CKeyCommand(); }
  virtual void SetKeyCommand(const CKeyCommand&, CMenu*, uint32_t) {}
  virtual void Update();
  virtual uint32_t UpdateDefault(CMenu*, uint32_t position) { return position; }
  virtual void UpdateForTarget(bool keysOnly, bool skip);
  virtual uint32_t UpdateItem(CMessenger*, CMenu*, uint32_t position, bool, bool) {
    return position;
  }
  virtual bool HandleKeyCommand(CKeyboardMessage*) { return false; }
  virtual bool Choose(const CMenuChoice&) { return false; }

  // CMenuItemBase
  CObjID GetItemID() const override { return fID; }
  CMenu* GetItemMenu() const override { return GetMenu(); }
  bool IsItemEnabled() const override { return IsEnabled(); }
  bool IsItemChecked() const override { return IsChecked(); }
  void SetItemEnabled(bool on, CMenu* menu, uint32_t position) override {
    SetEnabled(on, menu, position);
  }
  void SetItemChecked(bool on, CMenu* menu, uint32_t position) override {
    SetChecked(on, menu, position);
  }
  void SetItemText(const CString& text, CMenu* menu, uint32_t position) override {
    SetText(text, menu, position);
  }
  CString GetItemText() const override { return GetText(); }

 protected:
  // Resolves a setter's (menu, position): given, or looked up.
  bool Locate(CMenu*& menu, uint32_t& position) const;

 private:
  CGroupItem* fParent = nullptr;
  CObjID fID;
};

// An item with exactly one native entry.
class CSoloItem : public CMenuItem {
 public:
  using CMenuItem::CMenuItem;
  ~CSoloItem() override;
  uint32_t CountItems() const override { return 1; }
  uint32_t CountNativeEntries() const override { return 1; }
  CMenuItem* ItemAt(uint32_t) override { return this; }
  uint32_t RemoveNative(CMenu* menu, uint32_t position) override;
  CMenuItem* FindByNativeIndexFrom(uint32_t index, uint32_t& counter) override;
  uint32_t UpdateDefault(CMenu*, uint32_t position) override { return position + 1; }
  uint32_t UpdateItem(CMessenger*, CMenu*, uint32_t position, bool, bool) override {
    return position + 1;
  }
};

// Items whose entries lie inline in the menu that holds the group. The
// group owns its children.
class CGroupItem : public CMenuItem {
 public:
  explicit CGroupItem(CObjID id = CObjID()) : CMenuItem(id) {}
  CGroupItem(CGroupItem* parent, CObjID id);
  ~CGroupItem() override;

  uint32_t CountItems() const override { return static_cast<uint32_t>(fChildren.size()); }
  uint32_t CountNativeEntries() const override;
  CMenuItem* ItemAt(uint32_t index) override;
  uint32_t InsertNative(CMenu* menu, uint32_t position) override;
  uint32_t RemoveNative(CMenu* menu, uint32_t position) override;
  CMenu* FindMenu(CObjID id) override;
  CMenuItem* FindByNativeIndexFrom(uint32_t index, uint32_t& counter) override;
  CMenuItem* FindByID(CObjID id) override;
  uint32_t UpdateDefault(CMenu* menu, uint32_t position) override;
  uint32_t UpdateItem(CMessenger* target, CMenu* menu, uint32_t position, bool keysOnly,
                      bool skip) override;
  bool HandleKeyCommand(CKeyboardMessage* message) override;

  virtual void InsertChildAt(uint32_t index, CMenuItem* child);
  virtual void AppendChild(CMenuItem* child) { InsertChildAt(CountItems(), child); }
  virtual void PrependChild(CMenuItem* child) { InsertChildAt(0, child); }
  virtual CMenuItem* RemoveChild(CMenuItem* child);
  virtual CMenuItem* RemoveChildAt(uint32_t index);
  virtual void RemoveAllChildren();
  virtual void DeleteChild(CMenuItem* child);
  virtual void DeleteChildAt(uint32_t index);
  virtual void DeleteAllChildren();
  // The count when it is not a child.
  virtual uint32_t IndexOfChild(const CMenuItem* child) const;
  virtual uint32_t NativeOffsetOf(const CMenuItem* child) const;
  virtual uint32_t NativeIndexOf(const CMenuItem* child) const;
  virtual void DetachAndRemoveAll();
  virtual void DetachAndDeleteAll();

 private:
  std::vector<CMenuItem*> fChildren;
};

}  // namespace Ormund
