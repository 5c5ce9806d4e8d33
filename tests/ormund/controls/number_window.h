// For the number controls' desk tests: a log of the number reports that
// reach a messenger, a document window that takes the keyboard target and
// keeps that log, and a layout pane ("TwTestNumberPanel") that keeps one.
#pragma once

#include <cstdint>
#include <vector>

#include "ormund/windows/builders/CPaneBuilder.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/views/CPane.h"
#include "ormund/windows/window/CWindow.h"

namespace controls_test {

struct NumberLog {
  struct Heard {
    Heard(uint32_t c, double n, double p, double s, Ormund::CObjID k = Ormund::CObjID())
        : code(c), now(n), previous(p), start(s), kind(k) {}
    uint32_t code;
    double now, previous, start;
    Ormund::CObjID kind;
    // The numbers; the kind is checked apart.
    bool operator==(const Heard& o) const {
      return code == o.code && now == o.now && previous == o.previous && start == o.start;
    }
  };
  void Log(Ormund::CValueMessage* message) {
    if (auto* n = dynamic_cast<Ormund::CValMsg<Ormund::CNumber>*>(message))
      heard.push_back({n->GetValue(), n->GetNewValue().fValue, n->GetPreviousValue().fValue,
                       n->GetStartValue().fValue, n->GetKind()});
  }
  std::vector<uint32_t> Codes() const {
    std::vector<uint32_t> codes;
    for (const Heard& h : heard) codes.push_back(h.code);
    return codes;
  }
  std::vector<Heard> heard;
};

class NumberWindow : public Ormund::CWindow, public NumberLog {
 public:
  explicit NumberWindow(Ormund::CExecutable* owner)
      : CWindow(owner, Ormund::kWin_Document, Ormund::kWin_CanClose | Ormund::kWin_CanBullseye,
                Ormund::CWindowState(), Ormund::CObjID(), false) {}
  bool DoValue(Ormund::CValueMessage* message) override {
    Log(message);
    return true;
  }
};

class NumberPanel : public Ormund::CPane, public NumberLog {
 public:
  NumberPanel(Ormund::CView* parent, const Ormund::CQelBuildContext& context)
      : CPane(Ormund::CPaneParent(parent), context) {}
  bool DoValue(Ormund::CValueMessage* message) override {
    Log(message);
    return true;
  }
};

// Registered while it lives.
class NumberPanelBuilder : public Ormund::CPaneBuilder<Ormund::CPane> {
 public:
  NumberPanelBuilder() : CPaneBuilder<Ormund::CPane>("TwTestNumberPanel") {}
  Ormund::CView* CreatePane(Ormund::CView* parent,
                            const Ormund::CQelBuildContext& context) override {
    return new NumberPanel(parent, context);
  }
};

}  // namespace controls_test
