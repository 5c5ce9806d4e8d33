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

class CBlock;
class CContext;
class CPane;
class CExecutable;
class CQelGenerator;
class CWindow;

// Where a build's text comes from: a zero-terminated text, a block of text
// bytes, or a "QELf" resource by number or by name (names compare without
// regard to case).
struct CQelSource {
  enum Kind { kText, kBlock, kResource, kResourceName } kind = kText;
  const char* text = nullptr;  // kText, kResourceName
  const CBlock* block = nullptr;
  uint16_t resource = 0;

  static CQelSource Text(const char* text) { return {kText, text, nullptr, 0}; }
  static CQelSource Block(const CBlock& block) { return {kBlock, nullptr, &block, 0}; }
  static CQelSource Resource(uint16_t id) { return {kResource, nullptr, nullptr, id}; }
  static CQelSource ResourceName(const char* name) { return {kResourceName, name, nullptr, 0}; }
};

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

  // The loader: each builds once and answers the top node's view, or none
  // (a missing resource builds nothing).
  CView* Build(const char* text);
  CView* BuildFromBlock(const CBlock& block);
  CView* BuildFromResource(uint16_t id);
  CView* BuildFromResourceName(const char* name);
  CView* BuildFrom(const CQelSource& source);

  // The entry points. A failed build leaves nothing behind: window making
  // deletes the window it made, pane making the panes, filling removes the
  // panes it added; the exception passes on (measuring swallows it).
  // A new window (the caller's), or none; the owner defaults to the process.
  CWindow* MakeWindow(const CQelSource& source, CExecutable* owner);
  // Builds into the window; its saved placement is applied and its set-up run.
  void FillWindow(const CQelSource& source, CWindow& window);
  // Makes the window, runs it modally and deletes it.
  void RunWindow(const CQelSource& source, CExecutable* owner);
  // The top pane, a child of the parent; its set-up runs at once when the
  // parent's has.
  CPane* MakePane(const CQelSource& source, CView* parent, uintptr_t clientData);
  // The top node's laid-out size; (0, 0) when the build fails.
  CPoint Measure(const CQelSource& source, CWindow* window, uintptr_t clientData);

  CWindow* MakeWindowFromText(const char* text, CExecutable* owner) {
    return MakeWindow(CQelSource::Text(text), owner);
  }
  CWindow* MakeWindowFromBlock(const CBlock& block, CExecutable* owner) {
    return MakeWindow(CQelSource::Block(block), owner);
  }
  CWindow* MakeWindowFromResource(uint16_t id, CExecutable* owner) {
    return MakeWindow(CQelSource::Resource(id), owner);
  }
  CWindow* MakeWindowFromResourceName(const char* name, CExecutable* owner) {
    return MakeWindow(CQelSource::ResourceName(name), owner);
  }
  void FillWindowFromText(const char* text, CWindow& w) { FillWindow(CQelSource::Text(text), w); }
  void FillWindowFromBlock(const CBlock& b, CWindow& w) { FillWindow(CQelSource::Block(b), w); }
  void FillWindowFromResource(uint16_t id, CWindow& w) { FillWindow(CQelSource::Resource(id), w); }
  void FillWindowFromResourceName(const char* name, CWindow& w) {
    FillWindow(CQelSource::ResourceName(name), w);
  }
  void RunWindowFromText(const char* text, CExecutable* owner) {
    RunWindow(CQelSource::Text(text), owner);
  }
  void RunWindowFromBlock(const CBlock& b, CExecutable* owner) {
    RunWindow(CQelSource::Block(b), owner);
  }
  void RunWindowFromResource(uint16_t id, CExecutable* owner) {
    RunWindow(CQelSource::Resource(id), owner);
  }
  void RunWindowFromResourceName(const char* name, CExecutable* owner) {
    RunWindow(CQelSource::ResourceName(name), owner);
  }
  CPane* MakePaneFromText(const char* text, CView* parent, uintptr_t data) {
    return MakePane(CQelSource::Text(text), parent, data);
  }
  CPane* MakePaneFromBlock(const CBlock& b, CView* parent, uintptr_t data) {
    return MakePane(CQelSource::Block(b), parent, data);
  }
  CPane* MakePaneFromResource(uint16_t id, CView* parent, uintptr_t data) {
    return MakePane(CQelSource::Resource(id), parent, data);
  }
  CPane* MakePaneFromResourceName(const char* name, CView* parent, uintptr_t data) {
    return MakePane(CQelSource::ResourceName(name), parent, data);
  }
  CPoint MeasureFromText(const char* text, CWindow* w, uintptr_t data) {
    return Measure(CQelSource::Text(text), w, data);
  }
  CPoint MeasureFromBlock(const CBlock& b, CWindow* w, uintptr_t data) {
    return Measure(CQelSource::Block(b), w, data);
  }
  CPoint MeasureFromResource(uint16_t id, CWindow* w, uintptr_t data) {
    return Measure(CQelSource::Resource(id), w, data);
  }
  CPoint MeasureFromResourceName(const char* name, CWindow* w, uintptr_t data) {
    return Measure(CQelSource::ResourceName(name), w, data);
  }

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
  void ClearRequest();

  CQelLayoutRecord fRecord;
  std::unique_ptr<CQelGenerator> fGenerator;
};

// The same, each on a context of its own.
CPane* QelMakePaneFromText(const char* text, CView* parent, uintptr_t clientData);
CPane* QelMakePaneFromBlock(const CBlock& block, CView* parent, uintptr_t clientData);
CPane* QelMakePaneFromResource(uint16_t id, CView* parent, uintptr_t clientData);
CPane* QelMakePaneFromResourceName(const char* name, CView* parent, uintptr_t clientData);
CPoint QelMeasureFromText(const char* text, CWindow* window, uintptr_t clientData);
CPoint QelMeasureFromBlock(const CBlock& block, CWindow* window, uintptr_t clientData);
CPoint QelMeasureFromResource(uint16_t id, CWindow* window, uintptr_t clientData);
CPoint QelMeasureFromResourceName(const char* name, CWindow* window, uintptr_t clientData);
CWindow* QelMakeWindowFromText(const char* text, CExecutable* owner);
CWindow* QelMakeWindowFromResourceName(const char* name, CExecutable* owner);
void QelRunWindowFromText(const char* text, CExecutable* owner);
void QelRunWindowFromResourceName(const char* name, CExecutable* owner);

// Lets CWindow::OpenFromLayout... build through the layout language; the
// program calls it once at start-up.
void InstallQelWindowBuilds();

}  // namespace Ormund
