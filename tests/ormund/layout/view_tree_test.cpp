// Layout texts become view trees: view definitions, scopes of nodes and
// blocks, the layout solver's sizes and positions.
#include <algorithm>
#include <climits>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ormund/layout/build/CQelGenerator.h"
#include "ormund/layout/qel/CExpressViewScope.h"
#include "ormund/layout/qel/CGenerator.h"
#include "ormund/layout/view/CViewProxy.h"

namespace Ormund {
namespace view_tree_test {

// Runs layout texts through the parser and the layout solver and checks the numbers that each node
// ends up with. A generator stands in for the one that makes views: BeginView fills the node's
// scope from its attributes when the header has been read, and EndView records what the scope
// holds once sizes and positions are known. Layout and ExpectError wrap a complete build in a
// fresh top scope, so the cases share no state. Tests find nodes by their name attribute, and -9
// marks a number that a case leaves unchecked. A second generator records inherited variables
// instead of geometry.
struct Node {
  std::string name;
  int32_t left, top, width, height, horizontal, labelWidth;
  int32_t outsets[4];  // left, top, right, bottom
};

struct Recorded {
  // Returns the first node of that name, or one filled with -9 so that a missing node fails its
  // comparison instead of crashing. The reference points into ended, so it must not be used after
  // the Recorded is assigned or destroyed.
  const Node& Named(const std::string& name) const {
    for (const Node& n : ended)
      if (n.name == name) return n;
    static const Node none{"none", -9, -9, -9, -9, -9, -9, {}};
    return none;
  }
  // Class names in the order of BeginView calls; ended follows the order of EndView calls, parents
  // before their children.
  std::vector<std::string> begun;
  std::vector<Node> ended;
};

// Records what each node holds when it is made; makes nothing.
class RecordingGenerator : public CGenerator, public Recorded {
 public:
  // Must copy the attributes here, since EndView sees only the node's scope and would otherwise
  // find no name in it.
  void BeginView(const char* className, CExpressionScope* attributes,
                 CExpressionScope* node) override {
    begun.push_back(className);
    CQelGenerator::CopyScopeVariables(*attributes, *node);  // the node's own, like "name"
  }
  CView* EndView(const char*, CExpressionScope* s, CView*) override {
    // A variable that was never set is recorded as -1, which stays distinct from both zero and the
    // undefined marker.
    auto get = [&](const char* n) { return QelGetInteger(*s, n, -1); };
    ended.push_back(
        {QelGetString(*s, "name", "?"),
         get("left"),
         get("top"),
         get("width"),
         get("height"),
         get("horizontal"),
         get("label_width"),
         {get("left_outset"), get("top_outset"), get("right_outset"), get("bottom_outset")}});
    return nullptr;
  }
};

// Returns only the Recorded part, copied out of the generator, so the result outlives both the
// generator and the top scope that points to it.
Recorded Layout(const char* text) {
  RecordingGenerator generator;
  auto top = CreateQelViewScope(nullptr, &generator, nullptr, nullptr, true);
  (void)top->BuildFromText(text);
  return generator;
}

void ExpectError(const char* text, const char* message) {
  RecordingGenerator generator;
  auto top = CreateQelViewScope(nullptr, &generator, nullptr, nullptr, true);
  try {
    (void)top->BuildFromText(text);
    ADD_FAILURE() << "no error for " << text;
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), message) << text;
  }
}

// A text must hold exactly one outermost view. Statements may stand before and after it, but an
// empty or blank text fails the same size check as two views do. A comma with nothing behind it
// and a block left open are syntax errors instead.
TEST(ViewTree, DefinitionsAndTheirErrors) {
  EXPECT_EQ(Layout("Type();").ended.size(), 1u);
  EXPECT_EQ(Layout(" x = 1; Type() { y = 2; }  z = 3;\n").ended.size(), 1u);
  ExpectError("Type(a: 1,);", kQelSyntaxError);
  ExpectError("", "Warning! (viewProxyList->size() == 1)");
  ExpectError("  \n ", "Warning! (viewProxyList->size() == 1)");
  ExpectError("A(); B();", "Warning! (viewProxyList->size() == 1)");
  ExpectError("A() { B() ", kQelSyntaxError);
  // Child blocks nest at most 256 deep.
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "A() { ";
  ExpectError(deep.c_str(), kQelSyntaxError);

  // A header followed by garbage has begun its node before the error.
  RecordingGenerator generator;
  auto top = CreateQelViewScope(nullptr, &generator, nullptr, nullptr, true);
  EXPECT_THROW((void)top->BuildFromText("Window(width: 10) garbage"), std::logic_error);
  // BeginView runs as soon as a header is complete, so a generator must cope with a node that
  // never gets its EndView.
  EXPECT_EQ(generator.begun, std::vector<std::string>{"Window"});
}

TEST(ViewTree, ScopesOfNodesAndBlocks) {
  // A node's own attributes are invisible to its children's expressions.
  auto g = Layout("P(spacing: 2) { P(name: 'in', width: spacing + 1); }");
  // spacing is an attribute of the parent, not a statement in its block, so spacing + 1 has an
  // undefined operand. The next text sets s inside the block, where the child does see it.
  EXPECT_EQ(g.Named("in").width, kQelUndefined);
  g = Layout("P() { s = 2; P(name: 'in', width: s + 1); }");
  EXPECT_EQ(g.Named("in").width, 3);
  g = Layout("gSpace = 4; P(name: 'p') { P(name: 'a', height: 1); P(name: 'b', height: 1); }");
  // gSpace supplies the spacing when a node sets none: a height of 1 and a gap of 4 put b at 5.
  EXPECT_EQ(g.Named("b").top, 5);
  g = Layout(
      "P(child_horizontal: align_right) { P(name: 'a'); P(name: 'b', horizontal: align_left); }");
  // child_horizontal is the default for the children, so a gets align_right, which is 5, while b's
  // own align_left, 4, takes precedence.
  EXPECT_EQ(g.Named("a").horizontal, 5);
  EXPECT_EQ(g.Named("b").horizontal, 4);
  g = Layout("P(placement: place_offscreen) { P(name: 'a'); }");
  // Children of an offscreen placement fill by default: align_fill is 1.
  EXPECT_EQ(g.Named("a").horizontal, 1);
  g = Layout("P(name: 'a', outset: 3, left_outset: 1);");
  EXPECT_EQ(std::vector<int32_t>(g.Named("a").outsets, g.Named("a").outsets + 4),
            (std::vector<int32_t>{1, 3, 3, 3}));
  // Margins: the child sits at (left, top); the parent adds both sides.
  const struct {
    const char* attributes;
    int32_t left, top, width, height;
  } kMargins[] = {{"margin: 4, margin_top: 1", 4, 1, 18, 15}, {"margin_width: 2", 2, 0, 14, 10}};
  for (const auto& m : kMargins) {
    const std::string text =
        std::string("P(name: 'p', ") + m.attributes + ") { P(name: 'c', width: 10, height: 10); }";
    g = Layout(text.c_str());
    EXPECT_EQ(g.Named("c").left, m.left) << m.attributes;
    EXPECT_EQ(g.Named("c").top, m.top) << m.attributes;
    EXPECT_EQ(g.Named("p").width, m.width) << m.attributes;
    EXPECT_EQ(g.Named("p").height, m.height) << m.attributes;
  }
  // Creation is pre-order; reverse creates the children last first.
  g = Layout("P(name: 'p', reverse: true) { P(name: 'a'); P(name: 'b') { P(name: 'c'); } }");
  std::vector<std::string> order;
  for (const Node& n : g.ended) order.push_back(n.name);
  // b comes before a because p reverses its children, and c follows its own parent b directly.
  EXPECT_EQ(order, (std::vector<std::string>{"p", "b", "c", "a"}));
}

struct SolverCase {
  const char* text;
  const char* name;
  int32_t left, top, width, height;  // -9: not checked
};

// A column adds heights and spacing and takes the widest child: 10 + 20 + 30 + 2 * 2 = 64 by 12,
// and a margin of 5 adds 10 both ways. In a row, filling children share what is left: 100 - 20 -
// 30 = 50, so a grows to 45 and b to 55, starting at 45. A right-aligned child of 30 after a
// left-aligned one starts at 70.
TEST(LayoutSolver, SizesAndPositions) {
  // Top insets line up along the row: the deepest is 10, so the child with 4 moves down by 6 and
  // the other stays at 0. A lone child is centred vertically in a row, (40 - 10) / 2 = 15. Offsets
  // are added after the margin: 2 + 3 = 5 and 2 - 1 = 1. The sum of two widths of 2000000000 does
  // not fit 32 bits and stops at INT_MAX.
  const SolverCase kCases[] = {
      {"P(name: 'p', spacing: 2) { P(height: 10, width: 7); P(height: 20, width: 12); "
       "P(height: 30); }",
       "p", -9, -9, 12, 64},
      {"P(name: 'p', spacing: 2, margin: 5) { P(height: 10, width: 7); P(height: 20, width: 12); "
       "P(height: 30); }",
       "p", -9, -9, 22, 74},
      {"P(placement: place_row, width: 100) { P(name: 'a', horizontal: align_fill, width: 20); "
       "P(name: 'b', horizontal: align_fill, width: 30); }",
       "b", 45, -9, 55, -9},
      {"P(placement: place_row, width: 100) { P(name: 'a', horizontal: align_fill, width: 20); "
       "P(horizontal: align_fill, width: 30); }",
       "a", 0, -9, 45, -9},
      {"P(placement: place_row, width: 100, spacing: 5) { P(name: 'l', horizontal: align_left, "
       "width: 20); P(name: 'r', horizontal: align_right, width: 30); }",
       "r", 70, -9, 30, -9},
      {"P(placement: place_row, width: 100, spacing: 5) { P(name: 'l', horizontal: align_left, "
       "width: 20); P(name: 'r', horizontal: align_right, width: 30); }",
       "l", 0, -9, 20, -9},
      {"P(placement: place_row, width: 100) { P(horizontal: align_left, width: 20); "
       "P(name: 'p', horizontal: align_proportional, width: 20); }",
       "p", 80, -9, 20, -9},
      {"P(placement: place_row, width: 100) { P(name: 'r', horizontal: align_right, width: 10); "
       "P(horizontal: align_left, width: 10); }",
       "r", 0, -9, 10, -9},
      // A proportional child filling the inner area exactly takes the flow
      // position instead of dividing by zero.
      {"P(placement: place_row, width: 100) { P(name: 'p', horizontal: align_proportional, "
       "width: 100); }",
       "p", 0, -9, 100, -9},
      {"P(placement: place_row) { P(name: 'a', vertical: align_top, top_inset: 4, height: 10); "
       "P(name: 'b', vertical: align_top, top_inset: 10, height: 10); }",
       "a", -9, 6, -9, -9},
      {"P(placement: place_row) { P(name: 'a', vertical: align_top, top_inset: 4, height: 10); "
       "P(name: 'b', vertical: align_top, top_inset: 10, height: 10); }",
       "b", -9, 0, -9, -9},
      {"P(placement: place_row, height: 40) { P(name: 'c', height: 10); }", "c", 0, 15, -9, -9},
      {"P(width: 40) { P(name: 'c', width: 10); }", "c", 0, 0, 10, -9},
      {"P(name: 'p', placement: 7, width: 50, height: 50) { P(height: 10, width: 90); "
       "P(height: 10); }",
       "p", -9, -9, 50, 50},
      // Placed as a column: the centred children share the free height.
      {"P(placement: 7, width: 50, height: 50) { P(height: 10); P(name: 'c', height: 10); }", "c",
       -9, 47, -9, -9},
      {"P(margin: 2) { P(name: 'c', left_offset: 3, top_offset: -1); }", "c", 5, 1, -9, -9},
      // Label columns line up: 50 plus the margin; the first grows by 20.
      {"P(name: 'p', margin_left: 3) { P(name: 'a', label_width: 30, width: 60); "
       "P(label_width: 50, width: 70); }",
       "a", 3, -9, 80, -9},
      {"P(placement: place_offscreen, width: 30, height: 20, margin: 1) { P(name: 'c', "
       "width: 5); }",
       "c", 1, 1, 28, 18},
      {"P(name: 'p', placement: place_row) { P(width: 2000000000); P(width: 2000000000); }", "p",
       -9, -9, INT_MAX, -9},
  };
  for (const SolverCase& c : kCases) {
    SCOPED_TRACE(c.text);
    // Keep the result in a variable: n refers to a node inside it.
    const Recorded g = Layout(c.text);
    const Node& n = g.Named(c.name);
    // Zero and positive positions are real results, so only -9 can mean that the case says nothing
    // about this number.
    if (c.left != -9) {
      EXPECT_EQ(n.left, c.left);
    }
    if (c.top != -9) {
      EXPECT_EQ(n.top, c.top);
    }
    if (c.width != -9) {
      EXPECT_EQ(n.width, c.width);
    }
    if (c.height != -9) {
      EXPECT_EQ(n.height, c.height);
    }
  }
  const Recorded labels = Layout(
      "P(name: 'p', margin_left: 3) { P(name: 'a', label_width: 30, width: 60); "
      "P(name: 'b', horizontal: align_fill, label_width: 10, width: 10); }");
  // The parent's label column is the widest child's, 30, moved by the left margin of 3. b is
  // raised from 10 to the common 30, and as a filling child it takes the parent's width without
  // that margin.
  EXPECT_EQ(labels.Named("p").labelWidth, 33);
  EXPECT_EQ(labels.Named("a").labelWidth, 30);
  EXPECT_EQ(labels.Named("b").labelWidth, 30);
  EXPECT_EQ(labels.Named("b").width, labels.Named("p").width - 3);
}

// What a node inherits from its blocks, as its scope holds it when made.
class InheritingGenerator : public CGenerator {
 public:
  // The top scope is passed as the limit of the copying: variables of the blocks between it and
  // the node are inherited, its own are not.
  void BeginView(const char*, CExpressionScope* attributes, CExpressionScope* node) override {
    CQelGenerator::CopyInheritedVariables(attributes, node, top);
  }
  CView* EndView(const char*, CExpressionScope* s, CView*) override {
    const std::string name = QelGetString(*s, "name", "?");
    xs[name] = QelGetInteger(*s, "x", -1);
    ts[name] = QelGetString(*s, "t", "?");
    // Counts what is stored in this node's scope itself and keeps the highest count over all
    // nodes.
    size_t own = 0;
    s->ForEachVariable([&](const QelVariable&) { ++own; });
    mostOwn = std::max(mostOwn, own);
    return nullptr;
  }
  // Set this before building, because each BeginView hands it on.
  CExpressionScope* top = nullptr;
  std::map<std::string, int32_t> xs;
  std::map<std::string, std::string> ts;
  size_t mostOwn = 0;
};

// A node gets a variable's value as it stood when the node began: a sees x = 1 although x = 2
// follows, and t, assigned last, reaches neither a nor b. Inner blocks win over outer ones, and
// the node's own attribute wins over both. Assigning 5 after 'abcd' makes x an ordinary integer
// again, which is inherited.
TEST(ViewTree, NodesSeeTheirBlocksVariablesAsTheyWereWhenTheyBegan) {
  struct Case {
    const char* text;
    const char* node;
    int32_t x;
    const char* t;
  };
  const Case kCases[] = {
      {"P() { x = 1; P(name: 'a'); x = 2; P(name: 'b'); t = 'late'; }", "a", 1, "?"},
      {"P() { x = 1; P(name: 'a'); x = 2; P(name: 'b'); t = 'late'; }", "b", 2, "?"},
      {"P() { x = 1; P(name: 'o') { x = 2; P(name: 'i'); P(name: 'n', x: 3); } }", "i", 2, "?"},
      {"P() { x = 1; P(name: 'o') { x = 2; P(name: 'i'); P(name: 'n', x: 3); } }", "n", 3, "?"},
      {"P() { x = 1; P(name: 'o') { x = 2; P(name: 'i'); P(name: 'n', x: 3); } }", "o", 1, "?"},
      // A four-character code stays behind; the outer block's value shows.
      {"P() { x = 1; P() { x = 'abcd'; t = 'abc'; P(name: 'c'); } }", "c", 1, "abc"},
      {"P() { x = 1; P() { x = 'abcd'; x = 5; P(name: 'c'); } }", "c", 5, "?"},
      // The top scope's variables are not inherited.
      {"x = 7; P() { P(name: 'c'); }", "c", -1, "?"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    InheritingGenerator generator;
    auto top = CreateQelViewScope(nullptr, &generator, nullptr, nullptr, true);
    generator.top = top.get();
    (void)top->BuildFromText(c.text);
    // A node that was never made would read as 0 and an empty text here, which no case expects.
    EXPECT_EQ(generator.xs[c.node], c.x);
    EXPECT_EQ(generator.ts[c.node], c.t);
  }
}

TEST(ViewTree, ABlocksVariablesAreSharedNotCopiedIntoEveryNode) {
  std::string text = "P() { ";
  // A thousand variables and a thousand nodes would make a million copies if each node took the
  // whole block.
  for (int i = 0; i < 1000; ++i) text += "v" + std::to_string(i) + " = " + std::to_string(i) + "; ";
  for (int i = 0; i < 1000; ++i) text += "P(name: 'node" + std::to_string(i) + "'); ";
  text += "x = 9; P(name: 'the_last'); }";
  InheritingGenerator generator;
  auto top = CreateQelViewScope(nullptr, &generator, nullptr, nullptr, true);
  generator.top = top.get();
  (void)top->BuildFromText(text.c_str());
  EXPECT_EQ(generator.xs["the_last"], 9);
  // x is assigned after this node and before the last one, so sharing the block's variables must
  // not let later values through.
  EXPECT_EQ(generator.xs["node999"], -1);
  // Each node holds its own few values, not the block's thousand.
  EXPECT_LT(generator.mostOwn, 40u);
}

struct OutsetCase {
  const char* text;
  const char* name;
  int32_t outsets[4];  // left, top, right, bottom
  int32_t left, top;   // -9: not checked
};

// In the column, p's left outset is 5 - 1 = 4 and its top is 6 - 2 = 4; the 9s of the middle child
// do not count. The row gives 5 - 2 = 3 on the left and 3 - 1 = 2 on top. In ownRow the child's 5
// less the row's own 1 and the margin 2 leaves 2. Stacked children count on all sides: the right
// is 6 - 1 = 5.
TEST(LayoutSolver, OutsetsPropagateAndShiftPlacement) {
  // Column: the first child's top and the last child's bottom count, every
  // child's sides; each less the margin on that side.
  const char* column =
      "P(name: 'p', margin_left: 1, margin_top: 2) { P(name: 'a', left_outset: 5, top_outset: 6, "
      "width: 10, height: 10); P(name: 'm', top_outset: 9, bottom_outset: 9, width: 10, "
      "height: 10); P(name: 'b', right_outset: 4, bottom_outset: 3, width: 10, height: 10); }";
  // Row: the first child's left and the last child's right, compared with
  // the difference to the row's own outset; every child's top and bottom.
  const char* row =
      "P(name: 'p', placement: place_row, margin_left: 2, margin_right: 1, margin_top: 1) { "
      "P(name: 'a', left_outset: 5, top_outset: 3, width: 10, height: 10); "
      "P(name: 'b', right_outset: 4, bottom_outset: 2, width: 10, height: 10); }";
  const char* ownRow =
      "P(name: 'p', placement: place_row, margin_left: 2, left_outset: 1) { "
      "P(left_outset: 5, width: 10, height: 10); }";
  const char* stacked =
      "P(name: 'p', placement: place_offscreen, margin: 1) { P(name: 'a', left_outset: 4, "
      "top_outset: 2, width: 10, height: 10); P(right_outset: 6, bottom_outset: 1, width: 10, "
      "height: 10); }";
  // Positions add the margin and the outset that the parent ended up with: a in the column sits at
  // 1 + 4 = 5 and 2 + 4 = 6, and m follows after a's height at 6 + 10 = 16. In the row, a starts
  // at 2 + 3 = 5 and b at 5 + 10 = 15.
  const OutsetCase kCases[] = {
      {column, "p", {4, 4, 4, 3}, -9, -9},
      // Placed after the margin and the column's own outsets.
      {column, "a", {5, 6, 0, 0}, 5, 6},
      {column, "m", {0, 9, 0, 9}, 5, 16},
      {row, "p", {3, 2, 3, 2}, -9, -9},
      {row, "a", {5, 3, 0, 0}, 5, 3},
      {row, "b", {0, 0, 4, 2}, 15, 3},
      {ownRow, "p", {2, 0, 0, 0}, -9, -9},
      {stacked, "p", {3, 1, 5, 0}, -9, -9},
      {stacked, "a", {4, 2, 0, 0}, 4, 2},
  };
  for (const OutsetCase& c : kCases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.name);
    const Recorded g = Layout(c.text);
    const Node& n = g.Named(c.name);
    EXPECT_EQ(std::vector<int32_t>(n.outsets, n.outsets + 4),
              std::vector<int32_t>(c.outsets, c.outsets + 4));
    if (c.left != -9) {
      EXPECT_EQ(n.left, c.left);
    }
    if (c.top != -9) {
      EXPECT_EQ(n.top, c.top);
    }
  }
}

// Halves move away from zero on both sides, so -0.5 becomes -1 and -1.5 becomes -2, where adding
// 0.5 and rounding down would give 0 and -1.
TEST(LayoutSolver, RoundHalfAway) {
  const double kCases[][2] = {{0.5, 1}, {1.49, 1}, {-0.5, -1}, {-1.5, -2}, {2.0, 2}, {-0.4, 0}};
  for (const auto& c : kCases) EXPECT_EQ(RoundHalfAway(c[0]), c[1]) << c[0];
}

}  // namespace view_tree_test
}  // namespace Ormund
