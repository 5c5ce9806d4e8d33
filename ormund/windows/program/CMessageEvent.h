// A message delivered later from the event loop: the event holds a posted
// clone of the message and delivers it to its target (mode 0), to the
// process object (mode 1) or to the current target when it runs (mode 2).
// An event of mode 0 whose target is destroyed first dies unrun.
#pragma once

#include <cstdint>

#include "ormund/windows/program/CProcessEvent.h"

namespace Ormund {

class CMessage;
class CMessenger;

inline constexpr uint8_t kMessageEventToTarget = 0;
inline constexpr uint8_t kMessageEventToProcess = 1;
inline constexpr uint8_t kMessageEventToCurrentTarget = 2;

class CMessageEvent : public CProcessEvent {
 public:
  CMessageEvent();
  CMessageEvent(const CMessage& message, CMessenger* target, uint8_t mode, int8_t priority);
  CMessageEvent(const CMessageEvent& other);
  CMessageEvent& operator=(const CMessageEvent& other);
  ~CMessageEvent() override;

  bool IsAlive() override;
  // A messenger is being destroyed.
  void Receive(const void* value) override;
  void Run() override;

  // Set: the event dies unrun when its message's sender is destroyed first
  // (a reply about a control that is gone).
  void SetDropsWithSender(bool on) { fDropsWithSender = on; }

  const CMessage* GetMessage() const { return fMessage; }
  CMessenger* GetTarget() const { return fTarget; }
  uint8_t GetMode() const { return fMode; }

 private:
  CMessage* fMessage = nullptr;
  CMessenger* fTarget = nullptr;
  uint8_t fMode = kMessageEventToTarget;
  bool fDropsWithSender = false;
};

// Posts a clone of the message to the process object and answers the
// event; mode 0 without a target posts nothing. The caller keeps its
// message.
CMessageEvent* PostMessageEvent(const CMessage& message, CMessenger* target, uint8_t mode,
                                int8_t priority);

}  // namespace Ormund
