// The desktop's monitors as the X server has them now (RandR's monitors,
// with the window manager's work area), on a connection of our own that
// hears each change: SDL keeps the bounds a monitor had when it was plugged
// in, whatever mode it has been given since. Kept apart so Xlib's macros
// meet none of our names.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace platform::present_detail {

struct X11Monitor {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  // The work area within the monitor (the whole of it without a window
  // manager that says otherwise).
  int32_t workLeft = 0, workTop = 0, workRight = 0, workBottom = 0;
  bool primary = false;
};

class X11Monitors {
 public:
  // Opens a connection to the display SDL's connection (an Xlib Display)
  // is on; null when there is none or the server's RandR cannot list
  // monitors (before 1.5).
  static std::unique_ptr<X11Monitors> Open(void* sdlDisplay);
  ~X11Monitors();
  X11Monitors(const X11Monitors&) = delete;
  X11Monitors& operator=(const X11Monitors&) = delete;

  // The connection's descriptor, to wait on beside SDL's.
  [[nodiscard]] int Fd() const;
  // Takes what the server sent without waiting: whether a monitor, a mode
  // or the work area changed since the last call.
  [[nodiscard]] bool Changed();
  // The active monitors, the primary first; empty when none can be read.
  [[nodiscard]] std::vector<X11Monitor> Read();

 private:
  struct State;
  explicit X11Monitors(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace platform::present_detail
