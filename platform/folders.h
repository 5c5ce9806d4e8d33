// Per-user folders, after the XDG base-directory conventions.
#pragma once

#include <string>

namespace platform {

// The user's home folder ($HOME, else the password database, else "/").
std::string HomeFolder();

// $XDG_CONFIG_HOME, else ~/.config: per-user settings.
std::string UserConfigFolder();

// $XDG_DATA_HOME, else ~/.local/share: per-user application data.
std::string UserDataFolder();

// The system-wide colour-profile folder: color/icc under the first entry of
// $XDG_DATA_DIRS (default /usr/local/share:/usr/share) that has one, else
// color/icc under the first absolute entry of a set $XDG_DATA_DIRS, else
// /usr/share/color/icc; the result may not exist.
std::string SystemColorFolder();

// $TMPDIR, else /tmp.
std::string TempFolder();

}  // namespace platform
