// Button faces: metrics, the dispatch of the 18 state and value pairs to
// their operations (and the fall-through of disabled states to inactive),
// the unthemed looks of every pair read back pixel by pixel, the themed
// toolbar states on a window's port, and the disclosure chevron over or
// without the plain look.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ormund/drawing/buttons/ButtonFaces.h"
#include "ormund/drawing/buttons/CButtonGraphic.h"
#include "ormund/drawing/graphics/CFlyoutGraphic.h"
#include "ormund/drawing/theme/CDrawTools.h"
#include "ormund/drawing/visual/CThemeData.h"
#include "ormund/drawing/visual/SystemVersion.h"
#include "recording_visual_styles.h"
#include "resource_module.h"
#include "resources/ProgramResources.h"
#include "test_port.h"
#include "theme_fixture.h"
#include "window_test_port.h"

namespace button_faces_test {

using namespace Ormund;

// Adds nothing to FreshThemeTest; it gives the tests here a suite of their own.
class ButtonFacesTest : public twtest::FreshThemeTest {};

// ExpectLook demands this value at each pixel outside the rectangle, so a port has to be filled
// with it before the face is drawn. A face that paints past its edge then fails.
constexpr uint32_t kPaper = 0x123456;  // what lies around a face

// ---- Metrics ----

struct MetricsCase {
  // The key MakeFace looks up.
  const char* face;
  // Whether a RecordingVisualStyles is alive while the row is measured. The two disclosure rows
  // differ by it.
  bool visualStyles;
  // Four distances from the edges (left, top, right, bottom), not a rectangle. The plain face
  // keeps one pixel more at the bottom than at the top.
  CRect insets;
  int32_t defaultWidth, defaultHeight;
  // Default size plus the insets on both sides: for the plain face 22 + 2 + 2 = 26 wide and 18 + 2
  // + 3 = 23 high. A row whose insets change needs new numbers here too.
  int32_t preferredWidth, preferredHeight;
  bool transparent;
};

// The empty face is what remains when no name matches, so a misspelt name gives an empty face
// instead of an error. State and value default to 0, which is normal and off.
std::unique_ptr<CButtonGraphic> MakeFace(const std::string& name, const CRect& rect,
                                         int32_t state = 0, int32_t value = 0) {
  if (name == "plain") return std::make_unique<CButtonGraphic>(rect, state, value);
  if (name == "tool") return std::make_unique<CToolButtonGraphic>(rect, state, value);
  if (name == "bevel") return std::make_unique<CBevelButtonGraphic>(rect, state, value);
  if (name == "disclosure") return std::make_unique<CDisclosureButtonGraphic>(rect, state, value);
  return std::make_unique<CEmptyButtonGraphic>(rect, state, value);
}

TEST_F(ButtonFacesTest, EachFaceHasItsInsetsAndSizes) {
  const MetricsCase cases[] = {
      {"plain", false, CRect(2, 2, 2, 3), 22, 18, 26, 23, false},
      {"plain", true, CRect(2, 2, 2, 3), 22, 18, 26, 23, false},
      {"tool", false, CRect(2, 2, 2, 2), 23, 19, 27, 23, false},
      {"bevel", false, CRect(2, 2, 2, 2), 23, 19, 27, 23, false},
      {"disclosure", true, CRect(1, 1, 1, 1), 16, 17, 18, 19, true},
      {"disclosure", false, CRect(1, 1, 1, 1), 15, 14, 17, 16, false},
      {"empty", false, CRect(2, 2, 2, 2), 22, 18, 26, 22, true},
  };
  for (const MetricsCase& c : cases) {
    SCOPED_TRACE(std::string(c.face) + (c.visualStyles ? " with visual styles" : ""));
    // The optional ends with each pass of the loop, so visual styles switched on for one row are
    // gone before the next is measured.
    std::optional<twtest::RecordingVisualStyles> styles;
    if (c.visualStyles) styles.emplace();
    // Stops the test when the switch did not take, since the sizes below would then be compared
    // under the wrong setting.
    ASSERT_EQ(IsVisualStyleActive(), c.visualStyles);
    // Made once the row's setting is in place. The rectangle is empty, which shows that the sizes
    // do not depend on it.
    const auto face = MakeFace(c.face, CRect());
    EXPECT_EQ(face->GetInsets(), c.insets);
    EXPECT_EQ(face->GetOutsets(), CRect(0, 0, 0, 0));
    EXPECT_EQ(face->GetDefaultWidth(), c.defaultWidth);
    EXPECT_EQ(face->GetDefaultHeight(), c.defaultHeight);
    EXPECT_EQ(face->GetPreferredWidth(), c.preferredWidth);
    EXPECT_EQ(face->GetPreferredHeight(), c.preferredHeight);
    EXPECT_EQ(face->IsTransparent(), c.transparent);
  }
}

// The content is the rectangle less the insets; tool and bevel faces also shift it by one pixel
// right and down when pressed, keeping its size. For the tool face at (10, 20, 33, 39), insets of
// 2 give (12, 22, 31, 37), and the press gives (13, 23, 32, 38). Plain, disclosure and empty faces
// stay put.
TEST_F(ButtonFacesTest, ContentRectanglesFollowTheInsetsAndThePress) {
  const CRect rect(0, 0, 23, 19);
  const struct {
    const char* face;
    int32_t state;
    CRect content;
  } cases[] = {
      {"tool", kControlStateNormal, CRect(2, 2, 21, 17)},
      {"tool", kControlStatePressed, CRect(3, 3, 22, 18)},
      {"tool", kControlStateRollover, CRect(2, 2, 21, 17)},
      {"bevel", kControlStateNormal, CRect(2, 2, 21, 17)},
      {"bevel", kControlStatePressed, CRect(3, 3, 22, 18)},
      {"plain", kControlStateNormal, CRect(2, 2, 21, 16)},
      {"plain", kControlStatePressed, CRect(2, 2, 21, 16)},
      {"disclosure", kControlStatePressed, CRect(1, 1, 22, 18)},
      {"empty", kControlStatePressed, CRect(2, 2, 21, 17)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.face) + " in state " + std::to_string(c.state));
    EXPECT_EQ(MakeFace(c.face, rect, c.state)->GetContentRect(), c.content);
  }
  // The content moves with the rectangle.
  EXPECT_EQ(CToolButtonGraphic(CRect(10, 20, 33, 39), kControlStatePressed, 0).GetContentRect(),
            CRect(13, 23, 32, 38));
}

TEST_F(ButtonFacesTest, TheStateComesFromTheControlFlags) {
  // The rule is the flyout mark's (tested with it); faces follow it for
  // every combination, in the setter and in the constructor.
  for (int32_t bits = 0; bits < 16; ++bits) {
    // Each bit of the counter is one flag, so 0 to 15 covers every combination: 5, for example, is
    // enabled and pressed in an inactive window.
    const bool enabled = bits & 1, active = bits & 2, pressed = bits & 4, rollover = bits & 8;
    const int32_t state = FlyoutStateFromFlags(enabled, active, pressed, rollover);
    // Starts in rollover with a mixed value, so a setter that left the state alone would fail for
    // most of the combinations.
    CButtonGraphic face(kControlStateRollover, kButtonValueMixed);
    face.SetStateFromFlags(enabled, active, pressed, rollover);
    EXPECT_EQ(face.GetState(), state) << bits;
    // This constructor takes the value before the flags, while the one with a ready state takes
    // the state before the value. Both are plain integers, so swapping them would still compile.
    const CToolButtonGraphic made(CRect(1, 2, 3, 4), kButtonValueOn, enabled, active, pressed,
                                  rollover);
    EXPECT_EQ(made.GetState(), state);
    EXPECT_EQ(made.GetValue(), kButtonValueOn);
    EXPECT_EQ(made.GetRect(), CRect(1, 2, 3, 4));
  }
  // Pressed outranks rollover; an inactive window outranks both.
  CButtonGraphic face(kControlStateNormal, kButtonValueOff);
  face.SetStateFromFlags(true, true, true, true);
  EXPECT_EQ(face.GetState(), kControlStatePressed);
  face.SetStateFromFlags(true, false, true, true);
  EXPECT_EQ(face.GetState(), kControlStateInactive);
  // With both enabled and active false the press is ignored as well.
  face.SetStateFromFlags(false, false, true, false);
  EXPECT_EQ(face.GetState(), kControlStateDisabledInactive);
}

TEST_F(ButtonFacesTest, CopiesKeepRectangleStateAndValue) {
  const CBevelButtonGraphic face(CRect(1, 2, 30, 40), kControlStateRollover, kButtonValueMixed);
  // Copy construction and assignment are checked apart, as each could lose a member without the
  // other doing so.
  CBevelButtonGraphic copy(face);
  EXPECT_EQ(copy.GetRect(), face.GetRect());
  EXPECT_EQ(copy.GetState(), kControlStateRollover);
  EXPECT_EQ(copy.GetValue(), kButtonValueMixed);
  // The constructor without a rectangle leaves it empty, so the rectangle seen after the
  // assignment must have come from the source.
  CBevelButtonGraphic other(kControlStateNormal, kButtonValueOff);
  EXPECT_EQ(other.GetRect(), CRect());
  other = face;
  EXPECT_EQ(other.GetRect(), CRect(1, 2, 30, 40));
  EXPECT_EQ(other.GetState(), kControlStateRollover);
  EXPECT_EQ(other.GetValue(), kButtonValueMixed);
}

// ---- Dispatch ----

// Records which state operation ran.
class RecordingFace : public CButtonGraphic {
 public:
  using CButtonGraphic::CButtonGraphic;
  // Mutable because the drawing operations are const and still have to leave a trace.
  mutable std::vector<std::string> calls;

// One argument makes both the method's name and the recorded text, so the two cannot drift apart.
// The override keyword turns a name the base class does not have into a compile error.
#define TW_RECORD(Name) \
  void Draw##Name(CSystemPort&) const override { calls.push_back(#Name); }
  // All 18 pairs are listed. For a pair left out, the base class's operation would run, and the
  // list would stay empty or hold the name of the operation it passes on to.
  TW_RECORD(NormalOff)
  TW_RECORD(NormalOn)
  TW_RECORD(NormalMixed)
  TW_RECORD(PressedOff)
  TW_RECORD(PressedOn)
  TW_RECORD(PressedMixed)
  TW_RECORD(RolloverOff)
  TW_RECORD(RolloverOn)
  TW_RECORD(RolloverMixed)
  TW_RECORD(InactiveOff)
  TW_RECORD(InactiveOn)
  TW_RECORD(InactiveMixed)
  TW_RECORD(DisabledOff)
  TW_RECORD(DisabledOn)
  TW_RECORD(DisabledMixed)
  TW_RECORD(DisabledInactiveOff)
  TW_RECORD(DisabledInactiveOn)
  TW_RECORD(DisabledInactiveMixed)
#undef TW_RECORD
};

TEST_F(ButtonFacesTest, DrawPicksTheOperationByStateAndValue) {
  // The order is that of the numeric states 0 to 5, since the test uses the state as the index;
  // the values below follow 0 to 2 in the same way.
  const char* groups[] = {"Normal",   "Pressed",  "Rollover",
                          "Inactive", "Disabled", "DisabledInactive"};
  const char* values[] = {"Off", "On", "Mixed"};
  twtest::TestPort port(4, 4);
  // Out-of-range states draw as normal, out-of-range values as off.
  for (int32_t state = -2; state <= 7; ++state)
    for (int32_t value = -1; value <= 4; ++value) {
      // A new face for each pair, so the list holds the calls of one draw.
      RecordingFace face(state, value);
      EXPECT_TRUE(face.Draw(port));
      // State and value fall back separately: state 7 with value 1 must reach NormalOn, and state
      // 1 with value 4 must reach PressedOff.
      const int32_t s = state >= 0 && state <= 5 ? state : 0;
      const int32_t v = value >= 0 && value <= 2 ? value : 0;
      // The whole list is compared, so a second operation run by the same draw fails as well as a
      // wrong one.
      const std::vector<std::string> expected{std::string(groups[s]) + values[v]};
      EXPECT_EQ(face.calls, expected) << state << "," << value;
    }
  RecordingFace face(kControlStatePressed, kButtonValueOn);
  // Drawing through the port has to end in the same dispatch as calling Draw on the face.
  EXPECT_TRUE(port.DrawObject(face));
  EXPECT_EQ(face.calls, std::vector<std::string>{"PressedOn"});
}

// Overrides only the inactive and normal-on operations.
class InactiveRecordingFace : public CButtonGraphic {
 public:
  using CButtonGraphic::CButtonGraphic;
  // Shows where a call ends up. A base operation that passes on through a virtual call lands in
  // one of the overrides below; one that paints by itself leaves the list empty.
  mutable std::vector<std::string> calls;
  void DrawInactiveOff(CSystemPort&) const override { calls.push_back("InactiveOff"); }
  void DrawInactiveOn(CSystemPort&) const override { calls.push_back("InactiveOn"); }
  void DrawInactiveMixed(CSystemPort&) const override { calls.push_back("InactiveMixed"); }
  void DrawNormalOn(CSystemPort&) const override { calls.push_back("NormalOn"); }
  // Gives the rollover mixed case its landing place, apart from normal on.
  void DrawRolloverOn(CSystemPort&) const override { calls.push_back("RolloverOn"); }
};

TEST_F(ButtonFacesTest, OperationsFallThroughByVirtualCalls) {
  twtest::TestPort port(4, 4);
  const struct {
    int32_t state, value;
    const char* reaches;
  } cases[] = {
      {kControlStateDisabled, kButtonValueOff, "InactiveOff"},
      {kControlStateDisabled, kButtonValueOn, "InactiveOn"},
      {kControlStateDisabled, kButtonValueMixed, "InactiveMixed"},
      {kControlStateDisabledInactive, kButtonValueOff, "InactiveOff"},
      {kControlStateDisabledInactive, kButtonValueOn, "InactiveOn"},
      {kControlStateDisabledInactive, kButtonValueMixed, "InactiveMixed"},
      {kControlStateNormal, kButtonValueMixed, "NormalOn"},
      {kControlStateRollover, kButtonValueMixed, "RolloverOn"},
  };
  for (const auto& c : cases) {
    // The disabled and mixed operations are not overridden here, so a name in the list proves that
    // the base class passed the call on to the override.
    InactiveRecordingFace face(CRect(0, 0, 4, 4), c.state, c.value);
    face.Draw(port);
    EXPECT_EQ(face.calls, std::vector<std::string>{c.reaches}) << c.state << "," << c.value;
  }
  // Pressed has its own operations: it does not go through normal on.
  InactiveRecordingFace pressed(CRect(0, 0, 4, 4), kControlStatePressed, kButtonValueMixed);
  // The base class handles this pair without entering any override, hence the empty list.
  pressed.Draw(port);
  EXPECT_TRUE(pressed.calls.empty());
}

// ---- Unthemed looks ----

// The colours of the theme service's inks, as the port's pixels hold them.
struct Inks {
  // 24-bit values, ready to be compared with what Pixel returns. Background and face hold the same
  // colour, so a test cannot tell these two apart.
  uint32_t background, window, face, black, shadow, dark, highlight;
};

// The mask drops the top byte, which the pixel comparisons do not expect.
uint32_t Rgb(const CColor* color) { return color->GetValue() & 0xFFFFFF; }

// Reads the colours from the theme service instead of fixing them in numbers, so the looks follow
// the theme in force. The values are matched to the fields of Inks by position; reordering either
// side alone would silently swap inks.
Inks ThemeInks() {
  CDrawTools& tools = *CDrawTools::Instance(true);
  // The background ink is the face ink.
  return {Rgb(tools.GetFaceColor()),          Rgb(tools.GetWindowColor()),
          Rgb(tools.GetFaceColor()),          Rgb(tools.GetBlackColor()),
          Rgb(tools.GetShadowColor()),        Rgb(tools.GetDarkShadowColor()),
          Rgb(tools.GetBevelHighlightColor())};
}

// A look, from the rectangle's edge in: the outer ring, the four sides of
// the second ring, and what is inside that.
struct Look {
  // The outer ring has one colour all round, while the second ring has one for each side, which is
  // what makes an edge look raised or sunken.
  uint32_t outer, left, top, right, bottom, centre;
};

// Turns a letter of the tables below into colours. A letter without a case of its own gets the
// bevel inactive look, so a typing mistake shows up as wrong pixels, not as an error here.
Look LookFor(char code, const Inks& k) {
  switch (code) {
    case 'F':  // flat: the background everywhere
      return {k.background, k.background, k.background, k.background, k.background, k.background};
    case 'S':  // sunken, white inside
      // Differs from 'O' in the centre alone: the window colour here, the face colour there.
      return {k.background, k.black, k.black, k.shadow, k.shadow, k.window};
    case 'R':  // raised
      // The light falls from the top left, so the bright sides are left and top; the sunken looks
      // put their darkest ink there.
      return {k.background, k.highlight, k.highlight, k.dark, k.dark, k.face};
    case 'O':  // rollover on: pushed in, face inside
      return {k.background, k.black, k.black, k.shadow, k.shadow, k.face};
    case 'I':  // inactive on: a shadow ring
      return {k.background, k.shadow, k.shadow, k.shadow, k.shadow, k.face};
    case 'b':  // bevel off
      return {k.black, k.highlight, k.highlight, k.shadow, k.shadow, k.face};
    case 'B':  // bevel on
      // The right and bottom sides have the colour of the centre, so inside the black ring just
      // the dark left and top sides stand out.
      return {k.black, k.dark, k.dark, k.shadow, k.shadow, k.shadow};
    default:  // 'i': bevel inactive, flat inside a shadow band
      return {k.shadow, k.face, k.face, k.face, k.face, k.face};
  }
}

// Walks a fixed area 34 wide and 30 high, so the port must be made in that size and the rectangle
// must lie within it.
void ExpectLook(const twtest::TestPort& port, const CRect& r, const Look& look) {
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 34; ++x) {
      uint32_t want = kPaper;
      // Right and bottom are excluded. For (5, 4, 28, 23) the outer ring is columns 5 and 27 and
      // rows 4 and 22, the second ring columns 6 and 26 and rows 5 and 21, and the centre runs
      // from (7, 6) to (25, 20).
      if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
        const bool outer = x == r.left || y == r.top || x == r.right - 1 || y == r.bottom - 1;
        const bool second =
            !outer && (x == r.left + 1 || y == r.top + 1 || x == r.right - 2 || y == r.bottom - 2);
        // For the same rectangle these are (6, 5), (26, 5), (6, 21) and (26, 21). They belong to
        // two sides at once, and the looks do not say which colour they take.
        const bool corner = second && (x == r.left + 1 || x == r.right - 2) &&
                            (y == r.top + 1 || y == r.bottom - 2);
        if (corner) continue;  // where two sides meet, either may win
        if (outer)
          want = look.outer;
        else if (x == r.left + 1 && second)
          want = look.left;
        else if (y == r.top + 1 && second)
          want = look.top;
        else if (x == r.right - 2 && second)
          want = look.right;
        else if (second)
          want = look.bottom;
        else
          want = look.centre;
      }
      // Ends at the first wrong pixel, where a softer check could report up to 1020 of them. The
      // assertion leaves this function alone; the calling test goes on with its next case.
      ASSERT_EQ(port.Pixel(x, y), want) << "at " << x << "," << y;
    }
}

TEST_F(ButtonFacesTest, UnthemedFacesDrawTheirLookInEveryPair) {
  const Inks inks = ThemeInks();
  // Distinct inks, so that a wrong one shows.
  ASSERT_NE(inks.shadow, inks.dark);
  // Keeps the bright sides of a raised look apart from its centre.
  ASSERT_NE(inks.highlight, inks.face);
  // Without this difference the sunken look and the rollover-on look could be swapped unnoticed.
  ASSERT_NE(inks.window, inks.face);
  // One row per state, one letter per value (off, on, mixed).
  const struct {
    const char* face;
    // Indexed by state, then by value: the tool face in state 2 with value 1 reads the second
    // letter of "ROO", the rollover-on look.
    const char* looks[6];
  } cases[] = {
      {"plain", {"FSS", "SSS", "ROO", "FII", "FII", "FII"}},
      {"tool", {"FSS", "SSS", "ROO", "FII", "FII", "FII"}},
      {"bevel", {"bBB", "BBB", "bBB", "iii", "iii", "iii"}},
  };
  // 23 by 19 pixels with at least four pixels of paper on each side, enough to show a face drawn
  // too large or out of place.
  const CRect rect(5, 4, 28, 23);
  for (const auto& c : cases)
    for (int32_t state = 0; state < 6; ++state)
      for (int32_t value = 0; value < 3; ++value) {
        SCOPED_TRACE(std::string(c.face) + " " + std::to_string(state) + "," +
                     std::to_string(value));
        // A new port for each pair, so nothing of an earlier look can pass for this one.
        twtest::TestPort port(34, 30);
        port.Dib().Fill(kPaper);
        port.DrawObject(*MakeFace(c.face, rect, state, value));
        ExpectLook(port, rect, LookFor(c.looks[state][value], inks));
      }
}

TEST_F(ButtonFacesTest, OutOfRangeStatesAndValuesDrawAsNormalOff) {
  const Inks inks = ThemeInks();
  const CRect rect(5, 4, 28, 23);
  // Each number falls back without touching the other: state 9 with value 1 is normal on and looks
  // sunken, while state 2 with value -3 is rollover off and looks raised. The pair 6, 6 lies
  // outside both ranges and gives flat.
  const struct {
    int32_t state, value;
    char look;
  } cases[] = {{9, 1, 'S'}, {-1, 2, 'S'}, {0, 7, 'F'}, {2, -3, 'R'}, {6, 6, 'F'}};
  for (const auto& c : cases) {
    twtest::TestPort port(34, 30);
    port.Dib().Fill(kPaper);
    port.DrawObject(CButtonGraphic(rect, c.state, c.value));
    SCOPED_TRACE(std::to_string(c.state) + "," + std::to_string(c.value));
    ExpectLook(port, rect, LookFor(c.look, inks));
  }
}

// Compares from the top left corner, so both ports must be at least this wide and high.
bool SamePixels(twtest::TestPort& a, twtest::TestPort& b, int32_t width, int32_t height) {
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      if (a.Pixel(x, y) != b.Pixel(x, y)) return false;
  return true;
}

TEST_F(ButtonFacesTest, DisabledFacesDrawExactlyAsInactiveOnes) {
  // Held for the whole test, because the disclosure rows draw pictures.
  twtest::ScopedResourceModule module(&ProgramResources());
  const CRect rect(1, 1, 25, 21);
  for (const char* name : {"plain", "tool", "bevel", "disclosure"})
    for (int32_t value = 0; value < 3; ++value)
      for (int32_t disabled : {kControlStateDisabled, kControlStateDisabledInactive}) {
        SCOPED_TRACE(std::string(name) + " " + std::to_string(disabled) + "," +
                     std::to_string(value));
        // One pixel larger than the face on each side, so stray drawing around it is compared too.
        twtest::TestPort inactive(26, 22), other(26, 22);
        inactive.DrawObject(*MakeFace(name, rect, kControlStateInactive, value));
        other.DrawObject(*MakeFace(name, rect, disabled, value));
        // The chevron's picture follows the state; the plain look below it
        // does not.
        if (std::string(name) != "disclosure") {
          EXPECT_TRUE(SamePixels(inactive, other, 26, 22));
        } else {
          // The face's own top left corner, a pixel of the plain look beneath the chevron. The
          // rest may differ with the picture.
          EXPECT_EQ(inactive.Pixel(1, 1), other.Pixel(1, 1));
        }
      }
}

// Drawing still reports success. All 18 draws share one port that is read once at the end, so a
// mark left by any of them would be found.
TEST_F(ButtonFacesTest, TheEmptyFaceDrawsNothing) {
  twtest::TestPort port(30, 30);
  for (int32_t state = 0; state < 6; ++state)
    for (int32_t value = 0; value < 3; ++value)
      EXPECT_TRUE(port.DrawObject(CEmptyButtonGraphic(CRect(0, 0, 30, 30), state, value)));
  EXPECT_EQ(port.Ink(), CRect());
}

// ---- Themed ----

TEST_F(ButtonFacesTest, OnAThemedWindowFacesDrawTheToolbarButtonStates) {
  twtest::RecordingVisualStyles styles;
  // Toolbar button state ids for the 18 pairs, by state then value.
  const struct {
    const char* face;
    // On and mixed have the same id in each row, and a press gives 3 whatever the value. The bevel
    // face does not use 4: inactive and disabled both get 2, the id of its normal off look.
    int32_t ids[6][3];
  } cases[] = {
      {"plain", {{1, 5, 5}, {3, 3, 3}, {2, 6, 6}, {4, 4, 4}, {4, 4, 4}, {4, 4, 4}}},
      {"tool", {{1, 5, 5}, {3, 3, 3}, {2, 6, 6}, {4, 4, 4}, {4, 4, 4}, {4, 4, 4}}},
      {"bevel", {{2, 6, 6}, {3, 3, 3}, {2, 6, 6}, {2, 2, 2}, {2, 2, 2}, {2, 2, 2}}},
  };
  const CRect local(10, 10, 33, 29);
  for (const auto& c : cases)
    for (int32_t state = 0; state < 6; ++state)
      for (int32_t value = 0; value < 3; ++value) {
        SCOPED_TRACE(std::string(c.face) + " " + std::to_string(state) + "," +
                     std::to_string(value));
        twtest::TestWindowPort port(40, 40);
        // The two offsets differ in size and sign, so swapped axes or a wrong sign show. Local
        // (10, 10, 33, 29) becomes left 10 - 4 = 6, top 10 + 3 = 13, right 33 - 4 = 29 and bottom
        // 29 + 3 = 32.
        port.SetOrigin(CPoint(4, -3));
        // The recorder lives through all pairs, so its list is emptied before each draw; the open
        // and close counts are left to add up.
        styles.drawn.clear();
        port.DrawObject(*MakeFace(c.face, local, state, value));
        // Must hold before the first entry is read.
        ASSERT_EQ(styles.drawn.size(), 1u);
        const auto& drawn = styles.drawn[0];
        EXPECT_EQ(drawn.theme, twtest::RecordingVisualStyles::kToolbarTheme);
        EXPECT_EQ(drawn.part, kThemePartToolbarButton);
        EXPECT_EQ(drawn.state, c.ids[state][value]);
        EXPECT_FALSE(drawn.clipped);
        // Device coordinates: local minus the origin.
        EXPECT_EQ(drawn.rect.left, 6);
        EXPECT_EQ(drawn.rect.top, 13);
        EXPECT_EQ(drawn.rect.right, 29);
        EXPECT_EQ(drawn.rect.bottom, 32);
        // Nothing of the unthemed look is left around the part.
        EXPECT_EQ(port.Pixel(6, 13), twtest::RecordingVisualStyles::kMarker);
        // The last pixel inside the part, as right 29 and bottom 32 are excluded.
        EXPECT_EQ(port.Pixel(28, 31), twtest::RecordingVisualStyles::kMarker);
        // One pixel left of the part the port must still be white.
        EXPECT_EQ(port.Pixel(5, 13), 0xFFFFFFu);
      }
  // Each draw opened its theme and closed it again.
  EXPECT_GT(styles.opens, 0);
  // The exact number of opens is left free; what counts is that each one is matched by a close.
  EXPECT_EQ(styles.opens, styles.closes);
  for (const std::u16string& opened : styles.openedClasses) EXPECT_EQ(opened, u"TOOLBAR");
}

TEST_F(ButtonFacesTest, AThemedFacePaintsTheBackgroundBeneathThePart) {
  // A library that draws nothing shows what lies under the part.
  twtest::RecordingVisualStyles styles;
  // Makes the drawing function absent from the library, so the marker colour no longer covers the
  // background.
  styles.missing = {"DrawThemeBackground"};
  twtest::TestWindowPort port(30, 30);
  // Unthemed, this pair would show black, shadow and window inks. One even colour therefore also
  // proves that the face does not fall back to that look when the part fails to draw.
  port.DrawObject(CButtonGraphic(CRect(2, 2, 25, 21), kControlStatePressed, kButtonValueOn));
  const uint32_t background = Rgb(CDrawTools::Instance(true)->GetFaceColor());
  for (int32_t y = 2; y < 21; ++y)
    for (int32_t x = 2; x < 25; ++x) ASSERT_EQ(port.Pixel(x, y), background) << x << "," << y;
  EXPECT_EQ(port.Pixel(1, 1), 0xFFFFFFu);
}

TEST_F(ButtonFacesTest, OtherPortsAndClosedThemesDrawUnthemed) {
  const Inks inks = ThemeInks();
  const CRect rect(5, 4, 28, 23);
  {
    // An off-screen port is never themed, whatever the library says.
    twtest::RecordingVisualStyles styles;
    twtest::TestPort port(34, 30);
    port.Dib().Fill(kPaper);
    port.DrawObject(CButtonGraphic(rect, kControlStateNormal, kButtonValueOn));
    // Neither a part drawn nor a theme opened: the port is ruled out before the library is asked
    // for a theme.
    EXPECT_TRUE(styles.drawn.empty());
    EXPECT_EQ(styles.opens, 0);
    ExpectLook(port, rect, LookFor('S', inks));
  }
  {
    // No library: a window's port draws unthemed too.
    twtest::TestWindowPort port(34, 30);
    port.Pixels().Dib().Fill(kPaper);
    port.DrawObject(CBevelButtonGraphic(rect, kControlStateNormal, kButtonValueOff));
    // The off-screen port serves as the reference, since it draws unthemed in any case.
    twtest::TestPort expected(34, 30);
    expected.Dib().Fill(kPaper);
    expected.DrawObject(CBevelButtonGraphic(rect, kControlStateNormal, kButtonValueOff));
    for (int32_t y = 0; y < 30; ++y)
      for (int32_t x = 0; x < 34; ++x) ASSERT_EQ(port.Pixel(x, y), expected.Pixel(x, y));
  }
}

// ---- Disclosure ----

const CPictureSet& Chevrons(bool up) {
  CDrawTools& tools = *CDrawTools::Instance(true);
  // Off picks the set pointing down; callers pass value != 0, so mixed counts as on and points up.
  return up ? *tools.GetDiscloseChevronUpPictures() : *tools.GetDiscloseChevronDownPictures();
}

TEST_F(ButtonFacesTest, WithoutVisualStylesTheChevronLiesOverThePlainLook) {
  twtest::ScopedResourceModule module(&ProgramResources());
  ASSERT_FALSE(IsVisualStyleActive());
  // With empty pictures both sides of the comparison below could match without any chevron, so the
  // pictures are checked first.
  ASSERT_FALSE(Chevrons(false).GetNormalPicture().IsEmpty());
  ASSERT_FALSE(Chevrons(true).GetNormalPicture().IsEmpty());
  // 17 by 16 pixels, the preferred size of this face without visual styles.
  const CRect rect(2, 3, 19, 19);
  // The plain face's state and value whose look lies beneath, per state.
  const struct {
    // The value has no part in what lies beneath; it just turns the chevron. A press shows the
    // sunken look of normal on, and inactive and disabled states share the flat one.
    int32_t state, value;
  } beneath[6] = {{0, 0}, {0, 1}, {2, 0}, {3, 0}, {3, 0}, {3, 0}};
  for (int32_t state = 0; state < 6; ++state)
    for (int32_t value = 0; value < 3; ++value) {
      SCOPED_TRACE(std::to_string(state) + "," + std::to_string(value));
      twtest::TestPort expected(22, 22), got(22, 22);
      // The look goes down first and the picture over it; in the other order the look would cover
      // the chevron.
      expected.DrawObject(CButtonGraphic(rect, beneath[state].state, beneath[state].value));
      // The state number is also the picture's index in its set, which ties the order of the
      // pictures to the order of the states.
      expected.DrawPicture(Chevrons(value != 0).GetPictureByIndex(state), rect);
      got.DrawObject(CDisclosureButtonGraphic(rect, state, value));
      ASSERT_TRUE(SamePixels(expected, got, 22, 22));
    }
}

TEST_F(ButtonFacesTest, WithVisualStylesOnlyTheChevronIsDrawn) {
  twtest::ScopedResourceModule module(&ProgramResources());
  twtest::RecordingVisualStyles styles;
  ASSERT_TRUE(IsVisualStyleActive());
  // 18 by 19 pixels, the preferred size of this face with visual styles.
  const CRect rect(2, 3, 20, 22);
  for (int32_t state = 0; state < 6; ++state)
    for (int32_t value = 0; value < 3; ++value) {
      SCOPED_TRACE(std::to_string(state) + "," + std::to_string(value));
      // Window ports, since these are the ones that can be themed; on an off-screen port an empty
      // list of drawn parts would prove nothing.
      twtest::TestWindowPort expected(22, 24), got(22, 24);
      // The reference has no look beneath its picture, so any background painted by the face would
      // show as a difference.
      expected.DrawPicture(Chevrons(value != 0).GetPictureByIndex(state), rect);
      styles.drawn.clear();
      got.DrawObject(CDisclosureButtonGraphic(rect, state, value));
      EXPECT_TRUE(styles.drawn.empty());
      for (int32_t y = 0; y < 24; ++y)
        for (int32_t x = 0; x < 22; ++x) ASSERT_EQ(got.Pixel(x, y), expected.Pixel(x, y));
    }
  // The chevron is drawn with transparency: the corner stays as it was.
  twtest::TestWindowPort port(22, 24);
  // The pixel read afterwards is the top left corner of the rectangle, which stays white because
  // nothing is painted behind the picture.
  port.DrawObject(CDisclosureButtonGraphic(rect, 0, 0));
  EXPECT_EQ(port.Pixel(2, 3), 0xFFFFFFu);
}

}  // namespace button_faces_test
