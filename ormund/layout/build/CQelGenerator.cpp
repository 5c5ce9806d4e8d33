#include "ormund/layout/build/CQelGenerator.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "ormund/layout/qel/CExpressionScope.h"
#include "ormund/layout/qel/QelProperties.h"
#include "ormund/windows/builders/CViewBuilderBase.h"

namespace Ormund {

CQelGenerator::CQelGenerator(CQelBuildContext& context, bool measureOnly)
    : fContext(context), fMeasureOnly(measureOnly) {}

void CQelGenerator::BeginView(const char* className, CExpressionScope* attributeScope,
                              CExpressionScope* nodeScope) {
  fAttributeSource = attributeScope;
  fNodeScope = nodeScope;
  struct Clear {
    CQelGenerator& g;
    ~Clear() { g.fAttributeSource = g.fNodeScope = nullptr; }
  } clear{*this};
  if (attributeScope && nodeScope) CopyInheritedVariables(attributeScope, nodeScope, fTopScope);
  ReadLayoutAttributes();
  if (nodeScope) fAttributeSource = nodeScope;
  fContext.BeginView(className);
  ExportLayoutValues();
}

CView* CQelGenerator::EndView(const char* className, CExpressionScope* nodeScope,
                              CView* parentView) {
  struct Clear {
    CQelGenerator& g;
    ~Clear() { g.fAttributeSource = nullptr; }
  } clear{*this};
  if (fMeasureOnly) {
    // Creation is pre-order: the first node to end is the top node.
    if (fSizeStored) return nullptr;
    fAttributeSource = nodeScope;
    ReadLayoutAttributes();
    fContext.StoreMeasuredSize();
    fSizeStored = true;
    return nullptr;
  }
  fAttributeSource = nodeScope;
  fNodeScope = nullptr;
  ReadLayoutAttributes();
  return fContext.EndView(className, parentView);
}

namespace {

struct Alternative {
  int32_t CQelLayoutRecord::*member;
  const char* second;
};
// The outset fields also take the side-first spellings.
constexpr Alternative kAlternatives[] = {
    {&CQelLayoutRecord::outsetWidth, "width_outset"},
    {&CQelLayoutRecord::outsetHeight, "height_outset"},
    {&CQelLayoutRecord::outsetLeft, "left_outset"},
    {&CQelLayoutRecord::outsetTop, "top_outset"},
    {&CQelLayoutRecord::outsetRight, "right_outset"},
    {&CQelLayoutRecord::outsetBottom, "bottom_outset"},
};

}  // namespace

void CQelGenerator::ReadLayoutAttributes() {
  CQelLayoutRecord& record = fContext.GetLayoutRecord();
  record.Reset();
  if (!fAttributeSource) return;
  const CExpressionScope& source = *fAttributeSource;
  int32_t value = 0;
  for (size_t i = 0; i < CQelLayoutRecord::kEnumCount; ++i) {
    const auto& f = CQelLayoutRecord::kEnums[i];
    if (source.FindIntegerVariable(f.name, &value))
      record.*f.member = i == 0 ? PlacementFromQel(value) : AlignmentFromQel(value);
  }
  for (const auto& f : CQelLayoutRecord::kIntegers) {
    if (source.FindIntegerVariable(f.name, &value)) {
      record.*f.member = value;
      continue;
    }
    for (const Alternative& a : kAlternatives)
      if (a.member == f.member && source.FindIntegerVariable(a.second, &value))
        record.*f.member = value;
  }
}

void CQelGenerator::ExportLayoutValues() {
  if (!fNodeScope) return;
  CExpressionScope& node = *fNodeScope;
  const CQelLayoutRecord& r = fContext.GetLayoutRecord();
  for (size_t i = 0; i < CQelLayoutRecord::kEnumCount; ++i) {
    const auto& f = CQelLayoutRecord::kEnums[i];
    int32_t value = 0;
    if (i == 0 ? PlacementToQel(r.*f.member, value) : AlignmentToQel(r.*f.member, value))
      node.DefineConstant(f.name, value);
  }
  auto define = [&](const char* name, int32_t value) {
    if (value != kLayoutSizeNotGiven) node.DefineConstant(name, value);
  };
  // Later definitions win: a side's own outset beats the axis, which beats
  // the general one.
  const int32_t CQelLayoutRecord::*const kOwnNames[] = {
      &CQelLayoutRecord::width,        &CQelLayoutRecord::height,
      &CQelLayoutRecord::left,         &CQelLayoutRecord::top,
      &CQelLayoutRecord::right,        &CQelLayoutRecord::bottom,
      &CQelLayoutRecord::leftOffset,   &CQelLayoutRecord::topOffset,
      &CQelLayoutRecord::margin,       &CQelLayoutRecord::marginWidth,
      &CQelLayoutRecord::marginHeight, &CQelLayoutRecord::marginLeft,
      &CQelLayoutRecord::marginTop,    &CQelLayoutRecord::marginRight,
      &CQelLayoutRecord::marginBottom};
  for (const auto& f : CQelLayoutRecord::kIntegers)
    for (auto m : kOwnNames)
      if (f.member == m) define(f.name, r.*m);
  define("outset", r.outset);
  for (const char* side : {"left_outset", "top_outset", "right_outset", "bottom_outset"})
    define(side, r.outset);
  define("left_outset", r.outsetWidth);
  define("right_outset", r.outsetWidth);
  define("top_outset", r.outsetHeight);
  define("bottom_outset", r.outsetHeight);
  define("left_outset", r.outsetLeft);
  define("top_outset", r.outsetTop);
  define("right_outset", r.outsetRight);
  define("bottom_outset", r.outsetBottom);
  define("cushion", r.cushion);
  define("cushion_x", r.cushionX);
  define("cushion_y", r.cushionY);
  define("cushion_left", r.cushionLeft);
  define("cushion_top", r.cushionTop);
  define("cushion_right", r.cushionRight);
  define("cushion_bottom", r.cushionBottom);
  define("spacing", r.spacing);
  define("inset", r.inset);
  define("top_inset", r.topInset);
}

void CQelGenerator::CopyInheritedVariables(CExpressionScope* attributes, CExpressionScope* node,
                                           CExpressionScope* top) {
  std::vector<const CExpressionScope*> chain;
  for (const CExpressionScope* s = attributes; s && s != top; s = s->GetParent())
    chain.push_back(s);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) CopyScopeVariables(**it, *node);
}

// The kinds of the scope's variable list, walked in its order without
// building the descriptors: integers (kind 1), strings (kind 3); a variable
// holding both, as a four-character string does (kind 0), stays behind.
void CQelGenerator::CopyScopeVariables(const CExpressionScope& from, CExpressionScope& to) {
  from.ForEachVariable([&](const QelVariable& v) {
    const std::string_view name(v.name, v.nameLength);
    if (v.integer == kQelUndefined)
      to.DefineVariable(name, kQelUndefined, to.GetPool().Copy(v.string, std::strlen(v.string)));
    else if (!v.string || !v.string[0])
      to.DefineVariable(name, v.integer, kQelEmptyString);
  });
}

}  // namespace Ormund
