/*
 * Paints a colour map, hue across and saturation down, into a pixmap of the pane's size and copies
 * it to the port unscaled. Draw computes every pixel anew each time it runs, so the map follows
 * the recipe without being told of changes; only the pixmap's memory is kept between drawings.
 * MapColor does the work for one pixel and needs nothing from the pane.
 */
#include "source/app/TWGrangerPane.h"

#include <algorithm>
#include <cmath>

#include "ormund/drawing/ports/CDrawArea.h"
#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/pixmaps/raster/CMemoryPixmap.h"
#include "source/app/PApplication.h"
#include "source/tw_utils.h"

namespace Project {

TWGrangerPane::TWGrangerPane(Ormund::CView* parent,
                             const Ormund::CQelBuildContext& context)
    : CPane(Ormund::CPaneParent(parent), context) {}

TWGrangerPane::~TWGrangerPane() = default;

// Looks up the table entry for the colour, then turns the hue and scales saturation and value by
// it. With a shift of 20, a saturation scale of 1.5 and a value scale of 0.5, hue 350 and
// saturation 60 become hue 10, saturation 90 and value 40.
void TWGrangerPane::MapColor(int32_t hue, int32_t sat, const TableEntry* table,
                             int32_t& r, int32_t& g, int32_t& b) {
  if (!table) {
    HsvPercentToRgb255(hue, sat, 80, r, g, b);
    return;
  }
  // Hue 360 and saturation 100 lie past the table's edge.
  const int32_t h = std::clamp(hue, 0, Recipe::kHueSteps - 1);
  const int32_t s = std::clamp(sat, 0, Recipe::kSatSteps - 1);
  // The table holds one run of kHueSteps entries for each saturation, so saturation picks the run
  // and hue the place in it.
  const TableEntry& e = table[size_t(s) * Recipe::kHueSteps + size_t(h)];
  // The shift is applied to the hue as passed, not to the clamped one, and loses its fraction. One
  // correction by 360 is enough while the sum lies from -360 to 719.
  int32_t turned = hue + int32_t(e.fHueShift);
  if (turned < 0) turned += 360;
  if (turned >= 360) turned -= 360;
  const int32_t scaled = std::min(100, int32_t(float(sat) * e.fSatScale));
  const int32_t val = std::min(100, int32_t(e.fValScale * 80.0f));
  HsvPercentToRgb255(turned, scaled, val, r, g, b);
}

void TWGrangerPane::Draw(const Ormund::CDrawArea& area) {
  if (!IsShown()) return;
  const Ormund::CRect bounds = GetBounds();
  const int32_t w = bounds.Width();
  const int32_t h = bounds.Height();
  // A pixmap of another size cannot be reused, since it is drawn one to one into the bounds.
  if (fMapPixmap &&
      (fMapPixmap->GetWidth() != w || fMapPixmap->GetHeight() != h))
    fMapPixmap.reset();
  if (!fMapPixmap)
    fMapPixmap = std::make_unique<Ormund::CMemoryPixmap>(
        Ormund::CRect(0, 0, w, h), 8, 3, 4, 0);

  // A null table stays null without a front image document, and MapColor then gives the plain
  // colours. The selection counts from 1, the recipe's tables from 0.
  const TableEntry* table = nullptr;
  PApplication* app = PApplication::Current();
  if (app && app->FrontImageDocument())
    table = app->GetRecipe()->WorkingTable(app->IlluminantSelection() - 1);

  uint8_t* base = fMapPixmap->GetBaseAddress();
  const int64_t rowBytes = fMapPixmap->GetRowBytes();
  const int64_t planeBytes = fMapPixmap->GetPlaneStrideBytes();
  for (int32_t i = 0; i < h; ++i) {
    // In a pane 200 pixels high, row 199 gives 99.5, which rounds to 100. The division is reached
    // only when there is a row, so the height is not zero here.
    const int32_t sat = int32_t(std::lround(float(i) * (100.0f / float(h))));
    for (int32_t j = 0; j < w; ++j) {
      const int32_t hue = int32_t(std::lround(float(j) * (360.0f / float(w))));
      int32_t rgb[3] = {};
      MapColor(hue, sat, table, rgb[0], rgb[1], rgb[2]);
      // Red, green and blue lie in separate planes, planeBytes apart, with one byte for each
      // pixel.
      for (int p = 0; p < 3; ++p)
        base[planeBytes * p + rowBytes * i + j] = uint8_t(rgb[p]);
    }
  }
  if (w > 0 && h > 0 && area.GetPort())
    area.GetPort()->DrawPixmap(*fMapPixmap, bounds, bounds);
}

}  // namespace Project

namespace Ormund {

namespace {
CPaneBuilder<Project::TWGrangerPane> gGrangerPaneBuilder;
}  // namespace

CPaneBuilder<Project::TWGrangerPane>& GrangerPaneBuilder() {
  return gGrangerPaneBuilder;
}

CView* CPaneBuilder<Project::TWGrangerPane>::CreatePane(
    CView* parent, const CQelBuildContext& context) {
  return new Project::TWGrangerPane(parent, context);
}

}  // namespace Ormund
