// Colour tables from a photographed 24-patch chart. The user drags four
// coloured circles in the image pane onto the chart's corner patches; the
// chart fit then finds every patch centre through the projective map of
// that quadrilateral, white-balances on a grey patch, measures each patch
// with the sampler profile, checks exposure and neutrality, and replaces
// the chosen colour table(s) of the recipe with one edit per colour patch
// that moves the measured hue and saturation onto the chart's reference.
//
// Corners are image points (vertical, horizontal) as the document stores
// them: x holds the vertical and y the horizontal position.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "dng/base/dng_orientation.h"
#include "dng/color/dng_matrix.h"
#include "ormund/core/CGeometry.h"
#include "ormund/core/CObjID.h"
#include "ormund/core/CString.h"
#include "ormund/windows/tracking/CTracker.h"

namespace Ormund {
class CDrawArea;
}

namespace Project {

class PImagePane;

inline constexpr int32_t kChartRows = 4;
inline constexpr int32_t kChartColumns = 6;
// The grey patch the white balance is taken from (row, column from 0).
inline constexpr int32_t kWhiteBalanceRow = 3;
inline constexpr int32_t kWhiteBalanceColumn = 1;

// How a corner's circle is drawn: the colour of the patch it marks and a
// white or black outline.
struct ChartCornerLook {
  uint8_t red;
  uint8_t green;
  uint8_t blue;
  bool whiteOutline;
};
extern const std::array<ChartCornerLook, 4> kChartCornerLooks;
// Half the side of a corner's circle, in view pixels.
inline constexpr int32_t kChartCornerRadius = 10;

// Drags one corner of the chart while the button is down.
class ChartSamplerTracker : public Ormund::CTracker {
 public:
  ChartSamplerTracker(PImagePane* pane, uint32_t corner);
  bool ContinueTracking(bool moved, bool modifiersChanged) override;

 private:
  PImagePane* fPane;
  uint32_t fCorner;
};

// The corner goes to the image point under the view point; the pane
// draws again.
void MoveChartCorner(PImagePane& pane, const Ormund::CPoint& point,
                     uint32_t corner);
// The four circles over what the pane drew into `area`.
void DrawChartCorners(PImagePane& pane, const Ormund::CDrawArea& area);
// The whole fit, each failure told in an Error alert.
void BuildColorTablesFromChart(PImagePane& pane);

// False when the corners do not run round the quadrilateral in the order
// the circles stand for, as the image is shown; collinear counts as in
// order.
[[nodiscard]] bool ChartCornersInOrder(
    const Ormund::CRealPoint& c0, const Ormund::CRealPoint& c1,
    const Ormund::CRealPoint& c2, const Ormund::CRealPoint& c3,
    const dng_image_orientation& orientation);
// The centres of rows x columns patches, row by row, through the projective
// map of the unit square onto c0, c3, c2, c1; none for a degenerate
// quadrilateral or a point at infinity.
[[nodiscard]] std::optional<std::vector<Ormund::CRealPoint>> ChartPatchGrid(
    const Ormund::CRealPoint& c0, const Ormund::CRealPoint& c1,
    const Ormund::CRealPoint& c2, const Ormund::CRealPoint& c3, int32_t rows,
    int32_t columns);
// Whether the colour's 8-bit channels lie within `tolerance` of each other.
[[nodiscard]] bool IsNeutral(const dng_vector& color, int32_t tolerance = 3);
// Whether the answer of the confirmation goes on: only OK does.
[[nodiscard]] bool ConfirmationProceeds(Ormund::CObjID answer);

}  // namespace Project
