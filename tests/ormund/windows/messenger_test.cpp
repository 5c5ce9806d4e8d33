/*
 * Checks how messengers pass the role of current target among themselves, and how messages,
 * notifications and handle lookups climb from a messenger to its supervisors. A small fixed tree
 * of logging nodes writes its hooks into one shared log, so a test clears that log, triggers one
 * change and compares the exact order of the entries. The current target and the process link live
 * outside the fixture and would outlast a test, so both have to be taken back before the objects
 * they point to are gone. Window handles come from a simulated desk that a test creates first when
 * it needs focus or dialog owners.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/messages/CKeyboardMessage.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/messenger/CMessenger.h"
#include "platform/ui/def_window.h"
#include "platform/ui/testing/desk.h"
#include "platform/ui/windows.h"

namespace Ormund {
namespace messenger_test {

using Log = std::vector<std::string>;

// A messenger that logs its hooks and counts its do-operations.
class Node : public CMessenger {
 public:
  // SetEnabled and SetActive can run hooks that write to the log, so it is emptied last. That
  // wipes the entries of nodes sharing the same log too, so nodes must be built before the actions
  // a test wants to see. The log is held by reference and must outlive the node.
  Node(std::string name, Log& log, CMessenger* supervisor = nullptr) : fName(name), fLog(log) {
    SetSupervisor(supervisor);
    SetEnabled(true);
    SetActive(true);
    fLog.clear();
  }

  void OnEnterTargetChain() override { fLog.push_back(fName + ".enter"); }
  void OnLeaveTargetChain() override { fLog.push_back(fName + ".leave"); }
  void OnBecameTarget() override {
    fLog.push_back(fName + ".became");
    // Captured inside the hook, because a check made after BecomeTarget returns could not tell
    // whether the focus moved before or after the hook ran.
    focusAtBecame = platform::GetFocus();
  }
  void OnStoppedBeingTarget() override { fLog.push_back(fName + ".stopped"); }
  void OnTargetStateChanging() override { fLog.push_back(fName + ".changing"); }
  void OnTargetStateChanged() override { fLog.push_back(fName + ".changed"); }
  void OnEnabled() override { fLog.push_back(fName + ".enabled"); }
  void OnDisabled() override { fLog.push_back(fName + ".disabled"); }
  void OnActivated() override { fLog.push_back(fName + ".activated"); }
  void OnDeactivated() override { fLog.push_back(fName + ".deactivated"); }
  void OnNotify(void*, bool flag) override {
    fLog.push_back(fName + ".notify" + (flag ? "1" : "0"));
  }

  // The argument is ignored, so a refusing node refuses forced requests as well. A forced change
  // that succeeds therefore did not depend on this answer.
  bool CanResignTarget(bool) override { return !refuseResign; }
  // A null handle defers to the base class, which is what lets a test set the focus window on one
  // node and look it up from a node below it.
  platform::WindowHandle GetFocusHandle() override {
    return focus ? focus : CMessenger::GetFocusHandle();
  }
  platform::WindowHandle GetOwnerHandle() override {
    return owner ? owner : CMessenger::GetOwnerHandle();
  }

  bool DoCommand(CCommandMessage*) override { return Count("command"); }
  bool DoValue(CValueMessage*) override { return Count("value"); }
  bool DoKey(CKeyboardMessage*) override { return Count("key"); }
  bool DoMenu(CMenuMessage*) override { return Count("menu"); }
  bool DoMessage(CMessage*) override { return Count("other"); }

  bool refuseResign = false;
  std::string handles;  // the family this node handles, if any
  std::map<std::string, int> done;
  platform::WindowHandle focus;
  platform::WindowHandle owner;
  platform::WindowHandle focusAtBecame;

 private:
  // Counts before comparing, so a do-operation that declines the message is recorded just like one
  // that handles it. The result is true only for the single family named in handles, and true ends
  // the climb.
  bool Count(const std::string& family) {
    ++done[family];
    return handles == family;
  }
  std::string fName;
  Log& fLog;
};

class FakeProcess : public CProcessLink {
 public:
  // Installs itself as the process link for exactly its own lifetime. The destructor sets the link
  // to null instead of restoring an earlier one, so two of these must not overlap.
  explicit FakeProcess(CMessenger* messenger) : fMessenger(messenger) { SetProcessLink(this); }
  ~FakeProcess() override { SetProcessLink(nullptr); }
  CMessenger* GetProcessMessenger() override { return fMessenger; }
  // The messenger is being destroyed when this runs, so the stored pointer is good for identity
  // comparison only and must not be dereferenced later.
  void BroadcastEvent(CMessenger* dying) override { broadcast.push_back(dying); }
  std::vector<CMessenger*> broadcast;

 private:
  CMessenger* fMessenger;
};

platform::LResult PlainProc(platform::WindowHandle w, uint32_t m, platform::WParam wp,
                            platform::LParam lp) {
  return platform::DefWindowProcW(w, m, wp, lp);
}

// top has the branches a > a1 and b > b1.
class MessengerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    top_ = std::make_unique<Node>("top", log_);
    a_ = std::make_unique<Node>("a", log_, top_.get());
    a1_ = std::make_unique<Node>("a1", log_, a_.get());
    b_ = std::make_unique<Node>("b", log_, top_.get());
    b1_ = std::make_unique<Node>("b1", log_, b_.get());
  }
  // The null check is needed because a test may have deleted one of the nodes itself.
  void TearDown() override {
    // Leave no current target behind for the next test.
    for (Node* n : {b1_.get(), b_.get(), a1_.get(), a_.get(), top_.get()})
      if (n) n->SetCurrentTarget(false);
  }

  // A top-level window of a plain class (registered once per desk).
  static platform::WindowHandle MakeWindow(bool visible) {
    platform::WindowClass wc;
    wc.className = u"MessengerTest";
    wc.proc = PlainProc;
    (void)platform::RegisterClassW(wc);  // fails harmlessly when already there
    const uint32_t style = platform::kWsOverlappedWindow | (visible ? platform::kWsVisible : 0);
    return platform::CreateWindowExW(0, u"MessengerTest", u"", style, 0, 0, 200, 100, {}, 0,
                                     nullptr, nullptr);
  }

  // Declared before the nodes so that it is destroyed after them, since they keep a reference to
  // it. The nodes below are destroyed in reverse order, which removes b1 before b and a1 before a,
  // with top last.
  Log log_;
  std::unique_ptr<Node> top_, a_, a1_, b_, b1_;
};

TEST_F(MessengerTest, ATargetChangeLeavesBottomUpAndJoinsTopDown) {
  platform::testing::TestDesk desk;
  const platform::WindowHandle window = MakeWindow(true);
  ASSERT_TRUE(window);
  // Only top names a window. The targets further down have none of their own, so the focus checks
  // below also depend on the lookup climbing to top.
  top_->focus = window;

  ASSERT_TRUE(a1_->BecomeTarget(false));
  EXPECT_EQ(CurrentTargetOnly(), a1_.get());
  EXPECT_EQ(platform::GetFocus(), window);
  // Only the second change is to be compared. The focus is dropped as well, so finding it on the
  // window later proves that the move to b1 put it there.
  log_.clear();
  (void)platform::SetFocus({});

  ASSERT_TRUE(b1_->BecomeTarget(false));
  // top neither leaves nor enters because it is on both the old and the new chain. It still gets
  // the state hooks, which run from the new target b1 upwards.
  const Log expected = {"a1.stopped", "a1.leave",  "a.leave",      "b.enter",
                        "b1.enter",   "b1.became", "b1.changing",  "b1.changed",
                        "b.changing", "b.changed", "top.changing", "top.changed"};
  EXPECT_EQ(log_, expected);
  // The focus moved to the target's window before its hook ran.
  EXPECT_EQ(b1_->focusAtBecame, window);
  EXPECT_EQ(CurrentTargetOnly(), b1_.get());
  EXPECT_TRUE(b1_->IsCurrentTarget());
  EXPECT_TRUE(top_->IsOnTargetChain() && b_->IsOnTargetChain());
  EXPECT_FALSE(a_->IsOnTargetChain() || a1_->IsOnTargetChain());
  // Links are kept after leaving the chain.
  EXPECT_EQ(a_->GetTargetChild(), a1_.get());
  EXPECT_EQ(top_->GetTargetChild(), b_.get());

  // Becoming the target again runs nothing.
  log_.clear();
  EXPECT_TRUE(b1_->BecomeTarget(false));
  EXPECT_TRUE(log_.empty());
  // The desk is a local and is gone before TearDown runs, so the target is given up here while its
  // window still exists.
  b1_->SetCurrentTarget(false);
  platform::DestroyWindow(window);
}

TEST_F(MessengerTest, AnUnhandledMessageRunsEachDoOperationOnceAndAnswersFalse) {
  CCommandMessage command(CCommandMessage::KindOf(FrameworkIDs().fCopy));
  EXPECT_FALSE(a1_->HandleMessage(&command));
  // No node handles anything yet, so the command climbs a1, a, top and is counted once at each. b
  // is on the other branch and never sees it.
  for (Node* n : {a1_.get(), a_.get(), top_.get()}) EXPECT_EQ(n->done["command"], 1);
  EXPECT_EQ(b_->done["command"], 0);
  // A handler stops the climb.
  a_->handles = "command";
  EXPECT_TRUE(a1_->HandleMessage(&command));
  // The second send raised a1 and a to 2 but stopped at a, so top keeps its count of 1.
  EXPECT_EQ(top_->done["command"], 1);
  // Passing up skips this messenger's own do-operation.
  EXPECT_TRUE(a1_->PassMessageUp(&command));
  EXPECT_EQ(a1_->done["command"], 2);
  // top has no supervisor, so there is nobody to pass the command to and the answer is false.
  EXPECT_FALSE(top_->PassCommandUp(&command));
}

TEST_F(MessengerTest, MessagesAreDispatchedByTheirClass) {
  struct Item : CMenuItemBase {
    CObjID GetItemID() const override { return CObjID("Test/Item"); }
    CMenu* GetItemMenu() const override { return nullptr; }
    bool IsItemEnabled() const override { return false; }
    bool IsItemChecked() const override { return false; }
    void SetItemEnabled(bool, CMenu*, uint32_t) override {}
    void SetItemChecked(bool, CMenu*, uint32_t) override {}
    void SetItemText(const CString&, CMenu*, uint32_t) override {}
    CString GetItemText() const override { return {}; }
  } item;
  CMenuCommand menuCommand(&item);
  CValMsg<CNumber> number(nullptr, CObjID("Test/Slider"), 1, CNumber(1.0));
  CScrollMessage scroll(nullptr, CObjID("Test/Scroll"), {}, {}, {}, {});
  CMenuMessage menu(CObjID("Test/Item"), &item, false);
  CKeyboardMessage key(platform::kWmKeyDown, 'A', 1, false);
  // The messages are held as plain CMessage pointers, so the family can only be found from the
  // object's own class at run time.
  const std::pair<CMessage*, const char*> cases[] = {
      {&menuCommand, "command"}, {&number, "value"}, {&scroll, "other"},
      {&menu, "menu"},           {&key, "key"},
  };
  for (const auto& [message, family] : cases) {
    a1_->done.clear();
    EXPECT_FALSE(a1_->HandleMessage(message));
    // The size must be checked before the lookup below, because indexing a map inserts a missing
    // key and would change the size.
    EXPECT_EQ(a1_->done.size(), 1u) << family;
    EXPECT_EQ(a1_->done[family], 1) << family;
  }
}

TEST_F(MessengerTest, WithoutTargetOrProcessThereIsNoCurrentTarget) {
  // GetCurrentTarget can fall back on the process object's messenger, as the deletion test shows.
  // No link is installed here, so null remains.
  EXPECT_EQ(GetCurrentTarget(), nullptr);
  ASSERT_TRUE(a1_->BecomeTarget(false));
  EXPECT_EQ(GetCurrentTarget(), a1_.get());
  // A member already on the chain activates it without moving the target.
  a_->SetActive(false);
  EXPECT_TRUE(a_->ActivateTargetChain(false));
  EXPECT_EQ(CurrentTargetOnly(), a1_.get());
  // Resigning a messenger that is not the target changes nothing.
  EXPECT_TRUE(b_->ResignCurrentTarget(false));
  EXPECT_EQ(CurrentTargetOnly(), a1_.get());
}

TEST_F(MessengerTest, ADisabledMessengerCannotBecomeTheTarget) {
  a1_->SetEnabled(false);
  log_.clear();
  // Even a forced request fails, and the empty log shows that no node was taken onto the chain
  // before the refusal.
  EXPECT_FALSE(a1_->BecomeTarget(true));
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(CurrentTargetOnly(), nullptr);
  EXPECT_FALSE(top_->IsOnTargetChain());
}

TEST_F(MessengerTest, AnInactiveMessengerPassesTheTargetToItsDeepestActiveChild) {
  // a1 is the target first so that a remembers it as its target child. The link survives the move
  // to b1 and is what a follows later.
  ASSERT_TRUE(a1_->BecomeTarget(false));
  ASSERT_TRUE(b1_->BecomeTarget(false));
  a_->SetActive(false);
  // a is inactive: its remembered chain ends at a1, which takes the target.
  EXPECT_TRUE(a_->BecomeTarget(false));
  EXPECT_EQ(CurrentTargetOnly(), a1_.get());
  // With no active child the inactive messenger has no candidate.
  a1_->SetActive(false);
  EXPECT_FALSE(a1_->IsCurrentTarget());
  // The target goes to the b branch first, so a must find a candidate of its own. With a and a1
  // both inactive there is none.
  EXPECT_TRUE(b1_->BecomeTarget(false));
  EXPECT_FALSE(a_->BecomeTarget(false));
}

TEST_F(MessengerTest, AForcedResignationGoesThroughARefusal) {
  ASSERT_TRUE(a1_->BecomeTarget(false));
  a1_->refuseResign = true;
  EXPECT_FALSE(CMessenger::CanCurrentTargetResign(false));
  log_.clear();
  EXPECT_FALSE(b1_->BecomeTarget(false));
  EXPECT_EQ(CurrentTargetOnly(), a1_.get());
  // A refused change must leave the old chain whole, not half dismantled.
  EXPECT_TRUE(a1_->IsOnTargetChain() && a_->IsOnTargetChain());
  EXPECT_FALSE(a1_->ResignTarget(false));
  EXPECT_TRUE(a1_->IsCurrentTarget());
  EXPECT_TRUE(b1_->BecomeTarget(true));
  EXPECT_EQ(CurrentTargetOnly(), b1_.get());
  EXPECT_FALSE(a1_->IsOnTargetChain());
}

TEST_F(MessengerTest, DisablingAChainMemberMovesTheTargetUp) {
  ASSERT_TRUE(a1_->BecomeTarget(false));
  // a sits between top and the target, so disabling it also takes a1 off the chain. The target
  // lands on top, the next enabled supervisor.
  a_->SetEnabled(false);
  EXPECT_EQ(CurrentTargetOnly(), top_.get());
  EXPECT_FALSE(a1_->IsOnTargetChain());
  // At the top the process object takes it.
  Log processLog;
  Node process("process", processLog);
  FakeProcess link(&process);
  top_->SetEnabled(false);
  EXPECT_EQ(CurrentTargetOnly(), &process);
  // process is a local that TearDown does not know about, so it must give up the target before it
  // goes out of scope.
  process.SetCurrentTarget(false);
}

TEST_F(MessengerTest, DeactivatingAMemberThatIsNotTheTargetLeavesTheTarget) {
  ASSERT_TRUE(a1_->BecomeTarget(false));
  log_.clear();
  a_->SetActive(false);
  EXPECT_EQ(CurrentTargetOnly(), a1_.get());
  // The single entry shows that no target or chain hook ran along with the deactivation.
  EXPECT_EQ(log_, Log{"a.deactivated"});
  a_->SetActive(true);
  EXPECT_EQ(log_, (Log{"a.deactivated", "a.activated"}));
  // Deactivating the target itself moves it to the active ancestor.
  a1_->SetActive(false);
  // a was made active again above, so it is the nearest active supervisor of a1.
  EXPECT_EQ(CurrentTargetOnly(), a_.get());
}

TEST_F(MessengerTest, DeletingTheCurrentTargetLeavesNoneAndTellsTheProcess) {
  Log processLog;
  Node process("process", processLog);
  FakeProcess link(&process);
  ASSERT_TRUE(a1_->BecomeTarget(false));
  CMessenger* dying = a1_.get();
  log_.clear();
  a1_.reset();
  // By the time the base destructor runs, the Node part of the object is gone, so its overrides
  // can no longer be reached. The empty log also shows that a and top were not called.
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(CurrentTargetOnly(), nullptr);
  EXPECT_EQ(GetCurrentTarget(), &process);
  EXPECT_EQ(a_->GetTargetChild(), nullptr);
  ASSERT_EQ(link.broadcast.size(), 1u);
  EXPECT_EQ(link.broadcast[0], dying);
  // With no current target there is nobody to refuse.
  EXPECT_TRUE(CMessenger::CanCurrentTargetResign(false));
}

TEST_F(MessengerTest, HandlesComeFromTheSupervisorsAndTheDialogOwnerFallsBack) {
  platform::testing::TestDesk desk;
  const platform::WindowHandle window = MakeWindow(true);
  ASSERT_TRUE(window);
  (void)platform::SetActiveWindow(window);
  EXPECT_EQ(top_->GetDialogOwnerHandle(), window);
  EXPECT_EQ(a1_->GetDialogOwnerHandle(), window);  // no owner up the chain
  const platform::WindowHandle other = MakeWindow(false);
  ASSERT_TRUE(other);
  a_->owner = other;
  EXPECT_EQ(a1_->GetDialogOwnerHandle(), other);
  // The search starts at the supervisor and skips the messenger's own owner. That is why a1 finds
  // other through a, while a itself falls back to the active window.
  EXPECT_EQ(a_->GetDialogOwnerHandle(), window);  // its supervisor has none
  top_->focus = other;
  EXPECT_EQ(b1_->GetFocusHandle(), other);
  EXPECT_EQ(b1_->GetTargetFocusHandle(), other);
  // top's own focus handle is set, but the question goes to its supervisor and it has none, so the
  // result is the null handle.
  EXPECT_EQ(top_->GetSupervisorFocusHandle(), platform::WindowHandle());
  EXPECT_EQ(a1_->GetExecutable(), nullptr);
  platform::DestroyWindow(other);
  platform::DestroyWindow(window);
}

TEST_F(MessengerTest, NotificationsAndIdentifierSearchClimbAndMatch) {
  a1_->Notify(nullptr, true);
  EXPECT_EQ(log_, (Log{"a1.notify1", "a.notify1", "top.notify1"}));
  const CObjID id("Test/Messenger/A");
  a_->SetID(id);
  EXPECT_EQ(a_->FindByID(id), a_.get());
  EXPECT_EQ(top_->FindByID(id), nullptr);  // no children here
  EXPECT_EQ(a_->GetID(), id);
}

}  // namespace messenger_test
}  // namespace Ormund
