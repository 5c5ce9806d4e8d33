// The program itself on a private X server (Xvfb, no window manager),
// driven with synthetic input through XTEST (xdotool) and read back from the
// screen: a modal dialog keeps its place and the keyboard when its owner is
// clicked; maximising fits the screen and restores; a size change from
// outside moves the layout; the keyboard works after a menu closes; key
// equivalents (Alt+O, Ctrl+=, Ctrl++) do only their command; the tone
// curve's keys nudge and delete its point; the About box shows its picture;
// minimised windows come back; the main window's bar restores, minimises
// and closes a maximised image window; German and French keyboards type
// AltGr's characters, zoom and command; a name that is not UTF-8 opens, and
// a recipe saves over itself, not over the file its bytes might be read as;
// monitors plugged in, unplugged and given new modes are followed.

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
#include "tests/platform/ui/present/dummy_xorg_server.h"
#include "tests/platform/ui/present/xvfb_server.h"
#include "tests/source/recipe_test_util.h"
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
  virtual std::vector<Window> Shown() {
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

  // The program without an image: the dialog that `keys` open picks the
  // last entry of the working folder (which lists "home/" first).
  void PickTheLastEntry(Started& started, const std::string& keys) {
    ASSERT_NO_FATAL_FAILURE(StartWith(started, ""));
    ASSERT_TRUE(Do("key " + keys));
    ASSERT_TRUE(Until([&] {
      const auto shown = Shown();
      return shown.size() == 2 && Focused() == shown[1];
    }));
    ASSERT_TRUE(Do("key shift+Tab End Return"));
  }

  // A click on the tone curve's line (Ctrl+2 shows it) adds a point and
  // selects it, which changes the recipe; the pointer then goes off the
  // curve, beside the image.
  struct CurvePoint {
    Box curve;
    Shot line, point;
  };
  // `box` is the main window's place, `fromRight` the curve pane's place
  // from its top right.
  void AddACurvePoint(const Box& box, const Box& fromRight, CurvePoint& added) {
    added.curve = Box{box.x + box.w - fromRight.x, box.y + fromRight.y,
                      fromRight.w, fromRight.h};
    const std::string away = At(box.x + 20, box.y + box.h - 20);
    ASSERT_TRUE(Do(away));
    const Shot otherTab = Steady(added.curve);
    ASSERT_TRUE(Do("key ctrl+2"));
    added.line = ChangedFrom(added.curve, otherTab);
    ASSERT_TRUE(Do(At(added.curve.x + added.curve.w / 2,
                      added.curve.y + added.curve.h / 2) +
                   "click 1 " + away));
    added.point = ChangedFrom(added.curve, added.line);
  }

  // The about box opened from the Help menu: the wide window over the main
  // one (its texts' window over it is narrower; for a moment the closing
  // Help menu shows too).
  Box OpenAboutBox(Window main) {
    EXPECT_TRUE(Do("key alt+h key a"));
    Box about;
    EXPECT_TRUE(Until([&] {
      about = Box{};
      for (Window w : Shown())
        if (const Box b = Place(w); w != main && b.w > 400 && b.w > about.w)
          about = b;
      return about.w > 400;
    }));
    return about;
  }

  // A click on the drawn File title of the window at `window` (its frame's
  // edge `edge` wide; none while maximised) opens the File menu beneath it:
  // the menu's window, or 0.
  Window OpenFileMenu(const Box& window, int edge) {
    const Frames f;
    const int x = window.x + edge + 12, y = window.y + edge + f.bar + 8;
    if (!Do(At(x, y) + "click 1")) return 0;
    Window menu = 0;
    if (!Until([&] {
          const auto shown = Shown();
          menu = shown.size() == 2 ? shown[1] : 0;
          return menu != 0;
        })) {
      ADD_FAILURE() << "no menu at " << x << "," << y << " in " << window;
      return 0;
    }
    const Box m = Place(menu);
    EXPECT_NEAR(m.x, x, 40);
    EXPECT_NEAR(m.y, y, 40);
    return menu;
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

  // The title as the desktop shows it (UTF-8).
  std::string NetTitle(Window w) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, w,
                           XInternAtom(display_, "_NET_WM_NAME", 0), 0, 4096, 0,
                           XInternAtom(display_, "UTF8_STRING", 0), &type,
                           &format, &count, &after, &data) != Success ||
        !data)
      return "";
    std::string out(reinterpret_cast<const char*>(data), count);
    XFree(data);
    return out;
  }
  std::string Title(Window w) {
    char* name = nullptr;
    if (!XFetchName(display_, w, &name) || !name) return "";
    std::string out = name;
    XFree(name);
    return out;
  }

  static inline twtest::PrivateXServer* server_ = nullptr;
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
  // Ctrl+- after it zooms out: once the picture changes, Alt+O has been
  // taken whole.
  ASSERT_TRUE(Do("key alt+o ctrl+minus"));
  EXPECT_TRUE(Until([&] { return !(Grab(inside) == actual); }));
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
  // A letter typed after the click shows in the dialog's name once the
  // click has been taken.
  const Box dialogBox = Place(dialog);
  const Shot empty = Steady(dialogBox);
  ASSERT_TRUE(Do(At(box.x + 20, box.y + box.h - 20) + "click 1 type x"));
  EXPECT_TRUE(Until([&] { return !(Grab(dialogBox) == empty); }));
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
  CurvePoint added;
  ASSERT_NO_FATAL_FAILURE(AddACurvePoint(box, curveFromRight, added));
  const Box& curve = added.curve;
  const Shot& line = added.line;
  const Shot& point = added.point;
  ASSERT_TRUE(Do("key Up Up Up Up Up Up"));
  EXPECT_TRUE(Until([&] { return !(Grab(curve) == point); }));
  ASSERT_TRUE(Do("key Down Down Down Down Down Down"));
  EXPECT_TRUE(Shows(curve, point));
  ASSERT_TRUE(Do("key Delete"));
  EXPECT_TRUE(Shows(curve, line));

  // The About box shows its picture, not a plain grey rectangle (the
  // texts lie in a window of their own over it); a click closes it.
  const Box about = OpenAboutBox(main);
  ASSERT_GT(about.w, 400);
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
  // The working folder lists "home/", then the image: the last entry. It
  // shows, and no alert (a file not found) does.
  ASSERT_NO_FATAL_FAILURE(PickTheLastEntry(started, "ctrl+o"));
  EXPECT_TRUE(Until([&] {
    return Shown().size() == 1 && Colours(Grab(started.inside)) > 20;
  }));
}

// A recipe whose name holds an encoded surrogate's bytes (shown as three
// U+FFFD), opened beside the file of the one byte they would stand for and
// saved after an edit, is saved over itself: the other file keeps its bytes.
TEST_F(DesktopTest, ARecipeSavesOverItselfNotOverTheFileBesideIt) {
  ASSERT_TRUE(folder.ok());
  Project::Recipe& recipe = *App().GetRecipe();
  dng_camera_profile profile = twtest::MakeProfile("Studio");
  profile.SetUniqueCameraModelRestriction("Camera X");
  profile.SetEmbedPolicy(3);
  recipe.SetBaseProfile(twtest::MakeEntry(profile, "Camera X"), false);
  const std::string mine = folder / "rec\xED\xB2\x80.dcpr";
  const std::string other = folder / "rec\x80.dcpr";
  twtest::WriteBytes(folder / "made.dcpr", "");  // a save goes over a file
  recipe.WriteFile(Ormund::CString::FromUTF8(folder / "made.dcpr"));
  std::filesystem::rename(folder / "made.dcpr", mine);
  twtest::WriteBytes(other, "an unrelated file");
  const std::string before = twtest::ReadBytes(mine);
  Started started;
  // The working folder lists "home/", then the two recipes, ours last.
  ASSERT_NO_FATAL_FAILURE(PickTheLastEntry(started, "ctrl+shift+o"));
  ASSERT_TRUE(Until([&] {
    return Shown().size() == 1 &&
           NetTitle(started.main).find("rec\uFFFD\uFFFD\uFFFD") !=
               std::string::npos;
  })) << NetTitle(started.main);
  CurvePoint added;
  ASSERT_NO_FATAL_FAILURE(
      AddACurvePoint(started.box, started.curveFromRight, added));
  ASSERT_TRUE(Do("key ctrl+s"));
  EXPECT_TRUE(Until([&] { return twtest::ReadBytes(mine) != before; }));
  EXPECT_EQ(twtest::ReadBytes(other), "an unrelated file");
}

}  // namespace desktop_test

namespace desktop_test {

// The program as most users run it: under a window manager (openbox, with
// wmctrl for its requests), and what of that also holds on a bare server.
// The window manager's own answers are read back: the stacking of the
// windows, the focus, their places, WM_TRANSIENT_FOR, _NET_WM_STATE and the
// size hints.
class DesktopModesTest : public DesktopTest {
 protected:
  // The main window shows alone and has the keyboard.
  bool Alone(Window main) {
    return Shown() == std::vector<Window>{main} && Focused() == main;
  }

  // The pointer taken from (x, y) in 10 slow steps of (4, 2) with the
  // button held: the window is at place(k) after step k, as each step is
  // waited for, and stays at the last once the button goes up without a
  // move of its own; the Edit menu it opens afterwards marks when the
  // program has taken all of it.
  void DragInSteps(Window main, int x, int y,
                   const std::function<Box(int)>& place) {
    ASSERT_TRUE(Do(At(x, y) + "mousedown 1"));
    for (int k = 1; k <= 10; ++k) {
      ASSERT_TRUE(Do(At(x + 4 * k, y + 2 * k)));
      if (!Until([&] { return Place(main) == place(k); })) {
        (void)Do("mouseup 1");
        FAIL() << "step " << k << " left the window at " << Place(main)
               << ", not " << place(k);
      }
    }
    ASSERT_TRUE(Do("mouseup 1 key alt+e"));
    ASSERT_TRUE(Until([&] { return Shown().size() == 2; }));
    EXPECT_EQ(Place(main), place(10));
    ASSERT_TRUE(Do("key Escape key Escape"));
    EXPECT_TRUE(Until([&] { return Shown().size() == 1; }));
  }

  // A drag of the caption moves the window along, one of its top-left
  // corner sizes it: both keep the window's corner under the pointer,
  // which the desktop then sees at the same place in the window.
  void DragTheCaptionAndTheCorner() {
    Started started;
    ASSERT_NO_FATAL_FAILURE(StartOnThePlainImage(started));
    const Window main = started.main;
    const Box box = started.box;
    const Frames f;
    ASSERT_NO_FATAL_FAILURE(DragInSteps(
        main, box.x + box.w / 3, box.y + f.edge + f.bar / 2, [&](int k) {
          return Box{box.x + 4 * k, box.y + 2 * k, box.w, box.h};
        }));
    const Box moved = Place(main);
    ASSERT_NO_FATAL_FAILURE(DragInSteps(main, moved.x, moved.y, [&](int k) {
      return Box{moved.x + 4 * k, moved.y + 2 * k, moved.w - 4 * k,
                 moved.h - 2 * k};
    }));
  }

  // Ctrl+O while the about box runs opens nothing: the click that closes
  // the box comes after it, and then the main window stands alone.
  void CommandsWaitForTheAboutBox() {
    Started started;
    ASSERT_NO_FATAL_FAILURE(StartOnThePlainImage(started));
    const Window main = started.main;
    const Box about = OpenAboutBox(main);
    ASSERT_GT(about.w, 400);
    ASSERT_TRUE(Do("key ctrl+o " + At(about.x + 20, about.y + 20) + "click 1"));
    EXPECT_TRUE(Until([&] { return Alone(main); }))
        << Shown().size() << " windows";
  }
};

class DesktopBareTest : public DesktopModesTest {};

TEST_F(DesktopBareTest, ADragFollowsThePointerStepByStep) {
  DragTheCaptionAndTheCorner();
}

TEST_F(DesktopBareTest, CommandsOfAWindowWaitWhileTheAboutBoxRuns) {
  CommandsWaitForTheAboutBox();
}

class DesktopUnderOpenboxTest : public DesktopModesTest {
 protected:
  static void SetUpTestSuite() {
    DesktopTest::SetUpTestSuite();
    if (!server_ || !twtest::HaveTool("openbox")) return;
    // Its settings are the system's: a home of its own has none.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
      if (std::string(*e).rfind("HOME=", 0) != 0) env.push_back(*e);
    env.push_back("HOME=" + server_->Folder());
    std::vector<char*> envp;
    for (std::string& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string name = "openbox", option = "--sm-disable";
    char* argv[] = {name.data(), option.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp(&wm_, "openbox", &actions, nullptr, argv, envp.data()) !=
        0)
      wm_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // It owns the screen's manager selection before it has started: a
    // window mapped meanwhile is never shown, however long one waits (a
    // busy machine makes that moment long). It runs once it shows one.
    Display* d = XOpenDisplay(nullptr);
    bool running =
        d && Until([&] {
          return XGetSelectionOwner(d, XInternAtom(d, "WM_S0", False)) != 0;
        });
    if (running) {
      const Window probe =
          XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
      int polls = 0;
      running = Until([&] {
        if (polls++ % 25 == 0) XMapWindow(d, probe);  // asked again
        XWindowAttributes a;
        return XGetWindowAttributes(d, probe, &a) && a.map_state == IsViewable;
      });
      XDestroyWindow(d, probe);
    }
    if (d) XCloseDisplay(d);
    if (!running && wm_ > 0) {
      kill(wm_, SIGTERM);
      int status = 0;
      waitpid(wm_, &status, 0);
      wm_ = -1;
    }
  }
  static void TearDownTestSuite() {
    if (wm_ > 0) {
      kill(wm_, SIGTERM);
      int status = 0;
      waitpid(wm_, &status, 0);
    }
    wm_ = -1;
    DesktopTest::TearDownTestSuite();
  }
  void SetUp() override {
    TW_REQUIRE_TOOL("openbox");
    TW_REQUIRE_TOOL("wmctrl");
    DesktopTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (wm_ <= 0) TW_SKIP_OR_FAIL_IN_CI("openbox did not start");
    XSelectInput(display_, DefaultRootWindow(display_), PropertyChangeMask);
  }

  // What the window manager answers, as the X server tells us: it writes
  // the root's stacking list after each restack, and a window whose
  // events we ask for learns each place and size it is given or kept at.
  // Mark() forgets what came so far; Rewrote(name) and Configured(w) tell
  // whether that has come since.
  void Mark() {
    Drain();
    rewritten_.clear();
    configured_.clear();
  }
  bool Rewrote(const char* name) {
    Drain();
    return rewritten_.count(XInternAtom(display_, name, False)) != 0;
  }
  bool Configured(Window w) {
    Drain();
    return configured_.count(w) != 0;
  }
  void Drain() {
    XSync(display_, 0);
    while (XPending(display_)) {
      XEvent e;
      XNextEvent(display_, &e);
      if (e.type == PropertyNotify) rewritten_.insert(e.xproperty.atom);
      if (e.type == ConfigureNotify) configured_.insert(e.xconfigure.window);
    }
  }

  // Ours among the root's children, bottom to top: the client in each
  // window manager's frame, and the popups it does not manage.
  std::vector<Window> Shown() override {
    XSync(display_, 0);
    std::vector<Window> out;
    for (Window child : Children(DefaultRootWindow(display_))) {
      if (!Viewable(child)) continue;
      const Window w = OverrideRedirect(child) ? child : ClientIn(child);
      if (w && Viewable(w) && Ours(w)) out.push_back(w);
    }
    return out;
  }
  std::vector<Window> Children(Window w) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    std::vector<Window> out;
    if (XQueryTree(display_, w, &root, &parent, &children, &count))
      out.assign(children, children + count);
    if (children) XFree(children);
    return out;
  }
  bool Viewable(Window w) {
    XWindowAttributes a;
    return XGetWindowAttributes(display_, w, &a) && a.map_state == IsViewable;
  }
  bool OverrideRedirect(Window w) {
    XWindowAttributes a;
    return XGetWindowAttributes(display_, w, &a) && a.override_redirect;
  }
  // The client window in a frame: the one with WM_STATE.
  Window ClientIn(Window frame) {
    if (!Property(frame, "WM_STATE").empty()) return frame;
    for (Window c : Children(frame))
      if (const Window w = ClientIn(c)) return w;
    return 0;
  }
  bool Ours(Window w) {
    XClassHint hint{};
    if (!XGetClassHint(display_, w, &hint)) return false;
    const bool ours =
        hint.res_class && std::string(hint.res_class) == "tintwell";
    if (hint.res_name) XFree(hint.res_name);
    if (hint.res_class) XFree(hint.res_class);
    return ours;
  }
  // A property's 32-bit items.
  std::vector<unsigned long> Property(Window w, const char* name) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> out;
    if (XGetWindowProperty(display_, w, XInternAtom(display_, name, False), 0,
                           1024, False, AnyPropertyType, &type, &format, &count,
                           &after, &data) == Success &&
        data && format == 32) {
      const auto* items = reinterpret_cast<const unsigned long*>(data);
      out.assign(items, items + count);
    }
    if (data) XFree(data);
    return out;
  }
  std::set<std::string> NetWmState(Window w) {
    std::set<std::string> out;
    for (unsigned long a : Property(w, "_NET_WM_STATE"))
      if (char* name = XGetAtomName(display_, Atom(a))) {
        out.insert(name);
        XFree(name);
      }
    return out;
  }
  bool Maximized(Window w) {
    const std::set<std::string> s = NetWmState(w);
    return s.count("_NET_WM_STATE_MAXIMIZED_VERT") &&
           s.count("_NET_WM_STATE_MAXIMIZED_HORZ");
  }
  Window TransientFor(Window w) {
    Window owner = 0;
    return XGetTransientForHint(display_, w, &owner) ? owner : 0;
  }
  bool Managed(Window w) {
    for (unsigned long c :
         Property(DefaultRootWindow(display_), "_NET_CLIENT_LIST"))
      if (Window(c) == w) return true;
    return false;
  }
  bool Iconic(Window w) {
    const std::vector<unsigned long> state = Property(w, "WM_STATE");
    return !state.empty() && state[0] == IconicState;
  }
  static std::string Id(Window w) { return std::to_string(w); }
  // The window that shows a new top-level window of ours: the one shown
  // above all the others, once there are `count`.
  Window Top(size_t count) {
    Window top = 0;
    EXPECT_TRUE(Until([&] {
      const auto shown = Shown();
      top = shown.size() == count ? shown.back() : 0;
      return top != 0;
    })) << Shown().size()
        << " windows";
    return top;
  }
  // A dialog opened by keys, once it shows over the main window with the
  // keyboard.
  Window OpenDialog(const std::string& keys) {
    EXPECT_TRUE(Do("key " + keys));
    const Window dialog = Top(2);
    EXPECT_TRUE(dialog && Until([&] { return Focused() == dialog; }));
    return dialog;
  }
  // The screen's size.
  Box Screen() {
    return Box{0, 0, DisplayWidth(display_, DefaultScreen(display_)),
               DisplayHeight(display_, DefaultScreen(display_))};
  }

  static inline pid_t wm_ = -1;
  std::set<Atom> rewritten_;
  std::set<Window> configured_;
};

TEST_F(DesktopUnderOpenboxTest, ADragFollowsThePointerStepByStep) {
  DragTheCaptionAndTheCorner();
}

TEST_F(DesktopUnderOpenboxTest, CommandsOfAWindowWaitWhileTheAboutBoxRuns) {
  CommandsWaitForTheAboutBox();
}

// The Error alert belongs to the main window, blocks it and stays above it
// with the keyboard after a click on the main window.
TEST_F(DesktopUnderOpenboxTest, AnAlertStaysAboveTheWindowItBlocks) {
  Started started;
  ASSERT_NO_FATAL_FAILURE(StartOnThePlainImage(started));
  const Window main = started.main;
  const Box box = started.box;
  const std::string text = folder / "text.dng";
  {
    std::ofstream f(text);
    f << "This is a text file, not an image.\n";
  }
  const Window dialog = OpenDialog("ctrl+o");
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(Do("type '" + text + "'") && Do("key Return"));
  Window alert = 0;
  ASSERT_TRUE(Until([&] {
    const auto shown = Shown();
    alert = shown.size() == 2 && shown[0] == main ? shown[1] : 0;
    return alert && Title(alert) == "Error" && Focused() == alert;
  }));
  EXPECT_EQ(TransientFor(alert), main);
  EXPECT_TRUE(NetWmState(alert).count("_NET_WM_STATE_MODAL"));
  EXPECT_TRUE(NetWmState(alert).count("_NET_WM_STATE_SKIP_TASKBAR"));
  // The window manager raises what was clicked.
  Mark();
  ASSERT_TRUE(Do(At(box.x + 20, box.y + box.h - 20) + "click 1"));
  ASSERT_TRUE(Until([&] { return Rewrote("_NET_CLIENT_LIST_STACKING"); }));
  EXPECT_TRUE(Until([&] {
    return Shown() == std::vector<Window>{main, alert} && Focused() == alert;
  })) << (Shown().size() == 2 && Shown()[1] == main ? "the alert fell under"
                                                    : "");
  ASSERT_TRUE(Do("key Return"));
  EXPECT_TRUE(Until([&] { return Alone(main); }));
}

// The about box's texts, a window the box owns, stay above it after the
// main window is activated from outside or clicked: the window manager
// then raises the box over them, and the program puts them back.
TEST_F(DesktopUnderOpenboxTest, TheAboutBoxKeepsItsTextsAboveIt) {
  Started started;
  ASSERT_NO_FATAL_FAILURE(StartOnThePlainImage(started));
  const Window main = started.main;
  const Box box = started.box;
  ASSERT_TRUE(Do("key alt+h key a"));
  ASSERT_TRUE(Until([&] { return Shown().size() == 3; }));
  const std::vector<Window> shown = Shown();  // the window, the box, its texts
  ASSERT_EQ(shown[0], main);
  ASSERT_GT(Place(shown[1]).w, Place(shown[2]).w);
  for (const std::string& outside :
       {"windowactivate " + Id(main),
        At(box.x + 20, box.y + box.h - 20) + "click 1"}) {
    SCOPED_TRACE(outside);
    Mark();
    ASSERT_TRUE(Do(outside));
    ASSERT_TRUE(Until([&] { return Rewrote("_NET_CLIENT_LIST_STACKING"); }));
    EXPECT_TRUE(Until([&] { return Shown() == shown; }))
        << (Shown().size() == 3 && Shown()[1] == shown[2]
                ? "the texts fell under the box"
                : "");
  }
  const Box about = Place(shown[1]);
  ASSERT_TRUE(Do(At(about.x + 20, about.y + 20) + "click 1"));
  EXPECT_TRUE(Until([&] { return Alone(main); }));
}

// Dialogs and the about box are the window manager's windows, owned by the
// main window and without task-bar buttons of their own; menus stay popups
// it does not see.
TEST_F(DesktopUnderOpenboxTest,
       DialogsAreManagedWindowsOfTheirOwnerMenusArePopups) {
  Started started;
  ASSERT_NO_FATAL_FAILURE(StartOnThePlainImage(started));
  const Window main = started.main;
  struct Case {
    const char* what;
    const char* open;
    bool managed;
  };
  for (const Case& c : {Case{"the Open dialog", "key ctrl+o", true},
                        Case{"the about box", "key alt+h key a", true},
                        Case{"the Edit menu", "key alt+e", false}}) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Do(c.open));
    // The about box shows its texts in a window of its own over it.
    const size_t count = std::string(c.what) == "the about box" ? 3 : 2;
    ASSERT_TRUE(Until([&] { return Shown().size() == count; }));
    const Window w = Shown()[1];
    EXPECT_EQ(Managed(w), c.managed);
    EXPECT_EQ(OverrideRedirect(w), !c.managed);
    if (c.managed) {
      EXPECT_EQ(TransientFor(w), main);
      EXPECT_TRUE(NetWmState(w).count("_NET_WM_STATE_MODAL"));
      EXPECT_EQ(TransientFor(Shown().back()), count == 3 ? w : main);
      for (Window owned : {w, Shown().back()})
        EXPECT_TRUE(NetWmState(owned).count("_NET_WM_STATE_SKIP_TASKBAR"));
      EXPECT_FALSE(NetWmState(main).count("_NET_WM_STATE_SKIP_TASKBAR"));
    }
    const Box b = Place(w);
    ASSERT_TRUE(count == 3 ? Do(At(b.x + 20, b.y + 20) + "click 1")
                           : Do("key Escape key Escape"));
    ASSERT_TRUE(Until([&] { return Alone(main); }));
  }
}

// A name half typed in the Save dialog goes on where it was after another
// program had the keyboard, and the recipe is saved under it.
TEST_F(DesktopUnderOpenboxTest,
       AFileDialogKeepsTheKeyboardAfterAnotherProgram) {
  // The other program: a window of the test's own, managed too.
  const Window other = XCreateSimpleWindow(
      display_, DefaultRootWindow(display_), 1500, 800, 200, 150, 0, 0, 0);
  XStoreName(display_, other, "Other program");
  XMapWindow(display_, other);
  ASSERT_TRUE(Until([&] { return Viewable(other); }));
  Started started;
  ASSERT_NO_FATAL_FAILURE(StartOnThePlainImage(started));
  const Window main = started.main;
  const Window dialog = OpenDialog("ctrl+shift+s");
  ASSERT_TRUE(dialog);
  const std::string typed = folder / "abc";
  ASSERT_TRUE(Do("type '" + typed + "'"));
  ASSERT_TRUE(Do("windowactivate " + Id(other)));
  ASSERT_TRUE(Until([&] { return Focused() == other; }));
  // Back through the main window, as a task bar does: the dialog takes it.
  ASSERT_TRUE(Do("windowactivate " + Id(main)));
  ASSERT_TRUE(Until([&] { return Focused() == dialog; }));
  ASSERT_TRUE(Do("type def") && Do("key Return"));
  EXPECT_TRUE(Until([&] {
    return std::filesystem::exists(typed + "def.dcpr") &&
           Shown() == std::vector<Window>{main};
  }));
  EXPECT_FALSE(std::filesystem::exists(typed + ".dcpr"));
  XDestroyWindow(display_, other);
}

// The window manager sizes, maximises and shows the window full screen and
// takes each back; the window is drawn for the size it has each time (its
// close button in the top-right corner).
TEST_F(DesktopUnderOpenboxTest,
       TheWindowManagerSizesMaximisesAndRestoresTheWindow) {
  Started started;
  ASSERT_NO_FATAL_FAILURE(StartOnThePlainImage(started));
  const Window main = started.main;
  const Box box = started.box;
  XSizeHints hints{};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(display_, main, &hints, &supplied));
  EXPECT_FALSE(hints.flags & PMaxSize) << "a size of its own";
  EXPECT_TRUE(hints.flags & PMinSize);
  EXPECT_LT(hints.min_width, 1100);
  EXPECT_LT(hints.min_height, 750);

  const Frames f;
  // A maximised window shows without its frame's edge.
  const auto closeButton = [&](const Box& b, bool maximised) {
    const int edge = maximised ? 0 : f.edge;
    return Box{b.x + b.w - edge - f.bar, b.y + edge, f.bar, f.bar};
  };
  const Shot close = Steady(closeButton(box, false));
  const std::string id = Id(main);
  const Box sized{box.x, box.y, 1100, 750};
  struct Step {
    const char* what;
    std::string request;
    Box place;
    bool maximised;
  };
  for (const Step& step :
       {Step{"sized", "-e 0,-1,-1,1100,750", sized, false},
        Step{"maximised", "-b add,maximized_vert,maximized_horz", Screen(),
             true},
        Step{"restored", "-b remove,maximized_vert,maximized_horz", sized,
             false},
        Step{"full screen", "-b add,fullscreen", Screen(), false},
        Step{"back from full screen", "-b remove,fullscreen", sized, false}}) {
    SCOPED_TRACE(step.what);
    ASSERT_TRUE(
        std::system(("wmctrl -i -r " + id + " " + step.request).c_str()) == 0);
    EXPECT_TRUE(Until([&] { return Place(main) == step.place; }))
        << Place(main);
    EXPECT_TRUE(Shows(closeButton(step.place, step.maximised), close));
    EXPECT_EQ(Maximized(main), step.maximised);
  }
}

// Maximised by its own caption, the window manager knows it maximised: a
// move and a size from outside leave a click on the drawn File title
// opening the File menu beneath it.
TEST_F(DesktopUnderOpenboxTest,
       AWindowMaximisedByItsCaptionTakesClicksWhereItIsDrawn) {
  Started started;
  ASSERT_NO_FATAL_FAILURE(StartOnThePlainImage(started));
  const Window main = started.main;
  const Box box = started.box;
  const Frames f;
  ASSERT_TRUE(Do(At(box.x + box.w / 3, box.y + f.edge + f.bar / 2) +
                 "click --repeat 2 1"));
  ASSERT_TRUE(Until([&] { return Place(main) == Screen(); })) << Place(main);
  EXPECT_TRUE(Until([&] { return Maximized(main); }));
  // The window manager answers the size, given or not, with the place the
  // window has; that answer comes after the move's.
  XSelectInput(display_, main, StructureNotifyMask);
  Mark();
  ASSERT_TRUE(
      std::system(
          ("wmctrl -i -r " + Id(main) + " -e 0,300,200,-1,-1").c_str()) == 0);
  ASSERT_TRUE(Do("windowsize " + Id(main) + " 1000 700"));
  ASSERT_TRUE(Until([&] { return Configured(main); }));
  const Box now = Place(main);
  // Where the File title is drawn: a maximised window shows without its
  // frame's edge.
  const Window menu = OpenFileMenu(now, Maximized(main) ? 0 : f.edge);
  ASSERT_TRUE(menu);
  EXPECT_TRUE(OverrideRedirect(menu));
  ASSERT_TRUE(Do("key Escape key Escape"));
  EXPECT_TRUE(Until([&] { return Shown().size() == 1; }));
}

// The window manager's close (its close button, Alt+F4) while the Open
// dialog runs over a changed recipe brings the dialog forward and closes
// nothing; once the dialog is gone the close asks to save.
TEST_F(DesktopUnderOpenboxTest,
       ACloseFromOutsideWhileADialogRunsGoesToTheDialog) {
  Started started;
  ASSERT_NO_FATAL_FAILURE(StartOnThePlainImage(started));
  const Window main = started.main;
  // A point on the tone curve changes the recipe.
  CurvePoint added;
  ASSERT_NO_FATAL_FAILURE(
      AddACurvePoint(started.box, started.curveFromRight, added));

  const Window dialog = OpenDialog("ctrl+o");
  ASSERT_TRUE(dialog);
  const std::string close = "wmctrl -i -c " + Id(main);
  // The program brings the dialog forward: the window manager raises it.
  Mark();
  ASSERT_TRUE(std::system(close.c_str()) == 0);
  ASSERT_TRUE(Until([&] { return Rewrote("_NET_CLIENT_LIST_STACKING"); }));
  EXPECT_TRUE(Until([&] {
    return Shown() == std::vector<Window>{main, dialog} && Focused() == dialog;
  })) << Shown().size()
      << " windows";
  ASSERT_TRUE(Do("key Escape"));
  ASSERT_TRUE(Until([&] { return Alone(main); }));
  ASSERT_TRUE(std::system(close.c_str()) == 0);
  const Window prompt = Top(2);
  ASSERT_TRUE(prompt);
  EXPECT_EQ(Title(prompt), "Unsaved Profile Recipe");
  ASSERT_TRUE(Do("key Escape"));  // Cancel: the program goes on
  EXPECT_TRUE(Until([&] { return Alone(main); }));
}

// Iconified from outside while the Open dialog shows, the main window takes
// the dialog along; activated again both come back, the dialog above with
// the keyboard (Escape reaches it).
TEST_F(DesktopUnderOpenboxTest, AnIconifyFromOutsideTakesTheDialogAlong) {
  Started started;
  ASSERT_NO_FATAL_FAILURE(StartOnThePlainImage(started));
  const Window main = started.main;
  const Window dialog = OpenDialog("ctrl+o");
  ASSERT_TRUE(dialog);
  ASSERT_TRUE(Do("windowminimize " + Id(main)));
  EXPECT_TRUE(Until([&] {
    return Shown().empty() && Iconic(main) && Iconic(dialog);
  })) << Shown().size()
      << " windows";
  ASSERT_TRUE(Do("windowactivate " + Id(main)));
  EXPECT_TRUE(Until([&] {
    return Shown() == std::vector<Window>{main, dialog} && Focused() == dialog;
  })) << Shown().size()
      << " windows";
  ASSERT_TRUE(Do("key Escape"));
  EXPECT_TRUE(Until([&] { return Alone(main); }));
}

}  // namespace desktop_test

namespace desktop_test {

// The program as the display changes under it, on X.Org with the dummy
// driver and no window manager: one 1600 x 900 monitor (DUMMY0) at the
// start; xrandr plugs a 1280 x 1024 one (DUMMY1) in on its right, unplugs
// it and changes modes.
class DesktopOnChangingMonitorsTest : public DesktopTest {
 protected:
  static void SetUpTestSuite() {
    image_fixture::ImageAppTest::SetUpTestSuite();
    std::string why;
    server_ = twtest::DummyXorgServer::Start(&why, "1600x900").release();
    if (!server_) why_ = why;
    // The second output has no modes of its own.
    if (server_ && twtest::HaveTool("xrandr"))
      (void)Xrandr("--addmode DUMMY1 1280x1024");
  }
  void SetUp() override {
    TW_REQUIRE_TOOL("xrandr");
    DesktopTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(Xrandr(
        "--output DUMMY1 --off --output DUMMY0 --mode 1600x900 --pos 0x0"));
  }

  static bool Xrandr(const std::string& args) {
    return std::system(("xrandr " + args).c_str()) == 0;
  }
  // The window's place once it has stopped changing.
  Box Resting(Window w) {
    Box now;
    EXPECT_TRUE(Until([&] {
      const Box a = Place(w);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      now = Place(w);
      return a == now;
    }));
    return now;
  }
  // The File menu opens from a click where the window's title is drawn,
  // and closes again.
  void FileMenuOpensAt(const Box& window) {
    ASSERT_TRUE(OpenFileMenu(window, Frames().edge));
    ASSERT_TRUE(Do("key Escape key Escape"));
    ASSERT_TRUE(Until([&] { return Shown().size() == 1; }));
  }
};

// Dragged onto a monitor plugged in after the start, the window takes
// clicks there and its Open dialog opens over it, on that monitor; once the
// monitor is unplugged the window comes back onto the one that remains,
// and works there.
TEST_F(DesktopOnChangingMonitorsTest,
       AMonitorPluggedInLaterTakesClicksAndTheDialogsOfAWindowOnIt) {
  Started started;
  ASSERT_NO_FATAL_FAILURE(StartOnThePlainImage(started));
  const Window main = started.main;
  const Box box = started.box;
  ASSERT_TRUE(Xrandr("--output DUMMY1 --mode 1280x1024 --right-of DUMMY0"));
  const Box there{1700, 40, box.w, box.h};
  const Frames f;
  const int x = box.x + box.w / 3, y = box.y + f.edge + f.bar / 2;
  ASSERT_TRUE(Do(At(x, y) + "mousedown 1 " +
                 At(x + there.x - box.x, y + there.y - box.y)));
  EXPECT_TRUE(Until([&] { return Place(main) == there; })) << Place(main);
  // The Edit menu marks when the program has taken the release.
  ASSERT_TRUE(Do("mouseup 1 key alt+e"));
  ASSERT_TRUE(Until([&] { return Shown().size() == 2; }));
  ASSERT_TRUE(Do("key Escape key Escape"));
  ASSERT_TRUE(Until([&] { return Shown().size() == 1; }));
  ASSERT_EQ(Place(main), there);
  ASSERT_NO_FATAL_FAILURE(FileMenuOpensAt(there));

  ASSERT_TRUE(Do("key ctrl+o"));
  Window dialog = 0;
  ASSERT_TRUE(Until([&] {
    const auto shown = Shown();
    dialog = shown.size() == 2 ? shown[1] : 0;
    return dialog && Focused() == dialog && Title(dialog) == "Open Raw Image";
  }));
  const Box d = Resting(dialog);
  EXPECT_TRUE(d.x >= 1600 && d.x + d.w <= 2880 && d.y + d.h <= 1024) << d;
  ASSERT_TRUE(Do("key Escape"));
  ASSERT_TRUE(Until([&] { return Shown().size() == 1; }));

  ASSERT_TRUE(Xrandr("--output DUMMY1 --off"));
  Box back;
  EXPECT_TRUE(Until([&] {
    back = Place(main);
    return back.x >= 0 && back.x + back.w <= 1600 && back.y + back.h <= 900;
  })) << back;
  ASSERT_NO_FATAL_FAILURE(FileMenuOpensAt(Resting(main)));
}

// A larger mode, then the window's own maximise: it fills the new screen
// and is drawn whole (its close button in the far corner); a smaller mode
// while it is maximised, and it follows.
TEST_F(DesktopOnChangingMonitorsTest,
       ANewResolutionIsDrawnWholeAndFollowedWhenMaximised) {
  Started started;
  ASSERT_NO_FATAL_FAILURE(StartOnThePlainImage(started));
  const Window main = started.main;
  const Box box = started.box;
  const Frames f;
  // A maximised window shows without its frame's edge.
  const auto closeButton = [&](const Box& b, bool maximised) {
    const int edge = maximised ? 0 : f.edge;
    return Box{b.x + b.w - edge - f.bar, b.y + edge, f.bar, f.bar};
  };
  const Shot close = Steady(closeButton(box, false));
  ASSERT_TRUE(Xrandr("--output DUMMY0 --mode 1920x1200"));
  ASSERT_TRUE(Do(At(box.x + box.w / 3, box.y + f.edge + f.bar / 2) +
                 "click --repeat 2 1"));
  const Box large{0, 0, 1920, 1200};
  EXPECT_TRUE(Until([&] { return Place(main) == large; })) << Place(main);
  EXPECT_TRUE(Shows(closeButton(large, true), close));

  ASSERT_TRUE(Xrandr("--output DUMMY0 --mode 1600x900"));
  const Box small{0, 0, 1600, 900};
  EXPECT_TRUE(Until([&] { return Place(main) == small; })) << Place(main);
  EXPECT_TRUE(Shows(closeButton(small, true), close));
}

}  // namespace desktop_test
