// X.Org with the dummy video driver, for the tests whose monitors change
// while the program runs: its outputs DUMMY0 to DUMMY15 are plugged in,
// given modes and unplugged with xrandr, as when a laptop meets an external
// monitor. The server runs as the test's own child (the server binary
// itself, not the wrapper that asks for a console), from a configuration
// the test writes: no input devices are added (XTEST serves xdotool), and
// it keeps the test's terminal and session, so it ends with the test.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>

#include "xvfb_server.h"

namespace twtest {

class DummyXorgServer : public PrivateXServer {
 public:
  // DUMMY0 shows `mode` ("1600x900") at the start, the other outputs
  // nothing. Empty when the server cannot start (the reason in *why).
  static std::unique_ptr<DummyXorgServer> Start(std::string* why, const std::string& mode) {
    const std::string server = Binary();
    if (server.empty()) {
      *why = "Xorg is not installed";
      return nullptr;
    }
    if (!std::filesystem::exists("/usr/lib/xorg/modules/drivers/dummy_drv.so")) {
      *why = "the dummy video driver (xserver-xorg-video-dummy) is not installed";
      return nullptr;
    }
    auto s = std::unique_ptr<DummyXorgServer>(new DummyXorgServer);
    if (!s->Prepare(why)) return nullptr;
    const std::string dir = s->Folder();
    s->WriteFile(dir + "/xorg.conf", Configuration(mode));
    mkdir((dir + "/xorg.conf.d").c_str(), 0700);
    if (!s->Launch(
            {server, "-config", dir + "/xorg.conf", "-configdir", dir + "/xorg.conf.d", "-logfile",
             dir + "/xorg.log", "-noreset", "-nolisten", "tcp", "-novtswitch", "-keeptty"},
            dir + "/errors.txt", why)) {
      *why += " (see " + dir + "/xorg.log)";
      return nullptr;
    }
    return s;
  }

 private:
  DummyXorgServer() = default;

  static std::string Binary() {
    if (std::filesystem::exists("/usr/lib/xorg/Xorg")) return "/usr/lib/xorg/Xorg";
    return HaveTool("Xorg") ? "Xorg" : "";
  }

  // The monitor's ranges take every mode the driver knows, and the screen
  // may grow to 4096 x 2048 (within the card's memory) for the outputs
  // side by side.
  static std::string Configuration(const std::string& mode) {
    return "Section \"ServerFlags\"\n"
           "  Option \"AutoAddDevices\" \"false\"\n"
           "  Option \"AutoAddGPU\" \"false\"\n"
           "  Option \"DontVTSwitch\" \"true\"\n"
           "EndSection\n"
           "Section \"Device\"\n"
           "  Identifier \"card\"\n"
           "  Driver \"dummy\"\n"
           "  VideoRam 65536\n"
           "EndSection\n"
           "Section \"Monitor\"\n"
           "  Identifier \"monitor\"\n"
           "  HorizSync 5.0-1000.0\n"
           "  VertRefresh 5.0-200.0\n"
           "EndSection\n"
           "Section \"Screen\"\n"
           "  Identifier \"screen\"\n"
           "  Device \"card\"\n"
           "  Monitor \"monitor\"\n"
           "  DefaultDepth 24\n"
           "  SubSection \"Display\"\n"
           "    Depth 24\n"
           "    Virtual 4096 2048\n"
           "    Modes \"" +
           mode +
           "\"\n"
           "  EndSubSection\n"
           "EndSection\n";
  }
};

}  // namespace twtest
