// The build context: the layout record and its translation, the builder
// registry and the per-node dispatch, the generator's exchange with node
// scopes, and the typed attribute queries.
#include <clocale>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "layout_fixture.h"
#include "ormund/layout/build/CLayoutBuildContext.h"
#include "ormund/layout/build/CQelGenerator.h"
#include "ormund/layout/qel/CExpressViewScope.h"
#include "ormund/pixmaps/pictures/CPicture.h"
#include "ormund/pixmaps/pictures/CPictureSet.h"
#include "ormund/windows/builders/CMapBuildContext.h"
#include "ormund/windows/builders/CPaneBuilder.h"
#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/startup/FrameworkStartup.h"
#include "ormund/windows/window/CWindowBuilder.h"

namespace Ormund {
namespace build_context_test {

using layouttest::LayoutFixture;

// A running build by hand: context, generator and a top view scope.
struct HandBuild {
  // The steps depend on each other: the generator is built on the context, the top scope is
  // created with that generator, and the generator is then pointed at the scope. With measureOnly
  // the same set-up gives a measuring generator instead of one that makes views.
  explicit HandBuild(bool measureOnly = false) {
    context.SetGenerator(std::make_unique<CQelGenerator>(context, measureOnly));
    top = CreateQelViewScope(nullptr, context.GetGenerator(), nullptr, nullptr, true);
    context.GetGenerator()->SetTopScope(top.get());
  }
  CQelGenerator& Generator() { return *context.GetGenerator(); }
  // Makes a block or attribute scope chained to parent and runs the statements in it, so its
  // variables exist before it is handed to BeginView. The parent is a raw pointer, so the tests
  // declare outer scopes first and let inner ones go before them.
  std::unique_ptr<CExpressionScope> Scope(CExpressionScope* parent, const char* statements) {
    auto scope = std::make_unique<CExpressViewScope>(parent, nullptr, nullptr, nullptr);
    scope->SetLogicFlag(true);
    scope->EvaluateStatements(statements);
    return scope;
  }
  // A node scope has no parent, so what a test reads from it was put there by the generator or by
  // the test itself. It draws on the generator's pool and must go before the build does.
  std::unique_ptr<CExpressionScope> NodeScope() {
    return NewExpressionScope(nullptr, nullptr, &Generator().GetPool());
  }
  // Declared before the top scope, so it is destroyed after it: the scope was given a pointer to
  // the generator, which the context owns.
  CLayoutBuildContext context;
  std::unique_ptr<CExpressViewScope> top;
};

TEST(LayoutRecord, FreshAndTranslated) {
  CLayoutBuildContext fresh;
  const CQelLayoutRecord& r = fresh.GetLayoutRecord();
  // The two field tables hold member pointers, so a field added to them is checked here without a
  // change to the test. Enum fields start at 0, while integer fields start at the marker for a
  // size not given.
  for (const auto& f : CQelLayoutRecord::kEnums) EXPECT_EQ(r.*f.member, 0) << f.name;
  for (const auto& f : CQelLayoutRecord::kIntegers)
    EXPECT_EQ(r.*f.member, kLayoutSizeNotGiven) << f.name;

  // The record and the node scope number the same choice differently, so a case carries both
  // numbers. For example align_proportional is 5 in the record's horizontal field but goes back to
  // the node as 3.
  const struct {
    const char* text;
    int32_t CQelLayoutRecord::*field;
    int32_t record;
    const char* name;
    int32_t exported;  // what the node scope holds afterwards
  } kCases[] = {
      {"horizontal = align_proportional;", &CQelLayoutRecord::horizontal, 5, "horizontal", 3},
      {"placement = place_offscreen;", &CQelLayoutRecord::placement, 3, "placement", 2},
      {"placement = place_column;", &CQelLayoutRecord::placement, 1, "placement", 0},
      {"vertical = align_top;", &CQelLayoutRecord::vertical, 1, "vertical", 4},
      {"child_vertical = align_fill;", &CQelLayoutRecord::childVertical, 4, "child_vertical", 1},
      // Not given to the record; the node keeps its own attribute.
      {"horizontal = 7;", &CQelLayoutRecord::horizontal, 0, "horizontal", 7},
  };
  // A fresh build for each case keeps a field set by one text from showing up in the next.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    HandBuild build;
    auto attributes = build.Scope(build.top.get(), c.text);
    auto node = build.NodeScope();
    // No builder has this class name, so what changes in the record and the node comes from the
    // generator's translation and not from a builder's defaults.
    build.Generator().BeginView("NoSuchClass", attributes.get(), node.get());
    EXPECT_EQ(build.context.GetLayoutRecord().*c.field, c.record);
    EXPECT_EQ(QelGetInteger(*node, c.name, kLayoutSizeNotGiven), c.exported);
  }
}

// Builders that log what the dispatch asks of them.
std::string gLog;

// Logs being realised and being deleted, so the order of a failed build can be read from gLog.
// With throwOnRealize it stands for a window that cannot be made.
class LogWindow : public CWindow {
 public:
  LogWindow(CExecutable* owner, bool throwOnRealize)
      : CWindow(owner, kWin_Document, kWin_CanClose, CWindowState(), CObjID(), false),
        fThrow(throwOnRealize) {}
  ~LogWindow() override { gLog += "deleted;"; }
  // Logs before it throws, so the attempt is seen, and throws before the base class has realised
  // anything.
  void Realize() override {
    gLog += "realize;";
    if (fThrow) throw std::runtime_error("no window");
    CWindow::Realize();
  }
  bool fThrow;
};

class LogWindowBuilder : public CWindowBuilderBase {
 public:
  LogWindowBuilder(const char* name, bool throwOnRealize)
      : CWindowBuilderBase(name), fThrow(throwOnRealize) {}
  void PrepareProperties(const CQelBuildContext&) override { gLog += "prepare;"; }
  // Returns a bare new window. The caller takes charge of it, which the failing build in
  // WindowNodes checks through the deleted entry in the log.
  CWindow* CreateWindow(CExecutable* owner, const CQelBuildContext&) override {
    gLog += "create;";
    return new LogWindow(owner, fThrow);
  }
  bool fThrow;
};

// Logs the calls it gets and makes no view: CreatePane returns null, so a test can follow the
// dispatch without a pane to look after.
class LogPaneBuilder : public CPaneBuilderBase {
 public:
  explicit LogPaneBuilder(const char* name) : CPaneBuilderBase(name) {}
  void DefineConstants(const CQelBuildContext& context) override {
    gLog += std::string(GetClassName()) + ";";
    context.DefineConstant(GetClassName(), 1);
  }
  // Fills in a width of 77 when the record has none. A width that was given stays, as a builder's
  // default must not override the layout text.
  void AdjustProperties(CView*, CQelBuildContext& context) override {
    gLog += "adjust;";
    CQelLayoutRecord& r = context.GetLayoutRecord();
    if (r.width == kLayoutSizeNotGiven) r.width = 77;
  }
  CView* CreatePane(CView*, const CQelBuildContext&) override {
    gLog += "pane;";
    return nullptr;
  }
};

// Constructing a builder registers it and destroying it removes it, so the scopes in this test
// decide what the registry holds at each point.
TEST(BuilderRegistry, LaterRegistrationsWinAndIterationFollowsBuckets) {
  LogPaneBuilder first("TwBapw");
  LogPaneBuilder second("TwBapw");
  EXPECT_EQ(FindViewBuilder("TwBapw"), &second);
  {
    // TwBalz and TwBapw share bucket 0, TwBapx and TwBatu bucket 1.
    LogPaneBuilder a("TwBapx");
    LogPaneBuilder b("TwBalz");
    LogPaneBuilder c("TwBatu");
    std::vector<std::string> order;
    ForEachViewBuilder(
        [](CViewBuilderBase& builder, void* out) {
          const std::string name = builder.GetClassName();
          // Other builders may be registered in the same process, so names without the test's
          // prefix are passed over.
          if (name.rfind("TwB", 0) == 0)
            static_cast<std::vector<std::string>*>(out)->push_back(name);
          return true;
        },
        &order);
    // Buckets come in rising order, and within a bucket the later registration comes first: TwBalz
    // before TwBapw, then TwBatu before TwBapx. TwBapw appears once although two builders carry
    // the name, so the replaced one is not visited.
    EXPECT_EQ(order, (std::vector<std::string>{"TwBalz", "TwBapw", "TwBatu", "TwBapx"}));

    HandBuild build;
    gLog.clear();
    DefineAllBuilderConstants(build.context);
    for (const char* name : {"TwBapx", "TwBalz", "TwBatu", "TwBapw"}) {
      // Both ends are checked for each name: the builder was asked, and the constant it defined
      // arrived in the top scope of the running build. The order of the calls is left open.
      EXPECT_NE(gLog.find(name), std::string::npos) << name;
      EXPECT_TRUE(build.top->HasVariable(name));
    }
  }
  // A builder that goes is never found again.
  EXPECT_EQ(FindViewBuilder("TwBatu"), nullptr);
  EXPECT_GE(RegisterFrameworkBuilders(), 12u);
  EXPECT_NE(FindViewBuilder("CPane"), nullptr);
  EXPECT_NE(FindViewBuilder("CView"), nullptr);
}

// What the start-up pass touched, in order.
std::vector<std::string> gTouched;
// Stands in for the function that yields a class's builder. Each name makes its own instance of
// the template, so the log tells which entry was called. The static builder is made on the first
// call and stays registered to the end of the program, while the logging happens on each call.
template <const char* kName>
CViewBuilderBase& Touch() {
  static CViewBuilderBase builder("TwPassProbe");
  gTouched.push_back(kName);
  return builder;
}
// These are arrays at namespace scope because a string literal cannot be a template argument.
constexpr char kToolButton[] = "CToolButton";
constexpr char kScroller[] = "CScroller";
constexpr char kAngleSlider[] = "CAngleSlider";
constexpr char kApplicationPane[] = "TwPassPane";
constexpr char kApplicationWindow[] = "TwPassWindow";
// The text is just the log mark of the replacing entry. The entry itself joins under the plain
// class name CScroller.
constexpr char kLaterScroller[] = "CScroller (later)";

TEST(BuilderRegistry, UpperModulesJoinThePassAtTheirPlace) {
  std::vector<std::string> expected;
  {
    // Joined out of order; the pass keeps the framework's order, then the
    // classes it does not name in the order they joined.
    const CBuilderPassEntry window(kApplicationWindow, &Touch<kApplicationWindow>);
    const CBuilderPassEntry tool(kToolButton, &Touch<kToolButton>);
    const CBuilderPassEntry scroller(kScroller, &Touch<kScroller>);
    const CBuilderPassEntry pane(kApplicationPane, &Touch<kApplicationPane>);
    const CBuilderPassEntry angle(kAngleSlider, &Touch<kAngleSlider>);
    gTouched.clear();
    EXPECT_GE(RegisterFrameworkBuilders(), 13u);
    // The joining order was window, tool, scroller, pane, angle. The three framework classes are
    // sorted into the framework's own order, and the two unknown names follow with the window
    // still ahead of the pane.
    expected = {kScroller, kAngleSlider, kToolButton, kApplicationWindow, kApplicationPane};
    EXPECT_EQ(gTouched, expected);
    EXPECT_NE(FindViewBuilder("TwPassProbe"), nullptr);
    {
      // A later entry for a class replaces the earlier one while it lives.
      const CBuilderPassEntry later("CScroller", &Touch<kLaterScroller>);
      gTouched.clear();
      (void)RegisterFrameworkBuilders();
      // The replacement runs in the place of the scroller it hides, and the hidden entry is not
      // called as well: there are still five calls.
      expected = {kLaterScroller, kAngleSlider, kToolButton, kApplicationWindow, kApplicationPane};
      EXPECT_EQ(gTouched, expected);
    }
    gTouched.clear();
    (void)RegisterFrameworkBuilders();
    // With the later entry gone, the earlier one is back at the same place, so replacing must hide
    // an entry and not discard it.
    EXPECT_EQ(gTouched.front(), kScroller);
  }
  // Entries that went are not touched.
  gTouched.clear();
  (void)RegisterFrameworkBuilders();
  EXPECT_TRUE(gTouched.empty());
}

// Keeps three logging builders registered for the length of one test. The log is cleared in the
// constructor body, after the members are made, so entries left by an earlier test do not leak in.
class DispatchTest : public LayoutFixture {
 protected:
  DispatchTest() { gLog.clear(); }
  LogWindowBuilder windows{"TwLogWindow", false};
  LogWindowBuilder throwing{"TwThrowingWindow", true};
  LogPaneBuilder panes{"TwLogPane"};
};

TEST_F(DispatchTest, WindowNodes) {
  auto target = MakeWindow();
  CLayoutBuildContext context;
  // Given a target window, the build fills that one instead of creating its own. This is why the
  // log below shows prepare without create, and why the target becomes both the built window and
  // the root.
  context.fTargetWindow = target.get();
  context.BeginView("TwLogWindow");
  EXPECT_EQ(gLog, "prepare;");
  EXPECT_TRUE(target->IsRealized());
  EXPECT_EQ(context.fBuiltWindow, target.get());
  EXPECT_EQ(context.fRoot, static_cast<CContext*>(target.get()));

  // A second window node makes nothing.
  CLayoutBuildContext inside;
  // Marks the build as already having its window, the state a nested window node would meet. Not
  // even prepare is called then.
  inside.fBuiltWindow = target.get();
  inside.fRoot = target.get();
  gLog.clear();
  inside.BeginView("TwLogWindow");
  EXPECT_EQ(gLog, "");

  // A window that cannot be realised is deleted and the build cleared.
  CLayoutBuildContext failing;
  failing.fOwner = &App();
  // The exception reaches the caller, but first the half-made window is deleted and both pointers
  // are reset. Otherwise the build would keep pointers to a deleted window.
  EXPECT_THROW(failing.BeginView("TwThrowingWindow"), std::runtime_error);
  EXPECT_EQ(gLog, "prepare;create;realize;deleted;");
  EXPECT_EQ(failing.fBuiltWindow, nullptr);
  EXPECT_EQ(failing.fRoot, nullptr);

  // Measuring makes no window.
  CPoint size;
  CLayoutBuildContext measuring;
  // A size target turns the build into a measuring one, so the window builder is not called at
  // either end of the node.
  measuring.fSizeTarget = &size;
  gLog.clear();
  measuring.BeginView("TwLogWindow");
  EXPECT_EQ(measuring.EndView("TwLogWindow", nullptr), nullptr);
  EXPECT_EQ(gLog, "");
}

TEST_F(DispatchTest, PaneAndPlainNodes) {
  CLayoutBuildContext context;
  // A pane needs a parent at its end as well: with neither an argument nor a default parent,
  // CreatePane is not reached.
  context.BeginView("TwLogPane");  // no root: no adjustment
  EXPECT_EQ(context.EndView("TwLogPane", nullptr), nullptr);
  EXPECT_EQ(gLog, "");

  auto window = MakeWindow();
  context.fRoot = window.get();
  context.BeginView("TwLogPane");
  (void)context.EndView("TwLogPane", window.get());
  EXPECT_EQ(gLog, "adjust;pane;");

  gLog.clear();
  // The default parent steps in when EndView gets null. The log holds just the pane entry because
  // no BeginView precedes this call, and adjusting belongs to the beginning of a node.
  context.fDefaultParent = window.get();
  (void)context.EndView("TwLogPane", nullptr);
  EXPECT_EQ(gLog, "pane;");
  // These names end without a view whether the class is a plain one or has no builder at all, and
  // the parent is left without children.
  for (const char* name : {"CView", "CContext", "TwNoBuilder"}) {
    context.BeginView(name);
    EXPECT_EQ(context.EndView(name, window.get()), nullptr) << name;
  }
  EXPECT_FALSE(window->HasChildren());
}

TEST_F(DispatchTest, WindowPropertiesKeepSavedSizes) {
  // The saved state has a width of 300 and a height of 0. A saved measure wins over the computed
  // 120 by 90, and a zero one is filled from it, which gives 300 by 90.
  auto window = MakeWindow(CWindowState(0, CPoint(300, 0), CPoint(10, 10)));
  window->Realize();  // the title goes to the native window
  CMapBuildContext context;
  context.SetComputedSize(120, 90);
  context.Set("window_title", "Recipe");
  WindowBuilder().ApplyWindowProperties(*window, context);
  EXPECT_EQ(window->GetWindowState().GetSize(), CPoint(300, 90));
  EXPECT_EQ(window->GetTitle(), CString("Recipe"));
}

// A cushion is added on both sides, and a cushion for one side replaces the general one there: 100
// + 4 + 4 is 108, and with a left cushion of 1 it is 100 + 1 + 4, or 105. A size not given must
// stay the marker and not have cushions added to it.
TEST(PaneBuilder, CushionsGrowAGivenSize) {
  const struct {
    int32_t width, cushion, cushionLeft, expected;
  } kCases[] = {
      {100, 4, kLayoutSizeNotGiven, 108},
      {100, 4, 1, 105},
      {kLayoutSizeNotGiven, 4, kLayoutSizeNotGiven, kLayoutSizeNotGiven},
      {100, kLayoutSizeNotGiven, kLayoutSizeNotGiven, 100},
  };
  for (const auto& c : kCases) {
    CMapBuildContext context;
    CQelLayoutRecord& r = context.GetLayoutRecord();
    r.width = c.width;
    r.cushion = c.cushion;
    r.cushionLeft = c.cushionLeft;
    PaneBuilder().AdjustProperties(nullptr, context);
    EXPECT_EQ(r.width, c.expected);
    EXPECT_EQ(r.height, kLayoutSizeNotGiven);
  }
}

// The scopes form a chain from the attributes through inner, middle and outer to the top.
// BeginView flattens it into the node, with the nearest definition winning and the top scope left
// out.
TEST(QelGenerator, NodesInheritBlockVariables) {
  HandBuild build;
  build.top->DefineConstant("kFont_UIMedium", 7);
  auto outer = build.Scope(build.top.get(), "text_font = kFont_UIMedium; gap = 1; pad = 1;");
  auto middle = build.Scope(outer.get(), "gap = 2;");
  auto inner = build.Scope(middle.get(), "");
  auto attributes =
      build.Scope(inner.get(), "pad = 3; code = 'abcd'; short = 'abc'; long = 'abcde';");
  auto node = build.NodeScope();
  build.Generator().BeginView("NoSuchClass", attributes.get(), node.get());
  // The text named a constant of the top scope, but its value was worked out when the block ran,
  // so the node gets the plain number 7.
  EXPECT_EQ(QelGetInteger(*node, "text_font", 0), 7);
  EXPECT_EQ(QelGetInteger(*node, "gap", 0), 2);  // the inner block wins
  EXPECT_EQ(QelGetInteger(*node, "pad", 0), 3);  // the node's attribute wins
  // A four-character string keeps both its text and its code.
  EXPECT_STREQ(QelGetString(*node, "code", ""), "abcd");
  // The code packs the characters with the first one highest: a, b, c, d are 0x61, 0x62, 0x63,
  // 0x64.
  EXPECT_EQ(QelGetInteger(*node, "code", 0), 0x61626364);
  EXPECT_STREQ(QelGetString(*node, "short", ""), "abc");
  EXPECT_STREQ(QelGetString(*node, "long", ""), "abcde");
  EXPECT_FALSE(node->HasVariable("kFont_UIMedium"));  // the top scope stays out
  // The generator lets go of both scopes when BeginView returns. They belong to the caller, and a
  // pointer kept longer could outlive them.
  EXPECT_EQ(build.Generator().GetAttributeSource(), nullptr);
  EXPECT_EQ(build.Generator().GetNodeScope(), nullptr);
}

// General outsets are spread to the sides before export, and a side's own value wins: a width of 4
// with a left of 1 gives 1 and 4. The last case also shows outset_top being read as top_outset,
// where 5 beats the general 3.
TEST(QelGenerator, OutsetsAreExportedSideBySide) {
  const struct {
    const char* text;
    int32_t left, right, top;
  } kCases[] = {
      {"width_outset = 4;", 4, 4, kLayoutSizeNotGiven},
      {"width_outset = 4; left_outset = 1;", 1, 4, kLayoutSizeNotGiven},
      {"outset = 3; outset_top = 5;", 3, 3, 5},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    HandBuild build;
    auto attributes = build.Scope(build.top.get(), c.text);
    auto node = build.NodeScope();
    build.Generator().BeginView("NoSuchClass", attributes.get(), node.get());
    EXPECT_EQ(QelGetInteger(*node, "left_outset", kLayoutSizeNotGiven), c.left);
    EXPECT_EQ(QelGetInteger(*node, "right_outset", kLayoutSizeNotGiven), c.right);
    EXPECT_EQ(QelGetInteger(*node, "top_outset", kLayoutSizeNotGiven), c.top);
  }
}

// The first half follows a default from the builder's record into the node scope, next to the
// height the text gave. The second half ends two nodes under one size target.
TEST_F(DispatchTest, BuilderDefaultsReachTheNodeAndMeasuringStoresOnce) {
  auto window = MakeWindow();
  HandBuild build;
  build.context.fRoot = window.get();
  auto attributes = build.Scope(build.top.get(), "height = 5;");
  auto node = build.NodeScope();
  build.Generator().BeginView("TwLogPane", attributes.get(), node.get());
  EXPECT_EQ(QelGetInteger(*node, "width", 0), 77);
  EXPECT_EQ(QelGetInteger(*node, "height", 0), 5);

  // Starts at a size that neither node has, so a store that never happened would show.
  CPoint size(-1, -1);
  HandBuild measure(true);
  measure.context.fSizeTarget = &size;
  auto first = measure.NodeScope();
  first->EvaluateStatements("width = 30; height = 20;");
  auto second = measure.NodeScope();
  second->EvaluateStatements("width = 50; height = 60;");
  EXPECT_EQ(measure.Generator().EndView("TwLogPane", first.get(), nullptr), nullptr);
  EXPECT_EQ(measure.Generator().EndView("TwLogPane", second.get(), nullptr), nullptr);
  // The node that ends first sets the size, and the second, though larger, does not overwrite it.
  EXPECT_EQ(size, CPoint(30, 20));
  EXPECT_EQ(gLog, "adjust;");  // nothing made while measuring
}

// Reads attributes through the context while a node ends.
struct QueryBuild : HandBuild {
  // Installs the node as attribute source but not as node scope, so getters see its attributes
  // while setters find no node to write to. The node member goes before the base class, whose
  // generator owns the pool it came from.
  explicit QueryBuild(const char* text) {
    node = NodeScope();
    node->SetLogicFlag(true);
    node->EvaluateStatements(text);
    Generator().SetAttributeSource(node.get());
  }
  std::unique_ptr<CExpressionScope> node;
};

TEST(TypedQueries, ConversionsOfFoundAttributes) {
  // The attributes cover a number in a string, a plain integer, an undefined value and an empty
  // string. The last two count as found, so the queries below give the converted value and not the
  // caller's default.
  QueryBuild b("real = '12.5'; three = 3; undef = nothing + 0; empty = ''; small = '0.001';");
  const CQelBuildContext& c = b.context;
  double real = 0;
  EXPECT_TRUE(c.FindReal("real", real));
  EXPECT_EQ(real, 12.5);
  EXPECT_EQ(c.GetNumber("real").fValue, 12.5);
  EXPECT_EQ(c.GetString("real"), CString("12.5"));
  CString text("kept");
  // A number is not turned into a string. The failed query leaves the output as it was.
  EXPECT_FALSE(c.FindString("three", text));
  EXPECT_EQ(text, CString("kept"));
  EXPECT_EQ(c.GetReal("three"), 3.0);

  // An undefined value converts by type: the not-given marker for an integer, true for a boolean,
  // 0.0 for a real, and an empty ID or picture. The defaults passed here differ from these
  // results, so falling back to one would fail the check.
  EXPECT_EQ(c.GetInteger("undef", 1), kLayoutSizeNotGiven);
  EXPECT_TRUE(c.GetBoolean("undef", false));
  EXPECT_EQ(c.GetReal("undef", 9.0), 0.0);
  EXPECT_EQ(c.GetObjID("undef", CObjID("Ormund/Test/Default")), CObjID());
  EXPECT_TRUE(c.GetPicture("undef").IsEmpty());
  EXPECT_TRUE(c.GetPictureSet("undef").GetNormalPicture().IsEmpty());

  EXPECT_TRUE(c.FindString("empty", text));
  EXPECT_EQ(text, CString(""));
  EXPECT_EQ(c.GetReal("empty", 9.0), 0.0);
  EXPECT_EQ(c.GetObjID("empty", CObjID("Ormund/Test/Default")), CObjID());
  EXPECT_TRUE(c.GetPicture("empty").IsEmpty());

  EXPECT_EQ(c.GetByte("three", 0), 3);
  b.node->DefineConstant("wide", 0x12345);
  // Narrow queries keep the low bits: 0x12345 gives 0x45 as a byte and 0x2345 as a short.
  EXPECT_EQ(c.GetByte("wide", 0), 0x45);
  EXPECT_EQ(c.GetShort("wide", 0), 0x2345);
  EXPECT_EQ(c.GetFlags("three", 0), 3u);
  EXPECT_EQ(c.GetCommandID("three"), CCommandID::FromNumber(3));

  // Reals do not follow the process locale.
  const char* kCommaLocales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8"};
  // Copied into a string because later setlocale calls may overwrite the buffer the pointer refers
  // to.
  std::string previous = std::setlocale(LC_NUMERIC, nullptr);
  // Takes the first comma locale the machine has. With none installed, the check below still runs,
  // in the unchanged locale.
  for (const char* name : kCommaLocales)
    if (std::setlocale(LC_NUMERIC, name)) break;
  EXPECT_EQ(c.GetReal("small"), 0.001);
  // The locale belongs to the whole process, so it is put back for the tests that follow.
  std::setlocale(LC_NUMERIC, previous.c_str());
}

TEST(TypedQueries, ScopeFormsAndSetters) {
  QueryBuild b("width = 1;");
  b.top->DefineConstant("kTop", 5);
  const CQelBuildContext& c = b.context;
  EXPECT_EQ(c.GetScopeInteger("kTop", 0), 5);
  EXPECT_EQ(c.GetScopeInteger("width", 0), 0);  // node attributes are not the top scope
  // The top bit is set on purpose: the word must come back whole through the unsigned query,
  // though it does not fit a positive 32-bit integer.
  c.SetScopeWord("kWord", 0x80000001u);
  EXPECT_EQ(c.GetScopeFlags("kWord", 0), 0x80000001u);
  c.SetBoolean("child_flag", true);  // no node begins: nothing
  EXPECT_FALSE(b.node->HasVariable("child_flag"));
  // Client data carries a pointer whole.
  b.context.fClientData = reinterpret_cast<uintptr_t>(&b);
  EXPECT_EQ(reinterpret_cast<QueryBuild*>(c.GetClientData()), &b);
}

// The context has no generator and so no scopes to search. Queries must return the default they
// were given, and definitions must be harmless, so code can use a context outside a build.
TEST(TypedQueries, WithoutABuildEveryGetGivesItsDefault) {
  CLayoutBuildContext c;
  EXPECT_EQ(c.GetInteger("a", 4), 4);
  EXPECT_TRUE(c.GetBoolean("a", true));
  EXPECT_EQ(c.GetReal("a", 2.5), 2.5);
  EXPECT_EQ(c.GetNumber("a", CNumber(1.5)).fValue, 1.5);
  EXPECT_EQ(c.GetObjID("a", CObjID("Ormund/Test/Default")), CObjID("Ormund/Test/Default"));
  EXPECT_EQ(c.GetByte("a", 9), 9);
  EXPECT_EQ(c.GetShort("a", -9), -9);
  EXPECT_EQ(c.GetFlags("a", 0x10), 0x10u);
  EXPECT_EQ(c.GetString("a", CString("d")), CString("d"));
  EXPECT_EQ(c.GetScopeInteger("a", 4), 4);
  c.DefineConstant("a", 1);  // does nothing
  c.SetInteger("a", 1);
  EXPECT_EQ(c.GetScopeInteger("a", 4), 4);
}

}  // namespace build_context_test
}  // namespace Ormund
