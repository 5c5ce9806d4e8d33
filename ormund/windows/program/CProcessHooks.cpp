#include "ormund/windows/program/CProcessHooks.h"

namespace Ormund {

namespace {

CProcessHooks* gHooks = nullptr;

}  // namespace

CProcessHooks::~CProcessHooks() = default;

CProcessHooks& ProcessHooks() {
  static CProcessHooks defaults;
  return gHooks ? *gHooks : defaults;
}

void SetProcessHooks(CProcessHooks* hooks) { gHooks = hooks; }

}  // namespace Ormund
