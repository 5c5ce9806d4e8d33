// The recipe editor's tab frame: the framework's tabbed frame, except that
// before it shows another tab it has every image window redrawn, because
// what an image window draws depends on the editor tab that is shown (the
// chart's sampling circles, the tone curve's sampling).
#pragma once

#include "ormund/core/CObjID.h"
#include "ormund/panes/cases/CSwitchPane.h"
#include "ormund/panes/tabs/CTabbedFrame.h"
#include "ormund/windows/builders/CPaneBuilder.h"

namespace Project {

class TWTabbedFrame : public Ormund::CTabbedFrame {
 public:
  TWTabbedFrame(Ormund::CView* parent, const Ormund::CQelBuildContext& context);
  ~TWTabbedFrame() override;

  // Every way of choosing a tab comes here: another tab than the one
  // shown redraws the image windows first.
  void SelectCaseByID(Ormund::CObjID caseID) override;
};

}  // namespace Project

namespace Ormund {

// Registered as "TWTabbedFrame"; built on the switch pane's builder, so
// its node takes no default size or bar margins of the tabbed frame: the
// layout gives them.
template <>
class CPaneBuilder<Project::TWTabbedFrame> : public CPaneBuilder<CSwitchPane> {
 public:
  CPaneBuilder() : CPaneBuilder<CSwitchPane>("TWTabbedFrame") {}
  CView* CreatePane(CView* parent, const CQelBuildContext& context) override;
};

}  // namespace Ormund

namespace Project {

Ormund::CPaneBuilder<TWTabbedFrame>& TabbedFrameBuilder();

}  // namespace Project
