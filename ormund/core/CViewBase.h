// The subview lookup every view offers. CView derives from CViewBase and
// supplies the search (direct children first, then deeper when asked).
#pragma once

#include "ormund/core/CObjID.h"

namespace Ormund {

class CViewBase {
 public:
  CViewBase() = default;
  virtual ~CViewBase();

  // The subview with the identifier, or null.
  CViewBase* FindSubview(CObjID id, bool deep) const { return FindSubviewOf(id, deep); }

 protected:
  virtual CViewBase* FindSubviewOf(CObjID id, bool deep) const = 0;
};

}  // namespace Ormund
