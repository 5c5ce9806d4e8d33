// A test application over the desk that answers a start-up show command
// and counts menu-bar updates, a pane that acts as a window button, and a
// fixture that makes framework windows as its children and deletes them
// before the application goes.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ormund/windows/program/CApplication.h"
#include "ormund/windows/testing/AppHarness.h"
#include "ormund/windows/views/CPane.h"
#include "ormund/windows/window/CWindow.h"
#include "ormund/windows/window/CWindowParts.h"

namespace windowtest {

class TestApp : public Ormund::CApplication {
 public:
  int32_t startupShow = -1;
  int menuUpdates = 0;
  bool GetStartupShowCommand(int32_t& command) override {
    if (startupShow < 0) return false;
    command = startupShow;
    return true;
  }
  void UpdateMenuBar(bool keysOnly, bool skip) override {
    ++menuUpdates;
    CApplication::UpdateMenuBar(keysOnly, skip);
  }
};

// A sizable document: frame insets 8, 30, 8, 8 on the desk.
inline constexpr uint32_t kSizableDocument = Ormund::kWin_CanClose | Ormund::kWin_CanSize;

// A pane that can be a default or cancel button and counts its presses.
class TestButton : public Ormund::CPane, public Ormund::CWindowButton {
 public:
  TestButton(Ormund::CWindow& window, const Ormund::CRect& frame, bool push)
      : CPane(nullptr, frame, Ormund::kView_Bullseye, Ormund::kBind_Fixed), fPush(push) {
    window.AppendChild(this);
    window.AddButton(this);
  }
  Ormund::CView* GetButtonView() override { return this; }
  bool IsDesignatedDefault() const override { return fDefault; }
  bool IsCancelButton() const override { return fCancel; }
  void SetDesignatedDefault(bool on) override { fDefault = on; }
  void SetCancelButton(bool on) override { fCancel = on; }
  void ShowDefaultMark(bool on) override { fMarked = on; }
  bool PressButton() override {
    ++presses;
    return true;
  }
  bool IsPushButton() const override { return fPush; }
  bool fDefault = false;
  bool fCancel = false;
  bool fMarked = false;
  bool fPush;
  int presses = 0;
};

class WindowFixture : public ::testing::Test {
 protected:
  WindowFixture() { Ormund::CWindow::ResetFirstWindowCount(); }

  TestApp& App() { return static_cast<TestApp&>(harness.App()); }
  platform::testing::TestDesk& Desk() { return harness.Desk(); }

  // A window of the application (or of the given parent), not yet opened.
  Ormund::CWindow& Make(int32_t style, uint32_t features,
                        const Ormund::CWindowState& state = Ormund::CWindowState(),
                        Ormund::CExecutable* parent = nullptr) {
    windows.push_back(std::make_unique<Ormund::CWindow>(parent ? parent : &harness.App(), style,
                                                        features, state, Ormund::CObjID(), false));
    return *windows.back();
  }
  template <typename W, typename... Args>
  W& MakeOwn(Args&&... args) {
    auto w = std::make_unique<W>(std::forward<Args>(args)...);
    W& ref = *w;
    windows.push_back(std::move(w));
    return ref;
  }
  // Deletes the newest windows first, as owned windows go before owners.
  void DeleteWindows() {
    while (!windows.empty()) windows.pop_back();
  }
  ~WindowFixture() override { DeleteWindows(); }

  Ormund::testing::AppHarness harness{[] { return new TestApp; }};
  std::vector<std::unique_ptr<Ormund::CWindow>> windows;
};

}  // namespace windowtest
