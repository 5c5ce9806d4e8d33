// Icon buttons and drop-down icon buttons on the desk: where the icon and
// the arrow go, the pictures of a button that is on, clicks, and the
// drop-down's menu in place of a click.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "ormund/core/CResourceFile.h"
#include "ormund/drawing/buttons/ButtonGraphicRegistry.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/windows/builders/CMapBuildContext.h"
#include "ormund/windows/builders/CViewBuilderBase.h"
#include "ormund/windows/controls/CIconButton.h"
#include "ormund/windows/menus/CMenu.h"
#include "ormund/windows/menus/CTextItem.h"
#include "platform/ui/surface.h"
#include "platform/ui/testing/desk.h"
#include "resources/ProgramResources.h"
#include "tests/ormund/windows/listening_window.h"
#include "tests/ormund/windows/window_fixture.h"

namespace icon_button_test {

using namespace Ormund;
using platform::testing::InputScript;
using windowtest::ListeningWindow;
using windowtest::WindowFixture;

// Buttons of 40 x 20 at (10, 10) of the client area (client at 100, 100)
// without a face, showing the program's "Plus" pictures.
class IconButtonsOnTheDesk : public WindowFixture {
 protected:
  IconButtonsOnTheDesk() : old(ResourceModule()) {
    SetResourceModule(&ProgramResources());
    CDrawTools::Reload();
    window = &MakeOwn<ListeningWindow>(&harness.App());
    window->Open();
    window->SetClientRect(CRect(100, 100, 600, 400));
  }
  ~IconButtonsOnTheDesk() override {
    window->Close();
    SetResourceModule(old);
    CDrawTools::Reload();
  }
  template <typename Button>
  Button& Add(int32_t left) {
    auto* button = new Button(nullptr, CRect(left, 10, left + 40, 30), 0, kBind_Fixed,
                              CObjID("Test/Icon"), EButtonKind::kPushButton, EButtonValue::kOff,
                              nullptr, CPictureSet("Plus.png"), CPoint());
    window->AppendChild(button);
    return *button;
  }
  // The pixels of columns [from, to) of a button, drawn now.
  std::vector<uint32_t> Columns(CButton& button, int32_t from, int32_t to) {
    button.Redraw(true);
    // One composed screen (the desk's starts at 0, 0): reading the screen
    // pixel by pixel is slow.
    const auto screen = Desk().ComposedScreen();
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < 20; ++y)
      for (int32_t x = from; x < to; ++x) {
        const CPoint p = button.LocalToScreen(CPoint(x, y));
        out.push_back(screen->GetColor(p.x, p.y) & 0xFFFFFF);
      }
    return out;
  }
  ResourceModuleHandle old;
  ListeningWindow* window = nullptr;
};

TEST_F(IconButtonsOnTheDesk, AButtonIsAtLeastItsFaceAndItsNaturalSizeIsThat) {
  auto* plain = new CButton(nullptr, CRect(10, 40, 20, 50), 0, kBind_Fixed, CObjID(), 0,
                            EButtonKind::kPushButton, EButtonValue::kOff);
  window->AppendChild(plain);
  ASSERT_NE(plain->GetFace(), nullptr);
  EXPECT_EQ(plain->GetStyle(), 0);
  EXPECT_EQ(plain->GetMinimumSize(), CPoint(22 + 2 + 2, 18 + 2 + 3));
  EXPECT_EQ(plain->GetPreferredSize(), plain->GetMinimumSize());
  EXPECT_EQ(plain->GetFrame(), CRect(10, 40, 20, 50));  // the plain face has no outsets

  auto* faceless = new CButton(nullptr, CRect(30, 40, 35, 45), 0, kBind_Fixed, CObjID(),
                               EButtonKind::kPushButton, EButtonValue::kOff, nullptr);
  window->AppendChild(faceless);
  EXPECT_EQ(faceless->GetMinimumSize(), CPoint(16, 16));
}

// A face that reaches out of its button's bounds.
class OutsetFace : public CButtonGraphic {
 public:
  OutsetFace() : CButtonGraphic(0, 0) {}
  CRect GetOutsets() const override { return CRect(2, 1, 3, 4); }
};

TEST_F(IconButtonsOnTheDesk, ALayoutButtonGrowsByItsFacesOutsets) {
  const CButtonGraphicRegistrar registrar(
      "TestOutsetFace",
      []() -> std::unique_ptr<CButtonGraphic> { return std::make_unique<OutsetFace>(); });
  CMapBuildContext context;
  context.Set("button_style_class", "TestOutsetFace");
  context.SetViewFrame(CRect(10, 40, 40, 60));
  auto* laid = new CButton(nullptr, context);
  window->AppendChild(laid);
  EXPECT_EQ(laid->GetFrame(), CRect(8, 39, 43, 64));

  // From code with a build context: the style's face and the context's tip.
  CMapBuildContext tipped;
  tipped.Set("view_tip", "Zoom out");
  auto* made = new CButton(nullptr, tipped, CRect(50, 40, 70, 60), 0, kBind_Fixed, CObjID(), 11,
                           EButtonKind::kPushButton, EButtonValue::kOff);
  window->AppendChild(made);
  EXPECT_EQ(made->GetFrame(), CRect(50, 40, 70, 60));
  EXPECT_EQ(made->GetStyle(), 11);
  EXPECT_NE(made->FindTip(kTip_Tip, 0), nullptr);
}

TEST_F(IconButtonsOnTheDesk, TheDropDownsIconSitsSixPixelsLeftOfTheCentre) {
  CIconButton& plain = Add<CIconButton>(10);
  CIconButtonDropDown& dropDown = Add<CIconButtonDropDown>(60);
  EXPECT_EQ(plain.GetPreferredSize(), CPoint(9, 9));
  EXPECT_EQ(Columns(dropDown, 4, 24), Columns(plain, 10, 30));
  // The arrow strip is drawn: the right part is not the plain button's.
  EXPECT_NE(Columns(dropDown, 28, 40), Columns(plain, 28, 40));
}

TEST_F(IconButtonsOnTheDesk, ADropDownThatIsOnShowsTheRolloverPictures) {
  CIconButtonDropDown& button = Add<CIconButtonDropDown>(10);
  const std::vector<uint32_t> normal = Columns(button, 0, 40);
  button.SetButtonState(kMenuPopupRollover, false);
  const std::vector<uint32_t> rollover = Columns(button, 0, 40);
  button.SetButtonState(0, false);
  button.SetValue(EButtonValue::kOn);
  const std::vector<uint32_t> on = Columns(button, 0, 40);
  EXPECT_NE(normal, rollover);
  EXPECT_EQ(on, rollover);
}

TEST_F(IconButtonsOnTheDesk, AnIconButtonClicksADropDownOpensItsMenuInstead) {
  CIconButton& plain = Add<CIconButton>(10);
  CIconButtonDropDown& dropDown = Add<CIconButtonDropDown>(60);
  (void)plain;
  InputScript script;
  script.MoveTo(130, 120).Press().Release();  // the icon button
  script.MoveTo(180, 120).Press().Release();  // the drop-down without a menu
  Desk().RunScript(script);
  EXPECT_EQ(window->commands, (std::vector<CObjID>{CObjID("Test/Icon")}));
  EXPECT_TRUE(Desk().Dialogs().PopupMenus().empty());

  CMenu menu(CString("Drop"), CMenuID("Test/Menu/Drop"), 0);
  auto* item =
      new CCommandItem(&menu, "Fit", CCommandID("test/command/fit"), kMenuEnabledByDefault);
  dropDown.SetMenu(&menu);
  dropDown.SetPopupPositions(1, 1, 1, 0);
  Desk().Dialogs().QueuePopupMenu(item->GetID().GetNumber());
  InputScript again;
  again.MoveTo(180, 120).Press().Release();
  Desk().RunScript(again);
  ASSERT_EQ(Desk().Dialogs().PopupMenus().size(), 1u);
  // The right edges aligned, one pixel above the bottom.
  EXPECT_EQ(Desk().Dialogs().PopupMenus()[0].x, 200);
  EXPECT_EQ(Desk().Dialogs().PopupMenus()[0].y, 129);
  // The menu's command, and no click of the drop-down's own.
  ASSERT_EQ(window->commands.size(), 2u);
  EXPECT_EQ(window->commands[1], CCommandID("test/command/fit"));
  EXPECT_FALSE(dropDown.GetButtonState() & kMenuPopupPressed);
  dropDown.SetMenu(nullptr);
}

}  // namespace icon_button_test
