// Messengers: every object that receives framework messages. Each has a
// supervisor that gets what it does not handle, a place on the target chain
// (the path from the top down to the one current target that takes keys and
// commands first), an identifier, and the dispatch of a message by its class
// to do-operations that subclasses override.
#pragma once

#include <cstdint>

#include "ormund/core/CObjID.h"
#include "platform/ui/handles.h"

namespace Ormund {

class CMessage;
class CCommandMessage;
class CValueMessage;
class CKeyboardMessage;
class CMenuMessage;
class CExecutable;

inline constexpr uint32_t kMessengerEnabled = 0x1;
inline constexpr uint32_t kMessengerActive = 0x2;
inline constexpr uint32_t kMessengerOnTargetChain = 0x4;
inline constexpr uint32_t kMessengerCurrentTarget = 0x8;

class CMessenger {
 public:
  CMessenger() = default;
  CMessenger(const CMessenger&) = delete;
  CMessenger& operator=(const CMessenger&) = delete;
  // Runs no hooks and moves no target: after the current target dies there
  // is none until another messenger takes it.
  virtual ~CMessenger();

  virtual void SetID(CObjID id) { fID = id; }
  virtual CObjID GetID() const { return fID; }
  virtual CMessenger* FindByID(CObjID id);
  virtual CMessenger* FindChildByID(CObjID) { return nullptr; }

  virtual bool IsEnabled() const { return fFlags & kMessengerEnabled; }
  virtual bool IsEnabledAndActive() const {
    return (fFlags & (kMessengerEnabled | kMessengerActive)) ==
           (kMessengerEnabled | kMessengerActive);
  }
  virtual bool IsOnTargetChain() const { return fFlags & kMessengerOnTargetChain; }
  virtual bool IsCurrentTarget() const { return fFlags & kMessengerCurrentTarget; }

  virtual void SetEnabled(bool on);
  virtual void SetActive(bool on);

  virtual CMessenger* FindDeepestTarget();
  virtual CMessenger* GetTargetCandidate();
  virtual CMessenger* FindActiveAncestor();
  virtual CMessenger* FindTargetSuccessor();

  virtual bool ActivateTargetChain(bool force);
  virtual bool BecomeTarget(bool force);
  virtual bool PassTargetUp(bool force);
  virtual bool ResignCurrentTarget(bool force);
  virtual bool CanResignTarget(bool force);

  virtual void BecameTarget();
  virtual void StoppedBeingTarget();

  // BecomeTarget, and when that worked OnActivatedByKey (a shortcut key
  // activated the messenger).
  virtual bool BecomeTargetAndActivate(bool force);
  virtual void OnActivatedByKey() {}

  virtual void SelectAll() {}
  virtual bool BecomeTargetAndSelectAll(bool force);

  virtual platform::WindowHandle GetFocusHandle();
  virtual platform::WindowHandle GetTargetFocusHandle();
  virtual platform::WindowHandle GetOwnerHandle();
  virtual platform::WindowHandle GetSupervisorFocusHandle();
  virtual platform::WindowHandle GetDialogOwnerHandle();
  virtual CExecutable* GetExecutable();

  virtual void Notify(void* source, bool flag);

  virtual bool PassMessageUp(CMessage* message);
  virtual bool HandleMessage(CMessage* message);

  virtual bool PassCommandUp(CCommandMessage* message);
  virtual bool HandleCommand(CCommandMessage* message);
  virtual bool DoCommand(CCommandMessage*) { return false; }
  virtual bool PassValueUp(CValueMessage* message);
  virtual bool HandleValue(CValueMessage* message);
  virtual bool DoValue(CValueMessage*) { return false; }
  virtual bool PassKeyUp(CKeyboardMessage* message);
  virtual bool HandleKey(CKeyboardMessage* message);
  virtual bool DoKey(CKeyboardMessage*) { return false; }
  virtual bool PassMenuUp(CMenuMessage* message);
  virtual bool HandleMenu(CMenuMessage* message);
  virtual bool DoMenu(CMenuMessage*) { return false; }
  virtual bool PassOtherUp(CMessage* message);
  virtual bool HandleOther(CMessage* message);
  virtual bool DoMessage(CMessage*) { return false; }

  virtual void SetOnTargetChain(bool on);
  virtual void SetCurrentTarget(bool on);
  virtual bool ResignTarget(bool force);
  virtual bool AdoptTargetChild(CMessenger* child, bool force);
  virtual void PropagateTargetState();

  virtual void OnEnabled() {}
  virtual void OnDisabled() {}
  virtual void OnActivated() {}
  virtual void OnDeactivated() {}
  virtual void OnEnterTargetChain() {}
  virtual void OnLeaveTargetChain() {}
  virtual void OnBecameTarget() {}
  virtual void OnStoppedBeingTarget() {}
  virtual void OnTargetStateChanged() {}
  virtual void OnTargetStateChanging() {}
  virtual void OnNotify(void*, bool) {}

  CMessenger* GetSupervisor() const { return fSupervisor; }
  void SetSupervisor(CMessenger* supervisor) { fSupervisor = supervisor; }
  CMessenger* GetTargetChild() const { return fTargetChild; }
  uint32_t GetStateFlags() const { return fFlags; }
  // Drops the link to a target child that is detached without resigning.
  void ForgetTargetChild(const CMessenger* child) {
    if (child && fTargetChild == child) fTargetChild = nullptr;
  }

  // The current target's answer; true without one.
  static bool CanCurrentTargetResign(bool force);

 private:
  CMessenger* fSupervisor = nullptr;
  CMessenger* fTargetChild = nullptr;
  CObjID fID;
  uint32_t fFlags = 0;
};

// The current target, else the process object's messenger, else none.
CMessenger* GetCurrentTarget();
// The current target alone (none when there is none).
CMessenger* CurrentTargetOnly();

// What the process object lends to messengers: its messenger (the fallback
// target) and the dropping of queued events that refer to a dying one. The
// process installs itself; none is installed until then.
class CProcessLink {
 public:
  virtual ~CProcessLink();
  virtual CMessenger* GetProcessMessenger() = 0;
  virtual void BroadcastEvent(CMessenger* dying) = 0;
};
void SetProcessLink(CProcessLink* link);
CProcessLink* GetProcessLink();

}  // namespace Ormund
