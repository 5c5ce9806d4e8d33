/*
 * Builds 16-byte time-based identifiers from a timestamp, a clock sequence and a node value.
 * CreateUUID draws the timestamp first, then the node, and compares both with those of the
 * previous call to choose the clock sequence. The node is computed once and reused, while the
 * timestamp moves on with each call. All of this lives in one unguarded static state, so calls
 * must not overlap.
 */
#include "xmp/UUID.h"

#include <cstdlib>
#include <cstring>

#include "platform/clock.h"
#include "platform/sysinfo.h"
#include "xmp/MD5.h"

namespace {

// From 1582-10-15 (the Gregorian reform) to 1601-01-01, in 100 ns units.
constexpr XMP_Uns64 kGregorianToFileTime = 0x146BF33E42C000ULL;
constexpr XMP_Uns16 kStampsPerReading = 10;

// Three groups: the clock reading with its stamp counter, the node, and the values of the last
// identifier. The have flags tell a real value from the initial zero.
struct GeneratorState {
  bool haveClock = false;
  XMP_Uns64 lastClock = 0;
  XMP_Uns16 stampCount = 0;

  bool haveNode = false;
  XMP_Uns8 node[6] = {};

  bool haveSaved = false;
  XMP_Uns16 savedClockSeq = 0;
  XMP_Uns64 savedTime = 0;
  XMP_Uns8 savedNode[6] = {};

  bool randomSeeded = false;
};

GeneratorState sState;

// File time counts from 1601 and version 1 UUIDs from 1582, both in 100 ns units, so one addition
// converts between them.
XMP_Uns64 ReadClock() { return platform::SystemTimeAsFileTime() + kGregorianToFileTime; }

// Up to ten stamps share one clock reading; stamps never repeat.
XMP_Uns64 NextTimestamp() {
  if (!sState.haveClock) {
    sState.lastClock = ReadClock();
    sState.haveClock = true;
  }
  if (sState.stampCount < kStampsPerReading) {
    ++sState.stampCount;
  } else {
    const XMP_Uns64 now = ReadClock();
    // With lastClock 1000 and stampCount 10, a reading of 1005 is not above 1010, so the count
    // becomes 11 and the stamp 1011. A reading of 1020 restarts the count and gives 1020. A clock
    // that stands still or runs back thus does not pull the stamps back.
    if (now > sState.lastClock + sState.stampCount) {
      sState.stampCount = 0;
      sState.lastClock = now;
    } else {
      ++sState.stampCount;
    }
  }
  return sState.lastClock + sState.stampCount;
}

// Writes the low bytes first and drops the rest of the value. bytes must not exceed 8, the size of
// value.
void PutLE(XMP_Uns8* out, XMP_Uns64 value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[i] = XMP_Uns8(value >> (8 * i));
}

// The node is a digest of facts about this machine and process at the time
// of the first call, with the multicast bit set so it can never be taken
// for a network card's address.
const XMP_Uns8* NodeIdentifier() {
  if (sState.haveNode) return sState.node;

  // The whole array is hashed, including gaps and the unused tail, so it must start out zeroed.
  XMP_Uns8 record[120] = {};
  XMP_Uns8* p = record;

  const platform::MemoryStatus memory = platform::GetMemoryStatus();
  PutLE(p, 32, 4);
  PutLE(p + 4, memory.memoryLoad, 4);
  PutLE(p + 8, memory.totalPhysical, 4);
  PutLE(p + 12, memory.availablePhysical, 4);
  PutLE(p + 16, memory.totalPageFile, 4);
  PutLE(p + 20, memory.availablePageFile, 4);
  PutLE(p + 24, memory.totalVirtual, 4);
  PutLE(p + 28, memory.availableVirtual, 4);
  p += 32;

  const platform::SystemInfo system = platform::GetSystemInfo();
  PutLE(p, system.processorArchitecture, 4);
  PutLE(p + 4, system.pageSize, 4);
  PutLE(p + 8, system.minimumApplicationAddress, 4);
  PutLE(p + 12, system.maximumApplicationAddress, 4);
  PutLE(p + 16, system.activeProcessorMask, 4);
  PutLE(p + 20, system.numberOfProcessors, 4);
  PutLE(p + 24, 0, 4);  // processor type
  PutLE(p + 28, system.allocationGranularity, 4);
  PutLE(p + 32, 0, 4);  // processor level and revision
  p += 36;

  PutLE(p, platform::SystemTimeAsFileTime(), 8);
  p += 8 + 4;
  PutLE(p, platform::PerformanceCounter(), 8);
  p += 8;
  PutLE(p, platform::TickCount(), 4);
  p += 4;
  PutLE(p, 16, 4);
  p += 4;
  PutLE(p, platform::CurrentProcessId(), 4);

  MD5_Context context;
  XMP_Uns8 digest[16];
  MD5Init(&context);
  MD5Update(&context, record, sizeof record);
  MD5Final(digest, &context);

  std::memcpy(sState.node, digest, 6);
  sState.node[0] |= 0x80;
  sState.haveNode = true;
  return sState.node;
}

XMP_Uns16 RandomClockSequence(XMP_Uns64 timestamp) {
  // Seeds once per process; this also sets the sequence for other users of std::rand.
  if (!sState.randomSeeded) {
    const XMP_Uns64 seed = timestamp / 10;
    std::srand(unsigned(XMP_Uns32(seed) ^ XMP_Uns32(seed >> 32)));
    sState.randomSeeded = true;
  }
  return XMP_Uns16(std::rand());
}

}  // namespace

void CreateUUID(XMP_Uns8 uuid[16]) {
  const XMP_Uns64 timestamp = NextTimestamp();
  const XMP_Uns8* node = NodeIdentifier();

  XMP_Uns16 clockSeq;
  if (!sState.haveSaved || std::memcmp(sState.savedNode, node, 6) != 0) {
    clockSeq = RandomClockSequence(timestamp);
  } else if (sState.savedTime > timestamp) {
    clockSeq = XMP_Uns16(sState.savedClockSeq + 1);
  } else {
    clockSeq = sState.savedClockSeq;
  }

  PutLE(uuid, timestamp, 4);
  PutLE(uuid + 4, timestamp >> 32, 2);
  // The top four bits of the time give way to version 1: 0x01EF becomes 0x11EF, stored as EF 11.
  PutLE(uuid + 6, ((timestamp >> 48) & 0x0FFF) | 0x1000, 2);
  // Only 14 bits of the sequence are kept: 0x1234 is stored as 92 34.
  uuid[8] = XMP_Uns8(((clockSeq >> 8) & 0x3F) | 0x80);
  uuid[9] = XMP_Uns8(clockSeq);
  std::memcpy(uuid + 10, node, 6);

  sState.savedClockSeq = clockSeq;
  sState.savedTime = timestamp;
  std::memcpy(sState.savedNode, node, 6);
  sState.haveSaved = true;
}
