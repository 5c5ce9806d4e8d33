#include "ormund/windows/controls/CSizeBar.h"

namespace Ormund {

CSizeBar::CSizeBar(CView* supervisor, const CRect& frame, uint32_t options, uint32_t binding,
                   CObjID id)
    : CPane(supervisor, frame, options, binding, 0, 0, id) {}

CSizeBar::~CSizeBar() = default;

}  // namespace Ormund
