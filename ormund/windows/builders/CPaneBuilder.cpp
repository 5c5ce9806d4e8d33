#include "ormund/windows/builders/CPaneBuilder.h"

#include "ormund/windows/views/CPane.h"
#include "ormund/windows/views/CView.h"

namespace Ormund {

namespace {
CPaneBuilder<CPane> gPaneBuilder;
}  // namespace

CPaneBuilder<CPane>& PaneBuilder() { return gPaneBuilder; }

CObjID ReadViewIdAttribute(const CQelBuildContext& context) {
  return context.GetObjID("view_id", CObjID());
}

CRect ReadViewFrameAttributes(const CQelBuildContext& context, const CView* parent) {
  return context.ReadViewFrame(parent);
}

uint32_t ReadViewOptionsAttribute(const CQelBuildContext& context, uint32_t defaultValue) {
  static constexpr struct {
    const char* name;
    uint32_t bit;
  } kOptions[] = {
      {"view_invisible", kView_Invisible},
      {"view_disabled", kView_Disabled},
      {"view_target", kView_Target},
      {"view_bullseye", kView_Bullseye},
      {"view_tabstop", kView_TabStop},
      {"view_target_ring", kView_TargetRing},
      {"view_context_click", kView_ContextClick},
      {"view_invalid_on_activate", kView_InvalidOnActivate},
      {"view_draw_buffer", kView_DrawBuffer},
      {"view_draw_parts", kView_DrawParts},
      {"view_chunky_scroll", kView_ChunkyScroll},
      {"view_entire_scroll", kView_EntireScroll},
      {"view_big_coordinates", kView_BigCoordinates},
      {"view_ignore_mouse_events", kView_IgnoreMouseEvents},
      {"view_multi_on_mouse_up", kView_MultiOnMouseUp},
      {"view_no_focus_on_click", kView_NoFocusOnClick},
      {"view_no_tab_navigate", kView_NoTabNavigate},
      {"view_supress_surrenders", kView_SupressSurrenders},
  };
  uint32_t options = context.GetFlags("view_options", defaultValue);
  for (const auto& o : kOptions) {
    const bool on = context.GetBoolean(o.name, (options & o.bit) != 0);
    options = on ? (options | o.bit) : (options & ~o.bit);
  }
  return options;
}

uint32_t ReadViewBindingAttribute(const CQelBuildContext& context, uint32_t defaultValue) {
  return context.GetFlags("view_binding", defaultValue);
}

CCushions ResolveCushions(const CQelLayoutRecord& r) {
  auto pick = [&](int32_t side, int32_t axis) {
    if (side != kLayoutSizeNotGiven) return side;
    if (axis != kLayoutSizeNotGiven) return axis;
    return LayoutSizeOrZero(r.cushion);
  };
  return CCushions{pick(r.cushionLeft, r.cushionX), pick(r.cushionTop, r.cushionY),
                   pick(r.cushionRight, r.cushionX), pick(r.cushionBottom, r.cushionY)};
}

void CPaneBuilder<CPane>::AdjustProperties(CView* root, CQelBuildContext& context) {
  CQelLayoutRecord& r = context.GetLayoutRecord();
  const CCushions c = ResolveCushions(r);
  if (r.width != kLayoutSizeNotGiven) r.width += c.left + c.right;
  if (r.height != kLayoutSizeNotGiven) r.height += c.top + c.bottom;
  CPaneBuilderBase::AdjustProperties(root, context);
}

CView* CPaneBuilder<CPane>::CreatePane(CView* parent, const CQelBuildContext& context) {
  auto* pane = new CPane(parent, ReadViewFrameAttributes(context, parent),
                         ReadViewOptionsAttribute(context, 0), ReadViewBindingAttribute(context, 0),
                         0, 0, ReadViewIdAttribute(context));
  if (parent) parent->AppendChild(pane);
  return pane;
}

}  // namespace Ormund
