/*
 * Works out base folders from environment variables, with the password database or fixed paths to
 * fall back on. A single-folder variable counts only when it holds an absolute path, and folders
 * taken from one lose their trailing slashes, the root excepted. Nothing is cached or created, so
 * each call reads the environment afresh.
 */
#include "platform/folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>

namespace platform {

namespace {

// An environment value that is set, absolute and not empty.
const char* AbsoluteEnv(const char* name) {
  const char* v = std::getenv(name);
  return (v && v[0] == '/') ? v : nullptr;
}

// "/home/u//" becomes "/home/u", while "/" keeps its one character. Join relies on this to avoid
// doubled slashes.
std::string StripTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string Join(const std::string& base, const char* tail) {
  return base == "/" ? std::string("/") + tail : base + "/" + tail;
}

}  // namespace

std::string HomeFolder() {
  if (const char* home = AbsoluteEnv("HOME")) return StripTrailingSlashes(home);
  passwd pw{};
  passwd* result = nullptr;
  char buf[4096];
  // A user without an entry gives 0 with a null result. pw_dir points into buf, so it must be
  // copied before returning.
  if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &result) == 0 && result && result->pw_dir &&
      result->pw_dir[0] == '/')
    return StripTrailingSlashes(result->pw_dir);
  return "/";
}

std::string UserConfigFolder() {
  if (const char* v = AbsoluteEnv("XDG_CONFIG_HOME")) return StripTrailingSlashes(v);
  return Join(HomeFolder(), ".config");
}

std::string UserDataFolder() {
  if (const char* v = AbsoluteEnv("XDG_DATA_HOME")) return StripTrailingSlashes(v);
  return Join(HomeFolder(), ".local/share");
}

std::string SystemColorFolder() {
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  const bool listed = dirs && *dirs;
  std::string list = listed ? dirs : "/usr/local/share:/usr/share";
  // A list of one's own replaces the default folders, so that a session (or
  // a test) can keep the host's profiles out.
  std::string first;
  // For "/a:/b" start runs 0, 3, 6 and the loop ends past size 5; empty entries are skipped below.
  for (size_t start = 0; start <= list.size();) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    std::string entry = StripTrailingSlashes(list.substr(start, end - start));
    if (!entry.empty() && entry[0] == '/') {
      std::string folder = Join(entry, "color/icc");
      struct stat st {};
      if (stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return folder;
      if (first.empty()) first = folder;
    }
    start = end + 1;
  }
  if (listed && !first.empty()) return first;
  return "/usr/share/color/icc";
}

std::string TempFolder() {
  if (const char* v = AbsoluteEnv("TMPDIR")) return StripTrailingSlashes(v);
  return "/tmp";
}

}  // namespace platform
