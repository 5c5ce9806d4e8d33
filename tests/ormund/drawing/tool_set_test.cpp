// Tool sets: the process-wide list and its lookup, members and clients,
// finding tools and groups, the current group and tool, and who hears of a
// selection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ormund/drawing/graphics/CToolSet.h"

namespace tool_set_test {

using namespace Ormund;

class FakeGroup;

class FakeTool : public CToolEntry {
 public:
  FakeTool(CObjID id, FakeGroup* group) : id(id), group(group) {}
  // Defined below FakeGroup, because turning a FakeGroup pointer into its base class pointer needs
  // the complete class.
  CToolGroup* GetToolGroup() const override;
  CObjID id;
  // May be null, which makes a tool without an owner.
  FakeGroup* group;
};

// A group that records what the set asks of it. It does not own its tools and tells nobody about a
// change, so any notice a test sees comes from the set.
class FakeGroup : public CToolGroup {
 public:
  explicit FakeGroup(const char* name) : id(name) {}
  void DetachFromToolSet(CToolSet& s) override { detachedFrom.push_back(&s); }
  CObjID GetToolGroupID() const override { return id; }
  // Returns the first tool with the identifier, or null. The group's own identifier is not
  // considered.
  CToolEntry* FindToolByID(CObjID wanted) override {
    for (FakeTool* t : tools)
      if (t->id == wanted) return t;
    return nullptr;
  }
  CToolEntry* GetCurrentTool() override { return current; }
  // Counts a call even when the tool is already current, so a test can tell a request passed on to
  // the group from a change reported to the clients.
  void SelectTool(CToolEntry* tool) override {
    ++selects;
    current = tool;
  }

  CObjID id;
  std::vector<FakeTool*> tools;
  CToolEntry* current = nullptr;
  int32_t selects = 0;
  std::vector<CToolSet*> detachedFrom;
};

CToolGroup* FakeTool::GetToolGroup() const { return group; }

class FakeClient : public CToolSetClient {
 public:
  // Stores just the address. Once the set is gone it may be compared but not followed.
  void ToolSetDeleted(CToolSet& s) override { deleted.push_back(&s); }
  void ToolSetChanged(CToolGroup* member, CToolEntry* tool, int32_t redraw) override {
    changes.push_back({member, tool, redraw});
  }
  // The arguments of one notice, kept in order of arrival.
  struct Change {
    CToolGroup* member;
    CToolEntry* tool;
    int32_t redraw;
  };
  std::vector<CToolSet*> deleted;
  std::vector<Change> changes;
};

// Counts the hook.
class CountingSet : public CToolSet {
 public:
  using CToolSet::CToolSet;
  // Records the old and the new pair together and leaves the telling of clients to the set.
  void ToolChanged(CToolGroup* newMember, CToolEntry* newTool, CToolGroup* oldMember,
                   CToolEntry* oldTool) override {
    hooks.push_back({newMember, newTool, oldMember, oldTool});
  }
  struct Hook {
    CToolGroup* newMember;
    CToolEntry* newTool;
    CToolGroup* oldMember;
    CToolEntry* oldTool;
  };
  std::vector<Hook> hooks;
};

// Two groups of two tools each.
struct Palette {
  // The order matters: paint is added first and so counts as the current group until a tool is
  // selected. Both groups already have a current tool, which makes brush the set's current tool
  // from the start.
  Palette() {
    paint.tools = {&brush, &pencil};
    paint.current = &brush;
    shape.tools = {&oval, &box};
    shape.current = &oval;
    set.AddMember(&paint);
    set.AddMember(&shape);
    set.AddClient(&first);
    set.AddClient(&second);
  }
  FakeGroup paint{"Test/Tools/Paint"};
  FakeGroup shape{"Test/Tools/Shape"};
  FakeTool brush{"Test/Tools/Brush", &paint};
  FakeTool pencil{"Test/Tools/Pencil", &paint};
  FakeTool oval{"Test/Tools/Oval", &shape};
  FakeTool box{"Test/Tools/Box", &shape};
  FakeClient first;
  FakeClient second;
  // Declared last so that it is destroyed first. Its destructor calls the groups and clients
  // above, which must still exist then.
  CountingSet set{"Test/ToolSet/Palette"};
};

TEST(ToolSet, SetsAreFoundByIdentifierInTheProcessList) {
  EXPECT_EQ(FindToolSet("Test/ToolSet/Nowhere"), nullptr);
  EXPECT_EQ(FindToolSet(CObjID()), nullptr);
  {
    CToolSet a("Test/ToolSet/A");
    CToolSet b("Test/ToolSet/B");
    // Two sets may carry the same identifier. The lookup then finds the one made first, here a.
    CToolSet twin("Test/ToolSet/A");
    EXPECT_EQ(FindToolSet("Test/ToolSet/A"), &a);
    EXPECT_EQ(FindToolSet("Test/ToolSet/B"), &b);
    EXPECT_EQ(FindToolSet("Test/ToolSet/Nowhere"), nullptr);
    // The lookup goes by the identifier a set has now, so renaming needs no second registration
    // and the old name stops matching at once.
    b.SetID("Test/ToolSet/C");
    EXPECT_EQ(FindToolSet("Test/ToolSet/B"), nullptr);
    EXPECT_EQ(FindToolSet("Test/ToolSet/C"), &b);
  }
  // Gone with their owners.
  EXPECT_EQ(FindToolSet("Test/ToolSet/A"), nullptr);
  // Holds only if no set made elsewhere in the process is still alive, so tests must not leave one
  // behind.
  EXPECT_EQ(CToolSet::First(), nullptr);
}

TEST(ToolSet, TheListSurvivesSetsGoingInAnyOrder) {
  // Heap objects let the test choose the order of deletion. The list starts as a, b, c and loses
  // its middle, then its head, and later its tail.
  auto* a = new CToolSet("Test/ToolSet/A");
  auto* b = new CToolSet("Test/ToolSet/B");
  auto* c = new CToolSet("Test/ToolSet/C");
  delete b;
  EXPECT_EQ(CToolSet::First(), a);
  EXPECT_EQ(a->GetNext(), c);
  delete a;
  EXPECT_EQ(CToolSet::First(), c);
  // A new set joins at the end, behind c. This also shows that the end of the list is still found
  // after two removals.
  auto* d = new CToolSet("Test/ToolSet/D");
  EXPECT_EQ(c->GetNext(), d);
  delete d;
  EXPECT_EQ(c->GetNext(), nullptr);
  delete c;
  EXPECT_EQ(CToolSet::First(), nullptr);
}

TEST(ToolSet, FindsGroupsAndTools) {
  Palette p;
  // Both results start out filled, so a search that left them alone instead of setting them would
  // be noticed.
  CToolGroup* member = &p.paint;
  CToolEntry* tool = &p.brush;
  // A group's own identifier: the group without a tool.
  p.set.FindTool("Test/Tools/Shape", member, tool);
  EXPECT_EQ(member, &p.shape);
  EXPECT_EQ(tool, nullptr);
  // A tool: the tool with its owner.
  p.set.FindTool("Test/Tools/Box", member, tool);
  EXPECT_EQ(member, &p.shape);
  EXPECT_EQ(tool, &p.box);
  p.set.FindTool("Test/Tools/Nothing", member, tool);
  EXPECT_EQ(member, nullptr);
  EXPECT_EQ(tool, nullptr);

  // These two searches keep to one kind each: FindMember matches groups and FindToolInMembers
  // matches tools, while FindTool above takes either.
  EXPECT_EQ(p.set.FindMember("Test/Tools/Paint"), &p.paint);
  EXPECT_EQ(p.set.FindMember("Test/Tools/Brush"), nullptr);
  EXPECT_EQ(p.set.FindToolInMembers("Test/Tools/Pencil"), &p.pencil);
  EXPECT_EQ(p.set.FindToolInMembers("Test/Tools/Paint"), nullptr);
}

TEST(ToolSet, TheFirstGroupIsCurrentUntilOneIsChosen) {
  CToolSet empty("Test/ToolSet/Empty");
  EXPECT_EQ(empty.GetCurrentMember(), nullptr);
  EXPECT_EQ(empty.GetCurrentTool(), nullptr);

  Palette p;
  EXPECT_EQ(p.set.GetCurrentMember(), &p.paint);
  EXPECT_EQ(p.set.GetCurrentTool(), &p.brush);
  // Choosing a tool also makes its group current: box belongs to shape, so the set moves there
  // from paint.
  p.set.SelectTool(&p.box);
  EXPECT_EQ(p.set.GetCurrentMember(), &p.shape);
  EXPECT_EQ(p.set.GetCurrentTool(), &p.box);
  // Taking the current group out leaves the first one current again.
  p.set.RemoveMember(&p.shape);
  EXPECT_EQ(p.set.GetCurrentMember(), &p.paint);
  EXPECT_EQ(p.set.GetMemberCount(), 1u);
  // The group is already out, so removing it again changes nothing.
  p.set.RemoveMember(&p.shape);
  EXPECT_EQ(p.set.GetMemberCount(), 1u);
}

TEST(ToolSet, SelectingAnotherToolTellsEveryClientThenTheHook) {
  Palette p;
  // Oval is already the current tool of its own group, but the set's current pair is paint and
  // brush. The pair is what counts, so this is a change.
  p.set.SelectTool(&p.oval);
  EXPECT_EQ(p.shape.selects, 1);
  for (const FakeClient* client : {&p.first, &p.second}) {
    ASSERT_EQ(client->changes.size(), 1u);
    EXPECT_EQ(client->changes[0].member, &p.shape);
    EXPECT_EQ(client->changes[0].tool, &p.oval);
    EXPECT_EQ(client->changes[0].redraw, 1);
  }
  ASSERT_EQ(p.set.hooks.size(), 1u);
  EXPECT_EQ(p.set.hooks[0].newMember, &p.shape);
  EXPECT_EQ(p.set.hooks[0].newTool, &p.oval);
  // The old pair has to be read before the group takes the new tool, or the previous choice would
  // be lost.
  EXPECT_EQ(p.set.hooks[0].oldMember, &p.paint);
  EXPECT_EQ(p.set.hooks[0].oldTool, &p.brush);

  // Another tool of the same group still counts as a change.
  p.set.SelectToolByID("Test/Tools/Box");
  EXPECT_EQ(p.first.changes.size(), 2u);
  EXPECT_EQ(p.set.hooks.size(), 2u);
  EXPECT_EQ(p.set.GetCurrentTool(), &p.box);
}

TEST(ToolSet, SelectingTheCurrentToolTellsNobody) {
  Palette p;
  // The first group's current tool is current before anything is chosen.
  p.set.SelectTool(&p.brush);
  EXPECT_EQ(p.paint.selects, 1);
  p.set.SelectTool(&p.oval);
  p.set.SelectTool(&p.oval);
  p.set.SelectToolByID("Test/Tools/Oval");
  EXPECT_EQ(p.first.changes.size(), 1u);
  EXPECT_EQ(p.second.changes.size(), 1u);
  EXPECT_EQ(p.set.hooks.size(), 1u);
}

TEST(ToolSet, NullAndOwnerlessToolsAreIgnored) {
  Palette p;
  // With no group there is nobody to pass the selection to, so the set must stop before it tells
  // anyone.
  FakeTool stray("Test/Tools/Stray", nullptr);
  p.set.SelectTool(nullptr);
  p.set.SelectTool(&stray);
  // An identifier that is not found ends like the null tool above.
  p.set.SelectToolByID("Test/Tools/Nothing");
  EXPECT_EQ(p.paint.selects + p.shape.selects, 0);
  EXPECT_TRUE(p.first.changes.empty());
  EXPECT_TRUE(p.set.hooks.empty());
  EXPECT_EQ(p.set.GetCurrentTool(), &p.brush);
}

TEST(ToolSet, ClientsAreKeptInOrderAndRemovedWhenPresent) {
  // Declared first: a client outlives the set it is in.
  FakeClient third;
  Palette p;
  // Duplicates are kept: two clients from the palette plus this one twice make 4. Each removal
  // takes out one entry, giving 3 and then 2, and removing the first client again finds nothing.
  p.set.AddClient(&third);
  p.set.AddClient(&third);
  EXPECT_EQ(p.set.GetClientCount(), 4u);
  p.set.RemoveClient(&third);
  p.set.RemoveClient(&p.first);
  p.set.RemoveClient(&p.first);
  EXPECT_EQ(p.set.GetClientCount(), 2u);
  // Tells the clients the current group and tool without any selection. The remaining entry of
  // third is told once.
  p.set.NotifyClients();
  EXPECT_TRUE(p.first.changes.empty());
  EXPECT_EQ(p.second.changes.size(), 1u);
  EXPECT_EQ(third.changes.size(), 1u);
  EXPECT_EQ(third.changes[0].tool, &p.brush);
}

// A client that leaves the set while it is being told.
class LeavingClient : public CToolSetClient {
 public:
  explicit LeavingClient(CToolSet& set) : set(set) {}
  void ToolSetDeleted(CToolSet&) override { ++deletions; }
  void ToolSetChanged(CToolGroup*, CToolEntry*, int32_t) override {
    ++changes;
    // Changes the client list while the set is walking through it, so the walk must neither skip
    // the next client nor touch a removed entry.
    set.RemoveClient(this);
  }
  CToolSet& set;
  int32_t changes = 0;
  int32_t deletions = 0;
};

TEST(ToolSet, ADeletedSetDetachesMembersAndTellsClients) {
  FakeGroup group("Test/Tools/Group");
  FakeClient client;
  auto* set = new CToolSet("Test/ToolSet/Going");
  set->AddMember(&group);
  set->AddClient(&client);
  LeavingClient leaving(*set);
  set->AddClient(&leaving);
  FakeClient last;
  set->AddClient(&last);
  // The clients are told in the order client, leaving, last. Leaving drops out on its turn, yet
  // last is still told once and the count goes from 3 to 2.
  set->NotifyClients();
  EXPECT_EQ(leaving.changes, 1);
  EXPECT_EQ(last.changes.size(), 1u);
  EXPECT_EQ(set->GetClientCount(), 2u);

  delete set;
  ASSERT_EQ(group.detachedFrom.size(), 1u);
  // The set no longer exists here; its address is merely compared.
  EXPECT_EQ(group.detachedFrom[0], set);
  ASSERT_EQ(client.deleted.size(), 1u);
  EXPECT_EQ(last.deleted.size(), 1u);
  // It left the list before the set was deleted, so it is no longer told.
  EXPECT_EQ(leaving.deletions, 0);
  EXPECT_EQ(FindToolSet("Test/ToolSet/Going"), nullptr);
}

}  // namespace tool_set_test
