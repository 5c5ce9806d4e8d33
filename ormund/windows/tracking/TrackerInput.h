// What a window's message handlers do with input while a mouse tracker
// runs: the loop dispatches every message it takes, and the window hands
// presses, releases, keys and the cancel-mode message to the tracker here
// before its own handling.
#pragma once

#include <cstdint>

namespace platform {
struct Msg;
}

namespace Ormund {

enum class TrackerRoute {
  kWindow,     // no tracker runs, or the message is not the tracker's: handle as usual
  kHandled,    // the tracker took it (or it is ignored while tracking): answer `result`
  kUnhandled,  // a key that goes to nobody: the window's default processing
};

// Routes one window message to the running tracker. Mouse moves are
// ignored (the loop reads the pointer itself); presses go to a tracker
// that wants them, with the point in screen coordinates, and are dropped
// otherwise; the release of the starting button finishes the loop; the
// cursor stays as the tracker set it; cancel mode ends tracking; keys go
// to a tracker that wants them when it has no view or its view is the
// current target.
TrackerRoute RouteToTracker(const platform::Msg& message, intptr_t& result);

}  // namespace Ormund
