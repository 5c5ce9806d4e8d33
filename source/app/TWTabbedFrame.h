// The recipe editor's tab frame: it shows one of its tabs at a time and,
// before it shows another, has every image window redrawn, because what an
// image window draws depends on the editor tab that is shown (the chart's
// sampling circles, the tone curve's sampling).
#pragma once

#include "ormund/core/CObjID.h"
#include "ormund/panes/cases/CSwitchPane.h"
#include "ormund/windows/builders/CPaneBuilder.h"

namespace Project {

class TWTabbedFrame : public Ormund::CSwitchPane {
 public:
  TWTabbedFrame(Ormund::CView* parent, const Ormund::CQelBuildContext& context);
  ~TWTabbedFrame() override;

  // Shows the tab with the identifier; another tab than the one shown
  // redraws the image windows first.
  virtual void SelectCase(Ormund::CObjID caseID);
};

}  // namespace Project

namespace Ormund {

// Registered as "TWTabbedFrame".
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
