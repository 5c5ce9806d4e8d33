/*
 * Only null or the exact name "DISPLAY" yields a context; the path lookup reads the environment
 * afresh at each call and does not check that the file exists, leaving the output untouched on
 * failure.
 */
#include "platform/display_profile.h"

#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

constexpr char kPrimary[] = "DISPLAY";

}  // namespace

std::optional<DisplayContext> CreateDisplayContext(const char* deviceName) {
  if (deviceName && std::strcmp(deviceName, kPrimary) != 0) return std::nullopt;
  return DisplayContext{kPrimary};
}

bool GetDisplayProfilePath(const DisplayContext& display, std::string& path) {
  if (display.deviceName != kPrimary) return false;
  const char* value = std::getenv(kDisplayProfileVariable);
  if (!value || !*value) return false;
  path = value;
  return true;
}

}  // namespace platform
