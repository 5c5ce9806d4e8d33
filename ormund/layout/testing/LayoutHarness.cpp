/*
 * Turns a layout text into an owned window, finds views in it by id, and writes a view tree as
 * indented text, parents before their children.
 */
#include "ormund/layout/testing/LayoutHarness.h"

#include <cstdio>
#include <cstdlib>
#include <typeinfo>

#include <cxxabi.h>

#include "ormund/layout/build/CLayoutBuildContext.h"
#include "ormund/windows/testing/ViewReaders.h"
#include "ormund/windows/views/CPane.h"
#include "ormund/windows/window/CWindow.h"

namespace Ormund::testing {

std::unique_ptr<CWindow> BuildLayoutWindow(const char* text, CExecutable* owner) {
  return std::unique_ptr<CWindow>(CLayoutBuildContext().MakeWindowFromText(text, owner));
}

CView* FindLayoutView(CView& root, CObjID id) { return ViewByID(&root, id); }
CView* FindLayoutView(CView& root, const char* id) { return ViewByID(&root, CObjID(id)); }

namespace {

std::string ClassName(const CView& view) {
  int status = 0;
  // The demangled name is allocated with malloc, hence the free below; if demangling fails, the
  // raw type name is used instead.
  char* name = abi::__cxa_demangle(typeid(view).name(), nullptr, nullptr, &status);
  std::string out = status == 0 && name ? name : typeid(view).name();
  std::free(name);
  return out;
}

void Describe(const CView& view, int depth, std::string& out) {
  const CRect f = view.GetFrame();
  // Holds only the numbers, at most 66 characters when they are 32-bit; the class name is appended
  // outside it, so a long one is not cut.
  char line[160];
  std::snprintf(line, sizeof line, " #%u (%d, %d, %d, %d)\n", view.GetID().GetNumber(), f.left,
                f.top, f.right, f.bottom);
  out += std::string(size_t(depth) * 2, ' ') + ClassName(view) + line;
  for (int32_t i = 0; i < view.CountChildren(); ++i) Describe(*view.ChildAt(i), depth + 1, out);
}

}  // namespace

std::string DescribeLayoutTree(const CView& root) {
  std::string out;
  Describe(root, 0, out);
  return out;
}

}  // namespace Ormund::testing
