// The program itself on a private X server (Xvfb, no window manager),
// driven with synthetic input through XTEST (xdotool) and read back from the
// screen: a modal dialog keeps its place and the keyboard when its owner is
// clicked; maximising fits the screen and restores; a size change from
// outside moves the layout; the keyboard works after a menu closes; key
// equivalents (Alt+O, Ctrl+=, Ctrl++) do only their command; the tone
// curve's keys nudge and delete its point; the About box shows its picture;
// minimised windows come back; the main window's bar restores, minimises
// and closes a maximised image window; German and French keyboards type
// AltGr's characters, zoom and command; a name that is not UTF-8 opens.

// tw-unity: alone

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "image_fixture.h"
#include "ormund/panes/tabs/CTabbedFrame.h"
#include "platform/ui/menu_bar.h"
#include "platform/ui/windows.h"
#include "source/app/PImageWindow.h"
#include "source/app/TWTabbedFrame.h"
#include "tests/outside_data.h"
#include "tests/platform/ui/present/xvfb_server.h"
// Last: Xlib's macros (None, Bool, Status) must not meet our names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

// SDL's D-Bus connection keeps a buffer for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\n";
}

namespace desktop_test {

using Clock = std::chrono::steady_clock;

// A window that goes between listing and asking about it is no failure.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

struct Box {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Box&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Box& b) {
  return os << b.w << "x" << b.h << "+" << b.x << "+" << b.y;
}

// What part of the screen shows, as 0xRRGGBB.
struct Shot {
  Box box;
  std::vector<uint32_t> pixels;
  bool operator==(const Shot& o) const { return pixels == o.pixels; }
};

class DesktopTest : public image_fixture::ImageAppTest {
 protected:
  static void SetUpTestSuite() {
    image_fixture::ImageAppTest::SetUpTestSuite();
    std::string why;
    server_ = twtest::XvfbServer::Start(&why).release();
    if (!server_) why_ = why;
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  void SetUp() override {
    if (!server_) TW_SKIP_OR_FAIL_IN_CI(why_);
    TW_REQUIRE_TOOL("xdotool");
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr);
    XSetErrorHandler(&IgnoreXError);
  }
  void TearDown() override {
    // What the program said belongs to a failure's report.
    if (pid_ > 0 && HasFailure())
      std::cerr << "The program's output:\n" << Output();
    if (pid_ > 0) {
      int status = 0;
      const bool alive = waitpid(pid_, &status, WNOHANG) == 0;
      EXPECT_TRUE(alive) << "the program ended by itself (status " << status
                         << ")\n"
                         << Output();
      if (alive) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
      }
      pid_ = -1;
    }
    if (display_) XCloseDisplay(display_);
    display_ = nullptr;
    if (layoutSet_) (void)!std::system("setxkbmap us");
    image_fixture::ImageAppTest::TearDown();
  }

  // Starts the program with an image to open (none for ""), its settings
  // and its working folder (where a dialog starts) in a folder of the
  // test's own, its output kept for a failure's report.
  void Start(const std::string& image) {
    const std::string home = folder / "home";
    std::filesystem::create_directories(home);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string v = *e;
      if (v.rfind("HOME=", 0) == 0 || v.rfind("XDG_", 0) == 0 ||
          v.rfind("ASAN_OPTIONS=", 0) == 0)
        continue;
      env.push_back(v);
    }
    env.push_back("HOME=" + home);
    // It is ended from outside: what it still holds then is no leak.
    env.push_back("ASAN_OPTIONS=detect_leaks=0:abort_on_error=1");
    std::vector<char*> envp;
    for (std::string& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string program = TW_PROGRAM_PATH;
    std::string arg = image;
    char* argv[] = {program.data(), arg.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = folder / "output.txt";
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addchdir_np(&actions, folder.path().c_str());
    ASSERT_EQ(posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv,
                          envp.data()),
              0);
    posix_spawn_file_actions_destroy(&actions);
  }
  std::string Output() {
    std::ifstream f(folder / "output.txt");
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }

  // Types or clicks through XTEST; the program's answer is waited for by
  // the checks.
  static bool Do(const std::string& args) {
    return std::system(("xdotool " + args).c_str()) == 0;
  }
  static std::string At(int x, int y) {
    return "mousemove " + std::to_string(x) + " " + std::to_string(y) + " ";
  }

  // The shown top-level windows, bottom to top: ours are the only
  // client's, menus and lists among them.
  std::vector<Window> Shown() {
    XSync(display_, 0);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    std::vector<Window> out;
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent,
                    &children, &count))
      return out;
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes a;
      if (XGetWindowAttributes(display_, children[i], &a) &&
          a.map_state == IsViewable)
        out.push_back(children[i]);
    }
    if (children) XFree(children);
    return out;
  }
  Box Place(Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(display_, w, &a)) return {};
    Window child = 0;
    int x = 0, y = 0;
    XTranslateCoordinates(display_, w, DefaultRootWindow(display_), 0, 0, &x,
                          &y, &child);
    return {x, y, a.width, a.height};
  }
  Window Focused() {
    Window w = 0;
    int revert = 0;
    XGetInputFocus(display_, &w, &revert);
    return w;
  }
  Shot Grab(const Box& b) {
    Shot s{b, {}};
    XImage* image = XGetImage(display_, DefaultRootWindow(display_), b.x, b.y,
                              unsigned(b.w), unsigned(b.h), AllPlanes, ZPixmap);
    if (!image) return s;
    for (int y = 0; y < b.h; ++y)
      for (int x = 0; x < b.w; ++x)
        s.pixels.push_back(uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF);
    XDestroyImage(image);
    return s;
  }
  // The part once it has shown the same for 0.6 s (a picture drawn fast
  // first is drawn again in full a moment later).
  Shot Settled(const Box& b) {
    Shot last = Grab(b);
    int same = 0;
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < until && same < 3) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      Shot now = Grab(b);
      same = now == last ? same + 1 : 0;
      last = std::move(now);
    }
    return last;
  }
  // A settled picture that a second wait shows again: a program that
  // stalls mid-drawing on a busy machine can look settled once.
  Shot Steady(const Box& b) {
    Shot last = Settled(b);
    for (int round = 0; round < 5; ++round) {
      Shot again = Settled(b);
      if (again == last) break;
      last = std::move(again);
    }
    return last;
  }
  static size_t Colours(const Shot& shot) {
    return std::set<uint32_t>(shot.pixels.begin(), shot.pixels.end()).size();
  }
  static bool Until(const std::function<bool()>& done) {
    const auto until = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < until) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  // A busy program may show nothing new for longer than Settled waits:
  // where the picture to come is known, it is waited for; where only a
  // change is, the change, and then its settling.
  bool Shows(const Box& b, const Shot& expected) {
    return Until([&] { return Grab(b) == expected; });
  }
  Shot ChangedFrom(const Box& b, const Shot& old) {
    EXPECT_TRUE(Until([&] { return !(Grab(b) == old); }));
    return Steady(b);
  }

  // The program on the plain image: its main window, active and with the
  // keyboard, the window's place, the image window's area beside the
  // editor and the curve pane's place from the window's top right.
  struct Started {
    Window main = 0;
    Box box, inside, curveFromRight;
  };
  void StartOnThePlainImage(Started& started) {
    ASSERT_TRUE(folder.ok());
    StartWith(started, image_fixture::WriteFixture(
                           folder, image_fixture::Fixture::kPlain));
  }
  void StartWith(Started& started, const std::string& image) {
    const Box curve = FromTopRight("Project/LooksPanel/CurvePane",
                                   "Project/LooksPanel/Case/ToneCurve");
    ASSERT_GT(curve.w, 200);
    Start(image);
    Window main = 0;
    ASSERT_TRUE(Until([&] {
      const auto shown = Shown();
      if (shown.size() == 1) main = shown[0];
      return main && Focused() == main;
    })) << Output();
    const Box box = Place(main);
    started = Started{
        main, box, Box{box.x + 8, box.y + 60, box.w - curve.x - 48, box.h - 70},
        curve};
  }

  // Where a pane of the editor lies against the window's top-right corner,
  // found on the test desk from the same layout and face.
  Box FromTopRight(const char* id, const char* tab) {
    auto& editor = *App().EditorWindow();
    editor.TabFrame()->SelectCase(Ormund::CObjID(tab));
    harness.Pump();
    Ormund::CView* pane = editor.FindSubViewByID(Ormund::CObjID(id), true);
    if (!pane) return {};
    const Ormund::CRect r = pane->LocalRectToScreen(pane->GetBounds());
    platform::Rect window;
    if (!platform::GetWindowRect(editor.GetHandle(), &window)) return {};
    return {int(window.right - r.left), int(r.top - window.top), r.Width(),
            r.Height()};
  }

  // The main window's frame edge and caption bar, and an image window's
  // caption bar, in pixels.
  struct Frames {
    const platform::Rect frame =
        platform::NonClientInsets(platform::kWsOverlappedWindow, 0);
    const platform::Rect child = platform::NonClientInsets(
        platform::kWsOverlappedWindow, platform::kWsExMdiChild);
    const int edge = int(frame.left), bar = int(frame.top - frame.left);
    const int childBar = int(child.top - child.left);
  };
  // The caption colour, from the main window's caption beside its title.
  uint32_t CaptionColour(const Box& box, const Frames& f) {
    return Grab({box.x + box.w - f.edge - 3 * f.bar - 30, box.y + f.edge + 1, 1,
                 1})
        .pixels[0];
  }

  // An image window's caption: the first row of the area that is the
  // caption's colour over a long run.
  struct Run {
    int y = -1, left = 0, right = 0;  // right: one past
  };
  Run CaptionRun(const Box& area, uint32_t caption) {
    const Shot shot = Grab(area);
    for (int y = 0; y < area.h; ++y) {
      int first = -1, last = -1;
      for (int x = 0; x < area.w; ++x)
        if (shot.pixels[size_t(y) * area.w + x] == caption) {
          if (first < 0) first = x;
          last = x;
        }
      if (first >= 0 && last - first > 100)
        return Run{area.y + y, area.x + first, area.x + last + 1};
    }
    return Run{};
  }

  // Where the main window's bar shows a maximised image window's
  // minimise, restore and close buttons, against the window's top-right
  // corner (x: from the right edge to the button's left), found on the
  // test desk from the same layout.
  std::vector<Box> DocumentButtonsFromTopRight() {
    const std::string path =
        image_fixture::WriteFixture(folder, image_fixture::Fixture::kPlain);
    Project::PImageDocument* document = Open(path);
    const platform::WindowHandle image =
        document->GetImageWindow()->GetHandle();
    (void)platform::ShowWindow(image, platform::kSwShowMaximized);
    harness.Pump();
    const platform::WindowHandle frame = App().EditorWindow()->GetHandle();
    platform::Rect window;
    if (!platform::GetWindowRect(frame, &window)) return {};
    const platform::MenuBarDocumentButtons b =
        platform::GetMenuBarDocumentButtons(frame);
    std::vector<Box> out;
    for (const platform::Rect& r : {b.minimize, b.restore, b.close})
      if (!r.IsEmpty())
        out.push_back(Box{int(window.Width() - r.left), int(r.top),
                          int(r.Width()), int(r.Height())});
    return out;
  }

  std::string Title(Window w) {
    char* name = nullptr;
    if (!XFetchName(display_, w, &name) || !name) return "";
    std::string out = name;
    XFree(name);
    return out;
  }

  static inline twtest::XvfbServer* server_ = nullptr;
  static inline std::string why_;
  Display* display_ = nullptr;
  pid_t pid_ = -1;
  bool layoutSet_ = false;  // the server's layout is put back afterwards
};

TEST_F(DesktopTest, TheProgramAnswersTheMouseAndKeyboardOnTheDesktop) {
  Started started;
  ASSERT_NO_FATAL_FAILURE(StartOnThePlainImage(started));
  const Window main = started.main;
  const Box curveFromRight = started.curveFromRight;
  Box box = started.box;
  const Box inside = started.inside;
  // The image window, its caption and its scroll bars drawn.
  ASSERT_TRUE(Until([&] { return Colours(Grab(inside)) > 20; }));

  // At actual pixels Ctrl+= and Ctrl++ (Ctrl+Shift+= on this layout) zoom
  // in one step, Ctrl+- out.
  // (The tiny image shows enlarged to fit at first.)
  const Shot fit = Steady(inside);
  ASSERT_TRUE(Do("key ctrl+alt+0"));
  const Shot actual = ChangedFrom(inside, fit);
  ASSERT_TRUE(Do("key ctrl+equal"));
  const Shot zoomed = ChangedFrom(inside, actual);
  ASSERT_TRUE(Do("key ctrl+minus"));
  EXPECT_TRUE(Shows(inside, actual));
  ASSERT_TRUE(Do("key ctrl+plus"));
  EXPECT_TRUE(Shows(inside, zoomed));

  // After a menu closes the keyboard is still the window's.
  ASSERT_TRUE(Do("key alt+e"));
  ASSERT_TRUE(Until([&] { return Shown().size() == 2; }));
  ASSERT_TRUE(Do("key Escape key Escape"));
  ASSERT_TRUE(Until([&] { return Shown().size() == 1; }));
  EXPECT_TRUE(Until([&] { return Focused() == main; }));
  ASSERT_TRUE(Do("key ctrl+minus"));
  EXPECT_TRUE(Shows(inside, actual));

  // Alt+O is Show Clipping's key: the check in the Options menu changes,
  // the menu does not open.
  // The menu opened from the keyboard: its settled picture, or, where the
  // picture is known, whether it comes.
  auto optionsMenu = [&](const Shot* known) {
    EXPECT_TRUE(Do("key F10 key o"));
    Shot menu;
    EXPECT_TRUE(Until([&] { return Shown().size() == 2; }));
    const auto shown = Shown();
    if (shown.size() == 2) {
      const Box place = Place(shown[1]);
      if (known)
        (void)Until([&] { return (menu = Grab(place)) == *known; });
      else
        menu = Steady(place);
    }
    EXPECT_TRUE(Do("key Escape key Escape"));
    EXPECT_TRUE(Until([&] { return Shown().size() == 1; }));
    return menu;
  };
  const Shot optionsBefore = optionsMenu(nullptr);
  ASSERT_FALSE(optionsBefore.pixels.empty());
  ASSERT_TRUE(Do("key alt+o"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(Shown().size(), 1u);
  EXPECT_FALSE(optionsMenu(nullptr) == optionsBefore);
  ASSERT_TRUE(Do("key alt+o"));
  EXPECT_TRUE(optionsMenu(&optionsBefore) == optionsBefore);

  // A modal dialog stays above its owner and keeps the keyboard when the
  // owner is clicked; Escape reaches it.
  ASSERT_TRUE(Do("key ctrl+o"));
  Window dialog = 0;
  ASSERT_TRUE(Until([&] {
    const auto shown = Shown();
    if (shown.size() == 2 && shown[0] == main) dialog = shown[1];
    return dialog != 0 && Focused() == dialog;
  }));
  ASSERT_TRUE(Do(At(box.x + 20, box.y + box.h - 20) + "click 1"));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(Shown(), (std::vector<Window>{main, dialog}));
  EXPECT_EQ(Focused(), dialog);
  ASSERT_TRUE(Do("key Escape"));
  EXPECT_TRUE(Until([&] { return Shown().size() == 1 && Focused() == main; }));

  // Maximised the window fits the screen; the caption restores it.
  const int screenW = DisplayWidth(display_, DefaultScreen(display_));
  const int screenH = DisplayHeight(display_, DefaultScreen(display_));
  ASSERT_TRUE(Do(At(box.x + box.w / 3, box.y + 10) + "click --repeat 2 1"));
  EXPECT_TRUE(Until([&] {
    return Place(main) == Box{0, 0, screenW, screenH};
  })) << Place(main);
  ASSERT_TRUE(Do(At(screenW / 3, 10) + "click --repeat 2 1"));
  EXPECT_TRUE(Until([&] { return Place(main) == box; })) << Place(main);

  // A size given from outside reaches the layout: the editor's column
  // keeps to the right edge.
  auto column = [&](const Box& b) {
    return Box{b.x + b.w - curveFromRight.x - 5, b.y + 30, curveFromRight.x,
               300};
  };
  const Shot columnBefore = Steady(column(box));
  const Box smaller{box.x, box.y, box.w - 100, box.h - 40};
  ASSERT_TRUE(Do("windowsize " + std::to_string(main) + " " +
                 std::to_string(smaller.w) + " " + std::to_string(smaller.h)));
  ASSERT_TRUE(Until([&] { return Place(main) == smaller; })) << Place(main);
  EXPECT_TRUE(Shows(column(smaller), columnBefore));
  box = smaller;

  // The tone curve: a click on the line adds a point and selects it; the
  // arrows move it and back, Delete removes it.
  const Box curve{box.x + box.w - curveFromRight.x, box.y + curveFromRight.y,
                  curveFromRight.w, curveFromRight.h};
  const std::string away = At(box.x + 20, box.y + box.h - 20);
  ASSERT_TRUE(Do(away));
  const Shot otherTab = Steady(curve);
  ASSERT_TRUE(Do("key ctrl+2"));
  const Shot line = ChangedFrom(curve, otherTab);
  ASSERT_TRUE(
      Do(At(curve.x + curve.w / 2, curve.y + curve.h / 2) + "click 1 " + away));
  const Shot point = ChangedFrom(curve, line);
  ASSERT_TRUE(Do("key Up Up Up Up Up Up"));
  EXPECT_TRUE(Until([&] { return !(Grab(curve) == point); }));
  ASSERT_TRUE(Do("key Down Down Down Down Down Down"));
  EXPECT_TRUE(Shows(curve, point));
  ASSERT_TRUE(Do("key Delete"));
  EXPECT_TRUE(Shows(curve, line));

  // The About box shows its picture, not a plain grey rectangle (the
  // texts lie in a window of their own over it); a click closes it.
  // The box is the wide window over the main one (its texts' window and,
  // for a moment, the closing Help menu show too).
  ASSERT_TRUE(Do("key alt+h key a"));
  Box about;
  ASSERT_TRUE(Until([&] {
    // The widest: the texts' window over it is narrower.
    about = Box{};
    for (Window w : Shown())
      if (const Box b = Place(w); w != main && b.w > 400 && b.w > about.w)
        about = b;
    return about.w > 400;
  }));
  EXPECT_TRUE(Until([&] { return Colours(Grab(about)) > 500u; }));
  ASSERT_TRUE(Do(At(about.x + 20, about.y + 20) + "click 1"));
  EXPECT_TRUE(Until([&] { return Shown().size() == 1; }));
}

// Minimised, the image window stays in the main window as a caption bar,
// drawn at once, that its restore button or a double click brings back;
// the main window leaves the screen and, mapped again, comes back drawn and
// answering the keyboard and a size from outside.
TEST_F(DesktopTest, MinimisedWindowsComeBackDrawnAndWorking) {
  Started started;
  ASSERT_NO_FATAL_FAILURE(StartOnThePlainImage(started));
  const Window main = started.main;
  const Box box = started.box;
  const Box inside = started.inside;
  ASSERT_TRUE(Until([&] { return Colours(Grab(inside)) > 20; }));
  const Frames frames;
  const int edge = frames.edge, bar = frames.bar, childBar = frames.childBar;
  const uint32_t caption = CaptionColour(box, frames);

  const auto captionRun = [&](const Box& area) {
    return CaptionRun(area, caption);
  };
  // Found once the image window has taken its place: opened, it is laid
  // out and fitted, and a click where it first showed would hit the image.
  (void)Settled(inside);
  const Run image = captionRun(inside);
  ASSERT_GE(image.y, 0) << "no image window caption in " << inside;
  const Box imageBox{image.left, image.y, image.right - image.left, 150};
  const Shot imageShot = Steady(imageBox);
  const uint32_t workspace =
      Grab({inside.x + 2, image.y + 3 * childBar, 1, 1}).pixels[0];
  const auto onlyWorkspace = [&](const Shot& shot) {
    for (uint32_t p : shot.pixels)
      if (p != workspace) return false;
    return !shot.pixels.empty();
  };
  ASSERT_FALSE(onlyWorkspace(imageShot));
  const auto minimiseImage = [&] {
    return Do(
        At(image.right - 2 * childBar - childBar / 2, image.y + childBar / 2) +
        "click 1");
  };
  // The bar along the bottom of the work area, found the same way.
  const Box bottom{inside.x, box.y + box.h - 4 * childBar, inside.w,
                   4 * childBar - edge};
  Run iconic;
  const auto barShows = [&] {
    iconic = captionRun(bottom);
    return iconic.y >= 0;
  };

  ASSERT_TRUE(minimiseImage());
  ASSERT_TRUE(Until(barShows)) << Place(main);
  EXPECT_TRUE(onlyWorkspace(Grab(imageBox))) << "the place it left is drawn";
  EXPECT_LT(iconic.right - iconic.left, 200);
  // Its restore button, where the minimise button was.
  ASSERT_TRUE(Do(
      At(iconic.right - 2 * childBar - childBar / 2, iconic.y + childBar / 2) +
      "click 1"));
  EXPECT_TRUE(Until([&] { return Grab(imageBox) == imageShot; }));
  EXPECT_FALSE(barShows());
  // Again, and a double click on the bar.
  ASSERT_TRUE(minimiseImage());
  ASSERT_TRUE(Until(barShows));
  ASSERT_TRUE(
      Do(At(iconic.left + 30, iconic.y + childBar / 2) + "click --repeat 2 1"));
  EXPECT_TRUE(Until([&] { return Grab(imageBox) == imageShot; }));

  // The main window's minimise button: it leaves the screen; mapped again
  // (as a task bar would) it is drawn and works.
  ASSERT_TRUE(
      Do(At(box.x + box.w - edge - 2 * bar - bar / 2, box.y + edge + bar / 2) +
         "click 1"));
  ASSERT_TRUE(Until([&] { return Shown().empty(); }));
  ASSERT_TRUE(Do("windowmap " + std::to_string(main)));
  ASSERT_TRUE(Until([&] { return Shown().size() == 1 && Place(main) == box; }))
      << Place(main);
  EXPECT_TRUE(Until([&] { return Grab(imageBox) == imageShot; }));
  EXPECT_TRUE(Until([&] { return Focused() == main; }));
  ASSERT_TRUE(Do("key alt+e"));
  EXPECT_TRUE(Until([&] { return Shown().size() == 2; }));
  ASSERT_TRUE(Do("key Escape key Escape"));
  EXPECT_TRUE(Until([&] { return Shown().size() == 1; }));
  const Box smaller{box.x, box.y, box.w - 100, box.h - 40};
  ASSERT_TRUE(Do("windowsize " + std::to_string(main) + " " +
                 std::to_string(smaller.w) + " " + std::to_string(smaller.h)));
  EXPECT_TRUE(Until([&] { return Place(main) == smaller; })) << Place(main);
}

}  // namespace desktop_test

namespace desktop_test {

// Maximised from its caption, the image window's own buttons are out of
// view: the main window's title names it and its bar ends in the window's
// minimise, restore and close buttons, shown only while it is maximised.
// Restore brings it back as it was, minimise leaves its caption bar at
// the bottom of the work area, close ends it.
TEST_F(DesktopTest, TheBarRestoresMinimisesAndClosesAMaximisedImageWindow) {
  ASSERT_TRUE(folder.ok());
  const std::vector<Box> fromRight = DocumentButtonsFromTopRight();
  ASSERT_EQ(fromRight.size(), 3u);
  Started started;
  ASSERT_NO_FATAL_FAILURE(StartOnThePlainImage(started));
  const Window main = started.main;
  const Box box = started.box;
  const Box inside = started.inside;
  ASSERT_TRUE(Until([&] { return Colours(Grab(inside)) > 20; }));
  const Frames frames;
  const int edge = frames.edge, childBar = frames.childBar;
  const uint32_t caption = CaptionColour(box, frames);
  (void)Settled(inside);
  const Run image = CaptionRun(inside, caption);
  ASSERT_GE(image.y, 0) << "no image window caption in " << inside;
  const Box imageBox{image.left, image.y, image.right - image.left, 150};
  const Shot imageShot = Steady(imageBox);
  const std::string title = Title(main);

  enum { kMinimise, kRestore, kClose };
  const auto button = [&](int which) {
    const Box& b = fromRight[size_t(which)];
    return Box{box.x + box.w - b.x, box.y + b.y, b.w, b.h};
  };
  const auto click = [&](const Box& b) {
    return Do(At(b.x + b.w / 2, b.y + b.h / 2) + "click 1");
  };
  // A drawn button's lower-right corner is its dark edge, not the bar.
  const auto corners = [&] {
    std::vector<uint32_t> out;
    for (int which : {kMinimise, kRestore, kClose}) {
      const Box b = button(which);
      out.push_back(Grab({b.x + b.w - 1, b.y + b.h - 1, 1, 1}).pixels[0]);
    }
    return out;
  };
  const std::vector<uint32_t> plainBar = corners();
  ASSERT_EQ(std::set<uint32_t>(plainBar.begin(), plainBar.end()).size(), 1u)
      << "no buttons before it is maximised";
  const auto maximised = [&] {
    const std::vector<uint32_t> now = corners();
    return Title(main).find("[fixture.dng") != std::string::npos &&
           now[0] != plainBar[0] && now[1] != plainBar[0] &&
           now[2] != plainBar[0];
  };
  const auto notMaximised = [&] {
    return Title(main) == title && corners() == plainBar;
  };
  const auto maximise = [&] {
    return Do(At(image.right - childBar - childBar / 2,
                 image.y + childBar / 2) +
              "click 1") &&
           Until(maximised);
  };

  ASSERT_TRUE(maximise()) << Title(main);
  ASSERT_TRUE(click(button(kRestore)));
  EXPECT_TRUE(Until(notMaximised)) << Title(main);
  EXPECT_TRUE(Until([&] { return Grab(imageBox) == imageShot; }))
      << "back at its place and size";

  ASSERT_TRUE(maximise()) << Title(main);
  ASSERT_TRUE(click(button(kMinimise)));
  const Box bottom{inside.x, box.y + box.h - 4 * childBar, inside.w,
                   4 * childBar - edge};
  Run iconic;
  EXPECT_TRUE(Until([&] {
    iconic = CaptionRun(bottom, caption);
    return iconic.y >= 0 && notMaximised();
  }));
  ASSERT_GE(iconic.y, 0);
  // Its caption bar's restore button, then maximised again and closed.
  ASSERT_TRUE(Do(
      At(iconic.right - 2 * childBar - childBar / 2, iconic.y + childBar / 2) +
      "click 1"));
  ASSERT_TRUE(Until([&] { return Grab(imageBox) == imageShot; }));
  ASSERT_TRUE(maximise()) << Title(main);
  ASSERT_TRUE(click(button(kClose)));
  EXPECT_TRUE(Until([&] {
    return notMaximised() && CaptionRun(inside, caption).y < 0;
  })) << Title(main);
}

// The keyboards of a German and a French desktop, typed as their physical
// keys (X keycodes, so that the layout decides): AltGr's characters reach
// the Profile Name field and the Save dialog's name; the keys that type
// "-" and "+" zoom with Ctrl; Alt+E opens the Edit menu and Ctrl with the
// layout's W closes the image.
TEST_F(DesktopTest, GermanAndFrenchKeyboardsTypeZoomAndCommand) {
  TW_REQUIRE_TOOL("setxkbmap");
  ASSERT_TRUE(folder.ok());
  const Box field = FromTopRight("Project/LooksPanel/InternalName",
                                 "Project/LooksPanel/Case/Options");
  ASSERT_GT(field.w, 100);
  const struct {
    const char* layout;
    const char *minus, *plus, *a, *w, *four;
    const char* typed;  // a@€{b
  } layouts[] = {
      {"de", "37+61", "37+35", "38", "25", "13", "38 108+24 108+26 108+16 56"},
      {"fr", "37+15", "37+50+21", "24", "52", "13",
       "24 108+19 108+26 108+13 56"},
  };
  const std::string typed = "a@\xE2\x82\xAC{b";
  for (const auto& l : layouts) {
    SCOPED_TRACE(l.layout);
    ASSERT_EQ(std::system((std::string("setxkbmap ") + l.layout).c_str()), 0);
    layoutSet_ = true;
    Started started;
    ASSERT_NO_FATAL_FAILURE(StartOnThePlainImage(started));
    const Box box = started.box, inside = started.inside;
    ASSERT_TRUE(Until([&] { return Colours(Grab(inside)) > 20; }));

    // Actual pixels (Ctrl+Alt+0), one step out and back in.
    const Shot fit = Steady(inside);
    ASSERT_TRUE(Do("key 37+64+19"));
    const Shot actual = ChangedFrom(inside, fit);
    ASSERT_TRUE(Do(std::string("key ") + l.minus));
    (void)ChangedFrom(inside, actual);
    ASSERT_TRUE(Do(std::string("key ") + l.plus));
    EXPECT_TRUE(Shows(inside, actual));

    // A menu's mnemonic opens it.
    ASSERT_TRUE(Do("key 64+26"));
    EXPECT_TRUE(Until([&] { return Shown().size() == 2; }));
    ASSERT_TRUE(Do("key Escape key Escape"));
    ASSERT_TRUE(Until(
        [&] { return Shown().size() == 1 && Focused() == started.main; }));

    // The Options tab's Profile Name, then the Save dialog's name.
    ASSERT_TRUE(Do(std::string("key 37+") + l.four));
    ASSERT_TRUE(
        Do(At(box.x + box.w - field.x + 20, box.y + field.y + field.h / 2) +
           "click 1"));
    const std::string selectAll = std::string("key 37+") + l.a;
    ASSERT_TRUE(Do(selectAll + " " + l.typed + " Return"));
    ASSERT_TRUE(Do("key 37+39"));
    ASSERT_TRUE(Until([&] {
      const auto shown = Shown();
      return shown.size() == 2 && Focused() == shown[1];
    }));
    ASSERT_TRUE(Do(selectAll + " " + l.typed + " Return"));
    const std::string saved = folder / (typed + ".dcpr");
    EXPECT_TRUE(Until([&] {
      return twtest::ReadBytes(saved).find(typed) != std::string::npos;
    })) << "the recipe saved as "
        << typed << " with that profile name";
    ASSERT_TRUE(Until([&] { return Shown().size() == 1; }));

    // Ctrl with the layout's W closes the image: its caption goes.
    const uint32_t caption = CaptionColour(box, Frames());
    ASSERT_GE(CaptionRun(inside, caption).y, 0);
    ASSERT_TRUE(Do(std::string("key 37+") + l.w));
    EXPECT_TRUE(Until([&] { return CaptionRun(inside, caption).y < 0; }));

    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    std::filesystem::remove(saved);
  }
}

// A name that is not UTF-8 is listed by the Open dialog (with U+FFFD for
// the stray byte) and the image opens by its own bytes.
TEST_F(DesktopTest, TheOpenDialogListsAndOpensANameThatIsNotUtf8) {
  ASSERT_TRUE(folder.ok());
  const std::string bad = folder / "bad\xFF.dng";
  std::filesystem::rename(
      image_fixture::WriteFixture(folder, image_fixture::Fixture::kPlain), bad);
  Started started;
  ASSERT_NO_FATAL_FAILURE(StartWith(started, ""));
  ASSERT_TRUE(Do("key ctrl+o"));
  ASSERT_TRUE(Until([&] {
    const auto shown = Shown();
    return shown.size() == 2 && Focused() == shown[1];
  }));
  // The working folder lists "home/", then the image: the last entry. It
  // shows, and no alert (a file not found) does.
  ASSERT_TRUE(Do("key shift+Tab End Return"));
  EXPECT_TRUE(Until([&] {
    return Shown().size() == 1 && Colours(Grab(started.inside)) > 20;
  }));
}

}  // namespace desktop_test
