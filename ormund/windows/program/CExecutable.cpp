/*
 * Keeps a tree of executables with their open and done flags, and runs the modal loop. Execute
 * opens, loops in RunModal and closes; each turn takes an event step and then asks QueryClose,
 * which closes once done is set and CanClose and the children agree. Parent and child hold plain
 * pointers to each other, so both sides are updated together, and walks over the children allow
 * for callbacks that change the list.
 */
#include "ormund/windows/program/CExecutable.h"

#include <algorithm>

#include "ormund/windows/program/CProcess.h"

namespace Ormund {

namespace {

CExecutable* gCurrentModal = nullptr;

}  // namespace

CExecutable* GetCurrentModalExecutable() { return gCurrentModal; }

CExecutable::CExecutable(bool autoOpen, bool autoDelete) {
  SetFlag(kExecutableAutoOpen, autoOpen);
  SetFlag(kExecutableAutoDelete, autoDelete);
}

CExecutable::CExecutable(CExecutable* parent, bool autoOpen, bool autoDelete)
    : CExecutable(autoOpen, autoDelete) {
  fParent = parent;
  if (parent) {
    SetSupervisor(parent);
    parent->fChildren.push_back(this);
  }
}

CExecutable::CExecutable(CExecutable* parent, CObjID id, bool enabled, bool active, bool autoOpen,
                         bool autoDelete)
    : CExecutable(parent, autoOpen, autoDelete) {
  SetID(id);
  SetEnabled(enabled);
  SetActive(active);
}

CExecutable::~CExecutable() {
  // Virtual calls no longer reach derived classes here, so a derived OnClose runs only if the
  // object was closed before its destruction.
  CExecutable::Close();
  for (CExecutable* child : fChildren) {
    if (child->fParent == this) {
      child->fParent = nullptr;
      // Its messages must not climb into this dead executable.
      if (child->GetSupervisor() == this) child->SetSupervisor(nullptr);
    }
  }
  fChildren.clear();
  if (fParent) fParent->RemoveChild(this);
}

void CExecutable::RemoveChild(CExecutable* child) {
  auto it = std::find(fChildren.begin(), fChildren.end(), child);
  if (it != fChildren.end()) fChildren.erase(it);
}

// Climbs the whole parent chain, so both setting and clearing done affect every ancestor.
void CExecutable::SetDoneUp(bool on) {
  SetDone(on);
  if (fParent) fParent->SetDoneUp(on);
}

void CExecutable::Open() {
  const bool wasClosed = IsClosed();
  // Set before OnOpen, which therefore sees an open executable. Reopening an open one merely
  // withdraws done: flags 0x7 become 0x5, and OnOpen is not called.
  fFlags = (fFlags | kExecutableOpen) & ~kExecutableDone;
  if (!wasClosed) return;
  try {
    OnOpen();
  } catch (...) {
    fFlags &= ~(kExecutableOpen | kExecutableDone);
    throw;
  }
  if (IsOpen() && !IsDone()) {
    // A copy: an opening child may add or remove children.
    const std::vector<CExecutable*> children = fChildren;
    for (CExecutable* child : children) {
      // A child in the copy may have been deleted meanwhile, so its pointer is compared with the
      // live list before it is used.
      if (std::find(fChildren.begin(), fChildren.end(), child) == fChildren.end()) continue;
      if (child->IsAutoOpen()) child->Open();
    }
  }
}

void CExecutable::Close() {
  if (IsOpen()) {
    for (size_t i = fChildren.size(); i-- > 0;) {
      // Closing a child can remove others. If handling index 3 of four leaves one child, indices 2
      // and 1 are skipped and 0 is still handled.
      if (i >= fChildren.size()) continue;
      CExecutable* child = fChildren[i];
      const bool autoDelete = child->IsAutoDelete();
      if (child->IsOpen()) {
        child->Close();
        ChildClosed(child);
      }
      // Applies to children that were already closed too, unlike QueryChildrenClose. The child's
      // destructor takes it out of fChildren.
      if (autoDelete) delete child;
    }
    OnClose();
  }
  fFlags &= ~(kExecutableOpen | kExecutableDone);
}

void CExecutable::SetOpen(bool on) {
  if (on)
    Open();
  else
    Close();
}

void CExecutable::QueryChildrenClose(bool* closing) {
  for (size_t i = fChildren.size(); i-- > 0;) {
    if (i >= fChildren.size()) continue;
    CExecutable* child = fChildren[i];
    const bool wasOpen = child->IsOpen();
    const bool autoDelete = child->IsAutoDelete();
    // The children share one flag: a child that stays open sets it to false, which keeps the
    // parent open and stops asking the remaining children to close. Those already closed stay
    // closed.
    if (!child->QueryClose(closing) && wasOpen) {
      ChildClosed(child);
      if (autoDelete) delete child;
    }
  }
}

bool CExecutable::QueryClose(bool* closing) {
  if (!IsOpen()) return false;
  bool close = (closing && *closing) || IsDone();
  if (close && !CanClose()) close = false;
  QueryChildrenClose(&close);
  // A child's callbacks may have closed this executable already.
  if (IsClosed()) return false;
  if (close) {
    Close();
    return false;
  }
  // Staying open withdraws the done request here and in all ancestors.
  SetDoneUp(false);
  if (closing) *closing = false;
  return true;
}

void CExecutable::SuspendTree() {
  for (CExecutable* child : std::vector<CExecutable*>(fChildren)) child->SuspendTree();
  OnSuspend();
}

void CExecutable::ResumeTree(uint32_t flag) {
  OnTreeFlag(flag);
  for (CExecutable* child : std::vector<CExecutable*>(fChildren)) child->ResumeTree(flag);
}

void CExecutable::RunModal() {
  // Modal runs can nest; the outer one is put back on both the normal and the throwing way out.
  CExecutable* const previous = gCurrentModal;
  gCurrentModal = this;
  try {
    for (;;) {
      if (CProcess* process = CProcess::Current()) process->EventLoopStep(0);
      bool closing = IsDone();
      if (!QueryClose(&closing)) break;
    }
  } catch (...) {
    gCurrentModal = previous;
    throw;
  }
  gCurrentModal = previous;
}

void CExecutable::Execute() {
  // Outside the try because a failing Open resets its own flags. After a normal loop the final
  // Close finds the executable already closed; it matters when CanRun refuses.
  Open();
  try {
    if (CanRun()) {
      RunModal();
      AfterRun();
    }
  } catch (...) {
    Close();
    throw;
  }
  Close();
}

CMessenger* CExecutable::FindChildByID(CObjID id) {
  for (CExecutable* child : fChildren)
    if (CMessenger* found = child->FindByID(id)) return found;
  return nullptr;
}

}  // namespace Ormund
