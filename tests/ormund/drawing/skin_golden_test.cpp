// A sampler of skin pictures in several states (one scaled down), inked
// pictures, a frame band and a text label, drawn into an off-screen image
// and compared with the committed golden picture: every channel within 2,
// at most 0.5 % of the pixels beyond (text edges vary with the glyph
// rasteriser). A failing run writes what it drew beside the build; setting
// TW_UPDATE_GOLDEN=1 writes the golden picture anew.
#include <gtest/gtest.h>

#include "golden_image.h"
#include "ormund/core/CNumeric.h"
#include "ormund/core/CString.h"
#include "ormund/drawing/ports/CImagePort.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/drawing/visual/CThemeLibrary.h"
#include "ormund/pixmaps/pictures/CPicture.h"
#include "resource_module.h"
#include "resources/ProgramResources.h"
#include "test_port.h"
#include "theme_fixture.h"

namespace skin_golden_test {

using namespace Ormund;

class SkinGoldenTest : public twtest::FreshThemeTest {};

constexpr int32_t kWidth = 256;
constexpr int32_t kHeight = 128;

const CColor kPaper = CColor::ConstructFromRGB(236, 236, 232);
const CColor kFrame = CColor::ConstructFromRGB(90, 96, 110);
const CColor kInk = CColor::ConstructFromRGB(40, 110, 200);

void DrawSampler(CImage& image) {
  CDrawTools& tools = *CDrawTools::Instance(true);
  const CRect all(0, 0, kWidth, kHeight);
  image.PaintRect(all, CInk(kPaper, 0));
  image.PaintFrameBand(all, CRect(2, 2, 2, 2), CInk(kFrame, 0));
  image.PaintBevel(CRect(4, 4, kWidth - 4, kHeight - 4), CRect(1, 1, 1, 1),
                   tools.GetBevelHighlightInk(), tools.GetBevelHighlightInk(), tools.GetShadowInk(),
                   tools.GetShadowInk(), true);

  // A row of states of a slider thumb, a button and a glyph.
  int32_t x = 10;
  const struct {
    const CPictureSet* set;
    int32_t states;
  } rows[] = {{tools.GetSliderDnButtonLgPictures(), 6},
              {tools.GetBSB1H_BtnRightPictures(), 4},
              {tools.GetFlyoutXPictures(), 3},
              {tools.GetPlusPictures(), 4}};
  for (const auto& [set, states] : rows) {
    for (int32_t state = 0; state < states; ++state) {
      const CPicture picture = set->GetPictureByIndex(state);
      image.DrawPicture(picture, CRect(x, 10, x + picture.GetWidth(), 10 + picture.GetHeight()));
      x += picture.GetWidth() + 2;
    }
    x += 4;
  }

  // The dial at its size and scaled down, its inactive state beside it.
  const CPictureSet* dial = tools.GetDialPictures();
  image.DrawPicture(dial->GetNormalPicture(), CRect(10, 36, 46, 72));
  image.DrawPicture(dial->GetNormalPicture(), CRect(50, 36, 68, 54));
  image.DrawPicture(dial->GetInactivePicture(), CRect(50, 56, 68, 74));

  // Tab pieces side by side, a grey picture, a grey picture with alpha.
  const int32_t tabTop = 40;
  image.DrawPictureAt(tools.GetTb2FrontLeftNoGripPictures()->GetNormalPicture(), CPoint(76, tabTop),
                      0.0, 0.0, RoundHalfAwayFromZero);
  image.DrawPicture(tools.GetTb2FrontCenterPictures()->GetNormalPicture(),
                    CRect(93, tabTop, 133, tabTop + 15));
  image.DrawPictureAt(tools.GetTb2FrontRightPictures()->GetNormalPicture(), CPoint(133, tabTop),
                      0.0, 0.0, RoundHalfAwayFromZero);
  image.DrawPictureAt(tools.GetTb2FrontRightFillPictures()->GetNormalPicture(), CPoint(165, tabTop),
                      0.0, 0.0, RoundHalfAwayFromZero);
  image.DrawPictureAt(tools.GetIconTabBoxPictures()->GetNormalPicture(), CPoint(200, 36), 0.0, 0.0,
                      RoundHalfAwayFromZero);
  image.DrawPictureAt(tools.GetIconTabBoxPictures()->GetPressedPicture(), CPoint(224, 36), 0.0, 0.0,
                      RoundHalfAwayFromZero);

  // Pictures as coverage for an ink, plain and inverted.
  const CPicture arrow = tools.GetPopupDnArrowLgPictures()->GetNormalPicture();
  image.DrawPictureWithInk(arrow, CRect(76, 62, 94, 84), CInk(kInk, 0), false);
  image.DrawPictureWithInk(arrow, CRect(98, 62, 116, 84), CInk(kInk, 0), true);
  image.DrawPicture(tools.GetDiscloseChevronDownPictures()->GetNormalPicture(),
                    CRect(122, 64, 139, 80));

  // A label.
  image.PaintFrameRect(CRect(10, 90, 246, 116), CInk(kWhiteColor, 0), CPen(kFrame, 1, 1, 0));
  image.DrawTextClipped(CString("Skin sampler"), CRect(14, 92, 242, 114), kAlignCenter,
                        kAlignCenter, 0);
}

TEST_F(SkinGoldenTest, TheSamplerMatchesTheGoldenPicture) {
  twtest::ScopedResourceModule module(&ProgramResources());
  CImage image(0, 32, kWidth, kHeight);
  DrawSampler(image);

  // Text edges vary with the glyph rasteriser: 0.5 % may differ.
  twtest::ExpectMatchesGolden(image, kWidth, kHeight, "skin_sampler.png", 5);
}

}  // namespace skin_golden_test
