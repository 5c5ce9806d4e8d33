#include "ormund/layout/view/CViewProxy.h"

#include "ormund/layout/qel/CExpressionScope.h"
#include "ormund/layout/qel/CGenerator.h"

namespace Ormund {

CViewProxy::CViewProxy(CViewProxy* parentNode, int32_t defaultH, int32_t defaultV)
    : parent(parentNode), defaultHorizontal(defaultH), defaultVertical(defaultV) {}

CViewProxy::~CViewProxy() = default;

std::unique_ptr<CViewProxy> MakeViewProxy(CGenerator& generator, const std::string& className,
                                          CExpressionScope& attributes, CViewProxy* parent,
                                          int32_t defaultHorizontal, int32_t defaultVertical) {
  auto node = std::make_unique<CViewProxy>(parent, defaultHorizontal, defaultVertical);
  node->Init(generator, className, attributes);
  return node;
}

void CViewProxy::Init(CGenerator& generator, const std::string& name,
                      CExpressionScope& attributes) {
  className = name;
  nodeScope = NewExpressionScope(nullptr, nullptr, &generator.GetPool(), nullptr);
  CopyLayoutAttributes(attributes);
  if (defaultHorizontal != 0 && !nodeScope->HasVariable("horizontal"))
    nodeScope->DefineConstant("horizontal", defaultHorizontal);
  if (defaultVertical != 0 && !nodeScope->HasVariable("vertical"))
    nodeScope->DefineConstant("vertical", defaultVertical);
  generator.BeginView(className.c_str(), &attributes, nodeScope.get());
  ReadLayout(attributes);
}

void CViewProxy::CopyLayoutAttributes(const CExpressionScope& attributes) {
  for (const char* name : {"alwaysL2R", "reverse"})
    (void)QelCopyBoolean(*nodeScope, attributes, name);
  static constexpr const char* kIntegers[] = {
      "width",        "height",        "inset",         "top_inset",        "outset",
      "top_outset",   "left_outset",   "bottom_outset", "right_outset",     "horizontal",
      "vertical",     "spacing",       "placement",     "child_horizontal", "child_vertical",
      "margin",       "margin_width",  "margin_height", "margin_top",       "margin_left",
      "margin_right", "margin_bottom", "left_offset",   "top_offset"};
  for (const char* name : kIntegers) (void)QelCopyInteger(*nodeScope, attributes, name);
}

void CViewProxy::ReadLayout(const CExpressionScope& attributes) {
  const CExpressionScope& s = *nodeScope;
  auto read = [&](const char* name, int32_t& field) { (void)s.FindIntegerVariable(name, &field); };
  auto readFlag = [&](const char* name, bool& field) {
    uint8_t b = 0;
    if (s.FindBooleanVariable(name, &b)) field = b != 0;
  };
  readFlag("alwaysL2R", alwaysL2R);
  read("width", width);
  read("height", height);
  read("inset", inset);
  read("outset", outset);
  leftOutset = topOutset = rightOutset = bottomOutset = outset;
  read("left_outset", leftOutset);
  read("top_outset", topOutset);
  read("right_outset", rightOutset);
  read("bottom_outset", bottomOutset);
  read("top_inset", topInset);
  read("horizontal", horizontal);
  read("vertical", vertical);
  // gSpace in an enclosing block or at the top level is the default spacing.
  if (!s.FindIntegerVariable("spacing", &spacing))
    (void)attributes.FindIntegerVariable("gSpace", &spacing);
  readFlag("reverse", reverse);
  read("placement", placement);
  if (placement == 2) childHorizontal = 1;
  read("child_horizontal", childHorizontal);
  read("child_vertical", childVertical);
  int32_t m = 0;
  read("margin", m);
  int32_t mw = m, mh = m;
  read("margin_width", mw);
  read("margin_height", mh);
  marginLeft = marginRight = mw;
  marginTop = marginBottom = mh;
  read("margin_left", marginLeft);
  read("margin_right", marginRight);
  read("margin_top", marginTop);
  read("margin_bottom", marginBottom);
  read("left_offset", leftOffset);
  read("top_offset", topOffset);
  hasLabelWidth = s.FindIntegerVariable("label_width", &labelWidth);
}

void CViewProxy::Measure() {
  for (auto& child : children) child->Measure();
  ComputeSize();
}

void CViewProxy::Place() {
  PlaceChildren();
  ApplyOffsets();
  for (auto& child : children) child->Place();
}

void CViewProxy::Create(CGenerator& generator, CView* parentView) {
  CView* made = CreateView(generator, parentView);
  for (auto& child : children) child->Create(generator, made);
}

CView* CViewProxy::CreateView(CGenerator& generator, CView* parentView) {
  CExpressionScope& s = *nodeScope;
  s.DefineConstant("height", height);
  s.DefineConstant("width", width);
  s.DefineConstant("top", top);
  s.DefineConstant("left", left);
  s.DefineConstant("outset", outset);
  s.DefineConstant("top_outset", topOutset);
  s.DefineConstant("left_outset", leftOutset);
  s.DefineConstant("bottom_outset", bottomOutset);
  s.DefineConstant("right_outset", rightOutset);
  s.DefineConstant("label_width", labelWidth);
  view = generator.EndView(className.c_str(), nodeScope.get(), parentView);
  return view;
}

CView* LayOutAndCreate(CGenerator& generator, CViewProxy& top) {
  top.Measure();
  top.Place();
  top.Create(generator, nullptr);
  return top.view;
}

}  // namespace Ormund
