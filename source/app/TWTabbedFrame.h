// The recipe editor's tab frame: the framework's tabbed frame, except that
// before it shows another tab it has every image window redrawn, because
// what an image window draws depends on the editor tab that is shown (the
// chart's sampling circles, the tone curve's sampling).
#pragma once

#include "ormund/core/CObjID.h"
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

// Registered as "TWTabbedFrame"; sizes and insets its node as the tabbed
// frame's builder does.
template <>
class CPaneBuilder<Project::TWTabbedFrame> : public CPaneBuilder<CTabbedFrame> {
 public:
  CPaneBuilder() : CPaneBuilder<CTabbedFrame>("TWTabbedFrame") {}
  CView* CreatePane(CView* parent, const CQelBuildContext& context) override;
};

}  // namespace Ormund

namespace Project {

Ormund::CPaneBuilder<TWTabbedFrame>& TabbedFrameBuilder();

}  // namespace Project
