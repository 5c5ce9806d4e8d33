/*
 * Keeps one current tool across several tool groups and tells clients when it changes.
 * Constructors and destructors maintain a doubly linked process-wide list through gFirst and
 * gLast, which FindToolSet walks. A selection runs from SelectTool to the owning group, then to
 * NotifyClients and the ToolChanged hook. Members and clients are held as bare pointers, so each
 * must be removed before it is destroyed while the set lives.
 */
#include "ormund/drawing/graphics/CToolSet.h"

namespace Ormund {

namespace {

// Blocks grow four pointers at a time.
constexpr uint32_t kGrowth = 4 * CPointerBlock::kSlot;

CToolSet* gFirst = nullptr;
CToolSet* gLast = nullptr;

}  // namespace

CToolGroup::~CToolGroup() = default;
CToolEntry::~CToolEntry() = default;
CToolSetClient::~CToolSetClient() = default;

CToolSet::CToolSet(CObjID id) : fID(id), fMembers(0, kGrowth), fClients(0, kGrowth) {
  fPrevious = gLast;
  if (gLast)
    gLast->fNext = this;
  else
    gFirst = this;
  gLast = this;
}

CToolSet::~CToolSet() {
  // Unlinking comes before the callbacks, so a member or client that calls FindToolSet while being
  // told can no longer find this set.
  if (fPrevious)
    fPrevious->fNext = fNext;
  else
    gFirst = fNext;
  if (fNext)
    fNext->fPrevious = fPrevious;
  else
    gLast = fPrevious;
  fPrevious = fNext = nullptr;

  // Copies: a member or client may take itself out while it is told.
  const CPointerBlock members(fMembers);
  for (uint32_t i = 0; i < members.PointerCount(); ++i)
    static_cast<CToolGroup*>(members.PointerAt(i))->DetachFromToolSet(*this);
  const CPointerBlock clients(fClients);
  for (uint32_t i = 0; i < clients.PointerCount(); ++i)
    static_cast<CToolSetClient*>(clients.PointerAt(i))->ToolSetDeleted(*this);
  fCurrentMember = nullptr;
}

CToolSet* CToolSet::First() { return gFirst; }

CToolSet* FindToolSet(CObjID id) {
  for (CToolSet* set = CToolSet::First(); set; set = set->GetNext())
    if (set->GetID() == id) return set;
  return nullptr;
}

CToolGroup* CToolSet::MemberAt(uint32_t index) const {
  return static_cast<CToolGroup*>(fMembers.PointerAt(index));
}

void CToolSet::AddMember(CToolGroup* member) { fMembers.AppendPointer(member); }

void CToolSet::RemoveMember(CToolGroup* member) {
  fMembers.RemovePointer(member);
  // Without this the set would keep pointing at a removed group. GetCurrentMember then falls back
  // to the first remaining member, and clients are not notified here.
  if (member == fCurrentMember) fCurrentMember = nullptr;
}

void CToolSet::AddClient(CToolSetClient* client) { fClients.AppendPointer(client); }

void CToolSet::RemoveClient(CToolSetClient* client) { fClients.RemovePointer(client); }

void CToolSet::SetID(CObjID id) { fID = id; }

CObjID CToolSet::GetID() const { return fID; }

// Members are searched in order, each one's group identifier before its tools, so a matching tool
// in the first member is found before the second member's own identifier is compared.
void CToolSet::FindTool(CObjID id, CToolGroup*& member, CToolEntry*& tool) {
  member = nullptr;
  tool = nullptr;
  for (uint32_t i = 0; i < fMembers.PointerCount(); ++i) {
    CToolGroup* group = MemberAt(i);
    if (group->GetToolGroupID() == id) {
      member = group;
      return;
    }
    if (CToolEntry* found = group->FindToolByID(id)) {
      // The owner is asked of the tool itself, so member is whatever group the tool reports, not
      // necessarily the one searched.
      member = found->GetToolGroup();
      tool = found;
      return;
    }
  }
}

CToolGroup* CToolSet::FindMember(CObjID id) {
  for (uint32_t i = 0; i < fMembers.PointerCount(); ++i)
    if (MemberAt(i)->GetToolGroupID() == id) return MemberAt(i);
  return nullptr;
}

CToolEntry* CToolSet::FindToolInMembers(CObjID id) {
  for (uint32_t i = 0; i < fMembers.PointerCount(); ++i)
    if (CToolEntry* tool = MemberAt(i)->FindToolByID(id)) return tool;
  return nullptr;
}

// The fallback is not stored: until a selection is made, the answer follows whichever member is
// first.
CToolGroup* CToolSet::GetCurrentMember() {
  if (fCurrentMember) return fCurrentMember;
  return fMembers.PointerCount() ? MemberAt(0) : nullptr;
}

CToolEntry* CToolSet::GetCurrentTool() {
  CToolGroup* member = GetCurrentMember();
  return member ? member->GetCurrentTool() : nullptr;
}

void CToolSet::SelectTool(CToolEntry* tool) {
  if (!tool) return;
  CToolGroup* owner = tool->GetToolGroup();
  if (!owner) return;
  // The old pair must be read before fCurrentMember and the group's selection change, or the
  // comparison below would see only new values. With nothing selected yet, the old member is the
  // first one, so choosing that group's current tool again notifies nobody.
  CToolGroup* oldMember = GetCurrentMember();
  CToolEntry* oldTool = GetCurrentTool();
  fCurrentMember = owner;
  owner->SelectTool(tool);
  if (owner == oldMember && tool == oldTool) return;
  NotifyClients();
  ToolChanged(owner, tool, oldMember, oldTool);
}

// An unknown identifier yields null, which SelectTool ignores, so the current tool stays.
void CToolSet::SelectToolByID(CObjID id) { SelectTool(FindToolInMembers(id)); }

void CToolSet::NotifyClients() {
  // Read once before the loop, so all clients get the same pair even if one selects another tool
  // while it is told. The list is copied so that a client may remove itself meanwhile.
  CToolGroup* member = GetCurrentMember();
  CToolEntry* tool = GetCurrentTool();
  const CPointerBlock clients(fClients);
  for (uint32_t i = 0; i < clients.PointerCount(); ++i)
    static_cast<CToolSetClient*>(clients.PointerAt(i))->ToolSetChanged(member, tool, 1);
}

void CToolSet::ToolChanged(CToolGroup*, CToolEntry*, CToolGroup*, CToolEntry*) {}

}  // namespace Ormund
