// A document window that logs the value messages its controls pass up,
// for the desk tests of the controls.
#pragma once

#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <vector>

#include "ormund/core/CNumber.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/window/CWindow.h"
#include "tests/ormund/windows/window_fixture.h"

namespace windowtest {

using Ormund::CCommandMessage;
using Ormund::CExecutable;
using Ormund::CNumber;
using Ormund::CObjID;
using Ormund::CValMsg;
using Ormund::CValueMessage;
using Ormund::CWindow;
using Ormund::CWindowState;
using Ormund::EButtonValue;
using Ormund::FrameworkIDs;

// One value message as the window heard it.
struct Heard {
  Heard() = default;
  Heard(uint32_t c, double n, double p, double s) : code(c), now(n), previous(p), start(s) {}
  uint32_t code = 0;
  double now = 0, previous = 0, start = 0;
  bool numbers = false;
  CObjID kind;
  uint32_t modifiers = 0;
  bool operator==(const Heard& o) const {
    return code == o.code && now == o.now && previous == o.previous && start == o.start;
  }
};

inline std::ostream& operator<<(std::ostream& os, const Heard& h) {
  return os << "{" << h.code << ", " << h.now << ", " << h.previous << ", " << h.start << "}";
}

// A document window that logs the value messages and commands its
// controls pass up; a button's value is heard as a number.
class ListeningWindow : public CWindow {
 public:
  explicit ListeningWindow(CExecutable* parent, uint32_t features = kSizableDocument)
      : CWindow(parent, Ormund::kWin_Document, features, CWindowState(), CObjID(), false) {}
  bool DoValue(CValueMessage* message) override {
    // The window's own resize and move notices are not the controls'.
    if (message->GetKind() == FrameworkIDs().fWindowResize ||
        message->GetKind() == FrameworkIDs().fWindowMove)
      return CWindow::DoValue(message);
    Heard h;
    h.code = message->GetValue();
    h.kind = message->GetKind();
    h.modifiers = message->GetModifiers().GetFlags();
    if (auto* n = dynamic_cast<CValMsg<CNumber>*>(message)) {
      h.numbers = true;
      h.now = n->GetNewValue().fValue;
      h.previous = n->GetPreviousValue().fValue;
      h.start = n->GetStartValue().fValue;
    } else if (auto* b = dynamic_cast<CValMsg<EButtonValue>*>(message)) {
      h.numbers = true;
      h.now = double(b->GetNewValue());
      h.previous = double(b->GetPreviousValue());
      h.start = double(b->GetStartValue());
    }
    heard.push_back(h);
    if (throwOn && h.code == throwOn) throw std::runtime_error("handler failed");
    return true;
  }
  bool DoCommand(CCommandMessage* message) override {
    commands.push_back(message->GetKind());
    return true;
  }
  std::vector<uint32_t> Codes() const {
    std::vector<uint32_t> codes;
    for (const Heard& h : heard) codes.push_back(h.code);
    return codes;
  }
  std::vector<Heard> heard;
  std::vector<CObjID> commands;
  // A code whose message makes the handler throw; 0: none.
  uint32_t throwOn = 0;
};

}  // namespace windowtest
