#include "ormund/windows/window/CWindowBuilder.h"

#include "ormund/windows/window/CWindow.h"

namespace Ormund {

namespace {
CWindowBuilder<CWindow> gWindowBuilder;
}  // namespace

CWindowBuilder<CWindow>& WindowBuilder() { return gWindowBuilder; }

CWindow* CWindowBuilder<CWindow>::CreateWindow(CExecutable* parent,
                                               const CQelBuildContext& context) {
  return new CWindow(parent, context);
}

void CWindowBuilder<CWindow>::ApplyWindowProperties(CWindow& window,
                                                    const CQelBuildContext& context) {
  const CPoint computed(LayoutSizeOrZero(context.GetComputedWidth()),
                        LayoutSizeOrZero(context.GetComputedHeight()));
  CWindowState state = window.GetWindowState();
  state.FillZeroSize(computed);
  window.SetWindowState(state);
  window.SetSize(computed.x, computed.y);
  CString title;
  if (context.ReadString("window_title", title)) window.SetTitle(title);
}

}  // namespace Ormund
