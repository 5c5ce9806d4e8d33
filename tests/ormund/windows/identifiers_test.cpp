/*
 * Checks how names become numbers, how view builders are found by name, and how a build context
 * turns stored text into typed values. Identifiers are interned, so making one again from the same
 * name gives the number the framework already holds. Builders are in the registry only during
 * their lifetime, which the tests steer with nested scopes.
 */
#include <gtest/gtest.h>

#include "ormund/core/CMouseButtonEventBase.h"
#include "ormund/windows/builders/CMapBuildContext.h"
#include "ormund/windows/builders/CViewBuilderBase.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/program/ProgramEntry.h"
#include "ormund/windows/startup/FrameworkStartup.h"

namespace Ormund {
namespace identifiers_test {

TEST(FrameworkIDs, InterningANameAgainGivesTheFrameworksNumber) {
  const CFrameworkIDs& ids = FrameworkIDs();
  EXPECT_EQ(CCommandID("ormund/command/quit"), ids.fQuit);
  EXPECT_EQ(CObjID("Ormund/Message/KeyDown"), ids.fKeyDown);
  EXPECT_EQ(CMenuID("ormund/menu/file"), ids.fMenuFile);
  // The mouse buttons are the core's, defined once.
  EXPECT_EQ(CObjID("Ormund/MouseButton/Primary"), PrimaryMouseButtonID());
}

// The ranges do not meet: menus end at 32766, commands run from 32768 to 65534, and objects start
// at 65536.
TEST(FrameworkIDs, EachKindCountsInItsOwnRange) {
  const CFrameworkIDs& ids = FrameworkIDs();
  for (const CCommandID& c : {ids.fAbout, ids.fQuit, ids.fSelectNone, ids.fAppleItems}) {
    EXPECT_TRUE(c.IsBetween(0x8000, 0xFFFE)) << c.GetNumber();
  }
  for (const CMenuID& m : {ids.fMenuApple, ids.fMenuHelp}) {
    EXPECT_TRUE(m.IsBetween(16000, 32766)) << m.GetNumber();
  }
  for (const CObjID& o : {ids.fCloseBox, ids.fDefaultCancel, ids.fTabStack}) {
    EXPECT_GE(o.GetNumber(), 0x10000u);
  }
  EXPECT_NE(ids.fCut, ids.fCopy);
}

TEST(FrameworkIDs, ATabRangeReservesAHundredAndInterningItAgainGivesItsFirst) {
  const CFrameworkIDs& ids = FrameworkIDs();
  EXPECT_EQ(TabRangeID(ids.fTabDock, 5).GetNumber(), ids.fTabDock.GetNumber() + 5);
  EXPECT_EQ(CObjID("ormund/tab/dock", kTabRangeSize, 0), ids.fTabDock);
  // The last argument is the place within the range, so 5 gives the same number as TabRangeID: the
  // first one plus 5.
  EXPECT_EQ(CObjID("ormund/tab/dock", kTabRangeSize, 5), TabRangeID(ids.fTabDock, 5));
  // The ranges do not overlap.
  EXPECT_GE(ids.fTabStack.GetNumber() - ids.fTabDock.GetNumber(), kTabRangeSize);
  EXPECT_GE(ids.fTabDock.GetNumber() - ids.fTabPane.GetNumber(), kTabRangeSize);
}

TEST(BuilderRegistry, BuildersRegisterByNameWhileTheyLive) {
  EXPECT_EQ(CViewBuilderBase::Find("CNoSuchPane"), nullptr);
  EXPECT_EQ(CViewBuilderBase::Find(nullptr), nullptr);
  // The count is taken first and later compared with itself, as it depends on which builders exist
  // already. Calling the function again adds nothing: with one more builder alive it answers
  // exactly one more.
  const uint32_t before = RegisterFrameworkBuilders();
  {
    CViewBuilderBase slider("TwTestSlider");
    EXPECT_EQ(CViewBuilderBase::Find("TwTestSlider"), &slider);
    EXPECT_EQ(RegisterFrameworkBuilders(), before + 1);
    {
      // The newest builder of a name wins. When it is destroyed at the end of this scope, the
      // earlier one is found again, so the registry must keep both.
      CViewBuilderBase shadow("TwTestSlider");
      EXPECT_EQ(CViewBuilderBase::Find("TwTestSlider"), &shadow);
    }
    EXPECT_EQ(CViewBuilderBase::Find("TwTestSlider"), &slider);
    // Names are exact.
    EXPECT_EQ(CViewBuilderBase::Find("twtestslider"), nullptr);
  }
  EXPECT_EQ(CViewBuilderBase::Find("TwTestSlider"), nullptr);
  EXPECT_EQ(RegisterFrameworkBuilders(), before);
}

// The framework's start-up runs the pass, so a joined builder is touched.
int gJoinedTouches = 0;
// The static builder is made on the first call and stays registered until the program ends, while
// the counter goes up on every call.
CViewBuilderBase& JoinedBuilder() {
  static CViewBuilderBase builder("TwStartUpJoined");
  ++gJoinedTouches;
  return builder;
}

TEST(BuilderRegistry, StartUpRunsThePass) {
  const CBuilderPassEntry entry("CSizeBox", &JoinedBuilder);
  // Reset after the entry is made, so that only calls made by the start-up are counted.
  gJoinedTouches = 0;
  InitializeFramework();
  EXPECT_EQ(gJoinedTouches, 1);
  EXPECT_NE(CViewBuilderBase::Find("TwStartUpJoined"), nullptr);
  TerminateFramework();
}

TEST(BuildContext, TypedQueriesAnswerTheirDefaultsWhenAbsent) {
  CMapBuildContext context;
  context.Set("window_style", "3");
  context.Set("window_features", "0x2001");
  context.Set("window_can_close", "false");
  context.Set("window_title", "Recipe");
  context.Set("view_id", "Ormund/Window/SizeBox");
  // This attribute is present but not a number, so reading it as an integer gives the undefined
  // marker and not the caller's default of 7, which is for absent names.
  context.Set("text_number", "12px");
  EXPECT_EQ(context.GetInteger("window_style", 1), 3);
  // A text attribute has no number: the undefined marker.
  EXPECT_EQ(context.GetInteger("text_number", 7), kLayoutSizeNotGiven);
  EXPECT_EQ(context.GetInteger("missing", 1), 1);
  EXPECT_EQ(context.GetFlags("window_features", 0), 0x2001u);
  EXPECT_FALSE(context.GetBoolean("window_can_close", true));
  EXPECT_TRUE(context.GetBoolean("window_auto_open", true));
  EXPECT_EQ(context.GetObjID("view_id", CObjID()), FrameworkIDs().fSizeBox);
  EXPECT_EQ(context.GetObjID("mdi_id", FrameworkIDs().fMDIPane), FrameworkIDs().fMDIPane);
  // Starts with a known text to show that a failed FindString leaves its output alone.
  CString title("kept");
  EXPECT_FALSE(context.FindString("button_style_class", title));
  EXPECT_FALSE(context.FindString("window_style", title));  // a number is no text
  EXPECT_EQ(title, CString("kept"));
  EXPECT_TRUE(context.FindString("window_title", title));
  EXPECT_EQ(title, CString("Recipe"));
  EXPECT_EQ(context.GetComputedWidth(), kLayoutSizeNotGiven);
}

}  // namespace identifiers_test
}  // namespace Ormund
