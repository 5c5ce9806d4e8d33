/*
 * Counts OLE users in one atomic counter, where a start-up from 0 gets kSOk, and turns down every
 * request for a class.
 */
#include "platform/ui/ole/com.h"

#include <atomic>

namespace platform {
namespace {

std::atomic<int32_t> g_oleUsers{0};

}  // namespace

HResult OleInitialize() { return ++g_oleUsers == 1 ? kSOk : kSFalse; }

void OleUninitialize() {
  if (g_oleUsers > 0) --g_oleUsers;
}

HResult CoCreateInstance(const Guid&, IUnknown*, uint32_t, const Guid&, void** object) {
  if (object) *object = nullptr;
  return kRegDbEClassNotReg;
}

}  // namespace platform
