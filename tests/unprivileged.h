// Runs a piece of a test in a child process that holds no privilege over
// files, so that a folder's or a file's permissions refuse what they say
// they refuse: as the account "nobody" when the tests run as root (whose
// permission checks pass everything), as the test's own user otherwise.
#pragma once

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

namespace twtest {

inline constexpr int kNobody = 65534;

// The child's answer: 0 when `work` succeeded, else the number `work`
// returned (the step that failed); 100 when privileges could not be
// dropped, -1 when no child could be made.
inline int RunUnprivileged(const std::function<int()>& work) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 ||
                           setuid(kNobody) != 0))
      _exit(100);
    _exit(work());
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace twtest
