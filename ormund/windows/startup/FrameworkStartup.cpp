/*
 * Starts the framework, runs the application and takes everything down again. RunProgram prepares
 * the program name, presenter, arguments and file dialogs, then calls WinMain, which initializes,
 * creates and runs the application, deletes it and terminates the framework. Initialization
 * touches the view builders in a fixed order, taking them from a local table and from entries that
 * other modules join through CBuilderPassEntry objects. Hosts found at the start are remembered
 * and put back at the end. Failures are caught in WinMain and turned into a message and an exit
 * code.
 */
#include "ormund/windows/startup/FrameworkStartup.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "ormund/core/CAlertHost.h"
#include "ormund/core/CFileDialogHost.h"
#include "ormund/core/CReporter.h"
#include "ormund/core/CService.h"
#include "ormund/windows/alerts/CAlert.h"
#include "ormund/windows/alerts/CNativeAlertBox.h"
#include "ormund/windows/builders/CViewBuilders.h"
#include "ormund/windows/controls/CAngleSlider.h"
#include "ormund/windows/controls/CButton.h"
#include "ormund/windows/controls/CCustomButton.h"
#include "ormund/windows/controls/CCustomScrollbar.h"
#include "ormund/windows/controls/CCustomSlider.h"
#include "ormund/windows/controls/CFlyoutPopup.h"
#include "ormund/windows/controls/CIconButton.h"
#include "ormund/windows/controls/CMenuPopup.h"
#include "ormund/windows/controls/CNelvoSlider.h"
#include "ormund/windows/controls/CProgressBar.h"
#include "ormund/windows/controls/CSizeBar.h"
#include "ormund/windows/documents/CDocument.h"
#include "ormund/windows/dragdrop/CWinDragTarget.h"
#include "ormund/windows/mdi/CMDIFrame.h"
#include "ormund/windows/mdi/CMDIPane.h"
#include "ormund/windows/popups/CNativeFileDialogHost.h"
#include "ormund/windows/popups/CWindowKinds.h"
#include "ormund/windows/program/CApplication.h"
#include "ormund/windows/program/ProgramEntry.h"
#include "ormund/windows/startup/WindowLayerHooks.h"
#include "ormund/windows/views/CView.h"
#include "ormund/windows/window/CSizeBox.h"
#include "ormund/windows/window/CWindowBuilder.h"
#include "platform/debug_report.h"

namespace Ormund {

namespace {

// The framework's start-up order of its builders.
constexpr const char* kPassOrder[] = {"CView",
                                      "CContext",
                                      "CWindow",
                                      "CDocumentWindow",
                                      "CFloater",
                                      "CToolbar",
                                      "CPopup",
                                      "CDialog",
                                      "CAlert",
                                      "CPane",
                                      "CScroller",
                                      "CScrollPane",
                                      "CScalePane",
                                      "CGridPane",
                                      "CSheet",
                                      "CCellSheet",
                                      "CListSheet",
                                      "CZoomPane",
                                      "CNelvoSlider",
                                      "CAngleSlider",
                                      "CButton",
                                      "CCasePane",
                                      "CCheckButton",
                                      "CComboBox",
                                      "CCustomButton",
                                      "CCustomScrollbar",
                                      "CCustomSlider",
                                      "CEditNumber",
                                      "CEditPopupSlider",
                                      "CEditSlider",
                                      "CEditString",
                                      "CFlyoutPopup",
                                      "CFrameInsert",
                                      "CFramePane",
                                      "CGroupPane",
                                      "CHorizontalSizeBar",
                                      "CIconButton",
                                      "CListBox",
                                      "CMenuBarPane",
                                      "CMenuPopup",
                                      "CPopupSlider",
                                      "CProgressBar",
                                      "CPushButton",
                                      "CRadioButton",
                                      "CRadioPopup",
                                      "CScrollBar",
                                      "CSizeBar",
                                      "CSizeBox",
                                      "CStaticImage",
                                      "CStaticText",
                                      "CSwitchPane",
                                      "CSwitchPopup",
                                      "CSystemButton",
                                      "CSystemControl",
                                      "CSystemProgress",
                                      "CTabbedFrame",
                                      "CTabbedPane",
                                      "CTabEnclosurePane",
                                      "CTabPane",
                                      "CVerticalSizeBar",
                                      "CWellPopup",
                                      "CZoomPanel",
                                      "CZoomProgressCombo",
                                      "CToolGrid",
                                      "CToolButton",
                                      "CMDIFrame",
                                      "CMDIPane"};

// The window layer's own members of the pass.
struct OwnMember {
  const char* className;
  // Calling this function fetches the builder, which is what gets it constructed and registered.
  CBuilderPassEntry::Touch touch;
};
// The order of this table does not matter, since RegisterFrameworkBuilders looks names up in the
// order of kPassOrder. A name listed there but missing here, such as CScroller, is touched only if
// a module has joined an entry for it.
const OwnMember kOwnMembers[] = {
    {"CView", []() -> CViewBuilderBase& { return ViewBuilder(); }},
    {"CContext", []() -> CViewBuilderBase& { return ContextBuilder(); }},
    {"CWindow", []() -> CViewBuilderBase& { return WindowBuilder(); }},
    {"CDocumentWindow", []() -> CViewBuilderBase& { return DocumentWindowBuilder(); }},
    {"CFloater", []() -> CViewBuilderBase& { return FloaterBuilder(); }},
    {"CToolbar", []() -> CViewBuilderBase& { return ToolbarBuilder(); }},
    {"CPopup", []() -> CViewBuilderBase& { return PopupBuilder(); }},
    {"CDialog", []() -> CViewBuilderBase& { return DialogBuilder(); }},
    {"CAlert", []() -> CViewBuilderBase& { return AlertBuilder(); }},
    {"CPane", []() -> CViewBuilderBase& { return PaneBuilder(); }},
    {"CNelvoSlider", []() -> CViewBuilderBase& { return NelvoSliderBuilder(); }},
    {"CAngleSlider", []() -> CViewBuilderBase& { return AngleSliderBuilder(); }},
    {"CButton", []() -> CViewBuilderBase& { return ButtonBuilder(); }},
    {"CCustomButton", []() -> CViewBuilderBase& { return CustomButtonBuilder(); }},
    {"CCustomSlider", []() -> CViewBuilderBase& { return CustomSliderBuilder(); }},
    {"CCustomScrollbar", []() -> CViewBuilderBase& { return CustomScrollbarBuilder(); }},
    {"CFlyoutPopup", []() -> CViewBuilderBase& { return FlyoutPopupBuilder(); }},
    // The drop-down's builder lives in the same unit.
    {"CIconButton", []() -> CViewBuilderBase& { return IconButtonBuilder(); }},
    {"CMenuPopup", []() -> CViewBuilderBase& { return MenuPopupBuilder(); }},
    {"CProgressBar", []() -> CViewBuilderBase& { return ProgressBarBuilder(); }},
    {"CSizeBar", []() -> CViewBuilderBase& { return SizeBarBuilder(); }},
    {"CHorizontalSizeBar", []() -> CViewBuilderBase& { return HorizontalSizeBarBuilder(); }},
    {"CVerticalSizeBar", []() -> CViewBuilderBase& { return VerticalSizeBarBuilder(); }},
    {"CSizeBox", []() -> CViewBuilderBase& { return SizeBoxBuilder(); }},
    {"CSystemProgress", []() -> CViewBuilderBase& { return SystemProgressBuilder(); }},
    {"CMDIFrame", []() -> CViewBuilderBase& { return MDIFrameBuilder(); }},
    {"CMDIPane", []() -> CViewBuilderBase& { return MDIPaneBuilder(); }},
};

// Joined entries, oldest first; made on first use since modules join while
// globals are constructed.
std::vector<CBuilderPassEntry*>& JoinedEntries() {
  // A function-local static exists from the first call on, so an entry built as a global in
  // another unit can join whatever the order in which units are initialized.
  static std::vector<CBuilderPassEntry*> entries;
  return entries;
}

// Searches from the newest entry back, so a later entry replaces an earlier one of the same class
// name. Null means that nobody joined under that name.
CBuilderPassEntry* LatestEntry(const char* className) {
  const auto& entries = JoinedEntries();
  for (auto it = entries.rbegin(); it != entries.rend(); ++it)
    if (std::strcmp((*it)->GetClassName(), className) == 0) return *it;
  return nullptr;
}

bool InPassOrder(const char* className) {
  for (const char* name : kPassOrder)
    if (std::strcmp(name, className) == 0) return true;
  return false;
}

}  // namespace

// The list stores the address of this object, so an entry has to stay at one place while it is
// joined; the destructor takes it out again.
CBuilderPassEntry::CBuilderPassEntry(const char* className, Touch touch)
    : fClassName(className ? className : ""), fTouch(touch) {
  JoinedEntries().push_back(this);
}

CBuilderPassEntry::~CBuilderPassEntry() { std::erase(JoinedEntries(), this); }

// Works in two passes: first the names in kPassOrder, then joined classes that the order does not
// name. The answer is the number of builders registered afterwards, however they came to be
// registered.
uint32_t RegisterFrameworkBuilders() {
  // Touching each builder keeps its unit in the program, so it registers
  // before the first build.
  for (const char* name : kPassOrder) {
    for (const OwnMember& own : kOwnMembers)
      if (std::strcmp(own.className, name) == 0) (void)own.touch();
    // The joined entry comes after the layer's own member of the same name, so both are touched
    // when both exist. An entry with a null touch function is passed over.
    if (const CBuilderPassEntry* entry = LatestEntry(name); entry && entry->GetTouch())
      (void)entry->GetTouch()();
  }
  // The classes the framework's order does not name (the application's).
  const std::vector<CBuilderPassEntry*> joined = JoinedEntries();
  // Each class is touched once, through its newest entry: with two entries for the same name, the
  // first fails the LatestEntry comparison and only the second is called.
  for (const CBuilderPassEntry* entry : joined)
    if (!InPassOrder(entry->GetClassName()) && LatestEntry(entry->GetClassName()) == entry &&
        entry->GetTouch())
      (void)entry->GetTouch()();
  uint32_t count = 0;
  // The lambda captures nothing, so the counter reaches it through the void pointer.
  ForEachViewBuilder(
      [](CViewBuilderBase&, void* n) {
        ++*static_cast<uint32_t*>(n);
        return true;
      },
      &count);
  return count;
}

namespace {

PresenterStarter gPresenter = nullptr;
// Whether the run shows on a desktop: RunProgram started the presenter.
bool gOnDesktop = false;

// The alert host while the framework runs.
std::unique_ptr<CWindowAlertHost> gAlertHost;
// Holds the host that was installed before the framework's own; it means something only while
// gAlertHost is set.
CAlertHost* gAlertHostBefore = nullptr;

}  // namespace

// The calling thread becomes the main thread, and this comes first so that DebugLog calls made by
// the later steps write directly instead of posting. TerminateFramework undoes the drop target
// maker, the layer hooks and the alert host.
void InitializeFramework() {
  // Common controls, activation contexts and OLE need nothing here.
  RecordMainThread();
  // Every builder, the joined ones of the modules above included, is
  // registered before the first window or layout.
  (void)RegisterFrameworkBuilders();
  // Every native window gets its drop target.
  if (!GetWindowDropTargetMaker()) SetWindowDropTargetMaker(&MakeWinDragTarget);
  InstallWindowLayerHooks();
  // Code below the framework reports through the same log; it stays
  // installed so that reports made while shutting down are kept too.
  platform::SetDebugReportWriter(&WriteDebugLogLine);
  // A second call without a termination between must not enter here: it would record the
  // framework's own host as the earlier one and lose the real one.
  if (!gAlertHost) {
    gAlertHostBefore = &GetAlertHost();
    gAlertHost = std::make_unique<CWindowAlertHost>();
    SetAlertHost(gAlertHost.get());
  }
}

void TerminateFramework() {
  // Services shut down first, while the hooks and the alert host are still in place for them.
  ShutDownServices();
  // Cleared only if it is still the maker installed here; one that somebody else supplied is left
  // alone.
  if (GetWindowDropTargetMaker() == &MakeWinDragTarget) SetWindowDropTargetMaker(nullptr);
  RemoveWindowLayerHooks();
  if (gAlertHost) {
    // The earlier host has to be installed before the reset below, or the current host would for a
    // moment be a destroyed object. If the headless host was the earlier one, null is passed in
    // its place.
    SetAlertHost(gAlertHostBefore == &HeadlessAlertHost() ? nullptr : gAlertHostBefore);
    gAlertHost.reset();
    gAlertHostBefore = nullptr;
  }
}

namespace {

// The application as the factory makes it. A factory that throws ends the
// start: named on standard error and, on a desktop (where standard error
// is seldom seen), in the error box too.
CApplication* CreateApplicationReportingFailure() {
  try {
    return CreateApplication();
  } catch (...) {
    // Has to be called inside this catch, since it describes the exception by throwing it again.
    ReportFailedRun();
    if (gOnDesktop) {
      // The pointer keeps the exception alive and lets the lambda throw the same one again inside
      // RunReportingExceptions, which shows it.
      const std::exception_ptr failure = std::current_exception();
      RunReportingExceptions([&failure] { std::rethrow_exception(failure); });
    }
    // Null tells WinMain to skip the run but still terminate the framework; the exit code has
    // already been made nonzero.
    return nullptr;
  }
}

}  // namespace

// No exception leaves this function. Whatever fails, the application is deleted, the framework is
// terminated, and the recorded exit code is the answer.
int32_t WinMain(InstanceHandle instance, InstanceHandle, const char* commandLine, int32_t) {
  SetCommandLineText(commandLine);
  RecordInstanceHandle(instance);
  CApplication* application = nullptr;
  try {
    InitializeFramework();
    application = CreateApplicationReportingFailure();
    if (application) application->Run();
    // The variable is cleared before the delete, so that if the destructor throws, the catch below
    // deletes null, which does nothing, and not the same object twice.
    CApplication* doomed = application;
    application = nullptr;
    delete doomed;
    TerminateFramework();
  } catch (...) {
    ReportFailedRun();
    // Each clean-up step has its own try, so a throwing destructor does not keep the framework
    // from being terminated, and the failure already reported stays the one that counts.
    try {
      delete application;
    } catch (...) {
    }
    try {
      TerminateFramework();
    } catch (...) {
    }
  }
  return GetExitCode();
}

// Has to be called before RunProgram, which refuses to start without a starter.
void SetPresenterStarter(PresenterStarter starter) { gPresenter = starter; }

// Answers 1 without running anything when there is no starter or the starter answers false;
// otherwise the answer is WinMain's exit code.
int RunProgram(int argc, char** argv) {
  // Static because SetProgramName keeps only the pointer, and messages may still use it after this
  // function returns.
  static std::string name;
  if (argc > 0 && argv[0] && *argv[0]) {
    name = argv[0];
    // Keeps what follows the last slash: in "/usr/bin/draw" it is at index 8, so 9 characters go
    // and "draw" remains. Without a slash, npos + 1 wraps to 0 and nothing is erased.
    name.erase(0, name.find_last_of('/') + 1);
    SetProgramName(name.c_str());
  }
  // No starter is the program's start left out, not a machine without a
  // display.
  if (!gPresenter) {
    std::fprintf(stderr, "%s\n", kNoPresenterStarter);
    return 1;
  }
  if (!gPresenter()) {
    std::fputs("no display\n", stderr);
    return 1;
  }
  // With argc 3 this takes argv[1] and argv[2]. The max makes the range empty when argc is 0;
  // otherwise its end would lie before its start.
  SetCommandLineArguments(std::vector<std::string>(argv + 1, argv + std::max(argc, 1)));
  // Static for the same reason as the name: the command line record keeps the pointer passed to
  // WinMain.
  static std::string commandLine;
  commandLine = JoinCommandLine(GetCommandLineArguments());
  // A program's open and save dialogs are the platform's; tests keep
  // the scripted host.
  static CNativeFileDialogHost dialogs;
  // Taken before the new host is installed, so that the one in use now can be put back after the
  // run.
  CFileDialogHost& before = GetFileDialogHost();
  SetFileDialogHost(&dialogs);
  // Set only around WinMain; it decides whether a failure to create the application is also shown
  // in the error box.
  gOnDesktop = true;
  const int32_t code = WinMain(0, 0, commandLine.c_str(), 0);
  gOnDesktop = false;
  SetCommandLineArguments({});
  // The scripted host is put back by passing null, any other by its own address.
  SetFileDialogHost(&before == &ScriptedFileDialogHost() ? nullptr : &before);
  return code;
}

}  // namespace Ormund
