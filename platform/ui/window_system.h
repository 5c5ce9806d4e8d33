// The window layer's shared state, for its own sources: the window records
// behind window handles, the classes, the queue's parts (posts, raw input,
// timers), key state, capture, focus and activation, and the helpers that
// the window, painting, queue and input sources all need (coordinates,
// tree walks, framebuffers, DC retargeting). UI thread only, except the
// posted queue, which has its own lock.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/threads.h"
#include "platform/ui/gdi.h"
#include "platform/ui/input.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/objects.h"
#include "platform/ui/windows.h"

namespace platform::ui_detail {

// SetWindowPos from ShowWindow: the minimised or maximised state changed.
inline constexpr uint32_t kSwpStateChanged = 0x8000;

struct ClassRecord {
  WindowClass desc;
  uint16_t atom = 0;
  uint32_t windows = 0;
};

struct WindowObject : Object {
  WindowHandle self;
  std::shared_ptr<ClassRecord> cls;
  WindowProc proc = nullptr;
  std::u16string title;
  uint32_t style = 0;
  uint32_t exStyle = 0;
  WindowHandle parent;                 // children only
  WindowHandle owner;                  // top-level windows only
  std::vector<WindowHandle> children;  // top of the z-order first
  Rect window;                         // parent client coordinates, or screen for top-level windows
  Rect client;                         // the same coordinates
  intptr_t userData = 0;
  intptr_t id = 0;
  std::vector<intptr_t> words;
  const CResourceTable* instance = nullptr;
  ThreadId thread = 0;
  bool visible = false;
  bool enabled = true;
  bool minimized = false;
  bool maximized = false;
  bool destroying = false;
  bool created = false;  // WM_NCCREATE answered
  Rect normal;           // the restored window rectangle
  // Painting: the update region in client coordinates, and what the next
  // BeginPaint must send first.
  Region update;
  bool erase = false;
  bool frameDirty = false;
  bool internalPaint = false;
  bool hasShape = false;
  Region shape;                          // window coordinates
  std::shared_ptr<Surface> framebuffer;  // top-level windows
  DcHandle ownDC;
  uint32_t uiState = kUisfHideAccel | kUisfHideFocus;
  MenuHandle menu;        // top-level windows: the bar, owned
  MenuHandle systemMenu;  // made on first GetSystemMenu, owned
};

struct TimerRecord {
  WindowHandle window;
  uintptr_t id = 0;
  uint32_t interval = 0;
  TimerProc proc = nullptr;
  MessageTime due = 0;
};

enum class RawKind : uint8_t { kMove, kButton, kWheel, kKey };

struct RawInput {
  RawKind kind = RawKind::kMove;
  Point pt;
  MouseButton button = MouseButton::kLeft;
  bool down = false;
  int32_t wheel = 0;
  uint8_t vk = 0;
  char16_t ch = 0;
  bool wasDown = false;  // the key's physical state before the event
  MessageTime time = 0;
  uint64_t serial = 0;              // tells events apart across nested pumps
  std::array<uint8_t, 256> keys{};  // the physical key state after the event
};

// A window DC handed out: common DCs until released, own DCs always.
struct DcRecord {
  DcHandle dc;
  WindowHandle window;
  bool whole = false;     // GetWindowDC: the window rectangle, not the client
  bool painting = false;  // inside BeginPaint: clipped to the update region
  Region paintClip;       // client coordinates
  bool own = false;
};

struct WindowSystem {
  std::atomic<ThreadId> uiThread{0};  // read by posting threads
  std::vector<std::shared_ptr<ClassRecord>> classes;
  uint16_t nextAtom = 0xC000;
  std::vector<WindowHandle> topLevel;  // z-order, top first
  uint32_t liveWindows = 0;

  WindowHandle active;
  WindowHandle focus;
  WindowHandle capture;
  bool appActive = false;

  // Posted messages: any thread.
  std::mutex postLock;
  std::condition_variable postWake;
  int32_t waiters = 0;  // threads sleeping on postWake
  std::deque<Msg> posted;
  bool quit = false;
  int32_t quitCode = 0;

  std::deque<RawInput> input;
  uint64_t inputSerial = 0;
  std::vector<TimerRecord> timers;
  uintptr_t nextThreadTimer = 1;
  std::array<uint8_t, 256> asyncKeys{};
  std::array<uint8_t, 256> syncKeys{};
  // Alt or F10 went down and nothing else was pressed since: its release
  // enters menu mode.
  bool menuKeyAlone = false;
  Point cursorPos{960, 540};
  CursorHandle cursor;
  int32_t cursorShowCount = 0;
  Msg last;

  uint32_t doubleClickTime = 500;
  bool swapButtons = false;
  int32_t wheelLines = 3;
  struct Click {
    WindowHandle window;
    uint32_t message = 0;
    MessageTime time = 0;
    Point pt;
  } lastClick;

  MessageWaitPolicy* policy = nullptr;
  uint64_t emptyPeeks = 0;

  std::vector<DcRecord> dcs;
  std::shared_ptr<Surface> screen;   // what screen DCs draw into
  std::shared_ptr<Surface> desktop;  // the desktop behind every window
  std::vector<DcHandle> screenDCs;
};

// Made on first use and never destroyed: other threads may still post
// while the process ends.
inline WindowSystem& System() {
  static WindowSystem* system = new WindowSystem;
  return *system;
}

// The record of a live window, or null with last error 1400.
WindowObject* FindWindowObject(WindowHandle h);
// The same without touching the last error.
inline WindowObject* PeekWindowObject(WindowHandle h) {
  return static_cast<WindowObject*>(FindLive(h.slot, h.generation, HandleKind::kWindow));
}
inline bool OnUiThread() {
  const ThreadId ui = System().uiThread;
  return ui == 0 || ui == CurrentThreadId();
}
// Marks the calling thread as the UI thread when there is none yet.
void ClaimUiThread();

[[nodiscard]] WindowHandle RootOf(WindowHandle h);
[[nodiscard]] bool IsTopmostWindow(WindowHandle h);
// The window's rectangle and client rectangle in screen coordinates.
[[nodiscard]] Rect WindowRectOnScreen(const WindowObject& w);
[[nodiscard]] Rect ClientRectOnScreen(const WindowObject& w);
// Where the window's client area starts in its root's framebuffer.
[[nodiscard]] Point ClientOffsetInRoot(const WindowObject& w);
[[nodiscard]] Point WindowOffsetInRoot(const WindowObject& w);
// Visible and every ancestor visible and not minimised.
[[nodiscard]] bool ShowsOnScreen(const WindowObject& w);
// The area a DC of the window may draw in, in client coordinates (or window
// coordinates when whole): clipped by ancestors, siblings above it (clip
// siblings), children (clip children) and shapes.
[[nodiscard]] Region VisibleRegion(const WindowObject& w, bool whole);
// The part of the screen each top-level window shows in, top first, and
// what is left for the desktop.
struct ScreenPart {
  WindowHandle window;
  Region region;  // screen coordinates
};
[[nodiscard]] std::vector<ScreenPart> ScreenLayout(Region* desktop);
// WindowFromPoint among the top-level windows below one (null: all).
[[nodiscard]] WindowHandle WindowFromPointBelow(Point screen, WindowHandle above);
// The screen's bounds: the union of the monitors.
[[nodiscard]] Rect VirtualScreen();

// Sizes the root's framebuffer to its window rectangle (clamped), keeping
// the pixels that stay; every DC of the tree is retargeted.
void SyncFramebuffer(WindowObject& root);
// Recomputes the targets of the DCs handed out for the window and its
// descendants (after a move, a size change, a show or a z-order change).
void RetargetDCs();
// Drops the DC records of a window being destroyed (their DCs deleted).
void ForgetDCs(WindowHandle window);

// Painting helpers shared with the window source.
void InvalidateClient(WindowHandle window, const Region* region, bool erase, bool children,
                      bool frame);
// The child's old and new areas repainted in the parent after it moved.
void ExposeInParent(const WindowObject& child, const Rect& oldRect);

// The messages of destroying windows: queue side.
void DropWindowTimers(WindowHandle window);
void OnWindowGone(WindowHandle window);
// Activation and focus on destruction or hiding.
void HandOnActivation(WindowHandle leaving);

// The window the next WM_PAINT goes to (within the filter), or null.
[[nodiscard]] WindowHandle NextPaintWindow(WindowHandle filter);

// Raw input: the message an event becomes now (false: no window takes it),
// the key state it leaves, and the work of taking it (activation by click,
// WM_SETCURSOR, double clicks): false when the click is eaten.
bool MessageFromInput(const RawInput& ev, Msg& msg, int32_t& hit);
void ApplyInputState(const RawInput& ev);
// After an input event no window took (it is off the queue already).
void DroppedInput(const RawInput& ev);
bool TakeInput(const RawInput& ev, Msg& msg, int32_t hit);

// Screen DCs' hooks: compose the screen surface, scatter changes back.
void ComposeScreen(Surface& screen);
void ScatterScreen(Surface& screen, const Rect& damage);

// MDI (mdi.cpp): the built-in client class, registered when a window of it
// is first made; a document child activated when made and when clicked;
// where a document lies maximised (false: no document of a client) and
// which one a frame shows so.
void RegisterBuiltInClass(std::u16string_view name);
void MdiChildCreated(WindowHandle child);
void MdiActivateOnClick(WindowHandle target);
bool MdiMaximizedPlace(WindowHandle child, Rect* place);
// The document shown maximised in an MDI client of the frame, or null.
[[nodiscard]] WindowHandle MdiMaximizedDocumentOf(WindowHandle frame);

// Layered windows (layered.cpp): whether a screen point hits the window
// (not where it shows nothing), and the screen composed bottom up with
// them blended in (false, nothing done, when none shows).
bool LayeredHitTest(const WindowObject& w, Point screen);
bool ComposeWithLayers(Surface& screen);

// Resets the whole layer (tests, between desks): no window may live.
void ResetWindowSystem();

}  // namespace platform::ui_detail
