/*
 * Drives executables through opening, closing and modal runs and compares a shared log of strings
 * with the expected order. Exec writes an entry when it opens, closes or is destroyed, and Modal
 * writes one before and one after its run. Call turns a lambda into an event, so that a test step
 * can run inside a modal loop while the test body is blocked. The log is held by reference and
 * written even from destructors, so a test declares it before the objects that use it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/program/CApplication.h"
#include "ormund/windows/program/CExecutable.h"
#include "ormund/windows/program/CProcessEvent.h"
#include "ormund/windows/testing/AppHarness.h"

namespace Ormund {
namespace executable_test {

using Log = std::vector<std::string>;

class Exec : public CExecutable {
 public:
  Exec(std::string name, Log& log, CExecutable* parent = nullptr, bool autoOpen = false,
       bool autoDelete = false)
      : CExecutable(parent, autoOpen, autoDelete), fName(std::move(name)), fLog(log) {}
  ~Exec() override { fLog.push_back("delete " + fName); }
  void OnOpen() override { fLog.push_back("open " + fName); }
  void OnClose() override { fLog.push_back("close " + fName); }
  // A test clears fCanClose to make this executable refuse to close.
  bool CanClose() override { return fCanClose; }
  std::string fName;
  Log& fLog;
  bool fCanClose = true;
};

TEST(Executables, OpeningAnOpenExecutableClearsDoneAndLeavesTheChildren) {
  Log log;
  Exec parent("parent", log);
  Exec* child = new Exec("child", log, &parent, true, true);
  parent.Open();
  EXPECT_EQ(log, (Log{"open parent", "open child"}));
  // With the child closed and the done flag set, a second Open that ran in full would show: it
  // would log "open parent" again and reopen the auto-open child.
  child->Close();
  parent.SetDone(true);
  log.clear();
  parent.Open();
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(parent.IsDone());
  EXPECT_FALSE(child->IsOpen());
}

TEST(Executables, ClosingAParentClosesChildrenLastFirstAndDeletesOnlyAutoDeleteOnes) {
  Log log;
  Exec parent("parent", log);
  // "a" and "c" live on the heap because closing the parent deletes them. "b" is a local, so it
  // must not be auto-delete, and it is the one child left in the list afterwards.
  new Exec("a", log, &parent, true, true);
  Exec kept("b", log, &parent, true, false);
  new Exec("c", log, &parent, true, true);
  parent.Open();
  log.clear();
  parent.Close();
  EXPECT_EQ(log, (Log{"close c", "delete c", "close b", "close a", "delete a", "close parent"}));
  ASSERT_EQ(parent.GetChildren().size(), 1u);
  EXPECT_EQ(parent.GetChildren()[0], &kept);
  EXPECT_FALSE(kept.IsOpen());
}

TEST(Executables, AChildThatRefusesToCloseKeepsTheDoneParentOpen) {
  Log log;
  Exec top("top", log);
  Exec parent("parent", log, &top, true);
  Exec child("child", log, &parent, true);
  top.Open();
  child.fCanClose = false;
  // SetDoneUp marks the parent and also "top" above it, so the refusal has two flags to clear.
  parent.SetDoneUp(true);
  child.SetDone(true);
  EXPECT_TRUE(top.IsDone());
  // The flag goes in as the parent's done state and comes back false when the child refuses.
  // QueryClose itself answers true here while the parent stays open, and false further down once
  // it has closed.
  bool closing = parent.IsDone();
  EXPECT_TRUE(parent.QueryClose(&closing));
  EXPECT_FALSE(closing);
  EXPECT_TRUE(parent.IsOpen());
  EXPECT_FALSE(parent.IsDone());
  EXPECT_FALSE(top.IsDone());
  EXPECT_TRUE(child.IsOpen());
  child.fCanClose = true;
  // The refusal cleared the done flag, so it has to be set again before the second query.
  parent.SetDone(true);
  closing = parent.IsDone();
  EXPECT_FALSE(parent.QueryClose(&closing));
  EXPECT_FALSE(parent.IsOpen());
}

TEST(Executables, AChildOfADeletedParentNoLongerClimbsToIt) {
  Log log;
  auto* parent = new Exec("parent", log);
  // The child is a local and outlives its heap parent, whose deletion must clear both the parent
  // and the supervisor link.
  Exec child("child", log, parent);
  EXPECT_EQ(child.GetSupervisor(), static_cast<CMessenger*>(parent));
  delete parent;
  EXPECT_EQ(child.GetParent(), nullptr);
  EXPECT_EQ(child.GetSupervisor(), nullptr);
  CCommandMessage command(CCommandMessage::KindOf(FrameworkIDs().fSave));
  // With no supervisor left the command ends unhandled; a stale link would be followed into the
  // deleted parent here.
  EXPECT_FALSE(child.HandleCommand(&command));
}

class PlainApp : public CApplication {};

// An executable whose modal run a posted event ends, optionally after
// running a nested one.
class Modal : public CExecutable {
 public:
  Modal(Log& log, std::string name, CExecutable* parent = nullptr)
      : CExecutable(parent, false, false), fLog(log), fName(std::move(name)) {}
  void RunModal() override {
    // Asked before the base run starts, so the answer is still the enclosing run, or null when
    // there is none, which is what " outermost" records.
    fLog.push_back("run " + fName + (GetCurrentModalExecutable() ? "" : " outermost"));
    CExecutable::RunModal();
    fLog.push_back("end " + fName);
  }
  Log& fLog;
  std::string fName;
};

class Call : public CProcessEvent {
 public:
  explicit Call(std::function<void()> f) : fCall(std::move(f)) {}
  void Run() override { fCall(); }
  std::function<void()> fCall;
};

TEST(Executables, ANestedModalRunEndsAndTheOuterOneGoesOn) {
  testing::AppHarness harness([] { return new PlainApp; });
  Log log;
  Modal outer(log, "outer"), inner(log, "inner");
  CProcess& process = harness.App();
  process.PostEvent(new Call([&] {
    EXPECT_EQ(GetCurrentModalExecutable(), &outer);
    // Posted before Execute, because Execute returns only when the inner run ends: the inner loop
    // itself has to pick up the event that ends it.
    process.PostEvent(new Call([&] { inner.SetDone(true); }));
    inner.Execute();
    EXPECT_EQ(GetCurrentModalExecutable(), &outer);
    outer.SetDone(true);
  }));
  outer.Execute();
  EXPECT_EQ(log, (Log{"run outer outermost", "run inner", "end inner", "end outer"}));
  EXPECT_EQ(GetCurrentModalExecutable(), nullptr);
}

TEST(Executables, QuitInsideANestedRunEndsEveryRunUpToTheApplication) {
  testing::AppHarness harness([] { return new PlainApp; });
  Log log;
  CApplication& app = harness.App();
  // The application's own run encloses this one, so "run inner" is logged without " outermost".
  // Modal passes false for auto-delete, so the test deletes the object itself.
  Modal* inner = new Modal(log, "inner", &app);
  app.PostEvent(new Call([&] {
    app.PostEvent(new Call([&] { app.Quit(); }));
    inner->Execute();
  }));
  app.RunModal();
  EXPECT_EQ(log, (Log{"run inner", "end inner"}));
  EXPECT_FALSE(app.IsOpen());
  delete inner;
}

class NoStart : public CApplication {
 public:
  bool Startup() override { return false; }
  void OnOpen() override { fOpened = true; }
  bool fOpened = false;
};

TEST(Executables, RunWithAStartupThatAnswersFalseOpensNothing) {
  NoStart app;
  app.Run();
  EXPECT_FALSE(app.fOpened);
  EXPECT_FALSE(app.IsOpen());
}

class MainWindowApp : public CApplication {
 public:
  explicit MainWindowApp(Log& log) : fLog(log) {}
  CExecutable* CreateMainWindow() override { return new Exec("main", fLog); }
  Log& fLog;
};

TEST(Executables, TheApplicationMakesItsMainWindowOnOpenAndDeletesItOnClose) {
  // The log stays outside the braces so that it outlives the harness and the main window.
  Log log;
  {
    testing::AppHarness harness([&] { return new MainWindowApp(log); });
    EXPECT_EQ(log, (Log{"open main"}));
    ASSERT_NE(harness.App().GetMainWindow(), nullptr);
    EXPECT_EQ(harness.App().GetMainExecutable(), harness.App().GetMainWindow());
    harness.Quit();
    EXPECT_FALSE(harness.IsOpen());
    EXPECT_EQ(log, (Log{"open main", "close main", "delete main"}));
    EXPECT_EQ(harness.App().GetMainWindow(), nullptr);
  }
}

}  // namespace executable_test
}  // namespace Ormund
