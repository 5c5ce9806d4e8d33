// The window builders: CWindowBuilderBase adds the creating operation and
// the window-properties step that every window builder shares (a zero
// placement size takes the layout's computed size, the client area is
// sized and the title set). "CWindow" makes a plain CWindow; the builders
// of the other window classes differ only in the class they make.
#pragma once

#include "ormund/windows/builders/CViewBuilders.h"

namespace Ormund {

class CExecutable;
class CWindow;

class CWindowBuilderBase : public CViewBuilder<CContext> {
 public:
  explicit CWindowBuilderBase(const char* className) : CViewBuilder<CContext>(className) {}
  // The new window, owned by the caller until it is realised.
  virtual CWindow* CreateWindow(CExecutable* owner, const CQelBuildContext& context) = 0;
  virtual void ApplyWindowProperties(CWindow& window, const CQelBuildContext& context);
};

template <typename T>
class CWindowBuilder;

template <>
class CWindowBuilder<CWindow> : public CWindowBuilderBase {
 public:
  explicit CWindowBuilder(const char* className = "CWindow") : CWindowBuilderBase(className) {}

  CWindow* CreateWindow(CExecutable* owner, const CQelBuildContext& context) override;
  void DefineConstants(const CQelBuildContext&) override {}
  void PrepareProperties(const CQelBuildContext& context) override {
    CWindowBuilderBase::PrepareProperties(context);
  }
};

CWindowBuilder<CWindow>& WindowBuilder();

// A builder that differs from the plain window's only in the class made.
template <typename T>
class CWindowKindBuilder : public CWindowBuilder<CWindow> {
 public:
  explicit CWindowKindBuilder(const char* className) : CWindowBuilder<CWindow>(className) {}
  CWindow* CreateWindow(CExecutable* owner, const CQelBuildContext& context) override {
    return new T(owner, context);
  }
};

}  // namespace Ormund
