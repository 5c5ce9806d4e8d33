// The window builders' base, registered as "CWindow": it makes a plain
// CWindow from a layout build, and its window-properties step, which every
// window builder shares, fills a zero placement size from the layout's
// computed size, sizes the client area and sets the title. The builders of
// the other window classes differ only in the class they make.
#pragma once

#include "ormund/windows/builders/CViewBuilders.h"

namespace Ormund {

class CExecutable;
class CWindow;

template <typename T>
class CWindowBuilder;

template <>
class CWindowBuilder<CWindow> : public CViewBuilder<CContext> {
 public:
  explicit CWindowBuilder(const char* className = "CWindow") : CViewBuilder<CContext>(className) {}

  virtual CWindow* CreateWindow(CExecutable* parent, const CQelBuildContext& context);
  void DefineConstants() override {}
  void PrepareProperties() override { CViewBuilder<CContext>::PrepareProperties(); }
  virtual void ApplyWindowProperties(CWindow& window, const CQelBuildContext& context);
};

CWindowBuilder<CWindow>& WindowBuilder();

// A builder that differs from the plain window's only in the class made.
template <typename T>
class CWindowKindBuilder : public CWindowBuilder<CWindow> {
 public:
  explicit CWindowKindBuilder(const char* className) : CWindowBuilder<CWindow>(className) {}
  CWindow* CreateWindow(CExecutable* parent, const CQelBuildContext& context) override {
    return new T(parent, context);
  }
};

}  // namespace Ormund
