/*
 * Books memory with the client's callback and later corrects the booking by measured page-file
 * growth. Start must run before the work and Adjust after it, since Adjust needs the first
 * reading.
 */
#include "chrel/core/chrel_memory_reservation.h"

#include "chrel/core/chrel_globals.h"
#include "platform/sysinfo.h"

namespace chrel {

namespace {

// The callback takes a signed 32-bit delta; larger amounts go in pieces.
bool Ask(ChrelReserveMemoryProc callback, int64_t bytes) {
  while (bytes != 0) {
    // 5,000,000,000 bytes go as 2147483647 twice and then 705032706. Stopping at -INT32_MAX keeps
    // both signs symmetric.
    const int64_t piece = bytes > INT32_MAX
                              ? INT32_MAX
                              : (bytes < -INT32_MAX ? -INT32_MAX : bytes);
    if (callback(int32_t(piece)) == 0) return false;
    bytes -= piece;
  }
  return true;
}

}  // namespace

void ChrelMemoryReservation::Reserve(int64_t bytes) {
  ChrelReserveMemoryProc callback = context->Client().reserveMemory;
  if (callback && !Ask(callback, bytes)) ThrowChrelException(kChrelOutOfMemory);
  // Counted only once accepted, so a refusal leaves the total unchanged.
  total += bytes;
}

void ChrelMemoryReservation::Release(int64_t bytes) {
  if (ChrelReserveMemoryProc callback = context->Client().reserveMemory)
    (void)Ask(callback, -bytes);  // a release cannot be refused
  total -= bytes;
}

uint64_t ChrelPageFileUse() {
  const platform::MemoryStatus status = platform::GetMemoryStatus();
  return status.totalPageFile > status.availablePageFile
             ? status.totalPageFile - status.availablePageFile
             : 0;
}

void ChrelMemoryEstimate::Start(ChrelMemoryReservation& r, int64_t bytes) {
  reservation = &r;
  estimate = bytes;
  r.Reserve(bytes);
  startPageFileUse = ChrelPageFileUse();
}

void ChrelMemoryEstimate::Adjust() {
  const int64_t growth =
      int64_t(ChrelPageFileUse()) - int64_t(startPageFileUse);
  // With an estimate of 10 MB, a growth of 25 reserves 15 more, 4 releases 6, and 31 is ignored.
  if (growth < 0 || growth > 3 * estimate) return;
  if (growth > estimate) {
    try {
      reservation->Reserve(growth - estimate);
    } catch (const ChrelException&) {
      // The memory is in use already; a refusal changes nothing now.
    }
  } else if (growth < estimate) {
    reservation->Release(estimate - growth);
  }
}

}  // namespace chrel
