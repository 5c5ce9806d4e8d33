// The Edit menu's text commands (Cut, Copy, Paste, Clear, Select All) as
// the panes with a native text field carry them out: the edit field and
// the editable combo box answer them alike.
#pragma once

#include "ormund/core/CObjID.h"
#include "ormund/windows/identifiers/FrameworkIDs.h"
#include "ormund/windows/messages/CMessage.h"

namespace Ormund {

// Runs the text command `kind` names on the field; false for any other.
template <class Field>
[[nodiscard]] bool DoTextCommand(Field& field, CObjID kind) {
  const CFrameworkIDs& ids = FrameworkIDs();
  auto is = [&](const CCommandID& c) { return kind == CCommandMessage::KindOf(c); };
  if (is(ids.fCut))
    field.Cut();
  else if (is(ids.fCopy))
    field.Copy();
  else if (is(ids.fPaste))
    field.Paste();
  else if (is(ids.fClear))
    field.Clear();
  else if (is(ids.fSelectAll))
    field.SelectAll();
  else
    return false;
  return true;
}

}  // namespace Ormund
