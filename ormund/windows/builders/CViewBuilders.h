// The builder bases of views and contexts: every pane builder derives from
// the "CView" one and every window builder from the "CContext" one. They
// add no properties and create nothing themselves.
#pragma once

#include "ormund/windows/builders/CViewBuilderBase.h"

namespace Ormund {

class CView;
class CContext;

template <typename T>
class CViewBuilder;

template <>
class CViewBuilder<CView> : public CViewBuilderBase {
 public:
  explicit CViewBuilder(const char* className = "CView") : CViewBuilderBase(className) {}
  void DefineConstants(const CQelBuildContext&) override {}
  void PrepareProperties(const CQelBuildContext&) override {}
};

template <>
class CViewBuilder<CContext> : public CViewBuilder<CView> {
 public:
  explicit CViewBuilder(const char* className = "CContext") : CViewBuilder<CView>(className) {}
  void PrepareProperties(const CQelBuildContext& context) override {
    CViewBuilder<CView>::PrepareProperties(context);
  }
};

CViewBuilder<CView>& ViewBuilder();
CViewBuilder<CContext>& ContextBuilder();

}  // namespace Ormund
