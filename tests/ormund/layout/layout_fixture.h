// A test application over the test desk for layout builds, with a window
// made from code to serve as a build's root or target.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "ormund/windows/program/CApplication.h"
#include "ormund/windows/testing/AppHarness.h"
#include "ormund/windows/window/CWindow.h"

namespace layouttest {

class LayoutApp : public Ormund::CApplication {};

class LayoutFixture : public ::testing::Test {
 protected:
  LayoutFixture() { Ormund::CWindow::ResetFirstWindowCount(); }
  Ormund::CApplication& App() { return harness.App(); }

  // A document window of the application, not yet realised.
  std::unique_ptr<Ormund::CWindow> MakeWindow(
      const Ormund::CWindowState& state = Ormund::CWindowState()) {
    return std::make_unique<Ormund::CWindow>(&harness.App(), Ormund::kWin_Document,
                                             Ormund::kWin_CanClose, state, Ormund::CObjID(), false);
  }

  Ormund::testing::AppHarness harness{[] { return new LayoutApp; }};
};

}  // namespace layouttest
