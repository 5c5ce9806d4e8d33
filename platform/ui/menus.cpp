/*
 * Keeps menus as handle-addressed objects, each with an ordered list of entries, and edits,
 * queries and destroys them. Submenu links run both ways: the entry holds the submenu's handle and
 * the submenu holds its holder's handle, so attaching and detaching must change both sides
 * together. Public calls resolve the handle first, then find the entry by position or by a
 * depth-first command search, which may land in a submenu; changes then apply to the menu that
 * really holds the entry. Links are handles rather than pointers, so each use looks the menu up
 * again and copes with one that is gone.
 */
#include "platform/ui/menus.h"

#include <memory>
#include <utility>
#include <vector>

#include "platform/syserror.h"
#include "platform/ui/objects.h"
#include "platform/ui/window_messages.h"

namespace platform {
namespace {

// An entry keeps the fields of its item info (the mask is unused).
using MenuEntry = MenuItemInfo;

struct MenuObject : ui_detail::Object {
  bool popup = false;
  // Null while no entry holds this menu; AttachSub relies on that to keep a menu from standing in
  // two places.
  MenuHandle parent;  // the menu whose entry holds this one
  // Index is position. Inserting or erasing invalidates references to entries, so callers take
  // them afresh from an EntryRef.
  std::vector<MenuEntry> entries;
};

// Resolves a handle and records the invalid-handle error for null or stale ones, so callers can
// just return their failure value. Code for which a stale submenu is no error calls FindLive
// directly instead.
MenuObject* FindMenu(MenuHandle h) {
  if (!h) {
    SetLastError(kErrorInvalidMenuHandle);
    return nullptr;
  }
  auto* m = static_cast<MenuObject*>(ui_detail::FindLive(h.slot, h.generation, HandleKind::kMenu));
  if (!m) SetLastError(kErrorInvalidMenuHandle);
  return m;
}

MenuHandle NewMenu(bool popup) {
  auto object = std::make_unique<MenuObject>();
  object->popup = popup;
  return HandleCast<HandleKind::kMenu>(ui_detail::AddObject(HandleKind::kMenu, std::move(object)));
}

// Where an entry lives: the menu holding it (a command search descends into
// submenus, depth first) and its index.
struct EntryRef {
  // Null means not found; the index and handle then mean nothing.
  MenuObject* menu = nullptr;
  size_t index = 0;
  // Needed beside the pointer because a submenu's parent link stores a handle.
  MenuHandle handle;  // the menu's own handle
};

// Returns the first match in entry order, going fully into a submenu before looking at the entry
// after it. It sets no error itself; FindEntry and InsertEntry do that.
EntryRef FindByCommand(MenuHandle h, MenuObject* m, uint32_t id, int depth) {
  if (depth > 64) return {};  // a loop cannot be built, but stay bounded
  for (size_t i = 0; i < m->entries.size(); ++i) {
    const MenuEntry& e = m->entries[i];
    // An entry with a submenu is never matched by its own identifier, only searched through; a
    // stale submenu is skipped.
    if (e.subMenu) {
      if (auto* sub = static_cast<MenuObject*>(
              ui_detail::FindLive(e.subMenu.slot, e.subMenu.generation, HandleKind::kMenu))) {
        EntryRef inner = FindByCommand(e.subMenu, sub, id, depth + 1);
        if (inner.menu) return inner;
      }
      continue;
    }
    // Separators are passed over, since their identifier is commonly 0 and would otherwise answer
    // a search for command 0.
    if (e.id == id && !(e.type & kMftSeparator)) return {m, i, h};
  }
  return {};
}

// By position only the given menu is looked at; by command its submenus count too, so the result's
// menu can differ from the one passed in.
EntryRef FindEntry(MenuHandle menu, uint32_t item, bool byPosition) {
  MenuObject* m = FindMenu(menu);
  if (!m) return {};
  EntryRef r;
  if (byPosition) {
    if (item < m->entries.size()) r = {m, item, menu};
  } else {
    r = FindByCommand(menu, m, item, 0);
  }
  if (!r.menu) SetLastError(kErrorMenuItemNotFound);
  return r;
}

// Whether holder is sub or lies inside it (so inserting sub would loop).
bool IsWithin(MenuHandle holder, MenuHandle sub) {
  // Climbs the parent links. If A holds B and B holds C, putting A into C visits C, B, then A and
  // answers true. The step limit ends the walk even if the links were to loop.
  for (int depth = 0; holder && depth < 256; ++depth) {
    if (holder == sub) return true;
    auto* m = static_cast<MenuObject*>(
        ui_detail::FindLive(holder.slot, holder.generation, HandleKind::kMenu));
    if (!m) return false;
    holder = m->parent;
  }
  return false;
}

// Clears both sides of the link but leaves the submenu alive; destroying it is the caller's
// decision. A stale submenu only loses its handle in the entry.
void DetachSub(MenuEntry& e) {
  if (!e.subMenu) return;
  if (auto* sub = static_cast<MenuObject*>(
          ui_detail::FindLive(e.subMenu.slot, e.subMenu.generation, HandleKind::kMenu))) {
    sub->parent = MenuHandle{};
  }
  e.subMenu = MenuHandle{};
}

// Takes a submenu into an entry: refused when it already stands in a menu
// or would hold its own holder.
bool AttachSub(MenuHandle holder, MenuEntry& e, MenuHandle sub) {
  if (!sub) return true;
  auto* s = FindMenu(sub);
  if (!s) return false;
  // A set parent refuses the submenu even when that parent is this same holder, so moving one
  // means detaching it first.
  if (s->parent || IsWithin(holder, sub)) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  s->parent = holder;
  e.subMenu = sub;
  return true;
}

// Copies just the fields the mask names. A submenu is not handled here because linking it can fail
// and must also set its parent; callers do that separately.
void ApplyInfo(MenuEntry& e, const MenuItemInfo& info) {
  if (info.mask & kMiimType) {
    e.type = info.type;
    // In this older form a separator drops whatever text came with it.
    e.text = (info.type & kMftSeparator) ? std::u16string() : info.text;
  }
  if (info.mask & kMiimFType) e.type = info.type;
  if (info.mask & kMiimString) e.text = info.text;
  if (info.mask & kMiimState) e.state = info.state;
  if (info.mask & kMiimId) e.id = info.id;
  if (info.mask & kMiimData) e.itemData = info.itemData;
}

// The older calls' flags as an entry.
void EntryFromFlags(uint32_t flags, uintptr_t idOrSubMenu, std::u16string_view text, MenuEntry* e) {
  e->type = (flags & kMfSeparator) ? kMftSeparator : kMftString;
  // Keeps state bits only, so addressing flags such as kMfByPosition never end up in the entry.
  e->state = flags & (kMfGrayed | kMfDisabled | kMfChecked | kMfHilite | kMfDefault);
  if (!(flags & kMfSeparator)) e->text = std::u16string(text);
  e->id = uint32_t(idOrSubMenu);
}

bool InsertEntry(MenuHandle menu, uint32_t item, bool byPosition, MenuEntry entry, MenuHandle sub) {
  MenuObject* m = FindMenu(menu);
  if (!m) return false;
  MenuObject* target = m;
  MenuHandle holder = menu;
  // Starts as the end, so a position equal to or beyond the count appends.
  size_t at = m->entries.size();
  if (byPosition) {
    if (item < m->entries.size()) at = item;
  } else {
    // Before the entry with the command, in whichever submenu holds it.
    EntryRef r = FindByCommand(menu, m, item, 0);
    if (!r.menu) {
      SetLastError(kErrorMenuItemNotFound);
      return false;
    }
    target = r.menu;
    holder = r.handle;
    at = r.index;
  }
  // Done after the place is known and before the insertion: a failed search leaves the submenu
  // unattached, and a refused submenu leaves the entries unchanged. The parent becomes the menu
  // found by the search, not necessarily the one passed in.
  if (sub && !AttachSub(holder, entry, sub)) return false;
  target->entries.insert(target->entries.begin() + ptrdiff_t(at), std::move(entry));
  return true;
}

void DestroyTree(MenuHandle h, int depth) {
  auto* m = static_cast<MenuObject*>(ui_detail::FindLive(h.slot, h.generation, HandleKind::kMenu));
  if (!m) return;
  // The handles are copied out first because the entries are cleared before the recursion; the
  // object itself is removed last, and its pointer is not used after the submenus go.
  std::vector<MenuHandle> subs;
  for (const MenuEntry& e : m->entries)
    if (e.subMenu) subs.push_back(e.subMenu);
  m->entries.clear();
  if (depth < 256)
    for (MenuHandle s : subs) DestroyTree(s, depth + 1);
  ui_detail::RemoveObject(AnyHandle(h), HandleKind::kMenu);
}

}  // namespace

MenuHandle CreateMenu() { return NewMenu(false); }
MenuHandle CreatePopupMenu() { return NewMenu(true); }

bool IsMenu(MenuHandle menu) {
  // Does not go through FindMenu, so asking about a null or stale handle is a plain question and
  // records no invalid-handle error here.
  return menu && ui_detail::FindLive(menu.slot, menu.generation, HandleKind::kMenu) != nullptr;
}

bool DestroyMenu(MenuHandle menu) {
  MenuObject* m = FindMenu(menu);
  if (!m) return false;
  // A submenu being destroyed leaves its holder's entry without it.
  if (m->parent) {
    if (auto* p = static_cast<MenuObject*>(
            ui_detail::FindLive(m->parent.slot, m->parent.generation, HandleKind::kMenu))) {
      for (MenuEntry& e : p->entries)
        if (e.subMenu == menu) e.subMenu = MenuHandle{};
    }
  }
  // The holder's entry stays in place with its text and position; only its submenu handle was
  // cleared above, so it does not keep a dead one.
  DestroyTree(menu, 0);
  return true;
}

bool InsertMenuItemW(MenuHandle menu, uint32_t item, bool byPosition, const MenuItemInfo& info) {
  MenuEntry e;
  ApplyInfo(e, info);
  MenuHandle sub = (info.mask & kMiimSubmenu) ? info.subMenu : MenuHandle{};
  return InsertEntry(menu, item, byPosition, std::move(e), sub);
}

bool GetMenuItemInfoW(MenuHandle menu, uint32_t item, bool byPosition, MenuItemInfo* info) {
  if (!info) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  EntryRef r = FindEntry(menu, item, byPosition);
  if (!r.menu) return false;
  const MenuEntry& e = r.menu->entries[r.index];
  // The mask is input here: fields it does not name keep the caller's values.
  if (info->mask & (kMiimType | kMiimFType)) info->type = e.type;
  if (info->mask & (kMiimType | kMiimString)) info->text = e.text;
  if (info->mask & kMiimState) info->state = e.state;
  if (info->mask & kMiimId) info->id = e.id;
  if (info->mask & kMiimSubmenu) info->subMenu = e.subMenu;
  if (info->mask & kMiimData) info->itemData = e.itemData;
  return true;
}

bool SetMenuItemInfoW(MenuHandle menu, uint32_t item, bool byPosition, const MenuItemInfo& info) {
  EntryRef r = FindEntry(menu, item, byPosition);
  if (!r.menu) return false;
  MenuEntry& e = r.menu->entries[r.index];
  if (info.mask & kMiimSubmenu) {
    // Setting the submenu already there must be skipped, because AttachSub would refuse it for
    // having a parent.
    if (info.subMenu == e.subMenu) {
      // unchanged
    } else {
      MenuEntry probe;
      // Attaches into a temporary entry first, so a refusal returns with the old submenu still
      // linked and no other field changed. A null submenu leaves the temporary empty, which
      // detaches the old one without destroying it.
      if (info.subMenu && !AttachSub(r.handle, probe, info.subMenu)) return false;
      DetachSub(e);
      e.subMenu = probe.subMenu;
    }
  }
  ApplyInfo(e, info);
  return true;
}

bool AppendMenuW(MenuHandle menu, uint32_t flags, uintptr_t idOrSubMenu, std::u16string_view text) {
  // The largest position lies past the end of the list, which InsertEntry treats as append.
  return InsertMenuW(menu, 0xFFFFFFFFu, flags | kMfByPosition, idOrSubMenu, text);
}

bool InsertMenuW(MenuHandle menu, uint32_t item, uint32_t flags, uintptr_t idOrSubMenu,
                 std::u16string_view text) {
  if (!FindMenu(menu)) return false;
  MenuEntry e;
  MenuHandle sub;
  if (flags & kMfPopup) {
    sub = MenuFromParam(idOrSubMenu);
    if (!FindMenu(sub)) return false;
  }
  EntryFromFlags(flags & ~kMfPopup, idOrSubMenu, text, &e);
  // For a popup the parameter carried a handle, so the number EntryFromFlags cut from it is no
  // command identifier.
  if (flags & kMfPopup) e.id = 0;
  return InsertEntry(menu, item, (flags & kMfByPosition) != 0, std::move(e), sub);
}

bool RemoveMenu(MenuHandle menu, uint32_t item, uint32_t flags) {
  EntryRef r = FindEntry(menu, item, (flags & kMfByPosition) != 0);
  if (!r.menu) return false;
  DetachSub(r.menu->entries[r.index]);
  r.menu->entries.erase(r.menu->entries.begin() + ptrdiff_t(r.index));
  return true;
}

bool DeleteMenu(MenuHandle menu, uint32_t item, uint32_t flags) {
  EntryRef r = FindEntry(menu, item, (flags & kMfByPosition) != 0);
  if (!r.menu) return false;
  // Saved before DetachSub clears it; the tree is destroyed only once no entry refers to it.
  MenuHandle sub = r.menu->entries[r.index].subMenu;
  DetachSub(r.menu->entries[r.index]);
  r.menu->entries.erase(r.menu->entries.begin() + ptrdiff_t(r.index));
  if (sub) DestroyTree(sub, 0);
  return true;
}

int32_t GetMenuItemCount(MenuHandle menu) {
  MenuObject* m = FindMenu(menu);
  return m ? int32_t(m->entries.size()) : -1;
}

uint32_t GetMenuItemID(MenuHandle menu, int32_t position) {
  if (position < 0) return 0xFFFFFFFFu;
  EntryRef r = FindEntry(menu, uint32_t(position), true);
  // A submenu entry gives the same answer as a missing one, but sets no error.
  if (!r.menu || r.menu->entries[r.index].subMenu) return 0xFFFFFFFFu;
  return r.menu->entries[r.index].id;
}

MenuHandle GetSubMenu(MenuHandle menu, int32_t position) {
  if (position < 0) return MenuHandle{};
  EntryRef r = FindEntry(menu, uint32_t(position), true);
  return r.menu ? r.menu->entries[r.index].subMenu : MenuHandle{};
}

uint32_t GetMenuState(MenuHandle menu, uint32_t item, uint32_t flags) {
  EntryRef r = FindEntry(menu, item, (flags & kMfByPosition) != 0);
  if (!r.menu) return kMenuStateNotFound;
  const MenuEntry& e = r.menu->entries[r.index];
  uint32_t state = e.state | (e.type & (kMftSeparator | kMftRightJustify));
  if (e.subMenu) {
    const int32_t count = GetMenuItemCount(e.subMenu);
    // Only the low state byte survives, making room for the count. A checked entry whose submenu
    // has 3 entries gives 0x08 | 0x10 | 0x300 = 0x318. With 8 entries the count puts 0x800 there,
    // the separator's bit, so test kMfPopup before reading kMfSeparator.
    state = (state & 0xFF) | kMfPopup | (uint32_t(count < 0 ? 0 : count & 0xFF) << 8);
  }
  return state;
}

uint32_t EnableMenuItem(MenuHandle menu, uint32_t item, uint32_t enable) {
  EntryRef r = FindEntry(menu, item, (enable & kMfByPosition) != 0);
  if (!r.menu) return kMenuStateNotFound;
  MenuEntry& e = r.menu->entries[r.index];
  const uint32_t old = e.state & (kMfGrayed | kMfDisabled);
  // Both bits are replaced together, so passing neither enables the entry. With state 0x8 and
  // kMfGrayed the state becomes 0x9 and 0 is returned; the check mark is kept.
  e.state = (e.state & ~(kMfGrayed | kMfDisabled)) | (enable & (kMfGrayed | kMfDisabled));
  return old;
}

uint32_t CheckMenuItem(MenuHandle menu, uint32_t item, uint32_t check) {
  EntryRef r = FindEntry(menu, item, (check & kMfByPosition) != 0);
  if (!r.menu) return kMenuStateNotFound;
  MenuEntry& e = r.menu->entries[r.index];
  const uint32_t old = e.state & kMfChecked;
  e.state = (e.state & ~kMfChecked) | (check & kMfChecked);
  return old;
}

std::u16string GetMenuStringW(MenuHandle menu, uint32_t item, uint32_t flags) {
  EntryRef r = FindEntry(menu, item, (flags & kMfByPosition) != 0);
  return r.menu ? r.menu->entries[r.index].text : std::u16string();
}

uintptr_t MenuToParam(MenuHandle menu) { return uintptr_t(HandleToParam(menu)); }
MenuHandle MenuFromParam(uintptr_t value) {
  // The low 32 bits fill the handle's first field and the high 32 bits its second:
  // 0x0000000200000005 gives 5 and 2.
  return MenuHandle{uint32_t(uint64_t(value) & 0xFFFFFFFFu), uint32_t(uint64_t(value) >> 32)};
}

MenuTextParts SplitMenuText(std::u16string_view text) {
  MenuTextParts parts{{}, std::u16string::npos, {}};
  const size_t tab = text.find(u'\t');
  // Without a tab the position is npos, and substr then takes the whole text.
  const std::u16string_view label = text.substr(0, tab);
  if (tab != std::u16string_view::npos) parts.shortcut = std::u16string(text.substr(tab + 1));
  for (size_t i = 0; i < label.size(); ++i) {
    if (label[i] == u'&' && i + 1 < label.size()) {
      ++i;
      // The index is taken from the label built so far, so removed markers do not shift it:
      // "Ma&ximize" gives "Maximize" and 2, "A&&B&C" gives "A&BC" and 3. Later single markers are
      // dropped without moving the mnemonic.
      if (label[i] != u'&' && parts.mnemonicIndex == std::u16string::npos)
        parts.mnemonicIndex = parts.label.size();
    } else if (label[i] == u'&') {
      continue;  // a lone marker at the end shows nothing
    }
    parts.label.push_back(label[i]);
  }
  return parts;
}

char16_t MenuMnemonic(std::u16string_view text) {
  const MenuTextParts parts = SplitMenuText(text);
  if (parts.mnemonicIndex == std::u16string::npos) return 0;
  char16_t c = parts.label[parts.mnemonicIndex];
  // Lowers A to Z only; other characters come back unchanged.
  if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  return c;
}

}  // namespace platform
