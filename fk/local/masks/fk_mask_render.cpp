/*
 * Turns mask geometry into float coverage in one plane of a pixel buffer. RenderMaskList walks a
 * list in order: a first mask of value 1 goes straight into the destination, while later ones
 * render into a scratch plane and are blended over the result. RenderMask dispatches by kind, to
 * RenderDabs for strokes and RenderGradient for ramps. MaskListConstant and MaskConstant reach
 * their answers from geometry alone, without touching pixels. The scratch holder carries fetched
 * image planes from one auto-mask dab to the next, so it must stay tied to a single area and
 * level.
 */
#include "fk/local/masks/fk_mask_render.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dng/image/dng_image.h"
#include "fk/pipe/fk_color_mask.h"
#include "fk/pipe/fk_kernel_suite.h"
#include "fk/pipe/fk_pipe_buffer.h"

// Steps come from the model, so coordinates address both buffers alike, but the row step is
// rebuilt for the new plane count: with a plane step of 64 and 3 planes, rows lie 192 floats
// apart.
fk_temp_pixel_buffer::fk_temp_pixel_buffer(dng_memory_allocator& allocator,
                                           const dng_pixel_buffer& model,
                                           uint32_t planes) {
  fArea = model.fArea;
  fPlane = model.fPlane;
  fPixelType = model.fPixelType;
  fPixelSize = model.fPixelSize;
  fColStep = model.fColStep;
  fPlaneStep = model.fPlaneStep;
  fPlanes = planes ? planes : model.fPlanes;
  fRowStep = int32_t(fPlanes) * fPlaneStep;
  fBlock =
      allocator.NewBlock(fk_pipe_buffer_32::SpaceNeeded(fArea.Size(), fPlanes));
  // The block owns the memory and this is a plain pointer into it, valid only as long as this
  // object lives.
  fData = fBlock->Data();
}

fk_temp_pixel_buffer::~fk_temp_pixel_buffer() = default;

namespace {

float* PlaneAt(dng_pixel_buffer& buffer, const dng_rect_int32& area,
               uint32_t plane) {
  return buffer.DirtyPixel_real32(area.t, area.l, plane);
}

// Clears row by row because the other planes' samples lie between one row of this plane and the
// next. Needs a column step of 1; all-zero bytes are 0.0f.
void ZeroPlane(dng_pixel_buffer& buffer, const dng_rect_int32& area,
               uint32_t plane) {
  for (int32_t r = area.t; r < area.b; ++r)
    std::memset(buffer.DirtyPixel_real32(r, area.l, plane), 0,
                size_t(area.W()) * sizeof(float));
}

// The ramp parameter at (row, column): 0 on the zero point's line, 1 on
// the full point's, columns scaled by k = A H / W.
struct GradientRampMap {
  // Stays false for empty bounds, coincident points or a non-finite length. At divides by l2, so
  // its result means nothing until this is true.
  bool valid = false;
  dng_point_real64 zero;
  double k = 1.0, dv = 0.0, dh = 0.0, l2 = 0.0;

  GradientRampMap(const fk_mask_gradient& g,
                  const fk_mask_render_context& context) {
    const dng_rect_int32& b = context.Bounds();
    if (b.W() == 0 || b.H() == 0) return;
    zero = context.PixelPoint(g.ZeroPoint());
    const dng_point_real64 full = context.PixelPoint(g.FullPoint());
    k = context.Aspect() * double(b.H()) / double(b.W());
    dv = full.v - zero.v;
    dh = (full.h - zero.h) * k;
    l2 = dv * dv + dh * dh;
    valid = l2 > 0.0 && std::isfinite(l2);
  }
  // Projects the pixel onto the line from zero to full point. With zero at (0, 0), full at row 0,
  // column 100 and k = 1, dh is 100 and l2 is 10000, so column 50 gives 50 * 100 / 10000 = 0.5.
  double At(double row, double col) const {
    return ((col - zero.h) * k * dh + (row - zero.v) * dv) / l2;
  }
};

struct Corners {
  double tl, tr, bl, br;
};

// The ramp is linear, so its extremes over a rectangle lie at the corners, and testing these four
// values settles the whole area. Bottom and right are the exclusive edges, a full height and width
// from the top left.
Corners CornerRamps(const GradientRampMap& m, const dng_rect_int32& a) {
  return {m.At(a.t, a.l), m.At(a.t, a.r), m.At(a.b, a.l), m.At(a.b, a.r)};
}

void FetchAutoMaskPlanes(const dng_image& image, dng_pixel_buffer& dst) {
  // Level images may hold integers; the kernels compare floats in 0..1.
  if (image.PixelType() == kPixelType_real32) {
    image.FetchPixels(dst, dng_image::edge_repeat);
    return;
  }
  // Describes a planar staging buffer in the image's own sample type: for an area 4 wide with 3
  // planes, the plane step is 4 and the row step 12.
  dng_pixel_buffer raw;
  raw.fArea = dst.fArea;
  raw.fPlane = 0;
  raw.fPlanes = dst.fPlanes;
  raw.fPixelType = image.PixelType();
  raw.fPixelSize = image.SampleByteSize();
  raw.fColStep = 1;
  raw.fPlaneStep = int32_t(dst.fArea.W());
  raw.fRowStep = raw.fPlaneStep * int32_t(raw.fPlanes);
  std::vector<uint8_t> bytes(size_t(raw.fRowStep) * dst.fArea.H() *
                             raw.fPixelSize);
  raw.fData = bytes.data();
  image.FetchPixels(raw, dng_image::edge_repeat);
  // Maps the image's largest sample to 1, so an 8-bit 255 becomes 1.0.
  const float scale = 1.0f / float(image.MaxSampleValue());
  for (uint32_t p = 0; p < raw.fPlanes; ++p)
    for (int32_t r = dst.fArea.t; r < dst.fArea.b; ++r)
      for (int32_t c = dst.fArea.l; c < dst.fArea.r; ++c) {
        const void* s = raw.ConstPixel(r, c, p);
        const float v = raw.fPixelSize == 2
                            ? float(*static_cast<const uint16_t*>(s))
                            : float(*static_cast<const uint8_t*>(s));
        *dst.DirtyPixel_real32(r, c, p) = v * scale;
      }
}

}  // namespace

bool RenderMaskList(const fk_mask_list& list, const dng_rect_int32& area,
                    dng_pixel_buffer& dst, uint32_t dstPlane,
                    dng_pixel_buffer& scratch, uint32_t scratchPlane,
                    const fk_mask_render_context& context,
                    fk_auto_mask_source* source,
                    std::unique_ptr<fk_temp_pixel_buffer>& scratchHolder,
                    dng_memory_allocator& allocator, bool keep) {
  if (!keep) ZeroPlane(dst, area, dstPlane);
  // Leading masks that are null or have value 0 are skipped, since erasing a zeroed plane changes
  // nothing. From the first mask kept, order matters and value 0 masks do take part.
  size_t i = 0;
  while (i < list.size() && (!list[i] || list[i]->MaskValue() == 0.0)) ++i;
  if (i == list.size()) return false;
  bool result = false;
  // Over zeros, full-value coverage is already the final result, so the scratch plane and the
  // blend are spared. The result is true even if the mask drew nothing, so callers must read true
  // as "may hold coverage".
  if (list[i]->MaskValue() == 1.0) {
    (void)RenderMask(*list[i], area, dst, dstPlane, context, source,
                     scratchHolder, allocator);
    result = true;
    ++i;
  }
  for (; i < list.size(); ++i) {
    if (!list[i]) continue;
    const float value = float(list[i]->MaskValue());
    // Cleared for each mask because RenderMask paints over what is there; otherwise the previous
    // mask's coverage would leak into this one.
    ZeroPlane(scratch, area, scratchPlane);
    if (!RenderMask(*list[i], area, scratch, scratchPlane, context, source,
                    scratchHolder, allocator))
      continue;
    gFkKernels.BlendMaskPlane32(PlaneAt(scratch, area, scratchPlane),
                                scratch.fRowStep, PlaneAt(dst, area, dstPlane),
                                dst.fRowStep, value, 1.0f, area.H(), area.W());
    // An erasing mask can only lower coverage, so it never turns the result true by itself.
    if (value != 0.0f) result = true;
  }
  return result;
}

bool RenderMask(const fk_mask& mask, const dng_rect_int32& area,
                dng_pixel_buffer& dst, uint32_t dstPlane,
                const fk_mask_render_context& context,
                fk_auto_mask_source* source,
                std::unique_ptr<fk_temp_pixel_buffer>& scratchHolder,
                dng_memory_allocator& allocator) {
  switch (mask.Kind()) {
    // Only reports whether the box meets the area; dst is left untouched.
    case fk_mask::kEllipse:
      return IntersectRects(
                 EllipseMaskBox(static_cast<const fk_mask_ellipse&>(mask),
                                context),
                 area)
          .NotEmpty();
    case fk_mask::kPaint: {
      const auto& paint = static_cast<const fk_mask_paint&>(mask);
      // Each stroke starts unpainted, so its leading eraser dabs are ignored and cannot erase
      // anything drawn earlier.
      bool painted = false;
      RenderDabs(paint, 0, paint.DabCount(), area, dst, dstPlane, context,
                 source, scratchHolder, allocator, painted, false);
      return painted;
    }
    case fk_mask::kGradient:
      return RenderGradient(static_cast<const fk_mask_gradient&>(mask), area,
                            dst, dstPlane, context);
    default:
      return false;
  }
}

void RenderDabs(const fk_mask_paint& paint, uint32_t first, uint32_t count,
                const dng_rect_int32& area, dng_pixel_buffer& dst,
                uint32_t dstPlane, const fk_mask_render_context& context,
                fk_auto_mask_source* source,
                std::unique_ptr<fk_temp_pixel_buffer>& scratchHolder,
                dng_memory_allocator& allocator, bool& painted, bool forced) {
  // Clamping the remaining count instead of first + count avoids unsigned wraparound. With 10
  // dabs, first 8 and count 5 end at 10; a first past the last dab gives an empty range.
  const uint32_t end = first >= paint.DabCount()
                           ? first
                           : first + std::min(count, paint.DabCount() - first);
  for (uint32_t i = first; i < end; ++i) {
    const fk_paint_dab& dab = paint.Dab(i);
    if (dab.flow == 0.0f) continue;
    const fk_ellipse shape = context.DabShape(dab);
    const dng_rect_int32 hit = IntersectRects(shape.IntegerBounds(), area);
    if (hit.IsEmpty()) continue;
    const bool eraser = dab.flow < 0.0f;
    // Dabs that miss the area were skipped above, so painted records only painting dabs that
    // touched this area. A caller rendering a stroke in parts passes the same flag on, or forces
    // the erasers.
    if (eraser && !painted && !forced) continue;
    if (!eraser) painted = true;
    // The sign of the flow picks the target and its magnitude the strength: -0.4 becomes value 0
    // with flow 0.4.
    const float value = eraser ? 0.0f : 1.0f;
    const float flow = std::fabs(dab.flow);
    // Position of the first pixel relative to the dab's centre: a hit top of 10 and a centre at
    // 12.5 give -2.5.
    const float rowOffset = float(hit.t - shape.center.v);
    const float colOffset = float(hit.l - shape.center.h);
    float* out = dst.DirtyPixel_real32(hit.t, hit.l, dstPlane);
    // Without a source, an auto-mask dab is painted as a plain one.
    if (dab.autoMask && source) {
      fk_color_mask_sample reference;
      source->Sample(reference, dab.center, dab.radius);
      // Fetched at the first auto-mask dab that needs it, then reused as it stands. A holder
      // filled for another area or level must be reset by the caller first.
      if (!scratchHolder) {
        const dng_image& image =
            source->LevelImage(uint32_t(std::max(context.Level(), 0)));
        scratchHolder = std::make_unique<fk_temp_pixel_buffer>(
            allocator, dst, std::min(image.Planes(), 3u));
        // Must precede the fetch, which fills fArea. Memory and steps were sized from dst, so area
        // has to lie within dst's area.
        scratchHolder->fArea = area;
        FetchAutoMaskPlanes(image, *scratchHolder);
      }
      fk_temp_pixel_buffer& planes = *scratchHolder;
      // Planes the image lacks stay null, so a one-plane image passes a single pointer.
      const float* src[3] = {};
      for (uint32_t p = 0; p < std::min(planes.fPlanes, 3u); ++p)
        src[p] = planes.ConstPixel_real32(hit.t, hit.l, p);
      gFkKernels.PaintAutoMaskDab32(
          value, flow, out, dst.fRowStep, reference.v, src[0], src[1], src[2],
          planes.fRowStep, float(shape.radiusV), float(shape.radiusH),
          dab.centerWeight, rowOffset, colOffset, hit.H(), hit.W());
    } else {
      gFkKernels.PaintDab32(value, flow, out, dst.fRowStep,
                            float(shape.radiusV), float(shape.radiusH),
                            dab.centerWeight, rowOffset, colOffset, hit.H(),
                            hit.W());
    }
  }
}

bool RenderGradient(const fk_mask_gradient& gradient,
                    const dng_rect_int32& area, dng_pixel_buffer& dst,
                    uint32_t dstPlane, const fk_mask_render_context& context) {
  // The area test also guards the divisions by width and height below.
  if (gradient.IsEmpty() || area.IsEmpty()) return false;
  const GradientRampMap map(gradient, context);
  if (!map.valid) return false;
  const Corners t = CornerRamps(map, area);
  if (t.tl < 0.0 && t.tr < 0.0 && t.bl < 0.0 && t.br < 0.0) return false;
  // The kernel gets a start value and steps per column and row: corners of 0.2 and 0.6 across 4
  // columns give a step of 0.1.
  gFkKernels.GradientRamp32(PlaneAt(dst, area, dstPlane), dst.fRowStep,
                            area.H(), area.W(), t.tl, (t.tr - t.tl) / area.W(),
                            (t.bl - t.tl) / area.H(), 0.0, 1.0);
  return true;
}

// Folds the list as rendering would blend it, giving up at the first mask that is not constant;
// value is written only on success. An empty list gives 0.
bool MaskListConstant(const fk_mask_render_context& context,
                      const fk_mask_list& list, const dng_rect_int32& area,
                      float& value) {
  float acc = 0.0f;
  for (const auto& mask : list) {
    if (!mask) continue;
    float c = 0.0f;
    if (!MaskConstant(context, *mask, area, c)) return false;
    // Full coverage replaces what lies below: values 0.8 then 0.3 give 0.8, then 0.8 + 1 * (0.3 -
    // 0.8) = 0.3. Zero coverage leaves acc alone.
    if (c != 0.0f) acc = acc + c * (float(mask->MaskValue()) - acc);
  }
  value = acc;
  return true;
}

bool MaskConstant(const fk_mask_render_context& context, const fk_mask& mask,
                  const dng_rect_int32& area, float& value) {
  if (mask.Kind() == fk_mask::kPaint) {
    const auto& paint = static_cast<const fk_mask_paint&>(mask);
    for (uint32_t i = 0; i < paint.DabCount(); ++i) {
      const fk_paint_dab& dab = paint.Dab(i);
      // Only painting dabs count, because erasers do nothing until one has touched the area.
      if (dab.flow > 0.0f &&
          IntersectRects(context.DabBounds(dab), area).NotEmpty())
        return false;
    }
    value = 0.0f;
    return true;
  }
  if (mask.Kind() == fk_mask::kGradient) {
    const auto& gradient = static_cast<const fk_mask_gradient&>(mask);
    const GradientRampMap map(gradient, context);
    // An empty gradient renders nothing anywhere.
    if (gradient.IsEmpty() || !map.valid) {
      value = 0.0f;
      return true;
    }
    const Corners t = CornerRamps(map, area);
    if (t.tl <= 0.0 && t.tr <= 0.0 && t.bl <= 0.0 && t.br <= 0.0) {
      value = 0.0f;
      return true;
    }
    // The ramp counts as full from 1 upwards, so corners of 1.1, 1.2, 1.4 and 1.5 mean a constant
    // 1.
    if (t.tl >= 1.0 && t.tr >= 1.0 && t.bl >= 1.0 && t.br >= 1.0) {
      value = 1.0f;
      return true;
    }
  }
  // Other kinds, and gradients that vary over the area, are reported as not constant, with value
  // left as it was.
  return false;
}

// Eraser dabs are included, unlike in MaskConstant, since they too can change pixels. A range
// without flow gives an empty rectangle.
dng_rect_int32 StrokeBounds(const fk_mask_paint& paint,
                            const fk_mask_render_context& context,
                            uint32_t first, uint32_t count) {
  dng_rect_int32 bounds;
  const uint32_t end = first >= paint.DabCount()
                           ? first
                           : first + std::min(count, paint.DabCount() - first);
  for (uint32_t i = first; i < end; ++i)
    if (paint.Dab(i).flow != 0.0f)
      bounds = UnionRects(bounds, context.DabBounds(paint.Dab(i)));
  return bounds;
}

dng_rect_int32 EllipseMaskBox(const fk_mask_ellipse& ellipse,
                              const fk_mask_render_context& context) {
  const dng_rect_int32& b = context.Bounds();
  const double s = std::max(b.W(), b.H());
  const double theta = ellipse.Angle() * M_PI / 180.0;
  const dng_point_real64 c = context.PixelPoint(ellipse.Center());
  const double dv = std::fabs(std::sin(theta) * ellipse.Radii().v * s);
  const double dh = std::fabs(std::cos(theta) * ellipse.Radii().h * s);
  // Far outside any level: nothing to meet.
  const double limit = 1.0e9;
  // Written as a negated test so that NaN, which fails every comparison, also returns the empty
  // box. The limit keeps the rounded edges within int32_t.
  if (!(std::fabs(c.v) + dv < limit && std::fabs(c.h) + dh < limit))
    return dng_rect_int32();
  return dng_rect_int32(
      int32_t(std::round(c.v - dv)), int32_t(std::round(c.h - dh)),
      int32_t(std::round(c.v + dv)), int32_t(std::round(c.h + dh)));
}
