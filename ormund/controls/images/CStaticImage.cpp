/*
 * Draws a picture from a set in a framed pane and tells the layout how much room it wants. SetIcon
 * swaps the set and asks for a redraw; DrawContent picks the picture for the pane's state at that
 * moment, so no state has to be kept in step. The builder supplies the default interior size for
 * layouts.
 */
#include "ormund/controls/images/CStaticImage.h"

#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/windows/builders/LayoutReaders.h"

namespace Ormund {

namespace {
constexpr int32_t kDefaultInteriorSize = 32;
}  // namespace

CStaticImage::CStaticImage(CView* parent, const CQelBuildContext& context)
    : CFramePane(parent, context), fIcon(ReadIconAttribute(context)) {}

CStaticImage::CStaticImage(CView* parent, CObjID id, const CRect& frame, uint32_t options,
                           uint32_t binding, int32_t frameStyle, const CRect& frameSize,
                           const CPictureSet& icon)
    : CFramePane(parent, id, frame, options, binding, frameStyle, frameSize), fIcon(icon) {}

CStaticImage::~CStaticImage() = default;

void CStaticImage::SetIcon(const CPictureSet& icon, bool now) {
  fIcon = icon;
  RedrawUncovered(now);
}

void CStaticImage::DrawContent(const CDrawArea& area) {
  // Done before the picture is looked up, so a pane with an empty picture still gets its
  // background.
  DrawBehind(area);
  CSystemPort* port = area.GetPort();
  if (!port) return;
  CRect interior;
  GetInteriorRect(interior, kInterior_FrameInterior);
  // The pane's active state follows its window's.
  const CPicture picture = fIcon.GetStatePicture(IsViewEnabled(), IsActive(), false, false);
  if (picture.IsEmpty()) return;
  // The rectangle starts at the interior's top left and is then moved by half the spare space. In
  // an interior 32 wide, a picture 15 wide moves by 17 / 2 = 8, leaving 8 on the left and 9 on the
  // right; one 35 wide moves by -3 / 2 = -1.
  CRect r(interior.left, interior.top, interior.left + picture.GetWidth(),
          interior.top + picture.GetHeight());
  // Division truncates toward zero, so a larger picture overflows one
  // pixel more on the right and below too.
  r.Offset((interior.right - r.right) / 2, (interior.bottom - r.bottom) / 2);
  port->DrawPicture(picture, r);
}

CPoint CStaticImage::GetPreferredSize() const {
  const CRect insets = GetInteriorInsets();
  // The normal size is used whatever the state, so disabling the pane does not change its
  // preferred size.
  const CPoint size = fIcon.GetNormalSize();
  return CPoint(size.x + insets.left + insets.right, size.y + insets.top + insets.bottom);
}

// ---- Builder ----

namespace {
CPaneBuilder<CStaticImage> gStaticImageBuilder;
}  // namespace

CPaneBuilder<CStaticImage>& StaticImageBuilder() { return gStaticImageBuilder; }

CView* CPaneBuilder<CStaticImage>::CreatePane(CView* parent, const CQelBuildContext& context) {
  return new CStaticImage(parent, context);
}

void CPaneBuilder<CStaticImage>::AdjustProperties(CView* root, CQelBuildContext& context) {
  const CRect margins = FrameMarginsFor(ReadFrameStyleAttribute(context, 0),
                                        ReadFrameSizeAttribute(context, CRect()));
  const CPoint interior(context.GetInteger("interior_width", kDefaultInteriorSize),
                        context.GetInteger("interior_height", kDefaultInteriorSize));
  ApplyFrameMarginsToLayout(context.GetLayoutRecord(), margins, interior);
  CPaneBuilder<CFramePane>::AdjustProperties(root, context);
}

}  // namespace Ormund
