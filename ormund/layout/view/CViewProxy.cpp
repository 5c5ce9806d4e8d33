/*
 * Keeps one node per view of a layout text and carries it from parsed attributes to a created
 * view. Init runs while the header is parsed: it copies the layout attributes into the node's own
 * scope, begins the view in the generator and reads the numbers into fields. Once the text is
 * parsed, LayOutAndCreate measures the tree, places it and ends the views. The node's scope links
 * the two phases, since CreateView writes the final figures back into it for the generator.
 */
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
  // Held by pointer so that the node's address stays the same when it is moved into a list; its
  // children keep that address as their parent.
  auto node = std::make_unique<CViewProxy>(parent, defaultHorizontal, defaultVertical);
  node->Init(generator, className, attributes);
  return node;
}

void CViewProxy::Init(CGenerator& generator, const std::string& name,
                      CExpressionScope& attributes) {
  className = name;
  nodeScope = NewPooledExpressionScope(generator.GetPool());
  // The attributes scope ends with the view's definition, before measuring and creating, so
  // whatever those steps need must be in nodeScope or in fields by then.
  CopyLayoutAttributes(attributes);
  // The defaults are the parent's child_horizontal and child_vertical, with 0 meaning none. They
  // come after the copy, so that the view's own value wins, and before ReadLayout, which picks
  // them up from nodeScope.
  if (defaultHorizontal != 0 && !nodeScope->HasVariable("horizontal"))
    nodeScope->DefineConstant("horizontal", defaultHorizontal);
  if (defaultVertical != 0 && !nodeScope->HasVariable("vertical"))
    nodeScope->DefineConstant("vertical", defaultVertical);
  generator.BeginView(className.c_str(), &attributes, nodeScope.get());
  // Runs after BeginView has been given nodeScope, so the fields reflect the scope as that call
  // leaves it.
  ReadLayout(attributes);
}

// Only the names listed here are copied. ReadLayout looks in nodeScope, so a new layout attribute
// needs an entry here as well as a read there.
void CViewProxy::CopyLayoutAttributes(const CExpressionScope& attributes) {
  static constexpr QelName kBooleans[] = {QelName("alwaysL2R"), QelName("reverse")};
  for (const QelName& name : kBooleans) (void)QelCopyBoolean(*nodeScope, attributes, name);
  static constexpr QelName kIntegers[] = {
      QelName("width"),         QelName("height"),           QelName("inset"),
      QelName("top_inset"),     QelName("outset"),           QelName("top_outset"),
      QelName("left_outset"),   QelName("bottom_outset"),    QelName("right_outset"),
      QelName("horizontal"),    QelName("vertical"),         QelName("spacing"),
      QelName("placement"),     QelName("child_horizontal"), QelName("child_vertical"),
      QelName("margin"),        QelName("margin_width"),     QelName("margin_height"),
      QelName("margin_top"),    QelName("margin_left"),      QelName("margin_right"),
      QelName("margin_bottom"), QelName("left_offset"),      QelName("top_offset")};
  for (const QelName& name : kIntegers) (void)QelCopyInteger(*nodeScope, attributes, name);
}

void CViewProxy::ReadLayout(const CExpressionScope& attributes) {
  const CExpressionScope& s = *nodeScope;
  // The names' hashes are worked out when compiling: every node reads them.
  auto find = [&](const QelName& name, int32_t& value) {
    const QelVariable* v = s.FindVariable(name);
    if (v) value = v->integer;
    return v != nullptr;
  };
  // A name that is not found leaves the field as it was, which is why general values are read
  // before the specific ones that override them.
  auto read = [&](const QelName& name, int32_t& field) { (void)find(name, field); };
  auto readFlag = [&](const QelName& name, bool& field) {
    int32_t value = 0;
    if (find(name, value)) field = value != 0;
  };
  readFlag(QelName("alwaysL2R"), alwaysL2R);
  read(QelName("width"), width);
  read(QelName("height"), height);
  read(QelName("inset"), inset);
  read(QelName("outset"), outset);
  // The common outset fills all four sides, then each side may replace its own: outset 4 with
  // left_outset 10 gives 10 on the left and 4 elsewhere.
  leftOutset = topOutset = rightOutset = bottomOutset = outset;
  read(QelName("left_outset"), leftOutset);
  read(QelName("top_outset"), topOutset);
  read(QelName("right_outset"), rightOutset);
  read(QelName("bottom_outset"), bottomOutset);
  read(QelName("top_inset"), topInset);
  read(QelName("horizontal"), horizontal);
  read(QelName("vertical"), vertical);
  // gSpace in an enclosing block or at the top level is the default spacing.
  if (!find(QelName("spacing"), spacing)) {
    // Searched through attributes, which was made with the enclosing scope, and not through
    // nodeScope. A spacing of the node's own, even 0, prevents this lookup.
    if (const QelVariable* g = attributes.FindVariable(QelName("gSpace"))) spacing = g->integer;
  }
  readFlag(QelName("reverse"), reverse);
  read(QelName("placement"), placement);
  // Set before child_horizontal is read, so an explicit 0 there still wins. The child block is
  // parsed after this, and its views take the result as their default.
  if (placement == 2) childHorizontal = 1;
  read(QelName("child_horizontal"), childHorizontal);
  read(QelName("child_vertical"), childVertical);
  // Three levels, each overriding the one before: margin 8, margin_width 12 and margin_left 2 give
  // left 2, right 12, top 8 and bottom 8. With none of them, all four margins become 0.
  int32_t m = 0;
  read(QelName("margin"), m);
  int32_t mw = m, mh = m;
  read(QelName("margin_width"), mw);
  read(QelName("margin_height"), mh);
  marginLeft = marginRight = mw;
  marginTop = marginBottom = mh;
  read(QelName("margin_left"), marginLeft);
  read(QelName("margin_right"), marginRight);
  read(QelName("margin_top"), marginTop);
  read(QelName("margin_bottom"), marginBottom);
  read(QelName("left_offset"), leftOffset);
  read(QelName("top_offset"), topOffset);
  // CopyLayoutAttributes does not copy label_width, so it is found only if nodeScope got it
  // another way. The flag tells an absent width from a width of 0.
  hasLabelWidth = find(QelName("label_width"), labelWidth);
}

void CViewProxy::Measure() {
  // Children come first, so their sizes are ready when ComputeSize runs for the parent.
  for (auto& child : children) child->Measure();
  ComputeSize();
}

void CViewProxy::Place() {
  // The reverse of Measure: a node arranges its children before they arrange their own.
  PlaceChildren();
  ApplyOffsets();
  for (auto& child : children) child->Place();
}

void CViewProxy::Create(CGenerator& generator, CView* parentView) {
  CView* made = CreateView(generator, parentView);
  // The view just made becomes the parent view of the children, so the parent has to be created
  // first.
  for (auto& child : children) child->Create(generator, made);
}

CView* CViewProxy::CreateView(CGenerator& generator, CView* parentView) {
  CExpressionScope& s = *nodeScope;
  // Replaces the attributes as written with the measured and placed figures, so Measure and Place
  // must have run before EndView reads the scope.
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
  // The whole tree is measured before any node is placed, since placing works from finished sizes.
  top.Measure();
  top.Place();
  // Measuring takes the top node's size and makes nothing: the other nodes
  // would be handed over for nothing.
  if (generator.MakesViews())
    top.Create(generator, nullptr);
  else
    (void)top.CreateView(generator, nullptr);
  return top.view;
}

}  // namespace Ormund
