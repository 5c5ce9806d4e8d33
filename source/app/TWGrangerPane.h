// The hue/saturation map above an image: every hue across its width and
// every saturation down its height at 80 % brightness, each painted as the
// recipe's colour table for the edited illuminant turns it while an image
// document is current, so the map shows what the colour edits do to all
// colours. It has no mouse or key behaviour; the program keeps it hidden.
#pragma once

#include <cstdint>
#include <memory>

#include "ormund/windows/builders/CPaneBuilder.h"
#include "ormund/windows/views/CPane.h"
#include "source/tw_recipe.h"

namespace Ormund {
class CMemoryPixmap;
}

namespace Project {

class TWGrangerPane : public Ormund::CPane {
 public:
  TWGrangerPane(Ormund::CView* parent, const Ormund::CQelBuildContext& context);
  ~TWGrangerPane() override;

  void Draw(const Ormund::CDrawArea& area) override;

  // The colour of (hue 0..360, saturation 0..100) as the table turns it;
  // without a table the plain colour at 80 %. The table's last hue and
  // saturation serve a point past its edge.
  static void MapColor(int32_t hue, int32_t sat, const TableEntry* table,
                       int32_t& r, int32_t& g, int32_t& b);

  const Ormund::CMemoryPixmap* MapPixmap() const { return fMapPixmap.get(); }

 private:
  std::unique_ptr<Ormund::CMemoryPixmap> fMapPixmap;
};

}  // namespace Project

namespace Ormund {

// Registered as "TWGrangerPane".
template <>
class CPaneBuilder<Project::TWGrangerPane> : public CPaneBuilder<CPane> {
 public:
  explicit CPaneBuilder(const char* className = "TWGrangerPane")
      : CPaneBuilder<CPane>(className) {}
  CView* CreatePane(CView* parent, const CQelBuildContext& context) override;
};

CPaneBuilder<Project::TWGrangerPane>& GrangerPaneBuilder();

}  // namespace Ormund
