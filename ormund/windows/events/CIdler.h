// Idlers: background work that the event loop runs one at a time when it
// has nothing else to do. The list is ordered by descending priority; the
// first idler runs and moves to the back of its priority group, so equal
// priorities take turns and lower ones wait while a higher one runs.
#pragma once

#include <cstdint>

#include "ormund/windows/events/CLink.h"

namespace Ormund {

inline constexpr uint16_t kIdlerRunning = 0x1;

class CIdler : public CLink<CIdler> {
 public:
  explicit CIdler(int16_t priority = 0) : fPriority(priority) {}
  CIdler(const CIdler&) = delete;
  CIdler& operator=(const CIdler&) = delete;
  virtual ~CIdler();

  virtual void OnStarted() {}
  virtual void OnStopped() {}
  // False stops the idler.
  virtual bool Idle() { return true; }

  bool Start(bool atFront = false);
  bool Stop();
  void SetRunning(bool on, bool atFront = false);
  bool IsRunning() const { return fFlags & kIdlerRunning; }
  int16_t GetPriority() const { return fPriority; }
  void SetPriority(int16_t priority, bool atFront = false);
  void MoveToFront();
  void MoveToBack();

  static CIdler* FirstIdler();

 private:
  void Insert(bool atFront);

  uint16_t fFlags = 0;
  int16_t fPriority = 0;
};

bool HasIdlers();
// Runs the first idler once inside the reporting guard; answers HasIdlers.
bool RunFirstIdler();

}  // namespace Ormund
