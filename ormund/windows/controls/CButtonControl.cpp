/*
 * Reaches the messenger beside this mixin by a run-time cross-cast; without one, setting the
 * identifier does nothing and getting it returns a default CObjID.
 */
#include "ormund/windows/controls/CButtonControl.h"

#include "ormund/windows/messenger/CMessenger.h"

namespace Ormund {

CButtonControl::~CButtonControl() = default;

void CButtonControl::SetButtonID(CObjID id) {
  if (auto* messenger = dynamic_cast<CMessenger*>(this)) messenger->SetID(id);
}

CObjID CButtonControl::GetButtonID() const {
  const auto* messenger = dynamic_cast<const CMessenger*>(this);
  return messenger ? messenger->GetID() : CObjID();
}

}  // namespace Ormund
