// Tool sets: a named group of tool palettes (the members, each holding
// tools) with one current tool across all of them, and the panes (the
// clients, tool buttons) told when it changes. Sets live in one
// process-wide list, where tool buttons look theirs up by identifier when
// they are built; a button without a set works alone. A set owns neither
// its members nor its clients. UI thread only.
#pragma once

#include <cstdint>

#include "ormund/core/CBlock.h"
#include "ormund/core/CObjID.h"

namespace Ormund {

class CToolSet;
class CToolEntry;

// A member of a set: a group of tools with a current one.
class CToolGroup {
 public:
  virtual ~CToolGroup();
  // The set is going; the group forgets it.
  virtual void DetachFromToolSet(CToolSet& set) = 0;
  virtual CObjID GetToolGroupID() const = 0;
  // The group's tool with the identifier, or null.
  virtual CToolEntry* FindToolByID(CObjID id) = 0;
  virtual CToolEntry* GetCurrentTool() = 0;
  virtual void SelectTool(CToolEntry* tool) = 0;
};

// A tool of a group.
class CToolEntry {
 public:
  virtual ~CToolEntry();
  // The group that holds the tool; null for a tool of none.
  virtual CToolGroup* GetToolGroup() const = 0;
};

// What a set tells its clients.
class CToolSetClient {
 public:
  virtual ~CToolSetClient();
  // The set is being deleted; the client forgets it.
  virtual void ToolSetDeleted(CToolSet& set) = 0;
  // The current group and tool, and whether to redraw (always 1).
  virtual void ToolSetChanged(CToolGroup* member, CToolEntry* tool, int32_t redraw) = 0;
};

class CToolSet {
 public:
  // Linked at the end of the process-wide list.
  explicit CToolSet(CObjID id);
  CToolSet(const CToolSet&) = delete;
  CToolSet& operator=(const CToolSet&) = delete;
  // Unlinks the set, then has every member detach and tells every client.
  virtual ~CToolSet();

  // Appended as given; a pointer may be added twice.
  virtual void AddMember(CToolGroup* member);
  // Removing the current member leaves none current.
  virtual void RemoveMember(CToolGroup* member);
  virtual void AddClient(CToolSetClient* client);
  virtual void RemoveClient(CToolSetClient* client);
  virtual void SetID(CObjID id);
  virtual CObjID GetID() const;
  // A member of that identifier (tool null), else the first member's tool
  // of that identifier with its owner; both null when nothing matches.
  virtual void FindTool(CObjID id, CToolGroup*& member, CToolEntry*& tool);
  virtual CToolGroup* FindMember(CObjID id);
  virtual CToolEntry* FindToolInMembers(CObjID id);
  // The current member, else the first; null without members.
  virtual CToolGroup* GetCurrentMember();
  virtual CToolEntry* GetCurrentTool();
  // Makes the tool's group current and selects the tool there; clients
  // hear of it only when the group or the tool changed.
  virtual void SelectTool(CToolEntry* tool);
  virtual void SelectToolByID(CObjID id);
  virtual void NotifyClients();
  // A hook after a change; nothing here.
  virtual void ToolChanged(CToolGroup* newMember, CToolEntry* newTool, CToolGroup* oldMember,
                           CToolEntry* oldTool);

  uint32_t GetMemberCount() const { return fMembers.PointerCount(); }
  uint32_t GetClientCount() const { return fClients.PointerCount(); }

  // The process-wide list, oldest first.
  static CToolSet* First();
  CToolSet* GetNext() const { return fNext; }

 private:
  CToolGroup* MemberAt(uint32_t index) const;

  CObjID fID;
  CPointerBlock fMembers;
  CPointerBlock fClients;
  CToolGroup* fCurrentMember = nullptr;
  CToolSet* fPrevious = nullptr;
  CToolSet* fNext = nullptr;
};

// The first set in the process-wide list with the identifier, or null.
[[nodiscard]] CToolSet* FindToolSet(CObjID id);

}  // namespace Ormund
