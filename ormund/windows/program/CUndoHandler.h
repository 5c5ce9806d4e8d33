// What the process asks of an undo handler for the undo and redo commands
// and their menu items. The framework makes none; an application that
// keeps an undo history supplies one through CreateUndoHandler.
#pragma once

#include "ormund/core/CString.h"

namespace Ormund {

class CUndoHandler {
 public:
  virtual ~CUndoHandler();
  virtual bool CanUndo() = 0;
  virtual bool CanRedo() = 0;
  // The item texts for the two directions.
  virtual CString UndoText() = 0;
  virtual CString RedoText() = 0;
  // Undo-redo: whether the one command undoes now (else it redoes).
  virtual bool UndoRedoUndoes() = 0;
  virtual void Undo() = 0;
  virtual void Redo() = 0;
};

}  // namespace Ormund
