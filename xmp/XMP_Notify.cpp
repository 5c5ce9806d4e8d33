/*
 * Keeps one client routine with its glue and context, and passes warnings to it. The first
 * registration holds until it is cleared; a later one is ignored without an error.
 */
#include "xmp/XMP_Notify.h"

#include <mutex>

#include "xmp/XMP_Error.h"

namespace {

struct Registration {
  XMP_NotifyGlueProc glue = nullptr;
  XMP_NotifyProc clientProc = nullptr;
  void* refCon = nullptr;
};

// The date functions notify without the toolkit lock, so the record has a
// guard of its own.
std::mutex sGuard;
Registration sRegistration;

}  // namespace

void RegisterNotify(XMP_NotifyGlueProc glue, XMP_NotifyProc clientProc, void* refCon) {
  if (clientProc == nullptr) XMP_Throw(kXMPError_BadArgument, "Null client notify routine");
  std::lock_guard<std::mutex> hold(sGuard);
  if (sRegistration.clientProc != nullptr) return;
  sRegistration = Registration{glue, clientProc, refCon};
}

void UnregisterNotify(XMP_NotifyProc clientProc) {
  std::lock_guard<std::mutex> hold(sGuard);
  if (clientProc == nullptr || clientProc == sRegistration.clientProc)
    sRegistration = Registration{};
}

void SendNotification(XMP_StringPtr message) {
  Registration current;
  {
    // Only the copy is made under the guard. The mutex is not recursive, so a client routine that
    // registers or unregisters during the call would deadlock if it were still held.
    std::lock_guard<std::mutex> hold(sGuard);
    current = sRegistration;
  }
  if (current.clientProc == nullptr || current.glue == nullptr) return;
  current.glue(current.clientProc, current.refCon, message);
}
