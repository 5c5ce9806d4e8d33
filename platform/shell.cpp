/*
 * Turns folder numbers into paths and runs other programs. GetSpecialFolder looks for a test
 * override first, then works out the host's path from the environment, user-dirs.dirs or a fixed
 * name, and last checks or makes the folder on disk. The override map is the only state kept here
 * and is used under its lock. Programs start through StartProgram, which reports failure as -1 and
 * a last error; each started process needs one wait, made by the caller or by LaunchProgram's
 * background thread.
 */
#include "platform/shell.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "platform/files.h"
#include "platform/folders.h"
#include "platform/syserror.h"

extern char** environ;

namespace platform {

namespace {

// A user folder from user-dirs.dirs: KEY="$HOME/Name" or KEY="/abs/path".
std::string UserFolder(const char* key, const char* fallbackName) {
  // If the file holds `"$HOME/Pics/"` and home is /home/me, the quotes go first, "$HOME" is
  // replaced to give /home/me/Pics/, and the end is trimmed to /home/me/Pics. A home of "/" is
  // treated apart so that no path starts with "//".
  const std::string home = HomeFolder();
  const std::string fallback =
      home == "/" ? std::string("/") + fallbackName : home + "/" + fallbackName;
  std::ifstream in(UserConfigFolder() + "/user-dirs.dirs");
  std::string line;
  std::string found;
  const std::string prefix = std::string(key) + "=";
  // The loop does not stop at a match, so the last usable line for the key wins. A file that
  // cannot be opened yields no lines and leads to the fallback.
  while (std::getline(in, line)) {
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    if (line.compare(start, prefix.size(), prefix) != 0) continue;
    std::string value = line.substr(start + prefix.size());
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
      value.pop_back();
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    std::string unescaped;
    // A backslash gives way to the character after it; one at the very end is kept.
    for (size_t i = 0; i < value.size(); ++i) {
      if (value[i] == '\\' && i + 1 < value.size()) ++i;
      unescaped.push_back(value[i]);
    }
    if (unescaped == "$HOME")
      found = home;
    else if (unescaped.rfind("$HOME/", 0) == 0)
      found = (home == "/" ? std::string() : home) + unescaped.substr(5);
    else if (!unescaped.empty() && unescaped[0] == '/')
      found = unescaped;
  }
  if (found.empty()) return fallback;
  while (found.size() > 1 && found.back() == '/') found.pop_back();
  return found;
}

// Only the first entry counts: "/a/:/b" gives "/a". If it is empty or relative, the later ones are
// not tried and the default is returned.
std::string FirstDataDir() {
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  if (dirs) {
    std::string list(dirs);
    size_t end = list.find(':');
    std::string first = list.substr(0, end);
    while (first.size() > 1 && first.back() == '/') first.pop_back();
    if (!first.empty() && first[0] == '/') return first;
  }
  return "/usr/local/share";
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes the folder and every missing folder above it.
bool MakeFolders(const std::string& path) {
  // This test also ends the recursion at the deepest folder that exists.
  if (IsFolder(path)) return true;
  size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash))) return false;
  // EEXIST is accepted because another process may make the folder between the test above and this
  // call, and because a path ending in "/" has just been made by the recursive call.
  return mkdir(path.c_str(), 0700) == 0 || (errno == EEXIST && IsFolder(path));
}

// The host's folder of a number; empty for an unknown number.
std::string HostFolder(uint32_t folder) {
  switch (folder) {
    case kFolderDocuments:
      return UserFolder("XDG_DOCUMENTS_DIR", "Documents");
    case kFolderDesktop:
      return UserFolder("XDG_DESKTOP_DIR", "Desktop");
    case kFolderPictures:
      return UserFolder("XDG_PICTURES_DIR", "Pictures");
    case kFolderProfile:
      return HomeFolder();
    case kFolderApplicationData:
      return UserConfigFolder();
    case kFolderLocalApplicationData:
      return UserDataFolder();
    case kFolderCommonApplicationData:
      return FirstDataDir();
    case kFolderProgramFiles:
      return "/opt";
    case kFolderCommonProgramFiles:
      return "/usr/local/lib";
    default:
      return std::string();
  }
}

// The lock and the map are built on first use, so they work even when called from another file's
// static initialisers.
std::mutex& OverrideLock() {
  static std::mutex lock;
  return lock;
}

std::map<uint32_t, std::string>& Overrides() {
  static std::map<uint32_t, std::string> overrides;
  return overrides;
}

}  // namespace

void SetSpecialFolderForTesting(uint32_t folder, const char* path) {
  std::lock_guard<std::mutex> guard(OverrideLock());
  if (path)
    Overrides()[folder] = path;
  else
    Overrides().erase(folder);
}

bool GetSpecialFolder(uint32_t folder, bool create, std::string& path) {
  std::string p;
  {
    // The path is copied out so that the lock is not held during the disk work below.
    std::lock_guard<std::mutex> guard(OverrideLock());
    auto it = Overrides().find(folder);
    if (it != Overrides().end()) p = it->second;
  }
  // An empty override counts as none, and an override can also give a path to a number HostFolder
  // does not know.
  if (p.empty()) p = HostFolder(folder);
  if (p.empty()) {
    SetLastError(kErrorPathNotFound);
    return false;
  }
  if (create ? !MakeFolders(p) : !IsFolder(p)) {
    SetLastError(kErrorPathNotFound);
    return false;
  }
  // Written only on success; on failure the caller's string keeps its value.
  path = p;
  return true;
}

std::string SystemRootFolder() { return "/usr"; }
std::string SystemLibraryFolder() { return "/usr/lib"; }

int StartProgram(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  // The array borrows the strings' own buffers, which outlive the spawn call. By convention the
  // first entry is the program's name, and a null pointer must end the list.
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  int r = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (r != 0) {
    // posix_spawnp returns its error number instead of setting errno, so the result itself is
    // converted.
    SetLastErrorFromErrno(r);
    return -1;
  }
  return pid;
}

int WaitForProgram(int processId) {
  int status = 0;
  pid_t r;
  do {
    // A signal can interrupt the wait before the child has ended, so it is repeated.
    r = waitpid(processId, &status, 0);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return -1;
  // A child killed by a signal gives -1, the same as a failed wait.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool LaunchProgram(const std::string& program, const std::vector<std::string>& arguments) {
  int pid = StartProgram(program, arguments);
  if (pid < 0) return false;
  // Without a wait the ended child would stay a zombie. This thread uses up the single wait a
  // process allows, which is why callers get no process id.
  std::thread([pid] { WaitForProgram(pid); }).detach();
  return true;
}

void OpenWithRegisteredProgram(const std::string& path) {
  // The program gets the name's own bytes. A path that starts with "-"
  // would read as an option.
  const std::string bytes = FileSystemPath(path);
  // "-a.txt" becomes "./-a.txt", which names the same file.
  std::string argument = !bytes.empty() && bytes[0] == '-' ? "./" + bytes : bytes;
  LaunchProgram("xdg-open", {argument});
}

}  // namespace platform
