// A desk fixture for the native-control panes: an open, selected document
// window that logs the value messages, commands and keys its controls pass
// up, and helpers that type on the desk's keyboard.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "ormund/core/CNumber.h"
#include "ormund/panes/PaneBuilders.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/messages/CKeyboardMessage.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/program/CApplication.h"
#include "ormund/windows/testing/AppHarness.h"
#include "ormund/windows/window/CWindow.h"
#include "platform/ui/input.h"
#include "platform/ui/testing/desk.h"
#include "platform/ui/widgets/widgets.h"

namespace native_fixture {

using namespace Ormund;

// One value message as the window heard it.
struct Heard {
  // The sender's id, which is what CodesOf matches on.
  CObjID kind;
  uint32_t code = 0;
  // Stays -1 when the message carries no button values, which sets it apart from a real value of
  // 0.
  int32_t now = -1, previous = -1, start = -1;             // button values, when typed
  double number = 0, numberPrevious = 0, numberStart = 0;  // number values, when typed
};

class LoggingWindow : public CWindow {
 public:
  explicit LoggingWindow(CExecutable* owner)
      : CWindow(owner, kWin_Document, kWin_CanClose | kWin_CanBullseye, CWindowState(), CObjID(),
                false) {}
  // The window's own resize and move messages go to CWindow unlogged, so opening or sizing it does
  // not disturb the record. Everything else is logged and ends here: true tells the sender it was
  // handled, and CWindow does not see it.
  bool DoValue(CValueMessage* message) override {
    const CFrameworkIDs& ids = FrameworkIDs();
    if (message->GetKind() == ids.fWindowResize || message->GetKind() == ids.fWindowMove)
      return CWindow::DoValue(message);
    Heard h{message->GetKind(), message->GetValue()};
    // The typed values can only be read through the matching message type; a message of neither
    // type keeps the defaults and is logged by kind and code alone.
    if (auto* b = dynamic_cast<CValMsg<EButtonValue>*>(message)) {
      h.now = int32_t(b->GetNewValue());
      h.previous = int32_t(b->GetPreviousValue());
      h.start = int32_t(b->GetStartValue());
    }
    if (auto* n = dynamic_cast<CValMsg<CNumber>*>(message)) {
      h.number = n->GetNewValue().fValue;
      h.numberPrevious = n->GetPreviousValue().fValue;
      h.numberStart = n->GetStartValue().fValue;
    }
    values.push_back(h);
    return true;
  }
  // Logs the command first, whoever takes it. With handleCommands set it stops here; otherwise
  // CWindow decides, which lets a test see what follows an unhandled command.
  bool DoCommand(CCommandMessage* message) override {
    commands.push_back(message->GetKind());
    return handleCommands || CWindow::DoCommand(message);
  }
  // Only listens: the key still goes to CWindow, so Tab and Escape keep their usual effect. Keys
  // that a focused control keeps to itself do not show up.
  bool DoKey(CKeyboardMessage* message) override {
    keys.push_back(message->GetKeyStroke().GetCharacter());
    return CWindow::DoKey(message);
  }
  // The codes heard from one sender id.
  std::vector<uint32_t> CodesOf(CObjID id) const {
    std::vector<uint32_t> out;
    for (const Heard& h : values)
      if (h.kind == id) out.push_back(h.code);
    return out;
  }
  std::vector<Heard> values;
  std::vector<CObjID> commands;
  std::vector<uint32_t> keys;  // characters of the keys the window saw
  bool handleCommands = true;
};

class FixtureApp : public CApplication {};

class NativeControls : public ::testing::Test {
 protected:
  // The checks are EXPECT because gtest's ASSERT returns from the function, which a constructor
  // does not allow. Widget classes and pane builders are registered before any test makes a native
  // control or builds a layout.
  NativeControls() {
    // The count is static and would otherwise carry over from one test to the next.
    CWindow::ResetFirstWindowCount();
    EXPECT_TRUE(platform::RegisterWidgetClasses());
    (void)RegisterPaneBuilders();
    window = std::make_unique<LoggingWindow>(&harness.App());
    window->SetFrameSize(400, 300);
    window->Open();
    window->Select();
    harness.Pump();
  }
  // Closes the window while the harness, which holds the application that owns it, is still alive.
  ~NativeControls() override { window.reset(); }

  // Pumps after playing, so that the controls have handled the input and the window's logs are up
  // to date on return.
  void Play(platform::testing::InputScript script) {
    harness.Desk().Play(std::move(script));
    harness.Pump();
  }
  void Type(std::u16string_view text) { Play(platform::testing::InputScript().Text(text)); }
  void Key(uint8_t vk) { Play(platform::testing::InputScript().Key(vk)); }
  void Chord(std::initializer_list<uint8_t> keys) {
    Play(platform::testing::InputScript().Chord(keys));
  }

  // Declared before the window, since its application must exist before the window is made and
  // last until after it is gone.
  Ormund::testing::AppHarness harness{[] { return new FixtureApp; }};
  std::unique_ptr<LoggingWindow> window;
};

}  // namespace native_fixture
