// The engine's abort sniffers. fk_sniffer keeps the nested progress ranges
// of long operations and calls a periodic hook at most once per interval;
// fk_default_sniffer, which a host made without a sniffer uses, makes that
// hook a non-blocking look at its creating thread's input and never
// cancels. Scope objects pair task begin and end and lend a host a fresh
// default sniffer.
#pragma once

#include <atomic>
#include <cstdint>

#include "dng/base/dng_abort_sniffer.h"
#include "platform/threads.h"

class dng_host;

class fk_sniffer : public dng_abort_sniffer {
 public:
  // Tasks nest at most this deep.
  static constexpr int32_t kMaxDepth = 100;

  fk_sniffer();

  // Calls Sniff when more than the poll interval has passed since the last
  // call (at once the first time). Never throws by itself.
  void CheckForAbort() override;

  // Opens a task covering `fractionOfWhole` of what is left of the current
  // one; a program error past kMaxDepth, nothing changed.
  void TaskStarted(const char* name, double fractionOfWhole) override;
  void TaskEnded() override;
  // Sets the fraction done of the current task, then polls for abort.
  void ProgressUpdate(double fractionDone) override;

  int32_t Depth() const { return fDepth; }
  double Progress() const { return fProgress; }
  double PollInterval() const { return fPollInterval; }

 protected:
  // The periodic hook; it may throw cancelled.
  virtual void Sniff() = 0;

  void SetPollInterval(double seconds) { fPollInterval = seconds; }

 private:
  int32_t fDepth = 0;
  double fProgress = 0.0;
  double fRangeStart[kMaxDepth + 1];
  double fRangeEnd[kMaxDepth + 1];
  // Workers may poll together; the time is shared without a lock.
  std::atomic<double> fLastPollTime{0.0};
  double fPollInterval = 0.1;
};

class fk_default_sniffer : public fk_sniffer {
 public:
  // Remembers the calling thread, whose input Sniff looks at.
  fk_default_sniffer();

  bool IsThreadSafe() const override { return true; }

 protected:
  void Sniff() override;

 private:
  platform::ThreadId fThread;
};

// A task on a sniffer (null allowed) for the scope's lifetime.
class SnifferTaskScope {
 public:
  SnifferTaskScope(dng_abort_sniffer* sniffer, const char* name,
                   double fraction);
  ~SnifferTaskScope();
  SnifferTaskScope(const SnifferTaskScope&) = delete;
  SnifferTaskScope& operator=(const SnifferTaskScope&) = delete;

 private:
  dng_abort_sniffer* fSniffer;
};

// Gives a host a fresh default sniffer for the scope's lifetime.
class HostSnifferSwap {
 public:
  explicit HostSnifferSwap(dng_host& host);
  ~HostSnifferSwap();
  HostSnifferSwap(const HostSnifferSwap&) = delete;
  HostSnifferSwap& operator=(const HostSnifferSwap&) = delete;

 private:
  dng_host& fHost;
  dng_abort_sniffer* fPrevious;
  fk_default_sniffer fSniffer;
};
