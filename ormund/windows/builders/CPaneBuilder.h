// The pane builders' base, and the readers of what every pane takes from a
// layout: its identifier, its frame in the parent, its view options and its
// binding. A pane builder may adjust the node's layout record when the node
// begins and makes its pane inside the parent it is given when it ends.
#pragma once

#include <cstdint>

#include "ormund/core/CGeometry.h"
#include "ormund/core/CObjID.h"
#include "ormund/windows/builders/CViewBuilders.h"
#include "ormund/windows/builders/LayoutReaders.h"

namespace Ormund {

class CPane;
class CView;

// The cushion of one side: its own value, else its axis's, else "cushion",
// else 0.
struct CCushions {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};
[[nodiscard]] CCushions ResolveCushions(const CQelLayoutRecord& record);

class CPaneBuilderBase : public CViewBuilder<CView> {
 public:
  explicit CPaneBuilderBase(const char* className) : CViewBuilder<CView>(className) {}
  // When a pane node begins inside a build that has a root: may rewrite the
  // node's layout record before the tree is laid out.
  virtual void AdjustProperties(CView*, CQelBuildContext& context) { PrepareProperties(context); }
  // The new pane, already inside `parent`.
  virtual CView* CreatePane(CView* parent, const CQelBuildContext& context) = 0;
};

template <typename T>
class CPaneBuilder;

// Plain panes, registered as "CPane"; every pane builder's chain ends here.
template <>
class CPaneBuilder<CPane> : public CPaneBuilderBase {
 public:
  explicit CPaneBuilder(const char* className = "CPane") : CPaneBuilderBase(className) {}
  void PrepareProperties(const CQelBuildContext& context) override {
    CPaneBuilderBase::PrepareProperties(context);
  }
  // A given width or height grows by the node's cushions.
  void AdjustProperties(CView* root, CQelBuildContext& context) override;
  CView* CreatePane(CView* parent, const CQelBuildContext& context) override;
};

CPaneBuilder<CPane>& PaneBuilder();

}  // namespace Ormund
