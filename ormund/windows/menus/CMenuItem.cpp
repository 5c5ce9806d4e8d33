/*
 * Maps a tree of items and groups onto the flat positions of a native menu. A group has no entry
 * of its own: it starts where its first child starts, and positions are worked out from the entry
 * counts of the siblings before it. Inserting and updating pass a running position forward through
 * the children, while removal passes an end position backward. The parent pointer and the child
 * list must both be in place whenever a native position is needed, which fixes the order of steps
 * in adding and removing.
 */
#include "ormund/windows/menus/CMenuItem.h"

#include <algorithm>

#include "ormund/windows/menus/CMenu.h"
#include "platform/ui/menus.h"

namespace Ormund {

// Derived destructors detach earlier, while their own virtual methods can still be called; by then
// fParent is null and this call does nothing.
CMenuItem::~CMenuItem() { CMenuItem::Detach(); }

uint32_t CMenuItem::GetIndex() const { return fParent ? fParent->IndexOfChild(this) : 0; }

CMessenger* CMenuItem::GetTarget() const { return fParent ? fParent->GetTarget() : nullptr; }

CMenu* CMenuItem::GetMenu() const { return fParent ? fParent->GetMenu() : nullptr; }

uint32_t CMenuItem::GetNativeIndex() const { return fParent ? fParent->NativeIndexOf(this) : 0; }

bool CMenuItem::GetNativeLocation(CMenu*& menu, uint32_t& position) const {
  menu = GetMenu();
  if (!menu) {
    position = 0;
    return false;
  }
  position = GetNativeIndex();
  return true;
}

bool CMenuItem::Locate(CMenu*& menu, uint32_t& position) const {
  // A caller that already knows the menu also supplies the position, which saves the walk up the
  // tree; a null menu asks for both to be found.
  if (menu) return true;
  return GetNativeLocation(menu, position);
}

void CMenuItem::Realize() {
  CMenu* menu;
  uint32_t position;
  if (GetNativeLocation(menu, position)) InsertNative(menu, position);
}

void CMenuItem::Unrealize() {
  CMenu* menu;
  uint32_t position;
  // RemoveNative works backward, so it gets the position just past the item. An item at 3 with two
  // entries passes 5, and entries 4 and 3 are removed.
  if (GetNativeLocation(menu, position)) RemoveNative(menu, position + CountNativeEntries());
}

void CMenuItem::Detach() {
  if (fParent) fParent->RemoveChild(this);
  // The parent has already cleared this if it listed the item; the line covers a parent that did
  // not.
  fParent = nullptr;
}

CMenuItem* CMenuItem::FindByNativeIndex(uint32_t index) {
  // The counter starts at this item's own position and is shared by the whole search, each solo
  // item adding one. In a group at 2, index 4 is its third solo item.
  uint32_t counter = GetNativeIndex();
  return FindByNativeIndexFrom(index, counter);
}

void CMenuItem::Update() {
  CMenu* menu;
  uint32_t position;
  if (GetNativeLocation(menu, position)) UpdateDefault(menu, position);
}

void CMenuItem::UpdateForTarget(bool keysOnly, bool skip) {
  CMessenger* target = GetTarget();
  CMenu* menu;
  uint32_t position;
  // Without a target or a menu nothing happens, whereas CMenu's version goes on without a target
  // to apply defaults.
  if (target && GetNativeLocation(menu, position))
    UpdateItem(target, menu, position, keysOnly, skip);
}

// Detaching here, not in the base destructor, lets the parent's removal still reach this class's
// RemoveNative.
CSoloItem::~CSoloItem() { CMenuItem::Detach(); }

uint32_t CSoloItem::RemoveNative(CMenu* menu, uint32_t position) {
  // The results of native calls are ignored: the menu stays as it is.
  (void)platform::RemoveMenu(menu->GetNativeMenu(), position - 1, platform::kMfByPosition);
  return position - 1;
}

CMenuItem* CSoloItem::FindByNativeIndexFrom(uint32_t index, uint32_t& counter) {
  const bool hit = counter == index;
  ++counter;
  return hit ? this : nullptr;
}

CGroupItem::CGroupItem(CGroupItem* parent, CObjID id) : CMenuItem(id) {
  // The group is still empty at this point, so joining the parent adds no native entries; children
  // bring theirs when they are added.
  if (parent) parent->AppendChild(this);
}

// Detaching comes first and takes the children's entries out of the enclosing menu; the children
// are then deleted with no menu left to change.
CGroupItem::~CGroupItem() { CGroupItem::DetachAndDeleteAll(); }

uint32_t CGroupItem::CountNativeEntries() const {
  uint32_t n = 0;
  for (const CMenuItem* child : fChildren) n += child->CountNativeEntries();
  return n;
}

CMenuItem* CGroupItem::ItemAt(uint32_t index) {
  return index < fChildren.size() ? fChildren[index] : nullptr;
}

uint32_t CGroupItem::InsertNative(CMenu* menu, uint32_t position) {
  // Each child returns the position after its own entries, which is where the next one begins.
  for (CMenuItem* child : fChildren) position = child->InsertNative(menu, position);
  return position;
}

uint32_t CGroupItem::RemoveNative(CMenu* menu, uint32_t position) {
  // Going from the last child to the first keeps the positions of the entries still to be removed
  // valid.
  for (size_t i = fChildren.size(); i-- > 0;) position = fChildren[i]->RemoveNative(menu, position);
  return position;
}

CMenu* CGroupItem::FindMenu(CObjID id) {
  for (CMenuItem* child : fChildren)
    if (CMenu* found = child->FindMenu(id)) return found;
  return nullptr;
}

CMenuItem* CGroupItem::FindByNativeIndexFrom(uint32_t index, uint32_t& counter) {
  for (CMenuItem* child : fChildren)
    if (CMenuItem* found = child->FindByNativeIndexFrom(index, counter)) return found;
  return nullptr;
}

CMenuItem* CGroupItem::FindByID(CObjID id) {
  if (id.IsNone()) return nullptr;
  if (id == GetID()) return this;
  for (CMenuItem* child : fChildren)
    if (CMenuItem* found = child->FindByID(id)) return found;
  return nullptr;
}

uint32_t CGroupItem::UpdateDefault(CMenu* menu, uint32_t position) {
  for (CMenuItem* child : fChildren) position = child->UpdateDefault(menu, position);
  return position;
}

uint32_t CGroupItem::UpdateItem(CMessenger* target, CMenu* menu, uint32_t position, bool keysOnly,
                                bool skip) {
  // The children are not asked, but their entries still count, so that the next sibling gets its
  // right position.
  if (skip) return position + CountNativeEntries();
  // A handler may change the children while it answers, so the loop uses a copy.
  for (CMenuItem* child : std::vector<CMenuItem*>(fChildren))
    position = child->UpdateItem(target, menu, position, keysOnly, false);
  return position;
}

bool CGroupItem::HandleKeyCommand(CKeyboardMessage* message) {
  for (CMenuItem* child : fChildren)
    if (child->HandleKeyCommand(message)) return true;
  return false;
}

void CGroupItem::InsertChildAt(uint32_t index, CMenuItem* child) {
  if (!child) return;
  index = std::min<uint32_t>(index, CountItems());
  fChildren.insert(fChildren.begin() + index, child);
  // The child must be in the list and know its parent before Realize, which finds the native
  // position through both. If the group is in no menu yet, nothing is inserted until the group
  // itself is.
  child->SetParent(this);
  child->Realize();
}

CMenuItem* CGroupItem::RemoveChild(CMenuItem* child) {
  const uint32_t index = IndexOfChild(child);
  return index < CountItems() ? RemoveChildAt(index) : nullptr;
}

CMenuItem* CGroupItem::RemoveChildAt(uint32_t index) {
  if (index >= CountItems()) return nullptr;
  CMenuItem* child = fChildren[index];
  // Must come before the parent link and the list entry go, since the native position is computed
  // from them.
  child->Unrealize();
  child->SetParent(nullptr);
  fChildren.erase(fChildren.begin() + index);
  return child;
}

void CGroupItem::RemoveAllChildren() {
  while (!fChildren.empty()) RemoveChildAt(CountItems() - 1);
}

// A child of another group makes RemoveChild return null, so nothing is deleted.
void CGroupItem::DeleteChild(CMenuItem* child) { delete RemoveChild(child); }

void CGroupItem::DeleteChildAt(uint32_t index) { delete RemoveChildAt(index); }

void CGroupItem::DeleteAllChildren() {
  while (!fChildren.empty()) DeleteChildAt(CountItems() - 1);
}

uint32_t CGroupItem::IndexOfChild(const CMenuItem* child) const {
  auto it = std::find(fChildren.begin(), fChildren.end(), child);
  return static_cast<uint32_t>(it - fChildren.begin());
}

uint32_t CGroupItem::NativeOffsetOf(const CMenuItem* child) const {
  uint32_t offset = 0;
  // Counts the entries before the child: after siblings with 1 and 3 entries the offset is 4, so
  // in a group at 2 the child starts at 6. A child that is not listed gets the full count.
  for (const CMenuItem* c : fChildren) {
    if (c == child) break;
    offset += c->CountNativeEntries();
  }
  return offset;
}

uint32_t CGroupItem::NativeIndexOf(const CMenuItem* child) const {
  return GetNativeIndex() + NativeOffsetOf(child);
}

void CGroupItem::DetachAndRemoveAll() {
  Detach();
  RemoveAllChildren();
}

void CGroupItem::DetachAndDeleteAll() {
  Detach();
  DeleteAllChildren();
}

}  // namespace Ormund
