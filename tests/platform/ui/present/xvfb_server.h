// A private virtual X server for the presenter's tests: Xvfb on a display
// it picks itself (-displayfd), 1920 x 1080 at 24 bits, refusing clients
// without the cookie we make for it. DISPLAY and XAUTHORITY point at it for
// the life of the object, so the presenter and the reference tools (xwd,
// xdotool) reach it alone. Missing tools skip a test outside CI only.
// PrivateXServer is what it shares with the other servers the tests run
// (dummy_xorg_server.h).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "env_guard.h"
#include "tests/outside_data.h"

extern char** environ;

namespace twtest {

// An authority record (big-endian counted fields).
inline void AppendAuthRecord(std::string& out, uint16_t family, const std::string& address,
                             const std::string& number, const std::string& name,
                             const std::string& data) {
  const auto u16 = [&](size_t v) {
    out.push_back(char(v >> 8));
    out.push_back(char(v & 0xFF));
  };
  u16(family);
  for (const std::string* s : {&address, &number, &name, &data}) {
    u16(s->size());
    out += *s;
  }
}

// An X server run as the test's child in a temporary folder of its own,
// on the display it picks, with a cookie of our own.
class PrivateXServer {
 public:
  virtual ~PrivateXServer() {
    authEnv_.reset();
    displayEnv_.reset();
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
    if (!dir_.empty()) {
      const std::string cmd = "rm -rf '" + dir_ + "'";
      (void)!std::system(cmd.c_str());
    }
  }

  [[nodiscard]] int Display() const { return display_; }
  [[nodiscard]] const std::string& Folder() const { return dir_; }
  [[nodiscard]] const std::string& Cookie() const { return cookie_; }

 protected:
  PrivateXServer() = default;

  // The folder and the server's list of cookies: the cookie for any
  // address and display.
  bool Prepare(std::string* why) {
    char dirTemplate[] = "/tmp/tw_xserver_XXXXXX";
    if (!mkdtemp(dirTemplate)) {
      *why = "no temporary folder";
      return false;
    }
    dir_ = dirTemplate;
    for (int i = 0; i < 16; ++i) cookie_.push_back(char(std::rand() & 0xFF));
    std::string serverAuth;
    AppendAuthRecord(serverAuth, 65535, "", "", "MIT-MAGIC-COOKIE-1", cookie_);
    WriteFile(AuthFile(), serverAuth);
    return true;
  }
  [[nodiscard]] std::string AuthFile() const { return dir_ + "/server.auth"; }

  // Runs the server (args[0] the program) with -displayfd and the cookie's
  // file added, its error output to `errors`; once it listens, DISPLAY and
  // XAUTHORITY name it.
  bool Launch(std::vector<std::string> args, const std::string& errors, std::string* why) {
    int fds[2];
    if (pipe(fds) != 0) {
      *why = "no pipe";
      return false;
    }
    const std::string name = args[0];
    args.insert(args.begin() + 1, {"-displayfd", std::to_string(fds[1]), "-auth", AuthFile()});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
      close(fds[0]);
      *why = name + " did not start";
      return false;
    }
    pid_ = pid;
    // The server writes its display number once it listens.
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
    close(fds[0]);
    if (number.empty()) {
      *why = name + " gave no display";
      return false;
    }
    display_ = std::stoi(number);

    // The clients' file names this host's display the way tools look it up.
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    std::string clientAuth;
    AppendAuthRecord(clientAuth, 256, host, number, "MIT-MAGIC-COOKIE-1", cookie_);
    WriteFile(dir_ + "/client.auth", clientAuth);
    displayEnv_.emplace("DISPLAY", (":" + number).c_str());
    authEnv_.emplace("XAUTHORITY", (dir_ + "/client.auth").c_str());
    return true;
  }

  void WriteFile(const std::string& path, const std::string& bytes) const {
    std::ofstream f(path, std::ios::binary);
    f << bytes;
  }

 private:
  pid_t pid_ = -1;
  int display_ = -1;
  std::string dir_;
  std::string cookie_;
  std::optional<ScopedEnv> displayEnv_;
  std::optional<ScopedEnv> authEnv_;
};

class XvfbServer : public PrivateXServer {
 public:
  // Starts the server; empty when it cannot (the reason in *why).
  // tcp: listens on the loopback port too (6000 + display).
  // dpi: the screen's dots per inch (0: the server's default).
  static std::unique_ptr<XvfbServer> Start(std::string* why, bool tcp = false, int dpi = 0) {
    if (!HaveTool("Xvfb")) {
      *why = "Xvfb is not installed";
      return nullptr;
    }
    auto s = std::unique_ptr<XvfbServer>(new XvfbServer);
    if (!s->Prepare(why)) return nullptr;
    std::vector<std::string> args = {
        "Xvfb", "-screen", "0", "1920x1080x24", tcp ? "-listen" : "-nolisten", "tcp", "-noreset"};
    if (dpi > 0) {
      args.push_back("-dpi");
      args.push_back(std::to_string(dpi));
    }
    if (!s->Launch(args, "/dev/null", why)) return nullptr;
    return s;
  }

 private:
  XvfbServer() = default;
};

}  // namespace twtest
