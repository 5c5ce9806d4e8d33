// The about box over the test desk: where it shows, what it does to its
// owner, and the clicks that close it.
#include <gtest/gtest.h>

#include <vector>

#include "ormund/core/CResourceFile.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/testing/AppHarness.h"
#include "platform/ui/testing/desk.h"
#include "platform/ui/windows.h"
#include "resources/ProgramResources.h"
#include "source/app/PAboutBox.h"
#include "source/app/PApplication.h"
#include "source/app/RecipeEditorWindow.h"

namespace about_box_test {

using Ormund::CPoint;
using Ormund::CRect;
using Project::PAboutBox;
using Project::PApplication;

class AboutBoxTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Ormund::SetResourceModule(&ProgramResources());
  }
  void TearDown() override { harness.Finish(); }

  platform::WindowHandle Main() {
    return PApplication::Current()->EditorWindow()->GetHandle();
  }
  // The box shows centred on the main window.
  CPoint BoxOrigin() {
    const CRect main = PApplication::Current()->EditorWindow()->GetFrameRect();
    return CPoint(main.left + (main.Width() - PAboutBox::kWidth) / 2,
                  main.top + (main.Height() - PAboutBox::kHeight) / 2);
  }
  PAboutBox* OpenBox() {
    for (platform::WindowHandle handle : harness.Desk().Windows())
      if (auto* box =
              dynamic_cast<PAboutBox*>(Ormund::CWindow::FromHandle(handle)))
        return box;
    return nullptr;
  }
  // Runs the about box until the click at a point of it (box coordinates).
  void RunAboutAndClick(CPoint at, std::function<void()> whileOpen) {
    const CPoint origin = BoxOrigin();
    harness.Desk().Play(platform::testing::InputScript()
                            .Check(std::move(whileOpen), "about box open")
                            .ClickAt(origin.x + at.x, origin.y + at.y));
    EXPECT_TRUE(harness.Command(Ormund::FrameworkIDs().fAbout));
  }

  Ormund::testing::AppHarness harness{[] { return PApplication::Instance(); }};
};

TEST_F(AboutBoxTest,
       ShowsCentredOverADisabledOwnerWithTheTextWindowOnItsTextArea) {
  bool checked = false;
  RunAboutAndClick(
      CPoint(PAboutBox::kTextLeft + 20, PAboutBox::kTextTop + 20), [&] {
        PAboutBox* box = OpenBox();
        ASSERT_NE(box, nullptr);
        checked = true;
        const CRect frame = box->GetFrameRect();
        EXPECT_EQ(frame.left, BoxOrigin().x);
        EXPECT_EQ(frame.top, BoxOrigin().y);
        EXPECT_EQ(frame.Width(), PAboutBox::kWidth);
        EXPECT_EQ(frame.Height(), PAboutBox::kHeight);
        EXPECT_FALSE(platform::IsWindowEnabled(Main()));
        // A tool window has no task-bar entry.
        EXPECT_TRUE(platform::GetWindowLongPtrW(box->GetHandle(),
                                                platform::kGwlExStyle) &
                    platform::kWsExToolWindow);
        ASSERT_NE(box->TextWindow(), nullptr);
        const CRect text = box->TextWindow()->GetFrameRect();
        EXPECT_EQ(text.left, frame.left + PAboutBox::kTextLeft);
        EXPECT_EQ(text.top, frame.top + PAboutBox::kTextTop);
        EXPECT_EQ(text.Width(), PAboutBox::kTextWidth);
        // The version line is drawn over the picture's flat text area.
        const platform::WindowHandle handle = box->TextWindow()->GetHandle();
        const uint32_t background = harness.Desk().Pixel(handle, 520, 150);
        int inked = 0;
        for (int32_t y = 0; y < 16; ++y)
          for (int32_t x = 0; x < 200; ++x)
            inked += harness.Desk().Pixel(handle, x, y) != background;
        EXPECT_GT(inked, 20);
        // The picture shows through the layered box: its dark top band,
        // and the main window beneath its transparent corner.
        const uint32_t band =
            harness.Desk().ScreenPixel(frame.left + 300, frame.top + 20);
        EXPECT_LT(((band >> 16) & 0xFF) + ((band >> 8) & 0xFF) + (band & 0xFF),
                  3u * 80u);
        EXPECT_EQ(harness.Desk().ScreenPixel(frame.left + 1, frame.top + 1),
                  harness.Desk().ScreenPixel(frame.left - 20, frame.top - 20));
      });
  EXPECT_TRUE(checked);
  EXPECT_EQ(OpenBox(), nullptr);
  EXPECT_TRUE(platform::IsWindowEnabled(Main()));
}

TEST_F(AboutBoxTest, AClickOnTheShadowClosesIt) {
  bool open = false;
  // Below and right of the card, where only the soft shadow is.
  RunAboutAndClick(CPoint(PAboutBox::kWidth - 14, PAboutBox::kHeight - 12),
                   [&] { open = OpenBox() != nullptr; });
  EXPECT_TRUE(open);
  EXPECT_EQ(OpenBox(), nullptr);
  EXPECT_TRUE(platform::IsWindowEnabled(Main()));
}

}  // namespace about_box_test
