// The fixture of tests that draw through the theme service or the visual
// styles: the service's process-wide instance keeps what it made (inks,
// scratch images) and the visual-styles decision is made once, so each
// test starts and ends with an empty service, this system's version and
// no decision, and drawing objects are counted fairly.
#pragma once

#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/drawing/visual/CThemeLibrary.h"
#include "ormund/drawing/visual/SystemVersion.h"
#include "platform/ui/ui_test_support.h"

namespace twtest {

class FreshThemeTest : public UiTest {
 protected:
  void SetUp() override {
    Forget();
    UiTest::SetUp();
  }
  void TearDown() override {
    Forget();
    UiTest::TearDown();
  }

 private:
  static void Forget() {
    Ormund::SetOSVersionInfo(nullptr);
    Ormund::ReleaseThemeLibrary();
    Ormund::CDrawTools::Reload();
  }
};

}  // namespace twtest
