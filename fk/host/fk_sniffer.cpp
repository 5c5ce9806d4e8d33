/*
 * Turns nested task fractions into one overall progress value and polls for input while work runs.
 * TaskStarted and TaskEnded must pair, since they push and pop the current range; SnifferTaskScope
 * does this by its lifetime, also when an exception leaves the scope. HostSnifferSwap must not
 * outlive its host.
 */
#include "fk/host/fk_sniffer.h"

#include <cmath>

#include "dng/base/dng_exceptions.h"
#include "dng/base/dng_host.h"
#include "dng/base/dng_utils.h"
#include "platform/input_probe.h"

fk_sniffer::fk_sniffer() {
  fRangeStart[0] = 0.0;
  fRangeEnd[0] = 1.0;
}

void fk_sniffer::CheckForAbort() {
  const double now = TickTimeInSeconds();
  // The absolute difference also triggers when the clock steps back. The time is read again after
  // Sniff so that the hook's own duration is not counted.
  if (std::fabs(now - fLastPollTime.load(std::memory_order_relaxed)) >
      fPollInterval) {
    Sniff();
    fLastPollTime.store(TickTimeInSeconds(), std::memory_order_relaxed);
  }
}

void fk_sniffer::TaskStarted(const char*, double fractionOfWhole) {
  if (fDepth >= kMaxDepth) ThrowProgramError("Tasks nested too deeply");
  // With progress 0.2 in a range ending at 1.0, a fraction of 0.5 opens the range 0.2 to 0.6.
  const double end = fRangeEnd[fDepth];
  ++fDepth;
  fRangeStart[fDepth] = fProgress;
  fRangeEnd[fDepth] = fProgress + (end - fProgress) * fractionOfWhole;
}

void fk_sniffer::TaskEnded() {
  // An unmatched end is the caller's fault; the outermost range stays.
  if (fDepth <= 0) return;
  fProgress = fRangeEnd[fDepth];
  --fDepth;
}

void fk_sniffer::ProgressUpdate(double fractionDone) {
  const double start = fRangeStart[fDepth];
  fProgress = start + (fRangeEnd[fDepth] - start) * fractionDone;
  dng_abort_sniffer::PollForAbort(this);
}

fk_default_sniffer::fk_default_sniffer()
    : fThread(platform::CurrentThreadId()) {
  SetPollInterval(1.0);
}

void fk_default_sniffer::Sniff() { platform::ProbeUserInput(fThread); }

SnifferTaskScope::SnifferTaskScope(dng_abort_sniffer* sniffer, const char* name,
                                   double fraction)
    : fSniffer(sniffer) {
  if (fSniffer) fSniffer->TaskStarted(name, fraction);
}

SnifferTaskScope::~SnifferTaskScope() {
  if (fSniffer) fSniffer->TaskEnded();
}

HostSnifferSwap::HostSnifferSwap(dng_host& host)
    : fHost(host), fPrevious(host.Sniffer()) {
  fHost.SetSniffer(&fSniffer);
}

HostSnifferSwap::~HostSnifferSwap() { fHost.SetSniffer(fPrevious); }
