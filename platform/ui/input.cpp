/*
 * Turns raw keyboard and mouse events into window messages and keeps capture, focus and activation
 * in the state shared through System(). The Inject functions change the physical state at once and
 * queue an event with a snapshot of the keys. When the event's turn comes, MessageFromInput picks
 * the receiving window and builds the message, TakeInput then brings the message-time keys up to
 * date and handles click activation, and DroppedInput deals with a press that a disabled window
 * refused. Activation, focus and capture changes send messages whose handlers may destroy windows
 * or move the same state again, so handles are looked up anew after sends.
 */
#include "platform/ui/input.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/clock.h"
#include "platform/syserror.h"
#include "platform/ui/message_queue.h"
#include "platform/ui/window_system.h"

namespace platform {

using namespace ui_detail;

namespace {

// Bits of one byte in the key tables: the high bit says the key is held, the low bit flips on each
// fresh press.
constexpr uint8_t kDown = 0x80;
constexpr uint8_t kToggled = 0x01;

// US scan codes (set 1) by virtual key; bit 8 marks an extended key.
uint16_t ScanCode(uint8_t vk) {
  // Keys of one row have consecutive codes, so a code is the row's first code plus the index: 'E'
  // is index 2 in its row and gives 16 + 2 = 18. The zero digit stands last, as on the keyboard,
  // and gives 11. The loop bounds leave out the strings' terminators, so key 0 matches nothing.
  static const char kRow1[] = "1234567890";
  static const char kQ[] = "QWERTYUIOP";
  static const char kA[] = "ASDFGHJKL";
  static const char kZ[] = "ZXCVBNM";
  for (int i = 0; i < 10; ++i)
    if (vk == uint8_t(kRow1[i])) return uint16_t(2 + i);
  for (int i = 0; i < 10; ++i)
    if (vk == uint8_t(kQ[i])) return uint16_t(16 + i);
  for (int i = 0; i < 9; ++i)
    if (vk == uint8_t(kA[i])) return uint16_t(30 + i);
  for (int i = 0; i < 7; ++i)
    if (vk == uint8_t(kZ[i])) return uint16_t(44 + i);
  // F1 to F10 run from 59 to 68. F11 and F12 do not continue the run and have their own cases
  // below.
  if (vk >= kVkF1 && vk < kVkF1 + 10) return uint16_t(59 + (vk - kVkF1));
  switch (vk) {
    case kVkEscape:
      return 1;
    case kVkOemMinus:
      return 12;
    case kVkOemPlus:
      return 13;
    case kVkBack:
      return 14;
    case kVkTab:
      return 15;
    case kVkOem4:
      return 26;
    case kVkOem6:
      return 27;
    case kVkReturn:
      return 28;
    // A generic modifier shares the code of its left key. The right Shift has a code of its own,
    // while the right Control and Alt reuse the left code with the extended bit.
    case kVkControl:
    case kVkLControl:
      return 29;
    case kVkOem1:
      return 39;
    case kVkOem7:
      return 40;
    case kVkOem3:
      return 41;
    case kVkShift:
    case kVkLShift:
      return 42;
    case kVkOem5:
      return 43;
    case kVkOemComma:
      return 51;
    case kVkOemPeriod:
      return 52;
    case kVkOem2:
      return 53;
    case kVkRShift:
      return 54;
    case kVkMultiply:
      return 55;
    case kVkMenu:
    case kVkLMenu:
      return 56;
    case kVkSpace:
      return 57;
    case kVkCapital:
      return 58;
    case kVkNumLock:
      return 69;
    case kVkScroll:
      return 70;
    case kVkSubtract:
      return 74;
    case kVkAdd:
      return 78;
    case kVkDecimal:
      return 83;
    case 0x7A:
      return 87;  // F11
    case kVkF12:
      return 88;
    case kVkRControl:
      return 0x100 | 29;
    case kVkRMenu:
      return 0x100 | 56;
    case kVkDivide:
      return 0x100 | 53;
    case kVkHome:
      return 0x100 | 71;
    case kVkUp:
      return 0x100 | 72;
    case kVkPrior:
      return 0x100 | 73;
    case kVkLeft:
      return 0x100 | 75;
    case kVkRight:
      return 0x100 | 77;
    case kVkEnd:
      return 0x100 | 79;
    case kVkDown:
      return 0x100 | 80;
    case kVkNext:
      return 0x100 | 81;
    case kVkInsert:
      return 0x100 | 82;
    case kVkDelete:
      return 0x100 | 83;
    default:
      break;
  }
  // The pad's codes follow its rows from the top, 7 8 9 being 71 to 73, hence the table by digit.
  // The cursor keys have the same low bytes and differ only in bit 8: Home is 0x100 | 71, pad 7 is
  // 71.
  if (vk >= kVkNumpad0 && vk <= kVkNumpad0 + 9) {
    static const uint8_t kPad[10] = {82, 79, 80, 81, 75, 76, 77, 71, 72, 73};
    return kPad[vk - kVkNumpad0];
  }
  return 0;
}

struct OemChars {
  uint8_t vk;
  char16_t plain;
  char16_t shifted;
};
// Read in both directions: CharFromKey looks up by key, KeyFromChar by either character.
constexpr OemChars kOem[] = {
    {kVkOem1, u';', u':'},     {kVkOemPlus, u'=', u'+'},   {kVkOemComma, u',', u'<'},
    {kVkOemMinus, u'-', u'_'}, {kVkOemPeriod, u'.', u'>'}, {kVkOem2, u'/', u'?'},
    {kVkOem3, u'`', u'~'},     {kVkOem4, u'[', u'{'},      {kVkOem5, u'\\', u'|'},
    {kVkOem6, u']', u'}'},     {kVkOem7, u'\'', u'"'},
};
// Indexed by the digit's value, not by its place on the keyboard: index 0 is the character over
// the zero key, index 2 gives '@'.
constexpr char16_t kShiftedDigits[] = u")!@#$%^&*(";

// Gives the key of the physical button and ignores swapping, so the key tables stay physical. The
// swap is applied only in Logical and MouseKeys.
uint8_t VkOfButton(MouseButton b) {
  switch (b) {
    case MouseButton::kLeft:
      return kVkLButton;
    case MouseButton::kRight:
      return kVkRButton;
    case MouseButton::kMiddle:
      return kVkMButton;
    case MouseButton::kX1:
      return kVkXButton1;
    case MouseButton::kX2:
      return kVkXButton2;
  }
  return 0;
}

// The logical button a physical one is, with swapped buttons.
MouseButton Logical(MouseButton b) {
  if (!System().swapButtons) return b;
  if (b == MouseButton::kLeft) return MouseButton::kRight;
  if (b == MouseButton::kRight) return MouseButton::kLeft;
  return b;
}

constexpr uint32_t kMkButtons = kMkLButton | kMkRButton | kMkMButton | kMkXButton1 | kMkXButton2;

// Builds the button and modifier flags of a mouse message from a key table. The table is physical,
// so with swapped buttons a held right button sets the left flag. The swap setting is read when
// the message is built, not when the event happened.
uint32_t MouseKeys(const std::array<uint8_t, 256>& k) {
  const bool swap = System().swapButtons;
  uint32_t m = 0;
  if (k[swap ? kVkRButton : kVkLButton] & kDown) m |= kMkLButton;
  if (k[swap ? kVkLButton : kVkRButton] & kDown) m |= kMkRButton;
  if (k[kVkShift] & kDown) m |= kMkShift;
  if (k[kVkControl] & kDown) m |= kMkControl;
  if (k[kVkMButton] & kDown) m |= kMkMButton;
  if (k[kVkXButton1] & kDown) m |= kMkXButton1;
  if (k[kVkXButton2] & kDown) m |= kMkXButton2;
  return m;
}

// Updates one key in either table. The toggle bit flips only when the key was up, so auto-repeat
// cannot flip caps lock back: from 0x00 a press gives 0x81, a repeat 0x81, the release 0x01, and
// the next press and release 0x80 and 0x00.
void SetKey(std::array<uint8_t, 256>& keys, uint8_t vk, bool down) {
  const auto set = [&](uint8_t k) {
    if (down) {
      if (!(keys[k] & kDown)) keys[k] ^= kToggled;
      keys[k] |= kDown;
    } else {
      keys[k] &= uint8_t(~kDown);
    }
  };
  set(vk);
  // The generic modifier follows its left and right keys.
  const auto pair = [&](uint8_t generic, uint8_t l, uint8_t r) {
    // An event that names only the generic key counts as the left key too, so code asking for the
    // left one sees it held.
    if (vk == generic) {
      set(l);
    } else if (vk == l || vk == r) {
      // The generic key stays down until both sides are up: with left and right held, releasing
      // the left leaves it down. Its own toggle bit is kept as it was.
      const bool any = (keys[l] & kDown) || (keys[r] & kDown);
      keys[generic] = uint8_t((keys[generic] & kToggled) | (any ? kDown : 0));
    }
  };
  pair(kVkShift, kVkLShift, kVkRShift);
  pair(kVkControl, kVkLControl, kVkRControl);
  pair(kVkMenu, kVkLMenu, kVkRMenu);
}

// Stamps the event with the time, the next serial and a copy of the physical keys. The copy lets a
// message taken much later still report the modifiers held at the moment of the event, so callers
// must update asyncKeys before they come here.
void Queue(RawInput ev) {
  WindowSystem& s = System();
  ev.time = TickCount64();
  ev.serial = ++s.inputSerial;
  ev.keys = s.asyncKeys;
  s.input.push_back(ev);
  s.postWake.notify_all();
}

// A key or button going down or up: the physical state changes now, the
// message-time state when its message is taken.
void QueueKeyChange(RawInput ev, uint8_t vk, bool down) {
  WindowSystem& s = System();
  ev.vk = vk;
  ev.down = down;
  ev.pt = s.cursorPos;
  // Must be read before SetKey changes the table, or a first press would look like a repeat.
  ev.wasDown = s.asyncKeys[vk] & kDown;
  if (vk != kVkPacket) SetKey(s.asyncKeys, vk, down);
  Queue(ev);
}

uint32_t ButtonMessage(MouseButton logical, bool down, bool dbl) {
  uint32_t base = 0;
  switch (logical) {
    case MouseButton::kLeft:
      base = kWmLButtonDown;
      break;
    case MouseButton::kRight:
      base = kWmRButtonDown;
      break;
    case MouseButton::kMiddle:
      base = kWmMButtonDown;
      break;
    case MouseButton::kX1:
    case MouseButton::kX2:
      base = kWmXButtonDown;
      break;
  }
  // The press, release and double-click messages of a button are consecutive numbers: base, base +
  // 1 and base + 2. The double-click flag has no effect on a release.
  return base + (down ? (dbl ? 2 : 0) : 1);
}

// Follows parent links upward and counts the root itself as inside. Owner links are not followed,
// so an owned dialog is not in its owner's tree.
bool InTree(WindowHandle root, WindowHandle h) {
  for (const WindowObject* w = PeekWindowObject(h); w; w = PeekWindowObject(w->parent))
    if (w->self == root) return true;
  return false;
}

// One disabled ancestor is enough to refuse input. The last lookup makes a handle without a window
// give false, as the loop alone would let it pass.
bool IsEnabledTree(WindowHandle h) {
  for (const WindowObject* w = PeekWindowObject(h); w; w = PeekWindowObject(w->parent))
    if (!w->enabled) return false;
  return PeekWindowObject(h) != nullptr;
}

// The topmost shown, enabled window that a disabled top-level window owns
// (directly or through others) becomes active, as the owner cannot.
void ActivateEnabledPopupOf(WindowHandle root) {
  // Does nothing while the window itself is enabled. The list runs from the top down, so the first
  // match is the frontmost popup, and the search ends there even when that popup is already
  // active.
  const WindowObject* r = PeekWindowObject(root);
  if (!r || r->enabled) return;
  for (WindowHandle t : System().topLevel) {
    const WindowObject* w = PeekWindowObject(t);
    if (!w || !w->visible || !w->enabled || w->minimized || (w->exStyle & kWsExNoActivate))
      continue;
    // Climbs the owner chain, so a dialog owned by another dialog of the root is found as well.
    // The limit of 64 steps ends the walk should owner links form a loop.
    int depth = 0;
    for (const WindowObject* o = PeekWindowObject(w->owner); o && depth < 64;
         o = PeekWindowObject(o->owner), ++depth)
      if (o->self == root) {
        if (System().active != t) SetActiveWindow(t);
        return;
      }
  }
}

}  // namespace

// ---- Key state ----

int16_t GetKeyState(int32_t vk) {
  if (vk < 0 || vk > 255) return 0;
  const uint8_t k = System().syncKeys[size_t(vk)];
  // The down bit is the sign bit of the result, so a held key gives a negative value: held and
  // toggled is 0x8001.
  return int16_t(((k & kDown) ? 0x8000 : 0) | (k & kToggled));
}

int16_t GetAsyncKeyState(int32_t vk) {
  if (vk < 0 || vk > 255) return 0;
  // Reports the down bit alone; the toggle bit of the physical table is not passed on.
  return (System().asyncKeys[size_t(vk)] & kDown) ? int16_t(0x8000) : 0;
}

bool GetKeyboardState(uint8_t* keys) {
  if (!keys) return false;
  // The caller's buffer must have room for 256 bytes.
  std::copy(System().syncKeys.begin(), System().syncKeys.end(), keys);
  return true;
}

uint32_t MapVirtualKeyW(uint32_t code, uint32_t mapType) {
  switch (mapType) {
    case kMapVkVkToVsc:
      // The mask drops the extended mark, so Home and pad 7 both give 71.
      return code > 255 ? 0 : ScanCode(uint8_t(code)) & 0xFF;
    case kMapVkVscToVk:
    case kMapVkVscToVkEx:
      for (uint32_t vk = 1; vk < 256; ++vk) {
        // The generic modifiers come before their sided keys in key order and would always be
        // found first. The plain mapping wants that, the extended one skips them: 42 gives
        // kVkShift in the first and kVkLShift in the second.
        if (vk == kVkShift || vk == kVkControl || vk == kVkMenu) {
          if (mapType == kMapVkVscToVk && (ScanCode(uint8_t(vk)) & 0xFF) == code) return vk;
          continue;
        }
        const uint16_t sc = ScanCode(uint8_t(vk));
        if (sc && !(sc & 0x100) && sc == code) {
          if (mapType == kMapVkVscToVk) {
            if (vk == kVkLShift || vk == kVkRShift) return kVkShift;
            if (vk == kVkLControl) return kVkControl;
            if (vk == kVkLMenu) return kVkMenu;
          }
          if (vk >= kVkNumpad0 && vk <= kVkNumpad0 + 9) continue;  // the cursor keys win
          return vk;
        }
      }
      return 0;
    case kMapVkVkToChar:
      // Letters are answered here in upper case, since CharFromKey without shift would give the
      // lower-case letter.
      if (code >= 'A' && code <= 'Z') return code;
      return code > 255 ? 0 : CharFromKey(uint8_t(code), false, false, false);
    default:
      return 0;
  }
}

char16_t CharFromKey(uint8_t vk, bool shift, bool control, bool capsLock) {
  if (vk >= 'A' && vk <= 'Z') {
    // Control wins over shift and caps lock: 'C' gives 'C' - 'A' + 1 = 3.
    if (control) return char16_t(vk - 'A' + 1);
    // Shift and caps lock cancel each other, so a letter is upper case when exactly one of them is
    // on. Digits and punctuation ignore caps lock.
    return (shift != capsLock) ? char16_t(vk) : char16_t(vk - 'A' + 'a');
  }
  if (vk >= '0' && vk <= '9') {
    if (control) return 0;
    return shift ? kShiftedDigits[vk - '0'] : char16_t(vk);
  }
  if (vk >= kVkNumpad0 && vk <= kVkNumpad0 + 9)
    return control ? 0 : char16_t('0' + vk - kVkNumpad0);
  switch (vk) {
    case kVkSpace:
      return u' ';
    case kVkReturn:
      return control ? 10 : 13;
    case kVkBack:
      return control ? 127 : 8;
    case kVkTab:
      return control ? 0 : 9;
    case kVkEscape:
      return 27;
    case kVkCancel:
      return control ? 3 : 0;
    case kVkMultiply:
      return u'*';
    case kVkAdd:
      return u'+';
    case kVkSubtract:
      return u'-';
    case kVkDecimal:
      return u'.';
    case kVkDivide:
      return u'/';
    default:
      break;
  }
  for (const OemChars& o : kOem) {
    if (o.vk != vk) continue;
    if (control) {
      if (vk == kVkOem4) return 27;
      if (vk == kVkOem5) return 28;
      if (vk == kVkOem6) return 29;
      // Control with the minus key gives a character only together with shift, while the three
      // keys above do so with or without it.
      if (vk == kVkOemMinus && shift) return 31;
      return 0;
    }
    return shift ? o.shifted : o.plain;
  }
  return 0;
}

// The reverse of CharFromKey for characters typed without control. The outputs are written only on
// success, and either pointer may be null.
bool KeyFromChar(char16_t ch, uint8_t* vk, bool* shift) {
  uint8_t k = 0;
  bool s = false;
  if (ch >= 'a' && ch <= 'z') {
    k = uint8_t(ch - 'a' + 'A');
  } else if (ch >= 'A' && ch <= 'Z') {
    k = uint8_t(ch);
    s = true;
  } else if (ch >= '0' && ch <= '9') {
    k = uint8_t(ch);
  } else if (ch == u' ') {
    k = kVkSpace;
  } else if (ch == u'\r' || ch == u'\n') {
    k = kVkReturn;
  } else if (ch == u'\t') {
    k = kVkTab;
  } else if (ch == 8) {
    k = kVkBack;
  } else if (ch == 27) {
    k = kVkEscape;
  } else {
    // Looks among the shifted digits first, then in the punctuation table, stopping once a key is
    // found. The pad is never considered: '*' is at index 8 and gives the key '8' with shift, '+'
    // gives kVkOemPlus with shift.
    for (int i = 0; i < 10 && !k; ++i)
      if (kShiftedDigits[i] == ch) {
        k = uint8_t('0' + i);
        s = true;
      }
    for (const OemChars& o : kOem) {
      if (k) break;
      if (o.plain == ch) k = o.vk;
      if (o.shifted == ch) {
        k = o.vk;
        s = true;
      }
    }
  }
  if (!k) return false;
  if (vk) *vk = k;
  if (shift) *shift = s;
  return true;
}

// ---- Hardware events ----

void InjectMouseMove(Point screen) {
  WindowSystem& s = System();
  const Rect vs = VirtualScreen();
  // The right and bottom edges are exclusive, hence the - 1: on a screen from 0 to 1920 an x of
  // 5000 becomes 1919. std::clamp needs a lower bound no greater than the upper, so the virtual
  // screen must not be empty.
  screen.x = std::clamp(screen.x, vs.left, vs.right - 1);
  screen.y = std::clamp(screen.y, vs.top, vs.bottom - 1);
  {
    std::lock_guard<std::mutex> lock(s.postLock);
    s.cursorPos = screen;
  }
  RawInput ev;
  ev.kind = RawKind::kMove;
  ev.pt = screen;
  Queue(ev);
}

// Takes the physical button; swapping is applied when the message is built. QueueKeyChange fills
// in the pointer position.
void InjectMouseButton(MouseButton button, bool down) {
  RawInput ev;
  ev.kind = RawKind::kButton;
  ev.button = button;
  QueueKeyChange(ev, VkOfButton(button), down);
}

void InjectMouseWheel(int32_t delta) {
  RawInput ev;
  ev.kind = RawKind::kWheel;
  ev.wheel = delta;
  ev.pt = System().cursorPos;
  Queue(ev);
}

void InjectKey(uint8_t vk, bool down) {
  RawInput ev;
  ev.kind = RawKind::kKey;
  QueueKeyChange(ev, vk, down);
}

void InjectCharacter(char16_t ch) {
  // Queues both halves directly, past QueueKeyChange, so neither half touches the key tables. The
  // character travels in ev.ch.
  for (bool down : {true, false}) {
    RawInput ev;
    ev.kind = RawKind::kKey;
    ev.vk = kVkPacket;
    ev.ch = ch;
    ev.down = down;
    ev.pt = System().cursorPos;
    Queue(ev);
  }
}

size_t PendingInputEvents() { return System().input.size(); }

namespace ui_detail {

// Finds the receiver and fills in the message, or returns false when no window can take the event.
// It leaves key state and the last click alone, which is TakeInput's work, but it may send
// WM_NCHITTEST and so run window code. The hit code it returns has to be handed on to TakeInput
// with the same event.
bool MessageFromInput(const RawInput& ev, Msg& msg, int32_t& hit) {
  WindowSystem& s = System();
  msg = Msg{};
  msg.time = ev.time;
  msg.pt = ev.pt;
  hit = kHtNowhere;
  if (ev.kind == RawKind::kKey) {
    WindowHandle target = s.focus;
    const bool noFocus = !target;
    // Without a focus the active window gets the keys, always as system key messages.
    if (noFocus) target = s.active;
    if (!target || !IsEnabledTree(target)) return false;
    const bool alt = ev.keys[kVkMenu] & kDown;
    const bool control = ev.keys[kVkControl] & kDown;
    // Alt makes system keys, but Control with Alt makes ordinary ones. The Alt keys are named
    // explicitly because the snapshot is taken after the change: on Alt's own release it already
    // shows Alt as up.
    const bool sys = noFocus || ev.vk == kVkF10 || ev.vk == kVkMenu || ev.vk == kVkLMenu ||
                     ev.vk == kVkRMenu || (alt && !control);
    msg.hwnd = target;
    msg.message = ev.down ? (sys ? kWmSysKeyDown : kWmKeyDown) : (sys ? kWmSysKeyUp : kWmKeyUp);
    msg.wParam = ev.vk;
    // Packs the key data: repeat count 1 in the low word, scan code from bit 16, extended key in
    // bit 24, Alt in bit 29, previously down in bit 30 and release in bit 31. Releasing the right
    // arrow (0x100 | 77) without Alt gives 0xC14D0001.
    uint32_t l = 1;
    if (ev.vk == kVkPacket) {
      l |= uint32_t(ev.ch) << 16;
    } else {
      const uint16_t sc = ScanCode(ev.vk);
      l |= uint32_t(sc & 0xFF) << 16;
      if (sc & 0x100) l |= 1u << 24;
      if (alt) l |= 1u << 29;
    }
    // A release always follows a held state; a press sets the bit only when it is a repeat.
    if (ev.down ? ev.wasDown : true) l |= 1u << 30;
    if (!ev.down) l |= 1u << 31;
    msg.lParam = LParam(int32_t(l));
    return true;
  }
  if (ev.kind == RawKind::kWheel) {
    // The wheel follows the focus, not the pointer, and its position stays in screen coordinates.
    WindowHandle target = s.focus ? s.focus : s.active;
    if (!target || !IsEnabledTree(target)) return false;
    msg.hwnd = target;
    msg.message = kWmMouseWheel;
    msg.wParam = MakeWParam(int32_t(MouseKeys(ev.keys)), ev.wheel);
    msg.lParam = PointToLParam(ev.pt);
    return true;
  }
  // Mouse moves and buttons: the capture, else the window under the point.
  WindowHandle target = s.capture;
  // The capture window skips both the hit test and the enabled check. It gets client messages
  // wherever the pointer is, so its coordinates may be negative or beyond its size.
  if (target && PeekWindowObject(target)) {
    hit = kHtClient;
  } else {
    // A window in a disabled tree takes no input (see DroppedInput).
    const auto takes = [](WindowHandle h) { return IsEnabledTree(h); };
    target = WindowFromPoint(ev.pt);
    if (!takes(target)) return false;
    // Asks each candidate for its hit code until one is not transparent. A transparent child
    // passes the point to its parent. The window is looked up again after the send because its
    // handler may have destroyed it.
    for (;;) {
      hit = int32_t(SendMessageW(target, kWmNcHitTest, 0, PointToLParam(ev.pt)));
      const WindowObject* w = PeekWindowObject(target);
      if (!w) return false;
      if (hit != kHtTransparent) break;
      if (w->parent) {
        target = w->parent;
        continue;
      }
      // A transparent top-level window (a tooltip) lets the point through
      // to the windows beneath it.
      target = WindowFromPointBelow(ev.pt, target);
      if (!takes(target)) return false;
    }
  }
  msg.hwnd = target;
  const bool client = hit == kHtClient;
  Point local = ev.pt;
  // Client messages carry client coordinates; non-client ones keep screen coordinates.
  if (client) ScreenToClient(target, &local);
  if (ev.kind == RawKind::kMove) {
    msg.message = client ? kWmMouseMove : kWmNcMouseMove;
    msg.wParam = client ? MouseKeys(ev.keys) : WParam(hit);
    msg.lParam = PointToLParam(local);
    return true;
  }
  const MouseButton logical = Logical(ev.button);
  bool dbl = false;
  if (ev.down) {
    const WindowObject* w = PeekWindowObject(target);
    // In the client area the window class must ask for double clicks; non-client presses always
    // qualify.
    const bool classWants = client ? (w && w->cls && (w->cls->desc.style & kCsDblClks)) : true;
    const auto& c = s.lastClick;
    const uint32_t plain = ButtonMessage(logical, true, false);
    // The press must hit the same window with the same logical button, in time and within 2 pixels
    // on each axis. After a click at (100, 100), one at (102, 98) 400 ms later counts under the
    // default 500 ms, one at (103, 100) does not.
    dbl = classWants && c.window == target && c.message == plain &&
          ev.time - c.time <= s.doubleClickTime && std::abs(c.pt.x - ev.pt.x) <= 2 &&
          std::abs(c.pt.y - ev.pt.y) <= 2;
  }
  uint32_t m = ButtonMessage(logical, ev.down, dbl);
  // Non-client mouse messages lie in the same order as the client ones, so one offset converts
  // them all: 0x201 - 0x200 + 0xA0 = 0xA1 for a left press.
  if (!client) m = m - kWmMouseMove + kWmNcMouseMove;
  msg.message = m;
  const bool xb = logical == MouseButton::kX1 || logical == MouseButton::kX2;
  // Both extra buttons share one message, and the high word of wParam tells them apart.
  const uint32_t xWord = xb ? (logical == MouseButton::kX1 ? kXButton1 : kXButton2) : 0;
  if (client) {
    msg.wParam = MakeWParam(int32_t(MouseKeys(ev.keys)), int32_t(xWord));
  } else {
    msg.wParam = MakeWParam(hit, int32_t(xWord));
  }
  msg.lParam = PointToLParam(local);
  return true;
}

void DroppedInput(const RawInput& ev) {
  // Only a press without capture matters here; moves, releases, keys and the wheel are dropped
  // silently.
  if (ev.kind != RawKind::kButton || !ev.down || System().capture) return;
  // A press on a window waiting for its modal dialog brings the dialog
  // forward, as the window cannot take it.
  const WindowHandle target = WindowFromPoint(ev.pt);
  if (target && !IsEnabledTree(target)) ActivateEnabledPopupOf(RootOf(target));
}

void ApplyInputState(const RawInput& ev) {
  WindowSystem& s = System();
  if (ev.kind == RawKind::kKey && ev.vk != kVkPacket) SetKey(s.syncKeys, ev.vk, ev.down);
  if (ev.kind == RawKind::kButton) SetKey(s.syncKeys, VkOfButton(ev.button), ev.down);
  // A key pressed during a drag (a button held) reaches nothing: it opens
  // no menu afterwards either.
  if (ev.kind == RawKind::kKey && ev.down && !ev.wasDown)
    s.menuKeyAlone =
        (ev.vk == kVkMenu || ev.vk == kVkLMenu || ev.vk == kVkRMenu || ev.vk == kVkF10) &&
        !(MouseKeys(s.syncKeys) & kMkButtons);
  // Only a fresh Alt or F10 press with no button held sets the flag, and any other fresh key press
  // or button press clears it: Alt then F leaves it false. Releases and repeats do not touch it.
  if (ev.kind == RawKind::kButton && ev.down) s.menuKeyAlone = false;
}

// Commits an event whose message is being taken; false means the click was eaten and its message
// must not be delivered. The key state is applied first, so handlers of the messages sent below
// already see the new state.
bool TakeInput(const RawInput& ev, Msg& msg, int32_t hit) {
  WindowSystem& s = System();
  ApplyInputState(ev);
  if (ev.kind == RawKind::kKey || ev.kind == RawKind::kWheel) return true;
  const WindowHandle target = msg.hwnd;
  const bool captured = s.capture == target;
  if (ev.kind == RawKind::kButton && ev.down) {
    const uint32_t plain = ButtonMessage(Logical(ev.button), true, false);
    // The message is a double click when it equals neither the client nor the non-client form of a
    // single press.
    const bool dbl = msg.message != plain && msg.message != plain - kWmMouseMove + kWmNcMouseMove;
    // A double click clears the record, so a third quick press counts as a single click again.
    s.lastClick = dbl ? WindowSystem::Click{} : WindowSystem::Click{target, plain, ev.time, ev.pt};
    if (!captured) MdiActivateOnClick(target);
    const WindowHandle root = RootOf(target);
    const WindowObject* r = PeekWindowObject(root);
    if (!captured && r && root != s.active && !(r->exStyle & kWsExNoActivate)) {
      const LResult ma = SendMessageW(target, kWmMouseActivate, WParam(HandleToParam(root)),
                                      MakeLParam(hit, int32_t(msg.message)));
      // A reply of 0 counts as consent to activate. The two eating replies drop the click, one
      // after activating and the other without.
      if (ma == kMaActivate || ma == kMaActivateAndEat || ma == 0) {
        if (PeekWindowObject(root) && System().active != root) SetActiveWindow(root);
      }
      if (ma == kMaActivateAndEat || ma == kMaNoActivateAndEat) return false;
    }
  }
  // Sent for moves, presses and releases alike, before the mouse message itself, but not while the
  // target holds the capture.
  if (!captured && PeekWindowObject(target))
    SendMessageW(target, kWmSetCursor, WParam(HandleToParam(target)),
                 MakeLParam(hit, int32_t(msg.message)));
  return true;
}

// Takes capture, focus and activation away from a window that is leaving, in that order. For a
// leaving active top-level window the focus is left alone at first and settled by the activation
// change below.
void HandOnActivation(WindowHandle leaving) {
  WindowSystem& s = System();
  if (s.capture && InTree(leaving, s.capture)) ReleaseCapture();
  // The focus is in a window tree that is not active, so it is cleared without any message.
  if (s.focus && InTree(leaving, s.focus) && s.active != RootOf(leaving)) {
    s.focus = WindowHandle{};
  } else if (s.focus && InTree(leaving, s.focus) && PeekWindowObject(leaving) &&
             PeekWindowObject(leaving)->parent) {
    // A child going away takes the focus with it; its top-level window
    // stays active without a focus.
    SetFocus(WindowHandle{});
  }
  if (s.active != leaving) return;
  // The next window to activate: the owner when it shows, else the first
  // shown, enabled top-level window.
  WindowHandle next;
  const WindowObject* w = PeekWindowObject(leaving);
  if (w && w->owner) {
    const WindowObject* o = PeekWindowObject(w->owner);
    // A disabled owner is passed over, so a modal dialog has to enable its owner again before it
    // goes, or another window may be activated.
    if (o && o->visible && o->enabled && !o->destroying) next = w->owner;
  }
  if (!next)
    for (WindowHandle t : s.topLevel) {
      const WindowObject* o = PeekWindowObject(t);
      if (t != leaving && o && o->visible && o->enabled && !o->destroying && !o->minimized &&
          !(o->exStyle & kWsExNoActivate)) {
        next = t;
        break;
      }
    }
  if (next) {
    SetActiveWindow(next);
    return;
  }
  // Nothing left to activate: the window loses activation, the focus goes.
  const WindowHandle old = s.active;
  // Cleared before the messages go out, so their handlers find no active window. The application
  // still counts as active, and no WM_ACTIVATEAPP is sent.
  s.active = WindowHandle{};
  if (s.focus) SetFocus(WindowHandle{});
  if (PeekWindowObject(old)) {
    SendMessageW(old, kWmNcActivate, 0, 0);
    SendMessageW(old, kWmActivate, kWaInactive, 0);
  }
}

}  // namespace ui_detail

// ---- Cursor position ----

bool GetCursorPos(Point* point) {
  if (!point) return false;
  *point = System().cursorPos;
  return true;
}

bool SetCursorPos(int32_t x, int32_t y) {
  // Shares the path of real moves: the point is clamped, the position changes at once and a move
  // event is queued.
  InjectMouseMove(Point{x, y});
  return true;
}

// ---- Capture, focus, activation ----

WindowHandle SetCapture(WindowHandle window) {
  WindowSystem& s = System();
  if (!FindWindowObject(window)) return WindowHandle{};
  const WindowHandle old = s.capture;
  // Stored before the notice is sent, so the losing window's handler already sees the new holder.
  // A handle without a window changes nothing and returns null, which also stands for no earlier
  // capture.
  s.capture = window;
  if (old && old != window && PeekWindowObject(old))
    SendMessageW(old, kWmCaptureChanged, 0, HandleToParam(window));
  return old;
}

bool ReleaseCapture() {
  WindowSystem& s = System();
  const WindowHandle old = s.capture;
  // Cleared first, so a handler that releases the capture again finds none and the notice is not
  // repeated.
  s.capture = WindowHandle{};
  if (old && PeekWindowObject(old)) SendMessageW(old, kWmCaptureChanged, 0, 0);
  return true;
}

WindowHandle GetCapture() { return System().capture; }

WindowHandle SetFocus(WindowHandle window) {
  WindowSystem& s = System();
  const WindowHandle old = s.focus;
  if (!window) {
    s.focus = WindowHandle{};
    if (old && PeekWindowObject(old)) SendMessageW(old, kWmKillFocus, 0, 0);
    return old;
  }
  const WindowObject* w = FindWindowObject(window);
  if (!w) return WindowHandle{};
  // A window under a disabled ancestor cannot take the focus. The null returned here looks the
  // same as having had no earlier focus.
  if (!IsEnabledTree(window)) return WindowHandle{};
  const WindowHandle root = RootOf(window);
  if (root != s.active) {
    // Activation comes first and runs window code, which may destroy the window or move the focus.
    // That is why the window is checked again and the focus read anew below.
    SetActiveWindow(root);
    if (!PeekWindowObject(window)) return WindowHandle{};
  }
  const WindowHandle before = s.focus;
  if (before == window) return before;
  s.focus = window;
  if (before && PeekWindowObject(before))
    SendMessageW(before, kWmKillFocus, WParam(HandleToParam(window)), 0);
  // The WM_KILLFOCUS handler may have sent the focus elsewhere, and then this window must not be
  // told it has it.
  if (s.focus == window && PeekWindowObject(window))
    SendMessageW(window, kWmSetFocus, WParam(HandleToParam(before)), 0);
  return before;
}

WindowHandle GetFocus() { return System().focus; }

WindowHandle SetActiveWindow(WindowHandle window) {
  WindowSystem& s = System();
  if (window && !FindWindowObject(window)) return WindowHandle{};
  // A child stands for its top-level window, so the active window is always a root.
  window = RootOf(window);
  const WindowHandle old = s.active;
  if (window == old) return old;
  // The old window is told while it is still recorded as active; the new one is stored only
  // afterwards.
  if (old && PeekWindowObject(old)) {
    SendMessageW(old, kWmNcActivate, 0, 0);
    SendMessageW(old, kWmActivate, MakeWParam(kWaInactive, IsIconic(old)), HandleToParam(window));
  }
  s.active = window;
  if (!window) {
    if (s.focus) SetFocus(WindowHandle{});
    return old;
  }
  if (!s.appActive) {
    s.appActive = true;
    // Walks a copy, as handlers may create, destroy or reorder top-level windows.
    for (WindowHandle t : std::vector<WindowHandle>(s.topLevel))
      if (PeekWindowObject(t)) SendMessageW(t, kWmActivateApp, 1, 0);
  }
  // If a handler destroyed the window or activated another, that later change stands and the rest
  // is skipped.
  if (!PeekWindowObject(window) || s.active != window) return old;
  // The active window comes to the top of its band, without messages.
  auto& list = s.topLevel;
  list.erase(std::remove(list.begin(), list.end(), window), list.end());
  auto it = list.begin();
  // The list runs from top to bottom with topmost windows first. An ordinary window goes in just
  // after them: with T topmost, activating B turns T, A, B into T, B, A.
  if (!IsTopmostWindow(window))
    while (it != list.end() && IsTopmostWindow(*it)) ++it;
  list.insert(it, window);
  // The windows it owns stay above it (a modal dialog over its owner).
  std::vector<WindowHandle> owned;
  for (WindowHandle t : list) {
    const WindowObject* tw = PeekWindowObject(t);
    if (!tw || t == window || IsTopmostWindow(t) != IsTopmostWindow(window)) continue;
    int depth = 0;
    for (const WindowObject* o = PeekWindowObject(tw->owner); o && depth < 64;
         o = PeekWindowObject(o->owner), ++depth)
      if (o->self == window) {
        owned.push_back(t);
        break;
      }
  }
  if (!owned.empty()) {
    // Owned windows are collected first and moved afterwards, since changing the list would spoil
    // the walk over it. They keep their order among themselves: with D owned by B, the list B, D,
    // A becomes D, B, A.
    std::erase_if(list, [&](WindowHandle t) {
      return std::find(owned.begin(), owned.end(), t) != owned.end();
    });
    list.insert(std::find(list.begin(), list.end(), window), owned.begin(), owned.end());
  }
  RetargetDCs();
  SendMessageW(window, kWmNcActivate, 1, 0);
  if (PeekWindowObject(window))
    SendMessageW(window, kWmActivate, MakeWParam(kWaActive, IsIconic(window)), HandleToParam(old));
  // Focus left in another top-level window goes with its activation.
  if (s.active == window && s.focus && RootOf(s.focus) != window) SetFocus(WindowHandle{});
  return old;
}

WindowHandle GetActiveWindow() { return System().active; }

bool SetForegroundWindow(WindowHandle window) {
  if (!FindWindowObject(window)) return false;
  SetActiveWindow(window);
  // Success means the window existed, not that it ended up active; a handler may have activated
  // another.
  return true;
}

WindowHandle GetForegroundWindow() { return System().active; }

void DeactivateApplication() {
  WindowSystem& s = System();
  // Nothing to do when the application is already inactive and has no active window.
  if (!s.appActive && !s.active) return;
  const WindowHandle old = s.active;
  if (s.capture) {
    // Lets the capturing window end its drag or other mode before the capture is taken away.
    SendMessageW(s.capture, kWmCancelMode, 0, 0);
    ReleaseCapture();
  }
  s.active = WindowHandle{};
  if (old && PeekWindowObject(old)) {
    SendMessageW(old, kWmNcActivate, 0, 0);
    SendMessageW(old, kWmActivate, kWaInactive, 0);
  }
  if (s.focus) SetFocus(WindowHandle{});
  // Lets the next activation see the change and send WM_ACTIVATEAPP again.
  s.appActive = false;
  for (WindowHandle t : std::vector<WindowHandle>(s.topLevel))
    if (PeekWindowObject(t)) SendMessageW(t, kWmActivateApp, 0, 0);
}

bool IsApplicationActive() { return System().appActive; }

// ---- Settings ----

bool SetDoubleClickTime(uint32_t milliseconds) {
  // Longer times are cut to 5000 ms.
  System().doubleClickTime = milliseconds ? std::min<uint32_t>(milliseconds, 5000) : 500;
  return true;
}

uint32_t GetDoubleClickTime() { return System().doubleClickTime; }

bool SwapMouseButton(bool swap) {
  const bool was = System().swapButtons;
  System().swapButtons = swap;
  return was;
}

// Any negative count is stored as -1, the page setting.
void SetWheelScrollLines(int32_t lines) { System().wheelLines = lines < 0 ? -1 : lines; }

int32_t GetWheelScrollLines() { return System().wheelLines; }

uint32_t GetCaretBlinkTime() { return 530; }

// ---- Text input ----

namespace {
TextInputArea& InputArea() {
  // One area serves the whole program, and a later call replaces the earlier one whichever window
  // set it.
  static TextInputArea area;
  return area;
}
}  // namespace

void SetTextInputArea(WindowHandle window, const Rect& area) { InputArea() = {window, area}; }

TextInputArea GetTextInputArea() {
  return IsWindow(InputArea().window) ? InputArea() : TextInputArea{};
}

}  // namespace platform
