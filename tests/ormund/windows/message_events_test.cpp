// Message events: a posted clone reaches its target, the process object or
// the current target when the loop runs it; a dead target drops mode 0.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/messenger/CMessenger.h"
#include "ormund/windows/program/CApplication.h"
#include "ormund/windows/program/CMessageEvent.h"
#include "ormund/windows/testing/AppHarness.h"

namespace message_events_test {

using namespace Ormund;

// Kept outside the receivers, because some tests read it after the target is destroyed. The
// fixture's constructor empties it.
std::vector<std::string> gLog;

// Logs its name and whether the message came through the queue, so one string shows both the route
// and the handler.
class Receiver : public CMessenger {
 public:
  explicit Receiver(std::string name) : fName(std::move(name)) {}
  bool DoCommand(CCommandMessage* message) override {
    gLog.push_back(fName + (message->IsPosted() ? " posted" : " direct"));
    return true;
  }
  std::string fName;
};

// The process object of these tests; "process" in the log means that the message reached the
// application.
class LoggingApp : public CApplication {
 public:
  bool DoCommand(CCommandMessage* message) override {
    gLog.push_back(std::string("process") + (message->IsPosted() ? " posted" : " direct"));
    return true;
  }
};

class MessageEvents : public ::testing::Test {
 protected:
  MessageEvents() { gLog.clear(); }
  // Runs events until the queue is empty. kStepNoWait keeps a step from blocking, and a step that
  // reports false ends the loop even if events remain.
  void RunQueue() {
    while (harness.App().QueuedEventCount() > 0)
      if (!harness.App().EventLoopStep(kStepNoWait)) break;
  }
  Ormund::testing::AppHarness harness{[] { return new LoggingApp; }};
};

TEST_F(MessageEvents, ModeZeroWithoutATargetPostsNothing) {
  CCommandMessage message(CObjID("U19e/Command/Nothing"));
  // Mode 0 can only deliver to the given target, so with a null target no event is made and the
  // result is null.
  EXPECT_EQ(PostMessageEvent(message, nullptr, kMessageEventToTarget, 0), nullptr);
  EXPECT_EQ(harness.App().QueuedEventCount(), 0u);
}

TEST_F(MessageEvents, TheTargetGetsAPostedCloneLater) {
  Receiver target("target");
  CCommandMessage message(CObjID("U19e/Command/Later"));
  CMessageEvent* event = PostMessageEvent(message, &target, kMessageEventToTarget, 0);
  ASSERT_NE(event, nullptr);
  // Posting works on a clone: only the clone is marked as posted, and the caller may drop the
  // original. Nothing is delivered until the queue runs.
  EXPECT_NE(event->GetMessage(), &message);
  EXPECT_TRUE(event->GetMessage()->IsPosted());
  EXPECT_FALSE(message.IsPosted());
  EXPECT_TRUE(gLog.empty());
  RunQueue();
  EXPECT_EQ(gLog, (std::vector<std::string>{"target posted"}));
}

TEST_F(MessageEvents, ADeadTargetDropsOnlyModeZero) {
  struct Case {
    uint8_t mode;
    std::vector<std::string> log;
  };
  // Modes other than 0 fall back on the application. The current-target row ends there too, since
  // no other messenger was made current.
  const Case cases[] = {
      {kMessageEventToTarget, {}},
      {kMessageEventToProcess, {"process posted"}},
      {kMessageEventToCurrentTarget, {"process posted"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mode));
    gLog.clear();
    auto target = std::make_unique<Receiver>("target");
    CCommandMessage message(target.get(), CObjID("U19e/Command/Orphan"));
    ASSERT_NE(PostMessageEvent(message, target.get(), c.mode, 0), nullptr);
    // The target, which is also the message's sender, dies between posting and running. The event
    // must notice this and still leave the queue.
    target.reset();
    RunQueue();
    EXPECT_EQ(gLog, c.log);
    EXPECT_EQ(harness.App().QueuedEventCount(), 0u);
  }
}

TEST_F(MessageEvents, CopiesCloneTheMessageAndAssignmentReplacesIt) {
  Receiver target("target");
  CMessageEvent empty;
  EXPECT_FALSE(empty.IsAlive());
  CMessageEvent event(CCommandMessage(CObjID("U19e/Command/A")), &target, 0, 5);
  EXPECT_TRUE(event.IsAlive());
  CMessageEvent copy(event);
  EXPECT_NE(copy.GetMessage(), event.GetMessage());
  EXPECT_EQ(copy.GetMessage()->GetKind(), event.GetMessage()->GetKind());
  EXPECT_EQ(copy.GetPriority(), 5);
  EXPECT_EQ(copy.GetTarget(), &target);
  empty = event;
  EXPECT_TRUE(empty.IsAlive());
  // Assignment replaces the held message, so assigning an event to itself must not lose it.
  empty = empty;
  EXPECT_TRUE(empty.IsAlive());
  // Run delivers without the queue, yet the message still counts as posted.
  copy.Run();
  EXPECT_EQ(gLog, (std::vector<std::string>{"target posted"}));
}

}  // namespace message_events_test
