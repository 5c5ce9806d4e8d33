// The displays' colour profiles. A display is reached through a display
// context made for its device name; the context answers the path of the
// ICC profile assigned to that display. This host has one display, the
// primary ("DISPLAY"), whose profile is the ICC file named by the
// environment variable TINTWELL_DISPLAY_PROFILE (none when it is unset or
// empty).
#pragma once

#include <optional>
#include <string>

namespace platform {

inline constexpr char kDisplayProfileVariable[] = "TINTWELL_DISPLAY_PROFILE";

struct DisplayContext {
  std::string deviceName;
};

// A context for the named display; null names the primary ("DISPLAY").
// Empty for a display that does not exist.
std::optional<DisplayContext> CreateDisplayContext(const char* deviceName);

// The path of the display's ICC profile; false when none is assigned.
bool GetDisplayProfilePath(const DisplayContext& display, std::string& path);

}  // namespace platform
