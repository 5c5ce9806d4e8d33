// Lines, the shape families and frames drawn through a port, checked
// against expected framebuffers written as character maps ('.' white, '#'
// black, letters for the colours a test names).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "test_port.h"
#include "theme_fixture.h"

namespace shapes_test {

using namespace Ormund;
using Map = std::vector<std::string>;

// The inverting ink comes from the theme service.
class ShapesTest : public twtest::FreshThemeTest {};

// Full-strength channels give exact 24-bit pixel values, such as 0xFF0000 for red, which the
// legends below use as keys.
const CColor kRed = CColor::ConstructFromRGB(255, 0, 0);
const CColor kGreen = CColor::ConstructFromRGB(0, 255, 0);
const CColor kBlue = CColor::ConstructFromRGB(0, 0, 255);
const CColor kYellow = CColor::ConstructFromRGB(255, 255, 0);

// The device pixels of a port as characters.
Map ShapeMapOf(const twtest::TestPort& port, int32_t width, int32_t height,
               const std::map<uint32_t, char>& legend = {}) {
  Map rows;
  for (int32_t y = 0; y < height; ++y) {
    std::string row;
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t p = port.Pixel(x, y);
      const auto named = legend.find(p);
      // The legend is looked up before white and black. A colour nobody named becomes '?', which
      // no expected map contains, so it shows up as a mismatch.
      row += named != legend.end() ? named->second : p == 0xFFFFFF ? '.' : p == 0 ? '#' : '?';
    }
    rows.push_back(row);
  }
  return rows;
}

// One text line per row lets a failed comparison print both pictures in readable form.
std::string Joined(const Map& m) {
  std::string s;
  for (const std::string& row : m) s += row + "\n";
  return s;
}

// The size compared is that of the expected map, with the width taken from its first row, so the
// map must not be empty and pixels beyond it go unchecked. A map written in place needs
// parentheses around it, or its commas would split the macro's arguments.
#define EXPECT_MAP(port, expected)                                                               \
  EXPECT_EQ(Joined(ShapeMapOf(port, int32_t((expected)[0].size()), int32_t((expected).size()))), \
            Joined(expected))

TEST_F(ShapesTest, ThinPenLinesReachTheirEndPoint) {
  // The port's origin puts local (0, 0) at device (2, 6).
  const struct {
    // End points are in local coordinates and the end pixel is drawn: a line to (10, 0) has 11
    // pixels. For (4, 2) the halfway steps go towards the end: y is 0, 1, 1, 2, 2 for x from 0 to
    // 4.
    CPoint to;
    Map expected;
  } cases[] = {
      {CPoint(10, 0),
       {".............",  //
        ".............",  //
        ".............",  //
        ".............",  //
        ".............",  //
        ".............",  //
        "..###########",  //
        "............."}},
      {CPoint(0, -5),
       {"....",  //
        "..#.",  //
        "..#.",  //
        "..#.",  //
        "..#.",  //
        "..#.",  //
        "..#.",  //
        "...."}},
      {CPoint(4, 2),
       {"........",  //
        "........",  //
        "........",  //
        "........",  //
        "........",  //
        "........",  //
        "..#.....",  //
        "...##...",  //
        ".....##.",  //
        "........"}},
      {CPoint(2, 4),
       {".......",  //
        ".......",  //
        ".......",  //
        ".......",  //
        ".......",  //
        ".......",  //
        "..#....",  //
        "...#...",  //
        "...#...",  //
        "....#..",  //
        "....#..",  //
        "......."}},
      {CPoint(3, 3),
       {".......",  //
        ".......",  //
        ".......",  //
        ".......",  //
        ".......",  //
        ".......",  //
        "..#....",  //
        "...#...",  //
        "....#..",  //
        ".....#.",  //
        "......."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "to " << c.to.x << "," << c.to.y);
    twtest::TestPort port(16, 16);
    // Device position is local position minus origin, so local (0, -5) lands at device (2, 1). The
    // offset leaves room for the line that runs upwards.
    port.SetOrigin(CPoint(-2, -6));
    port.DrawLine(0, 0, c.to.x, c.to.y, CPen(kBlackColor, 1, 1, 0));
    EXPECT_MAP(port, c.expected);
    EXPECT_EQ(port.GetPenPosition(), CPoint(0, 0)) << "DrawLine keeps the pen position";
  }
}

TEST_F(ShapesTest, ThePenPositionFollowsLineToLineAndDrawLineWith) {
  twtest::TestPort port(8, 8);
  port.MoveTo(1, 1);
  port.LineTo(4, 1);
  EXPECT_EQ(port.GetPenPosition(), CPoint(4, 1));
  // Line takes a distance, not a point: (0, 3) from (4, 1) ends at (4, 4).
  port.Line(0, 3);
  EXPECT_EQ(port.GetPenPosition(), CPoint(4, 4));
  // Unlike DrawLine, this call leaves the pen at the end of the line it drew.
  port.DrawLineWith(CPoint(0, 6), CPoint(2, 6));
  EXPECT_EQ(port.GetPenPosition(), CPoint(2, 6));
  EXPECT_MAP(port, (Map{"........",  //
                        ".####...",  //
                        "....#...",  //
                        "....#...",  //
                        "....#...",  //
                        "........",  //
                        "###.....",  //
                        "........"}));
}

TEST_F(ShapesTest, AZeroLengthLineIsADotOfThePensSize) {
  twtest::TestPort port(7, 7);
  port.DrawLine(1, 1, 1, 1, CPen(kBlackColor, 1, 1, 0));
  // The dot is centred on the point: size 3 at (4, 4) covers 3 to 5 in both directions.
  port.DrawLine(4, 4, 4, 4, CPen(kBlackColor, 3, 3, 0));
  EXPECT_MAP(port, (Map{".......",  //
                        ".#.....",  //
                        ".......",  //
                        "...###.",  //
                        "...###.",  //
                        "...###.",  //
                        "......."}));
}

TEST_F(ShapesTest, AWidePenLineIsWidenedWithSquareCaps) {
  twtest::TestPort port(10, 7);
  port.DrawLine(2, 3, 7, 3, CPen(kBlackColor, 3, 3, 0));
  const Map drawn = ShapeMapOf(port, 10, 7);
  // The widened outline covers three rows around the line.
  EXPECT_EQ(drawn[0], "..........");
  EXPECT_EQ(drawn[6], "..........");
  // The six columns from x = 2 to 7 must be filled in the middle three rows. How far the caps
  // reach beyond them is left open.
  for (int y = 2; y <= 4; ++y) EXPECT_NE(drawn[size_t(y)].find("######"), std::string::npos) << y;
}

TEST_F(ShapesTest, PaintRectFillsInModeZeroAndInvertsInModeTwo) {
  twtest::TestPort port(6, 4);
  port.PaintRect(CRect(0, 0, 3, 4), CInk(kBlackColor, 0));
  // Mode 2 inverts what is there: columns 1 and 2 were black and turn white, columns 3 and 4 were
  // white and turn black. Right and bottom edges are not part of a painted rectangle.
  port.PaintRect(CRect(1, 1, 5, 3), CInk(kBlackColor, 2));
  EXPECT_MAP(port, (Map{"###...",  //
                        "#..##.",  //
                        "#..##.",  //
                        "###..."}));
  port.InvertRect(CRect(0, 0, 6, 1));
  EXPECT_MAP(port, (Map{"...###",  //
                        "#..##.",  //
                        "#..##.",  //
                        "###..."}));
}

TEST_F(ShapesTest, AThinFrameCoversTheRightAndBottomCoordinates) {
  twtest::TestPort port(8, 7);
  // The frame is 5 wide and 4 high, with pixels at x = 5 and y = 4. A filled rectangle with the
  // same coordinates would stop one short of both.
  port.FrameRect(CRect(1, 1, 5, 4), CPen(kBlackColor, 1, 1, 0));
  EXPECT_MAP(port, (Map{"........",  //
                        ".#####..",  //
                        ".#...#..",  //
                        ".#...#..",  //
                        ".#####..",  //
                        "........",  //
                        "........"}));
}

TEST_F(ShapesTest, AWideFrameIsTheWidenedOutline) {
  twtest::TestPort port(14, 14);
  // The left side at x = 3 covers 2 to 4 and the right side at x = 10 covers 9 to 11; top and
  // bottom cover 2 to 4 and 8 to 10. The points below sample these bands, the middle and the
  // margin.
  port.FrameRect(CRect(3, 3, 10, 9), CPen(kBlackColor, 3, 3, 0));
  // Three pixels across each side, centred on it; the middle stays.
  for (const CPoint p : {CPoint(2, 6), CPoint(3, 6), CPoint(4, 6), CPoint(9, 6), CPoint(10, 6),
                         CPoint(11, 6), CPoint(6, 2), CPoint(6, 4), CPoint(6, 8), CPoint(6, 10)})
    EXPECT_EQ(port.Pixel(p.x, p.y), 0u) << p.x << "," << p.y;
  for (const CPoint p : {CPoint(6, 6), CPoint(5, 5), CPoint(7, 6), CPoint(0, 6), CPoint(13, 6)})
    EXPECT_EQ(port.Pixel(p.x, p.y), 0xFFFFFFu) << p.x << "," << p.y;
}

TEST_F(ShapesTest, PaintAndFrameFillsAndOutlines) {
  twtest::TestPort port(7, 6);
  // With a fill and a thin pen together the outline stays within the rectangle: its last column is
  // x = 5 and its last row y = 4, one less than FrameRect alone would reach. That leaves 3 x 2
  // pixels of fill.
  port.PaintFrameRect(CRect(1, 1, 6, 5), CInk(kRed, 0), CPen(kBlackColor, 1, 1, 0));
  const std::map<uint32_t, char> legend{{0xFF0000, 'r'}};
  EXPECT_EQ(Joined(ShapeMapOf(port, 7, 6, legend)), Joined({".......",  //
                                                            ".#####.",  //
                                                            ".#rrr#.",  //
                                                            ".#rrr#.",  //
                                                            ".#####.",  //
                                                            "......."}));
}

TEST_F(ShapesTest, EraseUsesTheBackInkOnlyWithoutOtherTools) {
  twtest::TestPort port(4, 4);
  // Black first, so that the erased white is visible.
  port.PaintRect(CRect(0, 0, 4, 4), CInk(kBlackColor, 0));
  port.EraseRect(CRect(1, 1, 3, 3));
  EXPECT_MAP(port, (Map{"####",  //
                        "#..#",  //
                        "#..#",  //
                        "####"}));
  // Nothing given: nothing drawn.
  port.DrawRect(CRect(0, 0, 4, 4), nullptr, nullptr, nullptr);
  EXPECT_EQ(port.Pixel(1, 1), 0xFFFFFFu);
}

TEST_F(ShapesTest, RoundRectCornerSizes) {
  // Every call draws on a new port and returns the whole picture, so two corner settings can be
  // compared without spelling out either.
  const auto draw = [](int32_t w, int32_t h) {
    twtest::TestPort port(12, 10);
    port.PaintRoundRect(CRect(1, 1, 11, 9), CInk(kBlackColor, 0), w, h);
    return ShapeMapOf(port, 12, 10);
  };
  // Corner sizes 0 and 1 are both square corners.
  EXPECT_EQ(draw(0, 0), draw(1, 1));
  // With a negative width there is no corner to round, and the negative height that would take the
  // width gives nothing either.
  EXPECT_EQ(draw(-3, -3), draw(0, 0));
  EXPECT_EQ(draw(0, 0)[1], ".##########.");
  // A negative corner height takes the width.
  EXPECT_EQ(draw(6, -1), draw(6, 6));
  // A height of 1 is used as given, while -1 stands for "same as the width".
  EXPECT_NE(draw(6, -1), draw(6, 1));
  EXPECT_EQ(draw(6, 6)[1][1], '.') << "rounded corners leave the corner pixel";
}

TEST_F(ShapesTest, OvalsGrowUpAndLeftExceptWithAThinPen) {
  twtest::TestPort thin(12, 12);
  thin.FrameOval(CRect(2, 2, 10, 10), CPen(kBlackColor, 1, 1, 0));
  const CRect thinInk = thin.Ink();
  twtest::TestPort filled(12, 12);
  filled.PaintOval(CRect(2, 2, 10, 10), CInk(kBlackColor, 0));
  const CRect filledInk = filled.Ink();
  // The same rectangle is drawn both ways and the ink bounds are compared with each other: the
  // filled oval reaches one pixel further left and up, and both end at the same right and bottom.
  EXPECT_EQ(filledInk.left, thinInk.left - 1);
  EXPECT_EQ(filledInk.top, thinInk.top - 1);
  EXPECT_EQ(filledInk.right, thinInk.right);
  EXPECT_EQ(filledInk.bottom, thinInk.bottom);
  // A frame leaves the middle; a paint covers it.
  EXPECT_EQ(thin.Pixel(6, 6), 0xFFFFFFu);
  EXPECT_EQ(filled.Pixel(6, 6), 0u);
}

TEST_F(ShapesTest, RegionsPaintWithTheMixAndFrameWithThePensSize) {
  twtest::TestPort port(8, 8);
  CRegion region(1, 1, 7, 7);
  // The pen is 2 wide and 1 high, so the vertical sides are two pixels thick and the horizontal
  // ones one. The frame lies inside the region.
  port.FrameRegion(region, CPen(kBlackColor, 2, 1, 0));
  EXPECT_MAP(port, (Map{"........",  //
                        ".######.",  //
                        ".##..##.",  //
                        ".##..##.",  //
                        ".##..##.",  //
                        ".##..##.",  //
                        ".######.",  //
                        "........"}));
  port.InvertRegion(CRegion(0, 0, 8, 2));
  // Inverting the two top rows turns the blank row 0 black and row 1 into its opposite; just those
  // rows are compared.
  EXPECT_EQ(ShapeMapOf(port, 8, 2), (Map{"########", "#......#"}));
}

TEST_F(ShapesTest, FramePiecesPaintOnlyTheGivenInks) {
  twtest::TestPort port(6, 5);
  const CInk red(kRed, 0), green(kGreen, 0), blue(kBlue, 0);
  // The second rectangle holds the thicknesses of left, top, right and bottom, here 1, 1, 2 and 1.
  // The inks go clockwise from the left side: left, top-left, top, top-right, right, bottom-right,
  // bottom, bottom-left. The null ones leave the top and the bottom-right corner white.
  port.PaintFramePieces(CRect(0, 0, 6, 5), CRect(1, 1, 2, 1), &red, &green, nullptr, &blue, &red,
                        nullptr, &green, &blue);
  const std::map<uint32_t, char> legend{{0xFF0000, 'r'}, {0x00FF00, 'g'}, {0x0000FF, 'b'}};
  EXPECT_EQ(Joined(ShapeMapOf(port, 6, 5, legend)), Joined({"g...bb",  //
                                                            "r...rr",  //
                                                            "r...rr",  //
                                                            "r...rr",  //
                                                            "bggg.."}));
}

TEST_F(ShapesTest, BevelCornersGoToTheBandsPaintedLast) {
  const CInk left(kRed, 0), top(kGreen, 0), right(kBlue, 0), bottom(kYellow, 0);
  const std::map<uint32_t, char> legend{
      {0xFF0000, 'L'}, {0x00FF00, 'T'}, {0x0000FF, 'R'}, {0xFFFF00, 'B'}};
  const struct {
    // The flag decides the two corners where the pairs meet. When true, the top right goes to the
    // top band and the bottom left to the left band; when false, to right and bottom. The top left
    // is the left band's and the bottom right the right band's either way.
    bool topLeftWins;
    Map expected;
  } cases[] = {
      {true,
       {"LTTTT",  //
        "L...R",  //
        "L...R",  //
        "LBBBR"}},
      {false,
       {"LTTTR",  //
        "L...R",  //
        "L...R",  //
        "BBBBR"}},
  };
  for (const auto& c : cases) {
    twtest::TestPort port(5, 4);
    port.PaintBevel(CRect(0, 0, 5, 4), CRect(1, 1, 1, 1), &left, &top, &right, &bottom,
                    c.topLeftWins);
    EXPECT_EQ(Joined(ShapeMapOf(port, 5, 4, legend)), Joined(c.expected)) << c.topLeftWins;
  }
}

TEST_F(ShapesTest, AFrameBandIsTheOuterLessTheInner) {
  twtest::TestPort port(7, 6);
  // The second rectangle gives thicknesses, not coordinates: 2, 1, 1 and 2 taken off the outer
  // sides leave the inner rectangle (3, 2, 6, 4), whose 3 x 2 pixels stay white.
  port.PaintFrameBand(CRect(1, 1, 7, 6), CRect(2, 1, 1, 2), CInk(kBlackColor, 0));
  EXPECT_MAP(port, (Map{".......",  //
                        ".######",  //
                        ".##...#",  //
                        ".##...#",  //
                        ".######",  //
                        ".######"}));
}

}  // namespace shapes_test
