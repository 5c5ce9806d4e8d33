// The callback through which long operations poll for cancellation and
// report progress.
#pragma once

#include <cstdint>

class dng_abort_sniffer {
 public:
  dng_abort_sniffer() = default;
  virtual ~dng_abort_sniffer();
  dng_abort_sniffer(const dng_abort_sniffer&) = delete;
  dng_abort_sniffer& operator=(const dng_abort_sniffer&) = delete;

  virtual bool IsThreadSafe() const;

  // Throws cancelled to abort; returns otherwise.
  virtual void CheckForAbort() = 0;

  virtual void TaskStarted(const char* name, double fractionOfWhole);
  virtual void TaskEnded();
  virtual void ProgressUpdate(double fractionDone);

  // 2 high, 1 medium, 0 low.
  int32_t Priority() const { return fPriority; }
  void SetPriority(int32_t priority) { fPriority = priority; }

  // Nothing for a null sniffer. Otherwise waits while work of a higher
  // priority is active, then asks the sniffer.
  static void PollForAbort(dng_abort_sniffer* sniffer);

 private:
  int32_t fPriority = 2;
};
