// Memory reserved with the caller around work whose memory the engine does
// not allocate itself (the system colour library): the caller may refuse a
// reservation, and an estimate is corrected afterwards by how much the
// system's committed memory really grew.
#pragma once

#include <cstdint>

namespace chrel {

class ChrelGlobals;

struct ChrelMemoryReservation {
  ChrelGlobals* context = nullptr;
  int64_t total = 0;  // reserved so far

  // 'memF' when the caller refuses; an absent callback accepts everything.
  void Reserve(int64_t bytes);
  // The caller's answer is not asked for.
  void Release(int64_t bytes);
  void ReleaseAll() { Release(total); }
};

struct ChrelMemoryEstimate {
  ChrelMemoryReservation* reservation = nullptr;
  int64_t estimate = 0;
  uint64_t startPageFileUse = 0;

  // Reserves the estimate and measures the page-file use at the start.
  void Start(ChrelMemoryReservation& reservation, int64_t estimate);
  // Reserves or releases the difference between the estimate and the
  // measured growth; a shrink or a growth beyond three times the estimate
  // is not believed and changes nothing.
  void Adjust();
};

// Page file in use now: total minus available.
uint64_t ChrelPageFileUse();

}  // namespace chrel
