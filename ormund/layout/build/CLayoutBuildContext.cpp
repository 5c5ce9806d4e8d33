#include "ormund/layout/build/CLayoutBuildContext.h"

#include "ormund/layout/build/CQelGenerator.h"
#include "ormund/layout/qel/CExpressionScope.h"
#include "ormund/windows/builders/CPaneBuilder.h"
#include "ormund/windows/window/CWindow.h"
#include "ormund/windows/window/CWindowBuilder.h"

namespace Ormund {

CLayoutBuildContext::CLayoutBuildContext() = default;
CLayoutBuildContext::~CLayoutBuildContext() = default;

void CLayoutBuildContext::SetGenerator(std::unique_ptr<CQelGenerator> generator) {
  fGenerator = std::move(generator);
}

std::unique_ptr<CQelGenerator> CLayoutBuildContext::TakeGenerator() {
  return std::move(fGenerator);
}

namespace {
// An integer variable's string is the shared empty one: it has no text.
bool Lookup(const CExpressionScope* scope, const char* name, CQelAttribute& value) {
  if (!scope || !name) return false;
  const QelVariable* v = scope->FindVariable(name);
  if (!v) return false;
  value.integer = v->integer;
  value.text = v->string == kQelEmptyString ? nullptr : v->string;
  return true;
}
}  // namespace

bool CLayoutBuildContext::LookupAttribute(const char* name, CQelAttribute& value) const {
  return fGenerator && Lookup(fGenerator->GetAttributeSource(), name, value);
}

bool CLayoutBuildContext::LookupScopeAttribute(const char* name, CQelAttribute& value) const {
  return fGenerator && Lookup(fGenerator->GetTopScope(), name, value);
}

void CLayoutBuildContext::SetNodeAttribute(const char* name, int32_t value) const {
  if (fGenerator && fGenerator->GetNodeScope())
    fGenerator->GetNodeScope()->DefineConstant(name, value);
}

void CLayoutBuildContext::DefineConstant(const char* name, int32_t value) const {
  if (fGenerator && fGenerator->GetTopScope())
    fGenerator->GetTopScope()->DefineConstant(name, value);
}

void CLayoutBuildContext::StoreMeasuredSize() {
  if (fSizeTarget) *fSizeTarget = CPoint(fRecord.width, fRecord.height);
}

void CLayoutBuildContext::BeginView(const char* className) {
  CViewBuilderBase* builder = FindViewBuilder(className);
  if (auto* windows = dynamic_cast<CWindowBuilderBase*>(builder)) {
    if (fSizeTarget) return;
    if (fTargetWindow) {
      windows->PrepareProperties(*this);
      fTargetWindow->Realize();
      fBuiltWindow = fTargetWindow;
      fRoot = fTargetWindow;
      return;
    }
    // A window node inside a build that has a window (or panes made into an
    // existing view) makes nothing.
    if (fBuiltWindow || fRoot) return;
    windows->PrepareProperties(*this);
    CWindow* window = windows->CreateWindow(fOwner, *this);
    if (!window) return;
    fBuiltWindow = window;
    fRoot = window;
    try {
      window->Realize();
    } catch (...) {
      fBuiltWindow = nullptr;
      fRoot = nullptr;
      delete window;
      throw;
    }
  } else if (auto* panes = dynamic_cast<CPaneBuilderBase*>(builder)) {
    if (fRoot) panes->AdjustProperties(fRoot, *this);
  }
}

CView* CLayoutBuildContext::EndView(const char* className, CView* parent) {
  CViewBuilderBase* builder = FindViewBuilder(className);
  if (auto* windows = dynamic_cast<CWindowBuilderBase*>(builder)) {
    if (!fBuiltWindow) return nullptr;
    windows->ApplyWindowProperties(*fBuiltWindow, *this);
    return fBuiltWindow;
  }
  if (auto* panes = dynamic_cast<CPaneBuilderBase*>(builder)) {
    CView* in = parent ? parent : fDefaultParent;
    return in ? panes->CreatePane(in, *this) : nullptr;
  }
  return nullptr;
}

}  // namespace Ormund
