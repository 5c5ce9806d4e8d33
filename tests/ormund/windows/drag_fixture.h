// Panes that log what a drag tells them, and a fixture that opens
// framework windows on the desk with such panes in them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ormund/windows/dragdrop/CDrop.h"
#include "ormund/windows/views/CPane.h"
#include "tests/ormund/windows/window_fixture.h"

namespace dragtest {

using DragLog = std::vector<std::string>;

// A pane that takes drags (or not), keeps them over empty parts of its
// window (or not), logs each call by name and effect, and chooses the
// effect it is told to in DragWithin and ReceiveDrop.
class DropPane : public Ormund::CPane {
 public:
  DropPane(Ormund::CWindow& window, const Ormund::CRect& frame, std::string name, DragLog& log,
           bool accepts = true)
      : CPane(nullptr, frame, 0, Ormund::kBind_Fixed),
        fName(std::move(name)),
        fLog(log),
        fAccepts(accepts) {
    window.AppendChild(this);
  }
  Ormund::CView* AcceptDrag(Ormund::CDrop*) override { return fAccepts ? this : nullptr; }
  void DragEnter(Ormund::CDrop*) override { fLog.push_back(fName + " enter"); }
  void DragWithin(Ormund::CDrop* drop) override {
    fLog.push_back(fName + " within");
    if (fWanted >= 0) drop->ChooseEffect(fWanted);
  }
  bool ReleasesDragOutside(Ormund::CDrop*) override { return fReleases; }
  void DragLeave(Ormund::CDrop*) override { fLog.push_back(fName + " leave"); }
  bool ReceiveDrop(Ormund::CDrop* drop) override {
    fLog.push_back(fName + " drop");
    lastDrop = *drop;
    if (fWanted >= 0) drop->ChooseEffect(fWanted);
    if (onDrop) onDrop(*drop);
    return true;
  }

  std::string fName;
  DragLog& fLog;
  bool fAccepts;
  bool fReleases = true;
  int32_t fWanted = -1;  // below 0: leave the effect as chosen
  Ormund::CDrop lastDrop;
  std::function<void(Ormund::CDrop&)> onDrop;
};

class DragFixture : public windowtest::WindowFixture {
 protected:
  // An open document window whose client area is the screen rectangle.
  Ormund::CWindow& OpenWindow(const Ormund::CRect& client) {
    Ormund::CWindow& w = Make(Ormund::kWin_Document, windowtest::kSizableDocument);
    w.Open();
    w.SetClientRect(client);
    return w;
  }
  DragLog log;
};

}  // namespace dragtest
