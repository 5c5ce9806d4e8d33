// The framework's alert window: a window of the alert style (modal, it
// disables its owner), made from code or from a layout ("CAlert").
#pragma once

#include "ormund/windows/window/CWindow.h"

namespace Ormund {

class CWindowBuilderBase;

class CAlert : public CWindow {
 public:
  CAlert(CExecutable* parent, const CQelBuildContext& context);
  CAlert(CWindow* owner, uint32_t features, const CWindowState& state, CObjID id);
};

CWindowBuilderBase& AlertBuilder();

}  // namespace Ormund
