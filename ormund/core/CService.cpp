#include "ormund/core/CService.h"

namespace Ormund {

namespace {
CService* gHead = nullptr;
}

CService::~CService() {
  // A service object that goes away while listed (a local service, or a
  // static one destroyed before shut-down) must not leave a dangling link.
  if (!linked_) return;
  for (CService** p = &gHead; *p; p = &(*p)->next_) {
    if (*p == this) {
      *p = next_;
      break;
    }
  }
}

void CService::Link() {
  if (linked_) return;
  next_ = gHead;
  gHead = this;
  linked_ = true;
}

void ShutDownServices() {
  while (CService* service = gHead) {
    gHead = service->next_;
    service->next_ = nullptr;
    service->linked_ = false;
    service->ReleaseInstance();
  }
}

}  // namespace Ormund
