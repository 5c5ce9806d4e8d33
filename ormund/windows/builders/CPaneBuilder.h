// The pane builders' base, and the readers of what every pane takes from a
// layout: its identifier, its frame in the parent, its view options and its
// binding. A pane builder makes its pane inside the parent it is given; the
// panes subsystem supplies the plain pane, the framework's own panes (the
// MDI client pane) derive their builders here.
#pragma once

#include <cstdint>

#include "ormund/core/CGeometry.h"
#include "ormund/core/CObjID.h"
#include "ormund/windows/builders/CViewBuilders.h"

namespace Ormund {

class CPane;
class CView;

// "view_id", none when absent.
CObjID ReadViewIdAttribute(const CQelBuildContext& context);
// The frame the layout gives the view in its parent.
CRect ReadViewFrameAttributes(const CQelBuildContext& context, const CView* parent);
// "view_options" with a default, then each boolean option attribute
// ("view_invisible", "view_target", ...) sets or clears its bit.
uint32_t ReadViewOptionsAttribute(const CQelBuildContext& context, uint32_t defaultValue);
// "view_binding" with a default.
uint32_t ReadViewBindingAttribute(const CQelBuildContext& context, uint32_t defaultValue);

template <typename T>
class CPaneBuilder;

template <>
class CPaneBuilder<CPane> : public CViewBuilder<CView> {
 public:
  explicit CPaneBuilder(const char* className) : CViewBuilder<CView>(className) {}
  void PrepareProperties() override { CViewBuilder<CView>::PrepareProperties(); }
  // The new pane, already inside `parent`; none from the base.
  virtual CPane* CreatePane(CView*, const CQelBuildContext&) { return nullptr; }
};

}  // namespace Ormund
