// The visual-styles access: without a library every wrapper quietly does
// nothing; an older system never loads one; with a library, theme handles
// share one record that closes its theme once, and drawing reaches the
// library in device coordinates.
#include <gtest/gtest.h>

#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/drawing/visual/CThemeData.h"
#include "ormund/drawing/visual/CThemeLibrary.h"
#include "ormund/drawing/visual/SystemVersion.h"
#include "recording_visual_styles.h"
#include "test_port.h"
#include "theme_fixture.h"

namespace visual_styles_test {

using namespace Ormund;

// Each test that needs a library puts a RecordingVisualStyles on the stack before the first call
// that asks for one, because the library is fetched once and then kept. The wrappers and
// CThemeData then run as usual, and the test reads the recorder's counters and its list of drawn
// backgrounds. Themes often sit in an inner scope, so that their destructors have run before the
// close count is checked.
class VisualStylesTest : public twtest::FreshThemeTest {};

// A window handle the recording library accepts; no window needs to exist.
constexpr platform::WindowHandle kWindow{7, 1};

// The colour GetColor gives for a theme that is not open.
const CColor kBlack = CColor::ConstructFromRGB(0, 0, 0);

TEST_F(VisualStylesTest, WithoutTheLibraryEveryWrapperAnswersNone) {
  // The version check passes here, so the negative answers below come from the missing library.
  // GetThemeLibrary still returns an object, with an empty module and null entry points, whereas
  // an older system gets a null pointer.
  EXPECT_TRUE(IsWindowsXPOrLater());
  CThemeLibrary* library = GetThemeLibrary();
  ASSERT_NE(library, nullptr);
  EXPECT_FALSE(library->fModule);
  EXPECT_EQ(library->fIsAppThemed, nullptr);
  EXPECT_EQ(library->fGetThemeColor, nullptr);
  EXPECT_FALSE(IsApplicationThemed());
  EXPECT_FALSE(IsVisualStyleActive());
  EXPECT_TRUE(IsVisualStyleInactive());
  EXPECT_FALSE(UsesXVariantSkin());

  CThemeData theme;
  theme.ConstructForWindow(kWindow, kThemeClassToolbar);
  EXPECT_FALSE(theme.IsOpen());
  EXPECT_EQ(theme.GetColor(kThemePartSeparator, kThemeStateNormal, kThemePropertyFillColorHint),
            kBlack);
  twtest::TestPort port(8, 8);
  theme.DrawBackground(port.GetDC(), kThemePartSeparator, 1, CRect(0, 0, 8, 8), nullptr);
  // An empty ink rectangle shows that the call left no pixel on the port.
  EXPECT_EQ(port.Ink(), CRect());
  theme.ConstructFromWindowTheme(kWindow);
  EXPECT_FALSE(theme.IsOpen());
  theme.ConstructForApplication(kThemeClassButton);
  EXPECT_FALSE(theme.IsOpen());
}

TEST_F(VisualStylesTest, AnOlderSystemNeverAsksForTheLibrary) {
  const COSVersionInfo versions[] = {{2, 5, 0, 1}, {1, 4, 10, 0}, {2, 4, 0, 1}};
  for (const COSVersionInfo& v : versions) {
    SCOPED_TRACE(testing::Message() << v.platformId << " " << v.major << "." << v.minor);
    // A library is on offer in each round, so zero loads and lookups show that the version alone
    // stops the attempt. A new recorder per round also starts the counters afresh.
    twtest::RecordingVisualStyles styles;
    SetOSVersionInfo(&v);
    EXPECT_FALSE(IsWindowsXPOrLater());
    EXPECT_EQ(GetThemeLibrary(), nullptr);
    EXPECT_FALSE(IsApplicationThemed());
    CThemeData theme;
    theme.ConstructForWindow(kWindow, kThemeClassButton);
    EXPECT_FALSE(theme.IsOpen());
    EXPECT_EQ(styles.loads, 0);
    EXPECT_EQ(styles.lookups, 0);
    EXPECT_EQ(styles.opens, 0);
  }
}

TEST_F(VisualStylesTest, VersionPredicateFollowsTheTable) {
  const struct {
    COSVersionInfo v;
    bool xp;
  } cases[] = {{{2, 5, 1, 1}, true},  {{2, 5, 2, 3}, true},  {{2, 6, 0, 1}, true},
               {{2, 10, 0, 1}, true}, {{2, 5, 0, 1}, false}, {{1, 5, 1, 0}, false}};
  // The platform must be 2 and the version at least 5.1. Major and minor count together: 6.0 and
  // 10.0 pass although their minor is 0, while 5.0 fails, and 5.1 on platform 1 fails too.
  for (const auto& c : cases) {
    SetOSVersionInfo(&c.v);
    EXPECT_EQ(IsWindowsXPOrLater(), c.xp) << c.v.platformId << " " << c.v.major << "." << c.v.minor;
  }
}

TEST_F(VisualStylesTest, TheLibraryIsLoadedOnceAndItsEntryPointsKept) {
  twtest::RecordingVisualStyles styles;
  // One entry point that cannot be found leaves only its own pointer null. The failed lookup is
  // still among the nine, and the rest of the library stays usable.
  styles.missing = {"GetThemeBackgroundExtent"};
  CThemeLibrary* library = GetThemeLibrary();
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(GetThemeLibrary(), library);
  EXPECT_EQ(styles.loads, 1);
  EXPECT_EQ(styles.lookups, 9);
  EXPECT_TRUE(library->fModule);
  EXPECT_NE(library->fDrawThemeBackground, nullptr);
  EXPECT_NE(library->fGetThemePartSize, nullptr);
  EXPECT_EQ(library->fGetThemeBackgroundExtent, nullptr);
  EXPECT_TRUE(IsApplicationThemed());
  EXPECT_TRUE(IsVisualStyleActive());
  // The flag changes after an earlier true answer, so IsApplicationThemed has to ask the library
  // again and not repeat a stored result.
  styles.themed = false;
  EXPECT_FALSE(IsApplicationThemed());
  ReleaseThemeLibrary();
  EXPECT_EQ(styles.frees, 1);
}

TEST_F(VisualStylesTest, TwoCopiesCloseTheThemeOnce) {
  twtest::RecordingVisualStyles styles;
  {
    CThemeData first;
    first.ConstructForWindow(kWindow, kThemeClassToolbar);
    ASSERT_TRUE(first.IsOpen());
    {
      CThemeData second(first);
      EXPECT_EQ(second.GetRecord(), first.GetRecord());
      EXPECT_EQ(first.GetRecord()->fRefCount, 2u);
      CThemeData third;
      third.Assign(second);
      // Self-assignment must leave the count alone: first, second and third make 3 before and
      // after it.
      third.Assign(third);
      EXPECT_EQ(first.GetRecord()->fRefCount, 3u);
    }
    // Leaving the inner scope takes the count from 3 to 1. The theme stays open until first, the
    // last holder, goes as well.
    EXPECT_EQ(styles.closes, 0);
    EXPECT_EQ(first.GetRecord()->fRefCount, 1u);
  }
  EXPECT_EQ(styles.opens, 1);
  EXPECT_EQ(styles.closes, 1);
}

TEST_F(VisualStylesTest, ABorrowedWindowThemeIsNeverClosed) {
  twtest::RecordingVisualStyles styles;
  {
    CThemeData theme;
    theme.ConstructFromWindowTheme(kWindow);
    EXPECT_TRUE(theme.IsOpen());
    // The record notes that the handle belongs to the window, and the close count stays at zero
    // even after its last holder is destroyed.
    EXPECT_FALSE(theme.GetRecord()->fOwned);
  }
  EXPECT_EQ(styles.closes, 0);
}

TEST_F(VisualStylesTest, OnlyTheDescribedClassesOpen) {
  twtest::RecordingVisualStyles styles;
  const struct {
    const char16_t* name;
    bool opens;
  } classes[] = {{u"BUTTON", true}, {u"TOOLBAR", true}, {u"COMBOBOX", false}, {u"EDIT", false}};
  for (const auto& c : classes) {
    CThemeData theme;
    theme.ConstructForWindow(kWindow, c.name);
    EXPECT_EQ(theme.IsOpen(), c.opens);
    // A theme that did not open gives black without asking.
    const int32_t before = styles.colorQueries;
    const CColor color = theme.GetColor(kThemePartSeparator, 1, kThemePropertyFillColorHint);
    if (c.opens) {
      EXPECT_EQ(styles.colorQueries, before + 1);
      EXPECT_EQ(color, CColor::FromGdi(twtest::RecordingVisualStyles::kColor));
    } else {
      EXPECT_EQ(styles.colorQueries, before);
      EXPECT_EQ(color, kBlack);
    }
  }
  // Four classes were tried, but the two refused ones count neither as opened nor as closed.
  EXPECT_EQ(styles.opens, 2);
  EXPECT_EQ(styles.closes, 2);
}

TEST_F(VisualStylesTest, DrawBackgroundGetsDeviceCoordinates) {
  twtest::RecordingVisualStyles styles;
  twtest::TestPort port(20, 20);
  port.SetOrigin(CPoint(-5, 3));
  CThemeData theme;
  theme.ConstructForWindow(kWindow, kThemeClassButton);
  ASSERT_TRUE(theme.IsOpen());
  // The caller turns its local rectangle into device coordinates.
  const CRect local(0, 5, 6, 9);
  // Device is local minus origin: x runs from 0 + 5 = 5 to 6 + 5 = 11, and y from 5 - 3 = 2 to 9 -
  // 3 = 6.
  const CRect device = port.LocalToDevice(local);
  EXPECT_EQ(device, CRect(5, 2, 11, 6));
  // DrawBackground hands the rectangle on as it is, so it must already be in device coordinates.
  // The null last argument means no clip, which the recorder reports as clipped being false.
  theme.DrawBackground(port.PrepareDC(), kThemePartGroupBox, kThemeStateNormal, device, nullptr);
  ASSERT_EQ(styles.drawn.size(), 1u);
  const auto& d = styles.drawn[0];
  EXPECT_EQ(d.theme, twtest::RecordingVisualStyles::kButtonTheme);
  EXPECT_EQ(d.part, kThemePartGroupBox);
  EXPECT_EQ(d.state, kThemeStateNormal);
  EXPECT_EQ(d.rect, (platform::Rect{5, 2, 11, 6}));
  EXPECT_FALSE(d.clipped);
  EXPECT_EQ(port.Ink(), device);
  EXPECT_EQ(port.Pixel(5, 2), twtest::RecordingVisualStyles::kMarker);
}

TEST_F(VisualStylesTest, ApplicationThemesOpenForTheOwnerWindow) {
  twtest::RecordingVisualStyles styles;
  // ConstructForApplication takes no window, so the query that supplies one must be set before it
  // is called.
  SetApplicationOwnerWindowQuery([] { return kWindow; });
  CThemeData theme;
  theme.ConstructForApplication(kThemeClassButton);
  EXPECT_TRUE(theme.IsOpen());
  // The query is global, so it is cleared for later tests. The open theme no longer needs it to
  // close.
  SetApplicationOwnerWindowQuery(nullptr);
  // Destroy closes the theme at once, so the count can be checked while the object is still in
  // scope.
  theme.Destroy();
  EXPECT_FALSE(theme.IsOpen());
  EXPECT_EQ(styles.closes, 1);
}

}  // namespace visual_styles_test
