// The framework's alert window: a window of the alert style (modal, it
// disables its owner), made from code or from a layout ("CAlert").
#pragma once

#include "ormund/windows/window/CWindow.h"

namespace Ormund {

class CAlert : public CWindow {
 public:
  CAlert(CExecutable* parent, const CQelBuildContext& context);
  CAlert(CWindow* owner, uint32_t features, const CWindowState& state, CObjID id);
};

}  // namespace Ormund
