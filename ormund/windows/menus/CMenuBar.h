// The menus of one window over its native menu bar: each menu has an entry
// in the bar that shows its title and opens its native popup. Before a menu
// opens the bar asks the target for every item's state; a chosen entry or
// key command reaches its item, which sends its command to the target.
#pragma once

#include <cstdint>
#include <vector>

#include "ormund/core/CObjID.h"
#include "platform/ui/handles.h"

namespace Ormund {

class CKeyboardMessage;
class CMenu;
class CMenuItem;
class CMessenger;

class CMenuBar {
 public:
  CMenuBar();
  explicit CMenuBar(CMessenger* target);
  CMenuBar(const CMenuBar&) = delete;
  CMenuBar& operator=(const CMenuBar&) = delete;
  virtual ~CMenuBar();

  virtual CMessenger* GetTarget() const;
  virtual CMessenger* SetTarget(CMessenger* target);
  virtual void MenuChanged(CMenu* menu);
  virtual void MenuEnableChanged(CMenu* menu);
  virtual void InsertMenuAt(uint32_t index, CMenu* menu, bool addToList);
  virtual void AppendMenuToBar(CMenu* menu) { InsertMenuAt(CountMenus(), menu, true); }
  virtual void PrependMenuToBar(CMenu* menu) { InsertMenuAt(0, menu, true); }
  virtual CMenu* RemoveMenuFromBar(CMenu* menu);
  virtual CMenu* RemoveMenuAt(uint32_t index);
  virtual CMenu* RemoveMenuByID(CMenuID id);
  virtual void RemoveAllMenus();
  virtual void DeleteAllMenus();
  virtual void DetachFromWindow();
  virtual void DetachAndRemoveAll();
  virtual void DetachAndDeleteAll();
  virtual CMenuItem* FindItemByID(CObjID id);
  virtual CMenu* FindMenuByID(CObjID id);
  virtual void UpdateAll();
  virtual void UpdateForTarget(bool keysOnly, bool skip);
  virtual bool HandleKeyCommand(CKeyboardMessage* message);

  // The window shows the bar from here on (the window's SetMenuBar), and
  // stops showing it (its RemoveMenuBar).
  void AttachToWindow(platform::WindowHandle window);
  void ClearWindow() { fWindow = {}; }
  platform::WindowHandle GetWindow() const { return fWindow; }
  // A WM_COMMAND from a menu or an accelerator: the item of that number
  // chooses itself. False when the bar has no such item: the message then
  // goes to default processing.
  bool HandleMenuCommand(uint16_t idNumber);

  uint32_t CountMenus() const { return static_cast<uint32_t>(fMenus.size()); }
  CMenu* MenuAt(uint32_t index) const { return index < fMenus.size() ? fMenus[index] : nullptr; }
  uint32_t IndexOfMenu(const CMenu* menu) const;
  platform::MenuHandle GetNativeMenu() const { return fNative; }

 private:
  void RedrawMenuBar();

  CMessenger* fTarget = nullptr;
  std::vector<CMenu*> fMenus;
  platform::WindowHandle fWindow;
  platform::MenuHandle fNative;
};

}  // namespace Ormund
