// The build context of one layout build: what the caller asked for (owner,
// target window, default parent, size target, client data), the running
// generator, the layout record of the node being processed, and the
// per-node dispatch to the builders. Made on the caller's stack for one
// build.
#pragma once

#include <cstdint>
#include <memory>

#include "ormund/core/CGeometry.h"
#include "ormund/windows/builders/CViewBuilderBase.h"

namespace Ormund {

class CContext;
class CExecutable;
class CQelGenerator;
class CWindow;

class CLayoutBuildContext : public CQelBuildContext {
 public:
  CLayoutBuildContext();
  ~CLayoutBuildContext() override;
  CLayoutBuildContext(const CLayoutBuildContext&) = delete;
  CLayoutBuildContext& operator=(const CLayoutBuildContext&) = delete;

  bool LookupAttribute(const char* name, CQelAttribute& value) const override;
  bool LookupScopeAttribute(const char* name, CQelAttribute& value) const override;
  void SetNodeAttribute(const char* name, int32_t value) const override;
  void DefineConstant(const char* name, int32_t value) const override;
  CQelLayoutRecord& GetLayoutRecord() override { return fRecord; }
  const CQelLayoutRecord& GetLayoutRecord() const override { return fRecord; }
  void StoreMeasuredSize() override;
  uintptr_t GetClientData() const override { return fClientData; }
  void BeginView(const char* className) override;
  CView* EndView(const char* className, CView* parent) override;

  // The running generator (owned); none outside a build.
  CQelGenerator* GetGenerator() const { return fGenerator.get(); }
  void SetGenerator(std::unique_ptr<CQelGenerator> generator);
  std::unique_ptr<CQelGenerator> TakeGenerator();

  CExecutable* fOwner = nullptr;
  CView* fDefaultParent = nullptr;
  CWindow* fTargetWindow = nullptr;
  CWindow* fBuiltWindow = nullptr;
  CContext* fRoot = nullptr;
  CPoint* fSizeTarget = nullptr;
  uintptr_t fClientData = 0;

 private:
  CQelLayoutRecord fRecord;
  std::unique_ptr<CQelGenerator> fGenerator;
};

}  // namespace Ormund
