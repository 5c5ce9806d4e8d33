/*
 * Keeps one shared builder for plain windows and turns a build context's computed size and title
 * into the window's placement state, client size and title.
 */
#include "ormund/windows/window/CWindowBuilder.h"

#include "ormund/windows/window/CWindow.h"

namespace Ormund {

namespace {
CWindowBuilder<CWindow> gWindowBuilder;
}  // namespace

CWindowBuilder<CWindow>& WindowBuilder() { return gWindowBuilder; }

CWindow* CWindowBuilder<CWindow>::CreateWindow(CExecutable* owner,
                                               const CQelBuildContext& context) {
  return new CWindow(owner, context);
}

void CWindowBuilderBase::ApplyWindowProperties(CWindow& window, const CQelBuildContext& context) {
  const int32_t width = context.GetComputedWidth();
  const int32_t height = context.GetComputedHeight();
  // This is a copy, so the sizes filled in below reach the window through SetWindowState and not
  // before.
  CWindowState state = window.GetWindowState();
  state.FillZeroSize(CPoint(LayoutSizeOrZero(width), LayoutSizeOrZero(height)));
  window.SetWindowState(state);
  // An unset size is the negative marker, which the window ignores.
  window.SetSize(width, height);
  CString title;
  if (context.FindString("window_title", title)) window.SetTitle(title);
}

}  // namespace Ormund
