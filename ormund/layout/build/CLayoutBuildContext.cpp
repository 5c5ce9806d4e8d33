/*
 * Turns a layout text into a window, panes in an existing view, or just a measured size. An entry
 * point such as MakeWindow or MakePane fills in the request fields, BuildFrom fetches the text,
 * and Build runs it through a generator and a top scope. The generator hands nodes back to
 * BeginView and EndView, which pick a builder by class name and read the request fields to decide
 * what to create. Those fields are the shared state of a build, so they are cleared before a
 * request is set up and again once it ends.
 */
#include "ormund/layout/build/CLayoutBuildContext.h"

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ormund/core/CBlock.h"
#include "ormund/core/CResourceFile.h"
#include "ormund/drawing/ports/CSystemPort.h"
#include "ormund/layout/build/CQelGenerator.h"
#include "ormund/layout/build/FrameworkConstants.h"
#include "ormund/layout/qel/CExpressViewScope.h"
#include "ormund/windows/builders/CPaneBuilder.h"
#include "ormund/windows/program/CProcess.h"
#include "ormund/windows/views/CPane.h"
#include "ormund/windows/window/CWindow.h"
#include "ormund/windows/window/CWindowBuilder.h"
#include "ormund/windows/window/CWindowParts.h"

namespace Ormund {

CLayoutBuildContext::CLayoutBuildContext() = default;
CLayoutBuildContext::~CLayoutBuildContext() = default;

void CLayoutBuildContext::SetGenerator(std::unique_ptr<CQelGenerator> generator) {
  fGenerator = std::move(generator);
}

std::unique_ptr<CQelGenerator> CLayoutBuildContext::TakeGenerator() {
  return std::move(fGenerator);
}

namespace {
// An integer variable's string is the shared empty one: it has no text.
bool Lookup(const CExpressionScope* scope, const char* name, CQelAttribute& value) {
  if (!scope || !name) return false;
  const QelVariable* v = scope->FindVariable(name);
  if (!v) return false;
  value.integer = v->integer;
  value.text = v->string == kQelEmptyString ? nullptr : v->string;
  return true;
}
}  // namespace

// Reads the scope the generator has set for the node in progress. Between nodes that scope is null
// and the lookup answers false, leaving the value untouched.
bool CLayoutBuildContext::LookupAttribute(const char* name, CQelAttribute& value) const {
  return fGenerator && Lookup(fGenerator->GetAttributeSource(), name, value);
}

bool CLayoutBuildContext::LookupScopeAttribute(const char* name, CQelAttribute& value) const {
  return fGenerator && Lookup(fGenerator->GetTopScope(), name, value);
}

// The generator has a node scope only during its BeginView. A value set at any other time,
// including while EndView creates the view, is dropped without notice.
void CLayoutBuildContext::SetNodeAttribute(const char* name, int32_t value) const {
  if (fGenerator && fGenerator->GetNodeScope())
    fGenerator->GetNodeScope()->DefineConstant(name, value);
}

void CLayoutBuildContext::DefineConstant(const char* name, int32_t value) const {
  if (fGenerator && fGenerator->GetTopScope())
    fGenerator->GetTopScope()->DefineConstant(name, value);
}

// Does nothing unless Measure supplied a target. The record must already hold the top node's
// values, which CQelGenerator::EndView reads just before calling this.
void CLayoutBuildContext::StoreMeasuredSize() {
  if (fSizeTarget) *fSizeTarget = CPoint(fRecord.width, fRecord.height);
}

namespace {

// A window no screen can show is a fault of the text. Its size, laid out
// or given as its placement's, its placement's position (negative: a
// percentage of the work area or of its free space) and the margin it
// keeps from the work area's edges, and the rectangles it keeps for a
// restore are checked before the window's geometry works with them, and
// again once its panes have sized it.
void CheckWindowPlacement(const CQelBuildContext& context) {
  // The limit applies in both directions and includes its ends, since negative positions are legal
  // values here.
  auto fits = [](int32_t side) {
    return side >= -kLayoutLargestScreenSide && side <= kLayoutLargestScreenSide;
  };
  // An attribute that is not given counts as 0 and passes, so a text without any placement is
  // accepted.
  if (!fits(LayoutSizeOrZero(context.GetComputedWidth())) ||
      !fits(LayoutSizeOrZero(context.GetComputedHeight())) ||
      !fits(context.GetInteger("window_size_x", 0)) ||
      !fits(context.GetInteger("window_size_y", 0)) ||
      !fits(context.GetInteger("window_position_x", 0)) ||
      !fits(context.GetInteger("window_position_y", 0)) ||
      !fits(context.GetInteger("window_slop_x", 0)) ||
      !fits(context.GetInteger("window_slop_y", 0)))
    throw std::logic_error(kQelParamError);
  // The rectangles a restored or user-sized window comes back to.
  for (const char* side :
       {"window_last_left", "window_last_top", "window_last_right", "window_last_bottom",
        "window_user_left", "window_user_top", "window_user_right", "window_user_bottom"})
    if (!fits(context.GetInteger(side, 0))) throw std::logic_error(kQelParamError);
}

}  // namespace

// Runs before the node's view exists, except for a window node, whose window is made or adopted
// here so that the panes inside it have a root to work with. An unknown class name matches neither
// cast and does nothing.
void CLayoutBuildContext::BeginView(const char* className) {
  CViewBuilderBase* builder = FindViewBuilder(className);
  if (auto* windows = dynamic_cast<CWindowBuilderBase*>(builder)) {
    // Measuring must not create or realize a window, even when the measured text has a window
    // node.
    if (fSizeTarget) return;
    if (fTargetWindow) {
      // The builder prepares its properties first, because the placement check reads the node's
      // attributes and must see what the builder has settled. The same order holds for a new
      // window below.
      windows->PrepareProperties(*this);
      CheckWindowPlacement(*this);
      fTargetWindow->Realize();
      fBuiltWindow = fTargetWindow;
      fRoot = fTargetWindow;
      return;
    }
    // A window node inside a build that has a window (or panes made into an
    // existing view) makes nothing.
    if (fBuiltWindow || fRoot) return;
    windows->PrepareProperties(*this);
    CheckWindowPlacement(*this);
    CWindow* window = windows->CreateWindow(fOwner, *this);
    if (!window) return;
    fBuiltWindow = window;
    fRoot = window;
    try {
      window->Realize();
    } catch (...) {
      // The fields are cleared before the window is deleted and the exception passes on.
      // MakeWindow's handler deletes whatever fBuiltWindow still names, so a pointer left here
      // would be deleted twice.
      fBuiltWindow = nullptr;
      fRoot = nullptr;
      delete window;
      throw;
    }
  } else if (auto* panes = dynamic_cast<CPaneBuilderBase*>(builder)) {
    // Pane builders adjust their properties against the root. With no root, as when measuring
    // without a window, the node keeps the values its text gave.
    if (fRoot) panes->AdjustProperties(fRoot, *this);
  }
}

// Creates the pane, or finishes the window that BeginView made or adopted. A null answer means
// that the node has no view.
CView* CLayoutBuildContext::EndView(const char* className, CView* parent) {
  CViewBuilderBase* builder = FindViewBuilder(className);
  if (auto* windows = dynamic_cast<CWindowBuilderBase*>(builder)) {
    if (!fBuiltWindow) return nullptr;
    // A throw here leaves fBuiltWindow set, which is how MakeWindow finds the unfinished window
    // and deletes it.
    CheckWindowPlacement(*this);
    windows->ApplyWindowProperties(*fBuiltWindow, *this);
    return fBuiltWindow;
  }
  if (auto* panes = dynamic_cast<CPaneBuilderBase*>(builder)) {
    // A node without a parent view goes into the default parent, which MakePane sets to the
    // caller's view. With neither, no pane is created.
    CView* in = parent ? parent : fDefaultParent;
    return in ? panes->CreatePane(in, *this) : nullptr;
  }
  return nullptr;
}

// Runs one build from start to end. The generator and the scopes live only as long as this call,
// while the views that were created stay behind for the caller.
CView* CLayoutBuildContext::Build(const char* text) {
  fGenerator.reset();
  if (!text) return nullptr;
  // A size target switches the generator to measuring, where its EndView stores a size and creates
  // no views.
  fGenerator = std::make_unique<CQelGenerator>(*this, fSizeTarget != nullptr);
  std::unique_ptr<CExpressViewScope> top;
  // The scope goes before the generator whose pool its nodes used.
  struct Cleanup {
    CLayoutBuildContext& c;
    std::unique_ptr<CExpressViewScope>& top;
    ~Cleanup() {
      // Runs on return and on a throw, before top's own destructor because it is declared later.
      // The generator lets go of the scope first, so it never holds a pointer to a freed one.
      if (c.fGenerator) c.fGenerator->SetTopScope(nullptr);
      top.reset();
      c.fGenerator.reset();
    }
  } cleanup{*this, top};
  top = CreateQelViewScope(nullptr, fGenerator.get(), nullptr, nullptr, true);
  // Must come before the constants are defined: DefineConstant writes to the generator's top scope
  // and silently drops the value when there is none.
  fGenerator->SetTopScope(top.get());
  DefineFrameworkLayoutConstants(*this);
  DefineAllBuilderConstants(*this);
  CView* result = top->BuildFromText(text);
  // Builders may have drawn or measured through the root's port.
  if (CSystemPort* port = fRoot ? fRoot->GetPort() : nullptr) (void)port->PrepareDC();
  return result;
}

CView* CLayoutBuildContext::BuildFromBlock(const CBlock& block) {
  // A copy with one zero byte appended: the text has no header.
  const std::string text(static_cast<const char*>(block.GetData()), block.GetSize());
  // Build takes a zero-terminated text, so a zero byte inside the block ends the layout there.
  return Build(text.c_str());
}

CView* CLayoutBuildContext::BuildFromResource(uint16_t id) {
  CMemoryBlock block;
  if (!CResourceFile(ResourceModule(), false).LoadByID(block, "QELf", id)) return nullptr;
  return BuildFromBlock(block);
}

CView* CLayoutBuildContext::BuildFromResourceName(const char* name) {
  CMemoryBlock block;
  if (!name || !CResourceFile(ResourceModule(), false).LoadByName(block, "QELf", name))
    return nullptr;
  return BuildFromBlock(block);
}

// A null block is caught here, while a null text or name is caught by the function it is passed
// to. Each of them builds nothing.
CView* CLayoutBuildContext::BuildFrom(const CQelSource& source) {
  switch (source.kind) {
    case CQelSource::kText:
      return Build(source.text);
    case CQelSource::kBlock:
      return source.block ? BuildFromBlock(*source.block) : nullptr;
    case CQelSource::kResource:
      return BuildFromResource(source.resource);
    case CQelSource::kResourceName:
      return BuildFromResourceName(source.text);
  }
  return nullptr;
}

// Leaves the layout record and the generator alone: the generator resets the record for each node
// it reads, and Build frees the generator itself. Clearing also drops the pointers to the caller's
// objects and to Measure's local size.
void CLayoutBuildContext::ClearRequest() {
  fOwner = nullptr;
  fDefaultParent = nullptr;
  fTargetWindow = nullptr;
  fBuiltWindow = nullptr;
  fRoot = nullptr;
  fSizeTarget = nullptr;
  fClientData = 0;
}

namespace {

// The children a view has now, to tell the ones a build adds.
std::vector<CPane*> ChildrenOf(const CView* view) {
  std::vector<CPane*> out;
  if (!view) return out;
  for (int32_t i = 0; i < view->CountChildren(); ++i) out.push_back(view->ChildAt(i));
  return out;
}

// Deletes the children the view did not have before.
void DeleteAddedChildren(CView* view, const std::vector<CPane*>& before) {
  if (!view) return;
  // Goes from the last child down, so that a deletion that shortens the list does not shift the
  // children still to be checked. With a and b there before and a, b, c, d now, it deletes d at 3
  // and c at 2, then keeps b and a.
  for (int32_t i = view->CountChildren(); i-- > 0;) {
    CPane* child = view->ChildAt(i);
    bool old = false;
    for (CPane* b : before) old = old || b == child;
    if (!old) delete child;
  }
}

}  // namespace

CWindow* CLayoutBuildContext::MakeWindow(const CQelSource& source, CExecutable* owner) {
  ClearRequest();
  fOwner = owner ? owner : CProcess::Current();
  CView* result = nullptr;
  try {
    result = BuildFrom(source);
  } catch (...) {
    // Saved first, because ClearRequest sets fBuiltWindow to null and the window would be lost.
    CWindow* made = fBuiltWindow;
    ClearRequest();
    delete made;
    throw;
  }
  CWindow* made = fBuiltWindow;
  ClearRequest();
  auto* window = dynamic_cast<CWindow*>(result);
  // A window made by a node other than the top one is no result either.
  if (made && made != window) delete made;
  if (result && !window && result != made) delete result;
  if (!window) return nullptr;
  // Reached only for a complete window, after the request is cleared. The saved state is applied
  // before the set-up runs over the whole tree.
  window->ApplyWindowState();
  window->FinishCreateTree();
  return window;
}

void CLayoutBuildContext::FillWindow(const CQelSource& source, CWindow& window) {
  ClearRequest();
  fOwner = window.GetParent();
  fTargetWindow = &window;
  // Taken before the build, so that a failure removes only what the build added. The window
  // belongs to the caller and is not deleted.
  const std::vector<CPane*> before = ChildrenOf(&window);
  CView* result = nullptr;
  try {
    result = BuildFrom(source);
  } catch (...) {
    ClearRequest();
    DeleteAddedChildren(&window, before);
    throw;
  }
  ClearRequest();
  // EndView answers the target window only for a window node, so a text with something else on top
  // skips the state and the set-up.
  if (result == &window) {
    window.ApplyWindowState();
    window.FinishCreateTree();
  } else {
    delete result;
  }
}

void CLayoutBuildContext::RunWindow(const CQelSource& source, CExecutable* owner) {
  // The holder deletes the window when Execute returns and also when it throws.
  std::unique_ptr<CWindow> window(MakeWindow(source, owner));
  if (window) window->Execute();
}

CPane* CLayoutBuildContext::MakePane(const CQelSource& source, CView* parent,
                                     uintptr_t clientData) {
  ClearRequest();
  fDefaultParent = parent;
  // The parent's context serves as the root, which lets BeginView pass it to the pane builders.
  // fBuiltWindow stays null when that context is not a window.
  fRoot = parent ? parent->GetContext() : nullptr;
  fBuiltWindow = dynamic_cast<CWindow*>(fRoot);
  fClientData = clientData;
  // Lists the parent's present children, so that the handler below can spare them and delete only
  // the new ones.
  const std::vector<CPane*> before = ChildrenOf(parent);
  CView* result = nullptr;
  try {
    result = BuildFrom(source);
  } catch (...) {
    ClearRequest();
    DeleteAddedChildren(parent, before);
    throw;
  }
  ClearRequest();
  if (!result) return nullptr;
  auto* pane = dynamic_cast<CPane*>(result);
  if (!pane) {
    delete result;
    return nullptr;
  }
  // A parent still under construction runs its panes' set-up itself.
  if (parent && parent->IsCreated()) pane->FinishCreateTree();
  return pane;
}

CPoint CLayoutBuildContext::Measure(const CQelSource& source, CWindow* window,
                                    uintptr_t clientData) {
  ClearRequest();
  CPoint size(0, 0);
  fRoot = window;
  fBuiltWindow = window;
  fClientData = clientData;
  // Setting the target is what makes this a measuring build. If a later node throws after the top
  // node's size was stored, that size is still returned.
  fSizeTarget = &size;
  try {
    (void)BuildFrom(source);
  } catch (...) {
    // Measuring reports what it has: (0, 0) when nothing was stored.
  }
  ClearRequest();
  return size;
}

// The temporary context lasts until the end of the statement, so the build is complete and its
// request cleared before the result is handed back. The functions below work the same way.
CPane* QelMakePaneFromText(const char* text, CView* parent, uintptr_t clientData) {
  return CLayoutBuildContext().MakePaneFromText(text, parent, clientData);
}
CPane* QelMakePaneFromBlock(const CBlock& block, CView* parent, uintptr_t clientData) {
  return CLayoutBuildContext().MakePaneFromBlock(block, parent, clientData);
}
CPane* QelMakePaneFromResource(uint16_t id, CView* parent, uintptr_t clientData) {
  return CLayoutBuildContext().MakePaneFromResource(id, parent, clientData);
}
CPane* QelMakePaneFromResourceName(const char* name, CView* parent, uintptr_t clientData) {
  return CLayoutBuildContext().MakePaneFromResourceName(name, parent, clientData);
}
CPoint QelMeasureFromText(const char* text, CWindow* window, uintptr_t clientData) {
  return CLayoutBuildContext().MeasureFromText(text, window, clientData);
}
CPoint QelMeasureFromBlock(const CBlock& block, CWindow* window, uintptr_t clientData) {
  return CLayoutBuildContext().MeasureFromBlock(block, window, clientData);
}
CPoint QelMeasureFromResource(uint16_t id, CWindow* window, uintptr_t clientData) {
  return CLayoutBuildContext().MeasureFromResource(id, window, clientData);
}
CPoint QelMeasureFromResourceName(const char* name, CWindow* window, uintptr_t clientData) {
  return CLayoutBuildContext().MeasureFromResourceName(name, window, clientData);
}
CWindow* QelMakeWindowFromText(const char* text, CExecutable* owner) {
  return CLayoutBuildContext().MakeWindowFromText(text, owner);
}
CWindow* QelMakeWindowFromResourceName(const char* name, CExecutable* owner) {
  return CLayoutBuildContext().MakeWindowFromResourceName(name, owner);
}
void QelRunWindowFromText(const char* text, CExecutable* owner) {
  CLayoutBuildContext().RunWindowFromText(text, owner);
}
void QelRunWindowFromResourceName(const char* name, CExecutable* owner) {
  CLayoutBuildContext().RunWindowFromResourceName(name, owner);
}

namespace {

// CWindow::OpenFromLayout...: fill the window itself.
CWindow* BuildIntoWindow(CWindow& into, const CLayoutSource& source) {
  // Each call has a context of its own, so builds share no request fields. Unlike FillWindow, this
  // applies no window state and runs no set-up; a caller that needs them must do both.
  CLayoutBuildContext context;
  context.fOwner = into.GetParent();
  context.fTargetWindow = &into;
  const std::vector<CPane*> before = ChildrenOf(&into);
  CView* result = nullptr;
  std::string text;
  try {
    switch (source.kind) {
      case CLayoutSource::kText:
        text = source.text ? source.text->ToStdString() : std::string();
        result = context.Build(text.c_str());
        break;
      case CLayoutSource::kBlock:
        result = source.block ? context.BuildFromBlock(*source.block) : nullptr;
        break;
      case CLayoutSource::kResourceNumber:
        result = context.BuildFromResource(source.resource);
        break;
      case CLayoutSource::kResourceName:
        text = source.text ? source.text->ToStdString() : std::string();
        result = context.BuildFromResourceName(text.c_str());
        break;
    }
  } catch (...) {
    // The window returns to the children it had before the exception passes on, and the window
    // itself is kept.
    DeleteAddedChildren(&into, before);
    throw;
  }
  // The window comes back only when the top node was a window node. A null answer tells the caller
  // that the text did not fill it.
  if (result == &into) return &into;
  delete result;
  return nullptr;
}

}  // namespace

void InstallQelWindowBuilds() { SetWindowLayoutBuilder(&BuildIntoWindow); }

}  // namespace Ormund
