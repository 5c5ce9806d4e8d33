#include "platform/process.h"

#include <signal.h>

namespace platform {

namespace {

// The kernel still sends SIGXFSZ with the failing write; taking it here
// keeps the process alive. A handler, unlike an ignored signal, goes back
// to the default in a program this one starts.
void TakeFileSizeSignal(int) {}

}  // namespace

void InitializeProcess() {
  struct sigaction action {};
  action.sa_handler = &TakeFileSizeSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  (void)sigaction(SIGXFSZ, &action, nullptr);  // cannot fail for this signal
}

}  // namespace platform
