// A host, panels and an enclosure of the tests' own for the tab docks:
// panels whose tab pane comes from a layout text or from code, a host
// that keeps panels per dock, and a plain pane that encloses a stack.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ormund/layout/build/CLayoutBuildContext.h"
#include "ormund/lists/tabdock/CTabDock.h"
#include "ormund/lists/tabdock/CTabPane.h"
#include "ormund/lists/tabdock/CTabStack.h"

namespace tabtest {

// A panel whose tab pane is built from a layout text inside the dock with
// the panel as the build's client data; without a text, from code at the
// panel's preferred size.
class TestPanel : public Ormund::CTabPanel {
 public:
  explicit TestPanel(std::string text = {}) : fText(std::move(text)) {}
  Ormund::CString GetTitle() const override { return title; }
  Ormund::CMenu* GetOptionsMenu() const override { return menu; }
  Ormund::CTabPane* MakeTabPane(Ormund::CTabDock* dock) override {
    if (fText.empty()) return new Ormund::CTabPane(this, dock);
    return dynamic_cast<Ormund::CTabPane*>(
        Ormund::QelMakePaneFromText(fText.c_str(), dock, reinterpret_cast<uintptr_t>(this)));
  }
  Ormund::CString title;
  Ormund::CMenu* menu = nullptr;

 private:
  std::string fText;
};

// A dock whose titles measure as many pixels as they say ("63" is 63).
class MeasuredDock : public Ormund::CTabDock {
 public:
  using CTabDock::CTabDock;
  int32_t MeasureTitle(const Ormund::CString& title) const override {
    return title.IsEmpty() ? 0 : std::stoi(title.ToStdString());
  }
};

class MeasuredStack : public Ormund::CTabStack {
 public:
  using CTabStack::CTabStack;
  Ormund::CTabDock* CreateDock(int32_t index) override {
    Ormund::CRect frame = GetBounds();
    frame.bottom = frame.top + 23;
    return new MeasuredDock(this, frame, Ormund::kView_Target, index);
  }
};

class TestHost : public Ormund::CTabHost {
 public:
  // The docks of the panels placed in an enclosure.
  int32_t DockCount(int32_t enclosure) override {
    int32_t count = 0;
    for (const auto& p : panels)
      if (p->GetLocation().enclosure == enclosure)
        count = std::max(count, p->GetLocation().dock + 1);
    return count;
  }
  bool AllowsFloating() override { return floating; }
  int32_t NewEnclosureIndex() override { return 7; }
  void FloatPanel(int32_t enclosure, const Ormund::CPoint& point) override {
    floated.push_back({enclosure, point});
  }
  struct Float {
    int32_t enclosure;
    Ormund::CPoint point;
    bool operator==(const Float&) const = default;
  };
  bool floating = true;
  int32_t addingEnclosure = 0;  // the enclosure new panels are placed in
  std::vector<Float> floated;
  // The panels placed at (enclosure, dock) that no dock holds yet, as
  // they stand when a dock starts asking.
  Ormund::CTabPanel* PanelAt(int32_t enclosure, int32_t dock, int32_t n) override {
    if (n == 0) {
      fFill.clear();
      for (const auto& p : panels) {
        const Ormund::CTabLocation& at = p->GetLocation();
        const bool held = p->GetTabPane() && p->GetTabPane()->GetTabDock();
        if (at.enclosure == enclosure && at.dock == dock && !held) fFill.push_back(p.get());
      }
    }
    return n >= 0 && n < int32_t(fFill.size()) ? fFill[size_t(n)] : nullptr;
  }
  // A new panel at the end of a dock's list.
  TestPanel* Add(size_t dock, std::string text = {}) {
    panels.push_back(std::make_unique<TestPanel>(std::move(text)));
    if (docks.size() <= dock) docks.resize(dock + 1);
    docks[dock].push_back(panels.back().get());
    panels.back()->SetLocation(
        Ormund::CTabLocation{addingEnclosure, int32_t(dock), int32_t(docks[dock].size()) - 1});
    return panels.back().get();
  }
  // One whose height may be anything from `low` up.
  TestPanel* AddFree(size_t dock, Ormund::CPoint preferred, int32_t low = 0) {
    TestPanel* panel = Add(dock);
    panel->SetSizeLimits(preferred, Ormund::CPoint(0, low),
                         Ormund::CPoint(Ormund::kTabNoLimit, Ormund::kTabNoLimit));
    return panel;
  }
  std::vector<std::vector<Ormund::CTabPanel*>> docks;
  std::vector<std::unique_ptr<TestPanel>> panels;

 private:
  std::vector<Ormund::CTabPanel*> fFill;
};

// A plain pane that encloses a stack made on request.
class TestEnclosure : public Ormund::CPane, public Ormund::CTabEnclosure {
 public:
  TestEnclosure(Ormund::CView* parent, const Ormund::CRect& frame, Ormund::CTabHost* host,
                bool sizesToStack)
      : CPane(Ormund::CPaneParent(parent), frame, 0, Ormund::kBind_Fixed, Ormund::CObjID()),
        fHost(host),
        fSizesToStack(sizesToStack) {}
  ~TestEnclosure() override { TestEnclosure::TearDown(); }
  Ormund::CTabStack* MakeStack(int32_t docks, bool measured = false) {
    fStack = measured ? new MeasuredStack(this, GetBounds(), 0, index)
                      : new Ormund::CTabStack(this, GetBounds(), 0, index);
    for (int32_t i = 0; i < docks; ++i) (void)fStack->AppendDock();
    return fStack;
  }
  Ormund::CTabHost* GetHost() override { return fHost; }
  Ormund::CTabStack* GetStack() override { return fStack; }
  Ormund::CView* GetView() override { return this; }
  Ormund::CWindow* GetWindow() override { return CView::GetWindow(); }
  int32_t GetEnclosureIndex() override { return index; }
  Ormund::CTabLocation PanelLocation(int32_t dock, int32_t tab) override {
    return Ormund::CTabLocation{index, dock, tab};
  }
  bool SizesToStack() override { return fSizesToStack; }
  void ArrangementChanged() override { ++arrangements; }
  void StackHeightChanged(int32_t dx, int32_t dy) override {
    heightChanges.push_back(Ormund::CPoint(dx, dy));
  }
  std::vector<Ormund::CPoint> heightChanges;
  void TearDown() override {
    delete fStack;
    fStack = nullptr;
    CPane::TearDown();
  }
  void Emptied() override { ++emptied; }
  void MoveTo(const Ormund::CPoint& point) override { movedTo.push_back(point); }
  int arrangements = 0;
  int emptied = 0;
  int32_t index = 0;
  std::vector<Ormund::CPoint> movedTo;

 private:
  Ormund::CTabHost* fHost;
  Ormund::CTabStack* fStack = nullptr;
  bool fSizesToStack;
};

}  // namespace tabtest
