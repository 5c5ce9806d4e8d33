/*
 * Drives the window system from scripted input under a clock the test controls, and reads back
 * windows, menus and pixels. InputScript only records steps; FeedInput hands them on one by one as
 * the input queue empties. RunScript and RunFor pump messages until nothing is left, then jump the
 * clock to the next timer or script wait, while WaitForWork does the same for a loop that waits
 * inside a handler. TestDesk installs its clock, wait policy and dialog responder globally and
 * puts the earlier ones back when it goes. A desk that can make no progress dumps its state and
 * aborts.
 */
#include "platform/ui/testing/desk.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/ui/cursors.h"
#include "platform/ui/menu_bar.h"
#include "platform/ui/message_box.h"
#include "platform/ui/monitors.h"
#include "platform/ui/ole/drag_drop.h"
#include "platform/ui/popup_menu.h"
#include "platform/ui/system_metrics.h"
#include "platform/ui/theme.h"
#include "platform/ui/widgets/button.h"
#include "platform/ui/window_paint.h"
#include "platform/ui/window_system.h"
#include "platform/ui/windows.h"

namespace platform::testing {

using namespace ui_detail;

namespace {

// A pump that dispatches this many messages without going idle is a loop
// that never ends (a WM_PAINT nobody validates, a message reposting itself).
constexpr uint64_t kRunawayMessages = 1000000;

// Keeps printable ASCII and turns every other UTF-16 unit into '?', so a character stored as a
// surrogate pair shows as two. That is enough for messages, but not for comparing text.
std::string Narrow(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) out += (c >= 0x20 && c < 0x7F) ? char(c) : '?';
  return out;
}

std::string HandleText(WindowHandle h) {
  if (!h) return "null";
  return "#" + std::to_string(h.slot) + "." + std::to_string(h.generation);
}

std::string RectText(const Rect& r) {
  std::ostringstream o;
  o << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
  return o.str();
}

// Writes one line per window and recurses into its children, two more spaces per level. A handle
// without a window object is skipped, so a stale one does not break a dump.
void DumpWindow(std::ostringstream& o, WindowHandle h, int depth) {
  const WindowObject* w = PeekWindowObject(h);
  if (!w) return;
  o << std::string(size_t(depth) * 2 + 2, ' ') << HandleText(h) << " class \""
    << (w->cls ? Narrow(w->cls->desc.className) : "") << "\" title \"" << Narrow(w->title)
    << "\" window " << RectText(w->window) << " client " << RectText(w->client)
    << (w->visible ? " visible" : " hidden") << (w->enabled ? "" : " disabled")
    << (w->minimized ? " minimised" : "") << (w->maximized ? " maximised" : "");
  if (!w->update.IsEmpty()) o << " update " << RectText(w->update.Bounds());
  o << "\n";
  for (WindowHandle c : w->children) DumpWindow(o, c, depth + 1);
}

// The chunk layout PNG asks for: a big-endian length, the type, the data, and a big-endian CRC.
// The length counts the data alone while the CRC covers type and data, so an empty chunk still
// takes 12 bytes.
void AddChunk(std::string& png, const char* type, const std::string& data) {
  const uint32_t n = uint32_t(data.size());
  const unsigned char len[4] = {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
  png.append(reinterpret_cast<const char*>(len), 4);
  std::string body(type, 4);
  body += data;
  png += body;
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()));
  const unsigned char c[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8),
                              uint8_t(crc)};
  png.append(reinterpret_cast<const char*>(c), 4);
}

}  // namespace

// ---- Script ----

InputScript& InputScript::MoveTo(int32_t x, int32_t y) {
  // Builders such as this one just append a step. Nothing reaches the window system until
  // FeedInput takes the step from the desk's queue.
  Step s;
  s.kind = Step::Kind::kMove;
  s.pt = Point{x, y};
  steps.push_back(std::move(s));
  return *this;
}

// A button step carries no position, so the press lands wherever earlier moves left the pointer.
InputScript& InputScript::Press(MouseButton button) {
  Step s;
  s.kind = Step::Kind::kButton;
  s.button = button;
  s.down = true;
  steps.push_back(std::move(s));
  return *this;
}

InputScript& InputScript::Release(MouseButton button) {
  Step s;
  s.kind = Step::Kind::kButton;
  s.button = button;
  s.down = false;
  steps.push_back(std::move(s));
  return *this;
}

InputScript& InputScript::Click(MouseButton button) { return Press(button).Release(button); }

InputScript& InputScript::ClickAt(int32_t x, int32_t y, MouseButton button) {
  return MoveTo(x, y).Click(button);
}

// No wait step lies between the clicks, so the script itself lets no clock time pass between them.
InputScript& InputScript::DoubleClick(MouseButton button) { return Click(button).Click(button); }

namespace {

// Without a point the middle of the client area is used: 101 x 21 gives (50, 10). The conversion
// to screen coordinates happens while the script is being built, so a window that moves during
// play is not followed.
Point ScreenPointOf(WindowHandle control, std::optional<Point> at) {
  Point p{};
  if (at) {
    p = *at;
  } else {
    Rect r;
    GetClientRect(control, &r);
    p = Point{int32_t(r.Width()) / 2, int32_t(r.Height()) / 2};
  }
  ClientToScreen(control, &p);
  return p;
}

}  // namespace

InputScript& InputScript::ClickOn(WindowHandle control, std::optional<Point> at,
                                  MouseButton button) {
  const Point p = ScreenPointOf(control, at);
  return ClickAt(p.x, p.y, button);
}

InputScript& InputScript::DoubleClickOn(WindowHandle control, std::optional<Point> at) {
  const Point p = ScreenPointOf(control, at);
  return MoveTo(p.x, p.y).DoubleClick();
}

// Both points are in the control's client coordinates. The drag is a single jump from one to the
// other with the button held, without moves in between.
InputScript& InputScript::DragOn(WindowHandle control, Point from, Point to) {
  const Point a = ScreenPointOf(control, from), b = ScreenPointOf(control, to);
  return MoveTo(a.x, a.y).Press().MoveTo(b.x, b.y).Release();
}

InputScript& InputScript::Wheel(int32_t delta) {
  Step s;
  s.kind = Step::Kind::kWheel;
  s.value = delta;
  steps.push_back(std::move(s));
  return *this;
}

InputScript& InputScript::KeyDown(uint8_t vk) {
  Step s;
  s.kind = Step::Kind::kKey;
  s.value = vk;
  s.down = true;
  steps.push_back(std::move(s));
  return *this;
}

InputScript& InputScript::KeyUp(uint8_t vk) {
  Step s;
  s.kind = Step::Kind::kKey;
  s.value = vk;
  s.down = false;
  steps.push_back(std::move(s));
  return *this;
}

InputScript& InputScript::Key(uint8_t vk) { return KeyDown(vk).KeyUp(vk); }

// Keys go down in the given order and come up in reverse, so a modifier listed first encloses the
// rest: Ctrl, S gives Ctrl down, S down, S up, Ctrl up.
InputScript& InputScript::Chord(std::initializer_list<uint8_t> keys) {
  for (uint8_t k : keys) KeyDown(k);
  for (auto it = std::rbegin(keys); it != std::rend(keys); ++it) KeyUp(*it);
  return *this;
}

InputScript& InputScript::Text(std::u16string_view text) {
  for (char16_t ch : text) {
    uint8_t vk = 0;
    bool shift = false;
    // A character with a key is typed as keystrokes, with Shift pressed and released around that
    // one character; "AB" therefore presses Shift twice. A character without a key becomes a step
    // that injects it directly.
    if (KeyFromChar(ch, &vk, &shift)) {
      if (shift) KeyDown(kVkShift);
      Key(vk);
      if (shift) KeyUp(kVkShift);
      continue;
    }
    Step s;
    s.kind = Step::Kind::kChar;
    s.value = ch;
    steps.push_back(std::move(s));
  }
  return *this;
}

InputScript& InputScript::Wait(uint32_t milliseconds) {
  Step s;
  s.kind = Step::Kind::kWait;
  // Only the length is stored. The wait begins when FeedInput first finds this step at the front,
  // not when it is recorded.
  s.value = int32_t(milliseconds);
  steps.push_back(std::move(s));
  return *this;
}

InputScript& InputScript::Check(std::function<void()> check, std::string label) {
  Step s;
  s.kind = Step::Kind::kCheck;
  s.check = std::move(check);
  s.label = std::move(label);
  steps.push_back(std::move(s));
  return *this;
}

std::string InputScript::Step::Describe() const {
  // Indexed by the button's numeric value, so the names have to keep the order of the MouseButton
  // enumerators.
  static const char* kButtons[] = {"left", "right", "middle", "x1", "x2"};
  std::ostringstream o;
  switch (kind) {
    case Kind::kMove:
      o << "move to (" << pt.x << "," << pt.y << ")";
      break;
    case Kind::kButton:
      o << (down ? "press " : "release ") << kButtons[int(button)];
      break;
    case Kind::kWheel:
      o << "wheel " << value;
      break;
    case Kind::kKey:
      o << "key " << (down ? "down 0x" : "up 0x") << std::hex << value;
      break;
    case Kind::kChar:
      o << "character U+" << std::hex << value;
      break;
    case Kind::kWait:
      o << "wait " << value << " ms";
      break;
    case Kind::kCheck:
      o << "check " << label;
      break;
  }
  return o.str();
}

// ---- Desk ----

TestDesk::TestDesk() {
  // Leftover windows are reported before the reset below wipes them out.
  if (System().liveWindows > 0) ADD_FAILURE() << "windows of an earlier test were still alive";
  ResetWindowSystem();
  SetMonitors({});
  // The previous clock, policy and responder are kept so that the destructor can put them back.
  oldSource_ = SetTickSource(&clock_);
  oldPolicy_ = SetMessageWaitPolicy(this);
  oldResponder_ = SetDialogResponder(&dialogs_);
  // The beep count is read as a baseline, and Beeps() returns the difference.
  beepsAtStart_ = MessageBeepCount();
  ClaimUiThread();
}

TestDesk::~TestDesk() {
  SetDialogResponder(oldResponder_);
  // Dialog problems, surviving windows and running timers are all collected before
  // ResetWindowSystem, which would remove the evidence.
  for (const std::string& problem : dialogs_.Problems()) ADD_FAILURE() << problem;
  WindowSystem& s = System();
  if (s.liveWindows > 0) {
    std::string names;
    for (WindowHandle h : s.topLevel)
      if (const WindowObject* w = PeekWindowObject(h)) names += " \"" + Narrow(w->title) + "\"";
    ADD_FAILURE() << s.liveWindows << " window(s) left alive:" << names;
  }
  if (!s.timers.empty()) ADD_FAILURE() << s.timers.size() << " timer(s) left running";
  ResetWindowSystem();
  SetMonitors({});
  ResetSysColors();  // a theme a test changed goes with its desk
  // The globals hold pointers to this desk and its clock, so they must be replaced before the
  // members die. They go last so that the resets above still run under the desk's own clock.
  SetMessageWaitPolicy(oldPolicy_);
  SetTickSource(oldSource_);
}

void TestDesk::Play(InputScript script) {
  for (auto& step : script.steps) script_.steps.push_back(std::move(step));
}

void TestDesk::PlayNext(InputScript script) {
  // Steps are pushed to the front from last to first, which keeps their order: playing a, b next
  // ahead of a queued c gives a, b, c. A running check uses this to act before the rest of the
  // script.
  for (auto it = script.steps.rbegin(); it != script.steps.rend(); ++it)
    script_.steps.push_front(std::move(*it));
}

uint32_t TestDesk::DropFiles(const std::vector<std::u16string>& paths, Point screen) {
  // RunScript appends the move and plays the whole queue, so steps still waiting from an earlier
  // Play run before the drop.
  RunScript(InputScript().MoveTo(screen.x, screen.y));
  const uint32_t effect = DropFilesAt(paths, screen, DragKeyState());
  PumpUntilIdle();
  return effect;
}

bool TestDesk::ChooseMenu(WindowHandle window, std::u16string_view path) {
  // Just the first slash splits the path: "File/Open" clicks the title "File" and then the item
  // "Open". Without a slash the menu is merely opened. True means that the steps were queued; the
  // test still has to run them.
  const size_t slash = path.find(u'/');
  const std::u16string title(path.substr(0, slash));
  const std::u16string item(slash == std::u16string_view::npos ? u"" : path.substr(slash + 1));
  const MenuHandle bar = GetMenu(window);
  const std::vector<Rect> titles = MenuBarItemRects(window);
  Rect wr;
  if (!bar || !GetWindowRect(window, &wr)) return false;
  for (size_t i = 0; i < titles.size(); ++i) {
    if (SplitMenuText(GetMenuStringW(bar, uint32_t(i), kMfByPosition)).label != title) continue;
    InputScript script;
    // The title rectangles are relative to the window, so its screen corner is added to reach the
    // middle of the title.
    script.ClickAt(wr.left + titles[i].left + titles[i].Width() / 2,
                   wr.top + titles[i].top + titles[i].Height() / 2);
    if (!item.empty()) {
      // The popup does not exist until the click on the title has been handled, so finding the
      // item is left to a check that runs then. The lambda outlives this call and therefore holds
      // its own copy of item; the desk it points to must still be alive.
      script.Check(
          [this, item] {
            for (int32_t p = 0;; ++p) {
              const Rect r = ActivePopupMenuItemRect(p);
              // An empty rectangle marks the end of the popup's items and ends the otherwise
              // unbounded loop.
              if (r.IsEmpty()) break;
              if (ActivePopupMenuItemLabel(p) == item) {
                PlayNext(InputScript().ClickAt(r.left + r.Width() / 2, r.top + r.Height() / 2));
                return;
              }
            }
            ADD_FAILURE() << "no menu item \"" << Narrow(item) << "\"";
            // After a failed search the menu is still open, so Escape is sent to leave it and let
            // the script go on.
            PlayNext(InputScript().Key(kVkEscape));
          },
          "choose menu item");
    }
    Play(std::move(script));
    return true;
  }
  return false;
}

namespace {

std::vector<MenuEntry> ReadMenu(MenuHandle menu, int depth) {
  std::vector<MenuEntry> out;
  // Levels 0 to 16 are read and anything deeper comes back empty, which stops the recursion on a
  // menu that contains itself. A negative count is treated as no items.
  const int32_t count = depth > 16 ? 0 : std::max(0, GetMenuItemCount(menu));
  for (int32_t i = 0; i < count; ++i) {
    MenuItemInfo info;
    info.mask = kMiimState | kMiimId | kMiimType | kMiimSubmenu;
    GetMenuItemInfoW(menu, uint32_t(i), true, &info);
    MenuEntry e;
    const MenuTextParts parts = SplitMenuText(info.text);
    e.label = parts.label;
    e.shortcut = parts.shortcut;
    e.id = info.id;
    e.separator = (info.type & kMftSeparator) != 0;
    e.enabled = !(info.state & kMfsGrayed);
    e.checked = (info.state & kMfsChecked) != 0;
    if (IsMenu(info.subMenu)) e.items = ReadMenu(info.subMenu, depth + 1);
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace

// Walks one path part per level, skipping separators. The first entry with a matching label
// decides: if the rest of the path is not below it, a later entry of the same name is not tried.
// The result points into entries and lasts only as long as that vector stays unchanged.
const MenuEntry* FindMenuEntry(const std::vector<MenuEntry>& entries, std::u16string_view path) {
  const size_t slash = path.find(u'/');
  const std::u16string_view head = path.substr(0, slash);
  for (const MenuEntry& e : entries) {
    if (e.separator || e.label != head) continue;
    if (slash == std::u16string_view::npos) return &e;
    return FindMenuEntry(e.items, path.substr(slash + 1));
  }
  return nullptr;
}

std::vector<MenuEntry> TestDesk::ReadMenuBar(WindowHandle window) {
  const MenuHandle bar = GetMenu(window);
  if (!bar) return {};
  // The window gets the chance to update its items before they are read, as it would when a user
  // opens the menu. Its handler may also destroy the menu, hence the second test of bar.
  SendMessageW(window, kWmInitMenu, MenuToParam(bar), 0);
  return IsMenu(bar) ? ReadMenu(bar, 0) : std::vector<MenuEntry>{};
}

void TestDesk::ChangeTheme(std::initializer_list<std::pair<int32_t, ColorRef>> colors) {
  std::vector<int32_t> indices;
  std::vector<ColorRef> values;
  for (const auto& [index, color] : colors) {
    indices.push_back(index);
    values.push_back(color);
  }
  // SetSysColors applies all colours or none. The broadcast below is sent in either case, also for
  // an empty list.
  if (!indices.empty() && !SetSysColors(int32_t(indices.size()), indices.data(), values.data()))
    ADD_FAILURE() << "ChangeTheme: a colour index outside the scheme";
  BroadcastThemeChanged();
}

// The qualified name is needed: unqualified, the call would find this member again and recurse
// without end.
void TestDesk::DeactivateApplication() { platform::DeactivateApplication(); }

bool TestDesk::DispatchOne() {
  Msg m;
  if (!PeekMessageW(&m, WindowHandle{}, 0, 0, kPmRemove)) return false;
  if (++dispatched_ > kRunawayMessages) Fail("a pump dispatched a million messages without rest");
  // A quit message is noted in quit_ and not dispatched. Returning true keeps the pump going, so
  // messages behind it are still handled.
  if (m.message == kWmQuit) {
    quit_ = int32_t(m.wParam);
    return true;
  }
  TranslateMessage(m);
  DispatchMessageW(m);
  return true;
}

void TestDesk::PumpUntilIdle() {
  // The runaway limit applies to one pump, so the count starts afresh here.
  dispatched_ = 0;
  while (DispatchOne()) {
  }
}

// The earlier of the next timer and the script's current wait: a timer due at 500 and a wait until
// 300 give 300. Empty means that passing time alone would bring nothing.
std::optional<MessageTime> TestDesk::NextWake() const {
  std::optional<MessageTime> next = NextTimerDue();
  if (waitUntil_ && (!next || *waitUntil_ < *next)) next = waitUntil_;
  return next;
}

// Jumps from one due time to the next rather than running in real time. From 1000 for 250 ms with
// a 100 ms timer, the clock stops at 1100 and 1200 and finishes at 1250; work due exactly at the
// end is still done.
void TestDesk::RunFor(uint64_t milliseconds) {
  const MessageTime end = Now() + milliseconds;
  const std::optional<MessageTime> outer = runLimit_;
  // WaitForWork reads this limit to know how far a loop inside a handler may move the clock. The
  // outer value is restored at the end because a check may start a run within a run.
  runLimit_ = end;
  for (;;) {
    PumpUntilIdle();
    const std::optional<MessageTime> next = NextWake();
    if (!next || *next > end) break;
    clock_.Set(*next);
  }
  clock_.Set(end);
  PumpUntilIdle();
  runLimit_ = outer;
}

void TestDesk::RunScript(InputScript script, uint64_t limitMilliseconds) {
  Play(std::move(script));
  const MessageTime end = Now() + limitMilliseconds;
  const std::optional<MessageTime> outer = runLimit_;
  runLimit_ = end;
  for (;;) {
    PumpUntilIdle();
    // The run stops as soon as the script is done, so the clock stays where the last step left it
    // and does not go on to the limit.
    if (ScriptDone()) break;
    const std::optional<MessageTime> next = NextWake();
    // With nothing due, or the next due time beyond the limit, the remaining steps can never be
    // reached. Fail aborts, so the dereference below always has a value.
    if (!next || *next > end) Fail("the script cannot go on within its time limit");
    clock_.Set(*next);
  }
  runLimit_ = outer;
}

void TestDesk::FeedInput() {
  WindowSystem& s = System();
  // A new step is taken only while the input queue is empty, so one event is consumed before the
  // next is injected and handlers see them in script order.
  while (!script_.steps.empty() && s.input.empty()) {
    InputScript::Step& step = script_.steps.front();
    using Kind = InputScript::Step::Kind;
    if (step.kind == Kind::kWait) {
      // The due time is set when the wait first reaches the front. Until it passes, the step stays
      // queued and later calls return here, which holds back everything behind it.
      if (!waitUntil_) waitUntil_ = Now() + uint64_t(step.value);
      if (Now() < *waitUntil_) return;
      waitUntil_.reset();
      script_.steps.pop_front();
      continue;
    }
    if (step.kind == Kind::kCheck) {
      {
        std::lock_guard<std::mutex> lock(s.postLock);
        // A check waits until posted messages have been taken from the queue, so that it can see
        // what they did. The lock ends with this block: a check may post a message itself, and
        // taking the same mutex twice on one thread would hang.
        if (!s.posted.empty()) return;
      }
      const std::function<void()> check = std::move(step.check);
      // The step leaves the queue before the check runs. The check may add steps or pump messages,
      // and would otherwise meet its own step again at the front.
      script_.steps.pop_front();
      if (check) check();
      continue;
    }
    // Taken out and removed before the injection, for the same reason: step refers into the queue
    // and is no longer valid after pop_front.
    const InputScript::Step e = std::move(step);
    script_.steps.pop_front();
    switch (e.kind) {
      case Kind::kMove:
        InjectMouseMove(e.pt);
        break;
      case Kind::kButton:
        InjectMouseButton(e.button, e.down);
        break;
      case Kind::kWheel:
        InjectMouseWheel(e.value);
        break;
      case Kind::kKey:
        InjectKey(uint8_t(e.value), e.down);
        break;
      case Kind::kChar:
        InjectCharacter(char16_t(e.value));
        break;
      default:
        break;
    }
  }
}

void TestDesk::WaitForWork(std::optional<MessageTime> deadline) {
  {
    // A check fed just now may have posted, or queued input.
    WindowSystem& s = System();
    std::lock_guard<std::mutex> lock(s.postLock);
    // There is already something to handle, so the clock must not move; the waiting loop can look
    // again.
    if (!s.posted.empty() || s.quit || !s.input.empty()) return;
  }
  std::optional<MessageTime> next = deadline;
  if (waitUntil_ && (!next || *waitUntil_ < *next)) next = waitUntil_;
  // The clock moves only inside RunFor or RunScript, as runLimit_ is empty elsewhere. With a limit
  // of 5000, work due at 5000 is reached, while work due at 5001 fails the test instead of hanging
  // it.
  if (next && runLimit_ && *next <= *runLimit_) {
    clock_.Set(*next);
    return;
  }
  Fail(next ? "GetMessageW would wait past what the test lets the clock run"
            : "GetMessageW waits with nothing pending and nothing to come");
}

void TestDesk::OnEmptyPeekSpin() { Fail("a loop peeked at an empty queue a million times"); }

// Aborts rather than recording a test failure, because returning would put control back into the
// loop that is stuck. The flush is needed since abort does not promise to write out buffered
// output.
void TestDesk::Fail(const std::string& why) const {
  std::fprintf(stderr, "test desk: %s\n%s", why.c_str(), Dump().c_str());
  std::fflush(stderr);
  std::abort();
}

std::string TestDesk::Dump() const {
  WindowSystem& s = System();
  std::ostringstream o;
  o << "time " << Now() << " ms\n";
  o << "windows (active " << HandleText(s.active) << ", focus " << HandleText(s.focus)
    << ", capture " << HandleText(s.capture) << "):\n";
  for (WindowHandle h : s.topLevel) DumpWindow(o, h, 0);
  // The counts and lists below come from this one snapshot, so they agree with one another.
  const QueueSnapshot q = SnapshotQueue();
  o << "queue: " << q.posted.size() << " posted, " << q.inputEvents << " input event(s)"
    << (q.quitPending ? ", quit pending" : "") << "\n";
  for (const Msg& m : q.posted)
    o << "  post 0x" << std::hex << m.message << std::dec << " to " << HandleText(m.hwnd) << "\n";
  o << "timers:\n";
  for (const auto& t : q.timers)
    o << "  " << HandleText(t.window) << " id " << t.id << " every " << t.interval << " ms, due "
      << t.due << (t.procedure ? " (procedure)" : "") << "\n";
  o << "script: " << script_.steps.size() << " step(s) left\n";
  for (const auto& step : script_.steps) o << "  " << step.Describe() << "\n";
  return o.str();
}

std::vector<WindowHandle> TestDesk::Windows() const { return System().topLevel; }

// Reads the title from the window object without sending a message, unlike Text. A window that is
// gone gives an empty string.
std::u16string TestDesk::Title(WindowHandle window) const {
  const WindowObject* w = PeekWindowObject(window);
  return w ? w->title : std::u16string();
}

std::u16string TestDesk::ClassName(WindowHandle window) const {
  const WindowObject* w = PeekWindowObject(window);
  return w && w->cls ? std::u16string(w->cls->desc.className) : std::u16string();
}

std::u16string TestDesk::Text(WindowHandle window) const {
  const auto length = size_t(std::max<LResult>(0, SendMessageW(window, kWmGetTextLength, 0, 0)));
  // One unit more than the reported length leaves room for the terminator. For "abc" the buffer
  // holds 4 and the text is cut back to 3, or to fewer if the window copied less; negative answers
  // count as zero.
  std::u16string text(length + 1, u'\0');
  const auto got = size_t(std::max<LResult>(
      0, SendMessageW(window, kWmGetText, WParam(text.size()), LParam(text.data()))));
  text.resize(std::min(got, length));
  return text;
}

int32_t TestDesk::CheckState(WindowHandle button) const {
  return int32_t(SendMessageW(button, kBmGetCheck, 0, 0));
}

std::pair<uint32_t, uint32_t> TestDesk::Selection(WindowHandle edit) const {
  uint32_t from = 0, to = 0;
  // The ends come back through the pointers at full 32 bits, and stay 0 if the window does not
  // fill them in.
  SendMessageW(edit, kEmGetSel, WParam(&from), LParam(&to));
  return {from, to};
}

uint64_t TestDesk::Beeps() const { return MessageBeepCount() - beepsAtStart_; }

WindowHandle TestDesk::Focus() const { return System().focus; }
WindowHandle TestDesk::Capture() const { return System().capture; }
WindowHandle TestDesk::Active() const { return System().active; }

uint32_t TestDesk::CursorId() const {
  CursorDetails d;
  return GetCursorDetails(System().cursor, &d) ? d.id : 0;
}

uint32_t TestDesk::Pixel(WindowHandle window, int32_t x, int32_t y) const {
  const WindowObject* w = PeekWindowObject(window);
  const WindowObject* root = w ? PeekWindowObject(RootOf(window)) : nullptr;
  // Pixels are read from the root window's framebuffer, so a child's client point is moved by its
  // offset: (2,3) at offset (8,31) is read at (10,34). The all-ones result cannot be mistaken for
  // a colour, as real ones are cut to 24 bits. Nothing is repainted here, so pending paint
  // messages must be pumped first.
  if (!root || !root->framebuffer) return 0xFFFFFFFF;
  const Point o = ClientOffsetInRoot(*w);
  const int32_t fx = o.x + x, fy = o.y + y;
  if (!root->framebuffer->Bounds().Contains(fx, fy)) return 0xFFFFFFFF;
  return root->framebuffer->GetColor(fx, fy) & 0xFFFFFF;
}

uint32_t TestDesk::WindowPixel(WindowHandle window, int32_t x, int32_t y) const {
  const WindowObject* w = PeekWindowObject(window);
  const WindowObject* root = w ? PeekWindowObject(RootOf(window)) : nullptr;
  if (!root || !root->framebuffer) return 0xFFFFFFFF;
  // Measured from the window's outer corner instead of its client area, which makes borders and
  // caption readable as well.
  const Point o = WindowOffsetInRoot(*w);
  const int32_t fx = o.x + x, fy = o.y + y;
  if (!root->framebuffer->Bounds().Contains(fx, fy)) return 0xFFFFFFFF;
  return root->framebuffer->GetColor(fx, fy) & 0xFFFFFF;
}

std::shared_ptr<Surface> TestDesk::ComposedScreen() const {
  const Rect vs = VirtualScreen();
  auto screen = Surface::Create(int32_t(vs.Width()), int32_t(vs.Height()), 32, 4, false, {});
  if (!screen) return nullptr;
  // The desktop's own pixels come from the screen DCs' store when there is
  // one; else the background colour.
  WindowSystem& s = System();
  // A desktop whose size no longer matches the virtual screen is treated like a missing one.
  if (!s.desktop || s.desktop->Width() != screen->Width() ||
      s.desktop->Height() != screen->Height()) {
    const DcHandle dc = GetDC(WindowHandle{});  // makes the desktop
    ReleaseDC(WindowHandle{}, dc);
  }
  ComposeScreen(*screen);
  return screen;
}

uint32_t TestDesk::ScreenPixel(int32_t x, int32_t y) const {
  // The whole screen is composed anew at every call, so a test that reads many pixels does better
  // to keep one ComposedScreen.
  const auto screen = ComposedScreen();
  const Rect vs = VirtualScreen();
  if (!screen || !vs.Contains(x, y)) return 0xFFFFFFFF;
  // The composed surface starts at 0 while the virtual screen need not: with its left edge at
  // -1920, x = -1900 is column 20.
  return screen->GetColor(x - vs.left, y - vs.top) & 0xFFFFFF;
}

bool TestDesk::WriteScreenPng(const std::string& path) const {
  const auto screen = ComposedScreen();
  return screen && WritePng(*screen, path);
}

bool WritePng(const Surface& surface, const std::string& path) {
  // The loop below reads four bytes per pixel, so other depths are refused. Alpha is dropped and
  // three bytes per pixel are written.
  if (surface.BitsPerPixel() != 32) return false;
  const int32_t w = surface.Width(), h = surface.Height();
  // Each row read in place and written through one pointer: a call and an
  // append per byte made screenshots slow in the sanitized test build.
  std::string raw(size_t(h) * (size_t(w) * 3 + 1), '\0');
  // The buffer holds exactly one filter byte and three colour bytes per pixel for each row, 5761
  // bytes at a width of 1920. The loops must write neither more nor less.
  char* out = raw.data();
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = surface.Row(y);
    *out++ = '\0';  // no filter
    for (int32_t x = 0; x < w; ++x) {
      uint32_t p;  // the word GetColor reads
      std::memcpy(&p, row + size_t(x) * 4, 4);
      *out++ = char((p >> 16) & 0xFF);
      *out++ = char((p >> 8) & 0xFF);
      *out++ = char(p & 0xFF);
    }
  }
  // The bound is the worst case; compress2 replaces size with the length really used, and packed
  // is cut to it afterwards.
  uLongf size = compressBound(uLong(raw.size()));
  std::string packed(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
                reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()), 6) != Z_OK)
    return false;
  packed.resize(size);
  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string ihdr;
  for (uint32_t v : {uint32_t(w), uint32_t(h)})
    for (int s = 24; s >= 0; s -= 8) ihdr += char((v >> s) & 0xFF);
  // The explicit length keeps the zero bytes, at which a plain C string would end. With the two
  // four-byte sizes before it the header is 13 bytes long.
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);
  AddChunk(png, "IHDR", ihdr);
  AddChunk(png, "IDAT", packed);
  AddChunk(png, "IEND", "");
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  // The file is closed even after a short write. A failed close counts as failure too, since
  // buffered data may not reach the disk until then.
  return std::fclose(f) == 0 && ok;
}

}  // namespace platform::testing
