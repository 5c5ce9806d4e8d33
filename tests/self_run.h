// Runs this test program again as a child process with a test filter and
// some environment variables of its own: for properties that only a fresh
// process shows (allocator fill patterns, start-up options).
#pragma once

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace twtest {

// The child's exit status, or -1 when it could not be started or did not
// exit normally. The child's output goes where this program's goes.
inline int RunSelf(
    const std::string& filter,
    const std::vector<std::pair<std::string, std::string>>& variables) {
  std::vector<std::string> strings;
  for (char** e = environ; *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    const std::string name(*e, eq ? size_t(eq - *e) : std::strlen(*e));
    // The child runs its one test whatever shard this process is.
    bool replaced = name == "GTEST_TOTAL_SHARDS" ||
                    name == "GTEST_SHARD_INDEX" ||
                    name == "GTEST_SHARD_STATUS_FILE";
    for (const auto& [n, v] : variables) replaced = replaced || n == name;
    if (!replaced) strings.emplace_back(*e);
  }
  for (const auto& [n, v] : variables) strings.push_back(n + "=" + v);
  std::vector<char*> envp;
  for (std::string& s : strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  std::string self = "/proc/self/exe";
  std::string filterArg = "--gtest_filter=" + filter;
  std::string disabled = "--gtest_also_run_disabled_tests";
  char* argv[] = {self.data(), filterArg.data(), disabled.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
    return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The sanitizer options of this process with more appended.
inline std::string WithAsanOptions(const std::string& more) {
  const char* now = std::getenv("ASAN_OPTIONS");
  return now && *now ? std::string(now) + ":" + more : more;
}

}  // namespace twtest
