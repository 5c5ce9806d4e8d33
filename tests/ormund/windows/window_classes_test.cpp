// Window classes and the window procedure: names and kind codes by kind,
// registration on first use, the tie between a native window and its
// CWindow, and the guard that reports what escapes a handler.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "ormund/core/CAlertHost.h"
#include "ormund/core/CException.h"
#include "ormund/windows/testing/WindowReaders.h"
#include "ormund/windows/window/CWindowClass.h"
#include "platform/ui/window_messages.h"
#include "platform/ui/windows.h"
#include "window_fixture.h"

namespace window_classes_test {

using namespace Ormund;
using windowtest::kSizableDocument;
using windowtest::WindowFixture;

// This is a plain TEST, not a fixture test, because the names and codes depend on whether a
// process object exists. Each kind is checked twice, once through the framework's functions and
// once through the application's.
TEST(WindowClassNames, WithoutAProcessTheFrameworksOwnAnswer) {
  struct Case {
    int32_t kind;
    const char* process;
    const char* application;
    const char* processCode;
    const char* applicationCode;
  };
  // Kinds 5, 6 and 7 have class names of their own but share the kind codes of kind 0. Kind 9
  // stands for a number without an entry of its own: it falls back to the names and codes of kind
  // 0.
  const Case cases[] = {
      {0, "Ormund_WindowClass", "OrmundApp_WindowClass", "Mwin", "MaWi"},
      {1, "Ormund_WindowClass", "OrmundApp_WindowClass", "Mmvw", "MaVw"},
      {2, "Ormund_ModalClass", "OrmundApp_ModalClass", "Mctl", "MaCo"},
      {3, "Ormund_FloatingClass", "OrmundApp_FloatingClass", "Mpop", "MaRp"},
      {4, "Ormund_PopupClass", "OrmundApp_PopupClass", "Mcbx", "MaCb"},
      {5, "Ormund_LayeredClass", "OrmundApp_LayeredClass", "Mwin", "MaWi"},
      {6, "Ormund_MDIFrameClass", "OrmundApp_MDIFrameClass", "Mwin", "MaWi"},
      {7, "Ormund_MDIChildClass", "OrmundApp_MDIChildClass", "Mwin", "MaWi"},
      {9, "Ormund_WindowClass", "OrmundApp_WindowClass", "Mwin", "MaWi"},
  };
  // With a current process the general lookups could give the application's answers, so the
  // comparisons below mean something only while this is null.
  ASSERT_EQ(CProcess::Current(), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_STREQ(WindowClassName(c.kind), c.process);
    EXPECT_STREQ(ApplicationWindowClassName(c.kind), c.application);
    EXPECT_EQ(WindowKindCode(c.kind), ProcessWindowKindCode(c.kind));
    // The expected code packs four characters with the first in the highest byte, so "Mwin"
    // becomes 0x4D77696E. Each char passes through uint8_t so that a negative one cannot spread
    // its sign bits, and is widened to 32 bits before the shift.
    EXPECT_EQ(ProcessWindowKindCode(c.kind), (uint32_t(uint8_t(c.processCode[0])) << 24) |
                                                 (uint32_t(uint8_t(c.processCode[1])) << 16) |
                                                 (uint32_t(uint8_t(c.processCode[2])) << 8) |
                                                 uint32_t(uint8_t(c.processCode[3])));
    EXPECT_EQ(ApplicationWindowKindCode(c.kind),
              (uint32_t(uint8_t(c.applicationCode[0])) << 24) |
                  (uint32_t(uint8_t(c.applicationCode[1])) << 16) |
                  (uint32_t(uint8_t(c.applicationCode[2])) << 8) |
                  uint32_t(uint8_t(c.applicationCode[3])));
  }
  EXPECT_STREQ(WindowClassName(3), "Ormund_FloatingClass");
  // Ties FourCharCode to the same byte order as the shifts spelled out above.
  EXPECT_EQ(WindowKindCode(0), FourCharCode("Mwin"));
}

class WindowClasses : public WindowFixture {};

TEST_F(WindowClasses, TheApplicationsClassesAreRegisteredWhenFirstNeeded) {
  // Passing false only looks the class up, while true, as in the next test, creates it when it is
  // absent.
  EXPECT_EQ(CWindowClass::Instance(false), nullptr);
  CWindow& w = Make(kWin_Document, kSizableDocument);
  w.Realize();
  CWindowClass* windowClass = CWindowClass::Instance(false);
  ASSERT_NE(windowClass, nullptr);
  EXPECT_EQ(windowClass->GetName(), u"OrmundApp_WindowClass");
  EXPECT_NE(windowClass->GetAtom(), 0);
  platform::WindowClass info;
  ASSERT_TRUE(platform::GetClassInfoW(u"OrmundApp_WindowClass", &info));
  EXPECT_EQ(info.style, 0x23u);
  EXPECT_EQ(info.proc, &WindowProcedure);
  // One pointer-sized slot per native window is reserved when the class is registered.
  EXPECT_EQ(info.windowExtra, int32_t(sizeof(intptr_t)));
  // Realizing an ordinary window registers only its own class; the layered one waits for the first
  // layered window.
  EXPECT_EQ(CLayeredWindowClass::Instance(false), nullptr);
  CWindow& layered = Make(kWin_LayeredToolPopup, 0);
  layered.Realize();
  ASSERT_NE(CLayeredWindowClass::Instance(false), nullptr);
  ASSERT_TRUE(platform::GetClassInfoW(u"OrmundApp_LayeredClass", &info));
  // The layered class lacks the 0x20 bit that the ordinary class has in 0x23.
  EXPECT_EQ(info.style, 0x3u);
  // The same name again is refused, and the refusal is an error.
  EXPECT_THROW(CWindowClass(), CSystemError);
}

TEST_F(WindowClasses, MessagesBeforeTheTieGoToTheDefaultProcedure) {
  // The class has to be registered before the raw window below can be created by its name.
  CWindowClass* windowClass = CWindowClass::Instance(true);
  // Created straight through the platform, so no CWindow is ever attached, yet its messages still
  // arrive at the registered procedure.
  const platform::WindowHandle raw =
      platform::CreateWindowExW(0, windowClass->GetName(), u"untied", platform::kWsCaption, 0, 0,
                                100, 100, {}, 0, nullptr, nullptr);
  ASSERT_TRUE(raw);
  EXPECT_EQ(Ormund::testing::WindowOf(raw), nullptr);
  // The default procedure keeps the text.
  (void)platform::SendMessageW(raw, platform::kWmSetText, 0,
                               reinterpret_cast<platform::LParam>(u"kept"));
  // The window was created with the text "untied", so reading "kept" proves that the message
  // reached the default procedure.
  EXPECT_EQ(platform::GetWindowTextW(raw), u"kept");
  // A marker alone, without a window word, names no window.
  (void)platform::SetWindowLongPtrW(raw, platform::kGwlpUserData,
                                    static_cast<intptr_t>(WindowKindCode(0)));
  EXPECT_EQ(Ormund::testing::WindowOf(raw), nullptr);
  // The marker is still set here, so the messages of destruction also run with a marker but no
  // window behind it.
  EXPECT_TRUE(platform::DestroyWindow(raw));
}

// Answers three private messages itself and passes the rest to CWindow, so that creation and
// destruction work as usual.
class ThrowingWindow : public CWindow {
 public:
  explicit ThrowingWindow(CExecutable* parent)
      : CWindow(parent, kWin_Document, windowtest::kSizableDocument, CWindowState(), CObjID(),
                false) {}
  platform::LResult HandleWindowMessage(uint32_t message, platform::WParam wParam,
                                        platform::LParam lParam) override {
    if (message == platform::kWmUser + 1) throw std::runtime_error("lost text");
    if (message == platform::kWmUser + 2) throw CError("Own task", "", false, true);
    if (message == platform::kWmUser + 3) return 42;
    return CWindow::HandleWindowMessage(message, wParam, lParam);
  }
};

TEST_F(WindowClasses, WhatEscapesAHandlerIsReportedAndAnswersZero) {
  ThrowingWindow& w = MakeOwn<ThrowingWindow>(&App());
  w.Realize();
  // The tie must exist first, or the messages below would never reach the override.
  ASSERT_EQ(Ormund::testing::WindowOf(w.GetHandle()), &w);
  // Reports show as native boxes on the desk.
  Desk().Dialogs().AllowDefaultBoxes();
  // A normal answer comes through unchanged, which shows that the zeros below come from the guard
  // and not from the handler.
  EXPECT_EQ(platform::SendMessageW(w.GetHandle(), platform::kWmUser + 3, 0, 0), 42);
  EXPECT_EQ(platform::SendMessageW(w.GetHandle(), platform::kWmUser + 1, 0, 0), 0);
  EXPECT_EQ(platform::SendMessageW(w.GetHandle(), platform::kWmUser + 2, 0, 0), 0);
  const auto& boxes = Desk().Dialogs().Boxes();
  // Stops the test on a wrong count, since the lines below index both boxes.
  ASSERT_EQ(boxes.size(), 2u);
  // The text of a standard exception, "lost text", is not shown to the user; a general sentence
  // takes its place.
  EXPECT_EQ(boxes[0].text, u"The operation could not be completed.");
  EXPECT_EQ(boxes[0].caption, u"Error");
  // A CError, by contrast, is reported with its own message.
  EXPECT_EQ(boxes[1].text, u"Own task");
}

TEST_F(WindowClasses, TheMDIProcedureGuardsToo) {
  // Called directly with an empty handle, so the procedure has no CWindow to find and must still
  // return zero.
  const platform::LResult answer = MDIChildProcedure({}, platform::kWmNull, 0, 0);
  EXPECT_EQ(answer, 0);
}

}  // namespace window_classes_test
