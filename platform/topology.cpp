/*
 * Works out how many logical processors and physical cores a worker pool may count on. Measure
 * counts the CPUs in the scheduler's affinity mask, groups them into cores through sysfs, then
 * caps both numbers by the tightest cgroup quota. GetProcessorCounts runs it once and keeps the
 * result, so later changes of affinity or quota go unseen. Forced counts, held in two atomics,
 * take precedence over the measurement and are looked at on each call.
 */
#include "platform/topology.h"

#include <sched.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>

namespace platform {

namespace {

std::atomic<uint32_t> gForcedLogical{0};
std::atomic<uint32_t> gForcedPhysical{0};

// The first line of a small system file; false when it cannot be read.
bool ReadFirstLine(const std::string& path, std::string& line) {
  std::ifstream in(path);
  return in && std::getline(in, line);
}

// Text after the digits is ignored; text without a leading number fails.
bool ReadNumber(const std::string& path, long& value) {
  std::string line;
  if (!ReadFirstLine(path, line)) return false;
  char* end = nullptr;
  value = std::strtol(line.c_str(), &end, 10);
  return end != line.c_str();
}

// The cgroup v2 path of this process ("/" for the root), or empty.
std::string OwnCgroupPath() {
  std::ifstream in("/proc/self/cgroup");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("0::", 0) == 0) return line.substr(3);
  }
  return std::string();
}

// The tightest quota of the process's cgroup and the groups above it.
uint32_t CgroupProcessorLimit() {
  std::string path = OwnCgroupPath();
  if (path.empty() || path[0] != '/') return 0;
  uint32_t limit = 0;
  for (;;) {
    std::string text;
    // The root group maps to the mount point itself, so "/a/b" is tried as /sys/fs/cgroup/a/b,
    // then /sys/fs/cgroup/a, then /sys/fs/cgroup.
    const std::string dir = "/sys/fs/cgroup" + (path == "/" ? std::string() : path);
    if (ReadFirstLine(dir + "/cpu.max", text)) {
      const uint32_t n = ProcessorsFromCpuMax(text);
      // 0 means no limit at this level, so it must not win as the minimum.
      if (n != 0 && (limit == 0 || n < limit)) limit = n;
    }
    if (path == "/") break;
    const size_t slash = path.find_last_of('/');
    path = slash == 0 ? std::string("/") : path.substr(0, slash);
  }
  return limit;
}

ProcessorCounts Measure() {
  ProcessorCounts counts;
  cpu_set_t set;
  CPU_ZERO(&set);
  // On failure the default counts of 1 and 1 stand.
  if (sched_getaffinity(0, sizeof set, &set) != 0) return counts;

  uint32_t logical = 0;
  std::set<std::pair<long, long>> cores;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &set)) continue;
    ++logical;
    const std::string base = "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/";
    long package = 0;
    long core = 0;
    if (ReadNumber(base + "physical_package_id", package) && ReadNumber(base + "core_id", core)) {
      // Core ids repeat between packages, so the pair identifies a core and hyperthreads collapse
      // into one entry.
      cores.insert({package, core});
    } else {
      // Without topology every processor counts as a core of its own.
      cores.insert({-1, cpu});
    }
  }
  if (logical == 0) return counts;
  uint32_t physical = uint32_t(cores.size());

  const uint32_t quota = CgroupProcessorLimit();
  if (quota != 0) {
    if (logical > quota) logical = quota;
    if (physical > quota) physical = quota;
  }
  counts.logical = logical;
  counts.physical = physical == 0 ? 1 : physical;
  return counts;
}

}  // namespace

uint32_t ProcessorsFromCpuMax(std::string_view text) {
  std::istringstream in{std::string(text)};
  std::string quotaText;
  unsigned long long period = 100000;
  if (!(in >> quotaText)) return 0;
  if (quotaText == "max") return 0;
  char* end = nullptr;
  const unsigned long long quota = std::strtoull(quotaText.c_str(), &end, 10);
  if (end == quotaText.c_str() || *end != 0 || quota == 0) return 0;
  unsigned long long p = 0;
  if (in >> p && p != 0) period = p;
  // Rounds up: "150000 100000" gives (150000 + 99999) / 100000 = 2, and half a processor still
  // gives 1.
  const unsigned long long n = (quota + period - 1) / period;
  return n > 0xFFFFu ? 0xFFFFu : uint32_t(n);
}

ProcessorCounts GetProcessorCounts() {
  const uint32_t logical = gForcedLogical.load(std::memory_order_relaxed);
  const uint32_t physical = gForcedPhysical.load(std::memory_order_relaxed);
  // One nonzero value is enough to force both, so (8, 0) reports 8 logical and 1 physical.
  if (logical != 0 || physical != 0) {
    ProcessorCounts forced;
    forced.logical = logical == 0 ? 1 : logical;
    forced.physical = physical == 0 ? 1 : physical;
    return forced;
  }
  static const ProcessorCounts kMeasured = Measure();
  return kMeasured;
}

void SetProcessorCountsForTesting(uint32_t logical, uint32_t physical) {
  gForcedLogical.store(logical, std::memory_order_relaxed);
  gForcedPhysical.store(physical, std::memory_order_relaxed);
}

}  // namespace platform
