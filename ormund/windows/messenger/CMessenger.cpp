/*
 * Moves messages and the current target through a tree of messengers linked by supervisor
 * pointers. A message goes to the handler for its class, which tries this messenger's do-operation
 * and then climbs until one returns true. BecomeTarget makes the old branch resign, has the
 * supervisors adopt the new path from the top down, and ends in SetCurrentTarget, which sets the
 * shared pointer and moves the platform focus. Without force, a messenger on the old path can
 * refuse. The two target flags change only in SetCurrentTarget and SetOnTargetChain, which run the
 * hooks on a real change.
 */
#include "ormund/windows/messenger/CMessenger.h"

#include "ormund/windows/messages/CKeyboardMessage.h"
#include "ormund/windows/messages/CMessage.h"
#include "platform/ui/input.h"

namespace Ormund {

namespace {
// Not owned. SetCurrentTarget sets it, and clears it together with the flag; the destructor clears
// it when the target dies.
CMessenger* gCurrentTarget = nullptr;
CProcessLink* gProcessLink = nullptr;
}  // namespace

CProcessLink::~CProcessLink() {
  // A link installed after this one stays in place when this one dies.
  if (gProcessLink == this) gProcessLink = nullptr;
}
void SetProcessLink(CProcessLink* link) { gProcessLink = link; }
CProcessLink* GetProcessLink() { return gProcessLink; }

CMessenger* CurrentTargetOnly() { return gCurrentTarget; }

CMessenger* GetCurrentTarget() {
  if (gCurrentTarget) return gCurrentTarget;
  return gProcessLink ? gProcessLink->GetProcessMessenger() : nullptr;
}

bool CMessenger::CanCurrentTargetResign(bool force) {
  return gCurrentTarget ? gCurrentTarget->CanResignTarget(force) : true;
}

CMessenger::~CMessenger() {
  if (gCurrentTarget == this) gCurrentTarget = nullptr;
  // The supervisor is written to here, so it must still be alive when a target child of it is
  // destroyed.
  if (fSupervisor && fSupervisor->fTargetChild == this) fSupervisor->fTargetChild = nullptr;
  if (gProcessLink) gProcessLink->BroadcastEvent(this);
}

CMessenger* CMessenger::FindByID(CObjID id) { return fID == id ? this : FindChildByID(id); }

void CMessenger::SetEnabled(bool on) {
  if (on) {
    if (fFlags & kMessengerEnabled) return;
    fFlags |= kMessengerEnabled;
    OnEnabled();
    // Active is remembered while disabled, so OnActivated is made up for now. Turning off runs the
    // hooks in the mirrored order, OnDeactivated before OnDisabled.
    if (fFlags & kMessengerActive) OnActivated();
    return;
  }
  if (!(fFlags & kMessengerEnabled)) return;
  // Cleared before the target moves, so that a search for an active messenger no longer finds this
  // one.
  fFlags &= ~kMessengerEnabled;
  if (IsOnTargetChain()) (void)PassTargetUp(true);  // forced: cannot be refused
  if (fFlags & kMessengerActive) OnDeactivated();
  OnDisabled();
}

void CMessenger::SetActive(bool on) {
  if (on) {
    if (fFlags & kMessengerActive) return;
    fFlags |= kMessengerActive;
    if (fFlags & kMessengerEnabled) OnActivated();
    return;
  }
  if (!(fFlags & kMessengerActive)) return;
  // Unlike disabling, this moves the target only if this messenger is itself the current one; a
  // target further down the chain stays.
  fFlags &= ~kMessengerActive;
  (void)ResignCurrentTarget(true);  // forced: cannot be refused
  if (fFlags & kMessengerEnabled) OnDeactivated();
}

CMessenger* CMessenger::FindActiveAncestor() {
  if (IsEnabledAndActive()) return this;
  return fSupervisor ? fSupervisor->FindActiveAncestor() : nullptr;
}

CMessenger* CMessenger::FindTargetSuccessor() { return FindActiveAncestor(); }

CMessenger* CMessenger::GetTargetCandidate() { return IsEnabledAndActive() ? this : nullptr; }

// Target child links outlive a resignation, so this finds the place where the branch last had the
// target. With links A to B to C it gives C, or B if C is disabled; a disabled B does not hide an
// active C.
CMessenger* CMessenger::FindDeepestTarget() {
  CMessenger* deepest = nullptr;
  // Links may loop only through misuse; the walk stops at a repeat of this.
  for (CMessenger* m = fTargetChild; m && m != this; m = m->fTargetChild)
    if (m->IsEnabledAndActive()) deepest = m;
  return deepest ? deepest : GetTargetCandidate();
}

bool CMessenger::ActivateTargetChain(bool force) {
  if (!IsEnabled()) return false;
  if (IsOnTargetChain()) return true;
  CMessenger* deepest = FindDeepestTarget();
  // No endless recursion with BecomeTarget: that calls here only when this messenger is not
  // enabled and active, and then GetTargetCandidate does not offer it.
  return deepest ? deepest->BecomeTarget(force) : false;
}

// Say S supervises A, the current target, and B. B.BecomeTarget(false) has S adopt B, and S first
// makes A resign. If A refuses, B gets false and A stays current; otherwise A leaves the chain, S
// points to B and B becomes current.
bool CMessenger::BecomeTarget(bool force) {
  if (!IsEnabledAndActive()) return ActivateTargetChain(force);
  if (IsCurrentTarget()) return true;
  bool ok = true;
  if (fTargetChild) ok = fTargetChild->ResignTarget(force);
  if (ok && fSupervisor) ok = fSupervisor->AdoptTargetChild(this, force);
  if (ok) SetCurrentTarget(true);
  return ok;
}

// Climbs to the top before changing anything here, so supervisors enter the chain before those
// below them. A disabled supervisor on the way refuses even when force is set, while an inactive
// one does not.
bool CMessenger::AdoptTargetChild(CMessenger* child, bool force) {
  if (!IsEnabled()) return false;
  bool ok = fSupervisor ? fSupervisor->AdoptTargetChild(this, force) : true;
  if (ok && fTargetChild && fTargetChild != child) ok = fTargetChild->ResignTarget(force);
  if (ok) {
    fTargetChild = child;
    // A messenger with a target child is on the chain but is not its end, so it gives up being
    // current.
    SetCurrentTarget(false);
    SetOnTargetChain(true);
  }
  return ok;
}

// Permission is asked from here downwards and the flags are cleared on the way back up. In a chain
// A to B to C, a refusal by C therefore leaves all three on the chain.
bool CMessenger::ResignTarget(bool force) {
  if (!IsOnTargetChain()) return true;
  bool ok = force || CanResignTarget(force);
  if (ok && fTargetChild) ok = fTargetChild->ResignTarget(force);
  if (ok) SetOnTargetChain(false);
  return ok;
}

bool CMessenger::CanResignTarget(bool) { return true; }

void CMessenger::SetOnTargetChain(bool on) {
  if (on) {
    if (!(fFlags & kMessengerOnTargetChain)) {
      fFlags |= kMessengerOnTargetChain;
      OnEnterTargetChain();
    }
    return;
  }
  // Must come first, so that StoppedBeingTarget runs before OnLeaveTargetChain.
  SetCurrentTarget(false);
  if (fFlags & kMessengerOnTargetChain) {
    fFlags &= ~kMessengerOnTargetChain;
    OnLeaveTargetChain();
  }
}

void CMessenger::SetCurrentTarget(bool on) {
  if (on) {
    // The current target is the end of the chain, so it keeps no link below itself.
    fTargetChild = nullptr;
    SetOnTargetChain(true);
    gCurrentTarget = this;
    if (!(fFlags & kMessengerCurrentTarget)) {
      // Set before BecameTarget moves the focus: a nested BecomeTarget on this messenger then
      // returns at once.
      fFlags |= kMessengerCurrentTarget;
      BecameTarget();
    }
    return;
  }
  if (gCurrentTarget == this) gCurrentTarget = nullptr;
  if (fFlags & kMessengerCurrentTarget) {
    fFlags &= ~kMessengerCurrentTarget;
    StoppedBeingTarget();
  }
}

void CMessenger::BecameTarget() {
  const platform::WindowHandle focus = GetTargetFocusHandle();
  if (focus && platform::GetFocus() != focus) (void)platform::SetFocus(focus);
  OnBecameTarget();
  PropagateTargetState();
}

void CMessenger::StoppedBeingTarget() { OnStoppedBeingTarget(); }

// Climbs from the new target to the top, running both hooks at one level before going on to the
// next.
void CMessenger::PropagateTargetState() {
  OnTargetStateChanging();
  OnTargetStateChanged();
  if (fSupervisor) fSupervisor->PropagateTargetState();
}

bool CMessenger::PassTargetUp(bool force) {
  if (!IsOnTargetChain()) return true;
  CMessenger* successor = nullptr;
  if (fSupervisor) {
    successor = fSupervisor->FindTargetSuccessor();
    // An override may offer nothing or the very messenger that is giving up the target; the
    // nearest enabled and active ancestor then stands in.
    if (!successor || successor == this) successor = fSupervisor->FindActiveAncestor();
  }
  if (successor) return successor->BecomeTarget(force);
  CMessenger* process = gProcessLink ? gProcessLink->GetProcessMessenger() : nullptr;
  return process ? process->BecomeTarget(force) : false;
}

bool CMessenger::ResignCurrentTarget(bool force) {
  return IsCurrentTarget() ? PassTargetUp(force) : true;
}

bool CMessenger::BecomeTargetAndActivate(bool force) {
  const bool ok = BecomeTarget(force);
  if (ok) OnActivatedByKey();
  return ok;
}

bool CMessenger::BecomeTargetAndSelectAll(bool force) {
  const bool ok = BecomeTarget(force);
  if (ok) SelectAll();
  return ok;
}

platform::WindowHandle CMessenger::GetFocusHandle() {
  return fSupervisor ? fSupervisor->GetFocusHandle() : platform::WindowHandle();
}
platform::WindowHandle CMessenger::GetTargetFocusHandle() { return GetFocusHandle(); }
platform::WindowHandle CMessenger::GetSupervisorFocusHandle() {
  return fSupervisor ? fSupervisor->GetFocusHandle() : platform::WindowHandle();
}
platform::WindowHandle CMessenger::GetOwnerHandle() {
  return fSupervisor ? fSupervisor->GetOwnerHandle() : platform::WindowHandle();
}
// The search starts at the supervisor, so this messenger's own GetOwnerHandle is not asked.
platform::WindowHandle CMessenger::GetDialogOwnerHandle() {
  platform::WindowHandle owner =
      fSupervisor ? fSupervisor->GetOwnerHandle() : platform::WindowHandle();
  return owner ? owner : platform::GetActiveWindow();
}
CExecutable* CMessenger::GetExecutable() {
  return fSupervisor ? fSupervisor->GetExecutable() : nullptr;
}

// Nothing stops this climb: each supervisor up to the top is notified.
void CMessenger::Notify(void* source, bool flag) {
  OnNotify(source, flag);
  if (fSupervisor) fSupervisor->Notify(source, flag);
}

bool CMessenger::PassMessageUp(CMessage* message) {
  return fSupervisor ? fSupervisor->HandleMessage(message) : false;
}

// The class is tested once, here; the handlers then climb by calling the supervisor's handler of
// the same kind. The first match wins, so a class derived from one tested earlier goes to that
// handler.
bool CMessenger::HandleMessage(CMessage* message) {
  if (!message) return false;
  if (auto* menu = dynamic_cast<CMenuMessage*>(message)) return HandleMenu(menu);
  if (auto* key = dynamic_cast<CKeyboardMessage*>(message)) return HandleKey(key);
  if (auto* command = dynamic_cast<CCommandMessage*>(message)) return HandleCommand(command);
  if (auto* value = dynamic_cast<CValueMessage*>(message)) return HandleValue(value);
  return HandleOther(message);
}

// The Pass functions start at the supervisor and skip this messenger's own do-operation, while the
// Handle functions try it first.
bool CMessenger::PassCommandUp(CCommandMessage* message) {
  return fSupervisor ? fSupervisor->HandleCommand(message) : false;
}
bool CMessenger::HandleCommand(CCommandMessage* message) {
  if (DoCommand(message)) return true;
  return fSupervisor ? fSupervisor->HandleCommand(message) : false;
}
bool CMessenger::PassValueUp(CValueMessage* message) {
  return fSupervisor ? fSupervisor->HandleValue(message) : false;
}
bool CMessenger::HandleValue(CValueMessage* message) {
  if (DoValue(message)) return true;
  return fSupervisor ? fSupervisor->HandleValue(message) : false;
}
bool CMessenger::PassKeyUp(CKeyboardMessage* message) {
  return fSupervisor ? fSupervisor->HandleKey(message) : false;
}
bool CMessenger::HandleKey(CKeyboardMessage* message) {
  if (DoKey(message)) return true;
  return fSupervisor ? fSupervisor->HandleKey(message) : false;
}
bool CMessenger::PassMenuUp(CMenuMessage* message) {
  return fSupervisor ? fSupervisor->HandleMenu(message) : false;
}
bool CMessenger::HandleMenu(CMenuMessage* message) {
  if (DoMenu(message)) return true;
  return fSupervisor ? fSupervisor->HandleMenu(message) : false;
}
bool CMessenger::PassOtherUp(CMessage* message) {
  return fSupervisor ? fSupervisor->HandleOther(message) : false;
}
bool CMessenger::HandleOther(CMessage* message) {
  if (DoMessage(message)) return true;
  return fSupervisor ? fSupervisor->HandleOther(message) : false;
}

}  // namespace Ormund
