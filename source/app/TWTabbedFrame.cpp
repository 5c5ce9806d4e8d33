/*
 * Puts an image-window refresh in front of the framework's tab switch, and holds the one builder
 * object that creates these frames.
 */
#include "source/app/TWTabbedFrame.h"

#include <memory>

#include "source/app/PApplication.h"

namespace Project {

namespace {

Ormund::CPaneBuilder<TWTabbedFrame> gTabbedFrameBuilder;

}  // namespace

TWTabbedFrame::TWTabbedFrame(Ormund::CView* parent,
                             const Ormund::CQelBuildContext& context)
    : CTabbedFrame(parent, context) {}

TWTabbedFrame::~TWTabbedFrame() = default;

void TWTabbedFrame::SelectCaseByID(Ormund::CObjID caseID) {
  // The comparison must precede the base call, which changes the current case. Choosing the shown
  // tab again skips the refresh but still reaches the framework.
  if (caseID != GetCurrentCaseID())
    if (PApplication* app = PApplication::Current()) app->UpdateImageWindows();
  CTabbedFrame::SelectCaseByID(caseID);
}

Ormund::CPaneBuilder<TWTabbedFrame>& TabbedFrameBuilder() {
  return gTabbedFrameBuilder;
}

}  // namespace Project

namespace Ormund {

CView* CPaneBuilder<Project::TWTabbedFrame>::CreatePane(
    CView* parent, const CQelBuildContext& context) {
  return new Project::TWTabbedFrame(parent, context);
}

}  // namespace Ormund
