// The test desk: the window layer driven headless for tests. It installs a
// virtual clock (starting at 100 s: 0 means "never" to some callers) and
// takes the UI thread's waits: an input script is handed over one event at
// a time, only when no earlier input message waits, so the physical key and
// button state changes as a user's would while each message is handled;
// PumpUntilIdle and RunFor dispatch what is due, moving the clock to the
// next timer or scripted wait within what RunFor allows. A wait that
// nothing will end, or a loop peeking at an empty queue a million times,
// dumps the desk (time, windows, queue, timers, script) to stderr and
// aborts, so a test never hangs. Windows or timers left when the desk goes
// fail the test. Readers give windows, titles, focus, capture, the cursor,
// pixels, the composed screen (PNG out) and the menu bar as updated. Boxes,
// file dialogs and popup menus are answered from queues (dialog_queue.h)
// unless the test lets the real ones show for its script.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/ui/input.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/surface.h"
#include "platform/ui/testing/dialog_queue.h"
#include "platform/ui/window_messages.h"

namespace platform::testing {

inline constexpr MessageTime kDeskStartTime = 100000;

class VirtualClock : public TickSource {
 public:
  uint64_t Milliseconds() override { return now_; }
  void Set(uint64_t ms) { now_ = ms > now_ ? ms : now_; }
  void Advance(uint64_t ms) { now_ += ms; }
  // A sleep on the desk takes no real time.
  void Sleep(uint32_t milliseconds) override { Advance(milliseconds); }

 private:
  uint64_t now_ = kDeskStartTime;
};

// What a user does, in order. Points are screen coordinates.
class InputScript {
 public:
  InputScript& MoveTo(int32_t x, int32_t y);
  InputScript& Press(MouseButton button = MouseButton::kLeft);
  InputScript& Release(MouseButton button = MouseButton::kLeft);
  InputScript& Click(MouseButton button = MouseButton::kLeft);
  InputScript& ClickAt(int32_t x, int32_t y, MouseButton button = MouseButton::kLeft);
  InputScript& DoubleClick(MouseButton button = MouseButton::kLeft);
  // A click (or two) on a control, at a point of its client area (its
  // centre when none is given), found where the control is now.
  InputScript& ClickOn(WindowHandle control, std::optional<Point> at = {},
                       MouseButton button = MouseButton::kLeft);
  InputScript& DoubleClickOn(WindowHandle control, std::optional<Point> at = {});
  // Presses the left button at a point of a control and drags to another
  // point of it (client coordinates) before letting go.
  InputScript& DragOn(WindowHandle control, Point from, Point to);
  InputScript& Wheel(int32_t delta);
  InputScript& KeyDown(uint8_t vk);
  InputScript& KeyUp(uint8_t vk);
  InputScript& Key(uint8_t vk);
  // Keys down in order, up in reverse (Ctrl+M: {VK_CONTROL, 'M'}).
  InputScript& Chord(std::initializer_list<uint8_t> keys);
  // Keys of the US layout (with Shift as needed), else typed characters.
  InputScript& Text(std::u16string_view text);
  InputScript& Wait(uint32_t milliseconds);
  // Runs once the earlier input is handled and no posted message waits.
  InputScript& Check(std::function<void()> check, std::string label = {});

  struct Step {
    enum class Kind { kMove, kButton, kWheel, kKey, kChar, kWait, kCheck } kind = Kind::kMove;
    Point pt;
    MouseButton button = MouseButton::kLeft;
    bool down = false;
    int32_t value = 0;  // wheel delta, wait milliseconds, key, character
    std::function<void()> check;
    std::string label;
    [[nodiscard]] std::string Describe() const;
  };
  std::deque<Step> steps;
};

// An entry of a menu as the user would see it.
struct MenuEntry {
  std::u16string label;     // '&' markers out
  std::u16string shortcut;  // the key column
  uint32_t id = 0;
  bool separator = false;
  bool enabled = true;
  bool checked = false;
  std::vector<MenuEntry> items;  // a submenu's entries
};
// The entry at a path of labels ("File/Save"), or null.
[[nodiscard]] const MenuEntry* FindMenuEntry(const std::vector<MenuEntry>& entries,
                                             std::u16string_view path);

class TestDesk : public MessageWaitPolicy {
 public:
  TestDesk();
  ~TestDesk() override;
  TestDesk(const TestDesk&) = delete;
  TestDesk& operator=(const TestDesk&) = delete;

  [[nodiscard]] MessageTime Now() const { return TickCount64(); }
  // Moves the clock only; nothing is dispatched.
  void Advance(uint64_t milliseconds) { clock_.Advance(milliseconds); }

  // Appends to the script being played.
  void Play(InputScript script);
  // Puts the script before what remains of the one being played.
  void PlayNext(InputScript script);
  // Plays a user's clicks on a bar title and then on an item of its menu,
  // by their labels ("File/Save": '&' markers and the key column ignored);
  // the item is found once the menu is open, so a menu filled at
  // WM_INITMENU or WM_INITMENUPOPUP is read as shown. False when the title
  // is not on the window's bar; a missing item fails the test and closes
  // the menu.
  bool ChooseMenu(WindowHandle window, std::u16string_view path);
  // Files dragged in from outside the program and dropped at a screen
  // point, once the pointer is there and the script so far is done: a drop
  // target there takes them, else a window there that accepts files gets
  // WM_DROPFILES (dispatched before this returns). The effect; none when
  // nothing took them.
  uint32_t DropFiles(const std::vector<std::u16string>& paths, Point screen);
  [[nodiscard]] bool ScriptDone() const { return script_.steps.empty(); }
  // The window's bar and its menus as they stand once WM_INITMENU was
  // answered (the window updates its items there), without opening them.
  [[nodiscard]] std::vector<MenuEntry> ReadMenuBar(WindowHandle window);
  // The user switches the colour scheme: the colours given change
  // (WM_SYSCOLORCHANGE), then every window hears WM_THEMECHANGED.
  void ChangeTheme(std::initializer_list<std::pair<int32_t, ColorRef>> colors = {});
  // The user clicks another program's window: this one loses activation,
  // focus and capture (open menus close).
  void DeactivateApplication();
  // Dispatches until nothing is due now (the clock stays).
  void PumpUntilIdle();
  // Dispatches everything due within the next milliseconds, moving the
  // clock from timer to timer; the clock ends that much later.
  void RunFor(uint64_t milliseconds);
  // Plays the script and runs until it is done and nothing is due, within
  // the limit (else the dump and abort).
  void RunScript(InputScript script, uint64_t limitMilliseconds = 60000);
  // Whether a WM_QUIT was taken by the desk's own pumping, and its code.
  [[nodiscard]] std::optional<int32_t> QuitCode() const { return quit_; }

  // ---- Readers ----
  [[nodiscard]] std::vector<WindowHandle> Windows() const;  // top-level, z-order
  [[nodiscard]] std::u16string Title(WindowHandle window) const;
  [[nodiscard]] WindowHandle Focus() const;
  [[nodiscard]] WindowHandle Capture() const;
  [[nodiscard]] WindowHandle Active() const;
  // The id of the current cursor (0 when none).
  [[nodiscard]] uint32_t CursorId() const;
  // A control as a user reads it: its window class, its text, the check of
  // a button (0, 1 or 2), the selection of an edit field (start, end).
  [[nodiscard]] std::u16string ClassName(WindowHandle window) const;
  [[nodiscard]] std::u16string Text(WindowHandle window) const;
  [[nodiscard]] int32_t CheckState(WindowHandle button) const;
  [[nodiscard]] std::pair<uint32_t, uint32_t> Selection(WindowHandle edit) const;
  // The warning sounds made since the desk was set up.
  [[nodiscard]] uint64_t Beeps() const;
  // A pixel of the window's client area (0x00RRGGBB), or of its whole
  // window rectangle; 0xFFFFFFFF outside the framebuffer.
  [[nodiscard]] uint32_t Pixel(WindowHandle window, int32_t x, int32_t y) const;
  [[nodiscard]] uint32_t WindowPixel(WindowHandle window, int32_t x, int32_t y) const;
  // The screen as it shows: desktop and windows in z-order.
  [[nodiscard]] std::shared_ptr<Surface> ComposedScreen() const;
  [[nodiscard]] uint32_t ScreenPixel(int32_t x, int32_t y) const;
  bool WriteScreenPng(const std::string& path) const;
  [[nodiscard]] std::string Dump() const;
  // Writes the dump with the reason and aborts.
  [[noreturn]] void Fail(const std::string& why) const;

  // MessageWaitPolicy
  void FeedInput() override;
  void WaitForWork(std::optional<MessageTime> deadline) override;
  void OnEmptyPeekSpin() override;

 private:
  bool DispatchOne();
  [[nodiscard]] std::optional<MessageTime> NextWake() const;

  VirtualClock clock_;
  TickSource* oldSource_ = nullptr;
  MessageWaitPolicy* oldPolicy_ = nullptr;
  InputScript script_;
  std::optional<MessageTime> waitUntil_;
  std::optional<MessageTime> runLimit_;
  std::optional<int32_t> quit_;
  uint64_t dispatched_ = 0;
  uint64_t beepsAtStart_ = 0;
  DialogQueue dialogs_;
  DialogResponder* oldResponder_ = nullptr;

 public:
  // Answers to message boxes, file dialogs and popup menus, logged.
  DialogQueue& Dialogs() { return dialogs_; }
  // Lets the real dialogs show, for the script to answer.
  void UseRealDialogs(bool real = true) { dialogs_.UseRealDialogs(real); }
};

// A PNG of a 32-bit surface (alpha dropped).
bool WritePng(const Surface& surface, const std::string& path);

}  // namespace platform::testing
