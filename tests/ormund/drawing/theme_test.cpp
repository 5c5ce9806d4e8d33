// The theme service's colours, pattern bitmaps, inks and pens: made once by
// their factories (a derived theme counts), shared where the tables share,
// read from the system colours only when made, and made anew after a
// reload.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ormund/core/CService.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "platform/ui/shapes.h"
#include "platform/ui/system_metrics.h"
#include "test_port.h"

namespace theme_test {

using namespace Ormund;
using twtest::TestPort;

// kSolid sets all 64 bits. kGray alternates set and clear bits and shifts each row by one against
// the next, because AA is 10101010 and 55 is 01010101.
constexpr CPattern kSolid(0xFFFFFFFFu, 0xFFFFFFFFu);
constexpr CPattern kGray(0xAA55AA55u, 0xAA55AA55u);

// Each test starts and ends with an empty instance, so that the live
// drawing objects it counts are its own; the system colours go back too.
class ThemeTest : public twtest::UiTest {
 protected:
  // The system colours go back before the reload, because a tool reads its system colour when it
  // is made and could otherwise pick up one left by an earlier test. The base class comes last, so
  // it starts with the old instance's inks and pens already gone.
  void SetUp() override {
    platform::ResetSysColors();
    CDrawTools::Reload();
    UiTest::SetUp();
  }
  // The service's instance outlives the test, so its drawing objects are dropped before the base
  // class finishes. Resetting the colours here as well keeps a changed system colour from reaching
  // tests outside this fixture.
  void TearDown() override {
    CDrawTools::Reload();
    platform::ResetSysColors();
    UiTest::TearDown();
  }
};

// Fills the rectangle with the ink through the drawing layer.
void Paint(TestPort& port, const CRect& r, const CInk& ink) {
  // Selecting an ink sets both brush and pen, so Rectangle draws its frame and its inside with the
  // same ink. The ink stays selected on return and must outlive that selection. Right and bottom
  // are exclusive: a rectangle from 0 to 4 covers columns 0 to 3.
  ink.Select(port.GetDC());
  EXPECT_TRUE(platform::Rectangle(port.GetDC(), r.left, r.top, r.right, r.bottom));
}

// Takes the colour in GDI order, with red in the lowest byte. A failed assertion leaves this
// helper but not the calling test, which then runs on with the old colour.
void SetSystemColor(int32_t index, platform::ColorRef color) {
  ASSERT_TRUE(platform::SetSysColors(1, &index, &color));
}

// A derived theme that notes each factory as it finishes.
class RecordingTools : public CDrawTools {
 public:
  // Factory names in the order in which the factories finished, not the order in which they were
  // called.
  std::vector<std::string> made;

  // The base factory runs as an argument, before Note does. Whatever it fetches through other
  // getters is therefore noted first, and a nested chain is recorded from the inside out.
  CColor* MakeFaceColor() override { return Note("FaceColor", CDrawTools::MakeFaceColor()); }
  CInk* MakeFaceInk() override { return Note("FaceInk", CDrawTools::MakeFaceInk()); }
  CInk* MakeBackgroundInk() override {
    return Note("BackgroundInk", CDrawTools::MakeBackgroundInk());
  }
  CInk* MakeTabBackgroundInk() override {
    return Note("TabBackgroundInk", CDrawTools::MakeTabBackgroundInk());
  }

 private:
  // Hands the pointer back unchanged and with its own type, so one helper serves the colour and
  // the ink factories alike.
  template <class T>
  T* Note(const char* name, T* object) {
    made.push_back(name);
    return object;
  }
};

TEST_F(ThemeTest, AGetterRunsItsFactoryOnceAndKeepsTheObject) {
  RecordingTools tools;
  const CColor* face = tools.GetFaceColor();
  EXPECT_EQ(tools.GetFaceColor(), face);
  EXPECT_EQ(tools.made, std::vector<std::string>{"FaceColor"});
  // The ink's factory needs the face colour, which the first getter has already made, so this call
  // adds one name and not two.
  const CInk* ink = tools.GetFaceInk();
  EXPECT_EQ(tools.GetFaceInk(), ink);
  EXPECT_EQ(tools.made, (std::vector<std::string>{"FaceColor", "FaceInk"}));
}

TEST_F(ThemeTest, BackgroundInkMakesWhatItNamesAndSharesTheFaceInk) {
  RecordingTools tools;
  // One call on an empty theme sets off the whole chain. The background ink asks for the face ink,
  // which asks for the face colour, and the names appear in the reverse of that order.
  const CInk* background = tools.GetBackgroundInk();
  EXPECT_EQ(tools.made, (std::vector<std::string>{"FaceColor", "FaceInk", "BackgroundInk"}));
  EXPECT_TRUE(background->SharesRecordWith(*tools.GetFaceInk()));
  EXPECT_NE(background, tools.GetFaceInk()) << "a cell of its own";
  const CInk* tab = tools.GetTabBackgroundInk();
  EXPECT_TRUE(tab->SharesRecordWith(*background));
  EXPECT_TRUE(tools.GetTabBackgroundInk2()->SharesRecordWith(*background));
  // Three names from the background ink plus TabBackgroundInk make four. RecordingTools overrides
  // no factory for the second tab ink, so making that one adds no name here.
  EXPECT_EQ(tools.made.size(), 4u) << "the shared inks are not made again";
  EXPECT_EQ(background->GetForeColor(),
            CColor::FromGdi(platform::GetSysColor(platform::kColorBtnFace)));
}

TEST_F(ThemeTest, ColoursComeFromTheSystemOrAreFixed) {
  CDrawTools tools;
  struct Case {
    const CColor* color;
    int32_t index;
  };
  // Building this array calls the getters, so the colours are made here. The comparison below can
  // read the system colours again because nothing changes them in between.
  const Case system[] = {
      {tools.GetFaceColor(), platform::kColorBtnFace},
      {tools.GetWindowColor(), platform::kColorWindow},
      {tools.GetWorkspaceColor(), platform::kColorAppWorkspace},
      {tools.GetDarkShadowColor(), platform::kColor3dDkShadow},
      {tools.GetShadowColor(), platform::kColorBtnShadow},
      {tools.GetLightColor(), platform::kColor3dLight},
      {tools.GetBevelHighlightColor(), platform::kColorBtnHighlight},
      {tools.GetTextColor(), platform::kColorBtnText},
      {tools.GetSelectedTextColor(), platform::kColorHighlightText},
      {tools.GetGrayTextColor(), platform::kColorGrayText},
      {tools.GetSelectionColor(), platform::kColorHighlight},
      {tools.GetRoleTextColor(), platform::kColorBtnText},
      {tools.GetRoleTextColor2(), platform::kColorBtnText},
      {tools.GetRoleSelectedTextColor(), platform::kColorHighlightText},
      {tools.GetRoleSelectedTextColor2(), platform::kColorHighlightText},
  };
  for (const Case& c : system) {
    EXPECT_EQ(*c.color, CColor::FromGdi(platform::GetSysColor(c.index))) << c.index;
    // Checked apart from the line above, where both sides could go through the same conversion:
    // FromGdi has to set the high byte to FF.
    EXPECT_EQ(c.color->GetValue() >> 24, 0xFFu) << c.index;
  }
  // Black is the plain value 0, and the role's black a separate object.
  EXPECT_EQ(tools.GetBlackColor()->GetValue(), 0u);
  // The raw value is compared because FromGdi(0) would give 0xFF000000, and colours are equal only
  // when all 32 bits agree.
  EXPECT_EQ(tools.GetRoleBlackColor()->GetValue(), 0u);
  EXPECT_NE(tools.GetRoleBlackColor(), tools.GetBlackColor());
  EXPECT_EQ(tools.GetLightGrayInk()->GetForeColor().GetValue(), 0xFFB3B3B3u);
}

TEST_F(ThemeTest, ItemShadowIsTheShadowColourWhenMade) {
  CDrawTools tools;
  // Constructing the theme reads no colours yet, so a change made before the first getter still
  // counts. In GDI order 0x00123456 has red 56, green 34 and blue 12, which becomes 0xFF563412.
  SetSystemColor(platform::kColorBtnShadow, 0x00123456);
  const CColor* item = tools.GetItemShadowColor();
  EXPECT_EQ(*item, CColor::FromGdi(0x00123456));
  // Made once: a later change of the system colour does not reach it.
  SetSystemColor(platform::kColorBtnShadow, 0x00654321);
  EXPECT_EQ(*tools.GetItemShadowColor(), CColor::FromGdi(0x00123456));
  // This getter is first called here, after the system colour became 0x00654321, and still gives
  // the older one. Making the item shadow colour had therefore already made the shadow colour it
  // is taken from.
  EXPECT_EQ(*tools.GetShadowColor(), CColor::FromGdi(0x00123456));
  // The ink is made only now, yet it takes the colour the theme has kept and not the current
  // system colour.
  EXPECT_EQ(tools.GetItemShadowInk()->GetForeColor(), CColor::FromGdi(0x00123456));
}

TEST_F(ThemeTest, InvertInksAndPensAsTabled) {
  CDrawTools tools;
  struct Case {
    const CDrawTool* tool;
    CPattern pattern;
  };
  const Case cases[] = {{tools.GetInvertInk(), kSolid},
                        {tools.GetInvertPen(), kSolid},
                        {tools.GetGrayInvertInk(), kGray},
                        {tools.GetGrayInvertPen(), kGray}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.tool->GetForeColor(), kBlackColor);
    EXPECT_EQ(c.tool->GetBackColor(), kWhiteColor);
    EXPECT_EQ(c.tool->GetPattern(), c.pattern);
    // Mode 2 is the not-xor mix, NOT (pen XOR pixel). With a black pen, which is 0, that leaves
    // NOT pixel, so 0xFFFFFF becomes 0x000000 and the reverse. This is why inverting tools have
    // black as their fore colour.
    EXPECT_EQ(c.tool->GetMode(), 2);
    EXPECT_FALSE(c.tool->GetPatternBitmapHandle());
  }
  // The invert ink turns white black and black white.
  TestPort port(8, 8);
  // Black covers columns 0 to 3 and the invert ink columns 2 to 5. That leaves four bands of two
  // columns: black, inverted black, inverted white and untouched white. The samples at x = 1, 3, 5
  // and 7 take one pixel from each.
  Paint(port, CRect(0, 0, 4, 8), *tools.GetBlackInk());
  Paint(port, CRect(2, 0, 6, 8), *tools.GetInvertInk());
  EXPECT_EQ(port.Pixel(1, 1), 0x000000u);
  EXPECT_EQ(port.Pixel(3, 1), 0xFFFFFFu);
  EXPECT_EQ(port.Pixel(5, 1), 0x000000u);
  EXPECT_EQ(port.Pixel(7, 1), 0xFFFFFFu);
  port.PrepareDC();
}

TEST_F(ThemeTest, PatternInksAndPensHoldAnEmptyBitmapAndPaintSolidBlack) {
  CDrawTools tools;
  EXPECT_FALSE(tools.GetPatternBitmap()->GetHandle());
  EXPECT_EQ(tools.GetPatternBitmap2()->GetWidth(), 0);
  const CInk* inks[] = {tools.GetPatternInk(), tools.GetPatternInk2()};
  for (const CInk* ink : inks) {
    // A bitmap without a handle gives the ink no tile. It falls back to the solid pattern and
    // paints in its plain fore colour.
    EXPECT_FALSE(ink->GetPatternBitmapHandle());
    EXPECT_EQ(ink->GetPattern(), kSolid);
    TestPort port(10, 10);
    Paint(port, CRect(2, 2, 8, 8), *ink);
    EXPECT_EQ(port.Ink(), CRect(2, 2, 8, 8));
    EXPECT_EQ(port.Pixel(5, 5), 0x000000u);
    port.PrepareDC();
  }
  const CPen* pens[] = {tools.GetPatternPen(), tools.GetPatternPen2()};
  for (const CPen* pen : pens) {
    // Each pen gets a new port, so the second cannot pass on what the first drew. With just a pen
    // selected, the frame at column 2 turns black while the inside at (5,5) stays white.
    TestPort port(10, 10);
    pen->Select(port.GetDC());
    EXPECT_TRUE(platform::Rectangle(port.GetDC(), 2, 2, 8, 8));
    EXPECT_EQ(port.Ink(), CRect(2, 2, 8, 8));
    EXPECT_EQ(port.Pixel(2, 5), 0x000000u);
    EXPECT_EQ(port.Pixel(5, 5), 0xFFFFFFu);
    port.PrepareDC();
  }
}

TEST_F(ThemeTest, EveryPenIsOneByOne) {
  CDrawTools tools;
  const CPen* pens[] = {
      tools.GetBlackPen(),
      tools.GetWhitePen(),
      tools.GetInvertPen(),
      tools.GetGrayInvertPen(),
      tools.GetFacePen(),
      tools.GetWindowPen(),
      tools.GetWorkspacePen(),
      tools.GetBlackColorPen(),
      tools.GetDarkShadowPen(),
      tools.GetShadowPen(),
      tools.GetLightPen(),
      tools.GetBevelHighlightPen(),
      tools.GetTextPen(),
      tools.GetSelectedTextPen(),
      tools.GetGrayTextPen(),
      tools.GetSelectionPen(),
      tools.GetPatternPen(),
      tools.GetPatternPen2(),
      tools.GetBackgroundPen(),
      tools.GetWindowBackgroundPen(),
      tools.GetWorkspaceBackgroundPen(),
      tools.GetRoleBlackPen(),
      tools.GetItemShadowPen(),
      tools.GetTabFramePen(),
      tools.GetTabFramePen2(),
      tools.GetHighlightEdgePen(),
      tools.GetShadowEdgePen(),
      tools.GetHighlightEdgePen2(),
      tools.GetShadowEdgePen2(),
  };
  // A pen added to the list needs this number raised too. The index in the messages below counts
  // from 0 in the list's order.
  EXPECT_EQ(std::size(pens), 29u);
  for (size_t i = 0; i < std::size(pens); ++i) {
    EXPECT_EQ(pens[i]->GetWidth(), 1) << i;
    EXPECT_EQ(pens[i]->GetHeight(), 1) << i;
  }
  // Shared copies share, as tabled.
  EXPECT_TRUE(tools.GetTabFramePen2()->SharesRecordWith(*tools.GetBlackColorPen()));
  EXPECT_TRUE(tools.GetShadowEdgePen2()->SharesRecordWith(*tools.GetShadowPen()));
  EXPECT_TRUE(tools.GetHighlightEdgePen()->SharesRecordWith(*tools.GetBevelHighlightPen()));
  EXPECT_TRUE(tools.GetBlackColorInk2()->SharesRecordWith(*tools.GetBlackColorInk()));
  // Unlike the copies above, this ink has a record of its own.
  EXPECT_FALSE(tools.GetSelectionInk2()->SharesRecordWith(*tools.GetSelectionInk()));
  EXPECT_EQ(tools.GetSelectionInk3()->GetForeColor(), *tools.GetSelectionColor());
}

TEST_F(ThemeTest, AReloadMakesEverythingAnewWithTheSystemsNewColours) {
  CDrawTools* tools = CDrawTools::Instance(true);
  ASSERT_NE(tools, nullptr);
  // Held by value: a pointer would compare the theme's colour with itself and could not show a
  // change.
  const CColor before = *tools->GetFaceColor();
  SetSystemColor(platform::kColorBtnFace, 0x00010203);
  // Read only when made: no change until the reload.
  EXPECT_EQ(*tools->GetFaceColor(), before);
  CDrawTools::Reload();
  // The reload replaces the instance, so the old pointer must not be used again. Asking with false
  // makes nothing, so a reload that merely dropped the instance would give null here.
  tools = CDrawTools::Instance(false);
  ASSERT_NE(tools, nullptr) << "the reload keeps an instance in place";
  EXPECT_EQ(*tools->GetFaceColor(), CColor::FromGdi(0x00010203));
  EXPECT_EQ(tools->GetBackgroundInk()->GetForeColor(), CColor::FromGdi(0x00010203));
}

TEST_F(ThemeTest, TheInstanceIsMadeOnlyWhenAskedToBe) {
  // A service of its own starts empty, whatever the process-wide one holds.
  CServiceT<CDrawTools> fresh;
  EXPECT_EQ(fresh.GetInstance(false), nullptr);
  fresh.Recreate();  // nothing to replace: still none
  EXPECT_EQ(fresh.GetInstance(false), nullptr);

  // The process-wide service may still hold an instance, and Reload would replace it, so it is
  // released before testing that a reload makes none.
  CDrawTools::GetService().ReleaseInstance();
  EXPECT_EQ(CDrawTools::Instance(false), nullptr);
  CDrawTools::Reload();
  EXPECT_EQ(CDrawTools::Instance(false), nullptr) << "a reload makes none";
  CDrawTools* made = CDrawTools::Instance(true);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(CDrawTools::Instance(false), made);
  EXPECT_EQ(CDrawTools::Instance(true), made);
}

TEST_F(ThemeTest, DimmedTextTakesTheThemesGreyTextColour) {
  // The reload drops any grey the theme has already read. In the port's pixel order this colour is
  // 0xC00000.
  SetSystemColor(platform::kColorGrayText, 0x000000C0);  // red in GDI order
  CDrawTools::Reload();
  TestPort port(40, 30);
  const CFontSpec font(CString("Tahoma"), 20, 0, 0);
  // Looks for one exact pixel anywhere on the 40 by 30 surface, so the checks don't depend on
  // where the glyph lands. Blended edge pixels don't match; one fully covered pixel is enough.
  auto hasPixel = [&](uint32_t pixel) {
    for (int32_t y = 0; y < 30; ++y)
      for (int32_t x = 0; x < 40; ++x)
        if (port.Pixel(x, y) == pixel) return true;
    return false;
  };
  port.DrawString(CString("I"), CPoint(10, 25), font, 0, kPlaceBaseline, kTextGray);
  EXPECT_TRUE(hasPixel(0xC00000u));
  // A later change of the system colour shows only after a reload.
  SetSystemColor(platform::kColorGrayText, 0x0000C000);
  // Without this the red pixels of the first drawing would satisfy the next check, whatever the
  // second drawing did.
  port.Clear();
  port.DrawString(CString("I"), CPoint(10, 25), font, 0, kPlaceBaseline, kTextGray);
  EXPECT_TRUE(hasPixel(0xC00000u));
  CDrawTools::Reload();
  port.Clear();
  port.DrawString(CString("I"), CPoint(10, 25), font, 0, kPlaceBaseline, kTextGray);
  EXPECT_TRUE(hasPixel(0x00C000u));
  port.PrepareDC();
}

}  // namespace theme_test
