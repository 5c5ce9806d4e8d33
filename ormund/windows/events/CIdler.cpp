/*
 * Keeps the running idlers in one process-wide linked list sorted by priority and runs the first
 * one on request. An idler is in the list exactly while its running flag is set, which Start, Stop
 * and the destructor keep true together.
 */
#include "ormund/windows/events/CIdler.h"

#include "ormund/core/CReporter.h"

namespace Ormund {

namespace {

CLinkList<CIdler>& Idlers() {
  static CLinkList<CIdler> list;
  return list;
}

}  // namespace

CIdler::~CIdler() {
  if (IsRunning()) {
    Idlers().Remove(this);
    fFlags &= ~kIdlerRunning;
  }
}

CIdler* CIdler::FirstIdler() { return Idlers().First(); }

// The node must be out of the list. With priorities 5, 3, 3, 1, a new 3 goes before the first 3 at
// the front, or before the 1 at the back.
void CIdler::Insert(bool atFront) {
  CIdler* before = Idlers().First();
  // The front of the group: before the first not above us; the back:
  // before the first below us.
  while (before && (atFront ? before->fPriority > fPriority : before->fPriority >= fPriority))
    before = before->GetNext();
  Idlers().InsertBefore(this, before);
}

bool CIdler::Start(bool atFront) {
  if (IsRunning()) return false;
  Insert(atFront);
  fFlags |= kIdlerRunning;
  OnStarted();
  return true;
}

bool CIdler::Stop() {
  if (!IsRunning()) return false;
  Idlers().Remove(this);
  fFlags &= ~kIdlerRunning;
  OnStopped();
  return true;
}

void CIdler::SetRunning(bool on, bool atFront) {
  if (on)
    Start(atFront);
  else
    Stop();
}

void CIdler::SetPriority(int16_t priority, bool atFront) {
  if (!IsRunning()) {
    fPriority = priority;
    return;
  }
  if (priority == fPriority) {
    if (atFront) MoveToFront();
    return;
  }
  Idlers().Remove(this);
  fPriority = priority;
  Insert(atFront);
}

void CIdler::MoveToFront() {
  if (!IsRunning()) return;
  Idlers().Remove(this);
  Insert(true);
}

void CIdler::MoveToBack() {
  if (!IsRunning()) return;
  Idlers().Remove(this);
  Insert(false);
}

bool HasIdlers() { return !Idlers().IsEmpty(); }

bool RunFirstIdler() {
  if (CIdler* idler = Idlers().First()) {
    RunReportingExceptions([idler] {
      if (!idler->IsRunning()) return;
      // The turn passes on before Idle runs, so an idler that throws has still gone behind its
      // equals.
      idler->MoveToBack();
      if (!idler->Idle()) idler->Stop();
    });
  }
  return HasIdlers();
}

}  // namespace Ormund
