/*
 * Turns a mouse drag into a selection on a cell sheet. Begin takes a snapshot of the selection and
 * picks the base that the band adds to, MoveTo follows the pointer, and End removes the band and
 * compares the result with the snapshot. Each change of band rebuilds the flags from the base, so
 * cells the band has left return to their base state.
 */
#include "ormund/panes/cells/CCellBandSelector.h"

#include <algorithm>

#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/panes/cells/CCellSheet.h"

namespace Ormund {

namespace {
constexpr int32_t kBandClipMargin = 32;
}  // namespace

CCellBandSelector::CCellBandSelector(CCellSheet* sheet)
    : CTracker(sheet, kTrack_ScrollX | kTrack_ScrollY), fSheet(sheet) {}

void CCellBandSelector::ApplyBand(uint32_t notification) {
  fCurrent = fBase;
  // Covers a cell count that changed during the drag: added cells start unselected and surplus
  // flags are dropped.
  fCurrent.resize(static_cast<size_t>(fSheet->GetCellCount()), 0);
  CRect range;
  if (fSheet->GetCellsInRect(fBand, range)) {
    for (int32_t row = range.top; row <= range.bottom; ++row)
      for (int32_t column = range.left; column <= range.right; ++column) {
        const int32_t index = fSheet->CellToIndex(CPoint(column, row));
        if (index >= 0 && index < fSheet->GetCellCount()) fCurrent[static_cast<size_t>(index)] = 1;
      }
  }
  (void)fSheet->ApplySelection(fCurrent, notification, true);
}

void CCellBandSelector::Begin(const CMouseEvent& press) {
  fSheet->GetSelectionFlags(fStart);
  const CModifierKeys keys = press.GetModifiers();
  fBase =
      keys.IsShiftDown() || keys.IsControlDown() ? fStart : std::vector<uint8_t>(fStart.size(), 0);
  fPress = press.GetPoint();
  // One pixel wide and high, because GetCellsInRect refuses a rectangle without area.
  fBand = CRect(fPress.x, fPress.y, fPress.x + 1, fPress.y + 1);
  fSheet->NotifySelection(kCellNotify_BandStarted, true);
  ApplyBand(kCellNotify_BandChanged);
}

void CCellBandSelector::MoveTo(const CPoint& point) {
  const CRect band(std::min(fPress.x, point.x), std::min(fPress.y, point.y),
                   std::max(fPress.x, point.x) + 1, std::max(fPress.y, point.y) + 1);
  if (band == fBand) return;
  CRegion changed(fBand);
  changed |= CRegion(band);
  fBand = band;
  fSheet->RedrawRegion(changed, true);
  ApplyBand(kCellNotify_BandChanged);
}

void CCellBandSelector::End() {
  const CRect old = fBand;
  fBand = CRect();
  if (old.HasArea()) fSheet->RedrawRegion(CRegion(old), true);
  fSheet->NotifySelection(kCellNotify_BandEnded, false);
  std::vector<uint8_t> now;
  fSheet->GetSelectionFlags(now);
  if (now != fStart) fSheet->NotifySelection(kCellNotify_SelectionChanged, false);
}

bool CCellBandSelector::ContinueTracking(bool moved, bool) {
  if (moved) MoveTo(GetCurrentEvent().GetPoint());
  return true;
}

void CCellBandSelector::DrawViewTree(const CDrawArea& area) {
  CTracker::DrawViewTree(area);
  CSystemPort* port = area.GetPort();
  if (!port || !fBand.HasArea()) return;
  CRect clip = area.GetBoundsRect();
  // Clipping to the drawn area itself would put false edges along its border. With the margin, a
  // band from 0 to 5000 drawn into 100 to 200 is cut to 68 to 232, so the cut edges fall outside
  // the area.
  clip = CRect(clip.left - kBandClipMargin, clip.top - kBandClipMargin,
               clip.right + kBandClipMargin, clip.bottom + kBandClipMargin);
  CRect band = fBand;
  if (band.IntersectWith(clip)) fSheet->DrawBandFrame(*port, band);
}

}  // namespace Ormund
