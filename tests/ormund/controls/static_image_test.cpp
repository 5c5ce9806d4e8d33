// Static images: their default size from layouts, the picture centred in
// the interior with the odd pixel right and below, the faded picture of a
// disabled pane or an inactive window, and an empty picture set.
#include <gtest/gtest.h>

#include <vector>

#include "ormund/controls/ControlBuilders.h"
#include "ormund/controls/images/CStaticImage.h"
#include "ormund/core/CResourceFile.h"
#include "ormund/drawing/frames/FrameKinds.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/layout/testing/LayoutHarness.h"
#include "resources/ProgramResources.h"
#include "tests/ormund/windows/listening_window.h"
#include "tests/ormund/windows/window_fixture.h"

namespace static_image_test {

using namespace Ormund;
using windowtest::ListeningWindow;
using windowtest::WindowFixture;

// With the program's skin pictures; the window's client area at (100, 100).
class StaticImages : public WindowFixture {
 protected:
  StaticImages() : old(ResourceModule()) {
    SetResourceModule(&ProgramResources());
    CDrawTools::Reload();
    (void)RegisterControlBuilders();
    window = &MakeOwn<ListeningWindow>(&harness.App());
    window->Open();
    window->SetClientRect(CRect(100, 100, 400, 300));
  }
  ~StaticImages() override {
    window->Close();
    SetResourceModule(old);
    CDrawTools::Reload();
  }
  // The window's pixels over a rectangle of the window.
  std::vector<uint32_t> Pixels(const CRect& r) {
    window->UpdateNow();
    std::vector<uint32_t> out;
    for (int32_t y = r.top; y < r.bottom; ++y)
      for (int32_t x = r.left; x < r.right; ++x)
        out.push_back(Desk().Pixel(window->GetHandle(), x, y));
    return out;
  }
  CStaticImage* Image(const CRect& frame, const CPictureSet& icon, int32_t style = kFrameEmpty) {
    return new CStaticImage(window, CObjID(), frame, 0, kBind_Fixed, style, CRect(), icon);
  }
  ResourceModuleHandle old;
  ListeningWindow* window = nullptr;
};

TEST_F(StaticImages, WithoutASizeTheInteriorIs32By32) {
  auto built = Ormund::testing::BuildLayoutWindow(
      "CWindow(width: 200, height: 100) {"
      "  CStaticImage(view_id: 'T/Plain', vertical: align_top);"
      "  CStaticImage(view_id: 'T/Framed', frame_style: kFrameSolidGray, frame_size: 3, "
      "interior_width: 20, vertical: align_top);"
      "}",
      &harness.App());
  ASSERT_NE(built, nullptr);
  CView* plain = Ormund::testing::FindLayoutView(*built, "T/Plain");
  CView* framed = Ormund::testing::FindLayoutView(*built, "T/Framed");
  ASSERT_TRUE(plain && framed) << Ormund::testing::DescribeLayoutTree(*built);
  EXPECT_EQ(plain->GetFrame().GetSize(), CPoint(32, 32));
  EXPECT_EQ(framed->GetFrame().GetSize(), CPoint(26, 38));
}

TEST_F(StaticImages, ThePictureIsCentredWithTheOddPixelRightAndBelow) {
  const CPictureSet icon("PLUS.PNG");
  const CPoint size = icon.GetNormalSize();
  ASSERT_GT(size.x, 0);
  // An interior one pixel wider and taller than the picture, and one
  // exactly its size three pixels further in: the same pixels.
  CStaticImage* odd = Image(CRect(10, 10, 10 + size.x + 1, 10 + size.y + 1), icon);
  CStaticImage* exact = Image(CRect(60, 10, 60 + size.x, 10 + size.y), icon);
  EXPECT_EQ(odd->GetPreferredSize(), size);
  EXPECT_EQ(Pixels(CRect(10, 10, 10 + size.x, 10 + size.y)),
            Pixels(CRect(60, 10, 60 + size.x, 10 + size.y)));
  (void)exact;
}

TEST_F(StaticImages, DisabledOrInactiveShowsTheFadedPicture) {
  const CPictureSet icon("PLUS.PNG");
  const CPoint size = icon.GetNormalSize();
  CStaticImage* image = Image(CRect(10, 10, 10 + size.x, 10 + size.y), icon);
  const CRect r = image->GetFrame();
  const auto normal = Pixels(r);
  image->Disable();
  image->Redraw(false);
  const auto disabled = Pixels(r);
  image->Enable();
  image->Deactivate();
  image->Redraw(false);
  const auto inactive = Pixels(r);
  EXPECT_NE(normal, disabled);
  EXPECT_EQ(disabled, inactive) << "the skin has no disabled picture: both fade the normal one";
  image->Activate();
  image->Redraw(false);
  EXPECT_EQ(Pixels(r), normal);
}

TEST_F(StaticImages, WithoutAnIconOnlyTheBackgroundAndTheFrameShow) {
  const CPictureSet icon("PLUS.PNG");
  const CPoint size = icon.GetNormalSize();
  const CRect r(10, 10, 10 + size.x + 4, 10 + size.y + 4);
  const auto before = Pixels(r);
  CStaticImage* image = Image(r, CPictureSet(), kFrameSolidGray);
  const auto framed = Pixels(r);
  EXPECT_NE(framed, before) << "the frame";
  // Inside the frame line nothing of a picture shows.
  const CRect inside(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1);
  const auto blank = Pixels(inside);
  image->SetIcon(icon, true);
  EXPECT_NE(Pixels(inside), blank);
  image->SetIcon(CPictureSet(), true);
  EXPECT_EQ(Pixels(inside), blank);
}

}  // namespace static_image_test
