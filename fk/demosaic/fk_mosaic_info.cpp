/*
 * Reduces a camera mosaic to one of a few canonical patterns and records how to reach it.
 * CompleteFromNegative drives this: the base goes first, since ClassifyPattern reads the pattern,
 * layout, plane colours and mosaic size held there. Three adaptors then stand in for ordinary
 * dng_image objects and forward reads or writes with changed planes or coordinates. They hold
 * references and no pixels of their own, so the wrapped image has to outlive them.
 */
#include "fk/demosaic/fk_mosaic_info.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_rect.h"
#include "dng/base/dng_utils.h"
#include "dng/color/dng_camera_color.h"
#include "dng/color/dng_camera_profile.h"
#include "dng/image/dng_pixel_buffer.h"
#include "dng/metadata/dng_exif.h"
#include "dng/metadata/dng_metadata.h"
#include "dng/negative/dng_negative.h"

fk_mosaic_info::fk_mosaic_info() = default;
fk_mosaic_info::~fk_mosaic_info() = default;

// A missing EXIF block arrives as ISO 0 and leaves the baseline as it is. A baseline of 0.5 at ISO
// 400 gives 0.5 * sqrt(4) = 1.0.
double fk_mosaic_info::ComputeNoiseScale(const dng_ratio_u32& baselineNoise,
                                         uint32_t iso) {
  if (baselineNoise.d == 0) return 1.0;
  const double noise = baselineNoise.AsReal64();
  if (iso > 100) return noise * std::sqrt(iso * 0.01);
  return noise;
}

void fk_mosaic_info::CompleteFromNegative(dng_host& host,
                                          dng_negative& negative) {
  dng_mosaic_info::CompleteFromNegative(host, negative);

  const dng_exif* exif = negative.Metadata().GetExif();
  fNoiseScale = ComputeNoiseScale(negative.BaselineNoiseR(),
                                  exif ? exif->fISOSpeedRatings[0] : 0);

  // The interpolators balance the channels on the camera's neutral at D50.
  std::unique_ptr<dng_color_spec> spec =
      negative.MakeColorSpec(dng_profile_name_digest());
  // The white point must be set before the vector is read, because the camera's white depends on
  // it.
  spec->SetWhiteChromaticity(dng_chroma_xy(0.3457, 0.3585));
  fCameraWhite = spec->CameraWhiteVector();

  ClassifyPattern();
}

namespace {

// The canonical staggered pattern, in plane colours c0 c1 c2.
constexpr int kCanonicalStaggered[2][4] = {{0, 1, 2, 1}, {2, 1, 0, 1}};

}  // namespace

// Clears the previous result first, so a return without a match leaves kNotClassified, the
// identity plane map and no stale phase.
void fk_mosaic_info::ClassifyPattern() {
  fPatternKind = kNotClassified;
  fOrientation = dng_image_orientation::Normal();
  fRowPhase = 0;
  fColPhase = 0;
  for (uint32_t i = 0; i < 4; ++i) fPlaneMap[i] = i;

  const uint8_t c0 = fCFAPlaneColor[0];
  const uint8_t c1 = fCFAPlaneColor[1];
  const uint8_t c2 = fCFAPlaneColor[2];
  const auto p = [this](int r, int c) { return fCFAPattern[r][c]; };
  const bool twoByTwo = fCFAPatternSize.v == 2 && fCFAPatternSize.h == 2;

  if (fColorPlanes == 3 && fCFALayout == 1 && twoByTwo) {
    struct Arrangement {
      uint8_t a, b, c, d;
      int32_t row, col;
    };
    // Each row is one placement of the 2 x 2 pattern, and its phase is the cell where c0 sits.
    // With plane colours 0, 1, 2 the cells 1, 0, 2, 1 match the second row and give phase (0, 1).
    const Arrangement table[] = {{c0, c1, c1, c2, 0, 0},
                                 {c1, c0, c2, c1, 0, 1},
                                 {c1, c2, c0, c1, 1, 0},
                                 {c2, c1, c1, c0, 1, 1}};
    for (const Arrangement& t : table) {
      if (p(0, 0) == t.a && p(0, 1) == t.b && p(1, 0) == t.c &&
          p(1, 1) == t.d) {
        fPatternKind = kBayer;
        fRowPhase = t.row;
        fColPhase = t.col;
        return;
      }
    }
  }

  if (fColorPlanes == 4 && fCFALayout == 1 && twoByTwo) {
    // Sends cell i to the plane that carries its colour. With plane colours 0 to 3 in order, cells
    // 1, 0, 3, 2 give the map {1, 0, 3, 2}; a colour found in no plane keeps the identity entry.
    for (uint32_t i = 0; i < 4; ++i) {
      const uint8_t color = fCFAPattern[i / 2][i % 2];
      for (uint32_t j = 0; j < 4; ++j)
        if (fCFAPlaneColor[j] == color) fPlaneMap[i] = j;
    }
    fPatternKind = kFourColor;
    return;
  }

  if (fColorPlanes != 3) return;
  const bool wide = (fCFALayout == 2 || fCFALayout == 3) &&
                    fCFAPatternSize.v == 2 && fCFAPatternSize.h == 4;
  const bool tall = (fCFALayout == 4 || fCFALayout == 5) &&
                    fCFAPatternSize.v == 4 && fCFAPatternSize.h == 2;
  if (!wide && !tall) return;

  const int32_t mosaicRows = fSrcSize.v;
  const int32_t mosaicCols = fSrcSize.h;
  const uint8_t canon[3] = {c0, c1, c2};

  for (int32_t code = 0; code < 8; ++code) {
    const dng_image_orientation o(code);
    // A 4 x 2 pattern needs an axis swap to become 2 x 4, and a 2 x 4 one must not have it.
    if (o.SwapsAxes() != tall) continue;

    int32_t rows = fCFAPatternSize.v;
    int32_t cols = fCFAPatternSize.h;
    uint8_t pat[kMaxCFAPattern][kMaxCFAPattern];
    std::memcpy(pat, fCFAPattern, sizeof(pat));
    uint32_t layout = fCFALayout;

    const auto mod = [](int64_t a, int32_t m) {
      return static_cast<int32_t>(((a % m) + m) % m);
    };

    if (o.FlipsHorizontally()) {
      uint8_t old[kMaxCFAPattern][kMaxCFAPattern];
      std::memcpy(old, pat, sizeof(old));
      // Column j of the mirrored mosaic is column mosaicCols - 1 - j of the original, so the
      // mosaic's width decides the new phase. With 4 pattern columns and 10 mosaic columns, j = 0
      // takes cell 9 mod 4 = 1.
      for (int32_t i = 0; i < rows; ++i)
        for (int32_t j = 0; j < cols; ++j)
          pat[i][j] = old[i][mod(int64_t(mosaicCols) - j - 1, cols)];
      layout = layout <= 3 ? 5 - layout : 9 - layout;
    }
    if (o.FlipsVertically()) {
      uint8_t old[kMaxCFAPattern][kMaxCFAPattern];
      std::memcpy(old, pat, sizeof(old));
      for (int32_t i = 0; i < rows; ++i)
        for (int32_t j = 0; j < cols; ++j)
          pat[i][j] = old[mod(int64_t(mosaicRows) - i - 1, rows)][j];
      // Turning upside down reverses a column stagger whatever the height. A row stagger changes
      // only when the height is even, because only then do even rows trade places with odd ones.
      if (layout <= 3)
        layout = 5 - layout;
      else if (mosaicRows % 2 == 0)
        layout = 9 - layout;
    }
    if (o.SwapsAxes()) {
      uint8_t old[kMaxCFAPattern][kMaxCFAPattern];
      std::memcpy(old, pat, sizeof(old));
      for (int32_t i = 0; i < cols; ++i)
        for (int32_t j = 0; j < rows; ++j) pat[i][j] = old[j][i];
      std::swap(rows, cols);
      // Rows become columns, so a row stagger (4, 5) turns into a column stagger (2, 3) and the
      // other way round.
      layout = layout > 3 ? layout - 2 : layout + 2;
    }
    if (layout >= 4 || rows != 2 || cols != 4) continue;

    // Two row shifts and two column shifts suffice: moving the canonical pattern by two columns
    // gives the same cells as moving it by one row.
    for (int32_t k = 0; k < 2; ++k) {
      for (int32_t s = 0; s < 2; ++s) {
        // Starting one column later exchanges even and odd columns, and with them layouts 2 and 3.
        // So layout 2 can match only with s = 0, and layout 3 only with s = 1.
        const uint32_t effective = (s & 1) ? 5 - layout : layout;
        if (effective != 2) continue;
        bool match = true;
        for (int32_t i = 0; i < 2 && match; ++i)
          for (int32_t j = 0; j < 4 && match; ++j)
            match = pat[(i + k) % 2][(j + s) % 4] ==
                    canon[kCanonicalStaggered[i][j]];
        if (match) {
          fPatternKind = kStaggered;
          fOrientation = o;
          fRowPhase = k;
          fColPhase = s;
          return;
        }
      }
    }
  }
}

bool fk_mosaic_info::DownScaleKeepsColors(
    const dng_point_int32& downScale) const {
  if (fPatternKind == kStaggered) {
    const dng_point_int32 accepted = fOrientation.SwapsAxes()
                                         ? dng_point_int32(2, 1)
                                         : dng_point_int32(1, 2);
    if (downScale.v == accepted.v && downScale.h == accepted.h) return true;
  }
  return dng_mosaic_info::DownScaleKeepsColors(downScale);
}

// ---------------------------------------------------------------------------

namespace {

dng_rect_int32 GrownBounds(const dng_image& image,
                           const dng_point_int32& offset) {
  return dng_rect_int32(0, 0, int32_t(image.Height()) + offset.v,
                        int32_t(image.Width()) + offset.h);
}

}  // namespace

fk_image_map_planes::fk_image_map_planes(dng_image& image,
                                         const uint32_t* planeMap)
    : dng_image(image.Bounds(), image.Planes(), image.PixelType()),
      fImage(image) {
  for (uint32_t p = 0; p < 4 && p < image.Planes(); ++p)
    fPlaneMap[p] = planeMap[p];
}

// Goes plane by plane, since adjacent planes of the buffer may map to planes that are not
// adjacent. A plane index of 4 or more throws, after any lower planes of the buffer have been
// stored.
void fk_image_map_planes::WritePixels(const dng_pixel_buffer& buffer) {
  for (uint32_t p = buffer.fPlane; p < buffer.fPlane + buffer.fPlanes; ++p) {
    if (p >= 4) ThrowProgramError("Bad plane.");
    dng_pixel_buffer one(buffer);
    one.fData =
        const_cast<void*>(buffer.ConstPixel(buffer.fArea.t, buffer.fArea.l, p));
    one.fPlane = fPlaneMap[p];
    one.fPlanes = 1;
    fImage.StorePixels(one);
  }
}

fk_image_src_offset::fk_image_src_offset(const dng_image& image,
                                         const dng_point_int32& offset,
                                         const dng_point_int32& repeat)
    : dng_image(GrownBounds(image, offset), image.Planes(), image.PixelType()),
      fImage(image),
      fOffset(offset),
      fRepeat(repeat) {}

// The shifted copy shares the caller's memory, so the fetch fills the caller's buffer. With offset
// (1, 0) and period (2, 2), row 0 asks for row -1 and receives row 1, which has the same pattern
// phase.
void fk_image_src_offset::ReadPixels(dng_pixel_buffer& buffer) const {
  dng_pixel_buffer moved(buffer);
  moved.fArea = OffsetRectByNegative(buffer.fArea, fOffset);
  fImage.FetchPixels(moved, edge_repeat, uint32_t(fRepeat.v),
                     uint32_t(fRepeat.h));
}

dng_rect_int32 fk_image_src_offset::RepeatTileArea() const {
  return OffsetRectBy(fImage.RepeatTileArea(), fOffset);
}

fk_image_dst_offset::fk_image_dst_offset(dng_image& image,
                                         const dng_point_int32& offset)
    : dng_image(GrownBounds(image, offset), image.Planes(), image.PixelType()),
      fImage(image),
      fOffset(offset) {}

void fk_image_dst_offset::WritePixels(const dng_pixel_buffer& buffer) {
  dng_pixel_buffer moved(buffer);
  moved.fArea = OffsetRectByNegative(buffer.fArea, fOffset);
  fImage.StorePixels(moved);
}

dng_rect_int32 fk_image_dst_offset::RepeatTileArea() const {
  return OffsetRectBy(fImage.RepeatTileArea(), fOffset);
}
