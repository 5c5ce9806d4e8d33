/*
 * Stands between the layout language's scopes and the build context, handling one node at a time.
 * BeginView reads a node's attributes into the context's single layout record, lets the builder
 * work on them and writes the values back into the node's scope as variables. EndView reads the
 * record again and has the view created, or, when measuring, stores the size of the first node to
 * end. The two scope pointers are valid only during these calls, and the context's attribute
 * lookups depend on them.
 */
#include "ormund/layout/build/CQelGenerator.h"

#include <cstring>
#include <iterator>
#include <string_view>
#include <vector>

#include "ormund/layout/qel/CExpressionScope.h"
#include "ormund/layout/qel/QelProperties.h"
#include "ormund/windows/builders/CViewBuilderBase.h"

namespace Ormund {

// Only a reference to the context is kept, so the context must outlive the generator.
CQelGenerator::CQelGenerator(CQelBuildContext& context, bool measureOnly)
    : fContext(context), fMeasureOnly(measureOnly) {}

void CQelGenerator::BeginView(const char* className, CExpressionScope* attributeScope,
                              CExpressionScope* nodeScope) {
  fAttributeSource = attributeScope;
  fNodeScope = nodeScope;
  // Clears both pointers on a throw as well, so that no lookup reaches a node's scope after its
  // turn.
  struct Clear {
    CQelGenerator& g;
    ~Clear() { g.fAttributeSource = g.fNodeScope = nullptr; }
  } clear{*this};
  if (attributeScope && nodeScope) CopyInheritedVariables(attributeScope, nodeScope, fTopScope);
  // Reads from the attribute scope, before the next line moves lookups to the node's scope. From
  // there the builder also sees the inherited variables and can find what it defines on the node.
  ReadLayoutAttributes();
  if (nodeScope) fAttributeSource = nodeScope;
  fContext.BeginView(className);
  // Comes after the builder, so that any change it made to the record reaches the node's
  // variables.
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
  // Creation may read attributes but not set them: without a node scope, SetNodeAttribute does
  // nothing.
  fNodeScope = nullptr;
  // The record is shared by all nodes and may hold another node's values by now, so it is filled
  // again from this node's scope.
  ReadLayoutAttributes();
  return fContext.EndView(className, parentView);
}

namespace {

// The member pointer is the key that ReadLayoutAttributes matches against the record's integer
// fields. A field without an entry here has just one spelling.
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

namespace {

// The record's attribute names with their hashes, worked out once: every
// node reads them all.
struct RecordNames {
  // Each list follows the order of its source table, because the loops below use one index for
  // both the name and the field.
  std::vector<QelName> enums, integers, alternatives;
  RecordNames() {
    for (const auto& f : CQelLayoutRecord::kEnums) enums.emplace_back(f.name);
    for (const auto& f : CQelLayoutRecord::kIntegers) integers.emplace_back(f.name);
    for (const Alternative& a : kAlternatives) alternatives.emplace_back(a.second);
  }
};
const RecordNames& Names() {
  static const RecordNames names;
  return names;
}

}  // namespace

void CQelGenerator::ReadLayoutAttributes() {
  CQelLayoutRecord& record = fContext.GetLayoutRecord();
  // Without the reset, an attribute missing from this node would keep the value of the node read
  // before it. With no source, the record stays in its reset state.
  record.Reset();
  if (!fAttributeSource) return;
  const CExpressionScope& source = *fAttributeSource;
  const RecordNames& names = Names();
  for (size_t i = 0; i < CQelLayoutRecord::kEnumCount; ++i) {
    const auto& f = CQelLayoutRecord::kEnums[i];
    // Entry 0 of kEnums has to be the placement and the others alignments, as the index alone
    // picks the conversion. ExportLayoutValues relies on the same order.
    if (const QelVariable* v = source.FindVariable(names.enums[i]))
      record.*f.member = i == 0 ? PlacementFromQel(v->integer) : AlignmentFromQel(v->integer);
  }
  for (size_t i = 0; i < CQelLayoutRecord::kIntegerCount; ++i) {
    const auto& f = CQelLayoutRecord::kIntegers[i];
    if (const QelVariable* v = source.FindVariable(names.integers[i])) {
      record.*f.member = v->integer;
      // The field's own name wins: the second spelling is looked up only when the first is absent.
      continue;
    }
    for (size_t a = 0; a < std::size(kAlternatives); ++a) {
      if (kAlternatives[a].member != f.member) continue;
      if (const QelVariable* v = source.FindVariable(names.alternatives[a]))
        record.*f.member = v->integer;
    }
  }
}

void CQelGenerator::ExportLayoutValues() {
  if (!fNodeScope) return;
  CExpressionScope& node = *fNodeScope;
  const CQelLayoutRecord& r = fContext.GetLayoutRecord();
  const RecordNames& names = Names();
  for (size_t i = 0; i < CQelLayoutRecord::kEnumCount; ++i) {
    const auto& f = CQelLayoutRecord::kEnums[i];
    int32_t value = 0;
    // A value that the conversion rejects is not defined, so the node gets no variable for it.
    if (i == 0 ? PlacementToQel(r.*f.member, value) : AlignmentToQel(r.*f.member, value))
      node.DefineConstant(names.enums[i], value);
  }
  auto define = [&](const QelName& name, int32_t value) {
    // A field that was not given must not be defined, or it would replace a more general value
    // written earlier.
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
  // Writes the listed fields under the names they are read by. The outsets are left out because
  // they are resolved to sides below.
  for (size_t i = 0; i < CQelLayoutRecord::kIntegerCount; ++i)
    for (auto m : kOwnNames)
      if (CQelLayoutRecord::kIntegers[i].member == m) define(names.integers[i], r.*m);
  static constexpr QelName kOutset("outset"), kLeft("left_outset"), kTop("top_outset"),
      kRight("right_outset"), kBottom("bottom_outset");
  // With outset 4, outsetWidth 10 and outsetLeft 2 and nothing else given, all four sides start at
  // 4, left and right become 10, then left becomes 2. The result is left 2, right 10, top 4 and
  // bottom 4.
  define(kOutset, r.outset);
  for (const QelName* side : {&kLeft, &kTop, &kRight, &kBottom}) define(*side, r.outset);
  define(kLeft, r.outsetWidth);
  define(kRight, r.outsetWidth);
  define(kTop, r.outsetHeight);
  define(kBottom, r.outsetHeight);
  define(kLeft, r.outsetLeft);
  define(kTop, r.outsetTop);
  define(kRight, r.outsetRight);
  define(kBottom, r.outsetBottom);
  static constexpr QelName kRest[] = {QelName("cushion"),        QelName("cushion_x"),
                                      QelName("cushion_y"),      QelName("cushion_left"),
                                      QelName("cushion_top"),    QelName("cushion_right"),
                                      QelName("cushion_bottom"), QelName("spacing"),
                                      QelName("inset"),          QelName("top_inset")};
  // Matched to kRest by position, so a new entry must go into the same place in both lists.
  const int32_t rest[] = {r.cushion,      r.cushionX,      r.cushionY, r.cushionLeft, r.cushionTop,
                          r.cushionRight, r.cushionBottom, r.spacing,  r.inset,       r.topInset};
  for (size_t i = 0; i < std::size(kRest); ++i) define(kRest[i], rest[i]);
}

void CQelGenerator::CopyInheritedVariables(CExpressionScope* attributes, CExpressionScope* node,
                                           CExpressionScope* top) {
  // A node placed directly under the top scope has nothing to inherit, and the top scope's own
  // variables are not copied.
  if (!attributes || attributes == top) return;
  // The enclosing blocks' variables are seen, not copied: a block with
  // thousands of variables and nodes would cost their product. The node's
  // own attributes come last, so they win.
  node->InheritFrom(attributes->GetParent(), top);
  CopyScopeVariables(*attributes, *node);
}

// The kinds of the scope's variable list, walked in its order without
// building the descriptors: integers (kind 1), strings (kind 3), and a
// variable holding both, as a four-character string does (kind 0), with
// both: left behind, a four-letter title would read back empty.
void CQelGenerator::CopyScopeVariables(const CExpressionScope& from, CExpressionScope& to) {
  from.ForEachVariable([&](const QelVariable& v) {
    // An undefined integer marks a variable that is only a string. Otherwise a missing or empty
    // string means a plain integer, so a variable with integer 5 and no string takes the second
    // branch.
    if (v.integer == kQelUndefined)
      to.DefineStringLike(from, v);
    else if (!v.string || !v.string[0])
      to.DefineLike(from, v, v.integer, kQelEmptyString);
    else
      to.DefineStringLike(from, v, v.integer);
  });
}

}  // namespace Ormund
