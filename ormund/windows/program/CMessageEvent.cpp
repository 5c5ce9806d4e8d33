/*
 * Carries a message through the process's event queue so that it is handled later.
 * PostMessageEvent wraps a clone in an event and posts it; Run then chooses the receiver by mode.
 * The event owns its clone but neither sender nor target, so Receive drops the references to a
 * given messenger before they can dangle.
 */
#include "ormund/windows/program/CMessageEvent.h"

#include "ormund/windows/messages/CMessage.h"
#include "ormund/windows/messenger/CMessenger.h"
#include "ormund/windows/program/CProcess.h"

namespace Ormund {

namespace {

CMessage* PostedClone(const CMessage* message) {
  // The caller owns the clone. Cloning lets the original, perhaps a local variable, go away before
  // the event runs.
  if (!message) return nullptr;
  CMessage* clone = message->Clone();
  clone->SetPosted(true);
  return clone;
}

}  // namespace

CMessageEvent::CMessageEvent() : CProcessEvent(0) {}

CMessageEvent::CMessageEvent(const CMessage& message, CMessenger* target, uint8_t mode,
                             int8_t priority)
    : CProcessEvent(priority), fMessage(PostedClone(&message)), fTarget(target), fMode(mode) {}

CMessageEvent::CMessageEvent(const CMessageEvent& other)
    : CProcessEvent(other),
      fMessage(PostedClone(other.fMessage)),
      fTarget(other.fTarget),
      fMode(other.fMode),
      fDropsWithSender(other.fDropsWithSender) {}

CMessageEvent& CMessageEvent::operator=(const CMessageEvent& other) {
  if (this == &other) return *this;
  // Deleted only after the new clone exists, so a throwing Clone leaves the event with its old
  // message.
  CMessage* const previous = fMessage;
  CProcessEvent::operator=(other);
  fMessage = PostedClone(other.fMessage);
  fTarget = other.fTarget;
  fMode = other.fMode;
  fDropsWithSender = other.fDropsWithSender;
  delete previous;
  return *this;
}

CMessageEvent::~CMessageEvent() { delete fMessage; }

// A missing target matters only in the mode that uses it; the other modes find their receiver in
// Run.
bool CMessageEvent::IsAlive() { return fMessage && (fMode != kMessageEventToTarget || fTarget); }

void CMessageEvent::Receive(const void* value) {
  // The value must have been passed as a CMessenger pointer: through void the cast cannot adjust
  // the address of a derived object.
  const auto* dying = static_cast<const CMessenger*>(value);
  // The sender is compared before ForgetSender below, which would otherwise remove what this test
  // needs.
  if (fMessage && fDropsWithSender && fMessage->GetSender() == dying) {
    delete fMessage;
    fMessage = nullptr;
  }
  if (fMessage) fMessage->ForgetSender(dying);
  if (fTarget == dying) fTarget = nullptr;
}

void CMessageEvent::Run() {
  if (!fMessage) return;
  CMessenger* receiver = nullptr;
  switch (fMode) {
    case kMessageEventToTarget:
      receiver = fTarget;
      break;
    case kMessageEventToProcess:
      receiver = CProcess::Current();
      break;
    case kMessageEventToCurrentTarget:
      // Looked up when the event runs, so it may differ from the target at posting time.
      receiver = GetCurrentTarget();
      break;
    default:
      break;
  }
  // Without a receiver the message is dropped unhandled; the event keeps ownership in either case.
  if (receiver) (void)receiver->HandleMessage(fMessage);
}

CMessageEvent* PostMessageEvent(const CMessage& message, CMessenger* target, uint8_t mode,
                                int8_t priority) {
  // A null result means nothing was queued, for want of a target or a process.
  if (mode == kMessageEventToTarget && !target) return nullptr;
  CProcess* process = CProcess::Current();
  if (!process) return nullptr;
  auto* event = new CMessageEvent(message, target, mode, priority);
  process->PostEvent(event);
  return event;
}

}  // namespace Ormund
